#include "framework/editor/DisplayAxis.h"

#include <cfloat>
#include <cmath>

namespace tesk
{
namespace
{
// out[i] = f (in[i]) for i in [0, count): whole blocks of four first, written as a
// fixed four-element body that the compiler turns into vector instructions, then
// the rest one by one. A block reads its four inputs before it writes, so in and
// out may be the same array. Every element goes through the same scalar
// expression, so its result does not depend on the block it falls into (no FMA
// contraction is possible on the baseline x86-64 target).
template <typename In, typename Out, typename F>
inline void mapInBlocksOfFour (const In* in, Out* out, int count, F&& f)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const In x0 = in[i], x1 = in[i + 1], x2 = in[i + 2], x3 = in[i + 3];
        out[i] = f (x0);
        out[i + 1] = f (x1);
        out[i + 2] = f (x2);
        out[i + 3] = f (x3);
    }
    for (; i < count; ++i)
        out[i] = f (in[i]);
}

// A logarithm that is zero, not finite or subnormal counts as 0.
inline double sanitiseLog (double l) noexcept
{
    return (std::isfinite (l) && std::abs (l) >= DBL_MIN) ? l : 0.0;
}

inline float sanitiseLog (float l) noexcept
{
    return (std::isfinite (l) && std::abs (l) >= FLT_MIN) ? l : 0.0f;
}

// 2^e, with non-finite and subnormal (including zero) results as 0.
inline double sanitisedPower (double e) noexcept
{
    const double v = std::exp2 (e);
    return (std::isfinite (v) && v >= DBL_MIN) ? v : 0.0;
}

// Limits v to [lo, hi]; a NaN passes through (and is caught by the logarithm check).
template <typename T>
inline T limit (T v, T lo, T hi) noexcept
{
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

//==============================================================================
void DisplayAxisLinear::recalculate()
{
    scale = (double) (pixelEnd - pixelStart) / (max - min);
    invScale = 1.0 / scale;
    offset = min;
}

void DisplayAxisLinear::valuesToPositions (const double* values, float* positions, int count) const
{
    const double o = offset, s = scale;
    const float start = pixelStart;
    mapInBlocksOfFour (values, positions, count, [=] (double v) { return (float) ((v - o) * s) + start; });
}

void DisplayAxisLinear::valuesToPositionsFloat (const float* values, float* positions, int count) const
{
    const double o = offset, s = scale;
    const float start = pixelStart;
    mapInBlocksOfFour (values, positions, count, [=] (float v) { return (float) (((double) v - o) * s) + start; });
}

void DisplayAxisLinear::positionsToValues (const float* positions, double* values, int count) const
{
    const double o = offset, s = invScale;
    const float start = pixelStart;
    mapInBlocksOfFour (positions, values, count, [=] (float p) { return (double) (p - start) * s + o; });
}

void DisplayAxisLinear::positionsToValuesFloat (const float* positions, float* values, int count) const
{
    const double o = offset, s = invScale;
    const float start = pixelStart;
    mapInBlocksOfFour (positions, values, count, [=] (float p) { return (float) ((double) (p - start) * s + o); });
}

//==============================================================================
void DisplayAxisLogarithmic::recalculate()
{
    // A logarithmic axis cannot start at or below zero: keep the last mapping.
    if (min <= 0.0)
        return;

    octaves = std::log2 (max / min);
    pixelsPerOctave = (double) (pixelEnd - pixelStart) / octaves;
    octavesPerPixel = 1.0 / pixelsPerOctave;
    log2Min = std::log2 (min);
}

void DisplayAxisLogarithmic::valuesToPositions (const double* values, float* positions, int count) const
{
    const double lo = 0.5 * min, hi = 2.0 * max;
    const double l2min = log2Min, ppo = pixelsPerOctave;
    const float start = pixelStart;

    // std::log2 has no vector form without fast-math; only the affine part vectorises.
    for (int i = 0; i < count; ++i)
    {
        const double l = sanitiseLog (std::log2 (limit (values[i], lo, hi)));
        positions[i] = (float) ((l - l2min) * ppo) + start;
    }
}

void DisplayAxisLogarithmic::valuesToPositionsFloat (const float* values, float* positions, int count) const
{
    const float lo = (float) min * 0.5f, hi = (float) (2.0 * max);
    const double l2min = log2Min, ppo = pixelsPerOctave;
    const float start = pixelStart;

    for (int i = 0; i < count; ++i)
    {
        const float l = sanitiseLog (std::log2 (limit (values[i], lo, hi)));
        positions[i] = (float) (((double) l - l2min) * ppo) + start;
    }
}

void DisplayAxisLogarithmic::positionsToValues (const float* positions, double* values, int count) const
{
    const double l2min = log2Min, opp = octavesPerPixel;
    const float start = pixelStart;

    for (int i = 0; i < count; ++i)
        values[i] = sanitisedPower ((double) (positions[i] - start) * opp + l2min);
}

void DisplayAxisLogarithmic::positionsToValuesFloat (const float* positions, float* values, int count) const
{
    const double l2min = log2Min, opp = octavesPerPixel;
    const float start = pixelStart;

    for (int i = 0; i < count; ++i)
        values[i] = (float) sanitisedPower ((double) (positions[i] - start) * opp + l2min);
}
} // namespace tesk
