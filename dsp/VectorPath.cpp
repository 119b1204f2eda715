#include "dsp/VectorPath.h"

#include <atomic>

namespace tesk
{
namespace
{
constexpr int unknown = -1;

// Both written with relaxed atomics: the values are plain numbers that any thread may
// compute or read again; a race only repeats the detection.
std::atomic<int> detected { unknown };
std::atomic<int> chosen { unknown };

int detect() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // These tests include the operating system's support for the wider registers.
    if (__builtin_cpu_supports ("avx512f"))
        return (int) VectorPath::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return (int) VectorPath::avx2;
    return (int) VectorPath::sse2;
#else
    return (int) VectorPath::separate;
#endif
}
} // namespace

VectorPath supportedVectorPath() noexcept
{
    int value = detected.load (std::memory_order_relaxed);
    if (value == unknown)
    {
        value = detect();
        detected.store (value, std::memory_order_relaxed);
    }
    return (VectorPath) value;
}

VectorPath vectorPath() noexcept
{
    const int value = chosen.load (std::memory_order_relaxed);
    return value == unknown ? supportedVectorPath() : (VectorPath) value;
}

void setVectorPath (VectorPath path) noexcept
{
    const int supported = (int) supportedVectorPath();
    const int wanted = (int) path;
    chosen.store (wanted < supported ? wanted : supported, std::memory_order_relaxed);
}

void resetVectorPath() noexcept
{
    chosen.store (unknown, std::memory_order_relaxed);
}

const char* vectorPathName (VectorPath path) noexcept
{
    switch (path)
    {
        case VectorPath::separate: return "separate";
        case VectorPath::sse2:     return "sse2";
        case VectorPath::avx2:     return "avx2";
        case VectorPath::avx512:   return "avx512";
    }
    return "?";
}
} // namespace tesk
