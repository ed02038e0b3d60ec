#include "editor/Palette.h"
#include "editor/ResizeCorner.h"
#include "editor/VantorLookAndFeel.h"
#include "editor/WebLinks.h"
#include "editor/ScopeAppChrome.h"
#include "room/RoomView.h"
#include "tests/editor/PixelTesting.h"
#include "tests/editor/support/EditorTestSupport.h"
#include "tests/editor/support/WindowStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace PixelTesting;

namespace
{
    // The editor's content area. The side panel is min (0.32 x 1080, 266) = 266 px wide, so the scene
    // is (0, 0, 814, 436) and the room's fit area (64, 46, 686, 346).
    constexpr int viewWidth = 1080, viewHeight = 436;
    const juce::Rectangle<float> scene { 0.0f, 0.0f, 814.0f, 436.0f };
    const juce::Rectangle<float> fitArea { 64.0f, 46.0f, 686.0f, 346.0f };
    const juce::Rectangle<float> panel { 814.0f, 0.0f, 266.0f, 436.0f };

    constexpr int red = 0xff0000, blue = 0x0000ff, green = 0x00ff00;

    RoomTrack makeTrack (juce::int64 lomId, const juce::String& name, int colour, float pan, float levelDb,
                         float lowHz, float highHz, float centroidHz)
    {
        RoomTrack track;
        track.lomId = lomId;
        track.index = (int) lomId - 1;
        track.name = name;
        track.colour = colour;
        track.pan = pan;
        track.measured = true;
        track.level = levelDb;
        track.low = lowHz;
        track.high = highHz;
        track.centroid = centroidHz;
        track.measuredAt = juce::Time::currentTimeMillis() - 42000;
        return track;
    }

    RoomTrack makeStereo (RoomTrack track, float balance, float correlation)
    {
        track.stereo = true;
        track.balance = balance;
        track.corr = correlation;
        return track;
    }

    /** A camera of the room, projected the long way: a world point turned about the vertical axis,
        tilted about the horizontal one, then divided by its distance from the eye. */
    struct ReferenceCamera
    {
        double width, depth, yaw, pitchDegrees, scale = 1.0, offsetX = 0.0, offsetY = 0.0;

        juce::Point<double> project (double x, double y, double z) const
        {
            const double world[3] { x * width / 2.0, y * 1.15, (z - 0.5) * depth };
            const auto turnedX = world[0] * std::cos (yaw) - world[2] * std::sin (yaw);
            const auto turnedZ = world[0] * std::sin (yaw) + world[2] * std::cos (yaw);
            const auto tilt = pitchDegrees * juce::MathConstants<double>::pi / 180.0;
            const auto eyeDepth = 3.4 + turnedZ * std::cos (tilt) - world[1] * std::sin (tilt);
            const auto eyeHeight = turnedZ * std::sin (tilt) + world[1] * std::cos (tilt) - 0.15;
            return { offsetX + scale * turnedX / eyeDepth, offsetY - scale * eyeHeight / eyeDepth };
        }

        juce::Rectangle<double> boxExtent() const
        {
            double left = 1.0e9, right = -1.0e9, top = 1.0e9, bottom = -1.0e9;

            for (int corner = 0; corner < 8; ++corner)
            {
                const auto p = project ((corner & 1) ? 1.0 : -1.0, (corner & 2) ? 1.0 : 0.0, (corner & 4) ? 1.0 : 0.0);
                left = std::min (left, p.x);
                right = std::max (right, p.x);
                top = std::min (top, p.y);
                bottom = std::max (bottom, p.y);
            }

            return juce::Rectangle<double>::leftTopRightBottom (left, top, right, bottom);
        }
    };

    ReferenceCamera referenceFor (const RoomView::Camera& camera, float pitchDegrees)
    {
        return { camera.width, camera.depth, camera.yaw, pitchDegrees, camera.scale, camera.offsetX, camera.offsetY };
    }

    struct RoomFixture
    {
        RoomFixture() { view.setBounds (0, 0, viewWidth, viewHeight); }

        /** Ticks first: the tests change the model's tracks and the settings directly. */
        juce::Image paint()
        {
            tick();
            return render (view);
        }

        void tick() { static_cast<juce::Timer&> (view).timerCallback(); }

        RoomView::Camera camera() const
        {
            return RoomView::fitCamera (view.currentScenography(), view.yaw, view.pitch, RoomView::sceneBounds (view.getLocalBounds().toFloat()));
        }

        std::vector<RoomView::NodeDrawItem> drawList() const
        {
            return RoomView::buildDrawList (model.tracks, camera(), view.currentScenography(), view.nodeSize);
        }

        const RoomView::NodeDrawItem& itemFor (const std::vector<RoomView::NodeDrawItem>& items, juce::int64 lomId) const
        {
            for (const auto& item : items)
                if (item.track->lomId == lomId)
                    return item;

            throw std::runtime_error ("no node");
        }

        void mouse (void (RoomView::*handler) (const juce::MouseEvent&), juce::Point<float> at)
        {
            (view.*handler) (mouseEventAt (view, at.roundToInt()));
        }

        void wheel (juce::Point<float> at, float deltaY)
        {
            view.mouseWheelMove (mouseEventAt (view, at.roundToInt()), { 0.0f, deltaY, false, false, false });
        }

        RoomTrackModel model;
        RoomView view { &model };
    };

    int colourfulPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> matches)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += matches (image.getPixelAt (x, y)) ? 1 : 0;

        return count;
    }

    /** Pixels bright enough to be text or a line rather than the dark scene behind them. */
    int inkIn (const juce::Image& image, juce::Rectangle<float> area)
    {
        return colourfulPixels (image, area.getSmallestIntegerContainer(), [] (auto c) { return c.getBrightness() > 0.2f; });
    }

    bool isRingRed (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 110; }
    bool isAmber (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 100 && c.getGreen() < 190 && c.getBlue() < 80; }
}

//==============================================================================
TEST (RoomView, ScalesAndTexts)
{
    struct { float db, depth; } levels[] { { 0.0f, 0.0f }, { -30.0f, 0.5f }, { -60.0f, 1.0f }, { 6.0f, 0.0f }, { -100.0f, 1.0f } };

    for (auto c : levels)
        EXPECT_FLOAT_EQ (RoomView::levelToDepth (c.db), c.depth) << c.db;

    struct { float hz, height; } frequencies[] { { 20.0f, 0.0f }, { 200.0f, 1.0f / 3.0f }, { 2000.0f, 2.0f / 3.0f },
                                                 { 20000.0f, 1.0f }, { 10.0f, 0.0f }, { 40000.0f, 1.0f } };

    for (auto c : frequencies)
        EXPECT_NEAR (RoomView::frequencyToHeight (c.hz), c.height, 1.0e-6f) << c.hz;  // float log10

    struct { float hz; const char* text; } hz[] { { 50.0f, "50" }, { 999.0f, "999" }, { 999.6f, "1000" }, { 1000.0f, "1k" },
                                                  { 1040.0f, "1k" }, { 1960.0f, "2k" }, { 1234.0f, "1.2k" }, { 2500.0f, "2.5k" },
                                                  { 10000.0f, "10k" } };

    for (auto c : hz)
        EXPECT_EQ (RoomView::formatHz (c.hz), c.text) << c.hz;

    struct { float position; const char* text; } pans[] { { 0.0f, "C" }, { -0.004f, "C" }, { 0.004f, "C" },
                                                          { -0.35f, "35L" }, { -1.0f, "100L" }, { 1.0f, "100R" } };

    for (auto c : pans)
        EXPECT_EQ (RoomView::formatPan (c.position), c.text) << c.position;

    const auto now = juce::Time::currentTimeMillis();
    EXPECT_EQ (RoomView::formatTimeAgo (0), "");
    EXPECT_EQ (RoomView::formatTimeAgo (now - 59900), "59s ago");
    EXPECT_EQ (RoomView::formatTimeAgo (now - 60000), "1m ago");
    EXPECT_EQ (RoomView::formatTimeAgo (now - 3600000), "1h ago");
    EXPECT_EQ (RoomView::formatTimeAgo (now + 3600000), "0s ago") << "a stamp from a clock ahead of ours";

    std::vector<RoomTrack> tracks { makeTrack (7, "Bass", 0, 0, -10, 0, 0, 0), makeTrack (8, "", 0, 0, -10, 0, 0, 0) };
    tracks[1].index = 4;
    EXPECT_EQ (RoomView::trackLabel (tracks, 7), "Bass");
    EXPECT_EQ (RoomView::trackLabel (tracks, 8), "Track 5");
    EXPECT_EQ (RoomView::trackLabel (tracks, 9), "?");
    tracks[1].index = std::numeric_limits<int>::max();  // a script may send any index
    EXPECT_EQ (RoomView::trackLabel (tracks, 8), "Track 2147483648");

    EXPECT_EQ (RoomView::shortLabel ("Eighteen chars ok!"), "Eighteen chars ok!");
    EXPECT_EQ (RoomView::shortLabel ("Lead vocal double left 02"),
               juce::String ("Lead vocal double") + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")));

    EXPECT_EQ (RoomView::scenographyFor (7).name, "STUDIO");
    EXPECT_EQ (RoomView::scenographyFor (-1).name, "STUDIO");
    EXPECT_EQ (RoomView::scenographyFor (1).name, "CLUB");
}

TEST (RoomView, NormalisedColourKeepsTheHueOnly)
{
    // Saturation of the DAW colour is (max - min) / max of its channels.
    struct { int dawColour; bool isNeutral; } cases[] {
        { 0xaaaaaa, true },  { 0x000000, true },  { 0xffffff, true },
        { 0xaaaaab, true },  { 0xb0a8a8, true },   // 0.006 and 0.045: a hue from rounding only
        { 0xd0b8b0, false }, { 0x1a2b3c, false },  // pale and dark, but coloured: 0.15 and 0.57
        { 0xff6bff, false }, { red, false },       { 0x00ffaa, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.dawColour));
        const auto normalised = RoomView::normalisedTrackColour (c.dawColour);
        EXPECT_NEAR (normalised.getBrightness(), 0.72f, 0.01f);
        EXPECT_EQ (normalised.getAlpha(), 0xff);

        if (c.isNeutral)
        {
            EXPECT_EQ ((int) normalised.getRed(), (int) normalised.getGreen());
            EXPECT_EQ ((int) normalised.getGreen(), (int) normalised.getBlue());
        }
        else
        {
            EXPECT_NEAR (normalised.getHue(), juce::Colour ((juce::uint32) c.dawColour).getHue(), 0.01f);  // 8-bit channels
            EXPECT_NEAR (normalised.getSaturation(), 0.45f, 0.01f);
        }
    }
}

TEST (RoomView, AGreyTrackGetsAGreyDotAndNode)
{
    RoomFixture f;
    f.model.tracks.push_back (makeTrack (1, "Room mics", 0xaaaaaa, 0.0f, -14.0f, 200.0f, 2000.0f, 600.0f));
    const auto image = f.paint();

    // The list row's colour dot: 9 x 14 at (inner x + 7, row top + 4); the first row's top is
    // the panel's 13 px margin, the 14 px header and its 6 px gap below the panel's top.
    EXPECT_TRUE (pixelIs (image, (int) panel.getX() + 14 + 7 + 4, 13 + 14 + 6 + 4 + 7, juce::Colour (0xffb8b8b8u)))
        << "a neutral grey at 0.72 brightness";

    // The scene around it is neutral or teal; a body tinted by hue 0 would lean to red.
    const auto list = f.drawList();
    const auto& node = list.front();
    EXPECT_EQ (colourfulPixels (image, node.bodyPath.getBounds().getSmallestIntegerContainer(),
                                [] (auto c) { return c.getRed() > c.getBlue() + 12; }),
               0);
}

