#include "tests/host/TembraHost.h"
#include "tests/support/PortWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** Plays a known signal through the hosted plug-in on a thread of its own, as a host's audio
        thread does, and checks every block comes back untouched. */
    class AudioThread
    {
    public:
        explicit AudioThread (juce::AudioPluginInstance& pluginToPlay)
            : plugin (pluginToPlay), thread ([this] { run(); })
        {
        }

        ~AudioThread() { stop(); }

        void stop()
        {
            keepRunning = false;

            if (thread.joinable())
                thread.join();
        }

        int blocksPlayed() const { return played.load(); }
        int blocksAltered() const { return altered.load(); }

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize), original (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;

            while (keepRunning)
            {
                // 1 kHz at -6 dBFS over a 100 Hz tone at -20 dBFS.
                for (int i = 0; i < blockSize; ++i, phase += 1.0)
                {
                    const auto t = phase / sampleRate;
                    const auto sample = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * t)
                                                 + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 100.0 * t));
                    original.setSample (0, i, sample);
                    original.setSample (1, i, sample);
                }

                buffer.makeCopyOf (original, true);
                plugin.processBlock (buffer, midi);

                for (int channel = 0; channel < 2; ++channel)
                    if (std::memcmp (buffer.getReadPointer (channel), original.getReadPointer (channel), blockSize * sizeof (float)) != 0)
                        ++altered;

                ++played;

                // Paced near real time, so the analysis sees a steady stream rather than bursts.
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        juce::AudioPluginInstance& plugin;
        std::atomic<bool> keepRunning { true };
        std::atomic<int> played { 0 }, altered { 0 };
        std::thread thread;
    };

    bool isColour (const juce::Image& image, int x, int y, juce::uint32 rgb, int tolerance = 3)
    {
        if (! image.isValid() || x >= image.getWidth() || y >= image.getHeight())
            return false;

        const auto c = image.getPixelAt (x, y);
        const juce::Colour expected (rgb);
        return std::abs ((int) c.getRed() - (int) expected.getRed()) <= tolerance
            && std::abs ((int) c.getGreen() - (int) expected.getGreen()) <= tolerance
            && std::abs ((int) c.getBlue() - (int) expected.getBlue()) <= tolerance;
    }

    int countCurvePixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isColour (image, x, y, 0xff00f5c8, 30))
                    ++count;

        return count;
    }

    constexpr juce::uint32 statusBar = 0xff0d0d10, panel = 0xff111114, content = 0xff0a0a0d, raised = 0xff1a1a1f;

    /** The frame's solid bands are on screen (the normal layout at the editor's size). */
    bool showsNormalFrame (const juce::Image& image)
    {
        if (! image.isValid())
            return false;

        const auto h = image.getHeight();
        return isColour (image, 5, h - 15, statusBar)       // status bar, left margin
            && isColour (image, 5, h - 60, panel)           // control strip, left margin
            && isColour (image, 5, h - 83, raised)          // control strip's top line
            && isColour (image, image.getWidth() - 100, 60, panel);  // tab bar, right of the tabs
    }

    /** The topmost pixel of the curve in the plot, or (-1, -1) when none is drawn. */
    juce::Point<int> curveTop (const juce::Image& image, juce::Rectangle<int> plot)
    {
        for (int y = plot.getY(); y < plot.getBottom(); ++y)
            for (int x = plot.getX(); x < plot.getRight(); ++x)
                if (isColour (image, x, y, 0xff00f5c8, 30))
                    return { x, y };

        return { -1, -1 };
    }
}

TEST (HostedEditor, ShowsTheSpectrumAtDefaultSizeAndInTheCompactLayout)
{
    TembraHost host;
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    instance->prepareToPlay (sampleRate, blockSize);

    AudioThread audio (*instance);
    HostedEditor hosted (*instance);
    ASSERT_NE (hosted.editor(), nullptr);
    EXPECT_EQ (hosted.editor()->getWidth(), 1080);
    EXPECT_EQ (hosted.editor()->getHeight(), 605);

    // The plot (0, 86, 1080, 436) less its margins. Once the ballistics have settled, the curve's
    // highest point is the louder tone, at 1 kHz, in the upper half of the plot.
    const juce::Rectangle<int> plot { 34, 102, 1038, 402 };
    const auto x1k = 34 + juce::roundToInt (1038.0 * std::log (50.0) / std::log (1000.0));
    juce::Image image;
    juce::Point<int> top;
    const auto shown = HostedEditor::pumpUntil ([&]
    {
        image = hosted.capture();
        top = curveTop (image, plot);
        return showsNormalFrame (image) && std::abs (top.x - x1k) <= 8 && top.y < plot.getCentreY();
    });
    writeTestPng (image, "hosted-editor-1080x605.png");
    ASSERT_TRUE (shown) << "the frame and the live curve peaking at 1 kHz within the time-out; top of the curve at "
                        << top.x << ", " << top.y;

    ASSERT_EQ (image.getWidth(), 1080);
    ASSERT_EQ (image.getHeight(), 605);
    EXPECT_TRUE (isColour (image, 5, 590, statusBar));
    EXPECT_TRUE (isColour (image, 5, 540, panel));
    EXPECT_TRUE (isColour (image, 600, 60, panel));
    EXPECT_TRUE (isColour (image, 700, 85, raised)) << "tab bar's bottom line";
    EXPECT_TRUE (isColour (image, 30, 84, 0xff00d4aa)) << "the selected tab's underline";
    EXPECT_TRUE (isColour (image, 2, 300, content)) << "content area, left of the dB labels";
    EXPECT_GT (countCurvePixels (image, plot), 500) << "the curve runs across the plot";

    // A host shrinks its window below 240 px: the compact layout.
    hosted.resize (720, 200);
    const auto compact = HostedEditor::pumpUntil ([&]
    {
        image = hosted.capture();
        return image.isValid() && image.getWidth() == 720 && image.getHeight() == 200
            && isColour (image, 600, 20, panel) && isColour (image, 5, 190, content);
    });
    writeTestPng (image, "hosted-editor-720x200.png");
    ASSERT_TRUE (compact) << "the compact layout within the time-out";
    EXPECT_TRUE (isColour (image, 30, 38, 0xff00d4aa)) << "the underline of the tab bar at the top";

    // The limits hold whatever the host asks.
    hosted.resize (100, 50);
    HostedEditor::pumpUntil ([&] { return hosted.editor()->getWidth() == 480; }, 5000);
    EXPECT_EQ (hosted.editor()->getWidth(), 480);
    EXPECT_EQ (hosted.editor()->getHeight(), 160);

    audio.stop();
    EXPECT_GT (audio.blocksPlayed(), 0);
    EXPECT_EQ (audio.blocksAltered(), 0);
}

