/*
 * Tests the tabbed frame ScopeAppChrome at three levels: its static layout functions, checked
 * against exact rectangles; a live frame whose selection, hover, clicks and resizes are driven by
 * synthesized mouse events; and rendered pixels compared with the palette. Fixtures own the look
 * and feel, views and strips, and hand their addresses to the frame, which is declared last so it
 * is destroyed first. The later tests put a scene in a replayed window that repaints only where
 * the frame asked, and compare its picture with a fresh full paint. They do this first for
 * hand-picked changes, then for random sequences drawn from a table of inputs and mouse places.
 * The last tests keep status-bar texts clear of the resize corner and check that hidden views are
 * told so.
 */
#include "editor/ControlStrip.h"
#include "editor/ScopeAppChrome.h"
#include "editor/ResizeCorner.h"
#include "editor/StripRows.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/PictureProperty.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

using namespace PixelTesting;
using Rect = juce::Rectangle<int>;

namespace
{
    /** A chrome with two plain tabs and a new one, each with a view and a control strip. */
    struct ChromeFixture
    {
        // Sets the look and feel before any tab is added and gives the frame its bounds last, so
        // the bands are laid out with all three tabs in place; the third tab is flagged new.
        ChromeFixture (int width, int height)
        {
            chrome.setLookAndFeel (&lookAndFeel);
            chrome.addTab ("Spectrum", &views[0], &controls[0], false);
            chrome.addTab ("Scope", &views[1], &controls[1], false);
            chrome.addTab ("The Room", &views[2], &controls[2], true);
            chrome.setBounds (0, 0, width, height);
        }

        // Detaches the look and feel before the members are destroyed, so the frame never refers
        // to a look and feel that is going away.
        ~ChromeFixture() { chrome.setLookAndFeel (nullptr); }

        // Calls the frame's handlers directly with synthesized events; no peer or real mouse takes
        // part, so hover and clicks follow only these calls.
        void move (juce::Point<int> p)  { chrome.mouseMove (mouseEventAt (chrome, p)); }
        void click (juce::Point<int> p) { chrome.mouseDown (mouseEventAt (chrome, p)); }

        // Declared before the frame, so it outlives it: members are destroyed in reverse order.
        VantorLookAndFeel lookAndFeel;
        // Plain components: the tests watch only their visibility and bounds.
        juce::Component views[3], controls[3];
        // Last member, so it is destroyed before the views and controls it points at.
        ScopeAppChrome chrome;
    };
}

