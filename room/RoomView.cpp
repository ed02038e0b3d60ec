/*
 * Draws the session's measured tracks as nodes in a perspective room: pan runs across, the
 * frequency range up the back wall and the level from the front (loud) to the back (quiet), beside
 * a side panel with the track list, the likely masking pairs, a naming tip and a colour key. The
 * view keeps its own copy of the model's tracks and of its settings: the model's callback or the
 * 16 ms timer copies the tracks in, takeSettings copies the settings, and each copy bumps
 * pictureVersion and repaints. laidOut() computes the camera, nodes, texts, badges, labels, hit
 * areas and panel boxes once per combination of tracks version, shown settings, bounds and resize
 * corner. paint() redraws the cached picture only when pictureVersion moved, then draws the link
 * and the hover card live on top, so hovering never rebuilds the picture. Dragging turns the
 * camera, the wheel scrolls the list and a double click resets the camera.
 */
#include "room/RoomView.h"

#include "editor/Palette.h"
#include "editor/ResizeCorner.h"
#include "editor/VantorLookAndFeel.h"
#include "editor/WebLinks.h"

#include <algorithm>
#include <cmath>

// Drawn centred in the scene by drawEmptyState whenever the model holds no tracks at all.
const juce::String RoomView::emptyText { "Connect Vantor Remote Script to see your session" };
// Built from UTF-8 bytes through CharPointer_UTF8, so the text does not depend on how the source
// file is encoded; it is drawn centred in the link box.
const juce::String RoomView::linkText { juce::CharPointer_UTF8 ("Diagnose in Vantor \xe2\x86\x92") };

namespace
{
    // Joins the parts of the hover card's volume and stereo lines.
    const juce::String middleSeparator { juce::CharPointer_UTF8 ("  \xc2\xb7  ") };
    // Sits between a range's two ends in rangeText, for the badges and the masking box rows.
    const juce::String enDash { juce::CharPointer_UTF8 ("\xe2\x80\x93") };
    // Appended by shortLabel after the first 17 characters of a long name.
    const juce::String ellipsis { juce::CharPointer_UTF8 ("\xe2\x80\xa6") };
    // Fills the figures' column of an unmeasured track's row; its width sets that column's
    // minimum.
    const juce::String unmeasuredText { "- unmeasured -" };
    // Separates the two track names of a row in the masking box.
    const juce::String timesSign { juce::CharPointer_UTF8 (" \xc3\x97 ") };
    // The key's second caption; its width decides in colourKeySecondRow whether the key needs a
    // second row.
    const juce::String colourKeyKept { "hue kept" };

    constexpr float pi = 3.1415927f;
    // The side panel takes 32% of the view's width up to 266 px: a 600 px view gives it 192 px, a
    // 1000 px view 266 px rather than 320.
    constexpr float sidePanelShare = 0.32f;
    constexpr float sidePanelMaxWidth = 266.0f;
    constexpr float worldHeight = 1.15f;   // the room is a little taller than deep at its default size
    // At most three pairs get a badge in the scene and a row in the masking box; the panel's box
    // height and the link's place count the same three.
    constexpr int maxDrawnPairs = 3;
    // The timer period while the view is shown, about 60 ticks a second.
    constexpr int tickMs = 16;

    const juce::Colour white { 0xffffffffu };
    const juce::Colour black { 0xff000000u };
    // The scene's gradient runs from sceneTop at its top edge to sceneBottom at its bottom;
    // sceneTop also plates labels drawn over the scales.
    const juce::Colour sceneTop { 0xff0b0b0fu };
    const juce::Colour sceneBottom { 0xff08080au };
    const juce::Colour backLabel { 0xff3f3f46u };
    const juce::Colour captionColour { 0xff2e2e35u };

    // Drawn as lines across the back wall and labelled as the frequency scale's marks, from the
    // bottom up.
    const float frequencyLines[] { 50.0f, 100.0f, 250.0f, 500.0f, 1000.0f, 2500.0f, 5000.0f, 10000.0f, 20000.0f };
    // Drawn as lines across the floor: levelToDepth puts 0 dB at the front edge and -60 dB at the
    // back wall.
    const float levelLines[] { 0.0f, -12.0f, -24.0f, -36.0f, -48.0f, -60.0f };

    // A mark on the monitor line: a pan position from -1 (left) to 1 (right) and the text shown
    // below it.
    struct PanTick
    {
        float position;
        const char* label;
    };

    const PanTick panTicks[] { { -1.0f, "L" }, { -0.5f, "50L" }, { 0.0f, "C" }, { 0.5f, "50R" }, { 1.0f, "R" } };
    // The x positions of the two pillars, drawn only for a scenography whose hasPillars flag is
    // set.
    const float pillarPositions[] { -0.86f, 0.86f };

    // Keeps only the screen position of a projection, dropping its scale factor and depth.
    juce::Point<float> screenPoint (const RoomView::Camera& camera, float x, float y, float z)
    {
        const auto p = RoomView::projectPoint (camera, x, y, z);
        return { p.x, p.y };
    }

    void drawLine (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float thickness)
    {
        g.drawLine ({ a, b }, thickness);
    }

    // Negative widths or heights are clamped to zero, so a column squeezed past nothing draws
    // nothing instead of forming an inverted rectangle.
    void drawText (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h,
                   juce::Justification justification)
    {
        g.drawText (text, juce::Rectangle<float> (x, y, std::max (w, 0.0f), std::max (h, 0.0f)), justification, true);
    }

    // Returns the outline of a dashed stroke of the path, not the path itself: callers fill the
    // result to draw the dashes.
    juce::Path dashed (const juce::Path& path, float width, float dash, float gap)
    {
        const float lengths[] { dash, gap };
        juce::Path result;
        juce::PathStrokeType (width).createDashedStroke (result, path, lengths, 2);
        return result;
    }

    float finiteOr (float value, float fallback)
    {
        // Only a NaN is replaced: the nodes' position, level and range use it to keep a missing
        // reading from reaching the sort.
        return std::isnan (value) ? fallback : value;
    }

    juce::Rectangle<int> roundedRect (float x, float y, float w, float h)
    {
        // drawFittedText takes integer rectangles: the edges are rounded and a negative width or
        // height becomes 0.
        return { juce::roundToInt (x), juce::roundToInt (y), std::max (0, juce::roundToInt (w)), std::max (0, juce::roundToInt (h)) };
    }

    /** Takes up to n pixels from what remains of a height. */
    float take (float& remaining, float n)
    {
        // Never takes more than remains nor a negative amount: with 10 px left, take (remaining,
        // 14) returns 10 and leaves 0; with -3 left it returns 0 and leaves -3.
        const auto taken = std::max (std::min (remaining, n), 0.0f);
        remaining -= taken;
        return taken;
    }

    juce::String rangeText (float lowHz, float highHz)
    {
        // 250 and 1200 Hz give "250" and "1.2k" joined by the dash; callers append " Hz" where
        // they need it.
        return RoomView::formatHz (lowHz) + enDash + RoomView::formatHz (highHz);
    }

    /** Interiors overlap; rectangles that only touch, or have no area, do not. */
    bool overlaps (juce::Rectangle<float> a, juce::Rectangle<float> b)
    {
        return ! a.isEmpty() && ! b.isEmpty() && a.getX() < b.getRight() && b.getX() < a.getRight()
               && a.getY() < b.getBottom() && b.getY() < a.getBottom();
    }

    bool liesWithin (juce::Rectangle<float> r, juce::Rectangle<float> area)
    {
        // Edges count as inside: a rectangle equal to the area lies within it.
        return r.getX() >= area.getX() && r.getY() >= area.getY() && r.getRight() <= area.getRight()
               && r.getBottom() <= area.getBottom();
    }

    /** What the stage's writing needs above and below the room box at each level of detail: the
        legend and the hints; the scales' titles and the pan ticks; the scales' end marks. */
    struct StageMargins
    {
        float top, bottom;
    };

    // Full detail needs 46 px above the room and 44 below for the legend, hints and titles;
    // reduced keeps 22 and 20 for the titles and ticks; bare keeps 8 each for the end marks.
    constexpr StageMargins fullMargins { 46.0f, 44.0f }, reducedMargins { 22.0f, 20.0f }, bareMargins { 8.0f, 8.0f };
    constexpr float sideMargin = 64.0f;  // the scales' marks beside the room

    StageMargins marginsFor (RoomView::StageDetail detail)
    {
        // bare breaks out of the switch to the final return, so every path through the function
        // returns a value.
        switch (detail)
        {
            case RoomView::StageDetail::full:    return fullMargins;
            case RoomView::StageDetail::reduced: return reducedMargins;
            case RoomView::StageDetail::bare:    break;
        }

        return bareMargins;
    }
}

//==============================================================================
namespace
{
    /** What an "ago" text shows: a count of seconds, minutes or hours; none for no time. */
    struct Age
    {
        juce::int64 count = 0;
        // A unit of 0 means no stamp: formatTimeAgo then returns an empty text.
        char unit = 0;

        // timerCallback compares two ages with this to learn whether an "ago" text changed between
        // ticks.
        bool operator== (const Age& other) const noexcept { return count == other.count && unit == other.unit; }
    };

    Age ageOf (juce::int64 millisecondsSince1970, juce::int64 nowMs) noexcept
    {
        // A stamp of zero or below counts as never measured.
        if (millisecondsSince1970 <= 0)
            return {};

        // A stamp from a clock that ran ahead (another machine, a corrected clock) reads as just now.
        const auto elapsed = std::max<juce::int64> (nowMs - millisecondsSince1970, 0);
        // Integer division truncates: 59,999 ms elapsed reads 59 s, 60,000 ms reads 1 m, 3,599,999
        // ms reads 59 m and 3,600,000 ms reads 1 h.
        const auto seconds = elapsed / 1000;

        if (seconds < 60)
            return { seconds, 's' };

        if (seconds < 3600)
            return { elapsed / 60000, 'm' };

        return { elapsed / 3600000, 'h' };
    }
}

RoomView::RoomView (RoomTrackModel* model)
    : roomModel (model)
{
    // Assigning replaces whatever callback the model held, so a component that chains onto this
    // callback must be set up after this view.
    roomModel->onTracksChanged = [this] { takeTracks(); };
    // The view draws from its own copy; the model's list can change between paints without the
    // cached layout's pointers following it.
    tracks = roomModel->tracks;
    now = clock();
}

RoomView::~RoomView()
{
    // Stops the ticks before the members they read go away.
    stopTimer();

    // The model lives on in the processor after the editor closes.
    roomModel->onTracksChanged = nullptr;
}

bool RoomView::Settings::operator== (const Settings& other) const noexcept
{
    // Exact comparison: any change, however small, counts as new settings and rebuilds the
    // picture.
    return scenography == other.scenography && juce::exactlyEqual (nodeSize, other.nodeSize)
           && juce::exactlyEqual (yaw, other.yaw) && juce::exactlyEqual (pitch, other.pitch);
}

namespace
{
    bool sameTrack (const RoomTrack& a, const RoomTrack& b)
    {
        // NaN never equals itself, so two NaNs count as the same value here; otherwise a track
        // with an unread field would look changed at every tick and the whole picture would
        // rebuild 60 times a second.
        const auto same = [] (float x, float y) { return juce::exactlyEqual (x, y) || (std::isnan (x) && std::isnan (y)); };
        return a.lomId == b.lomId && a.index == b.index && a.name == b.name && a.colour == b.colour && same (a.pan, b.pan)
               && a.mute == b.mute && a.solo == b.solo && a.measured == b.measured && same (a.level, b.level)
               && same (a.centroid, b.centroid) && same (a.low, b.low) && same (a.high, b.high) && a.stereo == b.stereo
               && same (a.corr, b.corr) && same (a.balance, b.balance) && a.measuredAt == b.measuredAt;
    }
}

