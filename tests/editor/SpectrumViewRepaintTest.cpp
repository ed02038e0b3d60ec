#include "editor/SpectrumView.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/PictureProperty.h"
#include "tests/editor/support/ViewHost.h"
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

    /** The view as the editor shows it (opaque, its own timer stopped), with noise arriving one
        frame per tick and a clock of its own that the test moves by hand. */
    struct RepaintScene
    {
        RepaintScene()
        {
            analyser.prepare (48000.0);
            view.stopTimer();
            view.currentTimeMillis = [this] { return clockMs; };
            view.setOpaque (true);
            view.setBounds (0, 0, 620, 300);
        }

        juce::Component& component() { return view; }

        void tick()
        {
            analyser.frameFifo.push (noiseFrame (++seed, analyser.slope.load()));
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
        std::function<bool (RepaintScene&)> shows = {};  // whether the view took the change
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
        { "hover moves", [] (auto& s) { hoverAt (s, 200); }, [] (auto& s) { hoverAt (s, 420); },
          [] (auto& s) { return juce::exactlyEqual (s.view.getHoverX(), 420.0f); } },
        { "hover enters", nothing, [] (auto& s) { hoverAt (s, 300); }, [] (auto& s) { return juce::exactlyEqual (s.view.getHoverX(), 300.0f); } },
        { "hover leaves", [] (auto& s) { hoverAt (s, 300); },
          [] (auto& s) { s.view.mouseExit (PixelTesting::mouseEventAt (s.view, { -1, -1 })); }, [] (auto& s) { return s.view.getHoverX() < 0.0f; } },
        { "RANGE 60 to 120", [] (auto& s) { s.analyser.minDb = -60.0f; }, [] (auto& s) { s.analyser.minDb = -120.0f; } },
        { "RANGE 120 to 60", [] (auto& s) { s.analyser.minDb = -120.0f; }, [] (auto& s) { s.analyser.minDb = -60.0f; } },
        { "ceiling", nothing, [] (auto& s) { s.analyser.maxDb = -10.0f; } },
        { "slope", nothing, [] (auto& s) { s.analyser.slope = 3.0f; } },
        { "smoothing", nothing, [] (auto& s) { s.analyser.smoothing = 1.0f / 12.0f; } },
        { "peak hold off", nothing, [] (auto& s) { s.analyser.peakHold = false; } },
        { "peak hold on", [] (auto& s) { s.analyser.peakHold = false; }, [] (auto& s) { s.analyser.peakHold = true; } },
        { "reference on", nothing, [] (auto& s) { s.analyser.refGenre = 1; }, [] (auto& s) { return s.view.getLastGenre() == 1; } },
        { "reference changes", [] (auto& s) { s.analyser.refGenre = 1; }, [] (auto& s) { s.analyser.refGenre = 2; },
          [] (auto& s) { return s.view.getLastGenre() == 2; } },
        { "reference off", [] (auto& s) { s.analyser.refGenre = 1; }, [] (auto& s) { s.analyser.refGenre = -1; },
          [] (auto& s) { return s.view.getLastGenre() == -1; } },
        { "FFT size", nothing, [] (auto& s)
          {
              s.analyser.setRequestedOrder (10);
              const float silence[16] {};
              s.analyser.pushSamples (silence, 16);  // the audio thread takes the new order
          }, [] (auto& s) { return s.analyser.getFftSize() == 1024; } },
        { "sample rate", nothing, [] (auto& s) { s.analyser.prepare (22050.0); } },
        { "freeze", tick, [] (auto& s) { s.analyser.freezeCommand = 1; }, [] (auto& s) { return s.view.getFrozenCount() > 0; } },
        { "unfreeze", freeze, [] (auto& s) { s.analyser.freezeCommand = 2; }, [] (auto& s) { return s.view.getFrozenCount() == 0; } },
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

            EXPECT_TRUE (window.showsChange (tick, c.change, c.shows));
        }
}

