#include "core/LoudnessMeter.h"
#include "core/TembraAudioProcessor.h"
#include "tests/support/LoudnessSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace loudness_signals;

namespace
{
    constexpr float silence = LoudnessMeter::silenceLufs;

    juce::AudioBuffer<float> render (const Generator& generator, int numChannels, juce::int64 numSamples)
    {
        juce::AudioBuffer<float> audio (numChannels, (int) numSamples);
        generator (audio, 0);
        return audio;
    }

    // Feeds a whole recording to the meter in pieces of the given sizes (cycled), like a host would.
    void feed (LoudnessMeter& meter, const juce::AudioBuffer<float>& audio, const std::vector<int>& pieceSizes)
    {
        int start = 0;

        for (size_t piece = 0; start < audio.getNumSamples(); ++piece)
        {
            const auto size = std::min (pieceSizes[piece % pieceSizes.size()], audio.getNumSamples() - start);
            meter.process (audio, start, size);
            start += size;
        }
    }

    std::vector<LoudnessReading> popAll (LoudnessMeter& meter)
    {
        std::vector<LoudnessReading> readings;
        LoudnessReading reading;

        while (meter.readingFifo.pop (reading))
            readings.push_back (reading);

        return readings;
    }

    std::vector<float> popAllMomentary (LoudnessMeter& meter)
    {
        std::vector<float> values;
        float value = 0.0f;

        while (meter.momentaryFifo.pop (value))
            values.push_back (value);

        return values;
    }

    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    void expectSameReadings (const std::vector<LoudnessReading>& expected, const std::vector<LoudnessReading>& actual, const char* what)
    {
        ASSERT_EQ (expected.size(), actual.size()) << what;

        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_TRUE (sameBits (expected[i].momentaryLufs, actual[i].momentaryLufs)) << what << ", reading " << i;
            ASSERT_TRUE (sameBits (expected[i].meanSquare, actual[i].meanSquare)) << what << ", reading " << i;
        }
    }

    // Processes 100 ms blocks of a generator and pulls after each, as the editor's timer would.
    std::vector<LoudnessReading> measureBlocks (LoudnessMeter& meter, const Generator& generator, int numChannels,
                                                int numBlocks, juce::int64& position)
    {
        juce::AudioBuffer<float> block (numChannels, meter.getBlockSamples());
        std::vector<LoudnessReading> pulled;

        for (int k = 0; k < numBlocks; ++k)
        {
            generator (block, position);
            position += block.getNumSamples();
            meter.process (block);

            LoudnessReading out;
            EXPECT_TRUE (meter.pullReadings (out));
            pulled.push_back (out);
        }

        return pulled;
    }
}

