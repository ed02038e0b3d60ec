#include "core/TembraAudioProcessor.h"

#include <benchmark/benchmark.h>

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

        for (auto _ : state)
        {
            for (int start = 0; start + blockSize <= audio.getNumSamples(); start += blockSize)
            {
                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom (channel, 0, audio, channel, start, blockSize);

                processor.processBlock (block, midi);
            }

            // Keep the display FIFOs draining as a view would, so the FIFO copies are measured too.
            SpectrumFrame frame;
            processor.spectrumAnalyser.readLatestFrame (frame);
            processor.captureEnergyFifo.discardPending();
        }

        state.SetItemsProcessed (state.iterations());
        state.SetLabel ("items/s = real-time factor");
    }
}

BENCHMARK (processOneSecond)->Arg (64)->Arg (512)->Arg (4096)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
