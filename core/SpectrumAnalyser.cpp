#include "core/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr float lowestFrequency = 20.0f;
    constexpr float highestFrequency = 20000.0f;
    constexpr float captureSmoothingOctaves = 1.0f / 6.0f;

    // A level far above anything a float signal can carry, so an overflowing transform of absurd
    // input still gives the ballistics a finite target and they recover once the input does.
    constexpr float ceilingDb = 400.0f;

    struct SpeedPreset { float attackSeconds, releaseSeconds; };
    constexpr SpeedPreset speedPresets[] { { 0.01f, 0.12f },    // FAST
                                           { 0.02f, 0.30f },    // MED
                                           { 0.05f, 0.90f } };  // SLOW

    float powerToDb (float power) noexcept
    {
        if (std::isnan (power))
            return SpectrumAnalyser::floorDb;

        const auto db = 10.0f * std::log10 (std::max (power, 1.0e-12f));
        return juce::jlimit (SpectrumAnalyser::floorDb, ceilingDb, db);
    }

    float pointFrequency (float topFrequency, int index) noexcept
    {
        const auto t = juce::jlimit (0.0f, 1.0f, (float) index / (float) (SpectrumAnalyser::numPoints - 1));
        return lowestFrequency * std::pow (topFrequency / lowestFrequency, t);
    }
}

//==============================================================================
void SpectrumAnalyser::prepare (double newSampleRate)
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);

    for (int order = minOrder; order <= maxOrder; ++order)
    {
        const auto index = (size_t) (order - minOrder);
        ffts[index] = std::make_unique<juce::dsp::FFT> (order);
        windows[index] = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) (1 << order),
                                                                                juce::dsp::WindowingFunction<float>::hann,
                                                                                true);
    }

    const auto topFrequency = getMaxFrequency();

    for (int i = 0; i < numPoints; ++i)
    {
        const auto f = pointFrequency (topFrequency, i);
        pointFrequencies[(size_t) i] = f;
        tiltOctaves[(size_t) i] = std::log2 (f / 1000.0f);
    }

    displayBands.order = 0;
    captureBands.order = 0;

    requestedOrder.store (maxOrder);
    selectOrder (maxOrder);
    reset();
}

void SpectrumAnalyser::reset() noexcept
{
    inputRing.fill (0.0f);
    writeIndex = 0;
    samplesSinceHop = 0;
    smoothedDb.fill (floorDb);
    peakDb.fill (floorDb);
    frameFifo.reset();
}

void SpectrumAnalyser::setRequestedOrder (int order) noexcept
{
    requestedOrder.store (juce::jlimit (minOrder, maxOrder, order));
}

void SpectrumAnalyser::selectOrder (int order) noexcept
{
    currentOrder = order;
    fftSize.store (1 << order, std::memory_order_relaxed);
    hopSize = (1 << order) / 4;
    currentFft = ffts[(size_t) (order - minOrder)].get();
    currentWindow = windows[(size_t) (order - minOrder)].get();
}

void SpectrumAnalyser::applyRequestedOrder() noexcept
{
    const auto order = juce::jlimit (minOrder, maxOrder, requestedOrder.load());

    if (order == currentOrder || ffts[0] == nullptr)
        return;

    // The curves keep their values so the display glides to the new resolution's levels.
    selectOrder (order);
    inputRing.fill (0.0f);
    writeIndex = 0;
    samplesSinceHop = 0;
}

void SpectrumAnalyser::pushSamples (const float* samples, int numSamples) noexcept
{
    if (currentFft == nullptr)
        return;

    applyRequestedOrder();

    const auto size = fftSize.load (std::memory_order_relaxed);

    // In runs that end at a hop or at the ring's end, so the copy needs no index arithmetic.
    for (int done = 0; done < numSamples;)
    {
        const auto run = std::min ({ numSamples - done, hopSize - samplesSinceHop, size - writeIndex });
        auto* ring = inputRing.data() + writeIndex;

        // A NaN or Inf from a broken upstream plug-in would stay in the curves for good.
        for (int i = 0; i < run; ++i)
            ring[i] = std::isfinite (samples[done + i]) ? samples[done + i] : 0.0f;

        done += run;

        if ((writeIndex += run) == size)
            writeIndex = 0;

        if ((samplesSinceHop += run) >= hopSize)
        {
            samplesSinceHop = 0;
            processFrame();
        }
    }
}

