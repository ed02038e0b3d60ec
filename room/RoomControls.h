#pragma once

#include "core/RoomTrackModel.h"
#include "editor/ControlStrip.h"
#include "editor/StripRows.h"
#include "room/RoomCaptureController.h"
#include "room/RoomView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The control strip of "The Room" tab: four chips that choose the scenography, RESET VIEW, the
    node size, the session's tracks and MEASURE with the status of the running capture.

    The settings live in the view and are not saved; the strip only mirrors the scenography in its
    chips and reads the node size once. It chains itself onto the model's tracks-changed callback
    (after the view's repaint) to follow the session, and polls the capture controller every 250 ms
    for the status. It draws nothing itself. Message thread. */
class RoomControls : public juce::Component,
                     public ControlStrip,
                     private juce::Timer
{
public:
    static constexpr int timerPeriodMs = 250;
    static constexpr double minNodeSize = 20.0, maxNodeSize = 100.0;
    static constexpr float resetYaw = 0.0f, resetPitch = RoomView::defaultPitch;

    static const juce::String selectTrackText;
    static const juce::String noTracksText;

    RoomControls (RoomView* view, RoomTrackModel* model, vantor::RoomCaptureController* controller);
    ~RoomControls() override;

    void resized() override;

    /** Names the chip of the view's scenography bare and the others with the secondary prefix. */
    void updateScenographyChips();

    /** MEASURE enabled exactly while the controller is idle; the status names the target and its
        phase, or a refused measurement's track. */
    void updateStatus();

    /** Rebuilds the track list from the model, keeping the selected track by its id. */
    void refreshTrackList();

    juce::TextButton& getChip (int scenography) noexcept { return *chips[(size_t) juce::jlimit (0, 3, scenography)]; }
    juce::TextButton& getResetViewButton() noexcept { return resetViewButton; }
    juce::Label& getNodeSizeLabel() noexcept { return nodeSizeLabel; }
    juce::Slider& getNodeSizeSlider() noexcept { return nodeSizeSlider; }
    juce::ComboBox& getTrackCombo() noexcept { return trackCombo; }
    const std::vector<juce::int64>& getTrackIds() const noexcept { return trackIds; }
    juce::TextButton& getMeasureButton() noexcept { return measureButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }

    //==============================================================================
    /** "Kick  ✓" for a measured track, "Track 3  —" for an unmeasured one without a name. */
    static juce::String itemText (const RoomTrack&);

    /** "Kick - Capturing..."; empty while idle, unless the script refused the last measurement's
        solo: then "Kick - Not measured" until the next measurement starts. The target is called
        "track" once it left the model. */
    static juce::String statusText (vantor::RoomCaptureController::CaptureState, const RoomTrack* target,
                                    bool soloWasRefused = false);

    struct StripLayout
    {
        juce::Rectangle<int> chips[4], resetView, trackCombo, measure, status, nodeSizeLabel, nodeSizeSlider;
        int rows = 1;
    };

    /** One row left to right when the strip is oneRowWidth or wider and a full strip high: the
        status leaves 180 px for the node size group, which so ends at the right edge. Otherwise the
        chips, RESET VIEW, the track list with MEASURE, the node size group and the status wrap into
        rows, whole; the status takes a row only while it has a text (hasStatus). Beyond maxRows
        the labels and then the last units are left out (empty rectangles). */
    static StripLayout layoutStrip (int width, int height, int maxRows = StripRows::noRowLimit, bool hasStatus = true);

    /** The width that holds the one-row layout with room for a status such as
        "track - Waiting for signal...". */
    static int oneRowWidth();

    int getHeightForWidth (int width, int maxHeight) const override;

private:
    bool hasStatus() const;
    void timerCallback() override;
    void selectScenography (int scenography);
    void resetView();
    void measureSelectedTrack();

    RoomView* roomView;
    RoomTrackModel* roomModel;
    vantor::RoomCaptureController* captureController;
    juce::TextButton studioChip { "STUDIO" };
    juce::TextButton clubChip { "CLUB" };
    juce::TextButton boothChip { "BOOTH" };
    juce::TextButton voidChip { "VOID" };
    juce::TextButton resetViewButton { "RESET VIEW" };
    juce::Label nodeSizeLabel { {}, "NODE SIZE" };
    juce::Slider nodeSizeSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::ComboBox trackCombo;
    std::vector<juce::int64> trackIds;   // the lomId of each item; item id = position + 1
    juce::TextButton measureButton { "MEASURE" };
    juce::Label statusLabel;

    const std::array<juce::TextButton*, 4> chips { &studioChip, &clubChip, &boothChip, &voidChip };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomControls)
};
