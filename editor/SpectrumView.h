#pragma once

#include "core/AnalysisRecords.h"
#include "core/SpectrumAnalyser.h"
#include "editor/LayerCache.h"
#include "editor/PlacedText.h"
#include "editor/SpectrumControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** The "Spectrum" tab: a log-frequency plot of the analyser's newest frame with a dB grid, band
    names, the glowing curve, peak hold, a frozen comparison curve, a genre reference band and a
    hover readout. Its 16 ms timer copies the newest frame, the analyser's settings and the frozen
    curve's age into the view, and the mouse handlers copy the hover position, each with the
    repaint its change needs; paint reads only those copies. Message thread. */
class SpectrumView : public juce::Component,
                     public juce::Timer
{
public:
    static constexpr int numReferenceBands = GenreReference::numBands;

    /** The reference curves as displayed, per third-octave band, in display dB. */
    struct ReferenceOverlay
    {
        float centreHz[numReferenceBands] {};
        float low[numReferenceBands] {};
        float mid[numReferenceBands] {};
        float high[numReferenceBands] {};
        bool valid[numReferenceBands] {};
    };

    /** The level range the plot spans; always finite with maxDb above minDb. */
    struct DisplayRange
    {
        float minDb = -90.0f;
        float maxDb = 0.0f;
    };

    explicit SpectrumView (SpectrumAnalyser* analyserToShow);
    ~SpectrumView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    //==============================================================================
    // Mapping and text, as pure functions.

    /** The stored floor and ceiling made drawable: finite, within +-1000 dB, at least 1 dB apart
        (a floor at or above the ceiling falls back to 90 dB below it). A saved state can hold any
        floor; this keeps the plot's maths finite and its grid small. */
    static DisplayRange sanitiseRange (float minDb, float maxDb) noexcept;

    /** 20 dB above a 100 dB span, else 10 dB; widened so that the grid never has more than
        maxGridRows rows. */
    static float gridStepDb (DisplayRange range) noexcept;
    static constexpr int maxGridRows = 32;

    /** The top of the plot is the ceiling, the bottom the floor; levels outside are clamped and a
        NaN level sits on the floor. */
    static float dbToY (float db, juce::Rectangle<float> plot, DisplayRange range) noexcept;

    /** Log frequency from 20 Hz at the left to maxFrequency at the right (not clamped). */
    static float frequencyToX (float frequency, juce::Rectangle<float> plot, float maxFrequency) noexcept;

    static float pointToX (int index, int numPoints, juce::Rectangle<float> plot) noexcept;

    /** The top of the display: min(fs/2, 20 kHz), or 20 kHz when the rate gives nothing usable. */
    static float safeMaxFrequency (float maxFrequency) noexcept;

    /** Frequency of display point i of n, as the analyser spaces them. */
    static float pointFrequency (int index, int numPoints, float maxFrequency) noexcept;

    /** The plot inside the view: 34 px left for the dB labels, 16 top, 8 right, 18 bottom. */
    static juce::Rectangle<float> plotBoundsFor (juce::Rectangle<int> localBounds) noexcept;

    static juce::String formatFrequency (float frequency);
    static juce::String noteNameForFrequency (float frequency);

    /** "1/6 oct  ·  slope 4.5 dB/oct  ·  res 10.8 Hz". */
    static juce::String statusLine (float smoothingOctaves, float slopeDbPerOctave, double sampleRate, int fftSize);

    /** "1.25 kHz   D#6   -12.3 dB", with "   Δ +1.0 dB" when a frozen curve is compared. */
    static juce::String hoverText (float frequency, float levelDb, float minDb, std::optional<float> frozenDeltaDb);

    /** The hover readout's box for a text this wide: 10 px right of the line, or left of it when
        the plot ends first, 6 px below the plot's top and kept inside the plot; none when the plot
        is too narrow or too low to hold it whole. */
    static std::optional<juce::Rectangle<float>> hoverBoxBounds (float lineX, float textWidth, juce::Rectangle<float> plot) noexcept;

    /** What the texts show; an empty text is not drawn. */
    struct TextState
    {
        DisplayRange range;
        float maxFrequency = 20000.0f;
        bool hasSignal = false;
        juce::String reference, frozen, status;
        juce::Rectangle<int> keepClear;  // the editor's resize handle, when it covers part of the view
    };

    /** The texts of one paint, by the layer they are drawn with: the scale (level, frequency and
        band labels) with the grid, the reference's label with its band, the frozen curve's with
        that curve, and the status line last, on a plate of the background so that the reference
        band and the curves running under the plot's bottom right corner leave it readable. The
        hover readout has its own box and is not among them. Level labels are thinned so that
        they never touch; a text that cannot be shown whole is left out (empty). */
    struct TextLayout
    {
        std::vector<PlacedText> scale;
        PlacedText waiting, reference, frozen, status;
        juce::Rectangle<float> statusPlate;
    };

    static TextLayout textLayout (juce::Rectangle<int> localBounds, const TextState&);

    /** How many grid rows one drawn row (or labelled row, with the label's height as the gap)
        stands for, so that drawn rows are at least minimumGap pixels apart on this plot. */
    static int gridRowStride (DisplayRange range, float plotHeight, float minimumGap) noexcept;

    //==============================================================================
    juce::Rectangle<float> getPlotBounds() const noexcept { return plotBoundsFor (getLocalBounds()); }

    /** True and the value interpolated in log frequency between the first pair of valid
        neighbouring bands that encloses the frequency; false when none does. */
    bool interpolateReference (float frequency, const float (&curve)[numReferenceBands], float& result) const noexcept;

    bool hasTakenFrame() const noexcept { return hasFrame; }
    const SpectrumFrame& getFrame() const noexcept { return frame; }
    int getFrozenCount() const noexcept { return frozenCount; }
    const float* getFrozenCurve() const noexcept { return frozenCurve; }
    const ReferenceOverlay& getReference() const noexcept { return reference; }
    int getLastGenre() const noexcept { return lastGenre; }
    float getHoverX() const noexcept { return hoverX; }

    /** True while the picture of the grid and scale is kept; a hidden view keeps none. */
    bool holdsStaticPicture() const noexcept { return staticLayer.holdsPicture(); }

    /** Where painting the next frame in place of the one shown can change a pixel, when only the
        curves (and the hover readout's level) would move; nothing when the whole view must be
        painted again: a first frame, a reference drawn (it follows the signal), the signal coming
        or going, a plot with no room. Empty while the view waits for a signal. */
    std::optional<juce::RectangleList<int>> regionChangedBy (const SpectrumFrame& next) const;

    /** The clock the frozen curve's age is read from (in the timer only); tests give each view a
        clock of its own and move it by hand. */
    std::function<juce::int64()> currentTimeMillis = [] { return juce::Time::currentTimeMillis(); };

private:
    // Copies the newest frame, the settings, any freeze request and the frozen curve's age, and
    // asks for the repaint that the changes need.
    void timerCallback() override;

    /** The analyser's settings as the view shows them, made safe to draw. Read in the tick only. */
    struct Settings
    {
        DisplayRange range;
        float maxFrequency = 20000.0f, slope = 0.0f, smoothing = 0.0f;
        double sampleRate = 0.0;
        int fftSize = 0;
        int genre = -1;  // -1 when no reference is drawn
        bool peakHold = false;

        bool sameAs (const Settings&) const noexcept;
    };

    /** What one paint draws with, from the view's copies. */
    struct PaintContext
    {
        juce::Rectangle<float> plot;
        DisplayRange range;
        float maxFrequency = 20000.0f;
        float slope = 0.0f;
        int numPoints = 0;
    };

    Settings readSettings() const;
    bool takeFrame (juce::RectangleList<int>& region);
    bool takeFreezeRequest();
    bool takeFrozenAge();
    bool followReference();
    void updateKeepClear();
    void setHoverX (float x);
    bool frameDiffersFrom (const SpectrumFrame&) const noexcept;
    PaintContext makePaintContext() const;
    const TextLayout& currentTextLayout (const PaintContext&);
    TextState textState (const PaintContext&) const;
    void drawGrid (juce::Graphics&, const PaintContext&) const;
    bool hasSignal (const PaintContext&) const noexcept;
    static bool hasSignal (const SpectrumFrame&, const PaintContext&) noexcept;
    void drawGenreReference (juce::Graphics&, const PaintContext&, const PlacedText& label) const;
    void drawOutOfBandMarks (juce::Graphics&, const PaintContext&) const;
    void drawFrozenCurve (juce::Graphics&, const PaintContext&, const PlacedText& label);
    void drawSpectrum (juce::Graphics&, const PaintContext&) const;
    static void drawStatusLine (juce::Graphics&, const TextLayout&);
    void drawHoverReadout (juce::Graphics&, const PaintContext&) const;
    bool updateReference (int genre, const ReferenceOverlay& fresh);  // true when the shown reference moved

    SpectrumAnalyser* analyser;

    // The copies paint reads, each changed only together with the repaint it needs.
    Settings settings;
    SpectrumFrame frame;
    bool hasFrame = false;
    float hoverX = -1.0f;
    ReferenceOverlay reference;
    float frozenCurve[SpectrumFrame::maxPoints] {};
    int frozenCount = 0;
    juce::int64 frozenSeconds = 0;
    juce::Rectangle<int> keepClear;  // under the editor's resize handle

    juce::int64 frozenTimeMs = 0;
    int lastGenre = -1;

    // The texts are laid out again only when what they say or where they stand changes; the scale
    // is drawn with the background and the grid into a picture kept for the same range.
    TextState laidOutState;
    juce::Rectangle<int> laidOutBounds;
    TextLayout laidOutTexts;
    LayerCache staticLayer;

    // The frozen curve's dashes, for the scale they were laid out on.
    std::optional<juce::Path> frozenOutline;
    PaintContext frozenOutlineContext;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumView)
};

/** The display tilt at a frequency: log2(f / 1 kHz) x slope; 0 without a slope. */
float slopeOffset (float frequency, float slopeDbPerOctave) noexcept;

/** Places a genre's curves (band levels relative to a track's total energy) on the display's
    per-bin dB scale of the current signal, whose total energy it measures from the levels.
    Nothing is valid with fewer than two points, no bin width or a silent signal. */
SpectrumView::ReferenceOverlay alignReferenceCurves (const GenreReference& genre, const float* pointHz,
                                                     const float* levelsDb, int numPoints, double binHz);

/** Third-octave band centres of the genre references, 20 Hz to 20 kHz. */
extern const float referenceBandCentresHz[SpectrumView::numReferenceBands];
