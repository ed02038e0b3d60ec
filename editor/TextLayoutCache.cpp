/*
 * Draws texts through a map from a layout key to a glyph arrangement built at the origin, so a
 * text drawn before is only moved into place and drawn again. draw skips empty or clipped texts,
 * looks the key up, lays the text out and stores it on a miss, then draws it at its area's
 * position. Keys compare every field in order, so any change of font, size, area or justification
 * gives a separate layout.
 */
#include "editor/TextLayoutCache.h"

#include <tuple>

bool TextLayoutCache::Key::operator< (const Key& other) const
{
    const auto tie = [] (const Key& k)
    {
        return std::tie (k.text, k.fontHeight, k.width, k.height, k.justification, k.maximumLines, k.family,
                         k.horizontalScale, k.kerning);
    };
    return tie (*this) < tie (other);
}

TextLayoutCache::Key TextLayoutCache::keyOf (const PlacedText& text)
{
    const auto& font = text.font;

    // A fitted text lays out in its whole-pixel area, as drawFittedText takes it.
    const auto area = text.maximumLines > 0 ? text.area.toNearestInt().toFloat() : text.area;
    return { text.text, font.getTypefaceName() + "/" + font.getTypefaceStyle(), font.getHeight(),
             font.getHorizontalScale(), font.getExtraKerningFactor(), area.getWidth(), area.getHeight(),
             text.justification.getFlags(), text.maximumLines };
}

void TextLayoutCache::draw (juce::Graphics& g, const PlacedText& text)
{
    // The same tests as drawFittedText and drawText make before laying anything out.
    const auto fittedArea = text.area.toNearestInt();
    const auto origin = text.maximumLines > 0 ? fittedArea.getPosition().toFloat() : text.area.getPosition();

    if (text.text.isEmpty())
        return;

    if (text.maximumLines > 0 ? (fittedArea.isEmpty() || ! g.clipRegionIntersects (fittedArea))
                              : ! g.clipRegionIntersects (text.area.getSmallestIntegerContainer()))
        return;

    auto key = keyOf (text);
    auto found = layouts.find (key);

    if (found == layouts.end())
    {
        // A full map is emptied in one step rather than losing one entry; the texts drawn next are
        // laid out again.
        if (layouts.size() >= capacity)
            layouts.clear();

        found = layouts.emplace (std::move (key), text.layOutAtOrigin()).first;
    }

    g.setColour (text.colour);
    g.setFont (text.font);
    found->second.draw (g, juce::AffineTransform::translation (origin.x, origin.y));
}
