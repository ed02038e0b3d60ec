#include "editor/TembraAudioProcessorEditor.h"

#include "editor/WebLinks.h"

#include <cmath>

const juce::String TembraAudioProcessorEditor::hintText {
    "Visual reference - levels in dBFS (sine-calibrated) - smoothing trades detail for legibility"
};

TembraAudioProcessorEditor::TembraAudioProcessorEditor (TembraAudioProcessor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow),
      audioProcessor (processorToShow),
      spectrumView (&processorToShow.spectrumAnalyser),
      spectrumControls (&processorToShow.spectrumAnalyser)
{
    setLookAndFeel (&lookAndFeel);

    chrome.addTab ("Spectrum", &spectrumView, &spectrumControls, false);
    // "Scope", "Stereo" and "The Room" (marked new) follow as their views are built.

    chrome.setHintText (hintText);
    chrome.onLinkClicked = [this] { openStatusBarLink(); };
    addAndMakeVisible (chrome);
    updateStatusText();

    // The bridge's handlers are set and its thread started here, before the first layout.

    setSize (defaultWidth, defaultHeight);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    startTimer (100);
}

TembraAudioProcessorEditor::~TembraAudioProcessorEditor()
{
    stopTimer();
    alive->store (false);
    // The bridge is stopped and its handlers cleared here, while the members still exist.
    setLookAndFeel (nullptr);
}

//==============================================================================
void TembraAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void TembraAudioProcessorEditor::resized()
{
    chrome.setBounds (getLocalBounds());
    updateStatusText();
}

void TembraAudioProcessorEditor::timerCallback()
{
    // The header's readouts: the short-term loudness (from the loudness meter's readings, through
    // formatLoudness) and the true peak (from the stereo view's band reading, through
    // formatTruePeak) are set here once their meters exist.
}

void TembraAudioProcessorEditor::updateStatusText()
{
    chrome.setStatusText (formatStatusText (audioProcessor.getSampleRate(), audioProcessor.getTotalNumOutputChannels()));
}

void TembraAudioProcessorEditor::openStatusBarLink()
{
    WebLinks::open (WebLinks::makerLink (statusBarCampaign));
}

//==============================================================================
juce::String TembraAudioProcessorEditor::formatStatusText (double sampleRate, int numOutputChannels)
{
    if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
        return {};

    const auto isWholeKilohertz = juce::exactlyEqual (std::fmod (sampleRate, 1000.0), 0.0);
    const auto kilohertz = juce::String (sampleRate / 1000.0, isWholeKilohertz ? 0 : 1);

    return "MASTER - " + kilohertz + " kHz - " + juce::String (numOutputChannels) + " ch";
}

juce::String TembraAudioProcessorEditor::formatLoudness (float shortTermLufs)
{
    return juce::String ((double) shortTermLufs, 1);
}

juce::String TembraAudioProcessorEditor::formatTruePeak (float truePeakDb)
{
    const auto value = juce::String ((double) truePeakDb, 1);
    return truePeakDb > 0.0f ? "+" + value : value;
}