TEST (ScopeAppChrome, BandsOfTheNormalAndCompactLayouts)
{
    // Each case gives a window size and the five bands expected; an empty rectangle means the band
    // is absent. Normal layouts sum to the height: 46 + 40 + 436 + 52 + 31 = 605, and 46 + 40 + 71
    // + 52 + 31 = 240. At 239 the frame turns compact: the tab bar moves to the top and the view
    // takes the remaining 199 rows. At 30 the tab bar itself shrinks to the whole height.
    struct Case { int w, h; Rect header, tabBar, content, strip, status; };
    const Case cases[] {
        { 1080, 605, { 0, 0, 1080, 46 }, { 0, 46, 1080, 40 }, { 0, 86, 1080, 436 }, { 0, 522, 1080, 52 }, { 0, 574, 1080, 31 } },
        { 480, 240, { 0, 0, 480, 46 }, { 0, 46, 480, 40 }, { 0, 86, 480, 71 }, { 0, 157, 480, 52 }, { 0, 209, 480, 31 } },
        { 480, 239, {}, { 0, 0, 480, 40 }, { 0, 40, 480, 199 }, { 0, 239, 480, 0 }, {} },
        { 480, 30, {}, { 0, 0, 480, 30 }, { 0, 30, 480, 0 }, { 0, 30, 480, 0 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto bands = ScopeAppChrome::layoutBands (c.w, c.h);
        EXPECT_EQ (bands.header, c.header);
        EXPECT_EQ (bands.tabBar, c.tabBar);
        EXPECT_EQ (bands.content, c.content);
        // The strip's height is checked in every case, but its whole rectangle only when it has
        // area, so a zero-height strip's position is left open.
        EXPECT_EQ (bands.controlStrip.getHeight(), c.strip.getHeight());
        if (! c.strip.isEmpty())
        {
            EXPECT_EQ (bands.controlStrip, c.strip);
        }
        // Likewise for the status bar: present or absent must match, and the rectangle is compared
        // only when it is present.
        EXPECT_EQ (bands.statusBar.isEmpty(), c.status.isEmpty());
        if (! c.status.isEmpty())
        {
            EXPECT_EQ (bands.statusBar, c.status);
        }
    }
}

TEST (ScopeAppChrome, HeaderBlocksAtTheDefaultWidth)
{
    const Rect header { 0, 0, 1080, 46 };

    // All blocks are 46 px tall. True peak ends at 1066, 14 px from the edge, and loudness ends at
    // 980, 16 px before it. On the left, logo, word mark, separator and status follow at 14, 46,
    // 122 and 134, each 12 px after the previous item ends.
    const auto both = ScopeAppChrome::layoutHeader (header, true, true, 60.0f, true);
    EXPECT_EQ (both.truePeakBlock, juce::Rectangle<float> (996.0f, 0.0f, 70.0f, 46.0f));
    EXPECT_EQ (both.loudnessBlock, juce::Rectangle<float> (880.0f, 0.0f, 100.0f, 46.0f));
    EXPECT_EQ (both.logoSlot, juce::Rectangle<float> (14.0f, 0.0f, 20.0f, 46.0f));
    EXPECT_EQ (both.wordSlot, juce::Rectangle<float> (46.0f, 0.0f, 64.0f, 46.0f));
    EXPECT_FLOAT_EQ (both.separatorX, 122.0f);
    EXPECT_EQ (both.statusArea, Rect (134, 0, 220, 46));

    // Only the loudness readout: it stands 16 px in from the box's right end.
    const auto loudnessOnly = ScopeAppChrome::layoutHeader (header, false, true, 60.0f, false);
    EXPECT_TRUE (loudnessOnly.truePeakBlock.isEmpty());
    EXPECT_FLOAT_EQ (loudnessOnly.loudnessBlock.getRight(), 1050.0f);
    EXPECT_TRUE (loudnessOnly.statusArea.isEmpty());
    EXPECT_FLOAT_EQ (loudnessOnly.separatorX, 122.0f) << "the separator stays without a status text";

    // With no readouts both blocks are empty; the left side is not checked here.
    const auto neither = ScopeAppChrome::layoutHeader (header, false, false, 60.0f, true);
    EXPECT_TRUE (neither.truePeakBlock.isEmpty());
    EXPECT_TRUE (neither.loudnessBlock.isEmpty());

    // A narrow window: the readouts keep their place, the left-hand items shrink to nothing.
    const auto narrow = ScopeAppChrome::layoutHeader ({ 0, 0, 220, 46 }, true, true, 60.0f, true);
    // At 220 px the true peak block still ends 14 px from the right (136 + 70 = 206) and loudness
    // 16 px before it (20 + 100 = 120). The logo slot is cut to end where loudness begins (14 + 6
    // = 20), and everything after it collapses to zero width.
    EXPECT_EQ (narrow.truePeakBlock.getX(), 136.0f);
    EXPECT_EQ (narrow.loudnessBlock.getX(), 20.0f);
    EXPECT_EQ (narrow.logoSlot.getWidth(), 6.0f);
    EXPECT_EQ (narrow.wordSlot.getWidth(), 0.0f);
    EXPECT_EQ (narrow.statusArea.getWidth(), 0);
}

TEST (ScopeAppChrome, TabsSitSideBySideFromTheLeft)
{
    // Text widths of the three labels, the last one marked new.
    const std::vector<ScopeAppChrome::TabMeasure> measures { { 51.6f, false }, { 33.2f, false }, { 51.4f, true } };

    const auto normal = ScopeAppChrome::layoutTabs (measures, false);
    ASSERT_EQ (normal.size(), 3u);
    // Widths are the rounded text width plus 34 px: 51.6 rounds to 52, giving 86. Tabs abut with
    // no gap, so the second starts at 8 + 86 = 94 and the third at 94 + 67 = 161, all in the tab
    // bar band at y 46.
    EXPECT_EQ (normal[0], Rect (8, 46, 52 + 34, 40));
    EXPECT_EQ (normal[1], Rect (94, 46, 33 + 34, 40));
    EXPECT_EQ (normal[2], Rect (161, 46, 51 + 72, 40)) << "38 px wider for the NEW badge";

    // In the compact layout the same tabs move to y 0 and keep their widths.
    const auto compact = ScopeAppChrome::layoutTabs (measures, true);
    EXPECT_EQ (compact[0], Rect (8, 0, 86, 40));
    EXPECT_EQ (compact[2].getY(), 0);
}

TEST (ScopeAppChrome, StatusBarBadgeAndHint)
{
    // For a 1080 px bar the badge ends at 1066, 14 px from the right, 4 px below the bar's top and
    // 22 px tall. The hint runs from 14 px to 12 px before the badge: 844 px wide.
    const auto layout = ScopeAppChrome::layoutStatusBar ({ 0, 574, 1080, 31 }, 150.3f);
    EXPECT_EQ (layout.badge, Rect (1066 - 196, 578, 196, 22));
    EXPECT_EQ (layout.hintArea, Rect (14, 574, 1066 - 196 - 14 - 12, 31));

    // A box narrower than the badge: it overhangs the slot equally on both sides.
    const auto narrow = ScopeAppChrome::layoutStatusBar ({ 0, 0, 100, 31 }, 150.0f);
    // The slot between the 14 px margins is 72 px wide. (72 - 196) / 2 = -62, so the badge starts
    // at x = -48 and the hint gets no width.
    EXPECT_EQ (narrow.badge, Rect (14 + (72 - 196) / 2, 4, 196, 22));
    EXPECT_EQ (narrow.hintArea.getWidth(), 0);
}

TEST (ScopeAppChrome, PulseCyclesEvery32StepsBetweenHalfAndFullOpacity)
{
    // Thirty-two advances from zero land exactly on 1.0 and the next wraps to 1/32, so 1.0 ends a
    // cycle rather than stepping past it.
    auto phase = 0.0f;

    for (int i = 0; i < 32; ++i)
        phase = ScopeAppChrome::advancePulse (phase);

    EXPECT_FLOAT_EQ (phase, 1.0f);
    EXPECT_FLOAT_EQ (ScopeAppChrome::advancePulse (phase), 1.0f / 32.0f);

    // Full phase gives half opacity (alpha 128) and half phase gives full opacity; a quarter phase
    // gives 0.75, halfway between.
    EXPECT_EQ (Palette::accent.withAlpha (ScopeAppChrome::pulseAlpha (1.0f)).getAlpha(), 128);
    EXPECT_EQ (Palette::accent.withAlpha (ScopeAppChrome::pulseAlpha (0.5f)).getAlpha(), 255);
    EXPECT_FLOAT_EQ (ScopeAppChrome::pulseAlpha (0.25f), 0.75f);

    // The dot's area is the tab bar's rightmost 60 px, x 1020 to 1080, at y 46 in the normal
    // layout and at 0 in the compact one.
    EXPECT_EQ (ScopeAppChrome::pulseArea (1080, 605), Rect (1020, 46, 60, 40));
    EXPECT_EQ (ScopeAppChrome::pulseArea (1080, 200), Rect (1020, 0, 60, 40)) << "the dot's own area when compact";
}

TEST (ScopeAppChrome, SelectingATabShowsItsViewAndControls)
{
    ChromeFixture f (1080, 605);
    // Counts calls of onTabSelected and keeps the last index, to tell a real selection from an
    // ignored one.
    int selections = 0, lastSelected = -1;
    f.chrome.onTabSelected = [&] (int index) { ++selections; lastSelected = index; };

    // With no selection call yet, the first tab is shown.
    EXPECT_EQ (f.chrome.getSelectedTab(), 0);
    EXPECT_TRUE (f.views[0].isVisible());
    EXPECT_TRUE (f.controls[0].isVisible());
    EXPECT_FALSE (f.views[1].isVisible());
    EXPECT_EQ (f.views[1].getBounds(), Rect (0, 86, 1080, 436)) << "every view is placed, shown or not";
    // The controls are inset 14 px on each side of the strip band: 1080 - 28 = 1052.
    EXPECT_EQ (f.controls[0].getBounds(), Rect (14, 522, 1052, 52));

    f.chrome.selectTab (2);
    EXPECT_TRUE (f.views[2].isVisible());
    EXPECT_TRUE (f.controls[2].isVisible());
    EXPECT_FALSE (f.views[0].isVisible());
    EXPECT_FALSE (f.controls[0].isVisible());
    EXPECT_EQ (lastSelected, 2);

    // Indices -1 and 3 lie outside the three tabs. Both calls leave tab 2 selected and do not run
    // the callback, so the count stays at 1.
    f.chrome.selectTab (-1);
    f.chrome.selectTab (3);
    EXPECT_EQ (f.chrome.getSelectedTab(), 2);
    EXPECT_EQ (selections, 1);

    // The selected tab clicked again runs the selection again.
    f.chrome.resized();
    // Point (170, 60) is aimed into the third tab, within the tab bar's rows 46 to 86; the layout
    // is refreshed just before, so the tab rectangles match the current size.
    f.click ({ 170, 60 });
    EXPECT_EQ (selections, 2);
    EXPECT_EQ (lastSelected, 2);
}

// A strip that wraps into more rows on a narrow window takes its height from the view above it.
TEST (ScopeAppChrome, ASelectedStripThatWrapsTakesItsHeightFromTheView)
{
    // Records the arguments the frame asks with and answers 76 px below 600 px of width and 52
    // otherwise, never more than allowed. The fields are mutable because the query is const.
    struct WrappingStrip : juce::Component, ControlStrip
    {
        int getHeightForWidth (int width, int maxHeight) const override
        {
            widthAsked = width;
            heightAllowed = maxHeight;
            return std::min (width < 600 ? 76 : 52, maxHeight);
        }

        mutable int widthAsked = -1, heightAllowed = -1;
    };

    WrappingStrip strip;
    juce::Component view, plainView, plainControls;
    ScopeAppChrome chrome;
    chrome.addTab ("Wraps", &view, &strip, false);
    chrome.addTab ("Plain", &plainView, &plainControls, false);

    chrome.setSize (480, 605);
    // 480 minus the 14 px margins on each side.
    EXPECT_EQ (strip.widthAsked, 452) << "the strip's own width, inside the margins";
    // The frame offers the strip what remains after the header, the tab bar, the status bar and
    // the view's minimum height.
    EXPECT_EQ (strip.heightAllowed, 605 - 46 - 40 - 31 - ScopeAppChrome::minContentHeight);
    // The strip takes 76 px and ends at the status bar's top (605 - 31 - 76 = 498); the view
    // shrinks to 498 - 86 = 412.
    EXPECT_EQ (strip.getBounds(), Rect (14, 498, 452, 76));
    EXPECT_EQ (chrome.getControlStripBounds(), Rect (0, 498, 480, 76));
    EXPECT_EQ (view.getBounds(), Rect (0, 86, 480, 412));
    EXPECT_EQ (chrome.getContentBounds(), view.getBounds());

    auto image = render (chrome);
    // Rows 499 to 573 of the left margin, below the band's top line, must carry the band's colour
    // over the whole taller band.
    EXPECT_TRUE (areaIs (image, { 0, 499, 14, 75 }, Palette::panel)) << "the strip's background follows";

    // A strip without a height of its own, and any strip on a wide window, keeps the usual 52 px.
    chrome.selectTab (1);
    // A plain component has no height query, so it gets the standard 52 px band from 522 and the
    // view keeps 436.
    EXPECT_EQ (plainControls.getBounds(), Rect (14, 522, 452, 52));
    EXPECT_EQ (plainView.getBounds(), Rect (0, 86, 480, 436));

    chrome.selectTab (0);
    chrome.setSize (1080, 605);
    // At 1080 px the strip's inner width of 1052 is at least 600, so it answers 52 and the usual
    // band returns.
    EXPECT_EQ (strip.getBounds(), Rect (14, 522, 1052, 52));
}

TEST (ScopeAppChrome, CompactLayoutHidesControlsAndTheLink)
{
    ChromeFixture f (1080, 605);
    int linkClicks = 0;
    f.chrome.onLinkClicked = [&] { ++linkClicks; };

    render (f.chrome);  // the status bar's painter stores the badge's area
    // The badge area as the last paint left it; a click on its centre runs onLinkClicked once.
    const auto badge = f.chrome.getLinkArea();
    ASSERT_FALSE (badge.isEmpty());
    f.click (badge.getCentre());
    EXPECT_EQ (linkClicks, 1);

    // 239 px is compact: the control strip is hidden and the view fills everything below the 40 px
    // tab bar.
    f.chrome.setSize (1080, 239);
    EXPECT_FALSE (f.controls[0].isVisible());
    EXPECT_TRUE (f.views[0].isVisible());
    EXPECT_EQ (f.views[0].getBounds(), Rect (0, 40, 1080, 199));
    // Neither the old badge centre nor a point at the same x near the bottom reaches the link.
    f.click ({ badge.getCentreX(), 200 });
    f.click (badge.getCentre());
    EXPECT_EQ (linkClicks, 1) << "no badge in the compact layout";

    // One pixel taller returns to the normal layout and shows the controls again.
    f.chrome.setSize (1080, 240);
    EXPECT_TRUE (f.controls[0].isVisible());
}

TEST (ScopeAppChrome, HoverTracksTabsAndTheBadge)
{
    ChromeFixture f (1080, 605);
    // Paints once, so the badge area used below is known.
    render (f.chrome);

    // (20, 60) lies in the first tab, inside the tab bar's rows 46 to 86.
    f.move ({ 20, 60 });
    EXPECT_EQ (f.chrome.getHoveredTab(), 0);
    EXPECT_FALSE (f.chrome.isLinkHovered());

    // Moving onto the badge clears the tab hover; the two hover states do not hold at once here.
    f.move (f.chrome.getLinkArea().getCentre());
    EXPECT_EQ (f.chrome.getHoveredTab(), -1);
    EXPECT_TRUE (f.chrome.isLinkHovered());

    // Edges: the left and top edges belong to the badge, the right and bottom ones do not.
    f.move (f.chrome.getLinkArea().getBottomRight());
    EXPECT_FALSE (f.chrome.isLinkHovered());
    f.move (f.chrome.getLinkArea().getTopLeft());
    EXPECT_TRUE (f.chrome.isLinkHovered());

    // An exit at a point outside the frame clears both hovers.
    f.chrome.mouseExit (mouseEventAt (f.chrome, { -1, -1 }));
    EXPECT_EQ (f.chrome.getHoveredTab(), -1);
    EXPECT_FALSE (f.chrome.isLinkHovered());
}

TEST (ScopeAppChrome, PaintsItsBandsInThePalette)
{
    ChromeFixture f (1080, 605);
    // Sets all four texts, so the bands are painted as in use.
    f.chrome.setStatusText ("MASTER - 48 kHz - 2 ch");
    f.chrome.setLoudnessText ("-14.3");
    f.chrome.setTruePeakText ("+0.4");
    f.chrome.setHintText ("hint");
    for (auto& view : f.views)
        view.setVisible (false);  // let the content background show
    for (auto& controls : f.controls)
        controls.setVisible (false);

    const auto image = render (f.chrome);
    // The picture is saved for a person to inspect; the test does not check the write.
    writePng (image, outputFile ("chrome-1080x605.png"));

    // The header's top and bottom rows are sampled at x 5, left of the logo, to pin both ends of
    // its gradient.
    EXPECT_TRUE (pixelIs (image, 5, 1, juce::Colour (0xff17171cu))) << "header gradient, top";
    EXPECT_TRUE (pixelIs (image, 5, 44, Palette::surface)) << "header gradient, bottom";
    EXPECT_TRUE (areaIs (image, { 0, 45, 1080, 1 }, Palette::surfaceRaised)) << "header's bottom line";
    // A 3 x 12 block at (19, 17), inside the logo slot that starts at x 14.
    EXPECT_TRUE (areaIs (image, { 19, 17, 3, 12 }, Palette::accent)) << "the tall bar of the logo";
    EXPECT_TRUE (areaIs (image, { 600, 47, 300, 30 }, Palette::panel)) << "tab bar";
    EXPECT_TRUE (areaIs (image, { 600, 85, 480, 1 }, Palette::surfaceRaised)) << "tab bar's bottom line, right of the tabs";
    // The first tab is selected and starts at x 8; its underline fills the tab bar's last two
    // rows, 84 and 85.
    EXPECT_TRUE (areaIs (image, { 10, 84, 50, 2 }, Palette::accent)) << "selected tab's underline";
    EXPECT_TRUE (areaIs (image, { 0, 86, 1080, 436 }, juce::Colour (0xff0a0a0du))) << "content area";
    EXPECT_TRUE (areaIs (image, { 0, 522, 1080, 1 }, Palette::surfaceRaised)) << "control strip's top line";
    EXPECT_TRUE (areaIs (image, { 0, 523, 1080, 51 }, Palette::panel)) << "control strip";
    EXPECT_TRUE (areaIs (image, { 0, 574, 1080, 1 }, Palette::surfaceRaised)) << "status bar's top line";
    // Only the 14 px left margin is sampled, clear of the hint text.
    EXPECT_TRUE (areaIs (image, { 0, 575, 14, 30 }, juce::Colour (0xff0d0d10u))) << "status bar";
    // The expected colour comes from the phase the frame holds at paint time, blended over the tab
    // bar's panel colour; (1063, 66) lies in the pulse area, x 1020 to 1080.
    const auto dot = Palette::accent.withAlpha (ScopeAppChrome::pulseAlpha (f.chrome.getPulsePhase()));
    EXPECT_TRUE (pixelIs (image, 1063, 66, Palette::panel.overlaidWith (dot))) << "the pulse dot";

    // The badge: violet at alpha 23 over the status bar, between its round ends.
    const auto badge = f.chrome.getLinkArea();
    // 574 + 4, where the status bar layout places the badge.
    EXPECT_EQ (badge.getY(), 578);
    // Sampled 15 px in from the badge's left and 6 px above its middle, a spot the test expects to
    // be plain badge fill.
    EXPECT_TRUE (pixelIs (image, badge.getX() + 15, badge.getCentreY() - 6,
                          juce::Colour (0xff0d0d10u).overlaidWith (Palette::violet.withAlpha ((juce::uint8) 23))));
}

//==============================================================================
namespace
{
    /** A view that fills its bounds, as the frame's views do. */
    struct FilledView : juce::Component
    {
        // Paints its whole area in one colour, so a view left at a stale place shows up as a wrong
        // colour in a comparison.
        explicit FilledView (juce::Colour c) : colour (c) {}
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    };

    /** A control strip that wraps its controls into rows as the editor's strips do, and needs a
        row more while it shows a status, which it tells the frame as the room's strip does. It
        draws only its controls, so the frame's band shows around them. */
    struct WrappingStrip : juce::Component, ControlStrip
    {
        WrappingStrip (int controlsToShow, juce::Colour c) : controls (controlsToShow), colour (c) {}

        // Builds one unit per control, all alike, plus one wide unit while a status shows. Both
        // the height query and the painter flow this same list, so they see the same units.
        std::vector<StripRows::Unit> units() const
        {
            // A label and its control, as most of the strips' units are.
            std::vector<StripRows::Unit> result ((size_t) controls, StripRows::Unit { { 48, 6, false, true }, { 110, 14 } });

            if (showsStatus)
                result.push_back ({ { 240, 0, true } });

            return result;
        }

        int getHeightForWidth (int width, int maxHeight) const override
        {
            // Flows the units at the given width and turns the resulting rows into a height no
            // greater than maxHeight.
            return StripRows::heightWithin (StripRows::flow (width, units()).rows, maxHeight);
        }

        void paint (juce::Graphics& g) override
        {
            g.setColour (colour);

            // Flows at its own width, but only within the rows its height holds, and fills just
            // the control cells, leaving the band between them to the frame.
            for (const auto& cells : StripRows::flow (getWidth(), units(), StripRows::rowsWithin (getHeight())).cells)
                for (const auto& cell : cells)
                    g.fillRect (StripRows::control (cell));
        }

        void showStatus (bool shouldShow)
        {
            // An unchanged state means no repaint and no height notice, so repeated calls with the
            // same value do nothing.
            if (shouldShow == showsStatus)
                return;

            showsStatus = shouldShow;
            repaint();

            // Tells the frame, when a listener is set, that the strip's height may now differ.
            // This comes after the state change, so a query from the frame sees the new unit list.
            if (onHeightChanged)
                onHeightChanged();
        }

        // How many label-and-control units the strip lays out.
        int controls;
        juce::Colour colour;
        bool showsStatus = false;
    };

    struct TabLabel
    {
        const char* name;
        bool isNew;
    };

    // The four tab labels, shared by the scene and by tabRectangles so both use the same names;
    // only the last one is new.
    constexpr TabLabel chromeTabs[] { { "Spectrum", false }, { "Scope", false }, { "Stereo", false }, { "The Room", true } };

    /** The frame with the editor's four tabs, views that fill their areas, a plain strip (one
        without a height of its own) and three that wrap, its pulse timer stopped: the test ticks
        it. */
    struct ChromeScene
    {
        ChromeScene (int width, int height)
        {
            chrome.setLookAndFeel (&lookAndFeel);
            // The first tab gets the plain strip and the other three get the wrapping strips, in
            // order.
            juce::Component* const controls[] { &plainStrip, &strips[0], &strips[1], &strips[2] };

            for (size_t i = 0; i < 4; ++i)
                chrome.addTab (chromeTabs[i].name, &views[i], controls[i], chromeTabs[i].isNew);

            chrome.setSize (width, height);
            chrome.setStatusText ("MASTER - 48 kHz - 2 ch");
            chrome.setHintText ("hint");
            // The pulse phase then moves only when tick runs the timer's callback, so runs repeat
            // exactly.
            chrome.getPulseTimer().stopTimer();
        }

        ~ChromeScene() { chrome.setLookAndFeel (nullptr); }

        juce::Component& component() { return chrome; }

        // Runs the pulse timer's callback directly, the same work a timer event would do.
        void tick() { chrome.getPulseTimer().timerCallback(); }
        void move (juce::Point<int> p) { chrome.mouseMove (mouseEventAt (chrome, p)); }
        void click (juce::Point<int> p) { chrome.mouseDown (mouseEventAt (chrome, p)); }
        // An exit event at (-1, -1), outside the frame.
        void leave() { chrome.mouseExit (mouseEventAt (chrome, { -1, -1 })); }

        void resize (int width, int height) { chrome.setSize (width, height); }

        // Declared first, with the frame last, so the frame is destroyed before the look and feel,
        // views and strips it refers to.
        VantorLookAndFeel lookAndFeel;
        FilledView views[4] { FilledView (juce::Colours::darkred), FilledView (juce::Colours::darkgreen),
                              FilledView (juce::Colours::darkblue), FilledView (juce::Colours::darkcyan) };
        juce::Component plainStrip;
        // Two, four and three controls, so the strips wrap into different row counts at the same
        // width.
        WrappingStrip strips[3] { WrappingStrip (2, juce::Colours::orange), WrappingStrip (4, juce::Colours::yellow),
                                  WrappingStrip (3, juce::Colours::pink) };
        ScopeAppChrome chrome;
    };

    struct ChromeWindow : editortest::ReplayedWindow<ChromeScene>
    {
        // Hands the replaying base the scale and a factory for a scene of this size, so the base
        // builds its scenes itself.
        ChromeWindow (int width, int height, float scaleToUse)
            : ReplayedWindow (scaleToUse, [width, height] { return std::make_unique<ChromeScene> (width, height); })
        {
        }
    };
}

// Each input of the frame, changed between a tick and the paint it asked for, leaves the picture
// a window keeps equal to a fresh frame's whole paint: hover, readouts, texts, the pulse, tabs and
// sizes.
TEST (ScopeAppChrome, EveryChangeRepaintsWhatItAlters)
{
    struct Size { int width, height; };
    using Scene = ChromeScene;
    using Chrome = const ScopeAppChrome&;
    // Every case ticks the pulse first, so each change lands between a tick and the paint it asked
    // for.
    const auto tick = [] (Scene& s) { s.tick(); };

    struct Case
    {
        const char* name;
        std::function<void (Scene&)> change;
        std::function<bool (Chrome)> shows;  // what the frame holds once it took the change
    };

    // A whole and a fractional scale, at the default size, at the smallest normal height and at a
    // compact one.
    for (const auto scale : { 1.0f, 1.5f })
    {
        for (const auto size : { Size { 1080, 605 }, Size { 480, 240 }, Size { 480, 200 } })
        {
            SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height) + " at " + juce::String (scale));
            ChromeWindow window (size.width, size.height, scale);
            // The tab bar's middle row: 20 in the compact band from 0 to 40, and 66 in the normal
            // band from 46 to 86.
            const auto tabY = ScopeAppChrome::isCompact (size.height) ? 20 : 66;
            const auto width = size.width, height = size.height;

            // x 120 and x 40 are aimed into the second and first tabs; the predicates confirm that
            // the hover landed there.
            std::vector<Case> cases {
                { "hover a tab", [tabY] (Scene& s) { s.move ({ 120, tabY }); }, [] (Chrome c) { return c.getHoveredTab() == 1; } },
                { "hover another tab", [tabY] (Scene& s) { s.move ({ 40, tabY }); }, [] (Chrome c) { return c.getHoveredTab() == 0; } },
                { "leave the tab", [] (Scene& s) { s.leave(); }, [] (Chrome c) { return c.getHoveredTab() == -1; } },
            };

            // The compact layout has no badge to hover.
            if (! ScopeAppChrome::isCompact (height))
            {
                // The link area is read when the step runs, so it follows the current layout.
                cases.push_back ({ "hover the link", [] (Scene& s) { s.move (s.chrome.getLinkArea().getCentre()); },
                                   [] (Chrome c) { return c.isLinkHovered() && c.getHoveredTab() == -1; } });
                cases.push_back ({ "leave the link", [] (Scene& s) { s.leave(); }, [] (Chrome c) { return ! c.isLinkHovered(); } });
            }

            // The compact layout holds the texts of the header and the status bar without showing them.
            cases.insert (cases.end(), {
                { "a readout appears", [] (Scene& s) { s.chrome.setLoudnessText ("-14.3"); }, [] (Chrome c) { return c.getLoudnessText() == "-14.3"; } },
                { "a readout changes", [] (Scene& s) { s.chrome.setLoudnessText ("-123.4"); }, [] (Chrome c) { return c.getLoudnessText() == "-123.4"; } },
                { "the other appears", [] (Scene& s) { s.chrome.setTruePeakText ("+0.4"); }, [] (Chrome c) { return c.getTruePeakText() == "+0.4"; } },
                { "the other changes", [] (Scene& s) { s.chrome.setTruePeakText ("-1.2"); }, [] (Chrome c) { return c.getTruePeakText() == "-1.2"; } },
                { "a readout goes", [] (Scene& s) { s.chrome.setLoudnessText ({}); }, [] (Chrome c) { return c.getLoudnessText().isEmpty(); } },
                { "the status changes", [] (Scene& s) { s.chrome.setStatusText ("MASTER - 44.1 kHz - 2 ch"); },
                  [] (Chrome c) { return c.getStatusText() == "MASTER - 44.1 kHz - 2 ch"; } },
                { "the hint changes", [] (Scene& s) { s.chrome.setHintText ("another hint, a longer one"); },
                  [] (Chrome c) { return c.getHintText() == "another hint, a longer one"; } },
                { "a tab switch", [] (Scene& s) { s.chrome.selectTab (2); }, [] (Chrome c) { return c.getSelectedTab() == 2; } },
                { "a resize", [width, height] (Scene& s) { s.chrome.setSize (width + 100, height + 40); },
                  [width, height] (Chrome c) { return c.getWidth() == width + 100 && c.getHeight() == height + 40; } },
                { "the size back", [width, height] (Scene& s) { s.chrome.setSize (width, height); },
                  [width, height] (Chrome c) { return c.getWidth() == width && c.getHeight() == height; } },
                { "the pulse alone", [] (Scene&) {}, nullptr },
            });

            for (const auto& c : cases)
            {
                // Wraps the chrome predicate into one on the scene. The pulse case has none, so it
                // passes an empty function and only the tick acts.
                const auto taken = c.shows == nullptr ? std::function<bool (Scene&)>() : [shows = c.shows] (Scene& s) { return shows (s.chrome); };
                // On failure the case name is printed along with the size and scale from the
                // trace.
                EXPECT_TRUE (window.showsChange (tick, c.change, taken, ChromeWindow::Shown::atOnce)) << c.name;
            }
        }
    }
}

