/*
 * Tests the room control strip: four scenography chips, a reset-view button, the track list,
 * MEASURE, a status label and a node-size slider. Every strip is built over a view, the
 * processor's room model and a capture controller. Clicks and slider moves write straight into the
 * view. The track list follows the model through the model's onTracksChanged callback, which the
 * strip chains onto. The status mirrors the controller's state and target. The static layoutStrip
 * geometry is checked at several widths, row limits and with or without a status text.
 */
#include "room/RoomControls.h"
#include "editor/VantorLookAndFeel.h"
#include "tests/editor/PixelTesting.h"
#include "tests/room/support/CaptureRig.h"
#include "tests/support/Screen.h"

#include <gtest/gtest.h>

#include <cmath>

using bridgetest::pumpUntil;
using State = vantor::RoomCaptureController::CaptureState;

namespace
{
    // Suffix on the list item of a track that holds a measurement: the fixture's Kick, stored with
    // an empty measurement, shows it from the start.
    const auto check = juce::String::fromUTF8 ("  \xe2\x9c\x93");
    // Suffix on the list item of a track with no measurement yet.
    const auto dash = juce::String::fromUTF8 ("  \xe2\x80\x94");

    // Fills only the id, index, name and pan. An empty name makes the strip show "Track" with the
    // index plus one, so index 1 reads "Track 2".
    SessionTrackInfo sessionTrack (juce::int64 lomId, int index, const juce::String& name, float pan = 0.0f)
    {
        SessionTrackInfo info;
        info.lomId = lomId;
        info.index = index;
        info.name = name;
        info.pan = pan;
        return info;
    }

    void click (juce::Button& button)
    {
        // ASSERT inside a void helper only returns from the helper; the calling test then goes on
        // and reports the failure. Calling onClick directly needs neither a visible component nor
        // mouse events.
        ASSERT_TRUE (button.onClick != nullptr);
        button.onClick();
    }

    /** A room with a view and an idle controller whose bridge is never started: enough for every
        control but a real measurement. */
    struct StripFixture
    {
        StripFixture()
        {
            // Three tracks, of which only Kick (30) is measured, so the list starts with one item
            // of each suffix and one unnamed track.
            model.syncWithSession ({ sessionTrack (30, 0, "Kick"), sessionTrack (31, 1, {}), sessionTrack (32, 2, "Bass") });
            model.storeMeasurement (30, TrackMeasurement {});
            view.setBounds (0, 0, 1080, 436);
        }

        std::unique_ptr<RoomControls> make()
        {
            // Built after the model holds its tracks, so the list is filled by the constructor,
            // before any model change. At 1052 px the strip lays out in a single row.
            auto controls = std::make_unique<RoomControls> (&view, &model, &controller);
            controls->setBounds (0, 0, 1052, 52);
            return controls;
        }

        juce::StringArray itemTexts (RoomControls& controls) const
        {
            juce::StringArray texts;

            // Item texts in list order, used to compare the whole list at once.
            for (int i = 0; i < controls.getTrackCombo().getNumItems(); ++i)
                texts.add (controls.getTrackCombo().getItemText (i));

            return texts;
        }

        // Members are built in declaration order: model refers into the processor, and the
        // controller and view take pointers to what precedes them. Moving the processor below them
        // would hand them an unbuilt object.
        TembraAudioProcessor processor;
        RoomTrackModel& model = processor.roomModel;
        vantor::TcpBridgeClient bridge { bridgetest::fastTiming() };
        vantor::RoomCaptureController controller { &bridge, &processor, &model };
        RoomView view { &model };
    };

    juce::int64 selectedLomId (RoomControls& controls)
    {
        // Combo item ids are 1-based positions into getTrackIds(): id 3 gives getTrackIds()[2],
        // here 32. Id 0 means nothing is selected and, like an id out of range, gives -1.
        const auto id = controls.getTrackCombo().getSelectedId();
        return id >= 1 && id <= (int) controls.getTrackIds().size() ? controls.getTrackIds()[(size_t) id - 1] : -1;
    }
}

