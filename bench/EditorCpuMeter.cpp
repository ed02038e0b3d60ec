// How much of the host's message thread the open editor takes, tab by tab, as a user meets it:
// the built Tembra.vst3 in a VST3 host, its editor in a real window, audio flowing from a thread of
// its own. Prints the message thread's CPU time per second of wall time, read from the thread's own
// CPU clock. Run it under scripts/with-display.sh; see the README.

#include "tests/host/AudioFeed.h"
#include "tests/host/ScreenFrameCounter.h"
#include "tests/host/TembraHost.h"
#include "tests/host/TestPointer.h"
#include "tests/support/ClosedPort.h"

#include <dlfcn.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace juce::detail
{
    // JUCE's own Linux event loop step: waits for the next event and dispatches it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    double wallSeconds()
    {
        return juce::Time::getMillisecondCounterHiRes() * 1.0e-3;
    }

    /** Runs the message loop as a host's does: asleep in poll until an event comes. (A timed
        runDispatchLoopUntil polls every millisecond instead, which would cost more than the editor.)
        The editor's 16 ms timers wake it often enough to see the end in time. */
    void pump (double seconds)
    {
        const auto end = wallSeconds() + seconds;

        while (wallSeconds() < end)
            juce::detail::dispatchNextMessageOnSystemQueue (false);
    }

    /** The message thread's share of one core while its loop runs, in per cent. The host's message
        thread is this one: the plug-in's view runs its timers and paints on the run loop the host
        gives it. */
    struct Measurement
    {
        double percent = 0.0, framesPerSecond = 0.0;
    };

    Measurement measure (double seconds, const ScreenFrameCounter& frames)
    {
        const auto cpuStart = threadCpuSeconds();
        const auto wallStart = wallSeconds();
        const auto framesStart = frames.frames();
        pump (seconds);
        const auto wall = wallSeconds() - wallStart;
        return { 100.0 * (threadCpuSeconds() - cpuStart) / wall, (double) (frames.frames() - framesStart) / wall };
    }

    /** The machine's load average over the last minute: a busy machine makes JUCE drop timer ticks
        that come late, so fewer frames are painted and the editor looks cheaper than it is. */
    double loadAverage()
    {
        return juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    }

    /** The process's resident memory, in MB, as the kernel counts it. */
    double residentMegabytes()
    {
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
            if (line.startsWith ("VmRSS:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() / 1024.0;  // given in kB

        return 0.0;
    }

    struct Tab
    {
        const char* name;
        int labelX;  // a point on its label in the tab bar, editor pixels
    };

    // The tab bar lies below the 46 px header, its tabs side by side from x = 8.
    constexpr Tab tabs[] { { "Spectrum", 40 }, { "Scope", 115 }, { "Stereo", 185 }, { "The Room", 265 } };
    constexpr int tabBarMiddle = 46 + 20;
    constexpr int underlineY = 46 + 38;  // the selected tab's 2 px accent line
    constexpr int tabBarBottom = 46 + 40;
    constexpr juce::uint32 accent = 0x00d4aa;

    constexpr double decaySeconds = 6.0;

    struct Options
    {
        std::vector<juce::Point<int>> sizes;
        std::vector<bool> signals;  // true: noise
        double seconds = 10.0, settleSeconds = 1.5;
    };

    constexpr const char* usage =
        "Usage: TembraEditorCpuMeter [--size WxH]... [--signal noise|silence]... [--seconds N]\n"
        "       TembraEditorCpuMeter --help\n"
        "\n"
        "Opens the built Tembra.vst3's editor in a window, plays white noise or silence into it, clicks\n"
        "each tab and prints the host's message thread CPU time per second of wall time. Run it under\n"
        "scripts/with-display.sh.\n"
        "  --size WxH       window size in pixels (repeatable; default 1080x605 and 2560x1600)\n"
        "  --signal KIND    noise or silence (repeatable; default both)\n"
        "  --seconds N      seconds measured per tab, at least 1 (default 10)\n";

    /** A whole number of pixels, 1 to 16384 (beyond any screen the meter runs on), or nothing. */
    std::optional<int> parsePixels (const juce::String& text)
    {
        if (text.isEmpty() || text.length() > 5 || ! text.containsOnly ("0123456789"))
            return std::nullopt;

        const auto pixels = text.getIntValue();
        return pixels >= 1 && pixels <= 16384 ? std::optional<int> (pixels) : std::nullopt;
    }

    std::optional<juce::Point<int>> parseSize (const juce::String& text)
    {
        const auto width = parsePixels (text.upToFirstOccurrenceOf ("x", false, false));
        const auto height = parsePixels (text.fromFirstOccurrenceOf ("x", false, false));

        if (! text.contains ("x") || ! width || ! height)
            return std::nullopt;

        return juce::Point<int> (*width, *height);
    }

    std::optional<double> parseSeconds (const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const auto seconds = std::strtod (utf8.c_str(), &end);

        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (seconds) || seconds < 1.0)
            return std::nullopt;

        return seconds;
    }

    struct Parsed
    {
        std::optional<Options> options;  // nothing: stop with exitCode
        int exitCode = 0;
    };

    Parsed refuse (const juce::String& message)
    {
        std::fprintf (stderr, "TembraEditorCpuMeter: %s (see --help)\n", message.toRawUTF8());
        return { std::nullopt, 2 };
    }

    /** Reads the whole command line; a word it does not understand, or a value out of range, stops
        the meter with a message rather than shifting or changing what it measures. */
    Parsed parse (const juce::StringArray& args)
    {
        Options options;

        for (int i = 0; i < args.size(); ++i)
        {
            const auto& option = args[i];

            if (option == "--help" || option == "-h")
            {
                std::fputs (usage, stdout);
                return { std::nullopt, 0 };
            }

            if (option != "--size" && option != "--signal" && option != "--seconds")
                return refuse ("unknown argument '" + option + "'");

            if (i + 1 >= args.size())
                return refuse (option + " needs a value");

            const auto& value = args[++i];

            if (option == "--size")
            {
                const auto size = parseSize (value);

                if (! size)
                    return refuse ("--size needs WIDTHxHEIGHT in pixels, 1 to 16384 each, not '" + value + "'");

                options.sizes.push_back (*size);
            }
            else if (option == "--signal")
            {
                if (value != "noise" && value != "silence")
                    return refuse ("--signal needs noise or silence, not '" + value + "'");

                options.signals.push_back (value == "noise");
            }
            else
            {
                const auto seconds = parseSeconds (value);

                if (! seconds)
                    return refuse ("--seconds needs a number of seconds, at least 1, not '" + value + "'");

                options.seconds = *seconds;
            }
        }

        if (options.sizes.empty())
            options.sizes = { { 1080, 605 }, { 2560, 1600 } };

        if (options.signals.empty())
            options.signals = { true, false };

        return { options, 0 };
    }

    int run (const Options& options)
    {
        TembraHost host;
        auto instance = host.createInstance (sampleRate, blockSize);

        if (instance == nullptr)
            return 1;

        instance->prepareToPlay (sampleRate, blockSize);
        TestPointer pointer;

        if (! pointer.isAvailable())
        {
            std::fprintf (stderr, "needs an X display with the XTEST extension: run under scripts/with-display.sh\n");
            return 1;
        }

        ScreenFrameCounter frames;

        if (! frames.isAvailable())
        {
            std::fprintf (stderr, "needs an X display with the DAMAGE extension: run under scripts/with-display.sh\n");
            return 1;
        }

        std::printf ("%-11s %-8s %-9s %8s %8s %6s\n", "size", "signal", "tab", "% core", "frames/s", "load");

        for (const auto size : options.sizes)
        {
            for (const auto noise : options.signals)
            {
                AudioFeed feed (*instance, noise);
                HostedEditor hosted (*instance);

                if (hosted.editor() == nullptr)
                    return 1;

                hosted.resize (size.x, size.y);

                // Long enough for the analysers to decay from a previous signal to this one.
                pump (decaySeconds);

                const auto area = hosted.shownArea();
                const auto rest = area.getBottomRight() + juce::Point<int> (20, 20);

                if (area.getWidth() != hosted.editor()->getWidth() || area.getHeight() != hosted.editor()->getHeight())
                {
                    std::fprintf (stderr, "the window manager did not show the window at %dx%d\n",
                                  hosted.editor()->getWidth(), hosted.editor()->getHeight());
                    return 1;
                }

                const auto select = [&] (const Tab& tab)
                {
                    if (! pointer.click (area.getPosition() + juce::Point<int> (tab.labelX, tabBarMiddle)))
                    {
                        std::fprintf (stderr, "the click on the %s tab did not reach the window\n", tab.name);
                        return false;
                    }

                    pointer.moveTo (rest);
                    pump (options.settleSeconds);

                    if (pointer.pixelAt (area.getPosition() + juce::Point<int> (tab.labelX, underlineY)) == accent)
                        return true;

                    std::fprintf (stderr, "the click did not select the %s tab\n", tab.name);
                    return false;
                };

                // The tab's own frames: what is drawn below the tab bar (the pulse dot at its
                // right end breathes on a timer of its own).
                frames.watch (area.getX(), area.getY() + tabBarBottom, area.getWidth(), area.getHeight() - tabBarBottom);
                double spectrumAloneMb = 0.0;

                for (const auto& tab : tabs)
                {
                    if (! select (tab))
                        return 1;

                    const auto result = measure (options.seconds, frames);
                    std::printf ("%4dx%-6d %-8s %-9s %8.1f %8.1f %6.2f\n", area.getWidth(), area.getHeight(),
                                 noise ? "noise" : "silence", tab.name, result.percent, result.framesPerSecond, loadAverage());
                    std::fflush (stdout);

                    if (&tab == tabs)
                        spectrumAloneMb = residentMegabytes();
                }

                // Hidden tabs keep no window-size pictures: back on Spectrum, the process holds
                // about what it held before the other tabs were shown.
                if (! select (tabs[0]))
                    return 1;

                const auto backMb = residentMegabytes();
                std::printf ("%4dx%-6d %-8s resident memory: %.1f MB with Spectrum alone, %.1f MB back on it after every tab (%+.1f)\n",
                             area.getWidth(), area.getHeight(), noise ? "noise" : "silence", spectrumAloneMb, backMb,
                             backMb - spectrumAloneMb);
                std::fflush (stdout);
            }
        }

        return 0;
    }
}

int main (int argc, char** argv)
{
    // The command line is read before anything opens: a refused one touches no display.
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parse (args);

    if (! parsed.options)
        return parsed.exitCode;

    // The bundle's windows talk to a port that refuses them, never to a script in a DAW here.
    const testsupport::ClosedPort closedPort;
    closedPort.exportAsBridgePort();

    // As a host does, and the tests: Xlib stays loaded for good.
    [[maybe_unused]] auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return run (*parsed.options);
}
