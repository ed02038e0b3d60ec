#include "core/ValueTreeReader.h"
#include "tests/support/RealtimeSafetyProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

namespace
{
    // The stream form of juce::ValueTree, written by hand so that a test can say exactly which count
    // or length lies.
    class StreamBuilder
    {
    public:
        StreamBuilder& name (const char* text) { stream.write (text, strlen (text) + 1); return *this; }
        StreamBuilder& count (int value) { stream.writeCompressedInt (value); return *this; }
        StreamBuilder& byte (int value) { stream.writeByte ((char) value); return *this; }
        StreamBuilder& bytes (const void* data, size_t size) { stream.write (data, size); return *this; }
        StreamBuilder& repeat (int times, const std::function<void (StreamBuilder&)>& part) { for (int i = 0; i < times; ++i) part (*this); return *this; }

        /** A compressed int with the given raw size byte and as many following bytes as it says. */
        StreamBuilder& rawCount (juce::uint8 sizeByte, juce::uint64 magnitude)
        {
            stream.writeByte ((char) sizeByte);

            for (int i = 0; i < (sizeByte & 0x7f); ++i)
                stream.writeByte ((char) ((magnitude >> (8 * i)) & 0xff));

            return *this;
        }

        juce::MemoryBlock block() const { return stream.getMemoryBlock(); }

    private:
        juce::MemoryOutputStream stream;
    };

    // A tree with one property of every kind the stream form knows, nested arrays and children.
    juce::ValueTree treeWithEveryValueType()
    {
        juce::MemoryBlock binary;
        binary.append ("\x00\x01\xff", 3);

        juce::ValueTree root ("ROOT");
        root.setProperty ("int", -123456, nullptr);
        root.setProperty ("int64", (juce::int64) -9000000000123, nullptr);
        root.setProperty ("double", -0.1, nullptr);
        root.setProperty ("true", true, nullptr);
        root.setProperty ("false", false, nullptr);
        root.setProperty ("text", juce::String::fromUTF8 ("B\xc3\xa4ss \xe2\x80\x94 take"), nullptr);
        root.setProperty ("empty", juce::String(), nullptr);
        root.setProperty ("void", juce::var(), nullptr);
        root.setProperty ("binary", binary, nullptr);
        root.setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0, juce::var() } }, nullptr);

        juce::ValueTree child ("CHILD");
        child.setProperty ("x", 1, nullptr);
        child.appendChild (juce::ValueTree ("GRANDCHILD"), nullptr);
        root.appendChild (child, nullptr);
        root.appendChild (juce::ValueTree ("SECOND"), nullptr);
        return root;
    }

    juce::MemoryBlock toBytes (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    // Longest that a hostile count may make JUCE reserve: small against the gigabytes it could ask for.
    constexpr size_t allocationCap = 1 << 20;
}

//==============================================================================
TEST (ValueTreeReader, ReadsEverythingThatJuceWrites)
{
    const auto tree = treeWithEveryValueType();
    const auto bytes = toBytes (tree);

    ASSERT_TRUE (ValueTreeReader::isWellFormed (bytes.getData(), bytes.getSize()));
    const auto read = ValueTreeReader::read (bytes.getData(), bytes.getSize());
    EXPECT_TRUE (read.isEquivalentTo (tree));
    EXPECT_EQ (toBytes (read), bytes);

    // Bytes after the end of the tree are ignored, as JUCE ignores them.
    auto padded = bytes;
    padded.append ("\x00\xff junk", 7);
    EXPECT_TRUE (ValueTreeReader::read (padded.getData(), padded.getSize()).isEquivalentTo (tree));
}

// Random trees as JUCE writes them must all pass; the checks may only refuse what JUCE never writes.
TEST (ValueTreeReader, AcceptsRandomTreesThatJuceWrote)
{
    std::mt19937 random (77);
    const auto pick = [&random] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };

    std::function<juce::var (int)> randomValue = [&] (int depth) -> juce::var
    {
        switch (pick (depth < 3 ? 8 : 7))
        {
            case 0: return (int) random();
            case 1: return (juce::int64) random() << 20;
            case 2: return std::uniform_real_distribution<double> (-1e6, 1e6) (random);
            case 3: return pick (2) == 0;
            case 4: return juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9x"), pick (40));
            // Not empty: JUCE compares empty blocks with a memcmp of null pointers.
            case 5: { juce::MemoryBlock b ((size_t) (1 + pick (300))); b.fillWith ((juce::uint8) pick (256)); return b; }
            case 6: return {};
            default: { juce::Array<juce::var> a; for (int n = pick (5); --n >= 0;) a.add (randomValue (depth + 1)); return a; }
        }
    };

    std::function<juce::ValueTree (int)> randomTree = [&] (int depth)
    {
        juce::ValueTree tree (juce::Identifier ("T" + juce::String (pick (20))));

        for (int n = pick (12); --n >= 0;)
            tree.setProperty ("p" + juce::String (pick (30)), randomValue (0), nullptr);

        for (int n = depth < 4 ? pick (4) : 0; --n >= 0;)
            tree.appendChild (randomTree (depth + 1), nullptr);

        return tree;
    };

    for (int i = 0; i < 300; ++i)
    {
        const auto tree = randomTree (0);
        const auto bytes = toBytes (tree);
        ASSERT_TRUE (ValueTreeReader::isWellFormed (bytes.getData(), bytes.getSize())) << "tree " << i;
        ASSERT_TRUE (ValueTreeReader::read (bytes.getData(), bytes.getSize()).isEquivalentTo (tree)) << "tree " << i;
    }
}

