/*
 * Builds the Stereo tab's strip of two mode chips, a DECAY slider and a hint text, and passes
 * their effects to the view and meter it was given. A chip click writes the mode into the view and
 * renames both chips so the look-and-feel shows which is selected. A slider change stores a
 * smoothing coefficient in the meter. Layout comes from layoutStrip, which either lays everything
 * on one row or lets StripRows wrap it. resized keeps the label and hint areas that paint draws
 * into.
 */
#include "editor/StereoControls.h"

#include "editor/Palette.h"
#include "editor/StripRows.h"
#include "editor/VantorLookAndFeel.h"

const juce::String StereoControls::hintText { "rotated 45deg - +45deg = mono, horizontal = out of phase" };

namespace
{
    constexpr int chipWidth = 90;
    constexpr int chipGap = 4;
    constexpr int chipInset = 8;
    constexpr int groupGap = 16;
    constexpr int decayLabelWidth = 44;
    constexpr int sliderWidth = 130;
    constexpr int sliderInset = 4;

    // DECAY 10 .. 100 spans the coefficient 0.5 .. 0.05.
    constexpr float fastestSmoothing = 0.5f;
    constexpr float smoothingSpan = 0.45f;

    const juce::String secondaryPrefix { "sec_" };
}

StereoControls::StereoControls (StereoView* viewToControl, CorrelationMeter* meterToControl)
    : view (viewToControl), meter (meterToControl)
{
    for (auto* chip : { &lissajousChip, &midSideChip })
    {
        // The chips hold no toggle state; selection is shown only through the names set in
        // updateModeChips.
        chip->setClickingTogglesState (false);
        addAndMakeVisible (*chip);
    }

    lissajousChip.onClick = [this] { selectLissajous(); };
    midSideChip.onClick = [this] { selectMidSide(); };

    decaySlider.setRange (decayMin, decayMax, 1.0);
    decaySlider.setValue (decayDefault, juce::dontSendNotification);
    decaySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    decaySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 18);
    decaySlider.onValueChange = [this] { applyDecay(); };

    // The value was set without a notification, and a previous window may have left any value.
    if (meter != nullptr)
        meter->smoothing.store (decayToSmoothing (decayDefault));

    addAndMakeVisible (decaySlider);
    updateModeChips();
}

StereoControls::~StereoControls() = default;

//==============================================================================
float StereoControls::decayToSmoothing (double decay) noexcept
{
    const auto value = (float) decay;
    const auto span = (float) (decayMax - decayMin);
    // Decay 56 gives 0.5 - (56 - 10) * 0.45 / 90 = 0.5 - 0.23 = 0.27. The 0.01..1 limit only bites
    // for decay values outside 10..100.
    return juce::jlimit (0.01f, 1.0f, fastestSmoothing - (value - (float) decayMin) * smoothingSpan / span);
}

namespace
{
    // 90 + 4 + 90 + 16 + 44 + 130 + 16 = 390 px before the hint.
    constexpr int controlsWidth = chipWidth + chipGap + chipWidth + groupGap + decayLabelWidth + sliderWidth + groupGap;

    juce::Font stripFont() { return monoFont (9.5f); }

    int hintWidth()
    {
        // The font and text are fixed, so the width is measured once and kept in a function-local
        // static.
        static const auto width = (int) std::ceil (textWidth (stripFont(), StereoControls::hintText));
        return width;
    }

    StereoControls::StripLayout layoutOneRow (int width, int height)
    {
        auto area = juce::Rectangle<int> (0, 0, std::max (width, 0), std::max (height, 0));
        // A piece never takes more than what is left, so a narrow strip ends in zero-width
        // rectangles rather than negative ones.
        const auto take = [&area] (int w) { return area.removeFromLeft (std::min (w, area.getWidth())); };
        const auto inset = [] (juce::Rectangle<int> r, int dy)
        {
            // Trims dy from the top and the bottom. A 30 px row with chipInset 8 leaves a 14 px
            // chip, and a row shorter than 2 * dy gives zero height.
            return r.withTrimmedTop (std::min (dy, r.getHeight())).withHeight (std::max (r.getHeight() - 2 * dy, 0));
        };

        StereoControls::StripLayout layout;
        layout.lissajousChip = inset (take (chipWidth), chipInset);
        take (chipGap);
        layout.midSideChip = inset (take (chipWidth), chipInset);
        take (groupGap);
        layout.decayLabel = take (decayLabelWidth);
        layout.decaySlider = inset (take (sliderWidth), sliderInset);
        take (groupGap);
        layout.hint = area;
        return layout;
    }

