#include "editor/ScopeView.h"
#include "tests/editor/support/PictureProperty.h"
#include "tests/editor/support/ViewHost.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <tuple>

namespace
{
    /** Quiet noise around the centre line: its traces cover only the middle rows, so a repaint
        of them alone leaves the labels, the trigger line and the status box as they were. */
    ScopeFrame quietNoiseFrame (int seed)
    {
        juce::Random random (seed);
        ScopeFrame frame;

        for (int i = 0; i < ScopeFrame::length; ++i)
            frame.left[i] = 0.1f * (random.nextFloat() * 2.0f - 1.0f);

        return frame;
    }

    /** The view (its own timer stopped) with quiet noise arriving one frame per tick. */
    struct ScopeScene
    {
        ScopeScene()
        {
            capture.triggerEnabled = true;
            view.stopTimer();  // the test drives the ticks
            view.setBounds (0, 0, 1080, 240);
        }

        juce::Component& component() { return view; }

        void tick()
        {
            auto frame = quietNoiseFrame (++seed);
            frame.triggered = triggered;
            capture.frameFifo.push (frame);
            static_cast<juce::Timer&> (view).timerCallback();
        }

        ScopeCapture capture;
        ScopeView view { &capture };
        bool triggered = false;  // whether the frames still to come end on an edge
        int seed = 0;
    };

    using Window = editortest::ReplayedWindow<ScopeScene>;

    /** shows, where given, tells whether the view took the change: a change that the ticks carry
        in their frames reaches the view only through the frame it takes. */
    struct Change { const char* name; Window::Step before, make; std::function<bool (ScopeScene&)> shows = {}; };

    const Window::Step nothing = [] (ScopeScene&) {};

    // The newest frame the view drew ends on an edge (or not), and the trigger is on, so the status
    // says so.
    bool showsAnEdge (ScopeScene& s)
    {
        return s.view.getHistoryFrame (ScopeView::historyLength - 1).triggered && s.capture.triggerEnabled;
    }

    bool showsNoEdge (ScopeScene& s)
    {
        return ! s.view.getHistoryFrame (ScopeView::historyLength - 1).triggered && s.capture.triggerEnabled;
    }

    const Change changes[] {
        { "trigger level", nothing, [] (ScopeScene& s) { s.capture.triggerLevel = 0.7f; } },
        { "trigger off", nothing, [] (ScopeScene& s) { s.capture.triggerEnabled = false; } },
        { "trigger on", [] (ScopeScene& s) { s.capture.triggerEnabled = false; },
          [] (ScopeScene& s) { s.capture.triggerEnabled = true; } },
        { "triggered", nothing, [] (ScopeScene& s) { s.triggered = true; }, showsAnEdge },
        { "no longer triggered", [] (ScopeScene& s) { s.triggered = true; },
          [] (ScopeScene& s) { s.triggered = false; }, showsNoEdge },
        { "sample rate", nothing, [] (ScopeScene& s) { s.capture.prepare (96000.0); } },
        { "time window", nothing, [] (ScopeScene& s) { s.view.setTimeWindow (0.3f); } },
        { "persistence on", nothing, [] (ScopeScene& s) { s.view.setPersistenceEnabled (true); } },
        { "persistence off", [] (ScopeScene& s) { s.view.setPersistenceEnabled (true); },
          [] (ScopeScene& s) { s.view.setPersistenceEnabled (false); } },
        { "resize", nothing, [] (ScopeScene& s) { s.view.setSize (700, 180); } },
    };
}

// Whatever changes between a tick and the paint it asked for, the partial paints that follow
// leave the picture that a fresh view, given the same inputs, paints whole: no pixel keeps an old
// label, line or status.
TEST (ScopeView, PartialRepaintsNeverLeaveAStalePixel)
{
    const auto tick = [] (ScopeScene& s) { s.tick(); };

    for (const auto scale : { 1.0f, 1.5f })
    {
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (change.name) + " at scale " + juce::String (scale));
            Window window (scale);
            window.step (change.before);
            window.step (tick);  // the first frame replaces the waiting text
            window.window().paintEverything();
            EXPECT_TRUE (window.showsChange (tick, change.make, change.shows));
        }
    }
}

