#include "core/ScopeCapture.h"
#include "tests/support/BlockCuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    struct Taken
    {
        int index;       // the sample that caused the frame
        bool triggered;
        ScopeFrame frame;
    };

    // Feeds the signal one sample at a time, so each frame is tied to the sample that caused it.
    std::vector<Taken> takeFrames (ScopeCapture& capture, const std::vector<float>& left,
                                   const std::vector<float>* right = nullptr)
    {
        std::vector<Taken> taken;
        ScopeFrame frame;

        for (int i = 0; i < (int) left.size(); ++i)
        {
            capture.process (left.data() + i, right != nullptr ? right->data() + i : nullptr, 1);

            if (capture.readLatestFrame (frame))
            {
                taken.push_back ({ i, frame.triggered, frame });
            }
        }

        return taken;
    }

    std::vector<int> indicesOf (const std::vector<Taken>& taken)
    {
        std::vector<int> indices;

        for (const auto& t : taken)
            indices.push_back (t.index);

        return indices;
    }

    // The 2048 input samples that end with sample `end`, zeros before the stream began.
    std::vector<float> expectedWindow (const std::vector<float>& signal, int end)
    {
        std::vector<float> window ((size_t) ScopeFrame::length, 0.0f);

        for (int k = 0; k < ScopeFrame::length; ++k)
        {
            const auto source = end - (ScopeFrame::length - 1) + k;

            if (source >= 0)
                window[(size_t) k] = signal[(size_t) source];
        }

        return window;
    }

    bool holdsWindow (const float* samples, const std::vector<float>& signal, int end)
    {
        const auto expected = expectedWindow (signal, end);
        return std::memcmp (samples, expected.data(), sizeof (float) * expected.size()) == 0;
    }

    // Half a sample of phase keeps every sample off the zero crossings.
    std::vector<float> sine (double frequency, double sampleRate, int numSamples, double amplitude = 1.0)
    {
        std::vector<float> samples ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            samples[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * (i + 0.5) / sampleRate));

        return samples;
    }

    std::vector<float> noise (int numSamples, int seed, float amplitude = 1.0f)
    {
        juce::Random random (seed);
        std::vector<float> samples ((size_t) numSamples);

        for (auto& s : samples)
            s = amplitude * (random.nextFloat() * 2.0f - 1.0f);

        return samples;
    }

    struct Prepared
    {
        explicit Prepared (double sampleRate = 48000.0) { capture.prepare (sampleRate); }
        ScopeCapture capture;
    };
}

//==============================================================================
// 1 kHz at 48 kHz: the first crossing takes a frame, then the first crossing at least a hold-off
// later: 43 periods of 48 samples. Each frame ends with its crossing and holds exactly the input
// before it, also where the frame straddles the ring's wrap.
TEST (ScopeCapture, LocksOntoRisingEdgesOnePerHoldOff)
{
    Prepared fixture;
    auto& capture = fixture.capture;
    const auto signal = sine (1000.0, 48000.0, 48000);
    const auto taken = takeFrames (capture, signal);

    ASSERT_GE (taken.size(), 20u);

    for (size_t n = 0; n < taken.size(); ++n)
    {
        const auto& t = taken[n];
        EXPECT_EQ (t.index, (int) n * 2064);
        EXPECT_TRUE (t.triggered);
        EXPECT_FALSE (t.frame.stereo);
        EXPECT_GT (t.frame.left[ScopeFrame::length - 1], 0.0f);
        EXPECT_LE (t.frame.left[ScopeFrame::length - 2], 0.0f);
        EXPECT_TRUE (holdsWindow (t.frame.left, signal, t.index)) << "frame " << n;
    }
}

