#include "core/RoomAnalysis.h"
#include "tests/room/support/CaptureRig.h"
#include "tests/support/RealtimeSafetyProbe.h"

#include <gtest/gtest.h>

#include <limits>

using namespace capturetest;
using bridgetest::pumpUntil;
using standin::StandInScript;
using State = vantor::RoomCaptureController::CaptureState;

namespace
{
    std::vector<bool> soloStatesOf (const StandInScript::Received& frame)
    {
        std::vector<bool> result;
        const auto parsed = juce::JSON::parse (juce::String (frame.text));

        if (const auto* states = parsed.getProperty ("solo_states", {}).getArray())
            for (const auto& v : *states)
                result.push_back ((bool) v);

        return result;
    }

    std::vector<std::string> typesOf (const std::vector<StandInScript::Received>& frames)
    {
        std::vector<std::string> types;

        for (const auto& f : frames)
            if (f.type != "get_session")
                types.push_back (f.type);

        return types;
    }

    /** BS.1770 loudness of steady 997 Hz sines: the K-weighting's gain there cancels the -0.691 dB
        offset, so a full-scale sine in both channels reads 0 LUFS. */
    double sineLoudness (double leftAmplitude, double rightAmplitude)
    {
        return 10.0 * std::log10 ((leftAmplitude * leftAmplitude + rightAmplitude * rightAmplitude) / 2.0);
    }
}

