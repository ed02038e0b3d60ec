#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using bridgetest::afterFailedConnects;
using bridgetest::backOffsFrom;
using bridgetest::Harness;
using bridgetest::logFor;
using bridgetest::pumpUntil;
using standin::StandInScript;

namespace
{
    // Builds a JSON object with its properties in the given order; the wire-shape checks below
    // compare exact text, which keeps that order.
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* o = new juce::DynamicObject();

        for (const auto& [key, value] : properties)
            o->setProperty (key, value);

        return juce::var (o);
    }

    juce::var jsonArray (std::initializer_list<juce::var> items)
    {
        // Wraps the items as a juce array var, which serialises as a JSON array.
        return juce::var (juce::Array<juce::var> (items));
    }

    std::string textOf (const juce::var& value)
    {
        // Single-line JSON with juce's spacing, for example {"tempo": 120}; the expected argument
        // strings below are written in that form.
        return juce::JSON::toString (value, true).toStdString();
    }

    /** Connects a harness to the stand-in and waits for the session that its get_session asked for. */
    bool connectAndGetSession (Harness& harness, StandInScript& script)
    {
        harness.start (script.port());
        // Also requires isConnected, so the session counted came over a link that is still up.
        return pumpUntil ([&] { return harness.isConnected() && harness.count ("room_state") >= 1; });
    }

    // Element type handed to parseRoomStateTracks. The tests read name, lomId, pan, mute and solo
    // back from it, and every field starts at zero, empty or false.
    struct SessionTrack
    {
        juce::int64 lomId = 0;
        int index = 0;
        juce::String name;
        int colour = 0;
        float pan = 0;
        float outputMeterLevel = 0;
        bool mute = false;
        bool solo = false;
    };

    // Failure text listing each received frame as its connection number and first 50 characters,
    // then every diagnostic log entry with stamp and context, to show what happened across links.
    std::string dump (const StandInScript& script)
    {
        std::string out = "\n";
        for (auto& r : script.received())
            out += std::to_string (r.connection) + " " + r.text.substr (0, 50) + "\n";
        for (auto& e : vantor::DiagnosticLog::getInstance().getEntries())
            out += (e.timestamp + " " + e.message + " " + juce::JSON::toString (e.context, true) + "\n").toStdString();
        return out;
    }

    /** Waits off the message thread (posted closures do not run meanwhile). */
    bool waitWithoutPumping (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        // Polls every 1 ms without running the message loop, unlike pumpUntil, so closures the
        // client posts stay queued while the condition is checked.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }
}

