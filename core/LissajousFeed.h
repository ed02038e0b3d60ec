#pragma once

#include "core/AnalysisFifo.h"
#include "core/AnalysisRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Hands the raw left/right sample pairs to the goniometer in consecutive, non-overlapping blocks
    of 512, across processing blocks. Fed only with two or more channels. */
class LissajousFeed
{
public:
    static constexpr int blockLength = LissajousBlock::length;

    LissajousFeed() = default;

    //==============================================================================
    /** Host thread, audio stopped: reset() (the feed does not depend on the rate). */
    void prepare (double sampleRate) noexcept;

    /** Drops the partly filled block and empties the block FIFO. */
    void reset() noexcept;

    /** Audio thread: channels 0 and 1; does nothing with fewer than two channels. */
    void process (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Audio thread: the same on raw channel pointers (both non-null). */
    void process (const float* left, const float* right, int numSamples) noexcept;

    //==============================================================================
    /** Message thread (StereoView): the newest pending block; false when none is pending. */
    bool readLatestBlock (LissajousBlock& out) noexcept { return blockFifo.readLatest (out); }

    AnalysisFifo<LissajousBlock, 4> blockFifo;

private:
    LissajousBlock block;  // the block being filled
    int count = 0;         // pairs in it so far, 0..511
};
