#pragma once

#include <cstddef>

namespace testutil
{
/** Counts heap allocations made by the calling thread while it is alive.

    Global operator new (all forms) and, outside sanitizer builds, malloc, calloc,
    realloc, posix_memalign, aligned_alloc and memalign are replaced in every test
    executable. Allocations on other threads are not counted, so a test can run the
    code under test on its own thread and ignore the rest of the process.
*/
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations counted so far on this thread. */
    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasCounting;
};

/** True when the malloc family is counted too (false in sanitizer builds). */
bool mallocIsCounted();
} // namespace testutil
