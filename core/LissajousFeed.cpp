/*
 * Copies incoming sample pairs into a fixed block and pushes it to blockFifo whenever it fills,
 * keeping the partial block across process calls.
 */
#include "core/LissajousFeed.h"

#include <algorithm>
#include <cstring>

void LissajousFeed::prepare (double) noexcept
{
    reset();
}

void LissajousFeed::reset() noexcept
{
    block = {};
    count = 0;
    blockFifo.reset();
}

void LissajousFeed::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    process (buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getNumSamples());
}

void LissajousFeed::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int done = 0; done < numSamples;)
    {
        // Copy only up to the block's end: with count 500 and 100 new samples, 12 complete the
        // block and 88 start the next one.
        const auto n = std::min (numSamples - done, blockLength - count);
        std::memcpy (block.left + count, left + done, sizeof (float) * (size_t) n);
        std::memcpy (block.right + count, right + done, sizeof (float) * (size_t) n);
        count += n;
        done += n;

        if (count == blockLength)
        {
            blockFifo.push (block);  // a full FIFO drops it; the next block starts anyway
            count = 0;
        }
    }
}
