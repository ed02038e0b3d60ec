#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Conversions of property values read back from a saved state or received from the remote script.

    A saved state may come from a damaged project or from another program, and a message from any
    peer on the loopback port, so a value can have any type and any content. JUCE's own casts are undefined for NaN or out-of-range doubles and for the
    most negative integers written as text; these conversions give no value instead, and the caller
    treats that as an absent property. */
struct StateValue
{
    /** int, int64, double and bool as numbers, text parsed as a decimal integer; a double is cut
        towards zero. Values beyond the int range are limited to it. Nothing for NaN, infinity or a
        value of another type (void, array, binary, object). */
    static std::optional<int> toInt (const juce::var& value);

    /** As toInt, over the int64 range. */
    static std::optional<juce::int64> toInt64 (const juce::var& value);

    /** Numbers and bools as doubles, text through juce::String::getDoubleValue, NaN and infinities
        included. Nothing for a value of another type. */
    static std::optional<double> toDouble (const juce::var& value);

    /** toDouble, and nothing when the result is not finite. */
    static std::optional<double> toFiniteDouble (const juce::var& value);

    /** toFiniteDouble narrowed to float; nothing when the double lies beyond the float range. */
    static std::optional<float> toFiniteFloat (const juce::var& value);

    /** JUCE's bool conversion for bools, numbers and text; nothing for a non-finite double or a value
        of another type. */
    static std::optional<bool> toBool (const juce::var& value);

    /** The value as text, as juce::var::toString gives it; empty for a NaN or infinite double, whose
        conversion to text is undefined in JUCE. */
    static juce::String toText (const juce::var& value);

    /** A signed 64-bit decimal integer at the start of the text: leading white space and one sign
        allowed, parsing stops at the first character that is not a digit, 0 when there is no digit.
        A number too large for 64 bits is limited to the int64 range. */
    static juce::int64 parseInt64 (const juce::String& text);
};
