/*
 * Drives TembraAudioProcessor through the JUCE AudioProcessor interface in each layout of the
 * layouts table. It checks what processBlock does to the buffer and what it publishes to the
 * analysers' FIFOs. Helpers apply a layout, fill buffers with seeded noise or broken samples, and
 * drain FIFOs into vectors so that whole runs can be compared byte for byte. Each test that
 * processes audio calls prepareToPlay first. A later prepare empties the scope, stereo and
 * loudness readings but leaves the capture FIFOs as they were. RealtimeSafetyProbe reports
 * allocations, frees, locks and waits for the calls made while it exists.
 */
#include "core/TembraAudioProcessor.h"
#include "tests/support/RealtimeSafetyProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include <xmmintrin.h>

namespace
{
    using Set = juce::AudioChannelSet;

    // One bus layout under test: a name for failure messages plus the single input and output bus
    // sets that applyLayout installs.
    struct Layout
    {
        const char* name;
        Set input;
        Set output;
    };

    // Covers no channels, equal widths, and mismatched widths both ways. This exercises
    // pass-through, silence on output-only channels, and the one- and two-input thresholds of the
    // analysers.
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

    // Replaces the processor's buses with exactly one input and one output bus of the given sets,
    // and requires the processor to accept that layout.
    void applyLayout (TembraAudioProcessor& processor, const Layout& layout)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout.input);
        buses.outputBuses.add (layout.output);
        ASSERT_TRUE (processor.setBusesLayout (buses)) << layout.name;
    }

    // Writes uniform values in [-1, 1) to every sample from the seeded generator, so each run of a
    // test sees the same noise.
    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
    }

    // processBlock's buffer must hold the wider of the input and output sides: 2 channels for "1
    // in / 2 out", none for "0 in / 0 out".
    int numBufferChannels (const TembraAudioProcessor& processor)
    {
        return std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    }

    // A broken upstream plug-in: NaN, infinities and absurdly loud samples scattered through the block.
    void addHostileSamples (juce::AudioBuffer<float>& buffer)
    {
        // The index (i / 997) % 4 cycles through these four values. Channel 0 gets NaN at 101,
        // infinity at 1098, minus infinity at 2095, float max at 3092 and NaN again at 4089. Each
        // later channel is shifted on by one sample.
        const float hostile[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() };

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 101 + channel; i < buffer.getNumSamples(); i += 997)
                buffer.setSample (channel, i, hostile[(size_t) (i / 997) % std::size (hostile)]);
    }

    // Full means the pending count equals the FIFO type's capacity, which shows the writer kept
    // pushing with no reader.
    template <typename Fifo>
    bool isFull (const Fifo& fifo) { return fifo.getNumPending() == Fifo::capacity(); }
}

//==============================================================================
TEST (TembraAudioProcessor, IdentityAndDefaults)
{
    // A fresh processor, before any prepareToPlay, already reports two input and two output
    // channels.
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
    // Each layout gets a fresh processor. Twenty rounds of new noise show that pass-through holds
    // on every call, not only the first.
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
            // A copy of the block before processing, kept as the reference for the byte
            // comparison.
            juce::AudioBuffer<float> original (buffer);
            processor.processBlock (buffer, midi);

            const auto numInputs = processor.getTotalNumInputChannels();

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                const auto* expected = original.getReadPointer (channel);
                const auto* actual = buffer.getReadPointer (channel);

                // Input channels are compared with memcmp, so even a flipped sign of zero or a
                // changed NaN payload fails. The remaining channels must have zero magnitude.
                if (channel < numInputs)
                    ASSERT_EQ (std::memcmp (expected, actual, sizeof (float) * 512), 0) << layout.name << " channel " << channel;
                else
                    ASSERT_EQ (buffer.getMagnitude (channel, 0, 512), 0.0f) << layout.name << " channel " << channel;
            }
        }

        EXPECT_TRUE (midi.isEmpty());
    }
}