TEST (RoomView, ConvexHullKeepsOnlyTheOutline)
{
    EXPECT_TRUE (RoomView::convexHullPath ({ { 0, 0 }, { 1, 1 } }).isEmpty());

    // A square with points inside it and on its edges: only the four corners remain.
    const auto hull = RoomView::convexHullPath ({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 5, 5 }, { 5, 0 }, { 2, 7 }, { 10, 4 } });
    EXPECT_EQ (hull.getBounds(), juce::Rectangle<float> (0, 0, 10, 10));

    int corners = 0;
    juce::Path::Iterator it (hull);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            ++corners;

    EXPECT_EQ (corners, 4) << "collinear and inner points are dropped";
    EXPECT_TRUE (hull.contains (5.0f, 5.0f));
    EXPECT_FALSE (hull.contains (11.0f, 5.0f));
}

TEST (RoomView, CameraFitsTheRoomBoxIntoTheFitAreaAtEveryOrientation)
{
    EXPECT_EQ (RoomView::sceneBounds ({ 0, 0, (float) viewWidth, (float) viewHeight }), scene);
    EXPECT_EQ (RoomView::sidePanelBounds ({ 0, 0, (float) viewWidth, (float) viewHeight }), panel);
    EXPECT_EQ (RoomView::fitBounds (scene), fitArea);

    for (int look = 0; look < 4; ++look)
    {
        for (auto yaw : { 0.0f, 0.5f, -RoomView::maxYaw, RoomView::maxYaw })
        {
            for (auto pitch : { RoomView::minPitch, RoomView::defaultPitch, RoomView::maxPitch })
            {
                const auto camera = RoomView::fitCamera (RoomView::scenographyFor (look), yaw, pitch, scene);
                const auto extent = referenceFor (camera, pitch).boxExtent();
                const auto where = "look " + std::to_string (look) + " yaw " + std::to_string (yaw) + " pitch " + std::to_string (pitch);

                // Float against double arithmetic over a few hundred pixels.
                constexpr double tolerance = 0.05;
                EXPECT_NEAR (extent.getCentreX(), fitArea.getCentreX(), tolerance) << where;
                EXPECT_NEAR (extent.getCentreY(), fitArea.getCentreY(), tolerance) << where;
                EXPECT_LE (extent.getWidth(), fitArea.getWidth() + tolerance) << where;
                EXPECT_LE (extent.getHeight(), fitArea.getHeight() + tolerance) << where;
                EXPECT_TRUE (std::abs (extent.getWidth() - fitArea.getWidth()) < tolerance
                             || std::abs (extent.getHeight() - fitArea.getHeight()) < tolerance) << where;
            }
        }
    }
}

TEST (RoomView, DefaultRoomIsDrawnSquareOnWithItsMonitorLineAtTheFront)
{
    RoomFixture f;
    f.model.tracks.push_back (makeTrack (1, "Kick", red, 0.0f, -8.0f, 40.0f, 120.0f, 70.0f));
    const auto image = f.paint();
    writePng (image, outputFile ("room-default.png"));

    EXPECT_EQ (f.view.scenography, 0);
    EXPECT_FLOAT_EQ (f.view.nodeSize, 62.0f);
    EXPECT_FLOAT_EQ (f.view.yaw, 0.0f);
    EXPECT_FLOAT_EQ (f.view.pitch, 16.0f);

    const auto reference = referenceFor (f.camera(), 16.0f);
    const auto frontLeft = reference.project (-1, 0, 0), frontRight = reference.project (1, 0, 0);
    EXPECT_NEAR (frontLeft.y, frontRight.y, 1.0e-3) << "square on";
    EXPECT_NEAR (frontLeft.x + frontRight.x, 2.0 * fitArea.getCentreX(), 0.05);

    // The monitor line glows bright accent halfway between its ends, just left of the centre tick.
    const auto lineY = juce::roundToInt (frontLeft.y);
    const auto glow = image.getPixelAt (juce::roundToInt (fitArea.getCentreX()) - 40, lineY);
    EXPECT_GT (glow.getGreen(), 150) << glow.toDisplayString (true);
    EXPECT_GT (glow.getBlue(), 110);
    EXPECT_LT (glow.getRed(), 80);

    // The background gradient above the room and the side panel's fill.
    EXPECT_TRUE (pixelIs (image, 400, 2, juce::Colour (0xff0b0b0fu)));
    EXPECT_TRUE (areaIs (image, { 820, 300, 200, 20 }, Palette::surfaceRaised)) << "the panel below the list";
}

TEST (RoomView, NodesStandByPanFrequencyAndLevel)
{
    RoomFixture f;
    f.model.tracks.push_back (makeTrack (1, "Bass", red, -0.5f, -30.0f, 60.0f, 240.0f, 110.0f));
    f.model.tracks.push_back (makeTrack (2, "Hats", blue, 0.7f, -12.0f, 6000.0f, 14000.0f, 9000.0f));
    f.model.tracks.push_back (makeStereo (makeTrack (3, "Pad", green, -0.9f, -40.0f, 300.0f, 3000.0f, 900.0f), 0.3f, 0.5f));
    f.model.tracks.push_back (makeTrack (4, "Unmeasured", red, 0.0f, -10.0f, 100.0f, 200.0f, 150.0f));
    f.model.tracks.back().measured = false;

    const auto items = f.drawList();
    ASSERT_EQ (items.size(), 3u) << "no node for the unmeasured track";

    const auto reference = referenceFor (f.camera(), f.view.pitch);
    const auto expectNodeAt = [&] (juce::int64 lomId, double x, double lowHz, double highHz, double levelDb)
    {
        const auto& item = f.itemFor (items, lomId);
        const auto yMid = (std::log10 (lowHz / 20.0) + std::log10 (highHz / 20.0)) / 6.0;
        const auto z = -levelDb / 60.0;
        const auto centre = reference.project (x, yMid, z);

        EXPECT_NEAR (item.x, x, 1.0e-6) << lomId;
        EXPECT_NEAR (item.yMid, yMid, 1.0e-5) << lomId;
        EXPECT_NEAR (item.z, z, 1.0e-6) << lomId;

        // The box of a projected ellipsoid is centred a little off its projected centre: perspective
        // widens its near half. For nodes this small the shift is well under 3 px.
        EXPECT_NEAR (item.hitCentre.x, centre.x, 3.0) << lomId;
        EXPECT_NEAR (item.hitCentre.y, centre.y, 3.0) << lomId;
    };

    expectNodeAt (1, -0.5, 60, 240, -30);
    expectNodeAt (2, 0.7, 6000, 14000, -12);
    expectNodeAt (3, 0.3, 300, 3000, -40);  // a stereo reading places a track by its balance, not its knob

    // A node is as tall as its range and as wide as it sounds.
    const auto& pad = f.itemFor (items, 3);
    const auto& bass = f.itemFor (items, 1);
    EXPECT_NEAR (pad.halfHeight, std::log10 (10.0) / 6.0, 1.0e-5);
    EXPECT_NEAR (pad.halfWidth, 0.96f * std::sqrt (0.5f / 1.5f), 1.0e-5f);
    EXPECT_NEAR (bass.halfWidth, 0.06f * (0.62f * 0.45f + 0.55f), 1.0e-6f) << "mono: the narrowest node";

    // Depth order: farthest first.
    EXPECT_EQ (items[0].track->lomId, 3);
    EXPECT_EQ (items[1].track->lomId, 1);
    EXPECT_EQ (items[2].track->lomId, 2);

    const auto image = f.paint();
    writePng (image, outputFile ("room-nodes.png"));

    // Hit areas run nearest first, one per node.
    ASSERT_EQ (f.view.getHitAreas().size(), 3u);
    EXPECT_EQ (f.view.getHitAreas()[0].track->lomId, 2);
    EXPECT_EQ (f.view.getHitAreas()[2].track->lomId, 3);
}

TEST (RoomView, AnOutOfRangeBalanceStandsAtTheWallAndAMissingRangeGivesAMinimalNode)
{
    RoomFixture f;
    f.model.tracks.push_back (makeStereo (makeTrack (1, "Wide", red, 0.0f, -20.0f, 0.0f, 0.0f, 0.0f), 1.4f, 0.9f));
    const auto items = f.drawList();
    ASSERT_EQ (items.size(), 1u);

    const auto sizeFactor = 0.62f * 0.45f + 0.55f;
    EXPECT_FLOAT_EQ (items[0].x, 1.0f);
    EXPECT_FLOAT_EQ (items[0].centroidY, 0.0f) << "no centroid stands at 20 Hz";
    EXPECT_NEAR (items[0].halfHeight, 0.03f, 1.0e-6f) << "+-0.03 around the centroid, above the minimum";
    EXPECT_GT (items[0].halfHeight, 0.035f * sizeFactor);
    EXPECT_NEAR (items[0].yMid, 0.0f, 1.0e-6f);  // (-0.03 + 0.03) / 2 in float
}

TEST (RoomView, NearerNodesAreDrawnOverFartherOnes)
{
    // The same place and range at two depths, in either colour: the nearer one's hue wins where
    // they overlap, whichever track comes first in the list.
    for (auto nearIsRed : { true, false })
    {
        RoomFixture f;
        f.model.tracks.push_back (makeStereo (makeTrack (1, "A", nearIsRed ? blue : red, 0.0f, -14.0f, 200.0f, 2000.0f, 600.0f), 0.0f, 0.0f));
        f.model.tracks.push_back (makeStereo (makeTrack (2, "B", nearIsRed ? red : blue, 0.0f, -10.0f, 200.0f, 2000.0f, 600.0f), 0.0f, 0.0f));

        const auto items = f.drawList();
        ASSERT_EQ (items.size(), 2u);
        EXPECT_EQ (items.back().track->lomId, 2) << "the louder node is nearer and drawn last";

        const auto image = f.paint();
        writePng (image, outputFile (nearIsRed ? "room-depth-red-near.png" : "room-depth-blue-near.png"));

        // A point inside both bodies, away from the centroid dots, the masking badge and the labels.
        const auto probe = (items[0].hitCentre + items[1].hitCentre) * 0.5f
                           + juce::Point<float> (-0.6f * std::min (items[0].hitRadiusX, items[1].hitRadiusX), 0.0f);
        ASSERT_TRUE (items[0].bodyPath.contains (probe) && items[1].bodyPath.contains (probe));

        const auto pixel = image.getPixelAt (juce::roundToInt (probe.x), juce::roundToInt (probe.y));

        // Both bodies are translucent, so the farther one shows through; the nearer one's hue
        // leads by some 15 steps here, drawn the other way round it would trail by as much.

        if (nearIsRed)
            EXPECT_GT (pixel.getRed(), pixel.getBlue() + 8) << pixel.toDisplayString (true);
        else
            EXPECT_GT (pixel.getBlue(), pixel.getRed() + 8) << pixel.toDisplayString (true);
    }
}

