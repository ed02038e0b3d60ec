#include "editor/ScopeView.h"
#include "editor/Palette.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/TextLayoutTesting.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace PixelTesting;

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // A 1080 x 240 view: a 40 px header over a plot from y = 40 to 240, whose centre line is at 140
    // and whose half height is 100 px, so amplitude a sits at y = 140 - 100 a.
    constexpr int viewWidth = 1080, viewHeight = 240;
    float naiveY (float amplitude) { return 140.0f - 100.0f * amplitude; }

    // Columns clear of every grid line, label and the status box (the grid lines stand every 135 px).
    constexpr int clearColumns[] { 100, 300, 520, 700 };

    ScopeFrame constantFrame (float left, float right = 0.0f, bool stereo = false)
    {
        ScopeFrame frame;
        std::fill (std::begin (frame.left), std::end (frame.left), left);
        std::fill (std::begin (frame.right), std::end (frame.right), right);
        frame.stereo = stereo;
        return frame;
    }

    struct ViewFixture
    {
        ViewFixture()
        {
            view.stopTimer();  // the test drives the ticks
            view.setBounds (0, 0, viewWidth, viewHeight);
        }

        void deliver (const ScopeFrame& frame)
        {
            capture.frameFifo.push (frame);
            tick();
        }

        void tick() { static_cast<juce::Timer&> (view).timerCallback(); }

        juce::Image paint() { return render (view); }

        ScopeCapture capture;
        ScopeView view { &capture };
    };

    bool isNear (juce::Colour c, juce::Colour colour, int tolerance)
    {
        return c.getAlpha() >= 0x40
            && std::abs ((int) c.getRed() - (int) colour.getRed()) <= tolerance
            && std::abs ((int) c.getGreen() - (int) colour.getGreen()) <= tolerance
            && std::abs ((int) c.getBlue() - (int) colour.getBlue()) <= tolerance;
    }

    /** The view paints no background: the image for a person to look at gets the editor's. */
    void writeForViewing (const juce::Image& image, const juce::String& name)
    {
        const auto shown = render (image.getWidth(), image.getHeight(), [&] (juce::Graphics& g)
        {
            g.fillAll (Palette::background);
            g.drawImageAt (image, 0, 0);
        });
        writePng (shown, outputFile (name));
    }

    /** A dash of the trigger line, also where it crosses a grey line (grey has green equal to red);
        the half-covered pixels at a dash's ends are not counted. */
    bool isDash (juce::Colour c)
    {
        return c.getAlpha() >= 0x80 && (int) c.getGreen() - (int) c.getRed() > 60;
    }

    /** How many pixels of an area are close to a colour (ignoring alpha below 0x40). */
    int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isNear (image.getPixelAt (x, y), colour, tolerance))
                    ++count;

        return count;
    }

    /** The rows of one column whose pixel has the trace's colour (the grid is grey, the traces teal). */
    std::vector<int> traceRows (const juce::Image& image, int x, juce::Colour colour = Palette::accent)
    {
        std::vector<int> rows;

        for (int y = 0; y < image.getHeight(); ++y)
            if (isNear (image.getPixelAt (x, y), colour, 24))
                rows.push_back (y);

        return rows;
    }

    /** True when the column's trace ink lies within a pixel or two of the row (the 1.5 px stroke
        with its 4 px glow covers about two rows either side; its solid core at most two). */
    ::testing::AssertionResult traceAt (const juce::Image& image, int x, float y, juce::Colour colour = Palette::accent)
    {
        const auto rows = traceRows (image, x, colour);

        if (rows.empty())
            return ::testing::AssertionFailure() << "no trace in column " << x;

        for (const auto row : rows)
            if (std::abs ((float) row + 0.5f - y) > 2.0f)
                return ::testing::AssertionFailure() << "column " << x << " has trace ink at row " << row
                                                     << ", expected only around " << y;

        return ::testing::AssertionSuccess();
    }
}

//==============================================================================
TEST (ScopeView, HeaderPlotAndStatusBoxFollowTheSize)
{
    struct Case { juce::Rectangle<int> bounds; float header; juce::Rectangle<float> plot, status; };

    for (const auto& c : { Case { { 0, 0, 1080, 436 }, 40, { 0, 40, 1080, 396 }, { 886, 4, 188, 32 } },
                           Case { { 0, 0, 150, 100 }, 40, { 0, 40, 150, 60 }, { 6, 4, 138, 32 } },
                           // Under 100 px the header shrinks to the status headline's 24 px.
                           Case { { 0, 0, 480, 99 }, 24, { 0, 24, 480, 75 }, { 286, 2, 188, 20 } },
                           Case { { 0, 0, 480, 50 }, 24, { 0, 24, 480, 26 }, { 286, 2, 188, 20 } },
                           Case { { 0, 0, 300, 20 }, 20, { 0, 20, 300, 0 }, { 106, 2, 188, 16 } },
                           Case { { 0, 0, 8, 6 }, 6, { 0, 6, 8, 0 }, { 6, 2, 0, 2 } },
                           Case { { 0, 0, 0, 0 }, 0, { 0, 0, 0, 0 }, { 6, 2, 0, 0 } } })
    {
        SCOPED_TRACE (c.bounds.toString());
        const auto geometry = ScopeView::geometryFor (c.bounds);
        EXPECT_FLOAT_EQ (geometry.headerHeight, c.header);
        EXPECT_EQ (geometry.plot, c.plot);
        EXPECT_EQ (geometry.statusBox, c.status);
    }
}

