#include "editor/SpectrumView.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    // The clock the frozen label reads; the tests move it by hand.
    juce::int64 testClockMs = 0;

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

    /** The view as the editor shows it (opaque, its own timer stopped), in a window stand-in, with
        noise arriving one frame per tick. */
    struct RepaintFixture
    {
        explicit RepaintFixture (float scale)
        {
            analyser.prepare (48000.0);
            view.stopTimer();
            view.currentTimeMillis = [] { return testClockMs; };
            view.setOpaque (true);
            view.setBounds (0, 0, 620, 300);
            stand = std::make_unique<editortest::WindowStandIn> (view, scale);
        }

        void tick()
        {
            analyser.frameFifo.push (noiseFrame (++seed, analyser.slope.load()));
            static_cast<juce::Timer&> (view).timerCallback();
        }

        SpectrumAnalyser analyser;
        SpectrumView view { &analyser };
        std::unique_ptr<editortest::WindowStandIn> stand;
        int seed = 0;
    };

    struct ChangeCase
    {
        const char* name;
        std::function<void (RepaintFixture&)> setUp, change;
    };

    void nothing (RepaintFixture&) {}

    void hoverAt (RepaintFixture& f, int x) { f.view.mouseMove (PixelTesting::mouseEventAt (f.view, { x, 150 })); }

    void freeze (RepaintFixture& f)
    {
        f.tick();
        f.analyser.freezeCommand = 1;
    }
}

// Whatever changes between a tick and the paint it asked for (a mouse, a control, the clock, the
// host), painting only the areas the view asked for leaves the picture a whole paint gives.
TEST (SpectrumViewRepaint, NoStalePixelWhateverChangesBetweenTicks)
{
    const ChangeCase cases[] {
        { "hover moves", [] (auto& f) { hoverAt (f, 200); }, [] (auto& f) { hoverAt (f, 420); } },
        { "hover enters", nothing, [] (auto& f) { hoverAt (f, 300); } },
        { "hover leaves", [] (auto& f) { hoverAt (f, 300); },
          [] (auto& f) { f.view.mouseExit (PixelTesting::mouseEventAt (f.view, { -1, -1 })); } },
        { "RANGE 60 to 120", [] (auto& f) { f.analyser.minDb = -60.0f; }, [] (auto& f) { f.analyser.minDb = -120.0f; } },
        { "RANGE 120 to 60", [] (auto& f) { f.analyser.minDb = -120.0f; }, [] (auto& f) { f.analyser.minDb = -60.0f; } },
        { "ceiling", nothing, [] (auto& f) { f.analyser.maxDb = -10.0f; } },
        { "slope", nothing, [] (auto& f) { f.analyser.slope = 3.0f; } },
        { "smoothing", nothing, [] (auto& f) { f.analyser.smoothing = 1.0f / 12.0f; } },
        { "peak hold off", nothing, [] (auto& f) { f.analyser.peakHold = false; } },
        { "peak hold on", [] (auto& f) { f.analyser.peakHold = false; }, [] (auto& f) { f.analyser.peakHold = true; } },
        { "reference on", nothing, [] (auto& f) { f.analyser.refGenre = 1; } },
        { "reference changes", [] (auto& f) { f.analyser.refGenre = 1; }, [] (auto& f) { f.analyser.refGenre = 2; } },
        { "reference off", [] (auto& f) { f.analyser.refGenre = 1; }, [] (auto& f) { f.analyser.refGenre = -1; } },
        { "FFT size", nothing, [] (auto& f)
          {
              f.analyser.setRequestedOrder (10);
              const float silence[16] {};
              f.analyser.pushSamples (silence, 16);  // the audio thread takes the new order
          } },
        { "sample rate", nothing, [] (auto& f) { f.analyser.prepare (22050.0); } },
        { "freeze", [] (auto& f) { f.tick(); }, [] (auto& f) { f.analyser.freezeCommand = 1; } },
        { "unfreeze", freeze, [] (auto& f) { f.analyser.freezeCommand = 2; } },
        { "frozen label's second ticks over", freeze, [] (auto&) { testClockMs += 1000; } },
        { "resize", nothing, [] (auto& f) { f.view.setSize (560, 240); } },
    };

    for (const auto scale : { 1.0f, 1.5f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale));
            testClockMs = 5000;
            RepaintFixture f (scale);
            c.setUp (f);
            f.tick();
            f.stand->paintEverything();

            EXPECT_TRUE (f.stand->showsChange ([&f] { f.tick(); }, [&] { c.change (f); }));
        }
}
