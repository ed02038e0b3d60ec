/*
 * Tests CorrelationMeter by feeding stereo float signals in chunks of at most blockLength samples
 * and collecting every reading it pushes into readingFifo. measure builds a fresh meter, resets
 * it, sets the smoothing coefficient, feeds the input chunk by chunk and drains the FIFO after
 * each chunk, so readings come out in feeding order. reference recomputes each block's correlation
 * and mid/side ratio independently so the meter's values can be checked against it. The tests
 * cover exact cases, one-pole smoothing, reset, independence from chunking, non-finite and huge
 * input, out-of-range coefficients, and buffers with one channel.
 */
#include "core/CorrelationMeter.h"
#include "tests/support/BlockCuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    // The tests expect one reading per full block of this many samples, so lengths here are
    // multiples of it plus any leftover.
    constexpr int blockLength = CorrelationMeter::blockLength;

    // size takes the left channel's length, so the right channel must be at least as long.
    struct Stereo
    {
        std::vector<float> left, right;
        int size() const { return (int) left.size(); }
    };

    // Uniform noise in [offset - amplitude, offset + amplitude) from a seeded juce::Random, so the
    // same seed gives the same vector; the "offset noise" case relies on this by calling it twice
    // with seed 3.
    std::vector<float> noise (int length, int seed, float amplitude = 0.5f, float offset = 0.0f)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) length);

        for (auto& s : samples)
            s = offset + amplitude * (random.nextFloat() * 2.0f - 1.0f);

        return samples;
    }

    // Per sample gainA * a + gainB * b; an empty b drops the second term, and a non-empty b must
    // be at least as long as a.
    std::vector<float> scaled (const std::vector<float>& a, float gainA, const std::vector<float>& b = {}, float gainB = 0.0f)
    {
        std::vector<float> out (a.size());

        for (size_t i = 0; i < a.size(); ++i)
            out[i] = gainA * a[i] + (b.empty() ? 0.0f : gainB * b[i]);

        return out;
    }

    // Two-pass Pearson correlation and RMS ratio in long double: a reference written apart from the
    // meter's running sums. A channel without variance leaves the correlation undefined: 1.
    struct Reference { double correlation, midSideDb; };

    // n must be positive, since the means divide by it.
    Reference reference (const float* l, const float* r, int n)
    {
        long double meanL = 0, meanR = 0;

        for (int i = 0; i < n; ++i)
        {
            meanL += l[i];
            meanR += r[i];
        }

        meanL /= n;
        meanR /= n;
        // mid and side accumulate ((L+R)/2)^2 and ((L-R)/2)^2, so their RMS values are the mid and
        // side levels.
        long double covariance = 0, varianceL = 0, varianceR = 0, mid = 0, side = 0;

        for (int i = 0; i < n; ++i)
        {
            const auto dl = l[i] - meanL, dr = r[i] - meanR;
            covariance += dl * dr;
            varianceL += dl * dl;
            varianceR += dr * dr;
            mid += 0.25L * ((long double) l[i] + r[i]) * ((long double) l[i] + r[i]);
            side += 0.25L * ((long double) l[i] - r[i]) * ((long double) l[i] - r[i]);
        }

        const auto spread = std::sqrt (varianceL * varianceR);
        const auto midRms = std::sqrt (mid / n), sideRms = std::sqrt (side / n);

        Reference result;
        result.correlation = spread > 1e-20L ? (double) (covariance / spread) : 1.0;
        // No mid reads 0 dB and no side caps at 40 dB; for R = 0.1 L the ratio is 0.55 / 0.45,
        // about 1.74 dB.
        result.midSideDb = midRms <= 1e-8L ? 0.0 : sideRms <= 1e-8L ? 40.0 : (double) (20.0L * std::log10 (midRms / sideRms));
        return result;
    }

    // Pops until the FIFO reports empty, returning the readings oldest first.
    std::vector<CorrelationReading> drainAll (CorrelationMeter& meter)
    {
        std::vector<CorrelationReading> readings;
        CorrelationReading reading;

        while (meter.readingFifo.pop (reading))
            readings.push_back (reading);

        return readings;
    }

    std::vector<CorrelationReading> measure (const Stereo& input, float smoothing = 1.0f)
    {
        CorrelationMeter meter;
        meter.reset();
        meter.smoothing = smoothing;
        std::vector<CorrelationReading> readings;

        for (int start = 0; start < input.size(); start += blockLength)
        {
            // std::min trims the last chunk when the length is not a multiple of blockLength.
            meter.process (input.left.data() + start, input.right.data() + start, std::min (blockLength, input.size() - start));

            for (const auto& r : drainAll (meter))
                readings.push_back (r);
        }

        return readings;
    }
}