//==============================================================================
TEST (RoomControls, NewStripMirrorsTheViewAndListsTheSession)
{
    StripFixture fixture;
    const auto controls = fixture.make();

    // The chip of the view's scenography is named by its plain text and the others carry a "sec_"
    // prefix; a new view starts on the first chip.
    EXPECT_EQ (controls->getChip (0).getName(), "STUDIO");
    EXPECT_EQ (controls->getChip (1).getName(), "sec_CLUB");
    EXPECT_EQ (controls->getChip (2).getName(), "sec_BOOTH");
    EXPECT_EQ (controls->getChip (3).getName(), "sec_VOID");
    EXPECT_EQ (controls->getResetViewButton().getName(), "RESET VIEW");
    EXPECT_EQ (controls->getMeasureButton().getName(), "MEASURE");

    const auto& slider = controls->getNodeSizeSlider();
    EXPECT_EQ (slider.getValue(), 62.0);
    EXPECT_EQ (slider.getMinimum(), 20.0);
    EXPECT_EQ (slider.getMaximum(), 100.0);
    EXPECT_EQ (slider.getInterval(), 1.0);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);

    // The unnamed track at index 1 reads "Track 2"; only Kick has its measurement mark.
    EXPECT_EQ (fixture.itemTexts (*controls), juce::StringArray ("Kick" + check, "Track 2" + dash, "Bass" + dash));
    EXPECT_EQ (controls->getTrackIds(), (std::vector<juce::int64> { 30, 31, 32 }));
    // Nothing is selected at first: id 0, an empty text, and the box shows its placeholder.
    EXPECT_EQ (controls->getTrackCombo().getSelectedId(), 0);
    EXPECT_EQ (controls->getTrackCombo().getText(), "");
    EXPECT_EQ (controls->getTrackCombo().getTextWhenNothingSelected(), "Select a track...");
    EXPECT_EQ (controls->getTrackCombo().getTextWhenNoChoicesAvailable(), "No tracks");

    // MEASURE stays enabled without a selection; the click is what refuses (see the MEASURE tests
    // below).
    EXPECT_TRUE (controls->getMeasureButton().isEnabled());
    EXPECT_EQ (controls->getStatusLabel().getText(), "");
    EXPECT_EQ (controls->getNodeSizeLabel().getText(), "NODE SIZE");
}

// The view keeps its settings; a new strip reads the node size from it.
TEST (RoomControls, SliderStartsAtTheViewsNodeSize)
{
    StripFixture fixture;
    // Both settings are written before the strip exists, so they can only reach it through its
    // constructor.
    fixture.view.nodeSize = 35.0f;
    fixture.view.scenography = 3;
    const auto controls = fixture.make();

    EXPECT_EQ (controls->getNodeSizeSlider().getValue(), 35.0);
    EXPECT_EQ (controls->getChip (3).getName(), "VOID");
    EXPECT_EQ (controls->getChip (0).getName(), "sec_STUDIO");
}

TEST (RoomControls, ChipsChooseTheScenography)
{
    StripFixture fixture;
    const auto controls = fixture.make();
    const char* texts[] { "STUDIO", "CLUB", "BOOTH", "VOID" };

    // 3 twice checks that clicking the chosen chip keeps it chosen; 0 returns to the first.
    for (const auto chosen : { 2, 1, 3, 3, 0 })
    {
        SCOPED_TRACE (texts[chosen]);
        click (controls->getChip (chosen));
        EXPECT_EQ (fixture.view.scenography, chosen);

        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (controls->getChip (i).getName(), (i == chosen ? "" : "sec_") + juce::String (texts[i]));
            EXPECT_EQ (controls->getChip (i).getButtonText(), texts[i]);
            // The chips show the choice only through their names; none ever holds a toggle state.
            EXPECT_FALSE (controls->getChip (i).getToggleState());
        }
    }
}

TEST (RoomControls, ResetViewAndNodeSizeWriteTheView)
{
    StripFixture fixture;
    const auto controls = fixture.make();

    // Moves the view off its defaults, so the reset has something to undo.
    fixture.view.yaw = 0.8f;
    fixture.view.pitch = 40.0f;
    click (controls->getResetViewButton());
    EXPECT_EQ (fixture.view.yaw, 0.0f);
    EXPECT_EQ (fixture.view.pitch, RoomView::defaultPitch);

    for (const auto value : { 20.0, 100.0, 41.0 })
    {
        controls->getNodeSizeSlider().setValue (value, juce::sendNotificationSync);
        EXPECT_EQ (fixture.view.nodeSize, (float) value);
    }

    // The slider clamps values outside its 20 to 100 range before the view is written, so 140
    // arrives as 100.
    controls->getNodeSizeSlider().setValue (140.0, juce::sendNotificationSync);
    EXPECT_EQ (fixture.view.nodeSize, 100.0f) << "the slider's range holds";
}

