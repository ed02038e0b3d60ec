#include "editor/ScopeView.h"

#include "editor/Palette.h"
#include "editor/ResizeCorner.h"
#include "editor/VantorLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

namespace
{
    constexpr float headerBandHeight = 40.0f;
    constexpr float shortHeaderHeight = 24.0f;   // the status headline's 20 px and a 2 px margin
    constexpr int shortHeaderBelowHeight = 100;  // under it a 40 px header would leave the plot less than 60 px
    constexpr float statusWidth = 200.0f;
    constexpr int verticalDivisions = 8;
    constexpr int horizontalDivisions = 6;
    constexpr double fallbackSampleRate = 44100.0;  // what the capture holds before it is prepared

    const juce::Colour gridColour = Palette::border.withAlpha (0.35f);
    const juce::Colour triggerLineColour = Palette::accentDeep.withAlpha (0.55f);

    constexpr float amplitudeLevels[] { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };

    juce::PathStrokeType strokeOf (float thickness)
    {
        return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    }

    constexpr float traceThickness = 1.5f;
    constexpr float glowThickness = 4.0f;

    /** The straight lines between the visible samples, as buildTracePath places them. */
    struct TraceLine
    {
        const float* samples;
        int firstSample, numVisible;
        juce::Rectangle<float> plot;

        float x (int i) const noexcept
        {
            return plot.getX() + (float) i / (float) std::max (numVisible - 1, 1) * plot.getWidth();
        }

        float y (int i) const noexcept { return ScopeView::amplitudeToY (samples[firstSample + i], plot); }
    };

    /** How far beyond a column a segment of the given slope (rows per column-width unit) still
        counts for it. A column span is only as wide as the column, while a stroke of a steep line
        is as wide as its thickness: reaching out gives each column about the ink the stroke would
        put there (none for flat lines, half the missing width for vertical ones). */
    float horizontalReach (float slope, float columnWidth, float thickness) noexcept
    {
        const auto widest = std::max (0.0f, (thickness - columnWidth) * 0.5f);

        if (slope <= 0.0f)
            return 0.0f;

        const auto reach = (thickness * std::sqrt (1.0f + slope * slope) - thickness - slope * columnWidth) / (2.0f * slope);
        return juce::jlimit (0.0f, widest, reach);
    }

    using ColumnSpan = ScopeView::ColumnSpan;

    /** The heights that the line through the samples reaches in each column of the plot (a
        segment also counts for the columns within its reach), widened by half the thickness. */
    ScopeView::ColumnSpans columnSpans (const TraceLine& line, int numColumns, float columnWidth, float thickness)
    {
        ScopeView::ColumnSpans spans ((size_t) numColumns);
        const auto& plot = line.plot;
        const auto left = [&] (int column) { return plot.getX() + (float) column * columnWidth; };
        const auto columnsPerUnit = 1.0f / columnWidth;
        auto x0 = line.x (0), y0 = line.y (0);

        for (int k = 0; k < line.numVisible - 1; ++k)
        {
            const auto x1 = line.x (k + 1), y1 = line.y (k + 1);
            const auto slope = (y1 - y0) / (x1 - x0);
            const auto reach = horizontalReach (std::abs (slope), columnWidth, thickness);

            // The columns whose span, reached out on both sides, meets this segment; a segment
            // ending on a column edge counts for both columns, which joins them.
            const auto firstColumn = std::max (0, (int) std::ceil ((x0 - reach - plot.getX()) * columnsPerUnit) - 1);
            const auto lastColumn = std::min (numColumns - 1, (int) std::floor ((x1 + reach - plot.getX()) * columnsPerUnit));

            for (int column = firstColumn; column <= lastColumn; ++column)
            {
                const auto from = std::max (x0, left (column) - reach);
                const auto to = std::min (x1, std::min (left (column + 1), plot.getRight()) + reach);

                if (from > to)
                    continue;

                const auto yFrom = y0 + slope * (from - x0), yTo = y0 + slope * (to - x0);
                auto& span = spans[(size_t) column];
                span.top = std::min ({ span.top, yFrom, yTo });
                span.bottom = std::max ({ span.bottom, yFrom, yTo });
            }

            x0 = x1;
            y0 = y1;
        }

        for (auto& span : spans)
        {
            jassert (span.top <= span.bottom);  // the segments run across every column
            span.top -= thickness * 0.5f;
            span.bottom += thickness * 0.5f;
        }

        return spans;
    }

    /** The share of columns where a span end zigzags: it turns by more than the given number of
        rows one way and, in the next column, the other way. A clean waveform bends by a fraction
        of a row per column, and one whose period spans a dozen columns or more turns the same way
        for several columns at a time; a square wave zigzags only at its edges, noise in most
        columns. */
    float shareOfColumnsZigzagging (const ScopeView::ColumnSpans& spans, float rows, float rowHeight)
    {
        if (spans.size() < 4)
            return 0.0f;

        const auto limit = rows * rowHeight;
        const auto turn = [&] (size_t column, float ColumnSpan::* end)
        {
            return spans[column - 1].*end - 2.0f * spans[column].*end + spans[column + 1].*end;
        };
        const auto zigzags = [&] (size_t column, float ColumnSpan::* end)
        {
            const auto here = turn (column, end), next = turn (column + 1, end);
            return (here > limit && next < -limit) || (here < -limit && next > limit);
        };
        int zigzagging = 0;

        for (size_t column = 1; column + 2 < spans.size(); ++column)
            if (zigzags (column, &ColumnSpan::top) || zigzags (column, &ColumnSpan::bottom))
                ++zigzagging;

        return (float) zigzagging / (float) (spans.size() - 3);
    }
}

