#include "room/BridgeFrameReader.h"
#include "room/BridgeMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    /** A frame as the script writes it, built here byte by byte. */
    std::string frame (const std::string& body)
    {
        const auto n = (std::uint32_t) body.size();
        std::string bytes { (char) (n >> 24), (char) (n >> 16), (char) (n >> 8), (char) n };
        return bytes + body;
    }

    std::string header (std::uint32_t n)
    {
        return { (char) (n >> 24), (char) (n >> 16), (char) (n >> 8), (char) n };
    }

    struct Result
    {
        std::vector<juce::String> texts;
        bool failed = false;
    };

    /** Feeds the stream in pieces of pieceSize bytes (0: all at once), taking every whole frame after
        each piece, as the client does. */
    Result readInPieces (const std::string& stream, size_t pieceSize)
    {
        vantor::BridgeFrameReader reader;
        Result result;
        const auto step = pieceSize == 0 ? std::max<size_t> (stream.size(), 1) : pieceSize;

        for (size_t i = 0; i < stream.size(); i += step)
        {
            reader.append (stream.data() + i, std::min (step, stream.size() - i));

            while (auto text = reader.nextFrame())
                result.texts.push_back (*text);
        }

        result.failed = reader.hasFailed();
        return result;
    }
}

// One piece, byte by byte and uneven pieces must give the same frames: several frames in one read,
// a frame over many reads, and a length that leaves no boundary to find again.
TEST (BridgeFrameReader, GivesTheSameFramesHoweverTheBytesArrive)
{
    const std::string big (vantor::maxFrameBodyBytes, 'x');

    struct Case { const char* name; std::string stream; std::vector<juce::String> texts; bool failed; };

    const Case cases[] = {
        { "one frame", frame (R"({"type":"pong"})"), { R"({"type":"pong"})" }, false },
        { "three frames", frame ("a") + frame ("bc") + frame ("def"), { "a", "bc", "def" }, false },
        { "a frame and half a header", frame ("a") + header (5).substr (0, 2), { "a" }, false },
        { "a frame and half a body", frame ("a") + header (5) + "ab", { "a" }, false },
        { "a leading zero reads empty", frame (std::string ("\0x", 2)) + frame ("y"), { "", "y" }, false },
        { "length 0", frame ("a") + header (0) + frame ("b"), { "a" }, true },
        { "length above 1 MiB", header (vantor::maxFrameBodyBytes + 1) + big, {}, true },
        { "length 0xffffffff", std::string (4, '\xff') + frame ("b"), {}, true },
        { "a body of exactly 1 MiB", frame (big) + frame ("z"), { juce::String (big), "z" }, false },
    };

    for (const auto& c : cases)
    {
        for (size_t pieceSize : { (size_t) 0, (size_t) 1, (size_t) 3, (size_t) 7, (size_t) 65536 })
        {
            if (pieceSize == 1 && c.stream.size() > 100000)
                continue;

            const auto result = readInPieces (c.stream, pieceSize);
            EXPECT_EQ (result.texts, c.texts) << c.name << ", pieces of " << pieceSize;
            EXPECT_EQ (result.failed, c.failed) << c.name << ", pieces of " << pieceSize;
        }
    }
}

// The client reads no more than the reader asks for, so a frame never takes bytes of the next.
TEST (BridgeFrameReader, AsksForWhatTheOldestFrameLacks)
{
    vantor::BridgeFrameReader reader;
    EXPECT_EQ (reader.bytesToCompleteFrame(), 4u);

    const auto bytes = frame ("hello");
    reader.append (bytes.data(), 2);
    EXPECT_EQ (reader.bytesToCompleteFrame(), 2u);

    reader.append (bytes.data() + 2, 4);
    EXPECT_EQ (reader.bytesToCompleteFrame(), 3u);
    EXPECT_FALSE (reader.nextFrame().has_value());

    reader.append (bytes.data() + 6, 3);
    EXPECT_EQ (reader.bytesToCompleteFrame(), 0u);
    EXPECT_EQ (reader.nextFrame(), juce::String ("hello"));
    EXPECT_EQ (reader.bytesToCompleteFrame(), 4u);

    const auto bad = header (0);
    reader.append (bad.data(), bad.size());
    EXPECT_FALSE (reader.nextFrame().has_value());
    EXPECT_TRUE (reader.hasFailed());
    EXPECT_EQ (reader.bytesToCompleteFrame(), 0u);

    // A new connection starts clean.
    reader.reset();
    EXPECT_FALSE (reader.hasFailed());
    reader.append (bytes.data(), bytes.size());
    EXPECT_EQ (reader.nextFrame(), juce::String ("hello"));
}
