#include "tests/host/TestPointer.h"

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

void TestPointer::click (juce::Point<int> screenPosition)
{
    moveTo (screenPosition);
    button (display, 1, True, 0);
    button (display, 1, False, 0);
    XSync (asDisplay (display), False);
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
