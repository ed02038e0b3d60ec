/*
 * Checks StateValue's static conversions from text and juce::var to int64, int, float and bool
 * against tables of inputs and expected results. Numbers out of range saturate to the target
 * type's limits. Values with no finite numeric meaning give std::nullopt: void, arrays, binary
 * blocks, NaN and infinities. Each case prints its text or name on failure, so one bad row is easy
 * to find.
 */
#include "core/StateValue.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
    constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
    constexpr auto intMax = std::numeric_limits<int>::max();
    constexpr auto intMin = std::numeric_limits<int>::min();
}

TEST (StateValue, ParsesDecimalInt64Prefixes)
{
    // parseInt64 takes leading whitespace, one sign and then digits, and stops at the first other
    // character. So "1.9" stops at the dot and gives 1, and "--5" has no digit after its one sign
    // and gives 0. Overflow saturates: "9223372036854775808" is one above int64Max and still reads
    // as int64Max.
    const std::pair<const char*, juce::int64> cases[] {
        { "", 0 },
        { "abc", 0 },
        { "-", 0 },
        { "0", 0 },
        { "123", 123 },
        { "123abc", 123 },
        { "  \t-42", -42 },
        { "+17", 17 },
        { "--5", 0 },
        { "12 34", 12 },
        { "1.9", 1 },
        { "9223372036854775807", int64Max },
        { "9223372036854775808", int64Max },
        { "-9223372036854775808", int64Min },
        { "-9223372036854775809", int64Min },
        { "99999999999999999999999999999", int64Max },
        { "-99999999999999999999999999999x", int64Min },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (StateValue::parseInt64 (text), expected) << '"' << text << '"';
}

TEST (StateValue, ConvertsToIntWithoutUndefinedCasts)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // The optional lets a row expect no value. Doubles are cut towards zero and then clamped, so
    // -2.9 gives -2. 1 << 40 is 1099511627776, which is above intMax, so it gives intMax.
    const std::tuple<const char*, juce::var, std::optional<int>> cases[] {
        { "int", juce::var (12), 12 },
        { "bool", juce::var (true), 1 },
        { "int64 within int", juce::var ((juce::int64) -3), -3 },
        { "int64 beyond int", juce::var ((juce::int64) 1 << 40), intMax },
        { "double cut towards zero", juce::var (-2.9), -2 },
        { "double beyond int", juce::var (-1.0e30), intMin },
        { "NaN", juce::var (nan), std::nullopt },
        { "infinity", juce::var (std::numeric_limits<double>::infinity()), std::nullopt },
        { "text", juce::var ("11"), 11 },
        { "the most negative int as text", juce::var ("-2147483648"), intMin },
        { "text beyond int", juce::var ("-99999999999"), intMin },
        { "void", juce::var(), std::nullopt },
        { "array", juce::var (juce::Array<juce::var> { 1 }), std::nullopt },
        { "binary", juce::var (juce::MemoryBlock (4, true)), std::nullopt },
    };

    for (const auto& [name, value, expected] : cases)
        EXPECT_EQ (StateValue::toInt (value), expected) << name;
}

TEST (StateValue, ConvertsToFiniteFloatsAndBools)
{
    const auto inf = std::numeric_limits<double>::infinity();

    EXPECT_EQ (StateValue::toFiniteFloat (juce::var (0.25)), 0.25f);
    EXPECT_EQ (StateValue::toFiniteFloat (juce::var (3)), 3.0f);
    EXPECT_EQ (StateValue::toFiniteFloat (juce::var ("-1.5")), -1.5f);
    EXPECT_EQ (StateValue::toFiniteFloat (juce::var (-1.0e38)), -1.0e38f);
    // 1.0e39 is above the largest float, about 3.4e38, so it has no finite float form; -1.0e38
    // just fits.
    EXPECT_EQ (StateValue::toFiniteFloat (juce::var (1.0e39)), std::nullopt);
    EXPECT_EQ (StateValue::toFiniteFloat (juce::var (-inf)), std::nullopt);
    EXPECT_EQ (StateValue::toFiniteFloat (juce::var (std::nan (""))), std::nullopt);
    EXPECT_EQ (StateValue::toFiniteFloat (juce::var ("1e999")), std::nullopt);
    EXPECT_EQ (StateValue::toFiniteFloat (juce::var()), std::nullopt);

    EXPECT_EQ (StateValue::toBool (juce::var (false)), false);
    EXPECT_EQ (StateValue::toBool (juce::var (2)), true);
    EXPECT_EQ (StateValue::toBool (juce::var (0.0)), false);
    // The text "true" and a non-zero int such as 2 both count as true. NaN has no truth value and
    // yields nullopt.
    EXPECT_EQ (StateValue::toBool (juce::var ("true")), true);
    EXPECT_EQ (StateValue::toBool (juce::var (std::nan (""))), std::nullopt);
    EXPECT_EQ (StateValue::toBool (juce::var()), std::nullopt);
}
