/*
 * Tests the scope control strip that connects a ScopeCapture and a ScopeView. Building a strip
 * should only read their settings, and each control should write its own setting back. Sliders
 * clamp and snap whatever is typed, and a fresh strip shows the capture's state while persistence
 * starts off. The trigger switch and level should survive the processor's saved state, and
 * layoutFor's geometry and the drawn labels are checked too. The fixture and helpers use
 * synchronous notifications, so each handler has run before the next assertion.
 */
#include "core/TembraAudioProcessor.h"
#include "editor/ScopeControls.h"
#include "editor/VantorLookAndFeel.h"
#include "tests/editor/PixelTesting.h"

#include <gtest/gtest.h>

using namespace PixelTesting;

namespace
{
    struct ControlsFixture
    {
        ControlsFixture()
        {
            // The view's timer is stopped at once, so no timer callbacks of the view run while the
            // test works on it; every view built below does the same.
            view.stopTimer();
        }

        // 1052 px is wider than the 704 px a single row needs, so every piece lays out in one row
        // with empty space to the right.
        std::unique_ptr<ScopeControls> make()
        {
            auto controls = std::make_unique<ScopeControls> (&capture, &view);
            controls->setBounds (0, 0, 1052, 52);
            return controls;
        }

        // The capture is declared before the view, so it already exists when the view's
        // constructor receives its address.
        ScopeCapture capture;
        ScopeView view { &capture };
    };

    /** What a click does: the framework flips the switch, then calls onClick. */
    void click (juce::ToggleButton& toggle)
    {
        // A flip only counts as a click if a handler is attached. A fatal assertion here returns
        // from this helper only, and gtest still records the failure.
        ASSERT_TRUE (toggle.onClick != nullptr);
        // The synchronous notification makes the button call onClick before this returns, as a
        // real click would.
        toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
    }

    /** Types into the slider's text box and presses return, as a user would. */
    void typeInto (juce::Slider& slider, const juce::String& text)
    {
        // The first Label child is taken as the slider's text box.
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                // Setting its text with a synchronous notification makes the slider parse it and
                // take the value, as pressing return does.
                label->setText (text, juce::sendNotificationSync);
                return;
            }

        FAIL() << "the slider has no text box";
    }
}

