#pragma once

#include <functional>

/** A tab's control strip that wraps its controls into rows when the window is too narrow for its
    one-row layout. The chrome asks the selected strip how high it needs to be. Message thread. */
class ControlStrip
{
public:
    virtual ~ControlStrip() = default;

    /** The height the strip takes at this width: the chrome's 52 px whenever that holds everything,
        never more than maxHeight (what the view above can spare). Given less than it needs, the
        strip shows fewer rows and leaves out, whole, what does not fit. */
    virtual int getHeightForWidth (int width, int maxHeight) const = 0;

    /** Set by the chrome: called when the strip's height for the same width changed. */
    std::function<void()> onHeightChanged;
};
