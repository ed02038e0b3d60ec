/*
 * Lays out and drives the room's control strip: four scenography chips, a reset-view button, a
 * track menu with MEASURE, a status line and a node size slider. The strip sits in one row when
 * wide and tall enough and otherwise flows into rows through StripRows; the status takes space
 * only while it has text, and a change in that calls onHeightChanged so the parent can resize. The
 * track menu is rebuilt from the room model through a handler chained onto the model's
 * onTracksChanged, and the capture controller's state is read on a timer because the controller
 * reports no changes. MEASURE passes the selected track's live-object id to the controller, which
 * does the rest.
 */
#include "room/RoomControls.h"

#include "editor/StripRows.h"
#include "editor/VantorLookAndFeel.h"

const juce::String RoomControls::selectTrackText { "Select a track..." };
const juce::String RoomControls::noTracksText { "No tracks" };

namespace
{
    const juce::String secondaryPrefix { "sec_" };
    // Appended to every menu item, so a measured track can be told from one not yet measured.
    const juce::String measuredMark = juce::String::fromUTF8 ("  \xe2\x9c\x93");     // check mark
    const juce::String unmeasuredMark = juce::String::fromUTF8 ("  \xe2\x80\x94");   // em dash

    const juce::Colour labelColour { 0xff71717au };
    // The slider's track colour; the label colour serves both the node size label and the status.
    const juce::Colour sliderTrackColour { 0xff00d4aau };

    constexpr int chipWidth = 56;
    constexpr int chipGap = 6;
    constexpr int groupGap = 12;
    constexpr int resetViewWidth = 110;
    constexpr int comboWidth = 150;
    constexpr int measureGap = 6;
    constexpr int measureWidth = 90;
    constexpr int nodeSizeLabelWidth = 72;
    constexpr int nodeSizeGap = 6;
    constexpr int sliderWidth = 90;
    constexpr int verticalInset = 4;
    constexpr float disabledAlpha = 0.4f;
    constexpr int sliderInset = 12;

    // What the status leaves on its right: the node size group with its gaps.
    constexpr int nodeSizeGroupWidth = groupGap + nodeSizeLabelWidth + nodeSizeGap + sliderWidth;

    // Everything left of the status, with the gap before it.
    constexpr int leftGroupsWidth = 4 * (chipWidth + chipGap) + groupGap + resetViewWidth + groupGap + comboWidth
                                  + measureGap + measureWidth + groupGap;

    // The status label uses this same font, so the measured width matches what is drawn.
    juce::Font statusFont() { return monoFont (10.0f); }

    // Room for the longest phase with a short name; a long track name ends in an ellipsis.
    int statusWidth()
    {
        // Measured once and cached; the label's left and right border are added so the text fits
        // without being cut.
        static const auto width = (int) std::ceil (textWidth (statusFont(), "track - Waiting for signal..."))
                                + juce::Label().getBorderSize().getLeftAndRight();
        return width;
    }
}

RoomControls::RoomControls (RoomView* view, RoomTrackModel* model, vantor::RoomCaptureController* controller)
    : roomView (view), roomModel (model), captureController (controller)
{
    for (size_t i = 0; i < chips.size(); ++i)
    {
        addAndMakeVisible (*chips[i]);
        // Each chip's click handler captures its own index, which becomes the scenography number.
        chips[i]->onClick = [this, i] { selectScenography ((int) i); };
    }

    resetViewButton.onClick = [this] { resetView(); };
    addAndMakeVisible (resetViewButton);

    nodeSizeLabel.setFont (monoFont (9.5f));
    nodeSizeLabel.setColour (juce::Label::textColourId, labelColour);
    nodeSizeLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (nodeSizeLabel);

    nodeSizeSlider.setRange (minNodeSize, maxNodeSize, 1.0);
    // No notification, so showing the view's current size does not write it back through
    // onValueChange.
    nodeSizeSlider.setValue ((double) roomView->nodeSize, juce::dontSendNotification);
    nodeSizeSlider.setColour (juce::Slider::trackColourId, sliderTrackColour);
    nodeSizeSlider.onValueChange = [this]
    {
        roomView->nodeSize = (float) nodeSizeSlider.getValue();
        roomView->repaint();
    };
    addAndMakeVisible (nodeSizeSlider);

    // Choosing a track does nothing until MEASURE.
    addAndMakeVisible (trackCombo);
    trackCombo.setTextWhenNothingSelected (selectTrackText);
    trackCombo.setTextWhenNoChoicesAvailable (noTracksText);

    measureButton.onClick = [this] { measureSelectedTrack(); };
    addAndMakeVisible (measureButton);

    statusLabel.setFont (statusFont());
    statusLabel.setColour (juce::Label::textColourId, labelColour);
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (statusLabel);

    // After the view's repaint, which the model calls first.
    roomModel->onTracksChanged = [this, previous = roomModel->onTracksChanged]
    {
        if (previous)
            previous();

        refreshTrackList();
        updateStatus();
    };

    // Fills the menu, chip names and status once, since no model change may arrive before the
    // strip is shown.
    refreshTrackList();
    updateScenographyChips();
    updateStatus();
    startTimer (timerPeriodMs);
}

