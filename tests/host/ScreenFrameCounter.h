#pragma once

#include <atomic>
#include <string>
#include <thread>

/** Counts the frames that reach an area of the X server's screen, from a thread and a display
    connection of its own, so that the message thread being measured pays nothing for it. The server
    reports each rectangle drawn on the root window, which covers every window on it; one frame's
    rectangles come within a millisecond or two of each other, and frames at least a few
    milliseconds apart, so reports closer than that count as one frame. libXdamage is loaded at run
    time: only its shared library is installed. Needs a display (scripts/with-display.sh). */
class ScreenFrameCounter
{
public:
    ScreenFrameCounter();
    ~ScreenFrameCounter();

    bool isAvailable() const noexcept { return available; }

    /** Only what is drawn within this area of the screen counts from now on (everything until
        an area is given). */
    void watch (int x, int y, int width, int height) noexcept;

    /** What is drawn wholly inside this area of the screen counts apart from now on, as the
        window's heartbeats (nothing until an area is given): a part that a timer of the window
        redraws all the time, such as a blinking light. A window that keeps beating while nothing
        else is drawn has been running its timers and painting, with nothing else to paint. */
    void watchHeartbeat (int x, int y, int width, int height) noexcept;

    /** Frames counted since the counter started. */
    long frames() const noexcept { return counted.load(); }

    /** Heartbeats since the counter started. */
    long heartbeats() const noexcept { return beats.load(); }

    /** Heartbeats since the last frame (since the counter started, when it counted none). */
    long beatsSinceLastFrame() const noexcept;

    /** The counts and the last frame's damaged area (screen pixels), for a failure's message. */
    std::string describe() const;

private:
    void run (void* display, int damageEventBase);
    bool isWatched (int x, int y, int width, int height) const noexcept;
    bool isHeartbeat (int x, int y, int width, int height) const noexcept;

    bool available = false;
    std::atomic<bool> keepRunning { true };
    std::atomic<long> counted { 0 }, beats { 0 }, beatsAtLastFrame { 0 };
    std::atomic<int> left { -(1 << 30) }, top { -(1 << 30) }, right { 1 << 30 }, bottom { 1 << 30 };
    std::atomic<int> beatLeft { 0 }, beatTop { 0 }, beatRight { 0 }, beatBottom { 0 };
    std::atomic<int> lastX { 0 }, lastY { 0 }, lastWidth { 0 }, lastHeight { 0 };
    std::thread thread;
};
