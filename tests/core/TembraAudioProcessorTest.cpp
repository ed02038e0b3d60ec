#include "core/TembraAudioProcessor.h"
#include "tests/support/RealtimeSafetyProbe.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

namespace
{
    using Set = juce::AudioChannelSet;

    struct Layout
    {
        const char* name;
        Set input;
        Set output;
    };

    const Layout layouts[] {
        { "0 in / 0 out", Set::disabled(), Set::disabled() },
        { "mono", Set::mono(), Set::mono() },
        { "stereo", Set::stereo(), Set::stereo() },
        { "3 channels", Set::createLCR(), Set::createLCR() },
        { "1 in / 2 out", Set::mono(), Set::stereo() },
        { "0 in / 2 out", Set::disabled(), Set::stereo() },
        { "2 in / 1 out", Set::stereo(), Set::mono() },
        { "8 channels", Set::discreteChannels (8), Set::discreteChannels (8) },
    };

    void applyLayout (TembraAudioProcessor& processor, const Layout& layout)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout.input);
        buses.outputBuses.add (layout.output);
        ASSERT_TRUE (processor.setBusesLayout (buses)) << layout.name;
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
    }

    int numBufferChannels (const TembraAudioProcessor& processor)
    {
        return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    }
}

//==============================================================================
TEST (TembraAudioProcessor, IdentityAndDefaults)
{
    TembraAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tembra");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.getParameters().isEmpty());
}

// Every channel that has an input leaves bit-identical; output-only channels leave silent.
TEST (TembraAudioProcessor, PassesInputThroughAndSilencesOutputOnlyChannels)
{
    for (const auto& layout : layouts)
    {
        TembraAudioProcessor processor;
        applyLayout (processor, layout);
        processor.prepareToPlay (48000.0, 512);

        juce::Random random (7);
        juce::AudioBuffer<float> buffer (numBufferChannels (processor), 512);
        juce::MidiBuffer midi;

        for (int round = 0; round < 20; ++round)
        {
            fillNoise (buffer, random);
            juce::AudioBuffer<float> original (buffer);
            processor.processBlock (buffer, midi);

            const auto numInputs = processor.getTotalNumInputChannels();

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                const auto* expected = original.getReadPointer (channel);
                const auto* actual = buffer.getReadPointer (channel);

                if (channel < numInputs)
                    ASSERT_EQ (std::memcmp (expected, actual, sizeof (float) * 512), 0) << layout.name << " channel " << channel;
                else
                    ASSERT_EQ (buffer.getMagnitude (channel, 0, 512), 0.0f) << layout.name << " channel " << channel;
            }
        }

        EXPECT_TRUE (midi.isEmpty());
    }
}

