#include "editor/StereoControls.h"
#include "editor/VantorLookAndFeel.h"
#include "tests/editor/PixelTesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PixelTesting;

namespace
{
    struct ControlsFixture
    {
        ControlsFixture()
        {
            view.stopTimer();
            view.setBounds (0, 0, 1080, 436);
        }

        std::unique_ptr<StereoControls> make()
        {
            auto controls = std::make_unique<StereoControls> (&view, &meter);
            controls->setBounds (0, 0, 1052, 52);
            return controls;
        }

        LissajousFeed feed;
        CorrelationMeter meter;
        BandWidthAnalyser bands;
        StereoView view { &feed, &meter, &bands };
    };

    void click (juce::Button& button)
    {
        ASSERT_TRUE (button.onClick != nullptr);
        button.onClick();
    }

    /** Feeds the meter blocks of a 1 kHz sine, the right channel the left one times rightGain. */
    void feedSine (CorrelationMeter& meter, float rightGain, int numBlocks)
    {
        juce::AudioBuffer<float> buffer (2, CorrelationMeter::blockLength);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto s = 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / 48000.0f);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, rightGain * s);
        }

        for (int b = 0; b < numBlocks; ++b)
            meter.process (buffer);
    }
}

//==============================================================================
TEST (StereoControls, DecayMapsOntoTheMetersCoefficient)
{
    struct Case { double decay; float smoothing; };

    // 0.5 - (DECAY - 10) * 0.45 / 90, in single precision.
    for (const auto& c : { Case { 10, 0.5f }, Case { 28, 0.41f }, Case { 56, 0.27f }, Case { 82, 0.14f }, Case { 100, 0.05f },
                           Case { 0, 0.5f + 0.05f }, Case { 200, 0.01f }, Case { -1000, 1.0f } })
        EXPECT_NEAR (StereoControls::decayToSmoothing (c.decay), c.smoothing, 1.0e-6f) << c.decay;
}

TEST (StereoControls, NewStripStartsAtDecay56WhateverTheMeterHeld)
{
    ControlsFixture fixture;
    fixture.meter.smoothing.store (0.9f);  // left by an earlier window
    const auto controls = fixture.make();

    EXPECT_EQ (controls->getDecaySlider().getValue(), 56.0);
    EXPECT_NEAR (fixture.meter.smoothing.load(), 0.27f, 1.0e-6f);
    EXPECT_EQ (controls->getLissajousChip().getName(), "LISSAJOUS");
    EXPECT_EQ (controls->getMidSideChip().getName(), "sec_MID / SIDE");

    const auto& slider = controls->getDecaySlider();
    EXPECT_EQ (slider.getMinimum(), 10.0);
    EXPECT_EQ (slider.getMaximum(), 100.0);
    EXPECT_EQ (slider.getInterval(), 1.0);
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
}

// The slider sets how far each new reading moves the published correlation: after a switch from a
// mono to an inverted signal the first reading has moved by the coefficient's share of the way (-2).
TEST (StereoControls, DecaySliderSetsHowFastTheCorrelationFollows)
{
    struct Case { double decay; float firstReadingAfterSwitch; };

    for (const auto& c : { Case { 10, 1.0f - 2.0f * 0.5f }, Case { 100, 1.0f - 2.0f * 0.05f } })
    {
        ControlsFixture fixture;
        const auto controls = fixture.make();
        controls->getDecaySlider().setValue (c.decay, juce::sendNotificationSync);
        EXPECT_NEAR (fixture.meter.smoothing.load(), StereoControls::decayToSmoothing (c.decay), 1.0e-7f);

        feedSine (fixture.meter, 1.0f, 1);  // the first reading is taken unsmoothed: +1
        CorrelationReading reading;
        ASSERT_TRUE (fixture.meter.readLatest (reading));
        EXPECT_NEAR (reading.correlation, 1.0f, 1.0e-5f);

        feedSine (fixture.meter, -1.0f, 1);
        ASSERT_TRUE (fixture.meter.readLatest (reading));
        EXPECT_NEAR (reading.correlation, c.firstReadingAfterSwitch, 1.0e-5f) << c.decay;  // float sums
    }
}

