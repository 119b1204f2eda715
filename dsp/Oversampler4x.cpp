#include "dsp/Oversampler4x.h"

#include "dsp/VectorLanes.h"
#include "dsp/VectorPath.h"

#include <algorithm>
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
//==============================================================================
// Several downsamplers side by side. Lane j of every vector belongs to oversampler j; the
// two lanes of each section (lane 0 and lane 1 of the pair above) are two vectors, so
// their averages need no shuffling. Each lane performs the operations of downsample()
// in the same order (the library is built without fused multiply-adds), so its results
// are bit-identical. W doubles per vector, V vectors per lane set.
constexpr int maxTogether = 8;   // oversamplers per pass
constexpr int chunkLength = 64;  // output samples per pass through the lane-major scratch

// The section states and coefficients of several oversamplers' 4x and 2x chains, lane j
// of every vector belonging to oversampler j, held in vectors for the length of a pass.
// Up selects the upsampling or the downsampling chains.
template <int W, int V, bool Up>
struct SectionLanes
{
    using Vector = typename lanes::Doubles<W>::Vector;
    static constexpr auto laneCount = (std::size_t) (W * V), vectors = (std::size_t) V;

    Vector c4[2][2][vectors], s4[2][2][vectors], c2[5][2][vectors], s2[5][2][vectors];

    static const Oversampler4x::LanePair* coefficients4x (const Oversampler4x& o) noexcept { return Up ? o.upCoefficients4x : o.downCoefficients4x; }
    static const Oversampler4x::LanePair* coefficients2x (const Oversampler4x& o) noexcept { return Up ? o.upCoefficients2x : o.downCoefficients2x; }
    static Oversampler4x::LanePair* states4x (Oversampler4x& o) noexcept { return Up ? o.upStates4x : o.downStates4x; }
    static Oversampler4x::LanePair* states2x (Oversampler4x& o) noexcept { return Up ? o.upStates2x : o.downStates2x; }
    static const Oversampler4x::LanePair* states4x (const Oversampler4x& o) noexcept { return Up ? o.upStates4x : o.downStates4x; }
    static const Oversampler4x::LanePair* states2x (const Oversampler4x& o) noexcept { return Up ? o.upStates2x : o.downStates2x; }

    template <typename Job>
    TESK_ALWAYS_INLINE void load (const Job* jobs, int num) noexcept
    {
        // [section][lane of the pair][oversampler]
        alignas (64) double mc4[2][2][laneCount] {}, ms4[2][2][laneCount] {}, mc2[5][2][laneCount] {}, ms2[5][2][laneCount] {};
        for (int j = 0; j < num; ++j)
        {
            const auto& o = *jobs[j].oversampler;
            for (int lane = 0; lane < 2; ++lane)
            {
                for (int i = 0; i < 2; ++i)
                {
                    mc4[i][lane][j] = coefficients4x (o)[i].lane[lane];
                    ms4[i][lane][j] = states4x (o)[i].lane[lane];
                }
                for (int i = 0; i < 5; ++i)
                {
                    mc2[i][lane][j] = coefficients2x (o)[i].lane[lane];
                    ms2[i][lane][j] = states2x (o)[i].lane[lane];
                }
            }
        }

#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            for (int lane = 0; lane < 2; ++lane)
            {
                for (int i = 0; i < 2; ++i)
                {
                    c4[i][lane][v] = lanes::loadDoubles<W> (&mc4[i][lane][v * W]);
                    s4[i][lane][v] = lanes::loadDoubles<W> (&ms4[i][lane][v * W]);
                }
                for (int i = 0; i < 5; ++i)
                {
                    c2[i][lane][v] = lanes::loadDoubles<W> (&mc2[i][lane][v * W]);
                    s2[i][lane][v] = lanes::loadDoubles<W> (&ms2[i][lane][v * W]);
                }
            }
        }
    }

    template <typename Job>
    TESK_ALWAYS_INLINE void store (const Job* jobs, int num) const noexcept
    {
        alignas (64) double ms4[2][2][laneCount] {}, ms2[5][2][laneCount] {};
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            for (int lane = 0; lane < 2; ++lane)
            {
                for (int i = 0; i < 2; ++i)
                    lanes::storeDoubles<W> (&ms4[i][lane][v * W], s4[i][lane][v]);
                for (int i = 0; i < 5; ++i)
                    lanes::storeDoubles<W> (&ms2[i][lane][v * W], s2[i][lane][v]);
            }
        }
        for (int j = 0; j < num; ++j)
        {
            auto& o = *jobs[j].oversampler;
            for (int lane = 0; lane < 2; ++lane)
            {
                for (int i = 0; i < 2; ++i)
                    states4x (o)[i].lane[lane] = ms4[i][lane][j];
                for (int i = 0; i < 5; ++i)
                    states2x (o)[i].lane[lane] = ms2[i][lane][j];
            }
        }
    }

    // One lane of the 4x or the 2x section chain, as Chain::run does for that lane.
    TESK_ALWAYS_INLINE Vector run4 (int lane, int v, Vector x) noexcept
    {
#pragma GCC unroll 2
        for (int i = 0; i < 2; ++i)
        {
            const Vector y = c4[i][lane][v] * x + s4[i][lane][v];
            s4[i][lane][v] = x - c4[i][lane][v] * y;
            x = y;
        }
        return x;
    }

    TESK_ALWAYS_INLINE Vector run2 (int lane, int v, Vector x) noexcept
    {
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i)
        {
            const Vector y = c2[i][lane][v] * x + s2[i][lane][v];
            s2[i][lane][v] = x - c2[i][lane][v] * y;
            x = y;
        }
        return x;
    }
};

