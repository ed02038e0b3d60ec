#include "core/FftEngine.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    struct alignas (FftEngine::requiredAlignment) Buffer
    {
        float samples[4096];
    };

    // Seeded noise with a DC offset and a component at half the sample rate, so that the two real
    // bins at the ends of the packed output are exercised too.
    std::vector<float> makeSignal (int size)
    {
        juce::Random random (2024);
        std::vector<float> signal ((size_t) size);

        for (int i = 0; i < size; ++i)
            signal[(size_t) i] = random.nextFloat() - 0.5f + 0.25f + ((i & 1) != 0 ? -0.125f : 0.125f);

        return signal;
    }

    // The textbook DFT in double precision: X[k] = sum x[n] e^(-2 pi i k n / N).
    std::complex<double> naiveBin (const std::vector<float>& x, int k)
    {
        const auto n = (int) x.size();
        std::complex<double> sum;

        for (int j = 0; j < n; ++j)
        {
            const auto phase = -2.0 * pi * (double) (((long long) k * j) % n) / (double) n;
            sum += (double) x[(size_t) j] * std::complex<double> (std::cos (phase), std::sin (phase));
        }

        return sum;
    }
}

TEST (FftEngine, MatchesTheTextbookDftAtEveryOrderTheAnalyserUses)
{
    for (int order : { 10, 11, 12 })
    {
        SCOPED_TRACE (order);
        const auto size = 1 << order;
        const auto signal = makeSignal (size);

        std::vector<std::complex<double>> reference ((size_t) size / 2 + 1);
        auto largest = 0.0;

        for (int k = 0; k <= size / 2; ++k)
        {
            reference[(size_t) k] = naiveBin (signal, k);
            largest = std::max (largest, std::abs (reference[(size_t) k]));
        }

        // A float transform's error is of the order of 1e-7 of its largest bin, times a few for
        // the log2(N) stages.
        const auto tolerance = 2.0e-6 * largest;

        FftEngine engine (order);
        ASSERT_EQ (engine.getSize(), size);

        auto packed = std::make_unique<Buffer>();
        std::copy (signal.begin(), signal.end(), packed->samples);
        engine.performForward (packed->samples);

        EXPECT_NEAR (packed->samples[0], reference[0].real(), tolerance);
        EXPECT_NEAR (packed->samples[1], reference[(size_t) size / 2].real(), tolerance);

        for (int k = 1; k < size / 2; ++k)
        {
            ASSERT_NEAR (packed->samples[2 * k], reference[(size_t) k].real(), tolerance) << k;
            ASSERT_NEAR (packed->samples[2 * k + 1], reference[(size_t) k].imag(), tolerance) << k;
        }

        // The powers, scaled as the analyser scales them: (|X[k]| * scale)^2.
        const auto scale = 2.0f / (float) size;
        auto work = std::make_unique<Buffer>();
        std::copy (signal.begin(), signal.end(), work->samples);
        std::vector<float> powers ((size_t) size / 2 + 1, -1.0f);
        engine.computeBinPowers (work->samples, powers.data(), scale);

        for (int k = 0; k <= size / 2; ++k)
        {
            const auto magnitude = std::abs (reference[(size_t) k]) * scale;
            ASSERT_NEAR (std::sqrt ((double) powers[(size_t) k]), magnitude, tolerance * scale) << k;
        }
    }
}

TEST (FftEngine, ScalesBeforeSquaringSoLargeInputStaysFinite)
{
    // Magnitudes of 1e22 would overflow a float when squared unscaled; scaled by 2/N first they
    // give a finite power, as the magnitude-then-scale order the analyser had always gave.
    FftEngine engine (10);
    auto buffer = std::make_unique<Buffer>();

    for (int i = 0; i < 1024; ++i)
        buffer->samples[i] = 1.0e19f * (float) std::sin (2.0 * pi * 64.0 * i / 1024.0);

    std::vector<float> powers (513);
    engine.computeBinPowers (buffer->samples, powers.data(), 2.0f / 1024.0f);

    EXPECT_TRUE (std::isfinite (powers[64]));
    EXPECT_NEAR (powers[64] / 1.0e38f, 1.0f, 1.0e-4f);
}