TEST (ScopeView, AmplitudesMapIntoThePlotAndStopAtItsEdges)
{
    const juce::Rectangle<float> plot { 0.0f, 40.0f, 1080.0f, 200.0f };
    struct Case { float amplitude, y; };

    for (const auto& c : { Case { 1, 40 }, Case { -1, 240 }, Case { 0, 140 }, Case { 0.5f, 90 }, Case { -0.25f, 165 },
                           Case { 3, 40 }, Case { -7, 240 }, Case { infinity, 40 }, Case { -infinity, 240 },
                           Case { notANumber, 140 } })
        EXPECT_FLOAT_EQ (ScopeView::amplitudeToY (c.amplitude, plot), c.y) << c.amplitude;
}

TEST (ScopeView, TimeWindowIsCentredInTheFrameAndNeverNarrowerThan102Samples)
{
    struct Case { float window; int visible, first; };

    for (const auto& c : { Case { 1.0f, 2048, 0 }, Case { 0.5f, 1024, 512 }, Case { 0.05f, 102, 973 },
                           Case { 0.0f, 8, 1020 }, Case { 0.001f, 8, 1020 } })
    {
        EXPECT_EQ (ScopeView::visibleSamples (c.window), c.visible) << c.window;
        EXPECT_EQ (ScopeView::firstVisibleSample (c.visible), c.first) << c.window;
    }

    // The setter keeps the window drawable: 0.05..1, and a NaN shows the whole frame.
    ViewFixture f;
    struct Stored { float given, kept; };

    for (const auto& c : { Stored { 0.3f, 0.3f }, Stored { 0.01f, 0.05f }, Stored { -2.0f, 0.05f }, Stored { 4.0f, 1.0f },
                           Stored { notANumber, 1.0f }, Stored { infinity, 1.0f } })
    {
        f.view.setTimeWindow (c.given);
        EXPECT_FLOAT_EQ (f.view.getTimeWindow(), c.kept) << c.given;
    }

    f.view.setTimeWindow (0.05f);
    EXPECT_EQ (ScopeView::visibleSamples (f.view.getTimeWindow()), 102);
}

TEST (ScopeView, TimeLabelsGiveAnEighthOfTheWindowInMilliseconds)
{
    // Before any preparation the capture says 44100 Hz: 2048 samples are 46.44 ms, 5.8 ms a division.
    ScopeCapture capture;
    EXPECT_EQ (juce::String ((double) ScopeView::msPerDivision (2048, ScopeView::displaySampleRate (capture.getSampleRate())), 1),
               "5.8");

    struct Case { int visible; double rate; float ms; };

    for (const auto& c : { Case { 2048, 48000.0, 2048.0f / 48.0f / 8.0f }, Case { 102, 48000.0, 102.0f / 48.0f / 8.0f },
                           Case { 1024, 96000.0, 1024.0f / 96.0f / 8.0f } })
        EXPECT_NEAR (ScopeView::msPerDivision (c.visible, ScopeView::displaySampleRate (c.rate)), c.ms, 1.0e-5f) << c.visible;

    // A rate that gives no time (never prepared properly) labels as 44.1 kHz rather than "inf" or "nan".
    for (const auto rate : { 0.0, -48000.0, (double) notANumber, (double) infinity })
        EXPECT_FLOAT_EQ (ScopeView::displaySampleRate (rate), 44100.0f) << rate;
}

TEST (ScopeView, TriggerStatusTexts)
{
    struct Case { bool on, triggered; const char* headline; const char* detail; };

    for (const auto& c : { Case { false, false, "FREE-RUN", "TRIGGER - OFF" }, Case { false, true, "FREE-RUN", "TRIGGER - OFF" },
                           Case { true, true, "LOCKED", "TRIGGER - RISING EDGE" },
                           Case { true, false, "NO TRIGGER", "TRIGGER - LEVEL NOT REACHED" } })
    {
        EXPECT_EQ (ScopeView::statusHeadline (c.on, c.triggered), c.headline);
        EXPECT_EQ (ScopeView::statusDetail (c.on, c.triggered), c.detail);
    }
}

// Wherever the trigger level stands and whatever the labels say (the longest status detail, the
// widest times at a low rate), every text stays readable at every size the editor gives the view.
TEST (ScopeView, TextsNeverOverlapAtAnyEditorSize)
{
    using namespace TextLayoutTesting;

    for (const auto& size : editorSizes)
        for (const auto level : { -1.0f, -0.93f, -0.5f, -0.2f, 0.0f, 0.06f, 0.5f, 0.93f, 1.0f })
            for (const auto sampleRate : { 44100.0f, 8000.0f })
                for (const auto waiting : { true, false })
                {
                    SCOPED_TRACE (size.name() + " level " + juce::String (level) + " at " + juce::String (sampleRate));
                    ScopeView::LabelState state;
                    state.msPerDivision = ScopeView::msPerDivision (2048, sampleRate);
                    state.triggerLevel = level;
                    state.triggerOn = true;
                    state.waiting = waiting;

                    EXPECT_TRUE (allReadable (ScopeView::labelLayout (size.content(), state), size.content().toFloat()));
                }

    for (const auto& size : editorSizes)
    {
        ViewFixture f;
        f.view.setBounds (size.content());
        ScopeFrame frame;

        for (int i = 0; i < ScopeFrame::length; ++i)
        {
            frame.left[i] = 0.8f * std::sin ((float) i * 0.02f);
            frame.right[i] = 0.5f * std::sin ((float) i * 0.02f + 1.0f);
        }

        frame.stereo = true;
        f.deliver (frame);
        writePng (renderOverBackground (f.view), outputFile ("scope-" + size.name() + ".png"));
    }
}

