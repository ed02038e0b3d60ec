#include "core/ScopeCapture.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <limits>

static_assert ((ScopeCapture::ringLength & (ScopeCapture::ringLength - 1)) == 0, "the ring index wraps by masking");
static_assert (ScopeCapture::frameLength <= ScopeCapture::ringLength);

namespace
{
    // At least one sample, so an absurd rate cannot make the wait zero or overflow the conversion.
    int autoTriggerWaitFor (double sampleRate) noexcept
    {
        const auto wait = sampleRate * ScopeCapture::autoTriggerWaitSeconds;

        if (! (wait >= 1.0))
            return 1;

        return (int) std::min (wait, (double) std::numeric_limits<int>::max());
    }
}

//==============================================================================
void ScopeCapture::prepare (double newSampleRate) noexcept
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    maxWaitSamples = autoTriggerWaitFor (newSampleRate);
    reset();
}

void ScopeCapture::reset() noexcept
{
    leftRing.fill (0.0f);
    rightRing.fill (0.0f);
    writeIndex = 0;
    previousSample = 0.0f;
    freeRunCounter = 0;
    holdOff = 0;
    samplesSinceTrigger = 0;
    frameFifo.reset();
}

void ScopeCapture::setTriggerLevel (float level) noexcept
{
    triggerLevel.store (std::isnan (level) ? 0.0f : juce::jlimit (-1.0f, 1.0f, level));
}

//==============================================================================
void ScopeCapture::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr)
        return;

    const auto triggerOn = triggerEnabled.load();
    const auto level = triggerLevel.load();
    const auto stereo = right != nullptr && splitChannels.load();

    // A piece is written to the rings whole before its frames are taken: no longer than the ring
    // minus a frame, so a frame ending anywhere in it still finds its samples in the ring.
    constexpr int maxPiece = ringLength - frameLength;

    for (int done = 0; done < numSamples;)
    {
        const auto piece = std::min (numSamples - done, maxPiece);
        const auto pieceStart = writeIndex;
        writeToRing (leftRing, pieceStart, left + done, piece);

        if (stereo)
            writeToRing (rightRing, pieceStart, right + done, piece);

        // The samples of the piece, and the one before it for the first edge test.
        const auto* x = left + done;
        const auto previous = previousSample;

        for (int i = 0; i < piece;)
        {
            const auto frameAt = triggerOn ? findTriggerFrame (x, previous, i, piece, level)
                                           : i + (freeRunPeriod - 1 - freeRunCounter);
            const auto last = std::min (frameAt, piece - 1);
            advanceCounters (last - i + 1);

            if (frameAt < piece)
            {
                writeIndex = (pieceStart + frameAt + 1) & (ringLength - 1);

                if (triggerOn)
                {
                    const auto isTriggered = isEdge (frameAt > 0 ? x[frameAt - 1] : previous, x[frameAt], level) && holdOff == 0;
                    holdOff = holdOffSamples;
                    samplesSinceTrigger = 0;
                    takeFrame (stereo, isTriggered);
                }
                else
                {
                    freeRunCounter = 0;
                    takeFrame (stereo, false);
                }
            }
            else if (! triggerOn)
            {
                freeRunCounter += last - i + 1;
            }

            i = last + 1;
        }

        writeIndex = (pieceStart + piece) & (ringLength - 1);
        previousSample = x[piece - 1];
        done += piece;
    }
}

bool ScopeCapture::isEdge (float previous, float sample, float level) noexcept
{
    // Rising through the level: the previous sample at or below it, this one strictly above.
    return level >= previous && sample > level;
}

int ScopeCapture::findTriggerFrame (const float* x, float previous, int from, int end, float level) const noexcept
{
    // The wait runs out at this sample at the latest (the counter stops at the wait). Summed in 64
    // bits, since at an absurd rate the wait is the largest int; any sample past the piece means
    // the same to the caller, "not in this piece", so the end stands for them all...
    const auto waitLeft = std::max (0, maxWaitSamples - samplesSinceTrigger - 1);
    const auto autoAt = (int) std::min ((juce::int64) from + waitLeft, (juce::int64) end);

    // ...and an edge counts once the hold-off has counted down to zero.
    auto j = from + std::max (0, holdOff - 1);
    const auto limit = std::min (autoAt, end);

    if (j < limit && j == 0 && isEdge (previous, x[0], level))
        return 0;

    for (j = std::max (j, 1); j < limit; ++j)
        if (isEdge (x[j - 1], x[j], level))
            return j;

    return autoAt;
}

void ScopeCapture::advanceCounters (int numSamples) noexcept
{
    holdOff = std::max (0, holdOff - numSamples);

    // Only has to reach the wait; left counting through a long free run it would overflow.
    samplesSinceTrigger = maxWaitSamples - samplesSinceTrigger <= numSamples ? maxWaitSamples
                                                                             : samplesSinceTrigger + numSamples;
}

void ScopeCapture::writeToRing (std::array<float, ringLength>& ring, int start, const float* samples, int numSamples) noexcept
{
    const auto firstPart = std::min (numSamples, ringLength - start);
    std::memcpy (ring.data() + start, samples, sizeof (float) * (size_t) firstPart);
    std::memcpy (ring.data(), samples + firstPart, sizeof (float) * (size_t) (numSamples - firstPart));
}

void ScopeCapture::takeFrame (bool stereo, bool triggered) noexcept
{
    copyNewest (leftRing, writeIndex, frame.left);

    if (stereo)
        copyNewest (rightRing, writeIndex, frame.right);

    frame.stereo = stereo;
    frame.triggered = triggered;
    frameFifo.push (frame);
}

void ScopeCapture::copyNewest (const std::array<float, ringLength>& ring, int endIndex, float* destination) noexcept
{
    // The frame ends with the sample just written (at endIndex - 1), oldest first.
    const auto start = (endIndex - frameLength) & (ringLength - 1);
    const auto firstPart = std::min (frameLength, ringLength - start);

    std::memcpy (destination, ring.data() + start, sizeof (float) * (size_t) firstPart);
    std::memcpy (destination + firstPart, ring.data(), sizeof (float) * (size_t) (frameLength - firstPart));
}
