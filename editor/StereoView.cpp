#include "editor/StereoView.h"

#include "editor/Palette.h"
#include "editor/VantorLookAndFeel.h"

#include <cmath>
#include <cstring>

const char* const StereoView::bandNames[numBands] { "Sub", "Low", "Lo-Mid", "Mid", "Up-Mid", "Presence", "Air" };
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

    constexpr float bandRowHeight = 16.0f;
    constexpr float nameColumnWidth = 52.0f;
    constexpr float valueColumnWidth = 34.0f;
    constexpr float footnoteHeight = 44.0f;

    const juce::Colour discCentre = Palette::cyan.withAlpha (0.06f);
    const juce::Colour pointColour = Palette::cyan.withAlpha (0.55f);

    /** Cuts rows off the top of an area; a row never takes more than what is left. */
    struct RowCutter
    {
        juce::Rectangle<float> area;

        juce::Rectangle<float> take (float height)
        {
            return area.removeFromTop (std::min (height, area.getHeight()));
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

    juce::Rectangle<int> roundedRect (float x, float y, float w, float h)
    {
        return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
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
    const auto changes = takeNewestRecords();

    if (mode != paintedMode)
        repaint();
    else if (changes.plot && changes.panel)
        repaint();
    else if (changes.plot)
        repaint (plotSideArea());
    else if (changes.panel)
        repaint (panelSideArea());
}

StereoView::Changes StereoView::takeNewestRecords()
{
    Changes changes;
    const auto hadBandSignal = hasBandSignal();

    if (feed != nullptr)
    {
        LissajousBlock incoming;

        if (feed->readLatestBlock (incoming))
        {
            if (! hasBlock || std::memcmp (&incoming, &block, sizeof (block)) != 0)
                changes.plot = mode == lissajousMode || changes.plot;

            block = incoming;
            hasBlock = true;
        }
    }

    if (meter != nullptr)
    {
        CorrelationReading incoming;

        if (meter->readLatest (incoming))
        {
            changes.panel = ! hasCorrelation || ! juce::exactlyEqual (incoming.correlation, latestCorrelation.correlation);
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
            latestBands = incoming;
            hasBands = true;

            // Both sides draw the widths only while the bands carry signal.
            const auto shown = widthsChanged && hasBandSignal();
            const auto signalChanged = hadBandSignal != hasBandSignal();
            changes.panel = changes.panel || shown || signalChanged;
            changes.plot = changes.plot || (mode == midSideMode && (shown || signalChanged));
        }
    }

    return changes;
}

// The plot side reaches to the panel's edge line, which the panel side also covers.
juce::Rectangle<int> StereoView::plotSideArea() const
{
    const auto panel = sidePanelBounds ((float) getWidth(), (float) getHeight());
    return { 0, 0, juce::roundToInt (std::ceil (panel.getX())), getHeight() };
}

juce::Rectangle<int> StereoView::panelSideArea() const
{
    const auto panel = sidePanelBounds ((float) getWidth(), (float) getHeight());
    const auto left = std::max (0, (int) std::floor (panel.getX()) - 1);
    return { left, 0, getWidth() - left, getHeight() };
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

//==============================================================================
void StereoView::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto plot = plotBounds (width, height);
    paintedMode = mode;

    if (isOpaque())
        g.fillAll (Palette::contentBackground);

    if (mode == midSideMode)
        drawMidSide (g, plot);
    else
        drawLissajous (g, plot);

    drawCorrelationPanel (g, sidePanelBounds (width, height));
}

void StereoView::drawLissajous (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const auto centre = plot.getCentre();
    const auto cx = centre.x, cy = centre.y;
    const auto r = 0.48f * std::min (plot.getWidth(), plot.getHeight());

    g.setGradientFill (juce::ColourGradient (discCentre, cx, cy, Palette::background, cx, cy + r, true));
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

    g.setColour (Palette::textFaint);
    g.setFont (monoFont (9.0f));
    g.drawText ("MONO", juce::Rectangle<float> (cx - 40.0f, cy - r - 16.0f, 80.0f, 12.0f), juce::Justification::centred, true);
    g.drawText ("OUT OF PHASE", juce::Rectangle<float> (cx - 50.0f, cy + r + 4.0f, 100.0f, 12.0f), juce::Justification::centred, true);
    g.drawText ("L", juce::Rectangle<float> (cx - r - 22.0f, cy - 6.0f, 18.0f, 12.0f), juce::Justification::right, true);
    g.drawText ("R", juce::Rectangle<float> (cx + r + 4.0f, cy - 6.0f, 18.0f, 12.0f), juce::Justification::left, true);

    if (! hasBlock)
    {
        g.setColour (Palette::textMuted);
        g.setFont (uiFont (14.0f));
        g.drawText (waitingText, plot, juce::Justification::centred, true);
        return;
    }

    g.setColour (pointColour);

    for (int i = 0; i < LissajousBlock::length; ++i)
    {
        const auto p = lissajousPosition (block.left[i], block.right[i], centre, r);
        g.fillEllipse (p.x - 1.0f, p.y - 1.0f, 2.0f, 2.0f);
    }
}

void StereoView::drawMidSide (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    if (! hasBandSignal())
    {
        g.setColour (Palette::textMuted);
        g.setFont (uiFont (14.0f));
        g.drawText (waitingText, plot, juce::Justification::centred, true);
        return;
    }

    const auto x0 = plot.getX() + 4.0f;
    const auto innerWidth = std::max (plot.getWidth() - 8.0f, 0.0f);
    const auto barHeight = plot.getHeight() - std::min (plot.getHeight(), bandNameHeight);
    const auto barBottom = plot.getY() + barHeight;

    // A plot too narrow for the gaps gives the slots and bars no width rather than a negative one.
    const auto slotWidth = std::max ((innerWidth - (numBands - 1) * bandSlotGap) / (float) numBands, 0.0f);
    const auto barWidth = std::max ((slotWidth - barGap) / 2.0f, 0.0f);

    g.setFont (monoFont (9.0f));

    for (int i = 0; i < numBands; ++i)
    {
        const auto side = sideShare (latestBands.widthDb[i]);
        const auto xi = x0 + (float) i * (slotWidth + bandSlotGap);

        fillShareBar (g, { xi, plot.getY(), barWidth, barHeight }, 1.0f - side, Palette::accent);
        fillShareBar (g, { xi + barWidth + barGap, plot.getY(), barWidth, barHeight }, side, Palette::cyan);

        g.setColour (Palette::textMuted);
        g.drawText (bandNames[i], juce::Rectangle<float> (xi, barBottom + 2.0f, slotWidth, 14.0f), juce::Justification::centred, true);
    }

    // The legend, over the bars at the plot's top left; each item gets at most the width left.
    auto legend = plot.withHeight (std::min (plot.getHeight(), 16.0f));
    const auto square = [&legend] (juce::Graphics& gr, juce::Colour colour)
    {
        const auto box = legend.removeFromLeft (std::min (9.0f, legend.getWidth()));
        gr.setColour (colour);
        gr.fillRect (box.withSizeKeepingCentre (box.getWidth(), std::min (9.0f, box.getHeight())));
    };
    const auto label = [&legend] (juce::Graphics& gr, const juce::String& text, float width)
    {
        gr.setColour (Palette::textMuted);
        gr.drawText (text, legend.removeFromLeft (std::min (width, legend.getWidth())), juce::Justification::centredLeft, true);
    };
    const auto gap = [&legend] (float width) { legend.removeFromLeft (std::min (width, legend.getWidth())); };

    square (g, Palette::accent);
    gap (4.0f);
    label (g, "MID", 30.0f);
    gap (8.0f);
    square (g, Palette::cyan);
    gap (4.0f);
    label (g, "SIDE", 34.0f);
}

void StereoView::drawCorrelationPanel (juce::Graphics& g, juce::Rectangle<float> panel) const
{
    g.setColour (Palette::surfaceRaised);
    g.fillRect (panel);
    g.drawLine (panel.getX(), 0.0f, panel.getX(), (float) getHeight(), 1.0f);

    const auto inner = juce::Rectangle<float> (panel.getX() + panelInset, panelInset,
                                               std::max (panel.getWidth() - 2.0f * panelInset, 0.0f),
                                               std::max (panel.getHeight() - 2.0f * panelInset, 0.0f));
    RowCutter rows { inner };

    g.setColour (Palette::textMuted);
    g.setFont (monoFont (9.5f));
    g.drawText ("CORRELATION", rows.take (14.0f), juce::Justification::left, true);
    rows.take (4.0f);

    g.setColour (Palette::cyan);
    g.setFont (monoFont (28.0f));
    g.drawText (hasCorrelation ? formatTwoDecimals (displayedCorrelation (latestCorrelation.correlation)) : juce::String ("--"),
                rows.take (34.0f), juce::Justification::left, true);
    rows.take (6.0f);

    drawCorrelationBar (g, rows.take (8.0f));
    rows.take (4.0f);

    const auto scale = rows.take (12.0f);
    g.setColour (Palette::textFaint);
    g.setFont (monoFont (9.0f));
    g.drawText ("-1 anti", scale, juce::Justification::left, true);
    g.drawText ("0", scale, juce::Justification::centred, true);
    g.drawText ("+1 mono", scale, juce::Justification::right, true);
    rows.take (20.0f);

    g.setColour (Palette::textMuted);
    g.setFont (monoFont (9.5f));
    g.drawText ("WIDTH PER BAND", rows.take (14.0f), juce::Justification::left, true);
    rows.take (6.0f);

    drawBandRows (g, rows.area);

    g.setColour (Palette::textFaint);
    g.setFont (monoFont (9.0f));
    const auto noteHeight = std::min (inner.getHeight(), footnoteHeight);
    g.drawFittedText (footnote, roundedRect (inner.getX(), inner.getBottom() - noteHeight, inner.getWidth(), noteHeight),
                      juce::Justification::topLeft, 3, 0.0f);
}

void StereoView::drawCorrelationBar (juce::Graphics& g, juce::Rectangle<float> bar) const
{
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (bar, 4.0f);
    g.setColour (Palette::surfaceRaised);
    g.drawRoundedRectangle (bar, 4.0f, 1.0f);

    const auto xc = bar.getCentreX();
    g.setColour (Palette::borderStrong);
    g.drawLine (xc, bar.getY(), xc, bar.getBottom(), 1.0f);

    if (! hasCorrelation)
        return;

    const auto c = displayedCorrelation (latestCorrelation.correlation);
    const auto fillWidth = std::abs (c) * bar.getWidth() * 0.5f;

    if (fillWidth <= 0.0f)
        return;

    g.setColour (Palette::cyan);
    g.fillRoundedRectangle (bar.withX (c >= 0.0f ? xc : xc - fillWidth).withWidth (fillWidth), 3.0f);
}

void StereoView::drawBandRows (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.setFont (monoFont (9.5f));

    if (! hasBandSignal())
    {
        g.setColour (Palette::textFaint);
        g.drawFittedText (waitingText, roundedRect (area.getX(), area.getY(), area.getWidth(), std::min (area.getHeight(), bandRowHeight)),
                          juce::Justification::topLeft, 1, 0.0f);
        return;
    }

    const auto rowWidth = area.getWidth();
    const auto nameWidth = std::min (rowWidth, nameColumnWidth);
    const auto valueWidth = std::min (rowWidth - nameWidth, valueColumnWidth);
    const auto barX = area.getX() + nameWidth + 4.0f;
    const auto barWidth = std::max (rowWidth - nameWidth - valueWidth - 8.0f, 0.0f);
    RowCutter rows { area };

    for (int i = 0; i < numBands; ++i)
    {
        const auto row = rows.take (bandRowHeight);
        const auto side = sideShare (latestBands.widthDb[i]);

        g.setColour (Palette::textSecondary);
        g.drawText (bandNames[i], row.withWidth (nameWidth), juce::Justification::left, true);

        const auto track = juce::Rectangle<float> (barX, row.getY() + 5.0f, barWidth, std::max (row.getHeight() - 10.0f, 0.0f));
        g.setColour (Palette::surface);
        g.fillRoundedRectangle (track, 2.0f);
        g.setColour (Palette::cyan);
        g.fillRoundedRectangle (track.withWidth (std::max (barWidth * side, 0.0f)), 2.0f);

        g.setColour (Palette::textMuted);
        g.drawText (formatTwoDecimals (side), row.withLeft (area.getX() + rowWidth - valueWidth),
                    juce::Justification::right, true);
    }
}
