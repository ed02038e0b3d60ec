#include "editor/StereoView.h"

#include "editor/Palette.h"
#include "editor/ResizeCorner.h"
#include "editor/VantorLookAndFeel.h"

#include <cmath>
#include <cstring>

const char* const StereoView::bandNames[numBands] { "Sub", "Low", "Lo-Mid", "Mid", "Up-Mid", "Presence", "Air" };
const char* const StereoView::shortBandNames[numBands] { "Sub", "Low", "LMid", "Mid", "UMid", "Pres", "Air" };
const juce::String StereoView::waitingText { "Waiting for signal..." };
const juce::String StereoView::footnote { "Lissajous, unaveraged: what you see is the signal, not a statistic." };

namespace
{
    constexpr float sidePanelShare = 0.35f;
    constexpr float sidePanelMaxWidth = 250.0f;
    constexpr float plotMargin = 8.0f;
    constexpr float panelInset = 16.0f;

    constexpr float widthLimitDb = 24.0f;   // beyond +-24 dB a band reads as all mid or all side
    constexpr float minShare = 0.05f;       // so that neither bar of a band ever vanishes

    constexpr float bandSlotGap = 16.0f;
    constexpr float barGap = 4.0f;
    constexpr float bandNameHeight = 18.0f;
    constexpr float legendHeight = 16.0f;

    // Below this the plot keeps its bars alone: the names under them and the legend over them
    // would leave the bars no height, or run out of the view.
    constexpr float minimumLabelledPlotHeight = bandNameHeight + legendHeight + 8.0f;

    // A disc smaller than this goes without its labels, which would stand over each other.
    constexpr float minimumLabelledRadius = 8.0f;

    bool showsBandNames (juce::Rectangle<float> plot) noexcept
    {
        return plot.getHeight() >= minimumLabelledPlotHeight;
    }

    constexpr float bandRowHeight = 16.0f;
    constexpr float nameColumnWidth = 52.0f;
    constexpr float valueColumnWidth = 34.0f;
    constexpr float footnoteHeight = 44.0f;
    constexpr float footnoteFontHeight = 9.0f;
    constexpr int footnoteLines = 3;

    // "MONO" stands 16 px above the disc and "OUT OF PHASE" 16 px below it (4 px gap, 12 px text).
    constexpr float discLabelSpace = 16.0f;
    const juce::Colour pointColour = Palette::cyan.withAlpha (0.55f);

    /** Cuts rows off the top of an area; a row never takes more than what is left. */
    struct RowCutter
    {
        juce::Rectangle<float> area;

        juce::Rectangle<float> take (float height)
        {
            return area.removeFromTop (std::min (height, area.getHeight()));
        }

        /** A row that fits whole, or none: then nothing below it gets a row either, so that no
            text stands cut at the bottom. */
        juce::Rectangle<float> takeWhole (float height)
        {
            if (height > area.getHeight())
                area = area.withHeight (0.0f);

            return take (height);
        }

        bool fits (float height) const noexcept { return height <= area.getHeight(); }
    };

    /** The band rows' columns: names at the left, values at the right, the bar between them. */
    struct BandColumns
    {
        float nameWidth, valueX, valueWidth, barX, barWidth;

        explicit BandColumns (juce::Rectangle<float> area)
        {
            const auto rowWidth = area.getWidth();
            nameWidth = std::min (rowWidth, nameColumnWidth);
            valueWidth = std::min (rowWidth - nameWidth, valueColumnWidth);
            valueX = area.getX() + rowWidth - valueWidth;
            barX = area.getX() + nameWidth + 4.0f;
            barWidth = std::max (rowWidth - nameWidth - valueWidth - 8.0f, 0.0f);
        }
    };

    /** The mid/side plot's seven slots, each with its mid bar and, 4 px to the right, its side bar;
        below them the band names. */
    struct BarSlots
    {
        float x0, slotWidth, barWidth, top, barHeight;

