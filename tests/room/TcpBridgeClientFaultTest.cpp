#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

#include <thread>

using bridgetest::Harness;
using bridgetest::logFor;
using bridgetest::pumpUntil;
using standin::StandInScript;

namespace
{
    std::string frameOf (const std::string& body)
    {
        return StandInScript::header ((std::uint32_t) body.size()) + body;
    }

    std::string transportPlay (const std::string& id)
    {
        // Built by concatenation, so the ids passed here are plain words that need no escaping.
        return R"({"type": "transport_play", "id": ")" + id + "\"}";
    }

    /** A transport_play of exactly the given byte count, padded in a string value. */
    std::string paddedTransportPlay (size_t numBytes)
    {
        // The head is 48 bytes and the tail 2, so for 1048576 bytes the pad holds 1048526 'x'
        // characters and the body is exactly one MiB.
        const std::string head = R"({"type": "transport_play", "id": "big", "pad": ")";
        const std::string tail = "\"}";
        return head + std::string (numBytes - head.size() - tail.size(), 'x') + tail;
    }

    enum class Outcome
    {
        dropsAndReconnects,
        keepsTheLink
    };

    // One row of the parameterised test: the fault to inject, the expected reaction, and how many
    // transport_play messages must reach the handler. That count is checked only when the link is
    // kept, and it defaults to none.
    struct FaultCase
    {
        const char* name;
        std::function<void (StandInScript&)> inject;
        Outcome outcome;
        size_t transportPlaysDelivered = 0;
    };

    // Lets gtest print a case by its name in failure output.
    std::ostream& operator<< (std::ostream& os, const FaultCase& c) { return os << c.name; }

    // Cases above the blank line must cost the link: bad lengths, a frame cut short, a body
    // starting with a NUL byte, or a closed or reset socket. Those below carry frames that are
    // unusable or merely awkward and must leave the link open. Counts of 1, 2 and 3000 appear only
    // where the frames hold a well-formed transport_play.
    const FaultCase faultCases[] = {
        { "LengthZero",            [] (StandInScript& s) { s.sendRaw (StandInScript::header (0)); }, Outcome::dropsAndReconnects },
        { "LengthOneByteOver1MiB", [] (StandInScript& s) { s.sendRaw (StandInScript::header (1048577) + "{\"type\""); }, Outcome::dropsAndReconnects },
        { "LengthWithTheHighBit",  [] (StandInScript& s) { s.sendRaw (StandInScript::header (0x80000000u)); }, Outcome::dropsAndReconnects },
        { "LengthAllOnes",         [] (StandInScript& s) { s.sendRaw (StandInScript::header (0xffffffffu)); }, Outcome::dropsAndReconnects },
        { "HeaderThenClose",       [] (StandInScript& s) { s.sendRaw (StandInScript::header (30)); s.closeConnection(); }, Outcome::dropsAndReconnects },
        { "HalfAFrameThenSilence", [] (StandInScript& s) { s.sendRaw (frameOf (transportPlay ("half")).substr (0, 20)); }, Outcome::dropsAndReconnects },
        { "LeadingNul",            [] (StandInScript& s) { s.sendRaw (frameOf (std::string (1, '\0') + transportPlay ("nul"))); }, Outcome::dropsAndReconnects },
        { "OrderlyClose",          [] (StandInScript& s) { s.closeConnection(); }, Outcome::dropsAndReconnects },
        { "ResetConnection",       [] (StandInScript& s) { s.resetConnection(); }, Outcome::dropsAndReconnects },

        { "OneByteAtATime",        [] (StandInScript& s) { s.sendOneByteAtATime (frameOf (transportPlay ("bytes"))); }, Outcome::keepsTheLink, 1 },
        { "TwoFramesInOneSend",    [] (StandInScript& s) { s.sendRaw (frameOf (transportPlay ("a")) + frameOf (transportPlay ("b"))); }, Outcome::keepsTheLink, 2 },
        { "NotJson",               [] (StandInScript& s) { s.sendFrame ("transport_play, please"); }, Outcome::keepsTheLink },
        { "JsonArray",             [] (StandInScript& s) { s.sendFrame (R"([{"type": "transport_play"}])"); }, Outcome::keepsTheLink },
        { "JsonString",            [] (StandInScript& s) { s.sendFrame (R"("transport_play")"); }, Outcome::keepsTheLink },
        { "TypeIsANumber",         [] (StandInScript& s) { s.sendFrame (R"({"type":5})"); }, Outcome::keepsTheLink },
        { "NoType",                [] (StandInScript& s) { s.sendFrame (R"({"payload":{"type":"transport_play"}})"); }, Outcome::keepsTheLink },
        { "TypeInTheWrongCase",    [] (StandInScript& s) { s.sendFrame (R"({"type":"Transport_Play"})"); s.sendFrame (R"({"type":"ROOM_STATE","tracks":[]})"); }, Outcome::keepsTheLink },
        { "UnknownType",           [] (StandInScript& s) { s.sendFrame (R"({"type":"tracks_exploded"})"); }, Outcome::keepsTheLink },
        { "ErrorFromTheScript",    [] (StandInScript& s) { s.sendFrame (R"({"type":"error","payload":{"message":"no session"}})"); }, Outcome::keepsTheLink },
        { "MalformedUtf8",         [] (StandInScript& s) { s.sendFrame ("{\"type\": \"tempo_changed\", \"name\": \"\xff\xfe\xc3\"}"); }, Outcome::keepsTheLink },
        { "Exactly1MiB",           [] (StandInScript& s) { s.sendFrame (paddedTransportPlay (1048576)); }, Outcome::keepsTheLink, 1 },
        { "MegabyteOfBrackets",    [] (StandInScript& s) { s.sendFrame (std::string (1048576, '[')); }, Outcome::keepsTheLink },
        { "DeeplyNestedKnownType", [] (StandInScript& s) { s.sendFrame (R"({"type":"transport_play","payload":)" + std::string (100, '[') + std::string (100, ']') + "}"); }, Outcome::keepsTheLink },
        { "FloodOfFrames",         [] (StandInScript& s) { s.sendFlood (transportPlay ("flood"), 3000); }, Outcome::keepsTheLink, 3000 },
    };

    class ScriptFault : public ::testing::TestWithParam<FaultCase> {};
}

