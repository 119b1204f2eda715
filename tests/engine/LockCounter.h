#pragma once

#include <cstddef>

namespace enginetest
{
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
    ScopedLockCounter();
    ~ScopedLockCounter();

    ScopedLockCounter (const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator= (const ScopedLockCounter&) = delete;

    /** Blocking locks taken so far on this thread. */
    std::size_t locks() const;
    /** Lock attempts so far on this thread. */
    std::size_t tryLocks() const;

    /** False in sanitizer builds, where nothing is counted. */
    static bool isCounting();

private:
    std::size_t startLocks, startTryLocks;
    bool wasCounting;
};
} // namespace enginetest
