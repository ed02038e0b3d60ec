#include "core/BandWidthAnalyser.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr float levelFloor = 1.0e-8f;
    constexpr float widthLimitDb = 80.0f;      // side silent: +80; mid silent: -80
    constexpr float truePeakFloorDb = -80.0f;

    float finiteOrSilence (float sample) noexcept
    {
        return std::isfinite (sample) ? sample : 0.0f;
    }

    void shiftIn (std::array<float, BandWidthAnalyser::historyLength>& history, float sample) noexcept
    {
        std::copy (history.begin() + 1, history.end(), history.begin());
        history.back() = sample;
    }

    float applyTaps (const float (&taps)[BandWidthAnalyser::historyLength],
                     const std::array<float, BandWidthAnalyser::historyLength>& history) noexcept
    {
        float sum = 0.0f;

        for (size_t k = 0; k < history.size(); ++k)
            sum += taps[k] * history[k];

        return sum;
    }

    float toDb (float ratio) noexcept
    {
        return 20.0f * std::log10 (ratio);
    }
}

//==============================================================================
void BandWidthAnalyser::prepare (double sampleRate)
{
    for (size_t j = 0; j < (size_t) numBands; ++j)
    {
        const auto& edges = bandEdges[j];
        const auto centre = std::sqrt (edges.lowHz * edges.highHz);
        const auto q = centre / std::max (1.0f, edges.highHz - edges.lowHz);

        // The design needs the centre below Nyquist; above it the filter is unstable and its
        // readings would run to inf/NaN for good (top bands at rates of about 28 kHz and below).
        bandActive[j] = (double) centre < sampleRate * 0.5;

        if (! bandActive[j])
            continue;

        const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass (sampleRate, centre, q);

        // Each filter owns its coefficient object, so the two never share state.
        *midFilters[j].coefficients = *coefficients;
        *sideFilters[j].coefficients = *coefficients;
    }

    reset();
}

void BandWidthAnalyser::reset() noexcept
{
    for (auto& filter : midFilters)
        filter.reset();

    for (auto& filter : sideFilters)
        filter.reset();

    leftHistory.fill (0.0f);
    rightHistory.fill (0.0f);
    clearStretch();
    resultFifo.reset();
}

void BandWidthAnalyser::clearStretch() noexcept
{
    sumMidSquared.fill (0.0f);
    sumSideSquared.fill (0.0f);
    sumLR.fill (0.0f);
    sumLL.fill (0.0f);
    sumRR.fill (0.0f);
    truePeak = 0.0f;
    samplePeak = 0.0f;
    sumMonoSquared = 0.0f;
    crestCount = 0;
    blockCount = 0;
}

//==============================================================================
void BandWidthAnalyser::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() < 1)
        return;

    const auto* left = buffer.getReadPointer (0);
    process (left, buffer.getNumChannels() >= 2 ? buffer.getReadPointer (1) : left, buffer.getNumSamples());
}

void BandWidthAnalyser::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = finiteOrSilence (left[i]);
        const auto r = finiteOrSilence (right[i]);
        const auto mid = (l + r) * 0.5f;
        const auto side = (l - r) * 0.5f;

        processBands (mid, side);
        processTruePeak (l, r);

        samplePeak = std::max (samplePeak, std::abs (mid));
        sumMonoSquared += mid * mid;
        ++crestCount;

        if (++blockCount >= stretchLength)
            computeReading();
    }
}

void BandWidthAnalyser::processBands (float mid, float side) noexcept
{
    for (size_t j = 0; j < (size_t) numBands; ++j)
    {
        if (! bandActive[j])
            continue;

        auto m = midFilters[j].processSample (mid);
        auto s = sideFilters[j].processSample (side);

        // Absurdly loud input can overflow a filter, whose state would then stay NaN for good.
        if (! (std::isfinite (m) && std::isfinite (s)))
        {
            midFilters[j].reset();
            sideFilters[j].reset();
            m = 0.0f;
            s = 0.0f;
        }

        const auto bandL = m + s;
        const auto bandR = m - s;
        sumMidSquared[j] += m * m;
        sumSideSquared[j] += s * s;
        sumLR[j] += bandL * bandR;
        sumLL[j] += bandL * bandL;
        sumRR[j] += bandR * bandR;
    }
}

void BandWidthAnalyser::processTruePeak (float left, float right) noexcept
{
    shiftIn (leftHistory, left);
    shiftIn (rightHistory, right);

    for (const auto& taps : interpolationTaps)
    {
        const auto yL = std::abs (applyTaps (taps, leftHistory));
        const auto yR = std::abs (applyTaps (taps, rightHistory));
        truePeak = std::max (truePeak, std::max (yL, yR));
    }
}

void BandWidthAnalyser::computeReading() noexcept
{
    const auto n = (float) blockCount;
    BandWidthReading reading;

    for (size_t j = 0; j < (size_t) numBands; ++j)
    {
        const auto midRms = std::sqrt (sumMidSquared[j] / n);
        const auto sideRms = std::sqrt (sumSideSquared[j] / n);

        // A difference of logarithms: the ratio itself could overflow for absurdly loud input.
        auto width = -widthLimitDb;

        if (midRms > levelFloor)
            width = sideRms <= levelFloor ? widthLimitDb : toDb (midRms) - toDb (sideRms);

        // Two roots rather than the root of the product, which overflows for very loud input.
        const auto d = std::sqrt (sumRR[j]) * std::sqrt (sumLL[j]);
        const auto c = d > levelFloor ? sumLR[j] / d : 0.0f;

        // Sums of absurdly loud input may overflow to inf; such a band reads as undefined.
        reading.widthDb[j] = std::isfinite (width) ? width : -widthLimitDb;
        reading.correlation[j] = std::isfinite (c) ? juce::jlimit (-1.0f, 1.0f, c) : 0.0f;
    }

    const auto peak = std::min (truePeak, std::numeric_limits<float>::max());
    reading.truePeakDb = peak > levelFloor ? toDb (peak) : truePeakFloorDb;

    const auto rms = std::sqrt (sumMonoSquared / (float) std::max (crestCount, 1));
    const auto crest = rms > levelFloor && samplePeak > levelFloor ? toDb (samplePeak) - toDb (rms) : 0.0f;
    reading.crestDb = std::isfinite (crest) ? crest : 0.0f;

    resultFifo.push (reading);

    // The filter states and the histories carry on into the next stretch.
    clearStretch();
}
