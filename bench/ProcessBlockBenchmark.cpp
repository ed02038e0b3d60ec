#include "core/TembraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    // Measures processBlock over one second of 48 kHz stereo noise cut into blocks of the given size,
    // so items/s is the real-time factor: 1 means just keeping up, 1000 means 1000x real time.
    void processOneSecond (benchmark::State& state)
    {
        constexpr double sampleRate = 48000.0;
        const auto blockSize = (int) state.range (0);

        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        TembraAudioProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> audio (2, (int) sampleRate);
        juce::Random random (1234);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        // The scope's heaviest mode: both channels captured.
        processor.scopeCapture.splitChannels = true;

        struct Views
        {
            SpectrumFrame spectrum;
            ScopeFrame scope;
            LissajousBlock lissajous;
            CorrelationReading correlation;
            BandWidthReading bands;
        };

        auto views = std::make_unique<Views>();

        // The views' timers take the newest records every 16 ms (the editor's loudness timer every
        // 100 ms): drain at that cadence of audio, so the records' copies into their slots are
        // measured (the drains' own copies are included, a few microseconds per 16 ms).
        const auto drainEvery = (int) (sampleRate * 0.016);
        int sinceDrain = 0;

        for (auto _ : state)
        {
            for (int start = 0; start + blockSize <= audio.getNumSamples(); start += blockSize)
            {
                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom (channel, 0, audio, channel, start, blockSize);

                processor.processBlock (block, midi);

                if ((sinceDrain += blockSize) >= drainEvery)
                {
                    sinceDrain = 0;
                    processor.spectrumAnalyser.readLatestFrame (views->spectrum);
                    processor.scopeCapture.readLatestFrame (views->scope);
                    processor.lissajousFeed.readLatestBlock (views->lissajous);
                    processor.correlationMeter.readLatest (views->correlation);
                    processor.bandWidthAnalyser.readLatest (views->bands);
                    processor.loudnessMeter.readingFifo.discardPending();
                    processor.captureEnergyFifo.discardPending();
                }
            }
        }

        state.SetItemsProcessed (state.iterations());
        state.SetLabel ("items/s = real-time factor");
    }
}

BENCHMARK (processOneSecond)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