//==============================================================================
// ITU-R BS.1770's published 48 kHz coefficients, to the precision a float holds (half an ulp near 2.7
// is 1.2e-7).
TEST (LoudnessMeter, KWeightingAt48kHzMatchesTheStandard)
{
    const auto design = LoudnessMeter::designKWeighting (48000.0);
    const auto* shelf = design.shelf.getRawCoefficients();
    const auto* highPass = design.highPass.getRawCoefficients();

    // JUCE stores b0, b1, b2, a1, a2 with a0 = 1 divided out.
    ASSERT_EQ (design.shelf.getFilterOrder(), 2u);
    ASSERT_EQ (design.highPass.getFilterOrder(), 2u);
    constexpr double tolerance = 2.5e-7;

    const double expectedShelf[] { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
    const double expectedHighPass[] { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR (shelf[i], expectedShelf[i], tolerance) << "shelf " << i;
        EXPECT_NEAR (highPass[i], expectedHighPass[i], tolerance) << "high-pass " << i;
    }
}

// The first three blocks have no full 400 ms window: they read -70 and enter no history, yet a pull
// of only them succeeds and shows the short-term loudness of what it has seen.
TEST (LoudnessMeter, StartUpReadingsStayOutOfTheHistory)
{
    LoudnessMeter meter;
    meter.prepare (48000.0, 2);
    const auto tone = sineSequence ({ { -20.0, 10.0 } }, 48000.0, 997.0);

    juce::AudioBuffer<float> block (2, 3 * meter.getBlockSamples());
    tone (block, 0);
    meter.process (block);

    LoudnessReading out;
    out.meanSquare = 123.0f;
    ASSERT_TRUE (meter.pullReadings (out));
    EXPECT_EQ (out.momentaryLufs, silence);
    EXPECT_NEAR (out.shortTermLufs, -20.0f, 0.05f);  // a 997 Hz sine at -20 dBFS in both channels
    EXPECT_EQ (out.integratedLufs, silence);         // nothing stored yet
    EXPECT_EQ (out.loudnessRange, 0.0f);
    EXPECT_EQ (out.meanSquare, 123.0f);              // the caller's, untouched

    juce::int64 position = block.getNumSamples();
    const auto later = measureBlocks (meter, tone, 2, 5, position);

    for (const auto& reading : later)
    {
        EXPECT_NEAR (reading.momentaryLufs, -20.0f, 0.05f);
        EXPECT_NEAR (reading.integratedLufs, -20.0f, 0.05f);
    }

    EXPECT_FALSE (meter.pullReadings (out)) << "nothing pending";
}

TEST (LoudnessMeter, ConstantProgrammeHasNoRange)
{
    LoudnessMeter meter;
    meter.prepare (44100.0, 2);
    juce::int64 position = 0;
    const auto readings = measureBlocks (meter, sineSequence ({ { -18.0, 20.0 } }, 44100.0), 2, 150, position);

    EXPECT_NEAR (readings.back().loudnessRange, 0.0f, 0.01f);
    EXPECT_NEAR (readings.back().integratedLufs, readings.back().momentaryLufs, 0.01f);
}

//==============================================================================
// The same audio cut three ways gives bit-identical readings: block boundaries fall on the same
// samples and every filter and energy sum sees the same operations in the same order.
TEST (LoudnessMeter, OutputDoesNotDependOnHowTheAudioIsCut)
{
    for (int numChannels : { 1, 2, 3 })
    {
        SCOPED_TRACE (numChannels);
        const auto audio = render (noiseSequence ({ { -10.0, 1.0 }, { -40.0, 0.7 }, { -20.0, 1.3 } }, 44100.0, 9),
                                   numChannels, (juce::int64) (3.0 * 44100.0));

        auto run = [&] (const std::vector<int>& pieces, std::vector<float>& captured)
        {
            LoudnessMeter meter;
            meter.prepare (44100.0, numChannels);
            meter.captureEnabled = true;
            feed (meter, audio, pieces);
            captured = popAllMomentary (meter);
            return popAll (meter);
        };

        std::vector<float> wholeCaptured, singleCaptured, unevenCaptured;
        const auto whole = run ({ audio.getNumSamples() }, wholeCaptured);
        const auto single = run ({ 1 }, singleCaptured);
        const auto uneven = run ({ 1, 4409, 4411, 17, 0, 8820, 3, 1000, 512 }, unevenCaptured);

        ASSERT_EQ (whole.size(), 30u);
        expectSameReadings (whole, single, "sample by sample");
        expectSameReadings (whole, uneven, "uneven pieces");
        EXPECT_EQ (wholeCaptured, singleCaptured);
        EXPECT_EQ (wholeCaptured, unevenCaptured);
    }
}

//==============================================================================
// A NaN or Inf sample counts as silence: the readings equal those of the same audio with 0 there,
// bit for bit, so neither the filters nor the history keep anything of it.
TEST (LoudnessMeter, NonFiniteSamplesCountAsSilence)
{
    constexpr double sampleRate = 48000.0;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        float value;
        int first, count;  // the samples of channel 0 that carry it
    };

    for (const auto& c : { Case { "one NaN", nan, 10000, 1 }, Case { "one +Inf", inf, 10000, 1 },
                           Case { "one -Inf", -inf, 24001, 1 }, Case { "a block of NaN", nan, 9600, 4800 },
                           Case { "half a second of Inf", inf, 20000, 24000 } })
    {
        SCOPED_TRACE (c.name);
        auto clean = render (sineSequence ({ { -20.0, 6.0 } }, sampleRate), 2, (juce::int64) (6.0 * sampleRate));
        auto corrupt = clean;

        for (int i = c.first; i < c.first + c.count; ++i)
        {
            clean.setSample (0, i, 0.0f);
            corrupt.setSample (0, i, c.value);
        }

        LoudnessMeter reference, meter;
        reference.prepare (sampleRate, 2);
        meter.prepare (sampleRate, 2);
        feed (reference, clean, { 480 });
        feed (meter, corrupt, { 480 });

        LoudnessReading expected, actual;
        ASSERT_TRUE (reference.pullReadings (expected));
        ASSERT_TRUE (meter.pullReadings (actual));
        EXPECT_TRUE (sameBits (actual.integratedLufs, expected.integratedLufs));
        EXPECT_TRUE (sameBits (actual.shortTermLufs, expected.shortTermLufs));
        EXPECT_TRUE (sameBits (actual.momentaryLufs, expected.momentaryLufs));
        EXPECT_NEAR (actual.integratedLufs, -20.0f, 0.5f);
    }
}

