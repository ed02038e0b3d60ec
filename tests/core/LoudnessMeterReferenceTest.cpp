// The loudness meter against independent references: the EBU Tech 3341 and Tech 3342 test sequences
// (synthesised here) and libebur128 as an oracle on the same audio.

#include "core/LoudnessMeter.h"
#include "tests/support/LoudnessSignals.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace loudness_signals;

namespace
{
    struct Readings
    {
        float momentary = LoudnessMeter::silenceLufs;
        float shortTerm = LoudnessMeter::silenceLufs;
        float integrated = LoudnessMeter::silenceLufs;
        float range = 0.0f;
    };

    // libebur128 with every channel weighted 1, as the meter weights them.
    class Oracle
    {
    public:
        Oracle (int numChannelsToUse, double sampleRate, bool weightEveryChannelOne = true)
            : numChannels (numChannelsToUse),
              state (ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate,
                                   EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA))
        {
            if (weightEveryChannelOne)
                for (int c = 0; c < numChannels; ++c)
                    ebur128_set_channel (state, (unsigned int) c, EBUR128_LEFT);
        }

        ~Oracle() { ebur128_destroy (&state); }

        Oracle (const Oracle&) = delete;
        Oracle& operator= (const Oracle&) = delete;

        void add (const juce::AudioBuffer<float>& block)
        {
            interleaved.resize ((size_t) (block.getNumSamples() * numChannels));

            for (int i = 0; i < block.getNumSamples(); ++i)
                for (int c = 0; c < numChannels; ++c)
                    interleaved[(size_t) (i * numChannels + c)] = block.getSample (c, i);

            ebur128_add_frames_float (state, interleaved.data(), (size_t) block.getNumSamples());
        }

        Readings read()
        {
            double momentary = 0, shortTerm = 0, integrated = 0, range = 0;
            ebur128_loudness_momentary (state, &momentary);
            ebur128_loudness_shortterm (state, &shortTerm);
            ebur128_loudness_global (state, &integrated);
            ebur128_loudness_range (state, &range);
            return { (float) momentary, (float) shortTerm, (float) integrated, (float) range };
        }

    private:
        int numChannels;
        ebur128_state* state;
        std::vector<float> interleaved;
    };

    struct Run
    {
        std::vector<Readings> ours;    // one entry per 100 ms block, pulled right after it
        std::vector<Readings> oracle;  // libebur128 after the same block
    };

    // Feeds both meters the same audio, one 100 ms block at a time, and pulls after each block the
    // way the editor's timer does.
    Run measureBoth (const Generator& generator, juce::int64 totalSamples, double sampleRate, int numChannels,
                     bool weightEveryChannelOne = true)
    {
        LoudnessMeter meter;
        meter.prepare (sampleRate, numChannels);
        Oracle oracle (numChannels, sampleRate, weightEveryChannelOne);

        const auto blockSamples = meter.getBlockSamples();
        juce::AudioBuffer<float> block (numChannels, blockSamples);
        Run run;

        for (juce::int64 start = 0; start + blockSamples <= totalSamples; start += blockSamples)
        {
            generator (block, start);
            meter.process (block);
            oracle.add (block);

            LoudnessReading out;
            EXPECT_TRUE (meter.pullReadings (out));
            run.ours.push_back ({ out.momentaryLufs, out.shortTermLufs, out.integratedLufs, out.loudnessRange });
            run.oracle.push_back (oracle.read());
        }

        return run;
    }

    int blockAt (double seconds) { return (int) std::lround (seconds * 10.0) - 1; }

    // Differences between the meter (single-precision filters and energy sums) and libebur128 (double
    // precision throughout) stay far below the 0.1 LU that the Tech allows; 0.02 LU leaves room for
    // the float rounding of near-silent and long programmes.
    constexpr float oracleToleranceLu = 0.02f;
    constexpr float sineSweepToleranceLu = 0.05f;

    // Both start counting blocks once 400 ms (momentary) or 3 s (short-term) of audio exist; before
    // that libebur128 averages in the zeros of its empty window while the meter gives -70 or the
    // blocks seen so far, so comparisons start there.
    void expectMatchesOracle (const Run& run, const char* what, float tolerance = oracleToleranceLu)
    {
        ASSERT_EQ (run.ours.size(), run.oracle.size());

        for (size_t k = 3; k < run.ours.size(); ++k)
        {
            const auto& ours = run.ours[k];
            const auto& theirs = run.oracle[k];

            if (theirs.momentary > LoudnessMeter::silenceLufs + 1.0f)
            {
                ASSERT_NEAR (ours.momentary, theirs.momentary, tolerance) << what << " momentary, block " << k + 1;
            }

            if (k >= 29 && theirs.shortTerm > LoudnessMeter::silenceLufs + 1.0f)
            {
                ASSERT_NEAR (ours.shortTerm, theirs.shortTerm, tolerance) << what << " short-term, block " << k + 1;
            }

            if (theirs.integrated > LoudnessMeter::silenceLufs)
            {
                ASSERT_NEAR (ours.integrated, theirs.integrated, tolerance) << what << " integrated, block " << k + 1;
            }
        }
    }
}

