#include "core/LissajousFeed.h"
#include "tests/support/BlockCuts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Each sample carries its own index, so a block shows exactly which pairs it holds.
    struct Ramp
    {
        explicit Ramp (int length) : left ((size_t) length), right ((size_t) length)
        {
            for (int i = 0; i < length; ++i)
            {
                left[(size_t) i] = (float) i;
                right[(size_t) i] = -(float) i - 0.5f;
            }
        }

        std::vector<float> left, right;
    };

    std::vector<LissajousBlock> drainAll (LissajousFeed& feed)
    {
        std::vector<LissajousBlock> blocks;
        LissajousBlock block;

        while (feed.blockFifo.pop (block))
            blocks.push_back (block);

        return blocks;
    }

    void expectBlockHoldsPairs (const LissajousBlock& block, const Ramp& ramp, int firstPair)
    {
        for (int k = 0; k < LissajousBlock::length; ++k)
        {
            ASSERT_EQ (block.left[k], ramp.left[(size_t) (firstPair + k)]) << "pair " << firstPair + k;
            ASSERT_EQ (block.right[k], ramp.right[(size_t) (firstPair + k)]) << "pair " << firstPair + k;
        }
    }
}

//==============================================================================
// Blocks follow each other without gap or overlap through the running stream, however the host
// cuts it: block n holds pairs 512n .. 512n + 511.
TEST (LissajousFeed, PublishesConsecutiveBlocksOf512PairsWhateverTheCut)
{
    constexpr int length = 40000;
    const Ramp ramp (length);

    for (auto cut : allCuts)
    {
        LissajousFeed feed;
        feed.prepare (48000.0);
        std::vector<LissajousBlock> blocks;

        // At most three blocks end in a segment of 1500, so the 4-slot FIFO never drops here.
        feedInCuts (length, 1500, cut,
                    [&] (int start, int n) { feed.process (ramp.left.data() + start, ramp.right.data() + start, n); },
                    [&] { for (const auto& b : drainAll (feed)) blocks.push_back (b); });

        ASSERT_EQ ((int) blocks.size(), length / 512) << cutName (cut);

        for (size_t n = 0; n < blocks.size(); ++n)
            expectBlockHoldsPairs (blocks[n], ramp, (int) n * 512);
    }
}

// A full FIFO drops the new block but the feed goes on: after the view catches up, the next block
// is the running stream's, not a stale one.
TEST (LissajousFeed, FullFifoDropsNewBlocksAndTheStreamGoesOn)
{
    const Ramp ramp (512 * 6);
    LissajousFeed feed;
    feed.prepare (44100.0);

    feed.process (ramp.left.data(), ramp.right.data(), 512 * 5);
    const auto kept = drainAll (feed);
    ASSERT_EQ (kept.size(), 3u);

    for (size_t n = 0; n < kept.size(); ++n)
        expectBlockHoldsPairs (kept[n], ramp, (int) n * 512);

    feed.process (ramp.left.data() + 512 * 5, ramp.right.data() + 512 * 5, 512);
    LissajousBlock newest;
    ASSERT_TRUE (feed.readLatestBlock (newest));
    expectBlockHoldsPairs (newest, ramp, 512 * 5);
}

TEST (LissajousFeed, IgnoresBuffersWithFewerThanTwoChannels)
{
    LissajousFeed feed;
    feed.prepare (48000.0);

    juce::AudioBuffer<float> mono (1, 2048);
    mono.clear();
    feed.process (mono);

    juce::AudioBuffer<float> stereo (2, 511);
    stereo.clear();
    feed.process (stereo);

    LissajousBlock block;
    EXPECT_FALSE (feed.readLatestBlock (block)) << "the mono block added no pair";

    stereo.setSize (2, 1);
    stereo.clear();
    feed.process (stereo);
    EXPECT_TRUE (feed.readLatestBlock (block));
}

// prepare forgets the partly filled block and the pending ones.
TEST (LissajousFeed, PrepareStartsAFreshBlock)
{
    const Ramp ramp (2000);
    LissajousFeed feed;
    feed.prepare (48000.0);
    feed.process (ramp.left.data(), ramp.right.data(), 700);

    feed.prepare (96000.0);
    LissajousBlock block;
    EXPECT_FALSE (feed.readLatestBlock (block));

    feed.process (ramp.left.data() + 1000, ramp.right.data() + 1000, 512);
    ASSERT_TRUE (feed.readLatestBlock (block));
    expectBlockHoldsPairs (block, ramp, 1000);
}

// The feed hands the raw signal over: a NaN shows in the block that holds it and in no other.
TEST (LissajousFeed, NonFiniteInputStaysInItsOwnBlock)
{
    Ramp ramp (2048);
    ramp.left[600] = std::numeric_limits<float>::quiet_NaN();
    ramp.right[601] = -std::numeric_limits<float>::infinity();

    LissajousFeed feed;
    feed.prepare (48000.0);
    feed.process (ramp.left.data(), ramp.right.data(), 2048);
    const auto blocks = drainAll (feed);
    ASSERT_EQ (blocks.size(), 3u);

    EXPECT_TRUE (std::isnan (blocks[1].left[600 - 512]));
    EXPECT_TRUE (std::isinf (blocks[1].right[601 - 512]));
    expectBlockHoldsPairs (blocks[0], ramp, 0);
    expectBlockHoldsPairs (blocks[2], ramp, 1024);
}