// Finite samples too large for a float filter overflow its state; the meter must not stay broken:
// every reading stays finite and, once the block with them has passed, the meter reads the tone again.
TEST (LoudnessMeter, AbsurdSamplesNeverBreakTheFiltersForGood)
{
    constexpr double sampleRate = 48000.0;
    auto audio = render (sineSequence ({ { -20.0, 8.0 } }, sampleRate), 2, (juce::int64) (8.0 * sampleRate));

    for (int i = 12000; i < 12100; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());

    LoudnessMeter meter;
    meter.prepare (sampleRate, 2);
    feed (meter, audio, { 4800 });
    const auto readings = popAll (meter);

    for (const auto& reading : readings)
    {
        ASSERT_TRUE (std::isfinite (reading.momentaryLufs));
        ASSERT_TRUE (std::isfinite (reading.meanSquare));
    }

    // The block holding the burst (the third) counts as silence; from the seventh on, the 400 ms window
    // holds only blocks after it.
    for (size_t k = 6; k < readings.size(); ++k)
        EXPECT_NEAR (readings[k].momentaryLufs, -20.0f, 0.05f) << "block " << k + 1;
}

//==============================================================================
// The block clock counts within the block, so after 2^31 samples (12.4 h at 48 kHz) blocks still end
// every 4800 samples. Without channels the meter does no filtering, which keeps this quick.
TEST (LoudnessMeter, BlockClockKeepsTimeBeyondTwoToTheThirtyOneSamples)
{
    LoudnessMeter meter;
    meter.prepare (48000.0, 0);
    const juce::AudioBuffer<float> block (0, 1 << 20);

    const juce::int64 target = (juce::int64 (1) << 31) + 1000;
    juce::int64 processed = 0;

    while (processed + block.getNumSamples() <= target)
    {
        meter.process (block);
        processed += block.getNumSamples();
        meter.readingFifo.discardPending();
    }

    meter.process (block, 0, (int) (target - processed));
    meter.readingFifo.discardPending();

    // 20 more blocks' worth: exactly the block ends that fall in that stretch.
    const juce::AudioBuffer<float> more (0, 20 * 4800 + 123);
    meter.process (more);
    const auto expected = (target + more.getNumSamples()) / 4800 - target / 4800;
    const auto readings = popAll (meter);
    ASSERT_EQ ((juce::int64) readings.size(), expected);

    for (const auto& reading : readings)
    {
        EXPECT_EQ (reading.meanSquare, 0.0f);
        EXPECT_EQ (reading.momentaryLufs, silence);
    }
}

TEST (LoudnessMeter, NoBlockEverEndsBelowTenHertz)
{
    for (double rate : { 9.99, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 1.0e300 })
    {
        LoudnessMeter meter;
        meter.prepare (rate, 2);
        EXPECT_EQ (meter.getBlockSamples(), 0) << rate;

        juce::AudioBuffer<float> block (2, 1000);
        block.clear();
        meter.process (block);
        EXPECT_EQ (meter.readingFifo.getNumPending(), 0) << rate;
    }

    LoudnessMeter meter;
    meter.prepare (10.0, 1);
    EXPECT_EQ (meter.getBlockSamples(), 1);
}

//==============================================================================
TEST (LoudnessMeter, CaptureSwitchPublishesMomentaryValuesOfFullWindows)
{
    LoudnessMeter meter;
    meter.prepare (48000.0, 2);
    meter.captureEnabled = true;
    const auto tone = sineSequence ({ { -20.0, 10.0 } }, 48000.0);
    juce::AudioBuffer<float> block (2, meter.getBlockSamples());
    juce::int64 position = 0;

    auto nextBlock = [&]
    {
        tone (block, position);
        position += block.getNumSamples();
        meter.process (block);
    };

    for (int k = 0; k < 3; ++k)
        nextBlock();

    EXPECT_EQ (meter.momentaryFifo.getNumPending(), 0) << "no full 400 ms window yet";

    nextBlock();
    auto captured = popAllMomentary (meter);
    auto readings = popAll (meter);
    ASSERT_EQ (captured.size(), 1u);
    ASSERT_EQ (readings.size(), 4u);
    EXPECT_EQ (captured[0], readings[3].momentaryLufs);

    meter.captureEnabled = false;
    nextBlock();
    EXPECT_EQ (meter.momentaryFifo.getNumPending(), 0);

    meter.captureEnabled = true;
    nextBlock();
    EXPECT_EQ (meter.momentaryFifo.getNumPending(), 1) << "the next block end after switching on";

    // A prepare leaves the switch and the capture values to their owner, the capture controller.
    meter.prepare (48000.0, 2);
    EXPECT_TRUE (meter.captureEnabled);
    EXPECT_EQ (meter.momentaryFifo.getNumPending(), 1);
    EXPECT_EQ (meter.readingFifo.getNumPending(), 0);
}