template <int W, int V>
TESK_ALWAYS_INLINE void downsampleLanes (const Oversampler4x::Downsampling* jobs, int num, int count) noexcept
{
    using Vector = typename lanes::Doubles<W>::Vector;
    constexpr int numLanes = W * V;
    constexpr auto laneCount = (std::size_t) numLanes, vectors = (std::size_t) V;

    SectionLanes<W, V, false> sections;
    sections.load (jobs, num);

    // Lane-major scratch: input k of output sample t of oversampler j at [(4 t + k) * numLanes + j].
    alignas (64) float input[(std::size_t) (4 * chunkLength * numLanes)];
    alignas (64) float output[(std::size_t) (chunkLength * numLanes)];

    // The 2x sections of sample t - 1 run in the same step as the 4x sections of sample t,
    // so that the processor overlaps the two; d0 and d1 carry the 4x results between them.
    Vector d0[vectors], d1[vectors];
    const auto stage4x = [&] (int t) __attribute__ ((always_inline))
    {
        const float* in = &input[(std::size_t) (4 * t * numLanes)];
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            const Vector x0 = lanes::loadWidened<W> (in + v * W);
            const Vector x1 = lanes::loadWidened<W> (in + numLanes + v * W);
            const Vector x2 = lanes::loadWidened<W> (in + 2 * numLanes + v * W);
            const Vector x3 = lanes::loadWidened<W> (in + 3 * numLanes + v * W);
            // Lane 0 takes the later sample of each pair, lane 1 the earlier one.
            const Vector a0 = sections.run4 (0, v, x1);
            const Vector a1 = sections.run4 (1, v, x0);
            d0[v] = (a0 + a1) * 0.5;
            const Vector b0 = sections.run4 (0, v, x3);
            const Vector b1 = sections.run4 (1, v, x2);
            d1[v] = (b0 + b1) * 0.5;
        }
    };
    const auto stage2x = [&] (int t) __attribute__ ((always_inline))
    {
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            const Vector y0 = sections.run2 (0, v, d1[v]);
            const Vector y1 = sections.run2 (1, v, d0[v]);
            lanes::storeNarrowed<W> (&output[(std::size_t) (t * numLanes + v * W)], (y0 + y1) * 0.5);
        }
    };

    for (int start = 0; start < count; start += chunkLength)
    {
        const int length = std::min (chunkLength, count - start);

        const float* rows[laneCount] {};
        for (int j = 0; j < num; ++j)
            rows[j] = jobs[j].input + 4 * start;
        lanes::rowsToLanes<numLanes, (W > 2)> (rows, num, 4 * length, input);

        stage4x (0);
        for (int t = 1; t < length; ++t)
        {
            stage2x (t - 1);
            stage4x (t);
        }
        stage2x (length - 1);

        float* outputRows[laneCount] {};
        for (int j = 0; j < num; ++j)
            outputRows[j] = jobs[j].output + start;
        lanes::lanesToRows<numLanes, (W > 2)> (output, length, outputRows, num);
    }

