#include "core/BandWidthAnalyser.h"
#include "tests/support/BlockCuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int stretch = BandWidthAnalyser::stretchLength;
    constexpr int numBands = BandWidthReading::numBands;

    constexpr double bandLow[numBands] { 20, 60, 200, 500, 2000, 5000, 10000 };
    constexpr double bandHigh[numBands] { 60, 200, 500, 2000, 5000, 10000, 20000 };

    double bandCentre (int band) { return std::sqrt (bandLow[band] * bandHigh[band]); }
    bool bandFits (int band, double sampleRate) { return bandCentre (band) < sampleRate / 2.0; }

    struct Stereo
    {
        std::vector<float> left, right;
        int size() const { return (int) left.size(); }
    };

    std::vector<float> noise (int length, int seed, float amplitude = 0.5f)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) length);

        for (auto& s : samples)
            s = amplitude * (random.nextFloat() * 2.0f - 1.0f);

        return samples;
    }

    std::vector<float> mix (const std::vector<float>& a, float gainA, const std::vector<float>& b = {}, float gainB = 0.0f)
    {
        std::vector<float> out (a.size());

        for (size_t i = 0; i < a.size(); ++i)
            out[i] = gainA * a[i] + (b.empty() ? 0.0f : gainB * b[i]);

        return out;
    }

    std::vector<float> sine (double frequency, double sampleRate, int length, double amplitude = 1.0, double phase = 0.0)
    {
        std::vector<float> samples ((size_t) length);

        for (int i = 0; i < length; ++i)
            samples[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * i / sampleRate + phase));

        return samples;
    }

    //==============================================================================
    // The cookbook band-pass with 0 dB peak gain, in double precision, direct form I: written from
    // the textbook formula, not from the analyser's design.
    struct ReferenceBandPass
    {
        ReferenceBandPass (double sampleRate, double centre, double q)
        {
            const auto w0 = 2.0 * pi * centre / sampleRate;
            const auto alpha = std::sin (w0) / (2.0 * q);
            const auto a0 = 1.0 + alpha;
            b0 = alpha / a0;
            b2 = -alpha / a0;
            a1 = -2.0 * std::cos (w0) / a0;
            a2 = (1.0 - alpha) / a0;
        }

        double process (double x)
        {
            const auto y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1; x1 = x;
            y2 = y1; y1 = y;
            return y;
        }

        double b0, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };

    struct ReferenceBands
    {
        double widthDb[numBands];
        double correlation[numBands];
    };

    // Band widths and correlations of each stretch from the textbook filters and plain sums.
    std::vector<ReferenceBands> referenceBands (const Stereo& input, double sampleRate)
    {
        std::vector<ReferenceBandPass> midFilters, sideFilters;

        for (int j = 0; j < numBands; ++j)
        {
            const auto q = bandCentre (j) / std::max (1.0, bandHigh[j] - bandLow[j]);
            midFilters.emplace_back (sampleRate, bandCentre (j), q);
            sideFilters.emplace_back (sampleRate, bandCentre (j), q);
        }

        std::vector<ReferenceBands> result;

        for (int start = 0; start + stretch <= input.size(); start += stretch)
        {
            double mm[numBands] {}, ss[numBands] {}, lr[numBands] {}, ll[numBands] {}, rr[numBands] {};

            for (int i = start; i < start + stretch; ++i)
            {
                const auto mid = ((double) input.left[(size_t) i] + input.right[(size_t) i]) * 0.5;
                const auto side = ((double) input.left[(size_t) i] - input.right[(size_t) i]) * 0.5;

                for (int j = 0; j < numBands; ++j)
                {
                    const auto m = midFilters[(size_t) j].process (mid);
                    const auto s = sideFilters[(size_t) j].process (side);
                    mm[j] += m * m;
                    ss[j] += s * s;
                    lr[j] += (m + s) * (m - s);
                    ll[j] += (m + s) * (m + s);
                    rr[j] += (m - s) * (m - s);
                }
            }

            ReferenceBands bands;

            for (int j = 0; j < numBands; ++j)
            {
                const auto midRms = std::sqrt (mm[j] / stretch), sideRms = std::sqrt (ss[j] / stretch);
                bands.widthDb[j] = midRms <= 1e-8 ? -80.0 : sideRms <= 1e-8 ? 80.0 : 20.0 * std::log10 (midRms / sideRms);
                const auto d = std::sqrt (ll[j] * rr[j]);
                bands.correlation[j] = d > 1e-8 ? lr[j] / d : 0.0;
            }

            result.push_back (bands);
        }

        return result;
    }

    //==============================================================================
    std::vector<BandWidthReading> drainAll (BandWidthAnalyser& analyser)
    {
        std::vector<BandWidthReading> readings;
        BandWidthReading reading;

        while (analyser.resultFifo.pop (reading))
            readings.push_back (reading);

        return readings;
    }

    struct Prepared
    {
        explicit Prepared (double sampleRate = 48000.0) { analyser.prepare (sampleRate); }
        BandWidthAnalyser analyser;
    };

    // One stretch at a time, draining after each, so no reading is dropped.
    std::vector<BandWidthReading> measure (const Stereo& input, double sampleRate = 48000.0)
    {
        Prepared fixture (sampleRate);
        std::vector<BandWidthReading> readings;

        for (int start = 0; start < input.size(); start += stretch)
        {
            fixture.analyser.process (input.left.data() + start, input.right.data() + start, std::min (stretch, input.size() - start));

            for (const auto& r : drainAll (fixture.analyser))
                readings.push_back (r);
        }

        return readings;
    }

    bool isFinite (const BandWidthReading& r)
    {
        for (int j = 0; j < numBands; ++j)
            if (! std::isfinite (r.widthDb[j]) || ! std::isfinite (r.correlation[j]))
                return false;

        return std::isfinite (r.truePeakDb) && std::isfinite (r.crestDb);
    }
}

