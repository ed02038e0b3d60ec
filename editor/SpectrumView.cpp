/*
 * Draws the analyser's spectrum on a log-frequency, linear-dB plot. A 16 ms timer compares the
 * analyser's settings and latest frame with the ones shown, then repaints either the whole view or
 * only the strips a new frame changes. paint builds a PaintContext from the stored settings and
 * frame and takes the text layout from a cache. It fills a cached layer with the grid and scale
 * labels, then draws the genre reference band, the frozen curve, the live curve, the status line
 * and the hover readout in that order. alignReferenceCurves and slopeOffset turn a
 * GenreReference's energy-relative percentiles into levels on the frame's scale. The timer and
 * paint share the view's settings, frame, reference overlay and frozen curve.
 */
#include "editor/SpectrumView.h"

#include "editor/ResizeCorner.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

// Nominal third-octave centres from 20 Hz to 20 kHz, one per band index of GenreReference's low,
// mid and high arrays.
const float referenceBandCentresHz[SpectrumView::numReferenceBands] {
    20.0f, 25.0f, 31.5f, 40.0f, 50.0f, 63.0f, 80.0f, 100.0f, 125.0f, 160.0f, 200.0f, 250.0f, 315.0f, 400.0f, 500.0f,
    630.0f, 800.0f, 1000.0f, 1250.0f, 1600.0f, 2000.0f, 2500.0f, 3150.0f, 4000.0f, 5000.0f, 6300.0f, 8000.0f,
    10000.0f, 12500.0f, 16000.0f, 20000.0f
};

namespace
{
    // The frequency axis runs logarithmically from this frequency at the plot's left edge to the
    // analyser's top frequency at its right edge.
    constexpr float lowestFrequency = 20.0f;
    // Stands in for the top frequency when the analyser's value is not finite or too close to the
    // lowest frequency.
    constexpr float highestFrequency = 20000.0f;
    // Range values are clamped to plus or minus this many dB before they reach the scale.
    constexpr float displayLimitDb = 1000.0f;
    // The span used when the bottom level is NaN or lies less than minimumSpanDb below the top.
    constexpr float defaultSpanDb = 90.0f;
    constexpr float minimumSpanDb = 1.0f;

    // The displayed reference follows the aligned one by this much per tick, so it settles in
    // about a second instead of jittering with every frame.
    constexpr float referenceFollow = 0.04f;

    // Unlabelled lines between the decades. Any line past the top frequency is skipped.
    constexpr float minorGridFrequencies[] { 30, 40, 60, 70, 80, 90, 300, 400, 600, 700, 800, 900,
                                             3000, 4000, 6000, 7000, 8000, 9000 };
    // Labelled lines, drawn over the minor ones. Each also gets a frequency label below the plot
    // if it fits.
    constexpr float majorGridFrequencies[] { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    // Indexed by MIDI note number modulo 12, so that index 0 is C.
    const char* const noteNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // A named frequency region, labelled centred above the plot between its two edges.
    struct BandLabel { const char* label; float lowHz, highHz; };
    constexpr BandLabel spectrumBandLabels[] { { "SUB", 20, 60 }, { "LOW", 60, 200 }, { "LOW-MID", 200, 500 },
                                               { "MID", 500, 2000 }, { "HI-MID", 2000, 5000 },
                                               { "PRESENCE", 5000, 10000 }, { "AIR", 10000, 20000 } };

    // Outer edges of the third-octave bands at 20 Hz and 12.5 kHz: the genre curves are relative
    // to the total energy over this span, so the signal's total is taken over the same span.
    constexpr double referenceLowEdgeHz = 17.817974362806787;
    constexpr double referenceHighEdgeHz = 14030.775603867163;
    // A band's width in Hz is its centre times this, for example about 231.6 Hz for the 1 kHz
    // band.
    constexpr double thirdOctaveWidth = 0.23156333016903374;  // 2^(1/6) - 2^(-1/6)

    // juce::Colour takes 0xAARRGGBB, so the first byte of each value is its alpha.
    const juce::Colour gridTop { 0xe627272au };
    const juce::Colour gridRow { 0x8c27272au };
    const juce::Colour gridMinor { 0x4027272au };
    const juce::Colour gridMajor { 0xb227272au };
    const juce::Colour frozenColour { 0xb2d4d4d8u };
    const juce::Colour fillTop { 0x5200d4aau };
    const juce::Colour fillBottom { 0x0800d4aau };
    const juce::Colour peakColour { 0x8ca1a1aau };
    const juce::Colour curveGlow { 0x3800f5c8u };
    const juce::Colour referenceFill { 0x12ffffffu };
    const juce::Colour referenceOutline { 0x2effffffu };
    const juce::Colour referenceMedian { 0x47ffffffu };
    const juce::Colour hoverLine { 0xcc71717au };
    const juce::Colour hoverBox { 0xeb141418u };

    // Separates the parts of the status line and the reference line. It is written as UTF-8 bytes.
    const juce::String separator = juce::String::fromUTF8 ("  \xc2\xb7  ");

    // Replaces NaN and infinities with the fallback, so that a broken analyser value cannot reach
    // the text formatting or the scale arithmetic.
    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    /** A whole number as digits; one too large for a 64-bit integer in exponent form. */
    juce::String wholeNumberText (double value)
    {
        const auto rounded = std::round (value);

        // Below 1e15 the rounded value fits a 64-bit integer with room to spare. NaN fails this
        // test and takes the double path.
        if (std::abs (rounded) < 1.0e15)
            return juce::String ((juce::int64) rounded);

        return juce::String (rounded, 0);
    }

    // Insets the plot by 6 px on the left and right and by the given amounts at the top and
    // bottom. Width and height are clamped at zero so that a tiny plot yields an empty area rather
    // than a negative one.
    juce::Rectangle<float> insetForText (juce::Rectangle<float> plot, float top, float bottom)
    {
        return { plot.getX() + 6.0f, plot.getY() + top,
                 std::max (plot.getWidth() - 12.0f, 0.0f), std::max (plot.getHeight() - top - bottom, 0.0f) };
    }

    // Grid rows closer than this would run together into a band on a low plot.
    constexpr float smallestRowGap = 4.0f;

    // A level label's area: labels this far apart never touch.
    constexpr float levelLabelHeight = 12.0f;

    /** Calls the function with every stride-th grid row's index (0 at the top) and level, counting
        rows rather than running a level down, so that the count stays bounded whatever the range. */
    template <typename Function>
    void forEachGridRow (SpectrumView::DisplayRange range, int stride, Function&& function)
    {
        // Each row is step dB below the one above, starting at range.maxDb. With -90 to 0 dB and a
        // 10 dB step, rows 0 to 9 are 0, -10, ..., -90 dB.
        const auto step = SpectrumView::gridStepDb (range);

        // A stride below 1 is treated as 1, and the row index never passes maxGridRows, so the
        // loop ends even for a huge range.
        for (int row = 0; row <= SpectrumView::maxGridRows; row += std::max (stride, 1))
        {
            const auto level = range.maxDb - (float) row * step;

            // The 0.01 dB allowance keeps the bottom row at exactly range.minDb, which float
            // rounding could otherwise push just past the limit.
            if (level < range.minDb - 0.01f)
                break;

            function (row, level);
        }
    }

    // Lines past the top frequency (at low sample rates) would stand in the margin, not the plot.
    bool isInPlot (float x, juce::Rectangle<float> plot) noexcept { return x <= plot.getRight() + 0.5f; }

    // The panel background at 85% opacity, filled behind the status line so that it stays readable
    // over the curves.
    const juce::Colour statusPlateColour = Palette::background.withAlpha (0.85f);

    /** The rows drawn on a plot of this height, and (a multiple of those) the rows labelled. */
    struct RowStrides { int grid = 1, labels = 1; };

    // For example, a 100 px plot showing 90 dB in 10 dB steps puts rows 11.1 px apart. The grid
    // stride is then 1 (the gap exceeds 4 px) and the label stride is 2 (a 12 px label needs two
    // rows).
    RowStrides rowStridesFor (SpectrumView::DisplayRange range, float plotHeight) noexcept
    {
        const auto grid = SpectrumView::gridRowStride (range, plotHeight, smallestRowGap);
        // Every grid-th row spans grid times the height: the labels thin among the drawn rows.
        return { grid, grid * SpectrumView::gridRowStride (range, plotHeight * (float) grid, levelLabelHeight) };
    }

    /** A one-line text shows whole: no ellipsis, its full height inside its area and the view, and
        clear of the resize handle. */
    bool showsWhole (const PlacedText& text, juce::Rectangle<float> view, juce::Rectangle<float> keepClear)
    {
        // Allows for float error, so that a text exactly as wide or tall as its area still counts
        // as fitting.
        constexpr float rounding = 0.01f;
        // The rectangle the text's glyphs actually cover inside its area, as opposed to the whole
        // area.
        const auto ink = text.occupiedBounds();

        return text.naturalWidth() <= text.area.getWidth() + rounding
            && text.font.getHeight() <= text.area.getHeight() + rounding
            && view.contains (ink) && ! ink.intersects (keepClear);
    }

    /** Empties a text that does not show whole or would touch one already placed. */
    void keepIfClear (PlacedText& text, std::vector<juce::Rectangle<float>>& placed, juce::Rectangle<float> view,
                      juce::Rectangle<float> keepClear)
    {
        // An empty text neither blocks later ones nor gets added to placed.
        if (text.text.isEmpty())
            return;

        const auto ink = text.occupiedBounds();
        // Only texts already kept are in placed, so an earlier text takes priority over a later
        // one it overlaps.
        const auto touches = std::any_of (placed.begin(), placed.end(), [&ink] (const auto& r) { return r.intersects (ink); });

        if (touches || ! showsWhole (text, view, keepClear))
        {
            text = {};
            return;
        }

        // Later texts passed to this function now have to keep clear of this one's ink.
        placed.push_back (ink);
    }
}

//==============================================================================
float slopeOffset (float frequency, float slopeDbPerOctave) noexcept
{
    // A zero slope returns exactly 0 without evaluating log2, even for a frequency of zero or NaN.
    if (juce::exactlyEqual (slopeDbPerOctave, 0.0f))
        return 0.0f;

    // The tilt pivots at 1 kHz. At 4.5 dB/oct, 4 kHz gets +9 dB and 250 Hz gets -9 dB.
    return std::log2 (frequency / 1000.0f) * slopeDbPerOctave;
}

// Converts a genre's band levels, given relative to the total energy, into per-bin levels on the
// frame's scale. The result is the frame's own energy plus the genre's relative level, minus the
// number of FFT bins in each band.
SpectrumView::ReferenceOverlay alignReferenceCurves (const GenreReference& genre, const float* pointHz,
                                                     const float* levelsDb, int numPoints, double binHz)
{
    // Returned untouched when the frame cannot be measured, so a band is valid only if it is
    // marked below.
    SpectrumView::ReferenceOverlay overlay;

    // Two points are needed to find the point spacing, and a bin width that is zero, negative or
    // NaN would make the bin counts meaningless.
    if (numPoints < 2 || ! (binHz > 0.0) || ! std::isfinite (binHz))
        return overlay;

    // The points are evenly spaced in log frequency (see pointFrequency), so the first two points
    // give the spacing of all of them.
    const auto spacingOctaves = std::log2 ((double) pointHz[1] / (double) pointHz[0]);
    // Each point stands for a band of f times this width, centred on it in log frequency. This is
    // the same form as thirdOctaveWidth with the points' own spacing.
    const auto bandwidthFactor = std::exp2 (spacingOctaves / 2.0) - std::exp2 (-spacingOctaves / 2.0);

    double totalEnergy = 0.0;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto f = (double) pointHz[i];

        // Each point's per-bin power is multiplied by the number of bins its band covers. Only
        // finite levels within the reference bands' span count towards the total.
        if (f >= referenceLowEdgeHz && f <= referenceHighEdgeHz && std::isfinite (levelsDb[i]))
            totalEnergy += std::pow (10.0, (double) levelsDb[i] / 10.0) * f * bandwidthFactor / binHz;
    }

