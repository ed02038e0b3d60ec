/*
 * Keeps the room's live track list in step with the session reports and carries restored
 * measurements over to the tracks they belong to. syncWithSession adds, updates and drops tracks
 * keyed by lomId, then matchPendingSnapshots moves waiting snapshots onto unmeasured tracks in
 * three passes of falling strictness. storeMeasurement writes fresh results onto a live track.
 * toValueTree and restoreFromValueTree save and reload measured tracks and waiting snapshots
 * through makeTrackTree and readTrackTree. Every change is announced through fire, tracks-changed
 * before measurements-changed.
 */
#include "core/RoomTrackModel.h"

#include "core/StateValue.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace
{
    // Pans the script reports are floats that jitter in the last bits between messages.
    constexpr float panTolerance = 1.0e-6f;

    // Only pan has a tolerance; the other fields compare exactly. So a pan that moved by 1e-6 or
    // less counts as unchanged and causes no update.
    bool differs (const RoomTrack& track, const SessionTrackInfo& info)
    {
        return track.index != info.index
            || track.name != info.name
            || track.colour != info.colour
            || std::abs (track.pan - info.pan) > panTolerance
            || track.mute != info.mute
            || track.solo != info.solo;
    }

    // Copies exactly the fields that differs compares, so after a copy differs returns false for
    // the same info.
    void copySessionFields (RoomTrack& track, const SessionTrackInfo& info)
    {
        track.index = info.index;
        track.name = info.name;
        track.colour = info.colour;
        track.pan = info.pan;
        track.mute = info.mute;
        track.solo = info.solo;
    }

    template <typename Container, typename Predicate>
    int countIf (const Container& items, Predicate&& predicate)
    {
        return (int) std::count_if (items.begin(), items.end(), std::forward<Predicate> (predicate));
    }
}

//==============================================================================
TrackMeasurement RoomTrack::getMeasurement() const
{
    return { level, centroid, low, high, stereo, corr, balance };
}

void RoomTrack::setMeasurement (const TrackMeasurement& m, juce::int64 at)
{
    measured = true;
    level = m.level;
    centroid = m.centroid;
    low = m.low;
    high = m.high;
    stereo = m.stereo;
    corr = m.corr;
    balance = m.balance;
    measuredAt = at;
}

//==============================================================================
void RoomTrackModel::syncWithSession (const std::vector<SessionTrackInfo>& incoming)
{
    bool tracksChanged = false;

    // Indexed by id so that a long session list costs linear time, not quadratic.
    std::unordered_map<juce::int64, size_t> positionById;
    // Room is reserved for both lists because new tracks enter the map as they are appended below.
    positionById.reserve (tracks.size() + incoming.size());

    for (size_t i = 0; i < tracks.size(); ++i)
        positionById.emplace (tracks[i].lomId, i);

    std::unordered_set<juce::int64> incomingIds;
    incomingIds.reserve (incoming.size());

    for (const auto& info : incoming)
    {
        incomingIds.insert (info.lomId);
        const auto found = positionById.find (info.lomId);

        if (found == positionById.end())
        {
            RoomTrack track;
            track.lomId = info.lomId;
            copySessionFields (track, info);
            // New tracks enter the map so that a second entry with the same lomId later in the
            // incoming list updates this track instead of appending a duplicate.
            positionById.emplace (info.lomId, tracks.size());
            tracks.push_back (std::move (track));
            tracksChanged = true;
        }
        else if (auto& track = tracks[found->second]; differs (track, info))
        {
            copySessionFields (track, info);
            tracksChanged = true;
        }
    }

    const auto isGone = [&incomingIds] (const RoomTrack& t) { return incomingIds.count (t.lomId) == 0; };
    // This is computed before remove_if, which leaves the removed elements unspecified. Losing a
    // measured track changes what must be saved, so measurements-changed fires even when no
    // snapshot moved.
    const auto removedMeasured = std::any_of (tracks.begin(), tracks.end(),
                                              [&isGone] (const RoomTrack& t) { return t.measured && isGone (t); });
    // remove_if keeps the surviving tracks in their order of first appearance.
    const auto firstGone = std::remove_if (tracks.begin(), tracks.end(), isGone);

    if (firstGone != tracks.end())
    {
        tracks.erase (firstGone, tracks.end());
        tracksChanged = true;
    }

    // Matching runs after tracks were added and removed, so a track that arrived in this same
    // report can take its snapshot at once.
    const auto moved = matchPendingSnapshots();

    if (tracksChanged || moved)
        fire (onTracksChanged);

    if (moved || removedMeasured)
        fire (onMeasurementsChanged);
}

