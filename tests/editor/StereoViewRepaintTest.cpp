/*
 * Checks that the stereo view's partial repaints leave no stale pixel. A property test drives one
 * scene through random sequences of inputs: goniometer blocks, correlation readings, audio through
 * the meter, band widths, DECAY, the mode chips, FIFO resets, window sizes, ticks and paints.
 * SequenceScene owns the three sources, the view and its strip, and routes each send into a
 * source's FIFO while keeping a copy, so later inputs can repeat or alter the last one.
 * stereoInputs names every input it generates so a failing sequence reads as a list of steps. A
 * second test replays fixed short sequences, where an empty step stands for a paint and a check.
 */
#include "editor/StereoControls.h"
#include "editor/StereoView.h"
#include "tests/editor/support/PictureProperty.h"
#include "tests/editor/support/StereoRecords.h"
#include "tests/editor/support/ViewHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
    // Quiet NaN and the infinities below are fed as samples, correlations, widths and peaks to
    // cover input that is not finite.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** The view in an editor of its own, as the frame shows it (opaque, its own timer stopped), with
        the strip that sets its mode and the meter's smoothing: each step of a sequence sends it a
        record, plays audio through the meter, moves a control or the window, or ticks. A tick brings
        nothing of its own: the records come only as steps send them. */
    struct SequenceScene
    {
        using Step = std::function<void (SequenceScene&)>;

        // The view starts with the member list already built, so its timer and size can be set
        // here.
        SequenceScene()
        {
            // With its timer stopped the view takes new FIFO contents only when a step calls
            // tick(), so every sequence decides when that happens.
            view.stopTimer();
            view.setOpaque (true);
            // 620 x 300 is the first of the window sizes listed at the end of stereoInputs, the
            // one whose comment says every row of the panel shows.
            host.setViewSize (620, 300);
        }

        juce::Component& component() { return host; }

        // Calls the callback through the juce::Timer base, so the call compiles however StereoView
        // declares its override.
        void tick() { static_cast<juce::Timer&> (view).timerCallback(); }

        void send (const LissajousBlock& block)
        {
            // The copy is stored before the push, so it holds this block even if the FIFO is full
            // and the push drops it.
            lastBlock = block;
            feed.blockFifo.push (block);
        }

        void send (const CorrelationReading& reading)
        {
            // Kept for the "again" and "rounded to its text" inputs, which build on the reading
            // sent last.
            lastCorrelation = reading;
            meter.readingFifo.push (reading);
        }

        void send (const BandWidthReading& reading)
        {
            // Kept for the inputs that resend the last widths with a new true peak.
            lastBands = reading;
            bands.resultFifo.push (reading);
        }

        // The sources are declared before the view, strip and host, so they are built first and
        // destroyed last; the view and strip hold pointers to them.
        LissajousFeed feed;
        CorrelationMeter meter;
        BandWidthAnalyser bands;
        StereoView view { &feed, &meter, &bands };
        // The strip drives the same view and meter as the inputs do, so chip clicks and DECAY
        // changes go through its own handlers.
        StereoControls controls { &view, &meter };
        // The host wraps the view in its own editor, and setViewSize resizes the view through it.
        editortest::ViewHost host { view };

        // What the steps sent last, by hand (a full FIFO may have dropped it).
        LissajousBlock lastBlock;
        CorrelationReading lastCorrelation;
        BandWidthReading lastBands;
    };

    using Scene = SequenceScene;
    // Fixes the template argument once, so each generator below names its step with a plain call.
    const auto named = editortest::named<Scene>;

    // Maps nextFloat, taken from [0, 1), onto [-1, 1): 0.25 becomes -0.5 and 0.75 becomes 0.5.
    float signedUnit (juce::Random& random) { return random.nextFloat() * 2.0f - 1.0f; }

    // The seed fixes the block, so the same step name always stands for the same samples when a
    // sequence is replayed or shrunk.
    LissajousBlock noiseBlock (int seed, float level)
    {
        juce::Random random (seed);
        // The lambda ignores its argument and draws left, then right, from the one seeded
        // generator for each sample.
        return editortest::makeBlock ([&] (float) { return std::pair { level * signedUnit (random), level * signedUnit (random) }; });
    }

    LissajousBlock pointBlock (float left, float right)
    {
        // Every sample carries the same pair, so the goniometer gets a single repeated dot.
        return editortest::makeBlock ([=] (float) { return std::pair { left, right }; });
    }

    /** Widths from -30 to +30 dB, past the +-24 dB that the bars and rows show. */
    BandWidthReading randomBands (int seed, float truePeakDb)
    {
        juce::Random random (seed);
        BandWidthReading reading;

        // Each width is 30 times a value in [-1, 1), so it lies in [-30, 30) dB.
        for (auto& width : reading.widthDb)
            width = 30.0f * signedUnit (random);

        reading.truePeakDb = truePeakDb;
        return reading;
    }

    // Takes the reading by value, so only the copy gets the new peak and the stored lastBands is
    // left as it was.
    BandWidthReading withPeak (BandWidthReading reading, float truePeakDb)
    {
        reading.truePeakDb = truePeakDb;
        return reading;
    }

    /** Where a dot lands: on the disc and past its edge (samples up to 1.3), in thousandths. */
    rc::Gen<std::pair<int, int>> anyPair()
    {
        // The generated thousandths are divided by 1000 at the call site, so -1250 becomes a
        // sample of -1.25.
        return rc::gen::pair (editortest::uniformIn (-1300, 1301), editortest::uniformIn (-1300, 1301));
    }

    juce::String pairName (float left, float right) { return "(" + juce::String (left) + ", " + juce::String (right) + ")"; }

    // Each entry pairs a description and a number with a generator that yields named steps; the
    // window sizes join at the end.
    std::vector<editortest::InputLine<Scene>> stereoInputs()
    {
        using editortest::always;
        using editortest::from;
        using editortest::uniformIn;

        return editortest::joined<Scene> ({ {
            { "tick: the view takes what came since the last one", 12, always<Scene> ("tick", [] (Scene& s) { s.tick(); }), true },
            editortest::windowPaints<Scene> (8),
            editortest::theLastInputAgain<Scene> (4),

            // The goniometer's blocks.
            { "a block of noise, from quiet to full scale and beyond", 5,
              from<Scene> (rc::gen::pair (uniformIn (1, 1000), rc::gen::element (0.001f, 0.02f, 0.3f, 0.7f, 1.0f, 1.5f, 4.0f)),
                           [] (std::pair<int, float> seedAndLevel)
              {
                  // The bound names go into the lambda through init-captures, since C++17 lambdas
                  // cannot capture structured bindings directly.
                  const auto [seed, level] = seedAndLevel;
                  return named ("block: noise at " + juce::String (level) + " #" + juce::String (seed),
                                [seed = seed, level = level] (Scene& s) { s.send (noiseBlock (seed, level)); });
              }) },
            { "a block of silence", 2, always<Scene> ("block: silence", [] (Scene& s) { s.send (LissajousBlock {}); }) },
            { "a block with NaN and infinite samples", 2, from<Scene> (uniformIn (1, 1000), [] (int seed)
              {
                  return named ("block: noise with NaNs and infinities #" + juce::String (seed), [seed] (Scene& s)
                  {
                      auto block = noiseBlock (seed, 0.5f);
                      const float broken[] { notANumber, infinity, -infinity };

                      // Every fifth sample from seed % 5 is broken: an even index in the left
                      // channel, an odd one in the right, cycling NaN, +inf, -inf by i / 5. With
                      // seed 7 that is left[2] = NaN, right[7] = +inf, left[12] = -inf.
                      for (int i = seed % 5; i < LissajousBlock::length; i += 5)
                          (i % 2 == 0 ? block.left : block.right)[i] = broken[(i / 5) % 3];

                      s.send (block);
                  });
              }) },
            { "a single point anywhere on the disc and beyond its edge", 4, from<Scene> (anyPair(), [] (std::pair<int, int> pair)
              {
                  // Thousandths become samples: 1300 gives 1.3, past the disc's edge at 1.
                  const auto l = (float) pair.first / 1000.0f, r = (float) pair.second / 1000.0f;
                  return named ("block: one point at " + pairName (l, r), [l, r] (Scene& s) { s.send (pointBlock (l, r)); });
              }) },
            { "a single point at full scale, on the disc's edge, or held there from beyond", 2,
              from<Scene> (rc::gen::element (std::pair { 1.0f, 1.0f }, std::pair { -1.0f, -1.0f }, std::pair { 1.0f, -1.0f },
                                             std::pair { -1.0f, 1.0f }, std::pair { 1.0f, 0.0f }, std::pair { 0.0f, -1.0f },
                                             std::pair { 3.0f, -3.0f }, std::pair { infinity, -infinity },
                                             std::pair { infinity, infinity }, std::pair { -infinity, 0.5f }),
                           [] (std::pair<float, float> pair)
              {
                  return named ("block: one point at " + pairName (pair.first, pair.second), [pair] (Scene& s) { s.send (pointBlock (pair.first, pair.second)); });
              }) },
            { "the last block again", 3, always<Scene> ("block: the last one again", [] (Scene& s) { s.send (s.lastBlock); }) },
            { "the last block with one sample changed, in either channel", 2,
              from<Scene> (rc::gen::tuple (rc::gen::arbitrary<bool>(), uniformIn (0, LissajousBlock::length), uniformIn (-1300, 1301)),
                           [] (std::tuple<bool, int, int> change)
              {
                  // The index is drawn in [0, LissajousBlock::length), so every sample of the
                  // block can be changed.
                  const auto [isLeft, i, thousandths] = change;
                  const auto value = (float) thousandths / 1000.0f;
                  return named (juce::String ("block: the last one with ") + (isLeft ? "left" : "right") + " sample " + juce::String (i)
                                    + " at " + juce::String (value),
                                [isLeft = isLeft, i = i, value] (Scene& s)
                  {
                      // The change is made on a copy; the edited block replaces lastBlock only
                      // through send.
                      auto block = s.lastBlock;
                      (isLeft ? block.left : block.right)[i] = value;
                      s.send (block);
                  });
              }) },

            // The correlation: the meter's readings, and audio through the meter.
            { "a new correlation reading", 4, from<Scene> (uniformIn (-1000, 1001), [] (int thousandths)
              {
                  // Thousandths from -1000 to 1000 give readings from -1 to 1 in steps of 0.001.
                  const auto c = (float) thousandths / 1000.0f;
                  return named ("correlation " + juce::String (c), [c] (Scene& s) { s.send (editortest::correlationOf (c)); });
              }) },
            { "the last correlation reading again", 2,
              always<Scene> ("correlation: the last one again", [] (Scene& s) { s.send (s.lastCorrelation); }) },
            { "a correlation whose text stays and whose bar moves", 3, from<Scene> (uniformIn (-4, 5), [] (int thousandths)
              {
                  const auto offset = (float) thousandths / 1000.0f;
                  return named ("correlation: the last one rounded to its text, then " + juce::String (offset), [offset] (Scene& s)
                  {
                      // The value the view shows is rounded to two places, e.g. 0.437 to 0.44, and
                      // a nudge of at most 0.004 is added, e.g. 0.443, so the digits stay while
                      // the bar can move.
                      const auto shown = StereoView::displayedCorrelation (s.lastCorrelation.correlation);
                      s.send (editortest::correlationOf (std::round (shown * 100.0f) / 100.0f + offset));
                  });
              }) },
            { "a correlation held at -1..1 or past it, and NaN", 2,
              from<Scene> (rc::gen::element (1.0f, -1.0f, 1.004f, 1.5f, -3.0f, infinity, -infinity, notANumber), [] (float c)
              {
                  return named ("correlation " + juce::String (c), [c] (Scene& s) { s.send (editortest::correlationOf (c)); });
              }) },
            { "audio through the meter, smoothed as DECAY sets it", 2,
              from<Scene> (rc::gen::pair (uniformIn (1, 1000), rc::gen::element (-1.0f, -0.5f, 0.0f, 0.5f, 0.9f, 1.0f)),
                           [] (std::pair<int, float> seedAndCorrelation)
              {
                  const auto [seed, c] = seedAndCorrelation;
                  return named ("audio of correlation " + juce::String (c) + " through the meter #" + juce::String (seed),
                                [seed = seed, c = c] (Scene& s)
                  {
                      juce::Random random (seed);
                      // One block of CorrelationMeter::blockLength samples per channel, filled
                      // from a generator seeded by the step's seed.
                      float left[CorrelationMeter::blockLength], right[CorrelationMeter::blockLength];

                      for (int i = 0; i < CorrelationMeter::blockLength; ++i)
                      {
                          left[i] = 0.5f * signedUnit (random);
                          // Right is c times left plus sqrt(1 - c²) times independent noise of the
                          // same spread, so both channels have equal variance and their
                          // correlation is about c. For c = 0.5 the noise weight is about 0.866;
                          // for c = ±1 it is 0 and right is exactly ±left.
                          right[i] = c * left[i] + std::sqrt (1.0f - c * c) * 0.5f * signedUnit (random);
                      }

                      // The meter turns this block into a reading smoothed by whatever DECAY last
                      // set, so the view receives it as it would from the audio thread.
                      s.meter.process (left, right, CorrelationMeter::blockLength);
                  });
              }) },
            { "DECAY on the strip", 1, from<Scene> (rc::gen::element (10.0, 30.0, 56.0, 100.0), [] (double decay)
              {
                  return named ("DECAY " + juce::String (decay), [decay] (Scene& s)
                  {
                      // A synchronous notification makes the strip update the meter's smoothing
                      // before the step returns, so later audio in the same sequence already uses
                      // it.
                      s.controls.getDecaySlider().setValue (decay, juce::sendNotificationSync);
                  });
              }) },

            // The bands' readings: new, again, quiet at or below -60 dBTP and back, broken and held.
            { "new band widths with signal", 4,
              from<Scene> (rc::gen::pair (uniformIn (1, 1000), rc::gen::element (-59.9f, -40.0f, -6.0f, 0.0f, 2.0f)),
                           [] (std::pair<int, float> seedAndPeak)
              {
                  // Peaks from -59.9 to +2 dBTP all sit above the -60 dBTP at or below which the
                  // bands count as quiet.
                  const auto [seed, peak] = seedAndPeak;
                  return named ("bands: new widths at " + juce::String (peak) + " dBTP #" + juce::String (seed),
                                [seed = seed, peak = peak] (Scene& s) { s.send (randomBands (seed, peak)); });
              }) },
            { "the last band reading again", 2, always<Scene> ("bands: the last reading again", [] (Scene& s) { s.send (s.lastBands); }) },
            { "bands fall quiet: the last widths at or below -60 dBTP", 3,
              from<Scene> (rc::gen::element (-60.0f, -60.5f, -70.0f, -80.0f, -infinity), [] (float peak)
              {
                  // Only the peak changes, so the view gets the same widths moving from signal
                  // into quiet.
                  return named ("bands: the last widths at " + juce::String (peak) + " dBTP", [peak] (Scene& s) { s.send (withPeak (s.lastBands, peak)); });
              }) },
            { "quiet bands with new widths", 2, from<Scene> (rc::gen::pair (uniformIn (1, 1000), rc::gen::element (-60.0f, -80.0f)),
                                                              [] (std::pair<int, float> seedAndPeak)
              {
                  const auto [seed, peak] = seedAndPeak;
                  return named ("bands: quiet new widths at " + juce::String (peak) + " dBTP #" + juce::String (seed),
                                [seed = seed, peak = peak] (Scene& s) { s.send (randomBands (seed, peak)); });
              }) },
            { "bands come back: the last widths with signal", 3, from<Scene> (rc::gen::element (-59.9f, -20.0f, -6.0f), [] (float peak)
              {
                  return named ("bands: the last widths at " + juce::String (peak) + " dBTP", [peak] (Scene& s) { s.send (withPeak (s.lastBands, peak)); });
              }) },
            { "NaN widths and peaks", 2, from<Scene> (rc::gen::pair (uniformIn (1, 1000), rc::gen::element (notANumber, -6.0f)),
                                                       [] (std::pair<int, float> seedAndPeak)
              {
                  const auto [seed, peak] = seedAndPeak;
                  // The peak is either NaN or -6 dBTP, so broken widths are tried both with a
                  // broken peak and with signal.
                  return named ("bands: NaN widths at " + juce::String (peak) + " dBTP #" + juce::String (seed),
                                [seed = seed, peak = peak] (Scene& s)
                  {
                      auto reading = randomBands (seed, peak);

                      // Every third band from seed % 3 gets a NaN width; seed 4 breaks bands 1, 4,
                      // and so on while below numBands.
                      for (int i = seed % 3; i < BandWidthReading::numBands; i += 3)
                          reading.widthDb[i] = notANumber;

                      s.send (reading);
                  });
              }) },
            { "widths held at +-24 dB and past them", 2, from<Scene> (uniformIn (1, 1000), [] (int seed)
              {
                  return named ("bands: widths at the limits #" + juce::String (seed), [seed] (Scene& s)
                  {
                      juce::Random random (seed);
                      const float limits[] { 24.0f, -24.0f, 30.0f, -30.0f, 80.0f, -80.0f, infinity, -infinity };
                      BandWidthReading reading;

                      // nextInt(8) picks an index from 0 to 7, so each width is one of the eight
                      // limits.
                      for (auto& width : reading.widthDb)
                          width = limits[random.nextInt (8)];

                      // A true peak of -6 dBTP keeps the bands out of the quiet state, so the
                      // limit widths are drawn as bars.
                      reading.truePeakDb = -6.0f;
                      s.send (reading);
                  });
              }) },

            { "the host prepares again: what the FIFOs hold is dropped", 1, always<Scene> ("the host prepares again", [] (Scene& s)
              {
                  // Reset drops what each FIFO holds; the scene's last* copies stay, so an "again"
                  // step afterwards resends them.
                  s.feed.reset();
                  s.meter.reset();
                  s.bands.reset();
              }) },

            // The mode, the window.
            { "the mode, as the strip's chips set it", 2, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool midSide)
              {
                  // Calls the chip's onClick directly, the same handler a click would reach.
                  return named (midSide ? "chip MID / SIDE" : "chip LISSAJOUS", [midSide] (Scene& s)
                  {
                      (midSide ? s.controls.getMidSideChip() : s.controls.getLissajousChip()).onClick();
                  });
              }) },
            { "the mode, written with no repaint", 2, from<Scene> (rc::gen::arbitrary<bool>(), [] (bool midSide)
              {
                  return named (midSide ? "mode mid/side, no repaint" : "mode goniometer, no repaint", [midSide] (Scene& s)
                  {
                      // Writes the field directly, bypassing the chip handlers, so nothing in this
                      // step asks the view to repaint.
                      s.view.mode = midSide ? StereoView::midSideMode : StereoView::lissajousMode;
                  });
              }) },
        },
        // 620 x 300 has every row of the panel; at 290 the footnote goes, at 265 the band rows, at
        // 160 and below the scale and then the meter; the narrowest lose the disc's labels, and
        // below 186 px the mid/side slots have no width, so the bars run under the panel.
        editortest::viewHostInputs<Scene> ({ { 620, 300 }, { 1080, 436 }, { 620, 290 }, { 620, 265 }, { 480, 160 },
                                             { 1052, 200 }, { 300, 120 }, { 160, 60 }, { 140, 300 }, { 40, 30 } }) });
    }
}

