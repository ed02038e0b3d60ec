#include "editor/TembraAudioProcessorEditor.h"

#include "editor/WebLinks.h"

#include <cmath>

const juce::String TembraAudioProcessorEditor::hintText {
    "Visual reference - levels in dBFS (sine-calibrated) - smoothing trades detail for legibility"
};

TembraAudioProcessorEditor::TembraAudioProcessorEditor (TembraAudioProcessor& processorToShow, int bridgePort)
    : juce::AudioProcessorEditor (processorToShow),
      audioProcessor (processorToShow),
      roomModel (&processorToShow.roomModel),
      captureController (&bridge, &processorToShow, roomModel),
      spectrumView (&processorToShow.spectrumAnalyser),
      scopeView (&processorToShow.scopeCapture),
      stereoView (&processorToShow.lissajousFeed, &processorToShow.correlationMeter, &processorToShow.bandWidthAnalyser),
      roomView (roomModel),
      spectrumControls (&processorToShow.spectrumAnalyser),
      scopeControls (&processorToShow.scopeCapture, &scopeView),
      stereoControls (&stereoView, &processorToShow.correlationMeter),
      roomControls (&roomView, roomModel, &captureController)
{
    setLookAndFeel (&lookAndFeel);

    chrome.addTab ("Spectrum", &spectrumView, &spectrumControls, false);
    chrome.addTab ("Scope", &scopeView, &scopeControls, false);
    chrome.addTab ("Stereo", &stereoView, &stereoControls, false);
    chrome.addTab ("The Room", &roomView, &roomControls, true);

    chrome.setHintText (hintText);
    chrome.onLinkClicked = [this] { openStatusBarLink(); };
    addAndMakeVisible (chrome);
    updateStatusText();

    setBridgeHandlers();
    bridge.start (bridgeHost, bridgePort);

    setSize (defaultWidth, defaultHeight);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    startTimer (100);
}

TembraAudioProcessorEditor::~TembraAudioProcessorEditor()
{
    stopTimer();
    alive->store (false);

    // A measurement cut short by the window closing still gives the session its solo states back,
    // while the link is there to carry them.
    if (captureController.cancelMeasurement())
        bridge.waitUntilQueueSent (closingRestoreWaitMs);

    bridge.stop();
    clearBridgeHandlers();
    setLookAndFeel (nullptr);
}

//==============================================================================
void TembraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void TembraAudioProcessorEditor::resized()
{
    chrome.setBounds (getLocalBounds());
    updateStatusText();
}

void TembraAudioProcessorEditor::timerCallback()
{
    LoudnessReading reading;

    if (audioProcessor.loudnessMeter.pullReadings (reading))
        chrome.setLoudnessText (formatLoudness (reading.shortTermLufs));

    // No readout before the first band reading (none come on a mono layout).
    if (stereoView.hasBands)
        chrome.setTruePeakText (formatTruePeak (stereoView.truePeakDb()));

    // The host may change the rate while the window is open.
    updateStatusText();

    // And it may restore a state (a preset, an undo) under the strips, on any of its threads.
    spectrumControls.followSettings();
    scopeControls.followSettings();
}

void TembraAudioProcessorEditor::updateStatusText()
{
    // The processor's own rate and channel count are plain fields that the host writes on its
    // thread: these are the copies the last prepare published for this thread.
    const auto channels = audioProcessor.preparedOutputChannels.load (std::memory_order_acquire);

    if (channels == TembraAudioProcessor::notPrepared)
        chrome.setStatusText ({});
    else
        chrome.setStatusText (formatStatusText (audioProcessor.spectrumAnalyser.getSampleRate(), channels));
}

void TembraAudioProcessorEditor::openStatusBarLink()
{
    WebLinks::open (WebLinks::makerLink (statusBarCampaign));
}

//==============================================================================
// The bridge posts each handler to the message thread as a closure with its own copy, which may run
// after this editor is gone: every handler that reaches the editor tests its copy of the alive flag.
void TembraAudioProcessorEditor::setBridgeHandlers()
{
    bridge.onConnectionChanged = [this, isAlive = alive] (bool connected)
    {
        if (isAlive->load())
            handleBridgeConnection (connected);
    };

    bridge.onSessionState = [] (juce::var) {};  // the track list comes with "room_state"

    bridge.onRoomState = [this, isAlive = alive] (juce::var message)
    {
        if (isAlive->load())
            handleRoomState (message);
    };

    bridge.onTransportPlay = [this, isAlive = alive] (juce::var)
    {
        if (isAlive->load())
            captureController.transportPlaying = true;
    };

    bridge.onTransportStop = [this, isAlive = alive] (juce::var)
    {
        if (isAlive->load())
            captureController.transportPlaying = false;
    };

    // Only an explicit failure matters to the controller: a solo that the script refused, or solo
    // states it could not restore.
    bridge.onAck = [this, isAlive = alive] (juce::String id, bool ok, juce::var)
    {
        if (isAlive->load())
            captureController.handleAck (id, ok);
    };
}

void TembraAudioProcessorEditor::clearBridgeHandlers()
{
    bridge.onConnectionChanged = nullptr;
    bridge.onSessionState = nullptr;
    bridge.onRoomState = nullptr;
    bridge.onTransportPlay = nullptr;
    bridge.onTransportStop = nullptr;
    bridge.onAck = nullptr;
}

void TembraAudioProcessorEditor::handleBridgeConnection (bool connected)
{
    if (! connected)
        return;

    auto* getSession = new juce::DynamicObject();
    getSession->setProperty ("type", "get_session");
    bridge.sendCommand (juce::var (getSession));
}

void TembraAudioProcessorEditor::handleRoomState (const juce::var& message)
{
    if (const auto tracks = parseSessionTracks (message))
        roomModel->syncWithSession (*tracks);
}

std::optional<std::vector<SessionTrackInfo>> parseSessionTracks (const juce::var& message)
{
    return vantor::parseRoomStateTracks<SessionTrackInfo> (message);
}

int TembraAudioProcessorEditor::bridgePortFromEnvironment()
{
    return bridgePortFromText (juce::SystemStats::getEnvironmentVariable (bridgePortVariable, {}));
}

int TembraAudioProcessorEditor::bridgePortFromText (const juce::String& text)
{
    const auto digits = text.trim();
    const auto isPortNumber = digits.isNotEmpty() && digits.length() <= 5 && digits.containsOnly ("0123456789")
                           && digits.getIntValue() >= 1 && digits.getIntValue() <= 65535;

    return isPortNumber ? digits.getIntValue() : vantor::TcpBridgeClient::defaultPort;
}

//==============================================================================
juce::String TembraAudioProcessorEditor::formatStatusText (double sampleRate, int numOutputChannels)
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return {};

    const auto isWholeKilohertz = juce::exactlyEqual (std::fmod (sampleRate, 1000.0), 0.0);
    const auto kilohertz = juce::String (sampleRate / 1000.0, isWholeKilohertz ? 0 : 1);

    return "MASTER - " + kilohertz + " kHz - " + juce::String (numOutputChannels) + " ch";
}

juce::String TembraAudioProcessorEditor::formatLoudness (float shortTermLufs)
{
    return juce::String ((double) shortTermLufs, 1);
}

juce::String TembraAudioProcessorEditor::formatTruePeak (float truePeakDb)
{
    const auto value = juce::String ((double) truePeakDb, 1);
    return truePeakDb > 0.0f ? "+" + value : value;
}
