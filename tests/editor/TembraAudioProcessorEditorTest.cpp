#include "core/SavedSettings.h"
#include "editor/TembraAudioProcessorEditor.h"
#include "editor/WebLinks.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/EditorTestSupport.h"
#include "tests/editor/support/WindowStandIn.h"
#include "tests/room/support/BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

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

// The look-and-feel is set before the strips join the editor: their sliders' value boxes, which the
// look-and-feel builds, must still come out in its mono font and not the framework's default.
TEST (TembraAudioProcessorEditor, StripsSliderValueBoxesAreBuiltByTheEditorsLookAndFeel)
{
    TembraAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& tembraEditor = static_cast<TembraAudioProcessorEditor&> (*editor);

    for (auto* slider : { &tembraEditor.getScopeControls().getTimeWindowSlider(),
                          &tembraEditor.getScopeControls().getTriggerLevelSlider(),
                          &tembraEditor.getStereoControls().getDecaySlider() })
    {
        const juce::Label* valueBox = nullptr;

        for (auto* child : slider->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                valueBox = label;

        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->getFont().getTypefaceName(), monoFont (10.5f).getTypefaceName());
        EXPECT_FLOAT_EQ (valueBox->getFont().getHeight(), 10.5f);
        EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), Palette::text);
        EXPECT_EQ (valueBox->findColour (juce::Label::outlineColourId), Palette::border);
    }

    EXPECT_EQ (tembraEditor.getSpectrumControls().getGenreBox().getLookAndFeel().getComboBoxFont (
                   tembraEditor.getSpectrumControls().getGenreBox()).getTypefaceName(), monoFont (10.5f).getTypefaceName());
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

// The host prepares on its own thread, at other rates and layouts, while the window's timers tick
// on the message thread. ThreadSanitizer (the tsan preset) reports any read of what the prepares
// write that is not published for this thread; every build checks the texts. The host thread
// does not wait for the ticks, nor they for it: any handshake would order the reads it should catch.
TEST (TembraAudioProcessorEditor, StatusFollowsPreparesOnTheHostsThread)
{
    struct Session { double sampleRate; juce::AudioChannelSet layout; const char* rateText; };
    const Session sessions[] { { 44100.0, juce::AudioChannelSet::stereo(), "44.1" },
                               { 96000.0, juce::AudioChannelSet::create5point1(), "96" },
                               { 88200.0, juce::AudioChannelSet::stereo(), "88.2" },
                               { 48000.0, juce::AudioChannelSet::mono(), "48" } };
    constexpr int rounds = 200;

    TembraAudioProcessor processor;
    auto editor = editortest::openEditor (processor);
    auto& chrome = editor->getChrome();
    juce::Timer* timers[] { &editor->getReadingTimer(), &editor->getSpectrumView(), &editor->getScopeView(), &editor->getStereoView() };

    for (auto* timer : timers)
        timer->stopTimer();  // ticked by hand below, as fast as the loop goes

    std::atomic<bool> hostDone { false };
    std::vector<bool> layoutsTaken;

    std::thread host ([&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            const auto& session = sessions[(size_t) round % std::size (sessions)];
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (session.layout);
            layout.outputBuses.add (session.layout);
            layoutsTaken.push_back (processor.setBusesLayout (layout));
            processor.setRateAndBufferSizeDetails (session.sampleRate, 512);
            processor.prepareToPlay (session.sampleRate, 512);
        }

        hostDone = true;
    });

    // At least one tick before the flag is read: were the host done already, its writes would still
    // be unordered with that tick's reads.
    juce::StringArray statuses;

    do
    {
        for (auto* timer : timers)
            timer->timerCallback();

        statuses.addIfNotAlreadyThere (chrome.getStatusText());
    }
    while (! hostDone.load());

    host.join();
    editor->getReadingTimer().timerCallback();

    EXPECT_EQ (std::count (layoutsTaken.begin(), layoutsTaken.end(), true), rounds);
    const auto& last = sessions[(size_t) (rounds - 1) % std::size (sessions)];
    EXPECT_EQ (chrome.getStatusText(), "MASTER - " + juce::String (last.rateText) + " kHz - "
                                           + juce::String (last.layout.size()) + " ch");

    // Mid-way a tick may pair one prepare's count with the next one's rate; it never shows a
    // value that no prepare gave.
    juce::StringArray possible { "" };

    for (const auto& rate : sessions)
        for (const auto& channels : sessions)
            possible.addIfNotAlreadyThere ("MASTER - " + juce::String (rate.rateText) + " kHz - "
                                           + juce::String (channels.layout.size()) + " ch");

    for (const auto& status : statuses)
        EXPECT_TRUE (possible.contains (status)) << status;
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

