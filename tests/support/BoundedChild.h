#pragma once

// The current test in a child process (support/ChildRun.h) whose address space is
// bounded as well: a text that makes a reader allocate without end fails its case
// with an allocation failure instead of taking the machine's memory. The child sets
// the bound on itself as it starts, before main, in every executable that includes
// this header. Header-only, for the host tests too.

#include "support/ChildRun.h"

#include <sys/resource.h>

#include <cstdlib>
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
} // namespace testutil
