#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace editortest
{

/** What a window does with a component's repaints: it collects the areas the component (or any
    child) asks for and later paints only those, over the picture it already shows. The component
    sits at the origin of a parent that records the requests instead of passing them to a peer, so
    no display is needed. Nothing is painted until paintEverything(), as a window paints nothing
    before it is first shown. Message thread. */
class WindowStandIn
{
public:
    explicit WindowStandIn (juce::Component& componentToShow, float scaleToUse = 1.0f)
        : component (componentToShow), scale (scaleToUse)
    {
        parent.setCachedComponentImage (new Recorder (*this));
        parent.setBounds (0, 0, 1 << 14, 1 << 14);
        parent.setVisible (true);
        component.setTopLeftPosition (0, 0);
        component.setVisible (true);
        parent.addChildComponent (component);
        component.addComponentListener (&sizeWatcher);
    }

    ~WindowStandIn()
    {
        component.removeComponentListener (&sizeWatcher);
        parent.removeChildComponent (&component);
    }

    /** Starts over with a whole paint, as a window does when it is first shown. */
    void paintEverything()
    {
        pending.clear();
        image = renderWhole();
    }

    /** What one paint of the window did: a repaint that was partial (it left out some of the
        component it measures against) and changed pixels is what checks a view's own repaint areas. */
    enum class Painted { nothing, whole, partialChangingNothing, partialChangingPixels };

    /** Paints only the areas asked for since the last paint, over the picture, and forgets them. */
    Painted paintPending()
    {
        const auto size = physicalSize();

        if (image.getWidth() != size.x || image.getHeight() != size.y)
        {
            // A window that changes size paints itself whole.
            paintEverything();
            return Painted::whole;
        }

        if (pending.isEmpty())
            return Painted::nothing;

        const auto area = std::exchange (pending, {});

        if (area.containsRectangle (wholeArea()))
        {
            paintOver (image, area);
            return Painted::whole;
        }

        const auto touched = physicalArea (area).getBounds().getIntersection (image.getBounds());
        const auto before = image.getClippedImage (touched).createCopy();
        paintOver (image, area);
        return samePixels (before, image.getClippedImage (touched)) ? Painted::partialChangingNothing : Painted::partialChangingPixels;
    }

    /** Moves the window to a screen of another scale: it repaints whole at that scale. */
    void setScale (float newScale)
    {
        scale = newScale;
        pending.add (component.getLocalBounds());
    }

    /** A repaint counts as whole when it covers this component (by default the one shown), say the
        view of an editor-like parent, whose own repaint of itself is then not a partial one. */
    void measureRepaintsAgainst (juce::Component& subjectToUse) { subject = &subjectToUse; }

    /** A fresh picture of the component, painted whole. */
    juce::Image renderWhole() const
    {
        const auto size = physicalSize();
        juce::Image fresh (juce::Image::ARGB, std::max (1, size.x), std::max (1, size.y), true, juce::SoftwareImageType());
        paintOver (fresh, juce::Rectangle<int> (component.getWidth(), component.getHeight()));
        return fresh;
    }

    const juce::Image& picture() const noexcept { return image; }
    const juce::RectangleList<int>& pendingArea() const noexcept { return pending; }

private:
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (WindowStandIn& ownerToTell) : owner (ownerToTell) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { owner.pending.add (owner.component.getLocalBounds()); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { owner.pending.add (area); return false; }
        void releaseResources() override {}

        WindowStandIn& owner;
    };

    /** JUCE repaints a showing component whole when its size changes; off the screen it leaves
        that to the window, which must not miss a size that comes back before its next paint. */
    struct SizeWatcher : juce::ComponentListener
    {
        explicit SizeWatcher (WindowStandIn& ownerToTell) : owner (ownerToTell) {}

        void componentMovedOrResized (juce::Component& resized, bool, bool wasResized) override
        {
            if (wasResized)
                owner.pending.add (resized.getLocalBounds());
        }

        WindowStandIn& owner;
    };

    juce::Rectangle<int> wholeArea() const
    {
        if (subject != nullptr && subject != &component && subject->isVisible() && ! subject->getBounds().isEmpty())
            return component.getLocalArea (subject, subject->getLocalBounds());

        return component.getLocalBounds();
    }

    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData y (b, juce::Image::BitmapData::readOnly);

        for (int row = 0; row < x.height; ++row)
            if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) (x.width * x.pixelStride)) != 0)
                return false;

        return true;
    }

    juce::RectangleList<int> physicalArea (const juce::RectangleList<int>& area) const
    {
        juce::RectangleList<int> physical;

        for (const auto& r : area)
            physical.add ((r.toFloat() * scale).getSmallestIntegerContainer());

        return physical;
    }

    juce::Point<int> physicalSize() const
    {
        return { juce::roundToInt ((float) component.getWidth() * scale), juce::roundToInt ((float) component.getHeight() * scale) };
    }

    /** The area in logical pixels becomes whole physical pixels, and only they are drawn, from
        transparent: a window paints what lies under a component that is not opaque, too. */
    void paintOver (juce::Image& target, const juce::RectangleList<int>& area) const
    {
        const auto physical = physicalArea (area);

        for (const auto& r : physical)
            target.clear (r);

        juce::Graphics g (target);
        g.reduceClipRegion (physical);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }

    juce::Component& component;
    float scale;
    juce::Component* subject = nullptr;
    juce::Component parent;
    juce::RectangleList<int> pending;
    juce::Image image;
    SizeWatcher sizeWatcher { *this };
};

