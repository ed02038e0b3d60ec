/*
 * Checks RoomTrackModel, which keeps the session's tracks in order of first appearance, each with
 * an optional measurement, and a list of pending snapshots read from a saved ROOM tree.
 * syncWithSession updates the track list, storeMeasurement measures a live track,
 * restoreFromValueTree replaces the pending list and then matches, and matchPendingSnapshots moves
 * snapshots onto unmeasured tracks by id, then by name and index, then by unique name.
 * onTracksChanged and onMeasurementsChanged report changes, with tracks always reported before
 * measurements. toValueTree writes measured tracks and then pending snapshots, and readTrackTree
 * reads each saved TRACK back, falling back property by property.
 */
#include "core/RoomTrackModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
    // The colour is fixed so that a case which changes it makes the only colour change.
    SessionTrackInfo session (juce::int64 id, int index, const char* name, float pan = 0.0f)
    {
        SessionTrackInfo info;
        info.lomId = id;
        info.index = index;
        info.name = name;
        info.colour = 0x123456;
        info.pan = pan;
        return info;
    }

    // A measurement told apart from others by its level alone.
    TrackMeasurement measurementWithLevel (float level)
    {
        // Apart from the level, every call gives the same values, stereo with correlation 0.5 and
        // balance -0.25, which some tests read back.
        TrackMeasurement m;
        m.level = level;
        m.centroid = 1000.0f;
        m.low = 100.0f;
        m.high = 5000.0f;
        m.stereo = true;
        m.corr = 0.5f;
        m.balance = -0.25f;
        return m;
    }

    // The time stamp defaults to 1000 for cases that do not check it.
    TrackSnapshot snapshot (juce::int64 id, int index, const char* name, float level, juce::int64 at = 1000)
    {
        return { id, index, juce::String::fromUTF8 (name), measurementWithLevel (level), at };
    }

    /** Records the model's callbacks in order: 'T' tracks-changed, 'M' measurements-changed. */
    struct CallbackLog
    {
        // Installing the callbacks replaces any the model had, and the lambdas hold this log's
        // address, so the log must outlive every call that can fire them.
        explicit CallbackLog (RoomTrackModel& model)
        {
            model.onTracksChanged = [this] { fired += 'T'; };
            model.onMeasurementsChanged = [this] { fired += 'M'; };
        }

        std::string fired;
    };

    // Builds a saved room the way restoreFromValueTree expects it: type ROOM, an int version of 1,
    // and one TRACK child per snapshot, written by the model's own makeTrackTree.
    juce::ValueTree roomWith (const std::vector<TrackSnapshot>& snapshots)
    {
        juce::ValueTree room ("ROOM");
        room.setProperty ("version", 1, nullptr);

        for (const auto& s : snapshots)
            room.appendChild (RoomTrackModel::makeTrackTree (s.lomId, s.index, s.name, s.measurement, s.at), nullptr);

        return room;
    }

    // Three live tracks, the second measured; nothing pending.
    RoomTrackModel threeTracksSecondMeasured()
    {
        // No callbacks are set yet, so building the fixture records nothing.
        RoomTrackModel model;
        model.syncWithSession ({ session (1, 0, "Kick"), session (2, 1, "Bass"), session (3, 2, "Keys") });
        model.storeMeasurement (2, measurementWithLevel (-12.0f));
        return model;
    }
}

