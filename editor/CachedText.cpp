/*
 * Draws a text from glyphs that PlacedText::layOutAtOrigin laid out and that are kept between
 * calls. The glyphs are laid out again only when the text, font, area or justification differ; the
 * colour is only set on the context, so it never forces a new layout.
 */
#include "editor/CachedText.h"

#include "editor/PlacedText.h"

void CachedText::draw (juce::Graphics& g, const juce::String& newText, const juce::Font& newFont,
                       juce::Rectangle<float> newArea, juce::Justification newJustification, juce::Colour colour)
{
    // An empty text, or one outside the clip, returns before the cache is touched, so the stored
    // layout stays for the next visible draw.
    if (newText.isEmpty() || ! g.clipRegionIntersects (newArea.getSmallestIntegerContainer()))
        return;

    if (! isLaidOut || newText != text || newArea != area || newJustification != justification || newFont != font)
    {
        text = newText;
        font = newFont;
        area = newArea;
        justification = newJustification;
        isLaidOut = true;

        glyphs = PlacedText { text, font, colour, area, justification }.layOutAtOrigin();
    }

    g.setColour (colour);
    glyphs.draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
}
