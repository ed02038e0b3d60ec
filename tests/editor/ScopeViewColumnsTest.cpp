#include "editor/Palette.h"
#include "editor/ScopeView.h"
#include "tests/editor/PixelTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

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
    constexpr float glowAlpha = 0.25f;

    juce::Rectangle<float> plotOfWidth (int width) { return { 0.0f, 10.0f, (float) width, 200.0f }; }

    /** The trace, and its glow when given a colour for it, as the view's columns fill it. */
    juce::Image fillByColumns (const ScopeFrame& frame, int width, juce::Colour colour, std::optional<juce::Colour> glow)
    {
        const auto plot = plotOfWidth (width);

        return render (width, 220, [&] (juce::Graphics& g)
        {
            const auto trace = ScopeView::traceSpans (frame.left, 0, ScopeFrame::length, plot, 1.0f, traceThickness);
            const auto glowSpans = ScopeView::traceSpans (frame.left, 0, ScopeFrame::length, plot, 1.0f, glowThickness);
            ScopeView::fillTraceColumns (g, plot, 1.0f, trace, colour, glowSpans, glow);
        });
    }

    /** The reference: the samples joined by straight lines across the plot, full scale at its
        edges, stroked as a path with juce::Graphics and nothing of the view. */
    juce::Image stroke (const ScopeFrame& frame, int width, juce::Colour colour, std::optional<juce::Colour> glow)
    {
        const auto plot = plotOfWidth (width);
        juce::Path path;

        for (int i = 0; i < ScopeFrame::length; ++i)
        {
            const juce::Point<float> p { plot.getX() + plot.getWidth() * (float) i / (float) (ScopeFrame::length - 1),
                                         plot.getCentreY() - 0.5f * plot.getHeight() * frame.left[i] };

            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }

        return render (width, 220, [&] (juce::Graphics& g)
        {
            const auto strokeOf = [] (float thickness)
            {
                return juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
            };

            if (glow.has_value())
            {
                g.setColour (*glow);
                g.strokePath (path, strokeOf (glowThickness));
            }

            g.setColour (colour);
            g.strokePath (path, strokeOf (traceThickness));
        });
    }

    /** A dense trace's single columns do not read on their own: where a stroke's slanted line
        falls across two columns, the filled trace gives one the ink. The eye reads blocks of them:
        in each, how much ink there is, and the rows where it starts and ends, where the ink
        counted from the top (or the bottom) first reaches half a row per column. */
    struct BlockInk
    {
        float ink = 0.0f, top = 0.0f, bottom = 0.0f;
    };

    constexpr int blockColumns = 16;

    std::vector<BlockInk> inkInBlocks (const juce::Image& image)
    {
        std::vector<BlockInk> blocks;
        std::vector<float> rows ((size_t) image.getHeight());

        const auto rowReaching = [&] (float amount, bool fromTop)
        {
            const auto height = (int) rows.size();
            float sum = 0.0f;

            for (int k = 0; k < height; ++k)
            {
                const auto y = fromTop ? k : height - 1 - k;
                const auto ink = rows[(size_t) y];

                if (sum + ink >= amount)
                {
                    const auto part = (amount - sum) / ink;
                    return fromTop ? (float) y + part : (float) y + 1.0f - part;
                }

                sum += ink;
            }

            return fromTop ? (float) height : 0.0f;
        };

        for (int x0 = 0; x0 + blockColumns <= image.getWidth(); x0 += blockColumns)
        {
            BlockInk block;

            for (int y = 0; y < image.getHeight(); ++y)
            {
                rows[(size_t) y] = 0.0f;

                for (int x = x0; x < x0 + blockColumns; ++x)
                    rows[(size_t) y] += image.getPixelAt (x, y).getFloatAlpha();

                block.ink += rows[(size_t) y];
            }

            block.top = rowReaching (0.5f * blockColumns, true);
            block.bottom = rowReaching (0.5f * blockColumns, false);
            blocks.push_back (block);
        }

        return blocks;
    }

    /** The filled trace against the stroke, block by block. */
    struct InkComparison
    {
        float inkRatio = 0.0f;                     // all the filled trace's ink over all the stroke's
        float inkDifference90 = 0.0f;              // a block's ink differs by this share or less in 90 % of blocks
        float topOffset = 0.0f, bottomOffset = 0.0f;  // the mean of the blocks' end rows, filled less stroked
        float endDifference90 = 0.0f;              // either end differs by this many rows or less in 90 % of blocks
    };

    InkComparison compareInk (const juce::Image& filled, const juce::Image& stroked)
    {
        const auto a = inkInBlocks (filled), b = inkInBlocks (stroked);
        std::vector<float> inkDifferences, endDifferences;
        double inkA = 0.0, inkB = 0.0, topOffset = 0.0, bottomOffset = 0.0;

        for (size_t i = 0; i < a.size(); ++i)
        {
            inkA += a[i].ink;
            inkB += b[i].ink;
            topOffset += a[i].top - b[i].top;
            bottomOffset += a[i].bottom - b[i].bottom;
            inkDifferences.push_back (std::abs (a[i].ink - b[i].ink) / b[i].ink);
            endDifferences.push_back (std::max (std::abs (a[i].top - b[i].top), std::abs (a[i].bottom - b[i].bottom)));
        }

        const auto percentile90 = [] (std::vector<float> v)
        {
            std::sort (v.begin(), v.end());
            return v[(v.size() - 1) * 9 / 10];
        };

        const auto n = (double) a.size();
        return { (float) (inkA / inkB), percentile90 (inkDifferences), (float) (topOffset / n), (float) (bottomOffset / n),
                 percentile90 (endDifferences) };
    }
}

