#include "core/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // K-weighting after ITU-R BS.1770: the products pi * f0 are kept as single constants so that the
    // bilinear design below reproduces the standard's 48 kHz coefficients and follows any other rate.
    constexpr double shelfPiF0 = 5284.078578647624;        // f0 = 1681.974450955532 Hz
    constexpr double shelfGainExponent = 0.1999921926985;  // Vh = 10^g, a gain of 3.99984385397 dB
    constexpr double shelfVbExponent = 0.499666774155;     // Vb = Vh^e
    constexpr double shelfQ = 0.7071752369554193;
    constexpr double highPassPiF0 = 119.80611514566837;    // f0 = 38.13547087613982 Hz
    constexpr double highPassQ = 0.5003270373253953;

    constexpr double energyFloor = 1.0e-10;                // at or below: no loudness
    constexpr double loudnessOffsetDb = -0.691;            // makes a 997 Hz sine at -20 dBFS read -20 LUFS
    constexpr float integratedGateLu = -10.0f;
    constexpr float rangeGateLu = -20.0f;
    constexpr float rangeLowPercentile = 0.10f;
    constexpr float rangeHighPercentile = 0.95f;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    Coefficients makeCoefficients (double b0, double b1, double b2, double a1, double a2)
    {
        return Coefficients ((float) b0, (float) b1, (float) b2, 1.0f, (float) a1, (float) a2);
    }

    Coefficients designShelf (double sampleRate)
    {
        const auto k = std::tan (shelfPiF0 / sampleRate);
        const auto vh = std::pow (10.0, shelfGainExponent);
        const auto vb = std::pow (vh, shelfVbExponent);
        const auto a0 = 1.0 + k / shelfQ + k * k;

        return makeCoefficients ((vh + vb * k / shelfQ + k * k) / a0,
                                 2.0 * (k * k - vh) / a0,
                                 (vh - vb * k / shelfQ + k * k) / a0,
                                 2.0 * (k * k - 1.0) / a0,
                                 (1.0 - k / shelfQ + k * k) / a0);
    }

    Coefficients designHighPass (double sampleRate)
    {
        const auto k = std::tan (highPassPiF0 / sampleRate);
        const auto a0 = 1.0 + k / highPassQ + k * k;

        // The numerator stays (1, -2, 1), undivided, as in the standard's published coefficients.
        return makeCoefficients (1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / highPassQ + k * k) / a0);
    }

    float energyToLufs (double meanSquare) noexcept
    {
        if (! (meanSquare > energyFloor))
            return LoudnessMeter::silenceLufs;

        return (float) (10.0 * std::log10 (meanSquare) + loudnessOffsetDb);
    }

    void addToRing (float* ring, int size, int& writeIndex, int& count, float value) noexcept
    {
        ring[writeIndex] = value;
        writeIndex = (writeIndex + 1) % size;
        count = std::min (count + 1, size);
    }
}

//==============================================================================
LoudnessMeter::LoudnessMeter()
{
    // Reserved here rather than in prepare: prepare runs on a host thread while the message thread
    // may be filling these lists, and a pull must never allocate.
    gatedValues.reserve ((size_t) historySize);
    relativeGatedValues.reserve ((size_t) historySize);
}

void LoudnessMeter::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::max (0, newNumChannels);

    // Truncated, so 44.1 kHz gives 4410; a rate below 10 Hz (or not a number) gives 0 and no block
    // ever ends.
    const auto samplesPer100Ms = newSampleRate * 100.0 / 1000.0;
    blockSamples = samplesPer100Ms >= 1.0 && samplesPer100Ms < (double) std::numeric_limits<int>::max()
                       ? (int) samplesPer100Ms
                       : 0;

    weighting.resize ((size_t) numChannels);
    channelEnergy.assign ((size_t) numChannels, 0.0f);

    updateKWeighting();
    reset();
}

LoudnessMeter::KWeighting LoudnessMeter::designKWeighting (double rate)
{
    return { designShelf (rate), designHighPass (rate) };
}

void LoudnessMeter::updateKWeighting()
{
    const auto design = designKWeighting (sampleRate);

    // Every channel gets its own copy of the coefficients and its own state, at rest.
    for (auto& channel : weighting)
        channel = { Biquad::fromCoefficients (design.shelf), Biquad::fromCoefficients (design.highPass) };
}

void LoudnessMeter::reset() noexcept
{
    for (auto& channel : weighting)
    {
        channel.shelf.reset();
        channel.highPass.reset();
    }

    std::fill (channelEnergy.begin(), channelEnergy.end(), 0.0f);
    std::fill (std::begin (blockRing), std::end (blockRing), 0.0);
    ringIndex = 0;
    ringCount = 0;
    blockSampleCount = 0;

    // The message thread may be reading right now: the FIFO marks what is pending as stale and bumps
    // its reset count, and the next pull clears the history that the old readings built.
    readingFifo.reset();
}