void RoomView::timerCallback()
{
    // Compares field by field, so a change in the model's tracks that came without the callback is
    // still taken at the next tick.
    if (! std::equal (tracks.begin(), tracks.end(), roomModel->tracks.begin(), roomModel->tracks.end(), sameTrack))
        takeTracks();

    // Settings written into the view from outside its mouse handlers reach the picture here,
    // within one tick.
    takeSettings();

    // A new second repaints the list where an "ago" text turns.
    const auto before = now;
    // The previous tick's time is kept in before, so each measured track's age can be compared
    // across the two instants.
    now = clock();

    for (const auto& track : tracks)
    {
        // One changed text is enough: the whole list area is repainted once and the search stops.
        if (track.measured && ! (ageOf (track.measuredAt, before) == ageOf (track.measuredAt, now)))
        {
            changePicture (laidOut().listArea.getSmallestIntegerContainer());
            break;
        }
    }
}

void RoomView::takeTracks()
{
    // The bumped tracksVersion makes laidOut rebuild its layout, whose node items point into the
    // old copy of the list.
    tracks = roomModel->tracks;
    ++tracksVersion;
    changePicture (getLocalBounds());
}

RoomView::Settings RoomView::liveSettings() const noexcept
{
    // The values the mouse and the controls write; shownSettings is what layouts and pictures are
    // built from.
    return { scenography, nodeSize, yaw, pitch };
}

void RoomView::takeSettings()
{
    // Unchanged settings cost nothing: no version bump and no repaint.
    if (liveSettings() == shownSettings)
        return;

    shownSettings = liveSettings();
    changePicture (getLocalBounds());
}

void RoomView::changePicture (juce::Rectangle<int> area)
{
    // paint() compares this against drawnPictureVersion and redraws the cached picture only when
    // they differ.
    ++pictureVersion;
    repaintWithOverlays (area);
}

// An overlay cut by a repaint's edge would blend its own edge there a shade off the whole paint.
void RoomView::repaintWithOverlays (juce::Rectangle<int> area)
{
    // Repainting an overlay that touches the area whole keeps its pixels from being drawn in two
    // passes.
    repaint (area);

    for (const auto& overlay : hoverArea())
        if (overlay.intersects (area))
            repaint (overlay);
}

void RoomView::resized()
{
    // The resize corner is part of the layout's key: the panel's boxes stop above it.
    cornerArea = ResizeCorner::coveredArea (*this).toFloat();
    changePicture (getLocalBounds());
}

// A hidden tab keeps no window-sized picture and needs no ticks; showing it again takes what
// changed meanwhile. A setting reaches a shown view at the next tick, within a frame.
void RoomView::visibilityChanged()
{
    if (isVisible())
    {
        // Takes what changed while hidden before the first paint, rather than a tick later.
        timerCallback();
        startTimer (tickMs);
    }
    else
    {
        stopTimer();
        // Frees the cached picture; the next paint after showing draws it anew.
        picture.release();
    }
}

// Returns a reference into cachedLayout, which the next call with a different key replaces, so
// callers use it within one paint or event.
const RoomView::Layout& RoomView::laidOut()
{
    const auto bounds = getLocalBounds().toFloat();

    const auto& kept = cachedLayout;

    // The cached layout is reused only while the tracks version, the shown settings, the bounds
    // and the resize corner all match.
    if (kept.isValid && kept.tracksVersion == tracksVersion && kept.settings == shownSettings && kept.bounds == bounds
        && kept.corner == cornerArea)
        return kept;

    Layout fresh;
    fresh.tracksVersion = tracksVersion;
    fresh.settings = shownSettings;
    fresh.bounds = bounds;
    fresh.corner = cornerArea;
    fresh.isValid = true;
    // Empty means no tracks at all; a session whose tracks are all unmeasured still gets the panel
    // and an empty room.
    fresh.isEmpty = tracks.empty();

    // Nothing of an earlier room stays clickable: no node, no invisible link, no wheel area.
    if (! fresh.isEmpty)
    {
        const auto panel = sidePanelBounds (bounds);
        const auto scene = sceneBounds (bounds);
        const auto& s = shownSettings;
        // Pairs are found among the view's own copy of the tracks; the scene, the masking box and
        // the link all use this one list.
        fresh.pairs = findMaskingPairs (tracks, maskingThreshold);
        fresh.scene = layoutScene (tracks, fresh.pairs, scenographyFor (s.scenography), s.yaw, s.pitch, s.nodeSize, scene);
        // The count drives the tip box: with no default names the panel keeps no room for it.
        fresh.defaultNames = (int) std::count_if (tracks.begin(), tracks.end(), [] (const auto& t) { return isDefaultTrackName (t.name); });
        fresh.panel = layoutSidePanel (panel, fresh.defaultNames > 0, (int) fresh.pairs.size(), cornerArea);
        // The whole panel, not only the list, takes the wheel and is repainted when an "ago" text
        // turns.
        fresh.listArea = panel;

        // The link sits in the masking box, so a panel too short for that box shows no link and
        // has no clickable area for it.
        if (! fresh.panel.maskingBox.isEmpty())
            fresh.linkArea = linkBounds (fresh.panel.maskingBox, (int) fresh.pairs.size());

        const auto& items = fresh.scene.items;

        // placeLabels makes exactly one label per item, walking the items from the last; the item
        // for label i is therefore items[size - 1 - i], and the hit areas come out nearest node
        // first.
        for (size_t i = 0; i < fresh.scene.labels.size(); ++i)
        {
            const auto& item = items[items.size() - 1 - i];
            fresh.hitAreas.push_back ({ item.track, item.hitCentre.x, item.hitCentre.y, item.hitRadiusX, item.hitRadiusY });
        }
    }

    cachedLayout = std::move (fresh);
    return cachedLayout;
}

float RoomView::shownScrollOffset()
{
    // The list's height comes from the current layout, so a list that shrank clamps an earlier
    // offset when it is next read.
    const auto& list = laidOut().panel.list;
    // With 440 px of rows in a 300 px list, the offset is kept between 0 and 140; a list taller
    // than its rows keeps it at 0.
    const auto maxScroll = (float) tracks.size() * rowHeight - list.getHeight();
    return scrollOffset < 0.0f ? 0.0f : std::min (scrollOffset, std::max (maxScroll, 0.0f));
}

//==============================================================================
juce::Rectangle<float> RoomView::sidePanelBounds (juce::Rectangle<float> viewBounds) noexcept
{
    // The panel is cut from the right with the same width sceneBounds removes, so the two
    // rectangles meet without gap or overlap.
    return viewBounds.removeFromRight (std::min (sidePanelShare * viewBounds.getWidth(), sidePanelMaxWidth));
}

juce::Rectangle<float> RoomView::sceneBounds (juce::Rectangle<float> viewBounds) noexcept
{
    viewBounds.removeFromRight (std::min (sidePanelShare * viewBounds.getWidth(), sidePanelMaxWidth));
    return viewBounds;
}

RoomView::StageDetail RoomView::stageDetailFor (juce::Rectangle<float> scene) noexcept
{
    // The height left for the room once a level's margins are taken from the scene's height.
    const auto roomHeight = [&scene] (StageMargins m) { return scene.getHeight() - m.top - m.bottom; };

    // The richest detail whose margins still leave minimumRoomHeight for the room: full needs 90
    // px of margins, reduced 42, and bare takes what remains.
    if (roomHeight (fullMargins) >= minimumRoomHeight)
        return StageDetail::full;

    return roomHeight (reducedMargins) >= minimumRoomHeight ? StageDetail::reduced : StageDetail::bare;
}

juce::Rectangle<float> RoomView::fitBounds (juce::Rectangle<float> scene) noexcept
{
    // The margins follow the detail level the scene's height allows, and 64 px stay free on each
    // side for the scales' marks.
    const auto margins = marginsFor (stageDetailFor (scene));
    scene.removeFromTop (margins.top);
    scene.removeFromBottom (margins.bottom);
    scene.removeFromLeft (sideMargin);
    scene.removeFromRight (sideMargin);
    return scene;
}

RoomView::Scenography RoomView::scenographyFor (int index)
{
    const auto accent = Palette::accent;

    // Any index other than 1, 2 or 3 falls to STUDIO, so an out-of-range value still draws a room.
    switch (index)
    {
        case 1:  return { 3.0f, 3.4f, 7, 7, accent.withAlpha (0.05f), true, "CLUB" };
        case 2:  return { 1.7f, 2.0f, 6, 6, accent.withAlpha (0.07f), false, "BOOTH" };
        case 3:  return { 2.4f, 2.9f, 12, 12, white.withAlpha (0.02f), false, "VOID" };
        default: return { 2.2f, 2.6f, 9, 9, accent.withAlpha (0.06f), false, "STUDIO" };
    }
}

RoomView::Camera RoomView::fitCamera (const Scenography& look, float yawRadians, float pitchDegrees,
                                      juce::Rectangle<float> scene)
{
    Camera camera;
    camera.width = look.width;
    camera.depth = look.depth;
    camera.yaw = yawRadians;
    // Yaw arrives in radians and pitch in degrees; projectPoint works in radians for both.
    camera.pitch = pitchDegrees * pi / 180.0f;

    // The projected corners' bounding box, measured to fit the whole room into fitBounds.
    float xMin = 1.0e9f, xMax = -1.0e9f, yMin = 1.0e9f, yMax = -1.0e9f;

    for (int corner = 0; corner < 8; ++corner)
    {
        // The corner's three bits choose the room box's faces: bit 0 picks x = -1 or 1, bit 1 the
        // floor or y = 1, bit 2 the front (z = 0) or back (z = 1); corner 5 is the floor's right
        // back corner.
        const auto p = projectPoint (camera, (corner & 1) != 0 ? 1.0f : -1.0f, (corner & 2) != 0 ? 1.0f : 0.0f,
                                     (corner & 4) != 0 ? 1.0f : 0.0f);
        xMin = std::min (xMin, p.x);
        xMax = std::max (xMax, p.x);
        yMin = std::min (yMin, p.y);
        yMax = std::max (yMax, p.y);
    }

    const auto fit = fitBounds (scene);
    // The scale that makes the corners' box fill the fit rectangle in its tighter direction; the
    // 0.001 floor keeps a flat box from dividing by zero.
    const auto scale = std::min (fit.getHeight() / std::max (yMax - yMin, 0.001f),
                                 fit.getWidth() / std::max (xMax - xMin, 0.001f));

    camera.scale = scale;
    // Offsets put the centre of the corners' box on the centre of the fit rectangle.
    camera.offsetX = fit.getX() + fit.getWidth() * 0.5f - (xMax + xMin) * 0.5f * scale;
    camera.offsetY = fit.getY() + fit.getHeight() * 0.5f - (yMax + yMin) * 0.5f * scale;
    return camera;
}

