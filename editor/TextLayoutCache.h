#pragma once

#include "editor/PlacedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** Draws PlacedTexts as PlacedText::draw does, laying each one out only once: a view's texts come
    back frame after frame, and a value shows few different strings. The glyphs are arranged at the
    origin and drawn moved to the text's area, the way juce::Graphics lays out drawText and
    drawFittedText, so the pixels are the same. Message thread. */
class TextLayoutCache
{
public:
    void draw (juce::Graphics&, const PlacedText&);

    /** Layouts kept at most; past it the cache starts again (a value shows far fewer strings). */
    static constexpr size_t capacity = 512;

private:
    struct Key
    {
        juce::String text, family;
        float fontHeight, horizontalScale, kerning, width, height;
        int justification, maximumLines;

        bool operator< (const Key&) const;
    };

    static Key keyOf (const PlacedText&);

    std::map<Key, juce::GlyphArrangement> layouts;
};