//==============================================================================
// The strip's callback runs after the one it found (the view's repaint), and both stop with the strip.
TEST (RoomControls, ChainsOntoTheModelsCallbackAndClearsItWhenDestroyed)
{
    StripFixture fixture;
    int previousCalls = 0;
    // Set before the strip is made, so the strip finds it and must keep calling it.
    fixture.model.onTracksChanged = [&] { ++previousCalls; };

    {
        const auto controls = fixture.make();
        fixture.model.syncWithSession ({ sessionTrack (30, 0, "Kick"), sessionTrack (32, 1, "Bass") });
        EXPECT_EQ (previousCalls, 1);
        EXPECT_EQ (controls->getTrackIds(), (std::vector<juce::int64> { 30, 32 }));
    }

    // Destroying the strip leaves the callback empty rather than putting back the earlier one, so
    // the counter stays at 1.
    EXPECT_TRUE (fixture.model.onTracksChanged == nullptr);
    fixture.model.syncWithSession ({ sessionTrack (30, 0, "Kick") });  // reaches nothing
    EXPECT_EQ (previousCalls, 1);
}

// The selection follows the track across additions, removals, renames and moves; a track that
// leaves takes the selection with it.
TEST (RoomControls, TrackListFollowsTheModelAndKeepsTheSelectedTrack)
{
    StripFixture fixture;
    const auto controls = fixture.make();
    auto& combo = controls->getTrackCombo();

    // Set without notification, as only the selection is under test; id 3 is the third item.
    combo.setSelectedId (3, juce::dontSendNotification);  // Bass
    ASSERT_EQ (selectedLomId (*controls), 32);

    struct Step
    {
        const char* name;
        std::vector<SessionTrackInfo> session;
        juce::StringArray texts;
        juce::int64 selected;
    };

    // The list keeps the model's order, so Pad joins at the end although its index is 0; unnamed
    // names follow the new index. In the last step 33 takes the name "Bass", but the selection
    // follows the id, so it clears.
    const Step steps[] {
        { "a track added before it", { sessionTrack (40, 0, "Pad"), sessionTrack (30, 1, "Kick"), sessionTrack (31, 2, {}), sessionTrack (32, 3, "Bass") },
          { "Kick" + check, "Track 3" + dash, "Bass" + dash, "Pad" + dash }, 32 },
        { "one removed before it", { sessionTrack (40, 0, "Pad"), sessionTrack (31, 1, {}), sessionTrack (32, 2, "Bass") },
          { "Track 2" + dash, "Bass" + dash, "Pad" + dash }, 32 },
        { "renamed", { sessionTrack (40, 0, "Pad"), sessionTrack (31, 1, {}), sessionTrack (32, 2, "Sub Bass") },
          { "Track 2" + dash, "Sub Bass" + dash, "Pad" + dash }, 32 },
        { "removed and another added in one message", { sessionTrack (40, 0, "Pad"), sessionTrack (31, 1, {}), sessionTrack (33, 2, "Bass") },
          { "Track 2" + dash, "Pad" + dash, "Bass" + dash }, -1 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        fixture.model.syncWithSession (step.session);
        EXPECT_EQ (fixture.itemTexts (*controls), step.texts);
        EXPECT_EQ (selectedLomId (*controls), step.selected);
    }

    EXPECT_EQ (combo.getSelectedId(), 0);
    EXPECT_EQ (combo.getText(), "") << "the box shows its \"Select a track...\"";

    // With nothing selected, ids that happen to equal item ids select nothing either.
    fixture.model.syncWithSession ({ sessionTrack (1, 0, "One"), sessionTrack (2, 1, "Two"), sessionTrack (3, 2, "Three") });
    EXPECT_EQ (combo.getSelectedId(), 0);

    // An empty session empties both the list and the ids.
    fixture.model.syncWithSession ({});
    EXPECT_EQ (combo.getNumItems(), 0);
    EXPECT_TRUE (controls->getTrackIds().empty());
}

// An index as large as an int holds still names the track "Track 2147483648", not a negative number.
TEST (RoomControls, UnnamedTrackAtTheLargestIndex)
{
    RoomTrack track;
    track.index = std::numeric_limits<int>::max();
    // INT_MAX + 1 = 2147483648 is reached without wrapping into a negative index.
    EXPECT_EQ (RoomControls::itemText (track), "Track 2147483648" + dash);
}

// The pop-up menu answers with an item id, the item's position: a menu still open on the old list
// would select whichever track now stands there. A change that leaves the list's texts alone (a
// pan) keeps the menu open. The menu is a window of its own: the test holds the screen (an
// ...OnScreen suite).
TEST (RoomControlsOnScreen, AChangedListClosesAnOpenMenu)
{
    if (! testsupport::hasScreen())
        GTEST_SKIP() << "needs a display with a window manager (scripts/with-display.sh)";

    StripFixture fixture;
    const auto controls = fixture.make();
    controls->setVisible (true);
    // The pop-up can only open for a component on the desktop.
    controls->addToDesktop (0);
    auto& combo = controls->getTrackCombo();

    combo.showPopup();
    ASSERT_TRUE (combo.isPopupActive());

    // Only Kick's pan moves: the item texts stay the same, so the menu stays open.
    fixture.model.syncWithSession ({ sessionTrack (30, 0, "Kick", 0.5f), sessionTrack (31, 1, {}), sessionTrack (32, 2, "Bass") });
    EXPECT_TRUE (combo.isPopupActive()) << "only the pan moved";

    // Kick leaves and the texts change: the menu closes and no selection comes back.
    fixture.model.syncWithSession ({ sessionTrack (31, 0, {}), sessionTrack (32, 1, "Bass") });
    EXPECT_FALSE (combo.isPopupActive());
    EXPECT_EQ (combo.getSelectedId(), 0);
    // Taken off the desktop before the fixture destroys the strip.
    controls->removeFromDesktop();
}

//==============================================================================
TEST (RoomControls, StatusNamesTheTargetAndItsPhase)
{
    RoomTrack kick, unnamed;
    kick.name = "Kick";

    struct Case { State state; const RoomTrack* target; const char* text; bool soloWasRefused = false; };

    // Idle and not refused reads empty; otherwise the target name, " - ", then the phase. A
    // missing target reads "track", an unnamed one leaves the name empty, and the refusal flag
    // only changes the idle text.
    for (const auto& c : { Case { State::idle, &kick, "" },
                           Case { State::idle, nullptr, "" },
                           Case { State::starting, &kick, "Kick - Working..." },
                           Case { State::waitingForSignal, &kick, "Kick - Waiting for signal..." },
                           Case { State::capturing, &kick, "Kick - Capturing..." },
                           Case { State::restoring, &kick, "Kick - Restoring..." },
                           Case { State::waitingForSignal, nullptr, "track - Waiting for signal..." },
                           Case { State::capturing, nullptr, "track - Capturing..." },
                           Case { State::capturing, &unnamed, " - Capturing..." },
                           Case { State::idle, &kick, "Kick - Not measured", true },
                           Case { State::idle, nullptr, "track - Not measured", true },
                           Case { State::waitingForSignal, &kick, "Kick - Waiting for signal...", true } })
        EXPECT_EQ (RoomControls::statusText (c.state, c.target, c.soloWasRefused), c.text) << c.text;
}

// MEASURE is refused without a selection and while a measurement runs; the strip mirrors the
// controller's state, whichever way it got there.
TEST (RoomControls, MeasureNeedsASelectionAndAnIdleController)
{
    StripFixture fixture;
    const auto controls = fixture.make();

    // No selection: the click leaves the controller idle with no target.
    click (controls->getMeasureButton());
    EXPECT_EQ (fixture.controller.state, State::idle);
    EXPECT_EQ (fixture.controller.targetLomId, -1);

    // The state is forced by hand and updateStatus called directly, so the strip is checked
    // against the state alone, without any timer tick.
    fixture.controller.state = State::capturing;
    fixture.controller.targetLomId = 32;
    controls->updateStatus();
    EXPECT_FALSE (controls->getMeasureButton().isEnabled());
    EXPECT_EQ (controls->getStatusLabel().getText(), "Bass - Capturing...");

    // A selection is now made, but the controller is busy, so the click must not retarget it.
    controls->getTrackCombo().setSelectedId (1, juce::dontSendNotification);
    click (controls->getMeasureButton());
    EXPECT_EQ (fixture.controller.targetLomId, 32) << "refused while another runs";

    fixture.controller.state = State::idle;
    fixture.controller.targetLomId = -1;
    // Back to idle: the button enables again and the status empties.
    controls->updateStatus();
    EXPECT_TRUE (controls->getMeasureButton().isEnabled());
    EXPECT_EQ (controls->getStatusLabel().getText(), "");
}

//==============================================================================
// A whole measurement against the stand-in script, the strip's own timer reporting its phases.
TEST (RoomControls, MeasureRunsACaptureOfTheSelectedTrackAndTheStatusFollowsIt)
{
    capturetest::CaptureRig rig (capturetest::fiveTracks());
    auto& model = rig.processor.roomModel;
    RoomView view (&model);
    RoomControls controls (&view, &model, &rig.controller);

    controls.getTrackCombo().setSelectedId (3, juce::dontSendNotification);  // Bass, 102
    click (controls.getMeasureButton());

    EXPECT_EQ (rig.controller.state, State::waitingForSignal);
    EXPECT_EQ (rig.controller.targetLomId, 102);
    EXPECT_FALSE (controls.getMeasureButton().isEnabled());
    EXPECT_EQ (controls.getStatusLabel().getText(), "Bass - Waiting for signal...");

    const auto signal = capturetest::sine (0.1, 0.1);

    // Each step is one controller tick; the loop stops once a signal starts the capture.
    while (rig.controller.state == State::waitingForSignal)
        rig.step (capturetest::tickMs, signal);

    ASSERT_EQ (rig.controller.state, State::capturing);
    // The label is refreshed by the strip's own timer, so the message loop must run before the
    // text changes.
    EXPECT_TRUE (pumpUntil ([&] { return controls.getStatusLabel().getText() == "Bass - Capturing..."; }));

    // The stored measurement fires the model's callback while the controller still captures.
    juce::StringArray statusWhenStored;
    // Wraps the strip's callback to record the status at the moment the measurement is stored. A
    // single "Capturing..." entry shows the store comes before the controller leaves capturing.
    const auto chained = model.onTracksChanged;
    model.onTracksChanged = [&]
    {
        chained();
        statusWhenStored.add (controls.getStatusLabel().getText());
    };

    rig.runUntilIdle (signal);
    // The strip's own callback is put back once the run is over.
    model.onTracksChanged = chained;

    ASSERT_TRUE (rig.track (102)->measured);
    EXPECT_EQ (statusWhenStored, juce::StringArray ("Bass - Capturing..."));
    // The stored measurement turns Bass's suffix into the measured mark, and the selection stays
    // on it.
    EXPECT_EQ (controls.getTrackCombo().getItemText (2), "Bass" + check);
    EXPECT_EQ (controls.getTrackCombo().getSelectedId(), 3);

    // Once the controller is idle, the strip's timer clears the status and enables MEASURE again.
    EXPECT_TRUE (pumpUntil ([&] { return controls.getStatusLabel().getText().isEmpty(); }));
    EXPECT_TRUE (controls.getMeasureButton().isEnabled());
}

TEST (RoomControls, StatusCallsTheTargetTrackOnceItLeftTheSession)
{
    capturetest::CaptureRig rig (capturetest::fiveTracks());
    auto& model = rig.processor.roomModel;
    RoomView view (&model);
    RoomControls controls (&view, &model, &rig.controller);

    controls.getTrackCombo().setSelectedId (1, juce::dontSendNotification);  // Kick, 100
    click (controls.getMeasureButton());

    const auto signal = capturetest::sine (0.1, 0.1);

    while (rig.controller.state == State::waitingForSignal)
        rig.step (capturetest::tickMs, signal);

    // The script drops Kick, the target, and the session is fetched again, so the model syncs to
    // four tracks mid-capture.
    auto remaining = capturetest::fiveTracks();
    remaining.erase (remaining.begin());
    rig.script.setTracks (remaining);
    rig.sendType ("get_session");
    ASSERT_TRUE (pumpUntil ([&] { return model.tracks.size() == 4; }));

    // With its track gone the status falls back to "track", and the selection leaves with the
    // track.
    EXPECT_EQ (controls.getStatusLabel().getText(), "track - Capturing...");
    EXPECT_EQ (controls.getTrackCombo().getSelectedId(), 0);

    // The capture still runs to its end, and the status clears afterwards.
    rig.runUntilIdle (signal);
    EXPECT_TRUE (pumpUntil ([&] { return controls.getStatusLabel().getText().isEmpty(); }));
}

//==============================================================================
TEST (RoomControls, StripLaysOutLeftToRightAndKeepsTheNodeSizeAtTheRightEdge)
{
    using R = juce::Rectangle<int>;

    // Room for a status of the longest phase with a short name, beside everything else.
    const auto statusWidth = (int) std::ceil (textWidth (monoFont (10.0f), "track - Waiting for signal...")) + 10;
    // 640 is where the status starts; 180 is the 12 px gap, the 72 px NODE SIZE label, a 6 px gap
    // and the 90 px slider after it.
    const auto oneRow = 640 + statusWidth + 180;
    EXPECT_EQ (RoomControls::oneRowWidth(), oneRow);

    for (const auto width : { 1052, oneRow })
    {
        SCOPED_TRACE (width);
        const auto layout = RoomControls::layoutStrip (width, 52);
        // Chips 56 px wide at a 62 px pitch, 4 px from the top and 44 px tall in the 52 px strip.
        const R chips[] { { 0, 4, 56, 44 }, { 62, 4, 56, 44 }, { 124, 4, 56, 44 }, { 186, 4, 56, 44 } };

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (layout.chips[i], chips[i]) << i;

        EXPECT_EQ (layout.rows, 1);
        // Groups are 18 px apart (chips end at 242, reset starts at 260), then 12 px (370 to 382)
        // and 6 px (532 to 538).
        EXPECT_EQ (layout.resetView, R (260, 4, 110, 44));
        EXPECT_EQ (layout.trackCombo, R (382, 4, 150, 44));
        EXPECT_EQ (layout.measure, R (538, 4, 90, 44));
        EXPECT_EQ (layout.status, R (640, 4, width - 820, 44));
        EXPECT_EQ (layout.nodeSizeLabel, R (width - 168, 4, 72, 44));
        // The slider is only 28 px tall, centred in the 44 px row: 12 + 28 = 40.
        EXPECT_EQ (layout.nodeSizeSlider, R (width - 90, 12, 90, 28));
    }

    struct Case { int width, rows; R chip3, reset, combo, measure, label, slider, status; };

    // Narrower, whole groups wrap into 24 px rows and nothing loses width: at 735 px (a 763 px
    // window) into the usual 52 px, at 452 px (the narrowest window) into three rows.
    const Case cases[] {
        { 735, 2, { 186, 3, 56, 22 }, { 260, 3, 110, 22 }, { 382, 3, 150, 22 }, { 538, 3, 90, 22 },
          { 0, 27, 72, 22 }, { 78, 27, 90, 22 }, { 180, 27, 555, 22 } },
        { 452, 3, { 186, 3, 56, 22 }, { 260, 3, 110, 22 }, { 0, 27, 150, 22 }, { 156, 27, 90, 22 },
          { 258, 27, 72, 22 }, { 336, 27, 90, 22 }, { 0, 51, 452, 22 } },
    };

    // Rows are 22 px tall at a 24 px pitch from y = 3. With no row limit given, the 452 px case
    // puts its third row at 3 + 2 × 24 = 51, past the 52 px height passed.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        const auto layout = RoomControls::layoutStrip (c.width, 52);
        EXPECT_EQ (layout.rows, c.rows);
        EXPECT_EQ (layout.chips[3], c.chip3);
        EXPECT_EQ (layout.resetView, c.reset);
        EXPECT_EQ (layout.trackCombo, c.combo);
        EXPECT_EQ (layout.measure, c.measure);
        EXPECT_EQ (layout.nodeSizeLabel, c.label);
        EXPECT_EQ (layout.nodeSizeSlider, c.slider);
        EXPECT_EQ (layout.status, c.status);
    }

    // One pixel short of the single-row width already wraps.
    EXPECT_EQ (RoomControls::layoutStrip (oneRow - 1, 52).rows, 2);

    // The status takes a row only while it has a text: an idle strip keeps no row blank.
    const auto idle = RoomControls::layoutStrip (452, 76, StripRows::noRowLimit, false);
    EXPECT_EQ (idle.rows, 2);
    EXPECT_TRUE (idle.status.isEmpty());

    // Two rows for three: the labels go first (NODE SIZE, the status), the controls stay whole.
    const auto twoRows = RoomControls::layoutStrip (452, 52, 2);
    EXPECT_EQ (twoRows.rows, 2);
    EXPECT_TRUE (twoRows.nodeSizeLabel.isEmpty());
    EXPECT_TRUE (twoRows.status.isEmpty());
    EXPECT_EQ (twoRows.nodeSizeSlider, R (258, 27, 90, 22));

    // A limit of zero rows places nothing at all.
    const auto flat = RoomControls::layoutStrip (1052, 6, 0);
    EXPECT_TRUE (flat.chips[0].isEmpty());
    EXPECT_TRUE (flat.nodeSizeSlider.isEmpty());
}
