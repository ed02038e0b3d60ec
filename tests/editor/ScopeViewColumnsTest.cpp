#include "editor/Palette.h"
#include "editor/ScopeView.h"
#include "tests/editor/PixelTesting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PixelTesting;

namespace
{
    constexpr double testRate = 48000.0;

    ScopeFrame noiseFrame (float peak, int seed)
    {
        juce::Random random (seed);
        ScopeFrame frame;

        for (auto& sample : frame.left)
            sample = peak * (random.nextFloat() * 2.0f - 1.0f);

        return frame;
    }

    /** A 1.2 kHz tone with its fifth harmonic: about 40 samples a period, with a wiggle in it. */
    ScopeFrame harmonicFrame()
    {
        ScopeFrame frame;

        for (int i = 0; i < ScopeFrame::length; ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * 1200.0 * i / testRate;
            frame.left[i] = (float) (0.6 * std::sin (phase) + 0.2 * std::sin (5.0 * phase));
        }

        return frame;
    }

    constexpr float traceThickness = 1.5f, glowThickness = 4.0f;

    /** The trace with its glow as the view's columns fill it, or stroked through the samples. */
    juce::Image drawTrace (const ScopeFrame& frame, int width, bool filledByColumns)
    {
        const juce::Rectangle<float> plot { 0.0f, 10.0f, (float) width, 200.0f };
        const auto colour = Palette::accent;

        return render (width, 220, [&] (juce::Graphics& g)
        {
            g.fillAll (Palette::contentBackground);

            if (filledByColumns)
            {
                const auto trace = ScopeView::traceSpans (frame.left, 0, ScopeFrame::length, plot, 1.0f, traceThickness);
                const auto glow = ScopeView::traceSpans (frame.left, 0, ScopeFrame::length, plot, 1.0f, glowThickness);
                ScopeView::fillTraceColumns (g, plot, 1.0f, trace, colour, glow, colour.withAlpha (0.25f));
                return;
            }

            const auto path = ScopeView::buildTracePath (frame.left, 0, ScopeFrame::length, plot);
            const auto stroke = [] (float thickness)
            {
                return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
            };

            g.setColour (colour.withAlpha (0.25f));
            g.strokePath (path, stroke (glowThickness));
            g.setColour (colour);
            g.strokePath (path, stroke (traceThickness));
        });
    }
}

// Column by column, noise and a dense tone read as the stroke of the same samples does: for a
// person to compare, the filled trace above the stroked one at three widths, and their upper
// edges magnified. (The view fills all but the tone at 2560 px by columns.)
TEST (ScopeView, ColumnFilledTracesLookLikeTheStroke)
{
    struct Signal { const char* name; ScopeFrame frame; };
    const Signal signals[] { { "noise", noiseFrame (0.5f, 5) }, { "harmonic", harmonicFrame() } };

    for (const auto& signal : signals)
        for (const auto width : { 480, 1080, 2560 })
        {
            const auto filled = drawTrace (signal.frame, width, true);
            const auto stroked = drawTrace (signal.frame, width, false);
            const auto both = render (width, 440, [&] (juce::Graphics& g)
            {
                g.drawImageAt (filled, 0, 0);
                g.drawImageAt (stroked, 0, 220);
            });

            const auto name = "scope-columns-" + juce::String (signal.name) + "-" + juce::String (width);
            writePng (both, outputFile (name + ".png"));

            // Pixels made big enough to see each one: 120 x 60 of the upper edge, filled and stroked.
            constexpr int zoom = 5;
            const juce::Rectangle<int> detail { 0, 20, 120, 60 };
            writePng (render (detail.getWidth() * zoom * 2 + zoom, detail.getHeight() * zoom, [&] (juce::Graphics& g)
            {
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.drawImage (filled.getClippedImage (detail), 0, 0, detail.getWidth() * zoom, detail.getHeight() * zoom,
                             0, 0, detail.getWidth(), detail.getHeight());
                g.drawImage (stroked.getClippedImage (detail), (detail.getWidth() + 1) * zoom, 0, detail.getWidth() * zoom,
                             detail.getHeight() * zoom, 0, 0, detail.getWidth(), detail.getHeight());
            }), outputFile (name + "-zoom.png"));
        }
}

// Each column's ends are covered in part, in physical pixels: a flat end by the fraction the span
// reaches into its row, an end beside a column that climbs further over a few rows (as a stroke's
// slanted edge crosses the column), the tip of a spike over a couple; the ink a span holds stays.
TEST (ScopeView, FilledColumnEndsFadeLikeAStrokesEdge)
{
    // Fades are centred on the end: the slope's 4 rows run from 8.25 to 12.25, the spike's 2 rows
    // from 9.25 to 11.25.
    struct Case { const char* name; float tops[3]; float bottom; int minPartialRows, maxPartialRows; };
    const Case cases[] {
        { "flat", { 10.25f, 10.25f, 10.25f }, 20.5f, 1, 1 },
        { "slope", { 0.0f, 10.25f, 20.0f }, 20.5f, 3, 5 },
        { "spike", { 20.0f, 10.25f, 20.0f }, 20.5f, 2, 3 },
    };

    for (const auto scale : { 1.0f, 1.5f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at scale " + juce::String (scale));
            const auto columnWidth = 1.0f / scale;
            ScopeView::ColumnSpans spans (3);

            for (size_t i = 0; i < 3; ++i)
                spans[i] = { c.tops[i] * columnWidth, c.bottom * columnWidth };  // given in physical rows

            const auto image = render (3, 30, [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale (scale));
                ScopeView::fillTraceColumns (g, { 0.0f, 0.0f, 3.0f * columnWidth, 30.0f * columnWidth }, columnWidth,
                                             spans, juce::Colours::white, {}, std::nullopt);
            });

            float ink = 0.0f;
            int partialTop = 0, firstSolid = -1;
            juce::uint8 previous = 0;

            for (int y = 0; y < 21; ++y)
            {
                const auto alpha = image.getPixelAt (1, y).getAlpha();
                ink += (float) alpha / 255.0f;

                if (firstSolid < 0)
                {
                    EXPECT_GE (alpha, previous) << "the top end fades in, row " << y;
                    partialTop += alpha > 0 && alpha < 255 ? 1 : 0;
                    firstSolid = alpha == 255 ? y : -1;
                    previous = alpha;
                }
            }

            EXPECT_GE (partialTop, c.minPartialRows);
            EXPECT_LE (partialTop, c.maxPartialRows);
            EXPECT_GT (firstSolid, 10) << "the row the span ends in is never solid";
            // The fade's bands of 1/6, 1/2 and 5/6 meet on whole rows: each of the three meetings
            // moves by at most half a row, so by at most a sixth of a row of ink.
            EXPECT_NEAR (ink, c.bottom - c.tops[1], 0.5f) << "the span's ink";
            EXPECT_NEAR ((float) image.getPixelAt (1, 20).getAlpha(), 0.5f * 255.0f, 1.0f) << "the flat bottom end";
        }
}
