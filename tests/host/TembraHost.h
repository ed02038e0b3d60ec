#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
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

/** The plug-in's own editor as a host shows it: the editor that the plug-in's VST3 view makes,
    attached to an undecorated top-level window of the host and resized through that view as a
    host resizes its window. What it shows is read back from the X server. Message thread only;
    needs a display with a window manager (scripts/with-display.sh). */
class HostedEditor
{
public:
    explicit HostedEditor (juce::AudioPluginInstance& instance);
    ~HostedEditor();

    /** Null when the plug-in gave no editor. */
    juce::AudioProcessorEditor* editor() const noexcept { return pluginEditor.get(); }

    /** The host's window and the plug-in's view take this size, as a host resizes them. */
    void resize (int width, int height);

    /** The editor's pixels as the X server shows them now, in the window's shown area. */
    juce::Image capture() const;

    /** Where the X server shows the host's window on the screen, or an empty rectangle while it is
        not mapped. The window manager maps, places and resizes the window in its own time, and
        JUCE, which hears of that through events, has been seen on a busy machine to keep the
        window's position from before the window manager placed it: clicks and captures go by
        the server's area. */
    juce::Rectangle<int> shownArea() const;

    /** Runs the message loop, where the plug-in's view also paints, until the condition holds
        or the time-out passes; returns whether it held. */
    static bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 20000);

private:
    class Window;

    std::unique_ptr<juce::AudioProcessorEditor> pluginEditor;
    std::unique_ptr<Window> window;
};

/** Writes a picture as a PNG file into the test output folder, for a person to look at. */
bool writeTestPng (const juce::Image& image, const juce::String& name);
