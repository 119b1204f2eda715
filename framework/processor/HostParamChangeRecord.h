#pragma once

#include <juce_core/juce_core.h>

#include <boost/container/vector.hpp>

#include <algorithm>
#include <atomic>
#include <memory>

namespace tesk
{
/** Carries host parameter changes to the tree and tracks open change gestures.

    A host write (any thread, often the audio thread) marks its parameter
    (HostParam::handOverPending) and sets `changesPending`; both are atomic flags, so a
    host write never waits and never allocates. The hand-over, on the message thread,
    collects the marked parameters and writes their values into the tree. Tree-side
    changes open a gesture per parameter (`openGestures`, under `gestureLock`, a JUCE
    critical section: recursive, with priority inheritance on Linux), which the
    processor's timer closes.

    Capacity for the open gestures is reserved once, so opening one does not allocate.
*/
struct HostParamChangeRecord
{
    juce::CriticalSection gestureLock;
    boost::container::vector<int> openGestures;          // sorted, unique

    /** Set by every host write of a bound parameter, cleared by the hand-over before it
        collects the marks: a write that comes in meanwhile sets it again. */
    std::atomic<bool> changesPending { false };

    /** Lock-free view of the open-gesture set for the tests that the threads make
        without the lock: how many gestures are open, and per parameter whether its
        gesture is open. Kept in step under the lock. */
    std::atomic<int> openGestureCount { 0 };

    /** Reserves room for numHostParams parameters (at least 32 open gestures). */
    void reserve (int numHostParams)
    {
        const auto n = (std::size_t) std::max (numHostParams, 0);
        openGestures.reserve (std::max<std::size_t> (32, n));
        gestureFlags = std::make_unique<std::atomic<bool>[]> (n);
        numGestureFlags = (int) n;
    }

    /** True when the gesture of parameter index is open (no lock). */
    bool isGestureOpen (int index) const noexcept
    {
        return index >= 0 && index < numGestureFlags && gestureFlags[(std::size_t) index].load (std::memory_order_acquire);
    }

    /** Under gestureLock: records an open gesture; false when it already was. */
    bool insertOpenGesture (int index)
    {
        const auto it = std::lower_bound (openGestures.begin(), openGestures.end(), index);
        if (it != openGestures.end() && *it == index)
            return false;
        openGestures.insert (it, index);
        if (index >= 0 && index < numGestureFlags)
            gestureFlags[(std::size_t) index].store (true, std::memory_order_release);
        openGestureCount.store ((int) openGestures.size(), std::memory_order_release);
        return true;
    }

    /** Under gestureLock: forgets every open gesture. */
    void clearOpenGestures()
    {
        for (auto i : openGestures)
            if (i >= 0 && i < numGestureFlags)
                gestureFlags[(std::size_t) i].store (false, std::memory_order_release);
        openGestures.clear();
        openGestureCount.store (0, std::memory_order_release);
    }

private:
    std::unique_ptr<std::atomic<bool>[]> gestureFlags;
    int numGestureFlags = 0;
};
} // namespace tesk