// The audio callback never allocates, locks or waits, in any layout, at any sample rate, with any
// block size, order change, scope mode, capture switch or broken input, and with every FIFO full
// (nothing reads them here); it leaves the caller's floating-point mode as it was.
TEST (TembraAudioProcessor, ProcessBlockIsRealtimeSafe)
{
    // Without malloc counting, a clean result below would prove nothing, so the test stops here.
    ASSERT_TRUE (RealtimeSafetyProbe::canCountMallocs());
    constexpr int maxBlock = 4096;

    for (const auto& layout : layouts)
    {
        for (double sampleRate : { 8000.0, 16000.0, 22050.0, 24000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            TembraAudioProcessor processor;
            applyLayout (processor, layout);
            processor.prepareToPlay (sampleRate, maxBlock);
            processor.correlationMeter.smoothing = 0.27f;

            juce::Random random (11);
            juce::AudioBuffer<float> buffer (numBufferChannels (processor), maxBlock);
            juce::MidiBuffer midi;
            fillNoise (buffer, random);
            addHostileSamples (buffer);

            // The caller's MXCSR, compared after all blocks to show that processBlock restores it.
            const auto callerMode = _mm_getcsr();
            RealtimeSafetyProbe::Counts counts;
            int round = 0;

            // 2.5 s a round: the capture switches are on for 7.5 s in all, long enough to fill the
            // loudness meter's 63 reading and 63 momentary slots and keep pushing into them.
            for (int order : { 12, 10, 11, 12, 10 })
            {
                processor.spectrumAnalyser.setRequestedOrder (order);
                // Rounds 0, 2 and 4 capture, 7.5 s in all. The trigger is off only in round 2, and
                // channels are split from round 2 on, so switch combinations meet order changes.
                const auto capture = (round % 2) == 0;
                processor.spectrumAnalyser.captureEnabled = capture;
                processor.loudnessMeter.captureEnabled = capture;
                processor.scopeCapture.triggerEnabled = (round % 3) != 2;
                processor.scopeCapture.splitChannels = round >= 2;
                ++round;

                // One pass of the block sizes below covers 9544 samples. At 8000 Hz a round needs
                // 20000 samples, so it takes three passes (28632 samples). At 192000 Hz the 480000
                // samples take 51 passes.
                for (juce::int64 done = 0; done < (juce::int64) (2.5 * sampleRate);)
                {
                    // Empty, single-sample, odd-sized and maximum blocks follow one another, so
                    // each size change between calls is seen.
                    for (int blockSize : { 0, 1, 17, maxBlock, 333, 1000, maxBlock, 1 })
                    {
                        // With avoidReallocating set, shrinking and regrowing up to maxBlock
                        // reuses the first allocation.
                        buffer.setSize (buffer.getNumChannels(), blockSize, true, false, true);

                        // The probe is created after the resize, so it counts only the
                        // processBlock call.
                        RealtimeSafetyProbe probe;
                        processor.processBlock (buffer, midi);
                        counts += probe.counts();
                        done += blockSize;
                    }
                }
            }

            const auto where = juce::String (layout.name) + " at " + juce::String (sampleRate) + " Hz";
            // isClean requires each count to be zero. The message prints all four, so a failure
            // shows which kind happened.
            EXPECT_TRUE (counts.isClean()) << where << ": " << counts.allocations << " allocations, "
                                           << counts.deallocations << " frees, " << counts.locks << " locks, "
                                           << counts.waits << " waits";
            EXPECT_EQ (_mm_getcsr(), callerMode) << where;

            // The full-FIFO paths were taken.
            const auto numInputs = processor.getTotalNumInputChannels();
            // The two loudness FIFOs are checked for 63 directly. The others are full exactly when
            // their analyser ran: the scope needs one input channel, and the Lissajous,
            // correlation and band-width feeds need two.
            EXPECT_EQ (processor.loudnessMeter.readingFifo.getNumPending(), 63) << where;
            EXPECT_EQ (processor.loudnessMeter.momentaryFifo.getNumPending(), 63) << where;
            EXPECT_EQ (isFull (processor.scopeCapture.frameFifo), numInputs >= 1) << where;
            EXPECT_EQ (isFull (processor.lissajousFeed.blockFifo), numInputs >= 2) << where;
            EXPECT_EQ (isFull (processor.correlationMeter.readingFifo), numInputs >= 2) << where;
            EXPECT_EQ (isFull (processor.bandWidthAnalyser.resultFifo), numInputs >= 2) << where;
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

    // Three modes that differ from the original: both bits of 0x8040 cleared, both set, and both
    // bits of 0x6000 set. A processor that restored one fixed mode would fail at least one of
    // them.
    for (unsigned int mode : { original & ~0x8040u, original | 0x8040u, (original & ~0x6000u) | 0x6000u })
    {
        _mm_setcsr (mode);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (_mm_getcsr(), mode);
    }

    // Puts the test thread's mode back for the tests that follow.
    _mm_setcsr (original);
}

// Each block with samples and a channel yields one energy record; with one channel the right sums
// repeat the left one.
TEST (TembraAudioProcessor, PublishesCaptureEnergyPerBlock)
{
    struct Case { const char* name; Set set; };

    // Stereo, mono and disabled. The disabled case has no channel, so it must publish no record at
    // all.
    for (const auto& c : { Case { "stereo", Set::stereo() }, Case { "mono", Set::mono() }, Case { "none", Set::disabled() } })
    {
        TembraAudioProcessor processor;
        applyLayout (processor, { c.name, c.set, c.set });
        processor.prepareToPlay (48000.0, 64);

        // Keeps at least one channel, so the disabled case still has a buffer to fill, though the
        // processor uses none of it.
        juce::AudioBuffer<float> buffer (std::max (1, c.set.size()), 64);
        juce::Random random (3);
        fillNoise (buffer, random);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // A zero-length block must not push a second record.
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

        // The expected sums are recomputed in double from the buffer after processing.
        // Pass-through leaves the input unchanged, so these equal the input's energy.
        double ll = 0, rr = 0, lr = 0;
        const auto* l = buffer.getReadPointer (0);
        // With one channel r aliases l, so ll, rr and lr all come out equal.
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

    // 300 blocks outnumber the 127 records found afterwards, so pushes continued past the point
    // where the FIFO was full.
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
    // Counts the spectrum frames captured from one block of blockSize samples after preparing for
    // preparedMax. The probe around that single call shows the oversized path also stays free of
    // allocations and locks.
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

    // Both expect 10000 / 1024 = 9, so a prepared maximum of 100 must give the same count as one
    // of 10000.
    EXPECT_EQ (countFrames (100, 10000), 10000 / 1024);
    EXPECT_EQ (countFrames (10000, 10000), 10000 / 1024);
}

TEST (TembraAudioProcessor, PrepareReturnsTheSpectrumToOrderTwelve)
{
    TembraAudioProcessor processor;
    // Order 10 is requested before preparing; the prepare must discard that request.
    processor.spectrumAnalyser.setRequestedOrder (10);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.spectrumAnalyser.requestedOrder.load(), 12);
    // 4096 is 2 to the power 12.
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

        // Eight blocks of 1024 samples give 8192 samples of a 1 kHz tone at amplitude 0.5. The
        // phase continues across blocks through block * 1024 + i.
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

        // Drains the FIFO to reach the newest frame.
        while (processor.spectrumAnalyser.captureFifo.pop (frame)) {}

        float loudest = -200.0f;
        for (auto level : frame.unslopedDb)
            loudest = std::max (loudest, level);

        // The loudest unsloped bin. For the cancelled mix it must equal -120 exactly, the level
        // that silence reads.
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

        // 100 ms at 48 kHz is 4800 samples, and 102400 / 4800 = 21.3, so 21 readings are pending.
        for (int block = 0; block < 200; ++block)  // 102400 samples: 21 blocks of 100 ms
        {
            for (int i = 0; i < 512; ++i)
            {
                // Amplitude 0.1 is -20 dBFS. Every buffer channel carries the same sine,
                // output-only channels included.
                const auto s = 0.1f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) (block * 512 + i) / 48000.0f);

                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    buffer.setSample (channel, i, s);
            }

            processor.processBlock (buffer, midi);
        }

        auto& meter = processor.loudnessMeter;
        EXPECT_EQ (meter.readingFifo.getNumPending(), 21);
        // 18 is the 21 readings less the three that come before 400 ms of audio has been seen.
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
            // Channel powers add. Mono reads -20 + 10 log10(0.5) = -23.01, three channels -18.24,
            // eight channels -13.98.
            EXPECT_NEAR (out.momentaryLufs, expected, 0.02f);
            EXPECT_NEAR (out.integratedLufs, expected, 0.02f);
        }

        // A new prepare empties the readings but leaves the capture values to the capture controller.
        processor.processBlock (buffer, midi);
        // The prepare clears readingFifo to zero, while momentaryFifo keeps its 18.
        processor.prepareToPlay (48000.0, 512);
        EXPECT_EQ (meter.readingFifo.getNumPending(), 0);
        EXPECT_EQ (meter.momentaryFifo.getNumPending(), 18);
    }
}

