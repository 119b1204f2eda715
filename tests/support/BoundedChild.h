#pragma once

// The current test in a child process (support/ChildRun.h) whose address space is
// bounded as well: a text that makes a reader allocate without end fails its case
// with an allocation failure instead of taking the machine's memory. Either the child
// sets a fixed bound on itself as it starts, before main, in every executable that
// includes this header, or a case caps the child at what it uses plus a margin once
// it has loaded what it needs (a plug-in, a window system). Header-only, for the host
// tests too. Sanitizer runtimes reserve huge address ranges: under them no cap is set.

#include "support/ChildRun.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testutil
{
/** The environment variable that tells a child its address-space bound in bytes. */
inline constexpr const char* childAddressSpaceVariable = "ORVELLE_CHILD_ADDRESS_SPACE";

/** Set in a child whose parent named a bound: the bound is applied. */
inline const bool childAddressSpaceBounded = []
{
    const char* text = std::getenv (childAddressSpaceVariable);
    if (text == nullptr)
        return false;
    const auto bytes = (rlim_t) std::strtoull (text, nullptr, 10);
    const rlimit limit { bytes, bytes };
    return bytes > 0 && setrlimit (RLIMIT_AS, &limit) == 0;
}();

/** 1 GiB: a hundred times what the largest file a reader accepts needs. */
inline constexpr rlim_t defaultChildAddressSpace = (rlim_t) 1 << 30;

/** runCurrentTestInChild, the child's address space bounded to addressSpaceBytes. */
inline ChildRun runCurrentTestInBoundedChild (std::vector<std::pair<std::string, std::string>> variables, int timeoutMs,
                                              rlim_t stackBytes = 0, rlim_t addressSpaceBytes = defaultChildAddressSpace)
{
    variables.emplace_back (childAddressSpaceVariable, std::to_string ((unsigned long long) addressSpaceBytes));
    return runCurrentTestInChild (variables, timeoutMs, stackBytes);
}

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

/** For a test whose cases each run alone in a child: in the child (variable set) runs
    the case it names and returns true; in the parent runs every case in a child of its
    own, expecting each to end within timeoutMs and pass, and returns false. names
    gives the cases their traces. */
inline bool runEachCaseInChild (const char* variable, const std::vector<std::string>& names, int timeoutMs,
                                const std::function<void (int)>& runCase)
{
    if (const char* index = std::getenv (variable))
    {
        runCase (std::atoi (index));
        return true;
    }

    for (std::size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        const auto run = runCurrentTestInChild ({ { variable, std::to_string (i) } }, timeoutMs);
        EXPECT_TRUE (run.finished) << "the child did not end within " << timeoutMs / 1000 << " s:\n" << run.output;
        EXPECT_TRUE (run.passed()) << run.output;
    }
    return false;
}
/** The same for a table of cases, each named by its member what. */
template <typename Cases>
bool runEachCaseInChild (const char* variable, const Cases& cases, int timeoutMs, const std::function<void (int)>& runCase)
{
    std::vector<std::string> names;
    for (const auto& c : cases)
        names.push_back (c.what);
    return runEachCaseInChild (variable, names, timeoutMs, runCase);
}
} // namespace testutil
