#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>

namespace tesk
{
/** Binds code to one node of the state tree.

    A callback registered for a property is called once at registration with the
    property's current value (a void var when the node lacks it), and afterwards on
    every change of that property of this node (not of its children), on the thread
    that made the change. The three optional functions hear every change in the
    node's subtree. The DataTree never writes the node itself; owners write through
    `tree` and `undoManager`.
*/
class DataTree : public juce::ValueTree::Listener
{
public:
    explicit DataTree (juce::UndoManager* undoManager);
    DataTree (const juce::ValueTree& node, juce::UndoManager* undoManager);
    ~DataTree() override;

    /** Points at another node without calling any callback; registered callbacks stay. */
    void setTree (const juce::ValueTree& node, juce::UndoManager* undoManager);

    /** Stores (or replaces) the callback for property, then calls it once with the
        property's current value. */
    void addPropertyCallback (const juce::Identifier& property, std::function<void (const juce::var&)> callback);

    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    std::function<void (juce::ValueTree&, juce::Identifier)> onPropertyChange;
    std::function<void (juce::ValueTree&, juce::ValueTree&)> onChildAdded;
    std::function<void (juce::ValueTree&, juce::ValueTree&, int)> onChildRemoved;

    juce::ValueTree tree;
    juce::UndoManager* undoManager = nullptr;

private:
    struct IdentifierOrder
    {
        bool operator() (const juce::Identifier& a, const juce::Identifier& b) const
        {
            return a.toString() < b.toString();
        }
    };

    std::map<juce::Identifier, std::function<void (const juce::var&)>, IdentifierOrder> propertyCallbacks;

    JUCE_DECLARE_NON_COPYABLE (DataTree)
};
} // namespace tesk