RoomControls::~RoomControls()
{
    stopTimer();

    // The model lives on in the processor after the editor closes.
    roomModel->onTracksChanged = nullptr;
}

//==============================================================================
juce::String RoomControls::itemText (const RoomTrack& track)
{
    // 64-bit: the index comes from the script and may be as large as an int holds.
    const auto name = track.name.isEmpty() ? "Track " + juce::String ((juce::int64) track.index + 1) : track.name;
    return name + (track.measured ? measuredMark : unmeasuredMark);
}

juce::String RoomControls::statusText (vantor::RoomCaptureController::CaptureState state, const RoomTrack* target,
                                       bool soloWasRefused)
{
    using State = vantor::RoomCaptureController::CaptureState;

    // An empty text is what hasStatus reads as no status, so an idle strip with no refusal gives
    // the status no room.
    if (state == State::idle && ! soloWasRefused)
        return {};

    // Idle with a refusal reads "Not measured"; starting, which never outlasts startMeasure, falls
    // through to "Working...".
    const auto phase = state == State::idle             ? "Not measured"
                     : state == State::waitingForSignal ? "Waiting for signal..."
                     : state == State::capturing        ? "Capturing..."
                     : state == State::restoring        ? "Restoring..."
                                                        : "Working...";

    // A target the model no longer knows is shown as "track", e.g. "track - Capturing...".
    return (target != nullptr ? target->name : juce::String ("track")) + " - " + phase;
}

namespace
{
    // Places controls left to right; take and gap both stop at the remaining width, so a narrow
    // strip gives empty rectangles at the end rather than overlaps.
    RoomControls::StripLayout layoutOneRow (int width, int height)
    {
        const auto h = std::max (height - 2 * verticalInset, 0);
        // The slider is inset further than the other controls, so it is shorter than them.
        const auto sliderHeight = std::max (height - 2 * sliderInset, 0);
        auto x = 0;
        auto remaining = std::max (width, 0);

        const auto gap = [&] (int w)
        {
            const auto g = std::min (remaining, w);
            x += g;
            remaining -= g;
        };

        const auto take = [&] (int w, int y, int ht)
        {
            const auto r = juce::Rectangle<int> (x, y, std::min (remaining, w), ht);
            x += r.getWidth();
            remaining -= r.getWidth();
            return r;
        };

        RoomControls::StripLayout layout;

        for (auto& chip : layout.chips)
        {
            chip = take (chipWidth, verticalInset, h);
            gap (chipGap);
        }

        gap (groupGap);
        layout.resetView = take (resetViewWidth, verticalInset, h);
        gap (groupGap);
        layout.trackCombo = take (comboWidth, verticalInset, h);
        gap (measureGap);
        layout.measure = take (measureWidth, verticalInset, h);
        gap (groupGap);
        // The status gets what is left after the node size group: the left groups use 640 pixels
        // and the node size group 180, so a width of 1000 leaves the status 180.
        layout.status = take (std::max (remaining - nodeSizeGroupWidth, 0), verticalInset, h);
        gap (groupGap);
        layout.nodeSizeLabel = take (nodeSizeLabelWidth, verticalInset, h);
        gap (nodeSizeGap);
        layout.nodeSizeSlider = take (sliderWidth, sliderInset, sliderHeight);
        return layout;
    }