//==============================================================================
// Every band of every stretch against the textbook filters and sums computed here. The exact cases:
// L = R leaves the side silent (+80 dB, correlation 1), R = -L the mid (-80 dB, -1), L alone makes
// mid and side equal (0 dB) with a silent band right (correlation 0), silence reads -80 and 0.
TEST (BandWidthAnalyser, MatchesAReferenceInEveryBand)
{
    constexpr int length = 12 * stretch;
    const auto a = noise (length, 1), b = noise (length, 2);
    const std::vector<float> silence ((size_t) length, 0.0f);

    struct Case
    {
        const char* name;
        Stereo input;
        float widthDb, correlation;  // NaN: only the reference says
    };

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "L = R", { a, a }, 80.0f, 1.0f },
        { "R = -L", { a, mix (a, -1.0f) }, -80.0f, -1.0f },
        { "L only", { a, silence }, 0.0f, 0.0f },
        { "silence", { silence, silence }, -80.0f, 0.0f },
        { "independent noise", { a, b }, nan, nan },
        { "partly correlated", { a, mix (a, 0.6f, b, 0.8f) }, nan, nan },
        { "right quieter, inverted", { a, mix (a, -0.3f, b, 0.1f) }, nan, nan },
    };

    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            const auto readings = measure (c.input, sampleRate);
            const auto expected = referenceBands (c.input, sampleRate);
            ASSERT_EQ (readings.size(), expected.size()) << c.name;

            for (size_t n = 0; n < readings.size(); ++n)
            {
                for (int j = 0; j < numBands; ++j)
                {
                    const auto& r = readings[n];

                    // Single-precision filters and sums against double ones; the low bands' poles sit
                    // close to the unit circle, where float rounding shows most.
                    EXPECT_NEAR (r.widthDb[j], expected[n].widthDb[j], 0.02) << c.name << " at " << sampleRate << ", band " << j << ", stretch " << n;
                    EXPECT_NEAR (r.correlation[j], expected[n].correlation[j], 2e-3) << c.name << " at " << sampleRate << ", band " << j;

                    if (! std::isnan (c.widthDb))
                    {
                        EXPECT_NEAR (r.widthDb[j], c.widthDb, 1e-5f) << c.name << ", band " << j;
                        EXPECT_NEAR (r.correlation[j], c.correlation, 1e-6f) << c.name << ", band " << j;
                    }
                }
            }
        }
    }
}

