#include "editor/ScopeView.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

#include <functional>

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
    struct Change { const char* name; Window::Step before, make; };

    const Window::Step nothing = [] (ScopeScene&) {};

    const Change changes[] {
        { "trigger level", nothing, [] (ScopeScene& s) { s.capture.triggerLevel = 0.7f; } },
        { "trigger off", nothing, [] (ScopeScene& s) { s.capture.triggerEnabled = false; } },
        { "trigger on", [] (ScopeScene& s) { s.capture.triggerEnabled = false; },
          [] (ScopeScene& s) { s.capture.triggerEnabled = true; } },
        { "triggered", nothing, [] (ScopeScene& s) { s.triggered = true; } },
        { "no longer triggered", [] (ScopeScene& s) { s.triggered = true; },
          [] (ScopeScene& s) { s.triggered = false; } },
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
            EXPECT_TRUE (window.showsChange (tick, change.make));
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
