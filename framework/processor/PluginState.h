#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace tesk
{
/** One step of a path from a root to a node: the node's type and how many earlier
    siblings have that type. */
struct TreePathStep
{
    juce::Identifier type;
    int occurrence = 0;
};

/** Merges source into target: nodes correspond by path of (type, occurrence); found
    nodes get the source's properties, missing nodes whose parent exists are appended.
    Nothing is ever removed. */
void mergeTreeInto (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager);

/** The node at path below (and including) root; invalid when not found. */
juce::ValueTree findNodeByPath (const juce::ValueTree& root, const std::vector<TreePathStep>& path);

/** Turns numeric-looking string properties of the whole tree into numbers. */
void convertNumericStrings (juce::ValueTree& tree, juce::UndoManager* undoManager);

/** Removes every node of the given type at any depth (a root stays). */
void removeChildrenOfTypeRecursive (juce::ValueTree& tree, const juce::Identifier& type);

/** Removes the property from the tree and all its descendants. */
void removePropertyRecursive (juce::ValueTree& tree, const juce::Identifier& name);

/** "a.b.c" -> a * 65536 + b * 256 + c. */
int versionStringToInt (const juce::String& text);
} // namespace tesk
