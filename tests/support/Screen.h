#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace testsupport
{

/** Whether JUCE reached a display to open windows on: without one, a window's peer has no native
    window under it and the first thing done with it crashes. Message thread. */
inline bool hasScreen()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

} // namespace testsupport