RoomView::ProjectedPoint RoomView::projectPoint (const Camera& c, float x, float y, float z) noexcept
{
    // Room coordinates become world units: x from -1 to 1 spans the scenography's width, y from 0
    // to 1 spans worldHeight, and z from 0 to 1 spans its depth centred on 0, so the room turns
    // about its own middle.
    const auto wx = x * c.width * 0.5f;
    const auto wz = (z - 0.5f) * c.depth;
    const auto wy = y * worldHeight;

    const auto cosYaw = std::cos (c.yaw), sinYaw = std::sin (c.yaw);
    // Yaw turns the room about the vertical axis.
    const auto rz = cosYaw * wz + sinYaw * wx;
    const auto rx = cosYaw * wx - sinYaw * wz;

    const auto cosPitch = std::cos (c.pitch), sinPitch = std::sin (c.pitch);
    // Pitch tilts the turned room toward the viewer; distance pushes it away from the eye and lift
    // moves it down the screen.
    const auto depth = cosPitch * rz - sinPitch * wy + c.distance;
    const auto height = sinPitch * rz + cosPitch * wy - c.lift;

    // Perspective: nearer points get a larger factor; the nearestDepth floor keeps a point at or
    // behind the eye from dividing by zero or flipping over.
    const auto k = c.scale / std::max (depth, nearestDepth);
    // Screen y grows downward, so height is subtracted from the offset; the factor and depth come
    // back for sizes and sorting.
    return { rx * k + c.offsetX, c.offsetY - height * k, k, depth };
}

float RoomView::frequencyToHeight (float hertz) noexcept
{
    // Three decades on a log scale: 20 Hz gives 0, 200 Hz 1/3, 2 kHz 2/3 and 20 kHz 1; anything
    // below 20 Hz stays on the floor and above 20 kHz at the top.
    return juce::jlimit (0.0f, 1.0f, (std::log10 (std::max (hertz, 20.0f)) - std::log10 (20.0f)) / 3.0f);
}

float RoomView::levelToDepth (float levelDb) noexcept
{
    // 0 dB gives 0 at the front and -60 dB gives 1 at the back wall: -30 dB stands halfway, and
    // levels above 0 or below -60 are clamped to the ends.
    return 1.0f - std::min (std::max ((levelDb + 60.0f) / 60.0f, 0.0f), 1.0f);
}

juce::Colour RoomView::normalisedTrackColour (int dawColour)
{
    // A grey has no hue: JUCE reads it as 0, which would paint a grey track red. Nearly grey
    // colours take their hue from a step or two of 8-bit rounding, so they stay neutral too.
    constexpr float neutralBelowSaturation = 0.08f;

    // The colour's top byte does not matter: the result below always has an alpha of 1.
    const juce::Colour daw ((juce::uint32) dawColour);
    const auto saturation = daw.getSaturation() < neutralBelowSaturation ? 0.0f : 0.45f;
    // Only the hue survives: saturation is 0.45, or 0 for a nearly grey colour, and brightness is
    // always 0.72, so all nodes share one intensity.
    return juce::Colour (daw.getHue(), saturation, 0.72f, 1.0f);
}

juce::Path RoomView::convexHullPath (std::vector<juce::Point<float>> points)
{
    juce::Path path;

    // Fewer than three points enclose no area: the path stays empty.
    if (points.size() < 3)
        return path;

    // Sorting by x, then y, lets one sweep build the lower chain and a reverse sweep the upper
    // chain of the monotone chain hull.
    std::sort (points.begin(), points.end(), [] (auto a, auto b) { return a.x < b.x || (juce::exactlyEqual (a.x, b.x) && a.y < b.y); });

    // Positive when p turns left from the direction a to b; zero when the three are collinear.
    const auto cross = [] (juce::Point<float> a, juce::Point<float> b, juce::Point<float> p)
    {
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };

    std::vector<juce::Point<float>> hull;
    hull.reserve (points.size() * 2);

    for (const auto& p : points)
    {
        // A point that makes a right turn or lies in line is dropped, so the hull keeps only
        // corners.
        while (hull.size() >= 2 && cross (hull[hull.size() - 2], hull.back(), p) <= 0.0f)
            hull.pop_back();

        hull.push_back (p);
    }

    // The upper chain may pop back only to the lower chain's last point, never into the lower
    // chain itself.
    const auto lowerSize = hull.size() + 1;

    // i runs from size - 2 down to 0: the last point already ends the lower chain.
    for (auto i = points.size() - 1; i-- > 0;)
    {
        while (hull.size() >= lowerSize && cross (hull[hull.size() - 2], hull.back(), points[i]) <= 0.0f)
            hull.pop_back();

        hull.push_back (points[i]);
    }

    // The upper chain ends on the first point again; the duplicate is dropped before the path
    // closes.
    hull.pop_back();

    // All points in one line leave fewer than three corners: no path.
    if (hull.size() < 3)
        return path;

    path.startNewSubPath (hull.front());

    for (size_t i = 1; i < hull.size(); ++i)
        path.lineTo (hull[i]);

    path.closeSubPath();
    return path;
}

RoomView::NodeDrawItem RoomView::makeDrawItem (const RoomTrack& track, const Camera& camera,
                                               const Scenography& look, float size)
{
    NodeDrawItem item;
    item.track = &track;

    // Node size 0 to 100 maps to a factor of 0.55 to 1: size 20 gives 0.64, size 100 gives 1.
    const auto sizeFactor = size / 100.0f * 0.45f + 0.55f;
    const auto minHalfHeight = 0.035f * sizeFactor;
    const auto minHalfWidth = 0.06f * sizeFactor;

    // A value that is not a number would make the depth sort's order undefined (and std::sort may
    // then run past the list): such a track stands at the centre, or at the back wall.
    item.x = juce::jlimit (-1.0f, 1.0f, finiteOr (track.stereo ? track.balance : track.pan, 0.0f));
    // A missing level puts the node at the back wall: -100 dB clamps to depth 1.
    item.z = levelToDepth (std::isnan (track.level) ? -100.0f : track.level);
    // A centroid of zero, below zero or NaN fails the comparison and places the centre at 20 Hz,
    // on the floor.
    item.centroidY = frequencyToHeight (track.centroid > 0.0f ? track.centroid : 20.0f);

    // Without a usable range the node is a thin band of 0.03 above and below its centre.
    auto lowY = item.centroidY - 0.03f, highY = item.centroidY + 0.03f;

    // Comparisons with NaN are false, so a range with a missing end keeps the band around the
    // centre.
    if (track.low > 0.0f && track.high > track.low)
    {
        lowY = frequencyToHeight (track.low);
        highY = frequencyToHeight (track.high);
    }

    item.yMid = (lowY + highY) * 0.5f;
    // A very narrow range still gets a visible node of at least minHalfHeight.
    item.halfHeight = std::max ((highY - lowY) * 0.5f, minHalfHeight);
    item.bottomY = item.yMid - item.halfHeight;

    // A mono track draws with a correlation of 1, and drawNodes marks only correlations below 0.
    item.correlation = track.stereo ? track.corr : 1.0f;
    item.halfWidth = std::max (0.96f * stereoSpreadFromCorrelation (item.correlation), minHalfWidth);
    // The depth follows the node's height and width in world units, converted to room units by the
    // depth and kept between 0.025 and 0.07.
    item.halfDepth = juce::jlimit (0.025f, 0.07f, (item.halfHeight * worldHeight + item.halfWidth * look.width * 0.5f) * 0.4f / look.depth);

    std::vector<juce::Point<float>> surface;
    // 13 rings from the bottom pole to the top one, 24 points each: 312 points on the ellipsoid,
    // whose projected convex hull is the node's outline.
    surface.reserve (13 * 24);

    for (int m = 0; m <= 12; ++m)
    {
        // The angle from -pi/2 at the bottom to pi/2 at the top; its cosine shrinks each ring
        // toward the poles.
        const auto a = (float) m * pi / 12.0f - 1.5707964f;

        for (int i = 0; i < 24; ++i)
        {
            const auto b = (float) i * 6.2831855f / 24.0f;
            surface.push_back (screenPoint (camera, item.x + std::cos (a) * item.halfWidth * std::cos (b),
                                            item.yMid + std::sin (a) * item.halfHeight,
                                            item.z + std::cos (a) * item.halfDepth * std::sin (b)));
        }
    }

    item.bodyPath = convexHullPath (std::move (surface));

    // 49 steps around the node's middle: the last repeats the first, so the open rim path also
    // ends where it began.
    for (int j = 0; j <= 48; ++j)
    {
        const auto c = (float) j * 6.2831855f / 48.0f;
        const auto rx = item.x + std::cos (c) * item.halfWidth;
        const auto rz = item.z + std::sin (c) * item.halfDepth;
        const auto rim = screenPoint (camera, rx, item.yMid, rz);
        // The same ring dropped to the floor gives the node's shadow.
        const auto shadow = screenPoint (camera, rx, 0.0f, rz);

        if (j == 0)
        {
            item.rimPath.startNewSubPath (rim);
            item.shadowPath.startNewSubPath (shadow);
        }
        else
        {
            item.rimPath.lineTo (rim);
            item.shadowPath.lineTo (shadow);
        }
    }

    // The shadow is closed for filling; the rim stays an open path for stroking only.
    item.shadowPath.closeSubPath();

    // The hit ellipse is the outline's bounding box, at least 4 px in each radius, so even a tiny
    // node can be hovered and findHoveredArea never divides by zero.
    const auto bounds = item.bodyPath.getBounds();
    item.hitCentre = bounds.getCentre();
    item.hitRadiusX = std::max (bounds.getWidth() * 0.5f, 4.0f);
    item.hitRadiusY = std::max (bounds.getHeight() * 0.5f, 4.0f);

    // The depth of the node's centre decides its drawing order.
    item.depth = projectPoint (camera, item.x, item.yMid, item.z).depth;
    item.centroidPoint = screenPoint (camera, item.x, item.centroidY, item.z);
    item.floorPoint = screenPoint (camera, item.x, 0.0f, item.z);
    item.bottomPoint = screenPoint (camera, item.x, item.bottomY, item.z);
    return item;
}

std::vector<RoomView::NodeDrawItem> RoomView::buildDrawList (const std::vector<RoomTrack>& tracks, const Camera& camera,
                                                             const Scenography& look, float size)
{
    std::vector<NodeDrawItem> items;
    items.reserve (tracks.size());

    for (const auto& track : tracks)
        if (track.measured)
            items.push_back (makeDrawItem (track, camera, look, size));

    // Farthest first, so nearer nodes paint over farther ones; each item points into the vector
    // passed in, which must outlive the list.
    std::sort (items.begin(), items.end(), [] (const auto& a, const auto& b) { return a.depth > b.depth; });
    return items;
}

// Finds the first node with the id; false for a track that has no node, such as an unmeasured one.
bool RoomView::findNodeCentre (const std::vector<NodeDrawItem>& items, juce::int64 lomId, juce::Point<float>& centre)
{
    for (const auto& item : items)
    {
        if (item.track->lomId == lomId)
        {
            centre = item.hitCentre;
            return true;
        }
    }

    return false;
}

//==============================================================================
juce::String RoomView::formatHz (float hertz)
{
    if (hertz >= 1000.0f)
    {
        // 2500 Hz gives "2.5k", 1000 and 1030 Hz give "1k", and 999.6 Hz stays below the branch
        // and gives "1000".
        const auto v = hertz / 1000.0f;

        if (std::abs (v - std::round (v)) < 0.05f)
            return juce::String (juce::roundToInt (v)) + "k";

        return juce::String ((double) v, 1) + "k";
    }

    return juce::String (juce::roundToInt (hertz));
}

