#include "tests/host/TestPointer.h"

#include <juce_events/juce_events.h>

// Xlib after JUCE: its macros clash with JUCE's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef KeyPress

#include <dlfcn.h>

namespace
{
    Display* asDisplay (void* display) { return static_cast<Display*> (display); }
}

TestPointer::TestPointer()
{
    if ((library = dlopen ("libXtst.so.6", RTLD_NOW)) != nullptr)
    {
        motion = reinterpret_cast<decltype (motion)> (dlsym (library, "XTestFakeMotionEvent"));
        button = reinterpret_cast<decltype (button)> (dlsym (library, "XTestFakeButtonEvent"));
    }

    display = XOpenDisplay (nullptr);
}

TestPointer::~TestPointer()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));

    if (library != nullptr)
        dlclose (library);
}

bool TestPointer::isAvailable() const noexcept
{
    return display != nullptr && motion != nullptr && button != nullptr;
}

void TestPointer::moveTo (juce::Point<int> screenPosition)
{
    motion (display, -1, screenPosition.x, screenPosition.y, 0);
    XSync (asDisplay (display), False);
}

bool TestPointer::click (juce::Point<int> screenPosition, int timeoutMs)
{
    moveTo (screenPosition);
    button (display, 1, True, 0);
    button (display, 1, False, 0);
    XSync (asDisplay (display), False);

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (isHeldByAnyone())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

bool TestPointer::isHeldByAnyone() const
{
    // A window manager that acts on clicks grabs the button on the windows it manages: a press
    // there freezes the pointer under its grab until it replays the press to the window; then the
    // window's own grab holds it until the release. Only once both have passed can anyone else
    // grab the pointer.
    auto* d = asDisplay (display);

    if (XGrabPointer (d, DefaultRootWindow (d), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) != GrabSuccess)
        return true;

    XUngrabPointer (d, CurrentTime);
    XSync (d, False);
    return false;
}

juce::uint32 TestPointer::pixelAt (juce::Point<int> screenPosition) const
{
    juce::uint32 rgb = 0;
    auto* d = asDisplay (display);

    if (auto* image = XGetImage (d, DefaultRootWindow (d), screenPosition.x, screenPosition.y, 1, 1, AllPlanes, ZPixmap))
    {
        rgb = (juce::uint32) XGetPixel (image, 0, 0) & 0xffffffu;
        XDestroyImage (image);
    }

    return rgb;
}
