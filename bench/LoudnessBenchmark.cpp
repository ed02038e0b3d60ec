/*
 * Times this plug-in's LoudnessMeter and libebur128 on one shared second of noise. Both loops cut
 * it into the same 512-sample blocks and ask isReadTime after each block, so both meters are read
 * on the same blocks. Each iteration starts from a fresh meter: libebur128's state is created and
 * destroyed inside the loop, and LoudnessMeter is re-prepared. Only the interleaving for
 * libebur128 is done before timing.
 */
#include "core/LoudnessMeter.h"

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <vector>

// The loudness meter beside libebur128 over the same second of 48 kHz stereo noise, fed in 512-sample
// blocks and read every 100 ms of audio, as the editor's timer reads the meter. items/s is the
// real-time factor, so the ratio of the rows is the meter's speed against the library's.
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int readInterval = 4800;  // 100 ms

    // True when the block that ends at sample `end` crossed a 100 ms mark.
    bool isReadTime (int end) { return end / readInterval != (end - blockSize) / readInterval; }

    const juce::AudioBuffer<float>& oneSecondOfNoise()
    {
        // Built once on first call and shared by both benchmarks; the fixed seed gives both the
        // same samples on every run.
        static const auto audio = []
        {
            juce::AudioBuffer<float> noise (2, (int) sampleRate);
            juce::Random random (1234);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    noise.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

            return noise;
        }();

        return audio;
    }

    void libebur128 (benchmark::State& state)
    {
        const auto mode = (int) state.range (0);
        const auto& audio = oneSecondOfNoise();

        // libebur128 takes interleaved frames (left, right, left, ...), so sample i of a channel
        // goes to index i * 2 + channel.
        std::vector<float> interleaved ((size_t) audio.getNumSamples() * 2);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int channel = 0; channel < 2; ++channel)
                interleaved[(size_t) (i * 2 + channel)] = audio.getSample (channel, i);

        for (auto _ : state)
        {
            // Created anew each iteration so every pass measures one second from an empty meter.
            auto* meter = ebur128_init (2, (unsigned long) sampleRate, mode);
            double momentary = 0, shortTerm = 0, integrated = 0, range = 0, peak = 0;

            // 48000 / 512 leaves 93 whole blocks ending at 47616; the last 384 samples are never
            // fed. Marks fall at 4800, 9600 ... 43200, so each pass reads 9 times. For example,
            // the block ending at 5120 crosses 4800 (5120 / 4800 = 1, 4608 / 4800 = 0).
            for (int start = 0; start + blockSize <= audio.getNumSamples(); start += blockSize)
            {
                ebur128_add_frames_float (meter, interleaved.data() + start * 2, (size_t) blockSize);

                if (! isReadTime (start + blockSize))
                    continue;

                ebur128_loudness_momentary (meter, &momentary);
                ebur128_loudness_shortterm (meter, &shortTerm);
                ebur128_loudness_global (meter, &integrated);
                ebur128_loudness_range (meter, &range);

                // True peak is read only when the mode asks for it, and only for channel 0.
                if ((mode & EBUR128_MODE_TRUE_PEAK) == EBUR128_MODE_TRUE_PEAK)
                    ebur128_prev_true_peak (meter, 0, &peak);
            }

            // Summing the last readings keeps the reading calls from being optimised away.
            benchmark::DoNotOptimize (momentary + shortTerm + integrated + range + peak);
            ebur128_destroy (&meter);
        }

        state.SetItemsProcessed (state.iterations());
        state.SetLabel ("items/s = real-time factor");
    }

    void loudnessMeter (benchmark::State& state)
    {
        const auto& audio = oneSecondOfNoise();
        LoudnessMeter meter;
        juce::AudioBuffer<float> block (2, blockSize);
        LoudnessReading reading;

        for (auto _ : state)
        {
            meter.prepare (sampleRate, 2);

            for (int start = 0; start + blockSize <= audio.getNumSamples(); start += blockSize)
            {
                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom (channel, 0, audio, channel, start, blockSize);

                meter.process (block);

                if (isReadTime (start + blockSize))
                    meter.pullReadings (reading);
            }

            benchmark::DoNotOptimize (reading);
        }

        state.SetItemsProcessed (state.iterations());
        state.SetLabel ("items/s = real-time factor");
    }
}

BENCHMARK (libebur128)
    ->ArgName ("M_S_I_LRA_TP")->Arg (EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK)
    ->Unit (benchmark::kMillisecond);
// The same meter without true peak: the gap between the two rows is what true peak costs.
BENCHMARK (libebur128)
    ->ArgName ("M_S_I_LRA")->Arg (EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (loudnessMeter)->Unit (benchmark::kMillisecond);
