#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads a juce::ValueTree from bytes that may be damaged or hostile (a host's saved state).

    juce::ValueTree::readFromStream trusts the counts it finds in the data: a child count makes it
    reserve that many slots at once (gigabytes), a property or array count makes it loop that many
    times past the end of the data, a binary property reserves its stated size, and nesting recurses
    without limit. So the bytes are first walked exactly the way JUCE 8's reader will read them
    (juce_ValueTree.cpp, juce_Variant.cpp, InputStream::readCompressedInt), and the tree is then
    built from the parts the walk found whole, each value decoded by JUCE from exactly its own bytes.

    A stream that ends early (a project file cut short) keeps everything that stands whole before the
    end: the trees, properties and children already read, in their places. The one name or value
    that the end cuts through is left out, where JUCE would fill it in with zeros or a piece of its
    text; and a count that the end cuts through counts nothing, as in JUCE.

    Everything else that writeToStream never produces refuses the whole stream: negative counts,
    empty type or property names, lengths that disagree with their payload, text values without
    their terminating zero, nesting deeper than maxDepth, more than maxPropertiesPerTree properties
    on one tree (JUCE's property set is a list searched on each insertion) and more than
    maxDistinctNames distinct names (each becomes a permanent entry of JUCE's global string pool).
    Bytes after the end of the root tree are ignored, as JUCE ignores them.

    A property name that stands twice in one tree (writeToStream never writes that) is set again as
    JUCE's reader sets it: the later value replaces the earlier unless JUCE counts the two equal, and
    the property keeps the place where the name first stood. The values are compared here, though,
    not by JUCE, which hands memcmp the null data of two empty blocks.
*/
class ValueTreeReader
{
public:
    static constexpr int maxDepth = 32;
    static constexpr int maxPropertiesPerTree = 256;
    static constexpr int maxDistinctNames = 1024;

    /** True when the bytes hold one whole tree that JUCE can read without trusting a count it
        should not. */
    static bool isWellFormed (const void* data, size_t numBytes);

    /** The tree, or as much of it as stands whole before the end of a stream cut short; an invalid
        tree when the bytes are malformed or end before the root's type is whole. */
    static juce::ValueTree read (const void* data, size_t numBytes);
};