bool RoomTrackModel::matchPendingSnapshots()
{
    if (pendingSnapshots.empty())
        return false;

    // Every pass runs over all tracks before the next starts, so a match by id always wins over
    // one by name and index, which wins over one by unique name.
    bool moved = false;

    // moved stands on the right of the ||, so every pass runs even after an earlier pass moved
    // something.
    for (auto pass : { MatchPass::byId, MatchPass::byNameAndIndex, MatchPass::byUniqueName })
        moved = runMatchPass (pass) || moved;

    return moved;
}

bool RoomTrackModel::runMatchPass (MatchPass pass)
{
    bool moved = false;

    for (auto& track : tracks)
    {
        // A track that already has a measurement, whether measured live or matched in an earlier
        // pass, never takes a snapshot.
        if (track.measured)
            continue;

        const auto found = findSnapshotFor (track, pass);

        if (found < 0)
            continue;

        // The snapshot is erased only after setMeasurement has copied from it, since the reference
        // dies with the erase; each snapshot lands on at most one track.
        const auto& snapshot = pendingSnapshots[(size_t) found];
        track.setMeasurement (snapshot.measurement, snapshot.at);
        pendingSnapshots.erase (pendingSnapshots.begin() + found);
        moved = true;
    }

    return moved;
}

int RoomTrackModel::findSnapshotFor (const RoomTrack& track, MatchPass pass) const
{
    // The name passes never match an empty name, so an unnamed track can take a snapshot only by
    // id.
    if (pass != MatchPass::byId && track.name.isEmpty())
        return -1;

    if (pass == MatchPass::byUniqueName)
    {
        // Counted over the lists as they stand now, after the moves made earlier in this call.
        const auto hasName = [&track] (const auto& item) { return item.name == track.name; };

        // Two live tracks named "Bass", or two snapshots named "Bass", make the name ambiguous,
        // and neither gets a snapshot by name alone.
        if (countIf (tracks, hasName) != 1 || countIf (pendingSnapshots, hasName) != 1)
            return -1;
    }

    for (size_t i = 0; i < pendingSnapshots.size(); ++i)
    {
        const auto& s = pendingSnapshots[i];

        // A snapshot with lomId 0 never matches by id. When several snapshots match, the first in
        // read order wins.
        const auto matches = pass == MatchPass::byId           ? (s.lomId != 0 && s.lomId == track.lomId)
                           : pass == MatchPass::byNameAndIndex ? (s.name == track.name && s.index == track.index)
                                                               : s.name == track.name;
        if (matches)
            return (int) i;
    }

    return -1;
}

void RoomTrackModel::storeMeasurement (juce::int64 lomId, const TrackMeasurement& measurement)
{
    auto* track = findTrack (lomId);

    if (track == nullptr)
        return;

    // The wall clock supplies the stamp, so measuredAt is in ms since 1970, like the saved "at"
    // values. Both callbacks fire because both the drawing and the saved state change.
    track->setMeasurement (measurement, juce::Time::currentTimeMillis());

    fire (onTracksChanged);
    fire (onMeasurementsChanged);
}

RoomTrack* RoomTrackModel::findTrack (juce::int64 lomId)
{
    const auto found = std::find_if (tracks.begin(), tracks.end(), [lomId] (const RoomTrack& t) { return t.lomId == lomId; });
    return found != tracks.end() ? &*found : nullptr;
}

