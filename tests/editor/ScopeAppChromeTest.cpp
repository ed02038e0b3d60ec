#include "editor/ControlStrip.h"
#include "editor/ScopeAppChrome.h"
#include "editor/ResizeCorner.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

using namespace PixelTesting;
using Rect = juce::Rectangle<int>;

namespace
{
    /** A chrome with two plain tabs and a new one, each with a view and a control strip. */
    struct ChromeFixture
    {
        ChromeFixture (int width, int height)
        {
            chrome.setLookAndFeel (&lookAndFeel);
            chrome.addTab ("Spectrum", &views[0], &controls[0], false);
            chrome.addTab ("Scope", &views[1], &controls[1], false);
            chrome.addTab ("The Room", &views[2], &controls[2], true);
            chrome.setBounds (0, 0, width, height);
        }

        ~ChromeFixture() { chrome.setLookAndFeel (nullptr); }

        void move (juce::Point<int> p)  { chrome.mouseMove (mouseEventAt (chrome, p)); }
        void click (juce::Point<int> p) { chrome.mouseDown (mouseEventAt (chrome, p)); }

        VantorLookAndFeel lookAndFeel;
        juce::Component views[3], controls[3];
        ScopeAppChrome chrome;
    };
}

TEST (ScopeAppChrome, BandsOfTheNormalAndCompactLayouts)
{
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
        EXPECT_EQ (bands.controlStrip.getHeight(), c.strip.getHeight());
        if (! c.strip.isEmpty())
        {
            EXPECT_EQ (bands.controlStrip, c.strip);
        }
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

    const auto neither = ScopeAppChrome::layoutHeader (header, false, false, 60.0f, true);
    EXPECT_TRUE (neither.truePeakBlock.isEmpty());
    EXPECT_TRUE (neither.loudnessBlock.isEmpty());

    // A narrow window: the readouts keep their place, the left-hand items shrink to nothing.
    const auto narrow = ScopeAppChrome::layoutHeader ({ 0, 0, 220, 46 }, true, true, 60.0f, true);
    EXPECT_EQ (narrow.truePeakBlock.getX(), 136.0f);
    EXPECT_EQ (narrow.loudnessBlock.getX(), 20.0f);
    EXPECT_EQ (narrow.logoSlot.getWidth(), 6.0f);
    EXPECT_EQ (narrow.wordSlot.getWidth(), 0.0f);
    EXPECT_EQ (narrow.statusArea.getWidth(), 0);
}

TEST (ScopeAppChrome, TabsSitSideBySideFromTheLeft)
{
    const std::vector<ScopeAppChrome::TabMeasure> measures { { 51.6f, false }, { 33.2f, false }, { 51.4f, true } };

    const auto normal = ScopeAppChrome::layoutTabs (measures, false);
    ASSERT_EQ (normal.size(), 3u);
    EXPECT_EQ (normal[0], Rect (8, 46, 52 + 34, 40));
    EXPECT_EQ (normal[1], Rect (94, 46, 33 + 34, 40));
    EXPECT_EQ (normal[2], Rect (161, 46, 51 + 72, 40)) << "38 px wider for the NEW badge";

    const auto compact = ScopeAppChrome::layoutTabs (measures, true);
    EXPECT_EQ (compact[0], Rect (8, 0, 86, 40));
    EXPECT_EQ (compact[2].getY(), 0);
}

TEST (ScopeAppChrome, StatusBarBadgeAndHint)
{
    const auto layout = ScopeAppChrome::layoutStatusBar ({ 0, 574, 1080, 31 }, 150.3f);
    EXPECT_EQ (layout.badge, Rect (1066 - 196, 578, 196, 22));
    EXPECT_EQ (layout.hintArea, Rect (14, 574, 1066 - 196 - 14 - 12, 31));

    // A box narrower than the badge: it overhangs the slot equally on both sides.
    const auto narrow = ScopeAppChrome::layoutStatusBar ({ 0, 0, 100, 31 }, 150.0f);
    EXPECT_EQ (narrow.badge, Rect (14 + (72 - 196) / 2, 4, 196, 22));
    EXPECT_EQ (narrow.hintArea.getWidth(), 0);
}