//==============================================================================
void LoudnessMeter::process (const juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer, 0, buffer.getNumSamples());
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (blockSamples <= 0)
        return;

    const auto channels = juce::jmin (numChannels, (int) weighting.size(), buffer.getNumChannels());
    numSamples = juce::jmin (numSamples, buffer.getNumSamples() - startSample);

    // Runs end at block boundaries, so a block closes at the same sample however the host cuts
    // its audio, and each channel's filters and energy see the same operations in the same order.
    for (int done = 0; done < numSamples;)
    {
        const auto run = std::min (numSamples - done, blockSamples - blockSampleCount);
        processRun (buffer, channels, startSample + done, run);
        done += run;
        blockSampleCount += run;

        if (blockSampleCount >= blockSamples)
        {
            blockSampleCount = 0;
            finishBlock();
        }
    }
}

void LoudnessMeter::processRun (const juce::AudioBuffer<float>& buffer, int channels, int startSample, int numSamples) noexcept
{
    // Two channels per pass: their filter chains do not depend on each other, so the processor
    // overlaps them where one alone would wait on its own feedback.
    int c = 0;

    for (; c + 1 < channels; c += 2)
        weightChannels<2> (buffer, c, startSample, numSamples);

    if (c < channels)
        weightChannels<1> (buffer, c, startSample, numSamples);
}

template <size_t numLanes>
void LoudnessMeter::weightChannels (const juce::AudioBuffer<float>& buffer, int firstChannel, int startSample, int numSamples) noexcept
{
    const float* input[numLanes];
    ChannelWeighting filters[numLanes];
    float energy[numLanes];

    // Local copies, which the compiler keeps in registers through the loop.
    for (size_t k = 0; k < numLanes; ++k)
    {
        input[k] = buffer.getReadPointer (firstChannel + (int) k, startSample);
        filters[k] = weighting[(size_t) firstChannel + k];
        energy[k] = channelEnergy[(size_t) firstChannel + k];
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (size_t k = 0; k < numLanes; ++k)
        {
            // A NaN or Inf from a broken upstream plug-in counts as silence; in the filters' state it
            // would stay for good.
            const auto x = std::isfinite (input[k][i]) ? input[k][i] : 0.0f;
            const auto y = filters[k].highPass.process (filters[k].shelf.process (x));
            energy[k] += y * y;
        }
    }

    for (size_t k = 0; k < numLanes; ++k)
    {
        weighting[(size_t) firstChannel + k] = filters[k];
        channelEnergy[(size_t) firstChannel + k] = energy[k];
    }
}

void LoudnessMeter::finishBlock() noexcept
{
    double sum = 0.0;

    for (size_t c = 0; c < channelEnergy.size(); ++c)
    {
        // Finite samples of absurd size can still overflow a filter or the energy; such a block
        // counts as silence for that channel and its filters start clean.
        if (! std::isfinite (channelEnergy[c]))
        {
            weighting[c].shelf.reset();
            weighting[c].highPass.reset();
            channelEnergy[c] = 0.0f;
        }

        sum += (double) channelEnergy[c];
        channelEnergy[c] = 0.0f;
    }

    blockRing[ringIndex] = sum;
    ringIndex = (ringIndex + 1) % momentarySize;
    ringCount = std::min (ringCount + 1, momentarySize);

    auto momentary = silenceLufs;

    if (ringCount == momentarySize)
    {
        double windowEnergy = 0.0;

        for (auto blockEnergy : blockRing)
            windowEnergy += blockEnergy;

        momentary = energyToLufs (windowEnergy / (momentarySize * (double) blockSamples));
    }

    LoudnessReading reading;
    reading.momentaryLufs = momentary;
    reading.meanSquare = (float) (sum / blockSamples);
    readingFifo.push (reading);

    if (ringCount == momentarySize && captureEnabled.load())
        momentaryFifo.push (momentary);
}