// The audio callback never allocates, locks or waits, in any layout, sample rate, block size, order
// change, with the capture switches on and off and with every FIFO full (nothing reads them here), and
// it leaves the caller's floating-point mode as it was.
TEST (TembraAudioProcessor, ProcessBlockIsRealtimeSafe)
{
    ASSERT_TRUE (RealtimeSafetyProbe::canCountMallocs());
    constexpr int maxBlock = 4096;

    for (const auto& layout : layouts)
    {
        for (double sampleRate : { 8000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            TembraAudioProcessor processor;
            applyLayout (processor, layout);
            processor.prepareToPlay (sampleRate, maxBlock);

            juce::Random random (11);
            juce::AudioBuffer<float> buffer (numBufferChannels (processor), maxBlock);
            juce::MidiBuffer midi;
            fillNoise (buffer, random);

            const auto callerMode = _mm_getcsr();
            RealtimeSafetyProbe::Counts counts;
            int round = 0;

            // 2.5 s a round: the capture switches are on for 7.5 s in all, long enough to fill the
            // loudness meter's 63 reading and 63 momentary slots and keep pushing into them.
            for (int order : { 12, 10, 11, 12, 10 })
            {
                processor.spectrumAnalyser.setRequestedOrder (order);
                const auto capture = (round++ % 2) == 0;
                processor.spectrumAnalyser.captureEnabled = capture;
                processor.loudnessMeter.captureEnabled = capture;

                for (juce::int64 done = 0; done < (juce::int64) (2.5 * sampleRate);)
                {
                    for (int blockSize : { 0, 1, 17, maxBlock, 333, 1000, maxBlock, 1 })
                    {
                        buffer.setSize (buffer.getNumChannels(), blockSize, true, false, true);

                        RealtimeSafetyProbe probe;
                        processor.processBlock (buffer, midi);
                        const auto c = probe.counts();
                        counts.allocations += c.allocations;
                        counts.deallocations += c.deallocations;
                        counts.locks += c.locks;
                        counts.waits += c.waits;
                        done += blockSize;
                    }
                }
            }

            EXPECT_TRUE (counts.isClean()) << layout.name << " at " << sampleRate << " Hz: " << counts.allocations
                                           << " allocations, " << counts.deallocations << " frees, " << counts.locks
                                           << " locks, " << counts.waits << " waits";
            EXPECT_EQ (_mm_getcsr(), callerMode) << layout.name;
            EXPECT_EQ (processor.loudnessMeter.readingFifo.getNumPending(), 63) << layout.name << " at " << sampleRate;
            EXPECT_EQ (processor.loudnessMeter.momentaryFifo.getNumPending(), 63) << layout.name << " at " << sampleRate;
        }
    }
}

TEST (TembraAudioProcessor, RestoresTheCallersFloatingPointModeEvenWhenItDiffers)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;

    const auto original = _mm_getcsr();

    for (unsigned int mode : { original & ~0x8040u, original | 0x8040u, (original & ~0x6000u) | 0x6000u })
    {
        _mm_setcsr (mode);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (_mm_getcsr(), mode);
    }

    _mm_setcsr (original);
}

// Each block with samples and a channel yields one energy record; with one channel the right sums
// repeat the left one.
TEST (TembraAudioProcessor, PublishesCaptureEnergyPerBlock)
{
    struct Case { const char* name; Set set; };

    for (const auto& c : { Case { "stereo", Set::stereo() }, Case { "mono", Set::mono() }, Case { "none", Set::disabled() } })
    {
        TembraAudioProcessor processor;
        applyLayout (processor, { c.name, c.set, c.set });
        processor.prepareToPlay (48000.0, 64);

        juce::AudioBuffer<float> buffer (std::max (1, c.set.size()), 64);
        juce::Random random (3);
        fillNoise (buffer, random);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        juce::AudioBuffer<float> empty (buffer.getNumChannels(), 0);
        processor.processBlock (empty, midi);

        CaptureEnergy energy;

        if (c.set.size() == 0)
        {
            EXPECT_FALSE (processor.captureEnergyFifo.pop (energy));
            continue;
        }

        ASSERT_TRUE (processor.captureEnergyFifo.pop (energy)) << c.name;
        EXPECT_FALSE (processor.captureEnergyFifo.pop (energy)) << "a block of no samples adds nothing";

        double ll = 0, rr = 0, lr = 0;
        const auto* l = buffer.getReadPointer (0);
        const auto* r = buffer.getReadPointer (c.set.size() >= 2 ? 1 : 0);

        for (int i = 0; i < 64; ++i)
        {
            ll += (double) l[i] * l[i];
            rr += (double) r[i] * r[i];
            lr += (double) l[i] * r[i];
        }

        EXPECT_EQ (energy.numSamples, 64);
        EXPECT_NEAR (energy.sumLeftSquared, ll, 1e-9);
        EXPECT_NEAR (energy.sumRightSquared, rr, 1e-9);
        EXPECT_NEAR (energy.sumLeftRight, lr, 1e-9);
    }
}

TEST (TembraAudioProcessor, CaptureEnergyFifoStaysFullBetweenMeasurements)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    juce::MidiBuffer midi;

    for (int i = 0; i < 300; ++i)
        processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.captureEnergyFifo.getNumPending(), 127);

    processor.prepareToPlay (48000.0, 32);  // the capture FIFOs belong to the capture controller
    EXPECT_EQ (processor.captureEnergyFifo.getNumPending(), 127);
}

