#include "core/TembraAudioProcessor.h"
#include "editor/TembraAudioProcessorEditor.h"
#include "tests/support/ClosedPort.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** An editor fed a mix-like signal: the spectrum shows a frozen curve, the "House" reference
        and the hover readout, as a user comparing before and after a change sees it; the scope and
        the stereo view show the same signal, The Room has no session. */
    struct BusyEditor
    {
        BusyEditor()
        {
            processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
            processor.spectrumAnalyser.refGenre = 1;

            // A benchmark talks to no script: its bridge goes to a port that refuses it, and stops.
            editor = std::make_unique<TembraAudioProcessorEditor> (processor, closedPort.port());
            view().stopTimer();
            editor->getScopeView().stopTimer();
            editor->getStereoView().stopTimer();
            editor->getBridge().stop();

            play (100);
            processor.spectrumAnalyser.freezeCommand = 1;
            tick();
            processor.spectrumAnalyser.slope = 3.0f;
            play (40);

            const auto now = juce::Time::getCurrentTime();
            const juce::Point<float> position { 420.0f, 200.0f };
            view().mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                                1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view(), &view(), now, position, now, 1, false));
        }

        SpectrumView& view() { return editor->getSpectrumView(); }
        void tick() { static_cast<juce::Timer&> (view()).timerCallback(); }

        void tickAll()
        {
            tick();
            static_cast<juce::Timer&> (editor->getScopeView()).timerCallback();
            static_cast<juce::Timer&> (editor->getStereoView()).timerCallback();
        }

        void play (int numBlocks)
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            float lowPassed = 0.0f;

            for (int block = 0; block < numBlocks; ++block)
            {
                for (int i = 0; i < blockSize; ++i, phase += 1.0)
                {
                    lowPassed += 0.05f * (random.nextFloat() * 2.0f - 1.0f - lowPassed);
                    const auto tone = 0.25 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * phase / sampleRate);
                    const auto sample = (float) tone + 0.6f * lowPassed;
                    buffer.setSample (0, i, sample);
                    buffer.setSample (1, i, 0.8f * sample + 0.05f * (random.nextFloat() - 0.5f));
                }

                processor.processBlock (buffer, midi);

                if (block % 2 == 1)
                    tickAll();
            }
        }

        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        testsupport::ClosedPort closedPort;
        TembraAudioProcessor processor;
        std::unique_ptr<TembraAudioProcessorEditor> editor;
        juce::Random random { 7 };
        double phase = 0.0;
    };

    template <typename GetComponent>
    void paintInto (benchmark::State& state, GetComponent&& getComponent)
    {
        BusyEditor busy;
        auto& component = getComponent (busy);
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            component.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (500, 300));
        }

        state.SetLabel (juce::String (component.getWidth()).toStdString() + " x " + juce::String (component.getHeight()).toStdString()
                        + ", frame budget 16 ms");
    }

    const char* const tabNames[] { "Spectrum", "Scope", "Stereo", "The Room, no session" };

    // One paint of the whole 1080 x 605 editor with JUCE's software renderer, tab by tab.
    void paintWholeEditor (benchmark::State& state)
    {
        const auto tab = (int) state.range (0);
        paintInto (state, [tab] (BusyEditor& busy) -> juce::Component&
        {
            busy.editor->getChrome().selectTab (tab);
            return *busy.editor;
        });
        state.SetLabel (std::string (tabNames[tab]) + ", 1080 x 605, frame budget 16 ms");
    }

    // One paint of the spectrum view alone, as its 16 ms timer asks for.
    void paintSpectrumView (benchmark::State& state)
    {
        paintInto (state, [] (BusyEditor& busy) -> juce::Component& { return busy.view(); });
    }
}

BENCHMARK (paintWholeEditor)->Unit (benchmark::kMillisecond)->DenseRange (0, 3);
BENCHMARK (paintSpectrumView)->Unit (benchmark::kMillisecond);