// An edge needs the previous sample at or below the level and this one strictly above it. Each
// case settles on the previous value for longer than the hold-off, then plays one sample.
TEST (ScopeCapture, EdgeRule)
{
    struct Case { float level, previous, current; bool isEdge; };

    const Case cases[] {
        { 0.5f, 0.4f, 0.5f, false },   // reaching the level is not crossing it
        { 0.5f, 0.5f, 0.6f, true },    // leaving it upwards is
        { 0.5f, 0.4f, 0.6f, true },
        { 0.5f, 0.6f, 0.7f, false },   // already above
        { 0.5f, 0.6f, 0.4f, false },   // falling
        { 0.0f, -0.1f, 0.1f, true },
        { 0.0f, 0.0f, 0.0f, false },
        { -1.0f, -1.0f, -0.99f, true },
        { 1.0f, 0.99f, 1.0f, false },  // +1 is never crossed by samples within -1..1
    };

    constexpr int settle = 2100;  // longer than the hold-off, shorter than the auto-trigger wait

    for (const auto& c : cases)
    {
        Prepared fixture;
        auto& capture = fixture.capture;
        capture.setTriggerLevel (c.level);

        std::vector<float> signal ((size_t) settle, c.previous);
        signal.push_back (c.current);
        const auto taken = takeFrames (capture, signal);

        const auto tookLast = ! taken.empty() && taken.back().index == settle;
        EXPECT_EQ (tookLast, c.isEdge) << "level " << c.level << ", " << c.previous << " then " << c.current;

        if (tookLast)
        {
            EXPECT_TRUE (taken.back().triggered);
        }
    }
}

// Single-sample pulses over a floor of -1: an edge exactly one hold-off after a frame triggers,
// one sample earlier it is ignored. At an absurd rate the auto trigger's wait is the largest int,
// and the search after a frame must still not run past it.
TEST (ScopeCapture, HoldOffIgnoresEdgesForAFrameLength)
{
    struct Case { double sampleRate; std::vector<int> pulses, frames; };

    for (const auto& c : { Case { 48000.0, { 10, 500, 2057, 4000 }, { 10, 4000 } },
                           Case { 48000.0, { 10, 500, 2058, 4105, 4107 }, { 10, 2058, 4107 } },
                           Case { 1.0e15, { 10, 500, 2058, 4105, 4107 }, { 10, 2058, 4107 } } })
    {
        Prepared fixture (c.sampleRate);
        std::vector<float> signal (8000, -1.0f);

        for (auto pulse : c.pulses)
            signal[(size_t) pulse] = 1.0f;

        EXPECT_EQ (indicesOf (takeFrames (fixture.capture, signal)), c.frames);
    }
}

// With no edge, a frame comes every half second (truncated to whole samples), marked not triggered;
// a level of +1 is never crossed by a full-scale sine, so the same holds.
TEST (ScopeCapture, AutoTriggersAfterHalfASecondWithoutAnEdge)
{
    struct Case { double sampleRate; int wait; bool withSine; };

    for (const auto& c : { Case { 48000.0, 24000, false }, Case { 44100.0, 22050, false },
                           Case { 8000.0, 4000, false }, Case { 44100.0, 22050, true } })
    {
        Prepared fixture (c.sampleRate);
        auto& capture = fixture.capture;
        std::vector<float> signal ((size_t) (3 * c.wait + 10), 0.0f);

        if (c.withSine)
        {
            signal = sine (440.0, c.sampleRate, (int) signal.size());
            capture.setTriggerLevel (1.0f);
        }

        const auto taken = takeFrames (capture, signal);
        EXPECT_EQ (indicesOf (taken), (std::vector<int> { c.wait - 1, 2 * c.wait - 1, 3 * c.wait - 1 })) << c.sampleRate;

        for (const auto& t : taken)
        {
            EXPECT_FALSE (t.triggered);
            EXPECT_TRUE (holdsWindow (t.frame.left, signal, t.index));
        }
    }
}

// Trigger off: a frame every 2048 samples whatever the signal holds, none of them triggered.
TEST (ScopeCapture, FreeRunsEveryFrameLengthWhenTriggerIsOff)
{
    Prepared fixture;
    auto& capture = fixture.capture;
    capture.triggerEnabled = false;
    const auto signal = sine (1000.0, 48000.0, 10000);
    const auto taken = takeFrames (capture, signal);

    EXPECT_EQ (indicesOf (taken), (std::vector<int> { 2047, 4095, 6143, 8191 }));

    for (const auto& t : taken)
    {
        EXPECT_FALSE (t.triggered);
        EXPECT_TRUE (holdsWindow (t.frame.left, signal, t.index));
    }
}

