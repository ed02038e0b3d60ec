#include "editor/TembraAudioProcessorEditor.h"
#include "tests/editor/support/EditorTestSupport.h"
#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/CaptureRig.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

using bridgetest::pumpUntil;
using editortest::openEditor;
using standin::StandInScript;
using State = vantor::RoomCaptureController::CaptureState;

namespace
{
    /** Feeds the processor, block by block, as much of a 997 Hz sine at 0.1 in both channels as wall
        time has passed since it was made: the editor's controller runs on its own timer and clock. */
    struct RealTimeInput
    {
        explicit RealTimeInput (TembraAudioProcessor& p) : processor (p) {}

        void catchUp()
        {
            const auto due = (juce::int64) ((juce::Time::getMillisecondCounterHiRes() - startMs) * capturetest::sampleRate / 1000.0);
            const auto signal = capturetest::sine (0.1, 0.1);

            while (position + capturetest::blockSize <= due)
            {
                for (int i = 0; i < capturetest::blockSize; ++i)
                {
                    const auto [l, r] = signal (position + i);
                    buffer.setSample (0, i, l);
                    buffer.setSample (1, i, r);
                }

                processor.processBlock (buffer, midi);
                position += capturetest::blockSize;
            }
        }

        TembraAudioProcessor& processor;
        juce::AudioBuffer<float> buffer { 2, capturetest::blockSize };
        juce::MidiBuffer midi;
        juce::int64 position = 0;
        double startMs = juce::Time::getMillisecondCounterHiRes();
    };
}

// The script's transport messages set the controller's flag; once the window is gone, copies of
// those handlers that still wait to run do nothing.
TEST (EditorCapture, TransportMessagesSetTheControllersFlag)
{
    TembraAudioProcessor processor;
    StandInScript script;
    auto editor = openEditor (processor, script);
    ASSERT_TRUE (pumpUntil ([&] { return script.hasConnection() && script.countOfType ("get_session") == 1; }));

    auto& controller = editor->getCaptureController();
    EXPECT_FALSE (controller.transportPlaying);

    ASSERT_TRUE (script.sendFrame (R"({"type": "transport_play", "id": "", "payload": {}})"));
    EXPECT_TRUE (pumpUntil ([&] { return controller.transportPlaying; }));

    ASSERT_TRUE (script.sendFrame (R"({"type": "transport_stop"})"));
    EXPECT_TRUE (pumpUntil ([&] { return ! controller.transportPlaying; }));

    auto play = editor->getBridge().onTransportPlay;
    auto stop = editor->getBridge().onTransportStop;
    auto ack = editor->getBridge().onAck;
    ASSERT_TRUE (play && stop && ack);

    editor.reset();
    play (juce::var());
    stop (juce::var());
    ack ("0123", false, juce::var());
}

// A whole measurement on the editor's own timer and clock, with audio arriving in real time; the
// saved state then carries it into a new instance.
TEST (EditorCapture, AMeasurementIsStoredAndSavedWithTheProject)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (capturetest::sampleRate, capturetest::blockSize);
    StandInScript script;
    script.setTracks (capturetest::fiveTracks());
    auto editor = openEditor (processor, script);
    ASSERT_TRUE (pumpUntil ([&] { return processor.roomModel.tracks.size() == 5; }));

    auto& controller = editor->getCaptureController();
    RealTimeInput input (processor);
    controller.startMeasure (102);
    ASSERT_EQ (controller.state, State::waitingForSignal);

    // About 3.5 s: half a second of waiting, then three of capture.
    ASSERT_TRUE (pumpUntil ([&] { input.catchUp(); return controller.state == State::idle; }, 15000));
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("restore_solo_states") == 2; }));
    EXPECT_EQ (script.countOfType ("transport_play"), 1u);
    EXPECT_EQ (script.trackSoloStates(), (std::vector<bool> { true, false, false, false, true }));
    EXPECT_TRUE (pumpUntil ([&] { return ! controller.isTimerRunning(); }));

    // The script echoed the play command: a second measurement asks for no play.
    EXPECT_TRUE (controller.transportPlaying);

    const auto* bass = processor.roomModel.findTrack (102);
    ASSERT_NE (bass, nullptr);
    ASSERT_TRUE (bass->measured);
    EXPECT_NEAR (bass->level, -20.0f, 0.1f);   // 0.1 in both channels at 997 Hz: -20 LUFS (BS.1770)

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    editor.reset();

    TembraAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_EQ (reopened.roomModel.pendingSnapshots.size(), 1u);
    EXPECT_EQ (reopened.roomModel.pendingSnapshots[0].lomId, 102);
    EXPECT_FLOAT_EQ (reopened.roomModel.pendingSnapshots[0].measurement.level, bass->level);
    EXPECT_FLOAT_EQ (reopened.roomModel.pendingSnapshots[0].measurement.centroid, bass->centroid);
}

// Closing the window in the middle of a capture: the capture switches go off and the session gets
// its solo states back before the link goes; nothing half-measured is stored.
TEST (EditorCapture, ClosingTheWindowMidCaptureRestoresTheSoloStates)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (capturetest::sampleRate, capturetest::blockSize);
    StandInScript script;
    script.setTracks (capturetest::fiveTracks());

    {
        auto editor = openEditor (processor, script);
        ASSERT_TRUE (pumpUntil ([&] { return processor.roomModel.tracks.size() == 5; }));

        RealTimeInput input (processor);
        auto& controller = editor->getCaptureController();
        controller.startMeasure (103);
        ASSERT_TRUE (pumpUntil ([&] { input.catchUp(); return controller.state == State::capturing; }, 8000));
        ASSERT_TRUE (pumpUntil ([&] { return script.trackSoloStates() == std::vector<bool> { false, false, false, true, false }; }));
    }

    EXPECT_FALSE (processor.loudnessMeter.captureEnabled.load());
    EXPECT_FALSE (processor.spectrumAnalyser.captureEnabled.load());
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("restore_solo_states") == 2; }));
    EXPECT_EQ (script.trackSoloStates(), (std::vector<bool> { true, false, false, false, true }));
    EXPECT_FALSE (processor.roomModel.findTrack (103)->measured);

    // The next window measures as usual.
    auto editor = openEditor (processor, script);
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("get_session") == 2; }));
    RealTimeInput input (processor);
    editor->getCaptureController().startMeasure (103);
    ASSERT_TRUE (pumpUntil ([&] { input.catchUp(); return editor->getCaptureController().state == State::idle; }, 15000));
    EXPECT_TRUE (processor.roomModel.findTrack (103)->measured);
}
