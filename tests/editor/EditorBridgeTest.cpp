#include "editor/TembraAudioProcessorEditor.h"
#include "tests/editor/support/EditorTestSupport.h"
#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using bridgetest::pumpUntil;
using editortest::openEditor;
using standin::StandInScript;

// The editor asks for the session on each new connection and syncs the room model with every
// "room_state"; one without a track list says nothing about the session and keeps the measurements.
TEST (EditorBridge, RoomStateFromTheScriptFillsTheRoomModel)
{
    TembraAudioProcessor processor;
    const auto& model = processor.roomModel;

    StandInScript script;
    script.setTracks ({ { 101, 0, "Kick", 0xff0000, 0.0, false, false },
                        { 102, 1, "Bass", 0x00ff00, -0.25, false, false },
                        { 103, 2, "Pad", 0x0000ff, 0.5, true, false } });
    auto editor = openEditor (processor, script);
    ASSERT_NE (editor, nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return model.tracks.size() == 3; }));
    EXPECT_EQ (model.tracks[1].name, "Bass");
    EXPECT_FLOAT_EQ (model.tracks[1].pan, -0.25f);
    EXPECT_TRUE (model.tracks[2].mute);
    EXPECT_EQ (script.countOfType ("get_session"), 1u);

    processor.roomModel.storeMeasurement (102, TrackMeasurement { -14.0f, 180.0f, 60.0f, 900.0f, true, 0.8f, 0.0f });

    for (const char* body : { R"({"type": "room_state", "payload": {}})",
                              R"({"type": "room_state", "payload": {"tracks": {"0": 1}}})",
                              R"({"type": "room_state", "payload": {"tracks": [{"lom_id": 1e999, "index": -1e300, "pan": 1e300}]}})" })
        ASSERT_TRUE (script.sendFrame (body));

    // The last one is a real (if odd) session of one track: an infinite id and a pan beyond the
    // float range read as 0, an index beyond the int range is limited to it.
    ASSERT_TRUE (pumpUntil ([&] { return model.tracks.size() == 1; }));
    EXPECT_EQ (model.tracks[0].lomId, 0);
    EXPECT_EQ (model.tracks[0].index, std::numeric_limits<int>::min());
    EXPECT_EQ (model.tracks[0].pan, 0.0f);

    // The stand-in drops the link and the editor's bridge comes back: one more "get_session".
    ASSERT_TRUE (script.closeConnection());
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("get_session") == 2 && model.tracks.size() == 3; }, 8000));
    ASSERT_NE (model.findTrack (102), nullptr);
    EXPECT_EQ (script.connectionCount(), 2);
}

TEST (EditorBridge, AMessageWithoutTracksKeepsTheMeasurements)
{
    TembraAudioProcessor processor;
    const auto& model = processor.roomModel;

    StandInScript script;
    script.setTracks ({ { 7, 0, "Vox", 0xffffff, 0.0, false, false } });
    auto editor = openEditor (processor, script);
    ASSERT_TRUE (pumpUntil ([&] { return model.tracks.size() == 1; }));

    processor.roomModel.storeMeasurement (7, TrackMeasurement { -18.0f, 900.0f, 200.0f, 5000.0f, true, 0.9f, 0.1f });

    ASSERT_TRUE (script.sendFrame (R"({"type": "room_state", "payload": {"tracks": null}})"));
    ASSERT_TRUE (script.sendFrame (R"({"type": "room_state"})"));
    ASSERT_TRUE (script.sendFrame (R"({"type": "room_state", "payload": {"tracks": [{"lom_id": 7, "index": 0, "name": "Vox"},
                                                                                  {"lom_id": 8, "index": 1, "name": "Gtr"}]}})"));

    ASSERT_TRUE (pumpUntil ([&] { return model.tracks.size() == 2; }));
    ASSERT_NE (model.findTrack (7), nullptr);
    EXPECT_TRUE (model.findTrack (7)->measured);
}

// A posted delivery holds its own copy of a handler and may run after the window closed: it must not
// touch the editor (AddressSanitizer watches) nor the model.
TEST (EditorBridge, HandlersThatRunAfterTheEditorIsGoneDoNothing)
{
    TembraAudioProcessor processor;
    auto editor = openEditor (processor);

    auto roomState = editor->getBridge().onRoomState;
    auto connection = editor->getBridge().onConnectionChanged;
    auto sessionState = editor->getBridge().onSessionState;
    ASSERT_TRUE (roomState && connection && sessionState);

    editor.reset();

    roomState (juce::JSON::parse (R"({"type": "room_state", "payload": {"tracks": [{"lom_id": 1, "name": "Kick"}]}})"));
    connection (true);
    sessionState (juce::var());

    EXPECT_TRUE (processor.roomModel.tracks.empty());
}

TEST (EditorBridge, ClosingTheEditorClearsTheHandlersAndTheModelOutlivesIt)
{
    TembraAudioProcessor processor;
    StandInScript script;
    script.setTracks ({ { 1, 0, "Kick", 0, 0.0, false, false } });

    for (int round = 0; round < 5; ++round)
    {
        auto editor = openEditor (processor, script);
        ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("get_session") == (size_t) round + 1
                                             && processor.roomModel.tracks.size() == 1; }));
    }

    // The last window is gone and with it the link; the session's tracks stay in the processor's model.
    EXPECT_TRUE (pumpUntil ([&] { return ! script.hasConnection(); }));
    EXPECT_EQ (processor.roomModel.tracks.size(), 1u);
}

// Runs under ThreadSanitizer in the tsan preset: windows opened and closed while the script floods
// the link with room states, each window's closures possibly still queued when it is gone.
TEST (EditorBridge, TwoHundredWindowsOpenAndCloseAgainstAFloodingScript)
{
    TembraAudioProcessor processor;
    StandInScript script;
    script.setTracks ({ { 1, 0, "Kick", 0, 0.0, false, false }, { 2, 1, "Bass", 0, 0.0, false, false } });

    std::atomic<bool> quit { false };
    std::thread flooder ([&]
    {
        while (! quit)
            if (! script.sendFlood (script.roomStateJson(), 20))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    juce::Random random (11);

    for (int round = 0; round < 200; ++round)
    {
        auto editor = openEditor (processor, script);
        ASSERT_NE (editor, nullptr);
        bridgetest::pumpFor (random.nextInt (15));
    }

    // After the storm a window still links up and fills the model. The deadline only bounds a
    // failure, so it leaves room for a machine loaded far past its cores.
    processor.roomModel.syncWithSession ({});
    {
        auto editor = openEditor (processor, script);
        EXPECT_TRUE (pumpUntil ([&] { return processor.roomModel.tracks.size() == 2; }, 60000));
    }

    // Every frame the windows sent is counted once the stand-in has read the last link to its end.
    quit = true;
    flooder.join();
    EXPECT_TRUE (pumpUntil ([&] { return ! script.hasConnection(); }, 60000));
    EXPECT_EQ (script.malformedFrames(), 0);
}