TEST_P (ScriptFault, EitherDropsAndRemakesTheLinkOrIgnoresTheFrame)
{
    const auto& fault = GetParam();
    StandInScript script;
    Harness harness;
    harness.start (script.port());
    // The first session proves the link is up before the fault, so any second room_state can only
    // come from a new connection.
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    fault.inject (script);

    if (fault.outcome == Outcome::dropsAndReconnects)
    {
        // The client logs the loss, connects again and asks for the session on the new link.
        ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 2; }));
        // Exactly two connections: one fault led to one reconnect and no more.
        EXPECT_EQ (script.connectionCount(), 2);

        const auto lost = logFor (script.port(), "TCP connection lost");
        ASSERT_EQ (lost.size(), 1u);
        const auto reason = lost[0].context["reason"].toString();
        // Either reason is accepted, since the loss may surface in the read or in the wait before
        // it.
        EXPECT_TRUE (reason == "read_failed" || reason == "wait_failed") << reason;
        // The owner hears connected, lost, connected, in that order and with nothing between.
        EXPECT_EQ (harness.records->connectionEvents, (std::vector<bool> { true, false, true }));
    }
    else
    {
        // A frame sent after the fault still arrives on the same link.
        ASSERT_TRUE (script.sendFrame (R"({"type": "transport_stop", "id": "after"})"));
        // Frames arrive in order on one stream, so the later transport_stop arriving means every
        // injected frame was read first. The longer limit leaves room for the flood and the
        // megabyte cases.
        ASSERT_TRUE (pumpUntil ([&] { return harness.count ("transport_stop") == 1; }, 15000));

        EXPECT_EQ (script.connectionCount(), 1);
        EXPECT_TRUE (logFor (script.port(), "TCP connection lost").empty());
        // For OneByteAtATime this is 1 although the frame came as single bytes. For the ignored
        // cases it stays 0.
        EXPECT_EQ (harness.count ("transport_play"), fault.transportPlaysDelivered);
        // No second session: the link was never remade.
        EXPECT_EQ (harness.count ("room_state"), 1u);
    }

    EXPECT_EQ (script.malformedFrames(), 0);
}

// Names each instance after its case, so a failure reads for example
// BridgeClient/ScriptFault.EitherDropsAndRemakesTheLinkOrIgnoresTheFrame/LengthZero.
INSTANTIATE_TEST_SUITE_P (BridgeClient, ScriptFault, ::testing::ValuesIn (faultCases),
                          [] (const ::testing::TestParamInfo<FaultCase>& param) { return std::string (param.param.name); });

//==============================================================================
TEST (TcpBridgeClientFaults, HalfAFrameIsGivenUpAtTheFrameDeadline)
{
    StandInScript script;
    auto timing = bridgetest::fastTiming();
    // A short deadline keeps the test quick. The 20-byte prefix sent below leaves the frame
    // incomplete, and the rest never comes.
    timing.frameDeadlineMs = 400;
    Harness harness (timing);
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    // Taken before the send, so the measured span can only overstate how long the client waited.
    const auto sentAt = juce::Time::currentTimeMillis();
    script.sendRaw (frameOf (transportPlay ("half")).substr (0, 20));
    ASSERT_TRUE (pumpUntil ([&] { return ! logFor (script.port(), "TCP connection lost").empty(); }));

    // Given up no earlier than the deadline; the upper bound only guards against waiting for ever.
    const auto lostAt = bridgetest::stampMs (logFor (script.port(), "TCP connection lost")[0]);
    // The 2 ms slack allows for rounding between the test's clock reading and the log entry's
    // stamp.
    EXPECT_GE (lostAt - sentAt, 400 - 2);
    EXPECT_LE (lostAt - sentAt, 3000);
}