//==============================================================================
ScopeView::ScopeView (ScopeCapture* captureToShow)
    : capture (captureToShow)
{
    jassert (capture != nullptr);
    resetPersistence();
    shownSampleRate = displaySampleRate (capture->getSampleRate());
    shownLabels = liveLabels (shownSampleRate);
    startTimer (16);
}

ScopeView::~ScopeView()
{
    stopTimer();
}

void ScopeView::resetPersistence() noexcept
{
    for (auto& frame : persistenceFrames)
        frame = ScopeFrame();
}

void ScopeView::setTimeWindow (float fraction)
{
    timeWindow = std::isnan (fraction) ? 1.0f : juce::jlimit (minTimeWindow, 1.0f, fraction);
    shownLabels.msPerDivision = msPerDivision (visibleSamples (timeWindow), shownSampleRate);
    repaintAll();
}

void ScopeView::setPersistenceEnabled (bool shouldBeEnabled)
{
    persistenceEnabled = shouldBeEnabled;
    repaintAll();
}

void ScopeView::resized()
{
    updateCoveredCorner();
}

void ScopeView::moved()
{
    // The editor may move the view to or from its corner without changing its size.
    updateCoveredCorner();
}

void ScopeView::parentHierarchyChanged()
{
    // Placed into an editor after its size was set, the view may now reach the resize handle.
    updateCoveredCorner();
}

void ScopeView::updateCoveredCorner()
{
    const auto covered = ResizeCorner::coveredArea (*this);

    if (covered != coveredCorner)
    {
        coveredCorner = covered;
        repaintAll();
    }
}

// The traces' rows as this whole repaint draws them: the next frame then repaints only its own
// rows and these, not the whole view again.
void ScopeView::repaintAll()
{
    requestedBounds = getLocalBounds();
    requestedTraceRows = drawnTraceRows();
    repaint();
}

// The old traces' rows and the new ones': the rest of the picture stays as it is.
void ScopeView::repaintTraces()
{
    if (! isVisible() || requestedBounds != getLocalBounds())
    {
        // Hidden, nothing is drawn (shown again, the whole view is); resized, all of it is
        // repainted anyway.
        repaintAll();
        return;
    }

    const auto rows = drawnTraceRows();
    repaint (rows.getUnion (requestedTraceRows));
    requestedTraceRows = rows;
}

void ScopeView::timerCallback()
{
    ScopeFrame incoming;
    auto tracesChange = false;

    if (capture->readLatestFrame (incoming))
    {
        tracesChange = ! hasFrame || takingChangesPicture (incoming);
        hasFrame = true;
        std::move (persistenceFrames.begin() + 1, persistenceFrames.end(), persistenceFrames.begin());
        persistenceFrames.back() = incoming;
        persistenceCount = std::min (persistenceCount + 1, historyLength);
    }

    shownSampleRate = displaySampleRate (capture->getSampleRate());

    if (const auto live = liveLabels (shownSampleRate); tieOf (live) != tieOf (shownLabels))
    {
        shownLabels = live;
        repaintAll();
    }
    else if (tracesChange)
    {
        repaintTraces();
    }
}

int ScopeView::drawnFrameCount() const noexcept
{
    return persistenceEnabled && persistenceCount > 1 ? persistenceCount : 1;
}

namespace
{
    bool sameFrame (const ScopeFrame& a, const ScopeFrame& b) noexcept
    {
        return a.stereo == b.stereo && std::memcmp (a.left, b.left, sizeof (a.left)) == 0
            && (! a.stereo || std::memcmp (a.right, b.right, sizeof (a.right)) == 0);
    }
}

/** Whether the history, once the frame is taken, draws differently: the frames drawn move one
    slot older and the new one comes last, so the picture stays only when it equals the newest
    and each drawn frame equals the next one. */
bool ScopeView::takingChangesPicture (const ScopeFrame& incoming) const noexcept
{
    const auto countNow = drawnFrameCount();
    const auto countNext = persistenceEnabled && std::min (persistenceCount + 1, historyLength) > 1
                             ? std::min (persistenceCount + 1, historyLength) : 1;

    if (countNow != countNext || ! sameFrame (incoming, persistenceFrames.back()))
        return true;

    for (int slot = historyLength - countNow; slot < historyLength - 1; ++slot)
        if (! sameFrame (persistenceFrames[(size_t) slot], persistenceFrames[(size_t) slot + 1]))
            return true;

    return false;
}


