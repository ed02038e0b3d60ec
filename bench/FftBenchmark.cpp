#include "core/FftEngine.h"
#include "core/SpectrumAnalyser.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

extern "C" void lsx_rdft_f (int, int, float*, int*, float*);  // bench/OouraKernel.c

namespace
{
    // The spectrum analyser's largest transform: 4096 real points, the length it runs by default.
    constexpr int order = 12;
    constexpr int size = 1 << order;

    std::vector<float> makeNoise (int numSamples)
    {
        juce::Random random (77);
        std::vector<float> noise ((size_t) numSamples);

        for (auto& x : noise)
            x = random.nextFloat() * 0.5f - 0.25f;

        return noise;
    }

    //==============================================================================
    // Bare forward transforms of 4096 real samples. Each iteration copies fresh input into the work
    // buffer first (about 0.1 us), as the analyser does every frame.

    // JUCE's FFT as the plug-in configured it before: no engine on Linux, so JUCE's scalar fallback.
    void juceFrequencyOnly (benchmark::State& state)
    {
        const auto input = makeNoise (size);
        juce::dsp::FFT fft (order);
        std::vector<float> buffer (2 * size);

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), buffer.begin());
            std::fill (buffer.begin() + size, buffer.end(), 0.0f);
            fft.performFrequencyOnlyForwardTransform (buffer.data(), false);
            benchmark::DoNotOptimize (buffer.data());
        }
    }

    void juceRealOnly (benchmark::State& state)
    {
        const auto input = makeNoise (size);
        juce::dsp::FFT fft (order);
        std::vector<float> buffer (2 * size);

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), buffer.begin());
            fft.performRealOnlyForwardTransform (buffer.data(), true);
            benchmark::DoNotOptimize (buffer.data());
        }
    }

    void ooura (benchmark::State& state)
    {
        const auto input = makeNoise (size);
        std::vector<int> bitReversal (2 + 64);
        std::vector<float> table (size / 2), buffer (size);
        lsx_rdft_f (size, 1, buffer.data(), bitReversal.data(), table.data());  // builds the tables

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), buffer.begin());
            lsx_rdft_f (size, 1, buffer.data(), bitReversal.data(), table.data());
            benchmark::DoNotOptimize (buffer.data());
        }
    }

    // The plug-in's engine (PFFFT), ordered output.
    void fftEngine (benchmark::State& state)
    {
        const auto input = makeNoise (size);
        FftEngine engine (order);
        alignas (FftEngine::requiredAlignment) static float buffer[size];

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), buffer);
            engine.performForward (buffer);
            benchmark::DoNotOptimize (buffer);
        }
    }

    //==============================================================================
    // One spectrum frame as the plug-in makes it: a hop of input pushed into a prepared analyser at
    // 48 kHz with its default settings, which ends in exactly one frame per iteration.
    void spectrumFrame (benchmark::State& state)
    {
        const auto withCapture = state.range (0) != 0;
        const auto noise = makeNoise (48000);
        auto analyser = std::make_unique<SpectrumAnalyser>();
        analyser->prepare (48000.0);
        analyser->captureEnabled = withCapture;

        const auto hop = size / 4;
        size_t start = 0;
        SpectrumFrame frame;

        for (auto _ : state)
        {
            analyser->pushSamples (noise.data() + start, hop);
            start = (start + (size_t) hop) % (noise.size() - (size_t) hop);

            // The views drain the FIFOs; keeping them from filling keeps every push a real copy.
            analyser->frameFifo.readLatest (frame);
            if (withCapture)
                analyser->captureFifo.readLatest (frame);
        }

        state.SetItemsProcessed (state.iterations());
    }
}

BENCHMARK (juceFrequencyOnly)->Name ("Fft4096/JuceFallback/FrequencyOnly");
BENCHMARK (juceRealOnly)->Name ("Fft4096/JuceFallback/RealOnly");
BENCHMARK (ooura)->Name ("Fft4096/Ooura");
BENCHMARK (fftEngine)->Name ("Fft4096/FftEngine");
BENCHMARK (spectrumFrame)->Name ("SpectrumAnalyser/Frame4096")->ArgName ("capture")->Arg (0)->Arg (1);
