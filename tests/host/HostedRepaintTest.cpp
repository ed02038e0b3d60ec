#include "tests/host/AudioFeed.h"
#include "tests/host/ScreenFrameCounter.h"
#include "tests/host/TembraHost.h"
#include "tests/host/TestPointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <random>
#include <tuple>
#include <vector>

namespace
{
    constexpr int blockSize = 512;

    // Points of the 1080 x 605 editor, in editor pixels. The tab bar lies at 46 .. 86; the selected
    // tab shows a 2 px accent line at its bottom. The content lies at 86 .. 522 and the control strip
    // at 522 .. 574, its controls 14 px in from the left (the chrome's margin), their middle row at 548.
    constexpr int editorWidth = 1080, editorHeight = 605;
    constexpr int tabBarMiddle = 66, underlineY = 84;
    constexpr juce::uint32 accent = 0x00d4aa;
    constexpr int stripMiddle = 548;
    const juce::Rectangle<int> content { 0, 86, editorWidth, 436 };
    const juce::Rectangle<int> strip { 0, 522, editorWidth, 52 };

    constexpr const char* clickLost = "the click never reached the window";

    /** The pulse dot at the right end of the tab bar breathes all the time, at any width. */
    juce::Rectangle<int> pulseArea (int width)
    {
        return { width - 60, 46, 60, 40 };
    }

    // A size that moves every band, view, strip and text of the editor, so that each kept picture
    // and laid-out text is made again; far enough from the first that no rounding keeps one.
    constexpr int otherWidth = editorWidth - 48, otherHeight = editorHeight - 36;

    // The pulse dot beats every 50 ms, painted by the same timers and paints as everything else:
    // four beats with nothing else drawn mean that every view has ticked several times (every
    // 16 ms) and the editor's readouts at least once (every 100 ms), and had nothing to paint.
    constexpr long restingBeats = 4;

    /** Points on the strip that do one thing: the chips of one group, positions along one slider's
        track, or a single switch. */
    struct Control
    {
        const char* name;
        std::vector<juce::Point<int>> points;
    };

    // A sanitizer build runs every path of the test in a few rounds, at several times the cost;
    // the rounds that make a missed change all but certain to show are the Release build's.
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    constexpr bool isSanitized = true;
   #else
    constexpr bool isSanitized = false;
   #endif

    /** What a user does on one tab: a click on its label, then rounds of rapid clicks on the strip
        and moves over the view. */
    struct TabPlan
    {
        const char* name;
        int labelX;
        std::vector<Control> controls;
        std::vector<size_t> lastControls;  // one of these ends a round, round after round in turn
        int rounds;
        double sampleRate;
        std::vector<juce::Point<int>> firstClicks = {};  // once, before the rounds
    };

    // From SpectrumControls' one-row layout: groups of 30 px chips 2 px apart.
    const TabPlan spectrumPlan { "Spectrum", 40,
        { { "SLOPE", { { 502, stripMiddle }, { 534, stripMiddle }, { 566, stripMiddle } } },
          { "RANGE", { { 638, stripMiddle }, { 670, stripMiddle }, { 702, stripMiddle } } } },
        { 1, 0 }, 24, 48000.0,
        { { 50, stripMiddle } } };  // RES LOW

    // From ScopeControls' one-row layout: TIME/DIV's slider at 76 .. 216 and TRIGGER's at 284 .. 384,
    // each with its value box at the right; the switches at 390, 442 and 572, 36 px wide. The
    // trigger goes off first: frames then come every 2048 samples whatever the level, whose line
    // may lie outside the traces.
    const TabPlan scopePlan { "Scope", 115,
        { { "TIME/DIV", { { 86, stripMiddle }, { 116, stripMiddle }, { 156, stripMiddle } } },
          { "TRIGGER level", { { 292, stripMiddle }, { 312, stripMiddle }, { 334, stripMiddle } } },
          { "PERSISTENCE", { { 460, stripMiddle } } },
          { "L / R SPLIT", { { 590, stripMiddle } } } },
        { 1, 1, 1, 0 }, 48, 96000.0,
        { { 408, stripMiddle } } };  // the TRIGGER switch