sections.store (jobs, num);
}

template <int W, int V>
TESK_ALWAYS_INLINE void upsampleLanes (const Oversampler4x::Upsampling* jobs, int num, int count) noexcept
{
    using Vector = typename lanes::Doubles<W>::Vector;
    constexpr int numLanes = W * V;
    constexpr auto laneCount = (std::size_t) numLanes, vectors = (std::size_t) V;

    SectionLanes<W, V, true> sections;
    sections.load (jobs, num);

    // Lane-major scratch: input sample t of oversampler j at [t * numLanes + j], output k
    // of input sample t at [(4 t + k) * numLanes + j].
    alignas (64) float input[(std::size_t) (chunkLength * numLanes)];
    alignas (64) float output[(std::size_t) (4 * chunkLength * numLanes)];

    // The 4x sections of sample t - 1 run in the same step as the 2x sections of sample t;
    // h0 and h1 carry the two samples at twice the rate between them.
    Vector h0[vectors], h1[vectors];
    const auto stage2x = [&] (int t) __attribute__ ((always_inline))
    {
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            // Both lanes see the input; their outputs are the two samples at twice the rate.
            const Vector x = lanes::loadWidened<W> (&input[(std::size_t) (t * numLanes + v * W)]);
            h0[v] = sections.run2 (0, v, x);
            h1[v] = sections.run2 (1, v, x);
        }
    };
    const auto stage4x = [&] (int t) __attribute__ ((always_inline))
    {
        float* out = &output[(std::size_t) (4 * t * numLanes)];
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v)
        {
            lanes::storeNarrowed<W> (out + v * W, sections.run4 (0, v, h0[v]));
            lanes::storeNarrowed<W> (out + numLanes + v * W, sections.run4 (1, v, h0[v]));
            lanes::storeNarrowed<W> (out + 2 * numLanes + v * W, sections.run4 (0, v, h1[v]));
            lanes::storeNarrowed<W> (out + 3 * numLanes + v * W, sections.run4 (1, v, h1[v]));
        }
    };

    for (int start = 0; start < count; start += chunkLength)
    {
        const int length = std::min (chunkLength, count - start);

        const float* rows[laneCount] {};
        for (int j = 0; j < num; ++j)
            rows[j] = jobs[j].input + start;
        lanes::rowsToLanes<numLanes, (W > 2)> (rows, num, length, input);

        stage2x (0);
        for (int t = 1; t < length; ++t)
        {
            stage4x (t - 1);
            stage2x (t);
        }
        stage4x (length - 1);

        float* outputRows[laneCount] {};
        for (int j = 0; j < num; ++j)
            outputRows[j] = jobs[j].output + 4 * start;
        lanes::lanesToRows<numLanes, (W > 2)> (output, 4 * length, outputRows, num);
    }

sections.store (jobs, num);
}

// Up to W / 2 oversamplers with both lanes of each section in one vector: lane j < W / 2
// is oversampler j's lane 0, lane W / 2 + j its lane 1. Both lanes of the 2x stage see the
// same input, and the 4x stage takes each of the two samples at twice the rate in both
// lanes, so a sample costs half the vector operations of the layout above. Each lane
// performs the operations of upsample() in the same order: bit-identical results.
template <int W> struct PairedMasks;
template <> struct PairedMasks<4>
{
    using Mask = std::int64_t __attribute__ ((vector_size (32)));
    static constexpr Mask lowerTwice { 0, 1, 0, 1 }, upperTwice { 2, 3, 2, 3 };
};
template <> struct PairedMasks<8>
{
    using Mask = std::int64_t __attribute__ ((vector_size (64)));
    static constexpr Mask lowerTwice { 0, 1, 2, 3, 0, 1, 2, 3 }, upperTwice { 4, 5, 6, 7, 4, 5, 6, 7 };
};

