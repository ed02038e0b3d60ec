#include "editor/TembraAudioProcessorEditor.h"
#include "editor/WebLinks.h"

#include <gtest/gtest.h>

#include <limits>

TEST (TembraAudioProcessorEditor, StatusTextNamesTheRateAndChannels)
{
    struct Case { double sampleRate; int channels; const char* expected; };

    for (const auto& c : { Case { 44100.0, 2, "MASTER - 44.1 kHz - 2 ch" }, Case { 48000.0, 1, "MASTER - 48 kHz - 1 ch" },
                           Case { 88200.0, 2, "MASTER - 88.2 kHz - 2 ch" }, Case { 96000.0, 2, "MASTER - 96 kHz - 2 ch" },
                           Case { 192000.0, 8, "MASTER - 192 kHz - 8 ch" }, Case { 0.0, 2, "" }, Case { -44100.0, 2, "" },
                           Case { std::numeric_limits<double>::quiet_NaN(), 2, "" },
                           Case { std::numeric_limits<double>::infinity(), 2, "" } })
        EXPECT_EQ (TembraAudioProcessorEditor::formatStatusText (c.sampleRate, c.channels), c.expected) << c.sampleRate;
}

TEST (TembraAudioProcessorEditor, ReadoutsHaveOneDecimalAndThePeakItsSign)
{
    EXPECT_EQ (TembraAudioProcessorEditor::formatLoudness (-14.27f), "-14.3");
    EXPECT_EQ (TembraAudioProcessorEditor::formatLoudness (-70.0f), "-70.0");

    EXPECT_EQ (TembraAudioProcessorEditor::formatTruePeak (0.4f), "+0.4");
    EXPECT_EQ (TembraAudioProcessorEditor::formatTruePeak (-1.2f), "-1.2");
    EXPECT_EQ (TembraAudioProcessorEditor::formatTruePeak (0.0f), "0.0");
}

TEST (TembraAudioProcessorEditor, OpensAtItsDefaultSizeWithinTheResizeLimits)
{
    TembraAudioProcessor processor;
    ASSERT_TRUE (processor.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (dynamic_cast<TembraAudioProcessorEditor*> (editor.get()), nullptr);

    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 605);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 480);
    EXPECT_EQ (constrainer->getMinimumHeight(), 160);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2560);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1600);

    auto& chrome = static_cast<TembraAudioProcessorEditor&> (*editor).getChrome();
    EXPECT_EQ (chrome.getBounds(), editor->getLocalBounds());
    EXPECT_EQ (chrome.getHintText(), TembraAudioProcessorEditor::hintText);
    EXPECT_EQ (&chrome.getLookAndFeel(), &editor->getLookAndFeel());
    EXPECT_NE (dynamic_cast<VantorLookAndFeel*> (&editor->getLookAndFeel()), nullptr);
}

TEST (TembraAudioProcessorEditor, StatusTextAppearsAtTheFirstResizeAfterPreparation)
{
    TembraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (0.0, 0);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& chrome = static_cast<TembraAudioProcessorEditor&> (*editor).getChrome();
    EXPECT_EQ (chrome.getStatusText(), "");

    processor.setRateAndBufferSizeDetails (44100.0, 512);
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (chrome.getStatusText(), "") << "shown only at the next resize";

    editor->setSize (900, 500);
    EXPECT_EQ (chrome.getStatusText(), "MASTER - 44.1 kHz - 2 ch");
}

TEST (TembraAudioProcessorEditor, StatusBarLinkOpensTheMakersSiteWithItsCampaign)
{
    juce::StringArray opened;
    const WebLinks::ScopedOpener capture ([&] (const juce::URL& url) { opened.add (url.toString (true)); });

    TembraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& chrome = static_cast<TembraAudioProcessorEditor&> (*editor).getChrome();
    ASSERT_TRUE (chrome.onLinkClicked != nullptr);
    chrome.onLinkClicked();

    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], "https://vantor.audio/?utm_source=tembra&utm_medium=plugin&utm_campaign=statusbar_cta");
}

TEST (WebLinks, ReplacementLastsForItsScope)
{
    int calls = 0;
    {
        const WebLinks::ScopedOpener outer ([&] (const juce::URL&) { calls += 1; });
        {
            const WebLinks::ScopedOpener inner ([&] (const juce::URL&) { calls += 100; });
            WebLinks::open (WebLinks::makerLink ("x"));
        }
        WebLinks::open (WebLinks::makerLink ("x"));
    }
    EXPECT_EQ (calls, 101);

    EXPECT_EQ (WebLinks::makerLink ("room_collision").toString (true),
               "https://vantor.audio/?utm_source=tembra&utm_medium=plugin&utm_campaign=room_collision");
}