    // Rejects a total below -80 dB, as well as NaN, which the negated comparison also catches. The
    // overlay then stays empty and nothing is drawn.
    if (! (totalEnergy >= 1.0e-8) || ! std::isfinite (totalEnergy))
        return overlay;

    const auto energyDb = 10.0 * std::log10 (totalEnergy);

    for (int k = 0; k < SpectrumView::numReferenceBands; ++k)
    {
        // Centres are filled in even for bands without a value, but valid stays false for those.
        overlay.centreHz[k] = referenceBandCentresHz[k];

        if (std::isnan (genre.low[k]) || std::isnan (genre.mid[k]) || std::isnan (genre.high[k]))
            continue;

        // log10 of the number of bins in band k. With 48 kHz and an FFT of 8192 the bins are about
        // 5.86 Hz wide, so the 1 kHz band holds about 39.5 bins, or 16 dB.
        const auto binsInBand = std::log10 ((double) referenceBandCentresHz[k] * thirdOctaveWidth / binHz);
        // For example, with 20 dB of total energy and a band at -10 dB relative, a 16 dB bin count
        // gives -6 dB per bin.
        const auto offset = energyDb - 10.0 * binsInBand;
        overlay.low[k] = (float) (genre.low[k] + offset);
        overlay.mid[k] = (float) (genre.mid[k] + offset);
        overlay.high[k] = (float) (genre.high[k] + offset);
        overlay.valid[k] = true;
    }

    return overlay;
}

//==============================================================================
SpectrumView::SpectrumView (SpectrumAnalyser* analyserToShow)
    : analyser (analyserToShow)
{
    // Every method here dereferences analyser without a check.
    jassert (analyser != nullptr);
    // Reading the settings before the first tick means that tick compares against real values and
    // does not count a spurious change.
    settings = readSettings();
    // About 60 ticks a second. Each tick polls the analyser and repaints only when something
    // differs.
    startTimer (16);
}

SpectrumView::~SpectrumView()
{
    stopTimer();
}

void SpectrumView::timerCallback()
{
    auto repaintAll = false;

    // Any change of range, frequency, slope, smoothing, rate, FFT size, genre or peak hold moves
    // the whole picture.
    if (const auto live = readSettings(); ! live.sameAs (settings))
    {
        settings = live;
        repaintAll = true;
    }

    juce::RectangleList<int> region;
    // Each take call stands before the || so that it runs on every tick. Each one consumes or
    // updates state, and short-circuiting would skip them.
    repaintAll = takeFrame (region) || repaintAll;
    repaintAll = takeFreezeRequest() || repaintAll;
    repaintAll = takeFrozenAge() || repaintAll;
    repaintAll = followReference() || repaintAll;

    // The region is used only when nothing asked for a whole repaint.
    if (repaintAll)
        repaint();
    else
        for (const auto& area : region)
            repaint (area);
}

