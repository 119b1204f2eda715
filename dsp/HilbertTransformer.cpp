#include "dsp/HilbertTransformer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tesk
{
namespace
{
// Two doubles processed together: lane 0 the in-phase branch, lane 1 the quadrature branch.
using Pair = double __attribute__ ((vector_size (16)));

template <int n>
void processPair (AllpassPairDesigner<n>& d, const float* input, int count,
                  float* envelope, float* inPhase, float* quadrature) noexcept
{
    // Coefficients and states live in locals for the whole block so that the compiler
    // keeps them in registers; the states are written back at the end.
    Pair c[(std::size_t) n], s[(std::size_t) n];
    for (int i = 0; i < n; ++i)
    {
        c[i] = Pair { d.stages[i].coefficient[0], d.stages[i].coefficient[1] };
        s[i] = Pair { d.stages[i].state[0], d.stages[i].state[1] };
    }
    const double cx = d.finalCoefficient;
    double sx = d.finalState;

    for (int t = 0; t < count; ++t)
    {
        const double x0 = (double) input[t];
        Pair x = { x0, x0 };

#pragma GCC unroll 16
        for (int i = 0; i < n; ++i)
        {
            const Pair y = c[i] * x + s[i];
            s[i] = x - c[i] * y;
            x = y;
        }

        const double u = x[0];
        const double q = x[1];
        const double v = cx * q + sx;
        sx = q - cx * v;

        inPhase[t] = (float) u;
        quadrature[t] = (float) v;
        envelope[t] = (float) std::sqrt (v * v + u * u);
    }

    for (int i = 0; i < n; ++i)
    {
        d.stages[i].state[0] = s[i][0];
        d.stages[i].state[1] = s[i][1];
    }
    d.finalState = sx;
}

template <int n>
void processSingle (AllpassPairDesigner<n>& d, const float* input, int count, float* output) noexcept
{
    double c[(std::size_t) n], s[(std::size_t) n];
    for (int i = 0; i < n; ++i)
    {
        c[i] = d.singleBranch[i].coefficient;
        s[i] = d.singleBranch[i].state;
    }

    for (int t = 0; t < count; ++t)
    {
        double x = (double) input[t];

#pragma GCC unroll 16
        for (int i = 0; i < n; ++i)
        {
            const double y = c[i] * x + s[i];
            s[i] = x - c[i] * y;
            x = y;
        }

        output[t] = (float) x;
    }

    for (int i = 0; i < n; ++i)
        d.singleBranch[i].state = s[i];
}
} // namespace

HilbertTransformer* HilbertTransformer::create()
{
    constexpr std::size_t alignment = 64;
    auto* raw = static_cast<unsigned char*> (std::malloc (sizeof (HilbertTransformer) + alignment + 7));
    if (raw == nullptr)
        return nullptr;

    const auto address = (reinterpret_cast<std::uintptr_t> (raw) + 8 + alignment - 1) & ~(std::uintptr_t) (alignment - 1);
    auto* block = reinterpret_cast<unsigned char*> (address);
    std::memcpy (block - sizeof (void*), &raw, sizeof (void*));
    std::memset (block, 0, sizeof (HilbertTransformer));

    auto* t = reinterpret_cast<HilbertTransformer*> (block);
    t->designer12.design12 (1.0, 0.1);
    t->designer14.design14 (1.0, 0.1);
    t->designer16.design16 (1.0, 0.1);
    t->setBand (0.1f, 0.4f);
    return t;
}

void HilbertTransformer::destroy (HilbertTransformer* transformer) noexcept
{
    if (transformer == nullptr)
        return;

    void* raw = nullptr;
    std::memcpy (&raw, reinterpret_cast<unsigned char*> (transformer) - sizeof (void*), sizeof (void*));
    std::free (raw);
}

void HilbertTransformer::setBand (float lowNorm, float highNorm) noexcept
{
    if (lowNorm == bandLow && highNorm == bandHigh)
        return;

    bandLow = lowNorm;
    bandHigh = highNorm;

    const float octaves = std::log2f (highNorm / lowNorm);
    activeSize = octaves > 12.0f ? 2 : (octaves > 11.0f ? 1 : 0);

    constexpr double pi = 3.14159265358979323846;
    const double tl = std::tan (pi * (double) lowNorm);
    const double th = std::tan (pi * (double) highNorm);
    const double centre = std::sqrt (tl * th);
    // Lower band edge once the band has been moved to a quarter of the rate.
    const double transition = (pi - 2.0 * std::atan (1.0 / std::sqrt (tl / th))) / (2.0 * pi);

    switch (activeSize)
    {
        case 2:  designer16.design16 (centre, transition); break;
        case 1:  designer14.design14 (centre, transition); break;
        default: designer12.design12 (centre, transition); break;
    }
}

void HilbertTransformer::process (const float* input, std::int32_t count, float* envelope,
                                  float* inPhase, float* quadrature) noexcept
{
    if (count <= 0)
        return;

    switch (activeSize)
    {
        case 2:  processPair (designer16, input, count, envelope, inPhase, quadrature); break;
        case 1:  processPair (designer14, input, count, envelope, inPhase, quadrature); break;
        default: processPair (designer12, input, count, envelope, inPhase, quadrature); break;
    }
}

void HilbertTransformer::processSingleBranch (const float* input, std::int32_t count, float* output) noexcept
{
    if (count <= 0)
        return;

    switch (activeSize)
    {
        case 2:  processSingle (designer16, input, count, output); break;
        case 1:  processSingle (designer14, input, count, output); break;
        default: processSingle (designer12, input, count, output); break;
    }
}

void HilbertTransformer::reset() noexcept
{
    switch (activeSize)
    {
        case 2:  designer16.clearStates(); break;
        case 1:  designer14.clearStates(); break;
        default: designer12.clearStates(); break;
    }
}
} // namespace tesk