//==============================================================================
void SpectrumAnalyser::computeBinPowers() noexcept
{
    const auto n = fftSize.load (std::memory_order_relaxed);
    const auto half = n / 2;

    // The ring unrolled oldest first: from the write position to the end, then from the start.
    const auto older = (size_t) (n - writeIndex);
    std::copy_n (inputRing.begin() + writeIndex, older, fftBuffer.begin());
    std::copy_n (inputRing.begin(), (size_t) writeIndex, fftBuffer.begin() + (std::ptrdiff_t) older);

    std::fill (fftBuffer.begin() + n, fftBuffer.begin() + 2 * n, 0.0f);

    currentWindow->multiplyWithWindowingTable (fftBuffer.data(), (size_t) n);
    currentFft->performFrequencyOnlyForwardTransform (fftBuffer.data(), false);

    // With the normalised window, a unit sine centred on a bin gives that bin a power of 1 (0 dB).
    const auto scale = 2.0f / (float) n;

    for (int k = 0; k <= half; ++k)
    {
        const auto magnitude = fftBuffer[(size_t) k] * scale;
        binPower[(size_t) k] = magnitude * magnitude;
    }

    cumulativePower[0] = 0.0;

    for (int k = 0; k < half; ++k)
        cumulativePower[(size_t) k + 1] = cumulativePower[(size_t) k]
                                          + 0.5 * ((double) binPower[(size_t) k] + (double) binPower[(size_t) k + 1]);
}

SpectrumAnalyser::Ballistics SpectrumAnalyser::computeBallistics (int speedPreset) const noexcept
{
    const auto& preset = speedPresets[juce::jlimit (0, 2, speedPreset)];
    const auto hopTime = (float) hopSize / (float) getSampleRate();

    return { 1.0f - std::exp (-hopTime / preset.attackSeconds),
             1.0f - std::exp (-hopTime / preset.releaseSeconds),
             hopTime * peakDecayDbPerSecond };
}

void SpectrumAnalyser::processFrame() noexcept
{
    computeBinPowers();

    const auto slopeDbPerOctave = slope.load();
    const auto holdPeaks = peakHold.load();
    const auto ballistics = computeBallistics (speed.load());
    updatePointBands (displayBands, smoothing.load());

    for (int i = 0; i < numPoints; ++i)
    {
        const auto level = powerToDb (getBandPower (displayBands.bands[(size_t) i]));

        auto& smoothed = smoothedDb[(size_t) i];
        smoothed += (level > smoothed ? ballistics.attack : ballistics.release) * (level - smoothed);

        auto& peak = peakDb[(size_t) i];

        if (! holdPeaks || smoothed >= peak)
            peak = smoothed;
        else
            peak = std::max (peak - ballistics.peakFallDb, smoothed);

        const auto tilt = ! juce::exactlyEqual (slopeDbPerOctave, 0.0f) ? slopeDbPerOctave * tiltOctaves[(size_t) i] : 0.0f;
        frame.smoothedDb[i] = smoothed + tilt;
        frame.peakDb[i] = peak + tilt;
        frame.unslopedDb[i] = smoothed;
    }

    frame.numPoints = numPoints;
    frameFifo.push (frame);

    if (captureEnabled.load())
        publishCaptureFrame();
}

void SpectrumAnalyser::publishCaptureFrame() noexcept
{
    updatePointBands (captureBands, captureSmoothingOctaves);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto level = powerToDb (getBandPower (captureBands.bands[(size_t) i]));
        captureFrame.smoothedDb[i] = level;
        captureFrame.peakDb[i] = level;
        captureFrame.unslopedDb[i] = level;
    }

    captureFrame.numPoints = numPoints;
    captureFifo.push (captureFrame);
}

//==============================================================================
void SpectrumAnalyser::updatePointBands (PointBands& plan, float smoothingOctaves) noexcept
{
    // Compared bit for bit, so that a NaN from a damaged setting is worked out once too.
    if (plan.order == currentOrder && std::memcmp (&plan.smoothingOctaves, &smoothingOctaves, sizeof (float)) == 0)
        return;

    const auto topFrequency = getMaxFrequency();
    const auto halfSpacing = std::log2 (topFrequency / lowestFrequency) * 0.5f / (float) (numPoints - 1);

    for (size_t i = 0; i < (size_t) numPoints; ++i)
        plan.bands[i] = findPointBand (pointFrequencies[i], halfSpacing, smoothingOctaves);

    plan.order = currentOrder;
    plan.smoothingOctaves = smoothingOctaves;
}

