#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace tesk
{
/** Sets several properties of the state tree as one undo step.

    Fill it with addProperty, then hand it to the undo manager (which performs it at
    once and owns it afterwards). perform sets the new values in list order, undo the
    values from before in reverse order, both without an undo manager so that the
    tree's listeners hear plain changes. A change whose tree is invalid is skipped.

    Within one transaction the undo manager merges a following action of this class
    that changes the same properties of the same nodes in the same order: the merged
    action keeps the values from before the first and sets those of the second, so a
    continuous drag collapses into a single undo step.

    The changes hold counted references to their nodes, so undo and redo still reach a
    node that has been removed from the state tree. Message thread only.
*/
class ValueTreeSetMultiPropertyUndoableAction : public juce::UndoableAction
{
public:
    /** Units one change counts for in the undo manager's size budget. */
    static constexpr int unitsPerChange = 72;

    ValueTreeSetMultiPropertyUndoableAction() = default;

    /** Appends a change of property on tree to newValue, remembering the property's
        current value (void when the property does not exist). Writes nothing. */
    void addProperty (juce::ValueTree tree, juce::Identifier property, juce::var newValue);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;
    /** The merge of this action with next (see the class description), or null. */
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override;

    struct Change
    {
        juce::ValueTree tree;
        juce::Identifier property;
        juce::var newValue;
        juce::var oldValue;
    };

    /** The changes, in the order perform applies them. */
    std::vector<Change> changes;

private:
    JUCE_DECLARE_NON_COPYABLE (ValueTreeSetMultiPropertyUndoableAction)
};
} // namespace tesk
