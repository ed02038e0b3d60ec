/*
 * Plays noise or silence through a plug-in on a thread started at construction, paced to real
 * time; stop clears an atomic flag and joins, so destruction waits for the last block.
 */
#include "tests/host/AudioFeed.h"

#include <chrono>
#include <random>

// The thread is declared last, so every member that run reads is set before it starts.
AudioFeed::AudioFeed (juce::AudioPluginInstance& pluginToPlay, bool playNoise, double sampleRate, int blockSize)
    : plugin (pluginToPlay), noise (playNoise), rate (sampleRate), blockLength (blockSize), thread ([this] { run(); })
{
}

AudioFeed::~AudioFeed()
{
    stop();
}

void AudioFeed::stop()
{
    keepRunning = false;

    if (thread.joinable())
        thread.join();
}

void AudioFeed::run()
{
    juce::AudioBuffer<float> buffer (2, blockLength);
    juce::MidiBuffer midi;
    std::minstd_rand random (12345);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    // At 48000 Hz and 512 samples, about 10,666,666 ns a block.
    const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockLength / rate));
    auto due = std::chrono::steady_clock::now();

    while (keepRunning)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockLength; ++i)
                buffer.setSample (channel, i, noise ? uniform (random) : 0.0f);

        plugin.processBlock (buffer, midi);
        // Advancing an absolute deadline keeps late wakeups from adding up.
        due += period;
        std::this_thread::sleep_until (due);  // pacing, not synchronisation
    }
}
