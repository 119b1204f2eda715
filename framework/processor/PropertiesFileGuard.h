#pragma once

#include "framework/processor/XmlReader.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tesk
{
/** What a juce::PropertiesFile kept as XML may hold before JUCE opens it.

    JUCE's reader trusts the file: its parser recurses once per nesting level, expands
    the entities of a document type without end when one names itself, copies an
    attribute value once per reference in it, and for each key it adds it compares the
    name with all names before it. When it saves, JUCE parses every value with the same
    parser in case it is XML, and stores a value that is XML as an element. So JUCE
    gets only text that the reader of outside XML (XmlReader.h) has accepted within
    limits: the file, every value that JUCE's parser would read as XML, and the file
    JUCE writes back from the values. */
struct PropertiesFileBounds
{
    /** Bounds of the file, of each value that JUCE's parser reads as XML, and of the
        file that JUCE writes from the values. */
    XmlLimits limits;
    /** Most bytes of all key names together. */
    std::size_t maxNameBytes;
    /** Keys that the program writes itself; a value of one that holds no XML may be
        replaced and one that is missing may be added without the written file leaving
        limits: the file JUCE writes without them keeps room for them, ownElements
        elements, ownAttributes attributes, ownBytes bytes (see valueLineBytes) and
        ownReferenceWork of limits.maxReferenceWork (see valueReferenceWork). */
    juce::StringArray ownKeys;
    int ownElements;
    int ownAttributes;
    std::size_t ownBytes;
    std::uint64_t ownReferenceWork;
};

/** Most bytes that JUCE writes into the file for one byte of a key or value: a
    quotation mark becomes "&quot;", more than any other character (a control
    character becomes at most "&#31;", one outside ASCII a numeric reference of at most
    3.5 bytes per byte of its UTF-8). */
inline constexpr std::size_t maxEscapedBytesPerByte = 6;

/** Most bytes of the line that JUCE writes for a key of nameBytes bytes whose value,
    not XML, takes valueBytes bytes of UTF-8: the VALUE element with its two
    attributes, indentation, a line break where the line gets long, and the end of
    the line. */
constexpr std::size_t valueLineBytes (std::size_t nameBytes, std::size_t valueBytes)
{
    return 64 + maxEscapedBytesPerByte * (nameBytes + valueBytes);
}

/** Most reference work (XmlLimits::maxReferenceWork) of a value, not XML, that takes
    valueBytes bytes of UTF-8: each byte a reference, in a value of that length. */
constexpr std::uint64_t valueReferenceWork (std::size_t valueBytes)
{
    return (std::uint64_t) valueBytes * valueBytes;
}

/** True when juce::parseXML, given text, may read beyond its first character: when
    the first character that is not a blank is "<". Every character that Unicode calls
    white space counts as a blank here, as JUCE asks the C library's locale what a
    blank is. Other text JUCE's parser leaves at once, returning no element. */
bool mayBeReadAsXml (const juce::String& text) noexcept;

/** True when the file may be given to juce::PropertiesFile: a "PROPERTIES" document
    within bounds. Any thread. */
bool isReadablePropertiesFile (const juce::File& file, const PropertiesFileBounds& bounds);

/** Renames a refused file (or whatever else has its name) to
    "<name>.refused-<yyyymmdd>-<hhmmss>" next to it, with "-2", "-3" ... when that name is
    taken, so that no refused file ever replaces another. False when it could not be
    moved. */
bool setAsideRefusedFile (const juce::File& file);

/** The file to give juce::PropertiesFile: file itself when it is missing or readable,
    and after a refused one was set aside (JUCE then starts without values). An empty
    File when a refused file cannot be moved (a read-only folder). */
juce::File admitPropertiesFile (const juce::File& file, const PropertiesFileBounds& bounds);
} // namespace tesk
