#include "core/TembraAudioProcessor.h"
#include "core/ValueTreeReader.h"
#include "tests/support/RealtimeSafetyProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>

namespace
{
    juce::MemoryBlock save (TembraAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void load (TembraAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    // JUCE's own reader: these bytes come from the code under test, not from a hostile source.
    juce::ValueTree parse (const juce::MemoryBlock& block)
    {
        return juce::ValueTree::readFromData (block.getData(), block.getSize());
    }

    /** Runs the message loop until everything posted before this call has run. The tests run on the
        message thread (see TestMain.cpp). */
    void runPostedMessages()
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });

        while (! *done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    SessionTrackInfo session (juce::int64 id, int index, const char* name)
    {
        SessionTrackInfo info;
        info.lomId = id;
        info.index = index;
        info.name = name;
        return info;
    }

    TrackMeasurement measurement (float level)
    {
        return { level, 1200.0f, 80.0f, 6000.0f, true, 0.4f, -0.2f };
    }

    juce::ValueTree roomTree (std::initializer_list<TrackSnapshot> snapshots)
    {
        juce::ValueTree room ("ROOM");
        room.setProperty ("version", 1, nullptr);

        for (const auto& s : snapshots)
            room.appendChild (RoomTrackModel::makeTrackTree (s.lomId, s.index, s.name, s.measurement, s.at), nullptr);

        return room;
    }

    juce::ValueTree stateTree (const juce::ValueTree& settings, const juce::ValueTree& room)
    {
        juce::ValueTree state ("TEMBRA");
        state.setProperty ("version", 1, nullptr);

        if (settings.isValid())
            state.appendChild (settings, nullptr);

        if (room.isValid())
            state.appendChild (room, nullptr);

        return state;
    }

    void setNonDefaultSettings (TembraAudioProcessor& p)
    {
        auto& s = p.spectrumAnalyser;
        s.setRequestedOrder (10);
        s.speed = 2;
        s.smoothing = 0.5f;
        s.slope = 3.0f;
        s.minDb = -72.5f;
        s.maxDb = -6.0f;  // not saved; loading a "minDb" sets it to 0
        s.peakHold = false;
        s.refGenre = 3;
        p.scopeCapture.triggerEnabled = false;
        p.scopeCapture.setTriggerLevel (-0.25f);
        p.scopeCapture.splitChannels = true;  // not saved
    }

    /** A processor holding non-default settings, one measured live track and two pending snapshots. */
    void prepareRichState (TembraAudioProcessor& p)
    {
        setNonDefaultSettings (p);
        p.roomModel.syncWithSession ({ session (11, 0, "Kick"), session (12, 1, "Bass") });
        p.roomModel.storeMeasurement (12, measurement (-14.0f));
        p.roomModel.restoreFromValueTree (roomTree ({ { 90, 4, juce::String::fromUTF8 ("Vox \xe2\x80\x94 lead"), measurement (-9.0f), 1700000000001 },
                                                      { 91, 5, "Pad", measurement (-30.0f), 1700000000002 } }));
    }

    struct SettingsSnapshot
    {
        int fftOrder, speed, refGenre;
        float smoothing, slope, minDb, maxDb, triggerLevel;
        bool peakHold, trigger;

        explicit SettingsSnapshot (const TembraAudioProcessor& p)
        {
            const auto& s = p.spectrumAnalyser;
            fftOrder = s.requestedOrder;
            speed = s.speed;
            refGenre = s.refGenre;
            smoothing = s.smoothing;
            slope = s.slope;
            minDb = s.minDb;
            maxDb = s.maxDb;
            peakHold = s.peakHold;
            trigger = p.scopeCapture.triggerEnabled;
            triggerLevel = p.scopeCapture.triggerLevel;
        }

        bool operator== (const SettingsSnapshot& o) const
        {
            return fftOrder == o.fftOrder && speed == o.speed && refGenre == o.refGenre && peakHold == o.peakHold
                && juce::exactlyEqual (smoothing, o.smoothing) && juce::exactlyEqual (slope, o.slope)
                && juce::exactlyEqual (minDb, o.minDb) && juce::exactlyEqual (maxDb, o.maxDb)
                && trigger == o.trigger && juce::exactlyEqual (triggerLevel, o.triggerLevel);
        }
    };
}

//==============================================================================
// Tags, property names, value types and order, exactly.
TEST (SavedState, NewInstanceSavesTheExactTree)
{
    TembraAudioProcessor processor;
    const auto state = parse (save (processor));

    EXPECT_EQ (state.getType().toString(), "TEMBRA");
    ASSERT_EQ (state.getNumProperties(), 1);
    EXPECT_EQ (state.getPropertyName (0).toString(), "version");
    EXPECT_TRUE (state["version"].isInt());
    EXPECT_EQ ((int) state["version"], 1);

    ASSERT_EQ (state.getNumChildren(), 2);
    const auto settings = state.getChild (0);
    const auto room = state.getChild (1);
    EXPECT_EQ (settings.getType().toString(), "SETTINGS");
    EXPECT_EQ (room.getType().toString(), "ROOM");

    enum class Type { integer, real, boolean };
    struct Expected { const char* name; Type type; double value; };

    const Expected expected[] {
        { "fftOrder", Type::integer, 12 },
        { "speed", Type::integer, 1 },
        { "smoothing", Type::real, (double) (1.0f / 6.0f) },  // the float setting, widened
        { "slope", Type::real, 4.5 },
        { "minDb", Type::real, -90 },
        { "peakHold", Type::boolean, 1 },
        { "refGenre", Type::integer, -1 },
        { "trigger", Type::boolean, 1 },
        { "triggerLevel", Type::real, 0 },
    };

    EXPECT_EQ (settings.getNumChildren(), 0);
    ASSERT_EQ (settings.getNumProperties(), (int) std::size (expected));

    for (int i = 0; i < settings.getNumProperties(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        EXPECT_EQ (settings.getPropertyName (i).toString(), e.name);

        const auto& value = settings[e.name];
        EXPECT_TRUE (e.type == Type::integer ? value.isInt() : e.type == Type::real ? value.isDouble() : value.isBool());
        EXPECT_EQ ((double) value, e.value);
    }

    ASSERT_EQ (room.getNumProperties(), 1);
    EXPECT_EQ (room.getPropertyName (0).toString(), "version");
    EXPECT_TRUE (room["version"].isInt());
    EXPECT_EQ ((int) room["version"], 1);
    EXPECT_EQ (room.getNumChildren(), 0);
}

TEST (SavedState, SaveReplacesWhatTheBlockHeld)
{
    TembraAudioProcessor processor;
    const auto fresh = save (processor);

    juce::MemoryBlock used (fresh.getSize() * 3, false);
    used.fillWith (0xee);
    processor.getStateInformation (used);
    EXPECT_EQ (used, fresh);
}

//==============================================================================
// One property at a time, loaded into an instance that holds other values: what is stored.
TEST (SavedState, LoadConvertsAndClampsEachSetting)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* property;
        juce::var value;
        std::function<void (SettingsSnapshot&)> expectedChange;  // on the snapshot taken before the load
    };

