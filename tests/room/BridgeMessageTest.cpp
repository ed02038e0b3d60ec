/*
 * Checks the bridge's wire format and message helpers from the outside: frame headers and bodies,
 * the guarded JSON reader, the envelope parser and writer, command ids, and the readers for ack,
 * pong and room-state messages. Each test drives a table of cases through one free function or
 * static member of the vantor namespace and compares the result with values worked out by hand.
 * The tests share no state, so they run in any order. The anonymous-namespace helpers only build
 * inputs: a bracket nest of a chosen depth, a parsed juce::var, and a plain record for the
 * room-state template to fill.
 */
#include "room/BridgeMessage.h"
#include "room/TcpBridgeClient.h"

#include <gtest/gtest.h>

#include <limits>

#include <regex>
#include <set>
#include <string>

using vantor::BridgeMessage;

namespace
{
    // The shape of the room model's session track record, as the helper fills it.
    struct TrackRecord
    {
        // Every field starts at a value that no case expects, so a field the parser leaves
        // untouched fails the test instead of passing by chance; the bare track passes only if 0,
        // empty text and false are written over -1, "unset" and true.
        juce::int64 lomId = -1;
        int index = -1;
        juce::String name { "unset" };
        int colour = -1;
        float pan = -9.0f;
        float outputMeterLevel = -9.0f;
        bool mute = true;
        bool solo = true;
    };

    // Gives depth opening brackets and then as many closing ones, so nested (3) is "[[[]]]": valid
    // JSON whose depth is exactly depth arrays.
    std::string nested (int depth)
    {
        return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
    }

    // Parses with juce::JSON directly rather than parseBridgeJson, so the ack, pong and room-state
    // tests feed their functions without the bridge reader's nesting and number checks.
    juce::var json (const char* text)
    {
        return juce::JSON::parse (juce::String::fromUTF8 (text));
    }
}

//==============================================================================
TEST (BridgeFraming, HeaderIsFourBigEndianBytesEachTakenUnsigned)
{
    // The bytes are uint8_t, so values of 0x80 and above compare as their unsigned value and never
    // as negative chars.
    struct Case { std::uint32_t length; std::array<std::uint8_t, 4> bytes; bool accepted; };

    // The lengths sit on boundaries: 0 and 1, the carry from 255 to 256 into the next byte, the
    // 0x100000 bound and one past it, the top bit alone, and all bits set.
    const Case cases[] = {
        { 0,          { 0x00, 0x00, 0x00, 0x00 }, false },  // an empty body is refused
        { 1,          { 0x00, 0x00, 0x00, 0x01 }, true },
        { 255,        { 0x00, 0x00, 0x00, 0xff }, true },
        { 256,        { 0x00, 0x00, 0x01, 0x00 }, true },
        { 0x100000,   { 0x00, 0x10, 0x00, 0x00 }, true },   // exactly 1 MiB
        { 0x100001,   { 0x00, 0x10, 0x00, 0x01 }, false },
        { 0x80000000, { 0x80, 0x00, 0x00, 0x00 }, false },  // negative if read as a signed int
        { 0xffffffff, { 0xff, 0xff, 0xff, 0xff }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        // The most significant byte comes first, so 256 must give 00 00 01 00, not 00 01 00 00.
        EXPECT_EQ (vantor::makeFrameHeader (c.length), c.bytes);

        // Reference: the positional value of the bytes, most significant first.
        const auto expected = (std::uint64_t) c.bytes[0] * 16777216u + (std::uint64_t) c.bytes[1] * 65536u
                            + (std::uint64_t) c.bytes[2] * 256u + c.bytes[3];
        // The reference sum is taken in 64 bits so it cannot wrap; for 0x80000000 it is 128 *
        // 16777216 = 2147483648, and a signed reading of the header would not match it.
        EXPECT_EQ (vantor::readFrameLength (c.bytes.data()), expected);
        // Acceptance depends on the length alone; of these cases only 1 through 0x100000 pass.
        EXPECT_EQ (vantor::isAcceptedFrameLength (c.length), c.accepted);
    }
}

TEST (BridgeFraming, FrameCarriesTheUtf8ByteCountAndNoTerminator)
{
    // The text is 16 characters but 18 bytes of UTF-8, because each é takes two bytes.
    const auto text = juce::String::fromUTF8 ("{\"name\": \"B\xc3\xa9" "b\xc3\xa9\"}");  // two two-byte characters
    const auto frame = vantor::makeFrame (text);
    const auto* bytes = static_cast<const std::uint8_t*> (frame.getData());

    const std::string utf8 = text.toStdString();
    // The header must carry the byte count, 18, giving a 22-byte frame; counting characters would
    // give 20, and a terminator would give 23.
    ASSERT_EQ (frame.getSize(), 4 + utf8.size());
    EXPECT_EQ (vantor::readFrameLength (bytes), utf8.size());
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes + 4), utf8.size()), utf8);
}

