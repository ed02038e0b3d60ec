// The product's own intervals (500 ms back-off doubling, 5 s ping), as the client chooses them and,
// roughly, as real time delivers them. These take seconds of real time each.

#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

using bridgetest::afterFailedConnects;
using bridgetest::backOffsFrom;
using bridgetest::Harness;
using bridgetest::logFor;
using bridgetest::pumpUntil;
using bridgetest::stampMs;
using standin::StandInScript;

namespace
{
    // How late a wait may end on a machine loaded to twice its cores: the stamps' bounds below are
    // only there to show that the waits last about as long as chosen, never to time them.
    constexpr juce::int64 lateByAtMostMs = 2000;
}

TEST (TcpBridgeClientRealTiming, BackOffWaits500MsThenDoublesAndStartsOverAfterALink)
{
    StandInScript script (StandInScript::Options { 0, false });
    Harness harness (vantor::TcpBridgeClient::Timing {});
    harness.start (script.port());

    // The fifth wait, 8000 ms, has begun once five are noted.
    ASSERT_TRUE (pumpUntil ([&] { return harness.client.backOffs().size() >= 5; }, 60000));
    EXPECT_EQ (backOffsFrom (harness.client, 0, 5), afterFailedConnects ({ 500, 1000, 2000, 4000, 8000 }));

    // A refused connect on loopback returns at once, so the gap between two failures is the wait.
    // It never ends early (stamps are whole milliseconds); it may end late on a busy machine.
    const auto failed = [&] { return logFor (script.port(), "TCP connect failed"); };
    const auto firstRun = failed();
    ASSERT_GE (firstRun.size(), 5u);

    for (const auto& [attempt, wait] : { std::pair (0, 500), std::pair (1, 1000), std::pair (2, 2000), std::pair (3, 4000) })
    {
        const auto gap = stampMs (firstRun[(size_t) attempt + 1]) - stampMs (firstRun[(size_t) attempt]);
        EXPECT_GE (gap, wait - 2) << "after attempt " << attempt;
        EXPECT_LE (gap, wait + lateByAtMostMs) << "after attempt " << attempt;
    }

    // A queued command ends the wait under way (8000 ms, or longer should this thread have been
    // held up): the link comes up before the wait would have ended.
    script.startListening();
    harness.send ("wake");
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }, 30000));
    const auto connected = logFor (script.port(), "TCP connected");
    const auto failures = failed();
    ASSERT_EQ (connected.size(), 1u);
    ASSERT_LE (failures.size(), harness.client.backOffs().size());
    EXPECT_LT (stampMs (connected[0]) - stampMs (failures.back()), harness.client.backOffs()[failures.size() - 1].delayMs);

    // After the link, an attempt at once, then the back-off from its start.
    const auto waitsBefore = harness.client.backOffs().size();
    script.stopListening();
    ASSERT_TRUE (pumpUntil ([&] { return harness.client.backOffs().size() >= waitsBefore + 2; }, 30000));
    EXPECT_EQ (backOffsFrom (harness.client, waitsBefore, 2), afterFailedConnects ({ 500, 1000 }));
    EXPECT_EQ (logFor (script.port(), "TCP connection lost").size(), 1u);
}

TEST (TcpBridgeClientRealTiming, PingsEveryFiveSecondsFromTheConnectEvenWithoutPongs)
{
    StandInScript script;
    script.setPingReply (StandInScript::PingReply::none);
    Harness harness (vantor::TcpBridgeClient::Timing {});
    harness.start (script.port());

    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("ping") >= 2; }, 60000));

    // Each ping is due 5000 ms after the last went out, the first 5000 ms after the connect (the
    // time that the pong state keeps while no pong comes).
    const auto pings = harness.client.pings();
    ASSERT_GE (pings.size(), 2u);
    EXPECT_EQ (pings[0].countedFromMs, harness.client.getPongState().lastPongMs);
    EXPECT_EQ (pings[1].countedFromMs, pings[0].dueFoundMs);
    EXPECT_GE (pings[0].dueFoundMs - pings[0].countedFromMs, 5000);
    EXPECT_GE (pings[1].dueFoundMs - pings[1].countedFromMs, 5000);

    // And in real time, roughly: the stand-in's receipt times after the connect's stamp.
    const auto connected = logFor (script.port(), "TCP connected");
    ASSERT_EQ (connected.size(), 1u);
    const auto received = script.receivedOfType ("ping");
    const auto connectedMs = stampMs (connected[0]);
    EXPECT_GE (received[0].wallMs - connectedMs, 5000 - 1);
    EXPECT_LE (received[0].wallMs - connectedMs, 5000 + lateByAtMostMs);
    EXPECT_GE (received[1].wallMs - connectedMs, 10000 - 1);
    EXPECT_LE (received[1].wallMs - connectedMs, 10000 + lateByAtMostMs);

    EXPECT_EQ (script.connectionCount(), 1);  // no pong is awaited: the link stays
    EXPECT_TRUE (logFor (script.port(), "TCP connection lost").empty());
}