juce::Rectangle<int> ScopeView::drawnTraceRows() const noexcept
{
    if (! hasFrame)
        return {};

    const auto numVisible = visibleSamples (timeWindow);
    const auto first = firstVisibleSample (numVisible);
    auto lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();

    const auto include = [&] (const float* samples)
    {
        for (int i = first; i < first + numVisible; ++i)
        {
            const auto a = std::isnan (samples[i]) ? 0.0f : samples[i];  // drawn on the centre line
            lowest = std::min (lowest, a);
            highest = std::max (highest, a);
        }
    };

    const auto count = drawnFrameCount();

    for (int slot = historyLength - count; slot < historyLength; ++slot)
    {
        const auto& frame = persistenceFrames[(size_t) slot];
        include (frame.left);

        if (frame.stereo)
            include (frame.right);
    }

    return traceRows (lowest, highest, getLocalBounds());
}

//==============================================================================
ScopeView::Geometry ScopeView::geometryFor (juce::Rectangle<int> localBounds) noexcept
{
    const auto bounds = localBounds.toFloat();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    const auto isShort = hasShortHeader (localBounds);
    const auto margin = isShort ? 2.0f : 4.0f;

    Geometry geometry;
    geometry.headerHeight = std::min (h, isShort ? shortHeaderHeight : headerBandHeight);
    geometry.plot = { 0.0f, geometry.headerHeight, w, h - geometry.headerHeight };

    const auto statusSpan = std::min (w, statusWidth);
    geometry.statusBox = { w - statusSpan + 6.0f, margin,
                           std::max (statusSpan - 12.0f, 0.0f), std::max (geometry.headerHeight - 2.0f * margin, 0.0f) };
    return geometry;
}

bool ScopeView::hasShortHeader (juce::Rectangle<int> localBounds) noexcept
{
    return localBounds.getHeight() < shortHeaderBelowHeight;
}

float ScopeView::amplitudeToY (float amplitude, juce::Rectangle<float> plot) noexcept
{
    // A NaN sample from the input would put NaN into the path, which the rasteriser cannot handle.
    const auto a = std::isnan (amplitude) ? 0.0f : juce::jlimit (-1.0f, 1.0f, amplitude);
    return plot.getCentreY() - plot.getHeight() * 0.5f * a;
}

int ScopeView::visibleSamples (float window) noexcept
{
    return std::max ((int) (window * (float) frameLength), minVisibleSamples);
}

int ScopeView::firstVisibleSample (int numVisible) noexcept
{
    return (frameLength - numVisible) / 2;
}

float ScopeView::displaySampleRate (double sampleRate) noexcept
{
    return (float) (std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : fallbackSampleRate);
}

float ScopeView::msPerDivision (int numVisible, float sampleRate) noexcept
{
    return (float) numVisible / sampleRate * 1000.0f * (1.0f / (float) verticalDivisions);
}

juce::String ScopeView::statusHeadline (bool triggerOn, bool lastFrameTriggered)
{
    if (! triggerOn)
        return "FREE-RUN";

    return lastFrameTriggered ? "LOCKED" : "NO TRIGGER";
}

juce::String ScopeView::statusDetail (bool triggerOn, bool lastFrameTriggered)
{
    if (! triggerOn)
        return "TRIGGER - OFF";

    return lastFrameTriggered ? "TRIGGER - RISING EDGE" : "TRIGGER - LEVEL NOT REACHED";
}

juce::Rectangle<int> ScopeView::traceRows (float lowestAmplitude, float highestAmplitude, juce::Rectangle<int> localBounds) noexcept
{
    // A mitred corner reaches up to three thicknesses past its point; then half the stroke and a
    // row of anti-aliasing.
    constexpr float reach = 3.0f * glowThickness + glowThickness * 0.5f + 1.0f;

    const auto plot = geometryFor (localBounds).plot;
    const auto top = amplitudeToY (highestAmplitude, plot) - reach;
    const auto bottom = amplitudeToY (lowestAmplitude, plot) + reach;
    const auto rows = juce::Range<float> (top, bottom).getIntersectionWith ({ (float) localBounds.getY(), (float) localBounds.getBottom() });

    return { localBounds.getX(), (int) std::floor (rows.getStart()),
             localBounds.getWidth(), (int) std::ceil (rows.getEnd()) - (int) std::floor (rows.getStart()) };
}

juce::Path ScopeView::buildTracePath (const float* samples, int firstSample, int numVisible, juce::Rectangle<float> plot)
{
    juce::Path path;
    path.preallocateSpace (numVisible * 3 + 1);
    const auto lastIndex = (float) std::max (numVisible - 1, 1);

    for (int i = 0; i < numVisible; ++i)
    {
        const auto x = plot.getX() + (float) i / lastIndex * plot.getWidth();
        const auto y = amplitudeToY (samples[firstSample + i], plot);

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }

    return path;
}

bool ScopeView::drawsAsEnvelope (int numVisible, float plotWidth, float columnWidth) noexcept
{
    constexpr float widestSpacing = 2.0f;  // columns between samples; beyond it the outline's corners would show
    return (float) (numVisible - 1) * columnWidth * widestSpacing >= plotWidth;
}

ScopeView::ColumnSpans ScopeView::traceSpans (const float* samples, int firstSample, int numVisible, juce::Rectangle<float> plot,
                                              float columnWidth, float thickness)
{
    const auto numColumns = (int) std::ceil (plot.getWidth() / columnWidth);

    if (numColumns <= 0 || numVisible < 2)
        return {};

    return columnSpans ({ samples, firstSample, numVisible, plot }, numColumns, columnWidth, thickness);
}

