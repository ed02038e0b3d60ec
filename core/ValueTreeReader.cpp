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

    /** var::equals, except that two empty blocks are equal without a look at their data: JUCE
        hands memcmp the null data of both. Arrays are walked here so that this holds inside them,
        in JUCE's order: its array comparison asks the other array's element, and between types that
        matters (true equals 2, 2 does not equal true). */
    bool equalsAsJuceDoes (const juce::var& a, const juce::var& b)
    {
        if (a.isBinaryData() && b.isBinaryData())
        {
            const auto& blockA = *a.getBinaryData();
            const auto& blockB = *b.getBinaryData();
            return blockA.getSize() == blockB.getSize() && (blockA.isEmpty() || blockA == blockB);
        }

        if (a.isArray() && b.isArray())
        {
            const auto* arrayA = a.getArray();
            const auto* arrayB = b.getArray();

            if (arrayA == arrayB)
                return true;

            if (arrayA == nullptr || arrayB == nullptr || arrayA->size() != arrayB->size())
                return false;

            for (int i = 0; i < arrayA->size(); ++i)
                if (! equalsAsJuceDoes (arrayB->getReference (i), arrayA->getReference (i)))
                    return false;

            return true;
        }

        return a.equals (b);
    }

    /** A name read again, as juce::NamedValueSet::set (and so ValueTree::readFromStream) takes it:
        the later value, unless JUCE counts the two equal, when the earlier stays. */
    void setAgain (juce::var& earlier, juce::var&& later)
    {
        if (! (earlier.hasSameTypeAs (later) && equalsAsJuceDoes (earlier, later)))
            earlier = std::move (later);
    }

    /** How far a part of the stream could be read. */
    enum class Step
    {
        whole,      // read to its end
        cut,        // the data ends inside it
        malformed   // not something writeToStream writes
    };

    /** Follows the bytes as ValueTree::readFromStream and var::readFromStream consume them. Every
        read is checked against the end, so the walk itself is linear in the size of the data.
        When asked to build, it also makes the tree of the parts it read whole: only do that after
        a walk without building has found nothing malformed, so that no name of a refused stream
        reaches JUCE's string pool. */
    class StreamWalker
    {
    public:
        StreamWalker (const void* data, size_t numBytes, bool buildTree) noexcept
            : bytes (static_cast<const juce::uint8*> (data)), size (numBytes), building (buildTree)
        {
        }

        /** Walks one tree; when building, `tree` becomes what stands whole of it. */
        Step walkTree (int depth, juce::ValueTree& tree)
        {
            if (depth > ValueTreeReader::maxDepth)
                return Step::malformed;

            const auto typeStart = pos;
            int numProperties = 0;

            if (const auto step = readName(); step != Step::whole)
                return step;

            if (building)
                tree = juce::ValueTree (decodeName (typeStart));

            if (const auto step = readCount (numProperties); step != Step::whole)
                return step;

            if (numProperties > ValueTreeReader::maxPropertiesPerTree)
                return Step::malformed;

            if (const auto step = walkProperties (depth, numProperties, tree); step != Step::whole)
                return step;

            // No room is reserved for the children: a count that the data cannot hold ends at the cut.
            int numChildren = 0;

            if (const auto step = readCount (numChildren); step != Step::whole)
                return step;

            for (int i = 0; i < numChildren; ++i)
            {
                juce::ValueTree child;
                const auto step = walkTree (depth + 1, child);

                if (child.isValid())
                    tree.appendChild (child, nullptr);

                if (step != Step::whole)
                    return step;
            }

            return Step::whole;
        }

    private:
        size_t remaining() const noexcept { return size - pos; }

        bool skip (size_t numBytes) noexcept
        {
            if (remaining() < numBytes)
                return false;

            pos += numBytes;
            return true;
        }

        /** The properties of one tree, set on it once each when they end (whole or cut): setting a
            name twice would have JUCE compare the two values itself (see setAgain). */
        Step walkProperties (int depth, int numProperties, juce::ValueTree& tree)
        {
            juce::NamedValueSet properties;
            auto step = Step::whole;

            for (int i = 0; i < numProperties && step == Step::whole; ++i)
                step = walkProperty (depth, properties);

            for (const auto& property : properties)
                tree.setProperty (property.name, property.value, nullptr);

            return step;
        }

        /** A name and its value; the property is set only when both are whole. */
        Step walkProperty (int depth, juce::NamedValueSet& properties)
        {
            const auto nameStart = pos;

            if (const auto step = readName(); step != Step::whole)
                return step;

            const auto valueStart = pos;

            if (const auto step = walkVar (depth + 1); step != Step::whole)
                return step;

            if (building)
            {
                juce::MemoryInputStream stream (bytes + valueStart, pos - valueStart, false);
                const juce::Identifier name (decodeName (nameStart));
                auto value = juce::var::readFromStream (stream);

                if (auto* earlier = properties.getVarPointer (name))
                    setAgain (*earlier, std::move (value));
                else
                    properties.set (name, std::move (value));
            }

            return Step::whole;
        }

        /** InputStream::readCompressedInt: a size byte (top bit: negative; low bits: 0 to 4 bytes
            that follow, little-endian). Only counts of 0 to INT_MAX pass: JUCE negates the value
            as an int, which overflows for INT_MIN. */
        Step readCount (int& out) noexcept
        {
            if (remaining() < 1)
                return Step::cut;

            const auto sizeByte = bytes[pos++];
            const auto numBytes = (size_t) (sizeByte & 0x7f);

            if (numBytes > 4)
                return Step::malformed;

            if (remaining() < numBytes)
                return Step::cut;

            juce::uint32 magnitude = 0;

            for (size_t i = 0; i < numBytes; ++i)
                magnitude |= (juce::uint32) bytes[pos + i] << (8 * i);

            pos += numBytes;

            const auto asInt = magnitude > (juce::uint32) std::numeric_limits<int>::max()
                                 ? (juce::int64) magnitude - ((juce::int64) 1 << 32)
                                 : (juce::int64) magnitude;
            const auto value = (sizeByte & 0x80) != 0 ? -asInt : asInt;

            if (value < 0 || value > std::numeric_limits<int>::max())
                return Step::malformed;

            out = (int) value;
            return Step::whole;
        }

        /** InputStream::readString: bytes up to a zero, decoded as UTF-8. A name that decodes to
            nothing (an empty text, or an overlong encoding of zero) would make JUCE skip the value
            that follows it, so it is refused. */
        Step readName()
        {
            const auto* start = bytes + pos;
            const auto* zero = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));

            if (zero == nullptr)
                return Step::cut;

            // The terminating zero stops the decoder before it can run past the name.
            if (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (start)).getAndAdvance() == 0)
                return Step::malformed;

            const std::string_view name (reinterpret_cast<const char*> (start), (size_t) (zero - start));
            pos += name.size() + 1;
            names.insert (name);
            return names.size() <= (size_t) ValueTreeReader::maxDistinctNames ? Step::whole : Step::malformed;
        }

        /** The whole name that starts there, decoded as JUCE decodes it. */
        juce::String decodeName (size_t start) const
        {
            juce::MemoryInputStream name (bytes + start, size - start, false);
            return name.readString();
        }

        /** var::readFromStream: a length, then (when the length is not 0) a marker and a payload of
            length - 1 bytes. JUCE reads numbers by their own size whatever the length says, so the
            length must agree with the payload that the marker implies. */
        Step walkVar (int depth)
        {
            int length = 0;

            if (depth > ValueTreeReader::maxDepth)
                return Step::malformed;

            if (const auto step = readCount (length); step != Step::whole)
                return step;

            if (length == 0)
                return Step::whole;  // void

            if (remaining() < 1)
                return Step::cut;

            const auto marker = bytes[pos++];
            const auto payload = (size_t) length - 1;
            const auto start = pos;

            switch (marker)
            {
                case intMarker:       if (! skip (4)) return Step::cut; break;
                case int64Marker:
                case doubleMarker:    if (! skip (8)) return Step::cut; break;
                case boolTrueMarker:
                case boolFalseMarker: break;
                case binaryMarker:    if (! skip (payload)) return Step::cut; break;

                case stringMarker:
                    // The text is decoded up to its end and one byte beyond unless a zero ends it.
                    if (payload == 0)
                        return Step::malformed;

                    if (remaining() < payload)
                        return Step::cut;

                    if (bytes[pos + payload - 1] != 0)
                        return Step::malformed;

                    pos += payload;
                    break;

                case arrayMarker:
                {
                    int count = 0;

                    if (const auto step = readCount (count); step != Step::whole)
                        return step;

                    // Each element takes at least a byte, so the loop ends at the cut at the latest.
                    for (int i = 0; i < count; ++i)
                        if (const auto step = walkVar (depth + 1); step != Step::whole)
                            return step;

                    break;
                }

                default:
                    // JUCE skips a marker it does not know by the stated length.
                    return skip (payload) ? Step::whole : Step::cut;
            }

            return pos - start == payload ? Step::whole : Step::malformed;
        }

        const juce::uint8* bytes;
        size_t size;
        size_t pos = 0;
        bool building;
        std::unordered_set<std::string_view> names;
    };

    Step walk (const void* data, size_t numBytes, juce::ValueTree& tree, bool buildTree)
    {
        if (data == nullptr || numBytes == 0)
            return Step::cut;

        StreamWalker walker (data, numBytes, buildTree);
        return walker.walkTree (0, tree);
    }
}

bool ValueTreeReader::isWellFormed (const void* data, size_t numBytes)
{
    juce::ValueTree unused;
    return walk (data, numBytes, unused, false) == Step::whole;
}

juce::ValueTree ValueTreeReader::read (const void* data, size_t numBytes)
{
    juce::ValueTree tree;

    if (walk (data, numBytes, tree, false) == Step::malformed)
        return {};

    walk (data, numBytes, tree, true);
    return tree;
}