//==============================================================================
// Which operations fire which callback, in which order.
TEST (RoomTrackModel, CallbackMatrix)
{
    // These are the tracks the fixture already holds, so syncing this list unchanged is the
    // baseline.
    const std::vector<SessionTrackInfo> same { session (1, 0, "Kick"), session (2, 1, "Bass"), session (3, 2, "Keys") };

    // Copies the baseline and edits only its first entry, Kick with id 1.
    const auto withChange = [&same] (std::function<void (SessionTrackInfo&)> change)
    {
        auto list = same;
        change (list[0]);
        return list;
    };

    struct Case
    {
        const char* name;
        std::function<void (RoomTrackModel&)> prepare;  // before the log starts
        std::function<void (RoomTrackModel&)> act;
        const char* expected;
    };

    const auto nothing = [] (RoomTrackModel&) {};
    // Pushes straight into pendingSnapshots, bypassing restore, so preparing fires nothing and the
    // snapshot stays unmatched until something runs the matcher.
    const auto pendingFor = [] (juce::int64 id) { return [id] (RoomTrackModel& m) { m.pendingSnapshots.push_back (snapshot (id, 9, "Old", -3.0f)); }; };
    const auto sync = [] (std::vector<SessionTrackInfo> list) { return [list] (RoomTrackModel& m) { m.syncWithSession (list); }; };

    // An empty expectation means neither callback fired. Pan changes count only above 1e-6, names
    // compare with letter case, and the output meter level never counts. Removing a measured track
    // also fires M, and syncing runs the matcher even for an identical session, so a snapshot
    // pending for track 3 lands there. Storing for an id that exists only as a pending snapshot
    // fires nothing. A ROOM restore always fires M, plus T first when a snapshot lands; another
    // tree type or an invalid tree is ignored.
    const Case cases[] {
        { "identical session, nothing pending", nothing, sync (same), "" },
        { "identical session, unmatched snapshot pending", pendingFor (77), sync (same), "" },
        { "a track added", nothing, sync ({ same[0], same[1], same[2], session (4, 3, "Pad") }), "T" },
        { "index changed", nothing, sync (withChange ([] (auto& t) { t.index = 7; })), "T" },
        { "name changed in letter case only", nothing, sync (withChange ([] (auto& t) { t.name = "KICK"; })), "T" },
        { "colour changed", nothing, sync (withChange ([] (auto& t) { t.colour = 1; })), "T" },
        { "mute changed", nothing, sync (withChange ([] (auto& t) { t.mute = true; })), "T" },
        { "solo changed", nothing, sync (withChange ([] (auto& t) { t.solo = true; })), "T" },
        { "pan moved by exactly 1e-6", nothing, sync (withChange ([] (auto& t) { t.pan = 1.0e-6f; })), "" },
        { "pan moved by 2e-6", nothing, sync (withChange ([] (auto& t) { t.pan = 2.0e-6f; })), "T" },
        { "output meter level changed", nothing, sync (withChange ([] (auto& t) { t.outputMeterLevel = 0.9f; })), "" },
        { "unmeasured track removed", nothing, sync ({ same[1], same[2] }), "T" },
        { "measured track removed", nothing, sync ({ same[0], same[2] }), "TM" },
        { "empty list, one track measured", nothing, sync ({}), "TM" },
        { "removal and addition, same count", nothing, sync ({ same[0], same[1], session (4, 2, "Pad") }), "T" },
        { "matching moves a snapshot", pendingFor (3), sync (same), "TM" },
        { "store for a live track", nothing, [] (RoomTrackModel& m) { m.storeMeasurement (1, {}); }, "TM" },
        { "store again over a measurement", nothing, [] (RoomTrackModel& m) { m.storeMeasurement (2, {}); }, "TM" },
        { "store for an id that is only pending", pendingFor (99), [] (RoomTrackModel& m) { m.storeMeasurement (99, {}); }, "" },
        { "restore a room without tracks", nothing, [] (RoomTrackModel& m) { m.restoreFromValueTree (roomWith ({})); }, "M" },
        { "restore a room that matches", nothing, [] (RoomTrackModel& m) { m.restoreFromValueTree (roomWith ({ snapshot (3, 2, "Keys", -7.0f) })); }, "TM" },
        { "restore a room that matches nothing", nothing, [] (RoomTrackModel& m) { m.restoreFromValueTree (roomWith ({ snapshot (50, 2, "Gone", -7.0f) })); }, "M" },
        { "restore another tree type", pendingFor (77), [] (RoomTrackModel& m) { m.restoreFromValueTree (juce::ValueTree ("TEMBRA")); }, "" },
        { "restore an invalid tree", pendingFor (77), [] (RoomTrackModel& m) { m.restoreFromValueTree ({}); }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh model for each case keeps one case's changes from leaking into the next.
        auto model = threeTracksSecondMeasured();
        c.prepare (model);
        // The log starts after prepare, so only the act's callbacks are recorded.
        CallbackLog log (model);
        c.act (model);
        EXPECT_EQ (log.fired, c.expected);
    }
}

TEST (RoomTrackModel, EmptyListOnAModelWithoutMeasurementsFiresOnlyTracksChanged)
{
    RoomTrackModel model;
    model.syncWithSession ({ session (1, 0, "Kick") });
    CallbackLog log (model);

    // Clearing tracks that carry no measurement fires only T, and clearing an already empty list
    // fires nothing.
    model.syncWithSession ({});
    EXPECT_EQ (log.fired, "T");
    EXPECT_TRUE (model.tracks.empty());

    model.syncWithSession ({});
    EXPECT_EQ (log.fired, "T");  // nothing left to remove
}

TEST (RoomTrackModel, EmptyCallbacksAreSkipped)
{
    auto model = threeTracksSecondMeasured();
    // With both callbacks null, the removal and the restore below must still run through without
    // calling them.
    model.onTracksChanged = nullptr;
    model.onMeasurementsChanged = nullptr;
    model.syncWithSession ({});
    model.restoreFromValueTree (roomWith ({ snapshot (1, 0, "Kick", -1.0f) }));
    // The empty sync removed Kick, so the restored snapshot has no track to land on and stays
    // pending.
    EXPECT_EQ (model.pendingSnapshots.size(), 1u);
}

//==============================================================================
TEST (RoomTrackModel, SyncKeepsOrderOfFirstAppearanceAndNeverTouchesMeasurements)
{
    auto model = threeTracksSecondMeasured();
    // The measurement time is read before the sync, to check afterwards that renaming and moving
    // leave it untouched.
    const auto measuredAt = model.findTrack (2)->measuredAt;

    // Reversed indexes, a new track in front, a removal in the middle.
    model.syncWithSession ({ session (9, 0, "New"), session (3, 1, "Keys"), session (2, 2, "Bass renamed", 0.5f) });

    // Surviving tracks keep their old positions whatever their new indexes, and the new track goes
    // to the end even though it is listed first.
    ASSERT_EQ (model.tracks.size(), 3u);
    EXPECT_EQ (model.tracks[0].lomId, 2);
    EXPECT_EQ (model.tracks[1].lomId, 3);
    EXPECT_EQ (model.tracks[2].lomId, 9);

    const auto& bass = model.tracks[0];
    EXPECT_EQ (bass.name, "Bass renamed");
    EXPECT_EQ (bass.index, 2);
    EXPECT_FLOAT_EQ (bass.pan, 0.5f);
    EXPECT_TRUE (bass.measured);
    EXPECT_FLOAT_EQ (bass.level, -12.0f);
    EXPECT_EQ (bass.measuredAt, measuredAt);

    // A new track starts from the defaults: level -100, correlation 1 and time 0.
    const auto& added = model.tracks[2];
    EXPECT_FALSE (added.measured);
    EXPECT_FLOAT_EQ (added.level, -100.0f);
    EXPECT_FLOAT_EQ (added.corr, 1.0f);
    EXPECT_EQ (added.measuredAt, 0);
    EXPECT_EQ (added.colour, 0x123456);
}

TEST (RoomTrackModel, RepeatedIdsInOneListActOnOneTrackAndTheLastValuesStay)
{
    RoomTrackModel model;
    // One id given three times makes one track, and each later entry overwrites the values of the
    // earlier ones.
    model.syncWithSession ({ session (5, 0, "First"), session (5, 3, "Second"), session (5, 4, "Last", -1.0f) });

    ASSERT_EQ (model.tracks.size(), 1u);
    EXPECT_EQ (model.tracks[0].name, "Last");
    EXPECT_EQ (model.tracks[0].index, 4);
    EXPECT_FLOAT_EQ (model.tracks[0].pan, -1.0f);
}

TEST (RoomTrackModel, ATrackRemovedAndAddedAgainComesBackUnmeasured)
{
    auto model = threeTracksSecondMeasured();
    // Removing track 2 throws its measurement away, so adding it back gives a plain unmeasured
    // track.
    model.syncWithSession ({ session (1, 0, "Kick") });
    model.syncWithSession ({ session (1, 0, "Kick"), session (2, 1, "Bass") });

    ASSERT_NE (model.findTrack (2), nullptr);
    EXPECT_FALSE (model.findTrack (2)->measured);
    EXPECT_TRUE (model.pendingSnapshots.empty());  // a removed measurement is gone, not pending
    EXPECT_EQ (model.toValueTree().getNumChildren(), 0);
}

TEST (RoomTrackModel, StoreMeasurementStampsTheWallClock)
{
    RoomTrackModel model;
    model.syncWithSession ({ session (1, 0, "Kick") });

    // storeMeasurement reads the clock itself, so its stamp must fall between two readings taken
    // around the call.
    const auto before = juce::Time::currentTimeMillis();
    model.storeMeasurement (1, measurementWithLevel (-20.0f));
    const auto after = juce::Time::currentTimeMillis();

    const auto& t = *model.findTrack (1);
    EXPECT_TRUE (t.measured);
    EXPECT_FLOAT_EQ (t.level, -20.0f);
    EXPECT_FLOAT_EQ (t.corr, 0.5f);
    EXPECT_FLOAT_EQ (t.balance, -0.25f);
    EXPECT_TRUE (t.stereo);
    EXPECT_GE (t.measuredAt, before);
    EXPECT_LE (t.measuredAt, after);

    model.storeMeasurement (42, measurementWithLevel (-1.0f));  // no such track: dropped
    EXPECT_EQ (model.tracks.size(), 1u);
}

//==============================================================================
// The three passes: which track receives which snapshot (told apart by level) and what stays pending.
TEST (RoomTrackModel, MatchingPasses)
{
    // A live track for one case; measured marks a track measured at the level live before matching
    // starts.
    struct Track { juce::int64 id; int index; const char* name; bool measured = false; };

    struct Case
    {
        const char* name;
        std::vector<Track> tracks;
        std::vector<TrackSnapshot> snapshots;
        std::vector<float> expectedLevels;   // per track; NAN: not measured by the match
        std::vector<float> expectedPending;  // levels of the snapshots left, in order
    };

    const auto none = std::numeric_limits<float>::quiet_NaN();
    const auto live = -50.0f;  // level of a track measured live before the match

    // The passes run in this order, each over all tracks: by id, skipping id 0; by exact name and
    // index; then by a name that occurs once among the tracks and once among the snapshots still
    // pending. Only unmeasured tracks take snapshots, empty names never match by name, and names
    // compare with letter case.
    const Case cases[] {
        { "by id, whatever the name",
          { { 10, 0, "Kick" } }, { snapshot (10, 4, "Other", -1) }, { -1 }, {} },
        { "id 0 never matches by id, but by name and index",
          { { 0, 2, "Bass" }, { 7, 3, "Keys" } }, { snapshot (0, 3, "Keys", -1), snapshot (0, 2, "Bass", -2) }, { -2, -1 }, {} },
        { "same name at 2 and 5, snapshot index 5: the track at 5",
          { { 1, 2, "Gtr" }, { 2, 5, "Gtr" } }, { snapshot (99, 5, "Gtr", -1) }, { none, -1 }, {} },
        { "same name at 2 and 5, snapshot index 7: not unique, stays pending",
          { { 1, 2, "Gtr" }, { 2, 5, "Gtr" } }, { snapshot (99, 7, "Gtr", -1) }, { none, none }, { -1 } },
        { "unique name, index differs",
          { { 1, 0, "Lead" } }, { snapshot (99, 9, "Lead", -1) }, { -1 }, {} },
        { "name compared with letter case",
          { { 1, 0, "Lead" } }, { snapshot (99, 0, "LEAD", -1) }, { none }, { -1 } },
        { "two snapshots of the name: not unique",
          { { 1, 0, "Lead" } }, { snapshot (98, 4, "Lead", -1), snapshot (99, 5, "Lead", -2) }, { none }, { -1, -2 } },
        { "two snapshots with one id: the first moves, the second may match by name later",
          { { 5, 0, "Pad" }, { 6, 3, "Pad 2" } }, { snapshot (5, 0, "X", -1), snapshot (5, 3, "Pad 2", -2) }, { -1, -2 }, {} },
        { "two snapshots with one id, the second finds nothing",
          { { 5, 0, "Pad" } }, { snapshot (5, 0, "Pad", -1), snapshot (5, 0, "Pad", -2) }, { -1 }, { -2 } },
        { "an empty name matches only by id",
          { { 1, 0, "" }, { 2, 1, "" } }, { snapshot (50, 0, "", -1), snapshot (2, 8, "", -2) }, { none, -2 }, { -1 } },
        { "a track measured live keeps its measurement; the snapshot stays pending",
          { { 1, 0, "Kick", true } }, { snapshot (1, 0, "Kick", -1) }, { live }, { -1 } },
        { "a match by id wins over an earlier track's match by name and index",
          { { 10, 0, "Keys" }, { 20, 1, "Pad" } }, { snapshot (20, 0, "Keys", -1), snapshot (99, 0, "Keys", -2) }, { -2, -1 }, {} },
        { "by name and index takes a later snapshot over an earlier one of the same name",
          { { 1, 0, "A" } }, { snapshot (0, 9, "A", -1), snapshot (0, 0, "A", -2) }, { -2 }, { -1 } },
        { "unique-name counts are taken after the earlier moves",
          { { 1, 0, "Drums" }, { 2, 1, "Vox" } }, { snapshot (1, 0, "Vox", -1), snapshot (9, 42, "Vox", -2) }, { -1, -2 }, {} },
        { "a measured track still counts for name uniqueness",
          { { 1, 0, "Vox", true }, { 2, 1, "Vox" } }, { snapshot (9, 7, "Vox", -1) }, { live, none }, { -1 } },
        { "earlier tracks choose first; the earliest snapshot is taken",
          { { 1, 3, "Tom" }, { 2, 3, "Tom" } }, { snapshot (0, 3, "Tom", -1), snapshot (0, 3, "Tom", -2) }, { -1, -2 }, {} },
    };

    // In the id-wins case the id pass gives snapshot 20 to track 20 before the name pass starts,
    // which leaves the second Keys snapshot for track 10; in the unique-name case the id pass
    // takes the first Vox snapshot, so the second becomes unique.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RoomTrackModel model;

        for (const auto& t : c.tracks)
        {
            RoomTrack track;
            track.lomId = t.id;
            track.index = t.index;
            track.name = t.name;

            // setMeasurement stamps the time it is given, here 5, rather than reading the clock.
            if (t.measured)
                track.setMeasurement (measurementWithLevel (live), 5);

            model.tracks.push_back (track);
        }

        // Tracks and snapshots are set directly, bypassing sync, so no matching happens before the
        // explicit call below.
        model.pendingSnapshots = c.snapshots;
        // matchPendingSnapshots reports whether any snapshot moved, which here is exactly when
        // fewer snapshots are expected to remain.
        const auto anyExpectedMove = c.expectedPending.size() < c.snapshots.size();
        EXPECT_EQ (model.matchPendingSnapshots(), anyExpectedMove);

        ASSERT_EQ (model.tracks.size(), c.expectedLevels.size());

        for (size_t i = 0; i < model.tracks.size(); ++i)
        {
            const auto& t = model.tracks[i];

            // NaN marks a track that must stay unmeasured.
            if (std::isnan (c.expectedLevels[i]))
            {
                EXPECT_FALSE (t.measured) << "track " << i;
            }
            else
            {
                EXPECT_TRUE (t.measured) << "track " << i;
                EXPECT_FLOAT_EQ (t.level, c.expectedLevels[i]) << "track " << i;
                EXPECT_EQ (t.lomId, c.tracks[i].id) << "a match never changes the track's id";
                EXPECT_EQ (t.name, c.tracks[i].name) << "nor its name";
            }
        }

        // Snapshots left unmatched stay pending in their original order.
        ASSERT_EQ (model.pendingSnapshots.size(), c.expectedPending.size());

        for (size_t i = 0; i < model.pendingSnapshots.size(); ++i)
            EXPECT_FLOAT_EQ (model.pendingSnapshots[i].measurement.level, c.expectedPending[i]);
    }
}

