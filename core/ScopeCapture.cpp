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
    lastFrameTriggered.store (false);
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

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = left[i];
        leftRing[(size_t) writeIndex] = x;

        if (stereo)
            rightRing[(size_t) writeIndex] = right[i];

        writeIndex = (writeIndex + 1) & (ringLength - 1);

        if (holdOff > 0)
            --holdOff;

        // Only has to reach the wait; left counting through a long free run it would overflow.
        if (samplesSinceTrigger < maxWaitSamples)
            ++samplesSinceTrigger;

        // Rising through the level: the previous sample at or below it, this one strictly above.
        const auto isEdge = level >= previousSample && x > level;

        if (triggerOn)
        {
            const auto isTriggered = isEdge && holdOff == 0;

            if (isTriggered || samplesSinceTrigger >= maxWaitSamples)
            {
                holdOff = holdOffSamples;
                samplesSinceTrigger = 0;
                takeFrame (stereo, isTriggered);
            }
        }
        else if (++freeRunCounter >= freeRunPeriod)
        {
            freeRunCounter = 0;
            takeFrame (stereo, false);
        }

        previousSample = x;
    }
}

void ScopeCapture::takeFrame (bool stereo, bool triggered) noexcept
{
    copyNewest (leftRing, writeIndex, frame.left);

    if (stereo)
        copyNewest (rightRing, writeIndex, frame.right);

    frame.stereo = stereo;
    frameFifo.push (frame);
    lastFrameTriggered.store (triggered);  // also when the push was dropped: it describes the newest frame
}

void ScopeCapture::copyNewest (const std::array<float, ringLength>& ring, int endIndex, float* destination) noexcept
{
    // The frame ends with the sample just written (at endIndex - 1), oldest first.
    const auto start = (endIndex - frameLength) & (ringLength - 1);
    const auto firstPart = std::min (frameLength, ringLength - start);

    std::memcpy (destination, ring.data() + start, sizeof (float) * (size_t) firstPart);
    std::memcpy (destination + firstPart, ring.data(), sizeof (float) * (size_t) (frameLength - firstPart));
}
