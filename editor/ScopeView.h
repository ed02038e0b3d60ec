#pragma once

#include "core/AnalysisRecords.h"
#include "core/ScopeCapture.h"
#include "editor/CachedText.h"
#include "editor/PlacedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <limits>
#include <optional>
#include <vector>

/** The "Scope" tab: a triggered oscilloscope of the input. Its 16 ms timer takes the capture's
    newest frame into an eight-frame history; paint draws the newest frame, or the whole history
    fading from old to new with persistence on, over a grid with amplitude and time labels, the
    dashed trigger level and the trigger status, on the frame's content colour when opaque. Its tick
    repaints only when the picture changes, and a new frame only the rows its old and new traces
    cover. Message thread. */
class ScopeView : public juce::Component,
                  public juce::Timer
{
public:
    static constexpr int historyLength = 8;
    static constexpr int frameLength = ScopeFrame::length;
    static constexpr float minTimeWindow = 0.05f;
    static constexpr int minVisibleSamples = 8;

    /** Where paint puts things, for a view of the given size. */
    struct Geometry
    {
        float headerHeight = 0.0f;
        juce::Rectangle<float> plot;
        juce::Rectangle<float> statusBox;

        float centreY() const noexcept { return plot.getCentreY(); }
    };

    explicit ScopeView (ScopeCapture* captureToShow);
    ~ScopeView() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;

    /** Stores the fraction of a frame that the plot's width shows, limited to 0.05..1 (a NaN
        gives the whole frame), and repaints. */
    void setTimeWindow (float fraction);
    void setPersistenceEnabled (bool shouldBeEnabled);

    float getTimeWindow() const noexcept { return timeWindow; }
    bool isPersistenceEnabled() const noexcept { return persistenceEnabled; }
    bool hasTakenFrame() const noexcept { return hasFrame; }
    int getPersistenceCount() const noexcept { return persistenceCount; }

    /** Slot 0 is the oldest frame of the history, slot 7 the newest. */
    const ScopeFrame& getHistoryFrame (int slot) const noexcept { return persistenceFrames[(size_t) slot]; }

    //==============================================================================
    // Layout, mapping and text, as pure functions.

    /** A 40 px header band above a plot as wide as the view; the status box is the header's right
        200 px less 6 px left and right and 4 px top and bottom. A view under 100 px high gets a
        24 px header (the whole view when it is shorter) whose status box, 2 px from its top and
        bottom, holds the headline alone, so that the plot keeps most of the height. */
    static Geometry geometryFor (juce::Rectangle<int> localBounds) noexcept;

    /** True when the header is the short one, with room for the status headline only. */
    static bool hasShortHeader (juce::Rectangle<int> localBounds) noexcept;

    /** +1 at the plot's top, -1 at its bottom; beyond that at the edge, and a NaN on the centre line. */
    static float amplitudeToY (float amplitude, juce::Rectangle<float> plot) noexcept;

    /** How many samples the window shows (at least 8) and the first of them: the window is
        centred in the frame. */
    static int visibleSamples (float timeWindow) noexcept;
    static int firstVisibleSample (int numVisible) noexcept;

    /** The rate to label the time axis with: a rate that is not finite and positive gives 44100. */
    static float displaySampleRate (double sampleRate) noexcept;

    /** Milliseconds per division (an eighth of the window), as the labels show it. */
    static float msPerDivision (int numVisible, float sampleRate) noexcept;

    /** "FREE-RUN", "LOCKED" or "NO TRIGGER", and the second line that goes with each. */
    static juce::String statusHeadline (bool triggerOn, bool lastFrameTriggered);
    static juce::String statusDetail (bool triggerOn, bool lastFrameTriggered);

    /** What the texts show: the time scale, the trigger's level and state, whether a frame has come. */
    struct LabelState
    {
        float msPerDivision = 0.0f;
        float triggerLevel = 0.0f;
        bool triggerOn = false;
        bool lastFrameTriggered = false;
        bool waiting = true;
    };

    /** Every text the view draws: the amplitude labels above their lines at the left, the time
        labels under the grid lines with their unit at the right end of that row (left of the
        area to keep clear when it reaches that row), the status lines, "TRIG" above the trigger
        line and, before the first frame, the waiting text. Where the view is too small for all of
        them, the less important ones are left out whole: no text overlaps another, the area to
        keep clear or the view's edge. */
    static std::vector<PlacedText> labelLayout (juce::Rectangle<int> localBounds, const LabelState&,
                                                juce::Rectangle<int> keepClear = {});

    /** "TRIG" for a trigger line at row y: above the line, right of the amplitude labels so that
        no level can put it over one, and never lower than just above the time labels. */
    static juce::Rectangle<float> triggerLabelArea (juce::Rectangle<float> plot, float lineY) noexcept;

    /** The full-width rows that traces of samples between the two amplitudes can ink, strokes'
        mitred corners and the glow included, within the view. */
    static juce::Rectangle<int> traceRows (float lowestAmplitude, float highestAmplitude, juce::Rectangle<int> localBounds) noexcept;

    /** The trace of samples s0 .. s0 + n - 1 across the plot's width. */
    static juce::Path buildTracePath (const float* samples, int firstSample, int numVisible, juce::Rectangle<float> plot);

    /** True when the samples lie at most two columns apart: there a stroked zigzag (a noisy
        signal) costs far more to render than it shows, and the envelope below keeps the slopes of
        a clean one as smooth as the stroke. Sparser samples are stroked. */
    static bool drawsAsEnvelope (int numVisible, float plotWidth, float columnWidth) noexcept;

    /** How far the trace reaches in one column: the highest and lowest point of the line through
        the samples there. */
    struct ColumnSpan
    {
        float top = std::numeric_limits<float>::max();
        float bottom = std::numeric_limits<float>::lowest();
    };

    using ColumnSpans = std::vector<ColumnSpan>;

    /** In each column of the given width across the plot, a span from the highest to the lowest
        point that the line through the samples reaches there (joins to the neighbouring columns
        included), widened by half the thickness. Steep lines reach a little into the neighbouring
        columns so that they look as wide as a stroke of that thickness. Empty for fewer than two
        samples or no column. */
    static ColumnSpans traceSpans (const float* samples, int firstSample, int numVisible, juce::Rectangle<float> plot,
                                   float columnWidth, float thickness);

    /** The spans as one outline to fill, running through the spans' ends at the columns' middles.
        The outline's edges come in order from left to right, each an open piece with its own ends
        and direction: filled, they cover what the closed outline covers. */
    static juce::Path buildTraceEnvelope (const ColumnSpans& spans, juce::Rectangle<float> plot, float columnWidth);

    /** True when the trace's span ends zigzag by more than a few rows in a quarter of the columns
        or more: a noise-like trace, whose outline costs the renderer far more than it shows. */
    static bool isNoisy (const ColumnSpans& traceSpans, float columnWidth);

    /** The spans filled column by column, the glow's (when given) beneath the trace's: no
        anti-aliasing across columns, which the steep slopes of a noisy trace would not show
        anyway, and no crossings for the renderer to sort. The trace's column ends fade (when
        asked to) over the rows where a stroke's slanted edge would leave the column, in a few
        bands of rising strength; otherwise, like the glow's, they cover their end rows by the
        fraction that the span reaches. */
    static void fillTraceColumns (juce::Graphics&, juce::Rectangle<float> plot, float columnWidth,
                                  const ColumnSpans& trace, juce::Colour,
                                  const ColumnSpans& glow, std::optional<juce::Colour> glowColour,
                                  bool fadeEnds = true);

private:
    // Takes the newest frame into the history and copies the capture's settings, then repaints
    // what they change.
    void timerCallback() override;

    void resetPersistence() noexcept;

    int drawnFrameCount() const noexcept;
    bool takingChangesPicture (const ScopeFrame& incoming) const noexcept;
    juce::Rectangle<int> drawnTraceRows() const noexcept;
    void repaintTraces();
    void repaintAll();
    void updateCoveredCorner();
    static auto tieOf (const LabelState& state) noexcept
    {
        return std::tie (state.msPerDivision, state.triggerLevel, state.triggerOn, state.lastFrameTriggered, state.waiting);
    }

    void updateLabels (const Geometry&);
    void drawBackdrop (juce::Graphics&, const Geometry&);
    void drawGrid (juce::Graphics&, const Geometry&) const;
    void drawAmplitudeLines (juce::Graphics&, const Geometry&) const;
    LabelState liveLabels (float sampleRate) const;
    void drawTraces (juce::Graphics&, const Geometry&, int numVisible) const;
    void drawFrame (juce::Graphics&, const ScopeFrame&, const Geometry&, int numVisible, float strength, bool withGlow) const;
    void drawTrace (juce::Graphics&, const float* samples, juce::Colour, const Geometry&, int numVisible,
                    float strength, bool withGlow) const;

    ScopeCapture* capture;
    bool hasFrame = false;
    float timeWindow = 1.0f;
    std::array<ScopeFrame, historyLength> persistenceFrames;
    int persistenceCount = 0;
    bool persistenceEnabled = false;

    // The capture's settings as the tick last copied them (the rate as the labels use it): paint
    // reads only these, so a setting that changes between a tick and a paint waits for the tick,
    // which repaints the whole view with it.
    LabelState shownLabels;
    float shownSampleRate = 0.0f;

    // The part that the editor's resize handle covers, as of the last layout.
    juce::Rectangle<int> coveredCorner;

    // The texts and the dashed trigger line for laidOutLabels at labelsBounds, laid out once: the
    // rest of the backdrop (a fill and a few lines) costs less to draw than to copy from a picture.
    LabelState laidOutLabels;
    juce::Rectangle<int> laidOutCorner;
    std::vector<PlacedText> labelTexts;
    std::vector<CachedText> labelGlyphs;
    juce::Path triggerDashes;
    juce::Path triggerStroke;       // the dashes stroked, as a stroke at triggerStrokeScale would be
    float triggerStrokeScale = 0.0f;
    juce::Rectangle<int> labelsBounds;
    bool labelsLaidOut = false;

    // Where the traces of the last picture asked for lie, and the view's bounds then: a new
    // picture repaints only these rows and its own, unless the view changed size since.
    juce::Rectangle<int> requestedTraceRows, requestedBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeView)
};
