#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One line of text drawn as juce::Graphics::drawText draws it (ellipsis on), its glyphs laid out
    once and kept until the text, the font, the area or the justification change: a repainted
    readout mostly shows the same text, and this spares it the lookup in JUCE's shared cache of
    laid-out texts. Message thread. */
class CachedText
{
public:
    void draw (juce::Graphics&, const juce::String& text, const juce::Font&, juce::Rectangle<float> area,
               juce::Justification, juce::Colour);

private:
    juce::String text;
    juce::Font font { juce::FontOptions() };
    juce::Rectangle<float> area;
    juce::Justification justification { juce::Justification::left };
    bool isLaidOut = false;
    juce::GlyphArrangement glyphs;
};