//==============================================================================
TEST (TcpBridgeClient, CommandsAndPingsGoOutInTheirWireShapes)
{
    StandInScript script;
    auto timing = bridgetest::fastTiming();
    // A 100 ms ping interval, so that two pings arrive within the wait below.
    timing.pingIntervalMs = 100;
    Harness harness (timing);
    ASSERT_TRUE (connectAndGetSession (harness, script));

    const auto solo = object ({ { "type", "restore_solo_states" }, { "solo_states", jsonArray ({ true, false, true }) } });
    const auto soloId = harness.client.sendCommand (solo);
    // Holds because the var shares its DynamicObject with the caller, so the change the client
    // makes is visible through solo.
    EXPECT_EQ (solo["id"].toString(), soloId);  // the caller's object carries the id, appended last

    // Three id cases: an empty string is replaced by a fresh id, a non-empty string is kept, and a
    // number is replaced. Replaced ids stay in their original position, as the expected texts
    // below show.
    const auto emptyId = object ({ { "type", "probe_empty" }, { "id", "" }, { "n", 1 } });
    const auto keptId = object ({ { "type", "probe_kept" }, { "id", "keep-me-7" } });
    const auto numberId = object ({ { "type", "probe_number" }, { "id", 5 }, { "n", 2 } });
    const auto freshId = harness.client.sendCommand (emptyId);
    EXPECT_EQ (harness.client.sendCommand (keptId), "keep-me-7");
    const auto replacedId = harness.client.sendCommand (numberId);

    // Anything but an object is refused with an empty id and nothing is sent, so only the listed
    // types appear on the wire.
    EXPECT_EQ (harness.client.sendCommand (juce::var ("not an object")), "");
    EXPECT_EQ (harness.client.sendCommand (jsonArray ({ 1, 2 })), "");
    EXPECT_EQ (harness.client.sendCommand ({}), "");

    // probe_number is the last command queued, so once it has arrived the earlier ones have too.
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("probe_number") == 1
                                         && script.countOfType ("ping") >= 2; }));

    const auto hex = std::string ("\"[0-9a-f]{32}\"");
    // Returns the frame text when exactly one frame of that type arrived, else a marker with the
    // count, so a missing or repeated frame shows in the failure message.
    const auto only = [] (const std::vector<StandInScript::Received>& r) { return r.size() == 1 ? r[0].text : "(" + std::to_string (r.size()) + " frames)"; };

    // get_session is matched by pattern since its id is generated. The pattern allows any spacing
    // but fixes the order: type, then id.
    EXPECT_TRUE (std::regex_match (only (script.receivedOfType ("get_session")),
                                   std::regex (R"(\{ *"type": *"get_session", *"id": *)" + hex + R"( *\})")));
    // The caller's two properties keep their order and the new id comes after them.
    EXPECT_EQ (only (script.receivedOfType ("restore_solo_states")),
               R"({"type": "restore_solo_states", "solo_states": [true, false, true], "id": ")" + soloId.toStdString() + "\"}");
    EXPECT_EQ (only (script.receivedOfType ("probe_empty")),
               R"({"type": "probe_empty", "id": ")" + freshId.toStdString() + R"(", "n": 1})");
    // A generated id is 32 lowercase hexadecimal characters.
    EXPECT_TRUE (std::regex_match (freshId.toStdString(), std::regex ("[0-9a-f]{32}")));
    EXPECT_EQ (only (script.receivedOfType ("probe_kept")), R"({"type": "probe_kept", "id": "keep-me-7"})");
    EXPECT_EQ (only (script.receivedOfType ("probe_number")),
               R"({"type": "probe_number", "id": ")" + replacedId.toStdString() + R"(", "n": 2})");

    // Every ping carries a generated id and an empty payload object, in that order.
    for (const auto& ping : script.receivedOfType ("ping"))
        EXPECT_TRUE (std::regex_match (ping.text, std::regex (R"(\{ *"type": *"ping", *"id": *)" + hex + R"(, *"payload": *\{ *\} *\})")))
            << ping.text;

    EXPECT_EQ (script.appliedSoloStates(), (std::vector<std::vector<bool>> { { true, false, true } }));
    EXPECT_EQ (script.malformedFrames(), 0);
}

TEST (TcpBridgeClient, RoomStateCarriesTheScriptsTracksAndTheirSoloStates)
{
    StandInScript script;
    Harness harness;
    ASSERT_TRUE (connectAndGetSession (harness, script));

    const auto first = vantor::parseRoomStateTracks<SessionTrack> (harness.records->of ("room_state")[0].argument);
    ASSERT_TRUE (first.has_value());
    ASSERT_EQ (first->size(), 3u);
    EXPECT_EQ ((*first)[1].name, "Bass");
    EXPECT_EQ ((*first)[1].lomId, 102);
    EXPECT_FLOAT_EQ ((*first)[0].pan, -0.25f);
    EXPECT_TRUE ((*first)[2].mute);
    EXPECT_FALSE ((*first)[1].solo);

    // Solo the second track, as a measurement does, then ask for the session again.
    harness.client.sendCommand (object ({ { "type", "restore_solo_states" }, { "solo_states", jsonArray ({ false, true, false }) } }));
    harness.send ("get_session");
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 2; }));

    const auto second = vantor::parseRoomStateTracks<SessionTrack> (harness.records->of ("room_state")[1].argument);
    ASSERT_TRUE (second.has_value());
    EXPECT_TRUE ((*second)[1].solo);
    EXPECT_FALSE ((*second)[0].solo);

    // The script echoes transport_play; the handler gets the whole message.
    harness.send ("transport_play");
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("transport_play") == 1; }));
    EXPECT_EQ (harness.records->of ("transport_play")[0].argument["type"], juce::var ("transport_play"));
}