//==============================================================================
namespace
{
    /** The view in an editor of its own, as the frame shows it (opaque, its own timer stopped): each
        step of a sequence sends it a frame, changes a setting or the clock, moves the mouse or the
        window, or ticks. */
    struct SequenceScene
    {
        SequenceScene()
        {
            analyser.prepare (48000.0);
            view.stopTimer();
            view.currentTimeMillis = [this] { return clockMs; };
            view.setOpaque (true);
            host.setViewSize (620, 300);

            // Audio plays as the window opens: a sequence starts on a curve (silence brings the
            // waiting text back), so that its first frame is one that repaints only a part.
            send (noiseFrame (0, analyser.slope.load()));
            tick();
        }

        juce::Component& component() { return host; }

        void send (const SpectrumFrame& frame)
        {
            lastFrame = frame;
            analyser.frameFifo.push (frame);
        }

        void tick()
        {
            static_cast<juce::Timer&> (view).timerCallback();
        }

        void mouse (void (SpectrumView::*handler) (const juce::MouseEvent&), juce::Point<int> at)
        {
            (view.*handler) (PixelTesting::mouseEventAt (view, at));
        }

        juce::int64 clockMs = 5000;
        SpectrumAnalyser analyser;
        SpectrumView view { &analyser };
        editortest::ViewHost host { view };
        SpectrumFrame lastFrame;
    };

    const auto named = editortest::named<SequenceScene>;

    /** A frame of the noise above, or one that is quiet, loud past the ceiling, broken by NaNs or
        thinned to fewer points: what the analyser sends, and what a bad state or a host can make of it. */
    SpectrumFrame frameOfKind (int kind, int seed, float slope)
    {
        auto frame = noiseFrame (seed, slope);

        switch (kind)
        {
            case 1:  // silence: every curve at the analyser's floor
                std::fill (std::begin (frame.smoothedDb), std::end (frame.smoothedDb), SpectrumAnalyser::floorDb);
                std::fill (std::begin (frame.peakDb), std::end (frame.peakDb), SpectrumAnalyser::floorDb);
                std::fill (std::begin (frame.unslopedDb), std::end (frame.unslopedDb), SpectrumAnalyser::floorDb);
                break;
            case 2:  // past the ceiling
                for (auto& level : frame.smoothedDb) level += 60.0f;
                for (auto& level : frame.peakDb) level += 60.0f;
                break;
            case 3:  // a few points lost
                for (int i = seed % 7; i < frame.numPoints; i += 37)
                    frame.smoothedDb[i] = frame.peakDb[i] = frame.unslopedDb[i] = std::numeric_limits<float>::quiet_NaN();
                break;
            case 4:  // fewer points than the analyser sends
                frame.numPoints = 2 + seed % 300;
                break;
            default:
                break;
        }

        return frame;
    }

    /** The frame with a few neighbouring points moved: a change that repaints only a strip. */
    SpectrumFrame nudged (SpectrumFrame frame, int seed)
    {
        const auto n = juce::jlimit (1, SpectrumFrame::maxPoints, frame.numPoints);
        const auto step = seed % 2 == 0 ? 9.0f : -9.0f;

        for (int i = seed % n, end = std::min (n, i + 3); i < end; ++i)
        {
            frame.smoothedDb[i] += step;
            frame.peakDb[i] += step;
            frame.unslopedDb[i] += step;
        }

        return frame;
    }

    const char* const frameKinds[] { "noise", "silence", "over the ceiling", "with NaNs", "fewer points" };

    /** A place for the mouse, found on the view as it stands when the step runs. */
    struct Place
    {
        juce::String name;
        std::function<juce::Point<int> (const SpectrumView&)> on;
    };

