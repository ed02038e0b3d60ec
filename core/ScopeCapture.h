#pragma once

#include "core/AnalysisFifo.h"
#include "core/AnalysisRecords.h"

#include <array>
#include <atomic>

/** The audio-thread half of the oscilloscope: keeps the newest input in rings and publishes a
    2048-sample ScopeFrame on a rising edge through the trigger level (at most one per hold-off),
    after half a second without one (auto trigger), or every 2048 samples while triggering is off.

    The settings are atomics written by the scope controls or the saved state and read once per
    block, so a mode, level or stereo change never splits a block.
*/
class ScopeCapture
{
public:
    static constexpr int ringLength = 4096;
    static constexpr int frameLength = ScopeFrame::length;
    static constexpr int holdOffSamples = 2048;   // frames in trigger mode are at least a frame apart
    static constexpr int freeRunPeriod = 2048;
    static constexpr double autoTriggerWaitSeconds = 0.5;

    ScopeCapture() = default;

    //==============================================================================
    /** Host thread, audio stopped: stores the rate, sets the auto-trigger wait and calls reset(). */
    void prepare (double newSampleRate) noexcept;

    /** Zeroes the rings and counters and empties the frame FIFO; the settings keep their values. */
    void reset() noexcept;

    /** Audio thread. left is channel 0; right is channel 1, or null when the block has one channel. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    //==============================================================================
    /** Message thread (ScopeView): the newest pending frame; false when none is pending. */
    bool readLatestFrame (ScopeFrame& out) noexcept { return frameFifo.readLatest (out); }

    /** Any thread: stores the level limited to -1..1 (a NaN from a damaged state gives 0). */
    void setTriggerLevel (float level) noexcept;

    /** Any thread: the rate given to the last prepare, for the view's time axis (44100 before). */
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    //==============================================================================
    // Settings: written by the scope controls (message thread) or the saved state (host thread).
    std::atomic<bool> triggerEnabled { true };
    std::atomic<float> triggerLevel { 0.0f };     // always within -1..1
    std::atomic<bool> splitChannels { false };    // capture channel 1 as well; not saved

    AnalysisFifo<ScopeFrame, 2> frameFifo;

private:
    void takeFrame (bool stereo, bool triggered) noexcept;
    int findTriggerFrame (const float* samples, float previous, int from, int end, float level) const noexcept;
    void advanceCounters (int numSamples) noexcept;
    static bool isEdge (float previous, float sample, float level) noexcept;
    static void writeToRing (std::array<float, ringLength>& ring, int start, const float* samples, int numSamples) noexcept;
    static void copyNewest (const std::array<float, ringLength>& ring, int endIndex, float* destination) noexcept;

    std::array<float, ringLength> leftRing {};
    std::array<float, ringLength> rightRing {};   // written only while blocks are captured in stereo
    int writeIndex = 0;                           // shared by both rings
    float previousSample = 0.0f;                  // channel 0, for the edge test
    int freeRunCounter = 0;
    int holdOff = 0;
    int samplesSinceTrigger = 0;                  // saturates at maxWaitSamples
    int maxWaitSamples = (int) (44100.0 * autoTriggerWaitSeconds);

    ScopeFrame frame;
    std::atomic<double> sampleRate { 44100.0 };
};