// Noise and a dense tone, filled column by column, read as the stroke of the same samples does:
// block by block, about as much ink between about the same rows, with the glow and without.
// (The view fills all but the tone at 2560 px by columns.) Measured: the ink within 2.5 % overall
// and 5.5 % in nine blocks of ten, the ends 1.2 rows apart on average and 2.5 rows in nine blocks
// of ten. Spans not widened by the thickness, fades not centred on the ends, ends a row short or
// steep lines without their reach lose 11 % of the ink or more at some width. (How the ends fade
// is FilledColumnEndsFadeLikeAStrokesEdge's.)
TEST (ScopeView, ColumnFilledTracesLookLikeTheStroke)
{
    struct Signal { const char* name; ScopeFrame frame; };
    const Signal signals[] { { "noise", noiseFrame (0.5f, 5) }, { "harmonic", harmonicFrame() } };
    const auto white = juce::Colours::white;  // alpha alone then counts the ink

    for (const auto& signal : signals)
        for (const auto width : { 480, 1080, 2560 })
            for (const auto withGlow : { false, true })
            {
                SCOPED_TRACE (juce::String (signal.name) + " at " + juce::String (width) + " px" + (withGlow ? " with the glow" : ""));
                const auto glow = withGlow ? std::optional (white.withAlpha (glowAlpha)) : std::nullopt;
                const auto result = compareInk (fillByColumns (signal.frame, width, white, glow), stroke (signal.frame, width, white, glow));

                EXPECT_NEAR (result.inkRatio, 1.0f, 0.04f);
                EXPECT_LT (result.inkDifference90, 0.08f);
                EXPECT_NEAR (result.topOffset, 0.0f, 1.5f);
                EXPECT_NEAR (result.bottomOffset, 0.0f, 1.5f);
                EXPECT_LT (result.endDifference90, 3.0f);
            }

    // For a person to compare: in the view's colours, the filled trace above the stroked one, and
    // their upper edges magnified.
    for (const auto& signal : signals)
        for (const auto width : { 480, 1080, 2560 })
        {
            const auto colour = Palette::accent;
            const auto onBackground = [&] (const juce::Image& trace)
            {
                return render (width, 220, [&] (juce::Graphics& g)
                {
                    g.fillAll (Palette::contentBackground);
                    g.drawImageAt (trace, 0, 0);
                });
            };
            const auto filled = onBackground (fillByColumns (signal.frame, width, colour, colour.withAlpha (glowAlpha)));
            const auto stroked = onBackground (stroke (signal.frame, width, colour, colour.withAlpha (glowAlpha)));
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
