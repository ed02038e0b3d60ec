#include "editor/SpectrumView.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    /** What the spectrum view's 16 ms tick costs with white noise playing (0.5 peak, the analyser's
        defaults, no reference, no frozen curve), at the view's size in the smallest and the largest
        editor: each new frame is painted over the last one, only where the view asks to be
        repainted, as a window does. */
    void paintSpectrumNoiseTick (benchmark::State& state)
    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        SpectrumAnalyser analyser;
        analyser.prepare (48000.0);

        SpectrumView view (&analyser);
        view.stopTimer();
        view.setOpaque (true);  // as the editor shows it
        view.setBounds (0, 0, (int) state.range (0), (int) state.range (1));

        // Frames of noise as the analyser makes them, one per tick (about 800 samples at 48 kHz).
        std::vector<SpectrumFrame> frames;
        std::vector<float> block (800);
        juce::Random random (11);

        for (int tick = 0; tick < 160; ++tick)
        {
            for (auto& sample : block)
                sample = random.nextFloat() - 0.5f;

            analyser.pushSamples (block.data(), (int) block.size());

            if (SpectrumFrame frame; tick >= 100 && analyser.readLatestFrame (frame))
                frames.push_back (frame);
        }

        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
        const auto deliver = [&] (const SpectrumFrame& frame)
        {
            analyser.frameFifo.push (frame);
            static_cast<juce::Timer&> (view).timerCallback();
        };

        deliver (frames.front());
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
        }

        size_t next = 1;

        for (auto _ : state)
        {
            const auto& frame = frames[next];
            next = next + 1 < frames.size() ? next + 1 : 0;
            const auto region = view.regionChangedBy (frame).value_or (juce::RectangleList<int> (view.getLocalBounds()));
            deliver (frame);

            juce::Graphics g (image);

            if (g.reduceClipRegion (region))
                view.paintEntireComponent (g, true);

            benchmark::DoNotOptimize (image.getPixelAt (500, 300));
        }

        state.SetLabel (std::to_string (view.getWidth()) + " x " + std::to_string (view.getHeight()) + ", frame budget 16 ms");
    }
}

// The view's size in a 1080 x 605 and a 2560 x 1600 editor.
BENCHMARK (paintSpectrumNoiseTick)->Unit (benchmark::kMillisecond)->Args ({ 1080, 436 })->Args ({ 2560, 1431 });
