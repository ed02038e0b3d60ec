#include "core/TembraAudioProcessor.h"

TembraAudioProcessor::TembraAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

TembraAudioProcessor::~TembraAudioProcessor()
{
    alive->store (false);
}

//==============================================================================
void TembraAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    spectrumAnalyser.prepare (sampleRate);
    loudnessMeter.prepare (sampleRate, getTotalNumInputChannels());

    monoBuffer.assign ((size_t) std::max (1, maximumExpectedSamplesPerBlock), 0.0f);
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
        spectrumAnalyser.pushSamples (monoBuffer.data(), input.numSamples);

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
    return nullptr;
}

bool TembraAudioProcessor::hasEditor() const
{
    return false;
}

//==============================================================================
void TembraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("TEMBRA");
    state.setProperty ("version", 1, nullptr);

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void TembraAudioProcessor::setStateInformation (const void*, int)
{
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TembraAudioProcessor();
}
