/*
 * Runs the processor over a set of fixed scenarios and checks every record its analysers publish
 * against stored recordings. makeScenarios builds each signal and its settings. run prepares a
 * TembraAudioProcessor, feeds the signal in equal blocks, and after each processBlock call drain
 * pops every FIFO into one flat list of Records, each tagged with its kind and call index.
 * thinForFixture drops most spectrum payloads. The test then either serialises the list with
 * writeFixture, or reads the stored list with readFixture and walks both lists in step in
 * compareRecords, where per-kind tolerances decide how far each reading may move.
 */
#include "core/TembraAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

// Everything processBlock publishes, for fixed signals, compared with fixtures recorded from an
// earlier build of the analysers. It guards rewrites for speed: a faster filter loop, ring or
// transform must not move a reading.
//
// To record the fixtures again (only when a reading is meant to change):
//     TEMBRA_WRITE_GOLDEN=1 build/release/tests/TembraTests --gtest_filter='AnalysisGolden.*'
// which rewrites tests/core/golden/*.bin.z (zlib-compressed) in the source tree.
//
// Every record is compared in kind, order and the processBlock call that published it. The
// payloads of the sample copies (scope frames, goniometer blocks) are compared through a hash of
// their bytes, since they must stay bit-identical; spectrum frames are kept whole for every
// spectrumStride-th frame and the last, which keeps the fixtures small.
namespace
{
    constexpr double pi = 3.14159265358979323846;
    // With 8, the frames numbered 0, 8, 16, … of each spectrum kind keep their payload, plus the
    // last one. For example, 20 frames keep 0, 8, 16 and 19.
    constexpr int spectrumStride = 8;
    constexpr uint32_t fileMagic = 0x444c4754;  // "TGLD"
    // readFixture rejects a file whose version differs, so a change to the record layout needs
    // this number raised and every fixture rewritten.
    constexpr uint32_t fileVersion = 1;

    // The numeric values are stored in the fixtures as uint32. Reordering or inserting entries
    // would change the meaning of records already recorded.
    enum class Kind : uint32_t
    {
        spectrum = 1,
        spectrumCapture,
        scope,
        lissajous,
        correlation,
        bandWidth,
        loudness,
        momentary,
        captureEnergy
    };

    // Used only in failure messages. "?" covers a value outside the enum, such as a damaged kind
    // read back from a file.
    const char* kindName (Kind kind)
    {
        switch (kind)
        {
            case Kind::spectrum:        return "spectrum frame";
            case Kind::spectrumCapture: return "spectrum capture frame";
            case Kind::scope:           return "scope frame";
            case Kind::lissajous:       return "goniometer block";
            case Kind::correlation:     return "correlation reading";
            case Kind::bandWidth:       return "band width reading";
            case Kind::loudness:        return "loudness reading";
            case Kind::momentary:       return "capture momentary loudness";
            case Kind::captureEnergy:   return "capture energy";
        }

        return "?";
    }

    // One entry for each item popped from a FIFO, in the order drain pops them.
    struct Record
    {
        Kind kind {};
        uint32_t call = 0;               // index of the processBlock call that published it
        std::vector<uint8_t> payload;    // empty: a spectrum frame the fixture keeps no copy of
    };

    // Grows the vector first, then copies into the new tail. A size of 0 skips memcpy, so the
    // pointer from an empty payload is never handed to it.
    void appendBytes (std::vector<uint8_t>& bytes, const void* data, size_t size)
    {
        const auto offset = bytes.size();
        bytes.resize (offset + size);

        if (size > 0)
            std::memcpy (bytes.data() + offset, data, size);
    }

    template <typename T>
    void append (std::vector<uint8_t>& bytes, const T& value)
    {
        // The value's bytes are copied raw, sizeof (T) of them, so any padding inside T is copied
        // too.
        static_assert (std::is_trivially_copyable_v<T>);
        appendBytes (bytes, &value, sizeof (T));
    }

    // Returns a value-initialised T when fewer than sizeof (T) bytes remain. A short payload
    // therefore reads as zeros instead of reading past the end.
    template <typename T>
    T readAt (const std::vector<uint8_t>& bytes, size_t offset)
    {
        T value {};

        if (offset + sizeof (T) <= bytes.size())
            std::memcpy (&value, bytes.data() + offset, sizeof (T));

        return value;
    }

