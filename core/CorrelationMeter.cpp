/*
 * Accumulates per-sample sums of left, right, their squares, their product, and mid and side
 * energy across process calls. Every blockLength samples, computeReading turns these sums into a
 * Pearson correlation and a mid-to-side level in dB, smooths both one-pole against the last
 * reading, pushes the result and zeroes the sums.
 */
#include "core/CorrelationMeter.h"

#include <cmath>

namespace
{
    constexpr double denominatorFloor = 1.0e-12;
    constexpr float levelFloor = 1.0e-8f;
    constexpr float sideSilentDb = 40.0f;

    double finiteOrSilence (float sample) noexcept
    {
        return std::isfinite (sample) ? (double) sample : 0.0;
    }

    // The controls store 0.01..1. Anything else would freeze (0), run away (below 0) or poison
    // (NaN) the smoothing's memory for good.
    float usableSmoothing (float value) noexcept
    {
        if (std::isnan (value))
            return 1.0f;

        return juce::jlimit (0.01f, 1.0f, value);
    }
}

void CorrelationMeter::reset() noexcept
{
    sumL = sumR = sumLL = sumRR = sumLR = sumMidSquared = sumSideSquared = 0.0;
    count = 0;
    primed = false;
    readingFifo.reset();
}

void CorrelationMeter::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    process (buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getNumSamples());
}

void CorrelationMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = finiteOrSilence (left[i]);
        const auto r = finiteOrSilence (right[i]);

        ++count;
        sumL += l;
        sumR += r;
        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;

        const auto mid = (l + r) * 0.5;
        const auto side = (l - r) * 0.5;
        sumMidSquared += mid * mid;
        sumSideSquared += side * side;

        // The check sits inside the loop, so a block can end mid-buffer and the rest of that
        // buffer starts the next block.
        if (count >= blockLength)
            computeReading();
    }
}

void CorrelationMeter::computeReading() noexcept
{
    const auto n = (double) count;

    // Rounding can leave this product slightly below zero; clamping keeps the square root from
    // returning NaN.
    const auto p = std::max (0.0, (n * sumLL - sumL * sumL) * (n * sumRR - sumR * sumR));
    const auto d = std::sqrt (p);

    // Silence and pure DC have no variance: they read as fully correlated.
    auto c = d > denominatorFloor ? (n * sumLR - sumL * sumR) / d : 1.0;
    // Rounding can also push the ratio just past ±1; l = r gives 1, and l = -r gives -1.
    c = std::max (std::min (c, 1.0), -1.0);

    const auto midRms = (float) std::sqrt (sumMidSquared / n);
    const auto sideRms = (float) std::sqrt (sumSideSquared / n);

    // A silent mid reads 0 dB. A present mid with a silent side (l = r) reads a fixed 40 dB
    // instead of an infinite ratio.
    float m = 0.0f;

    // A difference of logarithms: the ratio itself could overflow for absurdly loud input.
    if (midRms > levelFloor)
        m = sideRms <= levelFloor ? sideSilentDb : 20.0f * (std::log10 (midRms) - std::log10 (sideRms));

    const auto v = usableSmoothing (smoothing.load());

    // The first reading after reset is taken as is, so the display does not glide up from the
    // zeroed memory.
    if (v >= 1.0f || ! primed)
    {
        correlation = (float) c;
        midSideDb = m;
        primed = true;
    }
    else
    {
        correlation += v * ((float) c - correlation);
        midSideDb += v * (m - midSideDb);
    }

    readingFifo.push ({ 1.0f - std::abs (correlation), correlation, midSideDb });

    sumL = sumR = sumLL = sumRR = sumLR = sumMidSquared = sumSideSquared = 0.0;
    count = 0;
}