//==============================================================================
TEST (TcpBridgeClient, EachRecognisedTypeReachesItsHandlerWithPayloadOrWholeMessage)
{
    StandInScript script;
    Harness harness;
    ASSERT_TRUE (connectAndGetSession (harness, script));
    // Clearing the connect's deliveries leaves only those caused by the frames below.
    harness.records->deliveries.clear();

    struct Case { std::string body; const char* handler; std::string argument; };

    // The first six types deliver only their payload, so scan_complete, which has none, delivers
    // null. The next ten deliver the whole message. The last six deliver nothing: matching is
    // exact and case-sensitive, so unknown, empty and differently cased types are dropped.
    const Case cases[] = {
        { R"({"type":"session_state","payload":{"tempo":120}})",           "session",               R"({"tempo": 120})" },
        { R"({"type":"meter_extended","payload":[1,2]})",                  "meter_extended",        "[1, 2]" },
        { R"({"type":"deep_analysis_request","payload":{"a":1}})",         "deep_analysis_request", R"({"a": 1})" },
        { R"({"type":"deep_analysis_result","payload":"done"})",           "deep_analysis_result",  R"("done")" },
        { R"({"type":"scan_progress","payload":0.5})",                     "scan_progress",         "0.5" },
        { R"({"type":"scan_complete"})",                                   "scan_complete",         "null" },
        { R"({"type":"track_added","track":{"lom_id":9}})",                "track_added",           R"({"type": "track_added", "track": {"lom_id": 9}})" },
        { R"({"type":"device_inserted","id":"d"})",                        "device_inserted",       R"({"type": "device_inserted", "id": "d"})" },
        { R"({"type":"clip_triggered","payload":{"c":1}})",                "clip_triggered",        R"({"type": "clip_triggered", "payload": {"c": 1}})" },
        { R"({"type":"track_renamed","name":"N"})",                        "track_renamed",         R"({"type": "track_renamed", "name": "N"})" },
        { R"({"type":"selection_changed"})",                               "selection_changed",     R"({"type": "selection_changed"})" },
        { R"({"type":"detail_clip_changed"})",                             "detail_clip_changed",   R"({"type": "detail_clip_changed"})" },
        { R"({"type":"transport_stop","id":"s"})",                         "transport_stop",        R"({"type": "transport_stop", "id": "s"})" },
        { R"({"type":"tempo_changed","bpm":128})",                         "tempo_changed",         R"({"type": "tempo_changed", "bpm": 128})" },
        { R"({"id":"r","payload":{"tracks":[]},"type":"room_state"})",     "room_state",            R"({"id": "r", "payload": {"tracks": []}, "type": "room_state"})" },
        { R"({"type":"transport_play"})",                                  "transport_play",        R"({"type": "transport_play"})" },
        // Handled on the bridge thread or dropped: nothing is delivered.
        { R"({"type":"pong"})",                                            nullptr, "" },
        { R"({"type":"error","payload":{"message":"boom"}})",              nullptr, "" },
        { R"({"type":"bogus"})",                                           nullptr, "" },
        { R"({"type":""})",                                                nullptr, "" },
        { R"({"type":"Room_State","payload":{"tracks":[]}})",              nullptr, "" },
        { R"({"type":"TRANSPORT_PLAY"})",                                  nullptr, "" },
    };

    for (const auto& c : cases)
        ASSERT_TRUE (script.sendFrame (c.body));

    // A closing marker: frames are handled in order, so once this second tempo_changed arrives,
    // every case frame before it has been handled.
    ASSERT_TRUE (script.sendFrame (R"({"type":"tempo_changed","end":true})"));
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("tempo_changed") == 2; }));

    const auto& got = harness.records->deliveries;
    size_t next = 0;

    // Walks the cases that have a handler, in order, advancing next only on those, so a missing or
    // misplaced delivery is traced to its body.
    for (const auto& c : cases)
    {
        if (c.handler == nullptr)
            continue;

        SCOPED_TRACE (c.body);
        ASSERT_LT (next, got.size());
        EXPECT_EQ (got[next].handler, c.handler);
        EXPECT_EQ (textOf (got[next].argument), c.argument);
        ++next;
    }

    // Exactly one delivery beyond the matched cases, the marker; anything more means a case
    // without a handler delivered something.
    EXPECT_EQ (got.size(), next + 1);  // and the closing tempo_changed
}

