/*
 * Checks SpectrumView in four layers: its static helpers for range, grid, pixel mapping, labels,
 * note names, status and hover text; its per-tick handling of frames and settings; its painted
 * pixels; and its text layout and partial repaints. ViewFixture owns a SpectrumAnalyser and a view
 * built on it, stops the view's timer and calls the timer callback directly, so each test decides
 * when the view reads the analyser. Settings such as minDb, refGenre, peakHold and freezeCommand
 * are written to the analyser first and take effect on the next tick. Pixel checks count colours
 * in rendered images, and several tests write PNGs to the output folder.
 */
#include "editor/ResizeCorner.h"
#include "editor/SpectrumView.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/TextLayoutTesting.h"
#include "tests/editor/support/EditorTestSupport.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace PixelTesting;

namespace
{
    // Hostile inputs, fed to the helpers to show they still return drawable values.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // From this rectangle the margins at 1080 x 436 are 34 px left, 16 px top, 8 px right (1080 -
    // 34 - 1038) and 18 px bottom (436 - 16 - 402), so the plot spans x 34..1072 and y 16..418.
    const juce::Rectangle<float> plot { 34.0f, 16.0f, 1038.0f, 402.0f };  // the plot of a 1080 x 436 view

    /** A frame whose every point has the same level (unsloped and sloped alike). */
    SpectrumFrame flatFrame (float levelDb)
    {
        SpectrumFrame frame;
        std::fill (std::begin (frame.smoothedDb), std::end (frame.smoothedDb), levelDb);
        std::fill (std::begin (frame.peakDb), std::end (frame.peakDb), levelDb);
        std::fill (std::begin (frame.unslopedDb), std::end (frame.unslopedDb), levelDb);
        // numPoints is set to the maximum so every filled point counts; the freeze test below
        // expects 512 frozen points from this frame.
        frame.numPoints = SpectrumFrame::maxPoints;
        return frame;
    }

    struct ViewFixture
    {
        // The view's timer is stopped at once, so no frame is taken unless the test calls tick().
        ViewFixture()
        {
            view.stopTimer();  // the test drives the ticks
            // These bounds are the view size the plot constant above was derived from.
            view.setBounds (0, 0, 1080, 436);
        }

        void deliver (const SpectrumFrame& frame)
        {
            // The frame goes into the analyser's FIFO first; the view only sees it when the tick
            // below runs.
            analyser.frameFifo.push (frame);
            tick();
        }

        // Calls the callback through the juce::Timer base, the same entry point a running timer
        // uses.
        void tick() { static_cast<juce::Timer&> (view).timerCallback(); }

        juce::Image paint() { return render (view); }

        SpectrumAnalyser analyser;
        // analyser is declared before view, so it is built first and destroyed last, outliving the
        // view that holds its address.
        SpectrumView view { &analyser };
    };

    /** How many pixels of an area are close to a colour (ignoring alpha below 0x40). */
    int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                // Pixels under alpha 0x40 are skipped so faint antialiased edges do not count.
                // Each channel must be within the tolerance: with 24, a red of 120 matches a
                // target of 100, but 125 does not.
                if (c.getAlpha() >= 0x40
                    && std::abs ((int) c.getRed() - (int) colour.getRed()) <= tolerance
                    && std::abs ((int) c.getGreen() - (int) colour.getGreen()) <= tolerance
                    && std::abs ((int) c.getBlue() - (int) colour.getBlue()) <= tolerance)
                    ++count;
            }

        return count;
    }
}

//==============================================================================
TEST (SpectrumView, RangeIsMadeDrawableWhateverTheStoredFloor)
{
    // Each case gives a stored floor and ceiling and the range the view should draw with.
    struct Case { float minDb, maxDb, expectedMin, expectedMax; };

    // The cases show the rules: a floor at, above or just under the ceiling (even -0.5 dB) falls
    // back to -90; floors below -1000, including minus infinity, clamp to -1000; a NaN floor gives
    // -90 and a NaN ceiling 0; an infinite ceiling clamps to 1000. With both at 1e9, the ceiling
    // clamps to 1000 and the floor drops to 90 dB below it, 910.
    for (const auto& c : { Case { -90, 0, -90, 0 }, Case { -60, 0, -60, 0 }, Case { -200, 0, -200, 0 },
                           Case { 0, 0, -90, 0 }, Case { 5, 0, -90, 0 }, Case { -0.5f, 0, -90, 0 },
                           Case { -1.0e9f, 0, -1000, 0 }, Case { -infinity, 0, -1000, 0 }, Case { notANumber, 0, -90, 0 },
                           Case { -60, notANumber, -60, 0 }, Case { -60, infinity, -60, 1000 }, Case { 1.0e9f, 1.0e9f, 910, 1000 },
                           Case { notANumber, notANumber, -90, 0 } })
    {
        // Labels a failure with the inputs, since the loop runs many cases through one pair of
        // assertions.
        SCOPED_TRACE (juce::String (c.minDb) + " .. " + juce::String (c.maxDb));
        const auto range = SpectrumView::sanitiseRange (c.minDb, c.maxDb);
        EXPECT_FLOAT_EQ (range.minDb, c.expectedMin);
        EXPECT_FLOAT_EQ (range.maxDb, c.expectedMax);
    }
}

TEST (SpectrumView, GridStepsAndRowsStayBounded)
{
    struct Case { float minDb; float step; };

    // The step grows with the span: 10 dB up to a 100 dB span, 20 dB for 120 and 200 dB, 40 dB for
    // the 1000 dB span left after -1e9 is clamped.
    for (const auto& c : { Case { -60, 10 }, Case { -90, 10 }, Case { -100, 10 }, Case { -120, 20 },
                           Case { -200, 20 }, Case { -1.0e9f, 40 } })
    {
        // The range is sanitised first, so the -1e9 case is really -1000..0.
        const auto range = SpectrumView::sanitiseRange (c.minDb, 0.0f);
        const auto step = SpectrumView::gridStepDb (range);
        EXPECT_FLOAT_EQ (step, c.step) << c.minDb;
        // The row count is span / step: 1000 / 40 = 25, 200 / 20 = 10 and 100 / 10 = 10, so
        // maxGridRows must be at least 25.
        EXPECT_LE ((range.maxDb - range.minDb) / step, (float) SpectrumView::maxGridRows) << c.minDb;
    }
}

