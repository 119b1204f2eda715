#pragma once

#include <juce_core/juce_core.h>

#include <boost/container/vector.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace tesk
{
class HostParam;

/** Carries host parameter changes to the tree and tracks open change gestures.

    Host writes (any thread, often the audio thread) insert the parameter into
    `changedParams` under `queueLock`; the hand-over moves them into `handOver` and
    writes their values into the tree. Tree-side changes open a gesture per parameter
    (`openGestures`, under `gestureLock`), which the processor's timer closes. Both
    locks are JUCE critical sections: recursive, with priority inheritance on Linux.
    The two locks are never held together.

    Capacity is reserved once for every host parameter, so host writes never allocate.
*/
struct HostParamChangeRecord
{
    juce::CriticalSection gestureLock;
    boost::container::vector<int> openGestures;          // sorted, unique
    juce::CriticalSection queueLock;
    boost::container::vector<HostParam*> changedParams;  // sorted by address, unique
    std::vector<HostParam*> handOver;

    /** Lock-free views of the two sets for the tests that the threads make without a
        lock: how many parameters wait, how many gestures are open, and per parameter
        whether its gesture is open. Kept in step under the respective lock. */
    std::atomic<int> queuedCount { 0 };
    std::atomic<int> openGestureCount { 0 };

    /** Reserves room for numHostParams parameters (at least 32 open gestures). */
    void reserve (int numHostParams)
    {
        const auto n = (std::size_t) std::max (numHostParams, 0);
        openGestures.reserve (std::max<std::size_t> (32, n));
        changedParams.reserve (n);
        handOver.reserve (n);
        gestureFlags = std::make_unique<std::atomic<bool>[]> (n);
        numGestureFlags = (int) n;
    }

    /** Inserts a host-written parameter unless it is already queued. Any thread. */
    void queue (HostParam* p)
    {
        const juce::ScopedLock sl (queueLock);
        const auto it = std::lower_bound (changedParams.begin(), changedParams.end(), p);
        if (it == changedParams.end() || *it != p)
        {
            changedParams.insert (it, p);
            queuedCount.store ((int) changedParams.size(), std::memory_order_release);
        }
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
