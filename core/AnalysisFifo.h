#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

/** A single-producer, single-consumer FIFO of N fixed record slots indexed by a juce::AbstractFifo.

    At most N - 1 records are pending. The producer (the audio thread) never waits: a push that finds
    no free slot drops its record. The consumer either takes each record or drains all of them and
    keeps the newest.

    reset() is called by the producer's owner from prepareToPlay while the consumer may be reading on
    the message thread. It therefore never touches the read index: it marks every record pushed so far
    as stale, and the consumer skips the stale ones on its next read. A consumer that keeps history
    derived from the records compares getResetCount() to notice a reset and clear that history.
*/
template <typename T, int N>
class AnalysisFifo
{
public:
    static_assert (N >= 2, "one slot is always kept free");
    static_assert (std::is_trivially_copyable_v<T>, "records are copied whole into their slots");

    AnalysisFifo() = default;

    //==============================================================================
    /** Producer side (audio thread). Copies the record into a free slot, or drops it when none is. */
    void push (const T& record) noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToWrite (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
            return;

        slots[(size_t) (size1 > 0 ? start1 : start2)] = record;
        fifo.finishedWrite (size1 + size2);
        numPushed.store (numPushed.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    /** Producer's owner, from prepareToPlay (audio thread stopped): forgets every pending record. */
    void reset() noexcept
    {
        staleUpTo.store (numPushed.load (std::memory_order_relaxed), std::memory_order_release);
        resetCount.fetch_add (1, std::memory_order_acq_rel);
    }

    //==============================================================================
    /** Consumer side. Copies the oldest pending record into destination; false when none is pending. */
    bool pop (T& destination) noexcept
    {
        skipStale();
        return popOne (&destination);
    }

    /** Consumer side. Pops until empty so that destination ends with the newest record; false (and
        destination untouched) when nothing was pending. */
    bool readLatest (T& destination) noexcept
    {
        skipStale();
        bool gotOne = false;

        while (popOne (&destination))
            gotOne = true;

        return gotOne;
    }

    /** Consumer side. Releases every pending record without copying it. */
    void discardPending() noexcept
    {
        skipStale();

        while (popOne (nullptr)) {}
    }

    /** Consumer side. The number of pending records. */
    int getNumPending() const noexcept
    {
        const auto stale = staleUpTo.load (std::memory_order_acquire);
        const auto pending = fifo.getNumReady();
        const auto staleLeft = stale > numPopped ? (int) (stale - numPopped) : 0;
        return juce::jmax (0, pending - staleLeft);
    }

    /** Any thread. Counts the resets so far; a consumer with derived history compares it between reads. */
    uint32_t getResetCount() const noexcept { return resetCount.load (std::memory_order_acquire); }

    static constexpr int capacity() noexcept { return N - 1; }

private:
    bool popOne (T* destination) noexcept
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (1, start1, size1, start2, size2);

        if (size1 + size2 == 0)
            return false;

        if (destination != nullptr)
            *destination = slots[(size_t) (size1 > 0 ? start1 : start2)];

        fifo.finishedRead (size1 + size2);
        ++numPopped;
        return true;
    }

    // Records are popped in push order and only successful pushes are counted, so the first
    // (staleUpTo - numPopped) pending ones are exactly those pushed before the last reset. reset runs
    // while the producer is stopped, so all of them are published by then.
    void skipStale() noexcept
    {
        const auto stale = staleUpTo.load (std::memory_order_acquire);

        while (numPopped < stale && popOne (nullptr)) {}
    }

    juce::AbstractFifo fifo { N };
    std::array<T, (size_t) N> slots {};

    std::atomic<uint64_t> numPushed { 0 };  // written by the producer only
    std::atomic<uint64_t> staleUpTo { 0 };  // written by reset, on the producer's side
    std::atomic<uint32_t> resetCount { 0 };
    uint64_t numPopped = 0;                 // consumer only
};