juce::String RoomView::formatPan (float position)
{
    // Positions within 0.005 of the middle read "C"; -0.5 gives "50L" and 0.25 gives "25R".
    const auto n = juce::roundToInt (std::abs (position) * 100.0f);

    if (n == 0)
        return "C";

    return juce::String (n) + (position < 0.0f ? "L" : "R");
}

juce::String RoomView::formatTimeAgo (juce::int64 millisecondsSince1970)
{
    // Uses the system clock; the list draws with the view's own now instead, so every row turns on
    // the same tick.
    return formatTimeAgo (millisecondsSince1970, juce::Time::currentTimeMillis());
}

juce::String RoomView::formatTimeAgo (juce::int64 millisecondsSince1970, juce::int64 nowMs)
{
    const auto age = ageOf (millisecondsSince1970, nowMs);
    // "42s ago", "3m ago" or "2h ago"; an empty text for a track with no stamp.
    return age.unit == 0 ? juce::String() : juce::String (age.count) + juce::String::charToString (age.unit) + " ago";
}

juce::String RoomView::trackLabel (const std::vector<RoomTrack>& tracks, juce::int64 lomId)
{
    for (const auto& track : tracks)
        if (track.lomId == lomId)
            return displayName (track);

    // A pair can name a track the view's copy no longer has.
    return "?";
}

juce::String RoomView::displayName (const RoomTrack& track)
{
    // Index 2 with an empty name gives "Track 3"; the widening cast keeps the + 1 from
    // overflowing.
    return track.name.isEmpty() ? "Track " + juce::String ((juce::int64) track.index + 1) : track.name;
}

juce::String RoomView::shortLabel (const juce::String& name)
{
    // A name of 19 characters becomes its first 17 plus the ellipsis, 18 in all; 18 characters or
    // fewer stay whole.
    return name.length() > 18 ? name.substring (0, 17) + ellipsis : name;
}

//==============================================================================
void RoomView::paint (juce::Graphics& g)
{
    // Taken once and used for the picture, the link and the card, so all three agree on one
    // layout.
    const auto& laid = laidOut();

    // A cache of what the copies show: redrawn when one of them has changed since.
    if (drawnPictureVersion != pictureVersion)
    {
        picture.invalidate();
        drawnPictureVersion = pictureVersion;
    }

    // The picture holds everything but the link's hover state and the card; it is drawn into a
    // layer only when invalidated above.
    picture.paint (g, getWidth(), getHeight(), isOpaque(), [this, &laid] (juce::Graphics& layer) { drawPicture (layer, laid); });

    if (laid.isEmpty)
        return;

    // The link changes shade with the mouse, so it is drawn live over the picture rather than
    // inside it.
    if (! laid.linkArea.isEmpty())
        drawLink (g, laid.linkArea);

    drawHoverCard (g, sceneBounds (getLocalBounds().toFloat()));  // over the legend, and over the panel where the scene is too narrow
}

void RoomView::drawPicture (juce::Graphics& g, const Layout& laid)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto panel = sidePanelBounds (bounds);
    // Recomputed from the bounds with the same functions laidOut used, so the picture and the
    // layout place the panel alike.
    const auto scene = sceneBounds (bounds);

    if (isOpaque())
        g.fillAll (Palette::contentBackground);  // as the frame around the view would behind it

    drawBackground (g, scene);

    if (laid.isEmpty)
    {
        drawEmptyState (g, scene, panel);
        return;
    }

    // The scenography comes from the layout's settings, not the live ones, so the room matches the
    // layout's camera and nodes.
    const auto look = scenographyFor (laid.settings.scenography);

    {
        juce::Graphics::ScopedSaveState clip (g);
        // Nodes, lines and labels that reach past the scene are cut at its edge rather than drawn
        // over the panel.
        g.reduceClipRegion (scene.toNearestInt());

        // The order sets what stays readable: the stage, the nodes far to near, the masking lines,
        // the labels, then the badges on top.
        drawStage (g, laid.scene.camera, look, laid.scene.texts);
        drawNodes (g, laid.scene.items);
        drawMaskingLines (g, laid.scene.badges);
        drawLabels (g, laid.scene.items, laid.scene.labels);
        drawMaskingBadges (g, laid.scene.badges);  // over any label, so the ranges always read
    }

    // The legend is drawn last, after the clip is released, over everything in the scene.
    drawStageTexts (g, laid.scene.texts, StageText::Layer::legend);
    drawSidePanel (g, panel, laid);
}

void RoomView::drawBackground (juce::Graphics& g, juce::Rectangle<float> scene) const
{
    g.setGradientFill (juce::ColourGradient (sceneTop, 0.0f, scene.getY(), sceneBottom, 0.0f, scene.getBottom(), false));
    g.fillRect (scene);
}

void RoomView::drawEmptyState (juce::Graphics& g, juce::Rectangle<float> scene, juce::Rectangle<float> panel) const
{
    // The empty state shows only the message and a bare panel: no list, boxes or link.
    g.setFont (uiFont (13.0f));
    g.setColour (Palette::textMuted);
    g.drawText (emptyText, scene, juce::Justification::centred, true);

    g.setColour (Palette::surfaceRaised);
    g.fillRect (panel);
    drawLine (g, panel.getTopLeft(), panel.getBottomLeft(), 1.0f);
}

//==============================================================================
// Moving over the scene repaints the card it leaves and the card it shows, and the link where it
// lights up or goes dark.
void RoomView::mouseMove (const juce::MouseEvent& e)
{
    // The card and link where the mouse was, then where it is now: both are repainted, the first
    // to erase and the second to draw.
    auto areas = hoverArea();
    hoverPoint = e.position;
    areas.add (hoverArea());

    for (const auto& area : areas)
        repaint (area);
}

void RoomView::mouseExit (const juce::MouseEvent&)
{
    const auto areas = hoverArea();
    // A point outside the view hovers nothing, so the next paint draws no card and a dark link.
    hoverPoint = { -1.0f, -1.0f };

    for (const auto& area : areas)
        repaint (area);
}

void RoomView::mouseDown (const juce::MouseEvent& e)
{
    // Every press records where a drag would start, even one on the link.
    dragStart = e.position;
    dragStartYaw = yaw;
    dragStartPitch = pitch;

    if (getLinkArea().contains (e.position))
        WebLinks::open (WebLinks::makerLink (linkCampaign));
}

void RoomView::mouseDrag (const juce::MouseEvent& e)
{
    // Horizontal motion turns the room and vertical motion tilts it, both measured from the press
    // and clamped; dragging upward raises the pitch.
    yaw = juce::jlimit (-maxYaw, maxYaw, dragStartYaw + (e.position.x - dragStart.x) * yawPerPixel);
    pitch = juce::jlimit (minPitch, maxPitch, dragStartPitch - (e.position.y - dragStart.y) * pitchPerPixel);
    // The card hides during a drag; the next mouse move brings it back.
    hoverPoint = { -1.0f, -1.0f };
    // Taken at once, so the room follows the mouse without waiting for the tick.
    takeSettings();
    repaint();  // the card goes even where the camera stays
}

void RoomView::mouseDoubleClick (const juce::MouseEvent&)
{
    // The same values as RoomControls' resetYaw and resetPitch.
    yaw = 0.0f;
    pitch = defaultPitch;
    takeSettings();
}

void RoomView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The list area is the whole side panel: a wheel over the scene does nothing.
    if (! getListArea().contains (e.position))
        return;

    // Starting from the clamped offset keeps a stale offset from swallowing the first turns of the
    // wheel.
    const auto before = shownScrollOffset();
    scrollOffset = before - wheel.deltaY * wheelPixels;
    // Stored clamped, so the offset never runs past the ends.
    scrollOffset = shownScrollOffset();

    // At either end the offset does not change and nothing repaints.
    if (! juce::exactlyEqual (before, scrollOffset))
        changePicture (getListArea().getSmallestIntegerContainer());
}

const RoomView::NodeHitArea* RoomView::hoveredArea()
{
    // A mouse outside the view (or no mouse since a drag) hovers nothing, even over a node's
    // ellipse that reaches past the view's edge.
    if (! getLocalBounds().toFloat().contains (hoverPoint))
        return nullptr;

    return findHoveredArea (laidOut().hitAreas, hoverPoint);
}

const RoomTrack* RoomView::getHoveredTrack()
{
    const auto* hit = hoveredArea();
    // The track of the smallest node under the mouse, or null.
    return hit != nullptr ? hit->track : nullptr;
}

juce::RectangleList<int> RoomView::hoverArea()
{
    // Used both to repaint what the hover draws and to repaint those overlays whole with the
    // picture.
    juce::RectangleList<int> areas;
    const auto& laid = laidOut();

    // Expanded by 2 px for the outline's stroke and a scaled window's rounding.
    const auto link = laid.linkArea.getSmallestIntegerContainer().expanded (2);  // the outline's stroke and a scaled window's rounding

    if (laid.linkArea.contains (hoverPoint))
        areas.add (link);

    if (const auto* hit = hoveredArea())
    {
        const auto bounds = getLocalBounds().toFloat();
        const auto width = hoverCardWidth (hoverCardText (*hit->track));
        // Computed the same way drawHoverCard places the card, so the repaint covers what was
        // drawn.
        const auto card = hoverCardBounds (*hit, width, hoverCardArea (width, sceneBounds (bounds), bounds));
        areas.add (card.getSmallestIntegerContainer().expanded (2));

        // The card can lie over the link, so the link is repainted with it and drawn again on top.
        if (! laid.linkArea.isEmpty() && card.getSmallestIntegerContainer().expanded (2).intersects (link))
            areas.add (link);
    }

    return areas;
}

//==============================================================================
void RoomView::drawStage (juce::Graphics& g, const Camera& camera, const Scenography& look,
                          const std::vector<StageText>& texts) const
{
    const auto P = [&camera] (float x, float y, float z) { return screenPoint (camera, x, y, z); };
    const auto accent = Palette::accent;

    juce::Path floor;
    // The floor is the room's bottom face, from x -1 to 1 and from the front to the back wall.
    floor.startNewSubPath (P (-1.0f, 0.0f, 0.0f));
    floor.lineTo (P (1.0f, 0.0f, 0.0f));
    floor.lineTo (P (1.0f, 0.0f, 1.0f));
    floor.lineTo (P (-1.0f, 0.0f, 1.0f));
    floor.closeSubPath();
    g.setColour (look.floorColour);
    g.fillPath (floor);

    // Lines from the front to the back wall inclusive, fading from alpha 0.16 to 0.07; every
    // scenography's line counts are 6 or more, so the divisions never see zero.
    for (int k = 0; k <= look.depthLines; ++k)
    {
        const auto t = (float) k / (float) look.depthLines;
        g.setColour (accent.withAlpha (std::max (0.16f - 0.09f * t, 0.0f)));
        drawLine (g, P (-1.0f, 0.0f, t), P (1.0f, 0.0f, t), 1.0f);
    }

    g.setColour (accent.withAlpha (0.09f));

    // Lines from left to right, each running from the front edge to the back wall.
    for (int l = 0; l <= look.lateralLines; ++l)
    {
        const auto x = 2.0f * (float) l / (float) look.lateralLines - 1.0f;
        drawLine (g, P (x, 0.0f, 0.0f), P (x, 0.0f, 1.0f), 1.0f);
    }

    juce::Path backWall;
    backWall.startNewSubPath (P (-1.0f, 0.0f, 1.0f));
    backWall.lineTo (P (1.0f, 0.0f, 1.0f));
    backWall.lineTo (P (1.0f, 1.0f, 1.0f));
    backWall.lineTo (P (-1.0f, 1.0f, 1.0f));
    backWall.closeSubPath();
    g.setColour (white.withAlpha (0.018f));
    g.fillPath (backWall);
    g.setColour (white.withAlpha (0.055f));
    g.strokePath (backWall, juce::PathStrokeType (1.0f));

    // Each layer's texts follow the lines they label, so the titles and marks sit over their own
    // scale.
    drawStageTexts (g, texts, StageText::Layer::back);
    drawFrequencyScale (g, camera);
    drawStageTexts (g, texts, StageText::Layer::frequency);
    drawLevelScale (g, camera);
    drawStageTexts (g, texts, StageText::Layer::level);

    if (look.hasPillars)
    {
        g.setColour (white.withAlpha (0.07f));

        // Pillars stand near the front edge, 0.55 of the room high and 8 px thick.
        for (auto x : pillarPositions)
            drawLine (g, P (x, 0.0f, 0.08f), P (x, 0.55f, 0.08f), 8.0f);
    }

    // The monitor line and the pan ticks come last among the stage, over the floor's front edge.
    drawMonitorLine (g, camera);
    drawStageTexts (g, texts, StageText::Layer::front);
}