    const auto order = [] (int v) { return [v] (SettingsSnapshot& s) { s.fftOrder = v; }; };
    const auto speed = [] (int v) { return [v] (SettingsSnapshot& s) { s.speed = v; }; };
    const auto smoothing = [] (float v) { return [v] (SettingsSnapshot& s) { s.smoothing = v; }; };
    const auto minDb = [] (float v) { return [v] (SettingsSnapshot& s) { s.minDb = v; s.maxDb = 0.0f; }; };
    const auto triggerLevel = [] (float v) { return [v] (SettingsSnapshot& s) { s.triggerLevel = v; }; };
    const auto unchanged = [] (SettingsSnapshot&) {};

    const Case cases[] {
        { "fftOrder", 9, order (10) },
        { "fftOrder", 13, order (12) },
        { "fftOrder", 11, order (11) },
        { "fftOrder", "12", order (12) },
        { "fftOrder", 11.7, order (11) },
        { "fftOrder", 1.0e300, order (12) },
        { "fftOrder", (juce::int64) 1 << 40, order (12) },
        { "fftOrder", nan, unchanged },
        { "fftOrder", juce::var(), unchanged },
        { "speed", -1, speed (0) },
        { "speed", 5, speed (2) },
        { "speed", 0, speed (0) },
        { "speed", "-2147483648", speed (0) },
        { "smoothing", -0.5, smoothing (0.0f) },
        { "smoothing", 0.0, smoothing (0.0f) },
        { "smoothing", 1.0 / 3.0, smoothing ((float) (1.0 / 3.0)) },
        { "smoothing", nan, smoothing (0.0f) },  // not a number: off, not left as it was
        { "smoothing", -inf, smoothing (0.0f) },
        { "smoothing", -1.0e39, smoothing (0.0f) },
        { "smoothing", "-1", smoothing (0.0f) },
        { "smoothing", inf, unchanged },  // no float to store
        { "smoothing", 1.0e39, unchanged },
        { "smoothing", juce::Array<juce::var> { 1.0 }, unchanged },
        { "slope", -100.0, [] (SettingsSnapshot& s) { s.slope = -100.0f; } },
        { "slope", 1.0e39, unchanged },  // beyond float: would become infinite
        { "slope", -inf, unchanged },
        { "minDb", -200.0, minDb (-200.0f) },
        { "minDb", 12, minDb (12.0f) },
        { "minDb", nan, unchanged },  // and the display top stays too
        { "peakHold", true, [] (SettingsSnapshot& s) { s.peakHold = true; } },
        { "peakHold", 0, [] (SettingsSnapshot& s) { s.peakHold = false; } },
        { "peakHold", nan, unchanged },
        { "refGenre", 17, [] (SettingsSnapshot& s) { s.refGenre = 17; } },
        { "refGenre", -5, [] (SettingsSnapshot& s) { s.refGenre = -5; } },
        { "refGenre", juce::Array<juce::var> { 1 }, unchanged },
        { "trigger", true, [] (SettingsSnapshot& s) { s.trigger = true; } },
        { "trigger", "nope", unchanged },
        { "triggerLevel", 3, triggerLevel (1.0f) },
        { "triggerLevel", -3.0, triggerLevel (-1.0f) },
        { "triggerLevel", 0.5, triggerLevel (0.5f) },
        { "triggerLevel", nan, unchanged },
        { "triggerLevel", -inf, unchanged },
        { "unknown", 1, unchanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.property) + " = " + c.value.toString());
        TembraAudioProcessor processor;
        setNonDefaultSettings (processor);
        processor.spectrumAnalyser.peakHold = ! juce::exactlyEqual ((double) c.value, 1.0);  // so that a bool load shows

