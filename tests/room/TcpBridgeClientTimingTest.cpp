// The product's own intervals (500 ms back-off doubling, 5 s ping, 50 ms readiness wait), read from
// the log's time stamps and the stand-in's receipt times. These take seconds of real time each.

#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

using bridgetest::Harness;
using bridgetest::logFor;
using bridgetest::pumpUntil;
using bridgetest::stampMs;
using standin::StandInScript;

TEST (TcpBridgeClientRealTiming, BackOffWaits500MsThenDoublesAndStartsOverAfterALink)
{
    StandInScript script (StandInScript::Options { 0, false });
    Harness harness (vantor::TcpBridgeClient::Timing {});
    harness.start (script.port());

    const auto failed = [&] { return logFor (script.port(), "TCP connect failed"); };
    ASSERT_TRUE (pumpUntil ([&] { return failed().size() >= 5; }, 15000));

    // A refused connect on loopback returns at once, so the gap between two failures is the wait.
    // It never ends early (stamps are whole milliseconds); it may end late on a busy machine.
    const auto expectWaits = [] (const std::vector<vantor::DiagnosticLog::Entry>& entries, size_t from,
                                 std::initializer_list<int> waits)
    {
        for (const auto wait : waits)
        {
            const auto gap = stampMs (entries[from + 1]) - stampMs (entries[from]);
            EXPECT_GE (gap, wait - 2) << "after attempt " << from;
            EXPECT_LE (gap, wait + 300) << "after attempt " << from;
            ++from;
        }
    };

    expectWaits (failed(), 0, { 500, 1000, 2000, 4000 });

    // The client now waits 8000 ms; a queued command ends that wait.
    script.startListening();
    harness.send ("wake");
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }, 5000));

    const auto failuresBefore = failed().size();
    script.stopListening();
    ASSERT_TRUE (pumpUntil ([&] { return failed().size() >= failuresBefore + 3; }, 5000));

    const auto lost = logFor (script.port(), "TCP connection lost");
    ASSERT_EQ (lost.size(), 1u);
    const auto secondRun = failed();
    EXPECT_LE (stampMs (secondRun[failuresBefore]) - stampMs (lost[0]), 300);  // reconnects at once
    expectWaits (secondRun, failuresBefore, { 500, 1000 });
}

TEST (TcpBridgeClientRealTiming, PingsEveryFiveSecondsFromTheConnectEvenWithoutPongs)
{
    StandInScript script;
    script.setPingReply (StandInScript::PingReply::none);
    Harness harness (vantor::TcpBridgeClient::Timing {});
    harness.start (script.port());

    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("ping") >= 2; }, 15000));

    const auto connected = logFor (script.port(), "TCP connected");
    ASSERT_EQ (connected.size(), 1u);
    const auto pings = script.receivedOfType ("ping");

    // The first ping is due 5000 ms after the connect and the second 5000 ms after the first was
    // due, so neither can arrive before 5000 or 10000 ms after the connect's stamp (taken just
    // before the countdown starts). Each goes out in the next pass (a readiness wait of at most
    // 50 ms), and its receipt adds the stand-in's own scheduling delay: the upper bounds allow
    // for both on a busy machine.
    const auto connectedMs = stampMs (connected[0]);
    EXPECT_GE (pings[0].wallMs - connectedMs, 5000 - 1);
    EXPECT_LE (pings[0].wallMs - connectedMs, 5000 + 400);
    EXPECT_GE (pings[1].wallMs - connectedMs, 10000 - 1);
    EXPECT_LE (pings[1].wallMs - connectedMs, 10000 + 400);

    EXPECT_EQ (script.connectionCount(), 1);  // no pong is awaited: the link stays
    EXPECT_TRUE (logFor (script.port(), "TCP connection lost").empty());
}