        explicit BarSlots (juce::Rectangle<float> plot)
            : x0 (plot.getX() + 4.0f),
              // A plot too narrow for the gaps gives the slots and bars no width rather than a negative one.
              slotWidth (std::max ((std::max (plot.getWidth() - 8.0f, 0.0f) - (StereoView::numBands - 1) * bandSlotGap)
                                       / (float) StereoView::numBands, 0.0f)),
              barWidth (std::max ((slotWidth - barGap) / 2.0f, 0.0f)),
              top (plot.getY()),
              barHeight (showsBandNames (plot) ? plot.getHeight() - bandNameHeight : plot.getHeight())
        {
        }

        juce::Rectangle<float> frame (int band, bool isSide) const
        {
            const auto xi = x0 + (float) band * (slotWidth + bandSlotGap);
            return { isSide ? xi + barWidth + barGap : xi, top, barWidth, barHeight };
        }
    };

    /** A vertical gradient from 0.55 alpha at the bar's foot to 0.9 at its top. */
    void fillShareBar (juce::Graphics& g, juce::Rectangle<float> frame, float share, juce::Colour colour)
    {
        g.setColour (Palette::border);
        g.drawRect (frame, 1.0f);

        const auto fillHeight = frame.getHeight() * share;
        const auto fill = frame.withTop (frame.getBottom() - fillHeight);
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.55f), frame.getX(), frame.getBottom(),
                                                 colour.withAlpha (0.9f), frame.getX(), fill.getY(), false));
        g.fillRect (fill);
    }

    /** How far a small shape's own clip reaches past its pixels, in view pixels: at any scale it
        keeps a whole device pixel clear of the shape, however the scaled clip's edges are truncated. */
    int clipMargin (juce::Graphics& g)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto atMost1 = std::isfinite (scale) && scale > 0.0f ? std::min (scale, 1.0f) : 1.0f;
        return (int) std::ceil (3.0f / atMost1);
    }

    /** Draws a small shape under a clip just around it, and not at all where the clip leaves it
        out. The renderer sizes a shape's scanline table to the clip: a table as tall as the view
        for a few pixels' shape is most of the cost of drawing it. The pixels stay the same. */
    template <typename Draw>
    void fillWithin (juce::Graphics& g, juce::Rectangle<float> shape, int margin, Draw&& draw)
    {
        const auto area = shape.getSmallestIntegerContainer().expanded (margin);

        if (! g.clipRegionIntersects (area))
            return;

        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        draw (shape);
    }

    void addText (std::vector<PlacedText>& texts, PlacedText text)
    {
        if (! text.area.isEmpty())
            texts.push_back (std::move (text));
    }
}

//==============================================================================
StereoView::StereoView (LissajousFeed* feedToShow, CorrelationMeter* meterToShow, BandWidthAnalyser* bandsToShow)
    : feed (feedToShow), meter (meterToShow), bands (bandsToShow)
{
    startTimer (16);
}

StereoView::~StereoView()
{
    stopTimer();
}

bool StereoView::hasBandSignal() const noexcept
{
    return hasBands && latestBands.truePeakDb > bandSignalThresholdDb;
}

// Runs while the tab is hidden too, so that the header's true peak keeps following the input.
void StereoView::timerCallback()
{
    const auto modeChanged = mode != shownMode;
    shownMode = mode;
    const auto changed = takeNewestRecords();

    if (modeChanged)
        repaint();
    else
        for (const auto& area : changed)
            repaint (area);
}

void StereoView::resized()
{
    const auto corner = ResizeCorner::coveredArea (*this).toFloat();

    if (corner != cornerArea)
    {
        cornerArea = corner;
        repaint();
    }
}

// A hidden tab keeps no window-sized picture; the first paint after showing draws it again.
void StereoView::visibilityChanged()
{
    if (! isVisible())
        discLayer.release();
}