TEST (RoomView, DraggingOrbitsTheCameraWithinLimitsAndDoubleClickResets)
{
    RoomFixture f;
    f.model.tracks.push_back (makeTrack (1, "Kick", red, 0.0f, -8.0f, 40.0f, 120.0f, 70.0f));
    const juce::Point<float> start { 300.0f, 200.0f };

    struct { float dx, dy, yaw, pitch; } drags[] {
        { 100.0f, 0.0f, 0.7f, 16.0f },
        { -100.0f, 0.0f, -0.7f, 16.0f },
        { 400.0f, 0.0f, RoomView::maxYaw, 16.0f },
        { -400.0f, 0.0f, -RoomView::maxYaw, 16.0f },
        { 0.0f, -100.0f, 0.0f, 30.0f },
        { 0.0f, -300.0f, 0.0f, 42.0f },
        { 0.0f, 100.0f, 0.0f, 4.0f },
    };

    for (auto d : drags)
    {
        f.mouse (&RoomView::mouseDoubleClick, start);
        f.mouse (&RoomView::mouseDown, start);
        f.mouse (&RoomView::mouseDrag, start + juce::Point<float> (d.dx, d.dy));
        EXPECT_NEAR (f.view.yaw, d.yaw, 1.0e-5f) << d.dx << ", " << d.dy;
        EXPECT_NEAR (f.view.pitch, d.pitch, 1.0e-4f) << d.dx << ", " << d.dy;
    }

    // A drag continues from where the last one left the camera.
    f.mouse (&RoomView::mouseDoubleClick, start);
    f.mouse (&RoomView::mouseDown, start);
    f.mouse (&RoomView::mouseDrag, start + juce::Point<float> (50.0f, 0.0f));
    f.mouse (&RoomView::mouseDown, start);
    f.mouse (&RoomView::mouseDrag, start + juce::Point<float> (50.0f, -50.0f));
    EXPECT_NEAR (f.view.yaw, 0.7f, 1.0e-5f);
    EXPECT_NEAR (f.view.pitch, 23.0f, 1.0e-4f);

    // Turned, the right wall goes away from the viewer: the front edge rises towards the right.
    const auto turned = f.paint();
    writePng (turned, outputFile ("room-orbited.png"));
    const auto reference = referenceFor (f.camera(), f.view.pitch);
    EXPECT_LT (reference.project (1, 0, 0).y, reference.project (-1, 0, 0).y);
    EXPECT_GT (RoomView::projectPoint (f.camera(), 1, 0, 0).depth, RoomView::projectPoint (f.camera(), -1, 0, 0).depth);

    f.mouse (&RoomView::mouseDoubleClick, start);
    EXPECT_FLOAT_EQ (f.view.yaw, 0.0f);
    EXPECT_FLOAT_EQ (f.view.pitch, 16.0f);
    EXPECT_TRUE (f.paint().getPixelAt (100, 100) == render (f.view).getPixelAt (100, 100));
}

TEST (RoomView, HoverCardShowsTheTracksFiguresUntilADragStarts)
{
    RoomFixture f;
    f.model.tracks.push_back (makeStereo (makeTrack (1, "Synth lead", blue, 0.2f, -12.0f, 500.0f, 5000.0f, 1500.0f), -0.3f, 0.4f));
    f.paint();
    const auto items = f.drawList();
    const auto centre = items[0].hitCentre;

    f.mouse (&RoomView::mouseMove, centre);
    const auto image = f.paint();
    writePng (image, outputFile ("room-hover.png"));
    ASSERT_NE (f.view.getHoveredTrack(), nullptr);
    EXPECT_EQ (f.view.getHoveredTrack()->lomId, 1);

    // The card stands right of the node, its top 30 px above the node's centre.
    const auto cardX = juce::roundToInt (centre.x + items[0].hitRadiusX + 12.0f + 4.0f);
    EXPECT_TRUE (pixelIs (image, cardX, juce::roundToInt (centre.y - 30.0f + 27.0f), Palette::surface, 4))
        << "the card's fill over the scene";

    // A drag hides the card until the mouse moves again.
    f.mouse (&RoomView::mouseDown, centre);
    f.mouse (&RoomView::mouseDrag, centre + juce::Point<float> (3.0f, 0.0f));
    EXPECT_EQ (f.view.getHoverPoint(), juce::Point<float> (-1.0f, -1.0f));
    f.paint();
    EXPECT_EQ (f.view.getHoveredTrack(), nullptr);

    f.mouse (&RoomView::mouseDoubleClick, centre);
    f.mouse (&RoomView::mouseMove, centre);
    f.paint();
    EXPECT_NE (f.view.getHoveredTrack(), nullptr);

    f.mouse (&RoomView::mouseExit, centre);
    f.paint();
    EXPECT_EQ (f.view.getHoveredTrack(), nullptr);
}

TEST (RoomView, TheSmallerOfTwoOverlappingNodesTakesTheHover)
{
    RoomFixture f;
    f.model.tracks.push_back (makeStereo (makeTrack (1, "Wide pad", green, 0.0f, -20.0f, 100.0f, 8000.0f, 1000.0f), 0.0f, 0.0f));
    f.model.tracks.push_back (makeTrack (2, "Snare", red, 0.0f, -24.0f, 800.0f, 1200.0f, 1000.0f));
    const auto items = f.drawList();
    f.paint();

    f.mouse (&RoomView::mouseMove, f.itemFor (items, 2).hitCentre);
    f.paint();
    ASSERT_NE (f.view.getHoveredTrack(), nullptr);
    EXPECT_EQ (f.view.getHoveredTrack()->lomId, 2) << "the small node behind wins over the large one in front";
}

TEST (RoomView, CardMovesLeftOfANodeAtTheRightEdge)
{
    RoomFixture f;
    f.model.tracks.push_back (makeTrack (1, "Right", blue, 1.0f, 0.0f, 2000.0f, 4000.0f, 3000.0f));
    f.paint();
    const auto items = f.drawList();
    const auto& item = items[0];

    f.mouse (&RoomView::mouseMove, item.hitCentre);
    const auto image = f.paint();
    writePng (image, outputFile ("room-hover-right.png"));
    ASSERT_NE (f.view.getHoveredTrack(), nullptr);

    // Surface on the left of the node, none between the node and the scene's edge.
    const auto y = juce::roundToInt (item.hitCentre.y - 3.0f);
    EXPECT_TRUE (pixelIs (image, juce::roundToInt (item.hitCentre.x - item.hitRadiusX - 16.0f), y, Palette::surface, 4));
    EXPECT_FALSE (pixelIs (image, juce::roundToInt (item.hitCentre.x + item.hitRadiusX + 16.0f), y, Palette::surface, 4));
}

TEST (RoomView, ARingMarksTracksThatCancelInMono)
{
    struct { float correlation; bool hasRing; } cases[] { { -0.2f, true }, { 0.0f, false }, { 0.6f, false } };

    for (auto c : cases)
    {
        RoomFixture f;
        f.model.tracks.push_back (makeStereo (makeTrack (1, "Chorus gtr", blue, 0.0f, -12.0f, 300.0f, 3000.0f, 900.0f), 0.0f, c.correlation));
        const auto image = f.paint();

        if (c.hasRing)
            writePng (image, outputFile ("room-mono-risk.png"));

        const auto area = f.drawList()[0].bodyPath.getBounds().expanded (3.0f).getSmallestIntegerContainer();
        EXPECT_EQ (colourfulPixels (image, area, isRingRed) > 40, c.hasRing) << c.correlation;
    }
}

TEST (RoomView, LikelyMaskingIsMarkedAndItsLinkOpensTheSiteOnce)
{
    RoomFixture f;
    f.model.tracks.push_back (makeStereo (makeTrack (1, "Keys", red, 0.0f, -14.0f, 200.0f, 1000.0f, 450.0f), -0.4f, 0.2f));
    f.model.tracks.push_back (makeStereo (makeTrack (2, "Guitar", blue, 0.0f, -15.0f, 220.0f, 1100.0f, 500.0f), 0.4f, 0.2f));
    ASSERT_FALSE (findMaskingPairs (f.model.tracks, 0.45f).empty());

    const auto image = f.paint();
    writePng (image, outputFile ("room-masking.png"));

    // The badge between the two nodes, in amber.
    const auto items = f.drawList();
    const auto middle = ((items[0].hitCentre + items[1].hitCentre) * 0.5f).roundToInt();
    EXPECT_GT (colourfulPixels (image, juce::Rectangle<int> (50, 20).withCentre (middle), isAmber), 20);

    // The panel's masking box with the link.
    const auto link = f.view.getLinkArea();
    ASSERT_FALSE (link.isEmpty());
    EXPECT_TRUE (panel.contains (link));
    EXPECT_GT (colourfulPixels (image, panel.toNearestInt(), isAmber), 10) << "LIKELY MASKING";

    juce::StringArray opened;
    WebLinks::ScopedOpener opener ([&] (const juce::URL& url) { opened.add (url.toString (true)); });

    f.mouse (&RoomView::mouseDown, link.getCentre());
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], "https://vantor.audio/?utm_source=tembra&utm_medium=plugin&utm_campaign=room_collision");
    EXPECT_FLOAT_EQ (f.view.yaw, 0.0f);
    f.mouse (&RoomView::mouseDrag, link.getCentre() + juce::Point<float> (10.0f, 0.0f));
    EXPECT_NEAR (f.view.yaw, 0.07f, 1.0e-5f) << "the same click starts a drag";

    f.mouse (&RoomView::mouseDown, link.getTopLeft() + juce::Point<float> (0.0f, -1.0f));
    EXPECT_EQ (opened.size(), 1) << "just above the link";

    // Once the tracks no longer mask each other the link is gone.
    f.model.tracks[1].high = 180.0f;
    f.model.tracks[1].low = 60.0f;
    f.paint();
    EXPECT_TRUE (f.view.getLinkArea().isEmpty());
    f.mouse (&RoomView::mouseDown, link.getCentre());
    EXPECT_EQ (opened.size(), 1);
}

TEST (RoomView, MaskingBadgesStayReadableOverOverlappingNodes)
{
    // Two nodes nearly on top of each other: the badge sits between their centres, where the
    // labels would go first.
    RoomFixture f;
    f.model.tracks.push_back (makeStereo (makeTrack (1, "Keys", red, 0.0f, -14.0f, 200.0f, 1000.0f, 450.0f), 0.0f, 0.3f));
    f.model.tracks.push_back (makeStereo (makeTrack (2, "Guitar", blue, 0.0f, -14.5f, 220.0f, 1100.0f, 500.0f), 0.05f, 0.3f));

    const auto image = f.paint();
    writePng (image, outputFile ("room-masking-overlap.png"));

    const auto badges = RoomView::maskingBadges (f.drawList(), findMaskingPairs (f.model.tracks, 0.45f));
    ASSERT_EQ (badges.size(), 1u);
    const auto badge = badges[0].bounds;

    // Label text is light grey or near-white; the badge shows only its dark fill and amber.
    const auto isLabelInk = [] (juce::Colour c) { return c.getBrightness() > 0.55f && c.getSaturation() < 0.15f; };
    EXPECT_EQ (colourfulPixels (image, badge.reduced (1.0f).getSmallestIntegerContainer(), isLabelInk), 0);
    EXPECT_GT (colourfulPixels (image, badge.getSmallestIntegerContainer(), isAmber), 20);

    // Both labels found a place elsewhere on the nodes' rows (the stage's scales are darker).
    const auto rows = scene.withY (badge.getY() - 30.0f).withHeight (badge.getHeight() + 60.0f).getSmallestIntegerContainer();
    EXPECT_GT (colourfulPixels (image, rows, isLabelInk), 2 * 20);
}

TEST (RoomView, EmptySessionShowsOnlyTheConnectionMessageAndForgetsTheOldRoom)
{
    RoomFixture f;
    f.model.tracks.push_back (makeTrack (1, "Keys", red, 0.0f, -14.0f, 200.0f, 1000.0f, 450.0f));
    f.model.tracks.push_back (makeTrack (2, "Guitar", blue, 0.05f, -15.0f, 220.0f, 1100.0f, 500.0f));
    f.paint();
    const auto link = f.view.getLinkArea();
    ASSERT_FALSE (link.isEmpty());

    f.model.tracks.clear();
    const auto image = f.paint();
    writePng (image, outputFile ("room-empty.png"));

    // Text in the middle of the scene and nothing else: no room, no legend, no caption.
    EXPECT_FALSE (inkColumns (image, juce::Rectangle<float> (0, 200, 814, 36).toNearestInt(), 255).isEmpty());
    const auto text = juce::Colour (0xff71717au);
    EXPECT_EQ (colourfulPixels (image, { 0, 0, 814, 190 }, [] (auto c) { return c.getBrightness() > 0.1f; }), 0);
    EXPECT_EQ (colourfulPixels (image, { 0, 250, 814, 186 }, [] (auto c) { return c.getBrightness() > 0.1f; }), 0);
    EXPECT_GT (colourfulPixels (image, { 0, 200, 814, 36 }, [text] (auto c) { return largestChannelDifference (c, text) < 30; }), 20);
    EXPECT_TRUE (areaIs (image, panel.toNearestInt(), Palette::surfaceRaised)) << "the bare panel";

    // What the earlier room laid out no longer answers the mouse.
    juce::StringArray opened;
    WebLinks::ScopedOpener opener ([&] (const juce::URL& url) { opened.add (url.toString (true)); });
    f.mouse (&RoomView::mouseDown, link.getCentre());
    EXPECT_TRUE (opened.isEmpty());
    EXPECT_TRUE (f.view.getHitAreas().empty());
    f.wheel (link.getCentre(), -1.0f);
    EXPECT_FLOAT_EQ (f.view.getScrollOffset(), 0.0f);
}