// "TRIG" rides just above the dashed line, and stays above the row of times when the line is low.
TEST (ScopeView, TriggerLabelFollowsTheLineAboveTheTimeLabels)
{
    const auto plot = ScopeView::geometryFor ({ 0, 0, viewWidth, viewHeight }).plot;  // 40 .. 240

    struct Case { float level, top; };

    for (const auto& c : { Case { 1.0f, 40.0f - 14.0f }, Case { 0.0f, 140.0f - 14.0f }, Case { -0.5f, 190.0f - 14.0f },
                           Case { -0.95f, 240.0f - 12.0f - 11.0f }, Case { -1.0f, 240.0f - 12.0f - 11.0f } })
    {
        const auto area = ScopeView::triggerLabelArea (plot, naiveY (c.level));
        EXPECT_FLOAT_EQ (area.getY(), c.top) << c.level;
        EXPECT_LE (area.getBottom(), 240.0f - 12.0f) << c.level;
    }
}

TEST (ScopeView, TickKeepsTheLastEightFramesOldestFirst)
{
    ViewFixture f;
    EXPECT_FALSE (f.view.hasTakenFrame());

    f.tick();  // nothing pending
    EXPECT_FALSE (f.view.hasTakenFrame());
    EXPECT_EQ (f.view.getPersistenceCount(), 0);

    for (int i = 1; i <= 10; ++i)
    {
        f.deliver (constantFrame ((float) i / 10.0f));
        EXPECT_EQ (f.view.getPersistenceCount(), std::min (i, 8));
    }

    EXPECT_TRUE (f.view.hasTakenFrame());

    for (int slot = 0; slot < 8; ++slot)
        EXPECT_FLOAT_EQ (f.view.getHistoryFrame (slot).left[100], (float) (slot + 3) / 10.0f) << slot;

    // Ticks without a frame leave the history as it is.
    f.tick();
    f.tick();
    EXPECT_FLOAT_EQ (f.view.getHistoryFrame (7).left[0], 1.0f);
    EXPECT_EQ (f.view.getPersistenceCount(), 8);
}

//==============================================================================
TEST (ScopeView, WaitsForTheFirstFrameThenKeepsDrawingIt)
{
    ViewFixture f;
    const juce::Rectangle<int> plot { 0, 40, viewWidth, 200 };

    auto image = f.paint();
    writeForViewing (image, "scope-waiting.png");
    EXPECT_EQ (countNear (image, plot, Palette::accent, 8), 0) << "no trace before a frame";
    EXPECT_GT (countNear (image, plot.withSizeKeepingCentre (200, 20), Palette::textMuted, 8), 20) << "the waiting text";

    f.deliver (constantFrame (0.5f));
    f.tick();
    f.tick();  // the audio stopped: no more frames
    image = f.paint();
    EXPECT_EQ (countNear (image, plot.withSizeKeepingCentre (200, 20), Palette::textMuted, 8), 0) << "the text is gone";

    for (const auto x : clearColumns)
        EXPECT_TRUE (traceAt (image, x, naiveY (0.5f)));
}

TEST (ScopeView, TraceFollowsTheSamplesAndClipsAtThePlotEdges)
{
    // A ramp from -1.5 to +1.5 across the frame: beyond +-1 it runs along the plot's edges.
    ViewFixture f;
    ScopeFrame frame;
    for (int i = 0; i < ScopeFrame::length; ++i)
        frame.left[i] = -1.5f + 3.0f * (float) i / (float) (ScopeFrame::length - 1);

    f.deliver (frame);
    const auto image = f.paint();
    writeForViewing (image, "scope-ramp.png");

    // The ink of a steep segment spreads over several rows; the sample's own row must be among them.
    for (const auto x : clearColumns)
    {
        const auto i = juce::roundToInt ((float) x / (float) viewWidth * (float) (ScopeFrame::length - 1));
        const auto expectedY = juce::jlimit (40.0f, 240.0f, naiveY (frame.left[i]));
        const auto rows = traceRows (image, x);
        ASSERT_FALSE (rows.empty()) << x;
        EXPECT_LE ((float) rows.front(), expectedY + 1.0f) << x;
        EXPECT_GE ((float) rows.back() + 1.0f, expectedY - 1.0f) << x;
    }

    // The flat clipped ends lie on the plot's top and bottom edges.
    EXPECT_TRUE (traceAt (image, 60, naiveY (-1.0f)));
    EXPECT_TRUE (traceAt (image, 1020, naiveY (1.0f)));
}

TEST (ScopeView, NarrowWindowShowsTheFramesMiddle102Samples)
{
    // +0.5 exactly on samples 973..1074 (the narrowest window), -0.5 everywhere else.
    ViewFixture f;
    auto frame = constantFrame (-0.5f);
    for (int i = 973; i <= 1074; ++i)
        frame.left[i] = 0.5f;

    f.deliver (frame);

    auto image = f.paint();
    EXPECT_TRUE (traceAt (image, 100, naiveY (-0.5f)));
    EXPECT_TRUE (traceAt (image, 520, naiveY (0.5f))) << "the middle 5 % of the frame";
    EXPECT_TRUE (traceAt (image, 700, naiveY (-0.5f)));

    f.view.setTimeWindow (0.05f);
    image = f.paint();
    writeForViewing (image, "scope-narrow-window.png");

    for (const auto x : { 1, 100, 520, 700, 1078 })
        EXPECT_TRUE (traceAt (image, x, naiveY (0.5f))) << "the whole width shows the window, and nothing beside it";
}