juce::Path ScopeView::buildTraceEnvelope (const ColumnSpans& spans, juce::Rectangle<float> plot, float columnWidth)
{
    juce::Path path;
    const auto numColumns = (int) spans.size();

    if (numColumns == 0)
        return path;

    const auto left = [&] (int column) { return plot.getX() + (float) column * columnWidth; };
    const auto right = [&] (int column) { return std::min (left (column + 1), plot.getRight()); };

    // The outline runs through the spans' ends at the middle of each column, the top edge left to
    // right and the bottom edge back: a slope then gets smooth anti-aliased edges rather than one
    // step a column, and two neighbouring spans share the join between them, so the outline never
    // pinches thinner than the thickness. A column that reaches beyond both its neighbours (the
    // tip of a peak, a noise spike) keeps its end level across its whole width, as a stroke's
    // tip would be, instead of narrowing to a point.
    const auto centre = [&] (int column) { return (left (column) + right (column)) * 0.5f; };
    const auto lastColumn = numColumns - 1;
    const auto topAt = [&] (int column) { return spans[(size_t) juce::jlimit (0, lastColumn, column)].top; };
    const auto bottomAt = [&] (int column) { return spans[(size_t) juce::jlimit (0, lastColumn, column)].bottom; };

    // The outline's corners: the top edge left to right, the bottom edge also left to right
    // (drawn right to left).
    std::vector<juce::Point<float>> topEdge, bottomEdge;
    topEdge.reserve ((size_t) numColumns * 2 + 2);
    bottomEdge.reserve ((size_t) numColumns * 2 + 2);
    topEdge.emplace_back (left (0), topAt (0));
    bottomEdge.emplace_back (left (0), bottomAt (0));

    for (int column = 0; column < numColumns; ++column)
    {
        const auto top = topAt (column);

        if (top <= topAt (column - 1) && top <= topAt (column + 1))
        {
            topEdge.emplace_back (left (column), top);
            topEdge.emplace_back (right (column), top);
        }
        else
        {
            topEdge.emplace_back (centre (column), top);
        }

        const auto bottom = bottomAt (column);

        if (bottom >= bottomAt (column - 1) && bottom >= bottomAt (column + 1))
        {
            bottomEdge.emplace_back (left (column), bottom);
            bottomEdge.emplace_back (right (column), bottom);
        }
        else
        {
            bottomEdge.emplace_back (centre (column), bottom);
        }
    }

    topEdge.emplace_back (right (lastColumn), topAt (lastColumn));
    bottomEdge.emplace_back (right (lastColumn), bottomAt (lastColumn));

    // The same edges as one closed outline would give, each with its own ends and direction, but
    // in order from left to right: the renderer sorts each row's crossings, which costs far less
    // when they come nearly sorted (a noisy trace crosses a row hundreds of times).
    path.preallocateSpace (numColumns * 18 + 32);
    path.startNewSubPath (bottomEdge.front());
    path.lineTo (topEdge.front());
    size_t nextTop = 0, nextBottom = 0;
    auto atTopEdge = true;

    while (nextTop + 1 < topEdge.size() || nextBottom + 1 < bottomEdge.size())
    {
        const auto takeTop = nextBottom + 1 >= bottomEdge.size()
                          || (nextTop + 1 < topEdge.size() && topEdge[nextTop].x <= bottomEdge[nextBottom].x);

        if (takeTop)
        {
            if (! atTopEdge)
                path.startNewSubPath (topEdge[nextTop]);

            path.lineTo (topEdge[++nextTop]);
            atTopEdge = true;
        }
        else
        {
            path.startNewSubPath (bottomEdge[nextBottom + 1]);
            path.lineTo (bottomEdge[nextBottom]);
            ++nextBottom;
            atTopEdge = false;
        }
    }

    if (! atTopEdge)
        path.startNewSubPath (topEdge.back());

    path.lineTo (bottomEdge.back());
    return path;
}

bool ScopeView::isNoisy (const ColumnSpans& traceSpans, float columnWidth)
{
    // Zigzags of a few rows in a quarter of the columns or more hide the slopes' anti-aliasing.
    constexpr float zigzagRows = 4.0f;
    constexpr float noisyShare = 0.25f;
    return shareOfColumnsZigzagging (traceSpans, zigzagRows, columnWidth) > noisyShare;
}

namespace
{
    /** One column of a filled trace in rows of physical pixels. A steep line leaves a column
        slantwise, so a stroke covers the rows where it leaves only in part, over about as many
        rows as the line climbs in one column: an end next to a column that reaches further
        fades over that many rows (at most a few), centred on the end. The tip of a spike, which
        a stroke narrows towards its point, fades over half its drop to the nearer neighbour (at
        most a couple of rows, so that it reaches barely beyond the sample). A flat end covers
        its row by the fraction that the span reaches. */
    struct ColumnInk
    {
        float top = 0.0f, bottom = 0.0f;          // where the ink ends, fades included
        float topFade = 0.0f, bottomFade = 0.0f;  // rows over which each end goes from none to full

