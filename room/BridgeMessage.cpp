#include "room/BridgeMessage.h"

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

juce::String decodeFrameBody (const char* data, size_t numBytes)
{
    // The pointer-pair constructor stops at the first zero byte, as fromUTF8 does, without fromUTF8's
    // debug assertion on malformed input: the bytes come from the network.
    return { juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + numBytes) };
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

juce::var parseBridgeJson (const juce::String& text)
{
    if (isNestedTooDeeply (text))
        return {};

    return juce::JSON::parse (text);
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