// The readouts, repainted in their own blocks reading after reading, leave the picture that a
// fresh frame paints whole.
TEST (ScopeAppChrome, ReadoutsRepaintedInTheirOwnBlocksLeaveThePictureOfAFullPaint)
{
    // One window at the default size and scale 1, reused for every reading, so each reading
    // repaints over the previous picture.
    ChromeWindow window (1080, 605, 1.0f);

    struct Reading { const char* loudness; const char* truePeak; };
    // Readings move both readouts between none, short, long and very long texts, with one readout
    // sometimes empty while the other shows.
    const Reading readings[] { { "-70.0", "" }, { "-14.3", "" }, { "-14.3", "-1.2" }, { "-9.8", "+0.4" },
                               { "-123.4", "-100.0" }, { "-8.0", "0.0" }, { "", "0.0" }, { "-20.1", "-3.3" } };

    for (const auto& reading : readings)
    {
        SCOPED_TRACE (juce::String (reading.loudness) + " / " + reading.truePeak);
        // Both texts change in one step, then the window paints and is compared.
        window.step ([reading] (ChromeScene& s)
        {
            s.chrome.setLoudnessText (reading.loudness);
            s.chrome.setTruePeakText (reading.truePeak);
        });
        // Stops at the first reading whose picture differs, since the pictures that follow build
        // on it.
        ASSERT_TRUE (window.paintAndCheck());
    }
}

