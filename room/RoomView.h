#pragma once

#include "core/RoomAnalysis.h"
#include "core/RoomTrackModel.h"
#include "editor/LayerCache.h"
#include "editor/PlacedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

/** "The Room" tab: the session's measured tracks as soft nodes in a box-shaped room. Across is the
    stereo position, up is frequency and into the room is level (louder stands nearer the front).
    Dragging orbits the camera, a double click resets it; a card shows the hovered track's figures,
    amber lines join the tracks that likely mask each other and a side panel lists every track.

    The view draws its own copies: of the model's tracks (taken when the model announces a change,
    and by the timer should one go unannounced), of the settings and of the clock (both taken by the
    timer, and the settings by the mouse handlers that change them). Each copy changes together with
    the repaint it needs; paint reads only the copies, and the scene laid out from them, which is
    kept until one of them or the size changes. The timer runs while the view is shown. Message
    thread. */
class RoomView : public juce::Component,
                 public juce::Timer
{
public:
    /** An ellipse around a drawn node, for the hover test. */
    struct NodeHitArea
    {
        const RoomTrack* track = nullptr;
        float centreX = 0.0f, centreY = 0.0f, radiusX = 0.0f, radiusY = 0.0f;
    };

    /** One measured track as one paint draws it. Moved, never copied. */
    struct NodeDrawItem
    {
        const RoomTrack* track = nullptr;
        float x = 0.0f;            // stereo position, -1..1
        float yMid = 0.0f;         // height units 0..1
        float z = 0.0f;            // 0 front .. 1 back
        float halfWidth = 0.0f, halfHeight = 0.0f, halfDepth = 0.0f;
        float centroidY = 0.0f;
        float bottomY = 0.0f;
        float correlation = 1.0f;  // 1 without a stereo reading
        juce::Path bodyPath, rimPath, shadowPath;
        juce::Point<float> hitCentre;
        float hitRadiusX = 4.0f, hitRadiusY = 4.0f;
        float depth = 0.0f;        // view depth of the centre; larger is farther
        juce::Point<float> centroidPoint, floorPoint, bottomPoint;
    };

    /** The look of the room. */
    struct Scenography
    {
        float width = 2.2f, depth = 2.6f;   // world units of the floor
        int lateralLines = 9, depthLines = 9;
        juce::Colour floorColour;
        bool hasPillars = false;
        juce::String name;
    };

    struct Camera
    {
        float width = 2.2f, depth = 2.6f;
        float yaw = 0.0f;     // radians
        float pitch = 0.0f;   // radians
        float distance = 3.4f;
        float scale = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
        float lift = 0.15f;
    };

    struct ProjectedPoint
    {
        float x = 0.0f, y = 0.0f;  // pixels
        float scale = 0.0f;        // pixels per world unit here
        float depth = 0.0f;        // view depth; larger is farther
    };

    static constexpr float maxYaw = 1.0471976f;  // pi / 3: the side scales stay on their sides
    static constexpr float minPitch = 4.0f, maxPitch = 42.0f, defaultPitch = 16.0f;
    static constexpr float defaultNodeSize = 62.0f;
    static constexpr float yawPerPixel = 0.007f, pitchPerPixel = 0.14f;
    static constexpr float wheelPixels = 120.0f;
    static constexpr float rowHeight = 22.0f;
    static constexpr int minimumListRows = 2;  // a short panel keeps these rows of its list before its boxes
    static constexpr float maskingThreshold = 0.45f;

    /** Points nearer to the camera than this are projected as if they stood at it. Only parts of a
        wide node beyond a side wall get there, at the largest yaw and a low pitch; without the limit
        they would divide by a depth near zero or flip to the far side of the screen. */
    static constexpr float nearestDepth = 0.1f;

    static constexpr const char* linkCampaign = "room_collision";
    static const juce::String emptyText;
    static const juce::String linkText;

    explicit RoomView (RoomTrackModel* model);
    ~RoomView() override;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;
    void visibilityChanged() override;

    /** Whether the view keeps a window-sized picture; a hidden view keeps none. */
    bool holdsPictures() const noexcept { return picture.holdsPicture(); }

    /** The time that the list's "ago" texts count from, in ms since 1970; read by the timer. */
    std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };

    //==============================================================================
    // Settings. The room controls write them and then repaint the view; none is saved. The view
    // shows them from its next tick.
    int scenography = 0;               // 0 STUDIO, 1 CLUB, 2 BOOTH, 3 VOID
    float nodeSize = defaultNodeSize;  // 20..100
    float yaw = 0.0f;                  // radians, within +-maxYaw
    float pitch = defaultPitch;        // degrees of downward tilt, minPitch..maxPitch

    //==============================================================================
    // What the view shows, as the mouse handlers (and tests) see it.
    const std::vector<NodeHitArea>& getHitAreas() { return laidOut().hitAreas; }
    juce::Rectangle<float> getListArea() { return laidOut().listArea; }
    juce::Rectangle<float> getLinkArea() { return laidOut().linkArea; }
    float getScrollOffset() { return shownScrollOffset(); }
    juce::Point<float> getHoverPoint() const noexcept { return hoverPoint; }

    /** The track whose card the view shows; null when none. */
    const RoomTrack* getHoveredTrack();

    //==============================================================================
    // Geometry, scales and texts, as functions that tests call without a window.

    /** The side panel cut off the right: min (0.32 x width, 266) wide. */
    static juce::Rectangle<float> sidePanelBounds (juce::Rectangle<float> viewBounds) noexcept;

    /** What the side panel leaves on the left. */
    static juce::Rectangle<float> sceneBounds (juce::Rectangle<float> viewBounds) noexcept;

    /** How much of the stage's writing stands around the room. A tall scene keeps all of it; a
        short one gives up the legend, the caption and the front hint, and the shortest keeps only
        the two scales' marks, so that the room itself keeps a height at which it can be read. */
    enum class StageDetail { full, reduced, bare };

    /** The room's height in the fit area below which a scene gives up the next level of detail. */
    static constexpr float minimumRoomHeight = 72.0f;

    /** The room's height in the fit area below which its nodes go without labels and badges. */
    static constexpr float minimumMarkedRoomHeight = 24.0f;

    static StageDetail stageDetailFor (juce::Rectangle<float> scene) noexcept;

    /** The scene less the margins that the stage's writing needs: 46 / 44 / 64 / 64 px at the
        top / bottom / left / right with the full detail, less at the top and bottom with less. */
    static juce::Rectangle<float> fitBounds (juce::Rectangle<float> scene) noexcept;

    static Scenography scenographyFor (int index);
    Scenography currentScenography() const { return scenographyFor (scenography); }

    /** A camera whose projection of the room box fills the fit area, centred, as far as its
        aspect allows. */
    static Camera fitCamera (const Scenography&, float yawRadians, float pitchDegrees, juce::Rectangle<float> scene);

    static ProjectedPoint projectPoint (const Camera&, float x, float y, float z) noexcept;

    /** 20 Hz -> 0 .. 20 kHz -> 1 over three decades. */
    static float frequencyToHeight (float hertz) noexcept;

    /** 0 dB and louder -> 0 (front), -60 dB and quieter -> 1 (back). */
    static float levelToDepth (float levelDb) noexcept;

    /** The DAW colour's hue at one shared saturation and brightness, so the scene stays legible;
        a grey (or nearly grey) colour stays a neutral grey of that brightness. */
    static juce::Colour normalisedTrackColour (int dawColour);

    static juce::Path convexHullPath (std::vector<juce::Point<float>> points);

    /** One node's geometry, or nothing for an unmeasured track. */
    static NodeDrawItem makeDrawItem (const RoomTrack&, const Camera&, const Scenography&, float nodeSize);

    /** Every measured track's node, farthest first. */
    static std::vector<NodeDrawItem> buildDrawList (const std::vector<RoomTrack>&, const Camera&,
                                                    const Scenography&, float nodeSize);

    static bool findNodeCentre (const std::vector<NodeDrawItem>&, juce::int64 lomId, juce::Point<float>& centre);

    /** 50, 999, 1k, 2.5k, 10k. */
    static juce::String formatHz (float hertz);

    /** "C", "35L", "100R". */
    static juce::String formatPan (float position);

    /** "42s ago", "5m ago", "2h ago"; empty for no time. Reads the system clock. */
    static juce::String formatTimeAgo (juce::int64 millisecondsSince1970);

    /** The same, counted up to now (ms since 1970). */
    static juce::String formatTimeAgo (juce::int64 millisecondsSince1970, juce::int64 now);

    /** The track's name, "Track n" for an unnamed one, "?" for an id no track has. */
    static juce::String trackLabel (const std::vector<RoomTrack>&, juce::int64 lomId);

    /** The name the scene shows: the track's name, or "Track " and its index + 1. */
    static juce::String displayName (const RoomTrack&);

    /** Up to 18 characters; longer names keep 17 and an ellipsis. */
    static juce::String shortLabel (const juce::String& name);

    //==============================================================================
    // Placement of the masking badges, the labels, the card and the side panel's boxes.

    struct LabelPlace
    {
        int candidate = 0;  // 0 on the node, 1 right of it, 2 left of it, 3 above it
        juce::Rectangle<float> bounds;
    };

    /** A likely masking pair as the scene marks it: a dashed line between the two nodes' centres
        and a badge with the shared range at its middle. */
    struct MaskingBadge
    {
        juce::Point<float> from, to;
        juce::Rectangle<float> bounds;
        juce::String text;
        float score = 0.0f;
    };

    /** One of the room's own texts: the scales and their titles, the hints at the back and the
        front, the pan ticks, and the legend and caption over the scene. */
    struct StageText
    {
        enum class Layer { back, frequency, level, front, legend };

        Layer layer = Layer::back;
        PlacedText placed;
        bool isMark = false;  // a scale's number, a pan tick or the back hint: thinned where crowded
    };

    /** The badges of the (at most three) highest-scoring pairs whose tracks both have nodes, clear
        of the stage's texts where their lines leave room. */
    static std::vector<MaskingBadge> maskingBadges (const std::vector<NodeDrawItem>&, const std::vector<MaskingPair>&,
                                                    const std::vector<StageText>& texts = {});

    /** A badge of that width at the middle of A -> B, or further along the line, or below, where it
        overlaps none of the earlier badges; along the line it prefers places clear of the obstacles. */
    static juce::Rectangle<float> placeBadge (juce::Point<float> a, juce::Point<float> b, float width,
                                              const std::vector<MaskingBadge>& earlier,
                                              const std::vector<juce::Rectangle<float>>& obstacles = {});

    /** The stage's texts for this camera, in drawing order, at the scene's level of detail. A mark
        that would run into a text before it, a room text that would leave the scene, and a legend
        line or the caption that would cover one of the room's texts are left out. */
    static std::vector<StageText> stageTexts (const Camera&, const Scenography&, juce::Rectangle<float> scene);

    struct NodeLabel
    {
        juce::String text;
        std::optional<LabelPlace> place;  // none: the node goes without a label
        bool isOverStageText = false;      // took the place of stage texts, drawn on a plate
    };

    /** Each node's label, nearest node first: a place (moved further where need be) clear of the
        badges, the labels before it and the stage's texts; failing that, one that covers only the
        thinnable marks; failing that, one clear of the badges and labels only. */
    static std::vector<NodeLabel> placeLabels (const std::vector<NodeDrawItem>&, juce::Rectangle<float> scene,
                                               const std::vector<MaskingBadge>&, const std::vector<StageText>&);

    /** Everything of the scene that one paint places: the camera, the nodes, the masking badges,
        the node labels and the stage's texts. A stage text that a badge or a label covers, even in
        part, is left out whole, so that no text stands over another; so is a badge (with its line)
        that finds no place inside the scene. */
    struct SceneLayout
    {
        Camera camera;
        std::vector<NodeDrawItem> items;   // farthest first
        std::vector<MaskingBadge> badges;
        std::vector<NodeLabel> labels;     // nearest node first
        std::vector<StageText> texts;
    };

    static SceneLayout layoutScene (const std::vector<RoomTrack>&, const std::vector<MaskingPair>&, const Scenography&,
                                    float yawRadians, float pitchDegrees, float nodeSize, juce::Rectangle<float> scene);

    /** The first of the four places for a label of that width that lies wholly inside the scene and
        overlaps nothing placed before it (labels, badges); the place on the node only when the node
        can hold the label. When all four are taken and it may move further: a row above or below
        the places beside the node, then below the node. */
    static std::optional<LabelPlace> placeLabel (juce::Point<float> centre, float radiusX, float radiusY, float labelWidth,
                                                 juce::Rectangle<float> scene, const std::vector<juce::Rectangle<float>>& placed,
                                                 bool mayMoveFurther = false);

    /** The hit area under the point with the smallest ellipse (the nearer of equal ones); null when none. */
    static const NodeHitArea* findHoveredArea (const std::vector<NodeHitArea>& areas, juce::Point<float> point);

    struct CardText
    {
        juce::String name, levelLine, stereoLine;
        bool isMonoRisk = false;
    };

    static CardText hoverCardText (const RoomTrack&);

    /** The card right of the node, or left of it when the right side lacks room; kept inside the scene. */
    static juce::Rectangle<float> hoverCardBounds (const NodeHitArea&, float cardWidth, juce::Rectangle<float> scene) noexcept;

    /** The card's width: its longest line and a 10 px margin on each side. */
    static float hoverCardWidth (const CardText&);

    /** Where the card may stand: the scene, or the whole view (over the side panel) for a card
        wider than a narrow window's scene, which would otherwise cut its lines. */
    static juce::Rectangle<float> hoverCardArea (float cardWidth, juce::Rectangle<float> scene, juce::Rectangle<float> view) noexcept;

    struct PanelLayout
    {
        juce::Rectangle<float> inner, header, list, maskingBox, tipBox, colourKey;
    };

    /** The side panel from the top down: header, track list, masking box, tip box, colour key (at
        the bottom). Each box is there whole, or not at all where the list would keep fewer than
        two rows; the list takes the rest. */
    static PanelLayout layoutSidePanel (juce::Rectangle<float> panel, bool hasTip, int numMaskingPairs,
                                        juce::Rectangle<float> corner = {}) noexcept;

    /** The "Diagnose" link at the foot of a masking box listing that many pairs; empty where the
        box leaves no room for it. */
    static juce::Rectangle<float> linkBounds (juce::Rectangle<float> maskingBox, int numMaskingPairs) noexcept;

    /** The height the colour key adds for a second row, in a panel too narrow for its one row; else 0. */
    static float colourKeySecondRow (float innerWidth);

    static juce::String tipText (int numDefaultNames);

