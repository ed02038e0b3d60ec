#pragma once

#include "core/ScopeCapture.h"
#include "editor/ScopeView.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The control strip of the "Scope" tab: the time window, the trigger level and switch, the
    view's persistence and the capture of the second channel. Each control writes straight into
    the capture or the view; a new strip reads the capture's settings back and starts with
    persistence off, as every new view does. Message thread. */
class ScopeControls : public juce::Component
{
public:
    /** Where resized puts each piece. */
    struct Layout
    {
        juce::Rectangle<int> timeDivLabel, timeWindowSlider, triggerLabel, triggerLevelSlider, triggerToggle,
                             persistenceToggle, persistenceLabel, splitToggle, splitLabel;
    };

    ScopeControls (ScopeCapture* captureToControl, ScopeView* viewToControl);
    ~ScopeControls() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One row from left to right; each piece takes its width from what is left, so a narrow strip
        shrinks and then drops the last pieces, and heights never go below 0. */
    static Layout layoutFor (int width, int height) noexcept;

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