//==============================================================================
namespace
{
    using ChromeStep = editortest::NamedStep<ChromeScene>;
    using Point = juce::Point<int>;

    // A shorthand for making a named step for this scene.
    const auto named = editortest::named<ChromeScene>;

    /** The tabs' rectangles as the frame lays them out, to aim the mouse at their edges. */
    std::vector<juce::Rectangle<int>> tabRectangles (const ScopeAppChrome& chrome)
    {
        // Rebuilds the measures from the same labels with the 12.5 font, so the points land on the
        // frame's tabs as long as the frame measures them with that same font.
        std::vector<ScopeAppChrome::TabMeasure> measures;

        for (const auto& tab : chromeTabs)
            measures.push_back ({ textWidth (labelFont (12.5f), tab.name), tab.isNew });

        // Compactness follows from the frame's current height.
        return ScopeAppChrome::layoutTabs (measures, ScopeAppChrome::isCompact (chrome.getHeight()));
    }

    /** A place for the mouse, found in the frame's layout when the step comes. */
    struct Place
    {
        juce::String name;
        // A function of the frame as it stands when the step runs, so a place follows resizes made
        // earlier in the sequence.
        std::function<Point (const ScopeAppChrome&)> at;
    };

    /** Each tab's middle, edges and corners and the space past the last one, the badge with its
        edges and what lies just outside them, the header's blocks, the hint, the strip, the view,
        the pulse dot, and the frame's corners and beyond. */
    std::vector<Place> places()
    {
        // Seven spots for each of the four tabs plus nineteen others: 47 places in all.
        std::vector<Place> result;

        for (int tab = 0; tab < 4; ++tab)
        {
            // Takes a captureless lambda, which converts to the function pointer, and makes a
            // place function for this tab.
            const auto spotOf = [tab] (Point (*spot) (juce::Rectangle<int>))
            {
                return [tab, spot] (const ScopeAppChrome& c) { return spot (tabRectangles (c)[(size_t) tab]); };
            };
            const auto name = "tab " + juce::String (tab) + "'s ";

            result.push_back ({ name + "middle", spotOf ([] (juce::Rectangle<int> r) { return r.getCentre(); }) });
            result.push_back ({ name + "left edge", spotOf ([] (juce::Rectangle<int> r) { return Point { r.getX(), r.getCentreY() }; }) });
            result.push_back ({ name + "last column", spotOf ([] (juce::Rectangle<int> r) { return Point { r.getRight() - 1, r.getCentreY() }; }) });
            result.push_back ({ name + "top-left corner", spotOf ([] (juce::Rectangle<int> r) { return r.getTopLeft(); }) });
            // Right and bottom edges are exclusive: the last column and the bottom-right pixel are
            // the final points inside, and the spots just past are the first ones outside.
            result.push_back ({ name + "bottom-right pixel", spotOf ([] (juce::Rectangle<int> r) { return r.getBottomRight() - Point { 1, 1 }; }) });
            result.push_back ({ name + "right, just past it", spotOf ([] (juce::Rectangle<int> r) { return Point { r.getRight(), r.getCentreY() }; }) });
            result.push_back ({ name + "middle, just below it", spotOf ([] (juce::Rectangle<int> r) { return Point { r.getCentreX(), r.getBottom() }; }) });
        }

        const auto badgeSpot = [] (Point (*spot) (juce::Rectangle<int>))
        {
            return [spot] (const ScopeAppChrome& c) { return spot (c.getLinkArea()); };
        };
        // The middle row of the tab bar in whichever layout the frame is in.
        const auto tabBarY = [] (const ScopeAppChrome& c) { return ScopeAppChrome::layoutBands (c.getWidth(), c.getHeight()).tabBar.getCentreY(); };

        // 12 px right of the last tab, still in the tab bar.
        result.push_back ({ "past the last tab", [tabBarY] (const ScopeAppChrome& c) { return Point { tabRectangles (c).back().getRight() + 12, tabBarY (c) }; } });
        result.push_back ({ "the tab bar's right end", [tabBarY] (const ScopeAppChrome& c) { return Point { c.getWidth() - 1, tabBarY (c) }; } });
        // 16 px from the right edge, inside the 60 px pulse area.
        result.push_back ({ "the pulse dot", [tabBarY] (const ScopeAppChrome& c) { return Point { c.getWidth() - 16, tabBarY (c) }; } });
        result.push_back ({ "the badge's middle", badgeSpot ([] (juce::Rectangle<int> r) { return r.getCentre(); }) });
        result.push_back ({ "the badge's top-left corner", badgeSpot ([] (juce::Rectangle<int> r) { return r.getTopLeft(); }) });
        result.push_back ({ "the badge's bottom-right pixel", badgeSpot ([] (juce::Rectangle<int> r) { return r.getBottomRight() - Point { 1, 1 }; }) });
        // getBottomRight is one past both edges, so it lies outside the badge.
        result.push_back ({ "just past the badge's bottom-right", badgeSpot ([] (juce::Rectangle<int> r) { return r.getBottomRight(); }) });
        result.push_back ({ "just left of the badge", badgeSpot ([] (juce::Rectangle<int> r) { return Point { r.getX() - 1, r.getCentreY() }; }) });
        // y 23 is the header's middle. At a width of 1080, x 1030 lies in the true peak block (996
        // to 1066) and x 930 in the loudness block (880 to 980).
        result.push_back ({ "the TP readout", [] (const ScopeAppChrome& c) { return Point { c.getWidth() - 50, 23 }; } });
        result.push_back ({ "the LUFS-S readout", [] (const ScopeAppChrome& c) { return Point { c.getWidth() - 150, 23 }; } });
        // Inside the status area, which starts at x 134 at the default width.
        result.push_back ({ "the status text", [] (const ScopeAppChrome&) { return Point { 150, 23 }; } });
        // About the middle row of the 31 px status bar.
        result.push_back ({ "the hint", [] (const ScopeAppChrome& c) { return Point { 40, c.getHeight() - 15 }; } });
        result.push_back ({ "the strip", [] (const ScopeAppChrome& c) { return c.getControlStripBounds().getCentre(); } });
        result.push_back ({ "the view", [] (const ScopeAppChrome& c) { return c.getContentBounds().getCentre(); } });
        result.push_back ({ "the frame's top-left corner", [] (const ScopeAppChrome&) { return Point { 0, 0 }; } });
        result.push_back ({ "the frame's bottom-right pixel", [] (const ScopeAppChrome& c) { return Point { c.getWidth() - 1, c.getHeight() - 1 }; } });
        // One past the last pixel on both axes, so outside the frame.
        result.push_back ({ "just past the frame's bottom-right", [] (const ScopeAppChrome& c) { return Point { c.getWidth(), c.getHeight() }; } });
        result.push_back ({ "above and left of the frame", [] (const ScopeAppChrome&) { return Point { -1, -1 }; } });
        result.push_back ({ "far right of the frame, at the tab bar", [tabBarY] (const ScopeAppChrome& c) { return Point { c.getWidth() + 300, tabBarY (c) }; } });
        return result;
    }

