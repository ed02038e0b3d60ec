#include "core/RoomTrackModel.h"
#include "editor/WebLinks.h"
#include "room/RoomView.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/PictureProperty.h"
#include "tests/editor/support/ViewHost.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace
{
    // Most sequences run at this size; the editor's 1080 x 436 makes the test take a third longer.
    // Smaller sizes save little more: a check replays the sequence on a fresh scene, and the room's
    // layouts (every announced change lays it out again) cost more than its whole paints. The scene
    // (435 px wide) is narrower than two cards, so cards stand on either side of their nodes, and
    // the list shows six rows of the twelve that the starting session holds.
    constexpr int usualWidth = 640, usualHeight = 400;

    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

    SessionTrackInfo sessionEntry (juce::int64 lomId, const juce::String& name, int colour, float pan)
    {
        SessionTrackInfo info;
        info.lomId = lomId;
        info.index = (int) lomId - 1;
        info.name = name;
        info.colour = colour;
        info.pan = pan;
        return info;
    }

    TrackMeasurement measurementOf (float levelDb, float lowHz, float highHz)
    {
        TrackMeasurement m;
        m.level = levelDb;
        m.low = lowHz;
        m.high = highHz;
        m.centroid = lowHz > 0.0f && highHz > 0.0f ? std::sqrt (lowHz * highHz) : (std::isnan (lowHz) ? notANumber : 0.0f);
        return m;
    }

    /** Two tracks that mask each other, one at each wall, one with a default name, one measured
        silent, and more tracks not yet measured than the list can show. */
    std::vector<SessionTrackInfo> startingSession()
    {
        return { sessionEntry (1, "Keys", 0xff0000, 0.0f), sessionEntry (2, "Guitar", 0x0000ff, 0.05f), sessionEntry (3, "Kick", 0x00ff00, 1.0f),
                 sessionEntry (4, "", 0x808080, -1.0f), sessionEntry (5, "Audio 5", 0xffcc00, 0.4f), sessionEntry (6, "Strings", 0x30c0a0, -0.3f),
                 sessionEntry (7, "Brass", 0xc06030, 0.6f), sessionEntry (8, "Choir", 0x6060ff, 0.0f), sessionEntry (9, "Audio 9", 0x40a0ff, 0.0f),
                 sessionEntry (10, "Perc", 0xa0ff40, 0.2f), sessionEntry (11, "FX Return", 0xff40a0, 0.0f), sessionEntry (12, "Organ", 0xa06020, -0.6f) };
    }

    /** What a capture of a silent track stores: nothing counted, no band, no stereo reading. */
    TrackMeasurement quiet (float levelDb)
    {
        return measurementOf (levelDb, 0.0f, 0.0f);
    }

    TrackMeasurement silence() { return quiet (-100.0f); }

    /** The model as a saved state restores it, with nobody to tell yet: building a scene lays out no room. */
    RoomTrackModel modelOf (const std::vector<SessionTrackInfo>& session, juce::int64 nowMs)
    {
        RoomTrackModel model;
        model.syncWithSession (session);
        const TrackMeasurement measurements[] { measurementOf (-14.0f, 200.0f, 1000.0f), measurementOf (-15.0f, 220.0f, 1100.0f),
                                                measurementOf (-8.0f, 40.0f, 120.0f), measurementOf (-30.0f, 3000.0f, 12000.0f) };

        for (size_t i = 0; i < std::size (measurements); ++i)
            model.tracks[i].setMeasurement (measurements[i], nowMs - 30000);

        model.tracks[4].setMeasurement (silence(), nowMs - 30000);
        return model;
    }

    /** The room in an editor of its own, as the frame shows it (opaque, its own timer stopped once
        shown): each step of a sequence changes the session or a measurement, writes a setting,
        moves the clock, the mouse or the window, or ticks. The model stamps measurements with the
        wall clock, which a fresh scene would read later: the scene moves each stamp onto its own
        clock before the view hears of it, as a listener before the view's would. */
    struct RoomScene
    {
        RoomScene()
        {
            view.setOpaque (true);
            host.setViewSize (usualWidth, usualHeight);
            view.clock = [this] { return nowMs; };
            tick();  // from here on the view counts on the scene's clock

            // The mouse rests on the silent track's node, so that the inputs meet a card from the start.
            if (const auto* area = nodeOf (5))
                mouse (&RoomView::mouseMove, { area->centreX, area->centreY });

            model.onTracksChanged = [this, tellView = model.onTracksChanged]
            {
                if (auto* track = model.findTrack (measuring.first))
                    track->measuredAt = measuring.second;

                tellView();
            };
        }

        juce::Component& component() { return host; }

        void tick() { static_cast<juce::Timer&> (view).timerCallback(); }

        void join (const juce::String& name, int colour, float pan)
        {
            auto info = sessionEntry (nextId++, name, colour, pan);
            info.index = (int) session.size();
            session.push_back (info);
        }

        void sync() { model.syncWithSession (session); }

        /** The model's track at a drawn position, counted round, or for a negative one the track
            whose card the view shows (the last measured one when it shows none); none in an
            empty model. */
        RoomTrack* modelTrack (int which)
        {
            if (which < 0)
            {
                const auto* hovered = view.getHoveredTrack();
                return model.findTrack (hovered != nullptr ? hovered->lomId : lastMeasured);
            }

            return model.tracks.empty() ? nullptr : &model.tracks[(size_t) which % model.tracks.size()];
        }

        const RoomView::NodeHitArea* nodeOf (juce::int64 lomId)
        {
            for (const auto& area : view.getHitAreas())
                if (area.track->lomId == lomId)
                    return &area;

            return nullptr;
        }

        SessionTrackInfo* sessionTrack (int which)
        {
            return session.empty() ? nullptr : &session[(size_t) which % session.size()];
        }

        /** Stores the measurement as the capture does, stamped that long before the scene's now. */
        void measure (juce::int64 lomId, const TrackMeasurement& m, juce::int64 ageMs)
        {
            lastMeasured = lomId;
            lastMeasurement = m;
            measuring = { lomId, nowMs - ageMs };
            model.storeMeasurement (lomId, m);
            measuring = {};
        }

        /** The mouse acts where it is moved to, and stays there: anywhere, as a scaled window
            gives positions between whole pixels. */
        void mouse (void (RoomView::*handler) (const juce::MouseEvent&), juce::Point<float> at)
        {
            mouseAt = at;
            (view.*handler) (PixelTesting::mouseEventAt (view, at));
        }

        void wheel (juce::Point<float> at, float deltaY)
        {
            view.mouseWheelMove (PixelTesting::mouseEventAt (view, at), { 0.0f, deltaY, false, false, false });
        }

        juce::int64 nowMs = 1600000000000;  // September 2020: well before any wall clock that runs the tests
        std::vector<SessionTrackInfo> session = startingSession();
        juce::int64 nextId = (juce::int64) session.size() + 1;
        RoomTrackModel model = modelOf (session, nowMs);
        RoomView view { &model };
        editortest::ViewHost host { view };

        std::pair<juce::int64, juce::int64> measuring;  // the id being measured and its stamp on the scene's clock
        juce::int64 lastMeasured = 5;
        TrackMeasurement lastMeasurement = silence();
        juce::Point<float> mouseAt;
    };

    using Scene = RoomScene;
    using Step = editortest::NamedStep<Scene>;
    using Point = juce::Point<float>;

    const auto named = editortest::named<Scene>;

    /** Which track a step acts on: one by its place in the model, or (as often) the one whose card shows. */
    rc::Gen<int> anyTrack() { return editortest::uniformIn (-4, 4); }

    juce::String trackName (int which)
    {
        return which < 0 ? juce::String ("the track with the card (or the last measured)") : "track #" + juce::String (which);
    }

    juce::String dB (float level) { return std::isnan (level) ? juce::String ("NaN dB") : juce::String (level, 1) + " dB"; }

    //==============================================================================
    // What a measurement can hold: levels from past the front wall to below the back one and NaN,
    // bands from the lowest to the highest frequency and beyond, none, NaN or upside down, and
    // stereo readings from wall to wall and beyond.
    const float levels[] { -14.0f, -6.0f, 0.0f, 6.0f, -30.0f, -59.9f, -60.0f, -72.0f, -100.0f, notANumber };

    struct Band
    {
        float low, high;
        const char* name;
    };

    const Band bands[] { { 200.0f, 1000.0f, "200 Hz - 1 kHz" }, { 20.0f, 60.0f, "the lowest, 20 - 60 Hz" },
                        { 12000.0f, 20000.0f, "the highest, 12 - 20 kHz" }, { 20.0f, 20000.0f, "20 Hz - 20 kHz" },
                        { 5.0f, 40000.0f, "beyond both ends" }, { 0.0f, 0.0f, "no range" },
                        { notANumber, notANumber, "NaN" }, { 1000.0f, 400.0f, "upside down" } };

    struct Stereo
    {
        bool isStereo;
        float balance, correlation;
    };

    const Stereo stereos[] { { false, 0.0f, 1.0f }, { true, -1.0f, 0.6f }, { true, 1.0f, 0.9f }, { true, 0.0f, -0.4f },
                             { true, -1.6f, 0.0f }, { true, 1.6f, -1.0f }, { true, 0.3f, notANumber }, { true, notANumber, 0.5f } };

    const juce::int64 ages[] { 0, 30000, 59500, 3599000 };  // ms: just now, and a turn of the "ago" text away

    juce::String stereoName (const Stereo& s)
    {
        return s.isStereo ? "stereo (balance " + juce::String (s.balance) + ", correlation " + juce::String (s.correlation) + ")"
                          : juce::String ("no stereo reading");
    }

    TrackMeasurement measurementOf (float levelDb, const Band& band, const Stereo& stereo)
    {
        auto m = measurementOf (levelDb, band.low, band.high);
        m.stereo = stereo.isStereo;
        m.balance = stereo.balance;
        m.corr = stereo.correlation;
        return m;
    }

    //==============================================================================
    /** A session of that many tracks (ids from 1, so the tracks that were there keep theirs), whose
        measurements a saved state brings back at once, each somewhere else on the stage. */
    void fillSession (Scene& s, int count)
    {
        s.session.clear();
        s.nextId = 1;
        const char* const names[] { "Bass", "Audio 2", "Pad", "Lead Vocal Double Take", "", "Hats" };

        for (int i = 0; i < count; ++i)
            s.join (names[i % 6], (int) (0x204080u * (unsigned) (i + 1)) & 0xffffff, -1.0f + 2.0f * (float) (i % 5) / 4.0f);

        s.sync();
        juce::ValueTree room ("ROOM");

        for (int i = 0; i < count; ++i)
            room.appendChild (RoomTrackModel::makeTrackTree (i + 1, i, names[i % 6],
                                                             measurementOf (levels[(size_t) i % 8], bands[(size_t) i % 5], stereos[(size_t) i % 4]),
                                                             s.nowMs - ages[(size_t) i % 4]),
                              nullptr);

        s.model.restoreFromValueTree (room);
    }

    /** Where the mouse goes on a node: its centre, well inside the edge of its hit area, or a
        fraction of a pixel either side of its rim, where a position taken to a whole pixel would
        fall on the other side. */
    struct NodeSpot
    {
        const char* name;
        float xOfRadius, yOfRadius, xPixels, yPixels;
    };

    const NodeSpot nodeSpots[] { { "centre", 0.0f, 0.0f, 0.0f, 0.0f },
                                 { "right edge", 0.8f, 0.0f, 0.0f, 0.0f },
                                 { "top edge", 0.0f, -0.8f, 0.0f, 0.0f },
                                 { "left edge", -0.8f, 0.0f, 0.0f, 0.0f },
                                 { "bottom edge", 0.0f, 0.8f, 0.0f, 0.0f },
                                 { "rim on the right, a quarter pixel in", 1.0f, 0.0f, -0.25f, 0.0f },
                                 { "rim on the left, a third of a pixel out", -1.0f, 0.0f, -0.33f, 0.0f },
                                 { "rim at the bottom, 0.4 px in", 0.0f, 1.0f, 0.0f, -0.4f },
                                 { "rim at the top, 0.4 px out", 0.0f, -1.0f, 0.0f, -0.4f } };

    /** Which node the mouse goes to: the last measured track's, one by its place in the depth
        order (nearest first), or the one nearest an edge of the stage, where its card stands at
        that edge too. */
    enum class NodeChoice { lastMeasured, byDepth, highest, lowest, leftmost, rightmost };

    const char* const nodeChoices[] { "the last measured track's node", "node", "the highest node", "the lowest node",
                                      "the leftmost node", "the rightmost node" };

    std::optional<Point> spotOnNode (Scene& s, NodeChoice choice, int which, const NodeSpot& spot)
    {
        const auto& areas = s.view.getHitAreas();

        if (areas.empty())
            return {};

        const auto* a = &areas[(size_t) which % areas.size()];

        const auto edgemost = [&areas] (auto isBeyond)
        {
            return &*std::max_element (areas.begin(), areas.end(), [&] (const auto& x, const auto& y) { return isBeyond (y, x); });
        };

        switch (choice)
        {
            case NodeChoice::lastMeasured: a = s.nodeOf (s.lastMeasured); break;
            case NodeChoice::byDepth:      break;
            case NodeChoice::highest:      a = edgemost ([] (const auto& x, const auto& y) { return x.centreY < y.centreY; }); break;
            case NodeChoice::lowest:       a = edgemost ([] (const auto& x, const auto& y) { return x.centreY > y.centreY; }); break;
            case NodeChoice::leftmost:     a = edgemost ([] (const auto& x, const auto& y) { return x.centreX < y.centreX; }); break;
            case NodeChoice::rightmost:    a = edgemost ([] (const auto& x, const auto& y) { return x.centreX > y.centreX; }); break;
        }

        if (a == nullptr)
            a = &areas.front();

        return Point { a->centreX + spot.xOfRadius * a->radiusX + spot.xPixels, a->centreY + spot.yOfRadius * a->radiusY + spot.yPixels };
    }

    /** A point of the scene's floor that no node's hit area reaches, if there is one. */
    std::optional<Point> emptyFloor (Scene& s)
    {
        const auto scene = RoomView::sceneBounds (s.view.getLocalBounds().toFloat());

        for (const auto& p : { scene.getBottomLeft() + Point { 4.5f, -4.25f }, scene.getBottomRight() + Point { -4.25f, -4.5f },
                               scene.getTopLeft() + Point { 4.5f, 4.5f }, scene.getCentre() })
            if (scene.contains (p) && RoomView::findHoveredArea (s.view.getHitAreas(), p) == nullptr)
                return p;

        return {};
    }

    /** A place along one side of an area, found on the area as it stands when the step runs: a
        share of its length (a little beyond it too), or a fraction of a pixel either side of one
        of its ends. */
    struct Along
    {
        float ofLength, plusPixels;

        float in (float start, float length) const { return start + ofLength * length + plusPixels; }

        juce::String name() const
        {
            const auto share = juce::String (ofLength * 100.0f, 1) + "%";
            return juce::exactlyEqual (plusPixels, 0.0f) ? share
                                                         : share + (plusPixels > 0.0f ? " + " : " - ") + juce::String (std::abs (plusPixels)) + " px";
        }
    };

    rc::Gen<Along> anywhereAlong()
    {
        return rc::gen::weightedOneOf<Along> ({
            { 3, rc::gen::map (editortest::uniformIn (-40, 1040), [] (int permille) { return Along { (float) permille / 1000.0f, 0.0f }; }) },
            { 1, rc::gen::map (rc::gen::pair (rc::gen::element (0.0f, 1.0f), rc::gen::element (-1.0f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f)),
                               [] (std::pair<float, float> end) { return Along { end.first, end.second }; }) } });
    }

    /** A place in an area, the view's or a part of it, wherever the area stands and whatever its size. */
    struct Spot
    {
        Along x, y;

        Point in (juce::Rectangle<float> area) const { return { x.in (area.getX(), area.getWidth()), y.in (area.getY(), area.getHeight()) }; }
        juce::String name() const { return x.name() + ", " + y.name(); }
    };

    rc::Gen<Spot> spotOf (rc::Gen<Along> x, rc::Gen<Along> y)
    {
        return rc::gen::map (rc::gen::pair (std::move (x), std::move (y)), [] (std::pair<Along, Along> at) { return Spot { at.first, at.second }; });
    }

    /** Anywhere in an area and a little beyond it, or about its edges and corners. */
    rc::Gen<Spot> anySpot()
    {
        return spotOf (anywhereAlong(), anywhereAlong());
    }

    juce::Rectangle<float> viewArea (Scene& s) { return s.view.getLocalBounds().toFloat(); }

    /** Where a drag goes: anywhere in the view, or far enough past one of its sides that yaw or
        pitch reach their limits. */
    rc::Gen<Spot> anyDragTarget()
    {
        const auto farPast = rc::gen::element (Along { 0.0f, -2000.0f }, Along { 1.0f, 2000.0f });
        const auto across = rc::gen::map (editortest::uniformIn (0, 1000), [] (int permille) { return Along { (float) permille / 1000.0f, 0.0f }; });

        return rc::gen::weightedOneOf<Spot> ({ { 4, anySpot() },
                                               { 1, spotOf (farPast, across) },
                                               { 1, spotOf (across, farPast) },
                                               { 1, spotOf (farPast, farPast) } });
    }

    //==============================================================================
    // The generators of the table's lines, one for each input of the view.

    rc::Gen<Step> sessionChanges()
    {
        using editortest::uniformIn;

        const auto joins = editortest::from<Scene> (rc::gen::pair (uniformIn (0, 4), uniformIn (0, 5)), [] (std::pair<int, int> drawn)
        {
            const char* const names[] { "Strings", "", "MIDI 7", "A Name Far Too Long To Fit The Card" };
            const float pans[] { -1.0f, -0.3f, 0.0f, 0.6f, 1.0f };
            const juce::String name (names[drawn.first]);
            const auto pan = pans[drawn.second];
            return named ("track \"" + name + "\" joins at pan " + juce::String (pan), [name, pan] (Scene& s)
            {
                s.join (name, 0x30c0a0, pan);
                s.sync();
            });
        });

        const auto leaves = editortest::from<Scene> (uniformIn (0, 8), [] (int which)
        {
            return named ("track #" + juce::String (which) + " leaves", [which] (Scene& s)
            {
                if (s.session.empty())
                    return;

                s.session.erase (s.session.begin() + (std::ptrdiff_t) ((size_t) which % s.session.size()));

                for (size_t i = 0; i < s.session.size(); ++i)
                    s.session[i].index = (int) i;  // the tracks after it move up, as the session numbers them

                s.sync();
            });
        });

        const auto changes = editortest::from<Scene> (rc::gen::pair (uniformIn (0, 8), uniformIn (0, 9)), [] (std::pair<int, int> drawn)
        {
            const auto [which, change] = drawn;
            const char* const names[] { "renamed \"Rhodes\"", "renamed to nothing", "renamed \"Audio 3\"", "recoloured grey",
                                        "recoloured violet", "panned hard left", "panned hard right", "muted or unmuted",
                                        "soloed or unsoloed" };
            return named ("track #" + juce::String (which) + " " + names[change], [which = which, change = change] (Scene& s)
            {
                auto* t = s.sessionTrack (which);

                if (t == nullptr)
                    return;

                switch (change)
                {
                    case 0: t->name = "Rhodes"; break;
                    case 1: t->name = {}; break;
                    case 2: t->name = "Audio 3"; break;
                    case 3: t->colour = 0x7f7f80; break;
                    case 4: t->colour = 0x8040ff; break;
                    case 5: t->pan = -1.0f; break;
                    case 6: t->pan = 1.0f; break;
                    case 7: t->mute = ! t->mute; break;
                    default: t->solo = ! t->solo; break;
                }

                s.sync();
            });
        });

        return rc::gen::weightedOneOf<Step> ({ { 1, joins }, { 1, leaves }, { 2, changes } });
    }

    rc::Gen<Step> wholeSessions()
    {
        return rc::gen::weightedOneOf<Step> ({
            { 2, editortest::always<Scene> ("the same session again", [] (Scene& s) { s.sync(); }) },
            { 1, editortest::always<Scene> ("an empty session", [] (Scene& s)
              {
                  s.session.clear();
                  s.sync();
              }) },
            { 1, editortest::from<Scene> (rc::gen::element (1, 3, 12, 24), [] (int count)
              {
                  return named ("a session of " + juce::String (count) + " tracks, measured at once", [count] (Scene& s) { fillSession (s, count); });
              }) } });
    }

    rc::Gen<Step> measurements()
    {
        using editortest::uniformIn;

        return editortest::from<Scene> (rc::gen::tuple (anyTrack(), uniformIn (0, (int) std::size (levels)), uniformIn (0, (int) std::size (bands)),
                                                        uniformIn (0, (int) std::size (stereos)), uniformIn (0, (int) std::size (ages))),
                                        [] (std::tuple<int, int, int, int, int> drawn)
        {
            const auto [which, levelIndex, bandIndex, stereoIndex, ageIndex] = drawn;
            const auto m = measurementOf (levels[levelIndex], bands[bandIndex], stereos[stereoIndex]);
            const auto age = ages[ageIndex];
            return named (trackName (which) + " measured: " + dB (m.level) + ", " + bands[bandIndex].name + ", " + stereoName (stereos[stereoIndex])
                              + ", " + juce::String (age) + " ms ago",
                          [which = which, m, age] (Scene& s)
                          {
                              if (const auto* t = s.modelTrack (which))
                                  s.measure (t->lomId, m, age);
                          });
        });
    }

    rc::Gen<Step> quietReadings()
    {
        return editortest::from<Scene> (rc::gen::pair (anyTrack(), rc::gen::element (-60.0f, -60.5f, -66.0f, -72.0f, -90.0f, -100.0f)),
                                        [] (std::pair<int, float> drawn)
        {
            const auto [which, levelDb] = drawn;
            return named (trackName (which) + " falls quiet: " + dB (levelDb) + ", no band, no stereo reading", [which = which, levelDb = levelDb] (Scene& s)
            {
                if (const auto* t = s.modelTrack (which))
                    s.measure (t->lomId, quiet (levelDb), 0);
            });
        });
    }

    rc::Gen<Step> comebacks()
    {
        return editortest::from<Scene> (anyTrack(), [] (int which)
        {
            return named (trackName (which) + " comes back: -10 dB, 300 Hz - 3 kHz", [which] (Scene& s)
            {
                if (const auto* t = s.modelTrack (which))
                    s.measure (t->lomId, measurementOf (-10.0f, 300.0f, 3000.0f), 0);
            });
        });
    }

    /** The model changed by hand, with nobody told: the view takes it at its next tick. */
    rc::Gen<Step> unannouncedChanges()
    {
        const auto ofATrack = editortest::from<Scene> (rc::gen::pair (anyTrack(), editortest::uniformIn (0, 7)), [] (std::pair<int, int> drawn)
        {
            const auto [which, change] = drawn;
            const char* const names[] { "level -100 dB", "level -72 dB", "level -20 dB", "renamed \"Bass\"", "stamped an hour ago",
                                        "stamped just now", "unmeasured" };
            return named (trackName (which) + ", unannounced: " + names[change], [which = which, change = change] (Scene& s)
            {
                auto* t = s.modelTrack (which);

                if (t == nullptr)
                    return;

                switch (change)
                {
                    case 0: t->level = -100.0f; break;
                    case 1: t->level = -72.0f; break;
                    case 2: t->level = -20.0f; break;
                    case 3: t->name = "Bass"; break;
                    case 4: t->measuredAt = s.nowMs - 3600000; break;
                    case 5: t->measuredAt = s.nowMs; break;
                    default: t->measured = false; break;
                }
            });
        });

        const auto addsOrRemoves = editortest::from<Scene> (rc::gen::arbitrary<bool>(), [] (bool adds)
        {
            return named (adds ? "a measured track added, unannounced" : "the model's last track removed, unannounced", [adds] (Scene& s)
            {
                if (adds)
                {
                    RoomTrack track;
                    track.lomId = 9000 + (juce::int64) s.model.tracks.size();
                    track.index = (int) s.model.tracks.size();
                    track.name = "Stray";
                    track.colour = 0xff00ff;
                    track.setMeasurement (measurementOf (-20.0f, 500.0f, 5000.0f), s.nowMs - 1000);
                    s.model.tracks.push_back (track);
                }
                else if (! s.model.tracks.empty())
                {
                    s.model.tracks.pop_back();
                }
            });
        });

        return rc::gen::weightedOneOf<Step> ({ { 3, ofATrack }, { 1, addsOrRemoves } });
    }

    /** The settings as the room controls write them, with the repaint they ask for, and as they
        could stand, at their limits and beyond, without it. */
    rc::Gen<Step> settings()
    {
        using editortest::from;

        const auto looks = from<Scene> (rc::gen::pair (rc::gen::element (0, 1, 2, 3, -1, 4), rc::gen::arbitrary<bool>()), [] (std::pair<int, bool> drawn)
        {
            const auto [look, repaints] = drawn;
            return named ("scenography " + juce::String (look) + (repaints ? ", repainted" : ""), [look = look, repaints = repaints] (Scene& s)
            {
                s.view.scenography = look;

                if (repaints)
                    s.view.repaint();
            });
        });

        const auto sizes = from<Scene> (rc::gen::pair (rc::gen::element (20.0f, 62.0f, 100.0f, 45.0f, 5.0f, 160.0f), rc::gen::arbitrary<bool>()),
                                        [] (std::pair<float, bool> drawn)
        {
            const auto [size, repaints] = drawn;
            return named ("node size " + juce::String (size) + (repaints ? ", repainted" : ""), [size = size, repaints = repaints] (Scene& s)
            {
                s.view.nodeSize = size;

                if (repaints)
                    s.view.repaint();
            });
        });

        const auto camera = from<Scene> (rc::gen::pair (rc::gen::element (0.0f, RoomView::maxYaw, -RoomView::maxYaw, 0.4f, -1.5f, 1.5f),
                                                        rc::gen::element (RoomView::defaultPitch, RoomView::minPitch, RoomView::maxPitch, 25.0f, 0.0f, 60.0f)),
                                         [] (std::pair<float, float> drawn)
        {
            const auto [yaw, pitch] = drawn;
            return named ("yaw " + juce::String (yaw, 3) + ", pitch " + juce::String (pitch), [yaw = yaw, pitch = pitch] (Scene& s)
            {
                s.view.yaw = yaw;
                s.view.pitch = pitch;
            });
        });

        const auto reset = editortest::always<Scene> ("reset view, as the controls do", [] (Scene& s)
        {
            s.view.yaw = 0.0f;
            s.view.pitch = RoomView::defaultPitch;
            s.view.repaint();
        });

        return rc::gen::weightedOneOf<Step> ({ { 2, looks }, { 2, sizes }, { 2, camera }, { 1, reset } });
    }

    rc::Gen<Step> clockMoves()
    {
        return editortest::from<Scene> (rc::gen::element<juce::int64> (400, 1000, 30000, 60000, 3600000, -60000), [] (juce::int64 ms)
        {
            return named ("clock " + juce::String (ms > 0 ? "+" : "") + juce::String (ms) + " ms", [ms] (Scene& s) { s.nowMs += ms; });
        });
    }

    rc::Gen<Step> movesOverNodes()
    {
        const auto choices = rc::gen::weightedElement<NodeChoice> ({ { 4, NodeChoice::lastMeasured }, { 4, NodeChoice::byDepth },
                                                                     { 1, NodeChoice::highest }, { 1, NodeChoice::lowest },
                                                                     { 1, NodeChoice::leftmost }, { 1, NodeChoice::rightmost } });

        return editortest::from<Scene> (rc::gen::tuple (choices, editortest::uniformIn (0, 5), editortest::uniformIn (0, (int) std::size (nodeSpots))),
                                        [] (std::tuple<NodeChoice, int, int> drawn)
        {
            const auto [choice, which, spot] = drawn;
            return named ("mouse moves to " + juce::String (nodeChoices[(int) choice]) + (choice == NodeChoice::byDepth ? " #" + juce::String (which) : "")
                              + ", its " + nodeSpots[spot].name,
                          [choice = choice, which = which, spot = spot] (Scene& s)
                          {
                              if (const auto p = spotOnNode (s, choice, which, nodeSpots[spot]))
                                  s.mouse (&RoomView::mouseMove, *p);
                          });
        });
    }

    rc::Gen<Step> movesElsewhere()
    {
        using editortest::always;
        using editortest::from;

        return rc::gen::weightedOneOf<Step> ({
            { 2, from<Scene> (anySpot(), [] (Spot at)
              {
                  return named ("mouse moves over the list at " + at.name(), [at] (Scene& s)
                  {
                      s.mouse (&RoomView::mouseMove, at.in (s.view.getListArea()));
                  });
              }) },
            { 1, from<Scene> (anySpot(), [] (Spot at)
              {
                  return named ("mouse moves about the link, to " + at.name() + " of it", [at] (Scene& s)
                  {
                      if (const auto link = s.view.getLinkArea(); ! link.isEmpty())
                          s.mouse (&RoomView::mouseMove, at.in (link));
                  });
              }) },
            { 1, always<Scene> ("mouse moves onto the empty floor", [] (Scene& s)
              {
                  if (const auto p = emptyFloor (s))
                      s.mouse (&RoomView::mouseMove, *p);
              }) },
            { 2, from<Scene> (anySpot(), [] (Spot at)
              {
                  return named ("mouse moves to " + at.name() + " of the view", [at] (Scene& s) { s.mouse (&RoomView::mouseMove, at.in (viewArea (s))); });
              }) },
            { 1, always<Scene> ("mouse moves again where it is", [] (Scene& s) { s.mouse (&RoomView::mouseMove, s.mouseAt); }) } });
    }

    /** A drag starts where the mouse is, as a press does. */
    rc::Gen<Step> drags()
    {
        using editortest::always;
        using editortest::from;

        const auto presses = always<Scene> ("the button goes down where the mouse is", [] (Scene& s)
        {
            s.mouse (&RoomView::mouseDown, s.mouseAt);
        });

        const auto dragsTo = from<Scene> (anyDragTarget(), [] (Spot at)
        {
            return named ("drag to " + at.name() + " of the view", [at] (Scene& s) { s.mouse (&RoomView::mouseDrag, at.in (viewArea (s))); });
        });

        // Past a limit, a drag on in the same direction cannot move the camera; one by less than a
        // pixel moves it a little.
        const auto dragsOn = from<Scene> (rc::gen::element (Point { 2000, 0 }, Point { -2000, 0 }, Point { 0, 2000 }, Point { 0, -2000 },
                                                            Point { 40, 0 }, Point { 0, -40 }, Point { 0.25f, 0 }, Point { 0, 0.5f }),
                                          [] (Point by)
        {
            return named ("drag on by " + by.toString(), [by] (Scene& s) { s.mouse (&RoomView::mouseDrag, s.mouseAt + by); });
        });

        // Nor can one that does not move.
        const auto held = always<Scene> ("the button goes down where the mouse is and drags without moving", [] (Scene& s)
        {
            s.mouse (&RoomView::mouseDown, s.mouseAt);
            s.mouse (&RoomView::mouseDrag, s.mouseAt);
        });

        return rc::gen::weightedOneOf<Step> ({ { 1, presses }, { 2, dragsTo }, { 2, dragsOn }, { 3, held } });
    }

    rc::Gen<Step> wheels()
    {
        using editortest::from;

        return rc::gen::weightedOneOf<Step> ({
            { 4, from<Scene> (rc::gen::pair (anySpot(), rc::gen::element (0.1f, -0.1f, 0.4f, -0.4f, 1.5f, -1.5f, 50.0f, -50.0f)),
                              [] (std::pair<Spot, float> drawn)
              {
                  const auto [at, delta] = drawn;
                  return named ("wheel " + juce::String (delta) + " over the list at " + at.name(),
                                [at = at, delta = delta] (Scene& s) { s.wheel (at.in (s.view.getListArea()), delta); });
              }) },
            { 1, from<Scene> (anySpot(), [] (Spot at)
              {
                  return named ("wheel -1 at " + at.name() + " of the view", [at] (Scene& s) { s.wheel (at.in (viewArea (s)), -1.0f); });
              }) } });
    }

    //==============================================================================
    std::vector<editortest::InputLine<Scene>> roomInputs()
    {
        using editortest::always;
        using editortest::from;

        // Most weight on what repaints part of the view (the mouse, the wheel, the clock's "ago"
        // texts) and a frequent paint after it; what repaints the whole view (a record, a setting, a
        // drag, the window) stays rare, or a paint would seldom check a partial repaint. The rare
        // inputs' kinds share a line each, which draws them all as often as lines of their own
        // would: a sequence meets each line more often, and pairs of them, fewer, in more sequences.
        return { { "tick: the view takes what came since the last one, or nothing", 2, always<Scene> ("tick", [] (Scene& s) { s.tick(); }), true },
                 editortest::windowPaints<Scene> (12),
                 editortest::theLastInputAgain<Scene> (2),
                 editortest::asOneLine<Scene> ("the session and the model: a track joins, leaves or changes, the whole session changes, "
                                               "or the model changes without announcing it",
                                               { { "the session: a track joins, leaves, is renamed, recoloured, panned, muted or soloed", 1, sessionChanges() },
                                                 { "the whole session: the same again, an empty one, or 1 to 24 tracks measured at once", 1, wholeSessions() },
                                                 { "the model changed without announcing it", 1, unannouncedChanges() } }),
                 editortest::asOneLine<Scene> ("a measurement: anywhere on the stage, falling quiet, coming back, or the last one again",
                                               { { "a measurement anywhere on the stage: levels past both walls and NaN, bands at both ends, beyond, none, "
                                                   "NaN or upside down, stereo readings at both walls, beyond and NaN, stamps a turn of the \"ago\" text apart",
                                                   1, measurements() },
                                                 { "a reading that falls quiet (or quieter), as a near silent capture stores it", 1, quietReadings() },
                                                 { "a reading that comes back", 1, comebacks() },
                                                 { "the last measurement again, just taken", 1,
                                                   always<Scene> ("the last measurement again, just taken", [] (Scene& s) { s.measure (s.lastMeasured, s.lastMeasurement, 0); }) } }),
                 editortest::asOneLine<Scene> ("the camera and the look: settings as the controls write them or not, a drag that orbits, a double click",
                                               { { "scenography, node size, yaw and pitch, at their limits and beyond, as the controls write them or not", 1, settings() },
                                                 { "a drag that orbits: down, to a place within or past the limits, on from where it is", 1, drags() },
                                                 { "a double click", 1, always<Scene> ("double click where the mouse is", [] (Scene& s)
                                                   {
                                                       s.mouse (&RoomView::mouseDoubleClick, s.mouseAt);
                                                   }) } }),
                 { "the clock: ms, seconds, minutes, hours, or back", 4, clockMoves() },
                 // In every sequence, as a tick is: a card over the stage is what most inputs should meet.
                 { "the mouse over a node, at its centre or edge", 18, movesOverNodes(), true },
                 { "the mouse elsewhere: over the list, about the link, onto the empty floor, anywhere", 10, movesElsewhere() },
                 { "the mouse leaves", 4, always<Scene> ("mouse leaves", [] (Scene& s) { s.mouse (&RoomView::mouseExit, { -1.0f, -1.0f }); }) },
                 { "the wheel: over the list, to and past its ends, or elsewhere", 10, wheels() },
                 // The usual size, the editor's, its smallest and the compact layout's, and letterboxes and
                 // slivers in which the stage keeps less of its writing and the card stands at its edges.
                 editortest::asOneLine<Scene> ("the view and its window: its size, its corner under the resize handle, moves, hidden and shown, "
                                               "or the window moved to a screen of another scale",
                                               editortest::joined<Scene> ({ editortest::viewHostInputs<Scene> ({ { usualWidth, usualHeight }, { 1080, 436 },
                                                                                                                 { 480, 240 }, { 480, 160 }, { 1080, 200 },
                                                                                                                 { 300, 120 }, { 720, 90 }, { 560, 100 },
                                                                                                                 { 160, 60 }, { 40, 30 } }, 3),
                                                                            { editortest::windowMovesToAnotherScreen<Scene> (1) } })) };
    }
}

// Any sequence of the room's inputs, ticks and paints leaves the window's picture, repainted only
// where the view asked, equal to a fresh view's whole paint after the same inputs: the stage, the
// list and the hover card, wherever the card stands.
TEST (RoomViewRepaint, AnyOrderOfInputsLeavesNoStalePixel)
{
    const WebLinks::ScopedOpener noBrowser ([] (const juce::URL&) {});  // a press on the link opens nothing here

    {
        RoomScene start;
        const auto* hovered = start.view.getHoveredTrack();
        ASSERT_TRUE (hovered != nullptr && hovered->lomId == 5) << "every sequence starts with the silent track's card";
    }

    // About 32 s in Release. Short sequences: each check replays its sequence, and the room lays
    // itself out again for every change that it replays. The floors hold from other seeds too.
    editortest::checkEveryOrderOfInputs (roomInputs(), { 250, 30, { 0.26, 80, 9 } }, [] { return std::make_unique<RoomScene>(); },
                                         [] (RoomScene& s) { s.view.stopTimer(); });
}
