/*
 * Wraps a ValueTree node and passes its change notifications to std::function callbacks. Being a
 * listener on its own tree member, it hears changes in the whole subtree: the general callbacks
 * receive them all, while callbacks kept per property serve the root node alone.
 */
#include "framework/processor/DataTree.h"

namespace tesk
{
DataTree::DataTree (juce::UndoManager* um)
    : undoManager (um)
{
    tree.addListener (this);
}

DataTree::DataTree (const juce::ValueTree& node, juce::UndoManager* um)
    : tree (node), undoManager (um)
{
    tree.addListener (this);
}

DataTree::~DataTree()
{
    tree.removeListener (this);
}

void DataTree::setTree (const juce::ValueTree& node, juce::UndoManager* um)
{
    tree = node;          // the listener registration moves with the assignment
    tree.addListener (this); // no duplicate when it is already registered
    undoManager = um;
}

void DataTree::addPropertyCallback (const juce::Identifier& property, std::function<void (const juce::var&)> callback)
{
    auto firstCall = callback;
    // The first call runs on a separate copy, so a callback that registers anew for this property
    // cannot destroy the function being run.
    propertyCallbacks[property] = std::move (callback);

    const juce::var current = tree.isValid() ? tree.getProperty (property) : juce::var();
    if (firstCall)
        firstCall (current);
}

void DataTree::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (onPropertyChange)
        onPropertyChange (changed, property);

    // ValueTree compares by shared node, not by content, so an equal-looking child is still turned
    // away.
    if (changed != tree)
        return;

    const auto entry = propertyCallbacks.find (property);
    if (entry == propertyCallbacks.end() || ! entry->second)
        return;

    // The copy keeps the value steady even if the callback sets the property again.
    const juce::var value = changed.getProperty (property);
    entry->second (value);
}

void DataTree::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (onChildAdded)
        onChildAdded (parent, child);
}

void DataTree::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (onChildRemoved)
        onChildRemoved (parent, child, index);
}
} // namespace tesk