    /** A place of the frame, or any point within it or beyond it. */
    rc::Gen<Place> anyPlace()
    {
        // Built once per generator and copied into the mapping lambda.
        const auto all = places();

        // Either a named place picked by index, or a random point from -20 to 1100 across and -20
        // to 620 down, which reaches past every side of the largest listed size, 1080 x 605.
        return rc::gen::oneOf (
            rc::gen::map (editortest::uniformIn (0, (int) all.size()), [all] (int i) { return all[(size_t) i]; }),
            rc::gen::map (rc::gen::pair (editortest::uniformIn (-20, 1100), editortest::uniformIn (-20, 620)), [] (std::pair<int, int> xy)
            {
                const Point p { xy.first, xy.second };
                return Place { "(" + p.toString() + ")", [p] (const ScopeAppChrome&) { return p; } };
            }));
    }

    /** A text setter of the frame, fed with new texts, texts it showed before, no text and texts
        longer than their areas: the same text again comes from the table's "again" line. */
    template <typename Values>
    rc::Gen<ChromeStep> textsFor (const char* what, void (ScopeAppChrome::*setter) (const juce::String&), Values values)
    {
        // Calls the setter through the member pointer; the step's name quotes the text, so a
        // failing sequence reports the exact input.
        return editortest::from<ChromeScene> (std::move (values), [what, setter] (const char* text)
        {
            return named (juce::String (what) + " \"" + text + "\"", [setter, text] (ChromeScene& s) { (s.chrome.*setter) (text); });
        });
    }

