#include "dsp/HilbertTransformer.h"

#include "dsp/VectorLanes.h"
#include "dsp/VectorPath.h"

#include <algorithm>
#include <utility>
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
//==============================================================================
// Several transformers side by side. Lane j of every vector belongs to transformer j:
// one set of vectors carries the in-phase branches, another the quadrature branches,
// so the final quadrature stage and the envelope need no shuffling. Each lane performs
// the operations of processPair above in the same order (the library is built without
// fused multiply-adds), so its results are bit-identical to the transformer's own.
//
// W doubles per vector, V vectors per branch: up to W * V transformers. The kernel is
// written once over generic vectors and inlined into one function per instruction set.
constexpr int maxTogether = 8;   // transformers per pass
constexpr int chunkLength = 64;  // samples per pass through the lane-major scratch

template <int n> AllpassPairDesigner<n>& designerOf (HilbertTransformer& t) noexcept;
template <> AllpassPairDesigner<12>& designerOf<12> (HilbertTransformer& t) noexcept { return t.designer12; }
template <> AllpassPairDesigner<14>& designerOf<14> (HilbertTransformer& t) noexcept { return t.designer14; }
template <> AllpassPairDesigner<16>& designerOf<16> (HilbertTransformer& t) noexcept { return t.designer16; }

// Where a chunk of each transformer's signals starts: its input, and its three outputs.
template <std::size_t N>
struct ChunkRows
{
    const float* input[N] {};
    float* envelope[N] {};
    float* inPhase[N] {};
    float* quadrature[N] {};

    TESK_ALWAYS_INLINE ChunkRows (const HilbertTransformer::Block* blocks, int numBlocks, int start) noexcept
    {
        for (int j = 0; j < numBlocks; ++j)
        {
            input[j] = blocks[j].input + start;
            envelope[j] = blocks[j].envelope + start;
            inPhase[j] = blocks[j].inPhase + start;
            quadrature[j] = blocks[j].quadrature + start;
        }
    }
};

// Runs the samples [start, end) of a chunk through a chain split into K pipelined
// segments: at step t segment k takes sample t - k, the last segment first, so that each
// reads the carry of the step before. The pipeline fills, runs and drains within the
// chunk; only samples within [start, end) are taken. runSegment (integral_constant k,
// sample, start) runs one segment.
template <int K, typename RunSegment>
TESK_ALWAYS_INLINE void runPipeline (int start, int end, RunSegment& runSegment) noexcept
{
    const auto step = [&] (int t, bool guarded) __attribute__ ((always_inline))
    {
        [&]<int... k> (std::integer_sequence<int, k...>) __attribute__ ((always_inline))
        {
            ((! guarded || (t - (K - 1 - k) >= start && t - (K - 1 - k) < end)
                  ? runSegment (std::integral_constant<int, K - 1 - k> {}, t - (K - 1 - k), start)
                  : void()), ...);
        } (std::make_integer_sequence<int, K> {});
    };

    int t = start;
    for (; t < std::min (start + K - 1, end); ++t)
        step (t, true);
    for (; t < end; ++t)
        step (t, false);
    for (; t < end + K - 1; ++t)
        step (t, true);
}