TEST (ScopeView, RightChannelLiesUnderTheLeftOnlyInStereoFrames)
{
    ViewFixture f;
    f.deliver (constantFrame (0.5f, -0.5f, true));
    auto image = f.paint();
    writeForViewing (image, "scope-stereo.png");

    for (const auto x : clearColumns)
    {
        EXPECT_TRUE (traceAt (image, x, naiveY (0.5f), Palette::accent));
        EXPECT_TRUE (traceAt (image, x, naiveY (-0.5f), Palette::accentDeep));
    }

    // Both channels on one line: the left one is drawn last, on top.
    f.deliver (constantFrame (0.5f, 0.5f, true));
    image = f.paint();
    EXPECT_TRUE (pixelIs (image, 300, juce::roundToInt (naiveY (0.5f)) - 1, Palette::accent, 40));
    EXPECT_TRUE (pixelIs (image, 300, juce::roundToInt (naiveY (0.5f)), Palette::accent, 40));

    // A mono frame never shows its right samples.
    f.deliver (constantFrame (0.5f, -0.5f, false));
    image = f.paint();
    EXPECT_EQ (countNear (image, { 0, 150, viewWidth, 80 }, Palette::accentDeep, 8), 0) << "below the trigger line";
}

TEST (ScopeView, NanSamplesAreDrawnOnTheCentreLine)
{
    ViewFixture f;
    auto frame = constantFrame (notANumber);
    frame.left[0] = 0.5f;  // a real sample beside them
    f.deliver (frame);

    const auto image = f.paint();
    for (const auto x : clearColumns)
        EXPECT_TRUE (traceAt (image, x, naiveY (0.0f)));
}

TEST (ScopeView, PersistenceFadesTheHistoryFromOldToNew)
{
    // Eight frames on eight rows, all on whole pixels so every stroke covers its rows alike.
    const float levels[] { -0.8f, -0.6f, -0.4f, -0.2f, 0.1f, 0.3f, 0.45f, 0.7f };  // clear of the grid
    ViewFixture f;

    for (const auto level : levels)
        f.deliver (constantFrame (level));

    // Filled with persistence off; off, only the newest frame shows.
    auto image = f.paint();
    EXPECT_TRUE (traceAt (image, 300, naiveY (0.7f)));

    f.view.setPersistenceEnabled (true);
    image = f.paint();
    writeForViewing (image, "scope-persistence.png");

    // Sampled on the row just above each trace's centre line (the 1.5 px stroke covers it by 0.75
    // px), where the newest frame's glow adds nothing to the others.
    const auto x = 300;
    const auto alphaAt = [&] (float level) { return (float) image.getPixelAt (x, juce::roundToInt (naiveY (level)) - 1).getAlpha(); };

    const auto newest = alphaAt (levels[7]);
    for (int k = 0; k < 7; ++k)
    {
        // Expected: strength 0.15 + 0.85 k / 7 of the core's 0.75 coverage; 6 steps for 8-bit
        // rounding and the renderer's edge anti-aliasing.
        const auto strength = 0.15f + 0.85f * (float) k / 7.0f;
        EXPECT_NEAR (alphaAt (levels[k]), strength * 0.75f * 255.0f, 6.0f) << "frame " << k;
        EXPECT_LT (alphaAt (levels[k]), newest) << "frame " << k;
    }

    // Off again: only the newest.
    f.view.setPersistenceEnabled (false);
    image = f.paint();
    EXPECT_TRUE (traceAt (image, 300, naiveY (0.7f)));
}

TEST (ScopeView, PersistenceWithOneFrameDrawsItAtFullStrength)
{
    ViewFixture f;
    f.deliver (constantFrame (0.3f));
    const auto withoutPersistence = f.paint();

    f.view.setPersistenceEnabled (true);
    const auto withPersistence = f.paint();

    for (int y = 0; y < viewHeight; ++y)
        ASSERT_EQ (withPersistence.getPixelAt (300, y), withoutPersistence.getPixelAt (300, y)) << y;
}

TEST (ScopeView, TriggerLineStandsAtTheLevelDashedAndWithinThePlot)
{
    struct Case { float level, y; };

    for (const auto& c : { Case { 0.5f, naiveY (0.5f) }, Case { -0.3f, naiveY (-0.3f) }, Case { 4.0f, 40.0f },
                           Case { -4.0f, 240.0f } })
    {
        SCOPED_TRACE (c.level);
        ViewFixture f;
        f.capture.triggerLevel = c.level;  // raw store: the view limits whatever the atomic holds
        f.capture.triggerEnabled = false;  // drawn whether the trigger is on or off
        f.tick();
        const auto image = f.paint();

        // Along the line, between grid lines: a dash every 6 px, half of it solid.
        const auto row = juce::jlimit (0, viewHeight - 1, juce::roundToInt (c.y));
        int inked = 0, columns = 0;

        for (int x = 300; x < 400; ++x, ++columns)
            if (isDash (image.getPixelAt (x, row)) || isDash (image.getPixelAt (x, row - 1)))
                ++inked;

        EXPECT_GE (inked, columns * 2 / 5) << "dashes";
        EXPECT_LE (inked, columns * 3 / 5) << "gaps";
    }
}