//==============================================================================
TEST (ScopeControls, BuildingTheStripReadsTheCaptureAndWritesNothing)
{
    ControlsFixture f;
    f.capture.triggerEnabled = false;
    f.capture.triggerLevel = 0.337f;  // off the slider's 0.01 grid: a write would round it
    f.capture.splitChannels = true;
    f.view.setTimeWindow (0.4f);       // only the strip writes it back

    // Construction alone must leave every setting below exactly as it was set above.
    auto controls = f.make();

    EXPECT_FLOAT_EQ (f.capture.triggerLevel.load(), 0.337f);
    EXPECT_FALSE (f.capture.triggerEnabled.load());
    EXPECT_TRUE (f.capture.splitChannels.load());
    EXPECT_FLOAT_EQ (f.view.getTimeWindow(), 0.4f);
    EXPECT_FALSE (f.view.isPersistenceEnabled());

    // The capture keeps 0.337, and the slider shows it on its 0.01 grid as 0.34.
    EXPECT_NEAR (controls->getTriggerLevelSlider().getValue(), 0.34, 1.0e-9) << "shown on the slider's grid";
    EXPECT_FALSE (controls->getTriggerToggle().getToggleState());
    EXPECT_TRUE (controls->getSplitToggle().getToggleState());
    EXPECT_FALSE (controls->getPersistenceToggle().getToggleState());
    // The slider starts at 1.0 instead of reading the view's 0.4, and the view still holds 0.4
    // because building wrote nothing.
    EXPECT_DOUBLE_EQ (controls->getTimeWindowSlider().getValue(), 1.0);

    EXPECT_EQ (controls->getTimeWindowSlider().getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (controls->getTimeWindowSlider().getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (controls->getTimeWindowSlider().isTextBoxEditable());
    EXPECT_TRUE (controls->getTriggerLevelSlider().isTextBoxEditable());
    // The trigger level spans full scale, -1 to 1.
    EXPECT_DOUBLE_EQ (controls->getTriggerLevelSlider().getMinimum(), -1.0);
    EXPECT_DOUBLE_EQ (controls->getTriggerLevelSlider().getMaximum(), 1.0);
}

TEST (ScopeControls, EveryControlWritesItsSetting)
{
    ControlsFixture f;
    auto controls = f.make();

    // Each setValue notifies synchronously, so the slider's handler has written the setting before
    // the check.
    controls->getTimeWindowSlider().setValue (0.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.view.getTimeWindow(), 0.5f);

    controls->getTriggerLevelSlider().setValue (-0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.capture.triggerLevel.load(), -0.25f);

    // The toggling below assumes the trigger starts enabled, so the test stops here if it does
    // not.
    ASSERT_TRUE (f.capture.triggerEnabled.load());
    click (controls->getTriggerToggle());
    EXPECT_FALSE (f.capture.triggerEnabled.load());
    click (controls->getTriggerToggle());
    EXPECT_TRUE (f.capture.triggerEnabled.load());

    click (controls->getPersistenceToggle());
    EXPECT_TRUE (f.view.isPersistenceEnabled());
    click (controls->getPersistenceToggle());
    EXPECT_FALSE (f.view.isPersistenceEnabled());

    click (controls->getSplitToggle());
    EXPECT_TRUE (f.capture.splitChannels.load());
    click (controls->getSplitToggle());
    EXPECT_FALSE (f.capture.splitChannels.load());
}

TEST (ScopeControls, SlidersKeepTheirRangesWhateverIsTypedOrDragged)
{
    ControlsFixture f;
    auto controls = f.make();
    auto& timeWindow = controls->getTimeWindowSlider();
    auto& level = controls->getTriggerLevelSlider();

    // Dragged to the left end: the narrowest window, 102 samples.
    timeWindow.setValue (timeWindow.getMinimum(), juce::sendNotificationSync);
    // The left end of the slider is a window of 0.05.
    EXPECT_FLOAT_EQ (f.view.getTimeWindow(), 0.05f);
    EXPECT_EQ (ScopeView::visibleSamples (f.view.getTimeWindow()), 102);

    struct Case { const char* typed; float window; };

    // Typed text is clamped to the slider's range of 0.05 to 1 and snapped to its 0.01 grid:
    // "0.01" and "-3" give 0.05, "7" gives 1.0, and "0.333" gives 0.33.
    for (const auto& c : { Case { "0.5", 0.5f }, Case { "0.01", 0.05f }, Case { "-3", 0.05f }, Case { "7", 1.0f },
                           Case { "0.333", 0.33f } })
    {
        typeInto (timeWindow, c.typed);
        EXPECT_FLOAT_EQ (f.view.getTimeWindow(), c.window) << c.typed;
    }

    struct LevelCase { const char* typed; float level; };

    // The level is clamped to -1 to 1, so "-2" gives -1 and "9" gives 1.
    for (const auto& c : { LevelCase { "0.5", 0.5f }, LevelCase { "-2", -1.0f }, LevelCase { "9", 1.0f } })
    {
        typeInto (level, c.typed);
        EXPECT_FLOAT_EQ (f.capture.triggerLevel.load(), c.level) << c.typed;
    }
}

TEST (ScopeControls, ANewStripShowsTheCapturesSettingsAndPersistenceOff)
{
    ControlsFixture f;
    {
        // The inner scope destroys the first strip, and its settings remain only in the capture
        // and the old view.
        auto controls = f.make();
        controls->getTriggerLevelSlider().setValue (0.42, juce::sendNotificationSync);
        click (controls->getTriggerToggle());
        click (controls->getSplitToggle());
        // Persistence is switched on in the old view only, and the new view below must not inherit
        // it.
        click (controls->getPersistenceToggle());
    }

    // The editor closes and opens again: a new view and strip over the same capture.
    ScopeView view (&f.capture);
    view.stopTimer();
    ScopeControls controls (&f.capture, &view);

    EXPECT_NEAR (controls.getTriggerLevelSlider().getValue(), 0.42, 1.0e-6);
    // One click from the enabled start leaves the trigger off.
    EXPECT_FALSE (controls.getTriggerToggle().getToggleState());
    EXPECT_TRUE (controls.getSplitToggle().getToggleState());
    EXPECT_FALSE (controls.getPersistenceToggle().getToggleState());
    EXPECT_FALSE (view.isPersistenceEnabled());
}

TEST (ScopeControls, TriggerSwitchAndLevelSurviveTheSavedState)
{
    juce::MemoryBlock state;
    {
        // The processor owns the capture, so its saved state is what carries the settings across.
        TembraAudioProcessor processor;
        ScopeView view (&processor.scopeCapture);
        view.stopTimer();
        ScopeControls controls (&processor.scopeCapture, &view);

        click (controls.getTriggerToggle());
        controls.getTriggerLevelSlider().setValue (-0.6, juce::sendNotificationSync);
        click (controls.getSplitToggle());
        // The state is taken while the first processor still holds the changed settings.
        processor.getStateInformation (state);
    }

    TembraAudioProcessor restored;
    // The state is restored before the view and strip are built, so the new strip reads the
    // restored values.
    restored.setStateInformation (state.getData(), (int) state.getSize());
    ScopeView view (&restored.scopeCapture);
    view.stopTimer();
    ScopeControls controls (&restored.scopeCapture, &view);

    EXPECT_FALSE (controls.getTriggerToggle().getToggleState());
    EXPECT_NEAR (controls.getTriggerLevelSlider().getValue(), -0.6, 1.0e-6);
    // The split switch was clicked on, but it comes back at its default off because it is not part
    // of the state.
    EXPECT_FALSE (controls.getSplitToggle().getToggleState()) << "the L / R switch is not saved";
}

//==============================================================================
TEST (ScopeControls, RowLaysOutLeftToRightAndWrapsWhenNarrow)
{
    // At 704 px everything fits one row exactly: the split label ends at 594 + 110 = 704. Sliders
    // are inset 4 px in the 52 px height, toggles are 36 px centred at y 8, and sections are 16 px
    // apart, e.g. 62 + 140 = 202 then 218.
    const auto full = ScopeControls::layoutFor (704, 52);
    EXPECT_EQ (full.timeDivLabel, juce::Rectangle<int> (0, 0, 62, 52));
    EXPECT_EQ (full.timeWindowSlider, juce::Rectangle<int> (62, 4, 140, 44));
    EXPECT_EQ (full.triggerLabel, juce::Rectangle<int> (218, 0, 52, 52));
    EXPECT_EQ (full.triggerLevelSlider, juce::Rectangle<int> (270, 4, 100, 44));
    EXPECT_EQ (full.triggerToggle, juce::Rectangle<int> (376, 8, 36, 36));
    EXPECT_EQ (full.persistenceToggle, juce::Rectangle<int> (428, 8, 36, 36));
    EXPECT_EQ (full.persistenceLabel, juce::Rectangle<int> (464, 0, 86, 52));
    EXPECT_EQ (full.splitToggle, juce::Rectangle<int> (558, 8, 36, 36));
    EXPECT_EQ (full.splitLabel, juce::Rectangle<int> (594, 0, 110, 52));
    EXPECT_EQ (full.rows, 1);

    // Wider strips leave the rest empty on the right.
    EXPECT_EQ (ScopeControls::layoutFor (1052, 52).splitLabel, full.splitLabel);

    // Narrower, the sections wrap into two 24 px rows within the 52 px strip, each piece whole.
    const auto narrow = ScopeControls::layoutFor (452, 52);
    // At 452 px the first row ends with the trigger toggle at 412, and the persistence section
    // starts the second row at x 0.
    EXPECT_EQ (narrow.rows, 2);
    EXPECT_EQ (narrow.timeDivLabel, juce::Rectangle<int> (0, 2, 62, 24));
    EXPECT_EQ (narrow.timeWindowSlider, juce::Rectangle<int> (62, 3, 140, 22));
    EXPECT_EQ (narrow.triggerLabel, juce::Rectangle<int> (218, 2, 52, 24));
    EXPECT_EQ (narrow.triggerLevelSlider, juce::Rectangle<int> (270, 3, 100, 22));
    EXPECT_EQ (narrow.triggerToggle, juce::Rectangle<int> (376, 3, 36, 22));
    EXPECT_EQ (narrow.persistenceToggle, juce::Rectangle<int> (0, 27, 36, 22));
    EXPECT_EQ (narrow.persistenceLabel, juce::Rectangle<int> (36, 26, 86, 24));
    EXPECT_EQ (narrow.splitToggle, juce::Rectangle<int> (130, 27, 36, 22));
    EXPECT_EQ (narrow.splitLabel, juce::Rectangle<int> (166, 26, 110, 24));
    // One pixel short of 704 is already enough to force a second row.
    EXPECT_EQ (ScopeControls::layoutFor (703, 52).rows, 2);

    // A strip lower than the full one wraps into the rows it holds; short of rows, the labels go
    // first and every control keeps its size; below one row nothing is shown.
    const auto oneLowRow = ScopeControls::layoutFor (704, 28, 1);
    EXPECT_EQ (oneLowRow.timeWindowSlider, juce::Rectangle<int> (62, 3, 140, 22));
    EXPECT_EQ (oneLowRow.splitLabel, juce::Rectangle<int> (594, 2, 110, 24));

    // Fitting 452 px into one row drops the labels, and the controls pack left 16 px apart: 0 +
    // 140 + 16 = 156.
    const auto narrowOneRow = ScopeControls::layoutFor (452, 28, 1);
    EXPECT_EQ (narrowOneRow.rows, 1);
    EXPECT_TRUE (narrowOneRow.timeDivLabel.isEmpty());
    EXPECT_TRUE (narrowOneRow.persistenceLabel.isEmpty());
    EXPECT_EQ (narrowOneRow.timeWindowSlider, juce::Rectangle<int> (0, 3, 140, 22));
    EXPECT_EQ (narrowOneRow.triggerLevelSlider, juce::Rectangle<int> (156, 3, 100, 22));
    EXPECT_EQ (narrowOneRow.persistenceToggle, juce::Rectangle<int> (314, 3, 36, 22));
    EXPECT_EQ (narrowOneRow.splitToggle, juce::Rectangle<int> (358, 3, 36, 22));

    // With the third argument at 0, even the controls get empty bounds.
    const auto noRow = ScopeControls::layoutFor (704, 12, 0);
    EXPECT_TRUE (noRow.timeWindowSlider.isEmpty());
    EXPECT_TRUE (noRow.splitToggle.isEmpty());

    // Negative sizes must still give rectangles of non-negative size.
    const auto nothing = ScopeControls::layoutFor (-5, -5);
    EXPECT_TRUE (nothing.timeDivLabel.isEmpty());
    EXPECT_GE (nothing.splitToggle.getHeight(), 0);
    EXPECT_GE (nothing.splitToggle.getWidth(), 0);
}

TEST (ScopeControls, DrawsItsLabelsBesideTheControls)
{
    ControlsFixture f;
    VantorLookAndFeel lookAndFeel;
    auto controls = f.make();
    controls->setLookAndFeel (&lookAndFeel);

    // These match layoutFor at 704 px, since the extra width of a 1052 px strip is left empty.
    const auto labels = controls->getLabelAreas();
    EXPECT_EQ (labels.triggerLabel, juce::Rectangle<int> (218, 0, 52, 52));
    EXPECT_EQ (labels.splitLabel, juce::Rectangle<int> (594, 0, 110, 52));

    const auto image = render (*controls);
    // The PNG draws the strip over the panel colour so a person can look at it; the assertions use
    // only the transparent render.
    writePng (render (1052, 52, [&] (juce::Graphics& g)
    {
        g.fillAll (Palette::panel);
        g.drawImageAt (image, 0, 0);
    }), outputFile ("scope-controls.png"));

    // Text in each label area, and no background anywhere else.
    for (const auto& area : { labels.timeDivLabel, labels.triggerLabel, labels.persistenceLabel, labels.splitLabel })
    {
        // This counts the columns with ink in the label area, using the 0x80 threshold.
        const auto ink = inkColumns (image, area, 0x80);
        EXPECT_FALSE (ink.isEmpty()) << area.toString();
        // Text must start within 3 px of the area's left edge.
        EXPECT_LE (ink.getStart(), area.getX() + 3) << "left-justified " << area.toString();
    }

    // Right of the 704 px layout the strip paints nothing, so the area stays fully transparent.
    EXPECT_TRUE (areaIs (image, { 704, 0, 348, 52 }, juce::Colours::transparentBlack, 0));
    // The look and feel is detached before the test ends, while both it and the strip are still
    // alive.
    controls->setLookAndFeel (nullptr);
}