SpectrumAnalyser::PointBand SpectrumAnalyser::findPointBand (float frequency, float halfSpacingOctaves, float smoothingOctaves) const noexcept
{
    const auto n = fftSize.load (std::memory_order_relaxed);
    const auto half = n / 2;
    const auto binHz = getSampleRate() / (double) n;

    const auto w = smoothingOctaves > 0.0f ? smoothingOctaves * 0.5f : halfSpacingOctaves;
    const auto lo = juce::jlimit (0.0, (double) half, (double) (frequency * std::exp2 (-w)) / binHz);
    const auto hi = juce::jlimit (0.0, (double) half, (double) (frequency * std::exp2 (w)) / binHz);
    PointBand band;

    if (smoothingOctaves > 0.0f || hi - lo < 1.0)
    {
        if (hi - lo < 1.0e-6)
        {
            // A band narrower than a bin: the interpolated power at the point's own frequency.
            const auto x = (double) frequency / binHz;
            band.hi = findBinPosition (x + 0.001);
            band.lo = findBinPosition (x - 0.001);
            band.width = 0.002;
            return band;
        }

        band.lo = findBinPosition (lo);
        band.hi = findBinPosition (hi);
        band.width = hi - lo;
        return band;
    }

    band.picksPeak = true;
    band.first = juce::jlimit (0, half, (int) std::ceil (lo));
    band.last = juce::jlimit (0, half, (int) std::floor (hi));
    return band;
}

float SpectrumAnalyser::getBandPower (const PointBand& band) const noexcept
{
    if (! band.picksPeak)
        return (float) ((interpolateCumulativePower (band.hi) - interpolateCumulativePower (band.lo)) / band.width);

    auto strongest = 0.0f;

    for (int k = band.first; k <= band.last; ++k)
        strongest = std::max (strongest, binPower[(size_t) k]);

    return strongest;
}

SpectrumAnalyser::BinPosition SpectrumAnalyser::findBinPosition (double bin) const noexcept
{
    const auto half = fftSize.load (std::memory_order_relaxed) / 2;
    const auto x = juce::jlimit (0.0, (double) half, bin);
    const auto i = std::min ((int) x, half - 1);
    return { i, x - (double) i };
}

double SpectrumAnalyser::interpolateCumulativePower (BinPosition position) const noexcept
{
    const auto i = (size_t) position.index;
    const auto t = position.fraction;
    const auto p0 = (double) binPower[i];
    const auto p1 = (double) binPower[i + 1];

    return cumulativePower[i] + p0 * t + (p1 - p0) * t * t / 2.0;
}

//==============================================================================
float SpectrumAnalyser::getMaxFrequency() const noexcept
{
    return std::min ((float) getSampleRate() / 2.0f, highestFrequency);
}

float SpectrumAnalyser::getPointFrequency (int index, int count) const noexcept
{
    const auto t = juce::jlimit (0.0f, 1.0f, (float) index / (float) std::max (count - 1, 1));
    return lowestFrequency * std::pow (getMaxFrequency() / lowestFrequency, t);
}

float SpectrumAnalyser::frequencyToPosition (float frequency) const noexcept
{
    return std::log (std::max (frequency, 1.0f) / lowestFrequency) / std::log (getMaxFrequency() / lowestFrequency);
}

float SpectrumAnalyser::positionToFrequency (float position) const noexcept
{
    return lowestFrequency * std::pow (getMaxFrequency() / lowestFrequency, juce::jlimit (0.0f, 1.0f, position));
}

float SpectrumAnalyser::computeCentroid (const SpectrumFrame& source) const noexcept
{
    const auto count = juce::jlimit (0, numPoints, source.numPoints);
    bool anyAudible = false;

    for (int i = 0; i < count; ++i)
        anyAudible = anyAudible || source.unslopedDb[i] > -110.0f;

    if (! anyAudible)
        return 0.0f;

    double sum = 0.0, total = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto weight = std::pow (10.0, (double) source.unslopedDb[i] / 20.0);
        sum += (double) getPointFrequency (i, count) * weight;
        total += weight;
    }

    return total > 1.0e-12 ? (float) (sum / total) : 0.0f;
}