TEST (ScopeView, TriggerLevelThatIsNoNumberDrawsOnTheCentreLine)
{
    ViewFixture f;
    f.capture.triggerLevel = 0.0f;
    f.tick();
    const auto atZero = f.paint();
    f.capture.triggerLevel = notANumber;
    f.tick();
    const auto atNan = f.paint();

    for (int y = 0; y < viewHeight; ++y)
        for (int x = 0; x < 400; ++x)
            ASSERT_EQ (atNan.getPixelAt (x, y), atZero.getPixelAt (x, y)) << x << ", " << y;
}

TEST (ScopeView, StatusBoxShowsLockedInTheAccentOnlyWhenTriggered)
{
    ViewFixture f;
    const juce::Rectangle<int> status { 886, 4, 188, 32 };
    struct Case { bool on, triggered; bool accent; };

    for (const auto& c : { Case { true, true, true }, Case { true, false, false }, Case { false, true, false }, Case { false, false, false } })
    {
        f.capture.triggerEnabled = c.on;
        auto frame = constantFrame (0.0f);
        frame.triggered = c.triggered;
        f.deliver (frame);
        const auto image = f.paint();

        if (c.on && c.triggered)
            writeForViewing (image, "scope-locked.png");

        EXPECT_EQ (countNear (image, status, Palette::accent, 8) > 20, c.accent) << c.on << c.triggered;
        EXPECT_GT (countNear (image, status, Palette::textMuted, 8), 20) << "the muted line(s)";
    }
}

// The capture's newest frame may be one that the full FIFO dropped; the status describes the frame
// that the view draws. Both ways round: an edge's frame drawn while the capture
// has since run dry into the auto trigger, and an auto frame drawn while edges have come since.
TEST (ScopeView, StatusFollowsTheDrawnFrameNotTheCapturesNewest)
{
    const juce::Rectangle<int> status { 886, 4, 188, 32 };
    constexpr double sampleRate = 48000.0;

    std::vector<float> sine (4096), silence ((size_t) (sampleRate * ScopeCapture::autoTriggerWaitSeconds) + 4096, 0.0f);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * ((double) i + 0.5) / sampleRate);

    struct Case { const char* name; const std::vector<float>* first; const std::vector<float>* then; bool locked; };

    for (const auto& c : { Case { "an edge, then a dropped auto frame", &sine, &silence, true },
                           Case { "an auto frame, then dropped edges", &silence, &sine, false } })
    {
        SCOPED_TRACE (c.name);
        ViewFixture f;
        f.capture.prepare (sampleRate);

        // A twin fed the same blocks and emptied after each one sees every frame the capture takes.
        ScopeCapture twin;
        twin.prepare (sampleRate);
        ScopeFrame newest;

        for (const auto* signal : { c.first, c.then })
            for (size_t start = 0; start < signal->size(); start += 512)
                for (auto* capture : { &f.capture, &twin })
                {
                    capture->process (signal->data() + start, nullptr, (int) std::min ((size_t) 512, signal->size() - start));
                    twin.readLatestFrame (newest);
                }

        ASSERT_EQ (newest.triggered, ! c.locked) << "the capture's newest frame is the other kind";
        f.tick();
        ASSERT_TRUE (f.view.hasTakenFrame());
        EXPECT_EQ (f.view.getHistoryFrame (ScopeView::historyLength - 1).triggered, c.locked);

        EXPECT_EQ (countNear (f.paint(), status, Palette::accent, 8) > 20, c.locked) << "LOCKED is in the accent";
    }
}

TEST (ScopeView, AViewShorterThanItsHeaderDrawsNoPlot)
{
    ViewFixture f;
    f.deliver (constantFrame (0.5f));
    f.view.setSize (300, 20);
    const auto image = f.paint();

    // Everything squeezed onto the header's bottom edge: no trace ink above it but the labels'.
    EXPECT_EQ (countNear (image, { 0, 0, 100, 14 }, Palette::accent, 8), 0);
}

TEST (ScopeView, DrawsAFrameFromTheRealCapture)
{
    // A 0.8 sine at 1 kHz through the audio-thread capture, triggered on its rising zero crossing.
    ScopeCapture capture;
    capture.prepare (48000.0);
    ScopeView view (&capture);
    view.stopTimer();
    view.setBounds (0, 0, viewWidth, viewHeight);

    // 512-sample blocks with the view's tick every other block, as in real time at 48 kHz.
    std::vector<float> block (512);
    int sampleIndex = 0;

    for (int b = 0; b < 20; ++b)
    {
        for (auto& sample : block)
            sample = 0.8f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) sampleIndex++ / 48000.0f + 1.0f);

        capture.process (block.data(), nullptr, (int) block.size());

        if (b % 2 == 1)
            static_cast<juce::Timer&> (view).timerCallback();
    }

    ASSERT_TRUE (view.hasTakenFrame());
    const auto image = render (view);
    writeForViewing (image, "scope-sine-locked.png");

    // Peaks at +-0.8 (y = 60 and 220); the trace's solid ink never beyond them.
    const auto rows = PixelTesting::inkRows (image, { 50, 41, 830, 184 }, 0xc0);  // clear of the labels
    EXPECT_NEAR ((float) rows.getStart(), naiveY (0.8f), 2.0f);
    EXPECT_NEAR ((float) rows.getEnd(), naiveY (-0.8f), 2.0f);
    EXPECT_GT (countNear (image, { 886, 4, 188, 20 }, Palette::accent, 8), 20) << "LOCKED";
}

