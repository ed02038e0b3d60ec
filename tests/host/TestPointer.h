#pragma once

#include <juce_graphics/juce_graphics.h>

/** The X server's pointer, moved and clicked through its test extension, so that a window gets the
    input as a user's. libXtst is loaded at run time: only its shared library is installed.
    Message thread; needs a display (scripts/with-display.sh). */
class TestPointer
{
public:
    TestPointer();
    ~TestPointer();

    bool isAvailable() const noexcept;

    void moveTo (juce::Point<int> screenPosition);

    /** Presses and releases the left button there, then waits, running the message loop, until the
        click has reached the window under the pointer or the time-out has passed; returns whether
        it has. A window manager may hold every click on a window it manages until it has acted on
        it (focus, raise) and lets it through, which on a busy machine can take a while. */
    bool click (juce::Point<int> screenPosition, int timeoutMs = 20000);

    /** The colour the X server shows at a point of the screen, as 0xRRGGBB. */
    juce::uint32 pixelAt (juce::Point<int> screenPosition) const;

private:
    bool isHeldByAnyone() const;

    void* display = nullptr;
    void* library = nullptr;
    int (*motion) (void*, int, int, int, unsigned long) = nullptr;
    int (*button) (void*, unsigned int, int, unsigned long) = nullptr;

    JUCE_DECLARE_NON_COPYABLE (TestPointer)
};
