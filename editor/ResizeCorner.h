#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The square handle that JUCE puts over a resizable editor's bottom-right corner. A view that
    reaches that corner (the compact layout has no strip or status bar below it) keeps its texts out
    of the handle's square. Message thread. */
namespace ResizeCorner
{
    /** The side of the handle's square, as juce::AudioProcessorEditor places it. */
    constexpr int size = 18;

    /** The part of the component that the handle of the editor holding it covers, in the
        component's own coordinates; empty outside an editor or away from its corner. */
    juce::Rectangle<int> coveredArea (const juce::Component&);
}
