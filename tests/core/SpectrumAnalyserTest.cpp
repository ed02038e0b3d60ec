/*
 * Checks the SpectrumAnalyser's display frames, capture frames and frequency mapping by feeding
 * synthetic tones, noise and broken samples and reading what comes out. The Fixture prepares an
 * analyser and can switch its FFT order; nextFrame pushes exactly one hop and returns the newest
 * display frame. Frames are read either from readLatestFrame, which gives the newest display
 * frame, or from captureFifo, which keeps every capture frame while captureEnabled is set. A new
 * requested order takes effect only at the next pushSamples call, and prepare resets the order to
 * 12, so tests call these in that order.
 */
#include "core/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Unlike a half-sample offset, sample 0 here is exactly zero; phaseOffset shifts the start by
    // whole samples.
    std::vector<float> sine (double frequency, double sampleRate, int numSamples, double amplitude = 1.0, int phaseOffset = 0)
    {
        std::vector<float> samples ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            samples[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * frequency * (i + phaseOffset) / sampleRate));

        return samples;
    }

    struct Fixture
    {
        // Order 12 is what prepare leaves in place, so only other orders need a request; the
        // zero-length push applies it at once, so getFftSize already reports the new size before
        // the first real block.
        explicit Fixture (double sampleRate = 48000.0, int order = 12)
        {
            analyser.prepare (sampleRate);

            if (order != 12)
            {
                analyser.setRequestedOrder (order);
                analyser.pushSamples (nullptr, 0);
            }
        }

        // Feeds exactly one hop and returns its display frame.
        SpectrumFrame nextFrame (const float* samples)
        {
            // One hop is a quarter of the FFT, e.g. 4096 gives 1024 samples, and each full hop
            // publishes one frame.
            const auto hop = analyser.getFftSize() / 4;
            analyser.pushSamples (samples, hop);
            SpectrumFrame frame;
            // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a
            // function that returns a value.
            EXPECT_TRUE (analyser.readLatestFrame (frame));
            return frame;
        }

        // Compares absolute log ratios, so the distance is measured in octaves rather than hertz;
        // with the strict comparison a tie keeps the lower index.
        int nearestPoint (float frequency) const
        {
            int best = 0;

            for (int i = 1; i < SpectrumAnalyser::numPoints; ++i)
                if (std::abs (std::log (analyser.getPointFrequency (i, 512) / frequency))
                    < std::abs (std::log (analyser.getPointFrequency (best, 512) / frequency)))
                    best = i;

            return best;
        }

        SpectrumAnalyser analyser;
    };
}

//==============================================================================
TEST (SpectrumAnalyser, FrequencyMappingSpansTwentyHertzToTheTop)
{
    struct Case { double sampleRate; float top; };

    // The top is 20 kHz, capped at the Nyquist frequency: 32 kHz gives 16 kHz and 22.05 kHz gives
    // 11.025 kHz.
    for (const auto& c : { Case { 48000.0, 20000.0f }, Case { 44100.0, 20000.0f }, Case { 32000.0, 16000.0f },
                           Case { 22050.0, 11025.0f }, Case { 96000.0, 20000.0f } })
    {
        SpectrumAnalyser analyser;
        analyser.prepare (c.sampleRate);

        EXPECT_FLOAT_EQ (analyser.getMaxFrequency(), c.top);
        EXPECT_NEAR (analyser.getPointFrequency (0, 512), 20.0f, 1e-4f);
        EXPECT_NEAR (analyser.getPointFrequency (511, 512), c.top, c.top * 1e-5f);

        for (int i : { 1, 100, 256, 400, 510 })
        {
            // Points are log-spaced from 20 Hz to the top; at 48 kHz point 256 is 20 *
            // 1000^(256/511), about 636.7 Hz, as checked below.
            const auto expected = 20.0 * std::pow ((double) c.top / 20.0, i / 511.0);
            EXPECT_NEAR (analyser.getPointFrequency (i, 512), expected, expected * 1e-5) << i;
            EXPECT_NEAR (analyser.frequencyToPosition ((float) expected), i / 511.0, 1e-5);
            EXPECT_NEAR (analyser.positionToFrequency ((float) (i / 511.0)), expected, expected * 1e-5);
        }
    }

    SpectrumAnalyser analyser;
    analyser.prepare (48000.0);
    EXPECT_NEAR (analyser.getPointFrequency (256, 512), 636.7f, 0.1f);
    // With a single point, index 0 still maps to 20 Hz, and positions outside 0..1 clamp to the
    // two ends.
    EXPECT_FLOAT_EQ (analyser.getPointFrequency (0, 1), 20.0f);
    EXPECT_FLOAT_EQ (analyser.positionToFrequency (-1.0f), 20.0f);
    EXPECT_FLOAT_EQ (analyser.positionToFrequency (2.0f), 20000.0f);
}