        /** The rows the column covers whole: from firstSolid up to, not including, endSolid. */
        int firstSolid() const noexcept { return (int) std::ceil (top + topFade); }
        int endSolid() const noexcept { return (int) std::floor (bottom - bottomFade); }
        bool fades() const noexcept { return topFade > 0.0f || bottomFade > 0.0f; }
    };

    // Beyond a few rows a slope's edge reads as soft anyway.
    constexpr float longestFadeRows = 4.0f;
    constexpr int fadeSteps = 3;

    /** The rows over which a column end fades, from where it stands between its neighbours'
        ends; outwards is -1 for top ends, +1 for bottom ends. An end no more than a row from its
        neighbours stays sharp. */
    float fadeRows (float end, float before, float after, float outwards) noexcept
    {
        const auto beyondBefore = (before - end) * outwards, beyondAfter = (after - end) * outwards;

        if (const auto climb = std::max (beyondBefore, beyondAfter); climb > 0.0f)
            return climb <= 1.0f ? 0.0f : std::min (climb, longestFadeRows);

        const auto drop = std::min (-beyondBefore, -beyondAfter);
        return drop <= 1.0f ? 0.0f : std::min (drop, longestFadeRows) * 0.5f;
    }

    /** The column's ink, with its ends faded or (for the faint glow, where fades would not show
        for what they cost) as sharp as the span's fractional ends. */
    ColumnInk columnInk (const ScopeView::ColumnSpans& spans, int column, float rowsPerUnit, bool withFades) noexcept
    {
        const auto last = (int) spans.size() - 1;
        const auto& here = spans[(size_t) column];
        const auto& before = spans[(size_t) std::max (column - 1, 0)];
        const auto& after = spans[(size_t) std::min (column + 1, last)];

        const auto top = here.top * rowsPerUnit, bottom = here.bottom * rowsPerUnit;
        const auto topFade = withFades ? fadeRows (top, before.top * rowsPerUnit, after.top * rowsPerUnit, -1.0f) : 0.0f;
        const auto bottomFade = withFades ? fadeRows (bottom, before.bottom * rowsPerUnit, after.bottom * rowsPerUnit, 1.0f) : 0.0f;

        // Centred on the span's ends, the fades keep about the ink the span has.
        ColumnInk ink;
        ink.top = top - topFade * 0.5f;
        ink.bottom = bottom + bottomFade * 0.5f;
        ink.topFade = topFade;
        ink.bottomFade = bottomFade;
        return ink;
    }

    /** Fills the column's ink between x0 and x1 in the colour, leaving out the rows from skipFrom
        up to skipTo. */
    void fillColumn (juce::Graphics& g, float x0, float x1, float rowHeight, const ColumnInk& ink, juce::Colour colour,
                     int skipFrom, int skipTo)
    {
        if (! ink.fades())
        {
            // The renderer covers a rectangle's fractional end rows by their fraction itself.
            const auto area = juce::Rectangle<float>::leftTopRightBottom (x0, ink.top * rowHeight, x1, ink.bottom * rowHeight);

            if (skipFrom < skipTo)
            {
                g.fillRect (area.withBottom (std::max (area.getY(), (float) skipFrom * rowHeight)));
                g.fillRect (area.withTop (std::min (area.getBottom(), (float) skipTo * rowHeight)));
            }
            else
            {
                g.fillRect (area);
            }

            return;
        }

        jassert (skipFrom >= skipTo);  // only the glow leaves rows out, and its ends do not fade

        // Fades that would overlap in a short span meet in its middle instead.
        const auto length = ink.bottom - ink.top;
        const auto shrink = std::min (1.0f, length / (ink.topFade + ink.bottomFade));
        const auto topFade = ink.topFade * shrink, bottomFade = ink.bottomFade * shrink;

        // Each fade in a few bands of rising strength: a fill a row would cost several times the
        // rest of the trace, and bands a row or two long read as the same soft edge. The bands
        // meet on row edges: two partial covers in one row would blend to less than either.
        const auto band = [&] (float from, float to, float alpha)
        {
            if (to <= from)
                return;

            g.setColour (colour.withMultipliedAlpha (alpha));
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, from * rowHeight, x1, to * rowHeight));
        };

        auto solidTop = ink.top, solidBottom = ink.bottom;

        for (int step = 0; step < fadeSteps; ++step)
        {
            const auto alpha = ((float) step + 0.5f) / (float) fadeSteps;
            const auto reached = (float) (step + 1) / (float) fadeSteps;
            const auto nextTop = topFade > 0.0f ? std::max (solidTop, std::round (ink.top + reached * topFade)) : solidTop;
            const auto nextBottom = bottomFade > 0.0f ? std::max (nextTop, std::min (solidBottom, std::round (ink.bottom - reached * bottomFade)))
                                                      : solidBottom;
            band (solidTop, nextTop, alpha);
            band (nextBottom, solidBottom, alpha);
            solidTop = nextTop;
            solidBottom = nextBottom;
        }

        band (solidTop, solidBottom, 1.0f);
        g.setColour (colour);
    }
}

