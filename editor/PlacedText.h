#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One text of a view as its paint draws it: the words, the font and colour, the area and the
    justification. The views lay their texts out as lists of these, so that where a text lands and
    whether it fits can be measured without a window. */
struct PlacedText
{
    juce::String text;
    juce::Font font { juce::FontOptions() };
    juce::Colour colour;
    juce::Rectangle<float> area;
    juce::Justification justification { juce::Justification::centredLeft };

    /** 0 draws one line with an ellipsis when it does not fit; 1 or more wraps the words into at
        most that many lines of the rounded area, squeezing them when they still do not fit. */
    int maximumLines = 0;

    /** The width of the text on one line in its font. */
    float naturalWidth() const;

    /** Where a one-line text's glyphs stand: its natural width (at most the area's) by the
        font's height, justified within the area. */
    juce::Rectangle<float> occupiedBounds() const;

    void draw (juce::Graphics&) const;

    /** The glyphs as draw() lays them out, but at the origin: drawn moved to the area (its
        rounded position for a fitted text), they give the same pixels. */
    juce::GlyphArrangement layOutAtOrigin() const;
};