TEST (HostedEditor, OpensAndClosesFiftyTimesWhileAudioRuns)
{
    TembraHost host;
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    instance->prepareToPlay (sampleRate, blockSize);

    juce::MemoryBlock stateBefore;
    instance->getStateInformation (stateBefore);

    AudioThread audio (*instance);

    for (int round = 0; round < 50; ++round)
    {
        HostedEditor hosted (*instance);
        ASSERT_NE (hosted.editor(), nullptr) << "round " << round;
        ASSERT_TRUE (HostedEditor::pumpUntil ([&] { return showsNormalFrame (hosted.capture()); }))
            << "round " << round << ": the editor painted";
    }

    // Still analysing: a last editor shows the live curve.
    {
        HostedEditor hosted (*instance);
        juce::Image image;
        EXPECT_TRUE (HostedEditor::pumpUntil ([&]
        {
            image = hosted.capture();
            return countCurvePixels (image, { 34, 102, 1038, 402 }) > 500;
        }));
    }

    audio.stop();
    EXPECT_GT (audio.blocksPlayed(), 0);
    EXPECT_EQ (audio.blocksAltered(), 0) << "the audio passes untouched throughout";

    juce::MemoryBlock stateAfter;
    instance->getStateInformation (stateAfter);
    EXPECT_EQ (stateBefore, stateAfter);
}

// The header's TP readout comes from the stereo view's band readings, which the view takes while its
// tab is hidden too: with the spectrum shown, the readout appears once audio runs.
TEST (HostedEditor, HeaderShowsTheTruePeakOnceAudioRuns)
{
    TembraHost host;
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (sampleRate, blockSize);

    HostedEditor hosted (*instance);
    ASSERT_NE (hosted.editor(), nullptr);

    // The readouts' corner of the header; the TP value is the only green text there (small text is
    // anti-aliased into the dark header, so only its hue is tested).
    const juce::Rectangle<int> readouts { 1080 - 160, 0, 160, 46 };
    const auto truePeakPixels = [&readouts] (const juce::Image& image)
    {
        int count = 0;

        for (int y = readouts.getY(); y < readouts.getBottom(); ++y)
            for (int x = readouts.getX(); x < readouts.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); (int) c.getGreen() - (int) c.getRed() > 80)
                    ++count;

        return count;
    };

    juce::Image image;
    ASSERT_TRUE (HostedEditor::pumpUntil ([&] { image = hosted.capture(); return showsNormalFrame (image); }));
    HostedEditor::pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (truePeakPixels (hosted.capture()), 0) << "no readout before the first band reading";

    AudioThread audio (*instance);
    const auto shown = HostedEditor::pumpUntil ([&] { image = hosted.capture(); return truePeakPixels (image) > 20; });
    writeTestPng (image, "hosted-editor-true-peak.png");
    EXPECT_TRUE (shown) << "the TP readout within the time-out";

    audio.stop();
    EXPECT_EQ (audio.blocksAltered(), 0);
}

// The test program points the bundle's windows at a port that refuses them (TEMBRA_BRIDGE_PORT):
// while something listens on the script's port, windows that the host opens and closes, as the host
// tests and the CPU meter do, never connect there.
TEST (HostedEditor, WindowsOfTheTestHostNeverReachTheScriptsPort)
{
    testsupport::PortWatch watch (9877);
    ASSERT_TRUE (watch.isListening()) << "port 9877 stayed taken by another program";

    TembraHost host;
    auto instance = host.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    for (int round = 0; round < 5; ++round)
    {
        HostedEditor hosted (*instance);
        ASSERT_NE (hosted.editor(), nullptr);
        ASSERT_TRUE (HostedEditor::pumpUntil ([&] { return showsNormalFrame (hosted.capture()); }));
    }

    HostedEditor::pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (watch.connectionsFromThisProcess(), 0);

    // The watch does see this process's connections.
    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.connect ("127.0.0.1", 9877, 1000));
    EXPECT_TRUE (HostedEditor::pumpUntil ([&] { return watch.connectionsFromThisProcess() == 1; }, 5000));
}
