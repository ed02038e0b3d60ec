#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A minimal VST3 host on JUCE's own hosting code: finds the built Tembra.vst3 bundle and makes
    instances of it, as a DAW would. Message thread only. */
class TembraHost
{
public:
    TembraHost();

    /** The bundle in the build tree that this test binary was built beside. */
    static juce::File bundle();

    const juce::PluginDescription& description() const { return plugin; }

    /** A new instance, prepared by the host for the given rate and block size; null on failure. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

private:
    juce::VST3PluginFormat format;
    juce::PluginDescription plugin;
};