    RoomControls::StripLayout layoutWrapped (int width, int maxRows, bool hasStatus)
    {
        StripRows::Unit chipUnit;

        for (int i = 0; i < 4; ++i)
            chipUnit.push_back ({ chipWidth, chipGap });

        // The chip group ends with the chip gap plus the group gap, 18 pixels before the reset
        // button.
        chipUnit.back().gapAfter += groupGap;

        // An idle capture has no status: it keeps no row blank.
        const auto statusUnit = hasStatus ? StripRows::Unit { { statusWidth(), 0, true, true } } : StripRows::Unit {};

        // The units come in a fixed order, and the cells below are read by that order: unit, then
        // control within the unit.
        const auto flow = StripRows::flow (width, {
            chipUnit,
            { { resetViewWidth, groupGap } },
            { { comboWidth, measureGap }, { measureWidth, groupGap } },
            { { nodeSizeLabelWidth, nodeSizeGap, false, true }, { sliderWidth, groupGap } },
            statusUnit }, maxRows);

        const auto& c = flow.cells;
        RoomControls::StripLayout layout;
        layout.rows = flow.rows;

        for (size_t i = 0; i < 4; ++i)
            layout.chips[i] = StripRows::control (c[0][i]);

        layout.resetView = StripRows::control (c[1][0]);
        layout.trackCombo = StripRows::control (c[2][0]);
        layout.measure = StripRows::control (c[2][1]);
        layout.nodeSizeLabel = StripRows::control (c[3][0]);
        layout.nodeSizeSlider = StripRows::control (c[3][1]);
        // With no status unit in the flow there is no cell to read, so the status gets an empty
        // rectangle.
        layout.status = hasStatus ? StripRows::control (c[4][0]) : juce::Rectangle<int>();
        return layout;
    }
}

int RoomControls::oneRowWidth()
{
    // The narrowest width at which the status still fits its full measured width in a single row.
    return leftGroupsWidth + statusWidth() + nodeSizeGroupWidth;
}

RoomControls::StripLayout RoomControls::layoutStrip (int width, int height, int maxRows, bool hasStatus)
{
    // One row needs both the width and the height of a row; either falling short wraps the strip.
    return width >= oneRowWidth() && height >= StripRows::oneRowHeight ? layoutOneRow (width, height)
                                                                       : layoutWrapped (width, maxRows, hasStatus);
}

int RoomControls::getHeightForWidth (int width, int maxHeight) const
{
    // Counts the rows the width needs without any limit, then passes them and maxHeight to
    // StripRows::heightWithin.
    const auto rows = layoutStrip (width, StripRows::oneRowHeight, StripRows::noRowLimit, hasStatus()).rows;
    return StripRows::heightWithin (rows, maxHeight);
}

bool RoomControls::hasStatus() const
{
    return statusLabel.getText().isNotEmpty();
}

void RoomControls::resized()
{
    // Wrapping is limited to the rows that fit the current height.
    const auto layout = layoutStrip (getWidth(), getHeight(), StripRows::rowsWithin (getHeight()), hasStatus());

    for (size_t i = 0; i < chips.size(); ++i)
        chips[i]->setBounds (layout.chips[i]);

    resetViewButton.setBounds (layout.resetView);
    trackCombo.setBounds (layout.trackCombo);
    measureButton.setBounds (layout.measure);
    statusLabel.setBounds (layout.status);
    nodeSizeLabel.setBounds (layout.nodeSizeLabel);
    nodeSizeSlider.setBounds (layout.nodeSizeSlider);
}

void RoomControls::timerCallback()
{
    // The controller's state is a plain field with no callback, so it is polled on each tick.
    updateStatus();
}