        SettingsSnapshot expected (processor);
        c.expectedChange (expected);

        juce::ValueTree settings ("SETTINGS");
        settings.setProperty (c.property, c.value, nullptr);
        load (processor, toBytes (stateTree (settings, {})));

        EXPECT_TRUE (SettingsSnapshot (processor) == expected);
    }
}

// Settings away from their defaults and measurements, live and pending: the second save repeats the
// first byte for byte, and so does a third instance.
TEST (SavedState, RoundTripIsByteIdentical)
{
    TembraAudioProcessor first;
    prepareRichState (first);
    const auto saved = save (first);

    const auto room = parse (saved).getChildWithName ("ROOM");
    ASSERT_EQ (room.getNumChildren(), 3);
    EXPECT_EQ (room.getChild (0)["lomId"].toString(), "12");  // the live measurement first
    EXPECT_EQ (room.getChild (1)["lomId"].toString(), "90");
    EXPECT_EQ (room.getChild (2)["lomId"].toString(), "91");

    TembraAudioProcessor second;
    load (second, saved);
    EXPECT_EQ (save (second), saved);
    SettingsSnapshot expected (first);
    expected.maxDb = 0.0f;  // not saved: loading "minDb" resets it
    EXPECT_TRUE (SettingsSnapshot (second) == expected);
    EXPECT_EQ (second.roomModel.pendingSnapshots.size(), 3u);

    TembraAudioProcessor third;
    load (third, save (second));
    EXPECT_EQ (save (third), saved);
}

