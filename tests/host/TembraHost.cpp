#include "tests/host/TembraHost.h"

#include <gtest/gtest.h>

TembraHost::TembraHost()
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());

    if (found.size() == 1)
        plugin = *found[0];
    else
        ADD_FAILURE() << "expected one plug-in in " << bundle().getFullPathName() << ", found " << found.size();
}

juce::File TembraHost::bundle()
{
    return juce::File (TEMBRA_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> TembraHost::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (plugin, sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "could not instantiate Tembra: " << error;

    return instance;
}
