#include "editor/Palette.h"
#include "editor/TembraAudioProcessorEditor.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/EditorTestSupport.h"
#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/CaptureRig.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

using namespace PixelTesting;
using bridgetest::pumpUntil;
using State = vantor::RoomCaptureController::CaptureState;

namespace
{
    std::unique_ptr<TembraAudioProcessorEditor> openEditor (TembraAudioProcessor& processor)
    {
        return std::unique_ptr<TembraAudioProcessorEditor> (dynamic_cast<TembraAudioProcessorEditor*> (processor.createEditor()));
    }

    int selectRoomTab (TembraAudioProcessorEditor& editor)
    {
        for (int i = 0; i < 8; ++i)
        {
            editor.getChrome().selectTab (i);

            if (editor.getRoomView().isVisible())
                return i;
        }

        return -1;
    }

    void click (juce::Button& button)
    {
        ASSERT_TRUE (button.onClick != nullptr);
        button.onClick();
    }

    /** The chip's centre, away from its text: a band near its left edge at mid height. */
    juce::Colour chipFill (const juce::Image& image, juce::Component& chip, juce::Component& editor)
    {
        const auto area = editor.getLocalArea (&chip, chip.getLocalBounds());
        return image.getPixelAt (area.getX() + 4, area.getCentreY());
    }

    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (largestChannelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)) > fillTolerance)
                    ++count;

        return count;
    }
}

// The strip sits in the room tab's control strip, shows only with it, and its chips redraw the
// view in the editor's window.
TEST (EditorRoomControls, StripShowsWithTheRoomTabAndItsChipsRedrawTheView)
{
    TembraAudioProcessor processor;
    auto& model = processor.roomModel;
    auto editor = openEditor (processor);
    auto& controls = editor->getRoomControls();
    auto& view = editor->getRoomView();
    EXPECT_FALSE (controls.isVisible()) << "the first tab is the spectrum";

    ASSERT_GE (selectRoomTab (*editor), 0);
    EXPECT_TRUE (controls.isVisible());
    EXPECT_TRUE (editor->getChrome().getControlStripBounds().contains (controls.getBounds()));
    EXPECT_GT (controls.getWidth(), 1000);

    editortest::syncKickAndBass (model, { 11, 12 });

    // The editor's model callback reaches both the view and the strip.
    EXPECT_EQ (controls.getTrackIds(), (std::vector<juce::int64> { 11, 12 }));
    controls.getTrackCombo().setSelectedId (2, juce::dontSendNotification);

    const auto studio = render (*editor);
    writePng (studio, outputFile ("editor-room-controls-studio.png"));

    // The selected chip takes the primary fill, the others the surface.
    EXPECT_GT (largestChannelDifference (chipFill (studio, controls.getChip (0), *editor), Palette::surface), 40);
    EXPECT_LE (largestChannelDifference (chipFill (studio, controls.getChip (2), *editor), Palette::surface), 20);

    click (controls.getChip (2));
    EXPECT_EQ (view.scenography, 2);
    static_cast<juce::Timer&> (view).timerCallback();  // the view shows a setting from its next tick

    const auto booth = render (*editor);
    writePng (booth, outputFile ("editor-room-controls-booth.png"));
    EXPECT_LE (largestChannelDifference (chipFill (booth, controls.getChip (0), *editor), Palette::surface), 20);
    EXPECT_GT (largestChannelDifference (chipFill (booth, controls.getChip (2), *editor), Palette::surface), 40);

    EXPECT_GT (differingPixels (studio, booth, RoomView::sceneBounds (view.getBounds().toFloat()).toNearestInt()), 1000)
        << "the booth is a different room";

    // A smaller node size draws smaller nodes: their hit areas shrink.
    const auto radiusBefore = view.getHitAreas().at (0).radiusX;
    controls.getNodeSizeSlider().setValue (30.0, juce::sendNotificationSync);
    static_cast<juce::Timer&> (view).timerCallback();
    render (*editor);
    EXPECT_LT (view.getHitAreas().at (0).radiusX, radiusBefore);
}

