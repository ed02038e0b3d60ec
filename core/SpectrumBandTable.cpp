/*
 * Builds, for each display point, a band over the FFT bins and then reduces the caller's bin
 * powers to one power per band. A band either averages the straight line through the bin powers
 * between two fractional bin positions, using the caller's running integral, or takes its
 * strongest whole bin. build must run before computeBandPowers, and isBuiltFor tells the caller
 * whether the table still matches its FFT size and smoothing.
 */
#include "core/SpectrumBandTable.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>

void SpectrumBandTable::build (const float* pointFrequencies, int numPoints, double sampleRate, int fftSize,
                               float halfSpacingOctaves, float smoothingOctaves) noexcept
{
    half = fftSize / 2;
    numBands = juce::jlimit (0, maxPoints, numPoints);
    builtFftSize = fftSize;
    builtSmoothing = smoothingOctaves;

    const auto binHz = sampleRate / (double) fftSize;
    // Half the band width in octaves. With smoothing on it is half the smoothing: at 1/6 octave a
    // band runs from f·2^(-1/12) to f·2^(1/12). With smoothing at 0 it is half the point spacing,
    // so neighbouring bands meet.
    const auto w = smoothingOctaves > 0.0f ? smoothingOctaves * 0.5f : halfSpacingOctaves;
    const auto down = std::exp2 (-w);
    const auto up = std::exp2 (w);

    for (int i = 0; i < numBands; ++i)
    {
        const auto frequency = pointFrequencies[i];
        const auto lo = juce::jlimit (0.0, (double) half, (double) (frequency * down) / binHz);
        const auto hi = juce::jlimit (0.0, (double) half, (double) (frequency * up) / binHz);
        auto& band = bands[(size_t) i];

        // Even without smoothing, a band under one bin wide can hold no whole bin, so it takes the
        // interpolated mean instead.
        if (smoothingOctaves > 0.0f || hi - lo < 1.0)
        {
            band.rule = Rule::mean;

            // A near-zero width would make the mean divide by almost nothing, so a fixed 0.002-bin
            // span around the point is used.
            if (hi - lo < 1.0e-6)
            {
                // A band narrower than a bin: the interpolated power at the point's own frequency.
                const auto x = (double) frequency / binHz;
                band.upper = makePosition (juce::jlimit (0.0, (double) half, x + 0.001));
                band.lower = makePosition (juce::jlimit (0.0, (double) half, x - 0.001));
                band.width = 0.002;
            }
            else
            {
                band.upper = makePosition (hi);
                band.lower = makePosition (lo);
                band.width = hi - lo;
            }
        }
        else
        {
            band.rule = Rule::strongestBin;
            // ceil and floor keep only bins inside the band; since hi - lo is at least 1, one or
            // more bins remain.
            band.firstBin = juce::jlimit (0, half, (int) std::ceil (lo));
            band.lastBin = juce::jlimit (0, half, (int) std::floor (hi));
        }
    }
}

bool SpectrumBandTable::isBuiltFor (int fftSize, float smoothingOctaves) const noexcept
{
    // Bitwise, so that a NaN setting (from a damaged saved state) still matches the table built for it.
    return fftSize == builtFftSize && std::memcmp (&smoothingOctaves, &builtSmoothing, sizeof (float)) == 0;
}

SpectrumBandTable::Position SpectrumBandTable::makePosition (double bin) const noexcept
{
    const auto x = juce::jlimit (0.0, (double) half, bin);
    // Capped at half - 1 so bin + 1 stays in range; x == half gives bin half - 1 with fraction 1.
    const auto i = std::min ((int) x, half - 1);
    return { i, x - (double) i };
}

double SpectrumBandTable::integralAt (const Position& p, const float* binPower, const double* cumulativePower) noexcept
{
    const auto t = p.fraction;
    const auto p0 = (double) binPower[p.bin];
    const auto p1 = (double) binPower[p.bin + 1];

    // Adds the area under the line across the partial bin. With p0 = 1, p1 = 3 and t = 0.5 this
    // adds 0.5 + 0.25 = 0.75.
    return cumulativePower[p.bin] + p0 * t + (p1 - p0) * t * t / 2.0;
}

void SpectrumBandTable::computeBandPowers (const float* binPower, const double* cumulativePower, float* bandPowers) const noexcept
{
    for (int i = 0; i < numBands; ++i)
    {
        const auto& band = bands[(size_t) i];

        if (band.rule == Rule::mean)
        {
            bandPowers[i] = (float) ((integralAt (band.upper, binPower, cumulativePower)
                                      - integralAt (band.lower, binPower, cumulativePower)) / band.width);
        }
        else
        {
            // Powers are never negative, so 0 is a safe starting value.
            auto strongest = 0.0f;

            // A NaN bin (an overflowing transform) wins and stays, so that the band reads as the
            // ceiling, as its infinite neighbours do.
            for (int k = band.firstBin; k <= band.lastBin; ++k)
                strongest = std::isnan (binPower[k]) || binPower[k] > strongest ? binPower[k] : strongest;

            bandPowers[i] = strongest;
        }
    }
}
