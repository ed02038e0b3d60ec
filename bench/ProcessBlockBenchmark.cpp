#include "core/TembraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <memory>
#include <string>
#include <utility>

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

namespace
{
    // Prints the runs as usual, then processBlock at 512-sample blocks against libebur128's meters
    // (LoudnessBenchmark.cpp, same audio, same run): above 1, the whole analysis costs less than
    // the loudness meter alone.
    class RatioReporter final : public benchmark::ConsoleReporter
    {
    public:
        RatioReporter() : ConsoleReporter (isatty (fileno (stdout)) != 0 ? OO_Defaults : OO_Tabular) {}

        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                const auto rate = run.counters.find ("items_per_second");

                // With repetitions the median stands for the benchmark; without, the single run.
                if (rate != run.counters.end() && (run.aggregate_name.empty() || run.aggregate_name == "median"))
                    realTimeFactors[run.run_name.str()] = rate->second.value;
            }
        }

        void printRatios() const
        {
            const auto analysis = find ("processOneSecond/512");

            const std::pair<const char*, const char*> meters[] { { "libebur128/M_S_I_LRA_TP:", "M+S+I+LRA+true peak" },
                                                                 { "libebur128/M_S_I_LRA:", "M+S+I+LRA" } };

            for (const auto& [prefix, label] : meters)
            {
                const auto reference = find (prefix);

                if (analysis > 0.0 && reference > 0.0)
                    std::printf ("processBlock at 512 against libebur128 %s: %.2fx (%.0fx / %.0fx real time)\n",
                                 label, analysis / reference, analysis, reference);
            }
        }

    private:
        double find (const std::string& prefix) const
        {
            for (const auto& [name, factor] : realTimeFactors)
                if (name.rfind (prefix, 0) == 0)
                    return factor;

            return 0.0;
        }

        std::map<std::string, double> realTimeFactors;
    };
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
