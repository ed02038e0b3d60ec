#include "core/SpectrumAnalyser.h"

#include <cmath>
#include <limits>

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
        // Only an overflowing transform gives NaN here (a NaN bin, or infinite bins subtracted in
        // a band's mean): it reads as loud as the ceiling, as the infinite bins themselves do.
        if (std::isnan (power))
            return ceilingDb;

        // The floor reads exactly -120 for silence.
        if (! (power > 1.0e-12f))
            return SpectrumAnalyser::floorDb;

        // 10 log10 (p) as a multiple of log2 (p), which the maths library computes in half the time;
        // the two differ by a few in 1e7 of the level (about 1e-5 dB at -120 dB).
        constexpr auto decibelsPerOctave = 3.0102999566398120f;  // 10 log10 (2)
        return juce::jlimit (SpectrumAnalyser::floorDb, ceilingDb, decibelsPerOctave * std::log2 (power));
    }

    /** cumulative[k] = the integral from bin 0 to bin k of the straight line through the powers,
        for k = 0 .. half (half a multiple of 4). Four quarters are summed side by side and then
        joined, since one running sum would wait on each addition in turn. */
    void accumulateBinPowers (const float* power, double* cumulative, int half) noexcept
    {
        const auto quarter = half / 4;
        std::array<double, 4> sums {};
        cumulative[0] = 0.0;

        for (int k = 0; k < quarter; ++k)
        {
            for (int q = 0; q < 4; ++q)
            {
                const auto bin = q * quarter + k;
                sums[(size_t) q] += 0.5 * ((double) power[bin] + (double) power[bin + 1]);
                cumulative[bin + 1] = sums[(size_t) q];
            }
        }

        for (int q = 1; q < 4; ++q)
        {
            const auto offset = cumulative[q * quarter];

            for (int k = q * quarter + 1; k <= (q + 1) * quarter; ++k)
                cumulative[k] += offset;
        }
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
        ffts[index] = std::make_unique<FftEngine> (order);
        windows[index] = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) (1 << order),
                                                                                juce::dsp::WindowingFunction<float>::hann,
                                                                                true);
    }

    const auto topFrequency = getMaxFrequency();
    halfSpacing = std::log2 (topFrequency / lowestFrequency) * 0.5f / (float) (numPoints - 1);

    for (int i = 0; i < numPoints; ++i)
    {
        pointFrequencies[(size_t) i] = pointFrequency (topFrequency, i);
        tiltOctaves[(size_t) i] = std::log2 (pointFrequencies[(size_t) i] / 1000.0f);
    }

    displayBands.invalidate();
    captureBands.invalidate();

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

    // In runs that end at a hop or at the ring's end, so the copy is a plain loop.
    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min ({ numSamples - done, hopSize - samplesSinceHop, size - writeIndex });
        const auto* source = samples + done;
        auto* destination = inputRing.data() + writeIndex;

        // A NaN or Inf from a broken upstream plug-in would stay in the curves for good.
        for (int i = 0; i < count; ++i)
            destination[i] = std::isfinite (source[i]) ? source[i] : 0.0f;

        done += count;
        writeIndex += count;
        samplesSinceHop += count;

        if (writeIndex == size)
            writeIndex = 0;

        if (samplesSinceHop >= hopSize)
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

    // Oldest first: the ring from the write position to its end, then its start.
    const auto ring = inputRing.begin();
    std::copy (ring + writeIndex, ring + n, fftBuffer.begin());
    std::copy (ring, ring + writeIndex, fftBuffer.begin() + (n - writeIndex));

    currentWindow->multiplyWithWindowingTable (fftBuffer.data(), (size_t) n);

    // With the normalised window, a unit sine centred on a bin gives that bin a power of 1 (0 dB).
    currentFft->computeBinPowers (fftBuffer.data(), binPower.data(), 2.0f / (float) n);

    accumulateBinPowers (binPower.data(), cumulativePower.data(), n / 2);
}

SpectrumAnalyser::Ballistics SpectrumAnalyser::computeBallistics (int speedPreset) const noexcept
{
    const auto& preset = speedPresets[juce::jlimit (0, 2, speedPreset)];
    const auto hopTime = (float) hopSize / (float) getSampleRate();

    return { 1.0f - std::exp (-hopTime / preset.attackSeconds),
             1.0f - std::exp (-hopTime / preset.releaseSeconds),
             hopTime * peakDecayDbPerSecond };
}

void SpectrumAnalyser::computeLevels (SpectrumBandTable& bands, float smoothingOctaves) noexcept
{
    const auto n = fftSize.load (std::memory_order_relaxed);

    if (! bands.isBuiltFor (n, smoothingOctaves))
        bands.build (pointFrequencies.data(), numPoints, getSampleRate(), n, halfSpacing, smoothingOctaves);

    bands.computeBandPowers (binPower.data(), cumulativePower.data(), bandPowers.data());

    for (size_t i = 0; i < (size_t) numPoints; ++i)
        levelsDb[i] = powerToDb (bandPowers[i]);
}

void SpectrumAnalyser::processFrame() noexcept
{
    computeBinPowers();

    const auto smoothingOctaves = smoothing.load();
    const auto slopeDbPerOctave = slope.load();
    const auto holdPeaks = peakHold.load();
    const auto ballistics = computeBallistics (speed.load());
    const auto tiltOn = ! juce::exactlyEqual (slopeDbPerOctave, 0.0f);

    computeLevels (displayBands, smoothingOctaves);

    // Without the hold an infinite fall puts the peak on the curve; without the tilt a zero slope
    // adds zero.
    const auto peakFall = holdPeaks ? ballistics.peakFallDb : std::numeric_limits<float>::infinity();
    const auto tiltSlope = tiltOn ? slopeDbPerOctave : 0.0f;

    // Every value is computed and then selected, with no branch, so the loop runs four points at a
    // time.
    for (size_t i = 0; i < (size_t) numPoints; ++i)
    {
        const auto level = levelsDb[i];
        const auto previous = smoothedDb[i];
        const auto rate = level > previous ? ballistics.attack : ballistics.release;
        const auto smoothed = previous + rate * (level - previous);

        // A peak above the curve falls by the decay but never below the curve.
        const auto peak = peakDb[i];
        const auto fallen = std::max (peak - peakFall, smoothed);
        const auto newPeak = smoothed < peak ? fallen : smoothed;

        smoothedDb[i] = smoothed;
        peakDb[i] = newPeak;

        const auto tilt = tiltSlope * tiltOctaves[i];
        frame.smoothedDb[i] = smoothed + tilt;
        frame.peakDb[i] = newPeak + tilt;
        frame.unslopedDb[i] = smoothed;
    }

    frame.numPoints = numPoints;
    frameFifo.push (frame);

    if (captureEnabled.load())
        publishCaptureFrame();
}

void SpectrumAnalyser::publishCaptureFrame() noexcept
{
    // At the display's default smoothing, 1/6 octave, the display's levels are the capture's.
    if (! displayBands.isBuiltFor (fftSize.load (std::memory_order_relaxed), captureSmoothingOctaves))
        computeLevels (captureBands, captureSmoothingOctaves);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto level = levelsDb[(size_t) i];
        captureFrame.smoothedDb[i] = level;
        captureFrame.peakDb[i] = level;
        captureFrame.unslopedDb[i] = level;
    }

    captureFrame.numPoints = numPoints;
    captureFifo.push (captureFrame);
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