TEST (RoomView, AWholeSessionWithoutMeasurementsShowsTheEmptyRoomAndTheList)
{
    RoomFixture f;

    for (int i = 0; i < 6; ++i)
    {
        auto track = makeTrack (i + 1, i == 2 ? "Audio 3" : "Stem " + juce::String (i + 1), 0x30a0ff * (i + 1), 0.0f, -20.0f, 100.0f, 200.0f, 150.0f);
        track.measured = false;
        track.solo = i == 2;
        track.mute = i == 2;
        f.model.tracks.push_back (track);
    }

    const auto image = f.paint();
    writePng (image, outputFile ("room-unmeasured.png"));
    EXPECT_TRUE (f.view.getHitAreas().empty());
    EXPECT_TRUE (f.view.getLinkArea().isEmpty());
    EXPECT_EQ (f.view.getListArea(), panel);
}

TEST (RoomView, TheTrackListScrollsWithinItsContent)
{
    // A 410 px view: 410 - 26 (insets) - 20 (header) - 64 (colour key) = 300 px hold 13 whole rows,
    // 286 px from y 33; 30 rows of 22 px make 660 px, so the list scrolls by up to 374 px.
    RoomFixture f;
    f.view.setSize (viewWidth, 410);

    for (int i = 0; i < 30; ++i)
    {
        auto track = makeTrack (i + 1, "Stem " + juce::String (i + 1), 0xff8800, 0.0f, -20.0f, 100.0f, 200.0f, 150.0f);
        track.measured = false;
        f.model.tracks.push_back (track);
    }

    f.paint();
    const auto inPanel = juce::Point<float> (900.0f, 100.0f);

    f.wheel ({ 400.0f, 100.0f }, -1.0f);
    EXPECT_FLOAT_EQ (f.view.getScrollOffset(), 0.0f) << "the wheel over the room does nothing";

    f.wheel (inPanel, -1.0f);
    EXPECT_FLOAT_EQ (f.view.getScrollOffset(), 120.0f);
    f.wheel (inPanel, 0.1f);
    EXPECT_FLOAT_EQ (f.view.getScrollOffset(), 108.0f) << "turned up: towards the top";

    f.wheel (inPanel, -10.0f);
    const auto image = f.paint();
    writePng (image, outputFile ("room-list-scrolled.png"));
    EXPECT_FLOAT_EQ (f.view.getScrollOffset(), 374.0f);

    // The thumb is max (286 / 660 x 286, 18) = 123.9 px, at the bottom of the list (y 195.1 to 319),
    // in the 3 px column 8 px inside the panel's right edge.
    juce::Range<int> lighter;

    for (int y = 0; y < 410; ++y)
        if (largestChannelDifference (image.getPixelAt (viewWidth - 7, y), Palette::surfaceRaised) > 8)
            lighter = lighter.isEmpty() ? juce::Range<int> (y, y + 1) : lighter.getUnionWith (juce::Range<int> (y, y + 1));

    EXPECT_NEAR (lighter.getStart(), 195, 1);
    EXPECT_NEAR (lighter.getEnd(), 319, 1);

    f.wheel (inPanel, 20.0f);
    f.paint();
    EXPECT_FLOAT_EQ (f.view.getScrollOffset(), 0.0f);

    // Ten rows fit: no scrolling and no thumb.
    f.model.tracks.resize (10);
    f.wheel (inPanel, -1.0f);
    const auto shortList = f.paint();
    EXPECT_FLOAT_EQ (f.view.getScrollOffset(), 0.0f);
    EXPECT_TRUE (areaIs (shortList, { viewWidth - 8, 33, 3, 300 }, Palette::surfaceRaised));
}

TEST (RoomView, PointsAtOrBehindTheEyeStayOnTheirSideOfTheScreen)
{
    // A plain camera looking straight ahead: a room point 3.5 world units in front of the room's
    // centre is 0.1 behind the eye, one 3.4 in front of it stands at the eye.
    RoomView::Camera camera;
    camera.pitch = 0.0f;
    camera.scale = 100.0f;
    camera.offsetX = 500.0f;
    const auto zBehind = 0.5f - 3.5f / camera.depth, zAtEye = 0.5f - 3.4f / camera.depth;

    for (auto z : { zBehind, zAtEye })
    {
        const auto left = RoomView::projectPoint (camera, -0.5f, 0.5f, z);
        const auto right = RoomView::projectPoint (camera, 0.5f, 0.5f, z);
        EXPECT_LE (left.depth, 0.0f + 1.0e-5f);
        EXPECT_TRUE (std::isfinite (left.x) && std::isfinite (left.y) && std::isfinite (right.x)) << z;
        EXPECT_LT (left.x, camera.offsetX) << "a point left of the eye never flips to the right";
        EXPECT_GT (right.x, camera.offsetX);
    }

    // The widest room turned as far as it goes with the camera at its lowest: the outer half of a
    // fully wide node at the left wall reaches the eye. Its outline stays finite and drawable.
    RoomFixture f;
    f.view.scenography = 1;
    f.view.yaw = RoomView::maxYaw;
    f.view.pitch = RoomView::minPitch;
    f.model.tracks.push_back (makeStereo (makeTrack (1, "Wide", red, 0.0f, 0.0f, 20.0f, 20000.0f, 1000.0f), -1.0f, -1.0f));

    const auto items = f.drawList();
    ASSERT_EQ (items.size(), 1u);
    const auto bounds = items[0].bodyPath.getBounds();
    EXPECT_TRUE (std::isfinite (bounds.getX()) && std::isfinite (bounds.getRight()) && std::isfinite (bounds.getY())
                 && std::isfinite (bounds.getBottom()));
    EXPECT_TRUE (std::isfinite (items[0].hitCentre.x) && std::isfinite (items[0].hitCentre.y));

    writePng (f.paint(), outputFile ("room-near-camera.png"));
}

TEST (RoomView, LabelsShortenLongNamesAndAvoidEachOther)
{
    RoomFixture f;
    f.model.tracks.push_back (makeTrack (1, "Lead vocal double left 02", red, -0.2f, -10.0f, 300.0f, 3000.0f, 1000.0f));
    f.model.tracks.push_back (makeTrack (2, "", blue, 0.3f, -18.0f, 100.0f, 300.0f, 180.0f));
    f.model.tracks.push_back (makeTrack (3, "Crowded", green, 0.32f, -18.5f, 100.0f, 300.0f, 180.0f));
    const auto image = f.paint();
    writePng (image, outputFile ("room-labels.png"));
    ASSERT_EQ (f.view.getHitAreas().size(), 3u);

    // The narrow vocal node cannot hold its shortened label, which goes right of it.
    const auto items = f.drawList();
    const auto& vocal = f.itemFor (items, 1);
    EXPECT_GT (inkIn (image, { vocal.hitCentre.x + vocal.hitRadiusX + 6.0f, vocal.hitCentre.y - 7.0f, 60.0f, 14.0f }), 20);
    EXPECT_EQ (inkIn (image, { vocal.hitCentre.x - vocal.hitRadiusX - 66.0f, vocal.hitCentre.y - 7.0f, 60.0f, 14.0f }), 0);
}

TEST (RoomView, RemovesItsCallbackFromTheModelThatOutlivesIt)
{
    RoomTrackModel model;
    {
        RoomView view (&model);
        ASSERT_TRUE (model.onTracksChanged != nullptr);
        model.onTracksChanged();
    }
    EXPECT_TRUE (model.onTracksChanged == nullptr);
}

TEST (RoomView, ScalesStayBesideTheirEdgesAtEveryYaw)
{
    for (auto yaw : { -RoomView::maxYaw, -0.4f, 0.0f, 0.4f, RoomView::maxYaw })
    {
        RoomFixture f;
        f.view.yaw = yaw;
        f.model.tracks.push_back (makeTrack (1, "Off stage", red, 0.0f, -100.0f, 0.0f, 0.0f, 20.0f));
        f.model.tracks.back().measured = false;
        const auto image = f.paint();

        if (juce::exactlyEqual (yaw, RoomView::maxYaw))
            writePng (image, outputFile ("room-yaw-max.png"));

        const auto camera = f.camera();

        // "1k Hz" right-aligned just left of the back wall's left edge; nothing as bright right of it.
        const auto q = RoomView::projectPoint (camera, -1.0f, RoomView::frequencyToHeight (1000.0f), 1.0f);
        EXPECT_GT (inkIn (image, { q.x - 58.0f, q.y - 6.0f, 52.0f, 12.0f }), 10) << yaw;
        EXPECT_EQ (inkIn (image, { q.x + 8.0f, q.y - 5.0f, 30.0f, 10.0f }), 0) << yaw;

        // "-24 dB" left-aligned just right of the floor's right edge.
        const auto r = RoomView::projectPoint (camera, 1.0f, 0.0f, RoomView::levelToDepth (-24.0f));
        EXPECT_GT (inkIn (image, { r.x + 6.0f, r.y - 6.0f, 52.0f, 12.0f }), 10) << yaw;
    }
}

TEST (RoomView, OnlyTheClubHasPillars)
{
    for (int look = 0; look < 4; ++look)
    {
        RoomFixture f;
        f.view.scenography = look;
        f.model.tracks.push_back (makeTrack (1, "Kick", red, 0.0f, -100.0f, 40.0f, 120.0f, 70.0f));
        f.model.tracks.back().measured = false;
        const auto image = f.paint();
        writePng (image, outputFile ("room-scenography-" + juce::String (look) + ".png"));

        // Halfway up the left pillar against 14 px beside it: the pillar adds white at 0.07.
        const auto camera = f.camera();
        const auto on = RoomView::projectPoint (camera, -0.86f, 0.45f, 0.08f);
        const auto onPixel = image.getPixelAt (juce::roundToInt (on.x), juce::roundToInt (on.y));
        const auto besidePixel = image.getPixelAt (juce::roundToInt (on.x) - 14, juce::roundToInt (on.y));
        const auto lift = onPixel.getRed() - besidePixel.getRed();

        if (look == 1)
            EXPECT_GE (lift, 10) << onPixel.toDisplayString (true) << " " << besidePixel.toDisplayString (true);
        else
            EXPECT_LT (lift, 4) << look;
    }
}

TEST (RoomView, LabelsTakeTheFirstFreePlaceInsideTheScene)
{
    const juce::Rectangle<float> sceneArea { 0, 0, 800, 400 };
    const std::vector<juce::Rectangle<float>> none;

    struct Case
    {
        const char* what;
        juce::Point<float> centre;
        float rx, ry, width;
        std::vector<juce::Rectangle<float>> placed;
        int expected;  // -1: no label
    } cases[] {
        { "a large node holds its label", { 400, 200 }, 40, 20, 60, none, 0 },
        { "too narrow for the label", { 400, 200 }, 30, 20, 60, none, 1 },
        { "too flat for the label", { 400, 200 }, 40, 7, 60, none, 1 },
        { "no room on the right", { 770, 200 }, 10, 10, 60, none, 2 },
        { "no room on either side", { 400, 200 }, 10, 10, 60, { { 416, 190, 60, 14 }, { 324, 190, 60, 14 } }, 3 },
        { "a label that only touches a placed one", { 400, 200 }, 10, 10, 60, { { 476, 193, 40, 14 } }, 1 },
        { "crowded on all four sides", { 400, 200 }, 10, 10, 60, { { 300, 150, 200, 100 } }, -1 },
        { "at the left edge", { 5, 100 }, 10, 10, 60, none, 1 },
        { "at the top-left corner, where no place fits", { 5, 5 }, 10, 10, 60, none, -1 },
    };

    for (const auto& c : cases)
    {
        const auto place = RoomView::placeLabel (c.centre, c.rx, c.ry, c.width, sceneArea, c.placed);
        EXPECT_EQ (place ? place->candidate : -1, c.expected) << c.what;

        if (place)
        {
            EXPECT_TRUE (sceneArea.contains (place->bounds)) << c.what;
            EXPECT_FLOAT_EQ (place->bounds.getWidth(), c.width);
            EXPECT_FLOAT_EQ (place->bounds.getHeight(), 14.0f);
        }
    }
}

