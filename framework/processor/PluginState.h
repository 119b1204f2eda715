#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace tesk
{
/** One step of a path from a root down to a node: the node's type and how many earlier
    siblings of that node have the same type. The root's step has occurrence 0. */
struct TreePathStep
{
    juce::Identifier type;
    int occurrence = 0;
};

/** Merges source into target. Nodes correspond by path of (type, occurrence), not by
    position. A node found in the target gets every property of its source node, in the
    source's order, through undoManager (may be null); properties the source lacks stay.
    A node that is missing but whose parent exists is appended to that parent with the
    source node's properties; its children follow in turn. A node whose parent is missing
    too is skipped. Nothing is ever removed from the target. When the two roots have
    different types nothing changes. */
void mergeTreeInto (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager);

/** The node that path leads to from root (the first step names root itself); invalid
    when the path is empty, the first step's type differs from root's, or a step has no
    matching child. */
juce::ValueTree findNodeByPath (const juce::ValueTree& root, const std::vector<TreePathStep>& path);

/** Turns property values whose text looks like a number into numbers, in every node of
    the tree (parents before children), through undoManager (may be null). A text of 1 to
    63 characters drawn only from "0123456789,. +-e" becomes a double when it holds one of
    ".,e" (as juce::String::getDoubleValue reads it), else a 32-bit int (getIntValue).
    Values of every type are tested by their text, so bools become 1 and 0.

    The user's own texts, "progname" and "presetdesc", are never converted: a preset
    named "1,5" or a description "007" keeps its text. */
void convertNumericStrings (juce::ValueTree& tree, juce::UndoManager* undoManager);

/** Removes every node of the given type at any depth, without undo. When tree itself has
    the type it is removed from its parent (a root stays as it is). */
void removeChildrenOfTypeRecursive (juce::ValueTree& tree, const juce::Identifier& type);

/** Removes the property from tree and from all its descendants, without undo. */
void removePropertyRecursive (juce::ValueTree& tree, const juce::Identifier& name);

/** Version text "a.b.c" (split at "." and ",", blanks trimmed, empty parts dropped; each
    part read as its leading integer) as a * 65536 + b * 256 + c: "1.1.2" gives 65794,
    "0.9.0" 2304, "2" 131072, "" 0. Parts and result are limited to the int range instead
    of wrapping, so an absurdly large version stays absurdly large. */
int versionStringToInt (const juce::String& text);

/** Bounds that a saved state must keep to be decoded at all. Real states are a few
    kilobytes with a handful of nodes; the bounds keep hostile or corrupt data (from a
    host or a preset file) from costing more than a little time and memory. */
namespace statelimits
{
/** Largest encoded state, in bytes. */
inline constexpr std::size_t maxBytes = 8u * 1024u * 1024u;
/** Deepest nesting of nodes (and of var arrays in the tree stream). */
inline constexpr int maxDepth = 64;
/** Most nodes in one state. */
inline constexpr int maxNodes = 1024;
/** Most properties on one node. */
inline constexpr int maxPropertiesPerNode = 512;
/** Most values in one state: properties plus elements of var arrays. */
inline constexpr int maxValues = 65536;
/** Most characters of the preset description ("presetdesc"), typed or loaded. The
    editor's field lays its text out again at every change, at a cost that grows with
    the square of its length (a second at this length, minutes at ten times it); and a
    description in the characters the saved state spells longest (each a numeric
    reference of ten bytes) keeps the state far inside maxBytes, so a session or preset
    that holds it loads again. */
inline constexpr int maxDescriptionLength = 10000;
} // namespace statelimits

/** Decodes an encoded state: XML text when the data start with the five bytes "<?xml",
    read by the reader of outside XML (parseBoundedXml) and made into a tree here, else
    JUCE's tree stream encoding, walked and checked before JUCE reads it. Returns an
    invalid tree when the data do not decode or break one of the statelimits (too
    large, too deep, too many nodes or values, a count in the stream that claims more
    than the data hold, invalid or overlong UTF-8 in the stream; in the XML, whatever
    the reader refuses), or hold what the plug-in never saves: a node type or property
    name that is not a portable XML name (isPortableXmlName), a property named
    "base64:...", text between elements, a value other than void, int, int64, bool,
    double or text in the stream (or one whose size is not its kind's), a text with a
    zero, U+FFFE or U+FFFF in it. So what decodes saves as XML that decodes again.
    Any thread. */
juce::ValueTree decodeState (const void* data, std::size_t numBytes);
} // namespace tesk
