#pragma once

#include "core/AnalysisFifo.h"
#include "core/AnalysisRecords.h"
#include "core/BandWidthAnalyser.h"
#include "core/CorrelationMeter.h"
#include "core/LissajousFeed.h"
#include "core/LoudnessMeter.h"
#include "core/RoomTrackModel.h"
#include "core/ScopeCapture.h"
#include "core/SpectrumAnalyser.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

/** The plug-in's processor: passes its audio through untouched, analyses every block on the audio
    thread and publishes the results through lock-free FIFOs. Views and control strips reach its
    public members directly; they never call its functions. */
class TembraAudioProcessor final : public juce::AudioProcessor
{
public:
    TembraAudioProcessor();
    ~TembraAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tembra"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    void processorLayoutsChanged() override;

    //==============================================================================
    SpectrumAnalyser spectrumAnalyser;
    ScopeCapture scopeCapture;
    LissajousFeed lissajousFeed;
    CorrelationMeter correlationMeter;
    BandWidthAnalyser bandWidthAnalyser;
    LoudnessMeter loudnessMeter;
    AnalysisFifo<CaptureEnergy, 128> captureEnergyFifo;  // emptied by the capture controller

    RoomTrackModel roomModel;  // message thread only

    /** The output channel count that the last prepareToPlay saw, followed by the layout changes
        after it; notPrepared before the first prepare. Written on the host's thread, read by the
        editor, for which the AudioProcessor's own count is a plain field of another thread. A
        prepare stores it after the analysers' rates: whoever sees it sees rates at least as new. */
    static constexpr int notPrepared = -1;
    std::atomic<int> preparedOutputChannels { notPrepared };

private:
    juce::CriticalSection roomBlobLock;  // guards roomBlob and nothing else
    juce::MemoryBlock roomBlob;          // the room model's "ROOM" tree in stream form

public:
    /** Cleared first thing in the destructor; closures that may run after the processor is gone
        hold a copy and test it before touching the processor. */
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

private:
    /** Rewrites roomBlob from the room model. Message thread (once on the constructing thread). */
    void cacheRoomBlob();

    struct StereoInput
    {
        const float* left = nullptr;   // channel 0, when there is one
        const float* right = nullptr;  // channel 1, when there is one
        int numChannels = 0;           // channels that carry input
        int numSamples = 0;
        const juce::AudioBuffer<float>* buffer = nullptr;  // every channel, for the loudness meter
        int startSample = 0;                                // where this piece starts in buffer
    };

    void analyse (const StereoInput& input) noexcept;
    void mixToMono (const StereoInput& input) noexcept;
    void publishCaptureEnergy (const StereoInput& input) noexcept;
    static void clearOutputsWithoutInput (juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept;

    std::vector<float> monoBuffer;  // one value per sample, sized to the prepared maximum block

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TembraAudioProcessor)
};