TEST (RoomTrackModel, AMatchCopiesEveryMeasurementFieldAndTheTime)
{
    RoomTrackModel model;
    model.syncWithSession ({ session (4, 0, "Kick") });

    // The aggregate order is level, centroid, low, high, stereo, correlation, balance; every value
    // differs from the defaults, so a field that is not copied shows up.
    TrackSnapshot s { 4, 0, "Kick", { -9.5f, 812.0f, 40.0f, 9000.0f, true, -0.3f, 0.7f }, 1700000000123 };
    model.pendingSnapshots.push_back (s);
    EXPECT_TRUE (model.matchPendingSnapshots());

    const auto& t = model.tracks[0];
    EXPECT_TRUE (t.measured);
    EXPECT_FLOAT_EQ (t.level, -9.5f);
    EXPECT_FLOAT_EQ (t.centroid, 812.0f);
    EXPECT_FLOAT_EQ (t.low, 40.0f);
    EXPECT_FLOAT_EQ (t.high, 9000.0f);
    EXPECT_TRUE (t.stereo);
    EXPECT_FLOAT_EQ (t.corr, -0.3f);
    EXPECT_FLOAT_EQ (t.balance, 0.7f);
    // The snapshot's stored time is kept, not replaced by the clock.
    EXPECT_EQ (t.measuredAt, 1700000000123);
    EXPECT_FALSE (model.matchPendingSnapshots());  // nothing left
}

