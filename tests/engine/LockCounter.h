#pragma once

#include "support/ThreadCallCounter.h"

#include <cstddef>

namespace enginetest
{
struct LockCalls;

/** Counts the mutex locks the calling thread takes while it is alive: blocking ones
    (pthread_mutex_lock, which std::mutex, juce::CriticalSection and JUCE's message
    manager use) and attempts (pthread_mutex_trylock) apart.

    pthread_mutex_lock and pthread_mutex_trylock are replaced in the engine test
    executable outside sanitizer builds (the sanitizers replace them themselves); the
    replacements count and call the C library's. Locks on other threads are not counted.
*/
class ScopedLockCounter
{
public:
    /** The kinds of calls counted. */
    enum Kind : std::size_t
    {
        lockCall,
        tryLockCall,
        numKinds
    };

    using Counter = testutil::ThreadCallCounter<LockCalls, numKinds>;

    /** Blocking locks taken so far on this thread. */
    std::size_t locks() const { return scope.count (lockCall); }
    /** Lock attempts so far on this thread. */
    std::size_t tryLocks() const { return scope.count (tryLockCall); }

    /** False in sanitizer builds, where nothing is counted. */
    static constexpr bool isCounting() { return ORVELLE_TEST_REPLACES_LIBC != 0; }

private:
    Counter::Scope scope;
};
} // namespace enginetest
