/*
 * Checks the probe against real library code. One test opens three probe scopes in turn and
 * expects it to see allocations from new[], juce::String and std::vector, locks from std::mutex
 * and juce::CriticalSection, and a wait from sleep_for. The other test expects that heavy locking
 * and allocating on a second thread leaves the probing thread's counts almost untouched.
 */
#include "tests/support/RealtimeSafetyProbe.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

// The real-time tests are only as good as the probe: it must see what JUCE and the standard library do.
TEST (RealtimeSafetyProbe, SeesAllocationsLocksAndWaits)
{
    {
        RealtimeSafetyProbe probe;
        auto* p = new int[100];
        delete[] p;
        juce::String text ("allocated by JUCE");
        text << " and grown";
        std::vector<float> v (1000);
        const auto c = probe.counts();
        // new[], the grown String and the vector each allocate at least once, and delete[]
        // supplies the deallocation.
        EXPECT_GE (c.allocations, 3);
        EXPECT_GE (c.deallocations, 1);
    }
    {
        RealtimeSafetyProbe probe;
        std::mutex m;
        m.lock();
        m.unlock();
        juce::CriticalSection cs;
        const juce::ScopedLock sl (cs);
        // Only lock calls are counted, never unlocks, so the two acquisitions must add up to
        // exactly two.
        EXPECT_EQ (probe.counts().locks, 2);
    }
    {
        RealtimeSafetyProbe probe;
        std::this_thread::sleep_for (std::chrono::microseconds (10));
        EXPECT_GE (probe.counts().waits, 1);
    }
}

TEST (RealtimeSafetyProbe, CountsOnlyTheProbingThread)
{
    RealtimeSafetyProbe probe;
    std::thread other ([]
    {
        std::mutex m;

        for (int i = 0; i < 1000; ++i)
        {
            const std::lock_guard<std::mutex> lock (m);
            std::vector<int> v (100);
        }
    });
    other.join();

    // The other thread locks 1000 times, but its probe depth is zero, so none of those locks count
    // here.
    EXPECT_EQ (probe.counts().locks, 0);
    EXPECT_LT (probe.counts().allocations, 10);  // only this thread's own std::thread bookkeeping
}