//==============================================================================
TEST (RoomTrackModel, TreeHoldsMeasuredLiveTracksThenPendingSnapshotsWithExactProperties)
{
    RoomTrackModel model;
    model.syncWithSession ({ session (1, 0, "Kick"), session (2, 1, "Bass"), session (3, 2, "Keys") });
    // Only track 3 is measured, set directly with a fixed time, so the two unmeasured tracks must
    // be left out of the tree.
    model.tracks[2].setMeasurement ({ -8.0f, 900.0f, 60.0f, 7000.0f, true, 0.25f, -0.5f }, 1234567890123);
    // A pending snapshot with a negative id and a non-ASCII name checks that both survive writing.
    model.pendingSnapshots.push_back (snapshot (-77, 5, "Old \xe2\x80\x94 take", -30.0f, 42));

    const auto room = model.toValueTree();
    EXPECT_EQ (room.getType().toString(), "ROOM");
    // The room carries exactly one property, version, stored as an int.
    ASSERT_EQ (room.getNumProperties(), 1);
    EXPECT_EQ (room.getPropertyName (0).toString(), "version");
    EXPECT_TRUE (room["version"].isInt());
    EXPECT_EQ ((int) room["version"], 1);
    ASSERT_EQ (room.getNumChildren(), 2);  // the unmeasured tracks are not written

    // All eleven TRACK properties must appear in exactly this order.
    const char* names[] { "lomId", "index", "name", "level", "centroid", "low", "high", "stereo", "corr", "balance", "at" };
    const auto live = room.getChild (0);
    EXPECT_EQ (live.getType().toString(), "TRACK");
    EXPECT_EQ (live.getNumChildren(), 0);
    ASSERT_EQ (live.getNumProperties(), 11);

    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (live.getPropertyName (i).toString(), names[i]);

    // Ids and times are written as decimal text, which holds all 64 bits; index is an int, the
    // measurement values are doubles and stereo is a bool.
    EXPECT_TRUE (live["lomId"].isString());
    EXPECT_EQ (live["lomId"].toString(), "3");
    EXPECT_TRUE (live["index"].isInt());
    EXPECT_TRUE (live["name"].isString());
    EXPECT_EQ (live["name"].toString(), "Keys");

    for (auto* key : { "level", "centroid", "low", "high", "corr", "balance" })
        EXPECT_TRUE (live[key].isDouble()) << key;

    EXPECT_TRUE (live["stereo"].isBool());
    EXPECT_DOUBLE_EQ ((double) live["corr"], 0.25);
    EXPECT_TRUE (live["at"].isString());
    EXPECT_EQ (live["at"].toString(), "1234567890123");

    // The pending snapshot comes after the measured tracks and keeps its own values.
    const auto pending = room.getChild (1);
    EXPECT_EQ (pending["lomId"].toString(), "-77");
    EXPECT_EQ (pending["name"].toString(), juce::String::fromUTF8 ("Old \xe2\x80\x94 take"));
    EXPECT_EQ (pending["at"].toString(), "42");
    EXPECT_DOUBLE_EQ ((double) pending["level"], -30.0);
}