private:
    /** The settings as the view shows them. */
    struct Settings
    {
        int scenography = 0;
        float nodeSize = defaultNodeSize, yaw = 0.0f, pitch = defaultPitch;

        bool operator== (const Settings&) const noexcept;
        bool operator!= (const Settings& other) const noexcept { return ! operator== (other); }
    };

    /** What the copies lay out, kept until one of them or the size changes. */
    struct Layout
    {
        juce::uint64 tracksVersion = 0;
        Settings settings;
        juce::Rectangle<float> bounds, corner;
        bool isValid = false;

        bool isEmpty = true;  // no tracks: the connection message alone
        std::vector<MaskingPair> pairs;
        SceneLayout scene;
        PanelLayout panel;
        int defaultNames = 0;
        std::vector<NodeHitArea> hitAreas;
        juce::Rectangle<float> listArea, linkArea;
    };

    void timerCallback() override;
    void takeTracks();
    void takeSettings();
    Settings liveSettings() const noexcept;
    const Layout& laidOut();
    float shownScrollOffset();
    const NodeHitArea* hoveredArea();

    /** The areas that paint draws over the picture: the hover card, and the link where the mouse
        lights it up or the card covers it. */
    juce::RectangleList<int> hoverArea();

    /** Repaints the area with whatever paint draws over the picture there, whole. */
    void repaintWithOverlays (juce::Rectangle<int> area);
    void changePicture (juce::Rectangle<int> area);

    void drawPicture (juce::Graphics&, const Layout&);
    void drawLink (juce::Graphics&, juce::Rectangle<float> link) const;

    void drawBackground (juce::Graphics&, juce::Rectangle<float> scene) const;
    void drawEmptyState (juce::Graphics&, juce::Rectangle<float> scene, juce::Rectangle<float> panel) const;
    void drawStage (juce::Graphics&, const Camera&, const Scenography&, const std::vector<StageText>&) const;
    void drawStageTexts (juce::Graphics&, const std::vector<StageText>&, StageText::Layer) const;
    void drawFrequencyScale (juce::Graphics&, const Camera&) const;
    void drawLevelScale (juce::Graphics&, const Camera&) const;
    void drawMonitorLine (juce::Graphics&, const Camera&) const;
    void drawNodes (juce::Graphics&, const std::vector<NodeDrawItem>&) const;
    void drawMaskingLines (juce::Graphics&, const std::vector<MaskingBadge>&) const;
    void drawMaskingBadges (juce::Graphics&, const std::vector<MaskingBadge>&) const;
    void drawLabels (juce::Graphics&, const std::vector<NodeDrawItem>&, const std::vector<NodeLabel>&) const;
    void drawHoverCard (juce::Graphics&, juce::Rectangle<float> scene);
    void drawSidePanel (juce::Graphics&, juce::Rectangle<float> panel, const Layout&);
    void drawTrackList (juce::Graphics&, juce::Rectangle<float> list);
    void drawScrollBar (juce::Graphics&, juce::Rectangle<float> list, float contentHeight);
    void drawMaskingBox (juce::Graphics&, juce::Rectangle<float> box, const Layout&) const;
    void drawTipBox (juce::Graphics&, juce::Rectangle<float> box, int defaultNameCount) const;
    void drawColourKey (juce::Graphics&, juce::Rectangle<float> key) const;

    RoomTrackModel* roomModel;
    std::vector<RoomTrack> tracks;     // the copy that paint draws
    juce::uint64 tracksVersion = 1;
    Settings shownSettings;            // the copy that paint draws
    juce::int64 now = 0;               // the clock, as of the last tick
    juce::Rectangle<float> cornerArea; // what the editor's resize handle covers
    Layout cachedLayout;

    juce::Point<float> dragStart;
    float dragStartYaw = 0.0f;
    float dragStartPitch = 0.0f;
    juce::Point<float> hoverPoint { -1.0f, -1.0f };
    float scrollOffset = 0.0f;         // as asked for; shownScrollOffset() keeps it within the list

    // Everything but the hover card and the link, drawn from the copies: a hover copies from it
    // and draws the card over it. The version counts the changes to what it shows.
    LayerCache picture;
    juce::uint64 pictureVersion = 1, drawnPictureVersion = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomView)
};
