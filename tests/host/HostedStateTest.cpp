#include "tests/host/TembraHost.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    // JUCE's VST3 host keeps a plug-in's state as XML: the component's and the controller's streams,
    // each in base64. JUCE's plug-in wrapper appends its own private data (the bypass state) to the
    // component's stream, ended by this marker.
    constexpr const char* privateDataMarker = "JUCEPrivateData";

    juce::MemoryBlock hostSave (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        return block;
    }

    void hostLoad (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
    {
        instance.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** The plug-in's own state inside a host blob: the component stream without the wrapper's tail. */
    juce::MemoryBlock pluginState (const juce::MemoryBlock& hostBlob)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());

        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        {
            ADD_FAILURE() << "no component state in the host's blob";
            return {};
        }

        juce::MemoryBlock component;
        component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());

        const auto markerSize = std::strlen (privateDataMarker);
        auto* bytes = static_cast<const char*> (component.getData());
        auto size = component.getSize();

        if (size >= markerSize + 16 && std::memcmp (bytes + size - markerSize, privateDataMarker, markerSize) == 0)
        {
            juce::uint64 privateSize = 0;
            std::memcpy (&privateSize, bytes + size - markerSize - 8, 8);
            size -= markerSize + 8 + (size_t) privateSize + 8;  // marker, its size, the data, a zero int64
        }

        return { bytes, size };
    }

    /** A host blob whose component stream is exactly the given plug-in state. */
    juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostBlob, const void* data, size_t size)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());
        auto* component = xml->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (juce::MemoryBlock (data, size).toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    juce::ValueTree parse (const juce::MemoryBlock& block)
    {
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    juce::ValueTree track (const char* lomId, int index, const juce::String& name, double level, const char* at)
    {
        juce::ValueTree t ("TRACK");
        t.setProperty ("lomId", lomId, nullptr);
        t.setProperty ("index", index, nullptr);
        t.setProperty ("name", name, nullptr);
        t.setProperty ("level", level, nullptr);
        t.setProperty ("centroid", 1500.0, nullptr);
        t.setProperty ("low", 90.0, nullptr);
        t.setProperty ("high", 7500.0, nullptr);
        t.setProperty ("stereo", true, nullptr);
        t.setProperty ("corr", 0.25, nullptr);
        t.setProperty ("balance", -0.5, nullptr);
        t.setProperty ("at", at, nullptr);
        return t;
    }

    /** A project's saved state as the plug-in writes it: settings away from their defaults, three
        measurements. Written here from the format, not by the plug-in. */
    juce::MemoryBlock projectState (int fftOrder)
    {
        juce::ValueTree settings ("SETTINGS");
        settings.setProperty ("fftOrder", fftOrder, nullptr);
        settings.setProperty ("speed", 2, nullptr);
        settings.setProperty ("smoothing", 0.5, nullptr);
        settings.setProperty ("slope", 3.0, nullptr);
        settings.setProperty ("minDb", -72.5, nullptr);
        settings.setProperty ("peakHold", false, nullptr);
        settings.setProperty ("refGenre", 2, nullptr);
        settings.setProperty ("trigger", false, nullptr);
        settings.setProperty ("triggerLevel", -0.25, nullptr);

        juce::ValueTree room ("ROOM");
        room.setProperty ("version", 1, nullptr);
        room.appendChild (track ("4711", 0, "Kick", -8.5, "1700000000000"), nullptr);
        room.appendChild (track ("-3", 2, juce::String::fromUTF8 ("B\xc3\xa4ss"), -14.25, "1700000000500"), nullptr);
        room.appendChild (track ("9000000000000", 7, "Pad", -30.0, "1700000001000"), nullptr);

        juce::ValueTree state ("TEMBRA");
        state.setProperty ("version", 1, nullptr);
        state.appendChild (settings, nullptr);
        state.appendChild (room, nullptr);
        return toBytes (state);
    }
}

//==============================================================================
// A project reopens: the host restores the state into a new instance before it prepares it, saves it
// again later, and the bytes are what the project held.
TEST (HostedState, SaveLoadSaveIsByteIdenticalWithMeasurements)
{
    TembraHost host;
    const auto project = projectState (11);

    auto first = host.createInstance();
    ASSERT_NE (first, nullptr);
    hostLoad (*first, withPluginState (hostSave (*first), project.getData(), project.getSize()));
    const auto savedFirst = hostSave (*first);
    EXPECT_EQ (pluginState (savedFirst), project);

    auto second = host.createInstance();
    ASSERT_NE (second, nullptr);
    hostLoad (*second, savedFirst);
    const auto savedSecond = hostSave (*second);
    EXPECT_EQ (savedSecond, savedFirst);

    // Processing in between changes nothing that is saved, except the FFT order that the
    // preparation returns to 12.
    second->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;

    for (int i = 0; i < 20; ++i)
        second->processBlock (buffer, midi);

    const auto afterPlaying = parse (pluginState (hostSave (*second)));
    auto expected = parse (project);
    expected.getChildWithName ("SETTINGS").setProperty ("fftOrder", 12, nullptr);
    EXPECT_TRUE (afterPlaying.isEquivalentTo (expected));
    second->releaseResources();
}

TEST (HostedState, NewInstanceSavesDefaultsAndAnEmptyRoom)
{
    TembraHost host;
    auto instance = host.createInstance();
    ASSERT_NE (instance, nullptr);

    const auto state = parse (pluginState (hostSave (*instance)));
    ASSERT_TRUE (state.hasType ("TEMBRA"));
    const auto settings = state.getChildWithName ("SETTINGS");
    EXPECT_EQ ((int) settings["fftOrder"], 12);
    EXPECT_EQ ((int) settings["speed"], 1);
    EXPECT_EQ ((double) settings["smoothing"], (double) (1.0f / 6.0f));
    EXPECT_EQ ((bool) settings["peakHold"], true);
    const auto room = state.getChildWithName ("ROOM");
    ASSERT_TRUE (room.isValid());
    EXPECT_EQ (room.getNumChildren(), 0);
}

// Damaged or hostile states through the host: the instance survives and keeps what it had.
TEST (HostedState, DamagedStatesLeaveTheInstanceAsItWas)
{
    TembraHost host;
    auto instance = host.createInstance();
    ASSERT_NE (instance, nullptr);

    const auto project = projectState (10);
    const auto template_ = hostSave (*instance);
    hostLoad (*instance, withPluginState (template_, project.getData(), project.getSize()));
    const auto before = hostSave (*instance);

    // The first bytes of another plug-in's state, and random bytes.
    std::vector<juce::MemoryBlock> damaged { juce::MemoryBlock ("OTHER\0\0\0", 8) };
    std::mt19937 random (5);

    for (int i = 0; i < 50; ++i)
    {
        juce::MemoryBlock bytes ((size_t) (random() % 400));

        for (size_t j = 0; j < bytes.getSize(); ++j)
            bytes[j] = (char) random();

        damaged.push_back (bytes);
    }

    // A child count of two billion: JUCE's own reader would reserve gigabytes for it.
    juce::MemoryOutputStream hostile;
    hostile.write ("TEMBRA", 7);
    hostile.writeCompressedInt (0);
    hostile.writeCompressedInt (0x7fffffff);
    damaged.push_back (hostile.getMemoryBlock());

    for (const auto& bytes : damaged)
    {
        hostLoad (*instance, withPluginState (template_, bytes.getData(), bytes.getSize()));
        ASSERT_EQ (hostSave (*instance), before) << bytes.getSize() << " bytes";
    }
}

// A project file cut short by a few bytes: the instance keeps every setting and measurement that
// stands whole before the cut. The last byte is a count of nothing; 5 and 20 bytes cut into the last
// measurement's time, which alone is lost.
TEST (HostedState, ACutProjectKeepsWhatItHolds)
{
    TembraHost host;
    const auto project = projectState (11);
    const auto whole = parse (project);

    for (const size_t cut : { 1, 5, 20 })
    {
        SCOPED_TRACE (std::to_string (cut) + " bytes cut");
        auto instance = host.createInstance();
        ASSERT_NE (instance, nullptr);
        hostLoad (*instance, withPluginState (hostSave (*instance), project.getData(), project.getSize() - cut));

        auto expected = whole.createCopy();

        if (cut > 1)
            expected.getChildWithName ("ROOM").getChild (2).setProperty ("at", "0", nullptr);

        // The room reaches the model on the plug-in's message thread, which then saves its defaults.
        EXPECT_TRUE (HostedEditor::pumpUntil ([&] { return pluginState (hostSave (*instance)) == toBytes (expected); }))
            << parse (pluginState (hostSave (*instance))).toXmlString();
    }
}

// Instances that go away right after a restore, while its room may still be on its way to the
// plug-in's message thread (AddressSanitizer watches).
TEST (HostedState, InstanceDestroyedRightAfterARestore)
{
    TembraHost host;
    const auto project = projectState (12);

    for (int i = 0; i < 20; ++i)
    {
        auto instance = host.createInstance();
        ASSERT_NE (instance, nullptr);
        hostLoad (*instance, withPluginState (hostSave (*instance), project.getData(), project.getSize()));
        EXPECT_EQ (pluginState (hostSave (*instance)), project);
    }
}