// Any sequence of the view's inputs, ticks and paints leaves the window's picture, repainted only
// where the view asked, equal to a fresh view's whole paint after the same inputs.
TEST (StereoViewRepaint, AnyOrderOfInputsLeavesNoStalePixel)
{
    editortest::checkEveryOrderOfInputs (stereoInputs(), { 2000, 40, { 0.20, 300, 20 } });
}

//==============================================================================
namespace
{
    // A plain function converts to Scene::Step, so it can sit in a sequence's list of steps.
    void tick (Scene& s) { s.tick(); }

    Scene::Step sizeOf (int width, int height)
    {
        // The size is captured by value, so the returned step resizes the host every time it is
        // replayed.
        return [=] (Scene& s) { s.host.setViewSize (width, height); };
    }

    // Sets the mode the same way as the "written with no repaint" input.
    void midSide (Scene& s) { s.view.mode = StereoView::midSideMode; }

    Scene::Step bandsAt (float widthDb)
    {
        // Seven widths alternating +w and -w with a -6 dBTP peak, e.g. bandsAt (24) gives 24, -24,
        // 24, ... at the edge of what the bars show.
        return [=] (Scene& s) { s.send (editortest::bandsOf ({ widthDb, -widthDb, widthDb, -widthDb, widthDb, -widthDb, widthDb }, -6.0f)); };
    }