namespace
{
    /** A mix-like test signal (a falling noise floor with two tones) played in 512-sample blocks
        at 48 kHz, with the view's 16 ms tick every other block, as in real time. */
    void playSignal (TembraAudioProcessor& processor, SpectrumView& view, int numBlocks)
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        float lowPassed = 0.0f;
        static double phase = 0.0;

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                lowPassed += 0.05f * (random.nextFloat() * 2.0f - 1.0f - lowPassed);
                phase += 1.0;
                const auto tones = 0.25 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * phase / 48000.0)
                                 + 0.05 * std::sin (juce::MathConstants<double>::twoPi * 3000.0 * phase / 48000.0);
                const auto sample = (float) tones + 0.6f * lowPassed + 0.01f * (random.nextFloat() - 0.5f);
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample * 0.9f);
            }

            processor.processBlock (buffer, midi);

            if (block % 2 == 1)
                static_cast<juce::Timer&> (view).timerCallback();
        }
    }
}

TEST (TembraAudioProcessorEditor, ShowsTheSpectrumTabWithItsControls)
{
    using namespace PixelTesting;

    TembraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    processor.spectrumAnalyser.refGenre = 1;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& tembraEditor = static_cast<TembraAudioProcessorEditor&> (*editor);
    auto& view = tembraEditor.getSpectrumView();
    auto& controls = tembraEditor.getSpectrumControls();
    view.stopTimer();

    EXPECT_TRUE (view.isVisible());
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 86, 1080, 436));
    EXPECT_TRUE (controls.isVisible());
    EXPECT_EQ (controls.getBounds(), juce::Rectangle<int> (14, 522, 1052, 52));
    EXPECT_EQ (tembraEditor.getChrome().getStatusText(), "MASTER - 48 kHz - 2 ch");

    playSignal (processor, view, 100);
    controls.getFreezeButton().onClick();
    static_cast<juce::Timer&> (view).timerCallback();
    processor.spectrumAnalyser.slope = 3.0f;
    playSignal (processor, view, 40);
    view.mouseMove (mouseEventAt (view, { 420, 200 }));

    auto image = render (*editor);
    writePng (image, outputFile ("editor-1080x605.png"));
    EXPECT_TRUE (areaIs (image, { 0, 523, 14, 51 }, Palette::panel)) << "control strip, left margin";
    EXPECT_TRUE (areaIs (image, { 0, 575, 14, 30 }, juce::Colour (0xff0d0d10u))) << "status bar";

    editor->setSize (720, 200);
    EXPECT_FALSE (controls.isVisible());
    image = render (*editor);
    writePng (image, outputFile ("editor-720x200.png"));
    EXPECT_TRUE (areaIs (image, { 600, 1, 120, 10 }, Palette::panel)) << "tab bar at the top";
}

// The header's LUFS-S readout follows the loudness meter's readings at the editor's 100 ms tick.
TEST (TembraAudioProcessorEditor, HeaderShowsTheShortTermLoudness)
{
    TembraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 4800);
    std::unique_ptr<TembraAudioProcessorEditor> editor (dynamic_cast<TembraAudioProcessorEditor*> (processor.createEditor()));
    EXPECT_TRUE (editor->getChrome().getLoudnessText().isEmpty());

    // A 1 kHz sine of 0.1 RMS (-20 dB) reads -20 LUFS in one channel (BS.1770's -0.691 offset undoes the
    // K-weighting's gain at 1 kHz); the same in both channels adds 3.01 dB.
    juce::AudioBuffer<float> block (2, 4800);
    juce::MidiBuffer midi;
    const auto amplitude = std::pow (10.0f, -20.0f / 20.0f) * std::sqrt (2.0f);

    for (int b = 0; b < 40; ++b)
    {
        for (int i = 0; i < 4800; ++i)
        {
            const auto s = amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) (b * 4800 + i) / 48000.0f);
            block.setSample (0, i, s);
            block.setSample (1, i, s);
        }

        processor.processBlock (block, midi);
    }

    ASSERT_TRUE (bridgetest::pumpUntil ([&] { return editor->getChrome().getLoudnessText().isNotEmpty(); }));
    const auto lufs = editor->getChrome().getLoudnessText().getFloatValue();
    EXPECT_NEAR (lufs, -17.0f, 0.11f);  // one decimal in the text, and the meter's 0.1 LU tolerance
}

