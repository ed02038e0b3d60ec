#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

/** White noise (independent channels, 0.5 peak) or digital silence played through a hosted plug-in,
    block after block at the pace of real time, from a thread of its own, as a host's audio thread
    plays a track. */
class AudioFeed
{
public:
    AudioFeed (juce::AudioPluginInstance& pluginToPlay, bool playNoise, double sampleRate = 48000.0, int blockSize = 512);
    ~AudioFeed();

    /** Stops playing and returns once the last block is done; no further block follows. */
    void stop();

private:
    void run();

    juce::AudioPluginInstance& plugin;
    const bool noise;
    const double rate;
    const int blockLength;
    std::atomic<bool> keepRunning { true };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (AudioFeed)
};