TEST (ScopeAppChrome, PulseCyclesEvery32StepsBetweenHalfAndFullOpacity)
{
    auto phase = 0.0f;

    for (int i = 0; i < 32; ++i)
        phase = ScopeAppChrome::advancePulse (phase);

    EXPECT_FLOAT_EQ (phase, 1.0f);
    EXPECT_FLOAT_EQ (ScopeAppChrome::advancePulse (phase), 1.0f / 32.0f);

    EXPECT_EQ (Palette::accent.withAlpha (ScopeAppChrome::pulseAlpha (1.0f)).getAlpha(), 128);
    EXPECT_EQ (Palette::accent.withAlpha (ScopeAppChrome::pulseAlpha (0.5f)).getAlpha(), 255);
    EXPECT_FLOAT_EQ (ScopeAppChrome::pulseAlpha (0.25f), 0.75f);

    EXPECT_EQ (ScopeAppChrome::pulseArea (1080, 605), Rect (1020, 46, 60, 40));
    EXPECT_EQ (ScopeAppChrome::pulseArea (1080, 200), Rect (1020, 0, 60, 40)) << "the dot's own area when compact";
}

TEST (ScopeAppChrome, SelectingATabShowsItsViewAndControls)
{
    ChromeFixture f (1080, 605);
    int selections = 0, lastSelected = -1;
    f.chrome.onTabSelected = [&] (int index) { ++selections; lastSelected = index; };

    EXPECT_EQ (f.chrome.getSelectedTab(), 0);
    EXPECT_TRUE (f.views[0].isVisible());
    EXPECT_TRUE (f.controls[0].isVisible());
    EXPECT_FALSE (f.views[1].isVisible());
    EXPECT_EQ (f.views[1].getBounds(), Rect (0, 86, 1080, 436)) << "every view is placed, shown or not";
    EXPECT_EQ (f.controls[0].getBounds(), Rect (14, 522, 1052, 52));

    f.chrome.selectTab (2);
    EXPECT_TRUE (f.views[2].isVisible());
    EXPECT_TRUE (f.controls[2].isVisible());
    EXPECT_FALSE (f.views[0].isVisible());
    EXPECT_FALSE (f.controls[0].isVisible());
    EXPECT_EQ (lastSelected, 2);

    f.chrome.selectTab (-1);
    f.chrome.selectTab (3);
    EXPECT_EQ (f.chrome.getSelectedTab(), 2);
    EXPECT_EQ (selections, 1);

    // The selected tab clicked again runs the selection again.
    f.chrome.resized();
    f.click ({ 170, 60 });
    EXPECT_EQ (selections, 2);
    EXPECT_EQ (lastSelected, 2);
}

// A strip that wraps into more rows on a narrow window takes its height from the view above it.
TEST (ScopeAppChrome, ASelectedStripThatWrapsTakesItsHeightFromTheView)
{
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
    EXPECT_EQ (strip.widthAsked, 452) << "the strip's own width, inside the margins";
    EXPECT_EQ (strip.heightAllowed, 605 - 46 - 40 - 31 - ScopeAppChrome::minContentHeight);
    EXPECT_EQ (strip.getBounds(), Rect (14, 498, 452, 76));
    EXPECT_EQ (chrome.getControlStripBounds(), Rect (0, 498, 480, 76));
    EXPECT_EQ (view.getBounds(), Rect (0, 86, 480, 412));
    EXPECT_EQ (chrome.getContentBounds(), view.getBounds());

    auto image = render (chrome);
    EXPECT_TRUE (areaIs (image, { 0, 499, 14, 75 }, Palette::panel)) << "the strip's background follows";

    // A strip without a height of its own, and any strip on a wide window, keeps the usual 52 px.
    chrome.selectTab (1);
    EXPECT_EQ (plainControls.getBounds(), Rect (14, 522, 452, 52));
    EXPECT_EQ (plainView.getBounds(), Rect (0, 86, 480, 436));

    chrome.selectTab (0);
    chrome.setSize (1080, 605);
    EXPECT_EQ (strip.getBounds(), Rect (14, 522, 1052, 52));
}

