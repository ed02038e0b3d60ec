#include "core/TembraAudioProcessor.h"

#include "core/SavedSettings.h"
#include "core/ValueTreeReader.h"
#include "editor/TembraAudioProcessorEditor.h"

TembraAudioProcessor::TembraAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    roomModel.onMeasurementsChanged = [this] { cacheRoomBlob(); };

    // Every saved state has a "ROOM" child, even before the first measurement.
    cacheRoomBlob();
}

TembraAudioProcessor::~TembraAudioProcessor()
{
    alive->store (false);
    roomModel.onMeasurementsChanged = nullptr;
}

//==============================================================================
void TembraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    spectrumAnalyser.prepare (sampleRate);
    scopeCapture.prepare (sampleRate);
    lissajousFeed.prepare (sampleRate);
    correlationMeter.reset();
    bandWidthAnalyser.prepare (sampleRate);
    loudnessMeter.prepare (sampleRate, getTotalNumInputChannels());

    monoBuffer.assign ((size_t) std::max (1, maximumExpectedSamplesPerBlock), 0.0f);
    preparedOutputChannels.store (getTotalNumOutputChannels(), std::memory_order_release);
}

void TembraAudioProcessor::processorLayoutsChanged()
{
    // A layout changed after a prepare shows at once, as the host's own count does; before the
    // first prepare there is nothing to show yet.
    if (preparedOutputChannels.load (std::memory_order_relaxed) != notPrepared)
        preparedOutputChannels.store (getTotalNumOutputChannels(), std::memory_order_release);
}

void TembraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numInputChannels = std::min (buffer.getNumChannels(), getTotalNumInputChannels());
    clearOutputsWithoutInput (buffer, numInputChannels);

    const auto maxChunk = (int) monoBuffer.size();

    if (maxChunk == 0)
        return;  // not prepared

    // A block longer than the announced maximum is analysed in pieces the mono buffer can hold.
    const auto numSamples = buffer.getNumSamples();
    int start = 0;

    do
    {
        StereoInput input;
        input.numChannels = numInputChannels;
        input.numSamples = std::min (maxChunk, numSamples - start);
        input.left = numInputChannels >= 1 ? buffer.getReadPointer (0) + start : nullptr;
        input.right = numInputChannels >= 2 ? buffer.getReadPointer (1) + start : nullptr;
        input.buffer = &buffer;
        input.startSample = start;

        analyse (input);
        start += input.numSamples;
    }
    while (start < numSamples);
}

void TembraAudioProcessor::clearOutputsWithoutInput (juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept
{
    // The host hands output-only channels over holding stale memory; they must not reach it.
    for (int channel = numInputChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void TembraAudioProcessor::analyse (const StereoInput& input) noexcept
{
    mixToMono (input);

    if (input.numChannels >= 1)
    {
        spectrumAnalyser.pushSamples (monoBuffer.data(), input.numSamples);
        scopeCapture.process (input.left, input.right, input.numSamples);
    }

    if (input.numChannels >= 2)
    {
        lissajousFeed.process (input.left, input.right, input.numSamples);
        correlationMeter.process (input.left, input.right, input.numSamples);
        bandWidthAnalyser.process (input.left, input.right, input.numSamples);
    }

    // Every input channel, also with none: the meter keeps its 100 ms clock running on silence.
    loudnessMeter.process (*input.buffer, input.startSample, input.numSamples);

    publishCaptureEnergy (input);
}

void TembraAudioProcessor::mixToMono (const StereoInput& input) noexcept
{
    auto* mono = monoBuffer.data();

    if (input.numChannels >= 2)
    {
        for (int i = 0; i < input.numSamples; ++i)
            mono[i] = 0.5f * (input.left[i] + input.right[i]);
    }
    else if (input.numChannels == 1)
    {
        std::copy (input.left, input.left + input.numSamples, mono);
    }
}

void TembraAudioProcessor::publishCaptureEnergy (const StereoInput& input) noexcept
{
    if (input.numSamples < 1 || input.numChannels < 1)
        return;

    const auto* right = input.right != nullptr ? input.right : input.left;
    CaptureEnergy energy;
    energy.numSamples = input.numSamples;

    for (int i = 0; i < input.numSamples; ++i)
    {
        const auto l = (double) input.left[i];
        const auto r = (double) right[i];
        energy.sumLeftSquared += l * l;
        energy.sumRightSquared += r * r;
        energy.sumLeftRight += l * r;
    }

    captureEnergyFifo.push (energy);
}

//==============================================================================
juce::AudioProcessorEditor* TembraAudioProcessor::createEditor()
{
    return new TembraAudioProcessorEditor (*this);
}

bool TembraAudioProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
void TembraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("TEMBRA");
    state.setProperty ("version", 1, nullptr);
    state.appendChild (SavedSettings::write (*this), nullptr);

    {
        // The room comes from the cached bytes: the model itself belongs to the message thread.
        const juce::ScopedLock lock (roomBlobLock);

        if (! roomBlob.isEmpty())
            if (auto room = ValueTreeReader::read (roomBlob.getData(), roomBlob.getSize()); room.isValid())
                state.appendChild (room, nullptr);
    }

    // Not appending: the stream trims the block to exactly what it wrote when it goes.
    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void TembraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto state = ValueTreeReader::read (data, (size_t) std::max (0, sizeInBytes));

    if (! state.hasType ("TEMBRA"))
        return;  // empty, damaged, or another plug-in's state

    if (const auto settings = state.getChildWithName ("SETTINGS"); settings.isValid())
        SavedSettings::read (*this, settings);

    // A copy detached from the state tree, which this thread lets go of at the end of the call.
    const auto room = state.getChildWithName ("ROOM").createCopy();

    if (room.isValid())
    {
        // So that a getStateInformation that comes before the model has the room already returns it.
        juce::MemoryOutputStream stream (256);
        room.writeToStream (stream);
        auto bytes = stream.getMemoryBlock();

        const juce::ScopedLock lock (roomBlobLock);
        roomBlob.swapWith (bytes);
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        roomModel.restoreFromValueTree (room);
        return;
    }

    // Dropped by JUCE when there is no message manager: roomBlob already holds the restored room.
    juce::MessageManager::callAsync ([isAlive = alive, this, room]
    {
        if (isAlive->load())
            roomModel.restoreFromValueTree (room);
    });
}

void TembraAudioProcessor::cacheRoomBlob()
{
    juce::MemoryOutputStream stream (256);
    roomModel.toValueTree().writeToStream (stream);
    auto bytes = stream.getMemoryBlock();

    // Swapped under the lock, so the old bytes are freed outside it.
    const juce::ScopedLock lock (roomBlobLock);
    roomBlob.swapWith (bytes);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TembraAudioProcessor();
}