template <int n, int W, int V, int K>
TESK_ALWAYS_INLINE void processLanes (const HilbertTransformer::Block* blocks, int numBlocks, int count) noexcept
{
    using Doubles = typename lanes::Doubles<W>::Vector;
    using Floats = typename lanes::Doubles<W>::Floats;
    constexpr int numLanes = W * V;
    constexpr auto stages = (std::size_t) n, laneCount = (std::size_t) numLanes, vectors = (std::size_t) V;

    // Coefficients and states of every lane; unused lanes have coefficient 0 and input 0,
    // so they stay 0.
    alignas (64) double cI[stages][laneCount] {}, cQ[stages][laneCount] {}, sI[stages][laneCount] {}, sQ[stages][laneCount] {};
    alignas (64) double cX[laneCount] {}, sX[laneCount] {};
    for (int j = 0; j < numBlocks; ++j)
    {
        const auto& d = designerOf<n> (*blocks[j].transformer);
        for (int i = 0; i < n; ++i)
        {
            cI[i][j] = d.stages[i].coefficient[0];
            cQ[i][j] = d.stages[i].coefficient[1];
            sI[i][j] = d.stages[i].state[0];
            sQ[i][j] = d.stages[i].state[1];
        }
        cX[j] = d.finalCoefficient;
        sX[j] = d.finalState;
    }

    const auto load = [] (const double* p) __attribute__ ((always_inline)) { return lanes::loadDoubles<W> (p); };
    const auto store = [] (double* p, Doubles v) __attribute__ ((always_inline)) { lanes::storeDoubles<W> (p, v); };

    Doubles ci[stages][vectors], cq[stages][vectors], si[stages][vectors], sq[stages][vectors], cx[vectors], sx[vectors];
    #pragma GCC unroll 8
    for (int v = 0; v < V; ++v)
    {
        for (int i = 0; i < n; ++i)
        {
            ci[i][v] = load (&cI[i][v * W]);
            cq[i][v] = load (&cQ[i][v * W]);
            si[i][v] = load (&sI[i][v * W]);
            sq[i][v] = load (&sQ[i][v * W]);
        }
        cx[v] = load (&cX[v * W]);
        sx[v] = load (&sX[v * W]);
    }

    // Lane-major scratch: sample t of lane j at [t * numLanes + j].
    constexpr auto scratchLength = (std::size_t) (chunkLength * numLanes);
    alignas (64) float input[scratchLength];
    alignas (64) float envelope[scratchLength], inPhase[scratchLength], quadrature[scratchLength];

    // The chain of n stages is cut into K segments that work on successive samples:
    // while segment 0 takes sample t, segment 1 takes sample t - 1, and so on. Within one
    // step the segments do not depend on each other, so the processor overlaps them
    // instead of waiting for one sample to pass all n stages; every stage still sees its
    // samples in order. carryU and carryQ hold each segment's input from the step before.
    Doubles carryU[(std::size_t) K][vectors], carryQ[(std::size_t) K][vectors];

    const auto runSegment = [&] (auto segment, int sample, int chunkStart) __attribute__ ((always_inline))
    {
        constexpr int k = decltype (segment)::value;
        Doubles u[vectors], q[vectors];
        if constexpr (k == 0)
        {
            #pragma GCC unroll 8
            for (int v = 0; v < V; ++v)
            {
                Floats x;
                std::memcpy (&x, &input[(sample - chunkStart) * numLanes + v * W], sizeof x);
                u[v] = q[v] = __builtin_convertvector (x, Doubles);
            }
        }
        else
        {
            #pragma GCC unroll 8
            for (int v = 0; v < V; ++v)
            {
                u[v] = carryU[k][v];
                q[v] = carryQ[k][v];
            }
        }

#pragma GCC unroll 16
        for (int i = k * n / K; i < (k + 1) * n / K; ++i)
        {
            #pragma GCC unroll 8
            for (int v = 0; v < V; ++v)
            {
                const Doubles yi = ci[i][v] * u[v] + si[i][v];
                si[i][v] = u[v] - ci[i][v] * yi;
                u[v] = yi;

                const Doubles yq = cq[i][v] * q[v] + sq[i][v];
                sq[i][v] = q[v] - cq[i][v] * yq;
                q[v] = yq;
            }
        }

        if constexpr (k + 1 < K)
        {
            #pragma GCC unroll 8
            for (int v = 0; v < V; ++v)
            {
                carryU[k + 1][v] = u[v];
                carryQ[k + 1][v] = q[v];
            }
        }
        else
        {
            const int t = sample - chunkStart;
            #pragma GCC unroll 8
            for (int v = 0; v < V; ++v)
            {
                const Doubles y = cx[v] * q[v] + sx[v];
                sx[v] = q[v] - cx[v] * y;

                const Floats e = __builtin_convertvector (lanes::Doubles<W>::squareRoot (y * y + u[v] * u[v]), Floats);
                const Floats a = __builtin_convertvector (u[v], Floats);
                const Floats b = __builtin_convertvector (y, Floats);
                std::memcpy (&envelope[t * numLanes + v * W], &e, sizeof e);
                std::memcpy (&inPhase[t * numLanes + v * W], &a, sizeof a);
                std::memcpy (&quadrature[t * numLanes + v * W], &b, sizeof b);
            }
        }
    };

    for (int start = 0; start < count; start += chunkLength)
    {
        const int length = std::min (chunkLength, count - start);
        const int end = start + length;

        const ChunkRows<laneCount> rows (blocks, numBlocks, start);
        lanes::rowsToLanes<numLanes, (W > 2)> (rows.input, numBlocks, length, input);

        runPipeline<K> (start, end, runSegment);

        lanes::lanesToRows<numLanes, (W > 2)> (envelope, length, rows.envelope, numBlocks);
        lanes::lanesToRows<numLanes, (W > 2)> (inPhase, length, rows.inPhase, numBlocks);
        lanes::lanesToRows<numLanes, (W > 2)> (quadrature, length, rows.quadrature, numBlocks);
    }

    #pragma GCC unroll 8

    for (int v = 0; v < V; ++v)
    {
        for (int i = 0; i < n; ++i)
        {
            store (&sI[i][v * W], si[i][v]);
            store (&sQ[i][v * W], sq[i][v]);
        }
        store (&sX[v * W], sx[v]);
    }
    for (int j = 0; j < numBlocks; ++j)
    {
        auto& d = designerOf<n> (*blocks[j].transformer);
        for (int i = 0; i < n; ++i)
        {
            d.stages[i].state[0] = sI[i][j];
            d.stages[i].state[1] = sQ[i][j];
        }
        d.finalState = sX[j];
    }
}