// A repaint covers what the last frame drew as well as what the next one draws: the dots of the old
// and the new block, the old and the new text of a row.
juce::RectangleList<int> StereoView::takeNewestRecords()
{
    juce::RectangleList<int> changed;
    const auto hadBandSignal = hasBandSignal();

    if (feed != nullptr)
    {
        LissajousBlock incoming;

        if (feed->readLatestBlock (incoming))
        {
            if (shownMode == lissajousMode)
            {
                if (! hasBlock)
                    changed.add (plotSideArea());  // the waiting text goes
                else if (std::memcmp (&incoming, &block, sizeof (block)) != 0)
                    changed.add (dotArea (block).getUnion (dotArea (incoming)));
            }

            block = incoming;
            hasBlock = true;
        }
    }

    if (meter != nullptr)
    {
        CorrelationReading incoming;

        if (meter->readLatest (incoming))
        {
            const auto shown = [] (const CorrelationReading& reading) { return displayedCorrelation (reading.correlation); };

            if (! hasCorrelation || ! juce::exactlyEqual (shown (incoming), shown (latestCorrelation)))
            {
                changed.add (panelRowArea (&PanelLayout::meter));

                if (! hasCorrelation || formatTwoDecimals (shown (incoming)) != formatTwoDecimals (shown (latestCorrelation)))
                    changed.add (panelRowArea (&PanelLayout::value));
            }

            latestCorrelation = incoming;
            hasCorrelation = true;
        }
    }

    if (bands != nullptr)
    {
        BandWidthReading incoming;

        if (bands->readLatest (incoming))
        {
            const auto widthsChanged = ! hasBands || ! std::equal (std::begin (incoming.widthDb), std::end (incoming.widthDb),
                                                                   std::begin (latestBands.widthDb));
            const auto previous = latestBands;
            latestBands = incoming;
            hasBands = true;

            // Both sides draw the widths only while the bands carry signal.
            if (hadBandSignal != hasBandSignal())
            {
                changed.add (panelRowArea (&PanelLayout::bandRows));

                if (shownMode == midSideMode)
                    changed.add (plotSideArea());
            }
            else if (widthsChanged && hasBandSignal())
            {
                changed.add (panelRowArea (&PanelLayout::bandRows));

                if (shownMode == midSideMode)
                    changed.add (shareBarAreas (previous, incoming));
            }
        }
    }

    return changed;
}

// A bar's fill is a gradient up to its top: a new share changes all of it, up to the higher of the
// old and the new top.
juce::RectangleList<int> StereoView::shareBarAreas (const BandWidthReading& before, const BandWidthReading& after) const
{
    const auto plot = plotBounds ((float) getWidth(), (float) getHeight());
    const BarSlots slots (plot);
    juce::RectangleList<int> areas;

    for (int i = 0; i < numBands; ++i)
    {
        const auto sideBefore = sideShare (before.widthDb[i]), sideAfter = sideShare (after.widthDb[i]);

        if (juce::exactlyEqual (sideBefore, sideAfter))
            continue;

        for (const auto isSide : { false, true })
        {
            const auto frame = slots.frame (i, isSide);
            const auto highest = isSide ? std::max (sideBefore, sideAfter) : 1.0f - std::min (sideBefore, sideAfter);
            areas.add (frame.withTop (frame.getBottom() - frame.getHeight() * highest).getSmallestIntegerContainer().expanded (2));
        }
    }

    // An edge of the area through a text would leave its glyphs a shade off in a scaled window,
    // where the clip cuts them: a bar that reaches the legend takes the legend's whole row, whose
    // ends lie clear of every text and bar.
    if (showsBandNames (plot))
    {
        const auto legendRow = plot.withHeight (legendHeight).getSmallestIntegerContainer().expanded (2);

        if (areas.intersects (legendRow))
            areas.add (legendRow);
    }

    // A plot too narrow for its slots puts bars under the panel, which covers them.
    areas.clipTo (plotSideArea());
    return areas;
}

// The plot side reaches over the panel's edge line, 2 px more: a scaled window's clip that cut
// through the line would draw its pixels at the cut a shade off.
juce::Rectangle<int> StereoView::plotSideArea() const
{
    const auto panel = sidePanelBounds ((float) getWidth(), (float) getHeight());
    return { 0, 0, juce::roundToInt (std::ceil (panel.getX() + 0.5f)) + 2, getHeight() };
}

