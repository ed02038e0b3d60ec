#include "core/BandWidthAnalyser.h"

#include "core/Biquad.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float levelFloor = 1.0e-8f;
    constexpr float widthLimitDb = 80.0f;      // side silent: +80; mid silent: -80
    constexpr float truePeakFloorDb = -80.0f;
    constexpr int lookBehind = BandWidthAnalyser::historyLength - 1;

    float finiteOrSilence (float sample) noexcept
    {
        return std::isfinite (sample) ? sample : 0.0f;
    }

    bool isNonZero (float tap) noexcept { return tap > 0.0f || tap < 0.0f; }

    // One phase over the window h0..h7, summed in the order of the taps. A zero tap only adds a
    // zero, which can change no more than the sign of a zero sum, and the peak takes magnitudes.
    template <int phase>
    forcedinline float interpolate (const float* window) noexcept
    {
        float sum = 0.0f;

        for (int k = 0; k < BandWidthAnalyser::historyLength; ++k)
            if (isNonZero (BandWidthAnalyser::interpolationTaps[phase][k]))
                sum += BandWidthAnalyser::interpolationTaps[phase][k] * window[k];

        return sum;
    }

    forcedinline float interpolatedPeak (const float* window) noexcept
    {
        static_assert (BandWidthAnalyser::numPhases == 4);
        return std::max (std::max (std::abs (interpolate<0> (window)), std::abs (interpolate<1> (window))),
                         std::max (std::abs (interpolate<2> (window)), std::abs (interpolate<3> (window))));
    }

    // The maximum in lanes, which the compiler vectorises; exact in any order, as none is NaN.
    float largest (const float* values, int numValues, float start) noexcept
    {
        constexpr int numLanes = 8;
        float lanes[numLanes];
        std::fill (std::begin (lanes), std::end (lanes), start);
        int i = 0;

        for (; i + numLanes <= numValues; i += numLanes)
            for (int k = 0; k < numLanes; ++k)
                lanes[k] = std::max (lanes[k], values[i + k]);

        for (; i < numValues; ++i)
            lanes[0] = std::max (lanes[0], values[i]);

        return *std::max_element (std::begin (lanes), std::end (lanes));
    }

    float toDb (float ratio) noexcept
    {
        return 20.0f * std::log10 (ratio);
    }
}

//==============================================================================
void BandWidthAnalyser::prepare (double sampleRate)
{
    coefficients = {};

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

        // The same design for mid and side: its coefficients go into the band's lane.
        const auto design = Biquad::fromCoefficients (*juce::dsp::IIR::Coefficients<float>::makeBandPass (sampleRate, centre, q));
        coefficients.b0[j] = design.b0;
        coefficients.b1[j] = design.b1;
        coefficients.b2[j] = design.b2;
        coefficients.a1[j] = design.a1;
        coefficients.a2[j] = design.a2;
    }

    reset();
}

void BandWidthAnalyser::reset() noexcept
{
    states = {};
    std::fill (leftInput.begin(), leftInput.begin() + lookBehind, 0.0f);
    std::fill (rightInput.begin(), rightInput.begin() + lookBehind, 0.0f);
    clearStretch();
    resultFifo.reset();
}

void BandWidthAnalyser::clearStretch() noexcept
{
    sums = {};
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

    // Pieces end where a stretch ends, so a reading covers the same samples however the host
    // cuts its audio.
    for (int done = 0; done < numSamples;)
    {
        const auto piece = std::min (numSamples - done, stretchLength - blockCount);
        takeInput (left + done, right + done, piece);
        processBands (piece);
        processTruePeak (piece);
        processMono (piece);
        keepHistory (piece);
        done += piece;

        if ((blockCount += piece) >= stretchLength)
            computeReading();
    }
}

void BandWidthAnalyser::takeInput (const float* left, const float* right, int numSamples) noexcept
{
    auto* l = leftInput.data() + lookBehind;
    auto* r = rightInput.data() + lookBehind;

    for (int i = 0; i < numSamples; ++i)
    {
        l[i] = finiteOrSilence (left[i]);
        r[i] = finiteOrSilence (right[i]);
        midInput[(size_t) i] = (l[i] + r[i]) * 0.5f;
        sideInput[(size_t) i] = (l[i] - r[i]) * 0.5f;
    }
}

void BandWidthAnalyser::keepHistory (int numSamples) noexcept
{
    // The piece's last samples move to the front, as the next piece's interpolation history.
    const auto end = (size_t) (lookBehind + numSamples);
    std::copy (leftInput.begin() + (std::ptrdiff_t) (end - lookBehind), leftInput.begin() + (std::ptrdiff_t) end, leftInput.begin());
    std::copy (rightInput.begin() + (std::ptrdiff_t) (end - lookBehind), rightInput.begin() + (std::ptrdiff_t) end, rightInput.begin());
}

