#include "editor/ScopeView.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    /** One paint of the scope at its widest window (2048 samples over 1080 px) with stereo frames
        of a 110 Hz tone plus noise: persistence off (2 traces) or on (16 traces), noise 0, 1 or 20 %
        of full scale. Noise makes each trace a zigzag that would be costly to stroke. */
    struct InEditor
    {
        juce::Rectangle<int> bounds { 1080, 436 };
        bool stereo = true;
        bool opaque = false;  // as the frame makes it
    };

    void paintScopeWith (benchmark::State& state, bool persistence, float noise, float timeWindow, InEditor setup = {})
    {
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        ScopeCapture capture;
        capture.prepare (48000.0);
        capture.splitChannels = setup.stereo;

        ScopeView view (&capture);
        view.stopTimer();
        view.setBounds (setup.bounds);
        view.setOpaque (setup.opaque);
        view.setPersistenceEnabled (persistence);
        view.setTimeWindow (timeWindow);

        std::vector<float> left (512), right (512);
        juce::Random random (3);
        double phase = 0.0;

        for (int block = 0; block < 64; ++block)
        {
            for (size_t i = 0; i < left.size(); ++i, phase += 1.0)
            {
                const auto tone = (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * phase / 48000.0);
                left[i] = 0.6f * tone + noise * (random.nextFloat() - 0.5f);
                right[i] = 0.4f * tone + noise * (random.nextFloat() - 0.5f);
            }

            capture.process (left.data(), right.data(), (int) left.size());

            if (block % 2 == 1)
                static_cast<juce::Timer&> (view).timerCallback();
        }

        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (500, 200));
        }

    }

    void paintScope (benchmark::State& state)
    {
        paintScopeWith (state, state.range (0) != 0, (float) state.range (1) / 100.0f, 1.0f);
        state.SetLabel (std::string (state.range (0) != 0 ? "8 frames" : "newest frame") + ", noise "
                        + std::to_string (state.range (1)) + " % of full scale, 1080 x 436, frame budget 16 ms");
    }

    /** Eight noisy frames at narrower windows: below about a quarter of the frame the samples lie
        more than two pixels apart and each trace is stroked through them. */
    void paintScopeNarrowWindow (benchmark::State& state)
    {
        const auto window = (float) state.range (0) / 100.0f;
        paintScopeWith (state, true, 0.2f, window);
        state.SetLabel ("8 frames, noise 20 %, window " + std::to_string (state.range (0)) + " % ("
                        + std::to_string (ScopeView::visibleSamples (window)) + " samples over 1080 px)");
    }

    /** White noise at 0.5 peak on one channel, as the CPU meter plays it, in the content area of
        the largest editor (2560 x 1600), opaque as the frame makes it. */
    void paintScopeLargestWindow (benchmark::State& state)
    {
        paintScopeWith (state, false, 1.0f, 1.0f, { { 2560, 1431 }, false, true });
        state.SetLabel ("newest frame, one channel, noise 100 % of full scale, 2560 x 1431");
    }
}

BENCHMARK (paintScopeLargestWindow)->Unit (benchmark::kMillisecond);
BENCHMARK (paintScope)->Unit (benchmark::kMillisecond)->ArgsProduct ({ { 0, 1 }, { 0, 1, 20 } });
BENCHMARK (paintScopeNarrowWindow)->Unit (benchmark::kMillisecond)->Arg (52)->Arg (30)->Arg (25)->Arg (10)->Arg (5);