namespace
{
    /** Five measured tracks and one not yet measured: two pairs that mask each other around the
        wide pad, a grey one that cancels in mono, and nodes large and small across the room. */
    void addCrowdedSession (RoomTrackModel& model)
    {
        model.tracks.push_back (makeTrack (1, "Kick", 0xff3030, 0.0f, -8.0f, 40.0f, 160.0f, 80.0f));
        model.tracks.push_back (makeStereo (makeTrack (2, "Bass", 0x3080ff, -0.1f, -10.0f, 50.0f, 300.0f, 120.0f), -0.1f, 0.9f));
        model.tracks.push_back (makeStereo (makeTrack (3, "Pad wide", 0x9b59b6, 0.2f, -20.0f, 300.0f, 6000.0f, 1500.0f), 0.2f, 0.3f));
        model.tracks.push_back (makeStereo (makeTrack (4, "Room mics", 0xaaaaaa, 0.0f, -24.0f, 200.0f, 8000.0f, 2000.0f), 0.0f, -0.2f));
        model.tracks.push_back (makeStereo (makeTrack (5, "Audio 5", 0xffcc00, 0.4f, -16.0f, 500.0f, 4000.0f, 1200.0f), 0.4f, 0.6f));
        model.tracks.push_back (makeTrack (6, "Lead vox", 0x30d0a0, 0.0f, -12.0f, 200.0f, 5000.0f, 900.0f));
        model.tracks.back().measured = false;
    }
}

// Every text of the scene stands clear of the others: the stage's scales and hints, the masking
// badges and the nodes' labels, down to the narrowest window's room. A text that a label or a
// badge would cover is not drawn at all, rather than drawn half hidden.
TEST (RoomView, NoTextOfTheSceneCoversAnother)
{
    // In the two wider rooms every label finds a place clear of the stage, as the four first places
    // give it; the narrowest room is too crowded for that, and thins its scales' marks instead.
    struct { int width; bool isEveryLabelClearOfTheStage; } cases[] { { 1080, true }, { 763, true }, { 480, false } };

    for (auto [width, isEveryLabelClearOfTheStage] : cases)
    {
        SCOPED_TRACE (width);
        RoomFixture f;
        addCrowdedSession (f.model);
        f.view.setBounds (0, 0, width, viewHeight);

        const auto scene = RoomView::sceneBounds (f.view.getLocalBounds().toFloat());
        const auto layout = RoomView::layoutScene (f.model.tracks, findMaskingPairs (f.model.tracks, 0.45f), f.view.currentScenography(),
                                                   f.view.yaw, f.view.pitch, f.view.nodeSize, scene);
        ASSERT_EQ (layout.badges.size(), 3u);

        std::vector<std::pair<juce::String, juce::Rectangle<float>>> inks;

        for (const auto& text : layout.texts)
            inks.emplace_back (text.placed.text, text.placed.occupiedBounds());

        for (const auto& badge : layout.badges)
            inks.emplace_back (badge.text, badge.bounds);

        for (const auto& label : layout.labels)
        {
            ASSERT_TRUE (label.place.has_value()) << label.text << " keeps a label";
            EXPECT_FALSE (isEveryLabelClearOfTheStage && label.isOverStageText) << label.text;
            inks.emplace_back (label.text, label.place->bounds);
        }

        for (size_t i = 0; i < inks.size(); ++i)
            for (size_t j = i + 1; j < inks.size(); ++j)
                EXPECT_TRUE (inks[i].second.getIntersection (inks[j].second).isEmpty()) << inks[i].first << " and " << inks[j].first;

        // Thinned where the room is small, the scales keep their titles and their ends.
        for (const char* kept : { "FREQUENCY", "VOLUME", "0 dB", "L", "R" })
            EXPECT_TRUE (std::any_of (layout.texts.begin(), layout.texts.end(), [kept] (const auto& t) { return t.placed.text == kept; })) << kept;

        writePng (f.paint(), outputFile ("room-crowded-" + juce::String (width) + ".png"));
    }
}

TEST (RoomView, ABadgeMovesAlongItsLineOrBelowWhereAnotherStands)
{
    const juce::Point<float> a { 100, 200 }, b { 300, 200 };
    std::vector<RoomView::MaskingBadge> earlier { { a, b, RoomView::placeBadge (a, b, 60.0f, {}), "first", 1.0f } };
    EXPECT_EQ (earlier[0].bounds, juce::Rectangle<float> (170, 192, 60, 16)) << "the middle, when free";

    // The same line again: along it, still centred on it.
    const auto second = RoomView::placeBadge (a, b, 60.0f, earlier);
    EXPECT_FALSE (second.intersects (earlier[0].bounds) && ! second.getIntersection (earlier[0].bounds).isEmpty());
    EXPECT_FLOAT_EQ (second.getCentreY(), 200.0f);
    EXPECT_GT (second.getCentreX(), 100.0f);
    EXPECT_LT (second.getCentreX(), 300.0f);

    // A line too short to move along: below the others.
    earlier.push_back ({ a, b, second, "second", 1.0f });
    const juce::Point<float> c { 195, 200 }, d { 205, 200 };
    const auto third = RoomView::placeBadge (c, d, 60.0f, earlier);

    for (const auto& e : earlier)
        EXPECT_TRUE (third.getIntersection (e.bounds).isEmpty()) << e.text;

    EXPECT_GT (third.getY(), 200.0f);
    EXPECT_FLOAT_EQ (third.getCentreX(), 200.0f);
}

TEST (RoomView, LabelsAvoidTheStageTextsWhereTheyCanAndCoverThemRatherThanVanish)
{
    RoomFixture f;
    f.model.tracks.push_back (makeTrack (1, "Keys", red, 0.0f, -14.0f, 200.0f, 1000.0f, 450.0f));
    const auto items = f.drawList();

    // A text right where the label would go first: the label moves on.
    const auto first = RoomView::placeLabels (items, scene, {}, {})[0].place;
    ASSERT_TRUE (first.has_value());

    RoomView::StageText onTheWay;
    onTheWay.placed = { "XXXXXXXXXXXX", monoFont (9.0f), {}, first->bounds, juce::Justification::centred };
    const auto moved = RoomView::placeLabels (items, scene, {}, { onTheWay })[0].place;
    ASSERT_TRUE (moved.has_value());
    EXPECT_NE (moved->candidate, first->candidate);
    EXPECT_TRUE (moved->bounds.getIntersection (onTheWay.placed.occupiedBounds()).isEmpty());

    // Texts all around the node: the label takes its first place over them.
    RoomView::StageText everywhere;
    everywhere.placed = { juce::String::repeatedString ("X", 10), monoFont (scene.getHeight()), {}, scene, juce::Justification::left };
    ASSERT_EQ (everywhere.placed.occupiedBounds(), scene);
    const auto covered = RoomView::placeLabels (items, scene, {}, { everywhere })[0];
    ASSERT_TRUE (covered.place.has_value());
    EXPECT_EQ (covered.place->candidate, first->candidate);
    EXPECT_TRUE (covered.isOverStageText) << "on a plate that hides the text beneath";

    // Over a scale's marks rather than over a title.
    auto marks = everywhere;
    marks.isMark = true;
    auto title = onTheWay;
    title.isMark = false;
    const auto overMarks = RoomView::placeLabels (items, scene, {}, { marks, title })[0];
    ASSERT_TRUE (overMarks.place.has_value());
    EXPECT_TRUE (overMarks.isOverStageText);
    EXPECT_TRUE (overMarks.place->bounds.getIntersection (title.placed.occupiedBounds()).isEmpty());
}

// Where the four first places beside a node are all taken, a label moves a row up or down beside
// it, or below it, before it covers anything.
TEST (RoomView, ACrowdedLabelMovesARowAwayBeforeItCoversAnything)
{
    const juce::Rectangle<float> sceneArea { 0, 0, 800, 400 };
    const juce::Point<float> centre { 400, 200 };
    constexpr float rx = 30, ry = 20, w = 50;
    std::vector<juce::Rectangle<float>> placed;

    while (const auto place = RoomView::placeLabel (centre, rx, ry, w, sceneArea, placed))
        placed.push_back (place->bounds);

    ASSERT_EQ (placed.size(), 4u) << "on, right of, left of and above the node";

    for (int further = 0; further < 5; ++further)
    {
        const auto place = RoomView::placeLabel (centre, rx, ry, w, sceneArea, placed, true);
        ASSERT_TRUE (place.has_value()) << further;

        for (const auto& p : placed)
            EXPECT_TRUE (place->bounds.getIntersection (p).isEmpty());

        // Still beside its own node: within a label's row and a gap of the node's box.
        EXPECT_TRUE (juce::Rectangle<float> (centre.x - rx - 6 - w, centre.y - ry - 18, 2 * (rx + 6 + w), 2 * ry + 36).contains (place->bounds))
            << place->bounds.toString();
        placed.push_back (place->bounds);
    }

    EXPECT_FALSE (RoomView::placeLabel (centre, rx, ry, w, sceneArea, placed, true).has_value()) << "then it goes without";
}