//==============================================================================
namespace
{
    constexpr double testRate = 48000.0;

    /** A 0.6 tone at 110 Hz with seeded noise of the given peak-to-peak size, as from a busy mix. */
    ScopeFrame noisyToneFrame (float noise, int seed)
    {
        juce::Random random (seed);
        ScopeFrame frame;

        for (int i = 0; i < ScopeFrame::length; ++i)
        {
            const auto tone = (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / testRate);
            frame.left[i] = 0.6f * tone + noise * (random.nextFloat() - 0.5f);
        }

        return frame;
    }

    /** A 0.8 sine of the given frequency. */
    ScopeFrame sineFrame (double hz)
    {
        ScopeFrame frame;
        for (int i = 0; i < ScopeFrame::length; ++i)
            frame.left[i] = 0.8f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / testRate);
        return frame;
    }

    ScopeFrame frameOf (float (*sample) (int))
    {
        ScopeFrame frame;
        for (int i = 0; i < ScopeFrame::length; ++i)
            frame.left[i] = sample (i);
        return frame;
    }

    /** The heights the straight lines between the frame's visible samples reach over the view's x
        range from..to: the ends and every sample between. The window's samples span the 1080 px. */
    juce::Range<float> lineHeights (const ScopeFrame& frame, float from, float to, float window = 1.0f)
    {
        const auto numVisible = (int) (window * (float) ScopeFrame::length);
        const auto first = (ScopeFrame::length - numVisible) / 2;
        const auto lastIndex = (float) (numVisible - 1);
        const auto position = [&] (float x) { return juce::jlimit (0.0f, lastIndex, x / (float) viewWidth * lastIndex); };
        const auto sample = [&] (int i) { return frame.left[first + i]; };
        const auto yAt = [&] (float p)
        {
            const auto i = std::min ((int) p, numVisible - 2);
            const auto t = p - (float) i;
            return naiveY (sample (i) + t * (sample (i + 1) - sample (i)));
        };

        const auto start = position (from), end = position (to);
        auto heights = juce::Range<float>::between (yAt (start), yAt (end));

        for (auto i = (int) std::ceil (start); (float) i < end; ++i)
            heights = heights.getUnionWith (naiveY (sample (i)));

        return heights;
    }

    /** Every row that the 1.5 px line through column x covers whole is solid trace: no gap. */
    ::testing::AssertionResult traceCoversLine (const juce::Image& image, const ScopeFrame& frame, int x, float window = 1.0f)
    {
        const auto rows = traceRows (image, x);
        const auto line = lineHeights (frame, (float) x, (float) x + 1.0f, window);

        for (auto row = (int) std::ceil (line.getStart() - 0.75f); (float) row + 1.0f <= line.getEnd() + 0.75f; ++row)
            if (std::find (rows.begin(), rows.end(), row) == rows.end())
                return ::testing::AssertionFailure() << "column " << x << " has no trace at row " << row << ", between "
                                                     << line.getStart() << " and " << line.getEnd();

        return ::testing::AssertionSuccess();
    }

    /** No trace ink of column x lies further from the line (within the glow's 2 px reach to either
        side) than the glow's 2 px plus a row of anti-aliasing. */
    ::testing::AssertionResult traceStaysNearLine (const juce::Image& image, const ScopeFrame& frame, int x, float window = 1.0f)
    {
        const auto rows = traceRows (image, x);
        const auto nearby = lineHeights (frame, (float) x - 2.0f, (float) x + 3.0f, window);

        if (rows.empty())
            return ::testing::AssertionFailure() << "no trace in column " << x;

        if ((float) rows.front() < nearby.getStart() - 3.0f || (float) rows.back() + 1.0f > nearby.getEnd() + 3.0f)
            return ::testing::AssertionFailure() << "column " << x << " has trace ink from row " << rows.front() << " to "
                                                 << rows.back() << ", the line runs from " << nearby.getStart() << " to "
                                                 << nearby.getEnd();

        return ::testing::AssertionSuccess();
    }
}