TEST (SpectrumAnalyser, UnitSineOnABinReadsZeroDecibelsWithoutSmoothing)
{
    for (int order : { 10, 11, 12 })
    {
        Fixture f (48000.0, order);
        // No band smoothing, and the fastest ballistics, which settle long before the 800 hops
        // end.
        f.analyser.smoothing = 0.0f;
        f.analyser.speed = 0;

        const auto n = 1 << order;
        const auto binHz = 48000.0 / n;
        // At order 12 a bin is 11.72 Hz, so bin 427 sits at about 5004 Hz; a tone exactly on a bin
        // keeps its energy in the Hann main lobe.
        const auto bin = (int) std::round (5000.0 / binHz);  // a point band several bins wide
        const auto tone = sine (bin * binHz, 48000.0, 200 * n);

        SpectrumFrame frame;
        // 800 hops of n/4 samples use exactly the 200 * n samples of the tone.
        for (int hop = 0; hop < 200 * 4; ++hop)
            frame = f.nextFrame (tone.data() + hop * (n / 4));

        const auto point = f.nearestPoint ((float) (bin * binHz));
        EXPECT_NEAR (frame.unslopedDb[point], 0.0f, 0.01f) << "order " << order;

        float loudest = -200.0f;
        for (int i = 0; i < 512; ++i)
            loudest = std::max (loudest, frame.unslopedDb[i]);

        // The loudest point also reads 0 dB, so no point overshoots the calibrated level.
        EXPECT_NEAR (loudest, 0.0f, 0.01f);
    }
}

TEST (SpectrumAnalyser, OneFramePerQuarterFftWhateverTheBlockSize)
{
    for (int blockSize : { 1, 17, 255, 1023, 1024, 1500, 2048 })
    {
        Fixture f;
        f.analyser.captureEnabled = true;  // the 16-slot capture FIFO counts frames without dropping

        const auto tone = sine (440.0, 48000.0, 20000);
        int frames = 0;
        SpectrumFrame frame;

        for (int start = 0; start < (int) tone.size(); start += blockSize)
        {
            f.analyser.pushSamples (tone.data() + start, std::min (blockSize, (int) tone.size() - start));

            while (f.analyser.captureFifo.pop (frame))
                ++frames;
        }

        // 20000 / 1024 is 19 whole hops, with 544 samples left over; the count matches for every
        // block size, so partial hops carry over between blocks and a 2048-sample block publishes
        // two frames.
        EXPECT_EQ (frames, 20000 / 1024) << "block size " << blockSize;
    }
}

TEST (SpectrumAnalyser, OrderChangeTakesEffectAtTheNextBlockAndPrepareReturnsToTwelve)
{
    Fixture f;
    f.analyser.captureEnabled = true;
    SpectrumFrame frame;
    std::vector<float> silence (4096, 0.0f);

    f.analyser.setRequestedOrder (10);
    EXPECT_EQ (f.analyser.getFftSize(), 4096);  // not before the audio thread's next block
    f.analyser.pushSamples (silence.data(), 0);
    EXPECT_EQ (f.analyser.getFftSize(), 1024);

    // At order 10 a hop is 256 samples, so 1024 samples give four frames.
    f.analyser.pushSamples (silence.data(), 1024);
    int frames = 0;
    while (f.analyser.captureFifo.pop (frame))
        ++frames;
    EXPECT_EQ (frames, 4);

    // Requests are clamped to orders 10..12: 99 becomes 12 and -3 becomes 10.
    f.analyser.setRequestedOrder (99);
    EXPECT_EQ (f.analyser.requestedOrder.load(), 12);
    f.analyser.setRequestedOrder (-3);
    EXPECT_EQ (f.analyser.requestedOrder.load(), 10);

    f.analyser.setRequestedOrder (11);
    // prepare discards the pending request for order 11 and applies 12 at once.
    f.analyser.prepare (48000.0);
    EXPECT_EQ (f.analyser.requestedOrder.load(), 12);
    EXPECT_EQ (f.analyser.getFftSize(), 4096);
}

