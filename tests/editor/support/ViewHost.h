#pragma once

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

/** An editor that holds one view as the frame does: laid out by the editor's size, either reaching
    the editor's bottom-right corner (where JUCE's resize handle stands, as in the compact layout) or
    stopping short of it. A hidden view leaves the editor's own empty background, as a hidden tab
    leaves the frame's. Message thread. */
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

    /** The view's size; the editor is as large, or larger by the gap when the view stops short of
        its corner. */
    void setViewSize (int width, int height)
    {
        const auto gap = reachesCorner ? 0 : cornerGap;
        setSize (width + gap, height + gap);
    }

    /** Moves the view's corner onto the editor's corner, or away from it, keeping the editor's size:
        the view grows or shrinks by the gap, as a view does when the frame's layout changes. */
    void setReachesCorner (bool shouldReach)
    {
        if (shouldReach == reachesCorner)
            return;

        reachesCorner = shouldReach;
        resized();
    }

    juce::Component& getView() noexcept { return view; }

    void resized() override
    {
        const auto gap = reachesCorner ? 0 : cornerGap;
        view.setBounds (getLocalBounds().withTrimmedRight (gap).withTrimmedBottom (gap));
    }

    /** Room for the resize handle and more between the view and the editor's corner. */
    static constexpr int cornerGap = 24;

private:
    juce::Component& view;
    bool reachesCorner = false;
};

/** The lines of a view's table that the editor holding it gives: the view's sizes (the first is
    where sequences start), its corner under the resize handle or not, and the tab hidden or shown.
    Scene holds its ViewHost as host. */
template <typename Scene>
std::vector<InputLine<Scene>> viewHostInputs (std::vector<juce::Point<int>> sizes, std::size_t sizeWeight = 1)
{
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
        { "hidden and shown", 1, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool visible)
          {
              return named<Scene> (visible ? "shown" : "hidden", [visible] (Scene& s) { s.host.getView().setVisible (visible); });
          }) },
    };
}

} // namespace editortest