TEST (ScopeView, TraceCoversEveryColumnFromFirstToLastSample)
{
    // The whole frame puts 2048 samples over 1080 px, about two a column; 40 % of it puts 819
    // samples there, one every 1.3 px; 27 % one every 2 px; 10 % one every 5.3 px.
    struct Case { const char* name; ScopeFrame frame; float window; };
    const Case cases[] {
        { "alternating", frameOf ([] (int i) { return i % 2 == 0 ? 1.0f : -1.0f; }), 1.0f },
        { "square", frameOf ([] (int i) { return (i / 50) % 2 == 0 ? 0.9f : -0.9f; }), 1.0f },
        { "sine", sineFrame (1000.0), 1.0f },
        { "noisy", noisyToneFrame (0.2f, 7), 1.0f },
        { "sine-window-40", sineFrame (1000.0), 0.4f },
        { "noisy-window-40", noisyToneFrame (0.2f, 7), 0.4f },
        { "sine-window-27", sineFrame (1000.0), 0.27f },
        { "sine-window-10", sineFrame (1000.0), 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ViewFixture f;
        f.view.setTimeWindow (c.window);
        f.deliver (c.frame);
        const auto image = f.paint();
        writeForViewing (image, juce::String ("scope-trace-") + c.name + ".png");

        for (int x = 0; x < viewWidth; ++x)
        {
            ASSERT_TRUE (traceCoversLine (image, c.frame, x, c.window));
            ASSERT_TRUE (traceStaysNearLine (image, c.frame, x, c.window));
        }
    }
}

TEST (ScopeView, NoisyHistoryStaysInTheBandOfItsSamples)
{
    // Eight frames of the same tone under different noise, as the capture triggers them.
    for (const auto noise : { 0.0f, 0.2f })
    {
        SCOPED_TRACE (noise);
        ViewFixture f;
        f.view.setPersistenceEnabled (true);
        juce::Range<float> band;

        for (int k = 0; k < 8; ++k)
        {
            const auto frame = noisyToneFrame (noise, k + 1);
            f.deliver (frame);
            const auto heights = lineHeights (frame, 0.0f, (float) viewWidth);
            band = k == 0 ? heights : band.getUnionWith (heights);
        }

        const auto image = f.paint();
        writeForViewing (image, "scope-persistence-noise-" + juce::String (juce::roundToInt (noise * 100.0f)) + ".png");

        // The newest frame at full strength over the others.
        for (int x = 0; x < viewWidth; ++x)
            ASSERT_TRUE (traceCoversLine (image, f.view.getHistoryFrame (7), x));

        // No teal of any frame, however faint, beyond the band all eight span (the glow's 2 px and
        // a row of anti-aliasing aside), in columns clear of the labels.
        for (const auto x : clearColumns)
        {
            for (int y = 41; y < 226; ++y)
            {
                if ((float) y + 1.0f < band.getStart() - 3.0f || (float) y > band.getEnd() + 3.0f)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    ASSERT_FALSE (pixel.getAlpha() >= 0x10 && (int) pixel.getGreen() - (int) pixel.getRed() > 60)
                        << "teal at " << x << ", " << y;
                }
            }
        }
    }
}

TEST (ScopeView, ScaledEditorDrawsTheTraceAcrossItsWholeWidth)
{
    // At twice the scale the columns are physical pixels, half a view pixel wide: 2160 of them.
    constexpr auto scale = 2;
    ViewFixture f;
    f.deliver (frameOf ([] (int i) { return i % 2 == 0 ? 1.0f : -1.0f; }));

    const auto paintScaled = [&]
    {
        return render (viewWidth * scale, viewHeight * scale, [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            f.view.paintEntireComponent (g, true);
        });
    };

    auto image = paintScaled();
    writeForViewing (image, "scope-scaled-alternating.png");

    // Full scale up and down between every two samples: every column solid from the plot's top
    // (row 80) to its bottom (row 480), with no empty column.
    for (int x = 0; x < viewWidth * scale; ++x)
        for (int y = 80; y < 480; y += 7)
            ASSERT_TRUE (isNear (image.getPixelAt (x, y), Palette::accent, 24)) << x << ", " << y;

    // A flat trace at 0.5 lies on row 180 (90 view pixels down), 3 rows thick, its glow 8.
    f.deliver (constantFrame (0.5f));
    image = paintScaled();

    for (const auto x : clearColumns)
    {
        const auto rows = traceRows (image, x * scale);
        ASSERT_FALSE (rows.empty()) << x;
        EXPECT_GE (rows.front(), 176) << x;
        EXPECT_LE (rows.back(), 183) << x;
        EXPECT_TRUE (pixelIs (image, x * scale, 179, Palette::accent, 8)) << x;
        EXPECT_TRUE (pixelIs (image, x * scale, 180, Palette::accent, 8)) << x;
    }
}

//==============================================================================
namespace
{
    ::testing::AssertionResult samePixels (const juce::Image& shown, const juce::Image& expected)
    {
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
                if (shown.getPixelAt (x, y) != expected.getPixelAt (x, y))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") shows "
                                                         << shown.getPixelAt (x, y).toDisplayString (true) << ", a full paint "
                                                         << expected.getPixelAt (x, y).toDisplayString (true);

        return ::testing::AssertionSuccess();
    }

    float spikeHeight = 0.0f;

    ScopeFrame stereoNoiseFrame (float left, float right, int seed)
    {
        juce::Random random (seed);
        ScopeFrame frame;

        for (int i = 0; i < ScopeFrame::length; ++i)
        {
            frame.left[i] = left * (random.nextFloat() * 2.0f - 1.0f);
            frame.right[i] = right * (random.nextFloat() * 2.0f - 1.0f);
        }

        frame.stereo = true;
        return frame;
    }
}