TEST (ScopeAppChrome, CompactLayoutHidesControlsAndTheLink)
{
    ChromeFixture f (1080, 605);
    int linkClicks = 0;
    f.chrome.onLinkClicked = [&] { ++linkClicks; };

    render (f.chrome);  // the status bar's painter stores the badge's area
    const auto badge = f.chrome.getLinkArea();
    ASSERT_FALSE (badge.isEmpty());
    f.click (badge.getCentre());
    EXPECT_EQ (linkClicks, 1);

    f.chrome.setSize (1080, 239);
    EXPECT_FALSE (f.controls[0].isVisible());
    EXPECT_TRUE (f.views[0].isVisible());
    EXPECT_EQ (f.views[0].getBounds(), Rect (0, 40, 1080, 199));
    f.click ({ badge.getCentreX(), 200 });
    f.click (badge.getCentre());
    EXPECT_EQ (linkClicks, 1) << "no badge in the compact layout";

    f.chrome.setSize (1080, 240);
    EXPECT_TRUE (f.controls[0].isVisible());
}

TEST (ScopeAppChrome, HoverTracksTabsAndTheBadge)
{
    ChromeFixture f (1080, 605);
    render (f.chrome);

    f.move ({ 20, 60 });
    EXPECT_EQ (f.chrome.getHoveredTab(), 0);
    EXPECT_FALSE (f.chrome.isLinkHovered());

    f.move (f.chrome.getLinkArea().getCentre());
    EXPECT_EQ (f.chrome.getHoveredTab(), -1);
    EXPECT_TRUE (f.chrome.isLinkHovered());

    // Edges: the left and top edges belong to the badge, the right and bottom ones do not.
    f.move (f.chrome.getLinkArea().getBottomRight());
    EXPECT_FALSE (f.chrome.isLinkHovered());
    f.move (f.chrome.getLinkArea().getTopLeft());
    EXPECT_TRUE (f.chrome.isLinkHovered());

    f.chrome.mouseExit (mouseEventAt (f.chrome, { -1, -1 }));
    EXPECT_EQ (f.chrome.getHoveredTab(), -1);
    EXPECT_FALSE (f.chrome.isLinkHovered());
}

