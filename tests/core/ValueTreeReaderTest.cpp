#include "core/ValueTreeReader.h"
#include "tests/support/RealtimeSafetyProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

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
        { "empty type", StreamBuilder().name ("").count (0).count (0).block() },
        { "property count of two billion", StreamBuilder().name ("T").count (huge).block() },
        { "more properties than one tree may hold", manyProperties (ValueTreeReader::maxPropertiesPerTree + 1) },
        { "negative property count", StreamBuilder().name ("T").count (-1).count (0).block() },
        { "negative child count", StreamBuilder().name ("T").count (0).count (-3).name ("C").count (0).count (0).block() },
        { "property count of INT_MIN", StreamBuilder().name ("T").rawCount (0x84, 0x80000000u).count (0).block() },
        { "count with five length bytes", StreamBuilder().name ("T").rawCount (0x05, 0).byte (0).count (0).block() },
        { "empty property name", StreamBuilder().name ("T").count (1).name ("").count (5).byte (1).bytes ("\0\0\0\0", 4).count (0).block() },
        { "property name that decodes to nothing", StreamBuilder().name ("T").count (1).name ("\xc0\x80").count (0).count (0).block() },
        { "text without its zero", StreamBuilder().name ("T").count (1).name ("s").count (4).byte (5).bytes ("ab\xf0", 3).count (0).block() },
        { "int whose length says more", StreamBuilder().name ("T").count (1).name ("i").count (9).byte (1).bytes ("\1\0\0\0\0\0\0\0", 8).count (0).block() },
        { "int whose length says less", StreamBuilder().name ("T").count (1).name ("i").count (1).byte (1).bytes ("\1\0\0\0", 4).count (0).block() },
        { "array whose length says less", StreamBuilder().name ("T").count (1).name ("a").count (3).byte (7).count (1).count (0).count (0).block() },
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

// Counts and lengths that run past the end of the data read as a stream cut short: what stands whole
// before the end is kept, and nothing is reserved for what the count promised.
TEST (ValueTreeReader, CountsBeyondTheDataEndAtTheCut)
{
    constexpr int huge = 0x7fffffff;
    const auto tree = [] (const char* type, std::initializer_list<std::pair<const char*, juce::var>> properties = {},
                          std::initializer_list<juce::ValueTree> children = {})
    {
        juce::ValueTree t (type);

        for (const auto& [name, value] : properties)
            t.setProperty (name, value, nullptr);

        for (const auto& child : children)
            t.appendChild (child, nullptr);

        return t;
    };

    const std::tuple<const char*, juce::MemoryBlock, juce::ValueTree> cases[] {
        { "empty", {}, {} },
        { "no terminator on the type", StreamBuilder().bytes ("TEMBRA", 6).block(), {} },
        { "child count of two billion", StreamBuilder().name ("T").count (0).count (huge).block(), tree ("T") },
        { "child count beyond the data", StreamBuilder().name ("T").count (0).count (3).name ("C").count (0).count (0).block(),
          tree ("T", {}, { tree ("C") }) },
        { "property count cut short", [] { auto m = StreamBuilder().name ("T").rawCount (0x04, 1).block(); m.setSize (m.getSize() - 2); return m; }(),
          tree ("T") },
        { "binary of two gigabytes", StreamBuilder().name ("T").count (2).name ("i").count (5).byte (1).bytes ("\7\0\0\0", 4)
                                         .name ("b").count (huge).byte (8).bytes ("xyz", 3).count (0).block(),
          tree ("T", { { "i", 7 } }) },
        { "array of two billion", StreamBuilder().name ("T").count (1).name ("a").count (6).byte (7).count (huge).count (0).count (0).block(), tree ("T") },
        { "text longer than the data", StreamBuilder().name ("T").count (1).name ("s").count (1000).byte (5).bytes ("abc", 4).count (0).block(), tree ("T") },
        { "double cut short", StreamBuilder().name ("T").count (1).name ("d").count (9).byte (4).bytes ("\0\0\0", 3).block(), tree ("T") },
        { "property name cut short", StreamBuilder().name ("T").count (2).name ("a").count (0).bytes ("nam", 3).block(), tree ("T", { { "a", {} } }) },
        { "stream ends before the child count", StreamBuilder().name ("T").count (0).block(), tree ("T") },
        { "child type cut short", StreamBuilder().name ("T").count (0).count (2).name ("C").count (0).count (0).bytes ("TRA", 3).block(),
          tree ("T", {}, { tree ("C") }) },
    };

    for (const auto& [name, bytes, expected] : cases)
    {
        SCOPED_TRACE (name);
        RealtimeSafetyProbe probe;
        EXPECT_FALSE (ValueTreeReader::isWellFormed (bytes.getData(), bytes.getSize()));
        const auto read = ValueTreeReader::read (bytes.getData(), bytes.getSize());
        EXPECT_EQ (read.isValid(), expected.isValid());
        EXPECT_TRUE (read.isEquivalentTo (expected)) << read.toXmlString();
        EXPECT_LT (probe.counts().largestAllocation, allocationCap);
    }
}