    std::vector<editortest::InputLine<ChromeScene>> chromeInputs()
    {
        using editortest::always;
        using editortest::from;
        using Scene = ChromeScene;

        // Inputs range from pulse ticks, paints and a repeat of the last input to mouse moves,
        // leaves and clicks, the four texts, tab selection, strip status and window size.
        return {
            { "the pulse timer ticks", 8, always<Scene> ("pulse tick", [] (Scene& s) { s.tick(); }), true },
            editortest::windowPaints<Scene> (8),
            editortest::theLastInputAgain<Scene> (4),
            { "the mouse moves: over tabs, the badge, the bands, corners and beyond", 6,
              rc::gen::map (anyPlace(), [] (const Place& place)
              {
                  return named ("mouse moves to " + place.name, [at = place.at] (Scene& s) { s.move (at (s.chrome)); });
              }) },
            { "the mouse leaves", 2, always<Scene> ("mouse leaves", [] (Scene& s) { s.leave(); }) },
            { "a click: on tabs, the badge, anywhere", 3,
              rc::gen::map (anyPlace(), [] (const Place& place)
              {
                  return named ("click on " + place.name, [at = place.at] (Scene& s) { s.click (at (s.chrome)); });
              }) },
            { "LUFS-S readout: readings, quiet, none, past its block", 4,
              textsFor ("LUFS-S", &ScopeAppChrome::setLoudnessText,
                        rc::gen::element ("-14.3", "-9.8", "-123.4", "-70.0", "-inf", "nan", "", "-1234567.8")) },
            { "TP readout: readings, quiet, none, past its block", 4,
              textsFor ("TP", &ScopeAppChrome::setTruePeakText,
                        rc::gen::element ("+0.4", "-1.2", "0.0", "-100.0", "-inf", "", "+98765.4")) },
            { "status text", 2,
              textsFor ("status", &ScopeAppChrome::setStatusText,
                        rc::gen::element ("MASTER - 48 kHz - 2 ch", "MASTER - 44.1 kHz - 2 ch", "MASTER - 96 kHz - 1 ch", "",
                                          "MASTER - 192 kHz - 8 ch - a status far wider than the area it may take")) },
            { "hint text", 2,
              textsFor ("hint", &ScopeAppChrome::setHintText,
                        rc::gen::element ("hint", "another hint, a longer one", "",
                                          "Visual reference - levels in dBFS (sine-calibrated) - smoothing trades detail for legibility")) },
            { "selectTab: each tab, out of range, the selected one again", 2,
              rc::gen::oneOf (from<Scene> (rc::gen::element (-1, 0, 1, 2, 3, 4), [] (int tab)
                              {
                                  // -1 and 4 fall outside the four tabs; a separate step reselects
                                  // whichever tab is current.
                                  return named ("select tab " + juce::String (tab), [tab] (Scene& s) { s.chrome.selectTab (tab); });
                              }),
                              always<Scene> ("select the selected tab", [] (Scene& s) { s.chrome.selectTab (s.chrome.getSelectedTab()); })) },
            { "a strip needs a row more or less (its status shows or goes), selected or not", 2,
              from<Scene> (rc::gen::pair (editortest::uniformIn (0, 3), rc::gen::arbitrary<bool>()), [] (std::pair<int, bool> strip)
              {
                  // The name adds one because the wrapping strips belong to tabs 1 to 3; tab 0
                  // holds the plain strip.
                  const auto [index, shows] = strip;
                  return named ("tab " + juce::String (index + 1) + "'s strip " + (shows ? "shows" : "hides") + " its status",
                                [index = index, shows = shows] (Scene& s) { s.strips[index].showStatus (shows); });
              }) },
            { "the window's size: normal, low, compact, tiny", 2,
              from<Scene> (rc::gen::element (Point { 480, 300 }, Point { 480, 240 }, Point { 480, 249 }, Point { 600, 280 },
                                             Point { 763, 300 }, Point { 480, 605 }, Point { 1080, 605 }, Point { 480, 239 },
                                             Point { 480, 160 }, Point { 1080, 200 }, Point { 300, 245 }, Point { 100, 60 },
                                             Point { 24, 40 }, Point { 1, 1 }, Point { 0, 0 }), [] (Point size)
              {
                  // The sizes straddle the compact threshold (240 is normal, 239 compact), include
                  // wider windows, and go down to tiny ones and 0 x 0.
                  return named ("size " + juce::String (size.x) + " x " + juce::String (size.y), [size] (Scene& s) { s.resize (size.x, size.y); });
              }) },
        };
    }
}