//==============================================================================
namespace
{
    /** A processor prepared at 48 kHz with Kick (measured) and Bass in its room, and its editor,
        480 px wide so that the strips wrap into rows; the window's own timers are stopped: the
        test ticks them. */
    struct EditorScene
    {
        /** With a saved state given, the host restores it before the window opens. */
        explicit EditorScene (const juce::MemoryBlock& restoredFirst = {})
        {
            processor.setRateAndBufferSizeDetails (48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
            editortest::syncKickAndBass (processor.roomModel, { 11 });

            // The model stamps a measurement with the wall clock, which a fresh scene reads later;
            // a stamp ahead of every clock reads "0s ago" in every scene.
            processor.roomModel.findTrack (11)->measuredAt = std::numeric_limits<juce::int64>::max() / 2;

            if (! restoredFirst.isEmpty())
                processor.setStateInformation (restoredFirst.getData(), (int) restoredFirst.getSize());

            editor = editortest::openEditor (processor);
            editor->getReadingTimer().stopTimer();
            editor->getChrome().getPulseTimer().stopTimer();
            editor->setSize (480, 605);
        }

        juce::Component& component() { return *editor; }

        // The window's own timers; the views' belong to the views.
        void tick()
        {
            editor->getReadingTimer().timerCallback();
            editor->getChrome().getPulseTimer().timerCallback();
        }

        ScopeAppChrome& chrome() { return editor->getChrome(); }

        TembraAudioProcessor processor;
        std::unique_ptr<TembraAudioProcessorEditor> editor;
    };

    void toggle (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotificationSync); }
    void slide (juce::Slider& s, double v) { s.setValue (v, juce::sendNotificationSync); }

    /** One of the editor's control strips in a window of its own, drawn by the editor's
        look-and-feel, with the strip's tab selected. */
    struct StripScene : EditorScene
    {
        StripScene (int tabToShow, juce::Component& (*stripOf) (TembraAudioProcessorEditor&), const juce::MemoryBlock& restoredFirst = {})
            : EditorScene (restoredFirst), strip (stripOf (*editor))
        {
            chrome().selectTab (tabToShow);
            strip.setLookAndFeel (&editor->getLookAndFeel());
        }

        ~StripScene() { strip.setLookAndFeel (nullptr); }

        juce::Component& component() { return strip; }

        juce::Component& strip;
    };

    /** A window opened with a spectrum or scope strip on the state that another ended with: the
        saved settings, and those a window keeps while it is open (FREEZE, the time window and
        persistence) or the processor keeps unsaved (the scope's L / R). */
    std::unique_ptr<StripScene> builtInTheStateOf (StripScene& ended)
    {
        juce::MemoryBlock state;
        ended.processor.getStateInformation (state);
        const auto tab = ended.chrome().getSelectedTab();
        const auto stripOf = tab == 0 ? [] (TembraAudioProcessorEditor& e) -> juce::Component& { return e.getSpectrumControls(); }
                                      : [] (TembraAudioProcessorEditor& e) -> juce::Component& { return e.getScopeControls(); };
        auto built = std::make_unique<StripScene> (tab, stripOf, state);
        auto& endedEditor = *ended.editor;
        auto& editor = *built->editor;

        built->processor.scopeCapture.splitChannels.store (ended.processor.scopeCapture.splitChannels.load());
        editor.getScopeControls().getSplitToggle().setToggleState (endedEditor.getScopeControls().getSplitToggle().getToggleState(),
                                                                   juce::dontSendNotification);
        editor.getScopeControls().getTimeWindowSlider().setValue (endedEditor.getScopeView().getTimeWindow(), juce::sendNotificationSync);
        editor.getScopeControls().getPersistenceToggle().setToggleState (endedEditor.getScopeView().isPersistenceEnabled(),
                                                                         juce::sendNotificationSync);

        if (endedEditor.getSpectrumControls().isFrozen())
            editor.getSpectrumControls().getFreezeButton().onClick();

        return built;
    }

    struct StripWindow : editortest::ReplayedWindow<StripScene>
    {
        StripWindow (int tab, juce::Component& (*stripOf) (TembraAudioProcessorEditor&), float scaleToUse)
            : ReplayedWindow (scaleToUse, [tab, stripOf] { return std::make_unique<StripScene> (tab, stripOf); })
        {
        }
    };
}

