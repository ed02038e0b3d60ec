#include "editor/SpectrumView.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    /** A quiet, bass-heavy spectrum with a ripple and a seeded jitter of a few dB on every point,
        as noise makes it frame by frame. */
    SpectrumFrame noiseFrame (int seed, float slope)
    {
        SpectrumFrame frame;
        frame.numPoints = SpectrumFrame::maxPoints;
        juce::Random random (seed);

        for (int i = 0; i < frame.numPoints; ++i)
        {
            const auto f = SpectrumView::pointFrequency (i, frame.numPoints, 20000.0f);
            const auto jitter = (random.nextFloat() - 0.5f) * 8.0f;
            const auto level = -40.0f - 4.5f * std::log2 (f / 1000.0f) + 3.0f * std::sin ((float) i * 0.2f) + jitter;
            frame.unslopedDb[i] = level;
            frame.smoothedDb[i] = level + slopeOffset (f, slope);
            frame.peakDb[i] = frame.smoothedDb[i] + 3.0f + random.nextFloat() * 3.0f;
        }

        return frame;
    }

    // The clock of the scene that ticks: the view reads its clock only in its tick.
    const juce::int64* tickingClock = nullptr;

    /** The view as the editor shows it (opaque, its own timer stopped), with noise arriving one
        frame per tick and a clock of its own that the test moves by hand. */
    struct RepaintScene
    {
        RepaintScene()
        {
            analyser.prepare (48000.0);
            view.stopTimer();
            view.currentTimeMillis = [] { return *tickingClock; };
            view.setOpaque (true);
            view.setBounds (0, 0, 620, 300);
        }

        juce::Component& component() { return view; }

        void tick()
        {
            analyser.frameFifo.push (noiseFrame (++seed, analyser.slope.load()));
            tickingClock = &clockMs;
            static_cast<juce::Timer&> (view).timerCallback();
        }

        juce::int64 clockMs = 5000;
        SpectrumAnalyser analyser;
        SpectrumView view { &analyser };
        int seed = 0;
    };

    using Window = editortest::ReplayedWindow<RepaintScene>;

    struct ChangeCase
    {
        const char* name;
        Window::Step setUp, change;
    };

    void nothing (RepaintScene&) {}
    void tick (RepaintScene& s) { s.tick(); }

    void hoverAt (RepaintScene& s, int x) { s.view.mouseMove (PixelTesting::mouseEventAt (s.view, { x, 150 })); }

    void freeze (RepaintScene& s)
    {
        s.tick();
        s.analyser.freezeCommand = 1;
    }
}

// Whatever changes between a tick and the paint it asked for (a mouse, a control, the clock, the
// host), painting only the areas the view asked for leaves the picture that a fresh view, given
// the same inputs, paints whole.
TEST (SpectrumViewRepaint, NoStalePixelWhateverChangesBetweenTicks)
{
    const ChangeCase cases[] {
        { "hover moves", [] (auto& s) { hoverAt (s, 200); }, [] (auto& s) { hoverAt (s, 420); } },
        { "hover enters", nothing, [] (auto& s) { hoverAt (s, 300); } },
        { "hover leaves", [] (auto& s) { hoverAt (s, 300); },
          [] (auto& s) { s.view.mouseExit (PixelTesting::mouseEventAt (s.view, { -1, -1 })); } },
        { "RANGE 60 to 120", [] (auto& s) { s.analyser.minDb = -60.0f; }, [] (auto& s) { s.analyser.minDb = -120.0f; } },
        { "RANGE 120 to 60", [] (auto& s) { s.analyser.minDb = -120.0f; }, [] (auto& s) { s.analyser.minDb = -60.0f; } },
        { "ceiling", nothing, [] (auto& s) { s.analyser.maxDb = -10.0f; } },
        { "slope", nothing, [] (auto& s) { s.analyser.slope = 3.0f; } },
        { "smoothing", nothing, [] (auto& s) { s.analyser.smoothing = 1.0f / 12.0f; } },
        { "peak hold off", nothing, [] (auto& s) { s.analyser.peakHold = false; } },
        { "peak hold on", [] (auto& s) { s.analyser.peakHold = false; }, [] (auto& s) { s.analyser.peakHold = true; } },
        { "reference on", nothing, [] (auto& s) { s.analyser.refGenre = 1; } },
        { "reference changes", [] (auto& s) { s.analyser.refGenre = 1; }, [] (auto& s) { s.analyser.refGenre = 2; } },
        { "reference off", [] (auto& s) { s.analyser.refGenre = 1; }, [] (auto& s) { s.analyser.refGenre = -1; } },
        { "FFT size", nothing, [] (auto& s)
          {
              s.analyser.setRequestedOrder (10);
              const float silence[16] {};
              s.analyser.pushSamples (silence, 16);  // the audio thread takes the new order
          } },
        { "sample rate", nothing, [] (auto& s) { s.analyser.prepare (22050.0); } },
        { "freeze", tick, [] (auto& s) { s.analyser.freezeCommand = 1; } },
        { "unfreeze", freeze, [] (auto& s) { s.analyser.freezeCommand = 2; } },
        { "frozen label's second ticks over", freeze, [] (auto& s) { s.clockMs += 1000; } },
        { "resize", nothing, [] (auto& s) { s.view.setSize (560, 240); } },
    };

    for (const auto scale : { 1.0f, 1.5f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale));
            Window window (scale);
            window.step (c.setUp);
            window.step (tick);
            window.window().paintEverything();

            EXPECT_TRUE (window.showsChange (tick, c.change));
        }
}
