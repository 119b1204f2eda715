#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace tesk
{
/** Bounds that XML text from outside (a saved state, a preset, a colour scheme, a
    settings file) must keep to be read at all. */
struct XmlLimits
{
    /** Largest text, in bytes. */
    std::size_t maxBytes;
    /** Deepest nesting of elements. */
    int maxDepth;
    /** Most elements, the text elements that the reader makes among them. */
    int maxElements;
    /** Most attributes on one element. */
    int maxAttributesPerElement;
    /** Most attributes in the whole text. */
    int maxAttributes;
    /** For text that JUCE's own parser reads again (the settings files, which
        juce::PropertiesFile opens itself): most bytes that parser copies for the
        references in attribute values. It copies a value once per reference in it, so
        each start tag counts its references times its longest value (in bytes of
        UTF-8 as JUCE holds it, a control character one byte), and the counts add up
        over the text. Text that only this reader reads needs no such bound. */
    std::uint64_t maxReferenceWork = std::numeric_limits<std::uint64_t>::max();
};

/** True when name is an element or attribute name that every reader of XML in this
    system reads alike: a letter, "_" or ":", then letters, digits, "_", ":", "." and
    "-", all ASCII. XML allows letters beyond ASCII too, but JUCE's parser asks the C
    library's locale what a letter is there, so such a name may not read back as it
    was written. Every name the plug-in writes is of this kind. */
bool isPortableXmlName (const char* name, std::size_t numBytes) noexcept;

/** isPortableXmlName for the UTF-8 form of name. */
bool isPortableXmlName (const juce::String& name) noexcept;

/** True for every character that a C library's locale may call a blank (iswspace):
    the white space of Unicode, control characters 9 to 13 among them. JUCE's parser
    asks the locale it runs in whether text is white space only. */
bool isBlankInSomeLocale (juce::juce_wchar c) noexcept;

/** True when data (UTF-8) is a whole XML document that this reader accepts within
    limits; see parseBoundedXml. Builds nothing. Any thread. */
bool isAcceptedXml (const void* data, std::size_t numBytes, const XmlLimits& limits);

/** isAcceptedXml for the UTF-8 form of text. */
bool isAcceptedXml (const juce::String& text, const XmlLimits& limits);

/** Reads XML text from outside: the one way in which this system reads XML that it did
    not make in the same process. The text is parsed by expat; the tree is built from
    its events with a stack of open elements, without recursion on the text's depth.

    Accepted is a well-formed XML 1.0 document in UTF-8 (a UTF-8 byte-order mark in
    front is skipped) that keeps to limits. Refused, besides anything not well formed:
    a document type declaration (so no entity but the five predefined ones), any other
    entity reference, malformed or overlong UTF-8, surrogates and code points above
    U+10FFFF, NUL (also as a reference), a UTF-16 or UTF-32 byte-order mark, text
    after the document element, and where JUCE's parser would read the text otherwise:
    - a processing instruction anywhere (the XML declaration is none): inside an
      element JUCE's parser never gets past one;
    - a character reference of more than 8 hexadecimal or 12 decimal digits, leading
      zeros counted: JUCE's parser reads no further and takes the rest as text;
    - an element or attribute name that is not isPortableXmlName;
    - a run of character data made only of blanks (isBlankInSomeLocale) that are not
      all space, tab, line feed or carriage return (as written, or as references):
      JUCE's parser keeps or drops such a run by the locale it runs in.

    JUCE's writer escapes every character outside printable ASCII as a reference,
    control characters too, which XML 1.0 does not allow: a reference to a control
    character (U+0001 to U+001F) is read as that character, and a reference to a
    surrogate, U+FFFE, U+FFFF or a code point above U+10FFFF (JUCE's decoder makes them
    from malformed text) as U+FFFD. (The reader hands expat Unicode noncharacters in
    their place, and marks those the text holds itself, so they read as they were.)

    The tree is the one juce::parseXML builds from the same text (from a file, which
    JUCE reads past a byte-order mark), with one text element for each run of character
    data that is not only white space (references included, comments dropped), except
    in these, which JUCE's writer never writes (so that the two agree on every text
    that JUCE wrote):
    - a CDATA section is part of the run it stands in here, where JUCE's parser makes
      it a text element of its own, even when it is empty or blank, and keeps a
      carriage return in it as it is (here a line break as in all text);
    - a tab, line feed or carriage return written as such in an attribute value is a
      space here, as XML normalises it (a carriage return and line feed one space);
      JUCE's parser keeps them as they are.
    - a reference to a surrogate, U+FFFE, U+FFFF or a code point above U+10FFFF reads
      as U+FFFD here, where JUCE's parser makes a malformed character of it.
    A reference to a control character (U+0001 to U+001F) reads as that character in
    both.
    Null when refused. Any thread. */
std::unique_ptr<juce::XmlElement> parseBoundedXml (const void* data, std::size_t numBytes, const XmlLimits& limits);

/** Reads a file from outside whole into data: only a regular file (a pipe could block,
    a device never end) of 1 to maxBytes bytes, and never more than maxBytes + 1 bytes
    of it, even when it grows while it is read. False when the file is missing,
    unreadable, empty or too large. Any thread. */
bool readBoundedFile (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& data);

/** Reads an XML file from outside (a colour scheme, a settings file) through
    readBoundedFile with limits.maxBytes and parseBoundedXml. Null when the file is
    missing, unreadable or refused. Any thread. */
std::unique_ptr<juce::XmlElement> readBoundedXmlFile (const juce::File& file, const XmlLimits& limits);
} // namespace tesk