TEST (SpectrumView, LevelsMapToRowsAndNeverLeaveThePlot)
{
    const SpectrumView::DisplayRange range { -90.0f, 0.0f };
    struct Case { float db, y; };

    // Levels map linearly from the ceiling at the plot's top to the floor at its bottom: -45 dB in
    // -90..0 gives 16 + 0.5 x 402 = 217. Values outside the range, and infinities, clamp to the
    // nearest edge. NaN goes to the bottom, like a level below the floor.
    for (const auto& c : { Case { 0, 16 }, Case { -90, 418 }, Case { -45, 217 }, Case { 10, 16 }, Case { -200, 418 },
                           Case { notANumber, 418 }, Case { infinity, 16 }, Case { -infinity, 418 } })
        EXPECT_FLOAT_EQ (SpectrumView::dbToY (c.db, plot, range), c.y) << c.db;

    // A floor of -200 still spans the plot.
    EXPECT_FLOAT_EQ (SpectrumView::dbToY (-100.0f, plot, { -200.0f, 0.0f }), 217.0f);
}

// The x axis is logarithmic from 20 Hz at the plot's left edge to the top frequency at its right
// edge: x = 34 + log(f / 20) / log(top / 20) x 1038.
TEST (SpectrumView, FrequenciesMapLogarithmically)
{
    EXPECT_FLOAT_EQ (SpectrumView::frequencyToX (20.0f, plot, 20000.0f), 34.0f);
    EXPECT_FLOAT_EQ (SpectrumView::frequencyToX (20000.0f, plot, 20000.0f), 1072.0f);
    // 632.4555 Hz is sqrt(20 x 20000), so it lands halfway across: 34 + 519.
    EXPECT_NEAR (SpectrumView::frequencyToX (632.4555f, plot, 20000.0f), 34.0f + 1038.0f / 2.0f, 0.01f) << "the geometric middle";
    EXPECT_NEAR (SpectrumView::frequencyToX (1000.0f, plot, 20000.0f),
                 34.0f + std::log (50.0) / std::log (1000.0) * 1038.0, 0.01);

    // Beyond the top frequency the mapping runs on past the plot (callers test the edge).
    EXPECT_GT (SpectrumView::frequencyToX (20000.0f, plot, 16000.0f), 1072.0f);

    // Nothing non-finite comes out, whatever goes in.
    for (const auto f : { 0.0f, -5.0f, notANumber, infinity })
        EXPECT_TRUE (std::isfinite (SpectrumView::frequencyToX (f, plot, 20000.0f))) << f;

    // A top frequency that is NaN, zero, equal to the 20 Hz bottom, or infinite is replaced, so 20
    // kHz still lands on the right edge.
    for (const auto top : { notANumber, 0.0f, 20.0f, -infinity, infinity })
        EXPECT_FLOAT_EQ (SpectrumView::frequencyToX (20000.0f, plot, top), 1072.0f) << "top " << top;

    // Display points are spread evenly in x, first at the left edge and last at the right edge. In
    // frequency they run from 20 Hz at point 0 to the top frequency at the last point, whatever
    // that top is.
    EXPECT_FLOAT_EQ (SpectrumView::pointToX (0, 512, plot), 34.0f);
    EXPECT_FLOAT_EQ (SpectrumView::pointToX (511, 512, plot), 1072.0f);
    EXPECT_FLOAT_EQ (SpectrumView::pointFrequency (511, 512, 20000.0f), 20000.0f);
    EXPECT_NEAR (SpectrumView::pointFrequency (0, 512, 22050.0f), 20.0f, 1.0e-4f);
}

TEST (SpectrumView, PlotLeavesRoomForTheLabels)
{
    // At 1080 x 436 the plot is exactly the constant used throughout this file.
    EXPECT_EQ (SpectrumView::plotBoundsFor ({ 0, 0, 1080, 436 }), plot);
    // Bounds smaller than the margins give an empty plot at (30, 10), the view's far corner,
    // rather than a negative size.
    EXPECT_EQ (SpectrumView::plotBoundsFor ({ 0, 0, 30, 10 }), juce::Rectangle<float> (30.0f, 10.0f, 0.0f, 0.0f));
}

TEST (SpectrumView, FrequencyLabels)
{
    struct Case { float f; const char* text; };

    // Below 1 kHz the label is a whole number of hertz, and 999.6 rounds to "1000" without
    // becoming "1k". From 1 kHz the label is in k with one decimal shown only when it is not zero,
    // so 12500 gives "12.5k" and 19995 rounds to "20k".
    for (const auto& c : { Case { 20, "20" }, Case { 50, "50" }, Case { 100, "100" }, Case { 500, "500" },
                           Case { 999.6f, "1000" }, Case { 1000, "1k" }, Case { 1500, "1.5k" }, Case { 2000, "2k" },
                           Case { 5000, "5k" }, Case { 10000, "10k" }, Case { 12500, "12.5k" }, Case { 19995, "20k" },
                           Case { 20000, "20k" } })
        EXPECT_EQ (SpectrumView::formatFrequency (c.f), c.text) << c.f;
}

TEST (SpectrumView, NoteNames)
{
    // Independent reference: MIDI note m sits at 440 x 2^((m - 69) / 12) Hz.
    auto hz = [] (int midiNote) { return (float) (440.0 * std::pow (2.0, (midiNote - 69) / 12.0)); };
    struct Case { float f; const char* name; };

    // Frequencies map to the nearest equal-tempered note: hz(60) x 1.02 is about 34 cents above
    // C4, so it stays C4. The octave number goes negative below MIDI 12, so MIDI -37 gives "B-4".
    // 20 Hz is nearest D#0.
    for (const auto& c : { Case { 440.0f, "A4" }, Case { 20.0f, "D#0" }, Case { hz (60), "C4" }, Case { hz (60) * 1.02f, "C4" },
                           Case { hz (21), "A0" }, Case { hz (12), "C0" }, Case { hz (0), "C-1" }, Case { hz (11), "B-1" },
                           Case { hz (-37), "B-4" }, Case { hz (127), "G9" }, Case { 1250.0f, "D#6" } })
        EXPECT_EQ (SpectrumView::noteNameForFrequency (c.f), c.name) << c.f;

    // A frequency that is zero, negative, NaN or infinite gets no name at all.
    for (const auto f : { 0.0f, -440.0f, notANumber, infinity })
        EXPECT_EQ (SpectrumView::noteNameForFrequency (f), "") << f;
}

