#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace editortest
{

/** What a window does with a component's repaints: it collects the areas the component (or any
    child) asks for and later paints only those, over the picture it already shows. The component
    sits at the origin of a parent that records the requests instead of passing them to a peer, so
    no display is needed. Compare the picture with a whole paint of the same state to find pixels
    that a missed repaint left stale. Message thread. */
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
        paintEverything();
    }

    ~WindowStandIn()
    {
        parent.removeChildComponent (&component);
    }

    /** Starts over with a whole paint, as a window does when it is first shown. */
    void paintEverything()
    {
        pending.clear();
        image = renderWhole();
    }

    /** Paints only the areas asked for since the last paint, over the picture, and forgets them. */
    void paintPending()
    {
        const auto size = physicalSize();

        if (image.getWidth() != size.x || image.getHeight() != size.y)
        {
            // A window that changes size paints itself whole.
            paintEverything();
            return;
        }

        if (! pending.isEmpty())
            paintOver (image, pending);

        pending.clear();
    }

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

    /** How many pixels of the picture differ from a whole paint of the current state, and the
        smallest rectangle that holds them (in physical pixels). */
    int stalePixels (juce::Rectangle<int>* where = nullptr) const
    {
        const auto whole = renderWhole();
        int count = 0;
        juce::Rectangle<int> area;

        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
                if (image.getPixelAt (x, y) != whole.getPixelAt (x, y))
                {
                    area = count == 0 ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
                    ++count;
                }

        if (where != nullptr)
            *where = area;

        return count;
    }

    /** tick, change, paint what was asked for, tick, paint what was asked for: the picture must then
        equal a whole paint. A change made between a tick and the paint it asked for is what a
        window meets when a mouse or a control acts between them. */
    ::testing::AssertionResult showsChange (const std::function<void()>& tick, const std::function<void()>& change)
    {
        tick();
        paintPending();
        tick();
        change();
        paintPending();
        tick();
        paintPending();

        juce::Rectangle<int> where;

        if (const auto stale = stalePixels (&where); stale != 0)
            return ::testing::AssertionFailure() << stale << " pixels differ from a whole paint, within "
                                                 << where.toString() << " (physical pixels)";

        return ::testing::AssertionSuccess();
    }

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

    juce::Point<int> physicalSize() const
    {
        return { juce::roundToInt ((float) component.getWidth() * scale), juce::roundToInt ((float) component.getHeight() * scale) };
    }

    /** The area in logical pixels becomes whole physical pixels, and only they are drawn, from
        transparent: a window paints what lies under a component that is not opaque, too. */
    void paintOver (juce::Image& target, const juce::RectangleList<int>& area) const
    {
        juce::RectangleList<int> physical;

        for (const auto& r : area)
            physical.add ((r.toFloat() * scale).getSmallestIntegerContainer());

        for (const auto& r : physical)
            target.clear (r);

        juce::Graphics g (target);
        g.reduceClipRegion (physical);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
    }

    juce::Component& component;
    float scale;
    juce::Component parent;
    juce::RectangleList<int> pending;
    juce::Image image;
};

} // namespace editortest
