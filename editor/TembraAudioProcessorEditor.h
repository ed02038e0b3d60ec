#pragma once

#include "core/TembraAudioProcessor.h"
#include "editor/ScopeAppChrome.h"
#include "editor/SpectrumControls.h"
#include "editor/SpectrumView.h"
#include "editor/VantorLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** The plug-in's window: the frame with its tabs, views and control strips, and a 100 ms timer
    that carries the meters' readouts into the header. The host opens and closes it; everything
    that must outlive it lives in the processor. Message thread. */
class TembraAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                         private juce::Timer
{
public:
    explicit TembraAudioProcessorEditor (TembraAudioProcessor&);
    ~TembraAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int defaultWidth = 1080, defaultHeight = 605;
    static constexpr int minWidth = 480, minHeight = 160, maxWidth = 2560, maxHeight = 1600;

    static const juce::String hintText;
    static constexpr const char* statusBarCampaign = "statusbar_cta";

    /** "MASTER - 48 kHz - 2 ch"; empty before the host has given a sample rate. */
    static juce::String formatStatusText (double sampleRate, int numOutputChannels);

    /** Short-term loudness for the header: one decimal, -14.27 reads "-14.3". */
    static juce::String formatLoudness (float shortTermLufs);

    /** True peak for the header: one decimal with a "+" above 0 dBTP ("+0.4", "0.0", "-1.2"). */
    static juce::String formatTruePeak (float truePeakDb);

    ScopeAppChrome& getChrome() noexcept { return chrome; }
    SpectrumView& getSpectrumView() noexcept { return spectrumView; }
    SpectrumControls& getSpectrumControls() noexcept { return spectrumControls; }

private:
    void timerCallback() override;
    void updateStatusText();
    void openStatusBarLink();

    TembraAudioProcessor& audioProcessor;
    VantorLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 600 };
    // The session bridge client, the room model pointer and the capture controller go here.
    ScopeAppChrome chrome;
    SpectrumView spectrumView;
    // The scope, stereo and room views go here, in that order.
    SpectrumControls spectrumControls;
    // The scope, stereo and room control strips go here, in that order.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TembraAudioProcessorEditor)
};