// After the ring is full of a steady tone the target level is constant, so the distance to it shrinks
// by (1 - coefficient) every frame. Order 10 keeps the transition short enough to see the fast presets.
TEST (SpectrumAnalyser, BallisticsFollowTheTimeConstantsOfEachSpeed)
{
    struct Case { int speed; double attackSeconds, releaseSeconds; };
    constexpr double sampleRate = 48000.0;
    // At order 10 a hop is 256 samples, about 5.33 ms at 48 kHz.
    const double hopSeconds = 256.0 / sampleRate;

    for (const auto& c : { Case { 0, 0.01, 0.12 }, Case { 1, 0.02, 0.30 }, Case { 2, 0.05, 0.90 } })
    {
        for (bool rising : { true, false })
        {
            Fixture f (sampleRate, 10);
            f.analyser.speed = c.speed;
            f.analyser.smoothing = 0.0f;
            f.analyser.peakHold = true;

            // An amplitude of 0.01 is 40 dB below the loud tone, so each transition covers a 40 dB
            // step.
            const auto quiet = sine (3000.0, sampleRate, 400 * 256, 0.01);
            const auto loud = sine (3000.0, sampleRate, 400 * 256, 1.0);
            const auto& before = rising ? quiet : loud;
            const auto& after = rising ? loud : quiet;
            const auto point = f.nearestPoint (3000.0f);

            for (int hop = 0; hop < 400; ++hop)
                f.nextFrame (before.data() + hop * 256);

            std::vector<SpectrumFrame> frames;
            for (int hop = 0; hop < 400; ++hop)
                frames.push_back (f.nextFrame (after.data() + hop * 256));

            const auto target = frames.back().unslopedDb[point];
            // Per-frame coefficient of a one-pole follower; e.g. 10 ms attack gives 1 - exp(-5.33
            // / 10), about 0.41.
            const auto expected = 1.0 - std::exp (-hopSeconds / (rising ? c.attackSeconds : c.releaseSeconds));

            // Frames 5 and 6: the ring holds only the new tone, the distance is still well above float noise.
            const auto d5 = frames[5].unslopedDb[point] - target;
            const auto d6 = frames[6].unslopedDb[point] - target;
            EXPECT_NEAR (1.0 - d6 / d5, expected, 2e-3) << "speed " << c.speed << (rising ? " attack" : " release");

            if (! rising)
            {
                // The peak falls 12 dB/s while it stays above the curve.
                const auto fall = frames[1].peakDb[point] - frames[2].peakDb[point];
                // 12 dB/s over one 5.33 ms hop is a fall of 0.064 dB per frame.
                EXPECT_NEAR (fall, hopSeconds * 12.0, 1e-4);
            }
        }
    }
}

TEST (SpectrumAnalyser, PeakAndSlopeOptionsShapeTheFrame)
{
    Fixture f;
    // With peak hold off and no slope, the peak, smoothed and unsloped curves must be identical.
    f.analyser.peakHold = false;
    f.analyser.slope = 0.0f;
    const auto tone = sine (1000.0, 48000.0, 8 * 1024);
    SpectrumFrame frame;

    for (int hop = 0; hop < 8; ++hop)
        frame = f.nextFrame (tone.data() + hop * 1024);

    for (int i = 0; i < 512; ++i)
    {
        EXPECT_EQ (frame.peakDb[i], frame.smoothedDb[i]);
        EXPECT_EQ (frame.smoothedDb[i], frame.unslopedDb[i]);
    }

    f.analyser.slope = 4.5f;
    frame = f.nextFrame (tone.data());
    // The slope is in dB per octave about 1 kHz and reaches the very next frame: 4.5 dB/oct gives
    // about -25.4 dB at 20 Hz and +19.4 dB at 20 kHz.
    EXPECT_NEAR (frame.smoothedDb[0] - frame.unslopedDb[0], 4.5 * std::log2 (20.0 / 1000.0), 1e-3);
    EXPECT_NEAR (frame.smoothedDb[511] - frame.unslopedDb[511], 4.5 * std::log2 (20000.0 / 1000.0), 1e-3);
}