//==============================================================================
// The solo commands: the target alone, then the session's own states, as arrays indexed by track
// position; "transport_play" after the solo unless the script said it plays.
TEST (RoomCaptureController, SolosTheTargetAloneAndRestoresTheSessionsStates)
{
    struct Case
    {
        const char* name;
        std::vector<StandInScript::Track> tracks;
        juce::int64 target;
        bool playing;
        std::vector<bool> soloOnly;
        std::vector<bool> restored;
    };

    const Case cases[] {
        { "five tracks", fiveTracks(), 102, false,
          { false, false, true, false, false }, { true, false, false, false, true } },
        { "a gap at position 2", { { 1, 0, "A", 0, 0.0, false, false }, { 2, 1, "B", 0, 0.0, false, true }, { 4, 3, "D", 0, 0.0, false, true } },
          4, false, { false, false, false, true }, { false, true, false, true } },
        { "transport already playing", fiveTracks(), 100, true,
          { true, false, false, false, false }, { true, false, false, false, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig rig (c.tracks);
        rig.controller.transportPlaying = c.playing;

        rig.controller.startMeasure (c.target);
        EXPECT_EQ (rig.controller.state, State::waitingForSignal);
        EXPECT_EQ (rig.controller.targetLomId, c.target);
        EXPECT_TRUE (rig.switchesOn());
        ASSERT_TRUE (rig.waitForSoloCommands (1));
        EXPECT_EQ (rig.script.appliedSoloStates().back(), c.soloOnly);

        rig.runUntilIdle (sine (0.1, 0.1));
        ASSERT_TRUE (rig.waitForSoloCommands (2));

        const auto frames = rig.script.received();
        const auto expectedTypes = c.playing ? std::vector<std::string> { "restore_solo_states", "restore_solo_states" }
                                             : std::vector<std::string> { "restore_solo_states", "transport_play", "restore_solo_states" };
        EXPECT_EQ (typesOf (frames), expectedTypes);

        const auto solos = rig.script.receivedOfType ("restore_solo_states");
        EXPECT_EQ (soloStatesOf (solos[0]), c.soloOnly);
        EXPECT_EQ (soloStatesOf (solos[1]), c.restored);

        // Flat commands: "type", "solo_states", then the id the bridge adds.
        const auto& text = solos[1].text;
        EXPECT_LT (text.find ("\"type\""), text.find ("\"solo_states\""));
        EXPECT_LT (text.find ("\"solo_states\""), text.find ("\"id\""));

        ASSERT_NE (rig.track (c.target), nullptr);
        EXPECT_TRUE (rig.track (c.target)->measured);
        EXPECT_FALSE (rig.switchesOn());
        EXPECT_EQ (rig.controller.targetLomId, -1);
    }
}

//==============================================================================
// The stored numbers against references computed here from the signal itself.
TEST (RoomCaptureController, StoresLevelSpectrumAndStereoImageOfTheInput)
{
    const auto pi = juce::MathConstants<double>::pi;

    struct Case
    {
        const char* name;
        double left, right, rightPhase;
        double correlation;
        bool monoMixCancels;   // the spectrum analyses the mono mix, which is then silent
    };

    const Case cases[] {
        { "both sides alike", 0.1, 0.1, 0.0, 1.0, false },
        { "left only", 0.1, 0.0, 0.0, 1.0, false },            // one side silent: correlation 1 by definition
        { "right only", 0.0, 0.1, 0.0, 1.0, false },
        { "opposite polarity", 0.1, 0.1, pi, -1.0, true },
        { "quadrature", 0.1, 0.1, pi / 2.0, 0.0, false },
        { "right at half amplitude", 0.1, 0.05, 0.0, 1.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig rig (fiveTracks());
        rig.measure (103, sine (c.left, c.right, c.rightPhase));

        const auto* keys = rig.track (103);
        ASSERT_NE (keys, nullptr);
        ASSERT_TRUE (keys->measured);

        // Steady sines: every momentary value is the same. 0.1 LU covers the K-weighting's few
        // hundredths of a dB away from exact calibration at 997 Hz and the 400 ms windows that hold
        // no whole number of periods.
        EXPECT_NEAR (keys->level, sineLoudness (c.left, c.right), 0.1);

        // A 1/6-octave smoothed line: its centroid lies within a sixth of an octave of the tone, and the
        // 10 % and 90 % edges of its frequency-weighted energy on either side of it, no further out
        // than a third of an octave. A mix that cancels has no point above -110 dB: all three read 0.
        if (c.monoMixCancels)
        {
            EXPECT_EQ (keys->centroid, 0.0f);
            EXPECT_EQ (keys->low, 0.0f);
            EXPECT_EQ (keys->high, 0.0f);
        }
        else
        {
        EXPECT_GT (keys->centroid, 997.0 * std::pow (2.0, -1.0 / 6.0));
        EXPECT_LT (keys->centroid, 997.0 * std::pow (2.0, 1.0 / 6.0));
        EXPECT_LE (keys->low, 997.0f);
        EXPECT_GE (keys->high, 997.0f);
        EXPECT_GT (keys->low, 997.0 * std::pow (2.0, -1.0 / 3.0));
        EXPECT_LT (keys->high, 997.0 * std::pow (2.0, 1.0 / 3.0));
        }

        // Over three seconds (about 3000 periods) the sums of a sine's products are exact to ~1e-4.
        EXPECT_TRUE (keys->stereo);
        EXPECT_NEAR (keys->corr, c.correlation, 1.0e-3);
        EXPECT_NEAR (keys->balance, std::atan2 (c.right, c.left) * 4.0 / pi - 1.0, 1.0e-3);
    }
}

TEST (RoomCaptureController, SilenceAndAMonoLayoutGiveTheirFallbacks)
{
    {
        SCOPED_TRACE ("silence");
        CaptureRig rig (fiveTracks());
        rig.controller.startMeasure (101);

        // Without signal the capture begins at the first tick 6 s after the start.
        int ticks = 0;

        while (rig.controller.state == State::waitingForSignal)
        {
            rig.step (tickMs, silence());
            ++ticks;
        }

        EXPECT_EQ (ticks, (6000 + tickMs - 1) / tickMs);
        rig.runUntilIdle (silence());

        const auto* snare = rig.track (101);
        ASSERT_TRUE (snare->measured);
        EXPECT_FLOAT_EQ (snare->level, -70.0f);   // the meter's silent momentary value, counted
        EXPECT_EQ (snare->centroid, 0.0f);
        EXPECT_EQ (snare->low, 0.0f);
        EXPECT_EQ (snare->high, 0.0f);
        EXPECT_FALSE (snare->stereo);
        EXPECT_EQ (snare->corr, 1.0f);
        EXPECT_EQ (snare->balance, 0.0f);
    }

    {
        SCOPED_TRACE ("mono layout");
        CaptureRig rig (fiveTracks(), true);
        ASSERT_EQ (rig.processor.getTotalNumInputChannels(), 1);
        rig.measure (100, sine (0.1, 0.0));

        const auto* kick = rig.track (100);
        ASSERT_TRUE (kick->measured);
        EXPECT_TRUE (kick->stereo);
        EXPECT_NEAR (kick->corr, 1.0f, 1.0e-6);
        EXPECT_NEAR (kick->balance, 0.0f, 1.0e-6);
        EXPECT_NEAR (kick->level, sineLoudness (0.1, 0.0), 0.1);
    }
}

//==============================================================================
// When capturing begins and ends, counted in 66 ms ticks from the start.
TEST (RoomCaptureController, CaptureBeginsOnSignalAfterHalfASecondOrAfterSixSeconds)
{
    const auto samplesAt = [] (int ms) { return (juce::int64) ms * (juce::int64) sampleRate / 1000; };

    struct Case
    {
        const char* name;
        Signal signal;
        int captureTick;   // the tick after which the controller captures
    };

    const Case cases[] {
        // Signal from the start: the first tick at or past 500 ms (528 ms).
        { "signal at once", sine (0.1, 0.1), 8 },
        // The first momentary value above -60 closes the 100 ms block at 2100 ms: drained by the tick at 2112 ms.
        { "signal after 2 s", from (samplesAt (2000), sine (0.1, 0.1)), 32 },
        // 100 ms of tone shows only in the value at 400 ms, drained before 500 ms: it does not count later.
        { "signal faded before 500 ms", until (samplesAt (100), sine (0.1, 0.1)), 91 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig rig (fiveTracks());
        rig.controller.startMeasure (102);
        EXPECT_TRUE (rig.controller.isTimerRunning());

        int tick = 0;

        while (rig.controller.state == State::waitingForSignal && tick < 200)
        {
            rig.step (tickMs, c.signal);
            ++tick;
        }

        EXPECT_EQ (tick, c.captureTick);
        ASSERT_EQ (rig.controller.state, State::capturing);

        // Stored at the first tick at least 3000 ms after capturing began.
        const auto captureTicks = rig.runUntilIdle (c.signal);
        EXPECT_EQ (captureTicks, (3000 + tickMs - 1) / tickMs);
        EXPECT_TRUE (rig.track (102)->measured);

        // The timer runs one more tick, which finds the controller idle and stops.
        EXPECT_TRUE (rig.controller.isTimerRunning());
        rig.controller.timerCallback();
        EXPECT_FALSE (rig.controller.isTimerRunning());
    }
}

//==============================================================================
TEST (RoomCaptureController, StartsOnlyWhenIdleForAKnownTrackAtAPositionThatCanBeSoloed)
{
    auto tracks = fiveTracks();
    tracks.push_back ({ 200, -1, "Master", 0, 0.0, false, false });
    tracks.push_back ({ 201, std::numeric_limits<int>::max(), "Bogus", 0, 0.0, false, false });
    CaptureRig rig (tracks);

    for (const juce::int64 id : { 999, 200, 201 })
    {
        rig.controller.startMeasure (id);
        EXPECT_EQ (rig.controller.state, State::idle) << id;
        EXPECT_FALSE (rig.controller.isTimerRunning());
        EXPECT_FALSE (rig.switchesOn());
    }

    // The negative index still rebuilt the saved states, without the position beyond reach.
    EXPECT_EQ (rig.controller.getSavedSoloStates().size(), 5);

    rig.controller.startMeasure (101);
    ASSERT_EQ (rig.controller.state, State::waitingForSignal);
    ASSERT_TRUE (rig.waitForSoloCommands (1));
    EXPECT_EQ (rig.script.appliedSoloStates().back(), (std::vector<bool> { false, true, false, false, false }));

    // A second MEASURE while one runs changes nothing.
    rig.step (tickMs, sine (0.1, 0.1));
    rig.controller.startMeasure (103);
    EXPECT_EQ (rig.controller.targetLomId, 101);
    rig.runUntilIdle (sine (0.1, 0.1));
    ASSERT_TRUE (rig.waitForSoloCommands (2));
    bridgetest::pumpFor (50);

    EXPECT_EQ (rig.soloCommandsReceived(), 2u);
    EXPECT_TRUE (rig.track (101)->measured);
    EXPECT_FALSE (rig.track (103)->measured);
    EXPECT_EQ (rig.script.trackSoloStates(), (std::vector<bool> { true, false, false, false, true, false, false }));
}

//==============================================================================
// The script goes away in the middle: the measurement runs on what the input carries and is stored;
// the restore waits in the queue and reaches the script when it is back.
TEST (RoomCaptureController, ScriptGoneMidMeasurementGetsTheRestoreWhenItReturns)
{
    CaptureRig rig (fiveTracks());
    rig.controller.startMeasure (102);
    ASSERT_TRUE (rig.waitForSoloCommands (1));

    rig.script.stopListening();
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.linkUp; }));

    rig.runUntilIdle (sine (0.1, 0.1));
    EXPECT_EQ (rig.controller.state, State::idle);
    EXPECT_TRUE (rig.track (102)->measured);
    EXPECT_NEAR (rig.track (102)->level, sineLoudness (0.1, 0.1), 0.1);
    EXPECT_EQ (rig.soloCommandsReceived(), 1u);

    rig.script.startListening();
    ASSERT_TRUE (rig.waitForSoloCommands (2, 8000));
    EXPECT_EQ (rig.script.trackSoloStates(), (std::vector<bool> { true, false, false, false, true }));
}

// The script refuses the restore: it is sent again until accepted, at most three times in all.
TEST (RoomCaptureController, ARefusedRestoreIsSentAgain)
{
    {
        CaptureRig rig (fiveTracks());
        rig.controller.startMeasure (102);
        ASSERT_TRUE (rig.waitForSoloCommands (1));
        rig.script.refuseSoloCommands (2);
        rig.runUntilIdle (sine (0.1, 0.1));

        ASSERT_TRUE (rig.waitForSoloCommands (4));
        EXPECT_TRUE (rig.track (102)->measured);
        EXPECT_EQ (rig.script.trackSoloStates(), (std::vector<bool> { true, false, false, false, true }));
    }

    {
        CaptureRig rig (fiveTracks());
        rig.controller.startMeasure (102);
        ASSERT_TRUE (rig.waitForSoloCommands (1));
        rig.script.refuseSoloCommands (100);
        rig.runUntilIdle (sine (0.1, 0.1));

        ASSERT_TRUE (rig.waitForSoloCommands (4));
        ASSERT_TRUE (pumpUntil ([&] {
            for (const auto& e : vantor::DiagnosticLog::getInstance().getEntries())
                if (e.message == "Solo states not restored")
                    return true;
            return false;
        }));
        bridgetest::pumpFor (100);
        EXPECT_EQ (rig.soloCommandsReceived(), 4u);  // the solo, then three restores
        EXPECT_EQ (rig.controller.state, State::idle);
    }
}

// The script refuses the solo: the capture would measure the whole mix as this track, so the
// measurement is abandoned, the states are restored and nothing is stored.
TEST (RoomCaptureController, ARefusedSoloAbandonsTheMeasurement)
{
    CaptureRig rig (fiveTracks());
    rig.script.refuseSoloCommands (1);
    rig.controller.startMeasure (102);
    ASSERT_TRUE (pumpUntil ([&] { return rig.controller.state == State::idle; }));

    EXPECT_FALSE (rig.switchesOn());
    EXPECT_EQ (rig.controller.targetLomId, -1);
    ASSERT_TRUE (rig.waitForSoloCommands (2));
    EXPECT_EQ (rig.script.appliedSoloStates().back(), (std::vector<bool> { true, false, false, false, true }));

    rig.runUntilIdle (sine (0.1, 0.1));
    EXPECT_FALSE (rig.track (102)->measured);
    EXPECT_EQ (rig.controller.refusedLomId, std::optional<juce::int64> (102));

    // The next measurement starts afresh.
    rig.controller.startMeasure (103);
    EXPECT_FALSE (rig.controller.refusedLomId.has_value());
}

// Tracks come and go during the measurement. The restore follows the tracks, not their old
// positions: a track removed ahead of others must not shift their states onto their neighbours.
TEST (RoomCaptureController, TracksChangingDuringTheMeasurementKeepTheirOwnSoloStates)
{
    CaptureRig rig (fiveTracks());
    rig.controller.startMeasure (101);
    ASSERT_TRUE (rig.waitForSoloCommands (1));

    // The snare (the target) goes; every later track moves up one place; a new soloed track arrives.
    rig.script.setTracks ({ { 100, 0, "Kick", 0, 0.0, false, false },
                            { 102, 1, "Bass", 0, 0.0, false, false },
                            { 103, 2, "Keys", 0, 0.0, false, false },
                            { 104, 3, "Vox", 0, 0.0, false, false },
                            { 105, 4, "Choir", 0, 0.0, false, true } });
    ASSERT_TRUE (rig.script.sendFrame (rig.script.roomStateJson()));
    ASSERT_TRUE (pumpUntil ([&] { return rig.track (101) == nullptr; }));

    rig.runUntilIdle (sine (0.1, 0.1));
    ASSERT_TRUE (rig.waitForSoloCommands (2));

    EXPECT_EQ (rig.script.appliedSoloStates().back(), (std::vector<bool> { true, false, false, true, true }));
    EXPECT_EQ (rig.controller.state, State::idle);

    for (const auto& t : rig.processor.roomModel.tracks)
        EXPECT_FALSE (t.measured) << t.name;
}

// A stalled message thread: more than 12 s in one phase abandons the measurement.
TEST (RoomCaptureController, APhaseLongerThanTwelveSecondsIsAbandoned)
{
    for (const auto inCapture : { false, true })
    {
        SCOPED_TRACE (inCapture ? "capturing" : "waiting for signal");
        CaptureRig rig (fiveTracks());
        rig.controller.startMeasure (102);

        if (inCapture)
            for (int i = 0; i < 8; ++i)
                rig.step (tickMs, sine (0.1, 0.1));

        ASSERT_EQ (rig.controller.state, inCapture ? State::capturing : State::waitingForSignal);
        rig.step (12001, sine (0.1, 0.1));

        EXPECT_EQ (rig.controller.state, State::idle);
        EXPECT_FALSE (rig.switchesOn());
        EXPECT_EQ (rig.processor.captureEnergyFifo.getNumPending(), 0);
        EXPECT_EQ (rig.processor.spectrumAnalyser.captureFifo.getNumPending(), 0);
        EXPECT_EQ (rig.processor.loudnessMeter.momentaryFifo.getNumPending(), 0);
        ASSERT_TRUE (rig.waitForSoloCommands (2));
        EXPECT_EQ (rig.script.trackSoloStates(), (std::vector<bool> { true, false, false, false, true }));
        EXPECT_FALSE (rig.track (102)->measured);
    }
}

// With the script away for long, the bridge's queue fills up. A measurement whose solo finds no
// room does not start; a restore that finds none keeps the controller restoring until it gets in.
TEST (RoomCaptureController, AFullCommandQueueNeverLosesTheRestore)
{
    CaptureRig rig (fiveTracks());
    rig.script.stopListening();
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.linkUp; }));

    const auto capacity = vantor::TcpBridgeClient::queueSlots - 1;

    // Room for the solo and the play command, and nothing after them.
    for (int i = 0; i < capacity - 2; ++i)
        rig.sendType ("noop");

    rig.controller.startMeasure (102);
    ASSERT_EQ (rig.controller.state, State::waitingForSignal);
    rig.runUntilIdle (sine (0.1, 0.1), 4000);

    EXPECT_EQ (rig.controller.state, State::restoring);
    EXPECT_TRUE (rig.track (102)->measured);
    EXPECT_FALSE (rig.switchesOn());
    rig.controller.startMeasure (103);
    EXPECT_EQ (rig.controller.state, State::restoring);

    rig.script.startListening();
    ASSERT_TRUE (pumpUntil ([&] { return rig.controller.state == State::idle; }, 8000));
    ASSERT_TRUE (rig.waitForSoloCommands (2));
    EXPECT_EQ (rig.script.trackSoloStates(), (std::vector<bool> { true, false, false, false, true }));

    // Now full to the brim: the solo cannot be queued, so nothing starts.
    rig.script.stopListening();
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.linkUp; }));

    while (rig.bridge.sendCommand (juce::JSON::parse (R"({"type": "noop"})")).isNotEmpty()) {}

    rig.controller.startMeasure (103);
    EXPECT_EQ (rig.controller.state, State::idle);
    EXPECT_FALSE (rig.switchesOn());
}

//==============================================================================
// What the capture adds to the audio thread: the capture frames, the momentary values and the
// energies, pushed with both switches on, without allocation, lock or wait.
TEST (RoomCaptureController, AudioThreadSideOfACaptureIsRealtimeSafe)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    processor.loudnessMeter.captureEnabled = true;
    processor.spectrumAnalyser.captureEnabled = true;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto signal = sine (0.1, 0.05);
    juce::int64 n = 0;
    RealtimeSafetyProbe::Counts counts;

    for (int block = 0; block < 400; ++block)   // past full FIFOs, where records are dropped
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            buffer.setSample (0, i, signal (n).first);
            buffer.setSample (1, i, signal (n).second);
        }

        RealtimeSafetyProbe probe;
        processor.processBlock (buffer, midi);
        counts += probe.counts();
    }

    EXPECT_TRUE (counts.isClean()) << counts.allocations << " allocations, " << counts.locks << " locks, " << counts.waits << " waits";
    EXPECT_GT (processor.spectrumAnalyser.captureFifo.getNumPending(), 0);
    EXPECT_GT (processor.loudnessMeter.momentaryFifo.getNumPending(), 0);
    EXPECT_GT (processor.captureEnergyFifo.getNumPending(), 0);
}