// A tick with nothing new asks for nothing: the stale-pixel rule must not cost idle repaints.
TEST (ScopeView, AnIdleTickRepaintsNothing)
{
    ScopeCapture capture;
    ScopeView view (&capture);
    view.stopTimer();
    view.setBounds (0, 0, 1080, 240);
    capture.frameFifo.push (quietNoiseFrame (1));
    static_cast<juce::Timer&> (view).timerCallback();

    editortest::WindowStandIn stand (view);
    stand.paintEverything();
    static_cast<juce::Timer&> (view).timerCallback();
    EXPECT_TRUE (stand.pendingArea().isEmpty());

    // The same frame again draws the same picture.
    capture.frameFifo.push (quietNoiseFrame (1));
    static_cast<juce::Timer&> (view).timerCallback();
    EXPECT_TRUE (stand.pendingArea().isEmpty());

    // A new frame asks only for the rows its traces and the old ones cover (once the rows of
    // the frame before are known: the first repaint after a whole one is whole).
    capture.frameFifo.push (quietNoiseFrame (2));
    static_cast<juce::Timer&> (view).timerCallback();
    stand.paintPending();
    capture.frameFifo.push (quietNoiseFrame (3));
    static_cast<juce::Timer&> (view).timerCallback();
    const auto asked = stand.pendingArea().getBounds();
    EXPECT_FALSE (asked.isEmpty());
    EXPECT_LT (asked.getHeight(), 120);
}

//==============================================================================
namespace
{
    /** The view in an editor of its own, as the frame shows it (opaque, its own timer stopped):
        each step of a sequence sends the capture a frame, changes one of its settings or the view's,
        moves or hides the view, or ticks. A tick takes only what was sent since the last one. */
    struct SequenceScene
    {
        SequenceScene()
        {
            view.stopTimer();
            view.setOpaque (true);
            host.setViewSize (620, 300);

            // Audio plays as the window opens: a sequence starts on a trace, so that its first
            // frame is one that repaints only the rows its traces cover.
            send (quietNoiseFrame (1));
            tick();
        }

        juce::Component& component() { return host; }

        void send (const ScopeFrame& frame)
        {
            lastFrame = frame;
            capture.frameFifo.push (frame);
        }

        void tick() { static_cast<juce::Timer&> (view).timerCallback(); }

        ScopeCapture capture;
        ScopeView view { &capture };
        editortest::ViewHost host { view };
        ScopeFrame lastFrame;
    };

    const auto named = editortest::named<SequenceScene>;

    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    const char* const channelKinds[] { "noise", "a tone", "silence", "a flat line", "past full scale", "with NaNs",
                                       "all NaN", "sharp turns", "loud outside the middle" };

    /** One channel of a frame: what an input gives (noise, a tone, silence, a level held), what
        goes past the plot (full scale and beyond, infinities), what a broken input sends (NaNs),
        sharp turns whose mitred corners reach past their samples, and a signal that the narrowest
        window leaves out. */
    void fillChannel (float* samples, int kind, float level, int seed)
    {
        juce::Random random (seed);

        for (int i = 0; i < ScopeFrame::length; ++i)
        {
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            const auto tone = std::sin ((float) i * 0.05f + (float) seed);

            switch (kind)
            {
                case 0:  samples[i] = level * noise; break;
                case 1:  samples[i] = level * tone; break;
                case 2:  samples[i] = 0.0f; break;
                case 3:  samples[i] = level; break;
                case 4:  samples[i] = i % 101 == 0 ? (tone > 0.0f ? infinity : -infinity) : 4.0f * tone; break;
                case 5:  samples[i] = i % (5 + seed % 13) == 0 ? notANumber : level * noise; break;
                case 6:  samples[i] = notANumber; break;
                case 7:  samples[i] = i % 7 == 0 ? level : level - 0.6f; break;
                default: samples[i] = std::abs (i - ScopeFrame::length / 2) < 60 ? 0.0f : level * tone; break;
            }
        }
    }