TEST (ScopeAppChrome, PaintsItsBandsInThePalette)
{
    ChromeFixture f (1080, 605);
    f.chrome.setStatusText ("MASTER - 48 kHz - 2 ch");
    f.chrome.setLoudnessText ("-14.3");
    f.chrome.setTruePeakText ("+0.4");
    f.chrome.setHintText ("hint");
    for (auto& view : f.views)
        view.setVisible (false);  // let the content background show
    for (auto& controls : f.controls)
        controls.setVisible (false);

    const auto image = render (f.chrome);
    writePng (image, outputFile ("chrome-1080x605.png"));

    EXPECT_TRUE (pixelIs (image, 5, 1, juce::Colour (0xff17171cu))) << "header gradient, top";
    EXPECT_TRUE (pixelIs (image, 5, 44, Palette::surface)) << "header gradient, bottom";
    EXPECT_TRUE (areaIs (image, { 0, 45, 1080, 1 }, Palette::surfaceRaised)) << "header's bottom line";
    EXPECT_TRUE (areaIs (image, { 19, 17, 3, 12 }, Palette::accent)) << "the tall bar of the logo";
    EXPECT_TRUE (areaIs (image, { 600, 47, 300, 30 }, Palette::panel)) << "tab bar";
    EXPECT_TRUE (areaIs (image, { 600, 85, 480, 1 }, Palette::surfaceRaised)) << "tab bar's bottom line, right of the tabs";
    EXPECT_TRUE (areaIs (image, { 10, 84, 50, 2 }, Palette::accent)) << "selected tab's underline";
    EXPECT_TRUE (areaIs (image, { 0, 86, 1080, 436 }, juce::Colour (0xff0a0a0du))) << "content area";
    EXPECT_TRUE (areaIs (image, { 0, 522, 1080, 1 }, Palette::surfaceRaised)) << "control strip's top line";
    EXPECT_TRUE (areaIs (image, { 0, 523, 1080, 51 }, Palette::panel)) << "control strip";
    EXPECT_TRUE (areaIs (image, { 0, 574, 1080, 1 }, Palette::surfaceRaised)) << "status bar's top line";
    EXPECT_TRUE (areaIs (image, { 0, 575, 14, 30 }, juce::Colour (0xff0d0d10u))) << "status bar";
    const auto dot = Palette::accent.withAlpha (ScopeAppChrome::pulseAlpha (f.chrome.getPulsePhase()));
    EXPECT_TRUE (pixelIs (image, 1063, 66, Palette::panel.overlaidWith (dot))) << "the pulse dot";

    // The badge: violet at alpha 23 over the status bar, between its round ends.
    const auto badge = f.chrome.getLinkArea();
    EXPECT_EQ (badge.getY(), 578);
    EXPECT_TRUE (pixelIs (image, badge.getX() + 15, badge.getCentreY() - 6,
                          juce::Colour (0xff0d0d10u).overlaidWith (Palette::violet.withAlpha ((juce::uint8) 23))));
}

//==============================================================================
namespace
{
    /** A view that fills its bounds, as the frame's views do. */
    struct FilledView : juce::Component
    {
        explicit FilledView (juce::Colour c) : colour (c) {}
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    };

    /** The frame with views that fill their areas, its pulse timer stopped: the test ticks it. */
    struct ChromeScene
    {
        ChromeScene (int width, int height)
        {
            chrome.setLookAndFeel (&lookAndFeel);
            chrome.addTab ("Spectrum", &views[0], &controls[0], false);
            chrome.addTab ("Scope", &views[1], &controls[1], false);
            chrome.addTab ("The Room", &views[2], &controls[2], true);
            chrome.setSize (width, height);
            chrome.setStatusText ("MASTER - 48 kHz - 2 ch");
            chrome.setHintText ("hint");
            chrome.getPulseTimer().stopTimer();
        }

        ~ChromeScene() { chrome.setLookAndFeel (nullptr); }

        juce::Component& component() { return chrome; }

        void tick() { chrome.getPulseTimer().timerCallback(); }
        void move (juce::Point<int> p) { chrome.mouseMove (mouseEventAt (chrome, p)); }

        VantorLookAndFeel lookAndFeel;
        FilledView views[3] { FilledView (juce::Colours::darkred), FilledView (juce::Colours::darkgreen), FilledView (juce::Colours::darkblue) };
        juce::Component controls[3];
        ScopeAppChrome chrome;
    };

    struct ChromeWindow : editortest::ReplayedWindow<ChromeScene>
    {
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
    const auto tick = [] (Scene& s) { s.tick(); };