//==============================================================================
// A prepare forgets the history the old readings built, and readings still pending from before it
// never reach the new one. The clearing happens on the reader's side, at its next pull.
TEST (LoudnessMeter, PrepareStartsAFreshHistory)
{
    LoudnessMeter meter;
    meter.prepare (48000.0, 2);
    juce::int64 position = 0;
    measureBlocks (meter, sineSequence ({ { -20.0, 20.0 } }, 48000.0), 2, 120, position);

    // Readings of the old programme left pending, then the host prepares again.
    juce::AudioBuffer<float> pending (2, 20 * meter.getBlockSamples());
    sineSequence ({ { -20.0, 20.0 } }, 48000.0) (pending, 0);
    meter.process (pending);
    meter.prepare (48000.0, 2);

    LoudnessReading out;
    EXPECT_FALSE (meter.pullReadings (out)) << "the stale readings are skipped";
    EXPECT_EQ (meter.getIntegratedLufs(), silence);
    EXPECT_EQ (meter.getShortTermLufs(), silence);
    EXPECT_EQ (meter.getLoudnessRange(), 0.0f);

    position = 0;
    const auto fresh = measureBlocks (meter, sineSequence ({ { -30.0, 20.0 } }, 48000.0), 2, 40, position);
    EXPECT_NEAR (fresh.back().integratedLufs, -30.0f, 0.02f);
    EXPECT_NEAR (fresh.back().shortTermLufs, -30.0f, 0.02f);
    EXPECT_EQ (fresh.back().loudnessRange, 0.0f) << "fewer than 100 values since the prepare";
}

// The host prepares on its own thread while the message thread keeps pulling. Each session plays its
// own level; a pull whose history mixed two sessions would read between them. ThreadSanitizer runs
// this too. The host thread also plays the audio thread, which JUCE never runs beside a prepare.
TEST (LoudnessMeter, PrepareRacingThePullsNeverMixesSessions)
{
    TembraAudioProcessor processor;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    constexpr int sessions = 40;
    const float levels[] { -20.0f, -26.0f };

    std::atomic<bool> hostDone { false };
    std::vector<LoudnessReading> pulls;

    std::thread messageThread ([&]
    {
        LoudnessReading out;

        while (! hostDone.load())
            if (processor.loudnessMeter.pullReadings (out))
                pulls.push_back (out);

        if (processor.loudnessMeter.pullReadings (out))
            pulls.push_back (out);
    });

    std::thread hostThread ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int session = 0; session < sessions; ++session)
        {
            processor.prepareToPlay (sampleRate, blockSize);
            const auto tone = sineSequence ({ { (double) levels[session % 2], 10.0 } }, sampleRate);

            for (int k = 0; k < 150; ++k)  // 1.5 s
            {
                tone (block, (juce::int64) k * blockSize);
                processor.processBlock (block, midi);
            }
        }

        hostDone = true;
    });

    hostThread.join();
    messageThread.join();

    ASSERT_FALSE (pulls.empty());
    int withHistory = 0;

    for (const auto& pull : pulls)
    {
        if (pull.integratedLufs <= silence)
            continue;

        ++withHistory;
        const auto nearest = std::abs (pull.integratedLufs - levels[0]) < std::abs (pull.integratedLufs - levels[1]) ? levels[0] : levels[1];

        // A single reading of the other session among a session's twelve would move it by 0.25 LU.
        ASSERT_NEAR (pull.integratedLufs, nearest, 0.05f);
        ASSERT_NEAR (pull.shortTermLufs, nearest, 0.05f);
    }

    EXPECT_GT (withHistory, 0);
    EXPECT_NEAR (pulls.back().integratedLufs, levels[(sessions - 1) % 2], 0.05f);
}
