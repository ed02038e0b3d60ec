/*
 * Counts frames drawn on screen from the X damage extension's reports for the root window, on a
 * background thread with a display connection of its own. The constructor loads libXdamage through
 * a process-wide holder, opens a connection and checks the extension, and only then starts run,
 * which owns that connection and closes it. run sorts each report into a heartbeat (wholly inside
 * the heartbeat area) or a frame (overlapping the watched area), and treats reports that follow
 * each other within 4 ms as one. Counts and the last frame's rectangle reach the test thread
 * through atomics.
 */
#include "tests/host/ScreenFrameCounter.h"

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <poll.h>

#include <chrono>

namespace
{
    // From the damage extension's public interface: a report for every rectangle drawn, its
    // event's number past the extension's base, and the event as Xlib hands it over.
    constexpr int reportRawRectangles = 0;
    constexpr int damageNotify = 0;

    struct DamageNotifyEvent
    {
        int type;
        unsigned long serial;
        Bool sendEvent;
        Display* display;
        Drawable drawable;
        XID damage;
        int level;
        Bool more;
        Time timestamp;
        XRectangle area;
        XRectangle geometry;
    };

    // Reports closer than this belong to one frame; the editor's timers run every 16 ms or more.
    constexpr auto sameFrame = std::chrono::milliseconds (4);

    struct DamageLibrary
    {
        DamageLibrary()
        {
            // When the library is missing, query and create stay null and isLoaded reports false,
            // so the counter never becomes available.
            if ((handle = dlopen ("libXdamage.so.1", RTLD_NOW)) == nullptr)
                return;

            query = reinterpret_cast<decltype (query)> (dlsym (handle, "XDamageQueryExtension"));
            create = reinterpret_cast<decltype (create)> (dlsym (handle, "XDamageCreate"));
        }

        bool isLoaded() const noexcept { return query != nullptr && create != nullptr; }

        void* handle = nullptr;
        int (*query) (Display*, int*, int*) = nullptr;
        XID (*create) (Display*, Drawable, int) = nullptr;
    };

    DamageLibrary& damageLibrary()
    {
        static DamageLibrary library;  // stays loaded for good, as Xlib does
        return library;
    }
}

ScreenFrameCounter::ScreenFrameCounter()
{
    auto& damage = damageLibrary();
    auto* display = damage.isLoaded() ? XOpenDisplay (nullptr) : nullptr;

    if (display == nullptr)
        return;

    int eventBase = 0, errorBase = 0;

    if (damage.query (display, &eventBase, &errorBase) == 0)
    {
        XCloseDisplay (display);
        return;
    }

    available = true;
    thread = std::thread ([this, display, eventBase] { run (display, eventBase); });
}

void ScreenFrameCounter::watch (int x, int y, int width, int height) noexcept
{
    left = x;
    top = y;
    right = x + width;
    bottom = y + height;
}

void ScreenFrameCounter::watchHeartbeat (int x, int y, int width, int height) noexcept
{
    beatLeft = x;
    beatTop = y;
    beatRight = x + width;
    beatBottom = y + height;
}

bool ScreenFrameCounter::isWatched (int x, int y, int width, int height) const noexcept
{
    // This checks for overlap, not containment: watch (100, 100, 200, 50) gives bounds 100..300 by
    // 100..150, so a 20 x 20 rectangle at (290, 140) counts. Until watch is called the bounds
    // reach ±2^30, so every rectangle counts.
    return x < right && y < bottom && x + width > left && y + height > top;
}

bool ScreenFrameCounter::isHeartbeat (int x, int y, int width, int height) const noexcept
{
    // The rectangle must lie wholly inside. Until watchHeartbeat is called every bound is zero, so
    // only a zero-sized rectangle at the origin could match.
    return x >= beatLeft && y >= beatTop && x + width <= beatRight && y + height <= beatBottom;
}

long ScreenFrameCounter::beatsSinceLastFrame() const noexcept
{
    // In this order: a frame counted in between makes the difference smaller, never larger.
    const auto beatsNow = beats.load();
    return beatsNow - beatsAtLastFrame.load();
}

std::string ScreenFrameCounter::describe() const
{
    return std::to_string (frames()) + " frames, " + std::to_string (heartbeats()) + " heartbeats, "
         + std::to_string (beatsSinceLastFrame()) + " of them since the last frame, which damaged "
         + std::to_string (lastWidth.load()) + " x " + std::to_string (lastHeight.load()) + " at "
         + std::to_string (lastX.load()) + ", " + std::to_string (lastY.load());
}

ScreenFrameCounter::~ScreenFrameCounter()
{
    // run checks this flag each time poll times out, at least every 50 ms. When no thread was
    // started, nothing is joinable.
    keepRunning = false;

    if (thread.joinable())
        thread.join();
}

void ScreenFrameCounter::run (void* displayToUse, int damageEventBase)
{
    auto* display = static_cast<Display*> (displayToUse);
    auto& damage = damageLibrary();
    // Asks for one report per drawn rectangle on the root window. XSync makes the server take the
    // request before the loop starts waiting.
    damage.create (display, DefaultRootWindow (display), reportRawRectangles);
    XSync (display, False);

    auto lastReport = std::chrono::steady_clock::time_point();
    auto lastBeat = lastReport;

    while (keepRunning)
    {
        // Asleep until the server writes, waking now and then to see whether to stop.
        pollfd connection { ConnectionNumber (display), POLLIN, 0 };

        // Xlib may already hold events read off the socket, which poll would not see, so the queue
        // is checked first.
        if (XPending (display) == 0 && poll (&connection, 1, 50) <= 0)
            continue;

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type != damageEventBase + damageNotify)
                continue;

            const auto& area = reinterpret_cast<const DamageNotifyEvent&> (event).area;

            const auto now = std::chrono::steady_clock::now();

            // Heartbeats are sorted out first, so a heartbeat rectangle that also overlaps the
            // watched area never counts as a frame.
            if (isHeartbeat (area.x, area.y, area.width, area.height))
            {
                if (now - lastBeat > sameFrame)
                    ++beats;

                lastBeat = now;
                continue;
            }

            if (! isWatched (area.x, area.y, area.width, area.height))
                continue;

            // lastReport moves on every watched report, so reports at 0, 2 and 5 ms make one frame
            // (each gap is under 4 ms) and a report at 20 ms makes a second. The clock-epoch start
            // makes the first report count.
            if (now - lastReport > sameFrame)
                ++counted;

            lastReport = now;
            // This is updated on every watched report, not only those that start a frame, so
            // beatsSinceLastFrame counts from the latest drawing.
            beatsAtLastFrame = beats.load();
            lastX = area.x;
            lastY = area.y;
            lastWidth = area.width;
            lastHeight = area.height;
        }
    }

    XCloseDisplay (display);
}
