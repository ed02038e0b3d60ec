#include "editor/TembraAudioProcessorEditor.h"
#include "tests/editor/PixelTesting.h"
#include "tests/room/support/BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PixelTesting;

namespace
{
    /** Selects the tab that shows the stereo view, wherever it stands in the tab bar. */
    bool selectStereoTab (TembraAudioProcessorEditor& editor)
    {
        for (int i = 0; i < 8; ++i)
        {
            editor.getChrome().selectTab (i);

            if (editor.getStereoView().isVisible())
                return true;
        }

        return false;
    }

    /** A 1 kHz tone at -6 dBFS on the left and the same tone at -12 dBFS, a quarter period late, on the
        right: a wide but not inverted image. */
    void playTone (TembraAudioProcessor& processor, int numBlocks)
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        static int sampleIndex = 0;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++sampleIndex)
            {
                const auto phase = juce::MathConstants<double>::twoPi * 1000.0 * sampleIndex / 48000.0;
                buffer.setSample (0, i, (float) (0.5 * std::sin (phase)));
                buffer.setSample (1, i, (float) (0.25 * std::sin (phase - 0.5 * juce::MathConstants<double>::pi)));
            }

            processor.processBlock (buffer, midi);
        }
    }
}

TEST (TembraAudioProcessorEditor, StereoTabShowsTheStereoViewAndItsControls)
{
    TembraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    std::unique_ptr<TembraAudioProcessorEditor> editor (dynamic_cast<TembraAudioProcessorEditor*> (processor.createEditor()));
    auto& view = editor->getStereoView();
    auto& controls = editor->getStereoControls();

    EXPECT_NEAR (processor.correlationMeter.smoothing.load(), 0.27f, 1.0e-6f) << "DECAY 56";
    EXPECT_FALSE (view.isVisible()) << "the first tab is the spectrum";
    ASSERT_TRUE (selectStereoTab (*editor));
    EXPECT_EQ (view.getBounds(), editor->getChrome().getContentBounds());
    EXPECT_TRUE (controls.isVisible());
    EXPECT_EQ (controls.getBounds(), juce::Rectangle<int> (14, 522, 1052, 52));

    // Before the first band reading the header has no true peak.
    bridgetest::pumpFor (60);
    EXPECT_TRUE (editor->getChrome().getTruePeakText().isEmpty());

    playTone (processor, 40);
    ASSERT_TRUE (bridgetest::pumpUntil ([&] { return editor->getChrome().getTruePeakText().isNotEmpty() && view.hasBlock
                                                     && view.hasCorrelation; }));

    bridgetest::pumpFor (250);  // both timers have taken the last reading
    EXPECT_EQ (editor->getChrome().getTruePeakText(), TembraAudioProcessorEditor::formatTruePeak (view.truePeakDb()));

    // The left channel's crest is 0.5, -6.02 dBTP. The analyser's interpolation taps add up to as much
    // as 1.048 (+0.41 dB) for a tone this low, and the text has one decimal.
    const auto truePeak = editor->getChrome().getTruePeakText().getFloatValue();
    EXPECT_GE (truePeak, -6.1f);
    EXPECT_LE (truePeak, -5.5f);

    view.stopTimer();
    auto image = render (*editor);
    writePng (image, outputFile ("editor-stereo-lissajous.png"));

    // The tone draws an ellipse around the goniometer's centre: points in the plot, left of the panel.
    const auto plotInEditor = view.getBounds().withWidth (view.getWidth() - 250);
    int pointPixels = 0;

    for (int y = plotInEditor.getY(); y < plotInEditor.getBottom(); ++y)
        for (int x = plotInEditor.getX(); x < plotInEditor.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); (int) c.getGreen() - (int) c.getRed() > 50 && (int) c.getBlue() - (int) c.getRed() > 50)
                ++pointPixels;

    EXPECT_GT (pointPixels, 200);

    controls.getMidSideChip().onClick();
    EXPECT_EQ (view.mode, StereoView::midSideMode);
    image = render (*editor);
    writePng (image, outputFile ("editor-stereo-midside.png"));

    // A new window starts again in the goniometer, with DECAY back at 56.
    controls.getDecaySlider().setValue (100.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.correlationMeter.smoothing.load(), 0.05f, 1.0e-6f);
    editor.reset();
    editor.reset (dynamic_cast<TembraAudioProcessorEditor*> (processor.createEditor()));
    EXPECT_EQ (editor->getStereoView().mode, StereoView::lissajousMode);
    EXPECT_FALSE (editor->getStereoView().hasBands);
    EXPECT_NEAR (processor.correlationMeter.smoothing.load(), 0.27f, 1.0e-6f);
}