juce::Rectangle<int> StereoView::dotArea (const LissajousBlock& dots) const
{
    const auto plot = plotBounds ((float) getWidth(), (float) getHeight());
    const auto centre = plot.getCentre();
    const auto r = lissajousRadius (plot);
    juce::Range<float> xs, ys;

    for (int i = 0; i < LissajousBlock::length; ++i)
    {
        const auto p = lissajousPosition (dots.left[i], dots.right[i], centre, r);
        xs = i == 0 ? juce::Range<float> (p.x, p.x) : xs.getUnionWith (p.x);
        ys = i == 0 ? juce::Range<float> (p.y, p.y) : ys.getUnionWith (p.y);
    }

    // Each dot reaches 1 px from its centre; 2 px more keep a scaled window's rounding inside.
    return juce::Rectangle<float>::leftTopRightBottom (xs.getStart() - 1.0f, ys.getStart() - 1.0f, xs.getEnd() + 1.0f, ys.getEnd() + 1.0f)
               .getSmallestIntegerContainer()
               .expanded (2);
}

juce::Rectangle<int> StereoView::panelRowArea (juce::Rectangle<float> PanelLayout::* row) const
{
    return (currentPanelLayout().*row).getSmallestIntegerContainer().expanded (2);
}

StereoView::PanelLayout StereoView::currentPanelLayout() const
{
    return panelLayout (sidePanelBounds ((float) getWidth(), (float) getHeight()), cornerArea);
}

//==============================================================================
juce::Rectangle<float> StereoView::sidePanelBounds (float width, float height) noexcept
{
    const auto panelWidth = std::min (width, std::min (sidePanelShare * width, sidePanelMaxWidth));
    return { width - panelWidth, 0.0f, panelWidth, height };
}

juce::Rectangle<float> StereoView::plotBounds (float width, float height) noexcept
{
    const auto panelWidth = sidePanelBounds (width, height).getWidth();
    return { plotMargin, plotMargin, std::max (width - panelWidth - 2.0f * plotMargin, 0.0f),
             std::max (height - 2.0f * plotMargin, 0.0f) };
}

float StereoView::sideShare (float widthDb) noexcept
{
    const auto w = juce::jlimit (-widthLimitDb, widthLimitDb, std::isnan (widthDb) ? 0.0f : widthDb);
    const auto mid = juce::jlimit (minShare, 1.0f - minShare, w / (2.0f * widthLimitDb) + 0.5f);
    return 1.0f - mid;
}

juce::Point<float> StereoView::lissajousPosition (float left, float right, juce::Point<float> centre, float radius) noexcept
{
    // Broken samples count as silence, as in the analysers: a NaN must never reach the rasteriser.
    const auto l = juce::jlimit (-1.0f, 1.0f, std::isnan (left) ? 0.0f : left);
    const auto r = juce::jlimit (-1.0f, 1.0f, std::isnan (right) ? 0.0f : right);
    return { centre.x + (l - r) * radius * 0.5f, centre.y - (l + r) * radius * 0.5f };
}

float StereoView::displayedCorrelation (float correlation) noexcept
{
    return juce::jlimit (-1.0f, 1.0f, std::isnan (correlation) ? 0.0f : correlation);
}

juce::String StereoView::formatTwoDecimals (float value)
{
    // A slightly negative value that rounds to zero would read "-0.00".
    const auto text = juce::String ((double) value, 2);
    return text == "-0.00" ? juce::String ("0.00") : text;
}

float StereoView::lissajousRadius (juce::Rectangle<float> plot) noexcept
{
    const auto labelsFit = plot.getHeight() / 2.0f + plotMargin - discLabelSpace;
    return std::max (0.0f, std::min (0.48f * std::min (plot.getWidth(), plot.getHeight()), labelsFit));
}

