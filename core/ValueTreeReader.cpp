#include "core/ValueTreeReader.h"

#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace
{
    // Type markers of juce::var's stream form.
    enum Marker : juce::uint8
    {
        intMarker = 1,
        boolTrueMarker = 2,
        boolFalseMarker = 3,
        doubleMarker = 4,
        stringMarker = 5,
        int64Marker = 6,
        arrayMarker = 7,
        binaryMarker = 8
    };

    /** Follows the bytes as ValueTree::readFromStream and var::readFromStream consume them. Every
        read is checked against the end, so the walk itself is linear in the size of the data. */
    class StreamWalker
    {
    public:
        StreamWalker (const void* data, size_t numBytes) noexcept
            : bytes (static_cast<const juce::uint8*> (data)), size (numBytes)
        {
        }

        bool walkTree (int depth)
        {
            std::string_view type;
            int numProperties = 0;
            int numChildren = 0;

            if (depth > ValueTreeReader::maxDepth || ! readName (type) || ! readCount (numProperties)
                || numProperties > ValueTreeReader::maxPropertiesPerTree)
                return false;

            for (int i = 0; i < numProperties; ++i)
            {
                std::string_view name;

                if (! readName (name) || ! walkVar (depth + 1))
                    return false;
            }

            // JUCE reserves a slot per child before reading any: each child needs at least a byte.
            if (! readCount (numChildren) || (size_t) numChildren > remaining())
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! walkTree (depth + 1))
                    return false;

            return true;
        }

    private:
        size_t remaining() const noexcept { return size - pos; }

        bool readByte (juce::uint8& out) noexcept
        {
            if (remaining() < 1)
                return false;

            out = bytes[pos++];
            return true;
        }

        bool skip (size_t numBytes) noexcept
        {
            if (remaining() < numBytes)
                return false;

            pos += numBytes;
            return true;
        }

        /** InputStream::readCompressedInt: a size byte (top bit: negative; low bits: 0 to 4 bytes
            that follow, little-endian). Only counts of 0 to INT_MAX pass: JUCE negates the value
            as an int, which overflows for INT_MIN. */
        bool readCount (int& out) noexcept
        {
            juce::uint8 sizeByte = 0;

            if (! readByte (sizeByte))
                return false;

            const auto numBytes = (size_t) (sizeByte & 0x7f);

            if (numBytes > 4 || remaining() < numBytes)
                return false;

            juce::uint32 magnitude = 0;

            for (size_t i = 0; i < numBytes; ++i)
                magnitude |= (juce::uint32) bytes[pos + i] << (8 * i);

            pos += numBytes;

            const auto asInt = magnitude > (juce::uint32) std::numeric_limits<int>::max()
                                 ? (juce::int64) magnitude - ((juce::int64) 1 << 32)
                                 : (juce::int64) magnitude;
            const auto value = (sizeByte & 0x80) != 0 ? -asInt : asInt;

            if (value < 0 || value > std::numeric_limits<int>::max())
                return false;

            out = (int) value;
            return true;
        }

        /** InputStream::readString: bytes up to a zero, decoded as UTF-8. A name that decodes to
            nothing (an empty text, or an overlong encoding of zero) would make JUCE skip the value
            that follows it, so it is refused. */
        bool readName (std::string_view& out)
        {
            const auto* start = bytes + pos;
            const auto* zero = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

            if (zero == nullptr)
                return false;

            // The terminating zero stops the decoder before it can run past the name.
            if (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (start)).getAndAdvance() == 0)
                return false;

            out = std::string_view (reinterpret_cast<const char*> (start), (size_t) (zero - start));
            pos += out.size() + 1;
            names.insert (out);
            return names.size() <= (size_t) ValueTreeReader::maxDistinctNames;
        }

        /** var::readFromStream: a length, then (when the length is not 0) a marker and a payload of
            length - 1 bytes. JUCE reads numbers by their own size whatever the length says, so the
            length must agree with the payload that the marker implies. */
        bool walkVar (int depth)
        {
            int length = 0;

            if (depth > ValueTreeReader::maxDepth || ! readCount (length))
                return false;

            if (length == 0)
                return true;  // void

            juce::uint8 marker = 0;

            if (! readByte (marker))
                return false;

            const auto payload = (size_t) length - 1;
            const auto start = pos;

            switch (marker)
            {
                case intMarker:       if (! skip (4)) return false; break;
                case int64Marker:
                case doubleMarker:    if (! skip (8)) return false; break;
                case boolTrueMarker:
                case boolFalseMarker: break;
                case binaryMarker:    if (! skip (payload)) return false; break;

                case stringMarker:
                    // The text is decoded up to its end and one byte beyond unless a zero ends it.
                    if (payload == 0 || remaining() < payload || bytes[pos + payload - 1] != 0)
                        return false;

                    pos += payload;
                    break;

                case arrayMarker:
                {
                    int count = 0;

                    if (! readCount (count) || (size_t) count > remaining())
                        return false;

                    for (int i = 0; i < count; ++i)
                        if (! walkVar (depth + 1))
                            return false;

                    break;
                }

                default:
                    // JUCE skips a marker it does not know by the stated length.
                    return skip (payload);
            }

            return pos - start == payload;
        }

        const juce::uint8* bytes;
        size_t size;
        size_t pos = 0;
        std::unordered_set<std::string_view> names;
    };
}

bool ValueTreeReader::isWellFormed (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return false;

    StreamWalker walker (data, numBytes);
    return walker.walkTree (0);
}

juce::ValueTree ValueTreeReader::read (const void* data, size_t numBytes)
{
    if (! isWellFormed (data, numBytes))
        return {};

    juce::MemoryInputStream stream (data, numBytes, false);
    return juce::ValueTree::readFromStream (stream);
}
