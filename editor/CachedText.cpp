#include "editor/CachedText.h"

void CachedText::draw (juce::Graphics& g, const juce::String& newText, const juce::Font& newFont,
                       juce::Rectangle<float> newArea, juce::Justification newJustification, juce::Colour colour)
{
    if (newText.isEmpty() || ! g.clipRegionIntersects (newArea.getSmallestIntegerContainer()))
        return;

    if (! isLaidOut || newText != text || newArea != area || newJustification != justification || newFont != font)
    {
        text = newText;
        font = newFont;
        area = newArea;
        justification = newJustification;
        isLaidOut = true;

        // As drawText lays a line out: at the origin, then moved into the area as it is drawn.
        glyphs.clear();
        glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), true);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), 0.0f, 0.0f, area.getWidth(), area.getHeight(), justification);
    }

    g.setColour (colour);
    glyphs.draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
}