// Any sequence of the frame's inputs, pulse ticks and paints leaves the window's picture, repainted
// only where the frame asked, equal to a fresh frame's whole paint after the same inputs.
TEST (ScopeAppChrome, AnyOrderOfInputsLeavesNoStalePixel)
{
    // Each sequence starts from a 480 x 300 scene, a narrow normal layout.
    editortest::checkEveryOrderOfInputs (chromeInputs(), { 2500, 40, { 0.26, 700, 150 } }, [] { return std::make_unique<ChromeScene> (480, 300); });
}

// The handle JUCE puts over the editor's corner never covers a text of the status bar.
TEST (ScopeAppChrome, NoStatusBarTextUnderTheResizeCorner)
{
    // Measures the badge text with the badge's font to get the width the status layout needs.
    const auto badgeWidth = textWidth (labelFont (10.5f), ScopeAppChrome::badgeText);

    for (const auto width : { 480, 763, 1080, 2560 })
        for (const auto height : { 240, 605, 1600 })
        {
            const auto bands = ScopeAppChrome::layoutBands (width, height);
            const auto layout = ScopeAppChrome::layoutStatusBar (bands.statusBar, badgeWidth);
            // The square the handle occupies in the window's bottom-right corner.
            const Rect corner { width - ResizeCorner::size, height - ResizeCorner::size, ResizeCorner::size, ResizeCorner::size };

            // The areas that hold the hint, the badge text and the arrow are checked; the badge's
            // background rectangle is not among them.
            for (const auto area : { layout.hintArea, layout.badgeTextArea, layout.arrowArea })
                EXPECT_FALSE (area.intersects (corner)) << width << " x " << height << " " << area.toString();

            EXPECT_FALSE (bands.controlStrip.intersects (corner)) << "the strips sit above the status bar";
        }
}