juce::Colour StereoView::discCentreColour() noexcept
{
    return Palette::background.overlaidWith (Palette::cyan.withAlpha (0.06f));
}

StereoView::PanelLayout StereoView::panelLayout (juce::Rectangle<float> panel, juce::Rectangle<float> corner) noexcept
{
    PanelLayout layout;
    layout.inner = { panel.getX() + panelInset, panelInset, std::max (panel.getWidth() - 2.0f * panelInset, 0.0f),
                     std::max (panel.getHeight() - 2.0f * panelInset, 0.0f) };

    // The resize handle reaches into the inset at the bottom right: the texts stop above it.
    if (! corner.isEmpty() && corner.getX() < layout.inner.getRight() && corner.getY() < layout.inner.getBottom())
        layout.inner.setBottom (std::max (corner.getY(), layout.inner.getY()));

    RowCutter rows { layout.inner };

    layout.title = rows.takeWhole (14.0f);
    rows.take (4.0f);
    layout.value = rows.takeWhole (34.0f);
    rows.take (6.0f);
    layout.meter = rows.takeWhole (8.0f);
    rows.take (4.0f);
    layout.scale = rows.takeWhole (12.0f);
    auto contentBottom = rows.area.getY();

    // The heading and the seven rows go together: a heading over a band or two reads as all of them.
    constexpr float headingGap = 20.0f, headingHeight = 14.0f, rowsGap = 6.0f;
    const auto bandsHeight = (float) numBands * bandRowHeight;

    if (rows.fits (headingGap + headingHeight + rowsGap + bandsHeight))
    {
        rows.take (headingGap);
        layout.heading = rows.take (headingHeight);
        rows.take (rowsGap);
        layout.bandRows = rows.take (bandsHeight);
        contentBottom = layout.bandRows.getBottom();
    }
    else
    {
        layout.heading = layout.bandRows = rows.area.withHeight (0.0f);
    }

    // Below the band rows, so that it never runs into them or the rows above.
    const auto top = std::max (layout.inner.getBottom() - footnoteHeight, contentBottom);
    const auto height = layout.inner.getBottom() - top;

    if (height >= (float) footnoteLines * footnoteFontHeight)
        layout.footnote = layout.inner.withTop (top).withHeight (height);
    else
        layout.footnote = layout.inner.withTop (layout.inner.getBottom()).withHeight (0.0f);

    return layout;
}

StereoView::LegendLayout StereoView::legendLayout (juce::Rectangle<float> plot) noexcept
{
    auto row = plot.withHeight (std::min (plot.getHeight(), legendHeight));
    const auto take = [&row] (float width) { return row.removeFromLeft (std::min (width, row.getWidth())); };
    const auto square = [&take]
    {
        const auto box = take (9.0f);
        return box.withSizeKeepingCentre (box.getWidth(), std::min (9.0f, box.getHeight()));
    };

    LegendLayout legend;
    legend.midSquare = square();
    take (4.0f);
    legend.midLabel = take (30.0f);
    take (8.0f);
    legend.sideSquare = square();
    take (4.0f);
    legend.sideLabel = take (34.0f);
    return legend;
}