//==============================================================================
bool LoudnessMeter::pullReadings (LoudnessReading& out) noexcept
{
    bool poppedAny = false;
    auto lastMomentary = silenceLufs;
    LoudnessReading reading;

    for (;;)
    {
        const auto resets = readingFifo.getResetCount();

        if (resets != seenResetCount)
        {
            clearHistory();
            seenResetCount = resets;
            lastMomentary = silenceLufs;
        }

        if (! readingFifo.pop (reading))
            break;

        poppedAny = true;

        // A reset that lands during the pop may leave this reading from before it: drop it, and the
        // next turn clears the history.
        if (readingFifo.getResetCount() != resets)
            continue;

        if (addReading (reading))
            lastMomentary = reading.momentaryLufs;
    }

    if (! poppedAny)
        return false;

    out.momentaryLufs = lastMomentary;
    out.shortTermLufs = getShortTermLufs();
    out.integratedLufs = getIntegratedLufs();
    out.loudnessRange = getLoudnessRange();
    return true;
}

bool LoudnessMeter::addReading (const LoudnessReading& reading) noexcept
{
    addToRing (shortTermBlocks, shortTermSize, shortTermBlockIndex, shortTermBlockCount, reading.meanSquare);

    // The start-up readings of a window that is not yet full never enter the histories.
    if (reading.momentaryLufs <= silenceLufs && momentaryCount == 0 && shortTermBlockCount < momentarySize)
        return false;

    addToRing (momentaryHistory, historySize, momentaryWriteIndex, momentaryCount, reading.momentaryLufs);
    addToRing (shortTermHistory, historySize, shortTermWriteIndex, shortTermCount, getShortTermLufs());
    return true;
}

void LoudnessMeter::clearHistory() noexcept
{
    std::fill (std::begin (momentaryHistory), std::end (momentaryHistory), 0.0f);
    std::fill (std::begin (shortTermHistory), std::end (shortTermHistory), 0.0f);
    std::fill (std::begin (shortTermBlocks), std::end (shortTermBlocks), 0.0f);
    momentaryWriteIndex = momentaryCount = 0;
    shortTermWriteIndex = shortTermCount = 0;
    shortTermBlockIndex = shortTermBlockCount = 0;
    gatedValues.clear();
    relativeGatedValues.clear();
}

//==============================================================================
float LoudnessMeter::getShortTermLufs() const noexcept
{
    if (shortTermBlockCount == 0)
        return silenceLufs;

    double sum = 0.0;

    for (int i = 0; i < shortTermBlockCount; ++i)
        sum += (double) shortTermBlocks[i];

    const auto mean = sum / shortTermBlockCount;
    return mean < energyFloor ? silenceLufs : (float) (10.0 * std::log10 (mean) + loudnessOffsetDb);
}

float LoudnessMeter::getIntegratedLufs() noexcept
{
    if (momentaryCount == 0)
        return silenceLufs;

    gateHistory (momentaryHistory, momentaryWriteIndex, momentaryCount, integratedGateLu);

    if (relativeGatedValues.empty())
        return silenceLufs;

    float sum = 0.0f;

    for (auto value : relativeGatedValues)
        sum += std::pow (10.0f, value / 10.0f);

    return 10.0f * std::log10 (sum / (float) relativeGatedValues.size());
}

float LoudnessMeter::getLoudnessRange() noexcept
{
    if (shortTermCount < minRangeValues)
        return 0.0f;

    gateHistory (shortTermHistory, shortTermWriteIndex, shortTermCount, rangeGateLu);

    const auto m = (int) relativeGatedValues.size();

    if (m < 2)
        return 0.0f;

    std::sort (relativeGatedValues.begin(), relativeGatedValues.end());

    const auto percentile = [this, m] (float fraction)
    {
        const auto position = fraction * (float) (m - 1);
        const auto k = (int) std::floor (position);
        const auto f = position - (float) k;
        return (1.0f - f) * relativeGatedValues[(size_t) k] + f * relativeGatedValues[(size_t) std::min (k + 1, m - 1)];
    };

    return std::max (0.0f, percentile (rangeHighPercentile) - percentile (rangeLowPercentile));
}

// Two-stage gating: the absolute gate keeps values above -70 LUFS into gatedValues, the relative gate
// (relativeGateLu below their power mean) keeps the survivors into relativeGatedValues.
void LoudnessMeter::gateHistory (const float* history, int writeIndex, int count, float relativeGateLu) noexcept
{
    gatedValues.clear();
    relativeGatedValues.clear();

    const auto oldest = count == historySize ? writeIndex : 0;

    for (int i = 0; i < count; ++i)
    {
        const auto value = history[(oldest + i) % historySize];

        if (value > silenceLufs)
            gatedValues.push_back (value);
    }

    if (gatedValues.empty())
        return;

    float sum = 0.0f;

    for (auto value : gatedValues)
        sum += std::pow (10.0f, value / 10.0f);

    const auto gate = 10.0f * std::log10 (sum / (float) gatedValues.size()) + relativeGateLu;

    for (auto value : gatedValues)
        if (value > gate)
            relativeGatedValues.push_back (value);
}