// The previous frame stays in place until a new one differs from it: an unchanged frame (a silent
// input) then costs no repaint. True when the whole view must be painted again; otherwise the
// region collects what the new frame changes.
bool SpectrumView::takeFrame (juce::RectangleList<int>& region)
{
    SpectrumFrame incoming;

    // Returns with no repaint when there is no new frame or the new frame matches the shown one
    // bit for bit.
    if (! analyser->readLatestFrame (incoming) || (hasFrame && ! frameDiffersFrom (incoming)))
        return false;

    // Must run before frame is replaced, because the region covers both the old and the new
    // curves.
    const auto changed = regionChangedBy (incoming);

    if (changed.has_value())
        region.add (*changed);

    frame = incoming;
    hasFrame = true;
    // A frame whose changes could not be confined to a region asks for a whole repaint. An empty
    // region (silence before and after) asks for none.
    return ! changed.has_value();
}

bool SpectrumView::takeFreezeRequest()
{
    // exchange(0) consumes the command, so each request is handled on exactly one tick. A freeze
    // request that arrives before any frame is dropped.
    const auto request = analyser->freezeCommand.exchange (0);

    if (request == 1 && hasFrame)
    {
        // The unsloped levels are stored, so the frozen curve takes on whatever slope is later in
        // effect.
        std::copy (std::begin (frame.unslopedDb), std::end (frame.unslopedDb), std::begin (frozenCurve));
        frozenCount = juce::jlimit (0, SpectrumFrame::maxPoints, frame.numPoints);
        frozenTimeMs = currentTimeMillis();
        // Drops the cached dashed outline so that drawFrozenCurve builds it from the new curve.
        frozenOutline.reset();
        return true;
    }

    if (request == 2 && frozenCount > 0)
    {
        frozenCount = 0;
        return true;
    }

    return false;
}

// The frozen label counts whole seconds: it changes once a second.
bool SpectrumView::takeFrozenAge()
{
    // Zero while nothing is frozen, so clearing the freeze also resets the age shown.
    const auto seconds = frozenCount > 0 ? (currentTimeMillis() - frozenTimeMs) / 1000 : 0;

    if (seconds == frozenSeconds)
        return false;

    frozenSeconds = seconds;
    return true;
}

// The displayed reference moves a step towards the one aligned with the shown frame on each tick
// while a signal is shown, and stops when it has settled.
bool SpectrumView::followReference()
{
    const auto context = makePaintContext();

    // Setting lastGenre to -1 makes the next reference shown jump to its place rather than ease
    // in.
    if (settings.genre < 0 || context.numPoints < 2)
    {
        lastGenre = -1;
        return false;
    }

    // Without a signal the reference keeps its last position, and the frame cannot align it.
    if (! hasSignal (context))
        return false;

    float pointHz[SpectrumFrame::maxPoints];

    for (int i = 0; i < context.numPoints; ++i)
        pointHz[i] = pointFrequency (i, context.numPoints, context.maxFrequency);

    // readSettings only stores a genre inside the table, and the check above excludes a negative
    // one, so the index is in range.
    const auto& entry = genreReferences[(size_t) settings.genre];
    // The FFT bin width in Hz. The max guards against a zero or negative FFT size.
    const auto binHz = settings.sampleRate / (double) std::max (settings.fftSize, 1);
    return updateReference (settings.genre, alignReferenceCurves (entry, pointHz, frame.unslopedDb, context.numPoints, binHz));
}

std::optional<juce::RectangleList<int>> SpectrumView::regionChangedBy (const SpectrumFrame& next) const
{
    const auto context = makePaintContext();
    const auto& plot = context.plot;
    const auto n = context.numPoints;

    // These cases fall back to a whole repaint. With a genre shown the reference and the
    // out-of-band marks follow the frame across the whole plot.
    if (! hasFrame || next.numPoints != frame.numPoints || n < 2 || plot.isEmpty() || settings.genre >= 0)
        return std::nullopt;

    // The waiting text and the other plot texts swap when the signal appears or disappears, so any
    // change there needs a whole repaint.
    const auto signalBefore = hasSignal (frame, context);

    if (signalBefore != hasSignal (next, context))
        return std::nullopt;

    juce::RectangleList<int> region;

    if (! signalBefore)
        return region;  // the waiting text stays

    // A stroke reaches past its points by half its width, a mitred peak joint by up to three
    // widths, antialiasing by a pixel more; the hover dot is 3 px round.
    constexpr int reach = 6;

    // A few strips, each as tall as the curves' travel in it: a clip of many rectangles costs the
    // renderer more per filled path than the pixels it spares. Together they span the whole plot:
    // the renderer clamps a path's edges into the clip's last column, so a clip ending inside the
    // plot would shade that column differently from a whole paint.
    constexpr int numStrips = 4;
    // The columns the curves can touch, widened by reach on both sides and split into numStrips
    // equal strips by rounding up. A span of 612 px gives strips of 153 px.
    const auto left = (int) std::floor (plot.getX()) - reach;
    const auto right = (int) std::ceil (plot.getRight()) + reach;
    const auto stripWidth = (right - left + numStrips - 1) / numStrips;
    const auto withPeaks = settings.peakHold;
    // n is at least 2 here, so the division is by at least 1.
    const auto pointSpacing = plot.getWidth() / (float) (n - 1);
    const auto top = getLocalBounds().getY(), bottom = getLocalBounds().getBottom();
    std::array<juce::Range<int>, numStrips> rows;

    for (int strip = 0; strip < numStrips; ++strip)
    {
        // The curves' segments that can touch the strip's columns.
        const auto x = left + strip * stripWidth;
        // The points whose segments can reach into the strip's columns, widened by reach and
        // clamped to the frame.
        const auto first = juce::jlimit (0, n - 1, (int) std::floor (((float) (x - reach) - plot.getX()) / pointSpacing));
        const auto last = juce::jlimit (0, n - 1, (int) std::ceil (((float) (x + stripWidth + reach) - plot.getX()) / pointSpacing));
        // highest tracks the smallest y (the top of the drawing) and lowest the largest y,
        // starting from the opposite extremes.
        auto highest = std::numeric_limits<float>::max(), lowest = std::numeric_limits<float>::lowest();

        const auto include = [&] (float db)
        {
            const auto y = dbToY (db, plot, context.range);
            highest = std::min (highest, y);
            lowest = std::max (lowest, y);
        };

        for (int i = first; i <= last; ++i)
        {
            // Both the old and the new levels count, so the strip covers the curve being erased as
            // well as the one being drawn.
            include (frame.smoothedDb[i]);
            include (next.smoothedDb[i]);

            if (withPeaks)
            {
                include (frame.peakDb[i]);
                include (next.peakDb[i]);
            }
        }

        // The strip's vertical extent, padded by reach for stroke width, joints and the hover dot.
        rows[(size_t) strip] = { (int) std::floor (highest) - reach, (int) std::ceil (lowest) + reach };
    }

    // Each strip also takes the rows of the strips right of it, so that every row of the clip starts
    // at the plot's left. The renderer blends the first pixel of a run of partly covered pixels a
    // step apart from the same pixel inside the run: a clip starting inside the plot would shade
    // its first column a step off wherever the frozen curve or the status plate crosses it.
    auto rowsFromHere = rows.back();

    // Walks right to left, so that rowsFromHere holds the union of this strip's rows with the rows
    // of every strip to its right.
    for (auto strip = numStrips; --strip >= 0;)
    {
        rowsFromHere = rowsFromHere.getUnionWith (rows[(size_t) strip]);
        const auto x = left + strip * stripWidth;
        // Clamped to the view, so that padding cannot reach rows outside the component.
        const auto y1 = std::max (top, rowsFromHere.getStart());
        const auto y2 = std::min (bottom, rowsFromHere.getEnd());

        // A strip with no rows left, or one that starts past right, adds nothing.
        if (x < right && y2 > y1)
            region.add ({ x, y1, std::min (stripWidth, right - x), y2 - y1 });
    }

    // The hover readout's level and box width follow the frame.
    if (plot.getX() <= hoverX && hoverX <= plot.getRight())
        region.add (getLocalBounds().withY ((int) plot.getY()).withHeight (28));

    return region;
}

