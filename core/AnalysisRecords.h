#pragma once

#include <type_traits>

/** The records that the audio-thread analysers publish through their AnalysisFifo.
    Each is a plain, trivially copyable value: a push or pop is one memcpy-like copy. */

/** One analysed spectrum: 512 display points, levels in dB. In a capture frame the three arrays
    hold the same 1/6-octave level without ballistics or tilt. */
struct SpectrumFrame
{
    static constexpr int maxPoints = 512;

    float smoothedDb[maxPoints] {};  // after the ballistics, plus the slope tilt
    float peakDb[maxPoints] {};      // peak-hold curve, plus the slope tilt
    float unslopedDb[maxPoints] {};  // after the ballistics, no tilt; never below -120
    int numPoints = 0;               // 512 in every published frame
};

/** 2048 samples that end with the trigger (or free-run) sample, oldest first. */
struct ScopeFrame
{
    static constexpr int length = 2048;

    float left[length] {};
    float right[length] {};  // meaningful only when stereo is true
    bool stereo = false;
    bool triggered = false;  // ends on a real rising edge, not on the auto trigger or free run
};

/** 512 consecutive sample pairs for the goniometer. */
struct LissajousBlock
{
    static constexpr int length = 512;

    float left[length] {};
    float right[length] {};
};

struct CorrelationReading
{
    float decorrelation = 0.0f;  // 1 - |correlation|
    float correlation = 0.0f;    // -1 .. 1
    float midSideDb = 0.0f;      // smoothed mid level over side level
};

/** Width and correlation of the bands 20-60, 60-200, 200-500, 500-2000, 2000-5000, 5000-10000 and
    10000-20000 Hz, in that order, with the true peak and crest factor of the same stretch. */
struct BandWidthReading
{
    static constexpr int numBands = 7;

    float widthDb[numBands] {};
    float correlation[numBands] {};
    float truePeakDb = -80.0f;
    float crestDb = 0.0f;
};

/** The audio thread fills momentaryLufs and meanSquare of each 100 ms block; the message thread
    computes the other fields from the drained readings. */
struct LoudnessReading
{
    float integratedLufs = -70.0f;
    float momentaryLufs = -70.0f;
    float shortTermLufs = -70.0f;
    float meanSquare = 0.0f;     // of the K-weighted block, summed over the channels
    float loudnessRange = 0.0f;  // LU
};

/** Energy sums of one audio block; with one channel the right sums repeat the left channel. */
struct CaptureEnergy
{
    double sumLeftSquared = 0.0;
    double sumRightSquared = 0.0;
    double sumLeftRight = 0.0;
    int numSamples = 0;
};

static_assert (std::is_trivially_copyable_v<SpectrumFrame>);
static_assert (std::is_trivially_copyable_v<ScopeFrame>);
static_assert (std::is_trivially_copyable_v<LissajousBlock>);
static_assert (std::is_trivially_copyable_v<CorrelationReading>);
static_assert (std::is_trivially_copyable_v<BandWidthReading>);
static_assert (std::is_trivially_copyable_v<LoudnessReading>);
static_assert (std::is_trivially_copyable_v<CaptureEnergy>);