    const float frameLevels[] { 0.02f, 0.1f, 0.5f, 0.95f, 1.0f, 1.6f };

    struct FrameDraw
    {
        int leftKind, rightKind, level, seed;
        bool stereo, triggered;
    };

    rc::Gen<FrameDraw> anyFrame()
    {
        using editortest::uniformIn;
        constexpr int kinds = (int) std::size (channelKinds);

        // Mostly noise or a tone at the quiet levels, five times in six (a loud or broken trace covers
        // every row, which repaints the plot whole), mostly mono and mostly no edge (a turn of either
        // changes the status or the layout, which repaints the view whole).
        const auto kind = rc::gen::map (uniformIn (0, 2 * kinds), [] (int draw) { return draw < kinds ? draw % 2 : draw - kinds; });
        const auto rarely = rc::gen::map (uniformIn (0, 8), [] (int draw) { return draw == 7; });

        return rc::gen::map (rc::gen::tuple (kind, kind, uniformIn (0, 18), uniformIn (1, 1000), rarely, rarely),
                             [] (const std::tuple<int, int, int, int, bool, bool>& t)
        {
            const auto level = std::get<2> (t) < 15 ? std::get<2> (t) % 3 : std::get<2> (t) - 12;
            return FrameDraw { std::get<0> (t), std::get<1> (t), level, std::get<3> (t), std::get<4> (t), std::get<5> (t) };
        });
    }

    /** Noise or a tone at a quiet level, mono or split, without an edge: traces that leave most rows alone. */
    rc::Gen<FrameDraw> quietFrame()
    {
        using editortest::uniformIn;

        return rc::gen::map (rc::gen::tuple (uniformIn (0, 2), uniformIn (0, 2), uniformIn (0, 3), uniformIn (1, 1000), rc::gen::arbitrary<bool>()),
                             [] (const std::tuple<int, int, int, int, bool>& t)
        {
            return FrameDraw { std::get<0> (t), std::get<1> (t), std::get<2> (t), std::get<3> (t), std::get<4> (t), false };
        });
    }

    ScopeFrame frameOf (const FrameDraw& draw)
    {
        ScopeFrame frame;
        fillChannel (frame.left, draw.leftKind, frameLevels[draw.level], draw.seed);

        if (draw.stereo)
            fillChannel (frame.right, draw.rightKind, frameLevels[draw.level] * 0.5f, draw.seed + 1);

        frame.stereo = draw.stereo;
        frame.triggered = draw.triggered;
        return frame;
    }

    juce::String nameOf (const FrameDraw& draw)
    {
        auto name = "frame #" + juce::String (draw.seed) + ": " + channelKinds[draw.leftKind] + " at "
                  + juce::String (frameLevels[draw.level]);

        if (draw.stereo)
            name << " | " << channelKinds[draw.rightKind];

        return name + (draw.triggered ? ", triggered" : ", not triggered");
    }

    /** Frames drawn as given, each taken by its own tick. */
    rc::Gen<editortest::NamedStep<SequenceScene>> audioRunsOn (rc::Gen<FrameDraw> frames)
    {
        return editortest::from<SequenceScene> (rc::gen::pair (frames, rc::gen::element (2, 8, 12)),
                                                [] (const std::pair<FrameDraw, int>& drawAndCount)
        {
            const auto [draw, count] = drawAndCount;
            return named (juce::String (count) + " ticks, each with a new " + nameOf (draw), [draw = draw, count = count] (SequenceScene& s)
            {
                for (int k = 0; k < count; ++k)
                {
                    auto next = draw;
                    next.seed += k;
                    s.send (frameOf (next));
                    s.tick();
                }
            });
        });
    }