bool SpectrumView::frameDiffersFrom (const SpectrumFrame& other) const noexcept
{
    // The clamp keeps memcmp within the arrays, even for a corrupt point count.
    const auto n = (size_t) juce::jlimit (0, SpectrumFrame::maxPoints, other.numPoints);
    const auto bytes = n * sizeof (float);

    // memcmp compares bits, so a NaN matches an identical NaN, while -0 and +0 count as different.
    return other.numPoints != frame.numPoints
        || std::memcmp (other.smoothedDb, frame.smoothedDb, bytes) != 0
        || std::memcmp (other.peakDb, frame.peakDb, bytes) != 0
        || std::memcmp (other.unslopedDb, frame.unslopedDb, bytes) != 0;
}

namespace
{
    // exactlyEqual alone would never match two NaNs, and a NaN setting would then count as changed
    // on every tick.
    bool sameValue (float a, float b) noexcept { return juce::exactlyEqual (a, b) || (std::isnan (a) && std::isnan (b)); }
    bool sameValue (double a, double b) noexcept { return juce::exactlyEqual (a, b) || (std::isnan (a) && std::isnan (b)); }
}

bool SpectrumView::Settings::sameAs (const Settings& other) const noexcept
{
    // NaN compares as itself: a broken saved value does not repaint the view on every tick.
    return sameValue (range.minDb, other.range.minDb) && sameValue (range.maxDb, other.range.maxDb)
        && sameValue (maxFrequency, other.maxFrequency) && sameValue (slope, other.slope)
        && sameValue (smoothing, other.smoothing) && sameValue (sampleRate, other.sampleRate)
        && fftSize == other.fftSize && genre == other.genre && peakHold == other.peakHold;
}

SpectrumView::Settings SpectrumView::readSettings() const
{
    Settings live;
    // The range is sanitised here, so every use of settings.range has a span of at least 1 dB and
    // the dB-to-pixel mapping never divides by zero.
    live.range = sanitiseRange (analyser->minDb.load(), analyser->maxDb.load());
    live.maxFrequency = safeMaxFrequency (analyser->getMaxFrequency());
    live.slope = finiteOr (analyser->slope.load(), 0.0f);
    live.smoothing = analyser->smoothing.load();
    live.sampleRate = analyser->getSampleRate();
    live.fftSize = analyser->getFftSize();
    live.peakHold = analyser->peakHold.load();

    // An index outside the reference table leaves genre at its Settings default.
    if (const auto genre = analyser->refGenre.load(); juce::isPositiveAndBelow (genre, (int) genreReferences.size()))
        live.genre = genre;

    return live;
}

void SpectrumView::setHoverX (float x)
{
    // Skips the repaint when the mouse moves within the same x position.
    if (juce::exactlyEqual (x, hoverX))
        return;

    hoverX = x;
    repaint();
}

void SpectrumView::mouseMove (const juce::MouseEvent& event)
{
    setHoverX ((float) event.getPosition().x);
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    // -1 lies left of any plot, so drawHoverReadout draws nothing.
    setHoverX (-1.0f);
}

void SpectrumView::resized()
{
    // The plot and the resize handle's area both depend on the size, so the whole view is painted
    // again.
    updateKeepClear();
    repaint();
}

// The resize handle's square follows the view's place in the editor, not only its size.
void SpectrumView::moved()
{
    updateKeepClear();
}

void SpectrumView::parentHierarchyChanged()
{
    updateKeepClear();
}

void SpectrumView::updateKeepClear()
{
    // The part of this view that the editor's resize handle covers, in local coordinates. Texts
    // must keep clear of it.
    const auto covered = ResizeCorner::coveredArea (*this);

    // Repaints only when the covered area changes, because moved and parentHierarchyChanged call
    // this often.
    if (covered == keepClear)
        return;

    keepClear = covered;
    repaint();
}

// A hidden tab keeps no window-sized picture; the first paint after showing draws it again.
void SpectrumView::visibilityChanged()
{
    if (isVisible())
        return;

    // Drops the cached static layer and the dashed frozen outline. Clearing the layout forces
    // currentTextLayout to lay the texts out again on the next paint.
    staticLayer.release();
    frozenOutline.reset();
    laidOutTexts = {};
    laidOutBounds = {};
}

//==============================================================================
SpectrumView::DisplayRange SpectrumView::sanitiseRange (float minDb, float maxDb) noexcept
{
    // A NaN top becomes 0 dB, and any other top is clamped to plus or minus displayLimitDb.
    const auto top = std::isnan (maxDb) ? 0.0f : juce::jlimit (-displayLimitDb, displayLimitDb, maxDb);
    auto bottom = std::isnan (minDb) ? top - defaultSpanDb : juce::jlimit (-displayLimitDb, displayLimitDb, minDb);

    // A bottom above the top, or less than 1 dB below it, is replaced by top - 90 dB. For example,
    // -10 with a top of -9.5 becomes -99.5. The bottom can then fall below -displayLimitDb.
    if (bottom > top - minimumSpanDb)
        bottom = top - defaultSpanDb;

    return { bottom, top };
}

float SpectrumView::gridStepDb (DisplayRange range) noexcept
{
    const auto span = range.maxDb - range.minDb;
    // Spans above 100 dB start with 20 dB steps. The step then doubles until at most maxGridRows
    // steps fit the span.
    auto step = span > 100.0f ? 20.0f : 10.0f;

    while (span / step > (float) maxGridRows)
        step *= 2.0f;

    return step;
}

float SpectrumView::dbToY (float db, juce::Rectangle<float> plot, DisplayRange range) noexcept
{
    // NaN levels sit on the plot's bottom edge, and levels outside the range are pinned to its
    // edges.
    const auto level = std::isnan (db) ? range.minDb : juce::jlimit (range.minDb, range.maxDb, db);
    return plot.getBottom() - (level - range.minDb) / (range.maxDb - range.minDb) * plot.getHeight();
}

float SpectrumView::safeMaxFrequency (float maxFrequency) noexcept
{
    // The top must exceed 20.2 Hz so that the log ratio in frequencyToX and pointFrequency stays
    // clearly above zero.
    return std::isfinite (maxFrequency) && maxFrequency > lowestFrequency * 1.01f ? maxFrequency : highestFrequency;
}

float SpectrumView::frequencyToX (float frequency, juce::Rectangle<float> plot, float maxFrequency) noexcept
{
    // Frequencies below 1 Hz, and non-finite ones, are treated as 1 Hz, which lands left of the
    // plot.
    const auto f = std::isfinite (frequency) ? std::max (frequency, 1.0f) : 1.0f;
    // Linear in log frequency: with a top of 20 kHz, 632 Hz sits at the middle, because 632/20 is
    // the square root of 1000.
    return plot.getX() + std::log (f / lowestFrequency) / std::log (safeMaxFrequency (maxFrequency) / lowestFrequency) * plot.getWidth();
}

