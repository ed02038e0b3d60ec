#include "tests/host/AudioFeed.h"
#include "tests/host/TembraHost.h"
#include "tests/host/TestPointer.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // Points of the 1080 x 605 editor, in editor pixels: the Spectrum strip's one row lies between
    // the content (86 .. 522) and the status bar (574 .. 605).
    constexpr int stripMiddle = 548;
    const juce::Point<int> range60 { 638, stripMiddle }, range120 { 702, stripMiddle };
    const juce::Point<int> slope0 { 502, stripMiddle }, slope45 { 566, stripMiddle };
    const juce::Rectangle<int> plot { 34, 102, 1038, 402 };

    // The pulse dot at the right end of the tab bar breathes all the time.
    const juce::Rectangle<int> pulse { 1080 - 60, 46, 60, 40 };

    /** JUCE's Linux window paints each batch of areas into an image placed at the batch's top-left
        corner, so the views' float coordinates reach the renderer shifted by a different whole
        number of pixels each time. Rounding then moves an anti-aliased edge a little now and then
        (up to 13 levels seen, on the hover dot's rim); a stale label, fill or curve differs from
        the dark background by far more. */
    bool differs (juce::Colour a, juce::Colour b)
    {
        constexpr int roundingLevels = 24;
        return std::abs ((int) a.getRed() - (int) b.getRed()) > roundingLevels
            || std::abs ((int) a.getGreen() - (int) b.getGreen()) > roundingLevels
            || std::abs ((int) a.getBlue() - (int) b.getBlue()) > roundingLevels;
    }

    /** Pixels that differ, outside the pulse dot; the differing pixels are marked in the picture
        and enclosed by the area. */
    int countDifferences (const juce::Image& a, const juce::Image& b, juce::Image& marked, juce::Rectangle<int>& area)
    {
        if (a.getBounds() != b.getBounds())
            return a.getWidth() * a.getHeight();

        marked = a.createCopy();
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! pulse.contains (x, y) && differs (a.getPixelAt (x, y), b.getPixelAt (x, y)))
                {
                    marked.setPixelAt (x, y, juce::Colours::magenta);
                    area = count == 0 ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
                    ++count;
                }

        return count;
    }
}

// Clicks on the strip and moves over the plot, quicker than the view's frames, while noise plays:
// once the audio and the pointer rest, the window shows what a whole repaint of the same state shows.
// A change that lands between a tick and the paint it asked for is missed only now and then, so
// the test plays several rounds, each ending in a check.
TEST (HostedRepaint, RapidControlChangesLeaveNoStalePixels)
{
    TestPointer pointer;
    ASSERT_TRUE (pointer.isAvailable()) << "needs an X display with the XTEST extension";

    TembraHost host;
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    HostedEditor hosted (*instance);
    ASSERT_NE (hosted.editor(), nullptr);
    ASSERT_TRUE (HostedEditor::pumpUntil ([&] { return hosted.capture().isValid(); }));

    const auto origin = hosted.editor()->getScreenPosition();
    const auto wait = [] (int ms) { HostedEditor::pumpUntil ([] { return false; }, ms); };
    std::minstd_rand random (17);
    std::uniform_int_distribution<int> pause (5, 120), hoverX (plot.getX(), plot.getRight() - 1);
    int action = 0;

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        AudioFeed audio (*instance, true, sampleRate, blockSize);
        wait (300);

        for (int i = 0; i < 4; ++i, ++action)
        {
            pointer.click (origin + (action % 2 == 0 ? range60 : range120));
            wait (pause (random));

            if (action % 3 == 0)
            {
                pointer.click (origin + (action % 6 == 0 ? slope0 : slope45));
                wait (pause (random));
            }

            pointer.moveTo (origin + juce::Point<int> (hoverX (random), plot.getCentreY()));
            wait (pause (random));
        }

        // No new frame after this: what the window shows a second later must be settled.
        audio.stop();
        wait (1000);
        const auto shown = hosted.capture();

        hosted.exposeAll();
        wait (500);
        const auto repainted = hosted.capture();

        juce::Image marked;
        juce::Rectangle<int> area;
        const auto differences = countDifferences (shown, repainted, marked, area);

        if (differences > 0 || round == 0)
        {
            writeTestPng (shown, "hosted-repaint-after-clicks.png");
            writeTestPng (marked, "hosted-repaint-differences.png");
        }

        EXPECT_EQ (differences, 0) << "pixels that a whole repaint changed, within " << area.toString()
                                   << ", the first from " << shown.getPixelAt (area.getX(), area.getY()).toDisplayString (false)
                                   << " to " << repainted.getPixelAt (area.getX(), area.getY()).toDisplayString (false)
                                   << " (magenta in hosted-repaint-differences.png)";
    }

    pointer.moveTo (origin + juce::Point<int> (hosted.editor()->getWidth() + 20, hosted.editor()->getHeight() + 20));
}
