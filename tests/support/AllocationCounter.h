#pragma once

#include "support/ThreadCallCounter.h"

#include <cstddef>

namespace testutil
{
struct AllocationCalls;

/** Counts heap allocations made by the calling thread while it is alive (count()).

    Global operator new (all forms) and, outside sanitizer builds, malloc, calloc,
    realloc, posix_memalign, aligned_alloc and memalign are replaced in every test
    executable. Allocations on other threads are not counted, so a test can run the
    code under test on its own thread and ignore the rest of the process.
*/
using ScopedAllocationCounter = ThreadCallCounter<AllocationCalls>::Scope;

/** True when the malloc family is counted too (false in sanitizer builds). */
bool mallocIsCounted();
} // namespace testutil