//==============================================================================
// The scope runs with one input channel or more, the stereo analysers with two or more.
TEST (TembraAudioProcessor, FeedsTheScopeAndStereoAnalysersByChannelCount)
{
    for (const auto& layout : layouts)
    {
        TembraAudioProcessor processor;
        applyLayout (processor, layout);
        processor.prepareToPlay (48000.0, 512);
        // With splitChannels on, frame.stereo shows whether two channels reached the scope.
        processor.scopeCapture.splitChannels = true;

        juce::Random random (2);
        juce::AudioBuffer<float> buffer (numBufferChannels (processor), 512);
        juce::MidiBuffer midi;

        for (int block = 0; block < 20; ++block)
        {
            fillNoise (buffer, random);
            processor.processBlock (buffer, midi);
        }

        const auto numInputs = processor.getTotalNumInputChannels();
        ScopeFrame frame;
        LissajousBlock lissajous;
        CorrelationReading correlation;
        BandWidthReading bands;

        // Each readLatest call returns true only if something was published. The scope needs one
        // input, and the other three need two.
        EXPECT_EQ (processor.scopeCapture.readLatestFrame (frame), numInputs >= 1) << layout.name;
        EXPECT_EQ (frame.stereo, numInputs >= 2) << layout.name;
        EXPECT_EQ (processor.lissajousFeed.readLatestBlock (lissajous), numInputs >= 2) << layout.name;
        EXPECT_EQ (processor.correlationMeter.readLatest (correlation), numInputs >= 2) << layout.name;
        EXPECT_EQ (processor.bandWidthAnalyser.readLatest (bands), numInputs >= 2) << layout.name;
    }
}