// A short scene gives up the writing around the room before the room itself: the legend, the
// caption and the front hint first, then the scales' titles, the back hint and the pan ticks.
TEST (RoomView, AShortSceneGivesUpTheStagesWritingBeforeTheRoomsHeight)
{
    using Detail = RoomView::StageDetail;
    using Layer = RoomView::StageText::Layer;

    struct
    {
        int width, height;
        Detail detail;
        float top, bottom;  // the fit area's margins
    } cases[] {
        { 1080, 436, Detail::full, 46, 44 },     // the default window
        { 480, 436, Detail::full, 46, 44 },
        { 1080, 162, Detail::full, 46, 44 },     // the shortest room that keeps everything: 72 px
        { 1080, 161, Detail::reduced, 22, 20 },
        { 480, 120, Detail::reduced, 22, 20 },   // the compact window
        { 1080, 113, Detail::bare, 8, 8 },
        { 1080, 47, Detail::bare, 8, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto scene = RoomView::sceneBounds ({ 0.0f, 0.0f, (float) c.width, (float) c.height });
        EXPECT_EQ (RoomView::stageDetailFor (scene), c.detail);
        EXPECT_EQ (RoomView::fitBounds (scene), scene.withTrimmedTop (c.top).withTrimmedBottom (c.bottom).reduced (64.0f, 0.0f));

        const auto look = RoomView::scenographyFor (0);
        const auto texts = RoomView::stageTexts (RoomView::fitCamera (look, 0.0f, 16.0f, scene), look, scene);
        const auto has = [&texts] (const juce::String& text) { return std::any_of (texts.begin(), texts.end(), [&] (const auto& t) { return t.placed.text == text; }); };
        const auto isLegend = [] (const auto& t) { return t.layer == Layer::legend; };

        EXPECT_EQ (std::count_if (texts.begin(), texts.end(), isLegend) == 3, c.detail == Detail::full);
        EXPECT_EQ (has ("FRONT - LOUDER - MONITOR LINE"), c.detail == Detail::full);
        EXPECT_EQ (has ("FREQUENCY") && has ("VOLUME") && has ("C"), c.detail != Detail::bare);
        EXPECT_TRUE (has ("50 Hz") && has ("0 dB")) << "the scales' ends at every size";

        for (const auto& text : texts)
        {
            EXPECT_TRUE (scene.contains (text.placed.occupiedBounds())) << text.placed.text;

            for (const auto& other : texts)
            {
                if (&text != &other)
                {
                    EXPECT_TRUE (text.placed.occupiedBounds().getIntersection (other.placed.occupiedBounds()).isEmpty())
                        << text.placed.text << " / " << other.placed.text;
                }
            }
        }
    }
}

TEST (RoomView, HoverCardTexts)
{
    const auto dot = juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
    const auto dash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93"));

    auto risky = makeStereo (makeTrack (1, "Chorus gtr", blue, 0.0f, -12.0f, 200.0f, 1000.0f, 450.0f), -0.3f, -0.2f);
    auto text = RoomView::hoverCardText (risky);
    EXPECT_EQ (text.name, "Chorus gtr");
    EXPECT_EQ (text.levelLine, "VOLUME -12.0 dBFS" + dot + "200" + dash + "1k Hz (centre 450 Hz)");
    EXPECT_EQ (text.stereoLine, "WIDTH 100%" + dot + "PHASE -0.20" + dot + "SITS 30L (knob C)" + dot + "MONO RISK");
    EXPECT_TRUE (text.isMonoRisk);

    risky.corr = 0.0f;
    text = RoomView::hoverCardText (risky);
    EXPECT_EQ (text.stereoLine, "WIDTH 100%" + dot + "PHASE 0.00" + dot + "SITS 30L (knob C)");
    EXPECT_FALSE (text.isMonoRisk);

    auto flat = makeTrack (2, "", red, 0.5f, -6.04f, 800.0f, 800.0f, 800.0f);
    flat.index = 6;
    text = RoomView::hoverCardText (flat);
    EXPECT_EQ (text.name, "Track 7");
    EXPECT_EQ (text.levelLine, "VOLUME -6.0 dBFS" + dot + "no range (centre 800 Hz)");
    EXPECT_EQ (text.stereoLine, "no stereo reading");
    EXPECT_FALSE (text.isMonoRisk);

    auto longName = makeTrack (3, "Lead vocal double left 02", red, 0.0f, -6.0f, 800.0f, 900.0f, 850.0f);
    EXPECT_EQ (RoomView::hoverCardText (longName).name, "Lead vocal double left 02") << "the card shows it whole";
}

TEST (RoomView, HoverCardStaysInsideTheScene)
{
    const juce::Rectangle<float> sceneArea { 0, 0, 800, 400 };
    const auto card = [&] (float cx, float cy) { return RoomView::hoverCardBounds ({ nullptr, cx, cy, 20, 10 }, 200, sceneArea); };

    EXPECT_EQ (card (300, 200), juce::Rectangle<float> (332, 170, 200, 54)) << "right of the node";
    EXPECT_EQ (card (700, 200).getX(), 700 - 20 - 12 - 200) << "left of a node at the right edge";
    EXPECT_EQ (card (300, 10).getY(), 4) << "4 px below the scene's top";
    EXPECT_EQ (card (300, 395).getY(), 400 - 58);
    EXPECT_EQ (RoomView::hoverCardBounds ({ nullptr, 100, 200, 20, 10 }, 700, sceneArea).getX(), 4) << "a card wider than either side";
}

// The narrowest window's scene can be narrower than a card (a long track name): the card stands
// over the side panel rather than losing the end of its lines at the scene's edge.
TEST (RoomView, AHoverCardWiderThanTheSceneStandsOverThePanelWhole)
{
    RoomFixture f;
    f.view.setBounds (0, 0, 480, viewHeight);
    // The card shows the name whole, however long.
    f.model.tracks.push_back (makeStereo (makeTrack (1, "Drum room mics, far pair, through the crushed parallel compressor bus", 0xaaaaaa,
                                                     0.0f, -24.0f, 200.0f, 8000.0f, 2000.0f), 0.0f, -0.2f));
    const auto view = f.view.getLocalBounds().toFloat();
    const auto narrowScene = RoomView::sceneBounds (view);

    f.paint();
    ASSERT_EQ (f.view.getHitAreas().size(), 1u);
    const auto hit = f.view.getHitAreas()[0];
    f.mouse (&RoomView::mouseMove, { hit.centreX, hit.centreY });
    const auto image = f.paint();
    writePng (image, outputFile ("room-hover-narrow.png"));
    ASSERT_NE (f.view.getHoveredTrack(), nullptr);

    const auto width = RoomView::hoverCardWidth (RoomView::hoverCardText (f.model.tracks[0]));
    ASSERT_GT (width, narrowScene.getWidth() - 10.0f) << "the case this test is about";
    EXPECT_EQ (RoomView::hoverCardArea (width, narrowScene, view), view);
    EXPECT_EQ (RoomView::hoverCardArea (200.0f, narrowScene, view), narrowScene) << "a card that fits keeps to the scene";

    const auto card = RoomView::hoverCardBounds (hit, width, view);
    EXPECT_TRUE (view.contains (card));
    ASSERT_GT (card.getRight() - 8.0f, narrowScene.getRight());

    // The card's surface at its right end, in its margin below the last line, over the panel.
    EXPECT_TRUE (pixelIs (image, juce::roundToInt (card.getRight() - 8.0f), juce::roundToInt (card.getBottom() - 4.0f),
                          Palette::surfaceRaised.overlaidWith (Palette::surface.withAlpha (0.95f)), 4));
}

TEST (RoomView, TheSmallestEllipseUnderTheMouseWinsAndEqualOnesGoToTheNearer)
{
    RoomTrack near, far, big;
    const std::vector<RoomView::NodeHitArea> areas { { &near, 100, 100, 20, 10 }, { &far, 100, 100, 20, 10 }, { &big, 100, 100, 60, 40 } };

    EXPECT_EQ (RoomView::findHoveredArea (areas, { 110, 104 })->track, &near);
    EXPECT_EQ (RoomView::findHoveredArea (areas, { 150, 100 })->track, &big);
    EXPECT_EQ (RoomView::findHoveredArea (areas, { 100, 141 }), nullptr);
    EXPECT_EQ (RoomView::findHoveredArea (areas, { 120, 100 })->track, &near) << "the ellipse's edge counts";
}

TEST (RoomView, SidePanelLayout)
{
    // The editor's panel: inner area (828, 13, 238, 410); header 14 + gap 6 leave the list at y 33;
    // the colour key keeps 64 px at the bottom. The list holds whole rows of 22 px.
    const juce::Rectangle<float> fullPanel { 814, 0, 266, 436 };

    auto layout = RoomView::layoutSidePanel (fullPanel, false, 0);
    EXPECT_EQ (layout.inner, juce::Rectangle<float> (828, 13, 238, 410));
    EXPECT_EQ (layout.list, juce::Rectangle<float> (828, 33, 238, 308));
    EXPECT_TRUE (layout.tipBox.isEmpty());
    EXPECT_TRUE (layout.maskingBox.isEmpty());

    // A tip (58) at the bottom of what is free, the masking box (three rows at most: 113) above it.
    layout = RoomView::layoutSidePanel (fullPanel, true, 4);
    EXPECT_EQ (layout.tipBox, juce::Rectangle<float> (828, 301, 238, 58));
    EXPECT_EQ (layout.maskingBox, juce::Rectangle<float> (828, 188, 238, 113));
    EXPECT_EQ (layout.list, juce::Rectangle<float> (828, 33, 238, 154));

    layout = RoomView::layoutSidePanel (fullPanel, false, 1);
    EXPECT_FLOAT_EQ (layout.maskingBox.getHeight(), 79.0f);

    // The narrowest editor's panel (0.32 x 480 wide) puts the colour key's two halves on two rows:
    // "raw ... colour ->" alone fills its 110 px cell.
    layout = RoomView::layoutSidePanel ({ 326.4f, 0, 153.6f, 436 }, false, 0);
    EXPECT_FLOAT_EQ (layout.list.getHeight(), 308.0f);  // 312 px, less a second row of the key, hold 14 rows
    EXPECT_FLOAT_EQ (RoomView::colourKeySecondRow (238.0f), 0.0f);

    // Short panels keep two rows of the list before any box, and a box is whole or not there.
    struct { float panelHeight; bool hasKey, hasTip, hasMasking; } shortPanels[] {
        { 60, false, false, false },    // 14 px left under the header: not a whole row
        { 140, false, false, false },   // the compact editor's panel: 74 px
        { 200, true, false, false },    // 134: the key (64) and two rows
        { 300, true, true, false },     // 234: the key, the tip (58), and the list
        { 340, true, true, true },      // 274: all three (the masking box of two pairs is 96 px)
    };

    for (const auto& c : shortPanels)
    {
        SCOPED_TRACE (c.panelHeight);
        layout = RoomView::layoutSidePanel ({ 814, 0, 266, c.panelHeight }, true, 2);
        EXPECT_FLOAT_EQ (layout.header.getHeight(), std::min (14.0f, c.panelHeight - 26.0f));
        EXPECT_EQ (! layout.colourKey.isEmpty(), c.hasKey);
        EXPECT_EQ (! layout.tipBox.isEmpty(), c.hasTip);
        EXPECT_EQ (! layout.maskingBox.isEmpty(), c.hasMasking);
        const auto free = c.panelHeight - 46.0f - (c.hasKey ? 64.0f : 0.0f) - (c.hasTip ? 58.0f : 0.0f) - (c.hasMasking ? 96.0f : 0.0f);
        EXPECT_FLOAT_EQ (layout.list.getHeight(), std::floor (free / 22.0f) * 22.0f);
        EXPECT_GE (layout.list.getHeight(), std::min (44.0f, std::floor ((c.panelHeight - 46.0f) / 22.0f) * 22.0f));
    }

    layout = RoomView::layoutSidePanel ({ 814, 0, 20, 10 }, true, 2);
    EXPECT_TRUE (layout.inner.isEmpty());
    EXPECT_TRUE (layout.list.isEmpty());

    EXPECT_TRUE (RoomView::tipText (1).startsWith ("TIP - 1 track has a default name (in italics)."));
    EXPECT_TRUE (RoomView::tipText (2).startsWith ("TIP - 2 tracks have a default name"));
}

TEST (RoomView, ShortViewsDrawWithoutBoxesAndTheirLinkCannotBeClicked)
{
    for (auto height : { 60, 140, 200 })
    {
        RoomFixture f;
        f.view.setSize (600, height);
        f.model.tracks.push_back (makeStereo (makeTrack (1, "Audio 1", red, 0.0f, -14.0f, 200.0f, 1000.0f, 450.0f), -0.4f, 0.2f));
        f.model.tracks.push_back (makeStereo (makeTrack (2, "Audio 2", blue, 0.0f, -15.0f, 220.0f, 1100.0f, 500.0f), 0.4f, 0.2f));
        const auto image = f.paint();
        writePng (image, outputFile ("room-short-" + juce::String (height) + ".png"));

        const auto link = f.view.getLinkArea();
        EXPECT_TRUE (link.isEmpty() || link.getHeight() > 0.0f);
        EXPECT_TRUE (link.isEmpty() || f.view.getListArea().contains (link)) << height;
    }
}

TEST (RoomView, TheLinkLightsUpUnderTheMouse)
{
    RoomFixture f;
    f.model.tracks.push_back (makeStereo (makeTrack (1, "Keys", red, 0.0f, -14.0f, 200.0f, 1000.0f, 450.0f), -0.4f, 0.2f));
    f.model.tracks.push_back (makeStereo (makeTrack (2, "Guitar", blue, 0.0f, -15.0f, 220.0f, 1100.0f, 500.0f), 0.4f, 0.2f));
    f.paint();
    const auto link = f.view.getLinkArea();
    ASSERT_FALSE (link.isEmpty());
    const auto probe = (link.getTopLeft() + juce::Point<float> (12.0f, 6.0f)).roundToInt();

    const auto idle = f.paint().getPixelAt (probe.x, probe.y);
    f.mouse (&RoomView::mouseMove, link.getCentre());
    const auto lit = f.paint().getPixelAt (probe.x, probe.y);

    // Violet at 0.18 and then 0.3 over the panel: the blue channel rises by about 0.12 x 220.
    EXPECT_GT (lit.getBlue(), idle.getBlue() + 15) << idle.toDisplayString (true) << " " << lit.toDisplayString (true);
}

TEST (RoomView, TracksWithValuesThatAreNotNumbersStillGetAPlaceInTheDepthOrder)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    RoomFixture f;

    // Enough tracks for std::sort to leave its insertion sort, where a broken order can run wild.
    for (int i = 0; i < 40; ++i)
    {
        auto track = makeTrack (i + 1, "T" + juce::String (i), 0x40c0a0 + i, (float) (i % 7) / 7.0f - 0.5f,
                                (float) -i, 100.0f, 1000.0f, 300.0f);

        if (i % 3 == 0)
        {
            track.pan = nan;
            track.level = nan;
            track.centroid = nan;
            track.low = nan;
        }

        if (i % 5 == 0)
            track = makeStereo (track, nan, nan);

        f.model.tracks.push_back (track);
    }

    const auto items = f.drawList();
    ASSERT_EQ (items.size(), 40u);

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_TRUE (std::isfinite (items[i].depth) && std::isfinite (items[i].hitCentre.x) && std::isfinite (items[i].hitCentre.y)) << i;

        if (i > 0)
        {
            EXPECT_GE (items[i - 1].depth, items[i].depth) << i;
        }
    }

    EXPECT_FLOAT_EQ (f.itemFor (items, 1).x, 0.0f) << "no position: the centre";
    EXPECT_FLOAT_EQ (f.itemFor (items, 1).z, 1.0f) << "no level: the back wall";
    f.paint();
    EXPECT_EQ (f.view.getHitAreas().size(), 40u);
}