/** What a window on a screen repaints when a component in it moves or changes size: where it
    stood and where it stands. JUCE's setBounds does that only for a component that is showing,
    which nothing off the screen is. Taken before a step, applied after it. Message thread. */
class MovesWatch
{
public:
    explicit MovesWatch (juce::Component& windowContent) : root (windowContent) { note (root); }

    void repaintWhatMoved()
    {
        for (const auto& p : placements)
        {
            auto* c = p.component.getComponent();

            // Gone, or under another parent: the step that did it repaints for it.
            if (c == nullptr || c->getParentComponent() != p.parent || c->getBounds() == p.bounds || ! isShowing (*c))
                continue;

            p.parent->repaint (p.bounds);
            p.parent->repaint (c->getBounds());
        }
    }

private:
    struct Placement
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Component* parent;
        juce::Rectangle<int> bounds;
    };

    void note (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            placements.push_back ({ child, &parent, child->getBounds() });
            note (*child);
        }
    }

    bool isShowing (juce::Component& c) const
    {
        for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
            if (! p->isVisible())
                return false;

        return true;
    }

    juce::Component& root;
    std::vector<Placement> placements;
};

/** Pixels of two pictures that differ, the first of them in reading order and the smallest area
    that holds them all (physical pixels). */
inline ::testing::AssertionResult samePictures (const juce::Image& shown, const juce::Image& reference)
{
    if (shown.getBounds() != reference.getBounds() || shown.getFormat() != reference.getFormat())
        return ::testing::AssertionFailure() << "the window shows " << shown.getBounds().toString()
                                             << ", a fresh paint " << reference.getBounds().toString();

    const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (reference, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (a.width * a.pixelStride);
    int count = 0;
    juce::Point<int> first;
    juce::Rectangle<int> area;

    for (int y = 0; y < a.height; ++y)
    {
        if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), rowBytes) == 0)
            continue;

        for (int x = 0; x < a.width; ++x)
            if (std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), (size_t) a.pixelStride) != 0)
            {
                if (count++ == 0)
                {
                    first = { x, y };
                    area = { x, y, 1, 1 };
                }

                area = area.getUnion ({ x, y, 1, 1 });
            }
    }

    if (count == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << count << " pixels differ from a fresh whole paint, within " << area.toString()
                                         << " (physical pixels); the first at " << first.toString() << " shows "
                                         << a.getPixelColour (first.x, first.y).toDisplayString (true) << " where a fresh paint gives "
                                         << b.getPixelColour (first.x, first.y).toDisplayString (true);
}

namespace detail
{
    /** The component whose repaint of itself counts as whole: a scene's view in an editor-like
        parent (the scene's host), else the component the scene shows. */
    template <typename Scene>
    auto repaintSubjectOf (Scene& s, int) -> decltype (s.host.getView()) { return s.host.getView(); }

    template <typename Scene>
    juce::Component& repaintSubjectOf (Scene& s, long) { return s.component(); }
}

/** A scene in a window stand-in, driven by steps, and checked against a reference that keeps
    nothing: a second scene built afresh, put through the same steps and painted whole once. A kept
    picture or layout that missed an invalidation, a paint that reads live state instead of the
    copies its component took, or a paint that writes state, then shows as pixels that differ,
    wherever it is.

    Scene is a fixture that owns (or reaches) the component to show, returned by component(). A
    step acts only on the scene it is given and on nothing outside it, so that the same steps give
    a fresh scene the same state (clocks and random generators belong to the scene). Message thread. */
template <typename Scene>
class ReplayedWindow
{
public:
    using Step = std::function<void (Scene&)>;
    using Factory = std::function<std::unique_ptr<Scene>()>;

    /** shown runs on each scene once its component is in the window, before any step (say, to
        stop a timer that showing started). */
    explicit ReplayedWindow (float scaleToUse = 1.0f, Factory factory = [] { return std::make_unique<Scene>(); },
                             Step shown = {})
        : scale (scaleToUse), make (std::move (factory)), whenShown (std::move (shown)),
          live (make()), stand (std::make_unique<WindowStandIn> (live->component(), scale))
    {
        if (whenShown)
            whenShown (*live);

        stand->measureRepaintsAgainst (detail::repaintSubjectOf (*live, 0));
        stand->paintEverything();
    }