    std::vector<editortest::InputLine<SequenceScene>> scopeInputs()
    {
        using editortest::always;
        using editortest::from;
        using Scene = SequenceScene;

        return editortest::joined<Scene> ({ {
            { "tick: the view takes the frame sent since the last one, if any, and the capture's settings", 5,
              always<Scene> ("tick", [] (Scene& s) { s.tick(); }), true },
            editortest::windowPaints<Scene> (15),
            editortest::theLastInputAgain<Scene> (3),
            { "a frame: noise, a tone, silence, a flat line, past full scale, NaNs, sharp turns; mono or split; triggered or not", 6,
              from<Scene> (anyFrame(), [] (const FrameDraw& draw)
              {
                  return named (nameOf (draw), [draw] (Scene& s) { s.send (frameOf (draw)); });
              }) },
            { "the input falls silent: a frame of zeros, mono or split", 2, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool split)
              {
                  return named (juce::String ("frame: silence") + (split ? ", split" : ""), [split] (Scene& s)
                  {
                      ScopeFrame silence;
                      silence.stereo = split;
                      s.send (silence);
                  });
              }) },
            { "the audio runs on: frames as above, each taken by its own tick (a history filled and scrolled)", 4, audioRunsOn (anyFrame()) },
            // What the view meets most while audio plays, and what its partial repaints are for.
            { "the audio runs on quietly: noise or a tone at the quiet levels, without edges, each frame taken by its own tick", 44,
              audioRunsOn (quietFrame()) },
            { "the last frame again, or its samples again with its flag or its channels changed", 2,
              from<Scene> (editortest::uniformIn (0, 3), [] (int change)
              {
                  const char* const names[] { "frame: the last one again", "frame: the last one, its edge flag turned",
                                              "frame: the last one, split turned" };
                  return named (names[change], [change] (Scene& s)
                  {
                      auto frame = s.lastFrame;

                      if (change == 1)
                          frame.triggered = ! frame.triggered;
                      else if (change == 2)
                          frame.stereo = ! frame.stereo;

                      s.send (frame);
                  });
              }) },
            { "PERSIST", 1, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool on)
              {
                  return named (juce::String ("persistence ") + (on ? "on" : "off"), [on] (Scene& s) { s.view.setPersistenceEnabled (on); });
              }) },
            { "TIME: its limits, within them, beyond them and no number", 1,
              from<Scene> (rc::gen::element (0.05f, 1.0f, 0.3f, 0.1f, 0.051f, 0.049f, 0.0f, -1.0f, 1.001f, 4.0f, notANumber, infinity),
                           [] (float fraction)
              {
                  return named ("time window " + juce::String (fraction), [fraction] (Scene& s) { s.view.setTimeWindow (fraction); });
              }) },
            { "TRIGGER on or off", 1, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool on)
              {
                  return named (juce::String ("trigger ") + (on ? "on" : "off"), [on] (Scene& s) { s.capture.triggerEnabled = on; });
              }) },
            { "the trigger level: its limits, within them, and what a damaged state holds", 1,
              from<Scene> (rc::gen::element (0.0f, 0.3f, -0.5f, 1.0f, -1.0f, 1.5f, -3.0f, notANumber), [] (float level)
              {
                  return named ("trigger level " + juce::String (level), [level] (Scene& s) { s.capture.triggerLevel = level; });
              }) },
            { "the host's sample rate, and rates the labels cannot use", 1,
              from<Scene> (rc::gen::element (44100.0, 48000.0, 96000.0, 22050.0, 0.0, -1.0, (double) notANumber), [] (double rate)
              {
                  return named ("sample rate " + juce::String (rate), [rate] (Scene& s) { s.capture.prepare (rate); });
              }) },
        },
        // Wide, the short header's sizes, no plot, tiny.
        editortest::viewHostInputs<Scene> ({ { 620, 300 }, { 1052, 400 }, { 480, 100 }, { 480, 99 }, { 300, 60 },
                                             { 200, 24 }, { 120, 20 }, { 40, 30 }, { 3, 2 } }) });
    }
}

// Any sequence of the view's inputs, ticks and paints leaves the window's picture, repainted only
// where the view asked, equal to a fresh view's whole paint after the same inputs.
TEST (ScopeViewRepaint, AnyOrderOfInputsLeavesNoStalePixel)
{
    // Fewer, longer sequences than most: two rare lines meet as often in fewer sequences twice as
    // long, and each fresh scene starts on a trace, which makes its whole paint dearer.
    editortest::checkEveryOrderOfInputs (scopeInputs(), { 720, 64, { 0.27, 200, 24 } });
}
