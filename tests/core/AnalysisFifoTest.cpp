/*
 * Tests pin down how AnalysisFifo behaves: with N slots it holds at most N-1 records and drops
 * pushes that find it full; pop and readLatest leave the destination untouched when nothing is
 * pending; readLatest drains everything and keeps the newest; discardPending and reset empty it so
 * that only later pushes come out. Default field values of three analysis records are checked too,
 * and a two-thread run checks that records arrive whole and in order.
 */
#include "core/AnalysisFifo.h"
#include "core/AnalysisRecords.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // The default of -1 differs from every pushed value, so a write into the destination always
    // shows.
    struct Numbered
    {
        int value = -1;
    };
}

TEST (AnalysisFifo, HoldsAtMostOneLessThanItsSlots)
{
    // Four slots hold three records, so the pushes of 3 to 9 all find the FIFO full.
    AnalysisFifo<Numbered, 4> fifo;

    for (int i = 0; i < 10; ++i)
        fifo.push ({ i });

    EXPECT_EQ (fifo.getNumPending(), 3);

    Numbered out;
    for (int expected : { 0, 1, 2 })
    {
        ASSERT_TRUE (fifo.pop (out));
        EXPECT_EQ (out.value, expected);  // a full FIFO drops the newcomers, not the pending records
    }

    EXPECT_FALSE (fifo.pop (out));
    EXPECT_EQ (out.value, 2);  // untouched by the failed pop
}

TEST (AnalysisFifo, TwoSlotFifoKeepsTheFirstRecordUntilRead)
{
    // Two slots hold a single record, so the push of 2 is dropped and readLatest returns 1 rather
    // than the newest push.
    AnalysisFifo<Numbered, 2> fifo;
    fifo.push ({ 1 });
    fifo.push ({ 2 });

    Numbered out;
    ASSERT_TRUE (fifo.readLatest (out));
    EXPECT_EQ (out.value, 1);
}

TEST (AnalysisFifo, ReadLatestKeepsTheNewestAndLeavesTheDestinationWhenEmpty)
{
    AnalysisFifo<Numbered, 8> fifo;

    Numbered out { 42 };
    EXPECT_FALSE (fifo.readLatest (out));
    EXPECT_EQ (out.value, 42);

    for (int i = 0; i < 5; ++i)
        fifo.push ({ i });

    // All five pending records are consumed; the destination ends with the last one pushed, 4.
    ASSERT_TRUE (fifo.readLatest (out));
    EXPECT_EQ (out.value, 4);
    EXPECT_EQ (fifo.getNumPending(), 0);
}

TEST (AnalysisFifo, DiscardPendingEmptiesUntilTheNextPush)
{
    AnalysisFifo<Numbered, 8> fifo;
    fifo.push ({ 1 });
    fifo.push ({ 2 });
    fifo.discardPending();

    Numbered out;
    EXPECT_FALSE (fifo.pop (out));

    fifo.push ({ 3 });
    ASSERT_TRUE (fifo.pop (out));
    EXPECT_EQ (out.value, 3);
}

TEST (AnalysisFifo, ResetForgetsPendingRecordsButKeepsLaterOnes)
{
    AnalysisFifo<Numbered, 8> fifo;
    fifo.push ({ 1 });
    fifo.push ({ 2 });

    // Compared against the count before, so the test does not depend on the count's starting
    // value.
    const auto resetsBefore = fifo.getResetCount();
    fifo.reset();
    EXPECT_EQ (fifo.getResetCount(), resetsBefore + 1);
    EXPECT_EQ (fifo.getNumPending(), 0);

    Numbered out;
    EXPECT_FALSE (fifo.pop (out));

    // The 3 pushed before the second reset is forgotten, while 4 and 5 pushed after it come out in
    // order.
    fifo.push ({ 3 });
    fifo.reset();
    fifo.push ({ 4 });
    fifo.push ({ 5 });

    ASSERT_TRUE (fifo.pop (out));
    EXPECT_EQ (out.value, 4);
    ASSERT_TRUE (fifo.pop (out));
    EXPECT_EQ (out.value, 5);
}

TEST (AnalysisFifo, ResetOfAFullFifoStillLetsFreshRecordsThrough)
{
    AnalysisFifo<Numbered, 4> fifo;

    for (int i = 0; i < 10; ++i)
        fifo.push ({ i });

    fifo.reset();

    // The stale records still occupy their slots until the consumer skips them.
    Numbered out;
    EXPECT_FALSE (fifo.pop (out));

    // The stale records had filled every usable slot, yet 100 must still get through.
    fifo.push ({ 100 });
    ASSERT_TRUE (fifo.pop (out));
    EXPECT_EQ (out.value, 100);
}

TEST (AnalysisFifo, DefaultRecordsMatchTheirDocumentedDefaults)
{
    // Indexes 511 and 6 also check that these arrays have at least 512 and 7 elements.
    const SpectrumFrame spectrum;
    EXPECT_EQ (spectrum.numPoints, 0);
    EXPECT_EQ (spectrum.smoothedDb[511], 0.0f);

    const BandWidthReading band;
    EXPECT_EQ (band.truePeakDb, -80.0f);
    EXPECT_EQ (band.widthDb[6], 0.0f);

    const LoudnessReading loudness;
    EXPECT_EQ (loudness.integratedLufs, -70.0f);
    EXPECT_EQ (loudness.momentaryLufs, -70.0f);
    EXPECT_EQ (loudness.shortTermLufs, -70.0f);
    EXPECT_EQ (loudness.meanSquare, 0.0f);
    EXPECT_EQ (loudness.loudnessRange, 0.0f);
}

// A producer and a consumer hammer a small FIFO of large records. Every record carries its sequence
// number in every element, so a torn copy or a reordering shows up. ThreadSanitizer runs this too.
TEST (AnalysisFifo, TwoThreadStressDeliversWholeRecordsInOrder)
{
    struct Big
    {
        int sequence[1024] {};
    };

    // Static storage keeps the FIFO's slots of large records off the test's stack.
    static AnalysisFifo<Big, 4> fifo;
    constexpr int total = 20000;
    std::atomic<bool> producerDone { false };

    std::thread producer ([&]
    {
        Big record;

        for (int i = 1; i <= total; ++i)
        {
            std::fill (std::begin (record.sequence), std::end (record.sequence), i);
            fifo.push (record);

            if ((i % 64) == 0)
                std::this_thread::yield();
        }

        producerDone = true;
    });

    int torn = 0, outOfOrder = 0, received = 0, last = 0;
    Big record;

    for (;;)
    {
        // The flag is read before draining: if it was already set and the drain then finds
        // nothing, no push can follow, so breaking cannot miss a record.
        const auto finished = producerDone.load();
        bool gotAny = false;

        while (fifo.pop (record))
        {
            gotAny = true;
            ++received;

            for (auto value : record.sequence)
                if (value != record.sequence[0])
                    ++torn;

            // last starts at 0 and sequences at 1; the strict comparison also counts a repeated
            // record.
            if (record.sequence[0] <= last)
                ++outOfOrder;

            last = record.sequence[0];
        }

        if (finished && ! gotAny)
            break;
    }

    producer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (outOfOrder, 0);
    // Fewer than total may arrive, since pushes that find the FIFO full are dropped.
    EXPECT_GT (received, 0);
    EXPECT_LE (received, total);
}
