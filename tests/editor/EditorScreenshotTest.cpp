#include "editor/TembraAudioProcessorEditor.h"
#include "tests/editor/PixelTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <tuple>

using namespace PixelTesting;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** A little mix, a few tones and some noise, wider on the right than on the left. */
    class Player
    {
    public:
        explicit Player (TembraAudioProcessor& p) : processor (p) {}

        void play (int numBlocks)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                for (int i = 0; i < blockSize; ++i, ++sampleIndex)
                {
                    const auto t = (double) sampleIndex / sampleRate;
                    const auto tone = [t] (double hz, double amplitude) { return amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * t); };
                    const auto noise = 0.03 * (random.nextDouble() - 0.5);
                    const auto low = tone (60.0, 0.35) + tone (120.0, 0.12);
                    const auto high = tone (880.0, 0.12) + tone (3500.0, 0.04);
                    buffer.setSample (0, i, (float) (low + high + noise));
                    buffer.setSample (1, i, (float) (low + 0.7 * high - noise + tone (1320.0, 0.05)));
                }

                processor.processBlock (buffer, midi);
            }
        }

    private:
        TembraAudioProcessor& processor;
        juce::AudioBuffer<float> buffer { 2, blockSize };
        juce::MidiBuffer midi;
        juce::Random random { 7 };
        juce::int64 sampleIndex = 0;
    };

    /** Audio and the message loop in turn, as a host interleaves its audio and its window, so the
        views' own timers take what the analysers made. */
    void playAndPump (Player& player, int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

        while (juce::Time::getMillisecondCounter() < end)
        {
            player.play (1);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }

    TrackMeasurement measurement (float levelDb, float lowHz, float highHz, float centroidHz,
                                  std::optional<std::pair<float, float>> correlationAndBalance = {})
    {
        TrackMeasurement m;
        m.level = levelDb;
        m.low = lowHz;
        m.high = highHz;
        m.centroid = centroidHz;

        if (correlationAndBalance)
        {
            m.stereo = true;
            m.corr = correlationAndBalance->first;
            m.balance = correlationAndBalance->second;
        }

        return m;
    }

    /** Six tracks: two pairs that mask each other, a grey one that cancels in mono, a default
        name (the tip box) and one not yet measured. */
    void loadSmallSession (RoomTrackModel& model)
    {
        const std::vector<std::tuple<const char*, int, float>> tracks {
            { "Kick", 0xff3030, 0.0f },   { "Bass", 0x3080ff, -0.1f }, { "Pad wide", 0x9b59b6, 0.2f },
            { "Room mics", 0xaaaaaa, 0.0f }, { "Audio 5", 0xffcc00, 0.4f }, { "Lead vox", 0x30d0a0, 0.0f },
        };

        std::vector<SessionTrackInfo> session;

        for (const auto& [name, colour, pan] : tracks)
        {
            SessionTrackInfo info;
            info.lomId = 100 + (juce::int64) session.size();
            info.index = (int) session.size();
            info.name = name;
            info.colour = colour;
            info.pan = pan;
            session.push_back (info);
        }

        model.syncWithSession (session);
        model.storeMeasurement (100, measurement (-8.0f, 40.0f, 160.0f, 80.0f));
        model.storeMeasurement (101, measurement (-10.0f, 50.0f, 300.0f, 120.0f, std::pair { 0.9f, -0.1f }));
        model.storeMeasurement (102, measurement (-20.0f, 300.0f, 6000.0f, 1500.0f, std::pair { 0.3f, 0.2f }));
        model.storeMeasurement (103, measurement (-24.0f, 200.0f, 8000.0f, 2000.0f, std::pair { -0.2f, 0.0f }));
        model.storeMeasurement (104, measurement (-16.0f, 500.0f, 4000.0f, 1200.0f, std::pair { 0.6f, 0.4f }));
    }

    bool selectTabShowing (TembraAudioProcessorEditor& editor, const juce::Component& view)
    {
        for (int i = 0; i < 8; ++i)
        {
            editor.getChrome().selectTab (i);

            if (view.isVisible())
                return true;
        }

        return false;
    }
}

// Every tab at the narrow, the middle and the default width, and in the compact layout, for a
// person to look at: texts over texts, cut texts and lost controls show here first.
TEST (TembraAudioProcessorEditor, ScreenshotsOfEveryTabAtEveryWidth)
{
    TembraAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    loadSmallSession (processor.roomModel);

    auto editor = std::unique_ptr<TembraAudioProcessorEditor> (dynamic_cast<TembraAudioProcessorEditor*> (processor.createEditor()));
    ASSERT_NE (editor, nullptr);

    Player player (processor);
    playAndPump (player, 1500);

    const std::pair<const char*, juce::Component*> tabs[] {
        { "spectrum", &editor->getSpectrumView() },
        { "scope", &editor->getScopeView() },
        { "stereo", &editor->getStereoView() },
        { "room", &editor->getRoomView() },
    };

    const juce::Point<int> sizes[] { { 480, 605 }, { 763, 605 }, { 1080, 605 }, { 480, 160 } };

    for (auto [name, view] : tabs)
    {
        ASSERT_TRUE (selectTabShowing (*editor, *view)) << name;

        for (auto size : sizes)
        {
            editor->setSize (size.x, size.y);
            playAndPump (player, 200);

            const auto file = juce::String ("screenshot-") + name + "-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png";
            SCOPED_TRACE (file);
            ASSERT_EQ (editor->getWidth(), size.x);
            ASSERT_EQ (editor->getHeight(), size.y);
            EXPECT_TRUE (editor->getLocalBounds().contains (view->getBounds()));
            EXPECT_TRUE (writePng (render (*editor), outputFile (file)));
        }
    }

    // The room drew a node for each of its five measured tracks at every size.
    EXPECT_EQ (editor->getRoomView().getHitAreas().size(), 5u);
}