TEST (BridgeFraming, BodyTextEndsAtTheFirstZeroByte)
{
    struct Case { std::string body; juce::String text; };

    // The second body is 16 bytes, a zero and then the 15-byte object; the third is 15 bytes, the
    // 7-byte object, a zero and 7 bytes of garbage.
    const Case cases[] = {
        { "{\"type\":\"pong\"}", "{\"type\":\"pong\"}" },
        { std::string ("\0{\"type\":\"pong\"}", 16), "" },       // a leading zero gives empty text: a failed read
        { std::string ("{\"a\":1}\0garbage", 15), "{\"a\":1}" },
        { "caf\xc3\xa9", juce::String::fromUTF8 ("caf\xc3\xa9") },
    };

    // c.body.size() counts the embedded zeros, so the cut at the first zero must come from
    // decodeFrameBody and not from the length passed in.
    for (const auto& c : cases)
        EXPECT_EQ (vantor::decodeFrameBody (c.body.c_str(), c.body.size()), c.text);

    // A multi-byte sequence cut off by the end of the body is never read past the zero after it
    // (AddressSanitizer watches the exact-size buffer).
    std::vector<char> cut { 'a', '\xf0', '\x9f', '\0' };
    // Only three bytes are passed: 'a' and the first two bytes of a four-byte sequence. The check
    // covers just the leading 'a', so it holds however the cut sequence is rendered.
    EXPECT_TRUE (vantor::decodeFrameBody (cut.data(), 3).startsWith ("a"));
}

// Bytes that are no UTF-8 read as U+FFFD, one for each maximal ill-formed part (as the Unicode
// standard recommends), and well-formed text around them stays as it was. Found by the bridge fuzzer.
TEST (BridgeFraming, MalformedUtf8ReadsAsReplacementCharacters)
{
    struct Case { std::string body; const char32_t* text; };

    // The replacement counts follow from the UTF-8 rules. e2 82 is a valid start of a three-byte
    // sequence, so it gives one replacement. After e0 only a0..bf may follow, after ed only
    // 80..9f, and after f4 only 80..8f, so each byte of those sequences stands alone. c0 never
    // starts a sequence.
    const Case cases[] = {
        { "\xff", U"\ufffd" },
        { "a\xc2", U"a\ufffd" },                          // cut off by the end of the body
        { "\xc2" "A", U"\ufffdA" },                        // a lead byte without its continuation
        { "\xe2\x82" "A", U"\ufffdA" },                    // one replacement for the broken sequence
        { "\xc0\xaf", U"\ufffd\ufffd" },                  // overlong '/'
        { "\xe0\x80\xaf", U"\ufffd\ufffd\ufffd" },        // overlong '/'
        { "\xed\xa0\x80", U"\ufffd\ufffd\ufffd" },        // a surrogate
        { "\xf4\x90\x80\x80", U"\ufffd\ufffd\ufffd\ufffd" }, // above U+10FFFF
        { "\x80\xbf", U"\ufffd\ufffd" },                  // stray continuation bytes
        { "\xf0\x9f\x98\x80", U"\U0001F600" },             // well-formed, four bytes
        { "{\"name\": \"K\xfc" "ck\"}", U"{\"name\": \"K\ufffdck\"}" },  // a Latin-1 name
    };

    for (const auto& c : cases)
    {
        const auto decoded = vantor::decodeFrameBody (c.body.data(), c.body.size());
        // The expected text is written as UTF-32, so each U+FFFD is one code point; on a failure
        // the body's bytes are printed in hex.
        EXPECT_EQ (decoded, juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (c.text))))
            << juce::String::toHexString (c.body.data(), (int) c.body.size());

        // The text is well-formed: it survives its own round trip through UTF-8.
        EXPECT_EQ (juce::String::fromUTF8 (decoded.toRawUTF8()), decoded);
    }
}