TEST (ScopeView, RepaintsOfTheTracesAloneLeaveThePictureOfAFullPaint)
{
    // The opaque view in a window that keeps its picture and redraws only the areas the view asks
    // for: after every change it must show what a fresh view, given the same frames, paints whole.
    struct OpaqueScope : ViewFixture
    {
        OpaqueScope() { view.setOpaque (true); }
        juce::Component& component() { return view; }
    };

    editortest::ReplayedWindow<OpaqueScope> window;
    using Step = editortest::ReplayedWindow<OpaqueScope>::Step;

    const auto check = [&] (const char* name, const Step& step)
    {
        SCOPED_TRACE (name);
        window.step (step);
        ASSERT_TRUE (window.paintAndCheck());
    };

    check ("first frame", [] (OpaqueScope& s) { s.deliver (noisyToneFrame (1.6f, 1)); });
    check ("loud noise", [] (OpaqueScope& s) { s.deliver (noisyToneFrame (1.6f, 2)); });
    check ("a quiet flat line after it", [] (OpaqueScope& s) { s.deliver (constantFrame (0.05f)); });
    check ("beyond full scale, two frames before one paint", [] (OpaqueScope& s)
    {
        s.deliver (constantFrame (3.0f));
        s.deliver (constantFrame (-infinity));
    });
    check ("no numbers", [] (OpaqueScope& s) { s.deliver (constantFrame (notANumber)); });
    check ("a stereo frame", [] (OpaqueScope& s) { s.deliver (stereoNoiseFrame (0.2f, 0.9f, 3)); });
    check ("persistence on", [] (OpaqueScope& s) { s.view.setPersistenceEnabled (true); });
    check ("a fading history", [] (OpaqueScope& s)
    {
        for (int k = 0; k < 10; ++k)
            s.deliver (noisyToneFrame (1.0f - 0.1f * (float) k, k + 10));
    });
    check ("persistence off", [] (OpaqueScope& s) { s.view.setPersistenceEnabled (false); });

    // Stroked, with mitred corners at sharp turns: a spike 10.7 px wide and about 60 px high
    // keeps the glow's corner, which reaches nearly 12 px past the sample.
    check ("sparse samples", [] (OpaqueScope& s) { s.view.setTimeWindow (0.05f); });

    for (const auto height : { 0.5f, 0.55f, 0.6f, 0.62f, 0.64f })
    {
        check ("sharp turns", [height] (OpaqueScope& s)
        {
            spikeHeight = height;
            s.deliver (frameOf ([] (int i) { return i % 7 == 0 ? 0.2f : 0.2f - spikeHeight; }));
        });

        // Only corners that were on screen can be left behind by the flat line.
        const auto& shown = window.scene().view.getHistoryFrame (ScopeView::historyLength - 1);
        ASSERT_FLOAT_EQ (shown.left[0], 0.2f);
        ASSERT_FLOAT_EQ (shown.left[1], 0.2f - height);

        check ("a flat line after them", [] (OpaqueScope& s) { s.deliver (constantFrame (-0.4f)); });
    }

    check ("resized", [] (OpaqueScope& s)
    {
        s.view.setTimeWindow (1.0f);
        s.view.setBounds (0, 0, viewWidth, viewHeight - 40);
        s.deliver (noisyToneFrame (0.3f, 30));
        s.deliver (noisyToneFrame (0.2f, 31));
    });

    check ("a new trigger level", [] (OpaqueScope& s)
    {
        s.capture.triggerLevel = 0.7f;
        s.deliver (noisyToneFrame (0.1f, 32));
    });
}

//==============================================================================
TEST (ScopeView, OnlyNoiseIsFilledColumnByColumn)
{
    // Clean waveforms keep the envelope's anti-aliased slopes; a trace that zigzags in most columns
    // is filled column by column. (A sine of a few columns a period zigzags too, either way.)
    struct Case { const char* name; ScopeFrame frame; bool noisy; };
    const Case cases[] {
        { "sine 110 Hz", sineFrame (110.0), false },
        { "sine 1 kHz", sineFrame (1000.0), false },
        { "square", frameOf ([] (int i) { return (i / 50) % 2 == 0 ? 0.9f : -0.9f; }), false },
        { "tone under 1 % noise", noisyToneFrame (0.01f, 3), false },
        { "tone under 20 % noise", noisyToneFrame (0.2f, 3), true },
        { "noise at 0.5", stereoNoiseFrame (0.5f, 0.0f, 3), true },
    };

    const juce::Rectangle<float> plot { 0.0f, 40.0f, (float) viewWidth, 200.0f };

    for (const auto& c : cases)
        EXPECT_EQ (ScopeView::isNoisy (ScopeView::traceSpans (c.frame.left, 0, ScopeFrame::length, plot, 1.0f, 1.5f), 1.0f),
                   c.noisy) << c.name;
}

TEST (ScopeView, TheGlowUnderAnOpaqueTraceIsLeftOutOnlyWhereItCannotShow)
{
    // Filled with the trace in one go, the glow skips the rows the trace covers whole; the picture
    // must be the one that filling the whole glow first and the trace over it gives, at whole and
    // fractional scales (where nothing is skipped).
    const auto frame = stereoNoiseFrame (0.5f, 0.0f, 11);
    const juce::Rectangle<float> plot { 0.0f, 40.0f, 300.0f, 200.0f };
    const auto glow = Palette::accent.withAlpha (0.25f);

    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto columnWidth = 1.0f / scale;
        const auto size = juce::roundToInt (300.0f * scale);

        const auto paint = [&] (auto&& fill)
        {
            return render (size, size, [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale (scale));
                g.fillAll (Palette::contentBackground);
                fill (g);
            });
        };

        const auto traceSpans = ScopeView::traceSpans (frame.left, 0, 700, plot, columnWidth, 1.5f);
        const auto glowSpans = ScopeView::traceSpans (frame.left, 0, 700, plot, columnWidth, 4.0f);

        const auto together = paint ([&] (juce::Graphics& g)
        {
            ScopeView::fillTraceColumns (g, plot, columnWidth, traceSpans, Palette::accent, glowSpans, glow);
        });

        const auto oneAfterTheOther = paint ([&] (juce::Graphics& g)
        {
            ScopeView::fillTraceColumns (g, plot, columnWidth, traceSpans, juce::Colours::transparentBlack, glowSpans, glow);
            ScopeView::fillTraceColumns (g, plot, columnWidth, traceSpans, Palette::accent, {}, std::nullopt);
        });

        EXPECT_TRUE (samePixels (together, oneAfterTheOther));
    }
}