float SpectrumView::pointToX (int index, int numPoints, juce::Rectangle<float> plot) noexcept
{
    // Points are spread evenly across the plot. The max keeps a single point at the left edge
    // instead of dividing by zero.
    return plot.getX() + (float) index * plot.getWidth() / (float) std::max (numPoints - 1, 1);
}

float SpectrumView::pointFrequency (int index, int numPoints, float maxFrequency) noexcept
{
    const auto t = (float) index / (float) std::max (numPoints - 1, 1);
    // The inverse of frequencyToX at point i, so pointToX and frequencyToX of the same point
    // agree.
    return lowestFrequency * std::pow (safeMaxFrequency (maxFrequency) / lowestFrequency, t);
}

juce::Rectangle<float> SpectrumView::plotBoundsFor (juce::Rectangle<int> localBounds) noexcept
{
    auto plot = localBounds.toFloat();
    // The margins hold the level labels (x 0 to 28), the band labels (y 2 to 14) and the frequency
    // labels below the plot.
    plot.removeFromLeft (34.0f);
    plot.removeFromRight (8.0f);
    plot.removeFromTop (16.0f);
    plot.removeFromBottom (18.0f);
    return plot;
}

juce::String SpectrumView::formatFrequency (float frequency)
{
    if (frequency >= 1000.0f)
    {
        const auto kilohertz = frequency / 1000.0f;
        // Within 10 Hz of a whole kHz the label drops the decimals: 2000 gives "2k" and 12500
        // gives "12.5k". NaN fails the test above and shows "0".
        const auto isWhole = std::abs (kilohertz - std::round (kilohertz)) <= 0.01f;
        return (isWhole ? wholeNumberText (kilohertz) : juce::String ((double) kilohertz, 1)) + "k";
    }

    return wholeNumberText (finiteOr (frequency, 0.0f));
}

juce::String SpectrumView::noteNameForFrequency (float frequency)
{
    if (! (frequency > 0.0f) || ! std::isfinite (frequency))
        return {};

    // Standard MIDI numbering with A 440 Hz as note 69. The result rounds to the nearest semitone.
    const auto midiNote = (int) std::round (12.0 * std::log2 ((double) frequency / 440.0) + 69.0);
    // A positive remainder even for notes below MIDI 0, which are frequencies under about 8 Hz.
    const auto noteIndex = ((midiNote % 12) + 12) % 12;
    // 440 Hz gives note 69, index 9 and octave 69/12 - 1 = 4, so "A4".
    return juce::String (noteNames[noteIndex]) + juce::String (midiNote / 12 - 1);
}

juce::String SpectrumView::statusLine (float smoothingOctaves, float slopeDbPerOctave, double sampleRate, int fftSize)
{
    juce::String text;

    // Smoothing is given in octaves and shown as a fraction: 0.333 gives "1/3 oct".
    if (smoothingOctaves > 0.0f && std::isfinite (smoothingOctaves))
        text << "1/" << wholeNumberText (1.0 / (double) smoothingOctaves) << " oct";
    else
        text << "no smoothing";

    // A slope is shown only when it is nonzero and finite, without a decimal when it is whole.
    if (! juce::exactlyEqual (slopeDbPerOctave, 0.0f) && std::isfinite (slopeDbPerOctave))
    {
        const auto isWhole = juce::exactlyEqual (slopeDbPerOctave, std::round (slopeDbPerOctave));
        text << separator << "slope " << (isWhole ? wholeNumberText (slopeDbPerOctave) : juce::String ((double) slopeDbPerOctave, 1))
             << " dB/oct";
    }

    // The FFT bin width: 48000 / 8192 shows as "5.9 Hz".
    text << separator << "res " << juce::String (sampleRate / (double) std::max (fftSize, 1), 1) << " Hz";
    return text;
}

juce::String SpectrumView::hoverText (float frequency, float levelDb, float minDb, std::optional<float> frozenDeltaDb)
{
    juce::String text;

    if (frequency >= 1000.0f)
        text << juce::String ((double) frequency / 1000.0, 2) << " kHz";
    else
        text << wholeNumberText (finiteOr (frequency, 0.0f)) << " Hz";

    text << "   " << noteNameForFrequency (frequency) << "   ";

    // A level at or below the range's bottom would sit on the plot's edge, so it is named instead
    // of given a number.
    if (levelDb > minDb)
        text << juce::String ((double) levelDb, 1) << " dB";
    else
        text << "below range";

    // The live level's difference from the frozen curve at the same point, with a plus sign for
    // zero or above.
    if (frozenDeltaDb.has_value())
    {
        const auto delta = *frozenDeltaDb;
        text << "   " << juce::String::fromUTF8 ("\xce\x94 ") << (delta >= 0.0f ? "+" : "")
             << juce::String ((double) delta, 1) << " dB";
    }

    return text;
}

bool SpectrumView::interpolateReference (float frequency, const float (&curve)[numReferenceBands], float& result) const noexcept
{
    // Uses the first pair of adjacent valid bands that brackets the frequency. A frequency outside
    // them, or next to a band without a value, gives false and leaves result unchanged.
    for (int j = 0; j < numReferenceBands - 1; ++j)
    {
        const auto lowCentre = reference.centreHz[j];
        const auto highCentre = reference.centreHz[j + 1];

        if (! reference.valid[j] || ! reference.valid[j + 1] || ! (lowCentre <= frequency && frequency <= highCentre))
            continue;

        // Interpolates linearly in log frequency, the same scale the plot uses between band
        // centres.
        const auto t = std::log (frequency / lowCentre) / std::log (highCentre / lowCentre);
        result = curve[j] + t * (curve[j + 1] - curve[j]);
        return true;
    }

    return false;
}

//==============================================================================
SpectrumView::PaintContext SpectrumView::makePaintContext() const
{
    PaintContext context;
    context.plot = getPlotBounds();
    context.range = settings.range;
    context.maxFrequency = settings.maxFrequency;
    context.slope = settings.slope;
    // Clamped so that a corrupt count cannot index past the frame's arrays.
    context.numPoints = juce::jlimit (0, SpectrumFrame::maxPoints, frame.numPoints);
    return context;
}

int SpectrumView::gridRowStride (DisplayRange range, float plotHeight, float minimumGap) noexcept
{
    // The pixel distance between adjacent grid rows on a plot of this height.
    const auto rowGap = gridStepDb (range) / (range.maxDb - range.minDb) * plotHeight;

    // A zero or NaN gap gives a stride past maxGridRows, so forEachGridRow visits row 0 only.
    if (! (rowGap > 0.0f))
        return maxGridRows + 1;  // the top row only

    // The small allowance keeps a gap that is exactly wide enough from counting as too narrow.
    const auto stride = std::ceil (minimumGap / rowGap - 1.0e-4f);
    return juce::jlimit (1, maxGridRows + 1, (int) stride);
}

