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

    using Step = std::function<void (ScopeCapture&, ScopeView&)>;
    struct Change { const char* name; Step before, make; };

    const Step nothing = [] (ScopeCapture&, ScopeView&) {};

    const Change changes[] {
        { "trigger level", nothing, [] (ScopeCapture& c, ScopeView&) { c.triggerLevel = 0.7f; } },
        { "trigger off", nothing, [] (ScopeCapture& c, ScopeView&) { c.triggerEnabled = false; } },
        { "trigger on", [] (ScopeCapture& c, ScopeView&) { c.triggerEnabled = false; },
          [] (ScopeCapture& c, ScopeView&) { c.triggerEnabled = true; } },
        { "triggered", nothing, [] (ScopeCapture& c, ScopeView&) { c.lastFrameTriggered = true; } },
        { "no longer triggered", [] (ScopeCapture& c, ScopeView&) { c.lastFrameTriggered = true; },
          [] (ScopeCapture& c, ScopeView&) { c.lastFrameTriggered = false; } },
        { "sample rate", nothing, [] (ScopeCapture& c, ScopeView&) { c.prepare (96000.0); } },
        { "time window", nothing, [] (ScopeCapture&, ScopeView& v) { v.setTimeWindow (0.3f); } },
        { "persistence on", nothing, [] (ScopeCapture&, ScopeView& v) { v.setPersistenceEnabled (true); } },
        { "persistence off", [] (ScopeCapture&, ScopeView& v) { v.setPersistenceEnabled (true); },
          [] (ScopeCapture&, ScopeView& v) { v.setPersistenceEnabled (false); } },
        { "resize", nothing, [] (ScopeCapture&, ScopeView& v) { v.setSize (700, 180); } },
    };
}

// Whatever changes between a tick and the paint it asked for, the partial paints that follow
// leave the picture a whole paint would give: no pixel keeps an old label, line or status.
TEST (ScopeView, PartialRepaintsNeverLeaveAStalePixel)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (change.name) + " at scale " + juce::String (scale));
            ScopeCapture capture;
            capture.triggerEnabled = true;
            capture.lastFrameTriggered = false;
            ScopeView view (&capture);
            view.stopTimer();  // the test drives the ticks
            view.setBounds (0, 0, 1080, 240);
            change.before (capture, view);

            int seed = 0;
            const auto tick = [&]
            {
                auto frame = quietNoiseFrame (++seed);
                frame.triggered = capture.lastFrameTriggered;  // as the capture takes its frames
                capture.frameFifo.push (frame);
                static_cast<juce::Timer&> (view).timerCallback();
            };

            tick();  // the first frame replaces the waiting text
            editortest::WindowStandIn stand (view, scale);
            EXPECT_TRUE (stand.showsChange (tick, [&] { change.make (capture, view); }));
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
