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

/** Encodes a tree the way the saved state does: XML text (as the plug-in writes it) or
    JUCE's stream format. */
inline juce::MemoryBlock encodeState (const juce::ValueTree& tree, bool xml = true)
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

namespace testutil
{
/** A path of maxBytes bytes of UTF-8 or just below, from "/", made of one character c
    repeated, in folders whose names take at most 255 bytes (the file system's limit
    for one name). */
inline juce::String longestPath (juce::juce_wchar c, int maxBytes = 4095)
{
    const auto character = juce::String::charToString (c);
    const auto bytesPerCharacter = (int) character.getNumBytesAsUTF8();
    const auto folder = juce::String::repeatedString (character, 255 / bytesPerCharacter);
    juce::String path;
    while ((int) path.getNumBytesAsUTF8() + 1 + (int) folder.getNumBytesAsUTF8() <= maxBytes)
        path << "/" << folder;
    const auto rest = (maxBytes - (int) path.getNumBytesAsUTF8() - 1) / bytesPerCharacter;
    if (rest > 0)
        path << "/" << juce::String::repeatedString (character, rest);
    return path;
}

/** The alphabets of the longest texts: characters that JUCE's writer escapes as
    numeric references of 3 and 4 bytes of UTF-8, and the ASCII character it escapes
    the longest way. */
struct Alphabet
{
    const char* name;
    juce::juce_wchar character;
};
inline constexpr Alphabet longestTextAlphabets[] { { "CJK", 0x4e2d }, { "emoji", 0x1f600 }, { "quotation marks", '"' } };
} // namespace testutil

namespace testutil
{
/** Gives processor's "params" "presetdesc" character c repeated as often as its saved
    state stays within maxBytes, and returns that state. */
template <typename Processor>
juce::MemoryBlock saveWithLongestDescription (Processor& processor, juce::juce_wchar c, std::size_t maxBytes)
{
    const auto save = [&processor]
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    };
    processor.params.setProperty ("presetdesc", juce::String(), nullptr);
    const auto base = save().getSize();

    // What JUCE's writer makes of one c in an attribute.
    juce::XmlElement probe ("a");
    probe.setAttribute ("b", juce::String::charToString (c));
    const auto escaped = probe.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).getNumBytesAsUTF8() - 9;

    // Less the room for a line break and indentation that the writer may put before it.
    const auto count = (int) ((maxBytes - base - 64) / escaped);
    processor.params.setProperty ("presetdesc", juce::String::repeatedString (juce::String::charToString (c), count), nullptr);
    return save();
}
} // namespace testutil
