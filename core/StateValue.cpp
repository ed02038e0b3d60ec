#include "core/StateValue.h"

#include <cmath>
#include <limits>

namespace
{
    // These are the only types whose JUCE conversion is used directly; void, arrays, binary data
    // and objects fall outside them.
    bool isNumberOrText (const juce::var& value)
    {
        return value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString();
    }

    int limitToInt (juce::int64 value)
    {
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(),
                                   value);
    }
}

std::optional<int> StateValue::toInt (const juce::var& value)
{
    if (value.isInt() || value.isBool())
        return (int) value;

    if (value.isInt64())
        return limitToInt ((juce::int64) value);

    // The text is parsed over the int64 range first and clamped afterwards, so "99999999999" gives
    // INT_MAX rather than wrapping.
    if (value.isString())
        return limitToInt (parseInt64 (value.toString()));

    if (value.isDouble())
    {
        const auto d = (double) value;

        if (! std::isfinite (d))
            return std::nullopt;

        // Both int limits convert to double exactly, so the clamp keeps the cast in range: 3e9
        // gives 2147483647 and -2.7 gives -2.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(),
                                   std::trunc (d));
    }

    return std::nullopt;
}

std::optional<juce::int64> StateValue::toInt64 (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return (juce::int64) value;

    if (value.isString())
        return parseInt64 (value.toString());

    if (value.isDouble())
    {
        const auto d = (double) value;

        if (! std::isfinite (d))
            return std::nullopt;

        // 2^63 is the first double past the int64 range; every double below it converts exactly.
        constexpr auto limit = 9223372036854775808.0;
        const auto cut = std::trunc (d);

        if (cut >= limit)
            return std::numeric_limits<juce::int64>::max();

        if (cut < -limit)
            return std::numeric_limits<juce::int64>::min();

        return (juce::int64) cut;
    }

    return std::nullopt;
}

std::optional<double> StateValue::toDouble (const juce::var& value)
{
    if (! isNumberOrText (value))
        return std::nullopt;

    return (double) value;
}

std::optional<double> StateValue::toFiniteDouble (const juce::var& value)
{
    const auto d = toDouble (value);

    if (! d.has_value() || ! std::isfinite (*d))
        return std::nullopt;

    return d;
}

std::optional<float> StateValue::toFiniteFloat (const juce::var& value)
{
    const auto d = toFiniteDouble (value);

    // For example 1e39 is finite as a double but refused here, while 1e-50 passes and becomes 0.
    if (! d.has_value() || std::abs (*d) > (double) std::numeric_limits<float>::max())
        return std::nullopt;

    return (float) *d;
}

std::optional<bool> StateValue::toBool (const juce::var& value)
{
    if (! isNumberOrText (value))
        return std::nullopt;

    if (value.isDouble() && ! std::isfinite ((double) value))
        return std::nullopt;

    return (bool) value;
}

juce::int64 StateValue::parseInt64 (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    // Accumulated as a negative number, whose range is the larger one, so the most negative
    // value parses exactly and nothing overflows.
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    juce::int64 result = 0;
    bool saturated = false;

    // The loop keeps consuming digits after saturating, and only the flag records it. The first
    // non-digit, including the text's terminating zero, ends the loop.
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const auto digit = (juce::int64) (c - '0');

        // This test is the same as asking whether result * 10 - digit < lowest. Integer division
        // of the negative sum rounds towards zero, that is upwards, which gives exactly the bound.
        if (result < (lowest + digit) / 10)
            saturated = true;
        else
            result = result * 10 - digit;
    }

    if (negative)
        return saturated ? lowest : result;

    // "9223372036854775808" accumulates exactly to lowest, whose negation would overflow, so it is
    // limited to max instead. By contrast "12" goes -1, then -12, and returns 12.
    if (saturated || result == lowest)
        return std::numeric_limits<juce::int64>::max();

    return -result;
}

juce::String StateValue::toText (const juce::var& value)
{
    if (value.isDouble() && ! std::isfinite (static_cast<double> (value)))
        return {};

    return value.toString();
}