TEST (RoomView, AMouseThatLeftTheViewHoversNothing)
{
    // A fully wide node beyond the right wall, turned towards the eye: its ellipse reaches past the
    // view's top-left corner, where a mouse that left the view is parked.
    RoomFixture f;
    f.view.scenography = 1;
    f.view.yaw = -RoomView::maxYaw;
    f.view.pitch = RoomView::minPitch;
    f.model.tracks.push_back (makeStereo (makeTrack (1, "Wide", red, 0.0f, 0.0f, 20.0f, 20000.0f, 1000.0f), 1.0f, -1.0f));

    f.mouse (&RoomView::mouseMove, { 200.0f, 200.0f });
    f.mouse (&RoomView::mouseExit, { 200.0f, 200.0f });
    f.paint();
    ASSERT_NE (RoomView::findHoveredArea (f.view.getHitAreas(), f.view.getHoverPoint()), nullptr) << "the ellipse reaches there";
    EXPECT_EQ (f.view.getHoveredTrack(), nullptr);
}

TEST (RoomView, EachScenographyDividesItsFloorIntoItsOwnNumberOfLanes)
{
    struct { int look, lateralLines; } cases[] { { 0, 10 }, { 1, 8 }, { 2, 7 }, { 3, 13 } };

    for (auto c : cases)
    {
        RoomFixture f;
        f.view.scenography = c.look;
        f.model.tracks.push_back (makeTrack (1, "Kick", red, 0.0f, -100.0f, 40.0f, 120.0f, 70.0f));
        f.model.tracks.back().measured = false;
        const auto image = f.paint();

        // Across the floor between two depth divisions (and clear of the level grid), each lane line
        // crosses the scan line once, its ends included; runs of lit pixels count them.
        const auto camera = f.camera();
        const auto left = RoomView::projectPoint (camera, -1.0f, 0.0f, 0.46f);
        const auto right = RoomView::projectPoint (camera, 1.0f, 0.0f, 0.46f);
        const auto y = juce::roundToInt (left.y);

        std::vector<int> greens;

        for (int x = juce::roundToInt (left.x) - 3; x <= juce::roundToInt (right.x) + 3; ++x)
            greens.push_back (image.getPixelAt (x, y).getGreen());

        auto sorted = greens;
        std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
        const auto floorGreen = sorted[sorted.size() / 2];

        int runs = 0;
        bool wasLit = false;

        for (auto g : greens)
        {
            const auto lit = g >= floorGreen + 6;  // a lane line adds accent at 0.09: about 19 steps of green
            runs += lit && ! wasLit ? 1 : 0;
            wasLit = lit;
        }

        EXPECT_EQ (runs, c.lateralLines) << RoomView::scenographyFor (c.look).name;
    }
}

//==============================================================================
namespace
{
    /** A view showing a session of a few tracks (two that mask each other, one with a default
        name) and as many unmeasured ones as asked; the clock is the scene's own and moves 400 ms a
        tick. */
    struct LiveRoom
    {
        explicit LiveRoom (int extraTracks = 0)
        {
            view.setOpaque (true);  // as the chrome shows it
            view.setBounds (0, 0, viewWidth, viewHeight);
            view.clock = [this] { return nowMs; };
            syncSession (extraTracks);
        }

        juce::Component& component() { return view; }

        void syncSession (int extraTracks, const juce::String& firstName = "Keys")
        {
            std::vector<SessionTrackInfo> session;
            const juce::String names[] { firstName, "Guitar", "Kick", "" };
            const int colours[] { red, blue, green, 0x808080 };

            for (int i = 0; i < 4 + extraTracks; ++i)
            {
                SessionTrackInfo info;
                info.lomId = i + 1;
                info.index = i;
                info.name = i < 4 ? names[i] : "Extra " + juce::String (i);
                info.colour = colours[i % 4];
                info.pan = i == 1 ? 0.05f : 0.0f;
                session.push_back (info);
            }

            model.syncWithSession (session);
            measure (1, -14.0f, 200.0f, 1000.0f);
            measure (2, -15.0f, 220.0f, 1100.0f);
            measure (3, -8.0f, 40.0f, 120.0f);
            measure (4, -30.0f, 3000.0f, 12000.0f);
        }

        /** The model stamps a measurement with the wall clock, which a fresh scene would read
            later: the stamp is moved onto the scene's clock, 30 s before now. Until the view's
            next tick its copy holds the wall clock's stamp, which lies ahead of the scene's clock
            and reads "0s ago" in every scene. */
        void measure (juce::int64 lomId, float levelDb, float lowHz, float highHz)
        {
            TrackMeasurement m;
            m.level = levelDb;
            m.low = lowHz;
            m.high = highHz;
            m.centroid = std::sqrt (lowHz * highHz);
            model.storeMeasurement (lomId, m);

            if (auto* track = model.findTrack (lomId))
                track->measuredAt = nowMs - 30000;
        }

        void tick()
        {
            nowMs += 400;
            static_cast<juce::Timer&> (view).timerCallback();
        }

        void mouse (void (RoomView::*handler) (const juce::MouseEvent&), juce::Point<float> at)
        {
            (view.*handler) (mouseEventAt (view, at.roundToInt()));
        }

        juce::Point<float> node (size_t i) { return { view.getHitAreas().at (i).centreX, view.getHitAreas().at (i).centreY }; }

        juce::int64 nowMs = 1600000000000;  // September 2020: well before any wall clock that runs the tests
        RoomTrackModel model;
        RoomView view { &model };
    };

    /** The room in a window stand-in; shown, the view starts its timer: the test drives the ticks. */
    struct RoomWindow : editortest::ReplayedWindow<LiveRoom>
    {
        explicit RoomWindow (float windowScale, int extraTracks = 0)
            : ReplayedWindow (windowScale, [extraTracks] { return std::make_unique<LiveRoom> (extraTracks); },
                              [] (LiveRoom& r) { r.view.stopTimer(); })
        {
        }
    };
}

namespace
{
    struct RoomInput
    {
        const char* name;
        RoomWindow::Step setUp, change;
        std::function<bool (LiveRoom&)> isShown;  // what the view shows once it took the change, and not before
        int extraTracks = 0;
    };

    void PrintTo (const RoomInput& input, std::ostream* out) { *out << input.name; }

    void hoverFirst (LiveRoom& r) { r.mouse (&RoomView::mouseMove, r.node (0)); }
    void orbit (LiveRoom& r)
    {
        r.mouse (&RoomView::mouseDown, { 300.0f, 200.0f });
        r.mouse (&RoomView::mouseDrag, { 360.0f, 170.0f });
    }

    const RoomWindow::Step nothing = [] (LiveRoom&) {};

    /** The view's copy of a track, as its nodes show it; null for a track without a node. */
    const RoomTrack* shownTrack (LiveRoom& r, juce::int64 lomId)
    {
        for (const auto& area : r.view.getHitAreas())
            if (area.track->lomId == lomId)
                return area.track;

        return nullptr;
    }

    bool showsLevel (LiveRoom& r, juce::int64 lomId, float levelDb)
    {
        const auto* track = shownTrack (r, lomId);
        return track != nullptr && juce::exactlyEqual (track->level, levelDb);
    }

    /** The "ago" text of a track's row; right after a tick the scene's clock is the one the view read. */
    juce::String agoShown (LiveRoom& r, juce::int64 lomId)
    {
        const auto* track = shownTrack (r, lomId);
        return track != nullptr ? RoomView::formatTimeAgo (track->measuredAt, r.nowMs) : juce::String();
    }

    /** Whether every node stands where the settings as they now are would put it. */
    bool nodesFollowTheSettings (LiveRoom& r)
    {
        const auto look = r.view.currentScenography();
        const auto camera = RoomView::fitCamera (look, r.view.yaw, r.view.pitch, RoomView::sceneBounds (r.view.getLocalBounds().toFloat()));
        const auto& areas = r.view.getHitAreas();

        return ! areas.empty() && std::all_of (areas.begin(), areas.end(), [&] (const RoomView::NodeHitArea& area)
        {
            const auto item = RoomView::makeDrawItem (*area.track, camera, look, r.view.nodeSize);
            return juce::exactlyEqual (item.hitCentre.x, area.centreX) && juce::exactlyEqual (item.hitCentre.y, area.centreY)
                   && juce::exactlyEqual (item.hitRadiusX, area.radiusX) && juce::exactlyEqual (item.hitRadiusY, area.radiusY);
        });
    }

    bool onTheLink (LiveRoom& r)
    {
        const auto link = r.view.getLinkArea();
        return ! link.isEmpty() && link.contains (r.view.getHoverPoint());
    }