std::vector<PlacedText> StereoView::plotTexts (juce::Rectangle<float> plot, const TextState& state)
{
    std::vector<PlacedText> texts;
    const PlacedText waiting { waitingText, uiFont (14.0f), Palette::textMuted, plot, juce::Justification::centred };

    if (state.mode == midSideMode)
    {
        if (! state.hasBandSignal)
        {
            if (waiting.font.getHeight() <= plot.getHeight())
                addText (texts, waiting);

            return texts;
        }

        if (! showsBandNames (plot))
            return texts;

        const auto slotWidth = std::max ((std::max (plot.getWidth() - 8.0f, 0.0f) - (numBands - 1) * bandSlotGap) / (float) numBands, 0.0f);
        const auto nameTop = plot.getY() + plot.getHeight() - std::min (plot.getHeight(), bandNameHeight) + 2.0f;
        const auto font = monoFont (9.0f);

        for (int i = 0; i < numBands; ++i)
        {
            PlacedText name { bandNames[i], font, Palette::textMuted,
                              { plot.getX() + 4.0f + (float) i * (slotWidth + bandSlotGap), nameTop, slotWidth, 14.0f },
                              juce::Justification::centred };

            if (name.naturalWidth() > slotWidth)
                name.text = shortBandNames[i];

            addText (texts, name);
        }

        const auto legend = legendLayout (plot);
        addText (texts, { "MID", font, Palette::textMuted, legend.midLabel, juce::Justification::centredLeft });
        addText (texts, { "SIDE", font, Palette::textMuted, legend.sideLabel, juce::Justification::centredLeft });
        return texts;
    }

    const auto cx = plot.getCentreX(), cy = plot.getCentreY();
    const auto r = lissajousRadius (plot);
    const auto font = monoFont (9.0f);

    if (r < minimumLabelledRadius)
    {
        if (! state.hasBlock && waiting.font.getHeight() <= plot.getHeight())
            addText (texts, waiting);

        return texts;
    }

    const PlacedText leftLabel { "L", font, Palette::textFaint, { cx - r - 22.0f, cy - 6.0f, 18.0f, 12.0f }, juce::Justification::right };
    const PlacedText rightLabel { "R", font, Palette::textFaint, { cx + r + 4.0f, cy - 6.0f, 18.0f, 12.0f }, juce::Justification::left };

    addText (texts, { "MONO", font, Palette::textFaint, { cx - 40.0f, cy - r - 16.0f, 80.0f, 12.0f }, juce::Justification::centred });
    addText (texts, { "OUT OF PHASE", font, Palette::textFaint, { cx - 50.0f, cy + r + 4.0f, 100.0f, 12.0f }, juce::Justification::centred });
    addText (texts, leftLabel);
    addText (texts, rightLabel);

    if (! state.hasBlock)
    {
        // On a small disc the centred text would cover "L" and "R": it moves just below them.
        auto message = waiting;
        const auto bounds = message.occupiedBounds();

        if (bounds.intersects (leftLabel.occupiedBounds()) || bounds.intersects (rightLabel.occupiedBounds()))
            message.area = { plot.getX(), cy + 8.0f, plot.getWidth(), message.font.getHeight() + 2.0f };

        addText (texts, message);
    }

    return texts;
}

std::vector<PlacedText> StereoView::panelTexts (juce::Rectangle<float> panel, const TextState& state,
                                                juce::Rectangle<float> corner)
{
    const auto layout = panelLayout (panel, corner);
    const auto left = juce::Justification::left;
    const auto headingFont = monoFont (9.5f), scaleFont = monoFont (9.0f);
    std::vector<PlacedText> texts;

    addText (texts, { "CORRELATION", headingFont, Palette::textMuted, layout.title, left });
    addText (texts, { state.correlation, monoFont (28.0f), Palette::cyan, layout.value, left });
    addText (texts, { "-1 anti", scaleFont, Palette::textFaint, layout.scale, left });
    addText (texts, { "0", scaleFont, Palette::textFaint, layout.scale, juce::Justification::centred });
    addText (texts, { "+1 mono", scaleFont, Palette::textFaint, layout.scale, juce::Justification::right });
    addText (texts, { "WIDTH PER BAND", headingFont, Palette::textMuted, layout.heading, left });

    const auto& area = layout.bandRows;

    if (state.hasBandSignal)
    {
        const BandColumns columns (area);
        RowCutter rows { area };

        for (int i = 0; i < numBands; ++i)
        {
            const auto row = rows.take (bandRowHeight);
            addText (texts, { bandNames[i], headingFont, Palette::textSecondary, row.withWidth (columns.nameWidth), left });
            addText (texts, { formatTwoDecimals (state.sideShares[i]), headingFont, Palette::textMuted,
                              row.withLeft (columns.valueX), juce::Justification::right });
        }
    }
    else
    {
        PlacedText waiting { waitingText, headingFont, Palette::textFaint,
                             area.withHeight (std::min (area.getHeight(), bandRowHeight)), juce::Justification::topLeft };
        waiting.maximumLines = 1;
        addText (texts, waiting);
    }

    PlacedText footnoteText { footnote, scaleFont, Palette::textFaint, layout.footnote, juce::Justification::topLeft };
    footnoteText.maximumLines = footnoteLines;
    addText (texts, footnoteText);
    return texts;
}