    StereoControls::StripLayout layoutWrapped (int width, int maxRows)
    {
        // The three sections in order are the chips, the DECAY label with its slider, and the
        // hint. The cells below are indexed as [section][item] in this same order.
        const auto flow = StripRows::flow (width, {
            { { chipWidth, chipGap }, { chipWidth, groupGap } },
            { { decayLabelWidth, 0, false, true }, { sliderWidth, groupGap } },
            { { hintWidth(), 0, true, true } } }, maxRows);

        StereoControls::StripLayout layout;
        layout.rows = flow.rows;
        layout.lissajousChip = StripRows::control (flow.cells[0][0]);
        layout.midSideChip = StripRows::control (flow.cells[0][1]);
        layout.decayLabel = flow.cells[1][0];
        layout.decaySlider = StripRows::control (flow.cells[1][1]);
        layout.hint = flow.cells[2][0];
        return layout;
    }
}

int StereoControls::oneRowWidth()
{
    return controlsWidth + hintWidth();
}

StereoControls::StripLayout StereoControls::layoutStrip (int width, int height, int maxRows)
{
    // One row needs both the full width for the uncut hint and at least a full strip's height;
    // failing either condition, the strip wraps.
    return width >= oneRowWidth() && height >= StripRows::oneRowHeight ? layoutOneRow (width, height)
                                                                       : layoutWrapped (width, maxRows);
}

int StereoControls::getHeightForWidth (int width, int maxHeight) const
{
    // Passing a one-row height lets a wide enough width choose the single row, so only the row
    // count decides the height.
    return StripRows::heightWithin (layoutStrip (width, StripRows::oneRowHeight).rows, maxHeight);
}

void StereoControls::resized()
{
    // Limits the wrapped rows to what the current height holds, so sections past that count get
    // empty rectangles.
    const auto layout = layoutStrip (getWidth(), getHeight(), StripRows::rowsWithin (getHeight()));
    lissajousChip.setBounds (layout.lissajousChip);
    midSideChip.setBounds (layout.midSideChip);
    decayLabelArea = layout.decayLabel;
    decaySlider.setBounds (layout.decaySlider);
    hintArea = layout.hint;
}

void StereoControls::paint (juce::Graphics& g)
{
    g.setFont (stripFont());
    g.setColour (Palette::textMuted);
    g.drawText ("DECAY", decayLabelArea, juce::Justification::centredLeft, true);
    g.setColour (Palette::textFaint);
    g.drawText (hintText, hintArea, juce::Justification::centredLeft, true);
}

//==============================================================================
void StereoControls::selectLissajous()
{
    selectMode (StereoView::lissajousMode);
}

void StereoControls::selectMidSide()
{
    selectMode (StereoView::midSideMode);
}

// A click on the chip already selected does the same again.
void StereoControls::selectMode (std::uint8_t mode)
{
    // Without a view only the chips are renamed, and updateModeChips then shows LISSAJOUS as
    // selected.
    if (view != nullptr)
    {
        view->mode = mode;
        view->repaint();
    }

    updateModeChips();
}

void StereoControls::applyDecay()
{
    if (meter != nullptr)
        meter->smoothing.store (decayToSmoothing (decaySlider.getValue()));
}

// The look-and-feel draws a "sec_" chip as unselected.
void StereoControls::updateModeChips()
{
    // A missing view counts as Lissajous mode.
    const auto isMidSide = view != nullptr && view->mode == StereoView::midSideMode;
    lissajousChip.setName (isMidSide ? secondaryPrefix + lissajousChip.getButtonText() : lissajousChip.getButtonText());
    midSideChip.setName (isMidSide ? midSideChip.getButtonText() : secondaryPrefix + midSideChip.getButtonText());
    repaint();
}