TEST (TcpBridgeClient, AckDeliversSessionNotesAndAckInOrderAndMayCountAsAPong)
{
    StandInScript script;
    // No automatic pong, so only the ack frames below can change the pong state.
    script.setPingReply (StandInScript::PingReply::none);
    Harness harness;
    ASSERT_TRUE (connectAndGetSession (harness, script));
    harness.records->deliveries.clear();

    const auto before = harness.client.getPongState();
    EXPECT_TRUE (before.script.version.isEmpty());

    // One ack carrying a session, notes, a boolean pong flag, script details and ok false.
    ASSERT_TRUE (script.sendFrame (R"({"type":"ack","id":"a1","pong":true,"rs_version":"3.0","rs_build":"b9","rs_stale":true,)"
                                   R"("session":{"tracks":2},"notes":["n"],"ok":false})"));
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("ack") == 1; }));

    const auto& got = harness.records->deliveries;
    // Three deliveries in fixed order: the session object to the session handler, the whole
    // message to the notes handler, then the ack with its id and ok flag.
    ASSERT_EQ (got.size(), 3u);
    EXPECT_EQ (got[0].handler, "session");
    EXPECT_EQ (textOf (got[0].argument), R"({"tracks": 2})");
    EXPECT_EQ (got[1].handler, "notes");
    EXPECT_EQ (got[1].argument["id"], juce::var ("a1"));
    EXPECT_EQ (got[2].handler, "ack");
    EXPECT_EQ (got[2].ackId, "a1");
    EXPECT_FALSE (got[2].ackOk);
    EXPECT_EQ (got[2].argument["notes"].size(), 1);

    const auto afterAck = harness.client.getPongState();
    EXPECT_EQ (afterAck.script.version, "3.0");
    EXPECT_EQ (afterAck.script.build, "b9");
    EXPECT_TRUE (afterAck.script.stale);
    // The boolean pong true made this ack count as a pong; the check allows an equal time.
    EXPECT_GE (afterAck.lastPongMs, before.lastPongMs);

    // "pong": 1 is no pong; a null session and a notes object deliver nothing but the ack.
    harness.records->deliveries.clear();
    // The version 4.0 offered here is therefore not recorded, as the check against 3.0 below
    // shows.
    ASSERT_TRUE (script.sendFrame (R"({"type":"ack","id":"a2","pong":1,"rs_version":"4.0","session":null,"notes":{"n":1}})"));
    // A pong whose fields are of the wrong kind keeps what was recorded.
    ASSERT_TRUE (script.sendFrame (R"({"type":"pong","rs_version":"","rs_build":"b10","rs_stale":"no"})"));
    ASSERT_TRUE (script.sendFrame (R"({"type":"ack","id":"a3","payload":{"ok":true}})"));
    // The pong frame between the acks was read before a3, so it has been handled by the time the
    // second ack is counted.
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("ack") == 2; }));

    ASSERT_EQ (got.size(), 2u);
    EXPECT_EQ (got[0].ackId, "a2");
    // a2 has no ok field anywhere and is still reported ok; a3 takes ok from its payload.
    EXPECT_TRUE (got[0].ackOk);
    EXPECT_EQ (got[1].ackId, "a3");
    EXPECT_TRUE (got[1].ackOk);

    const auto afterPong = harness.client.getPongState();
    EXPECT_EQ (afterPong.script.version, "3.0");
    EXPECT_EQ (afterPong.script.build, "b10");
    // The empty version and the string stale were ignored, while the string build b10 replaced b9.
    EXPECT_TRUE (afterPong.script.stale);
}

TEST (TcpBridgeClient, PostedClosureKeepsItsOwnCopyOfTheHandler)
{
    StandInScript script;
    Harness harness;
    ASSERT_TRUE (connectAndGetSession (harness, script));

    // Frames are read in order, so once the pong is recorded the transport_stop before it was posted.
    ASSERT_TRUE (script.sendFrame (R"({"type":"transport_stop"})"));
    ASSERT_TRUE (script.sendFrame (R"({"type":"pong","rs_build":"after-stop"})"));
    // Waiting without pumping leaves the posted transport_stop closure queued; the pong recorded
    // after it shows it was posted.
    ASSERT_TRUE (waitWithoutPumping ([&] { return harness.client.getPongState().script.build == "after-stop"; }));

    harness.client.stop();
    // Clearing the handler after the post does not stop delivery: the queued closure holds its own
    // copy of the handler.
    harness.client.onTransportStop = nullptr;

    // Pumping now runs that queued closure, after the client has stopped.
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("transport_stop") == 1; }));
}