// Up to W / 2 transformers with both branches in one vector: the in-phase branches in the
// lower half of the lanes, the quadrature branches in the upper half (lane j + W / 2 is
// transformer j's quadrature branch). For few transformers this halves the work of the
// layout above. The final quadrature stage runs on the whole vector and its in-phase
// lanes are discarded; the envelope adds each half's squares to the other's (the order
// of an addition does not change its result).
template <int W> struct HalfMasks;
template <> struct HalfMasks<2>
{
    using Mask = std::int64_t __attribute__ ((vector_size (16)));
    static constexpr Mask swap { 1, 0 }, lowerThenUpper { 0, 3 };
};
template <> struct HalfMasks<4>
{
    using Mask = std::int64_t __attribute__ ((vector_size (32)));
    static constexpr Mask swap { 2, 3, 0, 1 }, lowerThenUpper { 0, 1, 6, 7 };
};
template <> struct HalfMasks<8>
{
    using Mask = std::int64_t __attribute__ ((vector_size (64)));
    static constexpr Mask swap { 4, 5, 6, 7, 0, 1, 2, 3 }, lowerThenUpper { 0, 1, 2, 3, 12, 13, 14, 15 };
};

// The transformers' signals into one half of W lanes (stride W, starting at lane offset),
// and back out of it.
template <int W>
TESK_ALWAYS_INLINE void lanesOfHalf (const float* const* rows, int numRows, int length, float* out, int offset) noexcept
{
    if constexpr (W == 2)
        for (int t = 0; t < length; ++t)
            out[t * W + offset] = numRows > 0 ? rows[0][t] : 0.0f;
    else if constexpr (W == 4)
        lanes::rowsToLanes2 (rows, numRows, length, out, W, offset);
    else
        lanes::rowsToLanes4 (rows, numRows, length, out, W, offset);
}