TEST (RoomTrackModel, SavingLoadingAndSavingAgainKeepsPendingTracksInOrder)
{
    RoomTrackModel first;
    // The snapshots are given out of id and index order, and with no tracks to match they all stay
    // pending.
    first.restoreFromValueTree (roomWith ({ snapshot (3, 0, "C", -3.0f), snapshot (1, 1, "A", -1.0f), snapshot (2, 2, "B", -2.0f, 99) }));
    const auto saved = first.toValueTree();

    RoomTrackModel second;
    second.restoreFromValueTree (saved);
    // A second save must equal the first, so restoring keeps the order in which the children were
    // read.
    EXPECT_TRUE (second.toValueTree().isEquivalentTo (saved));
    EXPECT_EQ (second.pendingSnapshots.size(), 3u);
}

TEST (RoomTrackModel, RestoreReplacesPendingSnapshotsAndSkipsOtherChildren)
{
    RoomTrackModel model;
    // This stale snapshot must vanish, because restoring replaces the pending list instead of
    // appending to it.
    model.pendingSnapshots.push_back (snapshot (1, 0, "Stale", -1.0f));

    auto room = roomWith ({ snapshot (2, 0, "A", -2.0f) });
    // A child of another type is skipped, and TRACK children after it are still read.
    room.appendChild (juce::ValueTree ("NOTE"), nullptr);
    room.appendChild (RoomTrackModel::makeTrackTree (3, 1, "B", measurementWithLevel (-3.0f), 7), nullptr);
    model.restoreFromValueTree (room);

    ASSERT_EQ (model.pendingSnapshots.size(), 2u);
    EXPECT_EQ (model.pendingSnapshots[0].lomId, 2);
    EXPECT_EQ (model.pendingSnapshots[1].lomId, 3);
}