TEST (TcpBridgeClientFaults, ScriptThatAcceptsAndClosesMeetsTheBackOff)
{
    StandInScript script;
    // Each connection is accepted and then closed at once, so the client never keeps a link and
    // must keep reconnecting.
    script.setAcceptAndClose (true);
    auto timing = bridgetest::fastTiming();
    timing.firstReconnectDelayMs = 50;
    timing.maxReconnectDelayMs = 400;
    Harness harness (timing);
    harness.start (script.port());

    // Waits of 50, 100, 200, 400, 400... allow about seven connections in 1.5 s; an immediate
    // reconnect after each drop would make thousands.
    bridgetest::pumpFor (1500);
    // The lower bound shows that retries keep happening. The upper bound of 15 leaves room above
    // the roughly seven expected, while still ruling out reconnecting at once.
    EXPECT_GE (script.connectionCount(), 3);
    EXPECT_LE (script.connectionCount(), 15);

    // An announcement whose link dropped before its handler ran leaves a "get_session" queued: it
    // goes out on the next link beside that link's own, so one or two sessions come back.
    script.setAcceptAndClose (false);
    // At least one rather than exactly one, because of the extra queued get_session described
    // above.
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") >= 1; }));
}

TEST (TcpBridgeClientFaults, PeerThatStopsReadingCostsTheLinkAndTheCommandGoesOutWholeOnTheNext)
{
    StandInScript::Options options;
    options.smallReceiveBuffer = true;
    StandInScript script (options);

    auto timing = bridgetest::fastTiming();
    // The 300 ms frame deadline bounds the stalled write; the loss below is logged as
    // write_failed.
    timing.frameDeadlineMs = 300;
    Harness harness (timing);
    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    script.stopReadingCurrentConnection();

    // Far more than the socket buffers of both ends hold, so the write cannot finish.
    const std::string bulk (8 << 20, 'b');
    // The var takes the DynamicObject by reference count, so there is no delete.
    auto* big = new juce::DynamicObject();
    big->setProperty ("type", "bulk");
    big->setProperty ("data", juce::String (bulk));
    const auto bigId = harness.client.sendCommand (juce::var (big));
    // Queued behind the bulk command while the first link is stuck on it.
    const auto smallId = harness.send ("after_bulk");

    // A second get_session means the second link is up and has sent what the first could not.
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("get_session") == 2; }, 15000));

    const auto lost = logFor (script.port(), "TCP connection lost");
    ASSERT_EQ (lost.size(), 1u);
    EXPECT_EQ (lost[0].context["reason"], juce::var ("write_failed"));

    // On the new link: the whole command, the one after it, then the session request.
    std::vector<std::string> onSecond;

    for (const auto& r : script.received())
        if (r.connection == 2)
            onSecond.push_back (r.type);

    // Both queued commands go out on the new link ahead of that link's own session request.
    EXPECT_EQ (onSecond, (std::vector<std::string> { "bulk", "after_bulk", "get_session" }));

    const auto bulkFrames = script.receivedOfType ("bulk");
    // Exactly one bulk frame across both links: the partial write on the first link never arrived
    // as a frame.
    ASSERT_EQ (bulkFrames.size(), 1u);
    EXPECT_NE (bulkFrames[0].text.find (bigId.toStdString()), std::string::npos);
    // The whole payload is in the frame, not a truncated part of it.
    EXPECT_NE (bulkFrames[0].text.find (bulk), std::string::npos);
    EXPECT_NE (script.receivedOfType ("after_bulk")[0].text.find (smallId.toStdString()), std::string::npos);
    EXPECT_EQ (script.malformedFrames(), 0);
}

TEST (TcpBridgeClientFaults, WritingToAResetConnectionRaisesNoSignal)
{
    StandInScript script;
    juce::StreamingSocket socket;
    ASSERT_TRUE (socket.connect ("127.0.0.1", script.port(), 2000));
    ASSERT_TRUE (pumpUntil ([&] { return script.hasConnection(); }));
    ASSERT_TRUE (script.resetConnection());

    // Wait until the reset has arrived; the check also takes the pending error off the socket.
    ASSERT_NE (socket.waitUntilReady (true, 2000), 0);

    // The first write after a reset reports it; later ones would raise SIGPIPE and end the process.
    const char data[] = "ping";

    // All three writes must fail with -1; the process surviving the loop shows that no SIGPIPE
    // ended it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (vantor::sendWithoutSignal (socket, data, 4), -1);
}