template <int W>
TESK_ALWAYS_INLINE void rowsOfHalf (const float* in, int length, float* const* rows, int numRows, int offset) noexcept
{
    if constexpr (W == 2)
    {
        if (numRows > 0)
            for (int t = 0; t < length; ++t)
                rows[0][t] = in[t * W + offset];
    }
    else if constexpr (W == 4)
        lanes::lanesToRows2 (in, length, rows, numRows, W, offset);
    else
        lanes::lanesToRows4 (in, length, rows, numRows, W, offset);
}

// A chunk's inputs into both halves of L lanes (in-phase and quadrature branches of the
// first stage take the same samples), and its outputs back from them.
template <int L>
TESK_ALWAYS_INLINE void chunkIntoHalves (const ChunkRows<(std::size_t) (L / 2)>& rows, int numRows, int length, float* lanesOut) noexcept
{
    lanesOfHalf<L> (rows.input, numRows, length, lanesOut, 0);
    lanesOfHalf<L> (rows.input, numRows, length, lanesOut, L / 2);
}

template <int L>
TESK_ALWAYS_INLINE void chunkOutOfHalves (const float* envelope, const float* branches, const ChunkRows<(std::size_t) (L / 2)>& rows,
                                          int numRows, int length) noexcept
{
    rowsOfHalf<L> (envelope, length, rows.envelope, numRows, 0);
    rowsOfHalf<L> (branches, length, rows.inPhase, numRows, 0);
    rowsOfHalf<L> (branches, length, rows.quadrature, numRows, L / 2);
}

template <int n, int W, int K>
TESK_ALWAYS_INLINE void processPairedLanes (const HilbertTransformer::Block* blocks, int numBlocks, int count) noexcept
{
    using Doubles = typename lanes::Doubles<W>::Vector;
    constexpr int half = W / 2;
    constexpr auto stages = (std::size_t) n, laneCount = (std::size_t) W;

    alignas (64) double c[stages][laneCount] {}, st[stages][laneCount] {};
    alignas (64) double cX[laneCount] {}, sX[laneCount] {};
    for (int j = 0; j < numBlocks; ++j)
    {
        const auto& d = designerOf<n> (*blocks[j].transformer);
        for (int i = 0; i < n; ++i)
        {
            c[i][j] = d.stages[i].coefficient[0];
            c[i][j + half] = d.stages[i].coefficient[1];
            st[i][j] = d.stages[i].state[0];
            st[i][j + half] = d.stages[i].state[1];
        }
        cX[j + half] = d.finalCoefficient;
        sX[j + half] = d.finalState;
    }

    Doubles vc[stages], vs[stages];
    for (int i = 0; i < n; ++i)
    {
        vc[i] = lanes::loadDoubles<W> (c[i]);
        vs[i] = lanes::loadDoubles<W> (st[i]);
    }
    const Doubles cx = lanes::loadDoubles<W> (cX);
    Doubles sx = lanes::loadDoubles<W> (sX);

    // Lane-major scratch: sample t at [t * W]; the input twice (for both branches), the
    // outputs as the lanes come (in-phase and envelope in the lower half, quadrature in
    // the upper one).
    constexpr auto scratchLength = (std::size_t) (chunkLength * W);
    alignas (64) float input[scratchLength];
    alignas (64) float branches[scratchLength], envelope[scratchLength];

    // The same segmented pipeline as processLanes.
    Doubles carry[(std::size_t) K];

    const auto runSegment = [&] (auto segment, int sample, int chunkStart) __attribute__ ((always_inline))
    {
        constexpr int k = decltype (segment)::value;
        const int t = sample - chunkStart;
        Doubles x = k == 0 ? lanes::loadWidened<W> (&input[(std::size_t) (t * W)]) : carry[k];

#pragma GCC unroll 16
        for (int i = k * n / K; i < (k + 1) * n / K; ++i)
        {
            const Doubles y = vc[i] * x + vs[i];
            vs[i] = x - vc[i] * y;
            x = y;
        }

        if constexpr (k + 1 < K)
        {
            carry[k + 1] = x;
        }
        else
        {
            const Doubles y = cx * x + sx;
            sx = x - cx * y;
            const Doubles out = __builtin_shuffle (x, y, HalfMasks<W>::lowerThenUpper);
            const Doubles squares = out * out;
            const Doubles e = lanes::Doubles<W>::squareRoot (__builtin_shuffle (squares, HalfMasks<W>::swap) + squares);
            lanes::storeNarrowed<W> (&branches[(std::size_t) (t * W)], out);
            lanes::storeNarrowed<W> (&envelope[(std::size_t) (t * W)], e);
        }
    };

    for (int start = 0; start < count; start += chunkLength)
    {
        const int length = std::min (chunkLength, count - start);
        const int end = start + length;

        // Both halves of the lanes take the transformers' inputs.
        const ChunkRows<(std::size_t) half> rows (blocks, numBlocks, start);
        chunkIntoHalves<W> (rows, numBlocks, length, input);

        runPipeline<K> (start, end, runSegment);

        chunkOutOfHalves<W> (envelope, branches, rows, numBlocks, length);
    }

    for (int i = 0; i < n; ++i)
        lanes::storeDoubles<W> (st[i], vs[i]);
    lanes::storeDoubles<W> (sX, sx);
    for (int j = 0; j < numBlocks; ++j)
    {
        auto& d = designerOf<n> (*blocks[j].transformer);
        for (int i = 0; i < n; ++i)
        {
            d.stages[i].state[0] = st[i][j];
            d.stages[i].state[1] = st[i][j + half];
        }
        d.finalState = sX[j + half];
    }
}

