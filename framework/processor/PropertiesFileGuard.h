#pragma once

#include "framework/processor/PluginState.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tesk
{
/** What a juce::PropertiesFile kept as XML may hold before JUCE opens it.

    JUCE's reader trusts the file: its parser recurses once per nesting level, and for
    each key it adds it compares the name with all names before it. When it saves, JUCE
    parses every value with the same parser in case it is XML (and expands the entities
    of a document type in it without end when one names itself), and stores a value that
    is XML as an element. A file keeps to these bounds as it is, with every value that
    the parser would read as XML, and as JUCE would write it back from its values. */
struct PropertiesFileBounds
{
    /** Bounds of the file, of each value that the parser reads as XML, and of the file
        that JUCE writes from the values. */
    XmlLimits limits;
    /** Most bytes of all key names together. */
    std::size_t maxNameBytes;
    /** Keys that the program writes itself; a value of one that holds no XML may be
        replaced and one that is missing may be added without the written file leaving
        limits: the file JUCE writes without them keeps room for them, ownElements
        elements, ownAttributes attributes and ownBytes bytes. */
    juce::StringArray ownKeys;
    int ownElements;
    int ownAttributes;
    std::size_t ownBytes;
};

/** True when the file may be given to juce::PropertiesFile: a "PROPERTIES" document
    within bounds, read through readBoundedXmlFile. Any thread. */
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