TEST (SavedState, AStoredMeasurementReachesTheNextSave)
{
    TembraAudioProcessor processor;
    processor.roomModel.syncWithSession ({ session (5, 0, "Snare") });
    EXPECT_EQ (parse (save (processor)).getChildWithName ("ROOM").getNumChildren(), 0);

    processor.roomModel.storeMeasurement (5, measurement (-11.0f));
    const auto track = parse (save (processor)).getChildWithName ("ROOM").getChild (0);
    EXPECT_EQ (track["name"].toString(), "Snare");
    EXPECT_DOUBLE_EQ ((double) track["level"], -11.0);
}

TEST (SavedState, RestoredMeasurementsMoveOntoLiveTracksAndAreSavedFromThere)
{
    TembraAudioProcessor processor;
    processor.roomModel.syncWithSession ({ session (7, 0, "Keys"), session (8, 1, "Lead") });

    load (processor, toBytes (stateTree ({}, roomTree ({ { 99, 0, "Old", measurement (-1.0f), 1 },
                                                         { 8, 1, "Lead", measurement (-2.0f), 2 } }))));

    EXPECT_TRUE (processor.roomModel.findTrack (8)->measured);
    const auto room = parse (save (processor)).getChildWithName ("ROOM");
    ASSERT_EQ (room.getNumChildren(), 2);
    EXPECT_EQ (room.getChild (0)["lomId"].toString(), "8");   // now a live track: first
    EXPECT_EQ (room.getChild (1)["lomId"].toString(), "99");  // still pending
}

TEST (SavedState, MissingChildrenAndForeignStates)
{
    TembraAudioProcessor processor;
    prepareRichState (processor);
    const auto before = save (processor);
    const SettingsSnapshot settingsBefore (processor);

    // Changes nothing at all.
    juce::ValueTree foreign ("OTHER");
    foreign.appendChild (juce::ValueTree ("SETTINGS").setProperty ("speed", 0, nullptr), nullptr);
    foreign.appendChild (roomTree ({}), nullptr);

    for (const auto& bytes : { juce::MemoryBlock(), toBytes (foreign), toBytes (stateTree ({}, {})) })
    {
        load (processor, bytes);
        EXPECT_EQ (save (processor), before);
    }

    processor.setStateInformation (before.getData(), -5);  // a negative size counts as 0
    processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (save (processor), before);

    // Settings without a room: the settings load, the room stays.
    load (processor, toBytes (stateTree (juce::ValueTree ("SETTINGS").setProperty ("speed", 0, nullptr), {})));
    EXPECT_EQ (processor.spectrumAnalyser.speed, 0);
    EXPECT_EQ (parse (save (processor)).getChildWithName ("ROOM").getNumChildren(), 3);
    EXPECT_EQ (processor.roomModel.pendingSnapshots.size(), 2u);

    // A room without settings: the room loads, the settings stay.
    processor.spectrumAnalyser.speed = 2;
    load (processor, toBytes (stateTree ({}, roomTree ({ { 1, 0, "Only", measurement (-5.0f), 3 } }))));
    EXPECT_TRUE (SettingsSnapshot (processor) == settingsBefore);
    EXPECT_EQ (processor.roomModel.pendingSnapshots.size(), 1u);
    EXPECT_TRUE (processor.roomModel.findTrack (12)->measured);  // a live measurement is never dropped by a load
}

TEST (SavedState, ARestoredFftOrderHoldsOnlyUntilTheNextPrepare)
{
    TembraAudioProcessor processor;
    load (processor, toBytes (stateTree (juce::ValueTree ("SETTINGS").setProperty ("fftOrder", 10, nullptr), {})));
    EXPECT_EQ ((int) parse (save (processor)).getChildWithName ("SETTINGS")["fftOrder"], 10);

    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.spectrumAnalyser.requestedOrder, 12);
    EXPECT_EQ ((int) parse (save (processor)).getChildWithName ("SETTINGS")["fftOrder"], 12);
}