//==============================================================================
// The look-and-feel draws a "sec_" chip as unselected.
void RoomControls::updateScenographyChips()
{
    for (size_t i = 0; i < chips.size(); ++i)
    {
        const auto& text = chips[i]->getButtonText();
        // Only the chip of the current scenography keeps its plain name; the others get the
        // prefix.
        chips[i]->setName ((int) i == roomView->scenography ? text : secondaryPrefix + text);
    }

    repaint();
}

void RoomControls::updateStatus()
{
    using State = vantor::RoomCaptureController::CaptureState;

    const auto state = captureController->state;
    const auto isIdle = state == State::idle;
    measureButton.setEnabled (isIdle);

    // The look-and-feel draws a disabled button as an enabled one; without this MEASURE would look
    // clickable for the whole capture.
    measureButton.setAlpha (isIdle ? 1.0f : disabledAlpha);
    const auto& refused = captureController->refusedLomId;
    // After a refused solo the controller is idle with targetLomId cleared, so the refused id is
    // used to name the track.
    const auto shownLomId = isIdle && refused.has_value() ? *refused : captureController->targetLomId;
    const auto hadStatus = hasStatus();
    statusLabel.setText (statusText (state, roomModel->findTrack (shownLomId), isIdle && refused.has_value()),
                         juce::dontSendNotification);

    // The status takes a row of its own in a wrapped strip while it has a text.
    if (hasStatus() != hadStatus)
    {
        resized();

        if (onHeightChanged)
            onHeightChanged();
    }
}

void RoomControls::refreshTrackList()
{
    std::vector<juce::int64> ids;
    juce::StringArray texts;

    // ids and texts are built in the model's order; position in these lists becomes the menu item
    // id minus one.
    for (const auto& track : roomModel->tracks)
    {
        ids.push_back (track.lomId);
        texts.add (itemText (track));
    }

    juce::StringArray shownTexts;

    for (int i = 0; i < trackCombo.getNumItems(); ++i)
        shownTexts.add (trackCombo.getItemText (i));

    // A change that leaves the list as it is (a pan, a mute) keeps an open menu usable.
    if (ids == trackIds && texts == shownTexts)
        return;

    // Item ids are one-based positions in trackIds: a selected id of 3 is trackIds[2].
    const auto selected = trackCombo.getSelectedId();
    const auto hasSelection = selected >= 1 && selected <= (int) trackIds.size();
    // Taken before the list is cleared, so the selection can follow its track to a new position.
    const auto selectedLomId = hasSelection ? trackIds[(size_t) selected - 1] : juce::int64 {};

    // A menu opened on the old list would answer with an item id that now belongs to another track.
    trackCombo.hidePopup();
    // No notification, so clearing and refilling the menu does not count as a user choice.
    trackCombo.clear (juce::dontSendNotification);
    trackIds.clear();

    for (int i = 0; i < texts.size(); ++i)
    {
        trackIds.push_back (ids[(size_t) i]);
        const auto itemId = (int) trackIds.size();
        trackCombo.addItem (texts[i], itemId);

        // The track keeps its selection at its new position; a track that has gone leaves nothing
        // selected.
        if (hasSelection && ids[(size_t) i] == selectedLomId)
            trackCombo.setSelectedId (itemId, juce::dontSendNotification);
    }
}

//==============================================================================
void RoomControls::selectScenography (int scenography)
{
    roomView->scenography = scenography;
    roomView->repaint();
    // Renaming the chips marks the new choice as selected.
    updateScenographyChips();
}

// The same as a double click on the view.
void RoomControls::resetView()
{
    roomView->yaw = resetYaw;
    roomView->pitch = resetPitch;
    roomView->repaint();
}

void RoomControls::measureSelectedTrack()
{
    const auto selected = trackCombo.getSelectedId();

    // No selection, or an id outside the list, does nothing.
    if (selected < 1 || selected > (int) trackIds.size())
        return;

    // Checked here as well, so a click during a capture does not send a new measurement.
    if (captureController->state != vantor::RoomCaptureController::CaptureState::idle)
        return;

    // The controller looks the track up again and does nothing when it has gone.
    captureController->startMeasure (trackIds[(size_t) selected - 1]);
    // Updates the status at once instead of waiting for the next tick.
    updateStatus();
}