void RoomView::drawFrequencyScale (juce::Graphics& g, const Camera& camera) const
{
    // Frequency lines run across the back wall at the heights frequencyToHeight gives.
    g.setColour (white.withAlpha (0.045f));

    for (auto f : frequencyLines)
    {
        const auto y = frequencyToHeight (f);
        drawLine (g, screenPoint (camera, -1.0f, y, 1.0f), screenPoint (camera, 1.0f, y, 1.0f), 1.0f);
    }

    g.setColour (white.withAlpha (0.14f));
    // A brighter line up the back wall's left edge carries the frequency scale.
    drawLine (g, screenPoint (camera, -1.0f, 0.0f, 1.0f), screenPoint (camera, -1.0f, 1.0f, 1.0f), 1.0f);
}

void RoomView::drawLevelScale (juce::Graphics& g, const Camera& camera) const
{
    g.setColour (Palette::accent.withAlpha (0.1f));

    for (auto level : levelLines)
    {
        // Each level line crosses the floor at the depth that level stands at.
        const auto z = levelToDepth (level);
        drawLine (g, screenPoint (camera, -1.0f, 0.0f, z), screenPoint (camera, 1.0f, 0.0f, z), 1.0f);
    }
}

void RoomView::drawMonitorLine (juce::Graphics& g, const Camera& camera) const
{
    const auto a = screenPoint (camera, -1.0f, 0.0f, 0.0f);
    const auto b = screenPoint (camera, 1.0f, 0.0f, 0.0f);

    // Faint at both ends and bright in the middle, at pan centre.
    juce::ColourGradient gradient (Palette::accent.withAlpha (0.25f), a, Palette::accent.withAlpha (0.25f), b, false);
    gradient.addColour (0.5, Palette::accentBright);

    g.setGradientFill (gradient);
    // A thin line, a 6 px glow over it, then the thin line again over the glow, so the line itself
    // stays crisp.
    drawLine (g, a, b, 2.0f);
    g.setColour (Palette::accentBright.withAlpha (0.35f));
    drawLine (g, a, b, 6.0f);
    g.setGradientFill (gradient);
    drawLine (g, a, b, 2.0f);

    for (const auto& tick : panTicks)
    {
        const auto hasLabel = juce::String (tick.label).isNotEmpty();
        const auto base = screenPoint (camera, tick.position, 0.0f, 0.0f);
        // Ticks with a label rise 0.06 above the floor, others 0.03.
        const auto top = screenPoint (camera, tick.position, hasLabel ? 0.06f : 0.03f, 0.0f);
        g.setColour (Palette::accentBright.withAlpha (0.5f));
        drawLine (g, base, top, 1.0f);
    }
}

std::vector<RoomView::StageText> RoomView::stageTexts (const Camera& camera, const Scenography& look, juce::Rectangle<float> scene)
{
    using Layer = StageText::Layer;
    const auto centred = juce::Justification::centred, right = juce::Justification::centredRight,
               left = juce::Justification::centredLeft;
    // The same detail level fitBounds used, so the texts match the margins the room left.
    const auto detail = stageDetailFor (scene);
    std::vector<StageText> texts;

    const auto add = [&texts] (Layer layer, const juce::String& text, float x, float y, float w, float h,
                               juce::Justification justification, juce::Colour colour, float fontHeight = 9.0f)
    {
        // Every text goes in the list in the order added; that order decides which one yields when
        // two collide.
        texts.push_back ({ layer, { text, monoFont (fontHeight), colour, { x, y, std::max (w, 0.0f), std::max (h, 0.0f) }, justification } });
    };

    // The room's texts are clipped to the scene: one that would be cut at its edge is left out.
    const auto addWithin = [&texts, &add, scene] (Layer layer, const juce::String& text, float x, float y, float w, float h,
                                                  juce::Justification justification, juce::Colour colour)
    {
        add (layer, text, x, y, w, h, justification, colour);

        // A text whose occupied bounds leave the scene is dropped rather than cut by the scene's
        // clip.
        if (! liesWithin (texts.back().placed.occupiedBounds(), scene))
            texts.pop_back();
    };

    // The titles go first: the marks added later yield to them.
    if (detail != StageDetail::bare)
    {
        const auto top = screenPoint (camera, -1.0f, 1.0f, 1.0f);
        addWithin (Layer::frequency, "FREQUENCY", top.x - 80.0f, top.y - 20.0f, 74.0f, 12.0f, right, Palette::textMuted);

        const auto corner = screenPoint (camera, 1.0f, 0.0f, 1.0f);
        addWithin (Layer::level, "VOLUME", corner.x + 6.0f, corner.y - 22.0f, 80.0f, 12.0f, left, Palette::textMuted);
    }

    if (detail == StageDetail::full)
    {
        const auto front = screenPoint (camera, 0.0f, 0.0f, -0.02f);
        addWithin (Layer::front, "FRONT - LOUDER - MONITOR LINE", front.x - 100.0f, front.y + 20.0f, 200.0f, 12.0f, centred,
                   Palette::accentDeep);
    }

    // The hint at the back and the scales' marks after the titles: in a small room they crowd
    // together, and one that would run into a text already there is left out, as a ruler thins
    // its numbers.
    const auto addMark = [&texts, &addWithin] (Layer layer, const juce::String& text, float x, float y, float w, float h,
                                               juce::Justification justification, juce::Colour colour)
    {
        // addWithin may already have dropped the mark; then there is nothing to check.
        const auto count = texts.size();
        addWithin (layer, text, x, y, w, h, justification, colour);

        if (texts.size() == count)
            return;

        // Marked so placeLabels may put a label over it when nothing else fits.
        texts.back().isMark = true;
        const auto ink = texts.back().placed.occupiedBounds();

        // Compared with every earlier text but itself: the first mark of a scale wins over its
        // neighbours.
        if (std::any_of (texts.begin(), texts.end() - 1, [ink] (const auto& t) { return overlaps (t.placed.occupiedBounds(), ink); }))
            texts.pop_back();
    };

    const auto wallTop = screenPoint (camera, 0.0f, 1.0f, 1.0f);

    if (detail != StageDetail::bare)
        addMark (Layer::back, "BACK - QUIETER", wallTop.x - 60.0f, wallTop.y - 18.0f, 120.0f, 12.0f, centred, backLabel);

    for (auto f : frequencyLines)
    {
        const auto q = screenPoint (camera, -1.0f, frequencyToHeight (f), 1.0f);
        addMark (Layer::frequency, formatHz (f) + " Hz", q.x - 58.0f, q.y - 6.0f, 52.0f, 12.0f, right, Palette::textFaint);
    }

    for (auto level : levelLines)
    {
        const auto q = screenPoint (camera, 1.0f, 0.0f, levelToDepth (level));
        addMark (Layer::level, juce::String (juce::roundToInt (level)) + " dB", q.x + 6.0f, q.y - 6.0f, 52.0f, 12.0f, left,
                 Palette::textFaint);
    }

    for (const auto& tick : panTicks)
    {
        const auto base = screenPoint (camera, tick.position, 0.0f, 0.0f);

        // Pan ticks get their labels only above bare detail.
        if (juce::String (tick.label).isNotEmpty() && detail != StageDetail::bare)
            addMark (Layer::front, tick.label, base.x - 16.0f, base.y + 4.0f, 32.0f, 14.0f, centred, Palette::accentDeep);
    }

    // Only full detail has room for the legend and the caption.
    if (detail != StageDetail::full)
        return texts;

    // The legend and the caption stand over the scene. Where the room reaches up to the legend
    // or down to the caption, the room's own texts keep their place.
    const auto roomTexts = texts.size();
    const auto sx = scene.getX(), sy = scene.getY(), sw = scene.getWidth(), sh = scene.getHeight();
    // Two legend lines at the scene's top left and the scenography's caption at its bottom right.
    add (Layer::legend, "X PAN - Y FREQUENCY - Z VOLUME (LOUDER = FRONT)", sx + 12.0f, sy + 8.0f, 400.0f, 12.0f,
         juce::Justification::left, Palette::textMuted, 9.5f);
    add (Layer::legend, "size = frequency range - width = stereo - red ring = cancels in mono", sx + 12.0f, sy + 22.0f,
         400.0f, 12.0f, juce::Justification::left, backLabel, 9.5f);
    add (Layer::legend, look.name + " - reference scenography", sx + sw - 220.0f, sy + sh - 18.0f, 210.0f, 12.0f,
         juce::Justification::right, captionColour, 9.5f);

    // A legend text is weighed only against the room's texts added before it, not against the
    // other legend texts.
    const auto coversRoomText = [&texts, roomTexts] (const StageText& legend)
    {
        const auto ink = legend.placed.occupiedBounds();
        return std::any_of (texts.begin(), texts.begin() + (std::ptrdiff_t) roomTexts,
                            [ink] (const auto& t) { return overlaps (t.placed.occupiedBounds(), ink); });
    };

    // The room's texts stay; only legend texts over them go.
    texts.erase (std::remove_if (texts.begin() + (std::ptrdiff_t) roomTexts, texts.end(), coversRoomText), texts.end());
    return texts;
}

void RoomView::drawStageTexts (juce::Graphics& g, const std::vector<StageText>& texts, StageText::Layer layer) const
{
    // Each call draws one layer, so drawStage can put lines between the layers.
    for (const auto& text : texts)
        if (text.layer == layer)
            text.placed.draw (g);
}

