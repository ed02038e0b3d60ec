#include "room/BridgeMessage.h"

#include <algorithm>
#include <string>

namespace vantor
{

BridgeMessage BridgeMessage::makePing (const juce::String& id)
{
    return { "ping", id, juce::var (new juce::DynamicObject()) };
}

juce::String BridgeMessage::toJson() const
{
    auto* object = new juce::DynamicObject();
    const juce::var holder (object);
    object->setProperty ("type", type);
    object->setProperty ("id", id);
    object->setProperty ("payload", payload);
    return juce::JSON::toString (holder, true);
}

std::optional<BridgeMessage> BridgeMessage::parse (const juce::String& text)
{
    return fromParsed (parseBridgeJson (text));
}

std::optional<BridgeMessage> BridgeMessage::fromParsed (const juce::var& parsed)
{
    if (! isJsonObject (parsed))
        return std::nullopt;

    const auto& type = parsed["type"];

    if (! type.isString())
        return std::nullopt;

    const auto& id = parsed["id"];
    return BridgeMessage { type.toString(), id.isString() ? id.toString() : juce::String(), parsed["payload"] };
}

//==============================================================================
std::array<std::uint8_t, 4> makeFrameHeader (std::uint32_t numBytes) noexcept
{
    return { (std::uint8_t) (numBytes >> 24), (std::uint8_t) (numBytes >> 16),
             (std::uint8_t) (numBytes >> 8), (std::uint8_t) numBytes };
}

std::uint32_t readFrameLength (const std::uint8_t* header) noexcept
{
    return ((std::uint32_t) header[0] << 24) | ((std::uint32_t) header[1] << 16)
         | ((std::uint32_t) header[2] << 8) | (std::uint32_t) header[3];
}

juce::MemoryBlock makeFrame (const juce::String& text)
{
    const auto numBytes = text.getNumBytesAsUTF8();
    const auto header = makeFrameHeader ((std::uint32_t) numBytes);

    juce::MemoryBlock frame (header.size() + numBytes);
    frame.copyFrom (header.data(), 0, header.size());
    frame.copyFrom (text.toRawUTF8(), (int) header.size(), numBytes);
    return frame;
}

namespace
{
    /** The length of the well-formed UTF-8 sequence at bytes[0], or of its longest well-formed
        start when it breaks off (at least 1 byte), in the manner of the Unicode standard's
        "maximal subpart"; *valid tells which. Lead bytes C0, C1 and F5 to FF, overlong forms,
        surrogates and code points above U+10FFFF are never well-formed. */
    size_t utf8SequenceLength (const unsigned char* bytes, size_t available, bool* valid)
    {
        const auto lead = bytes[0];
        *valid = true;

        if (lead < 0x80)
            return 1;

        size_t length = 0;
        unsigned char low = 0x80, high = 0xbf;  // the second byte's range

        if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
        else if (lead == 0xe0)                  { length = 3; low = 0xa0; }
        else if (lead == 0xed)                  { length = 3; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  length = 3;
        else if (lead == 0xf0)                  { length = 4; low = 0x90; }
        else if (lead == 0xf4)                  { length = 4; high = 0x8f; }
        else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;

        if (length == 0)
        {
            *valid = false;
            return 1;
        }

        for (size_t i = 1; i < length; ++i)
        {
            const auto lowest = i == 1 ? low : (unsigned char) 0x80;
            const auto highest = i == 1 ? high : (unsigned char) 0xbf;

            if (i >= available || bytes[i] < lowest || bytes[i] > highest)
            {
                *valid = false;
                return i;
            }
        }

        return length;
    }
}

juce::String decodeFrameBody (const char* data, size_t numBytes)
{
    // The text ends at the first zero byte. Malformed UTF-8 from the network reads as U+FFFD, once
    // for each maximal ill-formed part: juce::String would otherwise hold bytes that are no UTF-8,
    // which its own length and conversion code do not expect.
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    const auto end = std::find (bytes, bytes + numBytes, (unsigned char) 0);
    const auto length = (size_t) (end - bytes);

    // Not CharPointer_UTF8::isValidString: it takes "\xc2A" for a character.
    const auto isWellFormed = [&]
    {
        for (size_t i = 0; i < length;)
        {
            bool valid = false;
            i += utf8SequenceLength (bytes + i, length - i, &valid);

            if (! valid)
                return false;
        }

        return true;
    };

    if (isWellFormed())
        return { juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + length) };

    std::string repaired;
    repaired.reserve (length + 16);

    for (size_t i = 0; i < length;)
    {
        bool valid = false;
        const auto n = utf8SequenceLength (bytes + i, length - i, &valid);

        if (valid)
            repaired.append (data + i, n);
        else
            repaired.append ("\xef\xbf\xbd");

        i += n;
    }

    return juce::String::fromUTF8 (repaired.data(), (int) repaired.size());
}

//==============================================================================
bool isNestedTooDeeply (const juce::String& text)
{
    // Mirrors juce::JSON's reading of strings, which may be quoted with either quote character.
    int depth = 0;
    juce::juce_wchar openQuote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (openQuote != 0)
        {
            if (c == '\\')
            {
                if (p.isEmpty())
                    break;

                p.getAndAdvance();
            }
            else if (c == openQuote)
            {
                openQuote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            openQuote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxJsonNesting)
                return true;
        }
        else if (c == ']' || c == '}')
        {
            depth = juce::jmax (0, depth - 1);
        }
    }

    return false;
}

