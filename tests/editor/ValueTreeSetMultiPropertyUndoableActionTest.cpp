/*
 * Checks, through a real juce::UndoManager and by calling the action directly, that a group of
 * property changes is written, undone, redone and merged as one step. A fixture builds two nodes
 * with identical content, and its perform() turns a list of changes into one action for the undo
 * manager. Tests that count actions rely on successive perform() calls sharing a transaction,
 * because JUCE offers a new action to the last one for merging only inside the same transaction.
 * Writes made with a nullptr undo manager bypass the history and serve to set up or disturb state.
 */
#include "editor/ValueTreeSetMultiPropertyUndoableAction.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using tesk::ValueTreeSetMultiPropertyUndoableAction;

namespace
{
const juce::Identifier freq ("band1freq");
const juce::Identifier bw ("band1bw");
const juce::Identifier gain ("band1gain");

struct Change
{
    int node; // index into the fixture's nodes
    juce::Identifier property;
    double value;
};

/** Two band nodes with equal content under one root, and an undo manager. */
class MultiPropertyActionTest : public ::testing::Test
{
protected:
    MultiPropertyActionTest()
    {
        // The loop variable must be a reference: each array element starts as an invalid tree and
        // is replaced here. appendChild then shares the node rather than copying it, so nodes[i]
        // and the root's child are handles to the same data.
        for (auto& node : nodes)
        {
            node = juce::ValueTree ("params");
            node.setProperty (freq, 1000.0, nullptr);
            node.setProperty (bw, 2.0, nullptr);
            node.setProperty (gain, 0.0, nullptr);
            root.appendChild (node, nullptr);
        }
        undoManager.beginNewTransaction();
    }

    void perform (const std::vector<Change>& changes)
    {
        auto action = std::make_unique<ValueTreeSetMultiPropertyUndoableAction>();
        for (const auto& c : changes)
            action->addProperty (nodes[(size_t) c.node], c.property, c.value);
        // The undo manager takes ownership of the raw pointer, hence release(). It performs the
        // action at once and stores it only if perform() returns true, so an action reporting
        // failure would be missing from actionsInTransaction().
        undoManager.perform (action.release());
    }

    int actionsInTransaction() const { return undoManager.getNumActionsInCurrentTransaction(); }

    juce::ValueTree root { "plugindata" };
    juce::ValueTree nodes[2];
    juce::UndoManager undoManager;
};
} // namespace

TEST_F (MultiPropertyActionTest, CoalescesOnlyTheSamePropertiesOfTheSameNodesInTheSameOrder)
{
    struct Case
    {
        const char* name;
        std::vector<Change> first, second;
        // 1 when the second action is merged into the first, 2 when both stay separate in the
        // transaction.
        int expectedActions;
    };
    const Case cases[] = {
        { "same node, same order", { { 0, freq, 500.0 }, { 0, bw, 3.0 } }, { { 0, freq, 400.0 }, { 0, bw, 4.0 } }, 1 },
        { "order differs", { { 0, freq, 500.0 }, { 0, bw, 3.0 } }, { { 0, bw, 4.0 }, { 0, freq, 400.0 } }, 2 },
        { "length differs", { { 0, freq, 500.0 }, { 0, bw, 3.0 } }, { { 0, freq, 400.0 } }, 2 },
        { "property differs", { { 0, freq, 500.0 }, { 0, bw, 3.0 } }, { { 0, freq, 400.0 }, { 0, gain, 4.0 } }, 2 },
        // The second node has the same type and content: only identity counts.
        { "other node", { { 0, freq, 500.0 }, { 0, bw, 3.0 } }, { { 1, freq, 400.0 }, { 1, bw, 4.0 } }, 2 },
        { "both empty", {}, {}, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // History and node values are both reset so that a failed case cannot spoil the next one.
        undoManager.clearUndoHistory();
        for (auto& node : nodes)
        {
            node.setProperty (freq, 1000.0, nullptr);
            node.setProperty (bw, 2.0, nullptr);
            node.setProperty (gain, 0.0, nullptr);
        }
        undoManager.beginNewTransaction();

        perform (c.first);
        perform (c.second);
        EXPECT_EQ (actionsInTransaction(), c.expectedActions);

        // Whatever was merged, one undo step brings every node back to where it started.
        undoManager.undo();
        // Node 1 is checked too: in the "other node" case the second action set it to 400 and 4,
        // so undo has to run both stored actions to get 1000 and 2 back.
        for (const auto& node : nodes)
        {
            EXPECT_EQ ((double) node[freq], 1000.0);
            EXPECT_EQ ((double) node[bw], 2.0);
            EXPECT_EQ ((double) node[gain], 0.0);
        }
    }
}

TEST_F (MultiPropertyActionTest, MergedActionKeepsTheFirstOldValuesAndTheLastNewValues)
{
    perform ({ { 0, freq, 500.0 }, { 0, bw, 3.0 } });
    perform ({ { 0, freq, 400.0 }, { 0, bw, 4.0 } });
    perform ({ { 0, freq, 300.0 }, { 0, bw, 5.0 } });

    ASSERT_EQ (actionsInTransaction(), 1);
    EXPECT_EQ ((double) nodes[0][freq], 300.0);
    EXPECT_EQ ((double) nodes[0][bw], 5.0);
    // Two changes at 72 units each, 144 in all. Had the changes of the three actions been kept
    // side by side, six of them would give 432.
    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), 2 * 72);

    // One undo must skip the values in between: freq goes from 300 to 1000, not to the 400 that
    // was current when the third action was built.
    ASSERT_TRUE (undoManager.undo());
    EXPECT_EQ ((double) nodes[0][freq], 1000.0);
    EXPECT_EQ ((double) nodes[0][bw], 2.0);

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ ((double) nodes[0][freq], 300.0);
    EXPECT_EQ ((double) nodes[0][bw], 5.0);
}