// The taps' own numbers: a full-scale 997 Hz sine reads about +0.39 dBTP (the half-sample phase
// gains 1.0478 at low frequencies), alternating +-1 reads 0 dBTP (phase 0 passes the sample, the
// others fall below it), DC shows the half-sample phase's gain, silence reads -80.
TEST (BandWidthAnalyser, TruePeakFromTheInterpolationTaps)
{
    constexpr int length = 8 * stretch;
    const auto tone = sine (997.0, 48000.0, length, 1.0, 0.3);
    std::vector<float> alternating ((size_t) length), dc ((size_t) length, 0.5f), silence ((size_t) length, 0.0f);

    for (int i = 0; i < length; ++i)
        alternating[(size_t) i] = i % 2 == 0 ? 1.0f : -1.0f;

    struct Case { const char* name; Stereo input; float truePeakDb, toleranceDb; };

    const Case cases[] {
        // The sine's phases over 2048 samples come within a hair of the interpolated maximum.
        { "997 Hz full scale", { tone, tone }, 0.39f, 0.01f },
        { "997 Hz in the right channel only", { silence, tone }, 0.39f, 0.01f },
        { "alternating +-1", { alternating, alternating }, 0.0f, 1e-6f },
        { "DC 0.5", { dc, dc }, (float) (20.0 * std::log10 (0.5 * 1.0478)), 1e-4f },
        { "silence", { silence, silence }, -80.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto readings = measure (c.input);
        ASSERT_EQ (readings.size(), 8u);

        // The first stretch starts from an empty history.
        for (size_t n = 1; n < readings.size(); ++n)
            EXPECT_NEAR (readings[n].truePeakDb, c.truePeakDb, c.toleranceDb) << c.name << ", stretch " << n;
    }
}

// Each reading carries the peak of its own stretch: after a loud stretch, the next one still sees
// the loud samples in its first history window, the one after that reads silence again.
TEST (BandWidthAnalyser, TruePeakIsNotHeldAcrossStretches)
{
    auto left = noise (4 * stretch, 3, 0.9f);
    std::fill (left.begin() + stretch, left.end(), 0.0f);
    const auto readings = measure ({ left, left });

    ASSERT_EQ (readings.size(), 4u);
    EXPECT_GT (readings[0].truePeakDb, -1.5f);
    EXPECT_GT (readings[1].truePeakDb, -40.0f);
    EXPECT_EQ (readings[2].truePeakDb, -80.0f);
    EXPECT_EQ (readings[3].truePeakDb, -80.0f);

    // Phase 0 passes every sample, so no reading is below the sample peak of either channel.
    const auto a = noise (6 * stretch, 4), b = noise (6 * stretch, 5, 0.3f);
    const auto noisy = measure ({ a, b });

    for (size_t n = 1; n < noisy.size(); ++n)
    {
        float samplePeak = 0.0f;

        for (int i = (int) n * stretch; i < (int) (n + 1) * stretch - 4; ++i)
            samplePeak = std::max ({ samplePeak, std::abs (a[(size_t) i]), std::abs (b[(size_t) i]) });

        EXPECT_GE (noisy[n].truePeakDb, 20.0f * std::log10 (samplePeak) - 1e-5f);
    }
}

// Peak over RMS of the mono mix: 3.01 dB for a sine of whole periods, 0 dB for a square wave, 0 when
// the mix is silent (undefined).
TEST (BandWidthAnalyser, CrestFactorOfTheMonoMix)
{
    constexpr int length = 4 * stretch;
    const auto tone = sine (750.0, 48000.0, length);  // 64 samples a period: 32 whole periods a stretch
    std::vector<float> square ((size_t) length);

    for (int i = 0; i < length; ++i)
        square[(size_t) i] = (i / 32) % 2 == 0 ? 0.5f : -0.5f;

    struct Case { const char* name; Stereo input; float crestDb; };

    for (const auto& c : { Case { "sine", { tone, tone }, (float) (20.0 * std::log10 (std::sqrt (2.0))) },
                           Case { "square", { square, square }, 0.0f },
                           Case { "sine, R = -L", { tone, mix (tone, -1.0f) }, 0.0f } })
    {
        for (const auto& r : measure (c.input))
            EXPECT_NEAR (r.crestDb, c.crestDb, 1e-3f) << c.name;  // float sums of 2048 squares
    }
}

// Bands whose centre is not below half the rate cannot be designed: they are skipped and read as
// silent, and every reading stays finite at every rate. Equal-level white noise with L and
// 0.6 L + 0.8 N in R gives mid four times the side's power (+6.02 dB) and a correlation of 0.6 in
// every band that exists.
TEST (BandWidthAnalyser, SkipsBandsAboveNyquistAndStaysFiniteAtEveryRate)
{
    for (double sampleRate : { 8000.0, 16000.0, 22050.0, 24000.0, 28284.0, 28300.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto length = 100 * stretch;
        const auto a = noise (length, 6), b = noise (length, 7);
        const Stereo input { a, mix (a, 0.6f, b, 0.8f) };

        Prepared fixture (sampleRate);

        for (int j = 0; j < numBands; ++j)
            EXPECT_EQ (fixture.analyser.isBandActive (j), bandFits (j, sampleRate)) << sampleRate << ", band " << j;

        const auto readings = measure (input, sampleRate);
        ASSERT_EQ (readings.size(), 100u);

        double meanWidth[numBands] {}, meanCorrelation[numBands] {};

        for (const auto& r : readings)
        {
            ASSERT_TRUE (isFinite (r)) << sampleRate;

            for (int j = 0; j < numBands; ++j)
            {
                meanWidth[j] += r.widthDb[j] / (double) readings.size();
                meanCorrelation[j] += r.correlation[j] / (double) readings.size();

                if (! bandFits (j, sampleRate))
                {
                    EXPECT_EQ (r.widthDb[j], -80.0f) << sampleRate << ", band " << j;
                    EXPECT_EQ (r.correlation[j], 0.0f) << sampleRate << ", band " << j;
                }
            }
        }

        for (int j = 0; j < numBands; ++j)
        {
            if (! bandFits (j, sampleRate))
                continue;

            // A mean over 100 short stretches of noise; the lowest band holds few periods per stretch.
            EXPECT_NEAR (meanWidth[j], 6.02, 0.6) << sampleRate << ", band " << j;
            EXPECT_NEAR (meanCorrelation[j], 0.6, 0.06) << sampleRate << ", band " << j;
        }

        // The bands that exist follow the textbook filters at this rate too.
        const auto expected = referenceBands (input, sampleRate);

        // Float coefficients and state cost most where the centre is a tiny fraction of the rate
        // (the 35 Hz band at 192 kHz: about 0.1 dB).
        for (int j = 0; j < numBands; ++j)
        {
            if (! bandFits (j, sampleRate))
                continue;

            const auto tolerance = bandCentre (j) / sampleRate < 2.5e-4 ? 0.2 : 0.05;

            for (size_t n = 0; n < readings.size(); n += 9)
                EXPECT_NEAR (readings[n].widthDb[j], expected[n].widthDb[j], tolerance) << sampleRate << ", band " << j;
        }
    }
}

TEST (BandWidthAnalyser, ReadingsDoNotDependOnHowTheHostCutsTheBlocks)
{
    constexpr int length = 30 * stretch + 777;
    const auto a = noise (length, 8), b = noise (length, 9);
    auto left = mix (a, 0.7f, sine (997.0, 48000.0, length), 0.3f);
    const auto right = mix (a, 0.2f, b, 0.6f);

    std::vector<std::vector<BandWidthReading>> results;

    for (auto cut : allCuts)
    {
        Prepared fixture;
        std::vector<BandWidthReading> readings;

        feedInCuts (length, 6000, cut,  // at most three readings per segment
                    [&] (int start, int n) { fixture.analyser.process (left.data() + start, right.data() + start, n); },
                    [&] { for (const auto& r : drainAll (fixture.analyser)) readings.push_back (r); });

        results.push_back (readings);
    }

    ASSERT_EQ (results[0].size(), 30u);

    for (size_t c = 1; c < results.size(); ++c)
    {
        ASSERT_EQ (results[c].size(), results[0].size());
        EXPECT_EQ (std::memcmp (results[c].data(), results[0].data(), results[0].size() * sizeof (BandWidthReading)), 0)
            << cutName (allCuts[c]);
    }
}

// NaN and Inf count as silence, so the readings are those of zeros in their place. Absurdly loud
// finite samples overflow the filters and sums: those readings stay finite, and once the burst has
// rung out the readings are those of the clean signal again.
TEST (BandWidthAnalyser, BrokenInputDoesNotPoisonTheBands)
{
    constexpr int length = 40 * stretch;
    const auto a = noise (length, 10), b = noise (length, 11);
    const Stereo clean { a, mix (a, 0.6f, b, 0.8f) };

    auto broken = clean, zeroed = clean;

    for (int i = 3 * stretch + 10; i < 3 * stretch + 60; ++i)
    {
        broken.left[(size_t) i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        broken.right[(size_t) i] = -std::numeric_limits<float>::infinity();
        zeroed.left[(size_t) i] = zeroed.right[(size_t) i] = 0.0f;
    }

    const auto fromBroken = measure (broken), fromZeroed = measure (zeroed);
    ASSERT_EQ (fromBroken.size(), fromZeroed.size());
    EXPECT_EQ (std::memcmp (fromBroken.data(), fromZeroed.data(), fromBroken.size() * sizeof (BandWidthReading)), 0);

    for (float huge : { 1.0e30f, std::numeric_limits<float>::max() })
    {
        auto loud = clean;

        for (int i = 3 * stretch + 10; i < 3 * stretch + 60; ++i)
        {
            loud.left[(size_t) i] = i % 3 == 0 ? -huge : huge;
            loud.right[(size_t) i] = huge;
        }

        const auto fromLoud = measure (loud), fromClean = measure (clean);

        for (const auto& r : fromLoud)
            ASSERT_TRUE (isFinite (r)) << huge;

        // The slowest band decays by about 0.5 % a sample; 25 stretches take a 1e30 residue far
        // below the signal's rounding.
        for (size_t n = 30; n < fromLoud.size(); ++n)
        {
            for (int j = 0; j < numBands; ++j)
            {
                EXPECT_NEAR (fromLoud[n].widthDb[j], fromClean[n].widthDb[j], 0.01f) << huge << ", band " << j;
                EXPECT_NEAR (fromLoud[n].correlation[j], fromClean[n].correlation[j], 1e-3f) << huge << ", band " << j;
            }

            EXPECT_EQ (fromLoud[n].truePeakDb, fromClean[n].truePeakDb);
        }
    }
}

// One reading per 2048 samples of the running stream: blocks of 512 give one after every fourth.
TEST (BandWidthAnalyser, PublishesOneReadingPerStretchAcrossBlocks)
{
    Prepared fixture;
    const auto signal = noise (512, 12);
    BandWidthReading reading;

    for (int block = 1; block <= 16; ++block)
    {
        fixture.analyser.process (signal.data(), signal.data(), 512);
        EXPECT_EQ (fixture.analyser.readLatest (reading), block % 4 == 0) << "block " << block;
    }
}

// Given a one-channel buffer directly, the analyser uses the left channel as the right one too.
TEST (BandWidthAnalyser, OneChannelBufferIsReadAsBothChannels)
{
    Prepared fixture;
    juce::AudioBuffer<float> mono (1, stretch);
    const auto signal = noise (stretch, 13);
    mono.copyFrom (0, 0, signal.data(), stretch);
    fixture.analyser.process (mono);

    BandWidthReading reading;
    ASSERT_TRUE (fixture.analyser.readLatest (reading));

    for (int j = 0; j < numBands; ++j)
    {
        EXPECT_EQ (reading.widthDb[j], 80.0f);
        EXPECT_NEAR (reading.correlation[j], 1.0f, 1e-6f);
    }
}

// prepare clears the filters, histories and sums and forgets pending readings.
TEST (BandWidthAnalyser, PrepareStartsFromRest)
{
    const auto a = noise (3 * stretch, 14);
    const Stereo input { a, mix (a, 0.5f) };
    const auto fresh = measure (input);

    Prepared fixture;
    const auto loud = noise (stretch + 100, 15, 1.0f);
    fixture.analyser.process (loud.data(), loud.data(), stretch + 100);

    fixture.analyser.prepare (48000.0);
    BandWidthReading reading;
    EXPECT_FALSE (fixture.analyser.readLatest (reading));

    std::vector<BandWidthReading> again;
    for (int start = 0; start < 3 * stretch; start += stretch)
    {
        fixture.analyser.process (input.left.data() + start, input.right.data() + start, stretch);
        for (const auto& r : drainAll (fixture.analyser))
            again.push_back (r);
    }

    ASSERT_EQ (again.size(), fresh.size());
    EXPECT_EQ (std::memcmp (again.data(), fresh.data(), fresh.size() * sizeof (BandWidthReading)), 0);
}
