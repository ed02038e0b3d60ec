/*
 * Loads the plug-in through TembraHost and checks four things: what it reports about itself and
 * its buses, that audio passes through bit-exact for several layouts, that hostile samples pass
 * through bit-exact at several sample rates, and that saved state survives a round trip. Each test
 * builds its own host and takes fresh instances from createInstance. The audio tests prepare or
 * create each instance with a rate and block size, process blocks, then call releaseResources.
 */
#include "tests/host/TembraHost.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace
{
    using Set = juce::AudioChannelSet;

    // Fills every channel with uniform values in [-1, 1) drawn from the given Random, so a fixed
    // seed replays the same blocks on every run.
    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
    }
}

TEST (HostedPlugin, DescribesItselfAsAStereoEffect)
{
    TembraHost host;
    const auto& d = host.description();

    EXPECT_EQ (d.name, "Tembra");
    EXPECT_EQ (d.manufacturerName, "Vantor");
    EXPECT_EQ (d.version, "0.9.0");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);

    auto instance = host.createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (instance->getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);

    // No parameters of its own: the host sees only the wrapper's bypass.
    const auto& parameters = instance->getParameters();
    // Exactly one parameter; any parameter the plug-in added itself would make this count 2 or
    // more.
    ASSERT_EQ (parameters.size(), 1);
    EXPECT_EQ (parameters[0]->getName (100), "Bypass");
}

// The host negotiates each layout, then plays noise through: every input channel comes back bit-exact.
TEST (HostedPlugin, AcceptsLayoutsAndPassesAudioThroughBitExact)
{
    struct Case { const char* name; Set set; };
    TembraHost host;

    // The disabled set gives a buffer of no channels, so the comparison loop never runs and only
    // layout acceptance and processing without a crash are checked.
    for (const auto& c : { Case { "mono", Set::mono() }, Case { "stereo", Set::stereo() },
                           Case { "3 channels", Set::createLCR() }, Case { "0 channels", Set::disabled() } })
    {
        SCOPED_TRACE (c.name);
        auto instance = host.createInstance();
        ASSERT_NE (instance, nullptr);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.set);
        layout.outputBuses.add (c.set);
        ASSERT_TRUE (instance->checkBusesLayoutSupported (layout));
        ASSERT_TRUE (instance->setBusesLayout (layout));
        EXPECT_EQ (instance->getTotalNumInputChannels(), c.set.size());

        instance->prepareToPlay (48000.0, 512);

        juce::Random random (99);
        juce::AudioBuffer<float> buffer (c.set.size(), 512);
        juce::MidiBuffer midi;

        for (int round = 0; round < 50; ++round)
        {
            fillNoise (buffer, random);
            // The copy is taken before processing so each round compares against this round's own
            // input.
            const juce::AudioBuffer<float> original (buffer);
            instance->processBlock (buffer, midi);

            // memcmp compares bits, so the result must match exactly and not merely compare equal
            // as floats.
            for (int channel = 0; channel < c.set.size(); ++channel)
                ASSERT_EQ (std::memcmp (original.getReadPointer (channel), buffer.getReadPointer (channel), 512 * sizeof (float)), 0)
                    << "channel " << channel << ", round " << round;
        }

        instance->releaseResources();
    }
}

// What a broken upstream plug-in may send, at rates from 8 kHz (where the top width bands cannot be
// built) to 192 kHz: the audio still comes back bit-exact, NaNs included, and nothing falls over.
TEST (HostedPlugin, PassesBrokenInputThroughAtEveryRate)
{
    TembraHost host;
    const float hostile[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() };

    for (double sampleRate : { 8000.0, 22050.0, 44100.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        // The rate and block size go to createInstance; unlike the layout test, there is no
        // separate prepareToPlay call.
        auto instance = host.createInstance (sampleRate, 512);
        ASSERT_NE (instance, nullptr);

        juce::Random random (5);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // About two seconds of audio per rate, with integer division: 8000 Hz gives 16000 / 512 =
        // 31 rounds, and 192000 Hz gives 750.
        for (int round = 0; round < (int) (2 * sampleRate) / 512; ++round)
        {
            fillNoise (buffer, random);

            // Rounds 3, 10, 17 and so on get 14 hostile samples at i = 0, 37 … 481. The channel
            // alternates with i % 2 and the value cycles through NaN, +inf, -inf and max, so i =
            // 37 puts +inf on channel 1.
            if (round % 7 == 3)
                for (int i = 0; i < 512; i += 37)
                    buffer.setSample (i % 2, i, hostile[(size_t) (i / 37) % std::size (hostile)]);

            const juce::AudioBuffer<float> original (buffer);
            instance->processBlock (buffer, midi);

            // A float == comparison would fail on NaN even when it passed through untouched;
            // comparing bytes does not.
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_EQ (std::memcmp (original.getReadPointer (channel), buffer.getReadPointer (channel), 512 * sizeof (float)), 0)
                    << "channel " << channel << ", round " << round;
        }

        instance->releaseResources();
    }
}

TEST (HostedPlugin, StateRoundTripsThroughTheHost)
{
    TembraHost host;
    auto first = host.createInstance();
    ASSERT_NE (first, nullptr);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    // An empty state would make the round trip below pass trivially.
    EXPECT_GT (saved.getSize(), 0u);

    auto second = host.createInstance();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    // Byte equality: the second instance must save exactly what the first one saved.
    EXPECT_EQ (saved, savedAgain);
}