// The window's readings, tab switches and sizes, changed between a tick and the paint it asked
// for, leave the picture a window keeps equal to a fresh editor's whole paint.
TEST (TembraAudioProcessorEditor, ReadingsTabsAndSizesRepaintWhatTheyAlter)
{
    using Scene = EditorScene;
    const auto tick = [] (Scene& s) { s.tick(); };
    const auto sized = [] (int width, int height)
    {
        return [width, height] (Scene& s) { return s.chrome().getWidth() == width && s.chrome().getHeight() == height; };
    };
    const auto selected = [] (int tab) { return [tab] (Scene& s) { return s.chrome().getSelectedTab() == tab; }; };

    for (const auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        editortest::ReplayedWindow<Scene> window (scale);

        const auto prepareAt44100 = [] (Scene& s)
        {
            s.processor.setRateAndBufferSizeDetails (44100.0, 512);
            s.processor.prepareToPlay (44100.0, 512);
        };
        const auto statusAt44100 = [] (Scene& s) { return s.chrome().getStatusText() == "MASTER - 44.1 kHz - 2 ch"; };
        const auto atOnce = editortest::ReplayedWindow<Scene>::Shown::atOnce;
        EXPECT_TRUE (window.showsChange (tick, prepareAt44100, statusAt44100)) << "the host's rate";

        for (const auto tab : { 1, 2, 3, 0 })
            EXPECT_TRUE (window.showsChange (tick, [tab] (Scene& s) { s.chrome().selectTab (tab); }, selected (tab), atOnce)) << "tab " << tab;

        EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.editor->setSize (480, 240); }, sized (480, 240), atOnce)) << "a low window";
        EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome().selectTab (3); }, selected (3), atOnce));
        EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.editor->setSize (480, 160); }, sized (480, 160), atOnce)) << "compact";
        EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.chrome().selectTab (1); }, selected (1), atOnce));
        EXPECT_TRUE (window.showsChange (tick, [] (Scene& s) { s.editor->setSize (1080, 605); }, sized (1080, 605), atOnce));
    }
}