//==============================================================================
// A host thread restores and at once saves: the save holds the restored room although the model, which
// only the message thread touches, has not seen it yet.
TEST (SavedState, RestoreOffTheMessageThreadReachesTheModelOnTheMessageThread)
{
    TembraAudioProcessor source;
    prepareRichState (source);
    const auto saved = save (source);

    TembraAudioProcessor processor;
    processor.roomModel.syncWithSession ({ session (90, 4, "Vox") });

    std::thread::id callbackThread;
    processor.roomModel.onTracksChanged = [&callbackThread] { callbackThread = std::this_thread::get_id(); };

    juce::MemoryBlock savedOnHostThread;
    std::thread host ([&]
    {
        load (processor, saved);
        processor.getStateInformation (savedOnHostThread);
    });
    host.join();

    EXPECT_EQ (savedOnHostThread, saved);
    EXPECT_TRUE (processor.roomModel.pendingSnapshots.empty());
    EXPECT_FALSE (processor.roomModel.findTrack (90)->measured);

    runPostedMessages();

    EXPECT_EQ (callbackThread, std::this_thread::get_id());
    EXPECT_TRUE (processor.roomModel.findTrack (90)->measured);
    EXPECT_EQ (processor.roomModel.pendingSnapshots.size(), 2u);
    EXPECT_EQ (parse (save (processor)).getChildWithName ("ROOM").getNumChildren(), 3);
}

// A host thread loads and saves states over and over while the message thread runs the restores and
// re-caches the room (the sanitizer builds look for races between the two threads). Each save holds
// the settings just loaded and one whole room: the one just loaded, or an earlier one whose restore
// the message thread ran in between and which the next restore replaces again.
TEST (SavedState, ConcurrentRestoresAndSaves)
{
    std::vector<juce::MemoryBlock> states, settingsParts, roomParts;

    for (int i = 0; i < 4; ++i)
    {
        TembraAudioProcessor p;
        p.spectrumAnalyser.refGenre = i;
        p.roomModel.restoreFromValueTree (roomTree ({ { 100 + i, i, "T" + juce::String (i), measurement ((float) -i), i } }));
        states.push_back (save (p));
        settingsParts.push_back (toBytes (parse (states.back()).getChildWithName ("SETTINGS")));
        roomParts.push_back (toBytes (parse (states.back()).getChildWithName ("ROOM")));
    }

    TembraAudioProcessor processor;
    processor.roomModel.syncWithSession ({ session (1, 0, "Other") });
    std::atomic<bool> finished { false };
    std::vector<juce::MemoryBlock> results;

    std::thread host ([&]
    {
        for (int round = 0; round < 200; ++round)
        {
            load (processor, states[(size_t) round % states.size()]);
            results.push_back (save (processor));
        }

        finished = true;
    });

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    host.join();
    runPostedMessages();

    for (size_t round = 0; round < results.size(); ++round)
    {
        const auto state = parse (results[round]);
        ASSERT_EQ (toBytes (state.getChildWithName ("SETTINGS")), settingsParts[round % states.size()]) << "round " << round;
        const auto room = toBytes (state.getChildWithName ("ROOM"));
        ASSERT_NE (std::find (roomParts.begin(), roomParts.end(), room), roomParts.end()) << "round " << round;
    }

    EXPECT_EQ (save (processor), states.back());
}

// The processor goes before its posted restore runs: the closure must not touch it. This test
// checks nothing itself; only the AddressSanitizer pass can tell, stopping at a closure that
// reads the freed processor.
TEST (SavedState, DestroyedBeforeThePostedRestoreRuns)
{
    TembraAudioProcessor source;
    prepareRichState (source);
    const auto saved = save (source);

    for (int i = 0; i < 10; ++i)
    {
        auto processor = std::make_unique<TembraAudioProcessor>();
        std::thread host ([&] { load (*processor, saved); });
        host.join();
        processor.reset();
    }

    runPostedMessages();
}

//==============================================================================
namespace
{
    /** Loads bytes into a processor that holds the rich state and checks what a hostile load may leave:
        either nothing of the state could be used and nothing changed, or it was applied and every setting
        is within its limits and finite. No load may allocate much (JUCE's reader could ask for
        gigabytes). */
    class HostileLoadChecker
    {
    public:
        HostileLoadChecker()
        {
            prepareRichState (processor);
            base = save (processor);
        }