    /** Sequences that the test above found, shortened: the steps, and an empty step where the
        window paints and is checked. */
    struct FoundSequence
    {
        const char* name;
        // The display scale the replayed window paints at; 1.5 is used by each sequence below.
        float scale;
        std::vector<Scene::Step> steps;
    };
}

TEST (StereoViewRepaint, SequencesOnceFoundLeaveNoStalePixel)
{
    // A default-built std::function is empty and tests false, which is how the loop below tells a
    // paint from a step.
    const Scene::Step paint;

    const FoundSequence sequences[] {
        // The plot side's repaint ended on the panel's edge line, which falls mid-pixel at this
        // width and scale.
        { "the first block, at a width that puts the panel's edge mid-pixel", 1.5f,
          { [] (Scene& s) { s.send (noiseBlock (1, 0.3f)); }, tick, paint } },
        // The bars' repaint cut through the legend's labels.
        { "mid/side bars that reach the legend", 1.5f,
          { sizeOf (428, 160), midSide, bandsAt (0.0f), tick, paint, bandsAt (24.0f), tick, paint } },
        { "mid/side bars that reach the legend, in slots with no width", 1.5f,
          { midSide, bandsAt (0.0f), tick, sizeOf (160, 60), paint, [] (Scene& s) { s.send (randomBands (1, 0.0f)); }, tick, paint } },
        // The bars of a view too narrow for its slots run under the panel.
        { "mid/side bars under the panel", 1.5f,
          { sizeOf (140, 300), midSide, bandsAt (0.0f), tick, paint, bandsAt (24.0f), tick, paint } },
    };

    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE (sequence.name);
        // Each sequence starts from a window of its own, so no state carries over from the one
        // before.
        editortest::ReplayedWindow<Scene> window (sequence.scale);

        for (size_t i = 0; i < sequence.steps.size(); ++i)
        {
            // An empty step paints the window and checks it; the message counts steps from 1.
            if (sequence.steps[i])
                window.step (sequence.steps[i]);
            else
                EXPECT_TRUE (window.paintAndCheck()) << "the paint at step " << (i + 1);
        }
    }
}
