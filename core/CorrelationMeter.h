#pragma once

#include "core/AnalysisFifo.h"
#include "core/AnalysisRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** Measures, over consecutive blocks of 4096 samples, the Pearson correlation of channels 0 and 1
    and the ratio of mid level to side level in dB; smooths both with a one-pole filter whose
    coefficient the stereo controls set, and publishes a CorrelationReading per block.

    Non-finite input samples count as silence, so a broken upstream plug-in costs at most the
    readings of the blocks it touched, never the smoothing's memory.
*/
class CorrelationMeter
{
public:
    static constexpr int blockLength = 4096;

    CorrelationMeter() = default;

    //==============================================================================
    /** Host thread, audio stopped: zeroes the sums, empties the FIFO and makes the next reading
        unsmoothed. Keeps the smoothing coefficient and the last values. */
    void reset() noexcept;

    /** Audio thread: channels 0 and 1; does nothing with fewer than two channels. */
    void process (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Audio thread: the same on raw channel pointers (both non-null). */
    void process (const float* left, const float* right, int numSamples) noexcept;

    //==============================================================================
    /** Message thread (StereoView): the newest pending reading; false when none is pending. */
    bool readLatest (CorrelationReading& out) noexcept { return readingFifo.readLatest (out); }

    /** One-pole coefficient, written by the stereo controls: 1 (or more) means no smoothing,
        smaller values smooth harder. Read once per reading. Not saved. */
    std::atomic<float> smoothing { 1.0f };

    AnalysisFifo<CorrelationReading, 4> readingFifo;

private:
    void computeReading() noexcept;

    double sumL = 0.0, sumR = 0.0;
    double sumLL = 0.0, sumRR = 0.0;
    double sumLR = 0.0;
    double sumMidSquared = 0.0;
    double sumSideSquared = 0.0;
    int count = 0;

    float correlation = 0.0f;  // the last published, smoothed values: the smoothing's memory
    float midSideDb = 0.0f;
    bool primed = false;       // false until the first reading after construction or reset
};
