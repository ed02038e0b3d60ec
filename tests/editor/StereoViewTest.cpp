#include "editor/Palette.h"
#include "editor/ResizeCorner.h"
#include "editor/StereoView.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/TextLayoutTesting.h"
#include "tests/editor/support/EditorTestSupport.h"
#include "tests/editor/support/StereoRecords.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace PixelTesting;
using editortest::bandsOf;
using editortest::correlationOf;
using editortest::makeBlock;

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // A 1080 x 436 view (the editor's content area): side panel 250 px at x = 830, plot
    // (8, 8, 814, 420), goniometer centre (415, 218) and radius 0.48 * 420.
    constexpr int viewWidth = 1080, viewHeight = 436;
    constexpr float cx = 415.0f, cy = 218.0f, radius = 201.6f;
    const juce::Rectangle<int> plotArea { 8, 8, 814, 420 };

    // The side panel's inner area starts at (846, 16) and is 218 px wide; its rows follow from the
    // top: the correlation bar at y 74..82, the band rows from y 138, 16 px each, their bars from
    // x 902, 124 px wide (52 px names, 34 px values, 4 px on each side).
    const juce::Rectangle<int> correlationBar { 846, 74, 218, 8 };
    const juce::Rectangle<int> correlationValue { 846, 34, 218, 34 };
    constexpr int bandRowsTop = 138, bandBarX = 902, bandBarWidth = 124;

    struct ViewFixture
    {
        ViewFixture()
        {
            view.stopTimer();  // the test drives the ticks
            view.setBounds (0, 0, viewWidth, viewHeight);
        }

        void tick() { static_cast<juce::Timer&> (view).timerCallback(); }

        void deliver (const LissajousBlock& block)
        {
            feed.blockFifo.push (block);
            tick();
        }

        void deliver (const CorrelationReading& reading)
        {
            meter.readingFifo.push (reading);
            tick();
        }

        void deliver (const BandWidthReading& reading)
        {
            bands.resultFifo.push (reading);
            tick();
        }

        /** Over the chrome's content background, which shows through the plot. */
        juce::Image paint()
        {
            return render (std::max (1, view.getWidth()), std::max (1, view.getHeight()), [this] (juce::Graphics& g)
            {
                g.fillAll (contentBackground);
                view.paintEntireComponent (g, true);
            });
        }

        const juce::Colour contentBackground { 0xff0a0a0du };
        LissajousFeed feed;
        CorrelationMeter meter;
        BandWidthAnalyser bands;
        StereoView view { &feed, &meter, &bands };
    };

    // The goniometer's points: cyan at 0.55 alpha, far more green and blue than red. Neither the grey
    // rings, axes and labels nor the disc's faint cyan come near.
    bool isPointInk (juce::Colour c)
    {
        return c.getAlpha() >= 0x40 && (int) c.getGreen() - (int) c.getRed() > 50 && (int) c.getBlue() - (int) c.getRed() > 50;
    }

    bool isCyan (juce::Colour c)  { return c.getAlpha() >= 0x80 && c.getBlue() > c.getGreen() + 16 && c.getGreen() > 0x60; }
    bool isAccent (juce::Colour c) { return c.getAlpha() >= 0x80 && c.getGreen() > c.getBlue() + 16 && c.getRed() < 0x30; }

    std::vector<juce::Point<int>> pixelsWhere (const juce::Image& image, juce::Rectangle<int> area,
                                                const std::function<bool (juce::Colour)>& test)
    {
        std::vector<juce::Point<int>> found;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    found.push_back ({ x, y });

        return found;
    }

    int countWhere (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
    {
        return (int) pixelsWhere (image, area, test).size();
    }

    /** Rows (or columns) of a one-pixel-wide line that pass the test. */
    int runLength (const juce::Image& image, juce::Rectangle<int> line, const std::function<bool (juce::Colour)>& test)
    {
        return countWhere (image, line, test);
    }

    bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}

//==============================================================================
TEST (StereoView, SidePanelIsAThirdOfTheWidthUpTo250Pixels)
{
    struct Case { float width, panelWidth; };

    for (const auto& c : { Case { 1080, 250 }, Case { 714.3f, 250 }, Case { 700, 245 }, Case { 480, 168 },
                           Case { 20, 7 }, Case { 0, 0 } })
    {
        const auto panel = StereoView::sidePanelBounds (c.width, 300.0f);
        EXPECT_NEAR (panel.getWidth(), c.panelWidth, 1.0e-3f) << c.width;
        EXPECT_FLOAT_EQ (panel.getRight(), c.width) << c.width;

        const auto plot = StereoView::plotBounds (c.width, 300.0f);
        EXPECT_FLOAT_EQ (plot.getX(), 8.0f);
        EXPECT_FLOAT_EQ (plot.getWidth(), std::max (c.width - c.panelWidth - 16.0f, 0.0f)) << c.width;
    }

    EXPECT_EQ (StereoView::plotBounds (1080.0f, 10.0f).getHeight(), 0.0f);
}

