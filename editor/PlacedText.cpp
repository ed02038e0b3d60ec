/*
 * Measures and draws a PlacedText with JUCE's own text calls, choosing by maximumLines between the
 * ellipsis line and the wrapped, fitted text. layOutAtOrigin builds the glyphs of those same two
 * calls in a box of the area's size at (0, 0), so a caller can keep them and move them to the area
 * when it draws.
 */
#include "editor/PlacedText.h"

float PlacedText::naturalWidth() const
{
    return juce::GlyphArrangement::getStringWidth (font, text);
}

juce::Rectangle<float> PlacedText::occupiedBounds() const
{
    // A text wider than its area counts at the area's width, where the ellipsis cuts it: 150 px of
    // text in a 100 px area gives a 100 px wide box.
    const auto size = juce::Rectangle<float> (std::min (naturalWidth(), area.getWidth()), font.getHeight());
    return justification.appliedToRectangle (size, area);
}

void PlacedText::draw (juce::Graphics& g) const
{
    g.setColour (colour);
    g.setFont (font);

    if (maximumLines > 0)
        g.drawFittedText (text, area.toNearestInt(), justification, maximumLines, 0.0f);
    else
        g.drawText (text, area, justification, true);
}

juce::GlyphArrangement PlacedText::layOutAtOrigin() const
{
    juce::GlyphArrangement glyphs;

    if (maximumLines > 0)
    {
        // drawFittedText takes the area in whole pixels.
        const auto whole = area.toNearestInt().toFloat();
        glyphs.addFittedText (font, text, 0.0f, 0.0f, whole.getWidth(), whole.getHeight(), justification, maximumLines, 0.0f);
    }
    else
    {
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), true);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, area.getWidth(), area.getHeight(), justification);
    }

    return glyphs;
}