//==============================================================================
void RoomView::drawNodes (juce::Graphics& g, const std::vector<NodeDrawItem>& items) const
{
    for (const auto& item : items)
    {
        // Nodes carry the normalised colour; the list's colour bar carries the raw one.
        const auto tint = normalisedTrackColour (item.track->colour);

        g.setColour (black.withAlpha (0.4f));
        g.fillPath (item.shadowPath);

        juce::Path stem;
        stem.startNewSubPath (item.bottomPoint);
        stem.lineTo (item.floorPoint);
        g.setColour (tint.withAlpha (0.25f));
        // The dashed stem runs from the node's bottom down to the floor, showing its place on the
        // floor.
        g.strokePath (dashed (stem, 1.0f, 2.0f, 3.0f), juce::PathStrokeType (1.0f));

        const auto box = item.bodyPath.getBounds();
        // A radial gradient from a bright point up and left of the node's middle to a dark edge at
        // the outline's bottom right corner.
        g.setGradientFill (juce::ColourGradient (tint.withAlpha (0.58f).brighter (0.35f),
                                                 box.getX() + 0.34f * box.getWidth(), box.getY() + 0.28f * box.getHeight(),
                                                 tint.withAlpha (0.12f).darker (0.4f), box.getRight(), box.getBottom(), true));
        g.fillPath (item.bodyPath);

        g.setColour (tint.withAlpha (0.55f));
        g.strokePath (item.bodyPath, juce::PathStrokeType (1.0f));

        g.setColour (white.withAlpha (0.16f));
        g.strokePath (item.rimPath, juce::PathStrokeType (1.0f));

        // Only negative correlation gets the red dashed outline; mono tracks, drawn with 1, never
        // do.
        if (item.correlation < 0.0f)
        {
            g.setColour (Palette::danger.withAlpha (0.85f));
            g.fillPath (dashed (item.bodyPath, 1.5f, 4.0f, 3.0f));
        }

        g.setColour (tint.brighter (0.5f));
        // A 5 px dot marks the centroid on the node.
        g.fillEllipse (item.centroidPoint.x - 2.5f, item.centroidPoint.y - 2.5f, 5.0f, 5.0f);
    }
}

std::vector<RoomView::MaskingBadge> RoomView::maskingBadges (const std::vector<NodeDrawItem>& items,
                                                             const std::vector<MaskingPair>& pairs,
                                                             const std::vector<StageText>& texts)
{
    const auto font = monoFont (9.5f);
    std::vector<MaskingBadge> badges;
    // The stage texts' occupied bounds, which badges try to leave readable.
    std::vector<juce::Rectangle<float>> textInk;

    for (const auto& text : texts)
        textInk.push_back (text.placed.occupiedBounds());

    // Only the first three pairs are tried; a pair whose node is missing is skipped and still uses
    // up one of the three.
    for (size_t i = 0; i < std::min (pairs.size(), (size_t) maxDrawnPairs); ++i)
    {
        const auto& pair = pairs[i];
        juce::Point<float> a, b;

        if (! findNodeCentre (items, pair.lomIdA, a) || ! findNodeCentre (items, pair.lomIdB, b))
            continue;

        const auto text = rangeText (pair.lowHz, pair.highHz) + " Hz";
        // The badge is 10 px wider than its text, 5 px each side.
        const auto w = textWidth (font, text) + 10.0f;
        // Each badge is placed against the ones already placed, so earlier pairs keep the better
        // places.
        badges.push_back ({ a, b, placeBadge (a, b, w, badges, textInk), text, pair.score });
    }

    return badges;
}

juce::Rectangle<float> RoomView::placeBadge (juce::Point<float> a, juce::Point<float> b, float width,
                                            const std::vector<MaskingBadge>& earlier,
                                            const std::vector<juce::Rectangle<float>>& obstacles)
{
    const auto at = [a, b, width] (float t, float dy)
    {
        // t runs from node a (0) to node b (1); dy moves the 16 px tall badge down.
        const auto p = a + (b - a) * t;
        return juce::Rectangle<float> (p.x - width / 2.0f, p.y - 8.0f + dy, width, 16.0f);
    };

    const auto isFree = [&earlier] (juce::Rectangle<float> r)
    {
        return std::none_of (earlier.begin(), earlier.end(), [r] (const auto& e) { return overlaps (e.bounds, r); });
    };

    const auto isClear = [&obstacles] (juce::Rectangle<float> r)
    {
        return std::none_of (obstacles.begin(), obstacles.end(), [r] (auto o) { return overlaps (o, r); });
    };

    // Pairs that share a node, or whose nodes stand close, put their middles close together: a
    // badge moves along its own line first, so it still marks its pair, then below the others.
    // Along the line it looks for a place that leaves the stage's texts readable first.
    const float along[] { 0.5f, 0.3f, 0.7f, 0.15f, 0.85f };

    // The first pass wants a place clear of earlier badges and of the stage texts.
    for (auto t : along)
        if (isFree (at (t, 0.0f)) && isClear (at (t, 0.0f)))
            return at (t, 0.0f);

    // The second pass gives up on the stage texts but not on the earlier badges.
    for (auto t : along)
        if (isFree (at (t, 0.0f)))
            return at (t, 0.0f);

    // Each earlier badge blocks at most two of these rows; the bound also ends the search for
    // points so far out that a step no longer moves them.
    auto place = at (0.5f, 18.0f);

    // Rows below the middle 18 px apart: with two earlier badges, rows 1 to 5 are tried, 18 to 90
    // px down; if all are taken the last one tried is returned.
    for (size_t row = 2; row <= 2 * earlier.size() + 1 && ! isFree (place); ++row)
        place = at (0.5f, 18.0f * (float) row);

    return place;
}

void RoomView::drawMaskingLines (juce::Graphics& g, const std::vector<MaskingBadge>& badges) const
{
    for (const auto& badge : badges)
    {
        juce::Path line;
        line.startNewSubPath (badge.from);
        line.lineTo (badge.to);
        // The line grows surer with the score: a score of 0.6 gives an alpha of 0.65.
        g.setColour (Palette::maskingAmber.withAlpha (badge.score * 0.5f + 0.35f));
        g.fillPath (dashed (line, 1.5f, 5.0f, 4.0f));
    }
}

void RoomView::drawMaskingBadges (juce::Graphics& g, const std::vector<MaskingBadge>& badges) const
{
    g.setFont (monoFont (9.5f));

    for (const auto& badge : badges)
    {
        g.setColour (Palette::surface.withAlpha (0.9f));
        g.fillRoundedRectangle (badge.bounds, 3.0f);
        g.setColour (Palette::maskingAmber);
        g.drawRoundedRectangle (badge.bounds, 3.0f, 1.0f);
        // The badge's fill covers the dashed line behind it, so the range reads on a plain plate.
        g.drawText (badge.text, badge.bounds, juce::Justification::centred, true);
    }
}

std::optional<RoomView::LabelPlace> RoomView::placeLabel (juce::Point<float> centre, float rx, float ry, float w,
                                                          juce::Rectangle<float> scene,
                                                          const std::vector<juce::Rectangle<float>>& placed,
                                                          bool mayMoveFurther)
{
    const auto cx = centre.x, cy = centre.y;
    // A label goes on the node only where its text fits within 1.8 times the node's horizontal
    // radius and the node is at least 8 px tall in each half.
    const auto fitsOnNode = w <= 1.8f * rx && ry >= 8.0f;
    const auto isFree = [&scene, &placed] (juce::Rectangle<float> r)
    {
        // A place must lie inside the scene and touch no obstacle.
        return liesWithin (r, scene) && std::none_of (placed.begin(), placed.end(), [r] (auto p) { return overlaps (p, r); });
    };

    // On the node, right of it, left of it and above it, each 14 px tall and tried in that order.
    const LabelPlace candidates[] { { 0, { cx - w / 2.0f, cy - 7.0f, w, 14.0f } },
                                    { 1, { cx + rx + 6.0f, cy - 7.0f, w, 14.0f } },
                                    { 2, { cx - rx - 6.0f - w, cy - 7.0f, w, 14.0f } },
                                    { 3, { cx - w / 2.0f, cy - ry - 16.0f, w, 14.0f } } };

    // A node too small to hold its label starts at the right-hand place.
    for (int c = fitsOnNode ? 0 : 1; c < 4; ++c)
        if (isFree (candidates[c].bounds))
            return candidates[c];

    if (! mayMoveFurther)
        return {};

    // A row up or down beside the node, or below it: still beside its own node, where the four
    // first places are all taken in a crowded room.
    constexpr float row = 16.0f;
    // These keep the candidate number of the side they stand on, so drawLabels draws them as off
    // the node.
    const LabelPlace further[] { { 1, candidates[1].bounds.translated (0.0f, -row) },
                                 { 1, candidates[1].bounds.translated (0.0f, row) },
                                 { 2, candidates[2].bounds.translated (0.0f, -row) },
                                 { 2, candidates[2].bounds.translated (0.0f, row) },
                                 { 3, { cx - w / 2.0f, cy + ry + 2.0f, w, 14.0f } } };

    for (const auto& candidate : further)
        if (isFree (candidate.bounds))
            return candidate;

    // An empty optional leaves the node without a label.
    return {};
}

std::vector<RoomView::NodeLabel> RoomView::placeLabels (const std::vector<NodeDrawItem>& items, juce::Rectangle<float> scene,
                                                        const std::vector<MaskingBadge>& badges,
                                                        const std::vector<StageText>& texts)
{
    const auto font = monoFont (10.0f);

    // Badges stand where two nodes meet, often on a node's own label place: labels keep clear of
    // them. They keep clear of the scales and hints too where they can; failing that, a label
    // takes the place of a scale's marks (thinned as a ruler thins its numbers) rather than of a
    // title or the legend; and a label over any stage text still beats no label.
    std::vector<juce::Rectangle<float>> taken, takenAndKeys, takenAndTexts;

    for (const auto& badge : badges)
        taken.push_back (badge.bounds);

    takenAndKeys = taken;
    takenAndTexts = taken;

    for (const auto& text : texts)
    {
        takenAndTexts.push_back (text.placed.occupiedBounds());

        if (! text.isMark)
            takenAndKeys.push_back (text.placed.occupiedBounds());
    }

    std::vector<NodeLabel> labels;

    // Nearest node first, so the front nodes get the first choice of places.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
    {
        const auto text = shortLabel (displayName (*it->track));
        const auto w = textWidth (font, text) + 6.0f;
        const auto placeAvoiding = [&] (const std::vector<juce::Rectangle<float>>& obstacles)
        {
            return placeLabel (it->hitCentre, it->hitRadiusX, it->hitRadiusY, w, scene, obstacles, true);
        };

        // The strictest set first; if it fails, the label will stand over some stage text.
        auto place = placeAvoiding (takenAndTexts);
        const auto isOverStageText = ! place.has_value();

        if (isOverStageText)
            place = placeAvoiding (takenAndKeys);

        if (! place)
            place = placeAvoiding (taken);

        // A placed label becomes an obstacle in all three sets for the labels after it.
        if (place)
            for (auto* list : { &taken, &takenAndKeys, &takenAndTexts })
                list->push_back (place->bounds);

        // Pushed even without a place, so labels stay one for one with the items and hit areas
        // line up.
        labels.push_back ({ text, place, isOverStageText && place.has_value() });
    }

    return labels;
}

RoomView::SceneLayout RoomView::layoutScene (const std::vector<RoomTrack>& tracks, const std::vector<MaskingPair>& pairs,
                                             const Scenography& look, float yawRadians, float pitchDegrees, float size,
                                             juce::Rectangle<float> scene)
{
    SceneLayout layout;
    // The steps depend on each other in this order: badges avoid the texts and labels avoid the
    // badges and texts.
    layout.camera = fitCamera (look, yawRadians, pitchDegrees, scene);
    layout.items = buildDrawList (tracks, layout.camera, look, size);
    layout.texts = stageTexts (layout.camera, look, scene);
    layout.badges = maskingBadges (layout.items, pairs, layout.texts);

    // In a scene too short for a badge beside its line, the pair keeps only its row in the side
    // panel: a badge cut at the scene's edge would read as a broken range.
    layout.badges.erase (std::remove_if (layout.badges.begin(), layout.badges.end(),
                                         [&scene] (const auto& badge) { return ! liesWithin (badge.bounds, scene); }),
                         layout.badges.end());
    layout.labels = placeLabels (layout.items, scene, layout.badges, layout.texts);

    // A room squeezed to a sliver would vanish under its own labels and badges: its nodes stand
    // alone, and the pairs keep their rows in the side panel.
    if (fitBounds (scene).getHeight() < minimumMarkedRoomHeight)
    {
        layout.badges.clear();

        for (auto& label : layout.labels)
            label.place.reset();
    }

    // A text half hidden under a badge or a label reads as nonsense ("VOLU" beside a name): it
    // goes whole, as the marks that crowd each other do.
    std::vector<juce::Rectangle<float>> covers;

    for (const auto& badge : layout.badges)
        covers.push_back (badge.bounds);

    for (const auto& label : layout.labels)
        if (label.place)
            covers.push_back (label.place->bounds);

    const auto isCovered = [&covers] (const StageText& text)
    {
        const auto ink = text.placed.occupiedBounds();
        return std::any_of (covers.begin(), covers.end(), [ink] (auto r) { return overlaps (r, ink); });
    };

    // Texts removed here are gone from the picture; the rest still draw in their layers.
    layout.texts.erase (std::remove_if (layout.texts.begin(), layout.texts.end(), isCovered), layout.texts.end());
    return layout;
}

