#include "editor/ResizeCorner.h"
#include "editor/ScopeView.h"
#include "editor/TembraAudioProcessorEditor.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/TextLayoutTesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PixelTesting;
using namespace TextLayoutTesting;

namespace
{
    ScopeView::LabelState labelsFor (float level, float sampleRate, bool waiting)
    {
        ScopeView::LabelState state;
        state.msPerDivision = ScopeView::msPerDivision (2048, sampleRate);
        state.triggerLevel = level;
        state.triggerOn = true;
        state.waiting = waiting;
        return state;
    }

    bool shows (const std::vector<PlacedText>& texts, const juce::String& text)
    {
        return std::any_of (texts.begin(), texts.end(), [&] (const PlacedText& t) { return t.text == text; });
    }

    ScopeFrame stereoSineFrame()
    {
        ScopeFrame frame;

        for (int i = 0; i < ScopeFrame::length; ++i)
        {
            frame.left[i] = 0.8f * std::sin ((float) i * 0.02f);
            frame.right[i] = 0.5f * std::sin ((float) i * 0.02f + 1.0f);
        }

        frame.stereo = true;
        return frame;
    }

    /** The bottom-right square that the compact editor's resize handle covers in a view that
        reaches that corner. */
    juce::Rectangle<int> cornerOf (juce::Rectangle<int> view)
    {
        return view.removeFromBottom (ResizeCorner::size).removeFromRight (ResizeCorner::size);
    }
}

// The editor gives the view 50 to 120 px of height in its small layouts (480 x 240 with a strip,
// 480 x 160 compact): the grid's texts thin out there, whole, so that none overlaps another, the
// resize handle or the view's edge, while the trigger's state and the scale's anchors stay.
TEST (ScopeView, TextsThinOutInShortViewsWithoutOverlapping)
{
    for (const auto width : { 480, 1080 })
        for (const auto height : { 50, 60, 71, 80, 99, 100, 120 })
            for (const auto inCorner : { false, true })
                for (const auto level : { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f })
                    for (const auto sampleRate : { 44100.0f, 8000.0f })
                        for (const auto waiting : { true, false })
                        {
                            SCOPED_TRACE (juce::String (width) + "x" + juce::String (height) + (inCorner ? " in the corner" : "")
                                          + " level " + juce::String (level) + " at " + juce::String (sampleRate)
                                          + (waiting ? " waiting" : ""));
                            const juce::Rectangle<int> bounds { width, height };
                            const auto corner = inCorner ? cornerOf (bounds) : juce::Rectangle<int>();
                            const auto texts = ScopeView::labelLayout (bounds, labelsFor (level, sampleRate, waiting), corner);

                            auto withCorner = texts;
                            if (inCorner)
                                withCorner.push_back ({ "", monoFont (9.0f), {}, corner.toFloat(), juce::Justification::centred });

                            ASSERT_TRUE (allReadable (texts, bounds.toFloat()));

                            for (const auto& text : texts)
                                ASSERT_FALSE (text.occupiedBounds().intersects (corner.toFloat())) << text.text;

                            EXPECT_TRUE (shows (texts, "NO TRIGGER"));
                            EXPECT_TRUE (shows (texts, "0.0"));
                            EXPECT_TRUE (shows (texts, "ms"));
                            EXPECT_EQ (shows (texts, "Waiting for signal..."), waiting);
                            EXPECT_EQ (shows (texts, "TRIGGER - LEVEL NOT REACHED"), height >= 100) << "the detail needs the tall header";
                        }

    for (const auto width : { 480, 1080 })
        for (const auto height : { 50, 71, 120 })
            for (const auto waiting : { true, false })
            {
                ScopeCapture capture;
                ScopeView view (&capture);
                view.stopTimer();
                view.setBounds (0, 0, width, height);

                if (! waiting)
                {
                    capture.frameFifo.push (stereoSineFrame());
                    static_cast<juce::Timer&> (view).timerCallback();
                }

                writePng (renderOverBackground (view), outputFile ("scope-small-" + juce::String (width) + "x" + juce::String (height)
                                                                   + (waiting ? "-waiting" : "") + ".png"));
            }
}

// In the compact editor the view reaches the bottom-right corner, under the resize handle: the
// time unit moves left of it. Away from the corner the texts stand where they always did.
TEST (ScopeView, TimeUnitStaysClearOfTheResizeHandle)
{
    TembraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& tembraEditor = static_cast<TembraAudioProcessorEditor&> (*editor);
    auto& view = tembraEditor.getScopeView();
    view.stopTimer();
    tembraEditor.getChrome().selectTab (1);

    // The smallest editors, for a person to look at: with the strip, and compact.
    processor.scopeCapture.frameFifo.push (stereoSineFrame());
    static_cast<juce::Timer&> (view).timerCallback();

    for (const auto height : { 240, 160 })
    {
        editor->setSize (480, height);
        writePng (render (*editor), outputFile ("scope-editor-480x" + juce::String (height) + ".png"));
    }

    editor->setSize (480, 160);
    const auto covered = ResizeCorner::coveredArea (view);
    ASSERT_EQ (covered, cornerOf (view.getLocalBounds())) << "the compact view reaches the corner";

    const auto image = render (view);
    writePng (renderOverBackground (view), outputFile ("scope-compact-corner.png"));
    int textPixels = 0;

    for (int y = covered.getY(); y < covered.getBottom(); ++y)
        for (int x = covered.getX(); x < covered.getRight(); ++x)
            textPixels += largestChannelDifference (image.getPixelAt (x, y), Palette::textMuted) < 40 ? 1 : 0;

    EXPECT_EQ (textPixels, 0) << "no text under the handle (the grid's lines run on beneath it)";

    // The same view outside an editor draws the unit in the corner, as before.
    const auto unitIn = [] (juce::Rectangle<int> bounds, juce::Rectangle<int> keepClear)
    {
        ScopeView::LabelState state;
        const auto texts = ScopeView::labelLayout (bounds, state, keepClear);
        const auto unit = std::find_if (texts.begin(), texts.end(), [] (const PlacedText& t) { return t.text == "ms"; });
        return unit == texts.end() ? juce::Rectangle<float>() : unit->occupiedBounds();
    };

    EXPECT_TRUE (unitIn (view.getLocalBounds(), {}).intersects (covered.toFloat()));
    EXPECT_FALSE (unitIn (view.getLocalBounds(), covered).intersects (covered.toFloat()));

    // With a strip below it the view is clear of the corner, and draws as it did.
    editor->setSize (480, 605);
    EXPECT_TRUE (ResizeCorner::coveredArea (view).isEmpty());
    ScopeView alone (&processor.scopeCapture);
    alone.stopTimer();
    alone.setBounds (view.getLocalBounds());
    alone.setOpaque (view.isOpaque());
    processor.scopeCapture.frameFifo.push (stereoSineFrame());
    static_cast<juce::Timer&> (alone).timerCallback();
    const auto inEditor = render (view), outside = render (alone);

    for (int y = 0; y < inEditor.getHeight(); ++y)
        for (int x = 0; x < inEditor.getWidth(); ++x)
            ASSERT_EQ (inEditor.getPixelAt (x, y), outside.getPixelAt (x, y)) << x << ", " << y;
}