    // Scope and goniometer payloads are reduced to this 8-byte value, so the fixtures stay small
    // while a changed sample still changes the record.
    uint64_t hashBytes (const void* data, size_t size)
    {
        // FNV-1a: equal hashes for equal bytes is all that is asked of it.
        auto hash = (uint64_t) 1469598103934665603ull;

        for (size_t i = 0; i < size; ++i)
        {
            hash ^= static_cast<const uint8_t*> (data)[i];
            hash *= 1099511628211ull;
        }

        return hash;
    }

    //==============================================================================
    struct Scenario
    {
        const char* name;
        double sampleRate;
        int preparedBlock;            // told to prepareToPlay
        int blockSize;                // handed to processBlock; larger than preparedBlock in one case
        // run feeds only whole blocks, so any tail shorter than blockSize is never processed. For
        // example, 32768 / 441 gives 74 calls, which leaves 134 samples unused, while 24000 / 1500
        // is exactly 16 calls.
        int numSamples;
        juce::AudioChannelSet layout;
        // fill writes the whole signal before any block is cut from it. configure runs after
        // prepareToPlay and before the first processBlock.
        std::function<void (juce::AudioBuffer<float>&, double)> fill;
        std::function<void (TembraAudioProcessor&)> configure;
    };

    // Each sample mixes one draw shared by all channels with one draw per channel. A sharedShare
    // of 1 gives identical channels and 0 gives independent ones. The weights sum to 1 and the
    // draws lie in [-1, 1), so no sample exceeds amplitude. The seed fixes the draw order, so the
    // signal is the same on every run.
    void fillNoise (juce::AudioBuffer<float>& audio, int64_t seed, float amplitude, float sharedShare)
    {
        juce::Random random (seed);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto shared = random.nextFloat() * 2.0f - 1.0f;

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                const auto own = random.nextFloat() * 2.0f - 1.0f;
                audio.setSample (channel, i, amplitude * (sharedShare * shared + (1.0f - sharedShare) * own));
            }
        }
    }

    // The phase is in radians. The index is turned into a double, so the argument is computed in
    // double before the single rounding to float.
    float sine (double frequency, int index, double sampleRate, double phase = 0.0)
    {
        return (float) std::sin (2.0 * pi * frequency * index / sampleRate + phase);
    }

    // Turns on the optional capture outputs of the spectrum analyser and the loudness meter, and
    // split channels on the scope, so scenarios using this also record those FIFOs.
    void captureEverything (TembraAudioProcessor& processor)
    {
        processor.spectrumAnalyser.captureEnabled.store (true);
        processor.loudnessMeter.captureEnabled.store (true);
        processor.scopeCapture.splitChannels.store (true);
    }

    // A scenario's name is its fixture file name. Renaming or adding one needs its fixture written
    // first; otherwise readFixture reports a missing file.
    std::vector<Scenario> makeScenarios()
    {
        const auto stereo = juce::AudioChannelSet::stereo();
        std::vector<Scenario> scenarios;

        scenarios.push_back ({ "noise-48k", 48000.0, 512, 512, 32768, stereo,
                               [] (auto& audio, double) { fillNoise (audio, 20261212, 0.5f, 0.6f); },
                               [] (auto& processor) { captureEverything (processor); } });

        // Blocks of 441 samples at 44.1 kHz are 10 ms each, a size that is not a power of two.
        scenarios.push_back ({ "sines-44k1", 44100.0, 441, 441, 32768, stereo,
                               [] (auto& audio, double rate)
                               {
                                   for (int i = 0; i < audio.getNumSamples(); ++i)
                                   {
                                       audio.setSample (0, i, 0.5f * sine (1000.0, i, rate) + 0.05f * sine (5000.0, i, rate));
                                       // The right channel carries the 1 kHz tone a quarter period
                                       // ahead, at half the level, plus an 80 Hz tone, so the two
                                       // channels differ in both phase and content.
                                       audio.setSample (1, i, 0.25f * sine (1000.0, i, rate, 0.5 * pi) + 0.1f * sine (80.0, i, rate));
                                   }
                               },
                               [] (TembraAudioProcessor& processor)
                               {
                                   processor.spectrumAnalyser.setRequestedOrder (11);
                                   processor.spectrumAnalyser.smoothing.store (0.0f);  // peak-picking
                                   processor.spectrumAnalyser.speed.store (0);
                                   processor.spectrumAnalyser.peakHold.store (false);
                                   processor.scopeCapture.setTriggerLevel (0.2f);
                                   processor.correlationMeter.smoothing.store (0.3f);
                               } });

        scenarios.push_back ({ "sines-48k", 48000.0, 480, 480, 32768, stereo,
                               [] (auto& audio, double rate)
                               {
                                   for (int i = 0; i < audio.getNumSamples(); ++i)
                                       for (int channel = 0; channel < 2; ++channel)
                                           audio.setSample (channel, i, 0.7f * sine (997.0, i, rate) + 0.1f * sine (12000.0, i, rate));
                               },
                               [] (TembraAudioProcessor& processor)
                               {
                                   processor.spectrumAnalyser.setRequestedOrder (10);
                                   processor.spectrumAnalyser.slope.store (0.0f);
                                   processor.spectrumAnalyser.speed.store (2);
                                   processor.scopeCapture.triggerEnabled.store (false);
                               } });

        scenarios.push_back ({ "sines-96k", 96000.0, 1024, 1024, 32768, stereo,
                               [] (auto& audio, double rate)
                               {
                                   for (int i = 0; i < audio.getNumSamples(); ++i)
                                   {
                                       // The 30 kHz tone only exists at this rate, since Nyquist
                                       // is 48 kHz here.
                                       const auto x = 0.3f * sine (100.0, i, rate) + 0.3f * sine (15000.0, i, rate) + 0.2f * sine (30000.0, i, rate);
                                       audio.setSample (0, i, x);
                                       // The right channel is half of the left, inverted, plus its
                                       // own 2.5 kHz tone, so the channels are partly
                                       // anti-correlated.
                                       audio.setSample (1, i, -0.5f * x + 0.2f * sine (2500.0, i, rate));
                                   }
                               },
                               [] (auto& processor) { captureEverything (processor); } });

        scenarios.push_back ({ "silence-48k", 48000.0, 256, 256, 16384, stereo,
                               [] (auto& audio, double) { audio.clear(); },
                               [] (auto& processor) { captureEverything (processor); } });

        scenarios.push_back ({ "nan-burst-48k", 48000.0, 512, 512, 32768, stereo,
                               [] (auto& audio, double)
                               {
                                   fillNoise (audio, 77, 0.3f, 0.2f);
                                   const auto nan = std::numeric_limits<float>::quiet_NaN();
                                   const auto inf = std::numeric_limits<float>::infinity();

                                   // For indices 5000 to 5199, the left channel is all NaN. The
                                   // right channel is +inf at each index divisible by 7 (5005,
                                   // 5012, …) and keeps its noise elsewhere.
                                   for (int i = 5000; i < 5200; ++i)
                                   {
                                       audio.setSample (0, i, nan);
                                       audio.setSample (1, i, i % 7 == 0 ? inf : audio.getSample (1, i));
                                   }

                                   // Ten samples of -inf, alternating channels: even indices hit
                                   // the left channel and odd ones the right.
                                   for (int i = 20000; i < 20010; ++i)
                                       audio.setSample (i % 2, i, -inf);
                               },
                               [] (auto& processor) { captureEverything (processor); } });

        // processBlock receives 1500 samples after being prepared for 256. That is 16 calls over
        // 24000 samples.
        scenarios.push_back ({ "over-long-block-48k", 48000.0, 256, 1500, 24000, stereo,
                               [] (auto& audio, double rate)
                               {
                                   fillNoise (audio, 5, 0.2f, 0.5f);

                                   for (int i = 0; i < audio.getNumSamples(); ++i)
                                       audio.addSample (0, i, 0.4f * sine (440.0, i, rate));
                               },
                               [] (auto& processor) { processor.spectrumAnalyser.setRequestedOrder (10); } });

        scenarios.push_back ({ "noise-8k", 8000.0, 128, 128, 16384, stereo,
                               [] (auto& audio, double) { fillNoise (audio, 8000, 0.5f, 0.3f); },
                               [] (auto&) {} });

        scenarios.push_back ({ "noise-192k", 192000.0, 2048, 2048, 65536, stereo,
                               [] (auto& audio, double) { fillNoise (audio, 192000, 0.5f, 0.9f); },
                               [] (auto& processor) { captureEverything (processor); } });

        // With one channel the shared draw is still taken but weighted 0, so the noise is made
        // only of the per-channel draws. run builds one-channel buffers from the layout.
        scenarios.push_back ({ "mono-noise-22k05", 22050.0, 300, 300, 16384, juce::AudioChannelSet::mono(),
                               [] (auto& audio, double rate)
                               {
                                   fillNoise (audio, 2205, 0.3f, 0.0f);

                                   for (int i = 0; i < audio.getNumSamples(); ++i)
                                       audio.addSample (0, i, 0.3f * sine (3000.0, i, rate));
                               },
                               [] (auto& processor) { captureEverything (processor); } });

        // Samples near the float range (their sum to mono still finite) overflow the transform. Without
        // smoothing (peak-picking) the curve goes to the ceiling and comes back after the burst.
        scenarios.push_back ({ "overflow-48k", 48000.0, 512, 512, 32768, stereo,
                               [] (auto& audio, double)
                               {
                                   fillNoise (audio, 1038, 0.3f, 0.5f);

                                   // Samples 8192 to 24575 are scaled. At 512 per block these are
                                   // calls 16 to 47, about 0.34 s of loud input followed by clean
                                   // noise again.
                                   for (int channel = 0; channel < 2; ++channel)
                                       for (int i = 8192; i < 24576; ++i)
                                           audio.setSample (channel, i, audio.getSample (channel, i) * 1.0e38f);
                               },
                               [] (TembraAudioProcessor& processor)
                               {
                                   processor.spectrumAnalyser.smoothing.store (0.0f);
                                   captureEverything (processor);
                               } });

        return scenarios;
    }

    //==============================================================================
    /** Pops every pending record in a fixed order, so none is dropped unseen by the next call. */
    void drain (TembraAudioProcessor& processor, uint32_t call, std::vector<Record>& records)
    {
        // record is a scratch copy, reused for every pop. encode turns each item into payload
        // bytes. All of one FIFO's items come before the next FIFO's within a call, so the order
        // of the popAll lines below is part of the fixture format.
        auto popAll = [&] (auto& fifo, auto record, Kind kind, auto encode)
        {
            while (fifo.pop (record))
            {
                std::vector<uint8_t> bytes;
                encode (bytes, record);
                records.push_back ({ kind, call, std::move (bytes) });
            }
        };

        // Copies the struct's raw bytes. Any padding in them does no harm, because comparePayload
        // reads these kinds back and compares them field by field.
        const auto whole = [] (std::vector<uint8_t>& bytes, const auto& record) { append (bytes, record); };

        popAll (processor.spectrumAnalyser.frameFifo, SpectrumFrame {}, Kind::spectrum, whole);
        popAll (processor.spectrumAnalyser.captureFifo, SpectrumFrame {}, Kind::spectrumCapture, whole);

        popAll (processor.scopeCapture.frameFifo, ScopeFrame {}, Kind::scope, [&] (auto& bytes, const ScopeFrame& scope)
        {
            append (bytes, hashBytes (scope.left, sizeof (scope.left)));
            // A frame that is not stereo stores 0 in place of the right hash, so whatever is left
            // in its right buffer has no effect.
            append (bytes, scope.stereo ? hashBytes (scope.right, sizeof (scope.right)) : (uint64_t) 0);
            append (bytes, (uint8_t) scope.stereo);
            append (bytes, (uint8_t) scope.triggered);
        });

        popAll (processor.lissajousFeed.blockFifo, LissajousBlock {}, Kind::lissajous, [] (auto& bytes, const LissajousBlock& block)
        {
            // Hashes the whole block struct, so every byte of it must match between runs.
            append (bytes, hashBytes (&block, sizeof (block)));
        });

        popAll (processor.correlationMeter.readingFifo, CorrelationReading {}, Kind::correlation, whole);
        popAll (processor.bandWidthAnalyser.resultFifo, BandWidthReading {}, Kind::bandWidth, whole);
        popAll (processor.loudnessMeter.readingFifo, LoudnessReading {}, Kind::loudness, whole);
        // This FIFO holds bare floats, which are stored as four raw bytes.
        popAll (processor.loudnessMeter.momentaryFifo, 0.0f, Kind::momentary, whole);

        // Field by field: the struct's padding bytes hold nothing defined.
        popAll (processor.captureEnergyFifo, CaptureEnergy {}, Kind::captureEnergy, [] (auto& bytes, const CaptureEnergy& energy)
        {
            append (bytes, energy.sumLeftSquared);
            append (bytes, energy.sumRightSquared);
            append (bytes, energy.sumLeftRight);
            append (bytes, energy.numSamples);
        });
    }

    // Builds a fresh processor per scenario, so no state carries over between scenarios.
    std::vector<Record> run (const Scenario& scenario)
    {
        TembraAudioProcessor processor;
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (scenario.layout);
        buses.outputBuses.add (scenario.layout);
        // An EXPECT rather than an ASSERT, so a rejected layout is reported while the run still
        // goes on.
        EXPECT_TRUE (processor.setBusesLayout (buses));
        processor.prepareToPlay (scenario.sampleRate, scenario.preparedBlock);
        scenario.configure (processor);

        const auto numChannels = scenario.layout.size();
        juce::AudioBuffer<float> audio (numChannels, scenario.numSamples);
        scenario.fill (audio, scenario.sampleRate);

        juce::AudioBuffer<float> block (numChannels, scenario.blockSize);
        juce::MidiBuffer midi;
        std::vector<Record> records;
        uint32_t call = 0;

        // Advances by whole blocks only; the condition stops before a partial last block.
        for (int start = 0; start + scenario.blockSize <= scenario.numSamples; start += scenario.blockSize)
        {
            for (int channel = 0; channel < numChannels; ++channel)
                block.copyFrom (channel, 0, audio, channel, start, scenario.blockSize);

            processor.processBlock (block, midi);
            // The post-increment numbers the first call 0. Draining after every call means each
            // record is tagged with the call that published it.
            drain (processor, call++, records);
        }

        return records;
    }

    //==============================================================================
    juce::File fixtureFile (const Scenario& scenario)
    {
        // The path is built from TEMBRA_SOURCE_DIR, so a rewrite lands in the source tree rather
        // than the build tree.
        return juce::File (TEMBRA_SOURCE_DIR).getChildFile ("tests/core/golden").getChildFile (juce::String (scenario.name) + ".bin.z");
    }

    /** Drops the payload of the spectrum frames the fixture keeps no copy of. */
    std::vector<Record> thinForFixture (std::vector<Record> records)
    {
        // Each spectrum kind is counted on its own. n counts that kind's frames, not their
        // position among all records.
        for (auto kind : { Kind::spectrum, Kind::spectrumCapture })
        {
            std::vector<size_t> frames;

            for (size_t i = 0; i < records.size(); ++i)
                if (records[i].kind == kind)
                    frames.push_back (i);

            for (size_t n = 0; n < frames.size(); ++n)
                if (n % spectrumStride != 0 && n + 1 != frames.size())
                    records[frames[n]].payload.clear();
        }

        return records;
    }

    // Layout: magic, version and record count (4 bytes each), then for each record its kind, call
    // and payload size (4 bytes each) followed by the payload, all in native byte order. The whole
    // buffer is gzip-compressed at level 9.
    void writeFixture (const juce::File& file, const std::vector<Record>& records)
    {
        std::vector<uint8_t> bytes;
        append (bytes, fileMagic);
        append (bytes, fileVersion);
        append (bytes, (uint32_t) records.size());

        for (const auto& record : records)
        {
            append (bytes, record.kind);
            append (bytes, record.call);
            append (bytes, (uint32_t) record.payload.size());
            appendBytes (bytes, record.payload.data(), record.payload.size());
        }

        juce::MemoryOutputStream compressed;

        {
            juce::GZIPCompressorOutputStream zip (compressed, 9);
            zip.write (bytes.data(), bytes.size());
        }

        // ASSERT returns from this function on failure, so no partial file is written.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (compressed.getData(), compressed.getDataSize())) << file.getFullPathName();
    }

    // A missing file adds one failure and leaves the bytes empty. The magic check then fails and
    // an empty list comes back, which compareRecords reports as a count mismatch.
    std::vector<Record> readFixture (const juce::File& file)
    {
        juce::MemoryBlock compressed;
        EXPECT_TRUE (file.loadFileAsData (compressed)) << "missing fixture " << file.getFullPathName();
        juce::MemoryInputStream compressedStream (compressed, false);
        juce::GZIPDecompressorInputStream zip (compressedStream);
        juce::MemoryBlock block;
        zip.readIntoMemoryBlock (block);
        const std::vector<uint8_t> bytes (static_cast<const uint8_t*> (block.getData()),
                                          static_cast<const uint8_t*> (block.getData()) + block.getSize());

        // These offsets match the 12-byte header that writeFixture writes.
        if (readAt<uint32_t> (bytes, 0) != fileMagic || readAt<uint32_t> (bytes, 4) != fileVersion)
        {
            ADD_FAILURE() << "not a fixture of this version: " << file.getFullPathName();
            return {};
        }

        const auto count = readAt<uint32_t> (bytes, 8);
        std::vector<Record> records;
        size_t offset = 12;

        for (uint32_t i = 0; i < count; ++i)
        {
            Record record;
            // Each header field of a record is 4 bytes, which matches writeFixture's uint32 writes
            // of kind, call and size.
            record.kind = readAt<Kind> (bytes, offset);
            record.call = readAt<uint32_t> (bytes, offset + 4);
            const auto size = readAt<uint32_t> (bytes, offset + 8);
            offset += 12;

            // Catches a payload cut short. Without this check, assign would read past the end of
            // bytes.
            if (offset + size > bytes.size())
            {
                ADD_FAILURE() << "truncated fixture " << file.getFullPathName();
                return {};
            }

            record.payload.assign (bytes.begin() + (std::ptrdiff_t) offset, bytes.begin() + (std::ptrdiff_t) (offset + size));
            offset += size;
            records.push_back (std::move (record));
        }

        return records;
    }

    //==============================================================================
    // Levels in dB: the bound asked of every rewrite; a float sum reordered over a few thousand
    // samples moves a level by about 1e-6 dB.
    constexpr double levelToleranceDb = 1.0e-4;

    // Correlations (-1..1) are ratios of such sums: a relative error of 2.3e-5 is 1e-4 dB.
    constexpr double correlationTolerance = 1.0e-5;

    // A spectrum point far below full scale: a float transform's rounding is of the order of 1e-7
    // of its largest bin's amplitude, and no fixture has a bin above full scale (0 dB). A point L dB
    // down may therefore move by 1e-6 of the full-scale amplitude (a few times that rounding, which
    // the ballistics carry over from frame to frame) on top of the flat bound: 0.0087 dB more at
    // -60 dB, 0.83 dB at -100 dB, where the level is mostly rounding.
    constexpr double spectrumRoundingOfFullScale = 1.0e-6;

    // Linear energies: 1e-4 dB as a ratio, with an absolute floor far below the -70 LUFS silence.
    constexpr double energyRelativeTolerance = 2.3e-5;
    // Keeps expected values near 0 from needing an exact match, which a purely relative bound
    // would demand.
    constexpr double energyAbsoluteTolerance = 1.0e-12;

    // The capture's energy sums are double sums of a block of floats: only their order could move.
    constexpr double captureSumRelativeTolerance = 1.0e-9;

    // Counts every mismatch, but keeps the text of only the first 12 for the failure message.
    struct Mismatches
    {
        int count = 0;
        juce::String first;

        void add (const juce::String& what)
        {
            if (count++ < 12)
                first << what << "\n";
        }
    };

    // An expected NaN needs a NaN. An expected or actual infinity must match exactly, sign
    // included, and a NaN against a finite value fails through that branch. Only finite pairs use
    // the tolerance, which is an absolute difference.
    bool isClose (double actual, double expected, double tolerance)
    {
        if (std::isnan (expected))
            return std::isnan (actual);

        if (! std::isfinite (expected) || ! std::isfinite (actual))
            return juce::exactlyEqual (actual, expected);

        return std::abs (actual - expected) <= tolerance;
    }

    // Names the record by its index in the list and the call that published it.
    juce::String where (const Record& record, size_t index)
    {
        return juce::String (kindName (record.kind)) + " #" + juce::String ((int) index) + " (call " + juce::String ((int) record.call) + ")";
    }

    void compareFloat (Mismatches& out, const juce::String& place, const char* field, double actual, double expected, double tolerance)
    {
        if (! isClose (actual, expected, tolerance))
            out.add (place + " " + field + ": expected " + juce::String (expected, 9) + ", got " + juce::String (actual, 9)
                     + " (tolerance " + juce::String (tolerance, 9) + ")");
    }

    void compareSpectrum (Mismatches& out, const juce::String& place, const SpectrumFrame& actual, const SpectrumFrame& expected)
    {
        if (actual.numPoints != expected.numPoints)
            out.add (place + " numPoints: expected " + juce::String (expected.numPoints) + ", got " + juce::String (actual.numPoints));

        // The loop covers all maxPoints, not just numPoints, so points past numPoints must also
        // match.
        for (int i = 0; i < SpectrumFrame::maxPoints; ++i)
        {
            // The tilt adds the same to all three curves: the unsloped level says how far down the point is.
            const auto below = std::max (0.0, -(double) expected.unslopedDb[i]);
            // For example, at -80 dB unslopped: 1e-6 × 10^4 = 0.01, and 20 log10 (1.01) ≈ 0.086
            // dB, plus the flat 1e-4. A point at or above 0 dB gets below = 0 and adds only about
            // 9e-6 dB.
            const auto tolerance = levelToleranceDb + 20.0 * std::log10 (1.0 + spectrumRoundingOfFullScale * std::pow (10.0, below / 20.0));
            const auto point = place + " point " + juce::String (i);
            compareFloat (out, point, "smoothedDb", actual.smoothedDb[i], expected.smoothedDb[i], tolerance);
            compareFloat (out, point, "peakDb", actual.peakDb[i], expected.peakDb[i], tolerance);
            compareFloat (out, point, "unslopedDb", actual.unslopedDb[i], expected.unslopedDb[i], tolerance);
        }
    }

    void compareEnergy (Mismatches& out, const juce::String& place, const char* field, double actual, double expected)
    {
        // The bound scales with the expected value. For example, an expected 0.01 allows 2.3e-7
        // plus the 1e-12 floor.
        compareFloat (out, place, field, actual, expected, energyRelativeTolerance * std::abs (expected) + energyAbsoluteTolerance);
    }

    void comparePayload (Mismatches& out, const juce::String& place, const Record& actual, const Record& expected)
    {
        const auto& a = actual.payload;
        const auto& e = expected.payload;

        // Only spectrum kinds may legitimately lack a payload. An empty payload of any other kind
        // falls through to the size check.
        if (e.empty() && (expected.kind == Kind::spectrum || expected.kind == Kind::spectrumCapture))
            return;  // a frame the fixture keeps no copy of

        // Returning here keeps readAt from turning a short payload into zeros that might happen to
        // pass.
        if (a.size() != e.size())
        {
            out.add (place + ": payload of " + juce::String ((int) a.size()) + " bytes, expected " + juce::String ((int) e.size()));
            return;
        }

        switch (expected.kind)
        {
            case Kind::spectrum:
            case Kind::spectrumCapture:
                compareSpectrum (out, place, readAt<SpectrumFrame> (a, 0), readAt<SpectrumFrame> (e, 0));
                break;

            case Kind::scope:
            case Kind::lissajous:
                // Copies of the input samples: bit for bit.
                if (a != e)
                    out.add (place + ": the samples (or the stereo or triggered flag) differ");
                // Scope and goniometer payloads are hashes and flags, so exact equality is the
                // only test available.
                break;

            case Kind::correlation:
            {
                const auto ra = readAt<CorrelationReading> (a, 0), re = readAt<CorrelationReading> (e, 0);
                compareFloat (out, place, "decorrelation", ra.decorrelation, re.decorrelation, correlationTolerance);
                compareFloat (out, place, "correlation", ra.correlation, re.correlation, correlationTolerance);
                compareFloat (out, place, "midSideDb", ra.midSideDb, re.midSideDb, levelToleranceDb);
                break;
            }

            case Kind::bandWidth:
            {
                const auto ra = readAt<BandWidthReading> (a, 0), re = readAt<BandWidthReading> (e, 0);

                for (int band = 0; band < BandWidthReading::numBands; ++band)
                {
                    const auto bandPlace = place + " band " + juce::String (band);
                    compareFloat (out, bandPlace, "widthDb", ra.widthDb[band], re.widthDb[band], levelToleranceDb);
                    compareFloat (out, bandPlace, "correlation", ra.correlation[band], re.correlation[band], correlationTolerance);
                }

                compareFloat (out, place, "truePeakDb", ra.truePeakDb, re.truePeakDb, levelToleranceDb);
                compareFloat (out, place, "crestDb", ra.crestDb, re.crestDb, levelToleranceDb);
                break;
            }

            case Kind::loudness:
            {
                const auto ra = readAt<LoudnessReading> (a, 0), re = readAt<LoudnessReading> (e, 0);
                compareFloat (out, place, "integratedLufs", ra.integratedLufs, re.integratedLufs, levelToleranceDb);
                compareFloat (out, place, "momentaryLufs", ra.momentaryLufs, re.momentaryLufs, levelToleranceDb);
                compareFloat (out, place, "shortTermLufs", ra.shortTermLufs, re.shortTermLufs, levelToleranceDb);
                compareEnergy (out, place, "meanSquare", ra.meanSquare, re.meanSquare);
                compareFloat (out, place, "loudnessRange", ra.loudnessRange, re.loudnessRange, levelToleranceDb);
                break;
            }

            case Kind::momentary:
                compareFloat (out, place, "momentary LUFS", readAt<float> (a, 0), readAt<float> (e, 0), levelToleranceDb);
                break;

            case Kind::captureEnergy:
            {
                static constexpr const char* fields[] { "sumLeftSquared", "sumRightSquared", "sumLeftRight" };

                for (size_t f = 0; f < 3; ++f)
                {
                    // The offsets follow drain's field-by-field encoding: three 8-byte sums at 0,
                    // 8 and 16, then numSamples at byte 24. The bound is purely relative, so an
                    // expected 0 needs an exact 0.
                    const auto ea = readAt<double> (a, f * 8), ee = readAt<double> (e, f * 8);
                    compareFloat (out, place, fields[f], ea, ee, captureSumRelativeTolerance * std::abs (ee));
                }

                if (readAt<int> (a, 24) != readAt<int> (e, 24))
                    out.add (place + " numSamples differs");
                break;
            }
        }
    }

    void compareRecords (const Scenario& scenario, const std::vector<Record>& actual, const std::vector<Record>& expected)
    {
        // Reported on its own; the loop below still compares the records both lists share.
        EXPECT_EQ (actual.size(), expected.size()) << scenario.name << ": number of records published";
        Mismatches mismatches;

        for (size_t i = 0; i < std::min (actual.size(), expected.size()); ++i)
        {
            if (actual[i].kind != expected[i].kind || actual[i].call != expected[i].call)
            {
                mismatches.add ("record " + juce::String ((int) i) + ": expected " + where (expected[i], i) + ", got " + where (actual[i], i));
                // A kind or call out of step would make every later pair mismatch as well, so only
                // the first such divergence is reported.
                break;  // the rest is out of step
            }

            comparePayload (mismatches, where (expected[i], i), actual[i], expected[i]);
        }

        EXPECT_EQ (mismatches.count, 0) << scenario.name << ":\n" << mismatches.first;
    }
}

//==============================================================================
TEST (AnalysisGolden, EveryPublishedRecordMatchesTheFixtures)
{
    // Only the variable's presence is checked, so any value, even "0", switches the test to
    // writing.
    const auto writing = std::getenv ("TEMBRA_WRITE_GOLDEN") != nullptr;

    for (const auto& scenario : makeScenarios())
    {
        SCOPED_TRACE (scenario.name);
        // The actual records are thinned too, so they drop the same spectrum payloads as the
        // stored ones and the payload sizes still line up.
        const auto records = thinForFixture (run (scenario));
        // Stops the test at the first scenario that publishes nothing, before an empty fixture
        // could be written or compared.
        ASSERT_FALSE (records.empty());

        if (writing)
            writeFixture (fixtureFile (scenario), records);
        else
            compareRecords (scenario, records, readFixture (fixtureFile (scenario)));
    }
}