TEST (StereoView, BandWidthMapsToASideShareBetweenFiveAndNinetyFivePercent)
{
    // Side share = 1 - clamp (w / 48 + 0.5, 0.05, 0.95) with w clamped to +-24 dB.
    struct Case { float widthDb, side; const char* text; };

    for (const auto& c : { Case { 0, 0.5f, "0.50" }, Case { 24, 0.05f, "0.05" }, Case { 80, 0.05f, "0.05" },
                           Case { infinity, 0.05f, "0.05" }, Case { -24, 0.95f, "0.95" }, Case { -80, 0.95f, "0.95" },
                           Case { 12, 0.25f, "0.25" }, Case { -9.6f, 0.7f, "0.70" }, Case { 22, 0.05f, "0.05" },
                           Case { notANumber, 0.5f, "0.50" } })
    {
        const auto side = StereoView::sideShare (c.widthDb);
        EXPECT_NEAR (side, c.side, 1.0e-6f) << c.widthDb;
        EXPECT_EQ (StereoView::formatTwoDecimals (side), c.text) << c.widthDb;
    }
}

TEST (StereoView, CorrelationIsLimitedAndWrittenWithTwoDecimals)
{
    struct Case { float correlation; const char* text; };

    for (const auto& c : { Case { 0.87f, "0.87" }, Case { -0.25f, "-0.25" }, Case { 1.0f, "1.00" }, Case { 3.0f, "1.00" },
                           Case { -7.0f, "-1.00" }, Case { 0.0f, "0.00" }, Case { -0.004f, "0.00" }, Case { -0.0f, "0.00" },
                           Case { -0.006f, "-0.01" }, Case { notANumber, "0.00" },
                           Case { -infinity, "-1.00" } })
        EXPECT_EQ (StereoView::formatTwoDecimals (StereoView::displayedCorrelation (c.correlation)), c.text) << c.correlation;
}