    // From StereoControls' one-row layout: the two 90 px mode chips 4 px apart, then DECAY's slider
    // at 258 .. 388 with its value box at the right.
    const TabPlan stereoPlan { "Stereo", 185,
        { { "LISSAJOUS / MID-SIDE", { { 59, stripMiddle }, { 153, stripMiddle } } },
          { "DECAY", { { 266, stripMiddle }, { 298, stripMiddle }, { 330, stripMiddle } } } },
        { 0 }, 30, 48000.0 };

    //==============================================================================
    /** A picture's pixels as 8-bit channels, read straight from its memory. */
    class Pixels
    {
    public:
        explicit Pixels (const juce::Image& image)
            : picture (image.convertedToFormat (juce::Image::RGB)),
              data (picture, juce::Image::BitmapData::readOnly)
        {
        }

        int getWidth() const noexcept { return data.width; }
        int getHeight() const noexcept { return data.height; }

        std::array<int, 3> at (int x, int y) const noexcept
        {
            const auto& pixel = *reinterpret_cast<const juce::PixelRGB*> (data.getPixelPointer (x, y));
            return { pixel.getRed(), pixel.getGreen(), pixel.getBlue() };
        }

    private:
        juce::Image picture;
        juce::Image::BitmapData data;
    };

    /** JUCE's Linux window paints each batch of areas into an image placed at the batch's top-left
        corner, so the views' float coordinates reach the renderer shifted by a different whole
        number of pixels each time, and rounding moves an anti-aliased edge by up to 13 levels (seen
        on the hover dot's rim). An edge moved by less than a pixel keeps each of its pixels within
        the range of the same pixel's neighbours in the other picture; a stale grid line (16-20
        levels above the background), label, fill or curve does not. The few levels more allow for
        a blend rounded the other way. */
    constexpr int roundingLevels = 4;

    /** Whether a channel of a's pixel lies outside that channel's range over the pixel's 3 x 3
        neighbourhood in b, by more than rounding. */
    bool outsideNeighbours (const Pixels& a, const Pixels& b, int x, int y) noexcept
    {
        const auto value = a.at (x, y);
        std::array<int, 3> low { 255, 255, 255 }, high { 0, 0, 0 };

        for (int ny = std::max (y - 1, 0); ny <= std::min (y + 1, b.getHeight() - 1); ++ny)
            for (int nx = std::max (x - 1, 0); nx <= std::min (x + 1, b.getWidth() - 1); ++nx)
            {
                const auto neighbour = b.at (nx, ny);

                for (size_t c = 0; c < 3; ++c)
                {
                    low[c] = std::min (low[c], neighbour[c]);
                    high[c] = std::max (high[c], neighbour[c]);
                }
            }

        for (size_t c = 0; c < 3; ++c)
            if (value[c] + roundingLevels < low[c] || value[c] > high[c] + roundingLevels)
                return true;

        return false;
    }

    struct Differences
    {
        int count = 0;
        juce::Point<int> first;
        juce::Rectangle<int> area;
        juce::Image marked;
    };

    /** Pixels outside the pulse dot where either picture leaves the other's neighbourhood; they are
        marked in a copy of the first picture. */
    Differences compare (const juce::Image& shown, const juce::Image& reference)
    {
        Differences result;

        if (shown.getBounds() != reference.getBounds())
        {
            result.count = shown.getWidth() * shown.getHeight();
            result.area = shown.getBounds().getUnion (reference.getBounds());
            return result;
        }

        const Pixels a (shown), b (reference);
        const auto pulse = pulseArea (shown.getWidth());
        result.marked = shown.createCopy();

        // A pixel equal in both lies within both neighbourhoods: only the others need a look.
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                if (a.at (x, y) == b.at (x, y) || pulse.contains (x, y)
                    || ! (outsideNeighbours (a, b, x, y) || outsideNeighbours (b, a, x, y)))
                    continue;

                result.marked.setPixelAt (x, y, juce::Colours::magenta);
                const juce::Rectangle<int> pixel { x, y, 1, 1 };

                if (result.count++ == 0)
                {
                    result.first = { x, y };
                    result.area = pixel;
                }
                else
                {
                    result.area = result.area.getUnion (pixel);
                }
            }

        return result;
    }

    juce::String describe (juce::Colour colour)
    {
        return "#" + colour.toDisplayString (false);
    }
}