const RoomTrack* RoomTrackModel::findTrack (juce::int64 lomId) const
{
    // The const overload reuses the non-const search; nothing is written through the cast.
    return const_cast<RoomTrackModel*> (this)->findTrack (lomId);
}

//==============================================================================
juce::ValueTree RoomTrackModel::toValueTree() const
{
    juce::ValueTree room ("ROOM");
    room.setProperty ("version", 1, nullptr);

    // Live tracks first: a track measured in this session then wins pass 0 on the next load over
    // an older snapshot with the same id.
    for (const auto& t : tracks)
        if (t.measured)
            room.appendChild (makeTrackTree (t.lomId, t.index, t.name, t.getMeasurement(), t.measuredAt), nullptr);

    // Snapshots still waiting are written back too, so a measurement whose track is absent in this
    // session survives another save.
    for (const auto& s : pendingSnapshots)
        room.appendChild (makeTrackTree (s.lomId, s.index, s.name, s.measurement, s.at), nullptr);

    return room;
}

void RoomTrackModel::restoreFromValueTree (const juce::ValueTree& room)
{
    if (! room.isValid() || ! room.hasType ("ROOM"))
        return;

    // Clearing first drops snapshots from an earlier restore that never found their tracks.
    pendingSnapshots.clear();

    for (const auto& child : room)
        if (child.hasType ("TRACK"))
            pendingSnapshots.push_back (readTrackTree (child));

    // onTracksChanged fires only when a snapshot landed on a live track. onMeasurementsChanged
    // fires always, since the pending list itself was replaced.
    if (matchPendingSnapshots())
        fire (onTracksChanged);

    fire (onMeasurementsChanged);
}

//==============================================================================
juce::ValueTree RoomTrackModel::makeTrackTree (juce::int64 lomId, int index, const juce::String& name,
                                               const TrackMeasurement& m, juce::int64 at)
{
    // The two 64-bit values go in as decimal text: a var's int64 would survive too, but text is
    // what saved projects have always held.
    juce::ValueTree track ("TRACK");
    track.setProperty ("lomId", juce::String (lomId), nullptr);
    track.setProperty ("index", index, nullptr);
    track.setProperty ("name", name, nullptr);
    track.setProperty ("level", (double) m.level, nullptr);
    track.setProperty ("centroid", (double) m.centroid, nullptr);
    track.setProperty ("low", (double) m.low, nullptr);
    track.setProperty ("high", (double) m.high, nullptr);
    track.setProperty ("stereo", m.stereo, nullptr);
    track.setProperty ("corr", (double) m.corr, nullptr);
    track.setProperty ("balance", (double) m.balance, nullptr);
    track.setProperty ("at", juce::String (at), nullptr);
    return track;
}

TrackSnapshot RoomTrackModel::readTrackTree (const juce::ValueTree& track)
{
    TrackSnapshot s;
    auto& m = s.measurement;

    // The field's current value is the fallback. For example, a saved "level" that is not a finite
    // number leaves level at its initial -100.
    const auto readFloat = [&track] (const char* key, float& field)
    {
        field = StateValue::toFiniteFloat (track[key]).value_or (field);
    };

    s.lomId = StateValue::parseInt64 (StateValue::toText (track["lomId"]));
    s.index = StateValue::toInt (track["index"]).value_or (s.index);
    s.name = StateValue::toText (track["name"]);
    readFloat ("level", m.level);
    readFloat ("centroid", m.centroid);
    readFloat ("low", m.low);
    readFloat ("high", m.high);
    m.stereo = StateValue::toBool (track["stereo"]).value_or (m.stereo);
    readFloat ("corr", m.corr);
    readFloat ("balance", m.balance);
    s.at = StateValue::parseInt64 (StateValue::toText (track["at"]));
    return s;
}

void RoomTrackModel::fire (const std::function<void()>& callback)
{
    // Calling an empty std::function throws bad_function_call, so unset callbacks are skipped.
    if (callback)
        callback();
}