SpectrumView::TextLayout SpectrumView::textLayout (juce::Rectangle<int> localBounds, const TextState& state)
{
    TextLayout layout;
    const auto plot = plotBoundsFor (localBounds);
    const auto view = localBounds.toFloat();
    const auto keepClear = state.keepClear.toFloat();
    const auto labelFont = monoFont (9.0f);

    // Level labels sit at every labels-th grid row, right-aligned in the 28 px left margin and
    // centred on their row.
    forEachGridRow (state.range, rowStridesFor (state.range, plot.getHeight()).labels, [&] (int, float level)
    {
        const auto y = juce::roundToInt (dbToY (level, plot, state.range));
        PlacedText label { juce::String (juce::roundToInt (level)), labelFont, Palette::textMuted,
                           juce::Rectangle<int> (0, y - 6, 28, 12).toFloat(), juce::Justification::centredRight };

        // A label that would be cut off, leave the view or touch the resize handle is left out
        // rather than shifted.
        if (showsWhole (label, view, keepClear))
            layout.scale.push_back (std::move (label));
    });

    std::optional<juce::Rectangle<float>> previousFrequencyLabel;

    for (const auto f : majorGridFrequencies)
    {
        const auto x = frequencyToX (f, plot, state.maxFrequency);

        if (! isInPlot (x, plot))
            continue;

        const auto labelTop = plot.getBottom() + 3.0f;
        // A label is centred on its line when its right half fits in the view, and otherwise ends
        // at the line.
        const auto fitsCentred = x + 20.0f <= (float) localBounds.getRight();
        PlacedText label { formatFrequency (f), labelFont, Palette::textMuted,
                           { fitsCentred ? x - 20.0f : x - 40.0f, labelTop, 40.0f, 12.0f },
                           fitsCentred ? juce::Justification::centred : juce::Justification::centredRight };

        // Under the resize handle the label ends where the handle begins, as near its line as it can.
        if (label.occupiedBounds().intersects (keepClear))
        {
            label.area = { keepClear.getX() - 40.0f, labelTop, 40.0f, 12.0f };
            label.justification = juce::Justification::centredRight;
        }

        const auto ink = label.occupiedBounds();

        // Only the last kept label is checked, because labels go left to right in ascending
        // frequency.
        if (! showsWhole (label, view, keepClear) || (previousFrequencyLabel.has_value() && previousFrequencyLabel->intersects (ink)))
            continue;

        previousFrequencyLabel = ink;
        layout.scale.push_back (std::move (label));
    }

    const auto bandFont = monoFont (8.5f);

    for (const auto& band : spectrumBandLabels)
    {
        const auto x1 = frequencyToX (band.lowHz, plot, state.maxFrequency);
        // The band's right edge stops at the plot's edge when the top frequency cuts the band
        // short.
        const auto x2 = std::min (frequencyToX (band.highHz, plot, state.maxFrequency), plot.getRight());
        PlacedText label { band.label, bandFont, Palette::textFaint, { x1, 2.0f, x2 - x1, 12.0f }, juce::Justification::centred };

        // Bands narrower than 24 px get no label.
        if (x2 - x1 >= 24.0f && showsWhole (label, view, keepClear))
            layout.scale.push_back (std::move (label));
    }

    // The texts inside the plot, in the order they give way: a later one that would touch an
    // earlier one is left out.
    std::vector<juce::Rectangle<float>> placed;

    // Without a signal only the waiting text is laid out in the plot, and the other texts stay
    // empty.
    if (! state.hasSignal)
    {
        layout.waiting = { "Waiting for signal...", uiFont (13.0f), Palette::textMuted, plot, juce::Justification::centred };
        keepIfClear (layout.waiting, placed, view, keepClear);
        return layout;
    }

    // The reference line sits at the top left, and the frozen label 16 px down, below it. The
    // status line sits at the bottom right.
    layout.reference = { state.reference, labelFont, Palette::textMuted, insetForText (plot, 4.0f, 4.0f), juce::Justification::topLeft };
    layout.frozen = { state.frozen, labelFont, frozenColour, insetForText (plot, 16.0f, 16.0f), juce::Justification::topLeft };
    layout.status = { state.status, labelFont, Palette::textFaint, insetForText (plot, 4.0f, 4.0f), juce::Justification::bottomRight };

    // The order gives priority: reference, then frozen, then status, each dropped if it touches
    // one kept before it.
    for (auto* text : { &layout.reference, &layout.frozen, &layout.status })
        keepIfClear (*text, placed, view, keepClear);

    // The plate is the status text's ink widened by 4 px on each side and 2 px above and below,
    // and only a kept status gets one.
    if (layout.status.text.isNotEmpty())
        layout.statusPlate = layout.status.occupiedBounds().expanded (4.0f, 2.0f);

    return layout;
}

SpectrumView::TextState SpectrumView::textState (const PaintContext& context) const
{
    TextState state;
    state.range = context.range;
    state.maxFrequency = context.maxFrequency;
    state.hasSignal = hasSignal (context);
    state.keepClear = keepClear;

    // No signal leaves the reference, frozen and status texts empty.
    if (! state.hasSignal)
        return state;

    if (settings.genre >= 0)
    {
        const auto& entry = genreReferences[(size_t) settings.genre];
        state.reference = "REF " + juce::String (entry.displayName) + separator + juce::String (entry.referenceCount)
                        + juce::String::fromUTF8 (" references  \xc2\xb7  p10\xe2\x80\x93p90");
    }

    // The same test as drawFrozenCurve: a frozen curve from another resolution is neither drawn
    // nor labelled.
    if (frozenCount == context.numPoints)
        state.frozen = "FROZEN " + juce::String (frozenSeconds) + "s ago";

    state.status = statusLine (settings.smoothing, context.slope, settings.sampleRate, settings.fftSize);
    return state;
}

const SpectrumView::TextLayout& SpectrumView::currentTextLayout (const PaintContext& context)
{
    const auto state = textState (context);
    // Every field that changes the laid-out texts, compared as one tuple.
    const auto tie = [] (const TextState& t) { return std::tie (t.range.minDb, t.range.maxDb, t.maxFrequency, t.hasSignal,
                                                                t.reference, t.frozen, t.status, t.keepClear); };
    // The static layer holds the grid and the scale labels, which move only with the range, the
    // top frequency or the resize handle's area.
    const auto scaleMoved = ! juce::exactlyEqual (state.range.minDb, laidOutState.range.minDb)
                         || ! juce::exactlyEqual (state.range.maxDb, laidOutState.range.maxDb)
                         || ! juce::exactlyEqual (state.maxFrequency, laidOutState.maxFrequency)
                         || state.keepClear != laidOutState.keepClear;

    if (scaleMoved || getLocalBounds() != laidOutBounds)
        staticLayer.invalidate();

    // An empty scale, as visibilityChanged leaves it, also forces a new layout.
    if (tie (state) != tie (laidOutState) || getLocalBounds() != laidOutBounds || laidOutTexts.scale.empty())
    {
        laidOutTexts = textLayout (getLocalBounds(), state);
        laidOutState = state;
        laidOutBounds = getLocalBounds();
    }

    return laidOutTexts;
}

void SpectrumView::paint (juce::Graphics& g)
{
    const auto context = makePaintContext();

    // A plot too small to draw gets only the background.
    if (context.plot.isEmpty())
    {
        if (isOpaque())
            g.fillAll (Palette::contentBackground);

        return;
    }

    const auto& texts = currentTextLayout (context);

    // The callback draws the background, the grid and the scale labels into the layer whenever
    // currentTextLayout has invalidated it.
    staticLayer.paint (g, getWidth(), getHeight(), isOpaque(), [this, &context, &texts] (juce::Graphics& layer)
    {
        if (isOpaque())
            layer.fillAll (Palette::contentBackground);

        drawGrid (layer, context);

        for (const auto& text : texts.scale)
            text.draw (layer);
    });

    // Silence shows only the grid and the waiting text.
    if (! hasSignal (context))
    {
        texts.waiting.draw (g);
        return;
    }

    // Drawn from back to front: reference band, frozen curve, live curve, then status line and
    // hover readout on top.
    drawGenreReference (g, context, texts.reference);
    drawFrozenCurve (g, context, texts.frozen);
    drawSpectrum (g, context);
    drawStatusLine (g, texts);
    drawHoverReadout (g, context);
}

