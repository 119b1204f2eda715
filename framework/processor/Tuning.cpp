/*
 * Keeps a pitch and its base-2 logarithm in two independent atomics.
 */
#include "framework/processor/Tuning.h"

#include <cmath>

namespace tesk::pr
{
std::atomic<double> tuningFrequency { 440.0 };
std::atomic<double> log2TuningFrequency { std::log2 (440.0) };

void setTuningFrequency (double hz) noexcept
{
    tuningFrequency.store (hz, std::memory_order_relaxed);
    // Finite only for hz above zero: 0 stores minus infinity here.
    log2TuningFrequency.store (std::log2 (hz), std::memory_order_relaxed);
}
} // namespace tesk::pr