// Each stream lies in one way that makes JUCE's own reader allocate gigabytes, spin, recurse without
// end, read past its data or fall out of step with it.
TEST (ValueTreeReader, RefusesHostileStreams)
{
    constexpr int huge = 0x7fffffff;

    const auto deepChildren = [] (int depth)
    {
        StreamBuilder b;
        b.repeat (depth, [] (StreamBuilder& s) { s.name ("A").count (0).count (1); });
        return b.name ("A").count (0).count (0).block();
    };

    // A property holding an array that holds an array... that holds a void value.
    const auto deepArrays = [] (int depth)
    {
        auto value = StreamBuilder().count (0).block();

        for (int i = 0; i < depth; ++i)
        {
            const auto payload = StreamBuilder().byte (7).count (1).bytes (value.getData(), value.getSize()).block();
            value = StreamBuilder().count ((int) payload.getSize()).bytes (payload.getData(), payload.getSize()).block();
        }

        return StreamBuilder().name ("T").count (1).name ("p").bytes (value.getData(), value.getSize()).count (0).block();
    };

    const auto manyProperties = [] (int n)
    {
        StreamBuilder b;
        b.name ("T").count (n);

        for (int i = 0; i < n; ++i)
            b.name (("p" + std::to_string (i)).c_str()).count (0);

        return b.count (0).block();
    };

    const auto manyChildren = [] (int n)  // n children of distinct types: n + 1 names
    {
        StreamBuilder b;
        b.name ("T").count (0).count (n);

        for (int i = 0; i < n; ++i)
            b.name (("c" + std::to_string (i)).c_str()).count (0).count (0);

        return b.block();
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", {} },
        { "no terminator on the type", StreamBuilder().bytes ("TEMBRA", 6).block() },
        { "empty type", StreamBuilder().name ("").count (0).count (0).block() },
        { "child count of two billion", StreamBuilder().name ("T").count (0).count (huge).block() },
        { "child count beyond the data", StreamBuilder().name ("T").count (0).count (3).name ("C").count (0).count (0).block() },
        { "property count of two billion", StreamBuilder().name ("T").count (huge).block() },
        { "more properties than one tree may hold", manyProperties (ValueTreeReader::maxPropertiesPerTree + 1) },
        { "negative property count", StreamBuilder().name ("T").count (-1).count (0).block() },
        { "property count of INT_MIN", StreamBuilder().name ("T").rawCount (0x84, 0x80000000u).count (0).block() },
        { "count with five length bytes", StreamBuilder().name ("T").rawCount (0x05, 0).byte (0).count (0).block() },
        { "count cut short", [] { auto m = StreamBuilder().name ("T").rawCount (0x04, 1).block(); m.setSize (m.getSize() - 2); return m; }() },
        { "empty property name", StreamBuilder().name ("T").count (1).name ("").count (5).byte (1).bytes ("\0\0\0\0", 4).count (0).block() },
        { "property name that decodes to nothing", StreamBuilder().name ("T").count (1).name ("\xc0\x80").count (0).count (0).block() },
        { "binary of two gigabytes", StreamBuilder().name ("T").count (1).name ("b").count (huge).byte (8).bytes ("xyz", 3).count (0).block() },
        { "array of two billion", StreamBuilder().name ("T").count (1).name ("a").count (6).byte (7).count (huge).count (0).count (0).block() },
        { "text longer than the data", StreamBuilder().name ("T").count (1).name ("s").count (1000).byte (5).bytes ("abc", 4).count (0).block() },
        { "text without its zero", StreamBuilder().name ("T").count (1).name ("s").count (4).byte (5).bytes ("ab\xf0", 3).count (0).block() },
        { "int whose length says more", StreamBuilder().name ("T").count (1).name ("i").count (9).byte (1).bytes ("\1\0\0\0\0\0\0\0", 8).count (0).block() },
        { "int whose length says less", StreamBuilder().name ("T").count (1).name ("i").count (1).byte (1).bytes ("\1\0\0\0", 4).count (0).block() },
        { "double cut short", StreamBuilder().name ("T").count (1).name ("d").count (9).byte (4).bytes ("\0\0\0", 3).block() },
        { "stream ends inside the properties", StreamBuilder().name ("T").count (2).name ("a").count (0).block() },
        { "stream ends before the child count", StreamBuilder().name ("T").count (0).block() },
        { "children nested 100000 deep", deepChildren (100000) },
        { "children nested one deeper than allowed", deepChildren (ValueTreeReader::maxDepth + 1) },
        { "arrays nested 5000 deep", deepArrays (5000) },
        { "too many distinct names", manyChildren (ValueTreeReader::maxDistinctNames) },
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        RealtimeSafetyProbe probe;
        EXPECT_FALSE (ValueTreeReader::isWellFormed (bytes.getData(), bytes.getSize()));
        EXPECT_FALSE (ValueTreeReader::read (bytes.getData(), bytes.getSize()).isValid());
        EXPECT_LT (probe.counts().largestAllocation, allocationCap);
    }

    // The same builders just inside the limits are fine.
    for (const auto& bytes : { deepChildren (ValueTreeReader::maxDepth), deepArrays (3),
                               manyProperties (ValueTreeReader::maxPropertiesPerTree),
                               manyChildren (ValueTreeReader::maxDistinctNames - 1) })
        EXPECT_TRUE (ValueTreeReader::read (bytes.getData(), bytes.getSize()).isValid());
}

// Every prefix of a stream stops inside the tree: JUCE would return part of it, the reader nothing.
TEST (ValueTreeReader, RefusesEveryPrefix)
{
    const auto bytes = toBytes (treeWithEveryValueType());

    for (size_t length = 0; length < bytes.getSize(); ++length)
        ASSERT_FALSE (ValueTreeReader::isWellFormed (bytes.getData(), length)) << "prefix of " << length << " bytes";
}