//==============================================================================
// EBU Tech 3341 minimum requirements (cases 1-5, 9 and 12), stereo 1 kHz sines at 48 kHz. The Tech
// allows +-0.1 LU. Momentary and short-term are checked at every 100 ms step from the time the Tech
// names on.
TEST (LoudnessMeterReference, MeetsTech3341)
{
    struct Expectation
    {
        float lufs;
        double fromSeconds;
    };

    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        std::optional<Expectation> momentary;
        std::optional<Expectation> shortTerm;
        std::optional<float> integrated;
    };

    const Case cases[] {
        { "case 1", { { -23.0, 20.0 } }, Expectation { -23.0f, 0.4 }, Expectation { -23.0f, 3.0 }, -23.0f },
        { "case 2", { { -33.0, 20.0 } }, Expectation { -33.0f, 0.4 }, Expectation { -33.0f, 3.0 }, -33.0f },
        { "case 3", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, {}, {}, -23.0f },
        { "case 4", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, {}, {}, -23.0f },
        { "case 5", { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, {}, {}, -23.0f },
        { "case 9", repeat ({ { -20.0, 1.34 }, { -30.0, 1.66 } }, 5), {}, Expectation { -23.0f, 3.0 }, {} },
        { "case 12", repeat ({ { -20.0, 0.18 }, { -30.0, 0.22 } }, 25), Expectation { -23.0f, 1.0 }, {}, {} },
    };

    constexpr double sampleRate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = measureBoth (sineSequence (c.segments, sampleRate), samplesOf (c.segments, sampleRate), sampleRate, 2);

        if (c.momentary)
        {
            for (auto k = (size_t) blockAt (c.momentary->fromSeconds); k < run.ours.size(); ++k)
                ASSERT_NEAR (run.ours[k].momentary, c.momentary->lufs, 0.1f) << "block " << k + 1;
        }

        if (c.shortTerm)
        {
            for (auto k = (size_t) blockAt (c.shortTerm->fromSeconds); k < run.ours.size(); ++k)
                ASSERT_NEAR (run.ours[k].shortTerm, c.shortTerm->lufs, 0.1f) << "block " << k + 1;
        }

        if (c.integrated)
        {
            EXPECT_NEAR (run.ours.back().integrated, *c.integrated, 0.1f);
        }

        expectMatchesOracle (run, c.name);
    }
}

// EBU Tech 3342 cases 1-4: the loudness range of stereo 1 kHz sine sequences at 48 kHz, +-1 LU.
TEST (LoudnessMeterReference, MeetsTech3342)
{
    struct Case
    {
        const char* name;
        std::vector<Segment> segments;
        float range;
    };

    const Case cases[] {
        { "case 1", { { -20.0, 20.0 }, { -30.0, 20.0 } }, 10.0f },
        { "case 2", { { -20.0, 20.0 }, { -15.0, 20.0 } }, 5.0f },
        { "case 3", { { -40.0, 20.0 }, { -20.0, 20.0 } }, 20.0f },
        { "case 4", { { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }, 15.0f },
    };

    constexpr double sampleRate = 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = measureBoth (sineSequence (c.segments, sampleRate), samplesOf (c.segments, sampleRate), sampleRate, 2);

        EXPECT_NEAR (run.ours.back().range, c.range, 1.0f);

        // libebur128 takes a short-term value every second and the meter one every 100 ms (Tech 3342
        // asks for at least 10 per second), so the two agree within the Tech's tolerance, not exactly.
        EXPECT_NEAR (run.ours.back().range, run.oracle.back().range, 1.0f);
        expectMatchesOracle (run, c.name);
    }
}