//==============================================================================
// The goniometer turns the plane by 45 degrees: mono upwards, the left channel alone on the rising
// diagonal, the right alone on the falling one, an inverted right channel on the horizontal axis.
// Every signal here runs from 0 to full scale, so its points form a line from the centre outwards.
TEST (StereoView, GoniometerPutsEachStereoImageOnItsAxis)
{
    struct Case
    {
        const char* name;
        std::function<std::pair<float, float> (float)> pair;
        juce::Point<float> direction;  // where full scale lands, in units of the radius
    };

    const Case cases[] {
        { "mono",          [] (float s) { return std::pair { s, s }; },     { 0.0f, -1.0f } },
        { "left only",     [] (float s) { return std::pair { s, 0.0f }; },  { 0.5f, -0.5f } },
        { "right only",    [] (float s) { return std::pair { 0.0f, s }; },  { -0.5f, -0.5f } },
        { "right inverted",[] (float s) { return std::pair { s, -s }; },    { 1.0f, 0.0f } },
        { "mono negative", [] (float s) { return std::pair { -s, -s }; },   { 0.0f, 1.0f } },
        { "beyond full scale", [] (float s) { return std::pair { 4.0f * s, 4.0f * s }; }, { 0.0f, -1.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ViewFixture fixture;
        fixture.deliver (makeBlock (c.pair));
        const auto image = fixture.paint();
        writePng (image, outputFile (juce::String ("stereo-goniometer-") + juce::String (c.name).replaceCharacter (' ', '-') + ".png"));

        const auto ink = pixelsWhere (image, plotArea, isPointInk);
        ASSERT_GT (ink.size(), 100u);

        // Every point lies on the segment from the centre to full scale (2 px for the dots' size and
        // anti-aliasing), and the points reach both its ends.
        const juce::Line<float> expected ({ cx, cy }, { cx + c.direction.x * radius, cy + c.direction.y * radius });
        float nearestToEnd = 1.0e9f, nearestToCentre = 1.0e9f;

        for (const auto& p : ink)
        {
            const auto centre = p.toFloat() + juce::Point<float> (0.5f, 0.5f);
            juce::Point<float> nearest;
            ASSERT_LE (expected.getDistanceFromPoint (centre, nearest), 2.5f) << "point ink at " << p.toString();
            nearestToEnd = std::min (nearestToEnd, centre.getDistanceFrom (expected.getEnd()));
            nearestToCentre = std::min (nearestToCentre, centre.getDistanceFrom (expected.getStart()));
        }

        EXPECT_LE (nearestToEnd, 2.5f);
        EXPECT_LE (nearestToCentre, 2.5f);
    }
}

TEST (StereoView, GoniometerShowsTheNewestBlockAndKeepsItWhenNothingComes)
{
    ViewFixture fixture;
    EXPECT_EQ (countWhere (fixture.paint(), plotArea, isPointInk), 0) << "waiting text, no points";

    fixture.feed.blockFifo.push (makeBlock ([] (float s) { return std::pair { s, 0.0f }; }));
    fixture.feed.blockFifo.push (makeBlock ([] (float s) { return std::pair { 0.0f, s }; }));
    fixture.tick();
    fixture.tick();  // nothing pending: the block stays

    const auto ink = pixelsWhere (fixture.paint(), plotArea, isPointInk);
    ASSERT_FALSE (ink.empty());

    for (const auto& p : ink)
        ASSERT_LE ((float) p.x, cx + 2.0f) << "only the newest block (right channel, upper left) is drawn";
}

TEST (StereoView, BrokenSamplesDrawAsSilence)
{
    ViewFixture fixture;
    fixture.deliver (makeBlock ([] (float s)
    {
        const auto broken = s < 0.25f ? notANumber : (s < 0.5f ? infinity : -infinity);
        return std::pair { broken, s > 0.75f ? notANumber : 0.0f };
    }));

    const auto image = fixture.paint();
    const auto ink = pixelsWhere (image, plotArea, isPointInk);
    ASSERT_FALSE (ink.empty());

    // NaN lands in the centre; infinities are limited to full scale and stay on the disc.
    for (const auto& p : ink)
        ASSERT_LE (p.toFloat().getDistanceFrom ({ cx, cy }), radius + 2.0f) << p.toString();
}

// The disc is a faint cyan glow at the centre fading into the background: walking out from the
// centre between the axes (and off the rings), the pixels only ever get darker.
TEST (StereoView, LissajousDiscFadesFromTheCentreToTheRim)
{
    ViewFixture fixture;
    fixture.deliver (makeBlock ([] (float) { return std::pair { 1.0f, 1.0f }; }));  // every point at the top
    const auto image = fixture.paint();

    const auto brightness = [&image] (float t)
    {
        constexpr float angle = juce::MathConstants<float>::pi / 8.0f;  // halfway between two axes
        const auto c = image.getPixelAt (juce::roundToInt (cx + t * std::cos (angle) - 0.5f),
                                         juce::roundToInt (cy + t * std::sin (angle) - 0.5f));
        return (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue();
    };
    const auto nearRing = [] (float t)
    {
        return std::abs (t - 0.33f * radius) < 3.0f || std::abs (t - 0.66f * radius) < 3.0f;
    };

    constexpr int rounding = 2;  // the 8-bit gradient table and blending
    auto previous = brightness (6.0f);
    const auto centre = previous;

    for (auto t = 7.0f; t < radius - 3.0f; t += 1.0f)
    {
        if (nearRing (t))
            continue;

        const auto now = brightness (t);
        ASSERT_LE (now, previous + rounding) << "brighter at " << t << " px from the centre";
        previous = std::min (previous, now);
    }

    const auto rim = brightness (radius - 4.0f);
    EXPECT_GE (centre - rim, 15) << "a visible glow at the centre";
    EXPECT_TRUE (pixelIs (image, juce::roundToInt (cx + 6.0f), juce::roundToInt (cy + 3.0f), StereoView::discCentreColour(), 4))
        << "the faint cyan over the background";
}

//==============================================================================
// Mid/side bars: the mid bar's fill is the mid share of the bar height, the side bar's the side share.
TEST (StereoView, MidSideBarsShowEachBandsShares)
{
    ViewFixture fixture;
    fixture.view.mode = StereoView::midSideMode;
    const std::vector<float> widths { 30.0f, 12.0f, 0.0f, -12.0f, -30.0f, 6.0f, -6.0f };
    fixture.deliver (bandsOf ({ 30.0f, 12.0f, 0.0f, -12.0f, -30.0f, 6.0f, -6.0f }, -6.0f));

    const auto image = fixture.paint();
    writePng (image, outputFile ("stereo-midside.png"));

    // Bar area: x0 = 12, 806 px wide, bars 402 px high from y 8; slots of (806 - 96) / 7 px.
    const auto slotWidth = (806.0f - 96.0f) / 7.0f;
    const auto barWidth = (slotWidth - 4.0f) / 2.0f;
    constexpr float barHeight = 402.0f;

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        const auto mid = juce::jlimit (0.05f, 0.95f, juce::jlimit (-24.0f, 24.0f, widths[(size_t) i]) / 48.0f + 0.5f);
        const auto xi = 12.0f + (float) i * (slotWidth + 16.0f);
        const auto midColumn = juce::roundToInt (xi + barWidth / 2.0f);
        const auto sideColumn = juce::roundToInt (xi + barWidth + 4.0f + barWidth / 2.0f);

        // One pixel of rounding at each end of the fill.
        EXPECT_NEAR (runLength (image, { midColumn, 8, 1, 402 }, isAccent), barHeight * mid, 2.0);
        EXPECT_NEAR (runLength (image, { sideColumn, 8, 1, 402 }, isCyan), barHeight * (1.0f - mid), 2.0);
    }
}

TEST (StereoView, QuietBandReadingsShowTheWaitingTextsButKeepTheCorrelation)
{
    ViewFixture fixture;
    fixture.view.mode = StereoView::midSideMode;
    fixture.deliver (correlationOf (0.5f));
    fixture.deliver (bandsOf ({ 0, 0, 0, 0, 0, 0, 0 }, -20.0f));

    const auto loud = fixture.paint();
    const juce::Rectangle<int> bandBars { bandBarX, bandRowsTop, bandBarWidth, 7 * 16 };
    ASSERT_GT (countWhere (loud, plotArea, isAccent), 1000);
    ASSERT_GT (countWhere (loud, bandBars, isCyan), 100);

    fixture.deliver (bandsOf ({ 0, 0, 0, 0, 0, 0, 0 }, -60.0f));
    const auto quiet = fixture.paint();
    writePng (quiet, outputFile ("stereo-midside-quiet.png"));
    EXPECT_TRUE (fixture.view.hasBands);
    EXPECT_FALSE (fixture.view.hasBandSignal());
    EXPECT_EQ (countWhere (quiet, plotArea, isAccent), 0);
    EXPECT_EQ (countWhere (quiet, bandBars, isCyan), 0);
    EXPECT_GT (countWhere (quiet, plotArea, [] (juce::Colour c) { return c.getAlpha() > 0x80; }), 50) << "waiting text";
    EXPECT_TRUE (sameArea (loud, quiet, correlationValue.getUnion (correlationBar)));
    EXPECT_GT (countWhere (quiet, correlationBar, isCyan), 50);
}

// The side panel's bar grows from the centre: right for positive correlation, left for negative.
TEST (StereoView, CorrelationBarGrowsFromTheCentre)
{
    struct Case { float correlation; float fillFrom, fillTo; };
    const auto xc = (float) correlationBar.getCentreX();
    const auto half = (float) correlationBar.getWidth() / 2.0f;

    for (const auto& c : { Case { 0.5f, xc, xc + 0.5f * half }, Case { -0.25f, xc - 0.25f * half, xc },
                           Case { 3.0f, xc, xc + half }, Case { -3.0f, xc - half, xc }, Case { 0.0f, xc, xc } })
    {
        SCOPED_TRACE (c.correlation);
        ViewFixture fixture;
        fixture.deliver (correlationOf (c.correlation));
        const auto image = fixture.paint();
        const auto row = correlationBar.getCentreY();
        const auto cyanColumns = pixelsWhere (image, { correlationBar.getX(), row, correlationBar.getWidth(), 1 }, isCyan);

        if (juce::exactlyEqual (c.fillFrom, c.fillTo))
        {
            EXPECT_TRUE (cyanColumns.empty()) << "no fill at exactly 0";
            continue;
        }

        ASSERT_FALSE (cyanColumns.empty());
        EXPECT_NEAR ((float) cyanColumns.front().x, c.fillFrom, 1.5f);  // anti-aliased ends
        EXPECT_NEAR ((float) cyanColumns.back().x + 1.0f, c.fillTo, 1.5f);
    }
}

TEST (StereoView, CorrelationValueIsDrawnLimited)
{
    ViewFixture fixture;
    const auto waiting = fixture.paint();

    fixture.deliver (correlationOf (1.0f));
    const auto one = fixture.paint();
    fixture.deliver (correlationOf (3.0f));
    const auto beyond = fixture.paint();
    fixture.deliver (correlationOf (-0.25f));
    const auto negative = fixture.paint();

    EXPECT_FALSE (sameArea (waiting, one, correlationValue)) << "\"--\" before the first reading";
    EXPECT_TRUE (sameArea (one, beyond, correlationValue)) << "3 reads 1.00";
    EXPECT_FALSE (sameArea (one, negative, correlationValue));
}

TEST (StereoView, WidthRowsShowTheSideShareOfEachBand)
{
    ViewFixture fixture;
    const std::vector<float> widths { 24.0f, -24.0f, 0.0f, 12.0f, -12.0f, 80.0f, -80.0f };
    fixture.deliver (bandsOf ({ 24.0f, -24.0f, 0.0f, 12.0f, -12.0f, 80.0f, -80.0f }, -3.0f));
    const auto image = fixture.paint();
    writePng (image, outputFile ("stereo-panel.png"));

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        const auto side = 1.0f - juce::jlimit (0.05f, 0.95f, juce::jlimit (-24.0f, 24.0f, widths[(size_t) i]) / 48.0f + 0.5f);
        const auto y = bandRowsTop + i * 16 + 8;
        EXPECT_NEAR ((float) runLength (image, { bandBarX, y, bandBarWidth, 1 }, isCyan), (float) bandBarWidth * side, 2.0f);
    }
}

// Window sizes the editor allows, and sizes a host may pass while laying out: nothing breaks (at
// the degenerate sizes that only the sanitizer passes can tell), and where no height is left for
// the band rows, the footnote keeps the panel's bottom, below the other rows.
TEST (StereoView, DrawsAtAnySize)
{
    for (const auto mode : { StereoView::lissajousMode, StereoView::midSideMode })
    {
        for (const auto& size : { juce::Point<int> { 0, 0 }, { 1, 1 }, { 60, 20 }, { 200, 60 }, { 480, 74 },
                                  { 700, 250 }, { 700, 300 }, { 2560, 1514 } })
        {
            SCOPED_TRACE (size.toString() + " in mode " + juce::String (mode));
            ViewFixture fixture;
            fixture.view.mode = mode;
            fixture.view.setSize (size.x, size.y);
            fixture.deliver (makeBlock ([] (float s) { return std::pair { s, -0.3f * s }; }));
            fixture.deliver (correlationOf (-0.4f));
            fixture.deliver (bandsOf ({ 3, 6, 9, 12, -3, -6, -9 }, -1.0f));
            const auto image = fixture.paint();

            if (size == juce::Point<int> { 480, 74 })
                writePng (image, outputFile ("stereo-480x74-mode" + juce::String (mode) + ".png"));

            if (size == juce::Point<int> { 700, 250 })
            {
                // The band rows need 234 px of the inner area, which holds 218: below the scale
                // (whose row ends 82 px down), the panel's text is the footnote's, in the bottom 44 px.
                const auto panel = StereoView::sidePanelBounds ((float) size.x, (float) size.y).toNearestInt();
                const auto inner = panel.reduced (16);
                const auto surface = image.getPixelAt (panel.getX() + 8, panel.getBottom() - 4);  // in the inset
                juce::Range<int> text;

                for (int y = inner.getY() + 82; y < panel.getBottom(); ++y)
                    for (int x = inner.getX(); x < inner.getRight(); ++x)
                        if (largestChannelDifference (image.getPixelAt (x, y), surface) > 8)
                            text = text.isEmpty() ? juce::Range<int> (y, y + 1) : text.getUnionWith ({ y, y + 1 });

                EXPECT_GE (text.getStart(), inner.getBottom() - 44) << text.getStart() << " to " << text.getEnd();
                EXPECT_LE (text.getEnd(), inner.getBottom());
                EXPECT_GE (text.getLength(), 6) << "a line of the footnote";
            }
        }
    }
}

//==============================================================================
// In both modes, waiting or showing the widest values, every text stays readable at every size
// the editor gives the view (the compact layout keeps the disc's labels in the view and the
// footnote off the correlation).
TEST (StereoView, TextsNeverOverlapAtAnyEditorSize)
{
    using namespace TextLayoutTesting;

    for (const auto& size : editorSizes)
    {
        const auto view = size.content().toFloat();
        const auto plot = StereoView::plotBounds (view.getWidth(), view.getHeight());
        const auto panel = StereoView::sidePanelBounds (view.getWidth(), view.getHeight());

        for (const auto mode : { StereoView::lissajousMode, StereoView::midSideMode })
            for (const auto withData : { false, true })
            {
                SCOPED_TRACE (size.name() + " mode " + juce::String (mode) + (withData ? " with data" : " waiting"));
                StereoView::TextState state;
                state.mode = mode;
                state.hasBlock = state.hasBandSignal = withData;

                if (withData)
                {
                    state.correlation = "-1.00";
                    std::fill (std::begin (state.sideShares), std::end (state.sideShares), 0.95f);
                }

                auto texts = StereoView::plotTexts (plot, state);
                const auto panelTexts = StereoView::panelTexts (panel, state);
                texts.insert (texts.end(), panelTexts.begin(), panelTexts.end());
                EXPECT_TRUE (allReadable (texts, view));
            }
    }

    for (const auto& size : editorSizes)
        for (const auto mode : { StereoView::lissajousMode, StereoView::midSideMode })
        {
            ViewFixture fixture;
            fixture.view.mode = mode;
            fixture.view.setBounds (size.content());
            fixture.deliver (makeBlock ([] (float s)
            {
                const auto phase = s * juce::MathConstants<float>::twoPi * 8.0f;
                return std::pair { 0.7f * std::sin (phase), 0.4f * std::sin (phase + 0.6f) };
            }));
            fixture.deliver (correlationOf (-0.62f));
            fixture.deliver (bandsOf ({ -10, -6, -2, 2, 6, 10, 14 }, -3.0f));
            writePng (renderOverBackground (fixture.view),
                      outputFile ("stereo-" + size.name() + (mode == StereoView::midSideMode ? "-midside" : "-lissajous") + ".png"));
        }
}

// The disc keeps its size wherever its labels fit; a short view shrinks it so that "MONO" and
// "OUT OF PHASE" stay inside.
TEST (StereoView, DiscShrinksOnlyWhereItsLabelsWouldLeaveTheView)
{
    struct Case { juce::Rectangle<float> plot; float radius; };

    for (const auto& c : { Case { { 8, 8, 814, 420 }, 0.48f * 420.0f },   // 1080 x 436
                           Case { { 8, 8, 296, 420 }, 0.48f * 296.0f },   // 480 x 436
                           Case { { 8, 8, 296, 104 }, 52.0f - 8.0f },     // 480 x 120: 16 px above and below the disc
                           Case { { 8, 8, 100, 0 }, 0.0f } })
        EXPECT_FLOAT_EQ (StereoView::lissajousRadius (c.plot), c.radius) << c.plot.toString();
}

// The footnote keeps the bottom 44 px of the panel where they are free, sits below the band rows
// where they are not, and is left out where not even its three lines fit.
TEST (StereoView, FootnoteStandsBelowEverythingElseInThePanel)
{
    struct Case { float height, top, footnoteHeight; };

    // The inner area starts 16 px down; the band rows end 234 px below that, at y = 250.
    for (const auto& c : { Case { 436, 376, 44 }, Case { 300, 250, 34 }, Case { 290, 250, 0 }, Case { 120, 104, 0 } })
    {
        const auto layout = StereoView::panelLayout (StereoView::sidePanelBounds (480.0f, c.height));
        EXPECT_FLOAT_EQ (layout.footnote.getHeight(), c.footnoteHeight) << c.height;

        if (c.footnoteHeight > 0.0f)
        {
            EXPECT_FLOAT_EQ (layout.footnote.getY(), c.top) << c.height;
            EXPECT_FLOAT_EQ (layout.footnote.getBottom(), c.height - 16.0f) << c.height;
        }
    }
}

//==============================================================================
namespace
{
    /** The view as the chrome shows it (opaque), with records arriving as each step sends them and
        a random generator of its own. */
    struct StereoScene : ViewFixture
    {
        StereoScene() { view.setOpaque (true); }

        juce::Component& component() { return view; }

        LissajousBlock noise (float scale)
        {
            return makeBlock ([this, scale] (float) { return std::pair { scale * uniform (random), scale * uniform (random) }; });
        }

        float randomWidth() { return 30.0f * uniform (random); }

        std::minstd_rand random { 3 };
        std::uniform_real_distribution<float> uniform { -1.0f, 1.0f };
    };

    using StereoWindow = editortest::ReplayedWindow<StereoScene>;

    /** Sends, ticks and returns what the view asked to repaint; the window then paints it. */
    juce::RectangleList<int> sendAndTick (StereoWindow& window, const StereoWindow::Step& send)
    {
        window.step ([send] (StereoScene& s) { send (s); s.tick(); });
        return window.window().pendingArea();
    }
}

// The view repaints only what a new record changes, and the window's picture, repainted there
// alone, is the picture a fresh view, given the same records, paints whole.
TEST (StereoView, RepaintsOnlyWhatChangedAndTheWindowShowsTheWholePicture)
{
    StereoWindow window;
    window.paintPending();

    struct Step
    {
        const char* name;
        StereoWindow::Step send;
    };

    const Step steps[] {
        { "first block",            [] (StereoScene& s) { s.feed.blockFifo.push (s.noise (0.5f)); } },
        { "quiet block",            [] (StereoScene& s) { s.feed.blockFifo.push (s.noise (0.02f)); } },
        { "full-scale block",       [] (StereoScene& s) { s.feed.blockFifo.push (s.noise (1.5f)); } },
        { "first correlation",      [] (StereoScene& s) { s.meter.readingFifo.push (correlationOf (0.3f)); } },
        { "negative correlation",   [] (StereoScene& s) { s.meter.readingFifo.push (correlationOf (-0.71f)); } },
        { "same text, new bar",     [] (StereoScene& s) { s.meter.readingFifo.push (correlationOf (-0.712f)); } },
        { "bands with signal",      [] (StereoScene& s) { s.bands.resultFifo.push (bandsOf ({ 3, 6, 9, 12, -3, -6, -9 }, -6.0f)); } },
        { "new widths",             [] (StereoScene& s) { s.bands.resultFifo.push (bandsOf ({ -20, 6, 9, 30, -3, -6, 1 }, -6.0f)); } },
        { "quiet bands",            [] (StereoScene& s) { s.bands.resultFifo.push (bandsOf ({ -20, 6, 9, 30, -3, -6, 1 }, -70.0f)); } },
        { "everything at once",     [] (StereoScene& s) { s.feed.blockFifo.push (s.noise (0.3f));
                                                          s.meter.readingFifo.push (correlationOf (0.99f));
                                                          s.bands.resultFifo.push (bandsOf ({ 1, 2, 3, 4, 5, 6, 7 }, -1.0f)); } },
        { "mid/side",               [] (StereoScene& s) { s.view.mode = StereoView::midSideMode; } },
        { "widths in mid/side",     [] (StereoScene& s) { s.bands.resultFifo.push (bandsOf ({ 7, 6, 5, 4, 3, 2, 1 }, -1.0f)); } },
        { "block in mid/side",      [] (StereoScene& s) { s.feed.blockFifo.push (s.noise (0.8f)); } },
        { "back to the goniometer", [] (StereoScene& s) { s.view.mode = StereoView::lissajousMode; } },
        { "block after the switch", [] (StereoScene& s) { s.feed.blockFifo.push (s.noise (0.1f)); } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        sendAndTick (window, step.send);
        ASSERT_TRUE (window.paintAndCheck());
    }

    // One point at a time, hopping across the disc: each hop clears the old point and draws the new
    // one wherever they fall, however they straddle what the view repaints.
    for (int hop = 0; hop < 60; ++hop)
    {
        SCOPED_TRACE (hop);
        sendAndTick (window, [] (StereoScene& s)
        {
            const auto l = s.uniform (s.random), r = s.uniform (s.random);
            s.feed.blockFifo.push (makeBlock ([l, r] (float) { return std::pair { l, r }; }));
        });
        ASSERT_TRUE (window.paintAndCheck());
    }

    // The mid/side bars, rising and falling reading after reading.
    sendAndTick (window, [] (StereoScene& s) { s.view.mode = StereoView::midSideMode; });
    window.paintPending();
    const auto lastBands = bandsOf ({ 7, 6, 5, 4, 3, 2, 1 }, -1.0f);

    for (int reading = 0; reading < 20; ++reading)
    {
        SCOPED_TRACE (reading);
        const auto last = reading == 19;
        sendAndTick (window, [last, lastBands] (StereoScene& s)
        {
            const auto w = [&s] { return s.randomWidth(); };
            s.bands.resultFifo.push (last ? lastBands : bandsOf ({ w(), w(), w(), w(), w(), w(), w() }, -3.0f));
        });
        ASSERT_TRUE (window.paintAndCheck());
    }

    sendAndTick (window, [] (StereoScene& s) { s.view.mode = StereoView::lissajousMode; });
    window.paintPending();

    // Nothing new, or the same records again: nothing to repaint.
    EXPECT_TRUE (sendAndTick (window, [] (StereoScene&) {}).isEmpty());
    EXPECT_TRUE (sendAndTick (window, [lastBands] (StereoScene& s)
    {
        s.meter.readingFifo.push (correlationOf (0.99f));
        s.bands.resultFifo.push (lastBands);
    }).isEmpty());

    // A quiet block repaints around the disc's centre, not the plot.
    sendAndTick (window, [] (StereoScene& s) { s.feed.blockFifo.push (s.noise (0.02f)); });
    window.paintPending();
    const auto quiet = sendAndTick (window, [] (StereoScene& s) { s.feed.blockFifo.push (s.noise (0.02f)); }).getBounds();
    window.paintPending();
    EXPECT_TRUE (quiet.contains (juce::Point<float> (cx, cy).toInt()));
    EXPECT_LE (quiet.getWidth(), 20);
    EXPECT_LE (quiet.getHeight(), 20);

    // A new correlation value repaints its row and the bar, not the band rows below them.
    const auto correlation = sendAndTick (window, [] (StereoScene& s) { s.meter.readingFifo.push (correlationOf (-0.5f)); }).getBounds();
    EXPECT_TRUE (correlation.contains (correlationValue.getUnion (correlationBar)));
    EXPECT_LT (correlation.getBottom(), bandRowsTop);
    EXPECT_TRUE (window.paintAndCheck());
}

//==============================================================================
namespace
{
    /** The view as the chrome shows it, with noise, a correlation and band widths arriving each tick. */
    struct LiveStereo
    {
        LiveStereo()
        {
            view.stopTimer();
            view.setOpaque (true);  // as the chrome shows it
            view.setBounds (0, 0, viewWidth, viewHeight);
        }

        juce::Component& component() { return view; }

        void tick()
        {
            std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
            feed.blockFifo.push (makeBlock ([&] (float) { return std::pair { 0.6f * uniform (random), 0.6f * uniform (random) }; }));
            meter.readingFifo.push (correlationOf (uniform (random)));
            const auto w = [&] { return 30.0f * uniform (random); };
            bands.resultFifo.push (bandsOf ({ w(), w(), w(), w(), w(), w(), w() }, bandsPeakDb));
            static_cast<juce::Timer&> (view).timerCallback();
        }

        // The true peak of every band reading the ticks bring: a reading pushed by hand between two
        // ticks would be replaced by the next tick's before the view took it.
        float bandsPeakDb = -6.0f;
        std::minstd_rand random { 11 };
        LissajousFeed feed;
        CorrelationMeter meter;
        BandWidthAnalyser bands;
        StereoView view { &feed, &meter, &bands };
    };

    using LiveStereoWindow = editortest::ReplayedWindow<LiveStereo>;
}

// Whatever changes between a tick and the paint it asked for, the window's picture, repainted
// only where the view asked, ends up as a fresh view, given the same inputs, paints it whole.
TEST (StereoView, EveryInputLeavesNoStalePixel)
{
    struct Case
    {
        const char* name;
        LiveStereoWindow::Step setUp, change;
        std::function<bool (const StereoView&)> shown = {};  // what the view shows once a tick took the change
    };

    const auto nothing = [] (LiveStereo&) {};
    const auto midSide = [] (LiveStereo& s) { s.view.mode = StereoView::midSideMode; };
    const auto quiet = [] (LiveStereo& s) { s.bandsPeakDb = -70.0f; };
    const auto quietBands = [] (const StereoView& v) { return ! v.hasBandSignal(); };

    const Case cases[] {
        { "nothing",                      nothing, nothing },
        { "mid/side, as the controls do", nothing, [] (LiveStereo& s) { s.view.mode = StereoView::midSideMode; s.view.repaint(); } },
        { "mid/side, with no repaint",    nothing, midSide },
        { "back to the goniometer",       midSide, [] (LiveStereo& s) { s.view.mode = StereoView::lissajousMode; } },
        { "bands fall quiet",             nothing, quiet, quietBands },
        { "bands fall quiet in mid/side", midSide, quiet, quietBands },
        { "bands come back in mid/side",  [=] (LiveStereo& s) { midSide (s); quiet (s); }, [] (LiveStereo& s) { s.bandsPeakDb = -59.0f; },
          [] (const StereoView& v) { return v.hasBandSignal(); } },
        { "a smaller window",             nothing, [] (LiveStereo& s) { s.view.setSize (480, 160); } },
        { "hidden and shown",             nothing, [] (LiveStereo& s) { s.view.setVisible (false); s.view.setVisible (true); } },
    };

    const auto tick = [] (LiveStereo& s) { s.tick(); };

    for (const auto scale : { 1.0f, 1.5f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale));
            LiveStereoWindow window (scale);
            window.step (c.setUp);
            window.step (tick);
            window.paintPending();
            const auto shown = c.shown == nullptr ? std::function<bool (LiveStereo&)>()
                                                  : [shownBy = c.shown] (LiveStereo& s) { return shownBy (s.view); };
            EXPECT_TRUE (window.showsChange (tick, c.change, shown));
        }
}

TEST (StereoView, AHiddenViewKeepsNoWindowSizedPicture)
{
    LiveStereoWindow window;
    auto& view = window.scene().view;
    window.step ([] (LiveStereo& s) { s.tick(); });
    window.window().paintEverything();
    ASSERT_TRUE (view.holdsPictures());

    window.step ([] (LiveStereo& s) { s.view.setVisible (false); });
    EXPECT_FALSE (view.holdsPictures());

    window.step ([] (LiveStereo& s) { s.view.setVisible (true); s.tick(); });
    EXPECT_TRUE (window.paintAndCheck());
    EXPECT_TRUE (view.holdsPictures()) << "the first paint after showing draws it again";
}

//==============================================================================
// The smallest views the editor gives: 480 x 240 with a strip of two rows, and the compact layout
// at 480 x 160 and 1080 x 200, where only the tab bar stands above the view.
TEST (StereoView, SmallViewsShowWholeRowsOnly)
{
    using namespace TextLayoutTesting;

    struct Case { int width, height, stripHeight; };

    for (const auto& c : { Case { 480, 240, 104 }, Case { 480, 160, 52 }, Case { 1080, 200, 52 }, Case { 1080, 240, 52 } })
        for (const auto mode : { StereoView::lissajousMode, StereoView::midSideMode })
        {
            const auto bounds = ScopeAppChrome::layoutBands (c.width, c.height, c.stripHeight).content.withZeroOrigin();
            SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " view " + bounds.toString() + " mode " + juce::String (mode));
            ViewFixture fixture;
            fixture.view.mode = mode;
            fixture.view.setBounds (bounds);
            fixture.deliver (makeBlock ([] (float s) { return std::pair { s, -0.3f * s }; }));
            fixture.deliver (correlationOf (-0.4f));
            fixture.deliver (bandsOf ({ 3, 6, 9, 12, -3, -6, -9 }, -1.0f));
            writePng (renderOverBackground (fixture.view),
                      outputFile ("stereo-small-" + juce::String (c.width) + "x" + juce::String (c.height)
                                  + (mode == StereoView::midSideMode ? "-midside" : "-lissajous") + ".png"));

            const auto view = bounds.toFloat();
            const auto layout = StereoView::panelLayout (StereoView::sidePanelBounds (view.getWidth(), view.getHeight()));

            // Seven band rows or none: never a heading over a band or two.
            EXPECT_TRUE (layout.bandRows.isEmpty() || juce::exactlyEqual (layout.bandRows.getHeight(), 7.0f * 16.0f));
            EXPECT_EQ (layout.heading.isEmpty(), layout.bandRows.isEmpty());

            StereoView::TextState state;
            state.mode = mode;
            state.hasBlock = state.hasBandSignal = true;
            state.correlation = "-1.00";
            auto texts = StereoView::plotTexts (StereoView::plotBounds (view.getWidth(), view.getHeight()), state);
            const auto panelTexts = StereoView::panelTexts (StereoView::sidePanelBounds (view.getWidth(), view.getHeight()), state);
            texts.insert (texts.end(), panelTexts.begin(), panelTexts.end());
            EXPECT_TRUE (allReadable (texts, view));
        }
}

