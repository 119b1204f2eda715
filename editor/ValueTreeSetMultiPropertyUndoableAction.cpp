/*
 * Batches property writes so that one undo step covers them all. addProperty records old and new
 * values, perform and undo replay that list in opposite directions, and createCoalescedAction
 * folds two matching lists into one.
 */
#include "editor/ValueTreeSetMultiPropertyUndoableAction.h"

namespace tesk
{
void ValueTreeSetMultiPropertyUndoableAction::addProperty (juce::ValueTree tree, juce::Identifier property,
                                                           juce::var newValue)
{
    // Read first, because the next statement moves tree and property away.
    auto oldValue = tree.getProperty (property); // void for an invalid tree or a missing property
    changes.push_back ({ std::move (tree), std::move (property), std::move (newValue), std::move (oldValue) });
}

bool ValueTreeSetMultiPropertyUndoableAction::perform()
{
    for (auto& change : changes)
        if (change.tree.isValid())
            change.tree.setProperty (change.property, change.newValue, nullptr);

    return true;
}

bool ValueTreeSetMultiPropertyUndoableAction::undo()
{
    for (auto change = changes.rbegin(); change != changes.rend(); ++change)
        if (change->tree.isValid())
            change->tree.setProperty (change->property, change->oldValue, nullptr);

    // True even if changes were skipped: on false the undo manager clears its history.
    return true;
}

int ValueTreeSetMultiPropertyUndoableAction::getSizeInUnits()
{
    return unitsPerChange * (int) changes.size();
}

juce::UndoableAction* ValueTreeSetMultiPropertyUndoableAction::createCoalescedAction (juce::UndoableAction* next)
{
    auto* other = dynamic_cast<ValueTreeSetMultiPropertyUndoableAction*> (next);

    if (other == nullptr || other->changes.size() != changes.size())
        return nullptr;

    // Trees compare by node identity, not by content.
    for (size_t i = 0; i < changes.size(); ++i)
        if (changes[i].tree != other->changes[i].tree || changes[i].property != other->changes[i].property)
            return nullptr;

    auto merged = std::make_unique<ValueTreeSetMultiPropertyUndoableAction>();
    merged->changes = changes;

    // Changes 1 to 2, then 2 to 3, merge into 1 to 3: the copy holds old value 1.
    for (size_t i = 0; i < changes.size(); ++i)
        merged->changes[i].newValue = other->changes[i].newValue;

    // The caller takes ownership.
    return merged.release();
}
} // namespace tesk