void BandWidthAnalyser::processBands (int numSamples) noexcept
{
    // Overflowing filters are rare: the piece runs again one band at a time only when one did.
    if (! processBandsInLanes (numSamples))
        processBandsOneByOne (numSamples);
}

bool BandWidthAnalyser::processBandsInLanes (int numSamples) noexcept
{
    // Local copies, which the compiler keeps in registers; they are stored back only when every
    // output stayed finite.
    const auto c = coefficients;
    auto state = states;
    auto sum = sums;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto mid = midInput[(size_t) i];
        const auto side = sideInput[(size_t) i];

        for (size_t k = 0; k < (size_t) numLanes; ++k)
        {
            const auto m = Biquad::step (mid, c.b0[k], c.b1[k], c.b2[k], c.a1[k], c.a2[k], state.mid1[k], state.mid2[k]);
            const auto s = Biquad::step (side, c.b0[k], c.b1[k], c.b2[k], c.a1[k], c.a2[k], state.side1[k], state.side2[k]);

            sum.add (k, m, s);
        }
    }

    // A non-finite output leaves its square's sum non-finite for good. The sum can also overflow
    // from finite outputs, which the pass one band at a time then sums the same way.
    for (size_t k = 0; k < (size_t) numLanes; ++k)
        if (! (std::isfinite (sum.midSquared[k]) && std::isfinite (sum.sideSquared[k])))
            return false;

    states = state;
    sums = sum;
    return true;
}

void BandWidthAnalyser::processBandsOneByOne (int numSamples) noexcept
{
    const auto& c = coefficients;

    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t j = 0; j < (size_t) numBands; ++j)
        {
            if (! bandActive[j])
                continue;

            auto m = Biquad::step (midInput[(size_t) i], c.b0[j], c.b1[j], c.b2[j], c.a1[j], c.a2[j], states.mid1[j], states.mid2[j]);
            auto s = Biquad::step (sideInput[(size_t) i], c.b0[j], c.b1[j], c.b2[j], c.a1[j], c.a2[j], states.side1[j], states.side2[j]);

            // Absurdly loud input can overflow a filter, whose state would then stay NaN for good.
            if (! (std::isfinite (m) && std::isfinite (s)))
            {
                states.mid1[j] = states.mid2[j] = states.side1[j] = states.side2[j] = 0.0f;
                m = 0.0f;
                s = 0.0f;
            }

            sums.add (j, m, s);
        }
    }
}

void BandWidthAnalyser::processTruePeak (int numSamples) noexcept
{
    // The window of sample i is h0..h7 = input[i .. i + 7]: the samples' peaks are independent of
    // each other, which lets the compiler vectorise the loop.
    const auto* l = leftInput.data();
    const auto* r = rightInput.data();
    auto* peaks = peakInput.data();

    for (int i = 0; i < numSamples; ++i)
        peaks[i] = std::max (interpolatedPeak (l + i), interpolatedPeak (r + i));

    truePeak = largest (peaks, numSamples, truePeak);
}

void BandWidthAnalyser::processMono (int numSamples) noexcept
{
    auto* magnitudes = peakInput.data();

    for (int i = 0; i < numSamples; ++i)
        magnitudes[i] = std::abs (midInput[(size_t) i]);

    samplePeak = largest (magnitudes, numSamples, samplePeak);

    // A float sum in sample order, as the crest factor has always been summed.
    auto sumSquared = sumMonoSquared;

    for (int i = 0; i < numSamples; ++i)
        sumSquared += midInput[(size_t) i] * midInput[(size_t) i];

    sumMonoSquared = sumSquared;
    crestCount += numSamples;
}

void BandWidthAnalyser::computeReading() noexcept
{
    const auto n = (float) blockCount;
    BandWidthReading reading;

    for (size_t j = 0; j < (size_t) numBands; ++j)
    {
        const auto midRms = std::sqrt (sums.midSquared[j] / n);
        const auto sideRms = std::sqrt (sums.sideSquared[j] / n);

        // A difference of logarithms: the ratio itself could overflow for absurdly loud input.
        auto width = -widthLimitDb;

        if (midRms > levelFloor)
            width = sideRms <= levelFloor ? widthLimitDb : toDb (midRms) - toDb (sideRms);

        // Two roots rather than the root of the product, which overflows for very loud input.
        const auto d = std::sqrt (sums.rr[j]) * std::sqrt (sums.ll[j]);
        const auto c = d > levelFloor ? sums.lr[j] / d : 0.0f;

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
