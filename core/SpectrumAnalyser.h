#pragma once

#include "core/AnalysisFifo.h"
#include "core/AnalysisRecords.h"
#include "core/FftEngine.h"
#include "core/SpectrumBandTable.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

/** Turns the mono mix of every block into 512-point spectrum frames, logarithmically spaced from
    20 Hz to min(20 kHz, fs/2), with attack/release ballistics, peak hold and a display tilt.

    A frame is made every quarter FFT length of input, whatever the block size. The settings are
    atomics written by the control strip or the saved state and read on the audio thread once per
    block (the FFT order) or once per frame (everything else).
*/
class SpectrumAnalyser
{
public:
    static constexpr int numPoints = SpectrumFrame::maxPoints;
    static constexpr int minOrder = 10;
    static constexpr int maxOrder = 12;
    static constexpr int maxFftSize = 1 << maxOrder;
    static constexpr float floorDb = -120.0f;

    SpectrumAnalyser() = default;

    //==============================================================================
    /** Host thread, audio stopped: builds the transforms and windows of every order, returns to
        order 12 and clears the ring, the curves and the display FIFO. Allocates. */
    void prepare (double newSampleRate);

    /** Audio thread: applies a changed requested order, then feeds the ring; one frame per hop. */
    void pushSamples (const float* samples, int numSamples) noexcept;

    /** Zeroes the ring and the curves (-120 dB) and empties the display FIFO. */
    void reset() noexcept;

    //==============================================================================
    /** Message or host thread: stores the order clamped to 10..12; the audio thread applies it. */
    void setRequestedOrder (int order) noexcept;

    /** Message thread (SpectrumView): the newest display frame, if any arrived. */
    bool readLatestFrame (SpectrumFrame& out) noexcept { return frameFifo.readLatest (out); }

    float getMaxFrequency() const noexcept;
    float getPointFrequency (int index, int count) const noexcept;
    float frequencyToPosition (float frequency) const noexcept;
    float positionToFrequency (float position) const noexcept;

    /** Spectral centroid in Hz of a frame's unsloped curve (amplitude-weighted); 0 when no point
        rises above -110 dB. */
    float computeCentroid (const SpectrumFrame& frame) const noexcept;

    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getFftSize() const noexcept { return fftSize.load (std::memory_order_relaxed); }
    int getCurrentOrder() const noexcept { return currentOrder; }  // audio thread

    //==============================================================================
    // Settings, written by the control strip (message thread) or the saved state (host thread).
    std::atomic<int> requestedOrder { maxOrder };
    std::atomic<int> speed { 1 };                   // 0 "FAST", 1 "MED", 2 "SLOW"
    std::atomic<float> smoothing { 1.0f / 6.0f };   // band width in octaves; 0 = peak-picking
    std::atomic<float> slope { 4.5f };              // dB per octave around 1 kHz
    std::atomic<bool> peakHold { true };
    std::atomic<int> refGenre { -1 };               // read by the view only
    std::atomic<int> freezeCommand { 0 };           // mailbox to the view: 0 none, 1 freeze, 2 clear
    std::atomic<float> minDb { -90.0f };            // view range, read by the view only
    std::atomic<float> maxDb { 0.0f };

    std::atomic<bool> captureEnabled { false };     // set by the capture controller

    AnalysisFifo<SpectrumFrame, 2> frameFifo;
    AnalysisFifo<SpectrumFrame, 16> captureFifo;    // 1/6-octave frames while a capture runs

    static constexpr float peakDecayDbPerSecond = 12.0f;

private:
    struct Ballistics
    {
        float attack = 1.0f;
        float release = 1.0f;
        float peakFallDb = 0.0f;
    };

    void processFrame() noexcept;
    void applyRequestedOrder() noexcept;
    void selectOrder (int order) noexcept;
    void computeBinPowers() noexcept;
    Ballistics computeBallistics (int speedPreset) const noexcept;
    void computeLevels (SpectrumBandTable& bands, float smoothingOctaves) noexcept;
    void publishCaptureFrame() noexcept;

    int currentOrder = maxOrder;                    // audio thread
    std::atomic<int> fftSize { maxFftSize };        // read by the view for its resolution text
    int hopSize = maxFftSize / 4;

    std::array<std::unique_ptr<FftEngine>, 3> ffts;
    std::array<std::unique_ptr<juce::dsp::WindowingFunction<float>>, 3> windows;
    FftEngine* currentFft = nullptr;
    juce::dsp::WindowingFunction<float>* currentWindow = nullptr;

    std::array<float, maxFftSize> inputRing {};
    int writeIndex = 0;
    int samplesSinceHop = 0;

    alignas (FftEngine::requiredAlignment) std::array<float, maxFftSize> fftBuffer {};
    std::array<float, maxFftSize / 2 + 1> binPower {};
    std::array<double, maxFftSize / 2 + 1> cumulativePower {};

    // The point grid follows the sample rate only, so prepare() works it out once.
    std::array<float, numPoints> pointFrequencies {};
    std::array<float, numPoints> tiltOctaves {};     // log2 (f / 1 kHz), times the slope gives the tilt
    float halfSpacing = 0.0f;                        // octaves

    SpectrumBandTable displayBands;                  // for the smoothing setting
    SpectrumBandTable captureBands;                  // for the capture's 1/6 octave
    std::array<float, numPoints> bandPowers {};
    std::array<float, numPoints> levelsDb {};

    std::array<float, numPoints> smoothedDb {};
    std::array<float, numPoints> peakDb {};

    std::atomic<double> sampleRate { 44100.0 };

    SpectrumFrame frame;
    SpectrumFrame captureFrame;
};
