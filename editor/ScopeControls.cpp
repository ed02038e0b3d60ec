/*
 * Builds the Scope tab's control strip: a time-window slider, a trigger-level slider and three
 * toggles, each wired by a lambda to a small apply method that writes straight into the capture's
 * atomics or calls the view's setters. Placement is worked out by layoutFor as a pure function of
 * size. It cuts one row left to right with RowCutter when the strip is wide and tall enough, and
 * otherwise lets StripRows::flow wrap the four sections. resized turns that layout into child
 * bounds and stored label areas, which paint then fills with text. followSettings pulls the
 * capture's trigger settings back into the controls without firing any callbacks.
 */
#include "editor/ScopeControls.h"

#include "editor/Palette.h"
#include "editor/StripRows.h"
#include "editor/VantorLookAndFeel.h"

namespace
{
    // Widths of the row's pieces, left to right.
    constexpr int timeDivLabelWidth = 62;
    constexpr int timeWindowWidth = 140;
    constexpr int sectionGap = 16;
    constexpr int triggerLabelWidth = 52;
    constexpr int triggerLevelWidth = 100;
    constexpr int triggerSwitchGap = 6;
    constexpr int switchWidth = 36;
    constexpr int persistenceLabelWidth = 86;
    constexpr int splitGap = 8;
    constexpr int splitLabelWidth = 110;

    // Keeps the header's oneRowWidth equal to the pieces laid out below: 62 + 140 + 16 + 52 + 100
    // + 6 + 36 + 16 + 36 + 86 + 8 + 36 + 110 = 704.
    static_assert (ScopeControls::oneRowWidth == timeDivLabelWidth + timeWindowWidth + sectionGap + triggerLabelWidth
                                                   + triggerLevelWidth + triggerSwitchGap + switchWidth + sectionGap
                                                   + switchWidth + persistenceLabelWidth + splitGap + switchWidth
                                                   + splitLabelWidth);

    constexpr int sliderInset = 4;   // top and bottom
    constexpr int switchInset = 8;   // top and bottom, so a 52 px strip gives the 32 x 16 switch room

    /** Cuts pieces off the left of a row; a piece never takes more than what is left. */
    class RowCutter
    {
    public:
        // Negative sizes are clamped to 0, so no piece taken later ever gets a negative width or
        // height.
        RowCutter (int width, int rowHeight) : remaining (std::max (width, 0)), height (std::max (rowHeight, 0)) {}

        juce::Rectangle<int> take (int width, int inset = 0)
        {
            // layoutOneRow only runs when the width is at least oneRowWidth, so there every piece
            // gets its full width; the clamp matters only for narrower rows.
            const auto taken = std::min (width, remaining);
            // The inset is taken off both top and bottom. In a 52 px row, a slider (inset 4) gets
            // 44 px and a switch (inset 8) gets 36 px, with y equal to the inset.
            const juce::Rectangle<int> piece { x, inset, taken, std::max (height - 2 * inset, 0) };
            x += taken;
            remaining -= taken;
            return piece;
        }

    private:
        int x = 0, remaining, height;
    };

    void configureSlider (juce::Slider& slider, double minimum, double maximum, double value, int textBoxWidth)
    {
        // The 0.01 interval quantises every value the slider holds, including the trigger level it
        // is given from the capture.
        slider.setRange (minimum, maximum, 0.01);
        // No notification is sent, so setting up a slider never calls the apply methods; the
        // constructor also attaches onValueChange only after this call.
        slider.setValue (value, juce::dontSendNotification);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 18);
    }
}

//==============================================================================
ScopeControls::ScopeControls (ScopeCapture* captureToControl, ScopeView* viewToControl)
    : capture (captureToControl), view (viewToControl)
{
    jassert (capture != nullptr && view != nullptr);

    configureSlider (timeWindowSlider, 0.05, 1.0, 1.0, 50);
    timeWindowSlider.onValueChange = [this] { applyTimeWindow(); };
    addAndMakeVisible (timeWindowSlider);

    // The slider starts from the capture's current level and the toggles from its flags, so a
    // rebuilt strip shows the settings the capture already holds.
    configureSlider (triggerLevelSlider, -1.0, 1.0, capture->triggerLevel.load(), 44);
    triggerLevelSlider.onValueChange = [this] { applyTriggerLevel(); };
    addAndMakeVisible (triggerLevelSlider);

    triggerToggle.setToggleState (capture->triggerEnabled.load(), juce::dontSendNotification);
    triggerToggle.onClick = [this] { toggleTrigger(); };
    addAndMakeVisible (triggerToggle);

    // The persistence toggle reads nothing back and keeps its default off state.
    persistenceToggle.onClick = [this] { togglePersistence(); };
    addAndMakeVisible (persistenceToggle);

    splitToggle.setToggleState (capture->splitChannels.load(), juce::dontSendNotification);
    splitToggle.onClick = [this] { toggleSplitChannels(); };
    addAndMakeVisible (splitToggle);
}

ScopeControls::~ScopeControls() = default;

void ScopeControls::followSettings()
{
    // Both compare before they change anything: the same value again repaints nothing. The slider
    // shows a level on its 0.01 steps and leaves the capture's own value as it is.
    triggerLevelSlider.setValue (capture->triggerLevel.load(), juce::dontSendNotification);
    // A toggle set without notification does not call onClick, so following the capture never
    // writes back into it.
    triggerToggle.setToggleState (capture->triggerEnabled.load(), juce::dontSendNotification);
}

//==============================================================================
void ScopeControls::applyTimeWindow()
{
    view->setTimeWindow ((float) timeWindowSlider.getValue());
}