template <int W>
TESK_ALWAYS_INLINE void upsamplePairedLanes (const Oversampler4x::Upsampling* jobs, int num, int count) noexcept
{
    using Vector = typename lanes::Doubles<W>::Vector;
    constexpr int half = W / 2;
    constexpr auto laneCount = (std::size_t) W;

    alignas (64) double c4[2][laneCount] {}, s4[2][laneCount] {}, c2[5][laneCount] {}, s2[5][laneCount] {};
    for (int j = 0; j < num; ++j)
    {
        const auto& o = *jobs[j].oversampler;
        for (int lane = 0; lane < 2; ++lane)
        {
            for (int i = 0; i < 2; ++i)
            {
                c4[i][lane * half + j] = o.upCoefficients4x[i].lane[lane];
                s4[i][lane * half + j] = o.upStates4x[i].lane[lane];
            }
            for (int i = 0; i < 5; ++i)
            {
                c2[i][lane * half + j] = o.upCoefficients2x[i].lane[lane];
                s2[i][lane * half + j] = o.upStates2x[i].lane[lane];
            }
        }
    }

    Vector vc4[2], vs4[2], vc2[5], vs2[5];
    for (int i = 0; i < 2; ++i)
    {
        vc4[i] = lanes::loadDoubles<W> (c4[i]);
        vs4[i] = lanes::loadDoubles<W> (s4[i]);
    }
    for (int i = 0; i < 5; ++i)
    {
        vc2[i] = lanes::loadDoubles<W> (c2[i]);
        vs2[i] = lanes::loadDoubles<W> (s2[i]);
    }

    // Lane-major scratch: input sample t of oversampler j at [t * W + j] and [t * W + half + j],
    // output k of input sample t at [(4 t + k) * half + j].
    alignas (64) float input[(std::size_t) (chunkLength * W)];
    alignas (64) float output[(std::size_t) (4 * chunkLength * half + half)];

    // The 4x sections of sample t - 1 run in the same step as the 2x sections of sample t.
    Vector h {};
    const auto stage2x = [&] (int t) __attribute__ ((always_inline))
    {
        Vector x = lanes::loadWidened<W> (&input[(std::size_t) (t * W)]);
#pragma GCC unroll 5
        for (int i = 0; i < 5; ++i)
        {
            const Vector y = vc2[i] * x + vs2[i];
            vs2[i] = x - vc2[i] * y;
            x = y;
        }
        h = x;
    };
    const auto run4 = [&] (Vector x) __attribute__ ((always_inline))
    {
#pragma GCC unroll 2
        for (int i = 0; i < 2; ++i)
        {
            const Vector y = vc4[i] * x + vs4[i];
            vs4[i] = x - vc4[i] * y;
            x = y;
        }
        return x;
    };
    const auto stage4x = [&] (int t) __attribute__ ((always_inline))
    {
        // Lane 0's output at twice the rate into both lanes, then lane 1's.
        float* out = &output[(std::size_t) (4 * t * half)];
        lanes::storeNarrowed<W> (out, run4 (__builtin_shuffle (h, PairedMasks<W>::lowerTwice)));
        lanes::storeNarrowed<W> (out + 2 * half, run4 (__builtin_shuffle (h, PairedMasks<W>::upperTwice)));
    };

    for (int start = 0; start < count; start += chunkLength)
    {
        const int length = std::min (chunkLength, count - start);

        const float* rows[(std::size_t) half] {};
        for (int j = 0; j < num; ++j)
            rows[j] = jobs[j].input + start;
        for (int offset : { 0, half })
        {
            if constexpr (half == 2)
                lanes::rowsToLanes2 (rows, num, length, input, W, offset);
            else
                lanes::rowsToLanes4 (rows, num, length, input, W, offset);
        }

        stage2x (0);
        for (int t = 1; t < length; ++t)
        {
            stage4x (t - 1);
            stage2x (t);
        }
        stage4x (length - 1);

        float* outputRows[(std::size_t) half] {};
        for (int j = 0; j < num; ++j)
            outputRows[j] = jobs[j].output + 4 * start;
        lanes::lanesToRows<half, true> (output, 4 * length, outputRows, num);
    }

    for (int i = 0; i < 2; ++i)
        lanes::storeDoubles<W> (s4[i], vs4[i]);
    for (int i = 0; i < 5; ++i)
        lanes::storeDoubles<W> (s2[i], vs2[i]);
    for (int j = 0; j < num; ++j)
    {
        auto& o = *jobs[j].oversampler;
        for (int lane = 0; lane < 2; ++lane)
        {
            for (int i = 0; i < 2; ++i)
                o.upStates4x[i].lane[lane] = s4[i][lane * half + j];
            for (int i = 0; i < 5; ++i)
                o.upStates2x[i].lane[lane] = s2[i][lane * half + j];
        }
    }
}