//==============================================================================
// Seeded noise with level steps, at every common rate: momentary, short-term and integrated follow
// libebur128 block for block, and so does the range within the Tech 3342 tolerance. This is where a
// K-weighting that only fits 48 kHz would show.
TEST (LoudnessMeterReference, MatchesLibebur128OnNoiseAtEveryRate)
{
    const std::vector<Segment> segments { { -12.0, 4.0 }, { -30.0, 3.0 }, { -18.0, 5.0 }, { -45.0, 2.0 },
                                          { -80.0, 1.0 }, { -24.0, 6.0 }, { -9.0, 2.0 } };

    for (double sampleRate : { 8000.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        const auto run = measureBoth (noiseSequence (segments, sampleRate, 42), samplesOf (segments, sampleRate), sampleRate, 2);

        expectMatchesOracle (run, "noise");
        EXPECT_GT (run.ours.back().range, 5.0f);
        EXPECT_NEAR (run.ours.back().range, run.oracle.back().range, 1.0f);
    }
}

// The K-weighting's response across the band at each rate, sine by sine: the loudness of each must
// equal libebur128's, which designs its filters from the same analogue prototype at any rate.
// The filters run on single-precision coefficients; their rounding moves the high-pass corner a
// little at rates far from 48 kHz, which on the steep slope at 20 Hz is worth up to 0.03 LU (96 kHz)
// and under 0.01 LU from 100 Hz up. 0.05 LU is half the Tech 3341 tolerance.
TEST (LoudnessMeterReference, KWeightingMatchesLibebur128AcrossFrequencyAndRate)
{
    for (double sampleRate : { 8000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (double frequency : { 20.0, 40.0, 100.0, 500.0, 1000.0, 1681.0, 3000.0, 6000.0, 12000.0, 20000.0 })
        {
            if (frequency > 0.45 * sampleRate)
                continue;

            SCOPED_TRACE (juce::String (frequency) + " Hz at " + juce::String (sampleRate) + " Hz");
            const std::vector<Segment> segments { { -10.0, 1.0 } };
            const auto run = measureBoth (sineSequence (segments, sampleRate, frequency), samplesOf (segments, sampleRate), sampleRate, 2);
            expectMatchesOracle (run, "sine", sineSweepToleranceLu);
        }
    }
}

//==============================================================================
// Deliberate departure from BS.1770: every channel has weight 1, surround channels too (BS.1770 gives
// them 1.41). With Tech 3341 case 6's 5-channel levels (L, R -28; C -24; Ls, Rs -30 dBFS), which read
// -23 LUFS with BS.1770's weights, the meter reads the unweighted sum.
TEST (LoudnessMeterReference, WeighsEveryChannelOne)
{
    constexpr double sampleRate = 48000.0;
    const double levels[] { -28.0, -28.0, -24.0, -30.0, -30.0 };
    const auto totalSamples = (juce::int64) (20 * sampleRate);

    Generator generator = [&] (juce::AudioBuffer<float>& block, juce::int64 start)
    {
        for (int c = 0; c < 5; ++c)
        {
            const auto amplitude = std::pow (10.0, levels[c] / 20.0);

            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) (start + i) / sampleRate)));
        }
    };

    // A 1 kHz sine at 0 dBFS in one channel reads -3.01 LUFS; the channels' powers add.
    double power = 0.0;
    for (auto level : levels)
        power += 0.5 * std::pow (10.0, level / 10.0);

    const auto unweighted = (float) (10.0 * std::log10 (power));  // -23.40

    const auto run = measureBoth (generator, totalSamples, sampleRate, 5);
    EXPECT_NEAR (run.ours.back().integrated, unweighted, 0.05f);
    expectMatchesOracle (run, "5 channels, weights 1");

    const auto bs1770 = measureBoth (generator, totalSamples, sampleRate, 5, false);
    EXPECT_NEAR (bs1770.oracle.back().integrated, -23.0f, 0.1f);
    EXPECT_LT (run.ours.back().integrated, bs1770.oracle.back().integrated - 0.3f);
}

// Deliberate departure from BS.1770: the integrated loudness gates the last 3000 momentary values
// (300 s) instead of the whole programme. 60 s at -20 then 301 s at -30 reads -30 once the loud part
// has left the history; libebur128 still counts it.
TEST (LoudnessMeterReference, IntegratesTheLastThreeHundredSecondsOnly)
{
    constexpr double sampleRate = 48000.0;
    const std::vector<Segment> segments { { -20.0, 60.0 }, { -30.0, 301.0 } };
    const auto run = measureBoth (sineSequence (segments, sampleRate), samplesOf (segments, sampleRate), sampleRate, 2);

    // While both parts are in the history the meter agrees with libebur128.
    const auto withBoth = (size_t) blockAt (200.0);
    EXPECT_NEAR (run.ours[withBoth].integrated, run.oracle[withBoth].integrated, oracleToleranceLu);
    EXPECT_GT (run.ours[withBoth].integrated, -29.0f);

    EXPECT_NEAR (run.ours.back().integrated, -30.0f, 0.1f);
    EXPECT_GT (run.oracle.back().integrated, -29.0f);
}

// Deliberate departure from Tech 3342: no range is given before 100 short-term values (10 s) exist,
// however much the level moves; libebur128 gives one from its first values on.
TEST (LoudnessMeterReference, RangeWaitsForOneHundredShortTermValues)
{
    constexpr double sampleRate = 48000.0;
    const std::vector<Segment> segments { { -20.0, 4.0 }, { -40.0, 4.0 }, { -20.0, 4.0 } };
    const auto run = measureBoth (sineSequence (segments, sampleRate), samplesOf (segments, sampleRate), sampleRate, 2);

    // The first three blocks enter no history, so block k (from 1) stores short-term value k - 3.
    for (int k = 1; k <= 102; ++k)
        ASSERT_EQ (run.ours[(size_t) k - 1].range, 0.0f) << "block " << k;

    EXPECT_GT (run.ours[102].range, 10.0f);
    EXPECT_GT (run.oracle[101].range, 10.0f);
}