        const juce::MemoryBlock& baseState() const { return base; }

        void check (const void* data, size_t size, const juce::String& what)
        {
            load (processor, base);
            const auto before = save (processor);
            const auto roomBefore = processor.roomModel.toValueTree();

            size_t largest = 0;
            {
                RealtimeSafetyProbe probe;
                processor.setStateInformation (data, (int) size);
                largest = probe.counts().largestAllocation;
            }

            ASSERT_LT (largest, (size_t) 1 << 20) << what;

            // Refused, or a root without settings and room (random bytes that end before anything
            // that looks like a setting): either way nothing may change.
            const auto read = ValueTreeReader::read (data, size);
            const auto refused = ! read.hasType ("TEMBRA")
                              || ! (read.getChildWithName ("SETTINGS").isValid() || read.getChildWithName ("ROOM").isValid());

            if (refused)
            {
                ASSERT_EQ (save (processor), before) << what;
                ASSERT_TRUE (processor.roomModel.toValueTree().isEquivalentTo (roomBefore)) << what;
                ++refusals;
                return;
            }

            const auto& s = processor.spectrumAnalyser;
            ASSERT_TRUE (s.requestedOrder >= 10 && s.requestedOrder <= 12) << what;
            ASSERT_TRUE (s.speed >= 0 && s.speed <= 2) << what;
            ASSERT_TRUE (s.smoothing >= 0.0f && std::isfinite (s.smoothing.load())) << what;
            ASSERT_TRUE (std::isfinite (s.slope.load()) && std::isfinite (s.minDb.load())) << what;

            for (const auto& t : processor.roomModel.pendingSnapshots)
                ASSERT_TRUE (std::isfinite (t.measurement.level) && std::isfinite (t.measurement.corr)
                             && std::isfinite (t.measurement.low) && std::isfinite (t.measurement.high)) << what;

            ++acceptances;
        }

        int refusals = 0, acceptances = 0;

    private:
        TembraAudioProcessor processor;
        juce::MemoryBlock base;
    };
}