// Saved "TRACK" properties as other programs or damaged projects may hold them.
TEST (RoomTrackModel, ReadingATrackConvertsAndFallsBackPerProperty)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        std::function<void (const TrackSnapshot&)> check;
    };

    // Each case edits a valid TRACK and checks only the fields it touched. Missing or unusable
    // values fall back to defaults: id 0, index -1, empty name, time 0, level -100, correlation 1,
    // and 0 or false for the rest. Text ids and times are read from leading white space, a sign
    // and digits, stop at the first other character and saturate at the 64-bit limits. Non-finite
    // numbers, the text inf, arrays and values beyond float range count as absent, while an index
    // beyond int is limited instead.
    const Case cases[] {
        { "no properties at all: every default", [] (juce::ValueTree& t) { t.removeAllProperties (nullptr); },
          [] (const TrackSnapshot& s) {
              EXPECT_EQ (s.lomId, 0); EXPECT_EQ (s.index, -1); EXPECT_TRUE (s.name.isEmpty()); EXPECT_EQ (s.at, 0);
              EXPECT_FLOAT_EQ (s.measurement.level, -100.0f); EXPECT_FLOAT_EQ (s.measurement.centroid, 0.0f);
              EXPECT_FLOAT_EQ (s.measurement.low, 0.0f); EXPECT_FLOAT_EQ (s.measurement.high, 0.0f);
              EXPECT_FALSE (s.measurement.stereo); EXPECT_FLOAT_EQ (s.measurement.corr, 1.0f);
              EXPECT_FLOAT_EQ (s.measurement.balance, 0.0f); } },
        { "lomId digits then letters", [] (juce::ValueTree& t) { t.setProperty ("lomId", "123abc", nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_EQ (s.lomId, 123); } },
        { "lomId as a number", [] (juce::ValueTree& t) { t.setProperty ("lomId", (juce::int64) 9876543210123, nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_EQ (s.lomId, 9876543210123); } },
        { "lomId with white space and signs", [] (juce::ValueTree& t) { t.setProperty ("lomId", "  -42", nullptr); t.setProperty ("at", "+17", nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_EQ (s.lomId, -42); EXPECT_EQ (s.at, 17); } },
        { "lomId without digits", [] (juce::ValueTree& t) { t.setProperty ("lomId", "abc", nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_EQ (s.lomId, 0); } },
        { "lomId beyond 64 bits", [] (juce::ValueTree& t) { t.setProperty ("lomId", "-99999999999999999999999", nullptr); t.setProperty ("at", "99999999999999999999", nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_EQ (s.lomId, std::numeric_limits<juce::int64>::min()); EXPECT_EQ (s.at, std::numeric_limits<juce::int64>::max()); } },
        { "numbers written as text", [] (juce::ValueTree& t) { t.setProperty ("level", "-12.5", nullptr); t.setProperty ("index", "4", nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_FLOAT_EQ (s.measurement.level, -12.5f); EXPECT_EQ (s.index, 4); } },
        { "non-finite numbers count as absent", [nan, inf] (juce::ValueTree& t) {
              t.setProperty ("level", nan, nullptr); t.setProperty ("corr", inf, nullptr); t.setProperty ("low", -inf, nullptr);
              t.setProperty ("index", nan, nullptr); t.setProperty ("stereo", nan, nullptr); t.setProperty ("high", "inf", nullptr); },
          [] (const TrackSnapshot& s) {
              EXPECT_FLOAT_EQ (s.measurement.level, -100.0f); EXPECT_FLOAT_EQ (s.measurement.corr, 1.0f);
              EXPECT_FLOAT_EQ (s.measurement.low, 0.0f); EXPECT_EQ (s.index, -1); EXPECT_FALSE (s.measurement.stereo);
              EXPECT_FLOAT_EQ (s.measurement.high, 0.0f); } },
        { "non-finite numbers where text belongs count as absent", [nan, inf] (juce::ValueTree& t) {
              t.setProperty ("lomId", nan, nullptr); t.setProperty ("name", nan, nullptr); t.setProperty ("at", -inf, nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_EQ (s.lomId, 0); EXPECT_TRUE (s.name.isEmpty()); EXPECT_EQ (s.at, 0); } },
        { "beyond the float range counts as absent", [] (juce::ValueTree& t) { t.setProperty ("centroid", 1.0e300, nullptr); t.setProperty ("balance", -1.0e39, nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_FLOAT_EQ (s.measurement.centroid, 0.0f); EXPECT_FLOAT_EQ (s.measurement.balance, 0.0f); } },
        { "index beyond int is limited", [] (juce::ValueTree& t) { t.setProperty ("index", 1.0e12, nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_EQ (s.index, std::numeric_limits<int>::max()); } },
        { "an array where a number belongs counts as absent", [] (juce::ValueTree& t) { t.setProperty ("level", juce::Array<juce::var> { 1, 2 }, nullptr); },
          [] (const TrackSnapshot& s) { EXPECT_FLOAT_EQ (s.measurement.level, -100.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts from a freshly written tree, so edits never carry over from one case
        // to the next.
        auto track = RoomTrackModel::makeTrackTree (1, 0, "Kick", measurementWithLevel (-5.0f), 1);
        c.edit (track);
        c.check (RoomTrackModel::readTrackTree (track));
    }
}
