#pragma once

#include "editor/Palette.h"
#include "editor/PlacedText.h"
#include "editor/ScopeAppChrome.h"
#include "tests/editor/PixelTesting.h"

#include <gtest/gtest.h>

#include <vector>

/** The sizes the editor gives its views, and checks that a view's texts are all readable there. */
namespace TextLayoutTesting
{
    struct EditorSize
    {
        int width, height;

        /** The view's bounds: the chrome's content area, as the chrome sets it. */
        juce::Rectangle<int> content() const { return ScopeAppChrome::layoutBands (width, height).content.withZeroOrigin(); }
        juce::String name() const { return juce::String (width) + "x" + juce::String (height); }
    };

    /** From the narrowest window to the widest at the default height, and the compact layout. */
    inline const std::vector<EditorSize> editorSizes { { 480, 605 }, { 763, 605 }, { 1080, 605 }, { 1600, 605 },
                                                       { 2560, 605 }, { 480, 160 } };

    /** The lines a wrapped text needs at its area's width (greedy word wrap, the fewest possible). */
    inline int wrappedLines (const PlacedText& text)
    {
        juce::GlyphArrangement arrangement;
        arrangement.addJustifiedText (text.font, text.text, 0.0f, 0.0f, text.area.getWidth(), juce::Justification::left);
        const auto height = arrangement.getBoundingBox (0, -1, true).getHeight();
        return juce::roundToInt (height / text.font.getHeight());
    }

    /** Where the glyphs stand: one line as drawText places it, or the wrapped lines from the top. */
    inline juce::Rectangle<float> inkBounds (const PlacedText& text)
    {
        if (text.maximumLines <= 1)
            return text.occupiedBounds();

        return text.area.withHeight ((float) wrappedLines (text) * text.font.getHeight());
    }

    /** A text fits when it needs no ellipsis, no squeezing and no more height than its area has. */
    inline ::testing::AssertionResult fits (const PlacedText& text)
    {
        constexpr float rounding = 0.01f;
        const auto bounds = inkBounds (text);
        const auto lines = text.maximumLines <= 1 ? 1 : wrappedLines (text);
        const auto tooWide = text.maximumLines <= 1 && text.naturalWidth() > text.area.getWidth() + rounding;

        if (tooWide || lines > std::max (1, text.maximumLines) || bounds.getHeight() > text.area.getHeight() + rounding)
            return ::testing::AssertionFailure() << "\"" << text.text << "\" needs " << text.naturalWidth() << " x "
                                                 << bounds.getHeight() << " px in " << lines << " lines, has "
                                                 << text.area.toString();
        return ::testing::AssertionSuccess();
    }

    /** Every text fits its area and stands inside the view, and no two texts overlap. */
    inline ::testing::AssertionResult allReadable (const std::vector<PlacedText>& texts, juce::Rectangle<float> view)
    {
        for (const auto& text : texts)
        {
            if (auto result = fits (text); ! result)
                return result;

            if (! view.contains (inkBounds (text)))
                return ::testing::AssertionFailure() << "\"" << text.text << "\" at " << inkBounds (text).toString()
                                                     << " leaves the view " << view.toString();
        }

        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                if (inkBounds (texts[i]).intersects (inkBounds (texts[j])))
                    return ::testing::AssertionFailure() << "\"" << texts[i].text << "\" at " << inkBounds (texts[i]).toString()
                                                         << " overlaps \"" << texts[j].text << "\" at "
                                                         << inkBounds (texts[j]).toString();

        return ::testing::AssertionSuccess();
    }

    /** The view over the editor's background, which shows through it, for a person to look at. */
    inline juce::Image renderOverBackground (juce::Component& view)
    {
        return PixelTesting::render (std::max (1, view.getWidth()), std::max (1, view.getHeight()), [&view] (juce::Graphics& g)
        {
            g.fillAll (Palette::background);
            view.paintEntireComponent (g, true);
        });
    }
}