//==============================================================================
TEST (TcpBridgeClient, QueueHolds63CommandsAndRefusesThe64thWithAWarning)
{
    // Not listening until startListening below, so every command stays queued.
    StandInScript script (StandInScript::Options { 0, false });
    Harness harness;
    harness.start (script.port());

    juce::StringArray ids;

    for (int i = 0; i < 63; ++i)
    {
        const auto id = harness.client.sendCommand (object ({ { "type", "queued" }, { "n", i } }));
        ASSERT_TRUE (id.isNotEmpty()) << i;
        ids.add (id);
    }

    const auto refused = object ({ { "type", "queued" }, { "n", 63 } });
    // The 64th command is refused with an empty id. Yet its object gains an id, which the log
    // entry below names.
    EXPECT_EQ (harness.client.sendCommand (refused), "");

    const auto full = [] {
        std::vector<vantor::DiagnosticLog::Entry> result;
        for (auto& e : vantor::DiagnosticLog::getInstance().getEntries())
            if (e.message == "TCP command queue full")
                result.push_back (e);
        return result;
    }();

    ASSERT_FALSE (full.empty());
    EXPECT_EQ (full.back().level, "WARNING");
    // The warning's context is queue_size 64 and the refused command's id, in that order.
    EXPECT_EQ (textOf (full.back().context), R"({"queue_size": 64, "cmd_id": ")" + refused["id"].toString().toStdString() + "\"}");

    script.startListening();
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("get_session") == 1; })) << dump (script);

    const auto got = script.received();
    // 64 frames: the 63 queued commands and then the connection's get_session; the refused command
    // never went out.
    ASSERT_EQ (got.size(), 64u);

    for (int i = 0; i < 63; ++i)
    {
        EXPECT_EQ (got[(size_t) i].type, "queued");
        // Matching the number with the comma after it means "n": 1, cannot also match "n": 10; the
        // comma is there because the id property follows n.
        EXPECT_NE (got[(size_t) i].text.find ("\"n\": " + std::to_string (i) + ","), std::string::npos) << got[(size_t) i].text;
        EXPECT_NE (got[(size_t) i].text.find (ids[i].toStdString()), std::string::npos);
    }

    EXPECT_EQ (got[63].type, "get_session");  // queued by the connection handler, after the 63
}

TEST (TcpBridgeClient, EveryConnectionAsksForTheSessionOnceAfterTheCommandsAlreadyQueued)
{
    StandInScript script (StandInScript::Options { 0, false });
    // Not listening yet, so the five early commands wait for the first connection.
    Harness harness;
    harness.start (script.port());

    for (int i = 0; i < 5; ++i)
        harness.send ("early");

    script.startListening();
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }));

    // An orderly close and then a reset each cost one link, and each new link brings exactly one
    // more room_state.
    ASSERT_TRUE (script.closeConnection());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 2; }));

    ASSERT_TRUE (script.resetConnection());
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 3; }));

    EXPECT_EQ (script.connectionCount(), 3);
    const auto got = script.received();
    std::vector<std::pair<int, std::string>> order;

    for (const auto& r : got)
        order.emplace_back (r.connection, r.type);

    // The early commands go out only on the first link, before its get_session; each later link
    // sends only its own get_session.
    const std::vector<std::pair<int, std::string>> expected {
        { 1, "early" }, { 1, "early" }, { 1, "early" }, { 1, "early" }, { 1, "early" },
        { 1, "get_session" }, { 2, "get_session" }, { 3, "get_session" }
    };
    EXPECT_EQ (order, expected);

    // The owner sees connected and lost alternate: three connections, two losses.
    EXPECT_EQ (harness.records->connectionEvents, (std::vector<bool> { true, false, true, false, true }));

    const auto lost = logFor (script.port(), "TCP connection lost");
    ASSERT_EQ (lost.size(), 2u);

    for (const auto& e : lost)
    {
        EXPECT_EQ (e.level, "WARNING");
        EXPECT_EQ (e.context["host"], juce::var ("127.0.0.1"));
        EXPECT_TRUE (e.context["reason"] == juce::var ("read_failed") || e.context["reason"] == juce::var ("wait_failed"));
    }

    const auto connected = logFor (script.port(), "TCP connected");
    ASSERT_EQ (connected.size(), 3u);
    EXPECT_EQ (connected[0].level, "INFO");
    // The connected entry's context is exactly host and port.
    EXPECT_EQ (textOf (connected[0].context), R"({"host": "127.0.0.1", "port": )" + std::to_string (script.port()) + "}");
}

