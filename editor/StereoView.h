#pragma once

#include "core/AnalysisRecords.h"
#include "core/BandWidthAnalyser.h"
#include "core/CorrelationMeter.h"
#include "core/LissajousFeed.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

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
    static const juce::String waitingText;
    static const juce::String footnote;

    StereoView (LissajousFeed* feedToShow, CorrelationMeter* meterToShow, BandWidthAnalyser* bandsToShow);
    ~StereoView() override;

    void paint (juce::Graphics&) override;

    /** dBTP of the newest band reading; -80 until the first one (see hasBands). */
    float truePeakDb() const noexcept { return latestBands.truePeakDb; }

    bool hasBandSignal() const noexcept;

    //==============================================================================
    // Geometry and values, as pure functions.

    /** The side panel at the right: 35 % of the width, at most 250 px. */
    static juce::Rectangle<float> sidePanelBounds (float width, float height) noexcept;

    /** The plot: what the side panel leaves, less an 8 px margin. */
    static juce::Rectangle<float> plotBounds (float width, float height) noexcept;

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

    /** lissajousMode or midSideMode; written by the stereo controls, not saved. */
    std::uint8_t mode = lissajousMode;

private:
    void timerCallback() override;

    /** Takes the newest records; returns which sides of the view they change. */
    struct Changes
    {
        bool plot = false, panel = false;
    };

    Changes takeNewestRecords();
    juce::Rectangle<int> plotSideArea() const;
    juce::Rectangle<int> panelSideArea() const;

    void drawLissajous (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawMidSide (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawCorrelationPanel (juce::Graphics&, juce::Rectangle<float> panel) const;
    void drawCorrelationBar (juce::Graphics&, juce::Rectangle<float> bar) const;
    void drawBandRows (juce::Graphics&, juce::Rectangle<float> rows) const;

    LissajousFeed* feed;
    CorrelationMeter* meter;
    BandWidthAnalyser* bands;

    LissajousBlock block;
    CorrelationReading latestCorrelation;
    BandWidthReading latestBands;
    std::uint8_t paintedMode = lissajousMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoView)
};