// juce::JSON reads integer digits into an int64 and exponents into an int without overflow checks
// (undefined behaviour, found by the bridge fuzzer): such numbers read as the double they stand for.
TEST (BridgeJson, NumbersBeyondTheInt64RangeAndStrayMinusSigns)
{
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case { std::string number; juce::var value; };

    // The first two values fit in int64 and must stay integers, while the two with magnitude
    // 9223372036854775808 must read as doubles. Four hundred zeros pass the double range and give
    // infinity. A huge exponent gives infinity or zero by its sign, and a zero mantissa gives zero
    // whatever the exponent. Twenty-five digits with leading zeros still give the integer 42.
    const Case cases[] = {
        { "9223372036854775807", juce::var ((juce::int64) 9223372036854775807LL) },
        { "-9223372036854775807", juce::var ((juce::int64) -9223372036854775807LL) },
        { "9223372036854775808", juce::var (9223372036854775808.0) },
        { "-9223372036854775808", juce::var (-9223372036854775808.0) },
        { "123456789012345678901234567890", juce::var (1.2345678901234568e29) },
        { "12345678901234567890.5e-10", juce::var (1234567890.1234567) },
        { "1" + std::string (400, '0'), juce::var (inf) },
        { "1" + std::string (30, '0') + "e-99999999999", juce::var (0.0) },
        { "1" + std::string (30, '0') + "E+2", juce::var (1.0e32) },
        { "0000000000000000000000042", juce::var (42) },
        { "1e99999999999999999999", juce::var (inf) },
        { "1e999999999", juce::var (inf) },
        { "2.5e-0000000000000000001", juce::var (0.25) },
        { "0.000e99999999999", juce::var (0.0) },
        { "7e-99999999999", juce::var (0.0) },
        { "1.5e+300", juce::var (1.5e300) },
    };

    for (const auto& c : cases)
    {
        // Each number sits in an array under "v", so the parser has to end it at ']'.
        const auto parsed = vantor::parseBridgeJson (juce::String ("{\"v\": [") + c.number + "]}");
        ASSERT_TRUE (parsed["v"].isArray()) << c.number;
        const auto& value = parsed["v"][0];
        // Comparing isDouble separately catches an integer read as a double with the same printed
        // value, which the string comparison alone would miss.
        EXPECT_EQ (value.isDouble(), c.value.isDouble()) << c.number;
        EXPECT_EQ (value.toString(), c.value.toString()) << c.number;
    }

    // juce::JSON takes whatever follows a minus sign for a digit, and reads past the end of the
    // text after a final one (found by the bridge fuzzer): such text is no JSON and gives nothing.
    for (const char* text : { R"({"pan": -)", R"({"pan": - )", R"({"pan": -})", R"({"pan": -x})", R"({"pan": --5})" })
        EXPECT_TRUE (vantor::parseBridgeJson (text).isVoid()) << text;

    // A minus sign, spaces and then digits still read as a negative number, and a "-" inside a
    // string stays text.
    EXPECT_EQ (static_cast<double> (vantor::parseBridgeJson (R"({"pan": - 0.5, "name": "-"})")["pan"]), -0.5);

    // Digits inside strings are text, whichever quote character delimits them.
    const auto parsed = vantor::parseBridgeJson (R"({"a": "123456789012345678901234", "b": '99999999999999999999\'9'})");
    EXPECT_EQ (parsed["a"].toString(), "123456789012345678901234");
    // The escaped single quote inside the single-quoted string reads as a plain quote and does not
    // end the string.
    EXPECT_EQ (parsed["b"].toString(), "99999999999999999999'9");
}

