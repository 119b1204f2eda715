#include "dsp/Oversampler4x.h"

#include <cstdlib>
#include <cstring>

namespace tesk
{
namespace
{
using Pair = double __attribute__ ((vector_size (16)));

// Ascending coefficient lists of the two half-band filters, the even-indexed ones in
// lane 0 and the odd-indexed ones in lane 1.
constexpr double coefficients2x[5][2] = {
    { 0.0313271132216883, 0.117950786937133 },
    { 0.241306072068623, 0.379526135088163 },
    { 0.51460710485232, 0.635729987028936 },
    { 0.739009969369948, 0.825562244884755 },
    { 0.899512803596861, 0.966725087760872 },
};

constexpr double coefficients4x[2][2] = {
    { 0.0408381815427529, 0.165432098243999 },
    { 0.385314483340241, 0.740415184702868 },
};

template <int n>
struct Chain
{
    Pair c[(std::size_t) n];
    Pair s[(std::size_t) n];

    void load (const Oversampler4x::LanePair* coefficients, const Oversampler4x::LanePair* states) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            c[i] = Pair { coefficients[i].lane[0], coefficients[i].lane[1] };
            s[i] = Pair { states[i].lane[0], states[i].lane[1] };
        }
    }

    void store (Oversampler4x::LanePair* states) const noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            states[i].lane[0] = s[i][0];
            states[i].lane[1] = s[i][1];
        }
    }

    Pair run (Pair x) noexcept
    {
#pragma GCC unroll 8
        for (int i = 0; i < n; ++i)
        {
            const Pair y = c[i] * x + s[i];
            s[i] = x - c[i] * y;
            x = y;
        }
        return x;
    }
};
} // namespace

Oversampler4x* Oversampler4x::create()
{
    constexpr std::size_t alignment = 64;
    auto* raw = static_cast<unsigned char*> (std::malloc (sizeof (Oversampler4x) + alignment + 7));
    if (raw == nullptr)
        return nullptr;

    const auto address = (reinterpret_cast<std::uintptr_t> (raw) + 8 + alignment - 1) & ~(std::uintptr_t) (alignment - 1);
    auto* block = reinterpret_cast<unsigned char*> (address);
    std::memcpy (block - sizeof (void*), &raw, sizeof (void*));
    std::memset (block, 0, sizeof (Oversampler4x));

    auto* o = reinterpret_cast<Oversampler4x*> (block);
    o->initialise();
    return o;
}

void Oversampler4x::destroy (Oversampler4x* oversampler) noexcept
{
    if (oversampler == nullptr)
        return;

    void* raw = nullptr;
    std::memcpy (&raw, reinterpret_cast<unsigned char*> (oversampler) - sizeof (void*), sizeof (void*));
    std::free (raw);
}

void Oversampler4x::initialise() noexcept
{
    for (int i = 0; i < 5; ++i)
        for (int lane = 0; lane < 2; ++lane)
            upCoefficients2x[i].lane[lane] = downCoefficients2x[i].lane[lane] = coefficients2x[i][lane];

    for (int i = 0; i < 2; ++i)
        for (int lane = 0; lane < 2; ++lane)
            upCoefficients4x[i].lane[lane] = downCoefficients4x[i].lane[lane] = coefficients4x[i][lane];

    reset();
}

void Oversampler4x::reset() noexcept
{
    std::memset (upStates2x, 0, sizeof (upStates2x));
    std::memset (upStates4x, 0, sizeof (upStates4x));
    std::memset (downStates2x, 0, sizeof (downStates2x));
    std::memset (downStates4x, 0, sizeof (downStates4x));
}

void Oversampler4x::upsample (const float* input, float* output, std::int32_t count) noexcept
{
    if (count < 1)
        return;

    Chain<5> stage2x;
    Chain<2> stage4x;
    stage2x.load (upCoefficients2x, upStates2x);
    stage4x.load (upCoefficients4x, upStates4x);

    for (int t = 0; t < count; ++t)
    {
        const double x = (double) input[t];

        // Both lanes see the input; their outputs are the two samples at twice the rate.
        const Pair h = stage2x.run (Pair { x, x });

        const Pair q01 = stage4x.run (Pair { h[0], h[0] });
        const Pair q23 = stage4x.run (Pair { h[1], h[1] });

        float* out = output + 4 * t;
        out[0] = (float) q01[0];
        out[1] = (float) q01[1];
        out[2] = (float) q23[0];
        out[3] = (float) q23[1];
    }

    stage2x.store (upStates2x);
    stage4x.store (upStates4x);
}

void Oversampler4x::downsample (const float* input, float* output, std::int32_t count) noexcept
{
    if (count < 1)
        return;

    Chain<5> stage2x;
    Chain<2> stage4x;
    stage2x.load (downCoefficients2x, downStates2x);
    stage4x.load (downCoefficients4x, downStates4x);

    for (int t = 0; t < count; ++t)
    {
        // All four inputs are read before the output sample is written, so the
        // output may share storage with the input.
        const float* in = input + 4 * t;
        const double x0 = (double) in[0];
        const double x1 = (double) in[1];
        const double x2 = (double) in[2];
        const double x3 = (double) in[3];

        // Lane 0 takes the later sample of each pair, lane 1 the earlier one.
        const Pair a = stage4x.run (Pair { x1, x0 });
        const double d0 = (a[0] + a[1]) * 0.5;
        const Pair b = stage4x.run (Pair { x3, x2 });
        const double d1 = (b[0] + b[1]) * 0.5;

        const Pair y = stage2x.run (Pair { d1, d0 });
        output[t] = (float) ((y[0] + y[1]) * 0.5);
    }

    stage2x.store (downStates2x);
    stage4x.store (downStates4x);
}
} // namespace tesk