TEST (TcpBridgeClient, ThreeHundredCommandsInBatchesArriveOnceEachInOrderAcrossReconnects)
{
    StandInScript script;
    Harness harness;
    ASSERT_TRUE (connectAndGetSession (harness, script));

    constexpr int batchSize = 50;
    int sent = 0;

    // Losses as the owner hears of them (the log keeps only its last 50 entries).
    const auto lostCount = [&]
    {
        const auto& events = harness.records->connectionEvents;
        // Each false in connectionEvents is one loss reported to the owner.
        return std::count (events.begin(), events.end(), false);
    };
    const auto arrived = [&] { return script.countOfType ("batch"); };
    // Numbers run on across batches through sent, so commands 0 to 299 each go out once.
    const auto sendBatch = [&]
    {
        for (int i = 0; i < batchSize; ++i, ++sent)
            ASSERT_TRUE (harness.client.sendCommand (object ({ { "type", "batch" }, { "n", sent } })).isNotEmpty());
    };

    for (int batch = 0; batch < 6; ++batch)
    {
        const auto lostBefore = lostCount();

        // batch % 3 runs 0, 1, 2, 0, 1, 2, so each condition is met twice and 6 × 50 = 300
        // commands are sent.
        switch (batch % 3)
        {
            case 0:  // while the link is up
                sendBatch();
                break;

            case 1:  // while no script listens: the batch waits in the queue
                script.stopListening();
                // Waiting for the loss first makes sure the batch is queued while no link exists,
                // rather than sent on the old one.
                ASSERT_TRUE (pumpUntil ([&] { return lostCount() > lostBefore; }));
                sendBatch();
                script.startListening();
                break;

            default:  // right after the link was reset, while the client reconnects
                script.resetConnection();
                ASSERT_TRUE (pumpUntil ([&] { return lostCount() > lostBefore; }));
                sendBatch();
                break;
        }

        // Also wait for the new link's session request: a frame still in flight when the next fault
        // strikes is lost with the link, as with any stream without acknowledgements.
        ASSERT_TRUE (pumpUntil ([&] { return arrived() == (size_t) sent
                                             && (int) script.countOfType ("get_session") == script.connectionCount(); },
                                10000)) << "batch " << batch << dump (script);
    }

    const auto got = script.receivedOfType ("batch");
    ASSERT_EQ (got.size(), 300u);

    // The order across all three conditions matches the sending order, and the exact size of 300
    // rules out repeats.
    for (int i = 0; i < 300; ++i)
        EXPECT_NE (got[(size_t) i].text.find ("\"n\": " + std::to_string (i) + ","), std::string::npos) << got[(size_t) i].text;

    EXPECT_EQ (script.malformedFrames(), 0);
    // One session request per connection, however many connections there were.
    EXPECT_EQ ((int) script.countOfType ("get_session"), script.connectionCount());
}

//==============================================================================
TEST (TcpBridgeClient, BackOffDoublesToItsCeilingAndStartsOverAfterAWorkingLink)
{
    // Not listening, so every attempt fails and the back-off is driven from its first step.
    StandInScript script (StandInScript::Options { 0, false });
    auto timing = bridgetest::fastTiming();
    timing.firstReconnectDelayMs = 100;
    timing.maxReconnectDelayMs = 800;
    Harness harness (timing);
    harness.start (script.port());

    // The delays as the client chose them: how long each wait then lasts is the scheduler's.
    ASSERT_TRUE (pumpUntil ([&] { return harness.client.backOffs().size() >= 6; }, 30000));
    // 100 doubles to 200, 400 and 800, then stays at the 800 ceiling.
    EXPECT_EQ (backOffsFrom (harness.client, 0, 6), afterFailedConnects ({ 100, 200, 400, 800, 800, 800 }));

    for (const auto& e : logFor (script.port(), "TCP connect failed"))
    {
        EXPECT_EQ (e.level, "WARNING");
        EXPECT_EQ (e.context["host"], juce::var ("127.0.0.1"));
    }

    script.startListening();
    ASSERT_TRUE (pumpUntil ([&] { return harness.count ("room_state") == 1; }, 30000));

    // The lost link is followed by an attempt at once (no wait follows the loss itself), then by
    // the back-off from its start.
    const auto waitsBefore = harness.client.backOffs().size();
    // Stopping the listener drops the working link. The waits that follow must start again from
    // 100 rather than continue at 800.
    script.stopListening();
    ASSERT_TRUE (pumpUntil ([&] { return harness.client.backOffs().size() >= waitsBefore + 2; }, 30000));
    EXPECT_EQ (backOffsFrom (harness.client, waitsBefore, 2), afterFailedConnects ({ 100, 200 }));
    // Only one lost link: the failures after it are failed connects, not losses.
    EXPECT_EQ (logFor (script.port(), "TCP connection lost").size(), 1u);
}

