/*
 * Checks how tesk::DataTree ties callbacks to the properties of one ValueTree node: a call on
 * registration, then one per change, with a void var for an absent property. The tests register a
 * recorder that appends what it receives to a Calls vector, so the size counts calls and entry 0
 * is the registration call. JUCE notifies listeners before an edit returns, so the checks can
 * follow directly without a message loop.
 */
#include "framework/processor/DataTree.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const juce::Identifier nodeType ("node");
const juce::Identifier gain ("gain");
const juce::Identifier other ("other");

struct Calls
{
    std::vector<juce::var> values;
    std::function<void (const juce::var&)> recorder()
    {
        // The lambda holds a pointer to this Calls, so the object must stay in place as long as
        // the callback can fire.
        return [this] (const juce::var& v) { values.push_back (v); };
    }
};
} // namespace

TEST (DataTree, RegistrationCallsOnceWithTheCurrentValue)
{
    juce::ValueTree node (nodeType);
    node.setProperty (gain, 3.5, nullptr);
    tesk::DataTree dt (node, nullptr);

    Calls present, missing;
    dt.addPropertyCallback (gain, present.recorder());
    dt.addPropertyCallback (other, missing.recorder());

    ASSERT_EQ (present.values.size(), 1u);
    EXPECT_DOUBLE_EQ ((double) present.values[0], 3.5);
    ASSERT_EQ (missing.values.size(), 1u);
    EXPECT_TRUE (missing.values[0].isVoid());

    // An invalid node calls with a void var too.
    tesk::DataTree empty (nullptr);
    Calls none;
    empty.addPropertyCallback (gain, none.recorder());
    ASSERT_EQ (none.values.size(), 1u);
    EXPECT_TRUE (none.values[0].isVoid());
}

TEST (DataTree, ChangesReachOnlyTheLatestCallbackOfTheOwnNode)
{
    juce::ValueTree node (nodeType);
    juce::ValueTree child (nodeType);
    node.appendChild (child, nullptr);
    tesk::DataTree dt (node, nullptr);

    Calls first, second;
    dt.addPropertyCallback (gain, first.recorder());
    dt.addPropertyCallback (gain, second.recorder()); // replaces the first

    std::vector<juce::Identifier> anyChange;
    dt.onPropertyChange = [&] (juce::ValueTree&, juce::Identifier p) { anyChange.push_back (p); };

    node.setProperty (gain, 1.0, nullptr);
    child.setProperty (gain, 2.0, nullptr); // same name on a child: only onPropertyChange
    node.removeProperty (gain, nullptr);

    EXPECT_EQ (first.values.size(), 1u); // its registration call only
    // Registration gives a void var, then come 1.0 and the void var of the removal; the child's
    // 2.0 must not appear here, though anyChange counts it.
    ASSERT_EQ (second.values.size(), 3u);
    EXPECT_DOUBLE_EQ ((double) second.values[1], 1.0);
    EXPECT_TRUE (second.values[2].isVoid());
    EXPECT_EQ (anyChange.size(), 3u);
}

TEST (DataTree, SwitchingNodesMovesTheBindingSilently)
{
    juce::ValueTree a (nodeType), b (nodeType);
    tesk::DataTree dt (a, nullptr);
    Calls calls;
    dt.addPropertyCallback (gain, calls.recorder());
    ASSERT_EQ (calls.values.size(), 1u);

    // Set before the switch, so that a call made by setTree itself would have a value to report.
    b.setProperty (gain, 5.0, nullptr);
    dt.setTree (b, nullptr);
    EXPECT_EQ (calls.values.size(), 1u); // the switch itself calls nothing

    a.setProperty (gain, 7.0, nullptr);
    EXPECT_EQ (calls.values.size(), 1u);
    b.setProperty (gain, 6.0, nullptr);
    ASSERT_EQ (calls.values.size(), 2u);
    EXPECT_DOUBLE_EQ ((double) calls.values[1], 6.0);

    dt.setTree (b, nullptr); // no duplicate registration
    // Had the repeated setTree bound the node twice, this edit would record two calls and the size
    // would be 4.
    b.setProperty (gain, 8.0, nullptr);
    EXPECT_EQ (calls.values.size(), 3u);
}

TEST (DataTree, NothingFiresAfterDestruction)
{
    juce::ValueTree node (nodeType);
    Calls calls;
    {
        // The recorder outlives dt, so a callback left behind would show as a second entry.
        tesk::DataTree dt (node, nullptr);
        dt.addPropertyCallback (gain, calls.recorder());
    }
    node.setProperty (gain, 1.0, nullptr);
    EXPECT_EQ (calls.values.size(), 1u);
}

TEST (DataTree, ChildCallbacksSeeTheWholeSubtree)
{
    juce::ValueTree node (nodeType), child (nodeType), grandChild ("leaf");
    node.appendChild (child, nullptr);
    tesk::DataTree dt (node, nullptr);

    // -1 is no valid child index, so the 0 expected below must come from the callback.
    int added = 0, removed = 0, removedIndex = -1;
    dt.onChildAdded = [&] (juce::ValueTree&, juce::ValueTree&) { ++added; };
    dt.onChildRemoved = [&] (juce::ValueTree&, juce::ValueTree&, int i) { ++removed; removedIndex = i; };

    child.appendChild (grandChild, nullptr);
    child.removeChild (grandChild, nullptr);
    EXPECT_EQ (added, 1);
    EXPECT_EQ (removed, 1);
    EXPECT_EQ (removedIndex, 0);
}