// One or two transformers with the two halves of each chain side by side in one vector.
// Lanes [0, W / 2) carry the first n / 2 stages, lanes [W / 2, W) the last n / 2; within
// each half, the in-phase branches come first, then the quadrature branches (T = W / 4
// transformers). Vector j of the m = n / 2 stage vectors applies stage j in the first half
// and stage m + j in the second, so that a step does the work of n stages in m vector
// operations. A sample enters the first half of vector 0, moves one vector per step,
// crosses from the first half of vector m - 1 into the second half of vector 0, and leaves
// after 2 m steps; every stage still sees its samples in order and performs the operations
// of processPair, so the results are bit-identical. While the pipeline fills and drains,
// a half whose sample lies outside the chunk keeps its states.
template <int W> struct HalfLanes;
template <> struct HalfLanes<4>
{
    using Mask = std::int64_t __attribute__ ((vector_size (32)));
    static constexpr Mask firstHalf { -1, -1, 0, 0 }, secondHalf { 0, 0, -1, -1 };
    static constexpr Mask enterSecondHalf { 0, 1, 4, 5 };          // new input below, the first half of the carry above
};
template <> struct HalfLanes<8>
{
    using Mask = std::int64_t __attribute__ ((vector_size (64)));
    static constexpr Mask firstHalf { -1, -1, -1, -1, 0, 0, 0, 0 }, secondHalf { 0, 0, 0, 0, -1, -1, -1, -1 };
    static constexpr Mask enterSecondHalf { 0, 1, 2, 3, 8, 9, 10, 11 };
};

// The second half of a vector of W lanes, as a vector of W / 2.
template <int W>
TESK_ALWAYS_INLINE typename lanes::Doubles<W / 2>::Vector secondHalfOf (typename lanes::Doubles<W>::Vector v) noexcept
{
    if constexpr (W == 8)
        return __builtin_shufflevector (v, v, 4, 5, 6, 7);
    else
        return __builtin_shufflevector (v, v, 2, 3);
}

// On the second half alone (W / 2 lanes: the in-phase branches, then the quadrature ones):
// the in-phase lanes of x with the quadrature lanes of y, and the two branches swapped.
template <int H> struct OutputLanes;
template <> struct OutputLanes<2>
{
    using Mask = std::int64_t __attribute__ ((vector_size (16)));
    static constexpr Mask inPhaseThenQuadrature { 0, 3 }, swapBranches { 1, 0 };
};
template <> struct OutputLanes<4>
{
    using Mask = std::int64_t __attribute__ ((vector_size (32)));
    static constexpr Mask inPhaseThenQuadrature { 0, 1, 6, 7 }, swapBranches { 2, 3, 0, 1 };
};

