#pragma once

#include <algorithm>
#include <iterator>

/** The ways a host may cut a stream into blocks: a whole segment at once, sample by sample, or in
    uneven pieces. Pieces never cross a segment boundary and the consumer drains only at segment
    ends, so an analyser whose output ignores the cut publishes the very same records each way. */
enum class Cut
{
    wholeSegment,
    sampleBySample,
    uneven
};

constexpr Cut allCuts[] { Cut::wholeSegment, Cut::sampleBySample, Cut::uneven };

inline const char* cutName (Cut cut)
{
    switch (cut)
    {
        case Cut::wholeSegment:   return "whole segment";
        case Cut::sampleBySample: return "sample by sample";
        case Cut::uneven:         return "uneven pieces";
    }

    return "?";
}

/** Calls process (start, numSamples) over [0, totalSamples) cut as asked, and drain() after each
    segment of segmentLength samples (the last may be shorter). */
template <typename Process, typename Drain>
void feedInCuts (int totalSamples, int segmentLength, Cut cut, Process&& process, Drain&& drain)
{
    // Odd sizes, some longer than a ring or a stretch, so pieces straddle every wrap point.
    static constexpr int unevenSizes[] { 1, 7, 333, 64, 1000, 2, 511, 13, 4097, 3 };
    size_t nextSize = 0;

    for (int segmentStart = 0; segmentStart < totalSamples; segmentStart += segmentLength)
    {
        const auto segmentEnd = std::min (totalSamples, segmentStart + segmentLength);

        for (int start = segmentStart; start < segmentEnd;)
        {
            int size = segmentEnd - start;

            if (cut == Cut::sampleBySample)
                size = 1;
            else if (cut == Cut::uneven)
                size = std::min (size, unevenSizes[nextSize++ % std::size (unevenSizes)]);

            process (start, size);
            start += size;
        }

        drain();
    }
}