namespace
{
    juce::MemoryBlock toBytes (const juce::var& value)
    {
        juce::MemoryOutputStream stream;
        value.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    /** True when every property of `part` stands in `whole` at the same place with the same bytes, and
        each of its children is the child of `whole` at the same index, holding only what that holds.
        An invalid tree holds nothing. */
    bool holdsOnlyWhatIsIn (const juce::ValueTree& part, const juce::ValueTree& whole)
    {
        if (! part.isValid())
            return true;

        if (part.getType() != whole.getType() || part.getNumChildren() > whole.getNumChildren())
            return false;

        for (int i = 0; i < part.getNumProperties(); ++i)
        {
            const auto name = part.getPropertyName (i);

            if (! whole.hasProperty (name) || toBytes (part[name]) != toBytes (whole[name]))
                return false;
        }

        for (int i = 0; i < part.getNumChildren(); ++i)
            if (! holdsOnlyWhatIsIn (part.getChild (i), whole.getChild (i)))
                return false;

        return true;
    }

    /** How many properties and children of `reference` `part` lacks or holds differently. */
    int partsMissing (const juce::ValueTree& reference, const juce::ValueTree& part)
    {
        if (! reference.isValid())
            return 0;

        if (! part.isValid() || part.getType() != reference.getType())
            return 1;

        int missing = 0;

        for (int i = 0; i < reference.getNumProperties(); ++i)
        {
            const auto name = reference.getPropertyName (i);

            if (! part.hasProperty (name) || toBytes (part[name]) != toBytes (reference[name]))
                ++missing;
        }

        for (int i = 0; i < reference.getNumChildren(); ++i)
            missing += i < part.getNumChildren() ? partsMissing (reference.getChild (i), part.getChild (i)) : 1;

        return missing;
    }
}

// A stream cut anywhere keeps what JUCE's own reader gets from the same bytes, less at most the one
// name or value that the cut goes through, and nothing that the whole tree does not hold. JUCE fills
// that one in with zeros or a piece of its text; a piece of a name ("int" of "int64") can even
// overwrite a whole property read before it. A longer piece never keeps less.
TEST (ValueTreeReader, KeepsWhatEachPrefixHolds)
{
    const auto tree = treeWithEveryValueType();
    const auto bytes = toBytes (tree);
    juce::ValueTree previous;

    for (size_t length = 0; length <= bytes.getSize(); ++length)
    {
        SCOPED_TRACE ("prefix of " + std::to_string (length) + " bytes");

        // A copy of exactly that length, so that a read past its end shows under AddressSanitizer.
        juce::HeapBlock<char> prefix (std::max<size_t> (length, 1));
        std::memcpy (prefix.get(), bytes.getData(), length);

        const auto read = ValueTreeReader::read (prefix.get(), length);
        const auto byJuce = juce::ValueTree::readFromData (prefix.get(), length);

        ASSERT_TRUE (holdsOnlyWhatIsIn (read, tree)) << read.toXmlString();
        ASSERT_LE (partsMissing (byJuce, read), 1) << read.toXmlString() << byJuce.toXmlString();
        ASSERT_TRUE (holdsOnlyWhatIsIn (previous, read)) << read.toXmlString();
        previous = read;
    }

    // The last byte is the last child's child count: without it the tree is still whole.
    EXPECT_TRUE (ValueTreeReader::read (bytes.getData(), bytes.getSize() - 1).isEquivalentTo (tree));
}

// A name that stands twice in one tree (writeToStream never writes that) is set again as JUCE's own
// reader sets it: in the place where it first stood, to the later value, unless JUCE counts the two
// equal (same type, and var::equals), when the earlier stays. JUCE compares two empty blocks with a
// memcmp of null pointers, which the sanitizer builds halt on; there the cases with empty blocks fail
// by halting, and in every build they show that the rule holds around them.
TEST (ValueTreeReader, ARepeatedNameIsSetAgainAsJuceSetsIt)
{
    using Properties = std::vector<std::pair<const char*, juce::var>>;

    const auto stream = [] (const Properties& properties)
    {
        StreamBuilder b;
        b.name ("T").count ((int) properties.size());

        for (const auto& [name, value] : properties)
        {
            const auto bytes = toBytes (value);
            b.name (name).bytes (bytes.getData(), bytes.getSize());
        }

        return b.count (0).block();
    };

    // Each name once, so that building the reference compares nothing.
    const auto tree = [] (const Properties& properties)
    {
        juce::ValueTree t ("T");

        for (const auto& [name, value] : properties)
            t.setProperty (name, value, nullptr);

        return t;
    };

    const auto list = [] (auto... items) { return juce::var (juce::Array<juce::var> { juce::var (items)... }); };
    const juce::var empty { juce::MemoryBlock() };
    const juce::var ab { juce::MemoryBlock ("ab", 2) };

    const struct
    {
        const char* what;
        Properties written, expected;
        bool juceReadsItSafely;  // and is then the reference
    } cases[] {
        { "two numbers", { { "p", 1 }, { "p", 2 } }, { { "p", 2 } }, true },
        { "a double within JUCE's epsilon of the earlier", { { "p", 0.0 }, { "p", 1.0e-20 } }, { { "p", 0.0 } }, true },
        { "an equal number of another type", { { "p", 1 }, { "p", 1.0 } }, { { "p", 1.0 } }, true },
        { "arrays that JUCE counts equal", { { "p", list (1, "x") }, { "p", list (1.0, "x") } }, { { "p", list (1, "x") } }, true },
        { "a bool after a number, in arrays", { { "p", list (2) }, { "p", list (true) } }, { { "p", list (2) } }, true },
        { "the place of the first", { { "a", 1 }, { "b", 2 }, { "a", 3 } }, { { "a", 3 }, { "b", 2 } }, true },
        { "two empty blocks", { { "p", empty }, { "p", empty } }, { { "p", empty } }, false },
        { "an empty block after a block", { { "p", ab }, { "p", empty } }, { { "p", empty } }, true },
        { "a block after an empty block", { { "p", empty }, { "p", ab } }, { { "p", ab } }, true },
        { "empty blocks around another property", { { "a", empty }, { "b", 1 }, { "a", empty }, { "b", empty } },
          { { "a", empty }, { "b", empty } }, false },
        { "arrays that differ after empty blocks", { { "p", list (empty, 1) }, { "p", list (empty, 2) } },
          { { "p", list (empty, 2) } }, false },
        { "arrays that JUCE counts equal, with empty blocks", { { "p", list (empty, 1) }, { "p", list (empty, 1.0) } },
          { { "p", list (empty, 1) } }, false },
        { "nested arrays with empty blocks", { { "p", list (list (empty), 1) }, { "p", list (list (empty), 2) } },
          { { "p", list (list (empty), 2) } }, false },
    };

    for (const auto& [what, written, expected, juceReadsItSafely] : cases)
    {
        SCOPED_TRACE (what);
        const auto bytes = stream (written);
        ASSERT_TRUE (ValueTreeReader::isWellFormed (bytes.getData(), bytes.getSize()));

        // Compared as bytes: isEquivalentTo would compare the empty blocks with JUCE's memcmp.
        const auto read = ValueTreeReader::read (bytes.getData(), bytes.getSize());
        EXPECT_EQ (toBytes (read), toBytes (tree (expected))) << read.toXmlString();

        if (juceReadsItSafely)
        {
            EXPECT_EQ (toBytes (read), toBytes (juce::ValueTree::readFromData (bytes.getData(), bytes.getSize())));
        }
    }

    // The fuzzer's find: a tree "n" that promises 8 properties and is cut after two "n", both empty blocks.
    const juce::uint8 found[] { 0x6e, 0x00, 0x01, 0x08, 0x6e, 0x00, 0x01, 0x01, 0x08, 0x6e, 0x00, 0x01, 0x01, 0x08 };
    EXPECT_FALSE (ValueTreeReader::isWellFormed (found, sizeof (found)));
    const auto read = ValueTreeReader::read (found, sizeof (found));
    EXPECT_EQ (toBytes (read), toBytes (juce::ValueTree ("n").setProperty ("n", empty, nullptr))) << read.toXmlString();
}