void ScopeView::fillTraceColumns (juce::Graphics& g, juce::Rectangle<float> plot, float columnWidth,
                                  const ColumnSpans& trace, juce::Colour colour,
                                  const ColumnSpans& glow, std::optional<juce::Colour> glowColour, bool fadeEnds)
{
    const auto numColumns = (int) trace.size();
    jassert (! glowColour.has_value() || glow.size() == trace.size());

    // Rows are physical pixels, as tall as the columns are wide.
    const auto rowsPerUnit = 1.0f / columnWidth;
    const auto left = [&] (int column) { return plot.getX() + (float) column * columnWidth; };
    const auto right = [&] (int column) { return std::min (left (column + 1), plot.getRight()); };

    if (glowColour.has_value())
    {
        // Rows that an opaque trace covers whole show nothing of the glow beneath, so the glow is
        // filled only above and below them. Whole rows are whole screen pixels: columns are one
        // pixel wide, so an integer scale keeps row edges on pixel edges too.
        const auto skipsCoveredRows = colour.isOpaque() && juce::exactlyEqual (rowsPerUnit, std::round (rowsPerUnit));
        g.setColour (*glowColour);

        for (int column = 0; column < numColumns; ++column)
        {
            const auto inner = columnInk (trace, column, rowsPerUnit, fadeEnds);
            const auto covered = skipsCoveredRows ? juce::Range<int> (inner.firstSolid(), std::max (inner.firstSolid(), inner.endSolid()))
                                                  : juce::Range<int>();
            fillColumn (g, left (column), right (column), columnWidth, columnInk (glow, column, rowsPerUnit, false),
                        *glowColour, covered.getStart(), covered.getEnd());
        }
    }

    g.setColour (colour);

    for (int column = 0; column < numColumns; ++column)
        fillColumn (g, left (column), right (column), columnWidth, columnInk (trace, column, rowsPerUnit, fadeEnds), colour, 0, 0);
}

//==============================================================================
namespace
{
    /** Which texts give way first where the view is too small for all of them: the trigger's
        state and the scale's anchors stay longest, the in-between levels go first. */
    enum class LabelRank
    {
        headline,
        centreLevel,
        fullScaleLevel,
        waiting,
        timeUnit,
        time,
        trigger,
        detail,
        halfLevel
    };

    struct RankedText
    {
        PlacedText text;
        LabelRank rank;
    };

    LabelRank rankOfLevel (float level) noexcept
    {
        if (juce::exactlyEqual (level, 0.0f))
            return LabelRank::centreLevel;

        return std::abs (level) >= 1.0f ? LabelRank::fullScaleLevel : LabelRank::halfLevel;
    }

    /** The texts that stand whole in the view, within their areas and clear of the area to keep
        free and of every text that ranks higher, in the order given. */
    std::vector<PlacedText> keepReadable (std::vector<RankedText> candidates, juce::Rectangle<float> view,
                                          juce::Rectangle<float> keepClear)
    {
        constexpr float rounding = 0.01f;
        std::vector<size_t> byRank (candidates.size());
        std::iota (byRank.begin(), byRank.end(), size_t { 0 });
        std::stable_sort (byRank.begin(), byRank.end(), [&] (size_t a, size_t b) { return candidates[a].rank < candidates[b].rank; });

        std::vector<bool> kept (candidates.size(), false);
        std::vector<juce::Rectangle<float>> taken;
        taken.reserve (candidates.size());

        for (const auto index : byRank)
        {
            const auto& text = candidates[index].text;
            const auto bounds = text.occupiedBounds();
            const auto fitsItsArea = text.naturalWidth() <= text.area.getWidth() + rounding
                                  && text.font.getHeight() <= text.area.getHeight() + rounding;
            const auto isClear = ! bounds.intersects (keepClear)
                              && std::none_of (taken.begin(), taken.end(), [&] (const auto& r) { return r.intersects (bounds); });

            if (fitsItsArea && view.contains (bounds) && isClear)
            {
                kept[index] = true;
                taken.push_back (bounds);
            }
        }

        std::vector<PlacedText> texts;
        texts.reserve (candidates.size());

        for (size_t i = 0; i < candidates.size(); ++i)
            if (kept[i])
                texts.push_back (std::move (candidates[i].text));

        return texts;
    }
}