namespace
{
    /** The text made safe for juce::JSON::parse, or nothing when it cannot be (both found by the
        bridge fuzzer):
        - The parser reads the integer part of a number into an int64 digit by digit, with no check
          for overflow, which is undefined. A number beyond the int64 range is written again with
          the same digits as 0.<digits>e<exponent>, whose integer part the parser reads safely
          before it hands the whole number to its double reader; an exponent too large for any
          double gives infinity or 0, as 1e999 and 1e-999 do.
        - Its double reader reads the exponent into an int, again without a check: an exponent of
          more than 8 digits, far beyond any double, gives infinity or 0 at once.
        - After a minus sign the parser takes the next character for a digit, whatever it is: at
          the end of the text it reads past it. A minus sign not followed by a digit (after
          whitespace) is no JSON, so such text is not parsed at all.
        Everything else stays as it is. */
    std::optional<juce::String> prepareForJuceJson (const juce::String& text)
    {
        constexpr size_t maxSafeDigits = 18;
        constexpr size_t maxExponentDigits = 8;  // its double reader sums exponents in an int
        const std::string in = text.toStdString();
        std::string out;
        bool changed = false;
        char openQuote = 0;

        const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
        const auto skipDigits = [&] (size_t from)
        {
            while (from < in.size() && isDigit (in[from]))
                ++from;

            return from;
        };

        for (size_t i = 0; i < in.size();)
        {
            const auto c = in[i];

            if (openQuote != 0 || ! isDigit (c))
            {
                // Mirrors juce::JSON's strings, which either quote character may delimit.
                const size_t n = openQuote != 0 && c == '\\' && i + 1 < in.size() ? 2 : 1;

                if (openQuote != 0 && c == openQuote)
                    openQuote = 0;
                else if (openQuote == 0 && (c == '"' || c == '\''))
                    openQuote = c;

                if (openQuote == 0 && c == '-')
                {
                    auto next = i + 1;

                    while (next < in.size() && (in[next] == ' ' || (in[next] >= '\t' && in[next] <= '\r')))
                        ++next;

                    if (next == in.size() || ! isDigit (in[next]))
                        return std::nullopt;
                }

                out.append (in, i, n);
                i += n;
                continue;
            }

            const auto integerEnd = skipDigits (i);
            const auto fractionEnd = integerEnd < in.size() && in[integerEnd] == '.' ? skipDigits (integerEnd + 1) : integerEnd;
            auto end = fractionEnd;
            std::string exponentText;

            if (end < in.size() && (in[end] == 'e' || in[end] == 'E'))
            {
                auto digits = end + 1;

                if (digits < in.size() && (in[digits] == '+' || in[digits] == '-'))
                    ++digits;

                if (digits < in.size() && isDigit (in[digits]))
                {
                    exponentText = in.substr (end + 1, skipDigits (digits) - end - 1);
                    end = skipDigits (digits);
                }
            }

            const auto firstNonZero = std::min (in.find_first_not_of ('0', i), integerEnd);
            const auto numSignificant = integerEnd - firstNonZero;
            const auto exponentIsNegative = ! exponentText.empty() && exponentText[0] == '-';
            const auto exponentDigits = exponentText.substr (std::min (exponentText.find_first_not_of ("+-"), exponentText.size()));
            const auto numExponentDigits = exponentDigits.size() - std::min (exponentDigits.find_first_not_of ('0'), exponentDigits.size());
            constexpr const char* largestInt64 = "9223372036854775807";

            if (numExponentDigits > maxExponentDigits)
            {
                const auto isZero = in.find_first_not_of ("0.", i) >= fractionEnd;
                out += isZero || exponentIsNegative ? "0.0" : "1e999";
                changed = true;
            }
            else if (numSignificant <= maxSafeDigits
                     || (numSignificant == maxSafeDigits + 1 && in.compare (firstNonZero, numSignificant, largestInt64) <= 0))
            {
                out.append (in, i, end - i);
            }
            else
            {
                const auto fraction = fractionEnd > integerEnd ? in.substr (integerEnd + 1, fractionEnd - integerEnd - 1) : std::string();
                const auto exponent = (exponentText.empty() ? 0 : std::stoll (exponentText)) + (long long) numSignificant;
                out += "0." + in.substr (firstNonZero, numSignificant) + fraction + "e" + std::to_string (exponent);
                changed = true;
            }

            i = end;
        }

        return changed ? juce::String::fromUTF8 (out.data(), (int) out.size()) : text;
    }
}

juce::var parseBridgeJson (const juce::String& text)
{
    if (isNestedTooDeeply (text))
        return {};

    const auto safeText = prepareForJuceJson (text);
    return safeText.has_value() ? juce::JSON::parse (*safeText) : juce::var();
}

void readPongInfo (const juce::var& message, ScriptInfo& info)
{
    const auto takeText = [&message] (const char* key, juce::String& field)
    {
        const auto& value = message[key];

        if (value.isString() && value.toString().isNotEmpty())
            field = value.toString();
    };

    takeText ("rs_version", info.version);
    takeText ("rs_build", info.build);

    if (const auto& stale = message["rs_stale"]; stale.isBool())
        info.stale = static_cast<bool> (stale);
}

bool ackCountsAsPong (const juce::var& message)
{
    const auto& pong = message["pong"];
    return pong.isBool() && static_cast<bool> (pong);
}

bool ackSucceeded (const juce::var& message)
{
    if (const auto& ok = message["ok"]; ok.isBool())
        return static_cast<bool> (ok);

    if (const auto& payload = message["payload"]; isJsonObject (payload))
        if (const auto& ok = payload["ok"]; ok.isBool())
            return static_cast<bool> (ok);

    return true;
}

} // namespace vantor