void SpectrumView::drawGrid (juce::Graphics& g, const PaintContext& context) const
{
    const auto& plot = context.plot;

    forEachGridRow (context.range, rowStridesFor (context.range, plot.getHeight()).grid, [&] (int row, float level)
    {
        // The top row gets a stronger colour than the rows below it.
        g.setColour (row == 0 ? gridTop : gridRow);
        g.drawHorizontalLine (juce::roundToInt (dbToY (level, plot, context.range)), plot.getX(), plot.getRight());
    });

    g.setColour (gridMinor);

    for (const auto f : minorGridFrequencies)
        if (const auto x = frequencyToX (f, plot, context.maxFrequency); isInPlot (x, plot))
            g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());

    g.setColour (gridMajor);

    for (const auto f : majorGridFrequencies)
        if (const auto x = frequencyToX (f, plot, context.maxFrequency); isInPlot (x, plot))
            g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());
}

bool SpectrumView::hasSignal (const PaintContext& context) const noexcept
{
    return hasFrame && hasSignal (frame, context);
}

bool SpectrumView::hasSignal (const SpectrumFrame& shown, const PaintContext& context) noexcept
{
    if (context.numPoints < 2)
        return false;

    // A signal means some point stands more than 3 dB above the range's bottom.
    const auto threshold = context.range.minDb + 3.0f;
    return std::any_of (shown.smoothedDb, shown.smoothedDb + context.numPoints,
                        [threshold] (float level) { return level > threshold; });
}

//==============================================================================
bool SpectrumView::updateReference (int genre, const ReferenceOverlay& fresh)
{
    // Kept before lastGenre changes, so that a genre switch is detected below.
    const auto previousGenre = lastGenre;
    // A copy for comparison, to report whether this tick moved anything.
    const auto before = reference;
    lastGenre = genre;

    for (int i = 0; i < numReferenceBands; ++i)
    {
        // A band without a value in the fresh overlay is dropped at once rather than faded out.
        if (! fresh.valid[i])
        {
            reference.valid[i] = false;
            continue;
        }

        // Eases only within the same genre and for a band already shown. A 10 dB gap shrinks to 10
        // × 0.96^60 ≈ 0.86 dB after 60 ticks, about a second.
        const auto follow = genre == previousGenre && reference.valid[i] ? referenceFollow : 1.0f;
        reference.centreHz[i] = fresh.centreHz[i];
        reference.low[i] += follow * (fresh.low[i] - reference.low[i]);
        reference.mid[i] += follow * (fresh.mid[i] - reference.mid[i]);
        reference.high[i] += follow * (fresh.high[i] - reference.high[i]);
        reference.valid[i] = true;
    }

    // Still settling: the next tick repaints even when the frame stays the same.
    const auto same = [] (const auto& a, const auto& b) { return std::equal (std::begin (a), std::end (a), std::begin (b)); };
    // True while any value still moves, so the timer repaints until the reference settles.
    return ! (same (before.low, reference.low) && same (before.mid, reference.mid) && same (before.high, reference.high)
                        && same (before.centreHz, reference.centreHz) && same (before.valid, reference.valid));
}

void SpectrumView::drawGenreReference (juce::Graphics& g, const PaintContext& context, const PlacedText& label) const
{
    if (settings.genre < 0 || context.numPoints < 2)
        return;

    juce::Path band, median;
    juce::Array<juce::Point<float>> lowPoints;

    for (int i = 0; i < numReferenceBands; ++i)
    {
        const auto centre = reference.centreHz[i];

        // Skips bands without a value and bands past the top frequency, which would lie outside
        // the plot.
        if (! reference.valid[i] || centre < lowestFrequency || centre > context.maxFrequency)
            continue;

        // The reference levels are unsloped like the frame's, so the display slope is added here
        // just as it is to the curve.
        const auto tilt = slopeOffset (centre, context.slope);
        const auto x = frequencyToX (centre, context.plot, context.maxFrequency);
        const juce::Point<float> high { x, dbToY (reference.high[i] + tilt, context.plot, context.range) };
        const juce::Point<float> mid { x, dbToY (reference.mid[i] + tilt, context.plot, context.range) };

        // The first drawn band starts both paths, which need not be band 0.
        if (lowPoints.isEmpty())
        {
            band.startNewSubPath (high);
            median.startNewSubPath (mid);
        }
        else
        {
            band.lineTo (high);
            median.lineTo (mid);
        }

        lowPoints.add ({ x, dbToY (reference.low[i] + tilt, context.plot, context.range) });
    }

    // One point would give no area to fill and no line to dash.
    if (lowPoints.size() < 2)
        return;

    // Walking the low points backwards closes an outline that runs along the 90th percentile and
    // back along the 10th.
    for (int i = lowPoints.size(); --i >= 0;)
        band.lineTo (lowPoints.getReference (i));

    band.closeSubPath();

    g.setColour (referenceFill);
    g.fillPath (band);
    g.setColour (referenceOutline);
    g.strokePath (band, juce::PathStrokeType (1.0f));

    juce::Path dashedMedian;
    const float dashes[] { 3.0f, 4.0f };
    // A 1 px median dashed 3 px on, 4 px off, filled as an outline path.
    juce::PathStrokeType (1.0f).createDashedStroke (dashedMedian, median, dashes, 2);
    g.setColour (referenceMedian);
    g.fillPath (dashedMedian);

    drawOutOfBandMarks (g, context);
    label.draw (g);
}

// The marks go into one path, filled at once, as long as they touch no pixel column of the one
// before: then the result is the pixels that a line each gives (drawLine adds the same segment to
// a path of its own), only cheaper. Marks closer than that (a narrow window) are filled one by one.
void SpectrumView::drawOutOfBandMarks (juce::Graphics& g, const PaintContext& context) const
{
    // Amber at alpha 0x8c marks where the signal leaves the reference band.
    g.setColour (Palette::maskingAmber.withAlpha ((juce::uint8) 0x8c));

    // Columns are counted in physical pixels, so that the overlap test holds on scaled displays.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    juce::Path marks;
    auto lastColumn = std::numeric_limits<int>::min();

    const auto addMark = [&] (float x, float y1, float y2)
    {
        // The first physical column the 1 px mark at x touches.
        const auto firstColumn = (int) std::floor ((x - 0.5f) * scale);

        // A mark touching the last column of the previous one would merge with it in one path, so
        // the marks gathered so far are filled first.
        if (firstColumn <= lastColumn && ! marks.isEmpty())
        {
            g.fillPath (marks);
            marks.clear();
        }

        marks.addLineSegment ({ x, y1, x, y2 }, 1.0f);
        lastColumn = (int) std::floor ((x + 0.5f) * scale);
    };

    // Every second point carries a mark, which halves the number of mark lines.
    for (int i = 0; i < context.numPoints; i += 2)
    {
        const auto f = pointFrequency (i, context.numPoints, context.maxFrequency);
        float high = 0.0f, low = 0.0f;

        // Where the reference has no value on either side, no mark is drawn.
        if (! interpolateReference (f, reference.high, high) || ! interpolateReference (f, reference.low, low))
            continue;

        // The unsloped level is compared with the unsloped reference, and the tilt is added only
        // to place the mark.
        const auto level = frame.unslopedDb[i];
        const auto tilt = slopeOffset (f, context.slope);
        const auto x = pointToX (i, context.numPoints, context.plot);

        // A level above the 90th percentile gets a line from that percentile up to the level, and
        // one below the 10th a line down to it.
        if (level > high)
            addMark (x, dbToY (high + tilt, context.plot, context.range), dbToY (level + tilt, context.plot, context.range));
        else if (level < low)
            addMark (x, dbToY (low + tilt, context.plot, context.range), dbToY (level + tilt, context.plot, context.range));
    }

    if (! marks.isEmpty())
        g.fillPath (marks);
}