// A block longer than the announced maximum is outside the host contract; it must still be analysed
// safely, in pieces, with the same frames as if the host had cut it up.
TEST (TembraAudioProcessor, AnalysesOversizedBlocksInPieces)
{
    auto countFrames = [] (int preparedMax, int blockSize)
    {
        TembraAudioProcessor processor;
        processor.prepareToPlay (48000.0, preparedMax);
        processor.spectrumAnalyser.captureEnabled = true;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (5);
        fillNoise (buffer, random);
        juce::MidiBuffer midi;

        RealtimeSafetyProbe probe;
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (probe.counts().isClean());

        int frames = 0;
        SpectrumFrame frame;
        while (processor.spectrumAnalyser.captureFifo.pop (frame))
            ++frames;

        return frames;
    };

    EXPECT_EQ (countFrames (100, 10000), 10000 / 1024);
    EXPECT_EQ (countFrames (10000, 10000), 10000 / 1024);
}

TEST (TembraAudioProcessor, PrepareReturnsTheSpectrumToOrderTwelve)
{
    TembraAudioProcessor processor;
    processor.spectrumAnalyser.setRequestedOrder (10);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.spectrumAnalyser.requestedOrder.load(), 12);
    EXPECT_EQ (processor.spectrumAnalyser.getFftSize(), 4096);
}

TEST (TembraAudioProcessor, MixesToMonoForTheSpectrum)
{
    // L = -R cancels in the mono mix: the spectrum sees silence. L = R reads the tone.
    for (bool inPhase : { true, false })
    {
        TembraAudioProcessor processor;
        processor.prepareToPlay (48000.0, 1024);
        processor.spectrumAnalyser.captureEnabled = true;

        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        SpectrumFrame frame;

        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < 1024; ++i)
            {
                const auto s = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) (block * 1024 + i) / 48000.0f);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, inPhase ? s : -s);
            }

            processor.processBlock (buffer, midi);
        }

        while (processor.spectrumAnalyser.captureFifo.pop (frame)) {}

        float loudest = -200.0f;
        for (auto level : frame.unslopedDb)
            loudest = std::max (loudest, level);

        if (inPhase)
            EXPECT_GT (loudest, -20.0f);
        else
            EXPECT_EQ (loudest, -120.0f);
    }
}

// The loudness meter measures every input channel with weight 1, whatever the layout: a 1 kHz sine at
// -20 dBFS reads -20 LUFS in two channels and the channels' powers add. Output-only channels carry
// nothing to it, and without any input it still publishes a silent reading every 100 ms.
TEST (TembraAudioProcessor, MeasuresTheLoudnessOfEveryInputChannel)
{
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        TembraAudioProcessor processor;
        applyLayout (processor, layout);
        processor.prepareToPlay (48000.0, 512);
        processor.loudnessMeter.captureEnabled = true;

        juce::AudioBuffer<float> buffer (numBufferChannels (processor), 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 200; ++block)  // 102400 samples: 21 blocks of 100 ms
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto s = 0.1f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) (block * 512 + i) / 48000.0f);

                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    buffer.setSample (channel, i, s);
            }

            processor.processBlock (buffer, midi);
        }

        auto& meter = processor.loudnessMeter;
        EXPECT_EQ (meter.readingFifo.getNumPending(), 21);
        EXPECT_EQ (meter.momentaryFifo.getNumPending(), 18);

        LoudnessReading out;
        ASSERT_TRUE (meter.pullReadings (out));

        const auto inputs = processor.getTotalNumInputChannels();

        if (inputs == 0)
        {
            EXPECT_EQ (out.momentaryLufs, -70.0f);
            EXPECT_EQ (out.shortTermLufs, -70.0f);
        }
        else
        {
            // The K-weighting's gain at 1 kHz offsets BS.1770's -0.691 dB to within 0.01 dB.
            const auto expected = -20.0f + 10.0f * std::log10 ((float) inputs / 2.0f);
            EXPECT_NEAR (out.momentaryLufs, expected, 0.02f);
            EXPECT_NEAR (out.integratedLufs, expected, 0.02f);
        }

        // A new prepare empties the readings but leaves the capture values to the capture controller.
        processor.processBlock (buffer, midi);
        processor.prepareToPlay (48000.0, 512);
        EXPECT_EQ (meter.readingFifo.getNumPending(), 0);
        EXPECT_EQ (meter.momentaryFifo.getNumPending(), 18);
    }
}