// A click on each kind of strip control leaves no stale pixel in its strip.
TEST (TembraAudioProcessorEditor, EveryKindOfStripControlRepaintsWhatItAlters)
{
    using Scene = StripScene;
    const auto tick = [] (Scene& s) { s.tick(); };

    for (const auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);

        {
            StripWindow window (0, [] (TembraAudioProcessorEditor& e) -> juce::Component& { return e.getSpectrumControls(); }, scale);
            const auto spectrum = [] (Scene& s) -> SpectrumControls& { return s.editor->getSpectrumControls(); };
            EXPECT_TRUE (window.showsChange (tick, [=] (Scene& s) { spectrum (s).selectChip (*spectrum (s).getGroups()[1], 2); })) << "a chip";
            EXPECT_TRUE (window.showsChange (tick, [=] (Scene& s) { spectrum (s).getPeakButton().onClick(); })) << "PEAK";
            EXPECT_TRUE (window.showsChange (tick, [=] (Scene& s) { spectrum (s).getFreezeButton().onClick(); })) << "FREEZE";
            EXPECT_TRUE (window.showsChange (tick, [=] (Scene& s) { spectrum (s).getGenreBox().setSelectedId (3, juce::sendNotificationSync); })) << "REF";
            EXPECT_TRUE (window.showsWhatThisSceneShows (*builtInTheStateOf (window.scene()))) << "against a window opened on that state";
        }

        {
            StripWindow window (1, [] (TembraAudioProcessorEditor& e) -> juce::Component& { return e.getScopeControls(); }, scale);
            const auto scope = [] (Scene& s) -> ScopeControls& { return s.editor->getScopeControls(); };
            EXPECT_TRUE (window.showsChange (tick, [=] (Scene& s) { slide (scope (s).getTimeWindowSlider(), 0.4); })) << "a slider";
            EXPECT_TRUE (window.showsChange (tick, [=] (Scene& s) { toggle (scope (s).getTriggerToggle()); })) << "a switch";
            EXPECT_TRUE (window.showsChange (tick, [=] (Scene& s) { toggle (scope (s).getSplitToggle()); }));
            EXPECT_TRUE (window.showsWhatThisSceneShows (*builtInTheStateOf (window.scene()))) << "against a window opened on that state";
        }

        {
            StripWindow window (2, [] (TembraAudioProcessorEditor& e) -> juce::Component& { return e.getStereoControls(); }, scale);
            const auto stereo = [] (Scene& s) -> StereoControls& { return s.editor->getStereoControls(); };
            EXPECT_TRUE (window.showsChange (tick, [=] (Scene& s) { stereo (s).getMidSideChip().onClick(); })) << "a mode chip";
            EXPECT_TRUE (window.showsChange (tick, [=] (Scene& s) { slide (stereo (s).getDecaySlider(), 20.0); }));
        }

        {
            StripWindow window (3, [] (TembraAudioProcessorEditor& e) -> juce::Component& { return e.getRoomControls(); }, scale);
            const auto room = [] (Scene& s) -> RoomControls& { return s.editor->getRoomControls(); };
            const auto roomTick = [=] (Scene& s) { s.tick(); room (s).updateStatus(); };
            EXPECT_TRUE (window.showsChange (roomTick, [=] (Scene& s) { room (s).getChip (2).onClick(); })) << "a scenography chip";
            EXPECT_TRUE (window.showsChange (roomTick, [=] (Scene& s) { room (s).getResetViewButton().onClick(); }));
            EXPECT_TRUE (window.showsChange (roomTick, [=] (Scene& s) { slide (room (s).getNodeSizeSlider(), 70.0); }));

            // MEASURE measures the track the list shows; the strip shows a measurement at once and its
            // end at the tick after, when it reads the controller.
            const auto listsBass = [=] (Scene& s) { return room (s).getTrackCombo().getText().startsWith ("Bass"); };
            const auto measuresBass = [=] (Scene& s)
            {
                return room (s).getStatusLabel().getText() == "Bass - Waiting for signal..." && ! room (s).getMeasureButton().isEnabled();
            };
            const auto isIdle = [=] (Scene& s)
            {
                return room (s).getStatusLabel().getText().isEmpty() && room (s).getMeasureButton().isEnabled();
            };

            const auto atOnce = StripWindow::Shown::atOnce;
            EXPECT_TRUE (window.showsChange (roomTick, [=] (Scene& s) { room (s).getTrackCombo().setSelectedId (2, juce::sendNotificationSync); },
                                             listsBass, atOnce)) << "a list";
            EXPECT_TRUE (window.showsChange (roomTick, [=] (Scene& s) { room (s).getMeasureButton().onClick(); }, measuresBass, atOnce))
                << "MEASURE";
            EXPECT_TRUE (window.showsChange (roomTick, [] (Scene& s) { s.editor->getCaptureController().cancelMeasurement(); }, isIdle))
                << "the measurement cut short";
        }
    }
}

