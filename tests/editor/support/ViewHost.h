#pragma once

#include "editor/ScopeAppChrome.h"
#include "tests/editor/support/PictureProperty.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace editortest
{

/** An editor needs a processor that outlives it; nothing runs this one. */
struct HeldProcessor
{
    juce::AudioProcessorGraph heldProcessor;
};

/** An editor that holds one view as the frame does: below the header and the tab bar (the
    chrome's content area, never at the editor's origin), either reaching the editor's bottom-right
    corner (where JUCE's resize handle stands, as in the compact layout) or stopping short of it.
    The view can move without a change of size, or move and change size at once, as a change of
    the frame's layout does. A hidden view leaves the editor's own empty background, as a hidden
    tab leaves the frame's. Message thread. */
class ViewHost : private HeldProcessor,
                 public juce::AudioProcessorEditor
{
public:
    explicit ViewHost (juce::Component& viewToHold)
        : AudioProcessorEditor (heldProcessor), view (viewToHold)
    {
        addAndMakeVisible (view);
    }

    ~ViewHost() override { removeChildComponent (&view); }

    /** Where the frame puts a view: below the header and the tab bar, below the tab bar alone (the
        compact layout), and a margin in from the side. */
    static constexpr juce::Point<int> contentPlace { 0, ScopeAppChrome::headerHeight + ScopeAppChrome::tabBarHeight };
    static constexpr juce::Point<int> compactPlace { 0, ScopeAppChrome::tabBarHeight };
    static constexpr juce::Point<int> marginPlace { ScopeAppChrome::margin, ScopeAppChrome::headerHeight + ScopeAppChrome::tabBarHeight };

    /** The view's size, at the content area's place; the editor is as large as the frame around
        it, and larger by the gap when the view stops short of its corner. A view moved a margin in
        then reaches past the editor's edge, which cuts it off. */
    void setViewSize (int width, int height)
    {
        place = contentPlace;
        setSize (place.x + width + gapNow(), place.y + height + gapNow());
        view.setBounds (place.x, place.y, width, height);
    }

    /** Moves the view's corner onto the editor's corner, or away from it, keeping the editor's size
        and the view's place: the view grows or shrinks, as a view does when the frame's layout changes. */
    void setReachesCorner (bool shouldReach)
    {
        if (shouldReach == reachesCorner)
            return;

        reachesCorner = shouldReach;
        view.setBounds (juce::Rectangle<int>::leftTopRightBottom (place.x, place.y, getWidth() - gapNow(), getHeight() - gapNow()));
    }

    /** Moves the view to a place, its size kept. */
    void moveViewTo (juce::Point<int> newPlace)
    {
        place = newPlace;
        view.setTopLeftPosition (place);
    }

    /** Moves the view to a place and gives it a size, in one change of its bounds. */
    void setViewBounds (juce::Point<int> newPlace, int width, int height)
    {
        place = newPlace;
        view.setBounds (place.x, place.y, width, height);
    }

    /** The place at which a view of this size reaches the editor's corner, under the resize handle. */
    juce::Point<int> cornerPlaceFor (juce::Point<int> size) const
    {
        return { getWidth() - size.x, getHeight() - size.y };
    }

    juce::Component& getView() noexcept { return view; }

    /** Room for the resize handle and more between the view and the editor's corner. */
    static constexpr int cornerGap = 24;

private:
    int gapNow() const noexcept { return reachesCorner ? 0 : cornerGap; }

    juce::Component& view;
    juce::Point<int> place = contentPlace;
    bool reachesCorner = false;
};

/** A place for the view, found on the editor as it stands when the step runs. */
struct ViewPlace
{
    const char* name;
    juce::Point<int> (*at) (const ViewHost&, juce::Point<int> size);
};

inline const ViewPlace viewPlaces[] {
    { "the content area", [] (const ViewHost&, juce::Point<int>) { return ViewHost::contentPlace; } },
    { "the compact layout's content area", [] (const ViewHost&, juce::Point<int>) { return ViewHost::compactPlace; } },
    { "a margin in", [] (const ViewHost&, juce::Point<int>) { return ViewHost::marginPlace; } },
    { "the editor's corner, under the resize handle", [] (const ViewHost& host, juce::Point<int> size) { return host.cornerPlaceFor (size); } },
};

/** The lines of a view's table that the editor holding it gives: the view's sizes (the first is
    where sequences start), its corner under the resize handle or not, the view moved (its size
    kept, or changed with it) and the tab hidden or shown. Scene holds its ViewHost as host. */
template <typename Scene>
std::vector<InputLine<Scene>> viewHostInputs (std::vector<juce::Point<int>> sizes, std::size_t sizeWeight = 1)
{
    const auto anyPlace = uniformIn (0, (int) std::size (viewPlaces));

    return {
        { "the view's size", sizeWeight, from<Scene> (rc::gen::elementOf (sizes), [] (juce::Point<int> size)
          {
              return named<Scene> ("size " + juce::String (size.x) + " x " + juce::String (size.y), [size] (Scene& s) { s.host.setViewSize (size.x, size.y); });
          }) },
        { "the view's corner under the resize handle", 1, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool reaches)
          {
              return named<Scene> (reaches ? "into the editor's corner" : "away from the editor's corner",
                                   [reaches] (Scene& s) { s.host.setReachesCorner (reaches); });
          }) },
        { "the view moves, its size kept", 1, from<Scene> (anyPlace, [] (int place)
          {
              return named<Scene> (juce::String ("the view moves to ") + viewPlaces[place].name, [place] (Scene& s)
              {
                  const auto size = juce::Point<int> (s.host.getView().getWidth(), s.host.getView().getHeight());
                  s.host.moveViewTo (viewPlaces[place].at (s.host, size));
              });
          }) },
        { "the view moves and changes size at once", 1, from<Scene> (rc::gen::pair (anyPlace, rc::gen::elementOf (sizes)),
                                                                    [] (std::pair<int, juce::Point<int>> placeAndSize)
          {
              const auto [place, size] = placeAndSize;
              return named<Scene> (juce::String ("the view moves to ") + viewPlaces[place].name + " as " + juce::String (size.x) + " x "
                                       + juce::String (size.y),
                                   [place = place, size = size] (Scene& s)
                                   {
                                       s.host.setViewBounds (viewPlaces[place].at (s.host, size), size.x, size.y);
                                   });
          }) },
        { "hidden and shown", 1, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool visible)
          {
              return named<Scene> (visible ? "shown" : "hidden", [visible] (Scene& s) { s.host.getView().setVisible (visible); });
          }) },
    };
}

} // namespace editortest
