#include "core/RoomTrackModel.h"
#include "tests/room/support/BridgeTestSupport.h"
#include "tests/room/support/StandInScript.h"

#include <gtest/gtest.h>

using bridgetest::Harness;
using bridgetest::pumpUntil;
using standin::StandInScript;

// The road of a "room_state" from the script into the room model, with the room-state handler
// wired as the editor wires it: a message whose "tracks" is missing or not an array says nothing
// about the session and leaves the model (and its measurements) alone.
TEST (RoomStateToModel, SessionTracksFillTheModelAndAMessageWithoutTracksKeepsThem)
{
    RoomTrackModel model;
    int tracksChanged = 0;
    int measurementsChanged = 0;
    model.onTracksChanged = [&] { ++tracksChanged; };
    model.onMeasurementsChanged = [&] { ++measurementsChanged; };

    StandInScript script;
    Harness harness;
    int handled = 0;
    auto alive = harness.alive;

    harness.client.onRoomState = [&model, &handled, alive] (juce::var message)
    {
        if (! alive->load())
            return;

        ++handled;

        if (const auto tracks = vantor::parseRoomStateTracks<SessionTrackInfo> (message))
            model.syncWithSession (*tracks);
    };

    harness.start (script.port());
    ASSERT_TRUE (pumpUntil ([&] { return handled == 1; }));

    ASSERT_EQ (model.tracks.size(), 3u);
    EXPECT_EQ (model.tracks[0].name, "Kick");
    EXPECT_EQ (model.tracks[2].lomId, 103);
    EXPECT_FLOAT_EQ (model.tracks[2].pan, 0.5f);
    EXPECT_TRUE (model.tracks[2].mute);

    model.storeMeasurement (102, TrackMeasurement { -14.0f, 180.0f, 60.0f, 900.0f, true, 0.8f, 0.0f });
    const auto tracksChangedBefore = tracksChanged;
    const auto measurementsChangedBefore = measurementsChanged;

    for (const char* body : { R"({"type": "room_state", "payload": {}})",
                              R"({"type": "room_state", "payload": {"tracks": "unavailable"}})",
                              R"({"type": "room_state", "payload": {"tracks": null}})",
                              R"({"type": "room_state"})" })
        ASSERT_TRUE (script.sendFrame (body));

    ASSERT_TRUE (pumpUntil ([&] { return handled == 5; }));
    EXPECT_EQ (model.tracks.size(), 3u);
    ASSERT_NE (model.findTrack (102), nullptr);
    EXPECT_TRUE (model.findTrack (102)->measured);
    EXPECT_EQ (tracksChanged, tracksChangedBefore);
    EXPECT_EQ (measurementsChanged, measurementsChangedBefore);

    // An empty array is an empty session: every track goes, and with it the measurement.
    ASSERT_TRUE (script.sendFrame (R"({"type": "room_state", "payload": {"tracks": []}})"));
    ASSERT_TRUE (pumpUntil ([&] { return handled == 6; }));
    EXPECT_TRUE (model.tracks.empty());
    EXPECT_EQ (tracksChanged, tracksChangedBefore + 1);
    EXPECT_EQ (measurementsChanged, measurementsChangedBefore + 1);

    harness.client.stop();
    harness.client.onRoomState = nullptr;
}
