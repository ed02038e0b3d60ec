/*
 * Drives the measurement of one track as a timer-stepped state machine: startMeasure saves every
 * track's solo state and sends a solo for the target, timerCallback waits for signal and then
 * accumulates loudness, spectrum and stereo energy from the processor's FIFOs, and storeResult or
 * finishCapture sends the saved solo states back. The command ids returned by the bridge let
 * handleAck tell an answer to the solo from an answer to the restore. When the bridge's queue
 * refuses a restore, the state stays restoring and each tick sends it again until it goes through.
 * The capture switches are on only from startMeasure to the end of the capture, and the FIFOs are
 * drained at each switch and phase change.
 */
#include "room/RoomCaptureController.h"

#include "core/RoomAnalysis.h"
#include "core/TembraAudioProcessor.h"
#include "room/DiagnosticLog.h"
#include "room/TcpBridgeClient.h"

#include <cmath>

namespace vantor
{

namespace
{
    // Builds the context object attached to the warnings: the track's live-object id and the
    // command id that was answered.
    juce::var makeContext (juce::int64 lomId, const juce::String& commandId)
    {
        auto* context = new juce::DynamicObject();
        // The var takes a reference to the object straight away, so it owns the object before any
        // property is set.
        const juce::var holder (context);
        context->setProperty ("lom_id", lomId);
        context->setProperty ("cmd_id", commandId);
        return holder;
    }
}

// spectrumSums holds one power sum per spectrum point, all zero until a capture adds to them.
RoomCaptureController::RoomCaptureController (TcpBridgeClient* bridgeToUse, TembraAudioProcessor* processorToUse, RoomTrackModel* roomModelToUse)
    : bridge (bridgeToUse),
      processor (processorToUse),
      roomModel (roomModelToUse),
      spectrumSums ((size_t) numSpectrumPoints, 0.0)
{
}

RoomCaptureController::~RoomCaptureController()
{
    // Stopping the timer first keeps a tick from running while the controller is torn down.
    stopTimer();

    // The bridge has stopped by now, so nothing can reach the script; but the switches must not stay
    // on with nobody left to read the capture FIFOs.
    if (state == CaptureState::waitingForSignal || state == CaptureState::capturing)
        setCaptureEnabled (false);
}

void RoomCaptureController::setClock (std::function<juce::int64()> clockToUse)
{
    clock = std::move (clockToUse);
}

juce::int64 RoomCaptureController::now() const
{
    // With no test clock this is the high-resolution millisecond counter, truncated to whole
    // milliseconds.
    return clock ? clock() : (juce::int64) juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
void RoomCaptureController::startMeasure (juce::int64 lomId)
{
    // Only an idle controller starts; a running measurement or a pending restore makes MEASURE do
    // nothing.
    if (state != CaptureState::idle)
        return;

    const auto* target = roomModel->findTrack (lomId);

    if (target == nullptr)
        return;

    const auto position = target->index;
    // The solo array is sized by the highest position below maxSoloStates: tracks at 0, 2 and 5000
    // give maxIndex 2 and three entries, and a negative index never raises it.
    int maxIndex = -1;

    for (const auto& track : roomModel->tracks)
        if (track.index < maxSoloStates)
            maxIndex = std::max (maxIndex, track.index);

    savedSoloStates.clearQuick();
    savedSoloStates.insertMultiple (0, false, maxIndex + 1);
    savedSoloByTrack.clear();

    for (const auto& track : roomModel->tracks)
    {
        // Every track is recorded by its id, including those whose position cannot be soloed, so
        // the restore can match them later.
        savedSoloByTrack.emplace_back (track.lomId, track.solo);

        if (track.index >= 0 && track.index <= maxIndex)
            savedSoloStates.set (track.index, track.solo);
    }

    // The states are saved before this check, but nothing is sent and the state stays idle when
    // the target's position is out of range.
    if (position < 0 || position >= maxSoloStates)
        return;

    targetLomId = lomId;
    refusedLomId.reset();
    resetAccumulators();
    // Switching capture on drains the FIFOs, so no data from before the solo counts.
    setCaptureEnabled (true);
    state = CaptureState::starting;
    soloOnly (position);

    if (soloCommandId.isEmpty())
    {
        // The queue had no room: the track would never be soloed, so the capture would measure the
        // whole mix as this track. Nothing was sent, so there is nothing to restore.
        setCaptureEnabled (false);
        state = CaptureState::idle;
        targetLomId = -1;
        return;
    }

    // The play command's id is not kept, so its ack has no effect here.
    if (! transportPlaying)
    {
        auto* play = new juce::DynamicObject();
        play->setProperty ("type", "transport_play");
        bridge->sendCommand (juce::var (play));
    }

    state = CaptureState::waitingForSignal;
    // phaseStart marks the beginning of the wait for signal; both the signal delays and the phase
    // timeout are measured from it.
    phaseStart = now();

    if (! isTimerRunning())
        startTimer (timerPeriodMs);
}

bool RoomCaptureController::cancelMeasurement()
{
    if (state != CaptureState::waitingForSignal && state != CaptureState::capturing)
        return false;

    finishCapture();
    return true;
}

void RoomCaptureController::handleAck (const juce::String& id, bool ok)
{
    if (id.isEmpty())
        return;

    if (id == restoreCommandId)
    {
        // Clearing the id means a second ack with the same id matches nothing.
        restoreCommandId = {};

        if (ok)
            return;

        // While a newer measurement runs, sending these states would un-solo its track.
        if (restoreAttempts >= maxRestoreAttempts || state != CaptureState::idle)
        {
            DiagnosticLog::getInstance().warning ("Solo states not restored", makeContext (targetLomId, id));
            return;
        }

        DiagnosticLog::getInstance().warning ("Solo restore failed, sending it again", makeContext (targetLomId, id));
        ++restoreAttempts;
        sendRestore();

        // A resend that found the queue full must be retried by the timer, so the timer is started
        // if it had stopped.
        if (restoreWaitsForQueue)
        {
            state = CaptureState::restoring;

            if (! isTimerRunning())
                startTimer (timerPeriodMs);
        }

        return;
    }

    if (id == soloCommandId)
    {
        soloCommandId = {};

        // A successful solo ack, or a failed one that arrives after the measurement ended, only
        // clears the id.
        if (! ok && (state == CaptureState::waitingForSignal || state == CaptureState::capturing))
        {
            DiagnosticLog::getInstance().warning ("Solo failed, measurement abandoned", makeContext (targetLomId, id));
            // Set before finishCapture, which clears targetLomId.
            refusedLomId = targetLomId;
            finishCapture();
        }
    }
}

//==============================================================================
void RoomCaptureController::timerCallback()
{
    // Retries a restore the queue refused on each tick, before the state is looked at, so it runs
    // in any state.
    if (restoreWaitsForQueue)
    {
        sendRestore();

        // Only a restore that went through ends the restoring state; a measurement's state is left
        // alone.
        if (! restoreWaitsForQueue && state == CaptureState::restoring)
            state = CaptureState::idle;
    }

    if (state == CaptureState::idle)
    {
        stopTimer();
        return;
    }

    // starting and restoring have no phase to step and no timeout.
    if (state != CaptureState::waitingForSignal && state != CaptureState::capturing)
        return;

    const auto t = now();

    // phaseStart is reset when capturing begins, so the 12 s limit applies to the wait and to the
    // capture separately.
    if (t - phaseStart > phaseTimeoutMs)
    {
        finishCapture();
        return;
    }

    if (state == CaptureState::waitingForSignal)
    {
        stepWaitingForSignal (t);
    }
    else
    {
        stepCapturing();

        // The last FIFO data is taken by stepCapturing before the result is built.
        if (t >= captureEnd)
            storeResult();
    }
}

void RoomCaptureController::stepWaitingForSignal (juce::int64 t)
{
    bool signal = false;
    float momentary = 0.0f;

    // Every pending momentary value is read, so one value above -60 LUFS anywhere in the batch
    // counts as signal.
    while (processor->loudnessMeter.momentaryFifo.pop (momentary))
        signal = signal || momentary > signalThresholdLufs;

    const auto elapsed = t - phaseStart;

    // Signal at 200 ms still waits until 500 ms; with no signal at all the capture starts at 6000
    // ms anyway.
    if ((signal && elapsed >= earliestCaptureWithSignalMs) || elapsed >= captureWithoutSignalMs)
    {
        // Discards what arrived during the wait, so the capture holds only the three seconds that
        // follow.
        drainFifos();
        state = CaptureState::capturing;
        captureEnd = t + captureLengthMs;
        phaseStart = t;
    }
}

void RoomCaptureController::stepCapturing()
{
    float momentary = 0.0f;

    while (processor->loudnessMeter.momentaryFifo.pop (momentary))
    {
        // Values at or below -100 LUFS are left out, so silence does not pull the average down.
        if (momentary > countedMomentaryLufs)
        {
            // Levels are averaged as power: -10 and -20 LUFS add 0.1 and 0.01, a mean of 0.055,
            // which storeResult turns into about -12.6 dB.
            levelPowerSum += std::pow (10.0, (double) momentary / 10.0);
            ++levelCount;
        }
    }

    auto& spectrum = processor->spectrumAnalyser;
    SpectrumFrame frame;

    while (spectrum.captureFifo.pop (frame))
    {
        const auto centroid = spectrum.computeCentroid (frame);

        // The negated comparison also drops a NaN centroid along with zero and negative ones.
        if (! (centroid > 0.0f))
            continue;

        centroidSum += centroid;
        ++centroidCount;

        // Only the points both the frame and the sums have are added, whichever of them is
        // shorter.
        for (int i = 0; i < std::min (frame.numPoints, numSpectrumPoints); ++i)
            spectrumSums[(size_t) i] += std::pow (10.0, (double) frame.unslopedDb[i] / 10.0);

        ++spectrumFrameCount;
    }

    CaptureEnergy energy;

    while (processor->captureEnergyFifo.pop (energy))
    {
        sumLeftSquared += energy.sumLeftSquared;
        sumRightSquared += energy.sumRightSquared;
        sumLeftRight += energy.sumLeftRight;
    }
}

//==============================================================================
void RoomCaptureController::setCaptureEnabled (bool on)
{
    // Switches go off or on first, then the FIFOs are emptied, so nothing from the previous state
    // is read later.
    processor->loudnessMeter.captureEnabled = on;
    processor->spectrumAnalyser.captureEnabled = on;
    drainFifos();
}

void RoomCaptureController::drainFifos()
{
    processor->loudnessMeter.momentaryFifo.discardPending();
    processor->spectrumAnalyser.captureFifo.discardPending();
    processor->captureEnergyFifo.discardPending();
}

void RoomCaptureController::soloOnly (int position)
{
    juce::Array<bool> states;
    // Every position is un-soloed except the target: with three saved entries and position 1 the
    // command carries false, true, false.
    states.insertMultiple (0, false, savedSoloStates.size());
    states.set (position, true);
    soloCommandId = sendSoloCommand (states);
}

void RoomCaptureController::restoreSoloStates()
{
    // A fresh restore starts the attempt count for handleAck's resend limit.
    restoreAttempts = 1;
    sendRestore();
}

void RoomCaptureController::sendRestore()
{
    restoreCommandId = sendSoloCommand (makeRestoreStates());
    // An empty id means the bridge did not queue the command; the flag makes the timer send it
    // again.
    restoreWaitsForQueue = restoreCommandId.isEmpty();
}

juce::Array<bool> RoomCaptureController::makeRestoreStates() const
{
    // Against the session as the model knows it now. With the same tracks at the same positions this
    // is exactly the saved array; a track that arrived meanwhile keeps the state the script reported.
    int maxIndex = -1;

    for (const auto& track : roomModel->tracks)
        if (track.index < maxSoloStates)
            maxIndex = std::max (maxIndex, track.index);

    juce::Array<bool> states;
    states.insertMultiple (0, false, maxIndex + 1);

    for (const auto& track : roomModel->tracks)
    {
        if (track.index < 0 || track.index > maxIndex)
            continue;

        // A track not in the saved list keeps its current solo state; for a saved id the saved
        // value wins, the last match if the id appears twice.
        auto solo = track.solo;

        for (const auto& [lomId, savedSolo] : savedSoloByTrack)
            if (lomId == track.lomId)
                solo = savedSolo;

        states.set (track.index, solo);
    }

    return states;
}

juce::var RoomCaptureController::makeSoloCommand (const juce::Array<bool>& states)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated (states.size());

    for (const auto solo : states)
        list.add (solo);

    auto* command = new juce::DynamicObject();
    const juce::var holder (command);
    // The solo and the restore both go out as this one command type with a full array of states.
    command->setProperty ("type", "restore_solo_states");
    command->setProperty ("solo_states", list);
    return holder;
}

juce::String RoomCaptureController::sendSoloCommand (const juce::Array<bool>& states)
{
    return bridge->sendCommand (makeSoloCommand (states));
}

void RoomCaptureController::resetAccumulators()
{
    levelPowerSum = 0.0;
    levelCount = 0;
    centroidSum = 0.0;
    centroidCount = 0;
    std::fill (spectrumSums.begin(), spectrumSums.end(), 0.0);
    spectrumFrameCount = 0;
    sumLeftSquared = sumRightSquared = sumLeftRight = 0.0;
}

//==============================================================================
void RoomCaptureController::storeResult()
{
    // With nothing counted the mean is 0, which falls below the 1e-10 floor and gives the -100 dB
    // default.
    const auto meanPower = levelCount > 0 ? levelPowerSum / levelCount : 0.0;
    const auto level = meanPower > 1.0e-10 ? (float) (10.0 * std::log10 (meanPower)) : levelWhenNothingCounted;
    const auto centroid = centroidCount >= 1 ? (float) (centroidSum / centroidCount) : 0.0f;

    // The session's solo states go back before anything else happens.
    restoreSoloStates();

    std::pair<float, float> edges { 0.0f, 0.0f };

    // With no spectrum frame accepted both band edges stay 0.
    if (spectrumFrameCount > 0)
    {
        std::vector<float> frequencies ((size_t) numSpectrumPoints);

        for (int i = 0; i < numSpectrumPoints; ++i)
            frequencies[(size_t) i] = processor->spectrumAnalyser.getPointFrequency (i, numSpectrumPoints);

        edges = findEnergyBandEdges (spectrumSums, frequencies, lowEdgeFraction, highEdgeFraction);
    }

    const auto stereo = computeBalanceAndCorrelation (sumLeftSquared, sumRightSquared, sumLeftRight);

    TrackMeasurement measurement;
    measurement.level = level;
    measurement.centroid = centroid;
    measurement.low = edges.first;
    measurement.high = edges.second;
    measurement.stereo = stereo.valid;
    measurement.corr = stereo.correlation;
    measurement.balance = stereo.balance;

    // Capture is switched off only after all sums have been read.
    setCaptureEnabled (false);
    roomModel->storeMeasurement (targetLomId, measurement);
    endMeasurement();
}

void RoomCaptureController::finishCapture()
{
    setCaptureEnabled (false);
    // The state is restoring while the restore is sent; endMeasurement then settles it to idle or
    // leaves it restoring.
    state = CaptureState::restoring;
    restoreSoloStates();
    endMeasurement();
}

void RoomCaptureController::endMeasurement()
{
    targetLomId = -1;
    // Clearing the id makes a late ack for this measurement's solo match nothing.
    soloCommandId = {};

    // A restore that found the queue full stays in the restoring state and is tried on every tick.
    state = restoreWaitsForQueue ? CaptureState::restoring : CaptureState::idle;
}

} // namespace vantor