TEST (SpectrumAnalyser, CaptureFrameIsSixthOctaveMeanWithoutBallistics)
{
    constexpr double sampleRate = 48000.0;
    const double binHz = sampleRate / 4096.0;
    const int bin = 341;  // ~3996 Hz
    const auto tone = sine (bin * binHz, sampleRate, 8 * 4096);

    // The capture frame must come out the same whatever the display smoothing, speed and slope
    // are.
    for (float displaySmoothing : { 0.0f, 1.0f / 6.0f, 1.0f / 3.0f })
    {
        Fixture f;
        f.analyser.speed = 2;
        f.analyser.smoothing = displaySmoothing;
        f.analyser.slope = 3.0f;
        f.analyser.captureEnabled = true;

        for (int hop = 0; hop < 4; ++hop)
            f.nextFrame (tone.data() + hop * 1024);  // fills the ring with the tone

        SpectrumFrame capture;
        // Drops the capture frames from the fill hops, so the pop below returns the frame of the
        // fifth hop.
        f.analyser.captureFifo.discardPending();
        f.nextFrame (tone.data() + 4 * 1024);
        ASSERT_TRUE (f.analyser.captureFifo.pop (capture));
        EXPECT_EQ (capture.numPoints, 512);

        // A bin-centred unit sine under a Hann window puts powers 1/4, 1, 1/4 on three bins; the
        // straight-line power curve through them integrates to 1.5 bins. A 1/6-octave band that holds
        // the whole lobe reads that integral over its width in bins.
        const auto point = f.nearestPoint ((float) (bin * binHz));
        const auto centre = (double) f.analyser.getPointFrequency (point, 512);
        // A 1/6-octave band spans centre * (2^(1/12) - 2^(-1/12)), about 0.116 * centre; near 4
        // kHz that is about 39 bins, so 1.5 bins of power read about -14.2 dB.
        const auto widthBins = centre * (std::pow (2.0, 1.0 / 12.0) - std::pow (2.0, -1.0 / 12.0)) / binHz;
        EXPECT_NEAR (capture.unslopedDb[point], 10.0 * std::log10 (1.5 / widthBins), 0.01);

        for (int i = 0; i < 512; ++i)
        {
            EXPECT_EQ (capture.smoothedDb[i], capture.unslopedDb[i]);
            EXPECT_EQ (capture.peakDb[i], capture.unslopedDb[i]);
            // -120 dB is the floor, and no point of the capture reads below it.
            EXPECT_GE (capture.unslopedDb[i], -120.0f);
        }
    }
}

