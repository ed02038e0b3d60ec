#pragma once

#include <algorithm>
#include <cstddef>

/** Counts, on the calling thread only, every heap allocation, mutex or semaphore acquisition and
    blocking wait made while a probe is alive. The test binary interposes the allocator and the
    pthread calls, so this catches what the code under test does through JUCE and the standard
    library too. */
class RealtimeSafetyProbe
{
public:
    struct Counts
    {
        long allocations = 0;
        long deallocations = 0;
        long locks = 0;
        long waits = 0;
        size_t largestAllocation = 0;  // bytes of the largest single allocation counted

        bool isClean() const noexcept { return allocations == 0 && deallocations == 0 && locks == 0 && waits == 0; }

        Counts& operator+= (const Counts& other) noexcept
        {
            allocations += other.allocations;
            deallocations += other.deallocations;
            locks += other.locks;
            waits += other.waits;
            largestAllocation = std::max (largestAllocation, other.largestAllocation);
            return *this;
        }
    };

    RealtimeSafetyProbe();
    ~RealtimeSafetyProbe();

    RealtimeSafetyProbe (const RealtimeSafetyProbe&) = delete;
    RealtimeSafetyProbe& operator= (const RealtimeSafetyProbe&) = delete;

    Counts counts() const noexcept;

    /** True when the allocator hooks are live in this build (they always are; a sanitizer build uses
        the sanitizer's hooks instead of the interposed malloc). */
    static bool canCountMallocs() noexcept;
};