// A project file cut short: the cuts seen in damaged files, and cuts at the borders of what the state
// holds. Each keeps every setting and measurement that stands whole before the cut.
TEST (SavedState, ACutStateKeepsWhatItHolds)
{
    TembraAudioProcessor source;
    prepareRichState (source);
    const auto state = save (source);
    const auto whole = parse (state);
    const auto settings = whole.getChildWithName ("SETTINGS").createCopy();
    ASSERT_EQ (whole.getChildWithName ("ROOM").getNumChildren(), 3);

    const auto withoutLastTime = [&whole]
    {
        auto copy = whole.createCopy();
        copy.getChildWithName ("ROOM").getChild (2).setProperty ("at", "0", nullptr);  // the default
        return toBytes (copy);
    }();

    auto firstTrackOnly = whole.getChildWithName ("ROOM").createCopy();
    firstTrackOnly.removeChild (2, nullptr);
    firstTrackOnly.removeChild (1, nullptr);

    // The state without its room, or with one track, is the saved state up to where it stops.
    const auto settingsOnly = toBytes (stateTree (settings, {})).getSize();
    const auto oneTrack = toBytes (stateTree (settings, firstTrackOnly)).getSize();

    const struct
    {
        const char* what;
        size_t cut;
        juce::MemoryBlock expectedSave;
    } cases[] {
        { "the last byte", 1, state },
        { "5 bytes, into the last track's time", 5, withoutLastTime },
        { "20 bytes, into that property's name", 20, withoutLastTime },
        { "the whole room", state.getSize() - settingsOnly, toBytes (stateTree (settings, roomTree ({}))) },
        { "all tracks but the first", state.getSize() - oneTrack, toBytes (stateTree (settings, firstTrackOnly)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TembraAudioProcessor processor;
        processor.setStateInformation (state.getData(), (int) (state.getSize() - c.cut));
        EXPECT_EQ (save (processor), c.expectedSave) << parse (save (processor)).toXmlString();
    }
}

// Every cut of a state with settings away from their defaults and three measurements, loaded into a
// new instance: the settings load in their order, those before the cut from the state and the others
// as they were; the tracks before the cut come back as saved, and the one the cut goes through keeps
// what it holds and takes the defaults for the rest. A longer piece never keeps less.
TEST (SavedState, EveryCutKeepsTheSettingsAndTracksBeforeIt)
{
    TembraAudioProcessor source;
    prepareRichState (source);
    const auto state = save (source);
    const auto sourceSettings = parse (state).getChildWithName ("SETTINGS");
    const auto sourceRoom = parse (state).getChildWithName ("ROOM");

    TembraAudioProcessor fresh;
    const auto defaults = parse (save (fresh)).getChildWithName ("SETTINGS");

    juce::ValueTree trackDefaults ("TRACK");
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, juce::var>> {
             { "lomId", "0" }, { "index", -1 }, { "name", "" }, { "level", -100.0 }, { "centroid", 0.0 }, { "low", 0.0 },
             { "high", 0.0 }, { "stereo", false }, { "corr", 1.0 }, { "balance", 0.0 }, { "at", "0" } })
        trackDefaults.setProperty (name, value, nullptr);

    int settingsKept = 0, tracksKept = 0;

    // Up to the state without its last byte, which still holds everything.
    for (size_t length = 0; length < state.getSize(); ++length)
    {
        SCOPED_TRACE ("first " + std::to_string (length) + " bytes");

        // A copy of exactly that length, so that a read past its end shows under AddressSanitizer.
        juce::HeapBlock<char> prefix (std::max<size_t> (length, 1));
        std::memcpy (prefix.get(), state.getData(), length);

        TembraAudioProcessor processor;
        processor.setStateInformation (prefix.get(), (int) length);
        const auto saved = parse (save (processor));
        const auto settings = saved.getChildWithName ("SETTINGS");
        const auto room = saved.getChildWithName ("ROOM");

        int kept = 0;
        while (kept < settings.getNumProperties() && settings[settings.getPropertyName (kept)].equalsWithSameType (sourceSettings[settings.getPropertyName (kept)]))
            ++kept;

        for (int i = kept; i < settings.getNumProperties(); ++i)
            ASSERT_TRUE (settings[settings.getPropertyName (i)].equalsWithSameType (defaults[settings.getPropertyName (i)]))
                << settings.getPropertyName (i).toString();

        ASSERT_GE (kept, settingsKept);
        settingsKept = kept;

        ASSERT_LE (room.getNumChildren(), sourceRoom.getNumChildren());
        ASSERT_GE (room.getNumChildren(), tracksKept);
        tracksKept = room.getNumChildren();

        for (int i = 0; i < room.getNumChildren(); ++i)
        {
            const auto track = room.getChild (i);
            const auto sourceTrack = sourceRoom.getChild (i);
            const auto isLast = i == room.getNumChildren() - 1;

            for (int p = 0; p < track.getNumProperties(); ++p)
            {
                const auto name = track.getPropertyName (p);
                ASSERT_TRUE (track[name].equalsWithSameType (sourceTrack[name])
                             || (isLast && track[name].equalsWithSameType (trackDefaults[name])))
                    << "track " << i << ": " << name.toString();
            }
        }
    }

    EXPECT_EQ (settingsKept, sourceSettings.getNumProperties());
    EXPECT_EQ (tracksKept, sourceRoom.getNumChildren());
}

TEST (SavedState, RandomBytesAreRefused)
{
    HostileLoadChecker checker;
    std::mt19937 random (1234);

    for (int i = 0; i < 3000; ++i)
    {
        std::vector<char> bytes ((size_t) std::uniform_int_distribution<int> (0, 600) (random));

        for (auto& b : bytes)
            b = (char) random();

        if (i % 2 == 1)  // get past the root's name, into the counts
            bytes.insert (bytes.begin(), { 'T', 'E', 'M', 'B', 'R', 'A', 0 });

        checker.check (bytes.data(), bytes.size(), "random state " + juce::String (i));
    }

    EXPECT_EQ (checker.acceptances, 0);
}

TEST (SavedState, SeededByteFlipsNeverCorruptTheState)
{
    HostileLoadChecker checker;
    const auto& state = checker.baseState();
    std::mt19937 random (99);
    std::uniform_int_distribution<size_t> pickByte (0, state.getSize() - 1);

    for (int i = 0; i < 6000; ++i)
    {
        std::vector<juce::uint8> bytes (static_cast<const juce::uint8*> (state.getData()),
                                        static_cast<const juce::uint8*> (state.getData()) + state.getSize());

        for (int n = 1 + i % 4; --n >= 0;)
        {
            auto& b = bytes[pickByte (random)];
            b = i % 3 == 0 ? (juce::uint8) random() : (juce::uint8) (b ^ (1u << (random() % 8)));
        }

        checker.check (bytes.data(), bytes.size(), "flip " + juce::String (i));
    }

    // Both outcomes happen: a flip in a value is a valid state, a flip in a count or name is not.
    EXPECT_GT (checker.refusals, 100);
    EXPECT_GT (checker.acceptances, 100);
}

namespace
{
    /** A tree in the stream form of ValueTree::writeToStream, free to repeat a property name, which
        writeToStream never does. */
    juce::MemoryBlock treeBytes (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties,
                                 std::initializer_list<juce::MemoryBlock> children = {})
    {
        juce::MemoryOutputStream stream;
        stream.writeString (type);
        stream.writeCompressedInt ((int) properties.size());

        for (const auto& [name, value] : properties)
        {
            stream.writeString (name);
            value.writeToStream (stream);
        }

        stream.writeCompressedInt ((int) children.size());

        for (const auto& child : children)
            stream << child;

        return stream.getMemoryBlock();
    }
}

// A property name repeated with empty blocks, which JUCE compares with a memcmp of null pointers (the
// sanitizer builds halt there). The fuzzer's find is another plug-in's state and changes nothing. The
// same repeats in Tembra's own state load as any repeat does, the later value replacing the earlier,
// and what loads saves and loads again to the same bytes.
TEST (SavedState, RepeatedNamesWithEmptyBlocksLoad)
{
    const juce::uint8 found[] { 0x6e, 0x00, 0x01, 0x08, 0x6e, 0x00, 0x01, 0x01, 0x08, 0x6e, 0x00, 0x01, 0x01, 0x08 };
    HostileLoadChecker checker;
    checker.check (found, sizeof (found), "the fuzzer's find");
    EXPECT_EQ (checker.refusals, 1);

    const juce::var empty { juce::MemoryBlock() };
    const auto settings = treeBytes ("SETTINGS", { { "speed", empty }, { "speed", empty }, { "speed", 0 },
                                                   { "smoothing", 0.25 }, { "smoothing", empty },
                                                   { "slope", empty }, { "slope", empty }, { "minDb", -60.0 } });
    const auto track = treeBytes ("TRACK", { { "lomId", "7" }, { "name", empty }, { "name", empty }, { "level", -3.0 } });
    const auto room = treeBytes ("ROOM", { { "version", empty }, { "version", empty } }, { track });
    const auto state = treeBytes ("TEMBRA", { { "version", 1 } }, { settings, room });

    TembraAudioProcessor processor;
    setNonDefaultSettings (processor);
    SettingsSnapshot expected (processor);
    expected.speed = 0;
    expected.minDb = -60.0f;
    expected.maxDb = 0.0f;  // reset by a loaded "minDb"

    load (processor, state);
    EXPECT_TRUE (SettingsSnapshot (processor) == expected);  // an empty block is no setting: smoothing and slope stay
    ASSERT_EQ (processor.roomModel.pendingSnapshots.size(), 1u);
    EXPECT_EQ (processor.roomModel.pendingSnapshots[0].lomId, 7);
    EXPECT_EQ (processor.roomModel.pendingSnapshots[0].measurement.level, -3.0f);

    const auto saved = save (processor);
    TembraAudioProcessor reloaded;
    load (reloaded, saved);
    EXPECT_EQ (save (reloaded), saved);
}
