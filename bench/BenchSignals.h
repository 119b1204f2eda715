#pragma once

#include <random>
#include <vector>

namespace benchutil
{
/** White noise in [-amplitude, amplitude) from a fixed seed, so runs compare. */
inline std::vector<float> randomSignal (int n, unsigned seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((std::size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}
} // namespace benchutil
