#pragma once

#include "core/AnalysisRecords.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

/** The records the stereo view reads, made by hand. */
namespace editortest
{

/** A block whose pair i is pair (i / 511): a ramp from 0 to 1 along the block. */
inline LissajousBlock makeBlock (const std::function<std::pair<float, float> (float ramp)>& pair)
{
    LissajousBlock block;

    for (int i = 0; i < LissajousBlock::length; ++i)
    {
        const auto [l, r] = pair ((float) i / (float) (LissajousBlock::length - 1));
        block.left[i] = l;
        block.right[i] = r;
    }

    return block;
}

inline CorrelationReading correlationOf (float c)
{
    CorrelationReading reading;
    reading.correlation = c;
    reading.decorrelation = 1.0f - std::abs (c);
    return reading;
}

inline BandWidthReading bandsOf (std::initializer_list<float> widthsDb, float truePeakDb)
{
    BandWidthReading reading;
    std::copy (widthsDb.begin(), widthsDb.end(), reading.widthDb);
    reading.truePeakDb = truePeakDb;
    return reading;
}

} // namespace editortest