std::vector<PlacedText> ScopeView::labelLayout (juce::Rectangle<int> localBounds, const LabelState& state,
                                                juce::Rectangle<int> keepClear)
{
    const auto geometry = geometryFor (localBounds);
    const auto& plot = geometry.plot;
    const auto labelFont = monoFont (9.0f);
    const auto left = juce::Justification::centredLeft;
    std::vector<RankedText> texts;
    texts.reserve (20);

    for (const auto level : amplitudeLevels)
    {
        const auto y = amplitudeToY (level, plot);
        texts.push_back ({ { juce::String ((double) level, 1), labelFont, Palette::textMuted,
                             { plot.getX() + 2.0f, y - 12.0f, 40.0f, 11.0f }, left },
                           rankOfLevel (level) });
    }

    const auto timeRowTop = plot.getBottom() - 12.0f;

    for (int i = 1; i < verticalDivisions; ++i)
    {
        const auto x = plot.getX() + (float) i * plot.getWidth() / (float) verticalDivisions;
        texts.push_back ({ { juce::String ((double) ((float) i * state.msPerDivision), 1), labelFont, Palette::textMuted,
                             { x - 20.0f, timeRowTop, 40.0f, 11.0f }, juce::Justification::centred },
                           LabelRank::time });
    }

    // The unit closes the row of times; at the left it would share the "-1.0" label's place. Where
    // the resize handle covers the row's end, the unit stands left of the handle.
    const juce::Rectangle<float> timeRow { plot.getX(), timeRowTop, plot.getWidth(), 11.0f };
    const auto clear = keepClear.toFloat();
    const auto unitRight = timeRow.intersects (clear) ? std::min (plot.getRight() - 2.0f, clear.getX() - 2.0f)
                                                      : plot.getRight() - 2.0f;
    texts.push_back ({ { "ms", labelFont, Palette::textMuted, { unitRight - 30.0f, timeRowTop, 30.0f, 11.0f },
                         juce::Justification::centredRight },
                       LabelRank::timeUnit });

    const auto isLocked = state.triggerOn && state.lastFrameTriggered;
    const auto& box = geometry.statusBox;
    const auto headlineHeight = std::min (box.getHeight(), 20.0f);
    const auto right = juce::Justification::centredRight;

    texts.push_back ({ { statusHeadline (state.triggerOn, state.lastFrameTriggered), monoFont (16.0f),
                         isLocked ? Palette::accent : Palette::textMuted,
                         { box.getX(), box.getY(), box.getWidth(), headlineHeight }, right },
                       LabelRank::headline });

    if (! hasShortHeader (localBounds))
        texts.push_back ({ { statusDetail (state.triggerOn, state.lastFrameTriggered), monoFont (9.5f), Palette::textMuted,
                             { box.getX(), box.getY() + headlineHeight, box.getWidth(), box.getHeight() - headlineHeight }, right },
                           LabelRank::detail });

    texts.push_back ({ { "TRIG", labelFont, Palette::accentDeep,
                         triggerLabelArea (plot, amplitudeToY (state.triggerLevel, plot)), left },
                       LabelRank::trigger });

    if (state.waiting)
        texts.push_back ({ { "Waiting for signal...", uiFont (14.0f), Palette::textMuted, plot, juce::Justification::centred },
                           LabelRank::waiting });

    return keepReadable (std::move (texts), localBounds.toFloat(), clear);
}

juce::Rectangle<float> ScopeView::triggerLabelArea (juce::Rectangle<float> plot, float lineY) noexcept
{
    // The amplitude labels ("-0.5" is about 22 px in the 9 px mono font) end well before this.
    constexpr float indent = 30.0f;
    constexpr float height = 11.0f;
    const auto lowestTop = plot.getBottom() - 12.0f - height;  // the time labels' row starts 12 px above the bottom
    return { plot.getX() + indent, std::min (lineY - 14.0f, lowestTop), 40.0f, height };
}

//==============================================================================
void ScopeView::paint (juce::Graphics& g)
{
    const auto geometry = geometryFor (getLocalBounds());

    if (! labelsLaidOut || tieOf (shownLabels) != tieOf (laidOutLabels) || labelsBounds != getLocalBounds()
        || laidOutCorner != coveredCorner)
        updateLabels (geometry);

    drawBackdrop (g, geometry);
    drawTraces (g, geometry, visibleSamples (timeWindow));
}

void ScopeView::updateLabels (const Geometry& geometry)
{
    const auto& labels = shownLabels;
    labelTexts = labelLayout (getLocalBounds(), labels, coveredCorner);
    labelGlyphs.resize (labelTexts.size());
    laidOutLabels = labels;
    laidOutCorner = coveredCorner;
    labelsBounds = getLocalBounds();
    labelsLaidOut = true;

    const auto& plot = geometry.plot;
    const auto y = amplitudeToY (labels.triggerLevel, plot);
    juce::Path line;
    line.startNewSubPath (plot.getX(), y);
    line.lineTo (plot.getRight(), y);

    const float dashLengths[] { 3.0f, 3.0f };
    triggerDashes.clear();
    juce::PathStrokeType (1.0f).createDashedStroke (triggerDashes, line, dashLengths, 2, {}, 1.0f);
    triggerStrokeScale = 0.0f;
}

void ScopeView::drawBackdrop (juce::Graphics& g, const Geometry& geometry)
{
    if (isOpaque())
        g.fillAll (Palette::contentBackground);

    drawGrid (g, geometry);
    drawAmplitudeLines (g, geometry);

    // Stroked once per scale as strokePath strokes, at the screen's accuracy, then filled.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! juce::exactlyEqual (scale, triggerStrokeScale))
    {
        triggerStroke.clear();
        strokeOf (1.0f).createStrokedPath (triggerStroke, triggerDashes, {}, scale);
        triggerStrokeScale = scale;
    }

    g.setColour (triggerLineColour);
    g.fillPath (triggerStroke);

    for (size_t i = 0; i < labelTexts.size(); ++i)
    {
        const auto& text = labelTexts[i];
        jassert (text.maximumLines == 0);  // one line each, as drawText draws it
        labelGlyphs[i].draw (g, text.text, text.font, text.area, text.justification, text.colour);
    }
}