    for (const auto scale : { 1.0f, 1.5f })
    {
        for (const auto size : { Size { 1080, 605 }, Size { 480, 240 }, Size { 480, 200 } })
        {
            SCOPED_TRACE (juce::String (size.width) + " x " + juce::String (size.height) + " at " + juce::String (scale));
            ChromeWindow window (size.width, size.height, scale);
            const auto tabY = ScopeAppChrome::isCompact (size.height) ? 20 : 66;
            const auto width = size.width, height = size.height;

            EXPECT_TRUE (window.showsChange (tick, [tabY] (Scene& s) { s.move ({ 120, tabY }); })) << "hover a tab";
            EXPECT_TRUE (window.showsChange (tick, [tabY] (Scene& s) { s.move ({ 40, tabY }); })) << "hover another tab";
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.move (s.chrome.getLinkArea().getCentre()); })) << "hover the link";
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome.mouseExit (mouseEventAt (s.chrome, { -1, -1 })); })) << "leave";
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome.setLoudnessText ("-14.3"); })) << "a readout appears";
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome.setLoudnessText ("-123.4"); })) << "a readout changes";
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome.setTruePeakText ("+0.4"); })) << "the other appears";
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome.setTruePeakText ("-1.2"); }));
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome.setLoudnessText ({}); })) << "a readout goes";
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome.setStatusText ("MASTER - 44.1 kHz - 2 ch"); }));
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome.setHintText ("another hint, a longer one"); }));
            EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome.selectTab (2); })) << "a tab switch";
            EXPECT_TRUE (window.showsChange (tick, [width, height] (Scene& s) { s.chrome.setSize (width + 100, height + 40); })) << "a resize";
            EXPECT_TRUE (window.showsChange (tick, [width, height] (Scene& s) { s.chrome.setSize (width, height); }));
            EXPECT_TRUE (window.showsChange (tick, [] (Scene&) {})) << "the pulse alone";
        }
    }
}

// The readouts, repainted in their own blocks reading after reading, leave the picture that a
// fresh frame paints whole.
TEST (ScopeAppChrome, ReadoutsRepaintedInTheirOwnBlocksLeaveThePictureOfAFullPaint)
{
    ChromeWindow window (1080, 605, 1.0f);

    struct Reading { const char* loudness; const char* truePeak; };
    const Reading readings[] { { "-70.0", "" }, { "-14.3", "" }, { "-14.3", "-1.2" }, { "-9.8", "+0.4" },
                               { "-123.4", "-100.0" }, { "-8.0", "0.0" }, { "", "0.0" }, { "-20.1", "-3.3" } };

    for (const auto& reading : readings)
    {
        SCOPED_TRACE (juce::String (reading.loudness) + " / " + reading.truePeak);
        window.step ([reading] (ChromeScene& s)
        {
            s.chrome.setLoudnessText (reading.loudness);
            s.chrome.setTruePeakText (reading.truePeak);
        });
        ASSERT_TRUE (window.paintAndCheck());
    }
}

// The handle JUCE puts over the editor's corner never covers a text of the status bar.
TEST (ScopeAppChrome, NoStatusBarTextUnderTheResizeCorner)
{
    const auto badgeWidth = textWidth (labelFont (10.5f), ScopeAppChrome::badgeText);

    for (const auto width : { 480, 763, 1080, 2560 })
        for (const auto height : { 240, 605, 1600 })
        {
            const auto bands = ScopeAppChrome::layoutBands (width, height);
            const auto layout = ScopeAppChrome::layoutStatusBar (bands.statusBar, badgeWidth);
            const Rect corner { width - ResizeCorner::size, height - ResizeCorner::size, ResizeCorner::size, ResizeCorner::size };

            for (const auto area : { layout.hintArea, layout.badgeTextArea, layout.arrowArea })
                EXPECT_FALSE (area.intersects (corner)) << width << " x " << height << " " << area.toString();

            EXPECT_FALSE (bands.controlStrip.intersects (corner)) << "the strips sit above the status bar";
        }
}

// A hidden tab's view hears that it is hidden (and so can free its pictures), at every layout.
TEST (ScopeAppChrome, UnselectedViewsAreHiddenAndToldSo)
{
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
    chrome.setSize (1080, 605);
    EXPECT_TRUE (views[0].isVisible());
    EXPECT_FALSE (views[1].isVisible());

    const auto heard = views[0].changes;
    chrome.selectTab (1);
    EXPECT_FALSE (views[0].isVisible());
    EXPECT_GT (views[0].changes, heard);

    for (const auto height : { 160, 240, 605 })
    {
        chrome.setSize (480, height);
        EXPECT_FALSE (views[0].isVisible()) << height;
        EXPECT_TRUE (views[1].isVisible()) << height;
    }
}