//==============================================================================
// In the compact layout the view reaches the editor's bottom-right corner, where JUCE's resize
// handle stands: no text of the panel goes under it.
TEST (StereoView, NoTextUnderTheEditorsResizeHandle)
{
    const juce::Rectangle<float> panel { 830, 0, 250, 160 };
    const juce::Rectangle<float> corner { 1062, 142, 18, 18 };
    EXPECT_EQ (StereoView::panelLayout (panel, corner).inner.getBottom(), 142.0f);
    EXPECT_EQ (StereoView::panelLayout (panel, {}).inner.getBottom(), 144.0f) << "unchanged away from the handle";

    StereoView::TextState state;
    state.hasBlock = state.hasBandSignal = true;

    for (const auto height : { 120.0f, 160.0f, 199.0f, 300.0f })
        for (const auto& text : StereoView::panelTexts (panel.withHeight (height), state, corner.withY (height - 18.0f)))
            EXPECT_FALSE (TextLayoutTesting::inkBounds (text).intersects (corner.withY (height - 18.0f))) << text.text << " at " << height;

    // In the editor's window: the corner of the view shows the panel's plain surface.
    TembraAudioProcessor processor;
    auto editor = editortest::openEditor (processor);

    for (const auto& size : { juce::Point<int> { 1080, 200 }, { 480, 160 }, { 1080, 239 } })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        auto& view = editor->getStereoView();

        for (int i = 0; i < 8 && ! view.isVisible(); ++i)
            editor->getChrome().selectTab (i);

        ASSERT_TRUE (view.isVisible());
        const auto covered = ResizeCorner::coveredArea (view);
        ASSERT_FALSE (covered.isEmpty());
        static_cast<juce::Timer&> (view).timerCallback();
        EXPECT_TRUE (areaIs (render (view), covered, Palette::surfaceRaised));
    }
}