    /** Anywhere in the view and a little beyond it, as fractions of its size, or on the plot's
        edges, its first and last points, just past them and the view's corners. */
    rc::Gen<Place> anyPlace()
    {
        using View = const SpectrumView&;
        const auto plotX = [] (View v, float fraction, int offset)
        {
            const auto plot = v.getPlotBounds();
            return juce::Point<int> (juce::roundToInt (plot.getX() + fraction * plot.getWidth()) + offset, juce::roundToInt (plot.getCentreY()));
        };

        const std::vector<Place> spots {
            { "the plot's left edge", [plotX] (View v) { return plotX (v, 0.0f, 0); } },
            { "just left of the plot", [plotX] (View v) { return plotX (v, 0.0f, -1); } },
            { "the plot's right edge", [plotX] (View v) { return plotX (v, 1.0f, 0); } },
            { "just right of the plot", [plotX] (View v) { return plotX (v, 1.0f, 1); } },
            { "the last point's half step", [plotX] (View v) { return plotX (v, 1.0f, -2); } },
            { "the view's top-left corner", [] (View) { return juce::Point<int> (0, 0); } },
            { "the view's bottom-right corner", [] (View v) { return juce::Point<int> (v.getWidth() - 1, v.getHeight() - 1); } },
            { "beyond the view", [] (View v) { return juce::Point<int> (v.getWidth() + 40, -30); } },
        };

        const auto fractions = rc::gen::map (rc::gen::pair (editortest::uniformIn (-50, 1051), editortest::uniformIn (-50, 1051)),
                                             [] (std::pair<int, int> permille)
        {
            const auto [across, down] = permille;
            return Place { juce::String ((float) across / 10.0f, 1) + "% across, " + juce::String ((float) down / 10.0f, 1) + "% down",
                           [across = across, down = down] (View v)
                           {
                               return juce::Point<int> (v.getWidth() * across / 1000, v.getHeight() * down / 1000);
                           } };
        });

        return rc::gen::oneOf (fractions, rc::gen::elementOf (spots));
    }