// A hidden tab's view hears that it is hidden (and so can free its pictures), at every layout.
TEST (ScopeAppChrome, UnselectedViewsAreHiddenAndToldSo)
{
    // Counts every visibility change the frame causes.
    struct CountingView : juce::Component
    {
        void visibilityChanged() override { ++changes; }
        int changes = 0;
    };

    CountingView views[2];
    juce::Component controls[2];
    ScopeAppChrome chrome;
    chrome.addTab ("One", &views[0], &controls[0], false);
    chrome.addTab ("Two", &views[1], &controls[1], false);
    // After layout only the first tab's view is visible.
    chrome.setSize (1080, 605);
    EXPECT_TRUE (views[0].isVisible());
    EXPECT_FALSE (views[1].isVisible());

    // The count is taken now, since laying out may already have changed the view's visibility.
    const auto heard = views[0].changes;
    chrome.selectTab (1);
    EXPECT_FALSE (views[0].isVisible());
    // At least one notice reached the view when it was hidden.
    EXPECT_GT (views[0].changes, heard);

    // 160 is compact, 240 and 605 are normal; each relayout must keep the unselected view hidden
    // and the selected one shown.
    for (const auto height : { 160, 240, 605 })
    {
        chrome.setSize (480, height);
        EXPECT_FALSE (views[0].isVisible()) << height;
        EXPECT_TRUE (views[1].isVisible()) << height;
    }
}