namespace
{
    // Every record the scope and stereo FIFOs published during a run, in order.
    struct Published
    {
        std::vector<ScopeFrame> scope;
        std::vector<LissajousBlock> lissajous;
        std::vector<CorrelationReading> correlation;
        std::vector<BandWidthReading> bands;
    };

    // Pops until empty. The vector growth happens here, outside any probe.
    template <typename Record, typename Fifo>
    void drainInto (std::vector<Record>& records, Fifo& fifo)
    {
        Record record;

        while (fifo.pop (record))
            records.push_back (record);
    }

    void drainInto (Published& published, TembraAudioProcessor& processor)
    {
        drainInto (published.scope, processor.scopeCapture.frameFifo);
        drainInto (published.lissajous, processor.lissajousFeed.blockFifo);
        drainInto (published.correlation, processor.correlationMeter.readingFifo);
        drainInto (published.bands, processor.bandWidthAnalyser.resultFifo);
    }

    template <typename Record>
    bool sameRecords (const std::vector<Record>& a, const std::vector<Record>& b)
    {
        // memcmp compares raw bytes, so records match only if every byte is equal, padding
        // included, and NaN fields compare by bit pattern.
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (Record)) == 0;
    }

    // Runs the stream through a processor of the given layout in blocks of blockSize, draining every
    // drainEvery samples (a multiple of blockSize).
    Published runStream (const juce::AudioBuffer<float>& stream, Set layoutSet, int preparedMax, int blockSize, int drainEvery)
    {
        TembraAudioProcessor processor;
        applyLayout (processor, { "stream", layoutSet, layoutSet });
        processor.prepareToPlay (48000.0, preparedMax);
        processor.scopeCapture.splitChannels = true;

        juce::AudioBuffer<float> block (layoutSet.size(), blockSize);
        juce::MidiBuffer midi;
        Published published;

        // The stream length is a multiple of blockSize here (6 * 4096 with 4096). Each block takes
        // the stream's first layoutSet.size() channels.
        for (int start = 0; start < stream.getNumSamples(); start += blockSize)
        {
            for (int channel = 0; channel < layoutSet.size(); ++channel)
                block.copyFrom (channel, 0, stream, channel, start, blockSize);

            processor.processBlock (block, midi);

            // Drains once the samples so far reach a multiple of drainEvery; with 4096 and 4096
            // that is after every block.
            if ((start + blockSize) % drainEvery == 0)
                drainInto (published, processor);
        }

        return published;
    }
}

