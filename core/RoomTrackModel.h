#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

/** One finished measurement of a track. */
struct TrackMeasurement
{
    float level = -100.0f;   // power mean of the captured momentary loudness, LUFS
    float centroid = 0.0f;   // spectral centroid, Hz
    float low = 0.0f;        // 10 % energy edge, Hz
    float high = 0.0f;       // 90 % energy edge, Hz
    bool stereo = false;     // balance and corr are valid
    float corr = 1.0f;       // left/right correlation, -1..1
    float balance = 0.0f;    // left/right energy balance, -1 (left)..1 (right)
};

/** One live track of the session, with its measurement once it has one. */
struct RoomTrack
{
    juce::int64 lomId = 0;   // the DAW's live-object id; the track's key in the model
    int index = 0;
    juce::String name;
    int colour = 0;
    float pan = 0.0f;        // -1 (left)..1 (right)
    bool mute = false;
    bool solo = false;

    bool measured = false;
    float level = -100.0f;
    float centroid = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    bool stereo = false;
    float corr = 1.0f;
    float balance = 0.0f;
    juce::int64 measuredAt = 0;  // ms since 1970, UTC

    TrackMeasurement getMeasurement() const;
    void setMeasurement (const TrackMeasurement& m, juce::int64 at);
};

/** One element of the "tracks" array of a "room_state" message. */
struct SessionTrackInfo
{
    juce::int64 lomId = 0;        // "lom_id"
    int index = 0;                // "index"
    juce::String name;            // "name"
    int colour = 0;               // "color"
    float pan = 0.0f;             // "pan"
    float outputMeterLevel = 0.0f;  // "output_meter_level"; not used by the model
    bool mute = false;            // "mute"
    bool solo = false;            // "solo"
};

/** A measurement restored from a saved "TRACK" that has not yet found its live track. */
struct TrackSnapshot
{
    juce::int64 lomId = 0;
    int index = -1;
    juce::String name;
    TrackMeasurement measurement;
    juce::int64 at = 0;  // ms since 1970, UTC
};

//==============================================================================
/** What "The Room" knows about the session: the live tracks the remote script last reported, the
    measurement stored on each, and restored measurements still waiting for their track.

    Message thread only (the processor's constructor serialises the empty model once before anyone
    else can reach it). Callbacks run synchronously inside the operation that fires them,
    tracks-changed always before measurements-changed.
*/
class RoomTrackModel
{
public:
    /** The track list or what the room draws changed. Set by the room view, wrapped by the room
        controls; both clear it when destroyed, since the model outlives the editor. */
    std::function<void()> onTracksChanged;

    /** What the saved state must hold changed. The processor re-caches its room state here. */
    std::function<void()> onMeasurementsChanged;

    std::vector<RoomTrack> tracks;                  // order of first appearance, never sorted
    std::vector<TrackSnapshot> pendingSnapshots;    // in the order read

    //==============================================================================
    /** Adds, updates and removes live tracks to follow the session, then matches pending snapshots. */
    void syncWithSession (const std::vector<SessionTrackInfo>& incoming);

    /** Moves pending snapshots onto unmeasured tracks: by id, then by name and index, then by a
        name that is unique on both sides. True when at least one moved. */
    bool matchPendingSnapshots();

    /** Stores a finished measurement on the live track with that id, stamped with the current time;
        dropped when no live track has the id. */
    void storeMeasurement (juce::int64 lomId, const TrackMeasurement& measurement);

    RoomTrack* findTrack (juce::int64 lomId);
    const RoomTrack* findTrack (juce::int64 lomId) const;

    /** The "ROOM" tree: measured live tracks in track order, then the pending snapshots. */
    juce::ValueTree toValueTree() const;

    /** Replaces the pending snapshots with the "TRACK" children of a "ROOM" tree and matches them;
        any other tree is ignored. Live tracks keep what they have. */
    void restoreFromValueTree (const juce::ValueTree& room);

    //==============================================================================
    /** One saved "TRACK". */
    static juce::ValueTree makeTrackTree (juce::int64 lomId, int index, const juce::String& name,
                                          const TrackMeasurement& measurement, juce::int64 at);

    /** A "TRACK" read back; missing, malformed or non-finite properties keep the snapshot's defaults. */
    static TrackSnapshot readTrackTree (const juce::ValueTree& track);

private:
    enum class MatchPass { byId, byNameAndIndex, byUniqueName };

    bool runMatchPass (MatchPass pass);
    int findSnapshotFor (const RoomTrack& track, MatchPass pass) const;

    static void fire (const std::function<void()>& callback);
};