TEST (StereoControls, ModeChipsSwitchTheViewAndTheirStyles)
{
    ControlsFixture fixture;
    const auto controls = fixture.make();
    fixture.view.setVisible (true);

    click (controls->getMidSideChip());
    EXPECT_EQ (fixture.view.mode, StereoView::midSideMode);
    EXPECT_EQ (controls->getLissajousChip().getName(), "sec_LISSAJOUS");
    EXPECT_EQ (controls->getMidSideChip().getName(), "MID / SIDE");

    click (controls->getMidSideChip());  // selected already: stays
    EXPECT_EQ (fixture.view.mode, StereoView::midSideMode);
    EXPECT_EQ (controls->getMidSideChip().getName(), "MID / SIDE");

    click (controls->getLissajousChip());
    EXPECT_EQ (fixture.view.mode, StereoView::lissajousMode);
    EXPECT_EQ (controls->getLissajousChip().getName(), "LISSAJOUS");
    EXPECT_EQ (controls->getMidSideChip().getName(), "sec_MID / SIDE");

    // The texts never change, and a click leaves no toggle state behind.
    EXPECT_EQ (controls->getLissajousChip().getButtonText(), "LISSAJOUS");
    EXPECT_EQ (controls->getMidSideChip().getButtonText(), "MID / SIDE");
    EXPECT_FALSE (controls->getLissajousChip().getToggleState());
    EXPECT_FALSE (controls->getMidSideChip().getToggleState());
}

TEST (StereoControls, StripLaysOutInOneRowAndWrapsTheHintWhenNarrow)
{
    using R = juce::Rectangle<int>;

    // One row while the hint fits whole beside the controls.
    const auto hintWidth = (int) std::ceil (textWidth (monoFont (9.5f), StereoControls::hintText));
    const auto oneRow = 390 + hintWidth;
    EXPECT_EQ (StereoControls::oneRowWidth(), oneRow);

    for (const auto width : { 1052, oneRow })
    {
        SCOPED_TRACE (width);
        const auto layout = StereoControls::layoutStrip (width, 52);
        EXPECT_EQ (layout.rows, 1);
        EXPECT_EQ (layout.lissajousChip, R (0, 8, 90, 36));
        EXPECT_EQ (layout.midSideChip, R (94, 8, 90, 36));
        EXPECT_EQ (layout.decayLabel, R (200, 0, 44, 52));
        EXPECT_EQ (layout.decaySlider, R (244, 4, 130, 44));
        EXPECT_EQ (layout.hint, R (390, 0, width - 390, 52));
    }

    // Narrower, the hint takes a second row of its own; the controls keep their places and widths.
    for (const auto width : { oneRow - 1, 452 })
    {
        SCOPED_TRACE (width);
        const auto layout = StereoControls::layoutStrip (width, 52);
        EXPECT_EQ (layout.rows, 2);
        EXPECT_EQ (layout.lissajousChip, R (0, 3, 90, 22));
        EXPECT_EQ (layout.midSideChip, R (94, 3, 90, 22));
        EXPECT_EQ (layout.decayLabel, R (200, 2, 44, 24));
        EXPECT_EQ (layout.decaySlider, R (244, 3, 130, 22));
        EXPECT_EQ (layout.hint, R (0, 26, width, 24));
    }

    // One low row: the hint and the DECAY label give way to the controls; none at all below a row.
    const auto lowRow = StereoControls::layoutStrip (452, 28, 1);
    EXPECT_EQ (lowRow.rows, 1);
    EXPECT_TRUE (lowRow.hint.isEmpty());
    EXPECT_TRUE (lowRow.decayLabel.isEmpty());
    EXPECT_EQ (lowRow.decaySlider, R (200, 3, 130, 22));

    const auto flat = StereoControls::layoutStrip (1052, 6, 0);
    EXPECT_TRUE (flat.lissajousChip.isEmpty());
    EXPECT_TRUE (flat.decaySlider.isEmpty());
}

TEST (StereoControls, RendersChipsSliderAndHint)
{
    ControlsFixture fixture;
    VantorLookAndFeel lookAndFeel;
    const auto controls = fixture.make();
    controls->setLookAndFeel (&lookAndFeel);
    click (controls->getMidSideChip());

    const auto image = render (*controls);
    writePng (image, outputFile ("stereo-controls.png"));
    controls->setLookAndFeel (nullptr);

    EXPECT_FALSE (inkColumns (image, controls->getHintArea()).isEmpty()) << "hint";
    EXPECT_FALSE (inkColumns (image, controls->getDecayLabelArea()).isEmpty()) << "DECAY";
    EXPECT_EQ (controls->getDecaySlider().getBounds(), juce::Rectangle<int> (244, 4, 130, 44));

    // The selected chip is drawn in the primary style, the other one in the secondary: they differ.
    const auto lissajous = image.getClippedImage (controls->getLissajousChip().getBounds());
    const auto midSide = image.getClippedImage (controls->getMidSideChip().getBounds());
    EXPECT_NE (lissajous.getPixelAt (4, 18), midSide.getPixelAt (4, 18));
}
