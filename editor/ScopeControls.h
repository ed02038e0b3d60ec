#pragma once

#include "core/ScopeCapture.h"
#include "editor/ControlStrip.h"
#include "editor/ScopeView.h"
#include "editor/StripRows.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The control strip of the "Scope" tab: the time window, the trigger level and switch, the
    view's persistence and the capture of the second channel. Each control writes straight into
    the capture or the view; a new strip reads the capture's settings back and starts with
    persistence off, as every new view does. Message thread. */
class ScopeControls : public juce::Component,
                      public ControlStrip
{
public:
    /** Where resized puts each piece. */
    struct Layout
    {
        juce::Rectangle<int> timeDivLabel, timeWindowSlider, triggerLabel, triggerLevelSlider, triggerToggle,
                             persistenceToggle, persistenceLabel, splitToggle, splitLabel;
        int rows = 1;
    };

    /** The width that holds the one-row layout. */
    static constexpr int oneRowWidth = 704;

    ScopeControls (ScopeCapture* captureToControl, ScopeView* viewToControl);
    ~ScopeControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One row from left to right when the strip is oneRowWidth or wider and a full strip high;
        otherwise the time section, the trigger section and each switch with its label wrap into
        rows, whole. Beyond maxRows the labels and then the last sections are left out (empty
        rectangles). Heights never go below 0. */
    static Layout layoutFor (int width, int height, int maxRows = StripRows::noRowLimit);

    int getHeightForWidth (int width, int maxHeight) const override;

    /** Shows the capture's saved settings (the trigger and its level) wherever they changed under
        the strip (a state the host restored with the window open), as a newly built strip would
        show them. Writes nothing to the capture, and repaints only what changed. The editor's timer
        calls it. */
    void followSettings();

    juce::Slider& getTimeWindowSlider() noexcept { return timeWindowSlider; }
    juce::Slider& getTriggerLevelSlider() noexcept { return triggerLevelSlider; }
    juce::ToggleButton& getTriggerToggle() noexcept { return triggerToggle; }
    juce::ToggleButton& getPersistenceToggle() noexcept { return persistenceToggle; }
    juce::ToggleButton& getSplitToggle() noexcept { return splitToggle; }
    Layout getLabelAreas() const noexcept;

private:
    void applyTimeWindow();
    void applyTriggerLevel();
    void toggleTrigger();
    void togglePersistence();
    void toggleSplitChannels();

    ScopeCapture* capture;
    ScopeView* view;
    juce::Slider timeWindowSlider;
    juce::Slider triggerLevelSlider;
    juce::ToggleButton triggerToggle;
    juce::ToggleButton persistenceToggle;
    juce::ToggleButton splitToggle;
    juce::Rectangle<int> timeDivLabelArea;
    juce::Rectangle<int> triggerLabelArea;
    juce::Rectangle<int> persistenceLabelArea;
    juce::Rectangle<int> splitLabelArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopeControls)
};