    const RoomInput roomInputs[] {
        { "Nothing",                     nothing, nothing, {} },
        { "HoverANode",                  nothing, hoverFirst, [] (LiveRoom& r) { return r.view.getHoveredTrack() != nullptr; } },
        { "FromOneNodeToAnother",        hoverFirst, [] (LiveRoom& r) { r.mouse (&RoomView::mouseMove, r.node (2)); },
                                         [] (LiveRoom& r) { return r.view.getHoveredTrack() == r.view.getHitAreas().at (2).track; } },
        { "TheMouseLeaves",              hoverFirst, [] (LiveRoom& r) { r.mouse (&RoomView::mouseExit, {}); },
                                         [] (LiveRoom& r) { return r.view.getHoveredTrack() == nullptr; } },
        { "OntoTheLink",                 nothing, [] (LiveRoom& r) { r.mouse (&RoomView::mouseMove, r.view.getLinkArea().getCentre()); }, onTheLink },
        { "OffTheLink",                  [] (LiveRoom& r) { r.mouse (&RoomView::mouseMove, r.view.getLinkArea().getCentre()); },
                                         [] (LiveRoom& r) { r.mouse (&RoomView::mouseMove, { 30.0f, 420.0f }); },  // the empty floor
                                         [] (LiveRoom& r) { return ! onTheLink (r) && r.view.getHoveredTrack() == nullptr; } },
        { "Orbit",                       hoverFirst, orbit, [] (LiveRoom& r)
          {
              return r.view.getHoveredTrack() == nullptr && ! juce::exactlyEqual (r.view.yaw, 0.0f) && nodesFollowTheSettings (r);
          } },
        { "DoubleClick",                 orbit, [] (LiveRoom& r) { r.mouse (&RoomView::mouseDoubleClick, { 300.0f, 200.0f }); }, [] (LiveRoom& r)
          {
              return juce::exactlyEqual (r.view.yaw, 0.0f) && juce::exactlyEqual (r.view.pitch, RoomView::defaultPitch) && nodesFollowTheSettings (r);
          } },
        { "WheelOverTheList",            nothing, [] (LiveRoom& r)
          {
              r.view.mouseWheelMove (mouseEventAt (r.view, { 950, 100 }), { 0.0f, -0.5f, false, false, false });
          }, [] (LiveRoom& r) { return r.view.getScrollOffset() > 0.0f; }, 30 },
        { "ANewMeasurement",             hoverFirst, [] (LiveRoom& r) { r.measure (3, -20.0f, 60.0f, 200.0f); },
                                         [] (LiveRoom& r) { return showsLevel (r, 3, -20.0f); } },
        { "ATrackRenamed",               nothing, [] (LiveRoom& r) { r.syncSession (0, "Rhodes"); },
                                         [] (LiveRoom& r) { return shownTrack (r, 1) != nullptr && shownTrack (r, 1)->name == "Rhodes"; } },
        { "TheModelChangedUnannounced",  hoverFirst, [] (LiveRoom& r) { r.model.tracks[2].level = -40.0f; },
                                         [] (LiveRoom& r) { return showsLevel (r, r.model.tracks[2].lomId, -40.0f); } },
        { "NodeSizeAsTheControlsDo",     nothing, [] (LiveRoom& r) { r.view.nodeSize = 30.0f; r.view.repaint(); },
                                         [] (LiveRoom& r) { return juce::exactlyEqual (r.view.nodeSize, 30.0f) && nodesFollowTheSettings (r); } },
        { "ScenographyWithNoRepaint",    hoverFirst, [] (LiveRoom& r) { r.view.scenography = 1; },
                                         [] (LiveRoom& r) { return r.view.scenography == 1 && nodesFollowTheSettings (r); } },
        { "TheClockTurnsASecond",        nothing, [] (LiveRoom& r) { r.nowMs += 1000; },
                                         [] (LiveRoom& r) { return agoShown (r, 1) == "32s ago"; } },  // from 30.8 s to 32.2 s with the ticks
        { "TheClockTurnsAMinute",        nothing, [] (LiveRoom& r) { r.nowMs += 60000; },
                                         [] (LiveRoom& r) { return agoShown (r, 1) == "1m ago"; } },
        { "TheSessionEmpties",           hoverFirst, [] (LiveRoom& r) { r.model.syncWithSession ({}); },
                                         [] (LiveRoom& r) { return r.view.getHitAreas().empty() && r.view.getListArea().isEmpty(); } },
        { "HiddenAndShown",              hoverFirst, [] (LiveRoom& r) { r.view.setVisible (false); r.view.setVisible (true); }, {} },
        { "ASmallerWindow",              hoverFirst, [] (LiveRoom& r) { r.view.setSize (480, 160); },
                                         [] (LiveRoom& r) { return r.view.getListArea() == RoomView::sidePanelBounds ({ 480.0f, 160.0f }); } },
    };

    class RoomViewInput : public ::testing::TestWithParam<RoomInput> {};
}

// Whatever changes between a tick and the paint it asked for (the mouse, the session, a setting,
// the clock), the window's picture, repainted only where the view asked, ends up as a fresh view,
// given the same inputs, paints it whole. One test per input: a room's whole paint is slow under
// the sanitizers, and the runner spreads the inputs over its jobs.
TEST_P (RoomViewInput, LeavesNoStalePixel)
{
    const auto& input = GetParam();
    const auto tick = [] (LiveRoom& r) { r.tick(); };

    for (const auto scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE ("at scale " + juce::String (scale));
        RoomWindow window (scale, input.extraTracks);
        window.step (input.setUp);
        window.paintPending();
        EXPECT_TRUE (window.showsChange (tick, input.change, input.isShown));
    }
}

INSTANTIATE_TEST_SUITE_P (RoomView, RoomViewInput, ::testing::ValuesIn (roomInputs),
                          [] (const ::testing::TestParamInfo<RoomInput>& input) { return std::string (input.param.name); });

// The hover repaints the cards it leaves and shows, not the room.
TEST (RoomView, AHoverRepaintsOnlyTheCards)
{
    RoomWindow window (1.0f);
    window.step ([] (LiveRoom& r) { r.tick(); });
    window.paintPending();

    window.step ([] (LiveRoom& r) { r.mouse (&RoomView::mouseMove, r.node (0)); });
    const auto asked = window.window().pendingArea().getBounds();
    EXPECT_FALSE (asked.isEmpty());
    EXPECT_LT (asked.getWidth() * asked.getHeight(), viewWidth * viewHeight / 4);
    ASSERT_NE (window.scene().view.getHoveredTrack(), nullptr);
    EXPECT_TRUE (window.paintAndCheck());
}

TEST (RoomView, AHiddenViewKeepsNoWindowSizedPicture)
{
    RoomWindow window (1.0f);
    auto& view = window.scene().view;
    ASSERT_TRUE (view.holdsPictures());

    window.step ([] (LiveRoom& r) { r.view.setVisible (false); });
    EXPECT_FALSE (view.holdsPictures());

    window.step ([] (LiveRoom& r) { r.view.setVisible (true); });
    EXPECT_TRUE (window.paintAndCheck());
    EXPECT_TRUE (view.holdsPictures()) << "the first paint after showing draws it again";
}

//==============================================================================
namespace
{
    /** Of the pixels that a row of the list inks in a view tall enough for the whole list, the
        share that another picture shows just the same: 1 for a row shown whole, 0 for one left out. */
    float shareOfRowShown (const juce::Image& tall, const juce::Image& shown, juce::Rectangle<int> sidePanel, int row)
    {
        const auto band = juce::Rectangle<int> (sidePanel.getX(), 33 + 22 * row, sidePanel.getWidth(), 22);  // rows of 22 px from y 33
        int inked = 0, same = 0;

        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = band.getX(); x < band.getRight(); ++x)
                if (largestChannelDifference (tall.getPixelAt (x, y), Palette::surfaceRaised) > 12)
                {
                    ++inked;
                    same += y < shown.getHeight() && shown.getPixelAt (x, y) == tall.getPixelAt (x, y) ? 1 : 0;
                }

        return inked == 0 ? 0.0f : (float) same / (float) inked;
    }

    /** Where the bounding box of the pixels that differ between two pictures of one size lies. */
    juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
    {
        juce::Rectangle<int> area;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });

        return area;
    }
}

// The smallest views the editor gives: 480 x 240 with a strip of two rows or one, and the compact
// layout at 480 x 160 and 1080 x 200, where only the tab bar stands above the view. The room in them
// can still be read: the nearest node shows where the room's camera puts it; a room squeezed to a
// sliver carries no badge over its nodes; the list shows each row whole, as a tall view shows it,
// or not at all; and the hovered node's card stands whole in a view tall enough to hold it.
TEST (RoomView, SmallViewsKeepARoomThatCanBeRead)
{
    struct Case { int width, height, stripHeight; bool isSliver; };

    for (const auto& c : { Case { 480, 240, 104, true }, Case { 480, 240, 52, false }, Case { 480, 160, 52, false },
                           Case { 1080, 200, 52, false } })
    {
        const auto bounds = ScopeAppChrome::layoutBands (c.width, c.height, c.stripHeight).content.withZeroOrigin();
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " view " + bounds.toString());
        LiveRoom live (1.0f);
        live.view.setSize (bounds.getWidth(), viewHeight);
        live.tick();
        const auto tall = render (live.view);

        live.view.setBounds (bounds);
        live.tick();
        const auto image = render (live.view);
        const auto name = "room-small-" + juce::String (c.width) + "x" + juce::String (c.height) + "-strip" + juce::String (c.stripHeight);
        writePng (image, outputFile (name + ".png"));

        const auto scene = RoomView::sceneBounds (bounds.toFloat());
        EXPECT_EQ (RoomView::fitBounds (scene).getHeight() < RoomView::minimumMarkedRoomHeight, c.isSliver) << "the case this is about";

        // The kick, the loudest track, stands nearest: nothing of the room covers its node.
        const auto camera = RoomView::fitCamera (live.view.currentScenography(), live.view.yaw, live.view.pitch, scene);
        const auto kick = referenceFor (camera, live.view.pitch).project (0.0, std::log10 (2.0 * 6.0) / 6.0, 8.0 / 60.0);
        const auto nearKick = juce::Rectangle<float> (6.0f, 6.0f).withCentre (kick.toFloat()).getIntersection (scene);
        EXPECT_GT (colourfulPixels (image, nearKick.getSmallestIntegerContainer(),
                                    [] (auto p) { return p.getGreen() > p.getRed() + 40 && p.getGreen() > p.getBlue() + 20; }), 3)
            << "the kick's node near " << kick.toString();

        if (c.isSliver)
        {
            EXPECT_EQ (colourfulPixels (image, scene.getSmallestIntegerContainer(), isAmber), 0) << "a masking badge over the sliver";
        }

        const auto sidePanel = RoomView::sidePanelBounds (bounds.toFloat()).getSmallestIntegerContainer();

        for (int row = 0; row < 4; ++row)
        {
            const auto shown = shareOfRowShown (tall, image, sidePanel, row);
            EXPECT_TRUE (shown < 0.005f || shown > 0.995f) << "row " << row << ": " << shown << " of its ink shown";
        }

        live.mouse (&RoomView::mouseMove, live.node (0));
        ASSERT_NE (live.view.getHoveredTrack(), nullptr);
        const auto hovered = render (live.view);
        writePng (hovered, outputFile (name + "-hover.png"));

        if (bounds.getHeight() >= 54 + 2 * 4)  // the card, and the margin it keeps from the scene's edges
        {
            const auto card = differingArea (image, hovered);
            EXPECT_FALSE (card.isEmpty());
            EXPECT_TRUE (bounds.reduced (1).contains (card)) << "the card at " << card.toString();
        }
    }
}

//==============================================================================
// In the compact layout the view reaches the editor's bottom-right corner, where JUCE's resize
// handle stands: the panel's boxes stop above it.
TEST (RoomView, NoTextUnderTheEditorsResizeHandle)
{
    const juce::Rectangle<float> sidePanel { 814, 0, 266, 160 };
    const juce::Rectangle<float> corner { 1062, 142, 18, 18 };
    const auto layout = RoomView::layoutSidePanel (sidePanel, false, 0, corner);
    EXPECT_EQ (layout.inner.getBottom(), 142.0f);
    EXPECT_LE (layout.colourKey.getBottom(), 142.0f);
    EXPECT_EQ (RoomView::layoutSidePanel (sidePanel, false, 0, {}).inner.getBottom(), 147.0f) << "unchanged away from the handle";

    // In the editor's window: the corner of the view shows the panel's plain surface.
    TembraAudioProcessor processor;
    auto editor = editortest::openEditor (processor);
    editortest::syncKickAndBass (processor.roomModel, { 11, 12 });

    for (const auto& size : { juce::Point<int> { 1080, 200 }, { 480, 160 }, { 1080, 239 } })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        auto& view = editor->getRoomView();

        for (int i = 0; i < 8 && ! view.isVisible(); ++i)
            editor->getChrome().selectTab (i);

        ASSERT_TRUE (view.isVisible());
        const auto covered = ResizeCorner::coveredArea (view);
        ASSERT_FALSE (covered.isEmpty());
        const auto image = render (view);
        writePng (image, outputFile ("room-corner-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png"));
        EXPECT_TRUE (areaIs (image, covered, Palette::surfaceRaised));
    }
}