ScopeView::LabelState ScopeView::liveLabels (float sampleRate) const
{
    LabelState state;
    state.msPerDivision = msPerDivision (visibleSamples (timeWindow), sampleRate);
    // Limited as the line is drawn: a NaN would never compare equal and repaint every tick.
    const auto level = capture->triggerLevel.load();
    state.triggerLevel = std::isnan (level) ? 0.0f : juce::jlimit (-1.0f, 1.0f, level);
    state.triggerOn = capture->triggerEnabled.load();
    // From the newest frame held, not the capture's flag, which may describe a frame never taken.
    state.lastFrameTriggered = hasFrame && persistenceFrames.back().triggered;
    state.waiting = ! hasFrame;
    return state;
}

void ScopeView::drawGrid (juce::Graphics& g, const Geometry& geometry) const
{
    const auto& plot = geometry.plot;
    g.setColour (gridColour);

    for (int i = 1; i < verticalDivisions; ++i)
    {
        const auto x = plot.getX() + (float) i * plot.getWidth() / (float) verticalDivisions;
        g.drawLine (x, plot.getY(), x, plot.getBottom(), 0.5f);
    }

    for (int i = 1; i < horizontalDivisions; ++i)
    {
        const auto y = plot.getY() + (float) i * plot.getHeight() / (float) horizontalDivisions;
        g.drawLine (plot.getX(), y, plot.getRight(), y, 0.5f);
    }
}

void ScopeView::drawAmplitudeLines (juce::Graphics& g, const Geometry& geometry) const
{
    const auto& plot = geometry.plot;

    for (const auto level : amplitudeLevels)
    {
        const auto y = amplitudeToY (level, plot);
        const auto isCentre = juce::exactlyEqual (level, 0.0f);

        g.setColour (Palette::border.withAlpha (isCentre ? 0.9f : 0.5f));
        g.drawLine (plot.getX(), y, plot.getRight(), y, isCentre ? 1.0f : 0.5f);
    }
}

void ScopeView::drawTraces (juce::Graphics& g, const Geometry& geometry, int numVisible) const
{
    if (! hasFrame)
        return;  // the labels carry the waiting text

    if (persistenceEnabled && persistenceCount > 1)
    {
        const auto count = persistenceCount;

        for (int k = 0; k < count; ++k)
        {
            const auto strength = 0.15f + 0.85f * (float) k / (float) (count - 1);
            drawFrame (g, persistenceFrames[(size_t) (historyLength - count + k)], geometry, numVisible, strength,
                       k == count - 1);
        }

        return;
    }

    drawFrame (g, persistenceFrames.back(), geometry, numVisible, 1.0f, true);
}

void ScopeView::drawFrame (juce::Graphics& g, const ScopeFrame& frame, const Geometry& geometry, int numVisible,
                           float strength, bool withGlow) const
{
    if (frame.stereo)
        drawTrace (g, frame.right, Palette::accentDeep, geometry, numVisible, strength, withGlow);

    drawTrace (g, frame.left, Palette::accent, geometry, numVisible, strength, withGlow);
}

void ScopeView::drawTrace (juce::Graphics& g, const float* samples, juce::Colour colour, const Geometry& geometry,
                           int numVisible, float strength, bool withGlow) const
{
    const auto firstSample = firstVisibleSample (numVisible);
    const auto& plot = geometry.plot;

    // Columns of one physical pixel, so a scaled editor keeps the trace as fine as the screen.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto columnWidth = std::isfinite (scale) && scale > 0.0f ? 1.0f / scale : 1.0f;

    if (drawsAsEnvelope (numVisible, plot.getWidth(), columnWidth))
    {
        const auto glowColour = colour.withAlpha (strength * 0.25f);
        const auto traceColour = colour.withMultipliedAlpha (strength);
        const auto trace = traceSpans (samples, firstSample, numVisible, plot, columnWidth, traceThickness);
        const auto glow = withGlow ? traceSpans (samples, firstSample, numVisible, plot, columnWidth, glowThickness)
                                   : ColumnSpans();

        if (isNoisy (trace, columnWidth))
        {
            // The history beneath the newest frame is faint: its ends are left sharp, which
            // costs a third of the fills.
            fillTraceColumns (g, plot, columnWidth, trace, traceColour, glow,
                              withGlow ? std::optional (glowColour) : std::nullopt, withGlow);
            return;
        }

        if (withGlow)
        {
            g.setColour (glowColour);
            g.fillPath (buildTraceEnvelope (glow, plot, columnWidth));
        }

        g.setColour (traceColour);
        g.fillPath (buildTraceEnvelope (trace, plot, columnWidth));
        return;
    }

    // Samples far apart: the stroke keeps the long lines between them smooth, and costs little.
    const auto path = buildTracePath (samples, firstSample, numVisible, plot);

    if (withGlow)
    {
        g.setColour (colour.withAlpha (strength * 0.25f));
        g.strokePath (path, strokeOf (glowThickness));
    }

    g.setColour (colour.withMultipliedAlpha (strength));
    g.strokePath (path, strokeOf (traceThickness));
}
