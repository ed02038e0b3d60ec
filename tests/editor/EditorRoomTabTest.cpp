#include "editor/TembraAudioProcessorEditor.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace PixelTesting;

TEST (TembraAudioProcessorEditor, TheRoomIsTheLastTabAndShowsTheSessionFromTheModel)
{
    TembraAudioProcessor processor;
    auto& model = processor.roomModel;

    {
        std::unique_ptr<TembraAudioProcessorEditor> editor (dynamic_cast<TembraAudioProcessorEditor*> (processor.createEditor()));
        auto& view = editor->getRoomView();
        auto& chrome = editor->getChrome();
        ASSERT_TRUE (model.onTracksChanged != nullptr) << "the view listens to the model";
        EXPECT_FALSE (view.isVisible()) << "the first tab is the spectrum";

        int roomTab = -1;

        for (int i = 0; i < 8; ++i)
        {
            chrome.selectTab (i);

            if (chrome.getSelectedTab() == i && view.isVisible())
                roomTab = i;
        }

        ASSERT_GE (roomTab, 2) << "after the analysis tabs";
        chrome.selectTab (roomTab + 1);
        EXPECT_EQ (chrome.getSelectedTab(), roomTab) << "and the last one";

        chrome.selectTab (roomTab);
        EXPECT_EQ (view.getBounds(), chrome.getContentBounds());

        editortest::syncKickAndBass (model, { 11 });

        const auto image = render (*editor);
        writePng (image, outputFile ("editor-room-tab.png"));

        // The view drew the kick's node from the processor's model: its hit area is in place.
        ASSERT_EQ (view.getHitAreas().size(), 1u);
        EXPECT_EQ (view.getHitAreas()[0].track->lomId, 11);
        EXPECT_EQ (view.getListArea(), RoomView::sidePanelBounds (view.getLocalBounds().toFloat()));
    }

    EXPECT_TRUE (model.onTracksChanged == nullptr) << "the model outlives the editor";
    EXPECT_EQ (model.tracks.size(), 2u);
}

namespace
{
    TrackMeasurement measured (float levelDb, float lowHz, float highHz, float centroidHz, float correlation, float balance)
    {
        TrackMeasurement m;
        m.level = levelDb;
        m.low = lowHz;
        m.high = highHz;
        m.centroid = centroidHz;
        m.stereo = true;
        m.corr = correlation;
        m.balance = balance;
        return m;
    }

    /** Five measured tracks bunched in the middle of the room, three pairs that mask each other and
        one track still unmeasured: a crowded room, as a real session gives. */
    void syncCrowdedSession (RoomTrackModel& model)
    {
        const char* names[] { "Kick", "Bass", "Pad wide", "Room mics", "Audio 5", "Lead vox" };
        std::vector<SessionTrackInfo> session;

        for (auto* name : names)
        {
            SessionTrackInfo info;
            info.lomId = 100 + (juce::int64) session.size();
            info.index = (int) session.size();
            info.name = name;
            info.colour = 0x3080ff + 0x204000 * info.index;
            session.push_back (info);
        }

        model.syncWithSession (session);
        model.storeMeasurement (100, measured (-8.0f, 40.0f, 160.0f, 80.0f, 1.0f, 0.0f));
        model.storeMeasurement (101, measured (-10.0f, 50.0f, 300.0f, 120.0f, 0.9f, -0.1f));
        model.storeMeasurement (102, measured (-20.0f, 300.0f, 6000.0f, 1500.0f, 0.3f, 0.2f));
        model.storeMeasurement (103, measured (-24.0f, 200.0f, 8000.0f, 2000.0f, -0.2f, 0.0f));
        model.storeMeasurement (104, measured (-16.0f, 500.0f, 4000.0f, 1200.0f, 0.6f, 0.4f));
    }

    struct Ink
    {
        juce::String text;
        juce::Rectangle<float> bounds;
    };

