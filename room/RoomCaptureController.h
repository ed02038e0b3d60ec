#pragma once

#include "core/RoomTrackModel.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TembraAudioProcessor;

namespace vantor
{

class TcpBridgeClient;

/** Measures one track of the DAW session for "The Room".

    A measurement saves the session's solo states, solos the target through the script, starts the
    transport unless it plays already, waits for signal at the plug-in's input, captures three seconds
    of momentary loudness, 1/6-octave spectra and left/right energies, sends the solo states back and
    stores the result on the track in the room model.

    Lives in the editor, so it exists only while a window is open. Message thread only: it reaches the
    audio thread through the processor's two capture switches and the three capture FIFOs, of which it
    is the only consumer, and the script only through the bridge's command queue.
*/
class RoomCaptureController : public juce::Timer
{
public:
    enum class CaptureState
    {
        idle = 0,
        starting = 1,          // only within startMeasure
        waitingForSignal = 2,
        capturing = 3,
        restoring = 4          // sending the solo states back; lasts while the bridge's queue is full
    };

    static constexpr int timerPeriodMs = 66;
    static constexpr juce::int64 phaseTimeoutMs = 12000;
    static constexpr float signalThresholdLufs = -60.0f;
    static constexpr juce::int64 earliestCaptureWithSignalMs = 500;
    static constexpr juce::int64 captureWithoutSignalMs = 6000;
    static constexpr juce::int64 captureLengthMs = 3000;
    static constexpr float countedMomentaryLufs = -100.0f;
    static constexpr float levelWhenNothingCounted = -100.0f;
    static constexpr int numSpectrumPoints = 512;
    static constexpr double lowEdgeFraction = 0.1, highEdgeFraction = 0.9;

    /** Track positions beyond this cannot be soloed: a peer that reports an absurd index must not
        make every solo command millions of entries long (and an index of INT_MAX would overflow). */
    static constexpr int maxSoloStates = 4096;

    /** A restore that the script answers with a failed ack is sent again, up to this many times in all. */
    static constexpr int maxRestoreAttempts = 3;

    RoomCaptureController (TcpBridgeClient* bridgeToUse, TembraAudioProcessor* processorToUse, RoomTrackModel* roomModelToUse);
    ~RoomCaptureController() override;

    /** MEASURE: starts measuring the track with this live-object id. Does nothing unless idle, for an
        id the model does not know, or for a track whose position cannot be soloed. */
    void startMeasure (juce::int64 lomId);

    /** Ends a running measurement without storing it: capture switches off, solo states sent back.
        The editor calls it when its window closes, while its bridge can still send. True when a
        measurement was running. */
    bool cancelMeasurement();

    /** The bridge's ack handler: an explicit failure of the solo command abandons the measurement it
        belongs to (it would otherwise measure the whole mix as the track); a failed restore is sent
        again while no measurement runs. */
    void handleAck (const juce::String& id, bool ok);

    /** The 66 ms step. */
    void timerCallback() override;

    /** Tests drive the phases with their own clock; the default is a monotonic millisecond counter,
        so a change of the system clock cannot lengthen or cut short a phase. */
    void setClock (std::function<juce::int64()> clockToUse);

    //==============================================================================
    CaptureState state = CaptureState::idle;   // read by the room controls
    juce::int64 targetLomId = -1;              // read by the room controls; -1 when idle
    bool transportPlaying = false;             // written by the editor's transport handlers

    /** The track whose measurement was abandoned because the script refused its solo; read by the
        room controls, so that the user learns why MEASURE came back. Cleared when the next
        measurement starts. */
    std::optional<juce::int64> refusedLomId;

    const juce::Array<bool>& getSavedSoloStates() const noexcept { return savedSoloStates; }

private:
    void setCaptureEnabled (bool on);
    void drainFifos();
    void soloOnly (int position);
    void restoreSoloStates();
    void storeResult();
    void finishCapture();

    void resetAccumulators();
    void stepWaitingForSignal (juce::int64 now);
    void stepCapturing();
    void endMeasurement();
    void sendRestore();
    juce::Array<bool> makeRestoreStates() const;
    static juce::var makeSoloCommand (const juce::Array<bool>& states);
    juce::String sendSoloCommand (const juce::Array<bool>& states);
    juce::int64 now() const;

    TcpBridgeClient* bridge;
    TembraAudioProcessor* processor;
    RoomTrackModel* roomModel;

    juce::Array<bool> savedSoloStates;
    juce::int64 phaseStart = 0;
    juce::int64 captureEnd = 0;
    double levelPowerSum = 0.0;
    int levelCount = 0;
    double centroidSum = 0.0;
    int centroidCount = 0;
    std::vector<double> spectrumSums;
    int spectrumFrameCount = 0;
    double sumLeftSquared = 0.0, sumRightSquared = 0.0, sumLeftRight = 0.0;

    // The solo state of every track when the measurement began, by live-object id: the restore is
    // built from it against the session as it is then, so a track added, removed or moved meanwhile
    // cannot shift the states onto the wrong tracks.
    std::vector<std::pair<juce::int64, bool>> savedSoloByTrack;

    juce::String soloCommandId;      // the running measurement's solo command
    juce::String restoreCommandId;   // the last restore sent, until the script answers it
    int restoreAttempts = 0;
    bool restoreWaitsForQueue = false;

    std::function<juce::int64()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomCaptureController)
};

} // namespace vantor
