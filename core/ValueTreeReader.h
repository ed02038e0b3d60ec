#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads a juce::ValueTree from bytes that may be damaged or hostile (a host's saved state).

    juce::ValueTree::readFromStream trusts the counts it finds in the data: a child count makes it
    reserve that many slots at once (gigabytes), a property or array count makes it loop that many
    times past the end of the data, a binary property reserves its stated size, and nesting recurses
    without limit. So the bytes are first walked exactly the way JUCE 8's reader will read them
    (juce_ValueTree.cpp, juce_Variant.cpp, InputStream::readCompressedInt), and handed to JUCE only
    when everything fits in the bytes that remain.

    The walk is also stricter than JUCE where writeToStream never produces the input: it refuses
    a stream that ends inside the tree (JUCE would fill in zeros and return half a tree), negative
    counts, empty type or property names, lengths that disagree with their payload, text values
    without their terminating zero, nesting deeper than maxDepth, more than maxPropertiesPerTree
    properties on one tree (JUCE's property set is a list searched on each insertion) and more than
    maxDistinctNames distinct names (each becomes a permanent entry of JUCE's global string pool).
    Bytes after the end of the root tree are ignored, as JUCE ignores them.
*/
class ValueTreeReader
{
public:
    static constexpr int maxDepth = 32;
    static constexpr int maxPropertiesPerTree = 256;
    static constexpr int maxDistinctNames = 1024;

    /** True when JUCE can read a tree from these bytes without trusting a count it should not. */
    static bool isWellFormed (const void* data, size_t numBytes);

    /** The tree, or an invalid tree when the bytes are not well formed. */
    static juce::ValueTree read (const void* data, size_t numBytes);
};