    float currentScale() const noexcept { return scale; }

    /** The window moves to a screen of another scale and repaints whole there; fresh scenes are
        painted at that scale from now on. */
    void moveToScreenOfScale (float newScale)
    {
        scale = newScale;
        stand->setScale (newScale);
    }

    Scene& scene() noexcept { return *live; }
    WindowStandIn& window() noexcept { return *stand; }

    /** Acts on the scene, as an input or a timer does between two paints of the window. */
    void step (const Step& action)
    {
        MovesWatch moves (live->component());
        action (*live);
        moves.repaintWhatMoved();
        steps.push_back (action);
    }

    /** The window paints the areas asked for since its last paint. */
    WindowStandIn::Painted paintPending() { return lastPainted = stand->paintPending(); }

    /** What the last paint did. */
    WindowStandIn::Painted lastPaint() const noexcept { return lastPainted; }

    /** The window's picture against a whole paint of a fresh scene that took the same steps. */
    ::testing::AssertionResult showsWhatAFreshSceneShows() const
    {
        const auto fresh = freshScene();
        return samePictures (stand->picture(), fresh.window->renderWhole());
    }

    /** The window's picture against a whole paint of another scene, in a window of its own. */
    ::testing::AssertionResult showsWhatThisSceneShows (Scene& other) const
    {
        WindowStandIn otherWindow (other.component(), scale);

        if (whenShown)
            whenShown (other);

        return samePictures (stand->picture(), otherWindow.renderWhole());
    }

    /** Paints what was asked for, then checks the picture. */
    ::testing::AssertionResult paintAndCheck()
    {
        paintPending();
        return showsWhatAFreshSceneShows();
    }

    /** When a change shows in the scene: at once (a mouse, a setter), or only from the tick after
        it (a record, or a setting that the tick copies). */
    enum class Shown { atOnce, fromTheNextTick };

    /** tick, paint; tick, change, paint; tick, paint: the picture after each of the last two
        paints must equal the fresh scene's. A change made between a tick and the paint it asked
        for is what a window meets when a mouse or a control acts between them; checking before
        the next tick catches a paint that draws what no tick copied yet.

        shows, where given, tells whether the scene shows the change. It must not before the change
        is made, and must from when the change shows on, before each comparison; a change that came
        to nothing, was there already, or that something undid or replaced before the view read it
        then fails the case instead of passing it with nothing changed. It is asked of a fresh scene
        put through the same steps, so that what it reads or lays out is not kept by the scene in
        the window. */
    ::testing::AssertionResult showsChange (const Step& tick, const Step& change, const std::function<bool (Scene&)>& shows = {},
                                            Shown from = Shown::fromTheNextTick)
    {
        step (tick);
        paintPending();
        step (tick);

        // The question is asked of a witness that takes the same steps and is never painted.
        std::optional<FreshScene> witness;

        if (shows != nullptr)
            witness = freshScene();

        const auto check = [&] (const char* when, bool changeShowsByNow)
        {
            if (changeShowsByNow && witness.has_value() && ! shows (*witness->scene))
                return ::testing::AssertionFailure() << "the scene does not show the change" << when;

            if (auto result = paintAndCheck(); ! result)
                return result << when;

            return ::testing::AssertionSuccess();
        };

        const auto stepBoth = [&] (const Step& action)
        {
            step (action);

            if (witness.has_value())
                action (*witness->scene);
        };

        if (witness.has_value() && shows (*witness->scene))
            return ::testing::AssertionFailure() << "the scene shows the change before it is made";

        stepBoth (change);

        if (auto result = check (" (after the change, before the next tick)", from == Shown::atOnce); ! result)
            return result;

        stepBoth (tick);
        return check (" (after the tick that followed the change)", true);
    }

private:
    /** A scene made afresh in a window of its own, shown and put through the steps so far. */
    struct FreshScene
    {
        std::unique_ptr<Scene> scene;
        std::unique_ptr<WindowStandIn> window;
    };

    FreshScene freshScene() const
    {
        FreshScene fresh { make(), {} };
        fresh.window = std::make_unique<WindowStandIn> (fresh.scene->component(), scale);

        if (whenShown)
            whenShown (*fresh.scene);

        for (const auto& action : steps)
            action (*fresh.scene);

        return fresh;
    }

    float scale;
    Factory make;
    Step whenShown;
    std::unique_ptr<Scene> live;
    std::unique_ptr<WindowStandIn> stand;
    std::vector<Step> steps;
    WindowStandIn::Painted lastPainted = WindowStandIn::Painted::nothing;
};

} // namespace editortest