template <int n, int W>
TESK_ALWAYS_INLINE void processHalves (const HilbertTransformer::Block* blocks, int numBlocks, int count) noexcept
{
    using Doubles = typename lanes::Doubles<W>::Vector;
    using Mask = typename HalfLanes<W>::Mask;
    constexpr int m = n / 2, half = W / 2, T = W / 4;
    using HalfDoubles = typename lanes::Doubles<half>::Vector;
    constexpr auto stages = (std::size_t) m, laneCount = (std::size_t) W;

    // Lane of transformer j's in-phase and quadrature branch in half h.
    const auto inPhaseLane = [] (int h, int j) { return h * half + j; };
    const auto quadratureLane = [] (int h, int j) { return h * half + T + j; };

    alignas (64) double c[stages][laneCount] {}, st[stages][laneCount] {};
    alignas (64) double cX[laneCount] {}, sX[laneCount] {};
    for (int j = 0; j < numBlocks; ++j)
    {
        const auto& d = designerOf<n> (*blocks[j].transformer);
        for (int h = 0; h < 2; ++h)
        {
            for (int i = 0; i < m; ++i)
            {
                c[i][inPhaseLane (h, j)] = d.stages[h * m + i].coefficient[0];
                c[i][quadratureLane (h, j)] = d.stages[h * m + i].coefficient[1];
                st[i][inPhaseLane (h, j)] = d.stages[h * m + i].state[0];
                st[i][quadratureLane (h, j)] = d.stages[h * m + i].state[1];
            }
        }
        cX[quadratureLane (1, j)] = d.finalCoefficient;
        sX[quadratureLane (1, j)] = d.finalState;
    }

    Doubles vc[stages], vs[stages];
    for (int i = 0; i < m; ++i)
    {
        vc[i] = lanes::loadDoubles<W> (c[i]);
        vs[i] = lanes::loadDoubles<W> (st[i]);
    }
    // The final quadrature stage works on the second half only.
    const HalfDoubles cx = lanes::loadDoubles<half> (cX + half);
    HalfDoubles sx = lanes::loadDoubles<half> (sX + half);

    // Lane-major scratch: the input at [t * half] (in-phase and quadrature lanes of the
    // first half), the outputs at [t * half] as the second half's lanes come.
    constexpr int chunk = 4 * chunkLength;
    alignas (64) float input[(std::size_t) (chunk * half + half)];
    alignas (64) float branches[(std::size_t) (chunk * half + half)], envelope[(std::size_t) (chunk * half + half)];

    // carry[j]: the input of vector j > 0 at the next step; crossing: the first half of the
    // last vector's output, which enters the second half of vector 0 at the next step.
    Doubles carry[stages] {};
    Doubles crossing {}, crossingNext {};

    // Step s runs vector j on sample s - j in the first half and s - m - j in the second.
    const auto runVector = [&] (int j, int s, int first, int end, bool guarded) __attribute__ ((always_inline))
    {
        Doubles x;
        if (j == 0)
        {
            const int t = std::clamp (s - first, 0, end - first - 1);
            const Doubles in = lanes::loadWidened<W> (&input[(std::size_t) (t * half)]);
            x = __builtin_shuffle (in, crossing, HalfLanes<W>::enterSecondHalf);
        }
        else
        {
            x = carry[j];
        }

        const Doubles y = vc[j] * x + vs[j];
        const Doubles sNew = x - vc[j] * y;
        if (guarded)
        {
            const bool firstValid = s - j >= first && s - j < end;
            const bool secondValid = s - m - j >= first && s - m - j < end;
            const Mask keep = (firstValid ? HalfLanes<W>::firstHalf : Mask {}) | (secondValid ? HalfLanes<W>::secondHalf : Mask {});
            vs[j] = keep != 0 ? sNew : vs[j];
        }
        else
        {
            vs[j] = sNew;
        }

        if (j + 1 < m)
        {
            carry[j + 1] = y;
            return;
        }

        // The last vector: its first half goes on into the second half of vector 0, its
        // second half is the output, through the final quadrature stage.
        crossingNext = y;
        const int t = s - (2 * m - 1);
        if (t < first || t >= end)
            return;

        // From here on only the second half counts, on vectors of half the width (of the
        // final stage only its quadrature lanes are kept).
        const HalfDoubles u = secondHalfOf<W> (y);
        const HalfDoubles yq = cx * u + sx;
        sx = u - cx * yq;
        const HalfDoubles out = __builtin_shuffle (u, yq, OutputLanes<half>::inPhaseThenQuadrature);
        const HalfDoubles squares = out * out;
        const HalfDoubles e = lanes::Doubles<half>::squareRoot (__builtin_shuffle (squares, OutputLanes<half>::swapBranches) + squares);
        lanes::storeNarrowed<half> (&branches[(std::size_t) ((t - first) * half)], out);
        lanes::storeNarrowed<half> (&envelope[(std::size_t) ((t - first) * half)], e);
    };

    const auto step = [&] (int s, int first, int end, bool guarded) __attribute__ ((always_inline))
    {
        [&]<int... k> (std::integer_sequence<int, k...>) __attribute__ ((always_inline))
        {
            (runVector (m - 1 - k, s, first, end, guarded), ...);
        } (std::make_integer_sequence<int, m> {});
        crossing = crossingNext;
    };

    for (int start = 0; start < count; start += chunk)
    {
        const int length = std::min (chunk, count - start);
        const int end = start + length;

        // Both branches of the first half take the transformers' inputs.
        const ChunkRows<(std::size_t) T> rows (blocks, numBlocks, start);
        chunkIntoHalves<half> (rows, numBlocks, length, input);

        // The pipeline fills, runs and drains within the chunk.
        const int steady = start + 2 * m - 1;
        int s = start;
        for (; s < std::min (steady, end + 2 * m - 1); ++s)
            step (s, start, end, true);
        for (; s < end; ++s)
            step (s, start, end, false);
        for (; s < end + 2 * m - 1; ++s)
            step (s, start, end, true);

        chunkOutOfHalves<half> (envelope, branches, rows, numBlocks, length);
    }

    for (int i = 0; i < m; ++i)
        lanes::storeDoubles<W> (st[i], vs[i]);
    lanes::storeDoubles<half> (sX + half, sx);
    for (int j = 0; j < numBlocks; ++j)
    {
        auto& d = designerOf<n> (*blocks[j].transformer);
        for (int h = 0; h < 2; ++h)
        {
            for (int i = 0; i < m; ++i)
            {
                d.stages[h * m + i].state[0] = st[i][inPhaseLane (h, j)];
                d.stages[h * m + i].state[1] = st[i][quadratureLane (h, j)];
            }
        }
        d.finalState = sX[quadratureLane (1, j)];
    }
}