void SpectrumView::drawFrozenCurve (juce::Graphics& g, const PaintContext& context, const PlacedText& label)
{
    const auto n = context.numPoints;

    // A frozen curve from a different point count, for example after a resolution change, is not
    // drawn.
    if (frozenCount != n)
        return;

    // The dashes are laid out again only when the curve or the scale under it changes.
    const auto& c = frozenOutlineContext;
    // The cached dashes are reused only if the plot, the point count, the range, the top frequency
    // and the slope all match the ones they were built with.
    const auto sameScale = frozenOutline.has_value() && c.plot == context.plot && c.numPoints == n
                        && juce::exactlyEqual (c.range.minDb, context.range.minDb)
                        && juce::exactlyEqual (c.range.maxDb, context.range.maxDb)
                        && juce::exactlyEqual (c.maxFrequency, context.maxFrequency)
                        && juce::exactlyEqual (c.slope, context.slope);

    if (! sameScale)
    {
        juce::Path curve;

        for (int i = 0; i < n; ++i)
        {
            const auto f = pointFrequency (i, n, context.maxFrequency);
            // The stored unsloped level plus the current slope, so that the frozen curve tilts
            // along with the live one.
            const juce::Point<float> p { pointToX (i, n, context.plot),
                                         dbToY (frozenCurve[i] + slopeOffset (f, context.slope), context.plot, context.range) };

            if (i == 0)
                curve.startNewSubPath (p);
            else
                curve.lineTo (p);
        }

        juce::Path dashed;
        const float dashes[] { 2.0f, 3.0f };
        // 1.3 px dashes, 2 px on and 3 px off, with mitred joins and butt ends.
        juce::PathStrokeType (1.3f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createDashedStroke (dashed, curve, dashes, 2);

        frozenOutline = std::move (dashed);
        // Remembers the scale that the dashes were built on.
        frozenOutlineContext = context;
    }

    g.setColour (frozenColour);
    g.fillPath (*frozenOutline);
    label.draw (g);
}

void SpectrumView::drawSpectrum (juce::Graphics& g, const PaintContext& context) const
{
    const auto& plot = context.plot;
    const auto n = context.numPoints;

    // The clip keeps the thick curve strokes inside the plot, and it is restored when this
    // function returns.
    const juce::Graphics::ScopedSaveState savedClip (g);
    g.reduceClipRegion (plot.toNearestInt());

    juce::Path curve, peaks;

    for (int i = 0; i < n; ++i)
    {
        const auto x = pointToX (i, n, plot);
        const juce::Point<float> level { x, dbToY (frame.smoothedDb[i], plot, context.range) };
        const juce::Point<float> peak { x, dbToY (frame.peakDb[i], plot, context.range) };

        if (i == 0)
        {
            curve.startNewSubPath (level);
            peaks.startNewSubPath (peak);
        }
        else
        {
            curve.lineTo (level);
            peaks.lineTo (peak);
        }
    }

    juce::Path fill;
    // The fill runs from the bottom-left corner along the curve and back along the bottom edge.
    fill.startNewSubPath (pointToX (0, n, plot), plot.getBottom());

    for (int i = 0; i < n; ++i)
        fill.lineTo (pointToX (i, n, plot), dbToY (frame.smoothedDb[i], plot, context.range));

    fill.lineTo (plot.getRight(), plot.getBottom());
    fill.closeSubPath();

    g.setGradientFill (juce::ColourGradient::vertical (fillTop, plot.getY(), fillBottom, plot.getBottom()));
    g.fillPath (fill);

    // The peak line is drawn only with peak hold on, under the live curve.
    if (settings.peakHold)
    {
        g.setColour (peakColour);
        g.strokePath (peaks, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    // A faint 4 px stroke under the 1.5 px curve gives it a glow.
    g.setColour (curveGlow);
    g.strokePath (curve, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (Palette::accentBright);
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

void SpectrumView::drawStatusLine (juce::Graphics& g, const TextLayout& texts)
{
    g.setColour (statusPlateColour);
    g.fillRoundedRectangle (texts.statusPlate, 3.0f);
    texts.status.draw (g);
}

void SpectrumView::drawHoverReadout (juce::Graphics& g, const PaintContext& context) const
{
    const auto& plot = context.plot;
    const auto n = context.numPoints;

    // The readout appears only while the mouse is over the plot's columns.
    if (! (plot.getX() <= hoverX && hoverX <= plot.getRight()))
        return;

    // The nearest point to the mouse: on a 600 px plot with 512 points, 300 px in gives
    // round(300/600 × 511) = 256.
    const auto k = juce::jlimit (0, n - 1, juce::roundToInt ((hoverX - plot.getX()) / plot.getWidth() * (float) (n - 1)));
    const auto f = pointFrequency (k, n, context.maxFrequency);
    const auto level = frame.smoothedDb[k];
    const auto x = pointToX (k, n, plot);
    const auto y = dbToY (level, plot, context.range);

    // Filled as a path: the renderer fills a plain rectangle's part-covered column one colour step
    // apart in a clip one pixel tall, which a partial repaint's clip can be.
    juce::Path line;
    line.addRectangle ((float) juce::roundToInt (x), plot.getY(), 1.0f, plot.getHeight());
    g.setColour (hoverLine);
    g.fillPath (line);
    g.setColour (Palette::accentBright);
    g.fillEllipse (x - 3.0f, y - 3.0f, 6.0f, 6.0f);

    std::optional<float> delta;

    // The difference appears only while a frozen curve of the same resolution is shown.
    if (frozenCount == n)
        delta = frame.unslopedDb[k] - frozenCurve[k];

    const auto text = hoverText (f, level, context.range.minDb, delta);
    const auto font = monoFont (11.0f);
    const auto placed = hoverBoxBounds (x, (float) juce::GlyphArrangement::getStringWidthInt (font, text), plot);

    // With no room for the box, only the line and the dot show.
    if (! placed.has_value())
        return;

    const auto box = *placed;
    g.setColour (hoverBox);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (Palette::border);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setFont (font);
    g.setColour (Palette::textBright);
    g.drawText (text, box, juce::Justification::centred, true);
}

std::optional<juce::Rectangle<float>> SpectrumView::hoverBoxBounds (float lineX, float textWidth, juce::Rectangle<float> plot) noexcept
{
    // The box is the text's width plus 8 px of padding on each side.
    const auto width = textWidth + 16.0f;
    constexpr float top = 6.0f, height = 20.0f, gap = 10.0f;

    // A plot too narrow or too low for the box gets no box.
    if (width > plot.getWidth() || plot.getY() + top + height > plot.getBottom())
        return std::nullopt;

    // The box sits 10 px right of the line, or 10 px left of it when it would cross the plot's
    // right edge. A line at 600 with a 100 px box and a right edge at 634 puts the box at 490.
    const auto beside = lineX + gap + width > plot.getRight() ? lineX - gap - width : lineX + gap;
    // The box is also clamped to the plot's left and right edges.
    return juce::Rectangle<float> { juce::jlimit (plot.getX(), plot.getRight() - width, beside), plot.getY() + top, width, height };
}
