#pragma once

// A bound on the memory a test's child process may take: its address space is capped
// at what it uses when the bound is set plus a margin, so that one allocation of a few
// gigabytes fails at once instead of swapping the machine. Header-only, for the host
// tests too. Sanitizer runtimes reserve huge address ranges; under them it does nothing.

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace testutil
{
/** Caps this process's address space (RLIMIT_AS) at its present size plus marginBytes,
    for the rest of its life. False when the cap could not be set; under a sanitizer,
    which sets none, true. */
inline bool capAddressSpace (std::size_t marginBytes)
{
   #if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void) marginBytes;
    return true;
   #else
    std::ifstream statm ("/proc/self/statm");
    std::size_t pages = 0;
    rlimit limit {};
    if (! (statm >> pages) || getrlimit (RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = (rlim_t) (pages * (std::size_t) sysconf (_SC_PAGESIZE) + marginBytes);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    return setrlimit (RLIMIT_AS, &limit) == 0;
   #endif
}
} // namespace testutil