// One function per instruction set and lane layout.
// Segments per chain, as measured best: enough independent work per step for the
// processor to overlap, few enough that filling and draining the pipeline stays cheap.
constexpr int segmentsSplit = 4, segmentsPaired = 6;
template <int n, int V>
void processLanesSse2 (const HilbertTransformer::Block* b, int num, int count) noexcept { processLanes<n, 2, V, segmentsSplit> (b, num, count); }

template <int n, int V>
__attribute__ ((target ("avx2"))) void processLanesAvx2 (const HilbertTransformer::Block* b, int num, int count) noexcept { processLanes<n, 4, V, segmentsSplit> (b, num, count); }

template <int n>
__attribute__ ((target ("avx2"))) void processHalvesAvx2 (const HilbertTransformer::Block* b, int num, int count) noexcept { processHalves<n, 4> (b, num, count); }

template <int n>
__attribute__ ((target ("avx512f"))) void processHalvesAvx512 (const HilbertTransformer::Block* b, int num, int count) noexcept { processHalves<n, 8> (b, num, count); }

template <int n>
void processPairedLanesSse2 (const HilbertTransformer::Block* b, int num, int count) noexcept { processPairedLanes<n, 2, segmentsPaired> (b, num, count); }

template <int n>
__attribute__ ((target ("avx2"))) void processPairedLanesAvx2 (const HilbertTransformer::Block* b, int num, int count) noexcept { processPairedLanes<n, 4, segmentsPaired> (b, num, count); }