// The analyser keeps where each point reads the bins; a change of smoothing, FFT order or sample
// rate must reach the very next frames, as if the analyser had run with the new setting throughout.
TEST (SpectrumAnalyser, NewSmoothingOrderAndRateReachTheNextFrames)
{
    // Seeded noise with a slowly varying envelope, so the spectrum changes over time and every
    // fixture sees identical input; the pointer difference gives each sample's index.
    const auto noise = [] (int numSamples)
    {
        juce::Random random (99);
        std::vector<float> samples ((size_t) numSamples);
        for (auto& x : samples)
            x = (random.nextFloat() - 0.5f) * (0.2f + 0.8f * (float) std::abs (std::sin ((double) (&x - samples.data()) * 0.001)));
        return samples;
    } (64 * 1024);

    // Drains the FIFO and keeps only the newest capture frame.
    const auto lastCapture = [] (SpectrumAnalyser& analyser)
    {
        SpectrumFrame capture, newest;
        bool any = false;
        while (analyser.captureFifo.pop (capture)) { newest = capture; any = true; }
        EXPECT_TRUE (any);
        return newest;
    };

    {
        SCOPED_TRACE ("smoothing");
        // FAST ballistics forget the old curve within 60 frames to far below the tolerance.
        Fixture changed, throughout;
        changed.analyser.speed = 0;
        throughout.analyser.speed = 0;
        changed.analyser.smoothing = 1.0f / 12.0f;
        throughout.analyser.smoothing = 1.0f / 3.0f;

        SpectrumFrame a, b;
        for (int hop = 0; hop < 60; ++hop)
        {
            // The switch at hop 10 leaves 50 frames for the old curve to fade.
            if (hop == 10)
                changed.analyser.smoothing = 1.0f / 3.0f;
            a = changed.nextFrame (noise.data() + hop * 1024);
            b = throughout.nextFrame (noise.data() + hop * 1024);
        }

        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (a.unslopedDb[i], b.unslopedDb[i], 0.01) << i;
    }

    {
        SCOPED_TRACE ("order");
        Fixture changed, throughout (48000.0, 10);
        changed.analyser.captureEnabled = true;
        throughout.analyser.captureEnabled = true;
        // 8192 samples at order 12 first; then 1024 samples, one full order-10 ring, so the last
        // frame must match bit for bit an analyser that ran at order 10 throughout.
        changed.analyser.pushSamples (noise.data(), 8192);
        changed.analyser.setRequestedOrder (10);
        changed.analyser.pushSamples (noise.data() + 8192, 1024);
        throughout.analyser.pushSamples (noise.data() + 8192, 1024);

        const auto a = lastCapture (changed.analyser);
        const auto b = lastCapture (throughout.analyser);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (a.unslopedDb[i], b.unslopedDb[i]) << i;
    }

    {
        SCOPED_TRACE ("sample rate");
        Fixture changed (48000.0), throughout (96000.0);
        changed.analyser.captureEnabled = true;
        throughout.analyser.captureEnabled = true;
        changed.analyser.pushSamples (noise.data(), 8192);
        // A new rate comes through prepare; 4096 samples then fill one order-12 ring, and exact
        // equality shows nothing of the 48 kHz mapping remains.
        changed.analyser.prepare (96000.0);
        changed.analyser.pushSamples (noise.data() + 8192, 4096);
        throughout.analyser.pushSamples (noise.data() + 8192, 4096);

        const auto a = lastCapture (changed.analyser);
        const auto b = lastCapture (throughout.analyser);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (a.unslopedDb[i], b.unslopedDb[i]) << i;
    }
}

TEST (SpectrumAnalyser, SilenceReadsTheFloorAndNoCentroid)
{
    Fixture f;
    f.analyser.captureEnabled = true;
    std::vector<float> silence (1024, 0.0f);

    const auto frame = f.nextFrame (silence.data());
    SpectrumFrame capture;
    ASSERT_TRUE (f.analyser.captureFifo.pop (capture));

    for (int i = 0; i < 512; ++i)
    {
        // Silence reads the -120 dB floor in both the display frame and the capture frame.
        EXPECT_EQ (frame.unslopedDb[i], -120.0f);
        EXPECT_EQ (capture.unslopedDb[i], -120.0f);
    }

    EXPECT_EQ (f.analyser.computeCentroid (capture), 0.0f);
    // A silent capture and a default-constructed frame both give a centroid of 0.
    EXPECT_EQ (f.analyser.computeCentroid (SpectrumFrame {}), 0.0f);

    SpectrumFrame quiet;
    quiet.numPoints = 512;
    std::fill (std::begin (quiet.unslopedDb), std::end (quiet.unslopedDb), -110.0f);
    // A uniform -110 dB spectrum still counts as having no centroid.
    EXPECT_EQ (f.analyser.computeCentroid (quiet), 0.0f);
}

