#pragma once

// The engine's vector paths (dsp/VectorPath.h) for tests that compare them: the ones
// this processor supports, and a guard that selects one for a scope.

#include "dsp/VectorPath.h"

#include <vector>

namespace testutil
{
/** The paths that run chains side by side and that this processor supports (SSE2
    always; AVX2 and AVX-512 where present). */
inline std::vector<tesk::VectorPath> widePathsHere()
{
    std::vector<tesk::VectorPath> paths;
    for (auto p : { tesk::VectorPath::sse2, tesk::VectorPath::avx2, tesk::VectorPath::avx512 })
        if ((int) p <= (int) tesk::supportedVectorPath())
            paths.push_back (p);
    return paths;
}

inline const char* nameOf (tesk::VectorPath path) { return tesk::vectorPathName (path); }

/** Runs the engine on one path for the life of the guard. */
struct ScopedVectorPath
{
    explicit ScopedVectorPath (tesk::VectorPath path) { tesk::setVectorPath (path); }
    ~ScopedVectorPath() { tesk::resetVectorPath(); }
    ScopedVectorPath (const ScopedVectorPath&) = delete;
    ScopedVectorPath& operator= (const ScopedVectorPath&) = delete;
};
} // namespace testutil