// After a free run longer than the wait, the first sample in trigger mode takes a frame: a real one
// when it is an edge (the hold-off ran out meanwhile), else an auto frame.
TEST (ScopeCapture, SwitchingTriggerOnAfterAFreeRunTakesAFrameAtOnce)
{
    for (bool firstIsEdge : { true, false })
    {
        Prepared fixture;
        auto& capture = fixture.capture;
        capture.triggerEnabled = false;
        std::vector<float> freeRun (30000, -0.5f);
        takeFrames (capture, freeRun);

        capture.triggerEnabled = true;
        const auto taken = takeFrames (capture, { firstIsEdge ? 0.5f : -0.5f });

        ASSERT_EQ (taken.size(), 1u);
        EXPECT_EQ (taken[0].triggered, firstIsEdge);
    }
}

// The auto-trigger counter runs through a free run of any length; past 2^31 samples (12 hours at
// 48 kHz) it must neither overflow nor stop the auto trigger once the switch goes back on.
TEST (ScopeCapture, AutoTriggerCounterSurvivesAFreeRunOfMoreThanTwoToTheThirtyOneSamples)
{
#if defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "one thread only, and minutes under ThreadSanitizer; the release and UBSan runs cover it";
#endif

    Prepared fixture;
    auto& capture = fixture.capture;
    capture.triggerEnabled = false;

    constexpr int blockSize = 1 << 16;
    const std::vector<float> silence ((size_t) blockSize, 0.0f);
    const auto numBlocks = (int) ((int64_t { 1 } << 31) / blockSize) + 2;

    for (int block = 0; block < numBlocks; ++block)
        capture.process (silence.data(), nullptr, blockSize);

    ScopeFrame frame;
    capture.readLatestFrame (frame);
    capture.triggerEnabled = true;

    const auto taken = takeFrames (capture, { 0.0f });
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_FALSE (taken[0].triggered);
}

// Separate channels on: frames carry channel 1 too. A mono block never does, and the right ring is
// written only from the block where the switch went on, so older right samples read as zeros.
TEST (ScopeCapture, SplitChannelsCarriesTheRightChannelFromTheSwitchOn)
{
    const auto left = sine (1000.0, 48000.0, 12000);
    const auto right = noise (12000, 9);

    {
        Prepared fixture;
        auto& capture = fixture.capture;
        capture.splitChannels = true;
        const auto taken = takeFrames (capture, left, &right);
        ASSERT_GE (taken.size(), 4u);

        for (const auto& t : taken)
        {
            EXPECT_TRUE (t.frame.stereo);
            EXPECT_TRUE (holdsWindow (t.frame.left, left, t.index));
            EXPECT_TRUE (holdsWindow (t.frame.right, right, t.index));
        }
    }

    {
        Prepared fixture;
        auto& capture = fixture.capture;
        capture.splitChannels = true;

        for (const auto& t : takeFrames (capture, left))
            EXPECT_FALSE (t.frame.stereo) << "a block without a second channel";
    }

    {
        Prepared fixture;
        auto& capture = fixture.capture;
        capture.triggerEnabled = false;
        constexpr int switchAt = 3000;
        capture.process (left.data(), right.data(), switchAt);

        ScopeFrame frame;
        capture.readLatestFrame (frame);
        capture.splitChannels = true;
        capture.process (left.data() + switchAt, right.data() + switchAt, 1096);  // the next free-run frame ends with sample 4095

        ASSERT_TRUE (capture.readLatestFrame (frame));
        ASSERT_TRUE (frame.stereo);

        auto rightFromSwitch = right;
        std::fill (rightFromSwitch.begin(), rightFromSwitch.begin() + switchAt, 0.0f);
        EXPECT_TRUE (holdsWindow (frame.right, rightFromSwitch, 4095));
    }
}

