/*
 * Checks that drawing texts through a TextLayoutCache gives exactly the pixels that drawing each
 * PlacedText in place gives. For each window scale it renders a reference image with
 * PlacedText::draw, then renders the same texts twice through one cache, so the second pass
 * repeats with a cache that has already drawn them. Last, it clips to a corner that no text area
 * reaches and expects only the background fill.
 */
#include "editor/Palette.h"
#include "editor/TextLayoutCache.h"
#include "editor/VantorLookAndFeel.h"
#include "tests/editor/PixelTesting.h"

#include <gtest/gtest.h>

using namespace PixelTesting;

namespace
{
    // Walks only a's size, so it relies on both images coming from render at the same size; it
    // stops at the first differing pixel.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}

// A text from the cache lands on the same pixels as the text drawn in place, the first time and
// when it comes back, at fractional positions, cut with an ellipsis, wrapped, squeezed and under a
// scaled window; and a clip that leaves it out leaves it out.
TEST (TextLayoutCache, DrawsTheSamePixelsAsDrawingInPlace)
{
    // Sets maximumLines on a copy; a value above one lets the text wrap.
    const auto wrapped = [] (PlacedText text, int lines) { text.maximumLines = lines; return text; };

    const PlacedText texts[] {
        { "CORRELATION", monoFont (9.5f), Palette::textMuted, { 12.3f, 7.6f, 218.0f, 14.0f }, juce::Justification::left },
        { "-0.25", monoFont (28.0f), Palette::cyan, { 20.0f, 30.0f, 218.0f, 34.0f }, juce::Justification::left },
        { "0.95", monoFont (9.5f), Palette::textMuted, { 184.5f, 70.25f, 34.0f, 16.0f }, juce::Justification::right },
        { "OUT OF PHASE", monoFont (9.0f), Palette::textFaint, { 100.7f, 90.0f, 40.0f, 12.0f }, juce::Justification::centred },
        { "Waiting for signal...", uiFont (14.0f), Palette::textMuted, { 0.0f, 100.0f, 240.0f, 60.0f }, juce::Justification::centred },
        wrapped ({ "Lissajous, unaveraged: what you see is the signal, not a statistic.", monoFont (9.0f), Palette::textFaint,
                   { 10.4f, 120.6f, 120.0f, 44.0f }, juce::Justification::topLeft }, 3),
        wrapped ({ "Waiting for signal...", monoFont (9.5f), Palette::textFaint, { 10.0f, 170.0f, 60.0f, 16.0f },
                   juce::Justification::topLeft }, 1),
    };

    for (const auto scale : { 1.0f, 2.0f, 1.25f })
    {
        SCOPED_TRACE (scale);
        // The canvas grows with the scale (1.25 gives 300 px) while the transform keeps the texts'
        // coordinates in the 240-unit space.
        const auto size = juce::roundToInt (240.0f * scale);
        const auto paint = [&] (auto&& drawAll)
        {
            return render (size, size, [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale (scale));
                g.fillAll (Palette::surfaceRaised);
                drawAll (g);
            });
        };

        const auto inPlace = paint ([&] (juce::Graphics& g) { for (const auto& text : texts) text.draw (g); });
        // Built fresh for each scale, so pass 0 starts from an empty cache.
        TextLayoutCache cache;

        for (int pass = 0; pass < 2; ++pass)
            EXPECT_TRUE (samePixels (inPlace, paint ([&] (juce::Graphics& g) { for (const auto& text : texts) cache.draw (g, text); })))
                << "pass " << pass;

        const auto nothing = paint ([] (juce::Graphics&) {});
        EXPECT_TRUE (samePixels (nothing, paint ([&] (juce::Graphics& g)
        {
            // In the scaled space this keeps only 230–240 on both axes, past every text area,
            // while the background filled before the clip still covers the whole image.
            g.reduceClipRegion (230, 230, 10, 10);
            for (const auto& text : texts)
                cache.draw (g, text);
        })));
    }
}
