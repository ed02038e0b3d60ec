/*
 * Exercises the oscilloscope tab end to end: selecting tab 1 shows the scope view and its control
 * strip at fixed bounds for the default 1080 x 605 window. The strip's split switch writes into
 * the processor's scope capture, and a stereo tone fed through processBlock reaches the view as
 * frames whose two traces are drawn in the palette's two accent colours.
 */
#include "editor/TembraAudioProcessorEditor.h"
#include "tests/editor/PixelTesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PixelTesting;

// The second tab shows the oscilloscope of what the processor plays, with its control strip.
TEST (TembraAudioProcessorEditor, ShowsTheScopeTabWithItsControls)
{
    TembraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& tembraEditor = static_cast<TembraAudioProcessorEditor&> (*editor);
    auto& chrome = tembraEditor.getChrome();
    auto& view = tembraEditor.getScopeView();
    auto& controls = tembraEditor.getScopeControls();
    // The test calls timerCallback itself below, so the view takes frames only at the blocks the
    // test picks and not whenever a message loop happens to run.
    view.stopTimer();

    EXPECT_EQ (chrome.getSelectedTab(), 0) << "the spectrum comes first";
    EXPECT_FALSE (view.isVisible());
    EXPECT_FALSE (controls.isVisible());

    chrome.selectTab (1);
    EXPECT_TRUE (view.isVisible());
    EXPECT_FALSE (tembraEditor.getSpectrumView().isVisible());
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 86, 1080, 436));
    EXPECT_TRUE (controls.isVisible());
    EXPECT_EQ (controls.getBounds(), juce::Rectangle<int> (14, 522, 1052, 52));

    // The strip writes into the processor's capture; the audio thread's frames reach the view.
    controls.getSplitToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (processor.scopeCapture.splitChannels.load());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int sampleIndex = 0;

    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 512; ++i, ++sampleIndex)
        {
            // A 220 Hz sine at 48 kHz: one period is about 218 samples, so each 512-sample block
            // holds a little over two periods.
            const auto phase = juce::MathConstants<float>::twoPi * 220.0f * (float) sampleIndex / 48000.0f;
            buffer.setSample (0, i, 0.7f * std::sin (phase));
            // The right channel is at half the left's amplitude and one radian ahead, so the two
            // traces differ in both height and shape.
            buffer.setSample (1, i, 0.35f * std::sin (phase + 1.0f));
        }

        processor.processBlock (buffer, midi);

        // A take after every second block: ten takes across the 20 blocks.
        if (block % 2 == 1)
            static_cast<juce::Timer&> (view).timerCallback();
    }

    ASSERT_TRUE (view.hasTakenFrame());
    EXPECT_TRUE (view.getHistoryFrame (7).stereo);

    const auto image = render (*editor);
    writePng (image, outputFile ("editor-scope-1080x605.png"));

    // Both channels' traces in the plot: the left in the accent, the right in the deep accent.
    int accent = 0, deep = 0;
    // The scan stays inside the view's rows, 86 to 522, and away from its sides; a pixel counts
    // only when it matches a palette colour exactly.
    for (int y = 140; y < 500; ++y)
        for (int x = 60; x < 880; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            accent += c == Palette::accent ? 1 : 0;
            deep += c == Palette::accentDeep ? 1 : 0;
        }

    EXPECT_GT (accent, 500);
    EXPECT_GT (deep, 300);
}