//==============================================================================
StereoView::TextState StereoView::textState() const
{
    TextState state;
    state.mode = shownMode;
    state.hasBlock = hasBlock;
    state.hasBandSignal = hasBandSignal();

    if (hasCorrelation)
        state.correlation = formatTwoDecimals (displayedCorrelation (latestCorrelation.correlation));

    for (int i = 0; i < numBands; ++i)
        state.sideShares[i] = sideShare (latestBands.widthDb[i]);

    return state;
}

void StereoView::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto plot = plotBounds (width, height);
    const auto panel = sidePanelBounds (width, height);
    const auto state = textState();

    if (isOpaque())
        fillBackground (g, plot, panel);

    if (shownMode == midSideMode)
    {
        drawMidSide (g, plot);
    }
    else
    {
        drawDiscPicture (g, plot);
        drawLissajousPoints (g, plot);
    }

    for (const auto& text : plotTexts (plot, state))
        textLayouts.draw (g, text);

    drawCorrelationPanel (g, panel);

    for (const auto& text : panelTexts (panel, state, cornerArea))
        textLayouts.draw (g, text);
}

// The disc's picture and the panel cover their parts of the view; where the window's pixels and the
// view's match one to one, the background leaves them out.
void StereoView::fillBackground (juce::Graphics& g, juce::Rectangle<float> plot, juce::Rectangle<float> panel) const
{
    const juce::Graphics::ScopedSaveState state (g);

    if (juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f))
    {
        g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (panel.getX()) + 1, 0, getWidth(), getHeight()));

        if (shownMode == lissajousMode)
            g.excludeClipRegion (discSquare (g, plot));
    }

    g.fillAll (Palette::contentBackground);
}

juce::Rectangle<int> StereoView::discSquare (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const auto centre = plot.getCentre();
    const auto r = lissajousRadius (plot);
    return juce::Rectangle<float> (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r)
               .getSmallestIntegerContainer()
               .expanded (clipMargin (g) + 1);  // the outer ring's stroke
}

// The disc, its rings and axes depend on the size alone. Only their square is copied from the
// picture: around it the picture holds nothing but the background.
void StereoView::drawDiscPicture (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const juce::Graphics::ScopedSaveState state (g);

    if (! g.reduceClipRegion (discSquare (g, plot)))
        return;

    discLayer.paint (g, getWidth(), getHeight(), isOpaque(), [this, plot] (juce::Graphics& layer)
    {
        if (isOpaque())
            layer.fillAll (Palette::contentBackground);

        drawDisc (layer, plot);
    });
}

void StereoView::drawDisc (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const auto centre = plot.getCentre();
    const auto cx = centre.x, cy = centre.y;
    const auto r = lissajousRadius (plot);

    g.setGradientFill (juce::ColourGradient (discCentreColour(), cx, cy, Palette::background, cx, cy + r, true));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    g.setColour (Palette::border);

    for (const auto scale : { 1.0f, 0.66f, 0.33f })
    {
        const auto ring = scale * r;
        g.drawEllipse (cx - ring, cy - ring, 2.0f * ring, 2.0f * ring, 1.0f);
    }

    g.drawLine (cx - r, cy - r, cx + r, cy + r, 0.5f);
    g.drawLine (cx - r, cy + r, cx + r, cy - r, 0.5f);
    g.drawLine (cx, cy - r, cx, cy + r, 0.5f);
    g.drawLine (cx - r, cy, cx + r, cy, 0.5f);
}

