#pragma once

// Counting the calls a thread makes to functions that a test executable replaces (the
// allocation counter's malloc family and operator new, the engine tests' mutex locks).

#include <array>
#include <cstddef>

// The C library's functions are replaced only outside sanitizer builds: the sanitizers
// replace them themselves.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define ORVELLE_TEST_REPLACES_LIBC 0
#else
 #define ORVELLE_TEST_REPLACES_LIBC 1
#endif

namespace testutil
{
/** Counts of numKinds kinds of calls, per thread, made while a Scope is alive on that
    thread; calls on other threads are not counted. Tag keeps different counters apart.
    note() touches only thread-locals of the executable, so a replaced malloc or
    pthread_mutex_lock can call it. */
template <typename Tag, std::size_t numKinds = 1>
class ThreadCallCounter
{
public:
    /** Counts a call of the given kind, when a Scope is alive on the calling thread. */
    static void note (std::size_t kind = 0) noexcept
    {
        if (counting)
            ++counts[kind];
    }

    /** Counts the calling thread's calls while it is alive. Scopes nest. */
    class Scope
    {
    public:
        Scope() noexcept : start (counts), wasCounting (counting) { counting = true; }
        ~Scope() { counting = wasCounting; }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

        /** Calls of the given kind counted so far on this thread. */
        std::size_t count (std::size_t kind = 0) const noexcept { return counts[kind] - start[kind]; }

    private:
        std::array<std::size_t, numKinds> start;
        bool wasCounting;
    };

private:
    static inline thread_local bool counting = false;
    static inline thread_local std::array<std::size_t, numKinds> counts {};
};
} // namespace testutil