//==============================================================================
// Each reading against the reference over the same 4096 samples, unsmoothed.
TEST (CorrelationMeter, MatchesAReferenceOverEachBlock)
{
    // Four blocks, so four readings are expected.
    constexpr int length = 4 * blockLength;
    const auto a = noise (length, 1), b = noise (length, 2);
    // dc has no variance, so its correlation falls to the undefined value 1, and with L = R its
    // side is zero, giving 40 dB.
    const std::vector<float> silence ((size_t) length, 0.0f), dc ((size_t) length, 0.5f);

    struct Case
    {
        const char* name;
        Stereo input;
        double correlation;  // NaN: only the reference says
        double midSideDb;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // For R = -L the mid is zero, so the ratio reads 0 dB; for L only, mid and side are both L/2,
    // so 0 dB too.
    const Case cases[] {
        { "L = R", { a, a }, 1.0, 40.0 },
        { "R = -L", { a, scaled (a, -1.0f) }, -1.0, 0.0 },
        { "L only", { a, silence }, 1.0, 0.0 },           // R has no variance: undefined reads 1
        { "silence", { silence, silence }, 1.0, 0.0 },
        { "DC", { dc, dc }, 1.0, 40.0 },
        { "independent noise", { a, b }, nan, nan },
        { "partly correlated", { a, scaled (a, 0.6f, b, 0.8f) }, nan, nan },
        { "offset noise", { noise (length, 3, 0.2f, 0.3f), scaled (noise (length, 3, 0.2f, 0.3f), 0.5f, b, 0.5f) }, nan, nan },
        { "quieter right", { a, scaled (a, 0.1f) }, 1.0, nan },
    };

    for (const auto& c : cases)
    {
        const auto readings = measure (c.input);
        // ASSERT_EQ ends the whole test on a wrong count, since the indexing below would otherwise
        // run past the readings.
        ASSERT_EQ ((int) readings.size(), length / blockLength) << c.name;

        for (size_t n = 0; n < readings.size(); ++n)
        {
            const auto offset = (int) n * blockLength;
            // The reference covers only the block reading n came from, so the readings must be per
            // block, not cumulative.
            const auto expected = reference (c.input.left.data() + offset, c.input.right.data() + offset, blockLength);

            // The meter publishes single-precision values from double sums.
            EXPECT_NEAR (readings[n].correlation, expected.correlation, 1e-6) << c.name;
            EXPECT_NEAR (readings[n].midSideDb, expected.midSideDb, 1e-4) << c.name;
            // decorrelation is checked against the published correlation, so it follows any
            // smoothing applied to it.
            EXPECT_FLOAT_EQ (readings[n].decorrelation, 1.0f - std::abs (readings[n].correlation)) << c.name;

            if (! std::isnan (c.correlation))
            {
                EXPECT_NEAR (readings[n].correlation, c.correlation, 1e-6) << c.name;
            }

            if (! std::isnan (c.midSideDb))
            {
                EXPECT_NEAR (readings[n].midSideDb, c.midSideDb, 1e-4) << c.name;
            }
        }
    }

    // Sanity of the noise cases themselves: independent noise is near 0, the mix near 0.6.
    EXPECT_NEAR (measure ({ a, b })[0].correlation, 0.0, 0.05);
    // With independent noise of equal level, 0.6 a + 0.8 b correlates with a by 0.6 / sqrt(0.36 +
    // 0.64) = 0.6.
    EXPECT_NEAR (measure ({ a, scaled (a, 0.6f, b, 0.8f) })[0].correlation, 0.6, 0.05);
}

// A one-pole on the published values: with 0.27, a step of the raw correlation from 1 to -1 reads
// 1, 0.46, 0.0658, ... towards -1. With 1 (or more) every reading is raw.
TEST (CorrelationMeter, SmoothsReadingsWithTheOnePoleCoefficient)
{
    const auto a = noise (blockLength, 4);
    Stereo input;

    for (int block = 0; block < 30; ++block)
    {
        // Block 0 has L = R (correlation 1); blocks 1 to 29 have R = -L (correlation -1).
        const auto polarity = block == 0 ? 1.0f : -1.0f;
        input.left.insert (input.left.end(), a.begin(), a.end());
        const auto right = scaled (a, polarity);
        input.right.insert (input.right.end(), right.begin(), right.end());
    }

    const auto smoothed = measure (input, 0.27f);
    ASSERT_EQ (smoothed.size(), 30u);
    EXPECT_NEAR (smoothed[0].correlation, 1.0f, 1e-6f);
    // Each step is y += 0.27 * (raw - y): 1 + 0.27 * (-2) = 0.46, then 0.46 + 0.27 * (-1.46) =
    // 0.0658.
    EXPECT_NEAR (smoothed[1].correlation, 0.46f, 1e-5f);
    EXPECT_NEAR (smoothed[2].correlation, 0.0658f, 1e-5f);
    EXPECT_NEAR (smoothed[2].decorrelation, 1.0f - 0.0658f, 1e-5f);
    // After 29 steps the gap to -1 is 2 * 0.73^29, about 2e-4, inside the tolerance.
    EXPECT_NEAR (smoothed[29].correlation, -1.0f, 1e-3f);

    // The mid/side ratio follows the same filter: 40 dB (side silent), then towards 0 dB.
    EXPECT_NEAR (smoothed[0].midSideDb, 40.0f, 1e-4f);
    // The raw ratio drops from 40 dB to 0 dB (R = -L has no mid), so 40 + 0.27 * (0 - 40) = 40 *
    // 0.73.
    EXPECT_NEAR (smoothed[1].midSideDb, 40.0f * 0.73f, 1e-3f);

    // Both 1 and 1.5 must give the raw value -1 at the first inverted block.
    for (float raw : { 1.0f, 1.5f })
    {
        const auto readings = measure (input, raw);
        EXPECT_NEAR (readings[1].correlation, -1.0f, 1e-6f) << raw;
    }
}

// prepare (reset) makes the next reading unsmoothed and keeps the coefficient.
TEST (CorrelationMeter, FirstReadingAfterResetIsUnsmoothed)
{
    const auto a = noise (blockLength, 5);
    const auto inverted = scaled (a, -1.0f);

    CorrelationMeter meter;
    meter.smoothing = 0.27f;
    // This leaves a reading in the FIFO and a smoothing memory of 1, both of which reset must
    // clear.
    meter.process (a.data(), a.data(), blockLength);

    meter.reset();
    CorrelationReading reading;
    EXPECT_FALSE (meter.readLatest (reading)) << "reset empties the FIFO";
    // smoothing is read through load(), so it is an atomic that reset leaves untouched.
    EXPECT_FLOAT_EQ (meter.smoothing.load(), 0.27f);

    meter.process (a.data(), inverted.data(), blockLength);
    ASSERT_TRUE (meter.readLatest (reading));
    EXPECT_NEAR (reading.correlation, -1.0f, 1e-6f);

    meter.process (a.data(), a.data(), blockLength);
    ASSERT_TRUE (meter.readLatest (reading));
    // -1 + 0.27 * (1 - (-1)) = -0.46.
    EXPECT_NEAR (reading.correlation, -1.0f + 0.27f * 2.0f, 1e-5f) << "smoothed from the second reading on";
}

TEST (CorrelationMeter, ReadingsDoNotDependOnHowTheHostCutsTheBlocks)
{
    // The trailing 1234 samples never complete a block, so 20 readings are expected.
    constexpr int length = 20 * blockLength + 1234;
    const auto a = noise (length, 6), b = noise (length, 7);
    const Stereo input { a, scaled (a, 0.3f, b, 0.7f) };

    std::vector<std::vector<CorrelationReading>> results;

    // Every cut pattern feeds the same samples in different chunk sizes to a fresh meter.
    for (auto cut : allCuts)
    {
        CorrelationMeter meter;
        meter.smoothing = 0.27f;
        std::vector<CorrelationReading> readings;

        feedInCuts (length, 12000, cut,  // at most three readings per segment
                    [&] (int start, int n) { meter.process (input.left.data() + start, input.right.data() + start, n); },
                    [&] { for (const auto& r : drainAll (meter)) readings.push_back (r); });

        results.push_back (readings);
    }

    ASSERT_EQ (results[0].size(), 20u);

    for (size_t c = 1; c < results.size(); ++c)
    {
        ASSERT_EQ (results[c].size(), results[0].size());
        // memcmp demands bit-identical readings, so even rounding that depends on where chunks
        // break would fail here.
        EXPECT_EQ (std::memcmp (results[c].data(), results[0].data(), results[0].size() * sizeof (CorrelationReading)), 0)
            << cutName (allCuts[c]);
    }
}

// NaN and Inf count as silence: the block that holds them reads as if they were zeros, and the
// smoothing's memory stays finite. Absurdly loud finite samples keep every reading finite too.
TEST (CorrelationMeter, NonFiniteInputDoesNotPoisonTheMeter)
{
    constexpr int length = 8 * blockLength;
    const auto a = noise (length, 8);
    const Stereo clean { a, scaled (a, 0.5f, noise (length, 9), 0.5f) };

    auto broken = clean;
    auto zeroed = clean;

    // Samples 100 to 199 of the second block become NaN or +Inf on the left and -Inf on the right
    // in broken, and zeros in zeroed.
    for (int i = blockLength + 100; i < blockLength + 200; ++i)
    {
        broken.left[(size_t) i] = (i % 3 == 0) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        broken.right[(size_t) i] = -std::numeric_limits<float>::infinity();
        zeroed.left[(size_t) i] = 0.0f;
        zeroed.right[(size_t) i] = 0.0f;
    }

    const auto fromBroken = measure (broken, 0.27f);
    const auto fromZeroed = measure (zeroed, 0.27f);
    ASSERT_EQ (fromBroken.size(), fromZeroed.size());
    // Bytewise equality over all eight readings covers the smoothed readings after the damaged
    // block too.
    EXPECT_EQ (std::memcmp (fromBroken.data(), fromZeroed.data(), fromBroken.size() * sizeof (CorrelationReading)), 0);

    auto loud = clean;
    // float max and -1e30 overflow when squared in float; only finite readings with |correlation|
    // <= 1 are required.
    for (int i = 100; i < 300; ++i)
    {
        loud.left[(size_t) i] = std::numeric_limits<float>::max();
        loud.right[(size_t) i] = i % 2 == 0 ? -1.0e30f : std::numeric_limits<float>::max();
    }

    for (const auto& r : measure (loud, 0.27f))
    {
        EXPECT_TRUE (std::isfinite (r.correlation) && std::isfinite (r.midSideDb) && std::isfinite (r.decorrelation));
        EXPECT_LE (std::abs (r.correlation), 1.0f);
    }
}

// Only the controls write the coefficient (0.01..1); a value outside that cannot freeze the meter,
// make it run away or turn its memory into NaN.
TEST (CorrelationMeter, OutOfRangeSmoothingKeepsReadingsFinite)
{
    // A step from L = R to R = -L after the first block: the readings must move towards -1.
    const auto a = noise (10 * blockLength, 10);
    Stereo input { a, scaled (a, -1.0f) };
    // The right channel is -a except for the first block, copied from a, so reading 0 is 1 and
    // later raw values are -1.
    std::copy (a.begin(), a.begin() + blockLength, input.right.begin());

    // A coefficient of 0 used as-is would hold the first reading at 1, and NaN would spread into
    // the smoothing memory.
    for (float smoothing : { 0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        const auto readings = measure (input, smoothing);

        for (const auto& r : readings)
            ASSERT_TRUE (std::isfinite (r.correlation) && std::isfinite (r.midSideDb)) << smoothing;

        EXPECT_NEAR (readings.front().correlation, 1.0f, 1e-6f);
        EXPECT_LT (readings.back().correlation, 0.95f) << smoothing;
    }
}

TEST (CorrelationMeter, IgnoresBuffersWithFewerThanTwoChannels)
{
    CorrelationMeter meter;
    // A one-channel buffer of two full blocks must add no samples to the meter's count.
    juce::AudioBuffer<float> mono (1, 2 * blockLength);
    mono.clear();
    meter.process (mono);

    // One sample short of a block, so no reading is published yet.
    juce::AudioBuffer<float> stereo (2, blockLength - 1);
    stereo.clear();
    meter.process (stereo);

    CorrelationReading reading;
    EXPECT_FALSE (meter.readLatest (reading));

    // A single extra sample completes the block only if the mono buffer counted nothing, as the
    // message says.
    stereo.setSize (2, 1);
    meter.process (stereo);
    EXPECT_TRUE (meter.readLatest (reading)) << "the mono blocks added no sample to the count";
}