// Channels beyond the first two reach none of the scope and stereo analysers, and a block longer
// than the announced maximum gives the same records as the host cutting it up.
TEST (TembraAudioProcessor, ScopeAndStereoAnalysersReadTheFirstTwoChannelsOfAnyBlock)
{
    // Three channels, so the LCR run gets a third channel that the stereo runs never see.
    constexpr int length = 6 * 4096;
    juce::AudioBuffer<float> stream (3, length);
    juce::Random random (21);
    fillNoise (stream, random);

    const auto stereo = runStream (stream, Set::stereo(), 4096, 4096, 4096);
    ASSERT_FALSE (stereo.scope.empty());
    ASSERT_FALSE (stereo.correlation.empty());
    ASSERT_FALSE (stereo.bands.empty());

    const auto threeChannels = runStream (stream, Set::createLCR(), 4096, 4096, 4096);
    // Blocks of 4096 samples after a prepare that announced at most 100.
    const auto oversized = runStream (stream, Set::stereo(), 100, 4096, 4096);  // analysed in pieces of 100

    // Both other runs must match the stereo run record for record.
    for (const auto* other : { &threeChannels, &oversized })
    {
        EXPECT_TRUE (sameRecords (other->scope, stereo.scope));
        EXPECT_TRUE (sameRecords (other->lissajous, stereo.lissajous));
        EXPECT_TRUE (sameRecords (other->correlation, stereo.correlation));
        EXPECT_TRUE (sameRecords (other->bands, stereo.bands));
    }
}

// prepareToPlay may come between any two blocks: it forgets what the scope and stereo analysers had
// pending and starts them from rest.
TEST (TembraAudioProcessor, PrepareEmptiesTheScopeAndStereoFifos)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 4096);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::Random random (4);
    juce::MidiBuffer midi;

    for (int block = 0; block < 3; ++block)
    {
        fillNoise (buffer, random);
        processor.processBlock (buffer, midi);
    }

    // A second prepare at another rate, in the middle of the stream.
    processor.prepareToPlay (44100.0, 4096);

    ScopeFrame frame;
    LissajousBlock lissajous;
    CorrelationReading correlation;
    BandWidthReading bands;
    EXPECT_FALSE (processor.scopeCapture.readLatestFrame (frame));
    EXPECT_FALSE (processor.lissajousFeed.readLatestBlock (lissajous));
    EXPECT_FALSE (processor.correlationMeter.readLatest (correlation));
    EXPECT_FALSE (processor.bandWidthAnalyser.readLatest (bands));
    // The scope takes its new sample rate from this prepare.
    EXPECT_EQ (processor.scopeCapture.getSampleRate(), 44100.0);
}