void RoomView::drawLabels (juce::Graphics& g, const std::vector<NodeDrawItem>&, const std::vector<NodeLabel>& labels) const
{
    g.setFont (monoFont (10.0f));

    for (size_t i = 0; i < labels.size(); ++i)
    {
        if (const auto& place = labels[i].place)
        {
            // A label that took the place of a scale's texts stands on a plate over the scale's
            // lines, where those texts would have kept the lines clear.
            if (labels[i].isOverStageText)
            {
                g.setColour (sceneTop.withAlpha (0.9f));
                g.fillRoundedRectangle (place->bounds, 3.0f);
            }

            // Candidate 0 is the place on the node: centred and bright; the others stand beside
            // it, left-aligned and dimmer.
            const auto isOnNode = place->candidate == 0;
            g.setColour (isOnNode ? Palette::textBright : Palette::textSecondary);
            g.drawText (labels[i].text, place->bounds, isOnNode ? juce::Justification::centred : juce::Justification::centredLeft, true);
        }
    }
}

const RoomView::NodeHitArea* RoomView::findHoveredArea (const std::vector<NodeHitArea>& areas, juce::Point<float> point)
{
    const NodeHitArea* hit = nullptr;
    auto smallest = 1.0e12f;

    for (const auto& area : areas)
    {
        // Distances in units of the ellipse's radii: a point on its edge, such as (centreX +
        // radiusX, centreY), gives 1 and still counts as inside.
        const auto dx = (point.x - area.centreX) / area.radiusX;
        const auto dy = (point.y - area.centreY) / area.radiusY;

        // Where ellipses overlap the smallest wins, so a small node over or behind a big one can
        // still be hovered.
        if (dx * dx + dy * dy <= 1.0f && area.radiusX * area.radiusY < smallest)
        {
            smallest = area.radiusX * area.radiusY;
            hit = &area;
        }
    }

    return hit;
}

RoomView::CardText RoomView::hoverCardText (const RoomTrack& track)
{
    CardText text;
    text.name = displayName (track);

    // A range needs high above low; otherwise the card reads "no range".
    const auto range = track.high > track.low ? rangeText (track.low, track.high) + " Hz" : juce::String ("no range");
    text.levelLine = "VOLUME " + juce::String ((double) track.level, 1) + " dBFS" + middleSeparator + range + " (centre "
                     + formatHz (track.centroid) + " Hz)";

    text.stereoLine = "no stereo reading";
    // Mono risk needs a stereo reading and a correlation below 0; the stereo line then turns red
    // on the card.
    text.isMonoRisk = track.stereo && track.corr < 0.0f;

    if (track.stereo)
    {
        // Width from the correlation, phase with two decimals, and where the track sits against
        // its pan knob: such as "SITS 20L (knob C)".
        text.stereoLine = "WIDTH " + juce::String (juce::roundToInt (stereoSpreadFromCorrelation (track.corr) * 100.0f)) + "%"
                          + middleSeparator + "PHASE " + juce::String ((double) track.corr, 2) + middleSeparator + "SITS "
                          + formatPan (track.balance) + " (knob " + formatPan (track.pan) + ")";

        if (text.isMonoRisk)
            text.stereoLine << middleSeparator << "MONO RISK";
    }

    return text;
}

juce::Rectangle<float> RoomView::hoverCardBounds (const NodeHitArea& hit, float width, juce::Rectangle<float> scene) noexcept
{
    // The card stands 12 px right of the node's ellipse, or 12 px left of it when it would come
    // within 6 px of the area's right edge.
    auto x = hit.centreX + hit.radiusX + 12.0f;

    if (x + width > scene.getRight() - 6.0f)
        x = hit.centreX - hit.radiusX - 12.0f - width;

    // Never closer than 4 px to the area's left edge, even when that puts it over the node.
    x = std::max (x, scene.getX() + 4.0f);

    auto y = hit.centreY - 30.0f;
    // 30 px above the node's centre, kept 4 px inside the top and 4 px clear of the bottom for the
    // 54 px card; a node at the very top puts the card at the top plus 4.
    y = y < scene.getY() + 4.0f ? scene.getY() + 4.0f : std::min (y, scene.getBottom() - 58.0f);

    return { x, y, width, 54.0f };
}

float RoomView::hoverCardWidth (const CardText& text)
{
    const auto lineFont = monoFont (9.5f);
    // The widest line plus 10 px on each side, the inset drawHoverCard writes in.
    return std::max ({ textWidth (lineFont, text.stereoLine), textWidth (lineFont, text.levelLine),
                       textWidth (uiFont (12.0f), text.name) }) + 20.0f;
}

// A card that fits the scene stays within it; a wider one may use the whole view, reaching over
// the panel.
juce::Rectangle<float> RoomView::hoverCardArea (float cardWidth, juce::Rectangle<float> scene, juce::Rectangle<float> view) noexcept
{
    // The card keeps 4 px from the scene's left edge and 6 px from its right one.
    return cardWidth <= scene.getWidth() - 10.0f ? scene : view;
}

void RoomView::drawHoverCard (juce::Graphics& g, juce::Rectangle<float> scene)
{
    const auto* hit = hoveredArea();

    if (hit == nullptr)
        return;

    const auto& track = *hit->track;

    const auto text = hoverCardText (track);
    const auto lineFont = monoFont (9.5f);
    const auto width = hoverCardWidth (text);
    // The same placement hoverArea repaints, so the two always agree on the card's rectangle.
    const auto card = hoverCardBounds (*hit, width, hoverCardArea (width, scene, getLocalBounds().toFloat()));

    g.setColour (Palette::surface.withAlpha (0.95f));
    g.fillRoundedRectangle (card, 5.0f);
    g.setColour (normalisedTrackColour (track.colour).withAlpha (0.7f));
    g.drawRoundedRectangle (card, 5.0f, 1.0f);

    const auto x = card.getX() + 10.0f, y = card.getY(), columnW = std::max (width - 20.0f, 0.0f);
    g.setFont (uiFont (12.0f));
    g.setColour (Palette::textBright);
    // Name, volume line and stereo line at 5, 21 and 36 px down the 54 px card.
    drawText (g, text.name, x, y + 5.0f, columnW, 16.0f, juce::Justification::centredLeft);
    g.setFont (lineFont);
    g.setColour (Palette::textMuted);
    drawText (g, text.levelLine, x, y + 21.0f, columnW, 15.0f, juce::Justification::centredLeft);
    g.setColour (text.isMonoRisk ? Palette::danger : Palette::textMuted);
    drawText (g, text.stereoLine, x, y + 36.0f, columnW, 13.0f, juce::Justification::centredLeft);
}

//==============================================================================
RoomView::PanelLayout RoomView::layoutSidePanel (juce::Rectangle<float> panel, bool hasTip, int numMaskingPairs,
                                                  juce::Rectangle<float> corner) noexcept
{
    PanelLayout layout;
    // 14 px of margin on each side and 13 px at the top and bottom; a panel narrower than 28 px or
    // lower than 26 px gets an empty inner area.
    layout.inner = { panel.getX() + 14.0f, panel.getY() + 13.0f, std::max (panel.getWidth() - 28.0f, 0.0f),
                     std::max (panel.getHeight() - 26.0f, 0.0f) };

    // The resize handle reaches into the margin at the bottom right: the boxes stop above it.
    if (! corner.isEmpty() && corner.getX() < layout.inner.getRight() && corner.getY() < layout.inner.getBottom())
        layout.inner.setBottom (std::max (corner.getY(), layout.inner.getY()));

    const auto x = layout.inner.getX(), w = layout.inner.getWidth();
    auto remaining = layout.inner.getHeight();

    layout.header = { x, layout.inner.getY(), w, take (remaining, 14.0f) };
    // The list starts below the 14 px header and a 6 px gap.
    const auto listTop = layout.header.getBottom() + take (remaining, 6.0f);

    // Each block sits at the bottom of what is still free, whole or not at all: in a short panel a
    // block cut to what remains would cut its texts, and the tracks matter most, so a block stays
    // only where the list keeps two rows beside it.
    const auto takeBlock = [&remaining, x, w, listTop] (float height) -> juce::Rectangle<float>
    {
        // A block is skipped unless the list keeps minimumListRows rows beside it.
        if (remaining < height + minimumListRows * rowHeight)
            return {};

        remaining -= height;
        // Placed just below the height still free: each block taken stands above the ones taken
        // before it.
        return { x, listTop + remaining, w, height };
    };

    // The colour key is taken first and so sits lowest; a narrow panel adds 14 px for its second
    // row.
    const auto keyReserve = 64.0f + colourKeySecondRow (w);
    layout.colourKey = takeBlock (keyReserve).withTrimmedTop (4.0f);

    if (hasTip)
        layout.tipBox = takeBlock (58.0f);

    // Two pairs need 96 px: 17 per row, 16 for the title and the rest for the gap, the link and
    // the margins.
    if (numMaskingPairs > 0)
        layout.maskingBox = takeBlock ((float) std::min (numMaskingPairs, maxDrawnPairs) * 17.0f + 22.0f + 40.0f);

    // Whole rows: a row cut at the list's foot reads as a different track.
    layout.list = { x, listTop, w, std::floor (remaining / rowHeight) * rowHeight };
    return layout;
}

juce::String RoomView::tipText (int numDefaultNames)
{
    // One name reads "1 track has", any other count "tracks have".
    return "TIP - " + juce::String (numDefaultNames) + (numDefaultNames == 1 ? " track has" : " tracks have")
           + " a default name (in italics). Name tracks by role - KICK, BASS, PAD - so the scene, Vantor and you can read the mix.";
}

void RoomView::drawSidePanel (juce::Graphics& g, juce::Rectangle<float> panel, const Layout& laid)
{
    g.setColour (Palette::surfaceRaised);
    g.fillRect (panel);
    drawLine (g, panel.getTopLeft(), panel.getBottomLeft(), 1.0f);

    const auto& layout = laid.panel;
    const auto defaultNames = laid.defaultNames;

    g.setFont (monoFont (9.5f));
    g.setColour (Palette::textMuted);
    // The header counts every track, measured or not.
    g.drawText ("SESSION - " + juce::String ((int) tracks.size()) + " TRACKS", layout.header, juce::Justification::left, true);

    drawTrackList (g, layout.list);

    if (! layout.maskingBox.isEmpty())
        drawMaskingBox (g, layout.maskingBox, laid);

    if (! layout.tipBox.isEmpty())
        drawTipBox (g, layout.tipBox, defaultNames);

    if (! layout.colourKey.isEmpty())
        drawColourKey (g, layout.colourKey);
}

