#pragma once

#include "framework/processor/XmlReader.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace tesk
{
/** What a juce::PropertiesFile kept as XML may hold before JUCE opens it.

    JUCE's reader trusts the file: its parser recurses once per nesting level, copies
    an attribute value once per reference in it, never gets past a processing
    instruction inside an element, and for each key it adds it compares the name with
    all names before it. When it saves, JUCE parses every value with the same parser in
    case it is XML, and stores a value that is XML as an element. So JUCE never gets
    text from outside: the reader of outside XML (XmlReader.h) reads the file, and the
    file JUCE opens is JUCE's own writing of the values it would hold, each value that
    JUCE's parser reads as XML in JUCE's own writing of the tree the reader built from
    it (admitPropertiesFile, propertiesFileValue). The bounds are those of that file. */
struct PropertiesFileBounds
{
    /** Bounds of the file read, of each value that JUCE's parser reads as XML, and of
        the file that JUCE writes from the values. */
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
    /** For keys whose values have a form of their own that a JUCE decoder trusts: false
        for a value (of that key) that does not keep to it. Null when no key has one. */
    std::function<bool (const juce::String& key, const juce::String& value)> keepsItsForm = nullptr;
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
    white space counts as a blank here (isBlankInSomeLocale), as JUCE asks the C
    library's locale what a blank is. Other text JUCE's parser leaves at once,
    returning no element. */
bool mayBeReadAsXml (const juce::String& text) noexcept;

/** True when an element of tree holds both text and elements. JUCE's single-line
    writer, with which juce::PropertiesFile reads a value stored as an element, writes
    an element that follows text as if lines were on, and ends on a null pointer where
    such an element has elements inside it or wraps its attributes. */
bool hasMixedContent (const juce::XmlElement& tree);

/** The text to hand juce::PropertiesFile as a value: value itself when JUCE's parser
    does not read it as XML (mayBeReadAsXml); when it does, JUCE's own single-line
    writing of the tree the reader builds from it within limits, which is the text
    JUCE holds once it has saved the value and read it back. Nothing when the reader
    refuses it, or when the tree has mixed content (hasMixedContent). Any thread. */
std::optional<juce::String> propertiesFileValue (const juce::String& value, const XmlLimits& limits);

/** True when text is a block of at most maxBytes bytes in the base-64 form of
    juce::MemoryBlock::toBase64Encoding: the byte count in decimal (no sign, no leading
    zero), ".", then exactly the characters JUCE writes for that count, all from its
    alphabet. (MemoryBlock::fromBase64Encoding allocates what the count says.) */
bool isJuceBase64Block (const juce::String& text, std::size_t maxBytes) noexcept;

/** A properties file's text read strictly and written back as juce::PropertiesFile
    writes it. */
struct RewrittenProperties
{
    /** False when the text is refused as a whole: the reader refuses it, it is no
        "PROPERTIES" document, its names take more than maxNameBytes, or the file JUCE
        writes from its values leaves the bounds. */
    bool readable = false;
    /** The keys and values that JUCE would hold, in its order, each value that JUCE's
        parser reads as XML as JUCE reads it back from its own writing. */
    juce::StringArray keys, values;
    /** JUCE's writing of values (XmlElement::writeTo with the default format, as
        juce::PropertiesFile::saveAsXml writes). */
    juce::String text;
    /** Values that failed their checks and are not among values. */
    int dropped = 0;
};

/** Reads the text of a properties file with the reader of outside XML within
    bounds.limits and takes the values as juce::PropertiesFile would take them: a
    VALUE with a name (a later one of the same name replaces the value) holds the text
    of its "val" attribute, or its first child written out on one line. A value is
    dropped when bounds.keepsItsForm refuses it, when the reader refuses it where JUCE's
    parser would read it as XML, or when its XML has mixed content (hasMixedContent),
    also as the first child of its VALUE. Any thread. */
RewrittenProperties rewriteProperties (const void* data, std::size_t numBytes, const PropertiesFileBounds& bounds);

/** Renames a refused file (or whatever else has its name) to
    "<name>.refused-<yyyymmdd>-<hhmmss>" next to it, with "-2", "-3" ... when that name is
    taken, so that no refused file ever replaces another. False when it could not be
    moved. */
bool setAsideRefusedFile (const juce::File& file);

/** What admitPropertiesFile found and did. */
enum class PropertiesFileAdmission
{
    none,      ///< no file: JUCE starts without values
    untouched, ///< the file is JUCE's own writing of its values already
    rewritten, ///< every value kept; the file replaced at once by JUCE's writing of them
    cleaned,   ///< values dropped: the file set aside, JUCE's writing of the rest in its place
    setAside,  ///< refused as a whole (see RewrittenProperties::readable) and set aside
    unusable   ///< the file could not be written or set aside: JUCE gets no file
};

struct AdmittedPropertiesFile
{
    /** The file to give juce::PropertiesFile; an empty File when admission is unusable
        (JUCE then neither reads nor writes a file, and the values live in memory). */
    juce::File file;
    PropertiesFileAdmission admission;
};

/** Makes the file at its name one that JUCE may open: reads it through readBoundedFile
    and rewriteProperties; leaves a file that already is JUCE's own writing of its values
    as it is, writes that writing in its place otherwise (setting the original aside
    first when values were dropped), and sets aside a file refused as a whole, so that
    JUCE starts without values. Message thread or any thread that no juce::PropertiesFile
    of the file is used on. */
AdmittedPropertiesFile admitPropertiesFile (const juce::File& file, const PropertiesFileBounds& bounds);
} // namespace tesk