TEST_F (MultiPropertyActionTest, PerformSetsInOrderAndUndoRestoresInReverse)
{
    // A listener that records the order in which the properties change.
    struct OrderRecorder : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { order.push_back (p); }
        std::vector<juce::Identifier> order;
    } recorder;
    // A ValueTree reports a property only when its value really changes, so each new value differs
    // from the starting one. That gives three callbacks for perform and three for undo.
    nodes[0].addListener (&recorder);

    perform ({ { 0, bw, 3.0 }, { 0, freq, 500.0 }, { 0, gain, 6.0 } });
    undoManager.undo();
    nodes[0].removeListener (&recorder);

    const std::vector<juce::Identifier> expected { bw, freq, gain, gain, freq, bw };
    EXPECT_EQ (recorder.order, expected);
}

TEST_F (MultiPropertyActionTest, AddPropertyOnlyRemembersTheValueAtThatMoment)
{
    ValueTreeSetMultiPropertyUndoableAction action;
    action.addProperty (nodes[0], freq, 500.0);
    EXPECT_EQ ((double) nodes[0][freq], 1000.0); // nothing written yet

    // This write separates the two candidates for the old value: undo must give 1000, read by
    // addProperty, and not 700, present when perform() ran.
    nodes[0].setProperty (freq, 700.0, nullptr);
    ASSERT_TRUE (action.perform());
    EXPECT_EQ ((double) nodes[0][freq], 500.0);
    ASSERT_TRUE (action.undo());
    EXPECT_EQ ((double) nodes[0][freq], 1000.0); // the value when the change was added
    EXPECT_EQ (action.getSizeInUnits(), 72);
    EXPECT_EQ (ValueTreeSetMultiPropertyUndoableAction().getSizeInUnits(), 0);
}

TEST_F (MultiPropertyActionTest, PropertyAbsentBeforeIsVoidAfterUndo)
{
    const juce::Identifier fresh ("band1extra");
    perform ({ { 0, fresh, 1.5 }, { 0, freq, 500.0 } });
    EXPECT_EQ ((double) nodes[0][fresh], 1.5);

    undoManager.undo();
    // A missing property also reads as void, so this holds whether undo removes the property or
    // leaves a void value in it.
    EXPECT_TRUE (nodes[0][fresh].isVoid());
    EXPECT_EQ ((double) nodes[0][freq], 1000.0);
}

TEST_F (MultiPropertyActionTest, InvalidTreeChangesNothingAndReportsSuccess)
{
    ValueTreeSetMultiPropertyUndoableAction action;
    action.addProperty (juce::ValueTree(), freq, 500.0);
    action.addProperty (nodes[0], bw, 3.0);

    EXPECT_TRUE (action.perform());
    EXPECT_EQ ((double) nodes[0][bw], 3.0); // the valid change still happens
    EXPECT_TRUE (action.undo());
    EXPECT_EQ ((double) nodes[0][bw], 2.0);

    ValueTreeSetMultiPropertyUndoableAction onlyInvalid;
    onlyInvalid.addProperty (juce::ValueTree(), freq, 500.0);
    EXPECT_TRUE (onlyInvalid.perform());
    EXPECT_TRUE (onlyInvalid.undo());
    EXPECT_EQ (nodes[0].getNumProperties(), 3);
    EXPECT_EQ (nodes[1].getNumProperties(), 3);
}

TEST_F (MultiPropertyActionTest, UndoReachesANodeRemovedFromTheTree)
{
    perform ({ { 0, freq, 500.0 }, { 0, bw, 3.0 } });
    auto detached = nodes[0];
    // Passing nullptr keeps the removal out of the undo history, so the single undo below reverts
    // the property changes and not the removal.
    root.removeChild (detached, nullptr);
    nodes[0] = {}; // only the action keeps the node now, besides this handle

    undoManager.undo();
    EXPECT_EQ ((double) detached[freq], 1000.0);
    EXPECT_EQ ((double) detached[bw], 2.0);
}