//==============================================================================
// Rapid clicks on a tab's strip and moves over its view, quicker than the view's frames, while noise
// plays; each round ends with a click. Once the audio stops and the window rests, it must show what
// the editor draws anew from the same state. A change that lands between a view's tick and the
// paint it asked for is missed only now and then, so each tab plays many rounds.
class HostedRepaint : public ::testing::Test
{
protected:
    void openEditor (double sampleRate)
    {
        ASSERT_TRUE (pointer.isAvailable()) << "needs an X display with the XTEST extension";
        ASSERT_TRUE (damage.isAvailable() && viewFrames.isAvailable()) << "needs libXdamage and an X display with the DAMAGE extension";

        instance = host.createInstance (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (sampleRate, blockSize);

        hosted = std::make_unique<HostedEditor> (*instance);
        ASSERT_NE (hosted->editor(), nullptr);
        ASSERT_TRUE (HostedEditor::pumpUntil ([this] { return isShownAt (editorWidth, editorHeight); }))
            << "the window manager did not show the window";
        ASSERT_EQ (hosted->editor()->getWidth(), editorWidth);
        ASSERT_EQ (hosted->editor()->getHeight(), editorHeight);

        ASSERT_TRUE (watchWhereShown()) << "the pulse never beat where the window is shown: " << damage.describe();
        ASSERT_TRUE (settles()) << "the editor did not paint its window: " << damage.describe();
    }

    /** Watches the window where the X server shows it until the pulse beats there: a window just
        shown may still be moved into place, later on a busy machine, and damage watched where it
        first stood would never see it settle. */
    bool watchWhereShown()
    {
        auto beatsAtWatch = damage.heartbeats();
        auto watching = false;

        return HostedEditor::pumpUntil ([&]
        {
            if (const auto shown = hosted->shownArea().getPosition(); ! watching || shown != origin)
            {
                origin = shown;
                watchEditor (editorWidth, editorHeight);
                viewFrames.watch (origin.x + content.getX(), origin.y + content.getY(), content.getWidth(), content.getHeight());
                beatsAtWatch = damage.heartbeats();
                watching = true;
            }

            return damage.heartbeats() - beatsAtWatch >= restingBeats;
        });
    }

    void TearDown() override
    {
        if (pointer.isAvailable() && hosted != nullptr)
            pointer.moveTo (restingPoint());

        hosted.reset();
    }

    /** Whether the X server shows the window at this size, where the window manager placed it. */
    bool isShownAt (int width, int height) const
    {
        const auto area = hosted->shownArea();
        return area.getWidth() == width && area.getHeight() == height;
    }

    void watchEditor (int width, int height)
    {
        damage.watch (origin.x, origin.y, width, height);
        const auto pulse = pulseArea (width) + origin;
        damage.watchHeartbeat (pulse.getX(), pulse.getY(), pulse.getWidth(), pulse.getHeight());
    }

    juce::Point<int> restingPoint() const
    {
        return origin + juce::Point<int> (editorWidth + 20, editorHeight + 20);
    }

    /** Pumps the message loop until something was drawn in the editor since `since` frames and
        then only the pulse dot, `beats` times, all of them after this call: a paint that something
        before the call asked for (a click, an area the window manager uncovered) comes before them. */
    bool settles (long since = -1, long beats = restingBeats)
    {
        const auto beatsBefore = damage.heartbeats();

        return HostedEditor::pumpUntil ([&]
        {
            return damage.frames() > since && damage.beatsSinceLastFrame() >= beats
                && damage.heartbeats() - beatsBefore >= beats;
        });
    }

    /** Pauses as a quick user does between two actions: the input's pace, not a synchronisation. */
    void pause()
    {
        std::uniform_int_distribution<int> ms (5, 120);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms (random);
        HostedEditor::pumpUntil ([end] { return juce::Time::getMillisecondCounter() >= end; });
    }

    void selectTab (const TabPlan& plan)
    {
        const auto since = damage.frames();
        ASSERT_TRUE (pointer.click (origin + juce::Point<int> (plan.labelX, tabBarMiddle))) << clickLost;
        pointer.moveTo (restingPoint());
        ASSERT_TRUE (settles (since)) << damage.describe();
        ASSERT_EQ (pointer.pixelAt (origin + juce::Point<int> (plan.labelX, underlineY)), accent)
            << "the click did not select the " << plan.name << " tab";
    }

    /** Clicks one of the control's points, a different one from its last when it has several, so
        that each click changes a setting; false when the click never reached the window. */
    bool click (const Control& control, std::vector<size_t>& lastPoints, size_t which)
    {
        auto& last = lastPoints[which];

        if (control.points.size() > 1)
        {
            std::uniform_int_distribution<size_t> other (1, control.points.size() - 1);
            last = (last + other (random)) % control.points.size();
        }

        return pointer.click (origin + control.points[last]);
    }

    /** Runs the message loop in short steps until the time (in Time::getMillisecondCounterHiRes)
        or the condition. */
    static void pumpFinely (double until, const std::function<bool()>& condition = [] { return false; })
    {
        while (juce::Time::getMillisecondCounterHiRes() < until && ! condition())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    /** A view's tick takes a new frame and asks for a paint of what the frame changes, which the
        window makes at its next vblank, a few milliseconds later; a setting changed in between
        reaches only what that paint covers, unless the view asks for more. So the click comes when
        the next frame's tick is due: from the view's last few paints on the screen, the time
        between its frames, and the click in the last 12 ms before the next paint is due. */
    bool clickBeforeNextPaint (const Control& control, std::vector<size_t>& lastPoints, size_t which)
    {
        std::vector<double> paints;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 2000.0;

        for (auto seen = viewFrames.frames(); paints.size() < 4 && juce::Time::getMillisecondCounterHiRes() < deadline;
             seen = viewFrames.frames())
        {
            pumpFinely (deadline, [&] { return viewFrames.frames() != seen; });
            paints.push_back (juce::Time::getMillisecondCounterHiRes());
        }

        std::vector<double> intervals;

        for (size_t i = 1; i < paints.size(); ++i)
            intervals.push_back (paints[i] - paints[i - 1]);

        std::sort (intervals.begin(), intervals.end());
        const auto period = intervals.empty() ? 16.0 : intervals[intervals.size() / 2];
        std::uniform_real_distribution<double> early (0.0, std::min (period, 12.0));
        pumpFinely (paints.back() + period - early (random));
        return click (control, lastPoints, which);
    }

    /** The editor drawn anew from the state it shows: at another size every band, view, kept
        picture and laid-out text is made again, and back at this size once more, from the views'
        own copies of what they show. Neither size changes any setting, frame or reading. */
    juce::Image drawnAnew()
    {
        // At the other size, one beat after the resize's paint shows that paint done. The window
        // manager resizes the window in its own time: what the window uncovers then is painted
        // before the beats that follow.
        for (const auto [width, height, beats] : { std::tuple (otherWidth, otherHeight, 1L),
                                                   std::tuple (editorWidth, editorHeight, restingBeats) })
        {
            watchEditor (editorWidth, editorHeight);
            const auto since = damage.frames();
            hosted->resize (width, height);
            watchEditor (width, height);

            if (! HostedEditor::pumpUntil ([&] { return isShownAt (width, height); }) || ! settles (since, beats)
                || hosted->editor()->getWidth() != width || hosted->editor()->getHeight() != height)
            {
                ADD_FAILURE() << "the editor did not paint itself at " << width << " x " << height << ": " << damage.describe();
                return {};
            }
        }

        return hosted->capture();
    }

    void playRounds (const TabPlan& plan)
    {
        openEditor (plan.sampleRate);

        if (HasFatalFailure())
            return;

        selectTab (plan);

        if (HasFatalFailure())
            return;

        for (const auto point : plan.firstClicks)
        {
            ASSERT_TRUE (pointer.click (origin + point)) << clickLost;
            pointer.moveTo (restingPoint());
            ASSERT_TRUE (settles()) << damage.describe();
        }

        std::vector<size_t> lastPoints (plan.controls.size(), 0);
        std::uniform_int_distribution<size_t> action (0, plan.controls.size());  // the last one moves over the view
        std::uniform_int_distribution<int> overX (content.getX() + 40, content.getRight() - 40),
                                           overY (content.getY() + 20, content.getBottom() - 20);
        int caught = 0, stripChanges = 0;
        juce::Image lastStrip;

        const auto rounds = isSanitized ? plan.rounds / 4 : plan.rounds;

        for (int round = 0; round < rounds; ++round)
        {
            SCOPED_TRACE (juce::String (plan.name) + ", round " + juce::String (round));
            AudioFeed audio (*instance, true, plan.sampleRate, blockSize);
            const auto framesBefore = viewFrames.frames();
            ASSERT_TRUE (HostedEditor::pumpUntil ([&] { return viewFrames.frames() >= framesBefore + 2; }))
                << "the view showed no signal";

            for (int i = 0; i < 4; ++i)
            {
                if (const auto which = action (random); which < plan.controls.size())
                    ASSERT_TRUE (click (plan.controls[which], lastPoints, which)) << clickLost;
                else
                    pointer.moveTo (origin + juce::Point<int> (overX (random), overY (random)));

                pause();
            }

            // The last two actions are clicks: a move off the view just before the last would
            // repaint the whole view after it.
            const auto lastOne = plan.lastControls[(size_t) round % plan.lastControls.size()];
            std::uniform_int_distribution<size_t> another (1, plan.controls.size() - 1);
            const auto beforeLast = (lastOne + another (random)) % plan.controls.size();
            ASSERT_TRUE (click (plan.controls[beforeLast], lastPoints, beforeLast)) << clickLost;
            pause();
            ASSERT_TRUE (clickBeforeNextPaint (plan.controls[lastOne], lastPoints, lastOne)) << clickLost;

            // The paint that the last tick asked for comes first: stopping the audio holds up this
            // thread, where the editor paints, until a later tick. Then only the control under the
            // pointer repaints as it leaves.
            const auto framesAtClick = viewFrames.frames();
            HostedEditor::pumpUntil ([&] { return viewFrames.frames() > framesAtClick; }, 1000);
            pointer.moveTo (restingPoint());
            audio.stop();
            ASSERT_TRUE (settles()) << "the window kept changing after the audio stopped: " << damage.describe();
            const auto shown = hosted->capture();
            const auto reference = drawnAnew();
            ASSERT_TRUE (reference.isValid());

            // Each round's last click changes a setting, which its control shows.
            const auto shownStrip = shown.getClippedImage (strip).createCopy();

            if (lastStrip.isValid() && compare (shownStrip, lastStrip).count > 0)
                ++stripChanges;

            lastStrip = shownStrip;
            const auto differences = compare (shown, reference);
            const auto prefix = juce::String ("hosted-repaint-") + juce::String (plan.name).toLowerCase();

            if (differences.count > 0 || round == 0)
            {
                writeTestPng (shown, prefix + "-window.png");
                writeTestPng (reference, prefix + "-drawn-anew.png");

                if (differences.marked.isValid())
                    writeTestPng (differences.marked, prefix + "-differences.png");
            }

            if (differences.count > 0)
                ++caught;

            EXPECT_EQ (differences.count, 0)
                << "pixels where the window differs from the editor drawn anew, within " << differences.area.toString()
                << " (magenta in " << prefix << "-differences.png), after a last click on "
                << plan.controls[lastOne].name << "; at " << differences.first.toString() << " the window shows "
                << describe (shown.getPixelAt (differences.first.x, differences.first.y)) << ", drawn anew "
                << describe (reference.getPixelAt (differences.first.x, differences.first.y));
        }

        EXPECT_GE (stripChanges, rounds / 2) << "the clicks missed the strip's controls";

        if (caught > 0)
            std::cout << plan.name << ": " << caught << " of " << rounds << " rounds left pixels stale" << std::endl;
    }

    TestPointer pointer;
    ScreenFrameCounter damage, viewFrames;
    TembraHost host;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<HostedEditor> hosted;
    juce::Point<int> origin;
    std::minstd_rand random { 17 };
};

TEST_F (HostedRepaint, SpectrumStripLeavesNoStalePixels)
{
    playRounds (spectrumPlan);
}

TEST_F (HostedRepaint, ScopeStripLeavesNoStalePixels)
{
    playRounds (scopePlan);
}

TEST_F (HostedRepaint, StereoStripLeavesNoStalePixels)
{
    playRounds (stereoPlan);
}
