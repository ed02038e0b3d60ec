#pragma once

#include "core/CorrelationMeter.h"
#include "editor/ControlStrip.h"
#include "editor/StereoView.h"
#include "editor/StripRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The control strip of the "Stereo" tab: the "LISSAJOUS" and "MID / SIDE" chips that choose the
    view's plot, the DECAY slider that sets how quickly the correlation reading follows the signal,
    and a hint on reading the goniometer. It keeps no setting of its own: the mode lives in the view,
    the DECAY effect in the meter's smoothing. Neither is saved. Message thread. */
class StereoControls : public juce::Component,
                       public ControlStrip
{
public:
    static constexpr double decayMin = 10.0, decayMax = 100.0, decayDefault = 56.0;
    static const juce::String hintText;

    StereoControls (StereoView* viewToControl, CorrelationMeter* meterToControl);
    ~StereoControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void selectLissajous();
    void selectMidSide();

    juce::TextButton& getLissajousChip() noexcept { return lissajousChip; }
    juce::TextButton& getMidSideChip() noexcept { return midSideChip; }
    juce::Slider& getDecaySlider() noexcept { return decaySlider; }
    juce::Rectangle<int> getDecayLabelArea() const noexcept { return decayLabelArea; }
    juce::Rectangle<int> getHintArea() const noexcept { return hintArea; }

    //==============================================================================
    /** The meter's one-pole coefficient for a DECAY value: 0.5 (fast) at 10 to 0.05 (slow) at 100,
        limited to 0.01..1. */
    static float decayToSmoothing (double decay) noexcept;

    struct StripLayout
    {
        juce::Rectangle<int> lissajousChip, midSideChip, decayLabel, decaySlider, hint;
        int rows = 1;
    };

    /** One row left to right when the hint fits beside the controls and the strip is a full strip
        high; otherwise the chips, the DECAY section and the hint wrap into rows, so the hint is
        read whole. Beyond maxRows the labels (the hint among them) and then the last sections are
        left out (empty rectangles). */
    static StripLayout layoutStrip (int width, int height, int maxRows = StripRows::noRowLimit);

    /** The width that holds the one-row layout with the hint uncut. */
    static int oneRowWidth();

    int getHeightForWidth (int width, int maxHeight) const override;

private:
    void selectMode (std::uint8_t mode);
    void applyDecay();
    void updateModeChips();

    StereoView* view;
    CorrelationMeter* meter;
    juce::TextButton lissajousChip { "LISSAJOUS" };
    juce::TextButton midSideChip { "MID / SIDE" };
    juce::Slider decaySlider;
    juce::Rectangle<int> decayLabelArea;
    juce::Rectangle<int> hintArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StereoControls)
};
