#pragma once

#include "core/TembraAudioProcessor.h"
#include "room/RoomCaptureController.h"
#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace capturetest
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int tickMs = vantor::RoomCaptureController::timerPeriodMs;

/** Left and right sample at a sample index. */
using Signal = std::function<std::pair<float, float> (juce::int64)>;

/** Sines at 997 Hz, the loudness calibration frequency: amplitudes per side, right phase in radians. */
inline Signal sine (double leftAmplitude, double rightAmplitude, double rightPhase = 0.0, double frequency = 997.0)
{
    return [=] (juce::int64 n)
    {
        const auto w = juce::MathConstants<double>::twoPi * frequency * (double) n / sampleRate;
        return std::pair<float, float> { (float) (leftAmplitude * std::sin (w)), (float) (rightAmplitude * std::sin (w + rightPhase)) };
    };
}

inline Signal silence()
{
    return [] (juce::int64) { return std::pair<float, float> { 0.0f, 0.0f }; };
}

/** A signal that plays until sample `end`, then silence; or silence until `start`, then the signal. */
inline Signal until (juce::int64 end, Signal s)
{
    return [=] (juce::int64 n) { return n < end ? s (n) : std::pair<float, float> { 0.0f, 0.0f }; };
}

inline Signal from (juce::int64 start, Signal s)
{
    return [=] (juce::int64 n) { return n >= start ? s (n) : std::pair<float, float> { 0.0f, 0.0f }; };
}

/** A prepared processor, a stand-in script with a session, a real bridge connected to it and wired
    as the editor wires it, and a capture controller stepped by hand on a test clock: each step
    plays 66 ms of audio through processBlock, then moves the clock and ticks. The controller's own
    timer may also fire while the test pumps the message loop; it finds the clock unmoved and the
    FIFOs empty, so it changes nothing. */
struct CaptureRig
{
    explicit CaptureRig (std::vector<standin::StandInScript::Track> tracks, bool mono = false)
    {
        if (mono)
        {
            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (juce::AudioChannelSet::mono());
            buses.outputBuses.add (juce::AudioChannelSet::mono());
            processor.setBusesLayout (buses);
        }

        processor.prepareToPlay (sampleRate, blockSize);
        script.setTracks (tracks);
        controller.setClock ([this] { return clockMs; });

        auto* model = &processor.roomModel;
        auto* capture = &controller;

        bridge.onRoomState = [model, flag = alive] (juce::var message)
        {
            if (flag->load())
                if (const auto list = vantor::parseRoomStateTracks<SessionTrackInfo> (message))
                    model->syncWithSession (*list);
        };
        bridge.onTransportPlay = [capture, flag = alive] (juce::var) { if (flag->load()) capture->transportPlaying = true; };
        bridge.onTransportStop = [capture, flag = alive] (juce::var) { if (flag->load()) capture->transportPlaying = false; };
        bridge.onAck = [capture, flag = alive] (juce::String id, bool ok, juce::var) { if (flag->load()) capture->handleAck (id, ok); };
        bridge.onConnectionChanged = [this, flag = alive] (bool connected)
        {
            if (! flag->load())
                return;

            linkUp = connected;

            if (connected)
                sendType ("get_session");
        };

        bridge.start ("127.0.0.1", script.port());
        bridgetest::pumpUntil ([&] { return processor.roomModel.tracks.size() == tracks.size(); });
    }

    ~CaptureRig()
    {
        alive->store (false);
        controller.stopTimer();
        bridge.stop();
    }

    void sendType (const juce::String& type)
    {
        auto* command = new juce::DynamicObject();
        command->setProperty ("type", type);
        bridge.sendCommand (juce::var (command));
    }

    /** Plays ms of the signal through the processor in blocks, then moves the clock and ticks. */
    void step (int ms, const Signal& signal)
    {
        const auto channels = processor.getTotalNumInputChannels();

        for (auto remaining = (int) (ms * sampleRate / 1000.0); remaining > 0;)
        {
            const auto n = std::min (blockSize, remaining);
            juce::AudioBuffer<float> buffer (channels, n);

            for (int i = 0; i < n; ++i)
            {
                const auto [l, r] = signal (samplePosition + i);
                buffer.setSample (0, i, l);

                if (channels > 1)
                    buffer.setSample (1, i, r);
            }

            processor.processBlock (buffer, midi);
            samplePosition += n;
            remaining -= n;
        }

        clockMs += ms;
        controller.timerCallback();
    }

    /** Ticks until the controller is idle again (or maxMs); the number of ticks it took. */
    int runUntilIdle (const Signal& signal, int maxMs = 20000)
    {
        int ticks = 0;

        while (controller.state != vantor::RoomCaptureController::CaptureState::idle && ticks * tickMs < maxMs)
        {
            step (tickMs, signal);
            ++ticks;
        }

        return ticks;
    }

    /** Runs a whole measurement of the track. */
    void measure (juce::int64 lomId, const Signal& signal)
    {
        controller.startMeasure (lomId);
        runUntilIdle (signal);
    }

    size_t soloCommandsReceived() const { return script.countOfType ("restore_solo_states"); }

    bool waitForSoloCommands (size_t count, int timeoutMs = 5000)
    {
        return bridgetest::pumpUntil ([&] { return soloCommandsReceived() >= count; }, timeoutMs);
    }

    const RoomTrack* track (juce::int64 lomId) const { return processor.roomModel.findTrack (lomId); }

    bool switchesOn() const
    {
        return processor.loudnessMeter.captureEnabled.load() || processor.spectrumAnalyser.captureEnabled.load();
    }

    juce::int64 clockMs = 1'000'000;
    bool linkUp = false;   // as the bridge last reported it
    juce::int64 samplePosition = 0;
    juce::MidiBuffer midi;
    TembraAudioProcessor processor;
    standin::StandInScript script;
    vantor::TcpBridgeClient bridge { bridgetest::fastTiming() };
    vantor::RoomCaptureController controller { &bridge, &processor, &processor.roomModel };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

/** Five tracks at positions 0..4; tracks 0 and 4 soloed. */
inline std::vector<standin::StandInScript::Track> fiveTracks()
{
    return { { 100, 0, "Kick", 0, 0.0, false, true },
             { 101, 1, "Snare", 0, 0.0, false, false },
             { 102, 2, "Bass", 0, 0.0, false, false },
             { 103, 3, "Keys", 0, -0.5, false, false },
             { 104, 4, "Vox", 0, 0.5, false, true } };
}

} // namespace capturetest