    std::vector<editortest::InputLine<SequenceScene>> spectrumInputs()
    {
        using editortest::always;
        using editortest::from;
        using Scene = SequenceScene;

        return editortest::joined<Scene> ({ {
            { "tick: the view takes what came since the last one", 3, always<Scene> ("tick", [] (Scene& s) { s.tick(); }), true },
            editortest::windowPaints<Scene> (15),
            editortest::theLastInputAgain<Scene> (2),
            // Noise three times in four: a frame of another kind, or of fewer points, repaints the whole view.
            { "a frame: noise, silence, past the ceiling, NaNs, fewer points", 4,
              from<Scene> (rc::gen::pair (editortest::uniformIn (0, 16), editortest::uniformIn (1, 1000)), [] (std::pair<int, int> drawn)
              {
                  const auto [draw, seed] = drawn;
                  const auto kind = std::max (0, draw - 11);
                  return named (juce::String ("frame: ") + frameKinds[kind] + " #" + juce::String (seed),
                                [kind = kind, seed = seed] (Scene& s) { s.send (frameOfKind (kind, seed, s.analyser.slope.load())); });
              }) },
            { "the last frame with a few points moved", 4, from<Scene> (editortest::uniformIn (0, 512), [] (int seed)
              {
                  return named ("frame: the last one with points " + juce::String (seed) + " on moved", [seed] (Scene& s) { s.send (nudged (s.lastFrame, seed)); });
              }) },
            // What the view meets most while audio plays, and what its partial repaints are for.
            { "the audio runs on: the last frame with a few points moved, taken by a tick", 48,
              from<Scene> (editortest::uniformIn (0, 512), [] (int seed)
              {
                  return named ("frame: the last one with points " + juce::String (seed) + " on moved; tick", [seed] (Scene& s)
                  {
                      s.send (nudged (s.lastFrame, seed));
                      s.tick();
                  });
              }) },
            { "the same frame again", 1, always<Scene> ("frame: the last one again", [] (Scene& s) { s.send (s.lastFrame); }) },
            { "the clock moves", 1, from<Scene> (rc::gen::element (16, 400, 999, 1000, 61000), [] (int ms)
              {
                  return named ("clock +" + juce::String (ms) + " ms", [ms] (Scene& s) { s.clockMs += ms; });
              }) },
            { "the mouse moves, anywhere", 1, from<Scene> (anyPlace(), [] (Place place)
              {
                  return named ("mouse moves to " + place.name, [on = place.on] (Scene& s) { s.mouse (&SpectrumView::mouseMove, on (s.view)); });
              }) },
            { "the mouse leaves", 1, always<Scene> ("mouse leaves", [] (Scene& s) { s.mouse (&SpectrumView::mouseExit, { -1, -1 }); }) },
            { "RANGE, and floors and ceilings a saved state can hold", 1,
              from<Scene> (rc::gen::element (std::pair { -60.0f, 0.0f }, std::pair { -90.0f, 0.0f }, std::pair { -120.0f, 0.0f },
                                             std::pair { -90.0f, -10.0f }, std::pair { 10.0f, 0.0f },
                                             std::pair { std::numeric_limits<float>::quiet_NaN(), 0.0f }),
                           [] (std::pair<float, float> range)
              {
                  return named ("range " + juce::String (range.first) + " .. " + juce::String (range.second), [range] (Scene& s)
                  {
                      s.analyser.minDb = range.first;
                      s.analyser.maxDb = range.second;
                  });
              }) },
            { "SLOPE", 1, from<Scene> (rc::gen::element (0.0f, 3.0f, 4.5f, std::numeric_limits<float>::infinity()), [] (float slope)
              {
                  return named ("slope " + juce::String (slope), [slope] (Scene& s) { s.analyser.slope = slope; });
              }) },
            { "SMOOTH", 1, from<Scene> (rc::gen::element (0.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f), [] (float octaves)
              {
                  return named ("smoothing " + juce::String (octaves, 3), [octaves] (Scene& s) { s.analyser.smoothing = octaves; });
              }) },
            { "PEAK", 1, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool on)
              {
                  return named (juce::String ("peak hold ") + (on ? "on" : "off"), [on] (Scene& s) { s.analyser.peakHold = on; });
              }) },
            // None four times in five: a shown reference repaints the whole view on every frame.
            { "REF: a genre or none", 2, from<Scene> (editortest::uniformIn (0, 25), [] (int draw)
              {
                  const auto genre = draw < 20 ? -1 : draw - 20;
                  return named ("reference " + juce::String (genre), [genre] (Scene& s) { s.analyser.refGenre = genre; });
              }) },
            { "RES: the FFT size the audio thread takes", 1, from<Scene> (editortest::uniformIn (10, 13), [] (int order)
              {
                  return named ("FFT order " + juce::String (order), [order] (Scene& s)
                  {
                      s.analyser.setRequestedOrder (order);
                      const float silence[16] {};
                      s.analyser.pushSamples (silence, 16);
                  });
              }) },
            { "the host's sample rate", 1, from<Scene> (rc::gen::element (22050.0, 44100.0, 48000.0, 96000.0), [] (double rate)
              {
                  return named ("sample rate " + juce::String (rate), [rate] (Scene& s) { s.analyser.prepare (rate); });
              }) },
            { "FREEZE and its clear", 1, from<Scene> (editortest::uniformIn (1, 3), [] (int command)
              {
                  return named (command == 1 ? "freeze" : "clear the frozen curve", [command] (Scene& s) { s.analyser.freezeCommand = command; });
              }) },
        },
        editortest::viewHostInputs<Scene> ({ { 620, 300 }, { 1052, 400 }, { 300, 120 }, { 160, 60 }, { 40, 30 } }) });
    }
}

// Any sequence of the view's inputs, ticks and paints leaves the window's picture, repainted only
// where the view asked, equal to a fresh view's whole paint after the same inputs.
TEST (SpectrumViewRepaint, AnyOrderOfInputsLeavesNoStalePixel)
{
    // Fewer, longer sequences than the other views': every fresh scene starts on a curve, which
    // makes each whole reference paint dearer, and two rare lines meet as often in fewer sequences
    // twice as long.
    editortest::checkEveryOrderOfInputs (spectrumInputs(), { 480, 80, { 0.25, 170, 16 } });
}
