#pragma once

#include "core/AnalysisFifo.h"
#include "core/AnalysisRecords.h"
#include "core/Biquad.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <vector>

/** K-weighted loudness after ITU-R BS.1770 and loudness range after EBU Tech 3342, in two halves.

    The audio half K-weights every channel up to the prepared count (each with weight 1, surround and
    LFE channels included), closes a block every 100 ms and publishes one LoudnessReading per block
    with the block's mean square and the momentary loudness of the last four blocks (400 ms).

    The message half drains those readings into rings of its own and derives the short-term loudness
    (last 30 blocks), the integrated loudness (gated, over the last 3000 blocks: 300 s, not the whole
    programme) and the loudness range (from at least 100 short-term values). Both halves live in one
    object so the history survives closing and reopening the editor; a prepare clears it.
*/
class LoudnessMeter
{
public:
    static constexpr float silenceLufs = -70.0f;      // stands for "no loudness"
    static constexpr int historySize = 3000;          // 300 s of 100 ms blocks
    static constexpr int shortTermSize = 30;          // 3 s of 100 ms blocks
    static constexpr int momentarySize = 4;           // 400 ms of 100 ms blocks
    static constexpr int minRangeValues = 100;        // 10 s of short-term values before a range is given

    LoudnessMeter();

    //==============================================================================
    /** Host thread, audio stopped: designs the K-weighting for the rate and sizes the per-channel
        state, then resets. Allocates. */
    void prepare (double newSampleRate, int newNumChannels);

    /** Host thread, audio stopped: zeroes the audio half and forgets every pending reading. The
        message half clears its own history at its next pull, so a reset never races its reads. */
    void reset() noexcept;

    /** Audio thread: K-weights channels 0 .. min(prepared count, buffer's channels) - 1. A buffer
        without channels still advances the block clock, so silent readings keep coming. */
    void process (const juce::AudioBuffer<float>& buffer) noexcept;
    void process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    //==============================================================================
    /** Message thread: drains every pending reading into the history and fills out's momentary,
        short-term, integrated and range fields (meanSquare is left as it was). False, with out
        untouched, when nothing was pending. */
    bool pullReadings (LoudnessReading& out) noexcept;

    float getShortTermLufs() const noexcept;   // message thread
    float getIntegratedLufs() noexcept;        // message thread
    float getLoudnessRange() noexcept;         // message thread

    int getBlockSamples() const noexcept { return blockSamples; }

    /** The two K-weighting stages for a sample rate: designed in double precision, stored in single. */
    struct KWeighting
    {
        juce::dsp::IIR::Coefficients<float> shelf;
        juce::dsp::IIR::Coefficients<float> highPass;
    };

    static KWeighting designKWeighting (double sampleRate);

    //==============================================================================
    AnalysisFifo<LoudnessReading, 64> readingFifo;   // one reading per block, to the editor's timer

    std::atomic<bool> captureEnabled { false };      // set by the capture controller
    AnalysisFifo<float, 64> momentaryFifo;           // momentary LUFS per block while capturing

private:
    void updateKWeighting();
    void processRun (const juce::AudioBuffer<float>& buffer, int channels, int startSample, int numSamples) noexcept;

    template <size_t numLanes>
    void weightChannels (const juce::AudioBuffer<float>& buffer, int firstChannel, int startSample, int numSamples) noexcept;
    void finishBlock() noexcept;

    void clearHistory() noexcept;
    bool addReading (const LoudnessReading& reading) noexcept;
    void gateHistory (const float* history, int writeIndex, int count, float relativeGateLu) noexcept;

    // Audio half -------------------------------------------------------------------
    struct ChannelWeighting { Biquad shelf, highPass; };
    std::vector<ChannelWeighting> weighting;   // one per prepared channel
    int numChannels = 2;
    int blockSamples = 0;
    int blockSampleCount = 0;   // samples into the current block, so it never grows without bound
    std::vector<float> channelEnergy;
    double blockRing[momentarySize] {};
    int ringIndex = 0;
    int ringCount = 0;
    double sampleRate = 44100.0;

    // Message half -----------------------------------------------------------------
    float momentaryHistory[historySize] {};
    int momentaryWriteIndex = 0;
    int momentaryCount = 0;
    float shortTermHistory[historySize] {};
    int shortTermWriteIndex = 0;
    int shortTermCount = 0;
    float shortTermBlocks[shortTermSize] {};
    int shortTermBlockIndex = 0;
    int shortTermBlockCount = 0;
    std::vector<float> gatedValues;
    std::vector<float> relativeGatedValues;
    uint32_t seenResetCount = 0;   // the reading FIFO's reset count that the history belongs to
};