// MEASURE in the editor's window measures the selected track with the editor's own controller.
TEST (EditorRoomControls, MeasureStartsTheEditorsControllerOnTheSelectedTrack)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (capturetest::sampleRate, capturetest::blockSize);
    standin::StandInScript script;
    script.setTracks (capturetest::fiveTracks());
    auto editor = editortest::openEditor (processor, script);
    ASSERT_GE (selectRoomTab (*editor), 0);
    ASSERT_TRUE (pumpUntil ([&] { return processor.roomModel.tracks.size() == 5; }));

    auto& controls = editor->getRoomControls();
    auto& controller = editor->getCaptureController();
    ASSERT_EQ (controls.getTrackCombo().getNumItems(), 5);

    click (controls.getMeasureButton());
    EXPECT_EQ (controller.state, State::idle) << "nothing selected";
    const auto enabledFill = chipFill (render (*editor), controls.getMeasureButton(), *editor);

    controls.getTrackCombo().setSelectedId (4, juce::dontSendNotification);  // Keys
    click (controls.getMeasureButton());
    EXPECT_EQ (controller.state, State::waitingForSignal);
    EXPECT_EQ (controller.targetLomId, 103);
    EXPECT_FALSE (controls.getMeasureButton().isEnabled());
    EXPECT_EQ (controls.getStatusLabel().getText(), "Keys - Waiting for signal...");

    const auto image = render (*editor);
    writePng (image, outputFile ("editor-room-controls-measuring.png"));

    // A disabled MEASURE is drawn faded, so it does not look clickable.
    EXPECT_GT (largestChannelDifference (chipFill (image, controls.getMeasureButton(), *editor), enabledFill), 40);

    // Cut short, the strip's timer finds the controller idle again.
    ASSERT_TRUE (controller.cancelMeasurement());
    EXPECT_TRUE (pumpUntil ([&] { return controls.getMeasureButton().isEnabled() && controls.getStatusLabel().getText().isEmpty(); }));
    EXPECT_LE (largestChannelDifference (chipFill (render (*editor), controls.getMeasureButton(), *editor), enabledFill), fillTolerance);
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("restore_solo_states") == 2; }));
}

// The script refuses the solo of a measurement: MEASURE comes back and the strip says why, in the
// status's own words, until the next measurement starts.
TEST (EditorRoomControls, ARefusedSoloShowsNotMeasuredUntilTheNextMeasurement)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (capturetest::sampleRate, capturetest::blockSize);
    standin::StandInScript script;
    script.setTracks (capturetest::fiveTracks());
    script.refuseSoloCommands (1);
    auto editor = editortest::openEditor (processor, script);
    ASSERT_GE (selectRoomTab (*editor), 0);
    ASSERT_TRUE (pumpUntil ([&] { return processor.roomModel.tracks.size() == 5; }));

    auto& controls = editor->getRoomControls();
    auto& controller = editor->getCaptureController();

    controls.getTrackCombo().setSelectedId (4, juce::dontSendNotification);  // Keys
    click (controls.getMeasureButton());
    EXPECT_EQ (controls.getStatusLabel().getText(), "Keys - Waiting for signal...");

    ASSERT_TRUE (pumpUntil ([&] { return controls.getStatusLabel().getText() == "Keys - Not measured"; }));
    EXPECT_EQ (controller.state, State::idle);
    EXPECT_TRUE (controls.getMeasureButton().isEnabled());
    EXPECT_FALSE (processor.roomModel.findTrack (103)->measured);
    EXPECT_TRUE (pumpUntil ([&] { return script.countOfType ("restore_solo_states") == 2; })) << "the solo, then the session's states back";

    // It stays while the strip's timer runs, and the next measurement replaces it.
    bridgetest::pumpFor (2 * RoomControls::timerPeriodMs);
    EXPECT_EQ (controls.getStatusLabel().getText(), "Keys - Not measured");

    controls.getTrackCombo().setSelectedId (2, juce::dontSendNotification);  // Snare
    click (controls.getMeasureButton());
    EXPECT_EQ (controls.getStatusLabel().getText(), "Snare - Waiting for signal...");
    ASSERT_TRUE (controller.cancelMeasurement());
    EXPECT_TRUE (pumpUntil ([&] { return controls.getStatusLabel().getText().isEmpty(); }));
}

// On a narrow window the status needs a row of its own: the strip takes it from the view while a
// measurement runs and gives it back when the status goes.
TEST (EditorRoomControls, TheStatusTakesARowOnlyWhileItHasAText)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (capturetest::sampleRate, capturetest::blockSize);
    standin::StandInScript script;
    script.setTracks (capturetest::fiveTracks());
    auto editor = editortest::openEditor (processor, script);
    editor->setSize (480, 605);
    ASSERT_GE (selectRoomTab (*editor), 0);
    ASSERT_TRUE (pumpUntil ([&] { return processor.roomModel.tracks.size() == 5; }));

    auto& controls = editor->getRoomControls();
    const auto idleHeight = controls.getHeight();
    EXPECT_EQ (idleHeight, 52);
    EXPECT_TRUE (controls.getStatusLabel().getBounds().isEmpty());

    controls.getTrackCombo().setSelectedId (4, juce::dontSendNotification);
    click (controls.getMeasureButton());
    EXPECT_EQ (controls.getHeight(), idleHeight + 24);
    EXPECT_EQ (editor->getChrome().getContentBounds().getBottom(), controls.getY());
    EXPECT_EQ (controls.getStatusLabel().getBounds(), juce::Rectangle<int> (0, 51, 452, 22));

    ASSERT_TRUE (editor->getCaptureController().cancelMeasurement());
    EXPECT_TRUE (pumpUntil ([&] { return controls.getStatusLabel().getText().isEmpty(); }));
    EXPECT_EQ (controls.getHeight(), idleHeight);
    EXPECT_EQ (editor->getChrome().getContentBounds().getBottom(), controls.getY());
    ASSERT_TRUE (pumpUntil ([&] { return script.countOfType ("restore_solo_states") == 2; }));
}