void ScopeControls::applyTriggerLevel()
{
    // The level goes through setTriggerLevel, while the two toggles store straight into the
    // capture's atomics.
    capture->setTriggerLevel ((float) triggerLevelSlider.getValue());
}

void ScopeControls::toggleTrigger()
{
    // onClick runs after the button has flipped, so the state read here is the new one.
    capture->triggerEnabled.store (triggerToggle.getToggleState());
}

void ScopeControls::togglePersistence()
{
    view->setPersistenceEnabled (persistenceToggle.getToggleState());
}

void ScopeControls::toggleSplitChannels()
{
    capture->splitChannels.store (splitToggle.getToggleState());
}

//==============================================================================
namespace
{
    ScopeControls::Layout layoutOneRow (int width, int height)
    {
        RowCutter row (width, height);
        ScopeControls::Layout layout;

        layout.timeDivLabel = row.take (timeDivLabelWidth);
        layout.timeWindowSlider = row.take (timeWindowWidth, sliderInset);
        row.take (sectionGap);
        layout.triggerLabel = row.take (triggerLabelWidth);
        layout.triggerLevelSlider = row.take (triggerLevelWidth, sliderInset);
        row.take (triggerSwitchGap);
        layout.triggerToggle = row.take (switchWidth, switchInset);
        row.take (sectionGap);
        layout.persistenceToggle = row.take (switchWidth, switchInset);
        layout.persistenceLabel = row.take (persistenceLabelWidth);
        row.take (splitGap);
        layout.splitToggle = row.take (switchWidth, switchInset);
        layout.splitLabel = row.take (splitLabelWidth);

        return layout;
    }

    // Each inner list is one section that wraps as a whole. flow.cells is indexed by section and
    // then by piece, so the indices below must follow this list's order. Controls pass through
    // StripRows::control, while labels keep their raw cells.
    ScopeControls::Layout layoutWrapped (int width, int maxRows)
    {
        const auto flow = StripRows::flow (width, {
            { { timeDivLabelWidth, 0, false, true }, { timeWindowWidth, sectionGap } },
            { { triggerLabelWidth, 0, false, true }, { triggerLevelWidth, triggerSwitchGap }, { switchWidth, sectionGap } },
            { { switchWidth, 0 }, { persistenceLabelWidth, splitGap, false, true } },
            { { switchWidth, 0 }, { splitLabelWidth, 0, false, true } } }, maxRows);

        const auto& c = flow.cells;
        ScopeControls::Layout layout;
        layout.rows = flow.rows;
        layout.timeDivLabel = c[0][0];
        layout.timeWindowSlider = StripRows::control (c[0][1]);
        layout.triggerLabel = c[1][0];
        layout.triggerLevelSlider = StripRows::control (c[1][1]);
        layout.triggerToggle = StripRows::control (c[1][2]);
        layout.persistenceToggle = StripRows::control (c[2][0]);
        layout.persistenceLabel = c[2][1];
        layout.splitToggle = StripRows::control (c[3][0]);
        layout.splitLabel = c[3][1];
        return layout;
    }
}

ScopeControls::Layout ScopeControls::layoutFor (int width, int height, int maxRows)
{
    // Both conditions must hold: a strip 704 px wide but lower than StripRows::oneRowHeight still
    // takes the wrapped layout.
    return width >= oneRowWidth && height >= StripRows::oneRowHeight ? layoutOneRow (width, height)
                                                                     : layoutWrapped (width, maxRows);
}

int ScopeControls::getHeightForWidth (int width, int maxHeight) const
{
    // The layout is measured a full row high and with no row limit, so rows counts what the width
    // alone needs; heightWithin then keeps the result within maxHeight.
    return StripRows::heightWithin (layoutFor (width, StripRows::oneRowHeight).rows, maxHeight);
}

// Only the four label areas are filled; the control rectangles and rows keep their defaults.
ScopeControls::Layout ScopeControls::getLabelAreas() const noexcept
{
    Layout areas;
    areas.timeDivLabel = timeDivLabelArea;
    areas.triggerLabel = triggerLabelArea;
    areas.persistenceLabel = persistenceLabelArea;
    areas.splitLabel = splitLabelArea;
    return areas;
}

void ScopeControls::resized()
{
    // Limiting the rows to what the current height holds makes a low strip leave out pieces rather
    // than place them below its bottom.
    const auto layout = layoutFor (getWidth(), getHeight(), StripRows::rowsWithin (getHeight()));

    // The labels are not child components: their areas are kept for paint to draw into.
    timeDivLabelArea = layout.timeDivLabel;
    timeWindowSlider.setBounds (layout.timeWindowSlider);
    triggerLabelArea = layout.triggerLabel;
    triggerLevelSlider.setBounds (layout.triggerLevelSlider);
    triggerToggle.setBounds (layout.triggerToggle);
    persistenceToggle.setBounds (layout.persistenceToggle);
    persistenceLabelArea = layout.persistenceLabel;
    splitToggle.setBounds (layout.splitToggle);
    splitLabelArea = layout.splitLabel;
}

void ScopeControls::paint (juce::Graphics& g)
{
    g.setColour (Palette::textMuted);
    g.setFont (monoFont (9.5f));

    const auto drawLabel = [&g] (const char* text, juce::Rectangle<int> area)
    {
        // The true argument makes drawText shorten with an ellipsis any label wider than its area.
        g.drawText (text, area.toFloat(), juce::Justification::centredLeft, true);
    };

    drawLabel ("TIME/DIV", timeDivLabelArea);
    drawLabel ("TRIGGER", triggerLabelArea);
    drawLabel ("PERSISTENCIA", persistenceLabelArea);
    drawLabel ("L / R SEPARADOS", splitLabelArea);
}