void StereoView::drawLissajousPoints (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    if (! hasBlock)
        return;

    const auto centre = plot.getCentre();
    const auto r = lissajousRadius (plot);
    const auto margin = clipMargin (g);
    g.setColour (pointColour);

    // The path fillEllipse would build, built in the same storage each time.
    juce::Path dot;

    for (int i = 0; i < LissajousBlock::length; ++i)
    {
        const auto p = lissajousPosition (block.left[i], block.right[i], centre, r);
        fillWithin (g, { p.x - 1.0f, p.y - 1.0f, 2.0f, 2.0f }, margin, [&g, &dot] (auto area)
        {
            dot.clear();
            dot.addEllipse (area);
            g.fillPath (dot);
        });
    }
}

void StereoView::drawMidSide (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    if (! hasBandSignal())
        return;

    const BarSlots slots (plot);

    for (int i = 0; i < numBands; ++i)
    {
        const auto side = sideShare (latestBands.widthDb[i]);
        fillShareBar (g, slots.frame (i, false), 1.0f - side, Palette::accent);
        fillShareBar (g, slots.frame (i, true), side, Palette::cyan);
    }

    if (! showsBandNames (plot))
        return;

    // The legend stands over the bars; its texts come with the plot's texts.
    const auto legend = legendLayout (plot);
    g.setColour (Palette::accent);
    g.fillRect (legend.midSquare);
    g.setColour (Palette::cyan);
    g.fillRect (legend.sideSquare);
}

void StereoView::drawCorrelationPanel (juce::Graphics& g, juce::Rectangle<float> panel) const
{
    g.setColour (Palette::surfaceRaised);
    g.fillRect (panel);
    g.drawLine (panel.getX(), 0.0f, panel.getX(), (float) getHeight(), 1.0f);

    const auto layout = panelLayout (panel, cornerArea);
    drawCorrelationBar (g, layout.meter);

    if (hasBandSignal())
        drawBandTracks (g, layout.bandRows);
}

void StereoView::drawCorrelationBar (juce::Graphics& g, juce::Rectangle<float> bar) const
{
    const auto margin = clipMargin (g);

    // The outline's stroke reaches half a pixel past the bar.
    fillWithin (g, bar.expanded (0.5f), margin, [&g, bar] (auto)
    {
        g.setColour (Palette::surface);
        g.fillRoundedRectangle (bar, 4.0f);
        g.setColour (Palette::surfaceRaised);
        g.drawRoundedRectangle (bar, 4.0f, 1.0f);

        const auto xc = bar.getCentreX();
        g.setColour (Palette::borderStrong);
        g.drawLine (xc, bar.getY(), xc, bar.getBottom(), 1.0f);
    });

    if (! hasCorrelation)
        return;

    const auto xc = bar.getCentreX();
    const auto c = displayedCorrelation (latestCorrelation.correlation);
    const auto fillWidth = std::abs (c) * bar.getWidth() * 0.5f;

    if (fillWidth <= 0.0f)
        return;

    g.setColour (Palette::cyan);
    fillWithin (g, bar.withX (c >= 0.0f ? xc : xc - fillWidth).withWidth (fillWidth), margin,
                [&g] (auto fill) { g.fillRoundedRectangle (fill, 3.0f); });
}

void StereoView::drawBandTracks (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const BandColumns columns (area);
    const auto margin = clipMargin (g);
    RowCutter rows { area };

    for (int i = 0; i < numBands; ++i)
    {
        const auto row = rows.take (bandRowHeight);
        const auto side = sideShare (latestBands.widthDb[i]);
        const auto track = juce::Rectangle<float> (columns.barX, row.getY() + 5.0f, columns.barWidth,
                                                   std::max (row.getHeight() - 10.0f, 0.0f));
        fillWithin (g, track, margin, [&g, track, side, &columns] (auto)
        {
            g.setColour (Palette::surface);
            g.fillRoundedRectangle (track, 2.0f);
            g.setColour (Palette::cyan);
            g.fillRoundedRectangle (track.withWidth (std::max (columns.barWidth * side, 0.0f)), 2.0f);
        });
    }
}