// The same stream gives the same frames and trigger flags however the host cuts it, in trigger and
// free-run modes, with pieces that straddle the ring's wrap.
TEST (ScopeCapture, FramesDoNotDependOnHowTheHostCutsTheBlocks)
{
    constexpr int length = 120000;
    auto left = sine (997.0, 48000.0, length, 0.8);
    const auto right = noise (length, 4, 0.5f);

    // Noise bursts and a silent gap give edges, blocked edges and auto frames.
    const auto burst = noise (length, 5);
    for (int i = 20000; i < 30000; ++i)
        left[(size_t) i] = burst[(size_t) i];
    for (int i = 50000; i < 90000; ++i)
        left[(size_t) i] = 0.0f;

    for (bool triggerOn : { true, false })
    {
        struct Published { bool triggered; ScopeFrame frame; };
        std::vector<std::vector<Published>> results;

        for (auto cut : allCuts)
        {
            Prepared fixture;
            auto& capture = fixture.capture;
            capture.triggerEnabled = triggerOn;
            capture.setTriggerLevel (0.3f);
            capture.splitChannels = true;
            std::vector<Published> published;

            feedInCuts (length, 3000, cut,
                        [&] (int start, int n) { capture.process (left.data() + start, right.data() + start, n); },
                        [&]
                        {
                            Published p;
                            if (capture.readLatestFrame (p.frame))
                            {
                                p.triggered = p.frame.triggered;
                                published.push_back (p);
                            }
                        });

            results.push_back (published);
        }

        ASSERT_GT (results[0].size(), 10u);

        for (size_t c = 1; c < results.size(); ++c)
        {
            ASSERT_EQ (results[c].size(), results[0].size()) << cutName (allCuts[c]);

            for (size_t n = 0; n < results[0].size(); ++n)
            {
                EXPECT_EQ (results[c][n].triggered, results[0][n].triggered);
                EXPECT_EQ (std::memcmp (&results[c][n].frame, &results[0][n].frame, sizeof (ScopeFrame)), 0)
                    << cutName (allCuts[c]) << ", frame " << n;
            }
        }
    }
}

// NaN and Inf from a broken upstream plug-in show in the frames that cover them and nowhere after;
// the trigger locks again on the next clean edges.
TEST (ScopeCapture, NonFiniteInputShowsOnlyInTheFramesThatCoverIt)
{
    Prepared fixture;
    auto& capture = fixture.capture;
    auto signal = sine (1000.0, 48000.0, 30000);
    constexpr int burstStart = 10000, burstEnd = 10010;

    for (int i = burstStart; i < burstEnd; ++i)
        signal[(size_t) i] = (i % 2 == 0) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();

    const auto taken = takeFrames (capture, signal);
    int cleanAfterBurst = 0;

    for (const auto& t : taken)
    {
        if (t.index - (ScopeFrame::length - 1) < burstEnd)
            continue;  // the frame covers the burst

        for (auto s : t.frame.left)
            ASSERT_TRUE (std::isfinite (s)) << "frame at " << t.index;

        EXPECT_TRUE (t.triggered);
        ++cleanAfterBurst;
    }

    EXPECT_GE (cleanAfterBurst, 5);
}

TEST (ScopeCapture, TriggerLevelIsLimitedToFullScale)
{
    ScopeCapture capture;
    struct Case { float given, stored; };

    for (const auto& c : { Case { 1.5f, 1.0f }, Case { -3.0f, -1.0f }, Case { 0.25f, 0.25f },
                           Case { std::numeric_limits<float>::infinity(), 1.0f },
                           Case { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
    {
        capture.setTriggerLevel (c.given);
        EXPECT_EQ (capture.triggerLevel.load(), c.stored) << c.given;
    }
}

// prepare clears the rings, counters and pending frame; the settings survive it.
TEST (ScopeCapture, PrepareClearsStateAndKeepsSettings)
{
    ScopeCapture capture;
    capture.prepare (48000.0);
    capture.triggerEnabled = false;
    capture.setTriggerLevel (0.4f);
    capture.splitChannels = true;

    const auto signal = noise (5000, 1);
    capture.process (signal.data(), signal.data(), 5000);

    capture.prepare (96000.0);
    EXPECT_FALSE (capture.triggerEnabled.load());
    EXPECT_EQ (capture.triggerLevel.load(), 0.4f);
    EXPECT_TRUE (capture.splitChannels.load());
    EXPECT_EQ (capture.getSampleRate(), 96000.0);

    ScopeFrame frame;
    EXPECT_FALSE (capture.readLatestFrame (frame)) << "the pending frame is stale";

    // The rings start from zeros again: the next free-run frame holds only new input.
    const auto fresh = noise (2048, 2);
    capture.process (fresh.data(), fresh.data(), 2048);
    ASSERT_TRUE (capture.readLatestFrame (frame));
    EXPECT_TRUE (holdsWindow (frame.left, fresh, 2047));
}