//==============================================================================
TEST (BridgeMessageParse, NeedsAnObjectWithAStringType)
{
    struct Case { const char* text; bool valid; const char* type; const char* id; };

    // Validity needs only an object whose "type" is a string. A non-string id reads as empty, and
    // extra keys such as payload never affect validity. Truncated text and empty text fail like
    // any other non-JSON.
    const Case cases[] = {
        { "{\"type\":\"pong\"}",                          true,  "pong", "" },
        { "{\"type\":\"\",\"id\":\"x\"}",                 true,  "",     "x" },   // empty type is still a type
        { "{\"id\":7,\"payload\":[1],\"type\":\"ack\"}",  true,  "ack",  "" },    // non-string id reads empty
        { "{ \"type\" : \"ack\" , \"id\" : \"abc\" }",    true,  "ack",  "abc" },
        { "{\"type\":5}",                                 false, "",     "" },
        { "{\"type\":null}",                              false, "",     "" },
        { "{\"kind\":\"pong\"}",                          false, "",     "" },
        { "[\"type\",\"pong\"]",                          false, "",     "" },
        { "\"pong\"",                                     false, "",     "" },
        { "not json",                                     false, "",     "" },
        { "{\"type\":\"pong\"",                           false, "",     "" },
        { "",                                             false, "",     "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto message = BridgeMessage::parse (c.text);
        // ASSERT rather than EXPECT, so a case whose validity is wrong stops before the optional
        // is dereferenced.
        ASSERT_EQ (message.has_value(), c.valid);

        if (c.valid)
        {
            EXPECT_EQ (message->type, c.type);
            EXPECT_EQ (message->id, c.id);
        }
    }
}

TEST (BridgeMessageParse, PayloadIsCopiedAsItStandsOrVoidWhenAbsent)
{
    // A missing payload stays void rather than becoming an empty object, and any other JSON kind
    // is kept as parsed.
    EXPECT_TRUE (BridgeMessage::parse ("{\"type\":\"x\"}")->payload.isVoid());
    EXPECT_TRUE (BridgeMessage::parse ("{\"type\":\"x\",\"payload\":[1,2]}")->payload.isArray());
    EXPECT_EQ (static_cast<int> (BridgeMessage::parse ("{\"type\":\"x\",\"payload\":42}")->payload), 42);
    EXPECT_EQ (BridgeMessage::parse ("{\"type\":\"x\",\"payload\":{\"ok\":true}}")->payload["ok"], juce::var (true));
}

TEST (BridgeMessageParse, TextNestedDeeperThanTheBoundDoesNotParse)
{
    // The object itself is one level: 31 arrays inside it make 32, the deepest accepted.
    const auto within = "{\"type\":\"x\",\"payload\":" + nested (vantor::maxJsonNesting - 1) + "}";
    // One more array makes 33 levels, and the whole message is refused, not just its payload.
    const auto beyond = "{\"type\":\"x\",\"payload\":" + nested (vantor::maxJsonNesting) + "}";
    EXPECT_TRUE (BridgeMessage::parse (within).has_value());
    EXPECT_FALSE (BridgeMessage::parse (beyond).has_value());

    // A megabyte of brackets would overflow the parsing thread's stack if it reached the parser.
    EXPECT_FALSE (BridgeMessage::parse (std::string (1 << 20, '[')).has_value());
    // The raw reader refuses the deep text as well, giving void rather than a partial value.
    EXPECT_TRUE (vantor::parseBridgeJson (std::string (1 << 20, '{')).isVoid());

    // Brackets inside strings are text, with either quote character; an escaped quote does not end one.
    const auto deepText = std::string (200, '[');
    EXPECT_TRUE (BridgeMessage::parse ("{\"type\":\"x\",\"name\":\"" + deepText + "\"}").has_value());
    EXPECT_TRUE (BridgeMessage::parse ("{\"type\":\"x\",\"payload\":['" + deepText + "']}").has_value());
    // The name is 'a', an escaped quote and the brackets. If the escaped quote ended the string,
    // the 200 brackets would count as nesting and parsing would fail.
    EXPECT_TRUE (BridgeMessage::parse ("{\"type\":\"x\",\"name\":\"a\\\"" + deepText + "\"}").has_value());

    // A double quote inside a single-quoted string does not open a string of its own.
    EXPECT_FALSE (BridgeMessage::parse ("{\"type\":\"x\",\"payload\":['\"'," + nested (40) + "]}").has_value());
}

//==============================================================================
TEST (BridgeMessageWrite, PingIsTypeIdAndEmptyPayloadInThisOrderOnOneLine)
{
    const auto id = vantor::TcpBridgeClient::makeCommandId();
    const auto text = BridgeMessage::makePing (id).toJson().toStdString();

    // Spaces are allowed around the separators, but the key order is fixed as type, id, payload,
    // and the payload must be an empty object.
    const std::regex shape (R"(\{ *"type": *"ping", *"id": *"[0-9a-f]{32}", *"payload": *\{ *\} *\})");
    EXPECT_TRUE (std::regex_match (text, shape)) << text;
    EXPECT_NE (text.find (id.toStdString()), std::string::npos);
}

TEST (BridgeMessageWrite, EnvelopeKeepsItsPayloadUnchanged)
{
    // The aggregate order is type, id, payload.
    const BridgeMessage message { "scan_progress", "abc", json ("[1, \"two\", {\"three\": 3.5}]") };
    const auto parsed = juce::JSON::parse (message.toJson());

    auto* object = parsed.getDynamicObject();
    ASSERT_NE (object, nullptr);
    // Property order comes from the parsed object, so checking the names by index proves the order
    // in which toJson wrote them.
    ASSERT_EQ (object->getProperties().size(), 3);
    EXPECT_EQ (object->getProperties().getName (0).toString(), "type");
    EXPECT_EQ (object->getProperties().getName (1).toString(), "id");
    EXPECT_EQ (object->getProperties().getName (2).toString(), "payload");
    // Both sides go through JSON::toString, so the payload must come back with the same values and
    // structure, including 3.5 as a double.
    EXPECT_EQ (juce::JSON::toString (parsed["payload"], true), juce::JSON::toString (message.payload, true));
    // The envelope must fit on one line, with no CR or LF anywhere in it.
    EXPECT_FALSE (message.toJson().containsAnyOf ("\r\n"));
}

TEST (BridgeMessageWrite, CommandIdsAreFreshVersion4UuidsIn32LowerCaseHexDigits)
{
    // Twelve hex digits, the version nibble 4, three more, a variant nibble of 8 to b, and fifteen
    // more make 32 lower-case digits with no dashes.
    const std::regex shape ("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
    std::set<juce::String> seen;

    for (int i = 0; i < 200; ++i)
    {
        const auto id = vantor::TcpBridgeClient::makeCommandId();
        EXPECT_TRUE (std::regex_match (id.toStdString(), shape)) << id;
        seen.insert (id);
    }

    // All 200 ids must be distinct; a repeat would shrink the set.
    EXPECT_EQ (seen.size(), 200u);
}

//==============================================================================
TEST (BridgeAck, SuccessFlagPrefersTheTopLevelThenThePayloadThenTrue)
{
    struct Case { const char* text; bool ok; };

    // At each level only a boolean "ok" decides. A string or null at the top falls through to the
    // payload, and a string or array payload falls through to true. The case with "ok":1 expects
    // true, which also matches a fall-through to the payload's true.
    const Case cases[] = {
        { "{\"type\":\"ack\"}",                                            true },
        { "{\"type\":\"ack\",\"ok\":false}",                               false },
        { "{\"type\":\"ack\",\"ok\":false,\"payload\":{\"ok\":true}}",     false },
        { "{\"type\":\"ack\",\"ok\":true,\"payload\":{\"ok\":false}}",     true },
        { "{\"type\":\"ack\",\"ok\":\"yes\",\"payload\":{\"ok\":false}}",  false },  // a string "ok" falls back
        { "{\"type\":\"ack\",\"ok\":1,\"payload\":{\"ok\":true}}",         true },
        { "{\"type\":\"ack\",\"payload\":{\"ok\":\"false\"}}",             true },
        { "{\"type\":\"ack\",\"payload\":[false]}",                        true },
        { "{\"type\":\"ack\",\"ok\":null}",                                true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vantor::ackSucceeded (json (c.text)), c.ok) << c.text;
}

TEST (BridgeAck, OnlyTheBooleanTrueMakesAnAckAPong)
{
    struct Case { const char* text; bool pong; };

    // Only a boolean true at the top level counts: 1, the string "true" and a pong inside the
    // payload all give false.
    const Case cases[] = {
        { "{\"type\":\"ack\",\"pong\":true}",     true },
        { "{\"type\":\"ack\",\"pong\":false}",    false },
        { "{\"type\":\"ack\",\"pong\":1}",        false },
        { "{\"type\":\"ack\",\"pong\":\"true\"}", false },
        { "{\"type\":\"ack\"}",                   false },
        { "{\"type\":\"ack\",\"payload\":{\"pong\":true}}", false },  // only the top level counts
    };

    for (const auto& c : cases)
        EXPECT_EQ (vantor::ackCountsAsPong (json (c.text)), c.pong) << c.text;
}

TEST (BridgePong, KeysOfTheWrongKindKeepWhatWasRecorded)
{
    struct Case { const char* text; const char* version; const char* build; bool stale; };

    // Only a non-empty string version or build, or a boolean stale, replaces what is already
    // recorded. Numbers, strings of the wrong kind, empty strings and keys inside the payload
    // leave the recorded 1.0, b1 and true in place.
    const Case cases[] = {
        { "{\"type\":\"pong\"}",                                                   "1.0", "b1", true },
        { "{\"type\":\"pong\",\"rs_version\":\"2.0\",\"rs_build\":\"b2\",\"rs_stale\":false}", "2.0", "b2", false },
        { "{\"type\":\"pong\",\"rs_version\":\"\",\"rs_build\":\"\"}",             "1.0", "b1", true },
        { "{\"type\":\"pong\",\"rs_version\":2,\"rs_stale\":\"no\"}",               "1.0", "b1", true },
        { "{\"type\":\"pong\",\"rs_stale\":0}",                                     "1.0", "b1", true },
        { "{\"type\":\"pong\",\"payload\":{\"rs_version\":\"9\"}}",                 "1.0", "b1", true },
    };

    for (const auto& c : cases)
    {
        // The info is rebuilt for each case, so one case's update cannot carry into the next.
        vantor::ScriptInfo info { "1.0", "b1", true };
        vantor::readPongInfo (json (c.text), info);
        EXPECT_EQ (info.version, c.version) << c.text;
        EXPECT_EQ (info.build, c.build) << c.text;
        EXPECT_EQ (info.stale, c.stale) << c.text;
    }
}

//==============================================================================
TEST (RoomStateTracks, ReadsEachObjectOfTracksFromThePayloadOrTheTopLevel)
{
    const char* tracks = "[{\"lom_id\": 12345678901234, \"index\": 3, \"name\": \"Lead \\u00e9\", \"color\": 16711680,"
                         " \"pan\": -0.25, \"output_meter_level\": 0.75, \"mute\": true, \"solo\": false},"
                         " 7, \"x\", null, {\"name\": \"Bare\"}]";

    const juce::String inPayload = juce::String ("{\"type\":\"room_state\",\"payload\":{\"tracks\":") + tracks + "}}";
    const juce::String payloadNotObject = juce::String ("{\"type\":\"room_state\",\"payload\":[1],\"tracks\":") + tracks + "}";
    const juce::String noPayload = juce::String ("{\"type\":\"room_state\",\"tracks\":") + tracks + "}";

    // The tracks are found in the payload object, at the top level when the payload is an array,
    // and at the top level when there is no payload.
    for (const auto& text : { inPayload, payloadNotObject, noPayload })
    {
        SCOPED_TRACE (text);
        const auto list = vantor::parseRoomStateTracks<TrackRecord> (juce::JSON::parse (text));
        ASSERT_TRUE (list.has_value());
        ASSERT_EQ (list->size(), 2u);  // 7, "x" and null are skipped

        const auto& first = (*list)[0];
        EXPECT_EQ (first.lomId, 12345678901234);  // beyond 32 bits
        EXPECT_EQ (first.index, 3);
        EXPECT_EQ (first.name, juce::String::fromUTF8 ("Lead \xc3\xa9"));
        EXPECT_EQ (first.colour, 16711680);
        EXPECT_FLOAT_EQ (first.pan, -0.25f);
        EXPECT_FLOAT_EQ (first.outputMeterLevel, 0.75f);
        EXPECT_TRUE (first.mute);
        EXPECT_FALSE (first.solo);

        const auto& bare = (*list)[1];  // missing keys read as 0, empty text or false
        EXPECT_EQ (bare.lomId, 0);
        EXPECT_EQ (bare.index, 0);
        EXPECT_EQ (bare.name, "Bare");
        EXPECT_EQ (bare.colour, 0);
        EXPECT_FLOAT_EQ (bare.pan, 0.0f);
        EXPECT_FLOAT_EQ (bare.outputMeterLevel, 0.0f);
        EXPECT_FALSE (bare.mute);
        EXPECT_FALSE (bare.solo);
    }
}

TEST (RoomStateTracks, MissingOrMalformedTracksSayNothingButAnEmptyArrayIsAnEmptySession)
{
    struct Case { const char* text; bool hasList; };

    // A present but empty array gives an empty list. A missing key, a tracks value that is not an
    // array, and a top level that is not an object give no list at all.
    const Case cases[] = {
        { "{\"type\":\"room_state\",\"payload\":{\"tracks\":[]}}",           true },
        { "{\"type\":\"room_state\",\"tracks\":[]}",                         true },
        { "{\"type\":\"room_state\"}",                                        false },
        { "{\"type\":\"room_state\",\"payload\":{}}",                         false },
        { "{\"type\":\"room_state\",\"payload\":{\"tracks\":{}}}",            false },
        { "{\"type\":\"room_state\",\"payload\":{\"tracks\":\"none\"}}",      false },
        { "{\"type\":\"room_state\",\"payload\":{\"tracks\":null}}",          false },
        { "[{\"tracks\":[]}]",                                                false },
        // The payload object wins even when the top level holds tracks.
        { "{\"type\":\"room_state\",\"payload\":{\"x\":1},\"tracks\":[]}",    false },
    };

    for (const auto& c : cases)
    {
        const auto list = vantor::parseRoomStateTracks<TrackRecord> (json (c.text));
        EXPECT_EQ (list.has_value(), c.hasList) << c.text;

        if (list.has_value())
        {
            EXPECT_TRUE (list->empty()) << c.text;
        }
    }
}