TEST (TcpBridgeClient, QueuedCommandEndsTheBackOffWaitAtOnce)
{
    StandInScript script (StandInScript::Options { 0, false });
    auto timing = bridgetest::fastTiming();
    // A 60 s first delay, so the test can only pass in time if queuing a command ends the wait.
    timing.firstReconnectDelayMs = 60000;
    Harness harness (timing);
    harness.start (script.port());

    const auto failed = [&] { return logFor (script.port(), "TCP connect failed").size(); };
    ASSERT_TRUE (pumpUntil ([&] { return failed() == 1; }));

    script.startListening();
    harness.send ("wake");
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("get_session") == 1; }));
    // The wake command is the first frame on the new link, ahead of its get_session.
    EXPECT_EQ (script.received().front().type, "wake");
}

TEST (TcpBridgeClient, PingsKeepTheirIntervalWhetherOrNotPongsComeBack)
{
    using Reply = StandInScript::PingReply;

    // Runs once each for a plain pong reply, a pong carried in an ack, and no reply.
    for (const auto reply : { Reply::pong, Reply::ackPong, Reply::none })
    {
        SCOPED_TRACE ((int) reply);
        StandInScript script;
        script.setPingReply (reply);

        auto timing = bridgetest::fastTiming();
        timing.pingIntervalMs = 100;
        Harness harness (timing);
        ASSERT_TRUE (connectAndGetSession (harness, script));
        // The connect's time before any pong; pongCame compares against it.
        const auto pongBefore = harness.client.getPongState().lastPongMs;

        // With replies, also until a pong has come since: the stand-in's replies take their time.
        const auto pongCame = [&] { return harness.client.getPongState().lastPongMs > pongBefore; };
        ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("ping") >= 10 && (reply == Reply::none || pongCame()); },
                                30000));

        // A ping is noted just before it is sent, so every ping that arrived is noted. Each is due
        // once the interval has passed since the last one went out (the first: since the connect),
        // pongs or none; how soon the next pass notices that is the scheduler's.
        const auto pings = harness.client.pings();
        ASSERT_GE (pings.size(), script.countOfType ("ping"));

        for (size_t i = 0; i < pings.size(); ++i)
        {
            SCOPED_TRACE ("ping " + std::to_string (i));
            // Each ping was found due at least the 100 ms interval after the time it counted from.
            EXPECT_GE (pings[i].dueFoundMs - pings[i].countedFromMs, 100);

            if (i > 0)
            {
                // Each interval runs from when the previous ping was found due, not from a pong,
                // so replies neither delay nor hurry the next ping.
                EXPECT_EQ (pings[i].countedFromMs, pings[i - 1].dueFoundMs);
            }
        }

        if (reply == Reply::none)
        {
            EXPECT_EQ (pings[0].countedFromMs, pongBefore);  // the connect's time, as no pong came
        }

        // Missing pongs never cost the link.
        EXPECT_EQ (script.connectionCount(), 1);
        EXPECT_TRUE (logFor (script.port(), "TCP connection lost").empty());

        const auto after = harness.client.getPongState();

        if (reply == Reply::none)
        {
            EXPECT_EQ (after.lastPongMs, pongBefore);
        }
        else
        {
            EXPECT_EQ (after.script.version, reply == Reply::pong ? "2.1.0" : "");
        }
    }
}