    /** Where the scene's texts stand: the stage's, the masking badges' and the nodes' labels. */
    std::vector<Ink> sceneInk (const RoomView::SceneLayout& layout)
    {
        std::vector<Ink> inks;

        for (const auto& text : layout.texts)
            inks.push_back ({ text.placed.text, text.placed.occupiedBounds() });

        for (const auto& badge : layout.badges)
            inks.push_back ({ badge.text, badge.bounds });

        for (const auto& label : layout.labels)
            if (label.place)
                inks.push_back ({ label.text, label.place->bounds });

        return inks;
    }

    juce::Rectangle<float> roomBoxOnScreen (const RoomView::Camera& camera)
    {
        float left = 1.0e9f, right = -1.0e9f, top = 1.0e9f, bottom = -1.0e9f;

        for (int corner = 0; corner < 8; ++corner)
        {
            const auto p = RoomView::projectPoint (camera, (corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : 0.0f, (corner & 4) ? 1.0f : 0.0f);
            left = std::min (left, p.x);
            right = std::max (right, p.x);
            top = std::min (top, p.y);
            bottom = std::max (bottom, p.y);
        }

        return juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
    }
}

// At every size a window can take, the room stays a room that can be read: no text of the scene
// over another, none cut at the scene's edge, every node named, and the room itself never squeezed
// to a strip between its legend and its caption.
TEST (TembraAudioProcessorEditor, TheRoomKeepsItsTextsApartAndAUsableHeightAtEverySize)
{
    TembraAudioProcessor processor;
    syncCrowdedSession (processor.roomModel);
    auto editor = editortest::openEditor (processor);
    auto& view = editor->getRoomView();

    for (int i = 0; i < 8 && ! view.isVisible(); ++i)
        editor->getChrome().selectTab (i);

    ASSERT_TRUE (view.isVisible());

    // The widths from the narrowest to the widest, the compact layout, and the shortest windows
    // that still have a control strip.
    const juce::Point<int> sizes[] { { 480, 605 }, { 763, 605 }, { 1080, 605 }, { 1600, 605 }, { 2560, 605 },
                                     { 2560, 1600 }, { 480, 160 }, { 1080, 160 }, { 480, 240 }, { 1080, 300 } };
    const auto& tracks = processor.roomModel.tracks;
    const auto pairs = findMaskingPairs (tracks, RoomView::maskingThreshold);

    for (auto size : sizes)
    {
        const auto name = juce::String (size.x) + "x" + juce::String (size.y);
        SCOPED_TRACE (name);
        editor->setSize (size.x, size.y);

        const auto scene = RoomView::sceneBounds (view.getLocalBounds().toFloat());
        const auto layout = RoomView::layoutScene (tracks, pairs, view.currentScenography(), view.yaw, view.pitch, view.nodeSize, scene);
        const auto inks = sceneInk (layout);

        for (size_t a = 0; a < inks.size(); ++a)
        {
            EXPECT_TRUE (scene.contains (inks[a].bounds)) << inks[a].text << " at " << inks[a].bounds.toString();

            for (size_t b = a + 1; b < inks.size(); ++b)
                EXPECT_TRUE (inks[a].bounds.getIntersection (inks[b].bounds).isEmpty())
                    << inks[a].text << " at " << inks[a].bounds.toString() << " and " << inks[b].text << " at " << inks[b].bounds.toString();
        }

        // The room box as tall as the room's minimum, or all the scene leaves beside its end marks.
        const auto box = roomBoxOnScreen (layout.camera);
        EXPECT_GE (box.getHeight(), std::min (RoomView::minimumRoomHeight, scene.getHeight() - 16.0f) - 0.5f) << box.toString();
        EXPECT_TRUE (scene.contains (box)) << box.toString();

        // A room of that height has a place for every name and every range.
        if (box.getHeight() >= RoomView::minimumRoomHeight)
        {
            EXPECT_EQ (layout.badges.size(), 3u);

            for (const auto& label : layout.labels)
                EXPECT_TRUE (label.place.has_value()) << label.text << " has a name beside it";
        }

        writePng (render (*editor), outputFile ("room-at-" + name + ".png"));
    }
}
