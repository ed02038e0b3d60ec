#pragma once

#include "core/StateValue.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantor
{

/** One message of the session bridge, as the plug-in writes a ping and reads every received message.

    On the wire a frame is a 4-byte big-endian length followed by that many bytes of UTF-8 JSON.
    The plug-in writes envelopes ("type", "id", "payload", in that order, on one line) and flat
    commands ("type", the command's own keys, then "id"); it reads every message through parse().
*/
struct BridgeMessage
{
    juce::String type;
    juce::String id;      // empty when a received message has none
    juce::var payload;    // void when a received message has none

    /** An envelope of type "ping" with the given id and an empty object as payload. */
    static BridgeMessage makePing (const juce::String& id);

    /** The envelope as one line of JSON: "type", "id" and "payload", in this order. */
    juce::String toJson() const;

    /** The envelope of a received text; empty unless the text is a JSON object (within the nesting
        bound) whose "type" is a string. A missing or non-string "id" reads as empty. */
    static std::optional<BridgeMessage> parse (const juce::String& text);

    /** The envelope of text already parsed, by the same rules as parse(). */
    static std::optional<BridgeMessage> fromParsed (const juce::var& parsed);
};

//==============================================================================
// Framing

/** Largest body a received frame may announce: 1 MiB. */
constexpr std::uint32_t maxFrameBodyBytes = 1048576;

/** Deepest nesting of arrays and objects that received text may have. Real messages are about four
    levels deep; juce::JSON::parse recurses once per level with no limit of its own, so text of a
    megabyte of brackets would otherwise overflow the stack of the thread that parses it. */
constexpr int maxJsonNesting = 32;

/** The 4 header bytes of a frame whose body has numBytes bytes, most significant first. */
std::array<std::uint8_t, 4> makeFrameHeader (std::uint32_t numBytes) noexcept;

/** The body length that 4 header bytes announce (big-endian, every byte unsigned). */
std::uint32_t readFrameLength (const std::uint8_t* header) noexcept;

/** True for a received length of 1 to 1 MiB; anything else is a failed read. */
constexpr bool isAcceptedFrameLength (std::uint32_t numBytes) noexcept
{
    return numBytes >= 1 && numBytes <= maxFrameBodyBytes;
}

/** A whole frame ready to send: header and UTF-8 body of the text, without terminator. */
juce::MemoryBlock makeFrame (const juce::String& text);

/** The text of a received body of numBytes bytes. The text ends at the first zero byte, so a body
    that starts with one gives empty text. Malformed UTF-8 reads as U+FFFD, one for each maximal
    ill-formed part (a stray byte, a cut-off or overlong sequence, a surrogate). Reads no byte
    beyond numBytes. */
juce::String decodeFrameBody (const char* data, size_t numBytes);

//==============================================================================
// Reading received text

/** True for a JSON object. juce::var::isObject is also true for arrays, which the protocol never
    takes for an object. */
inline bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

/** True when the text nests arrays or objects deeper than maxJsonNesting; brackets inside quoted
    strings do not count. */
bool isNestedTooDeeply (const juce::String& text);

/** juce::JSON::parse of the text, or void when the text nests too deeply to be parsed safely or
    holds a minus sign without a digit after it. A number beyond the int64 range reads as a double
    (infinity when it is beyond that range too). */
juce::var parseBridgeJson (const juce::String& text);

/** What a pong tells about the remote script. */
struct ScriptInfo
{
    juce::String version;
    juce::String build;
    bool stale = false;
};

/** Takes "rs_version" and "rs_build" when they are non-empty strings and "rs_stale" when it is a
    boolean, all from the top level of the message; anything else leaves the field as it was. */
void readPongInfo (const juce::var& message, ScriptInfo& info);

/** True when an "ack" also answers a ping: its top-level "pong" is the boolean true. */
bool ackCountsAsPong (const juce::var& message);

/** An ack's success: the top-level "ok" when it is a boolean, else the payload's "ok" when the
    payload is an object holding a boolean "ok", else true. */
bool ackSucceeded (const juce::var& message);

//==============================================================================
// The track list of a "room_state" message

/** The object whose "tracks" a "room_state" lists: its "payload" when that is an object, else the
    message itself. */
inline juce::var roomStateData (const juce::var& message)
{
    const auto& payload = message["payload"];
    return isJsonObject (payload) ? payload : message;
}

/** The tracks of a "room_state" message, or nothing when its "tracks" is missing or not an array:
    such a message says nothing about the session, and reading it as an empty list would remove
    every track and discard every measurement. An empty array is an empty session.

    Record has the fields lomId, index, name, colour, pan, outputMeterLevel, mute and solo (the
    shape of the room model's session track record). Elements that are not objects are skipped;
    a missing key reads as 0, empty text or false, and so does a number that does not fit its field
    (juce::var's own casts would be undefined for those).
*/
template <typename Record>
std::optional<std::vector<Record>> parseRoomStateTracks (const juce::var& message)
{
    const auto data = roomStateData (message);

    if (! isJsonObject (data))
        return std::nullopt;

    const auto* tracks = data["tracks"].getArray();

    if (tracks == nullptr)
        return std::nullopt;

    std::vector<Record> result;
    result.reserve ((size_t) tracks->size());

    for (const auto& element : *tracks)
    {
        if (! isJsonObject (element))
            continue;

        Record record {};
        record.lomId = StateValue::toInt64 (element["lom_id"]).value_or (0);
        record.index = StateValue::toInt (element["index"]).value_or (0);
        record.name = StateValue::toText (element["name"]);
        record.colour = StateValue::toInt (element["color"]).value_or (0);
        record.pan = StateValue::toFiniteFloat (element["pan"]).value_or (0.0f);
        record.outputMeterLevel = StateValue::toFiniteFloat (element["output_meter_level"]).value_or (0.0f);
        record.mute = StateValue::toBool (element["mute"]).value_or (false);
        record.solo = StateValue::toBool (element["solo"]).value_or (false);
        result.push_back (std::move (record));
    }

    return result;
}

} // namespace vantor