TEST (SpectrumView, StatusLineNamesSmoothingSlopeAndResolution)
{
    // The separator is built from UTF-8 bytes so the expected strings match the view's own.
    const auto dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    struct Case { float smoothing, slope; double sampleRate; int fftSize; juce::String text; };

    // Smoothing shows as "1/N oct" with N = 1 / smoothing. Zero or NaN smoothing reads "no
    // smoothing". A zero or non-finite slope is left out. Resolution is sampleRate / fftSize to
    // one decimal, e.g. 44100 / 4096 = 10.77, shown as 10.8 Hz. An FFT size of 0 shows the sample
    // rate itself.
    const Case cases[] {
        { 1.0f / 6.0f, 4.5f, 44100.0, 4096, "1/6 oct" + dot + "slope 4.5 dB/oct" + dot + "res 10.8 Hz" },
        { 1.0f / 12.0f, 3.0f, 48000.0, 2048, "1/12 oct" + dot + "slope 3 dB/oct" + dot + "res 23.4 Hz" },
        { 0.0f, 0.0f, 48000.0, 1024, "no smoothing" + dot + "res 46.9 Hz" },
        { 0.1f, -1.5f, 48000.0, 4096, "1/10 oct" + dot + "slope -1.5 dB/oct" + dot + "res 11.7 Hz" },
        { 1.0e-30f, notANumber, 44100.0, 0, "1/1e+30 oct" + dot + "res 44100.0 Hz" },
        { notANumber, infinity, 44100.0, 4096, "no smoothing" + dot + "res 10.8 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SpectrumView::statusLine (c.smoothing, c.slope, c.sampleRate, c.fftSize), c.text);
}

TEST (SpectrumView, HoverReadoutText)
{
    const auto delta = juce::String::fromUTF8 ("\xce\x94");
    struct Case { float f, level, floor; std::optional<float> frozenDelta; juce::String text; };

    // The readout is frequency (Hz below 1 kHz, kHz with two decimals above, so 1250 gives "1.25
    // kHz"), note name and level to one decimal. A level at or below the floor, or NaN, reads
    // "below range". A frozen delta adds a signed one-decimal difference, "+0.0" for zero.
    const Case cases[] {
        { 1250.0f, -12.34f, -90.0f, {}, "1.25 kHz   D#6   -12.3 dB" },
        { 20.0f, -95.0f, -90.0f, {}, "20 Hz   D#0   below range" },
        { 20.0f, -90.0f, -90.0f, {}, "20 Hz   D#0   below range" },
        { 440.0f, notANumber, -90.0f, {}, "440 Hz   A4   below range" },
        { 440.0f, -3.0f, -90.0f, 1.0f, "440 Hz   A4   -3.0 dB   " + delta + " +1.0 dB" },
        { 440.0f, -3.0f, -90.0f, 0.0f, "440 Hz   A4   -3.0 dB   " + delta + " +0.0 dB" },
        { 440.0f, -3.0f, -90.0f, -2.5f, "440 Hz   A4   -3.0 dB   " + delta + " -2.5 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SpectrumView::hoverText (c.f, c.level, c.floor, c.frozenDelta), c.text);
}

//==============================================================================
TEST (SpectrumView, FreezeMailboxIsTakenOnEveryTick)
{
    // freezeCommand acts as a mailbox: the tests write 1 to freeze and 2 to clear, and the view
    // resets it to 0 on the next tick.
    ViewFixture f;

    // A freeze requested before any frame arrived freezes nothing, and the request is gone.
    f.analyser.freezeCommand = 1;
    f.tick();
    EXPECT_EQ (f.analyser.freezeCommand.load(), 0);
    EXPECT_EQ (f.view.getFrozenCount(), 0);
    // hasTakenFrame stays false until a frame has really come out of the FIFO; a freeze request
    // alone does not set it.
    EXPECT_FALSE (f.view.hasTakenFrame());

    auto frame = flatFrame (-40.0f);
    // Only the unsloped value is changed, so the check below can tell which of the three arrays
    // was frozen.
    frame.unslopedDb[7] = -33.0f;
    f.deliver (frame);
    EXPECT_TRUE (f.view.hasTakenFrame());

    f.analyser.freezeCommand = 1;
    f.tick();
    EXPECT_EQ (f.analyser.freezeCommand.load(), 0);
    // All 512 points of the taken frame are frozen.
    EXPECT_EQ (f.view.getFrozenCount(), 512);
    EXPECT_FLOAT_EQ (f.view.getFrozenCurve()[7], -33.0f) << "the unsloped levels are kept";

    // Newer frames do not change the frozen curve; a clear drops it.
    f.deliver (flatFrame (-20.0f));
    // The newer frame is at -20 dB everywhere, so an unchanged -33 shows the frozen copy was not
    // overwritten.
    EXPECT_FLOAT_EQ (f.view.getFrozenCurve()[7], -33.0f);

    f.analyser.freezeCommand = 2;
    f.tick();
    EXPECT_EQ (f.view.getFrozenCount(), 0);
    EXPECT_EQ (f.analyser.freezeCommand.load(), 0);
}

TEST (SpectrumView, TickCopiesTheNewestFrameAndKeepsItUntilTheNext)
{
    ViewFixture f;
    f.deliver (flatFrame (-50.0f));
    EXPECT_FLOAT_EQ (f.view.getFrame().smoothedDb[100], -50.0f);

    // A tick with an empty FIFO keeps the previous frame rather than clearing it.
    f.tick();
    EXPECT_FLOAT_EQ (f.view.getFrame().smoothedDb[100], -50.0f) << "no new frame: the copy stays";

    f.deliver (flatFrame (-30.0f));
    EXPECT_FLOAT_EQ (f.view.getFrame().smoothedDb[100], -30.0f);
}

//==============================================================================
TEST (SpectrumView, AlignsGenreCurvesToTheSignalsEnergy)
{
    constexpr int n = 512;
    // 48000 / 4096 = 11.71875 Hz per FFT bin.
    constexpr double binHz = 48000.0 / 4096.0;
    float pointHz[n], levels[n];

    for (int i = 0; i < n; ++i)
    {
        pointHz[i] = SpectrumView::pointFrequency (i, n, 20000.0f);
        levels[i] = 0.0f;  // 0 dB in every bin
    }

    // A flat 0 dB per bin holds, between the reference span's edges, as many bins' worth of
    // energy as the span is wide: (14030.8 - 17.8) Hz / binHz.
    const auto expectedEnergyDb = 10.0 * std::log10 ((14030.775603867163 - 17.817974362806787) / binHz);
    // The overlay shifts each genre band by the signal's energy over the reference span, less the
    // band's own width in bins.
    const auto overlay = alignReferenceCurves (genreReferences[1], pointHz, levels, n, binHz);

    for (int k = 0; k < SpectrumView::numReferenceBands; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_FLOAT_EQ (overlay.centreHz[k], referenceBandCentresHz[k]);

        // Band 30 is expected to be invalid even though the signal covers it.
        if (k == 30)
        {
            EXPECT_FALSE (overlay.valid[k]) << "the 20 kHz band has no values";
            continue;
        }

        ASSERT_TRUE (overlay.valid[k]);
        // The band's width in bins, in dB: a third-octave band spans centre x (2^(1/6) -
        // 2^(-1/6)), so the 1 kHz band is about 231.6 Hz, 19.8 bins or 13.0 dB. Its expected mid
        // is the genre's mid + 30.8 - 13.0.
        const auto bandBinsDb = 10.0 * std::log10 (referenceBandCentresHz[k] * (std::pow (2.0, 1.0 / 6.0) - std::pow (2.0, -1.0 / 6.0)) / binHz);
        // The display points' own bands straddle the span's edges by at most one point (0.02 octave).
        EXPECT_NEAR (overlay.mid[k], genreReferences[1].mid[k] + expectedEnergyDb - bandBinsDb, 0.1);
        // Low and high move by the same offset as mid, so the band's spread is unchanged.
        EXPECT_NEAR (overlay.high[k] - overlay.low[k], genreReferences[1].high[k] - genreReferences[1].low[k], 1.0e-3);
    }

    // Nothing to align: too few points, no bin width, or silence (-120 dB everywhere).
    auto noneValid = [] (const SpectrumView::ReferenceOverlay& o)
    {
        return std::none_of (std::begin (o.valid), std::end (o.valid), [] (bool v) { return v; });
    };

    // A single point is too few to align.
    EXPECT_TRUE (noneValid (alignReferenceCurves (genreReferences[1], pointHz, levels, 1, binHz)));
    // A zero bin width gives no overlay.
    EXPECT_TRUE (noneValid (alignReferenceCurves (genreReferences[1], pointHz, levels, n, 0.0)));
    // A NaN bin width also gives no overlay.
    EXPECT_TRUE (noneValid (alignReferenceCurves (genreReferences[1], pointHz, levels, n, std::nan (""))));
    // -120 dB is used as silence: at that level nothing is aligned.
    std::fill (std::begin (levels), std::end (levels), -120.0f);
    EXPECT_TRUE (noneValid (alignReferenceCurves (genreReferences[1], pointHz, levels, n, binHz)));
}

TEST (SpectrumView, ReferenceJumpsWhenChosenThenFollowsSlowly)
{
    ViewFixture f;
    f.analyser.refGenre = 1;
    // The first frame with a genre chosen sets the reference to its aligned values at once, with
    // no easing.
    f.deliver (flatFrame (-30.0f));

    EXPECT_EQ (f.view.getLastGenre(), 1);
    const auto first = f.view.getReference();
    ASSERT_TRUE (first.valid[10]);
    EXPECT_FALSE (first.valid[30]);

    // The aligned curve rises by 10 dB with the signal; the displayed one moves 4 % of the way
    // on each tick, and a paint moves it no further.
    f.deliver (flatFrame (-20.0f));
    f.paint();
    // The signal rose by 10 dB, and 4 % of that is 0.4 dB after one tick. The paint between them
    // must not move the curve further.
    EXPECT_NEAR (f.view.getReference().mid[10] - first.mid[10], 0.4f, 1.0e-3f);

    // Another genre jumps to its aligned values at once.
    f.analyser.refGenre = 2;
    // A tick with no new frame is enough to pick up the genre change and jump to its curve.
    f.tick();
    // The expected curve is recomputed here with the view's current unsloped frame and the
    // analyser's own bin width.
    const auto aligned = [&]
    {
        float hz[512];
        for (int i = 0; i < 512; ++i)
            hz[i] = SpectrumView::pointFrequency (i, 512, 20000.0f);
        return alignReferenceCurves (genreReferences[2], hz, f.view.getFrame().unslopedDb, 512,
                                     f.analyser.getSampleRate() / f.analyser.getFftSize());
    }();
    EXPECT_FLOAT_EQ (f.view.getReference().mid[10], aligned.mid[10]);

    // "Off" (and any index outside the table) draws no reference.
    for (const auto off : { -1, 5, std::numeric_limits<int>::max() })
    {
        // -1 means off, and 5 and INT_MAX fall outside the genre table; each leaves lastGenre at
        // -1.
        f.analyser.refGenre = off;
        f.tick();
        EXPECT_EQ (f.view.getLastGenre(), -1);
    }
}

TEST (SpectrumView, InterpolatesReferenceCurvesBetweenValidBands)
{
    ViewFixture f;
    f.analyser.refGenre = 0;
    f.deliver (flatFrame (-30.0f));
    const auto& reference = f.view.getReference();

    float value = 0.0f;
    // 1000 Hz sits on band 17's centre, so that band's value comes back unchanged.
    ASSERT_TRUE (f.view.interpolateReference (1000.0f, reference.mid, value));
    EXPECT_FLOAT_EQ (value, reference.mid[17]);

    // sqrt(1000 x 1250) is halfway between bands 17 and 18 in log frequency, so linear
    // interpolation in log frequency gives their mean.
    const auto between = std::sqrt (1000.0f * 1250.0f);  // halfway in log frequency
    ASSERT_TRUE (f.view.interpolateReference (between, reference.mid, value));
    EXPECT_NEAR (value, (reference.mid[17] + reference.mid[18]) / 2.0f, 1.0e-3f);

    // 19 Hz falls outside the bands, so the call returns false and the value is not used.
    EXPECT_FALSE (f.view.interpolateReference (19.0f, reference.mid, value));
    // 18 kHz lies between band 29 and the invalid band 30, and interpolation needs valid bands on
    // both sides.
    EXPECT_FALSE (f.view.interpolateReference (18000.0f, reference.mid, value)) << "the 20 kHz band is missing";
}

//==============================================================================
TEST (SpectrumView, WaitsForASignalBeforeDrawingTheCurve)
{
    ViewFixture f;
    auto image = f.paint();
    const auto plotArea = plot.toNearestInt();
    // No curve pixels yet; the accent colour only appears once a frame shows signal.
    EXPECT_EQ (countNear (image, plotArea, Palette::accentBright), 0);
    // A muted-colour text is expected in a 200 x 30 area at the plot's centre.
    EXPECT_GT (countNear (image, plotArea.withSizeKeepingCentre (200, 30), Palette::textMuted, 40), 0) << "the waiting text";

    f.deliver (flatFrame (-88.0f));  // not 3 dB above the floor: still silence
    EXPECT_EQ (countNear (f.paint(), plotArea, Palette::accentBright), 0);

    f.deliver (flatFrame (-30.0f));
    image = f.paint();
    EXPECT_GT (countNear (image, plotArea, Palette::accentBright), 1000) << "the curve across the plot";

    // A view with no room for a plot draws nothing at all.
    f.view.setSize (41, 33);
    image = f.paint();
    // areaIs with tolerance 0 requires every pixel to stay transparent, so not even the background
    // or labels are drawn.
    EXPECT_TRUE (areaIs (image, { 0, 0, 41, 33 }, juce::Colours::transparentBlack, 0));
}

TEST (SpectrumView, GridRowsFollowTheRange)
{
    // Sampled at 25 Hz, clear of every vertical line.
    const auto x = juce::roundToInt (SpectrumView::frequencyToX (25.0f, plot, 20000.0f));
    // 25 Hz lands at 34 + log(1.25) / log(1000) x 1038, about 67.5, rounded to 68. Rows are drawn
    // in this translucent grey; the view is not opaque, so off-row pixels stay fully transparent.
    const juce::Colour row { 0x8c27272au };

    struct Case { float floor; std::vector<float> rows; std::vector<float> notRows; };
    // A floor of -120 or -200 gets 20 dB steps and -60 gets 10 dB, so -10 and -90 are not rows
    // with the wider floors.
    const Case cases[] {
        { -120.0f, { -20, -40, -60, -80, -100, -120 }, { -10, -30 } },
        { -60.0f, { -10, -20, -30, -40, -50, -60 }, {} },
        { -200.0f, { -20, -100, -200 }, { -10, -90 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.floor);
        ViewFixture f;
        f.analyser.minDb = c.floor;
        // A tick with no frame still reads the new floor from the analyser.
        f.tick();
        const auto image = f.paint();
        const SpectrumView::DisplayRange range { c.floor, 0.0f };

        for (const auto level : c.rows)
            EXPECT_TRUE (pixelIs (image, x, juce::roundToInt (SpectrumView::dbToY (level, plot, range)), row)) << level;

        for (const auto level : c.notRows)
            EXPECT_EQ (image.getPixelAt (x, juce::roundToInt (SpectrumView::dbToY (level, plot, range))).getAlpha(), 0) << level;
    }
}

TEST (SpectrumView, PaintsWhateverTheSavedSettingsHold)
{
    // Broken saved states: no range, inverted range, absurd floor, NaN slope; frames with NaN.
    struct Case { const char* name; float floor, ceiling, slope; };

    // Each case writes a broken value to the analyser settings; the view must still draw the
    // curve.
    for (const auto& c : { Case { "floor at the ceiling", 0.0f, 0.0f, 4.5f }, Case { "floor above", 10.0f, 0.0f, 4.5f },
                           Case { "floor -1e9", -1.0e9f, 0.0f, 4.5f }, Case { "NaN floor", notANumber, 0.0f, 4.5f },
                           Case { "NaN slope", -90.0f, 0.0f, notANumber }, Case { "infinite slope", -90.0f, 0.0f, infinity },
                           Case { "huge slope", -90.0f, 0.0f, 1.0e30f } })
    {
        SCOPED_TRACE (c.name);
        ViewFixture f;
        f.analyser.minDb = c.floor;
        f.analyser.maxDb = c.ceiling;
        f.analyser.slope = c.slope;
        f.analyser.refGenre = 3;
        f.analyser.peakHold = true;

        auto frame = flatFrame (-30.0f);
        // Every third point's smoothed and peak levels are NaN, while the unsloped levels stay
        // finite.
        for (int i = 0; i < 512; i += 3)
            frame.smoothedDb[i] = frame.peakDb[i] = notANumber;
        f.deliver (frame);
        f.analyser.freezeCommand = 1;
        // Freeze and hover are turned on too, so the frozen curve and the readout also draw from
        // the broken values.
        f.tick();
        f.view.mouseMove (mouseEventAt (f.view, { 500, 200 }));

        const auto image = f.paint();
        EXPECT_GT (countNear (image, plot.toNearestInt(), Palette::accentBright), 0);
    }
}

TEST (SpectrumView, HoverDrawsTheReadoutBoxBesideTheLine)
{
    ViewFixture f;
    f.deliver (flatFrame (-30.0f));
    f.view.mouseMove (mouseEventAt (f.view, { 300, 200 }));
    // hoverX keeps the raw mouse x; the line itself snaps to the nearest display point.
    EXPECT_FLOAT_EQ (f.view.getHoverX(), 300.0f);
    auto image = f.paint();

    // The box stands 10 px right of the line, from 6 px below the plot's top, 20 px high.
    const auto k = juce::roundToInt ((300.0f - plot.getX()) / plot.getWidth() * 511.0f);
    const auto lineX = SpectrumView::pointToX (k, 512, plot);
    // The box starts 10 px right of the line. The 10 x 2 sample sits 4 px inside it, at y 26 = 16
    // + 6 + 4, in the box's fill colour.
    EXPECT_TRUE (areaIs (image, { juce::roundToInt (lineX) + 14, 26, 10, 2 }, juce::Colour (0xeb141418u)));

    // Near the right edge it flips to the left of the line.
    f.view.mouseMove (mouseEventAt (f.view, { 1060, 200 }));
    image = f.paint();
    // At x 1060 the box ends 10 px left of the line, at 1050, so the sample at 1036..1046 lies
    // inside it.
    EXPECT_TRUE (areaIs (image, { 1060 - 24, 26, 10, 2 }, juce::Colour (0xeb141418u)));

    // Leaving the view sets hoverX back to -1, so no readout is drawn.
    f.view.mouseExit (mouseEventAt (f.view, { -1, -1 }));
    EXPECT_FLOAT_EQ (f.view.getHoverX(), -1.0f);
}

//==============================================================================
namespace
{
    /** A quiet, slightly bass-heavy spectrum with a ripple, sloped as the analyser slopes it. */
    SpectrumFrame musicFrame (float levelDb, float slope)
    {
        SpectrumFrame frame;
        frame.numPoints = SpectrumFrame::maxPoints;

        for (int i = 0; i < frame.numPoints; ++i)
        {
            const auto f = SpectrumView::pointFrequency (i, frame.numPoints, 20000.0f);
            // The level falls 4.5 dB per octave about 1 kHz, with a 3 dB ripple across the points.
            // At 2 kHz the base level is 4.5 dB below levelDb.
            auto level = levelDb - 4.5f * std::log2 (f / 1000.0f) + 3.0f * std::sin ((float) i * 0.2f);

            // Above 12 kHz it falls another 20 dB per octave, so the top is quiet.
            if (f > 12000.0f)
                level -= 20.0f * std::log2 (f / 12000.0f);

            frame.unslopedDb[i] = level;
            // The smoothed curve adds the slope offset on top of the unsloped level; peaks sit 4
            // dB above it.
            frame.smoothedDb[i] = level + slopeOffset (f, slope);
            frame.peakDb[i] = frame.smoothedDb[i] + 4.0f;
        }

        return frame;
    }
}

// Every range, waiting or drawing with the longest reference label and status line: every text
// stays readable at every size the editor gives the view (the hover readout is a box of its own).
TEST (SpectrumView, TextsNeverOverlapAtAnyEditorSize)
{
    using namespace TextLayoutTesting;

    juce::String longestReference;

    for (const auto& genre : genreReferences)
    {
        // The label is built from each genre's name and reference count, and the longest by
        // character count is kept for the worst case.
        const auto label = "REF " + juce::String (genre.displayName) + juce::String::fromUTF8 ("  \xc2\xb7  ")
                         + juce::String (genre.referenceCount) + juce::String::fromUTF8 (" references  \xc2\xb7  p10\xe2\x80\x93p90");

        if (label.length() > longestReference.length())
            longestReference = label;
    }

    // The view in every editor size, and low views (a small window; the compact layout is 120 px
    // high) down to 50 px, with and without the resize handle over their corner.
    std::vector<juce::Rectangle<int>> viewSizes;

    // Each editor size contributes the content area the view gets in it.
    for (const auto& size : editorSizes)
        viewSizes.push_back (size.content());

    // Low views from 50 to 120 px high, in 10 px steps, at both widths.
    for (const auto width : { 480, 1080 })
        for (int height = 50; height <= 120; height += 10)
            viewSizes.emplace_back (width, height);

    for (const auto& bounds : viewSizes)
        for (const auto floor : { -60.0f, -90.0f, -120.0f })
            for (const auto hasSignal : { false, true })
                for (const auto underHandle : { false, true })
                {
                    SCOPED_TRACE (bounds.toString() + " floor " + juce::String (floor) + (hasSignal ? " signal" : " waiting")
                                  + (underHandle ? ", under the handle" : ""));
                    SpectrumView::TextState state;
                    state.range = { floor, 0.0f };
                    state.hasSignal = hasSignal;
                    state.reference = longestReference;
                    // A four-digit age gives the widest frozen label.
                    state.frozen = "FROZEN 3599s ago";
                    // 192000 / 512 gives "res 375.0 Hz", the longest resolution text next to the
                    // negative slope.
                    state.status = SpectrumView::statusLine (1.0f / 12.0f, -4.5f, 192000.0, 512);

                    // keepClear is the ResizeCorner::size square in the view's bottom-right
                    // corner.
                    if (underHandle)
                        state.keepClear = bounds.withTrimmedLeft (bounds.getWidth() - ResizeCorner::size)
                                                .withTrimmedTop (bounds.getHeight() - ResizeCorner::size);

                    const auto layout = SpectrumView::textLayout (bounds, state);
                    // Scale labels are always checked; the others only count when the layout gave
                    // them text.
                    auto texts = layout.scale;

                    for (const auto* text : { &layout.waiting, &layout.reference, &layout.frozen, &layout.status })
                        if (text->text.isNotEmpty())
                            texts.push_back (*text);

                    // allReadable runs over every placed text within the view's bounds.
                    EXPECT_TRUE (allReadable (texts, bounds.toFloat()));

                    for (const auto& text : texts)
                        EXPECT_FALSE (text.occupiedBounds().intersects (state.keepClear.toFloat())) << text.text;

                    // Level labels are the scale texts placed at x = 0, in the left column.
                    const auto levelLabels = std::count_if (layout.scale.begin(), layout.scale.end(), [] (const PlacedText& t)
                    {
                        return juce::exactlyEqual (t.area.getX(), 0.0f);
                    });
                    EXPECT_GE (levelLabels, 2) << "the ceiling and at least one level below it";
                }

    // Each editor size is also rendered with a reference, a frozen curve and a -60 dB floor, and
    // written as a PNG.
    for (const auto& size : editorSizes)
    {
        ViewFixture f;
        f.view.setBounds (size.content());
        f.analyser.minDb = -60.0f;
        f.analyser.refGenre = 1;
        f.deliver (musicFrame (-52.0f, f.analyser.slope.load()));
        f.analyser.freezeCommand = 1;
        f.tick();
        writePng (renderOverBackground (f.view), outputFile ("spectrum-" + size.name() + ".png"));
    }
}

// A low view (a small window, or the compact layout) still draws its grid and its labels.
TEST (SpectrumView, LowViewsDrawTheirGridAndLabels)
{
    using namespace TextLayoutTesting;

    // Drawn: the top grid row runs across the plot, and the labels show.
    for (const auto& size : { juce::Point<int> (480, 50), juce::Point<int> (480, 80), juce::Point<int> (1080, 60),
                              juce::Point<int> (1080, 120) })
    {
        SCOPED_TRACE (size.toString());
        ViewFixture f;
        f.view.setBounds (0, 0, size.x, size.y);
        f.analyser.refGenre = 1;
        f.deliver (musicFrame (-52.0f, f.analyser.slope.load()));
        f.analyser.freezeCommand = 1;
        f.tick();
        f.view.mouseMove (mouseEventAt (f.view, { size.x / 2, size.y / 2 }));

        const auto image = renderOverBackground (f.view);
        const auto smallPlot = SpectrumView::plotBoundsFor (f.view.getLocalBounds());
        const auto top = juce::roundToInt (smallPlot.getY());
        // The opaque version of the row grey, sampled over 20 px on the plot's top row, must match
        // on more than half of them.
        EXPECT_GT (countNear (image, { 40, top, 20, 1 }, juce::Colour (0xff27272au), 12), 10) << "the top grid row";
        // The left 30 px column holds the level labels.
        EXPECT_GT (countNear (image, { 0, 0, 30, size.y }, Palette::textMuted, 40), 0) << "level labels";
        // A 14 px strip above the bottom 2 px, right of the level column, holds the frequency
        // labels.
        EXPECT_GT (countNear (image, { 30, size.y - 16, size.x - 30, 14 }, Palette::textMuted, 40), 0) << "frequency labels";
        writePng (image, outputFile ("spectrum-low-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png"));
    }
}

// The readout's box stands beside its line and never leaves the plot; a plot without room for it
// shows none.
TEST (SpectrumView, HoverBoxStaysInsideThePlot)
{
    // A 480 px view's plot, with the same 34 px left margin as the wide plot.
    const juce::Rectangle<float> narrow { 34.0f, 16.0f, 438.0f, 120.0f };  // a 480 px wide view
    struct Case { const char* name; float lineX, textWidth; juce::Rectangle<float> plotArea; std::optional<float> left; };

    // The box is textWidth + 16 wide. Flipped, it ends 10 px left of the line: 1000 - 10 - 166. At
    // 300 the box is 316 wide, fits on neither side of 250 in 34..472, and is pushed to the left
    // edge. At 430 the box is 446, wider than the 438 plot, so none is shown. A 25 px plot is
    // lower than the 6 px gap plus the 20 px box.
    const Case cases[] {
        { "right of the line", 300.0f, 150.0f, plot, 310.0f },
        { "flips left at the right edge", 1000.0f, 150.0f, plot, 1000.0f - 10.0f - 166.0f },
        { "too wide for either side: kept inside", 250.0f, 300.0f, narrow, 34.0f },
        { "wider than the plot", 250.0f, 430.0f, narrow, std::nullopt },
        { "plot too low", 250.0f, 100.0f, narrow.withHeight (25.0f), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto box = SpectrumView::hoverBoxBounds (c.lineX, c.textWidth, c.plotArea);
        ASSERT_EQ (box.has_value(), c.left.has_value());

        if (! box.has_value())
            continue;

        EXPECT_FLOAT_EQ (box->getX(), *c.left);
        // A box equal to its intersection with the plot lies wholly inside it.
        EXPECT_EQ (*box, box->getIntersection (c.plotArea)) << "inside the plot";
        EXPECT_FLOAT_EQ (box->getY(), c.plotArea.getY() + 6.0f);
        EXPECT_FLOAT_EQ (box->getHeight(), 20.0f);
    }
}

// A quiet signal on the 60 dB range puts the reference band along the plot's bottom, under the
// status line: the line's plate keeps the band (and its out-of-band marks) from running through it.
TEST (SpectrumView, StatusLineStaysReadableOverTheReferenceBand)
{
    // Each render uses the -60 dB floor and the quiet music frame, so the two renders differ only
    // in the band.
    const auto paintWithGenre = [] (int genre)
    {
        ViewFixture f;
        f.analyser.minDb = -60.0f;
        f.analyser.refGenre = genre;
        f.deliver (musicFrame (-52.0f, f.analyser.slope.load()));
        return TextLayoutTesting::renderOverBackground (f.view);
    };

    const auto withBand = paintWithGenre (1);
    const auto without = paintWithGenre (-1);
    writePng (withBand, outputFile ("spectrum-status-over-reference.png"));

    // A default analyser gives the same smoothing, slope, sample rate and FFT size the fixture's
    // view shows, so the layout matches its status line.
    SpectrumAnalyser settings;
    SpectrumView::TextState state;
    state.range = { -60.0f, 0.0f };
    state.hasSignal = true;
    state.status = SpectrumView::statusLine (settings.smoothing.load(), settings.slope.load(), settings.getSampleRate(),
                                             settings.getFftSize());
    const auto plate = SpectrumView::textLayout ({ 0, 0, 1080, 436 }, state).statusPlate.getSmallestIntegerContainer();
    ASSERT_FALSE (plate.isEmpty());

    // Returns the largest channel difference between the two renders over an area.
    const auto largestDifference = [&] (juce::Rectangle<int> area)
    {
        int largest = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                largest = std::max (largest, largestChannelDifference (withBand.getPixelAt (x, y), without.getPixelAt (x, y)));

        return largest;
    };

    // Just above the plate the band shows; on it, only a trace of the band gets through the
    // plate's 85 % (the brightest, an out-of-band mark at 55 % amber, lands about 20 levels off).
    EXPECT_GE (largestDifference (plate.withY (plate.getY() - 8).withHeight (6)), 20) << "the band runs into the line";
    // Above, a 6-row strip ending 2 px over the plate must show the band. Here the plate is shrunk
    // by 1 px so its antialiased edge does not count.
    EXPECT_LE (largestDifference (plate.reduced (1)), 24);
}

//==============================================================================
namespace
{
    /** musicFrame with a seeded jitter of a few dB on every point, as noise makes it frame by frame. */
    SpectrumFrame jitteredFrame (int seed, float slope)
    {
        auto frame = musicFrame (-40.0f, slope);
        juce::Random random (seed);

        for (int i = 0; i < frame.numPoints; ++i)
        {
            // Uniform jitter of up to 4 dB either way, applied alike to the smoothed and unsloped
            // levels. Peaks get up to 3 dB more.
            const auto jitter = (random.nextFloat() - 0.5f) * 8.0f;
            frame.smoothedDb[i] += jitter;
            frame.unslopedDb[i] += jitter;
            frame.peakDb[i] += jitter + random.nextFloat() * 3.0f;
        }

        return frame;
    }

    /** The view as the editor shows it, opaque, at a size of its own; the frozen label's age
        stays put. */
    struct SizedView : ViewFixture
    {
        SizedView (int width, int height)
        {
            // The clock is held at 0 so the frozen label's age text is the same in every paint.
            view.currentTimeMillis = [] { return (juce::int64) 0; };
            view.setOpaque (true);
            view.setBounds (0, 0, width, height);
        }

        juce::Component& component() { return view; }
    };
}

// A new frame repaints only around the curves: over the old picture, that area gives exactly the
// picture a fresh view paints whole, with peaks, hover readout, a frozen curve and a fractional
// scale.
TEST (SpectrumView, RepaintingTheChangedRegionGivesTheWholePicture)
{
    // Each case sets the size, the scale and which extras are shown.
    struct Case { const char* name; int width, height; float scale; bool peaks, hover, frozen; };

    for (const auto& c : { Case { "plain", 1080, 436, 1.0f, false, false, false },
                           Case { "peaks and hover", 1080, 436, 1.0f, true, true, false },
                           Case { "frozen, scaled", 1080, 436, 1.5f, true, false, true },
                           Case { "small, hover near the right edge", 620, 300, 2.0f, true, true, true } })
    {
        SCOPED_TRACE (c.name);
        // The window hosts a SizedView at the given scale, built by the factory.
        editortest::ReplayedWindow<SizedView> window (c.scale, [c] { return std::make_unique<SizedView> (c.width, c.height); });
        auto& view = window.scene().view;

        window.step ([c] (SizedView& f)
        {
            f.analyser.peakHold = c.peaks;
            f.deliver (jitteredFrame (1, f.analyser.slope.load()));

            if (c.frozen)
            {
                f.analyser.freezeCommand = 1;
                f.tick();
            }

            if (c.hover)
                f.view.mouseMove (mouseEventAt (f.view, { c.width - 30, 120 }));
        });

        // A full paint first, so the later frames repaint over a complete old picture.
        window.window().paintEverything();

        for (int seed = 2; seed < 5; ++seed)
        {
            // regionChangedBy predicts the area the next frame will change, before that frame is
            // delivered. The same seed is delivered below, so the prediction matches.
            const auto region = view.regionChangedBy (jitteredFrame (seed, window.scene().analyser.slope.load()));
            ASSERT_TRUE (region.has_value());
            int area = 0;

            for (const auto& r : *region)
                area += r.getWidth() * r.getHeight();

            // The predicted area must stay under three quarters of the view, or it is not a
            // partial repaint.
            EXPECT_LT (area, c.width * c.height * 3 / 4) << "the whole plot repainted";

            window.step ([seed] (SizedView& f) { f.deliver (jitteredFrame (seed, f.analyser.slope.load())); });
            // Paints the changed region and compares the result with a fresh full paint.
            EXPECT_TRUE (window.paintAndCheck());
        }
    }
}

TEST (SpectrumView, RepaintsEverythingWhenMoreThanTheCurvesChange)
{
    ViewFixture f;
    // Before any frame, nullopt asks for a full repaint.
    EXPECT_FALSE (f.view.regionChangedBy (jitteredFrame (1, 4.5f)).has_value()) << "first frame";
    f.deliver (jitteredFrame (1, 4.5f));
    EXPECT_TRUE (f.view.regionChangedBy (jitteredFrame (2, 4.5f)).has_value());
    // Dropping to -120 dB is loss of signal, which swaps the curve for the waiting text, so
    // everything repaints.
    EXPECT_FALSE (f.view.regionChangedBy (flatFrame (-120.0f)).has_value()) << "the signal goes";

    f.deliver (flatFrame (-120.0f));
    const auto stillWaiting = f.view.regionChangedBy (flatFrame (-119.0f));
    ASSERT_TRUE (stillWaiting.has_value());
    // Silent to silent changes nothing: the region is present but empty.
    EXPECT_TRUE (stillWaiting->isEmpty());

    f.deliver (jitteredFrame (1, 4.5f));
    f.analyser.refGenre = 2;
    f.tick();
    // With a reference shown, a new frame also moves the reference, so the whole view is
    // repainted.
    EXPECT_FALSE (f.view.regionChangedBy (jitteredFrame (2, 4.5f)).has_value()) << "the reference follows the signal";
}

// In the compact layout the view reaches the editor's corner: its texts keep out of the resize
// handle's square, the top frequency's label standing just left of it.
TEST (SpectrumView, TextsKeepOutOfTheResizeHandle)
{
    // The compact editor size; its content area is the view's bounds.
    const auto bounds = TextLayoutTesting::EditorSize { 480, 160 }.content();
    SpectrumView::TextState state;
    state.hasSignal = true;
    state.keepClear = bounds.withTrimmedLeft (bounds.getWidth() - ResizeCorner::size)
                            .withTrimmedTop (bounds.getHeight() - ResizeCorner::size);

    const auto layout = SpectrumView::textLayout (bounds, state);
    const auto top = std::find_if (layout.scale.begin(), layout.scale.end(), [] (const PlacedText& t) { return t.text == "20k"; });
    ASSERT_NE (top, layout.scale.end());
    // The 20k label ends exactly where the clear square begins.
    EXPECT_FLOAT_EQ (top->occupiedBounds().getRight(), (float) state.keepClear.getX());

    // Through the editor: a compact window puts the handle over the view's corner, which then
    // shows no label's ink; a window with a control strip keeps the handle off the view.
    TembraAudioProcessor processor;
    auto editor = editortest::openEditor (processor);
    auto& view = editor->getSpectrumView();
    // The timer is stopped so no frames arrive between resizing and rendering.
    view.stopTimer();
    editor->setSize (480, 160);

    const auto corner = ResizeCorner::coveredArea (view);
    ASSERT_EQ (corner.getWidth(), ResizeCorner::size);
    // The covered square sits in the view's bottom-right corner.
    EXPECT_EQ (corner.getBottomRight(), view.getLocalBounds().getBottomRight());

    const auto image = render (view);
    writePng (image, outputFile ("spectrum-compact-corner.png"));
    EXPECT_EQ (countNear (image, corner, Palette::textMuted, 40), 0);
    // The square just left of the corner must show label ink.
    EXPECT_GT (countNear (image, corner.translated (-ResizeCorner::size, 0), Palette::textMuted, 40), 0) << "the 20k label";

    // At this size the control strip keeps the handle off the view, so nothing is covered.
    editor->setSize (1080, 605);
    EXPECT_TRUE (ResizeCorner::coveredArea (view).isEmpty());
}

// A hidden tab keeps no picture of the window's size; shown again, it paints whole and right.
TEST (SpectrumView, HiddenViewFreesItsPictureAndPaintsAgainWhenShown)
{
    struct OpaqueView : ViewFixture
    {
        OpaqueView() { view.setOpaque (true); }
        juce::Component& component() { return view; }
    };

    editortest::ReplayedWindow<OpaqueView> window (1.5f);
    auto& f = window.scene();
    window.step ([] (auto& s) { s.deliver (jitteredFrame (1, s.analyser.slope.load())); });
    window.paintPending();
    // After a paint the opaque view holds a static picture.
    ASSERT_TRUE (f.view.holdsStaticPicture());

    window.step ([] (auto& s) { s.view.setVisible (false); });
    // Hiding the view drops the picture at once.
    EXPECT_FALSE (f.view.holdsStaticPicture());

    // Hidden, the view still follows the analyser.
    window.step ([] (auto& s)
    {
        s.analyser.minDb = -60.0f;
        s.deliver (jitteredFrame (2, s.analyser.slope.load()));
        // The floor and frame change while hidden, so the next paint must redraw the static
        // picture, not reuse it.
        s.view.setVisible (true);
    });

    EXPECT_TRUE (window.paintAndCheck());
    EXPECT_TRUE (f.view.holdsStaticPicture());
}
