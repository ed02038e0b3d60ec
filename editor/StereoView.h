#pragma once

#include "core/AnalysisRecords.h"
#include "core/BandWidthAnalyser.h"
#include "core/CorrelationMeter.h"
#include "core/LissajousFeed.h"
#include "editor/LayerCache.h"
#include "editor/PlacedText.h"
#include "editor/TextLayoutCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

/** The "Stereo" tab: a goniometer of the newest 512 sample pairs or mid/side bars per band on the
    left, and a side panel with the correlation and the width of the seven bands. Its 16 ms timer
    copies the newest records of the three stereo FIFOs into the view and repaints the side of the
    view whose picture they change; paint reads only those copies. Message thread. */
class StereoView : public juce::Component,
                   public juce::Timer
{
public:
    static constexpr int numBands = BandWidthReading::numBands;
    static constexpr std::uint8_t lissajousMode = 0, midSideMode = 1;

    /** Band readings whose true peak is at or below this count as silence. */
    static constexpr float bandSignalThresholdDb = -60.0f;

    static const char* const bandNames[numBands];

    /** What the mid/side plot writes under a slot too narrow for the whole name. */
    static const char* const shortBandNames[numBands];
    static const juce::String waitingText;
    static const juce::String footnote;

    StereoView (LissajousFeed* feedToShow, CorrelationMeter* meterToShow, BandWidthAnalyser* bandsToShow);
    ~StereoView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    /** Whether the view keeps a window-sized picture; a hidden view keeps none. */
    bool holdsPictures() const noexcept { return discLayer.holdsPicture(); }

    /** dBTP of the newest band reading; -80 until the first one (see hasBands). */
    float truePeakDb() const noexcept { return latestBands.truePeakDb; }

    bool hasBandSignal() const noexcept;

    //==============================================================================
    // Geometry and values, as pure functions.

    /** The side panel at the right: 35 % of the width, at most 250 px. */
    static juce::Rectangle<float> sidePanelBounds (float width, float height) noexcept;

    /** The plot: what the side panel leaves, less an 8 px margin. */
    static juce::Rectangle<float> plotBounds (float width, float height) noexcept;

    /** The goniometer's radius: 0.48 of the plot's shorter side, but no more than keeps "MONO"
        above the disc and "OUT OF PHASE" below it inside the view (the plot's margin is 8 px). */
    static float lissajousRadius (juce::Rectangle<float> plot) noexcept;

    /** The disc's centre: the faint cyan blended over the background beforehand. The software
        renderer interpolates a gradient's colours before premultiplying them, so a gradient from a
        nearly transparent colour to an opaque one shows a bright ring halfway; between two opaque
        colours it fades evenly. */
    static juce::Colour discCentreColour() noexcept;

    /** The rows of the side panel. Each row is there whole or, with every row below it, not at all;
        the band rows come with their heading or not at all. The footnote takes the bottom of the
        inner area, at most 44 px, below everything else; it is empty when that leaves no room for
        its three lines. The inner area stops above the part of the panel that corner covers. */
    struct PanelLayout
    {
        juce::Rectangle<float> inner, title, value, meter, scale, heading, bandRows, footnote;
    };

    static PanelLayout panelLayout (juce::Rectangle<float> panel, juce::Rectangle<float> corner = {}) noexcept;

    /** The legend over the mid/side bars, from the plot's top-left corner. */
    struct LegendLayout
    {
        juce::Rectangle<float> midSquare, midLabel, sideSquare, sideLabel;
    };

    static LegendLayout legendLayout (juce::Rectangle<float> plot) noexcept;

    /** What the texts show. */
    struct TextState
    {
        std::uint8_t mode = lissajousMode;
        bool hasBlock = false;
        bool hasBandSignal = false;
        juce::String correlation { "--" };
        float sideShares[numBands] {};
    };

    /** Every text drawn in the plot (the goniometer's labels or the band names and legend, and the
        waiting text), and every text of the side panel. Texts whose row has no height are left out. */
    static std::vector<PlacedText> plotTexts (juce::Rectangle<float> plot, const TextState&);
    static std::vector<PlacedText> panelTexts (juce::Rectangle<float> panel, const TextState&,
                                               juce::Rectangle<float> corner = {});

    /** The side share of a band for its mid-over-side width in dB: 0.05 (mono) .. 0.95 (wide). */
    static float sideShare (float widthDb) noexcept;

    /** Where the goniometer draws a pair: mono upwards, L to the upper right, R to the upper left. */
    static juce::Point<float> lissajousPosition (float left, float right, juce::Point<float> centre, float radius) noexcept;

    /** The correlation limited to -1..1 (0 for a value that is not finite). */
    static float displayedCorrelation (float correlation) noexcept;

    /** Two decimals: "0.87", "-0.25", "1.00". */
    static juce::String formatTwoDecimals (float value);

    //==============================================================================
    // Written only by the view's timer; read by the editor's header tick.
    bool hasBlock = false;
    bool hasCorrelation = false;
    bool hasBands = false;

    /** lissajousMode or midSideMode; written by the stereo controls, not saved. The next tick
        shows it. */
    std::uint8_t mode = lissajousMode;

private:
    void timerCallback() override;

    /** Takes the newest records; returns the areas of the view whose pixels they change. */
    juce::RectangleList<int> takeNewestRecords();
    juce::Rectangle<int> plotSideArea() const;

    /** Where the goniometer's dots of a block fall, with the pixels their edges touch. */
    juce::Rectangle<int> dotArea (const LissajousBlock&) const;

    /** The mid/side bars whose fill a new band reading changes. */
    juce::RectangleList<int> shareBarAreas (const BandWidthReading& before, const BandWidthReading& after) const;

    /** Rows of the side panel, as areas to repaint. */
    juce::Rectangle<int> panelRowArea (juce::Rectangle<float> PanelLayout::* row) const;
    PanelLayout currentPanelLayout() const;

    void fillBackground (juce::Graphics&, juce::Rectangle<float> plot, juce::Rectangle<float> panel) const;
    static juce::Rectangle<int> discSquare (juce::Graphics&, juce::Rectangle<float> plot);
    void drawDiscPicture (juce::Graphics&, juce::Rectangle<float> plot);
    void drawDisc (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawLissajousPoints (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawMidSide (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawCorrelationPanel (juce::Graphics&, juce::Rectangle<float> panel) const;
    void drawCorrelationBar (juce::Graphics&, juce::Rectangle<float> bar) const;
    void drawBandTracks (juce::Graphics&, juce::Rectangle<float> rows) const;
    TextState textState() const;

    LissajousFeed* feed;
    CorrelationMeter* meter;
    BandWidthAnalyser* bands;

    LissajousBlock block;
    CorrelationReading latestCorrelation;
    BandWidthReading latestBands;
    std::uint8_t shownMode = lissajousMode;  // the tick's copy of mode, which paint reads
    juce::Rectangle<float> cornerArea;      // what the editor's resize handle covers
    LayerCache discLayer;  // background, disc, rings and axes
    TextLayoutCache textLayouts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoView)
};
