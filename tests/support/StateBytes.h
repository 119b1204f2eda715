#pragma once

// Saved states as bytes, for the tests and benchmarks of state loading. Header-only, so
// the benchmarks can use it too.

#include <juce_data_structures/juce_data_structures.h>

namespace testutil
{
/** The UTF-8 bytes of text. */
inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Encodes a tree the way the saved state does: XML text or JUCE's stream format. */
inline juce::MemoryBlock encodeState (const juce::ValueTree& tree, bool xml)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    if (xml)
        tree.createXml()->writeTo (out);
    else
        tree.writeToStream (out);
    out.flush();
    return block;
}

/** An XML state with the right magic whose "params" holds the given inner text. */
inline juce::String xmlState (const juce::String& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<plugindata magic=\"Orvelle\" version=\"0.9.0\"><params>"
           + inner + "</params></plugindata>";
}
} // namespace testutil
