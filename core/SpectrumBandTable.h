#pragma once

#include <array>

/** Where each display point of the spectrum analyser reads the bin powers: the band's edges in
    fractional bins and how its power is taken (band mean, interpolated power at the point, or the
    strongest whole bin), worked out once for an FFT length and a smoothing width.

    The edges depend only on the sample rate, the FFT length and the smoothing, which change seldom,
    so a frame only reads the powers at the stored positions. bandPower() gives exactly what working
    the edges out afresh for every point of every frame gives.
*/
class SpectrumBandTable
{
public:
    static constexpr int maxPoints = 512;

    /** Audio or host thread; no allocation. Fills the table for the given points (Hz), the FFT
        length and sample rate, and a band half-width: smoothingOctaves / 2 when smoothing is on,
        else halfSpacingOctaves. */
    void build (const float* pointFrequencies, int numPoints, double sampleRate, int fftSize,
                float halfSpacingOctaves, float smoothingOctaves) noexcept;

    /** True when build() last ran with this FFT length and smoothing (same bits). */
    bool isBuiltFor (int fftSize, float smoothingOctaves) const noexcept;

    /** Forgets the table, so the next isBuiltFor() fails (after a sample-rate change). */
    void invalidate() noexcept { builtFftSize = 0; }

    /** The power of each point's band from the bin powers 0..N/2 and their running integral
        (cumulativePower[k] = integral of the straight-line power curve from bin 0 to bin k). */
    void computeBandPowers (const float* binPower, const double* cumulativePower, float* bandPowers) const noexcept;

private:
    /** A position x in bins, split for the interpolation: bin index i and fraction t = x - i. */
    struct Position
    {
        int bin = 0;
        double fraction = 0.0;
    };

    enum class Rule : unsigned char { mean, strongestBin };

    struct Band
    {
        Rule rule = Rule::mean;
        Position lower, upper;      // mean: (C(upper) - C(lower)) / width
        double width = 1.0;
        int firstBin = 0, lastBin = -1;  // strongest bin of first..last, 0 when empty
    };

    Position makePosition (double bin) const noexcept;
    static double integralAt (const Position& p, const float* binPower, const double* cumulativePower) noexcept;

    std::array<Band, maxPoints> bands {};
    int numBands = 0;
    int half = 0;
    int builtFftSize = 0;
    float builtSmoothing = 0.0f;
};
