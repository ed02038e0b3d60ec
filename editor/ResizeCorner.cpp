#include "editor/ResizeCorner.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::Rectangle<int> ResizeCorner::coveredArea (const juce::Component& component)
{
    // Whether the editor is resizable yet does not matter: a size may arrive before the handle does.
    const auto* editor = component.findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (editor == nullptr)
        return {};

    const auto handle = editor->getLocalBounds().removeFromBottom (size).removeFromRight (size);
    return component.getLocalArea (editor, handle).getIntersection (component.getLocalBounds());
}