//==============================================================================
namespace
{
    /** A saved state that holds only these settings, as the host keeps one in a preset. */
    juce::MemoryBlock stateWithSettings (std::initializer_list<std::pair<const char*, juce::var>> settings)
    {
        juce::ValueTree root ("TEMBRA"), tree ("SETTINGS");
        root.setProperty ("version", 1, nullptr);

        for (const auto& [name, value] : settings)
            tree.setProperty (name, value, nullptr);

        root.appendChild (tree, nullptr);
        juce::MemoryOutputStream stream;
        root.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    void restore (TembraAudioProcessor& processor, const juce::MemoryBlock& state)
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    /** What the strips show of each setting that a saved state holds, control by control. */
    juce::StringArray savedSettingsShown (TembraAudioProcessorEditor& editor)
    {
        juce::StringArray shown;
        auto& spectrum = editor.getSpectrumControls();

        for (auto* group : spectrum.getGroups())
            for (auto* chip : group->chips)
                shown.add (group->label + " " + chip->getName());

        shown.add (spectrum.getPeakButton().getName());
        shown.add ("REF " + juce::String (spectrum.getGenreBox().getSelectedId()) + " " + spectrum.getGenreBox().getText());

        auto& scope = editor.getScopeControls();
        auto& level = scope.getTriggerLevelSlider();
        shown.add (juce::String ("TRIGGER ") + (scope.getTriggerToggle().getToggleState() ? "on" : "off"));
        shown.add ("TRIG LEVEL " + level.getTextFromValue (level.getValue()));
        return shown;
    }
}

// A state the host restores with the window open, on the message thread or on one of its own,
// shows in every control that a state holds at the window's next tick, as a window opened on it
// shows it; the strips write nothing back, so a value no control offers stays as restored.
TEST (TembraAudioProcessorEditor, StripsShowAStateRestoredWithTheWindowOpenAsANewWindowDoes)
{
    const std::pair<const char*, juce::var> settings[] {
        { "fftOrder", 10 }, { "speed", 2 }, { "smoothing", 0.1 }, { "slope", 1.5 }, { "minDb", -60.0 }, { "minDb", -200.0 },
        { "peakHold", false }, { "refGenre", 2 }, { "refGenre", 17 }, { "trigger", false }, { "triggerLevel", -0.333 },
    };

    for (const auto onHostThread : { false, true })
    {
        for (const auto& setting : settings)
        {
            SCOPED_TRACE (juce::String (setting.first) + " " + setting.second.toString() + (onHostThread ? " on the host's thread" : ""));
            TembraAudioProcessor processor;
            auto editor = editortest::openEditor (processor);
            editor->getReadingTimer().stopTimer();
            const auto before = savedSettingsShown (*editor);
            const auto state = stateWithSettings ({ setting });

            if (onHostThread)
                std::thread ([&] { restore (processor, state); }).join();
            else
                restore (processor, state);

            const auto restored = SavedSettings::write (processor);
            editor->getReadingTimer().timerCallback();
            const auto shown = savedSettingsShown (*editor);
            EXPECT_TRUE (SavedSettings::write (processor).isEquivalentTo (restored)) << "the strips wrote a setting back";

            editor.reset();
            const auto inANewWindow = savedSettingsShown (*editortest::openEditor (processor));
            EXPECT_NE (before, inANewWindow) << "the state changes nothing that a strip shows";
            EXPECT_EQ (shown, inANewWindow);
        }
    }
}

// After a restore, a click on a strip does what the strip shows it will.
TEST (TembraAudioProcessorEditor, AClickAfterARestoreDoesWhatTheStripShows)
{
    TembraAudioProcessor processor;
    auto editor = editortest::openEditor (processor);
    editor->getReadingTimer().stopTimer();
    restore (processor, stateWithSettings ({ { "refGenre", 2 }, { "trigger", false } }));
    editor->getReadingTimer().timerCallback();

    // "Off" picked over a restored genre takes the reference away.
    editor->getSpectrumControls().getGenreBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor.spectrumAnalyser.refGenre.load(), -1);

    // A click flips the switch from what it shows, off, to on.
    toggle (editor->getScopeControls().getTriggerToggle());
    EXPECT_TRUE (processor.scopeCapture.triggerEnabled.load());
}

// A state restored with the window open leaves each strip's picture as a window opened on that
// state paints it, as well as repainting what it alters.
TEST (TembraAudioProcessorEditor, AStateRestoredWithTheWindowOpenPaintsAsInANewWindow)
{
    using Scene = StripScene;
    using StripOf = juce::Component& (*) (TembraAudioProcessorEditor&);
    const auto tick = [] (Scene& s) { s.tick(); };
    const auto state = stateWithSettings ({ { "fftOrder", 10 }, { "speed", 2 }, { "smoothing", 0.1 }, { "slope", 1.5 },
                                            { "minDb", -60.0 }, { "peakHold", false }, { "refGenre", 2 },
                                            { "trigger", false }, { "triggerLevel", -0.333 } });

    struct Strip
    {
        int tab;
        StripOf of;
        std::function<bool (Scene&)> showsTheState;
    };

    const Strip strips[] {
        { 0, [] (TembraAudioProcessorEditor& e) -> juce::Component& { return e.getSpectrumControls(); },
          [] (Scene& s) { return s.editor->getSpectrumControls().getGroups().getLast()->selected == 0; } },  // RANGE 60
        { 1, [] (TembraAudioProcessorEditor& e) -> juce::Component& { return e.getScopeControls(); },
          [] (Scene& s) { return ! s.editor->getScopeControls().getTriggerToggle().getToggleState(); } },
    };

    for (const auto scale : { 1.0f, 1.5f })
    {
        for (const auto& strip : strips)
        {
            SCOPED_TRACE ("tab " + juce::String (strip.tab) + ", scale " + juce::String (scale));
            StripWindow window (strip.tab, strip.of, scale);
            EXPECT_TRUE (window.showsChange (tick, [state] (Scene& s) { restore (s.processor, state); }, strip.showsTheState));

            Scene inANewWindow (strip.tab, strip.of, state);
            EXPECT_TRUE (window.showsWhatThisSceneShows (inANewWindow));
        }
    }
}
