#pragma once

#include "core/TembraAudioProcessor.h"
#include "editor/ScopeAppChrome.h"
#include "editor/ScopeControls.h"
#include "editor/ScopeView.h"
#include "editor/SpectrumControls.h"
#include "editor/SpectrumView.h"
#include "editor/StereoControls.h"
#include "editor/StereoView.h"
#include "editor/VantorLookAndFeel.h"
#include "room/RoomCaptureController.h"
#include "room/RoomControls.h"
#include "room/RoomView.h"
#include "room/TcpBridgeClient.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

/** The track list of a "room_state" message, read from its "payload" (or its top level when the
    payload is no object). Nothing when "tracks" is missing or not an array: such a message says
    nothing about the session, and an empty list would remove every track and its measurement. */
std::optional<std::vector<SessionTrackInfo>> parseSessionTracks (const juce::var& message);

/** The plug-in's window: the frame with its tabs, views and control strips, and a 100 ms timer
    that carries the meters' readouts into the header and keeps the strips on the settings in
    effect. The host opens and closes it; everything
    that must outlive it lives in the processor. Message thread. */
class TembraAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                         private juce::Timer
{
public:
    /** A window whose bridge connects to the remote script on bridgePort; a host's window takes
        the script's port 9877 (see bridgePortFromEnvironment). */
    explicit TembraAudioProcessorEditor (TembraAudioProcessor&, int bridgePort = bridgePortFromEnvironment());
    ~TembraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 1080, defaultHeight = 605;
    static constexpr int minWidth = 480, minHeight = 160, maxWidth = 2560, maxHeight = 1600;

    static const juce::String hintText;
    static constexpr const char* statusBarCampaign = "statusbar_cta";

    /** "MASTER - 48 kHz - 2 ch"; empty before the host has given a sample rate. */
    static juce::String formatStatusText (double sampleRate, int numOutputChannels);

    /** Short-term loudness for the header: one decimal, -14.27 reads "-14.3". */
    static juce::String formatLoudness (float shortTermLufs);

    /** True peak for the header: one decimal with a "+" above 0 dBTP ("+0.4", "0.0", "-1.2"). */
    static juce::String formatTruePeak (float truePeakDb);

    ScopeAppChrome& getChrome() noexcept { return chrome; }
    SpectrumView& getSpectrumView() noexcept { return spectrumView; }
    SpectrumControls& getSpectrumControls() noexcept { return spectrumControls; }
    ScopeView& getScopeView() noexcept { return scopeView; }
    ScopeControls& getScopeControls() noexcept { return scopeControls; }
    StereoView& getStereoView() noexcept { return stereoView; }
    StereoControls& getStereoControls() noexcept { return stereoControls; }
    RoomView& getRoomView() noexcept { return roomView; }
    RoomControls& getRoomControls() noexcept { return roomControls; }
    vantor::TcpBridgeClient& getBridge() noexcept { return bridge; }

    /** The 100 ms timer that carries the readings into the chrome and the settings into the strips:
        tests stop it and tick it by hand. */
    juce::Timer& getReadingTimer() noexcept { return *this; }
    vantor::RoomCaptureController& getCaptureController() noexcept { return captureController; }

    static constexpr const char* bridgeHost = "127.0.0.1";

    /** The script's port 9877, unless the environment variable TEMBRA_BRIDGE_PORT holds a port
        number (1 to 65535). A test seam, not a setting: programs that load the bundle in tests,
        benchmarks and measurements set it, so that no window of theirs reaches a script in a DAW
        open on the same machine. */
    static int bridgePortFromEnvironment();

    /** The port that a value of TEMBRA_BRIDGE_PORT names, or 9877 when it names none. */
    static int bridgePortFromText (const juce::String& text);
    static constexpr const char* bridgePortVariable = "TEMBRA_BRIDGE_PORT";

    /** How long a closing window waits for the solo states of a measurement it cut short to reach
        the script. */
    static constexpr int closingRestoreWaitMs = 1000;

private:
    void timerCallback() override;
    void updateStatusText();
    void openStatusBarLink();
    void setBridgeHandlers();
    void clearBridgeHandlers();
    void handleBridgeConnection (bool connected);
    void handleRoomState (const juce::var& message);

    TembraAudioProcessor& audioProcessor;
    VantorLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 600 };
    vantor::TcpBridgeClient bridge;
    RoomTrackModel* roomModel;
    vantor::RoomCaptureController captureController;
    ScopeAppChrome chrome;
    SpectrumView spectrumView;
    ScopeView scopeView;
    StereoView stereoView;
    RoomView roomView;
    SpectrumControls spectrumControls;
    ScopeControls scopeControls;
    StereoControls stereoControls;
    RoomControls roomControls;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TembraAudioProcessorEditor)
};