__attribute__ ((target ("avx2"))) void upsamplePairedAvx2 (const Oversampler4x::Upsampling* jobs, int num, int count) noexcept { upsamplePairedLanes<4> (jobs, num, count); }

__attribute__ ((target ("avx512f"))) void upsamplePairedAvx512 (const Oversampler4x::Upsampling* jobs, int num, int count) noexcept { upsamplePairedLanes<8> (jobs, num, count); }

template <int V>
void upsampleLanesSse2 (const Oversampler4x::Upsampling* jobs, int num, int count) noexcept { upsampleLanes<2, V> (jobs, num, count); }

template <int V>
__attribute__ ((target ("avx2"))) void upsampleLanesAvx2 (const Oversampler4x::Upsampling* jobs, int num, int count) noexcept { upsampleLanes<4, V> (jobs, num, count); }

__attribute__ ((target ("avx512f"))) void upsampleLanesAvx512 (const Oversampler4x::Upsampling* jobs, int num, int count) noexcept { upsampleLanes<8, 1> (jobs, num, count); }

template <int V>
void downsampleLanesSse2 (const Oversampler4x::Downsampling* jobs, int num, int count) noexcept { downsampleLanes<2, V> (jobs, num, count); }

template <int V>
__attribute__ ((target ("avx2"))) void downsampleLanesAvx2 (const Oversampler4x::Downsampling* jobs, int num, int count) noexcept { downsampleLanes<4, V> (jobs, num, count); }

__attribute__ ((target ("avx512f"))) void downsampleLanesAvx512 (const Oversampler4x::Downsampling* jobs, int num, int count) noexcept { downsampleLanes<8, 1> (jobs, num, count); }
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

namespace tesk
{
void Oversampler4x::upsampleTogether (const Upsampling* jobs, int numJobs, std::int32_t count) noexcept
{
    if (count < 1)
        return;

    const VectorPath path = vectorPath();
    for (int start = 0; start < numJobs; start += maxTogether)
    {
        const auto* group = jobs + start;
        const int num = std::min (maxTogether, numJobs - start);

        if (path == VectorPath::separate)
        {
            for (int j = 0; j < num; ++j)
                group[j].oversampler->upsample (group[j].input, group[j].output, count);
        }
        else if (path >= VectorPath::avx512 && num > 4)
            upsampleLanesAvx512 (group, num, count);
        else if (path >= VectorPath::avx512 && num > 2)
            upsamplePairedAvx512 (group, num, count);
        else if (path >= VectorPath::avx2 && num <= 2)
            upsamplePairedAvx2 (group, num, count);
        else if (path >= VectorPath::avx2 && num > 4)
            upsampleLanesAvx2<2> (group, num, count);
        else if (path >= VectorPath::avx2 && num > 2)
            upsampleLanesAvx2<1> (group, num, count);
        else if (num > 6)
            upsampleLanesSse2<4> (group, num, count);
        else if (num > 4)
            upsampleLanesSse2<3> (group, num, count);
        else if (num > 2)
            upsampleLanesSse2<2> (group, num, count);
        else
            upsampleLanesSse2<1> (group, num, count);
    }
}

void Oversampler4x::downsampleTogether (const Downsampling* jobs, int numJobs, std::int32_t count) noexcept
{
    if (count < 1)
        return;

    const VectorPath path = vectorPath();
    for (int start = 0; start < numJobs; start += maxTogether)
    {
        const auto* group = jobs + start;
        const int num = std::min (maxTogether, numJobs - start);

        if (path == VectorPath::separate)
        {
            for (int j = 0; j < num; ++j)
                group[j].oversampler->downsample (group[j].input, group[j].output, count);
        }
        else if (path >= VectorPath::avx512 && num > 4)
            downsampleLanesAvx512 (group, num, count);
        else if (path >= VectorPath::avx2 && num > 4)
            downsampleLanesAvx2<2> (group, num, count);
        else if (path >= VectorPath::avx2 && num > 2)
            downsampleLanesAvx2<1> (group, num, count);
        else if (num > 6)
            downsampleLanesSse2<4> (group, num, count);
        else if (num > 4)
            downsampleLanesSse2<3> (group, num, count);
        else if (num > 2)
            downsampleLanesSse2<2> (group, num, count);
        else
            downsampleLanesSse2<1> (group, num, count);
    }
}
} // namespace tesk