TEST (SpectrumAnalyser, CentroidWeighsPointFrequenciesByAmplitude)
{
    SpectrumAnalyser analyser;
    analyser.prepare (48000.0);

    SpectrumFrame frame;
    frame.numPoints = 512;
    std::fill (std::begin (frame.unslopedDb), std::end (frame.unslopedDb), -120.0f);
    frame.unslopedDb[100] = 0.0f;
    frame.unslopedDb[300] = -6.0f;

    // Reference centroid: each point's frequency, 20 * 1000^(i/511) for a 20 kHz top, weighted by
    // its linear amplitude 10^(dB/20); the floor points add weights of 1e-6 each and are included.
    double sum = 0.0, total = 0.0;
    for (int i = 0; i < 512; ++i)
    {
        const auto weight = std::pow (10.0, frame.unslopedDb[i] / 20.0);
        sum += 20.0 * std::pow (1000.0, i / 511.0) * weight;
        total += weight;
    }

    EXPECT_NEAR (analyser.computeCentroid (frame), sum / total, sum / total * 1e-4);
}

TEST (SpectrumAnalyser, RecoversFromNonFiniteInput)
{
    Fixture f;
    std::vector<float> broken (4096, std::numeric_limits<float>::quiet_NaN());
    broken[7] = std::numeric_limits<float>::infinity();
    broken[8] = -std::numeric_limits<float>::infinity();
    const auto tone = sine (1000.0, 48000.0, 40 * 1024, 0.5);

    // Four hops fill the 4096-sample ring with non-finite input before the clean tone follows.
    for (int hop = 0; hop < 4; ++hop)
        f.nextFrame (broken.data() + hop * 1024);

    SpectrumFrame frame;
    for (int hop = 0; hop < 40; ++hop)
        frame = f.nextFrame (tone.data() + hop * 1024);

    for (int i = 0; i < 512; ++i)
    {
        // After 40 clean hops, neither the ballistic curve nor the peak may keep a NaN or Inf from
        // the burst.
        ASSERT_TRUE (std::isfinite (frame.smoothedDb[i]));
        ASSERT_TRUE (std::isfinite (frame.peakDb[i]));
    }

    EXPECT_GT (frame.unslopedDb[f.nearestPoint (1000.0f)], -20.0f);  // 1/6-octave mean of a -6 dB tone: about -14 dB

    // Absurdly large but finite samples overflow the transform; the curve must still come back.
    std::vector<float> huge (4096, 3.0e38f);
    for (int hop = 0; hop < 4; ++hop)
        f.nextFrame (huge.data() + hop * 1024);
    for (int hop = 0; hop < 40; ++hop)
        frame = f.nextFrame (tone.data() + hop * 1024);

    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (frame.smoothedDb[i])) << i;
}

TEST (SpectrumAnalyser, IgnoresInputBeforePrepare)
{
    SpectrumAnalyser analyser;
    std::vector<float> tone (8192, 0.5f);
    // Without prepare, pushed samples publish no frame at all.
    analyser.pushSamples (tone.data(), (int) tone.size());

    SpectrumFrame frame;
    EXPECT_FALSE (analyser.readLatestFrame (frame));
}

// Samples near the float range overflow the transform into infinite and NaN bins. Whichever a
// band gets, it reads as the ceiling, with or without smoothing: an overflow is as loud as it gets.
TEST (SpectrumAnalyser, OverflowingTransformReadsAsTheCeiling)
{
    for (const auto smoothingOctaves : { 0.0f, 1.0f / 6.0f })
    {
        SCOPED_TRACE (smoothingOctaves);
        Fixture f;
        f.analyser.smoothing.store (smoothingOctaves);
        f.analyser.slope.store (0.0f);

        juce::Random random (38);
        std::vector<float> huge (4096);

        for (auto& sample : huge)
            sample = (random.nextFloat() * 2.0f - 1.0f) * 3.0e38f;

        SpectrumFrame frame;

        for (int hop = 0; hop < 4; ++hop)
            frame = f.nextFrame (huge.data() + hop * 1024);

        int belowZero = 0;

        // Every point must read 0 dB or above, the ceiling; none may fall towards the floor.
        for (int i = 0; i < frame.numPoints; ++i)
            belowZero += frame.unslopedDb[i] < 0.0f ? 1 : 0;

        EXPECT_EQ (belowZero, 0) << "points that fell towards the floor";
    }
}
