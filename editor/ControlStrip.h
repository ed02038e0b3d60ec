#pragma once

/** A tab's control strip that wraps its controls into rows when the window is too narrow for its
    one-row layout. The chrome asks the selected strip how high it needs to be. Message thread. */
class ControlStrip
{
public:
    virtual ~ControlStrip() = default;

    /** The height the strip needs at this width: the chrome's 52 px whenever that holds everything. */
    virtual int getHeightForWidth (int width) const = 0;
};
