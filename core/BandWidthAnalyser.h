#pragma once

#include "core/AnalysisFifo.h"
#include "core/AnalysisRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** Measures, over consecutive stretches of 2048 samples, the stereo width and correlation of seven
    frequency bands, the true peak (a fixed 4-phase interpolation of the last eight samples of each
    channel) and the crest factor of the mono mix, and publishes them as a BandWidthReading.

    Per band, mid and side are band-passed and the band's left and right rebuilt from them. A band
    whose centre is not below half the sample rate cannot be designed; it is skipped and reads as
    silent (-80 dB width, correlation 0). Non-finite input counts as silence and a filter whose
    output stops being finite starts again from rest, so no fault upstream stays in the readings.
*/
class BandWidthAnalyser
{
public:
    static constexpr int numBands = BandWidthReading::numBands;
    static constexpr int stretchLength = 2048;
    static constexpr int historyLength = 8;
    static constexpr int numPhases = 4;

    struct BandEdges { float lowHz, highHz; };

    static constexpr BandEdges bandEdges[numBands] { { 20.0f, 60.0f },     { 60.0f, 200.0f },
                                                     { 200.0f, 500.0f },   { 500.0f, 2000.0f },
                                                     { 2000.0f, 5000.0f }, { 5000.0f, 10000.0f },
                                                     { 10000.0f, 20000.0f } };

    // Over h0 (oldest) .. h7 (newest). Phases 0 to 2 centre on h3, phase 3 on h4.
    static constexpr float interpolationTaps[numPhases][historyLength] {
        { 0.0f,     0.0f,     0.0f,    1.0f,    0.0f,    0.0f,    0.0f,     0.0f },
        { -0.0095f, 0.0f,     0.1281f, 0.7935f, 0.1281f, 0.0f,    -0.0095f, 0.0f },
        { -0.019f,  0.0f,     0.2929f, 0.5f,    0.2929f, 0.0f,    -0.019f,  0.0f },
        { 0.0f,     -0.0095f, 0.0f,    0.1281f, 0.7935f, 0.1281f, 0.0f,     -0.0095f },
    };

    BandWidthAnalyser() = default;

    //==============================================================================
    /** Host thread, audio stopped: designs the band filters for the rate, then reset(). Allocates. */
    void prepare (double sampleRate);

    /** Clears the filters, sums, histories and peaks and empties the FIFO. */
    void reset() noexcept;

    /** Audio thread: channels 0 and 1; a one-channel buffer is used as both. */
    void process (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Audio thread: the same on raw channel pointers (both non-null). */
    void process (const float* left, const float* right, int numSamples) noexcept;

    //==============================================================================
    /** Message thread (StereoView): the newest pending reading; false when none is pending. */
    bool readLatest (BandWidthReading& out) noexcept { return resultFifo.readLatest (out); }

    /** True when band j could be designed for the prepared rate (its centre below half the rate). */
    bool isBandActive (int band) const noexcept { return bandActive[(size_t) band]; }

    AnalysisFifo<BandWidthReading, 4> resultFifo;

private:
    // The band filters run as lanes, one per band, so that one step of a sample moves all of them
    // and the compiler turns the lanes into vector instructions; the eighth lane is padding.
    static constexpr int numLanes = 8;
    using Lanes = std::array<float, numLanes>;

    struct BandCoefficients { Lanes b0 {}, b1 {}, b2 {}, a1 {}, a2 {}; };  // zero in lanes without a band
    struct BandStates { Lanes mid1 {}, mid2 {}, side1 {}, side2 {}; };
    struct BandSums
    {
        Lanes midSquared {}, sideSquared {}, lr {}, ll {}, rr {};

        // One band's mid and side output, and the left and right they make.
        void add (size_t band, float m, float s) noexcept
        {
            const auto bandL = m + s;
            const auto bandR = m - s;
            midSquared[band] += m * m;
            sideSquared[band] += s * s;
            lr[band] += bandL * bandR;
            ll[band] += bandL * bandL;
            rr[band] += bandR * bandR;
        }
    };

    void takeInput (const float* left, const float* right, int numSamples) noexcept;
    void keepHistory (int numSamples) noexcept;
    void processBands (int numSamples) noexcept;
    bool processBandsInLanes (int numSamples) noexcept;
    void processBandsOneByOne (int numSamples) noexcept;
    void processTruePeak (int numSamples) noexcept;
    void processMono (int numSamples) noexcept;
    void computeReading() noexcept;
    void clearStretch() noexcept;

    BandCoefficients coefficients;
    BandStates states;
    BandSums sums;
    std::array<bool, numBands> bandActive {};

    // The piece of the stretch being processed, at most a stretch long. The channels are kept
    // behind the seven samples before the piece, so each sample's interpolation window h0..h7 is
    // eight consecutive values.
    std::array<float, historyLength - 1 + stretchLength> leftInput {};
    std::array<float, historyLength - 1 + stretchLength> rightInput {};
    std::array<float, stretchLength> midInput {};
    std::array<float, stretchLength> sideInput {};
    std::array<float, stretchLength> peakInput {};   // per-sample peaks of the piece

    float truePeak = 0.0f;        // largest interpolated magnitude in the stretch
    float samplePeak = 0.0f;      // largest |mid| in the stretch
    float sumMonoSquared = 0.0f;
    int crestCount = 0;
    int blockCount = 0;           // samples in the stretch, 0..2047
};