template <int n>
__attribute__ ((target ("avx512f"))) void processPairedLanesAvx512 (const HilbertTransformer::Block* b, int num, int count) noexcept { processPairedLanes<n, 8, segmentsPaired> (b, num, count); }

template <int n>
__attribute__ ((target ("avx512f"))) void processLanesAvx512 (const HilbertTransformer::Block* b, int num, int count) noexcept { processLanes<n, 8, 1, segmentsSplit> (b, num, count); }

// Up to maxTogether transformers of n sections, on the widest layout the path allows
// that wastes the fewest lanes.
template <int n>
void processGroup (const HilbertTransformer::Block* blocks, int num, int count, VectorPath path) noexcept
{
    if (path >= VectorPath::avx2 && num == 1)
        processHalvesAvx2<n> (blocks, num, count);
    else if (path >= VectorPath::avx512 && num == 2)
        processHalvesAvx512<n> (blocks, num, count);
    else if (num == 1)
        processPairedLanesSse2<n> (blocks, num, count);
    else if (path >= VectorPath::avx512 && num > 4)
        processLanesAvx512<n> (blocks, num, count);
    else if (path >= VectorPath::avx2 && num <= 2)
        processPairedLanesAvx2<n> (blocks, num, count);
    else if (path >= VectorPath::avx512)
        processPairedLanesAvx512<n> (blocks, num, count);
    else if (path >= VectorPath::avx2 && num > 4)
        processLanesAvx2<n, 2> (blocks, num, count);
    else if (path >= VectorPath::avx2 && num > 2)
        processLanesAvx2<n, 1> (blocks, num, count);
    else if (num > 6)
        processLanesSse2<n, 4> (blocks, num, count);
    else if (num > 4)
        processLanesSse2<n, 3> (blocks, num, count);
    else if (num > 2)
        processLanesSse2<n, 2> (blocks, num, count);
    else
        processLanesSse2<n, 1> (blocks, num, count);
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

void HilbertTransformer::processTogether (const Block* blocks, int numBlocks, std::int32_t count) noexcept
{
    if (count <= 0 || numBlocks <= 0)
        return;

    const VectorPath path = vectorPath();

    // Gather the blocks of each size and run them in groups of up to maxTogether.
    for (int size = 0; size < 3; ++size)
    {
        Block group[maxTogether];
        int num = 0;
        const auto flush = [&]
        {
            if (path == VectorPath::separate)
            {
                for (int j = 0; j < num; ++j)
                    group[j].transformer->process (group[j].input, count, group[j].envelope, group[j].inPhase, group[j].quadrature);
            }
            else if (num > 0)
            {
                switch (size)
                {
                    case 2:  processGroup<16> (group, num, count, path); break;
                    case 1:  processGroup<14> (group, num, count, path); break;
                    default: processGroup<12> (group, num, count, path); break;
                }
            }
            num = 0;
        };

        for (int j = 0; j < numBlocks; ++j)
        {
            const auto* t = blocks[j].transformer;
            if (t == nullptr || (t->activeSize == 2 ? 2 : (t->activeSize == 1 ? 1 : 0)) != size)
                continue;
            group[num++] = blocks[j];
            if (num == maxTogether)
                flush();
        }
        flush();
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