void RoomView::drawTrackList (juce::Graphics& g, juce::Rectangle<float> list)
{
    const auto listTop = list.getY(), listH = list.getHeight();
    // The rows' full height, whatever part of it the list shows.
    const auto contentH = (float) tracks.size() * rowHeight;
    const auto scroll = shownScrollOffset();

    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (list.toNearestInt());

        for (size_t i = 0; i < tracks.size(); ++i)
        {
            // Each row's top moves up with the scroll; rows wholly above or below the list are
            // skipped.
            const auto top = listTop - scroll + rowHeight * (float) i;

            if (listTop > top + rowHeight || top > listTop + listH)
                continue;

            const auto& track = tracks[i];
            const auto x = list.getX();
            g.setFont (monoFont (9.5f));

            // The figures' column is 56 px; "- unmeasured -" takes what it needs from the name, and
            // shorter figures leave the rest to it (the figures stay right-aligned either way).
            const auto levelText = juce::String ((double) track.level, 1);
            const auto ageText = formatTimeAgo (track.measuredAt, now);
            const auto& figures = g.getCurrentFont();
            // A measured row's figures take what the wider of level and age needs plus 6, at most
            // 56 px; an unmeasured row takes at least 56 px, more if its text needs it.
            const auto columnW = track.measured ? std::min (56.0f, std::max (textWidth (figures, levelText), textWidth (figures, ageText)) + 6.0f)
                                                : std::max (56.0f, textWidth (figures, unmeasuredText) + 2.0f);
            const auto columnX = list.getRight() - columnW;

            // The bar keeps the raw colour at half strength so the key's left swatch can be
            // compared with it; its top byte is replaced by the alpha.
            g.setColour (juce::Colour ((juce::uint32) track.colour).withAlpha (track.measured ? 0.5f : 0.25f));
            g.fillRect (x, top + 4.0f, 4.0f, 14.0f);

            const auto dot = normalisedTrackColour (track.colour);
            // The normalised colour, as on the node; faint for a track without a node.
            g.setColour (track.measured ? dot : dot.withAlpha (0.35f));
            g.fillRoundedRectangle (x + 7.0f, top + 4.0f, 9.0f, 14.0f, 2.0f);

            if (track.measured)
            {
                g.setColour (Palette::textMuted);
                drawText (g, levelText, columnX, top, columnW, 11.0f, juce::Justification::right);
                g.setColour (Palette::textFaint);
                drawText (g, ageText, columnX, top + 11.0f, columnW, 11.0f, juce::Justification::right);
            }
            else
            {
                g.setColour (Palette::textFaint);
                drawText (g, unmeasuredText, columnX, top, columnW, rowHeight, juce::Justification::right);
            }

            auto name = track.name;

            if (track.solo)
                name << " [S]";

            if (track.mute)
                name << " [M]";

            auto font = uiFont (11.5f);

            // Italics mark the default names the tip counts.
            if (isDefaultTrackName (track.name))
                font = font.italicised();

            g.setFont (font);
            g.setColour (track.measured ? Palette::textSecondary : Palette::textFaint);
            // The name fills what is left between the colour marks and the figures' column.
            drawText (g, name, x + 25.0f, top, columnX - (x + 25.0f), rowHeight, juce::Justification::left);
        }
    }

    drawScrollBar (g, list, contentH);
}

void RoomView::drawScrollBar (juce::Graphics& g, juce::Rectangle<float> list, float contentH)
{
    const auto listH = list.getHeight(), maxScroll = contentH - listH;

    // No bar when everything fits or the list has no height.
    if (maxScroll <= 0.0f || listH <= 0.0f)
        return;

    // The thumb's share of the list matches the list's share of the rows, at least 18 px: a 200 px
    // list of 400 px rows gets a 100 px thumb.
    const auto thumbH = std::max (listH / contentH * listH, 18.0f);
    // At half the scroll range that thumb stands 50 px down, halfway along its 100 px of travel.
    const auto thumbTop = list.getY() + shownScrollOffset() / maxScroll * (listH - thumbH);
    g.setColour (white.withAlpha (0.12f));
    // Drawn 6 px right of the list, in the panel's margin.
    g.fillRoundedRectangle (list.getRight() + 6.0f, thumbTop, 3.0f, thumbH, 1.5f);
}

juce::Rectangle<float> RoomView::linkBounds (juce::Rectangle<float> box, int numMaskingPairs) noexcept
{
    // Below the title (16 px), the rows (17 px each) and a 6 px gap, inside 4 px at the top and bottom.
    auto remaining = std::max (box.getHeight() - 8.0f, 0.0f);
    // The same steps drawMaskingBox takes, so the link starts right below the last row drawn; the
    // box's 62 px beyond its rows hold these 58 with 4 to spare.
    auto y = box.getY() + 4.0f + take (remaining, 16.0f);

    for (int i = 0; i < std::min (numMaskingPairs, maxDrawnPairs); ++i)
        y += take (remaining, 17.0f);

    y += take (remaining, 6.0f);
    // The link's 28 px, or less if the box holds less.
    return { box.getX(), y, box.getWidth(), take (remaining, 28.0f) };
}

void RoomView::drawMaskingBox (juce::Graphics& g, juce::Rectangle<float> box, const Layout& laid) const
{
    auto remaining = std::max (box.getHeight() - 8.0f, 0.0f);
    auto y = box.getY() + 4.0f;
    const auto x = box.getX(), w = box.getWidth();
    const auto& pairs = laid.pairs;

    g.setFont (monoFont (9.5f));
    g.setColour (Palette::maskingAmber);
    const auto titleH = take (remaining, 16.0f);
    drawText (g, "LIKELY MASKING", x, y, w, titleH, juce::Justification::left);
    y += titleH;

    // Rows for the first three pairs, whether or not the scene could show their badges.
    for (size_t i = 0; i < std::min (pairs.size(), (size_t) maxDrawnPairs); ++i)
    {
        // The range keeps 72 px or what it needs, if less: the names take the rest.
        const auto rowH = take (remaining, 17.0f);
        const auto range = rangeText (pairs[i].lowHz, pairs[i].highHz);
        // The range takes 72 px at most, less where its text is shorter or the box narrower.
        const auto rangeW = std::min ({ w, 72.0f, textWidth (g.getCurrentFont(), range) + 8.0f });
        g.setColour (Palette::textMuted);
        drawText (g, range, x + w - rangeW, y, rangeW, rowH, juce::Justification::right);
        g.setColour (Palette::textSecondary);
        // Names come from the view's copy of the tracks; a track gone from it reads "?".
        drawText (g, trackLabel (tracks, pairs[i].lomIdA) + timesSign + trackLabel (tracks, pairs[i].lomIdB),
                  x, y, w - rangeW, rowH, juce::Justification::left);
        y += rowH;
    }

}

// Over the picture, which holds the masking box without it: the mouse lights it up.
void RoomView::drawLink (juce::Graphics& g, juce::Rectangle<float> link) const
{
    // Brighter while the mouse is over the link.
    g.setColour (Palette::violet.withAlpha (link.contains (hoverPoint) ? 0.3f : 0.18f));
    g.fillRoundedRectangle (link, 5.0f);
    g.setColour (Palette::violet);
    g.drawRoundedRectangle (link, 5.0f, 1.0f);
    g.setFont (uiFont (11.5f));
    g.setColour (white);
    g.drawText (linkText, link, juce::Justification::centred, true);
}

void RoomView::drawTipBox (juce::Graphics& g, juce::Rectangle<float> box, int defaultNameCount) const
{
    // The frame stands 6 px inside the box at top and bottom; a box too low for it draws nothing.
    const juce::Rectangle<float> frame (box.getX(), box.getY() + 6.0f, box.getWidth(), std::max (box.getHeight() - 12.0f, 0.0f));

    if (frame.isEmpty())
        return;

    g.setColour (Palette::accent.withAlpha (0.08f));
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (Palette::accent.withAlpha (0.25f));
    g.drawRoundedRectangle (frame, 4.0f, 1.0f);

    g.setFont (monoFont (9.0f));
    g.setColour (Palette::textSecondary);
    // The tip wraps onto up to four lines inside the frame.
    g.drawFittedText (tipText (defaultNameCount), roundedRect (box.getX() + 8.0f, box.getY() + 10.0f, box.getWidth() - 16.0f, box.getHeight() - 20.0f),
                      juce::Justification::centredLeft, 4, 0.0f);
}

float RoomView::colourKeySecondRow (float innerWidth)
{
    // Swatch, gap, the raw colour's 110 px cell, swatch, gap and "hue kept".
    const auto oneRowWidth = 136.0f + textWidth (monoFont (9.0f), colourKeyKept);
    return innerWidth < oneRowWidth ? 14.0f : 0.0f;
}

void RoomView::drawColourKey (juce::Graphics& g, juce::Rectangle<float> key) const
{
    const auto secondRow = colourKeySecondRow (key.getWidth());
    auto remaining = key.getHeight();
    // 8 px above the first row.
    auto y = key.getY() + take (remaining, 8.0f);

    g.setFont (monoFont (9.0f));
    const auto rowH = take (remaining, 12.0f);
    auto x = key.getX();
    auto rowRemaining = key.getWidth();
    auto swatchY = y + (rowH - 9.0f) * 0.5f;
    // A fixed sample colour: the first swatch shows it raw, the second as normalisation turns it.
    const auto raw = juce::Colour (0xffff6bffu);

    g.setColour (raw.withAlpha (0.5f));
    g.fillRect (x, swatchY, 9.0f, 9.0f);
    // take never goes past the row's width, so a narrow key squeezes the text cell rather than
    // overflowing.
    x += take (rowRemaining, 9.0f) + take (rowRemaining, 4.0f);

    const auto cellW = take (rowRemaining, 110.0f);
    g.setColour (Palette::textFaint);
    drawText (g, "raw Ableton colour ->", x, y, cellW, rowH, juce::Justification::left);
    x += cellW;

    // A narrow panel cannot hold both halves of the key on one row: the second gets a row of its own.
    if (secondRow > 0.0f && remaining >= secondRow)
    {
        remaining -= secondRow;
        y += secondRow;
        swatchY = y + (rowH - 9.0f) * 0.5f;
        x = key.getX();
        rowRemaining = key.getWidth();
    }

    // Same hue, with the saturation and brightness normalisedTrackColour gives a coloured track.
    g.setColour (juce::Colour (raw.getHue(), 0.45f, 0.72f, 1.0f));
    g.fillRoundedRectangle (x, swatchY, 9.0f, 9.0f, 2.0f);
    x += take (rowRemaining, 9.0f) + take (rowRemaining, 4.0f);

    g.setColour (Palette::textMuted);
    drawText (g, colourKeyKept, x, y, rowRemaining, rowH, juce::Justification::left);

    // The note starts 4 px below the swatch row and wraps onto up to five lines in what height
    // remains.
    y += rowH + take (remaining, 4.0f);
    g.setColour (Palette::textFaint);
    g.drawFittedText ("LEVEL is a short manual capture, not a gated LUFS-ST reading. Saturation and luminance are "
                      "normalized: tracks stay distinguishable, the scene doesn't turn into a rainbow.",
                      roundedRect (key.getX(), y, key.getWidth(), remaining), juce::Justification::topLeft, 5, 0.0f);
}
