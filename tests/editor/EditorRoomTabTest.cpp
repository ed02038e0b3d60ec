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
