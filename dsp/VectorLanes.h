#pragma once

// Generic vectors of doubles for the kernels that run several filter chains side by side
// (see VectorPath.h). A kernel is written once over these types, marked always-inline,
// and inlined into one function per instruction set (a target attribute), which is where
// the vectors become SSE2, AVX2 or AVX-512 registers. Include only in .cpp files.

#include <cstdint>
#include <immintrin.h> // declares the builtins of the wider units (square roots)

// The wide vectors pass between inlined helpers only, never across an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

#define TESK_ALWAYS_INLINE [[gnu::always_inline]] inline

namespace tesk::lanes
{
/** W doubles (and W floats) side by side. */
template <int W> struct Doubles;

template <> struct Doubles<2>
{
    using Vector = double __attribute__ ((vector_size (16)));
    using Floats = float __attribute__ ((vector_size (8)));
    TESK_ALWAYS_INLINE static Vector squareRoot (Vector v) noexcept { return __builtin_ia32_sqrtpd (v); }
};

template <> struct Doubles<4>
{
    using Vector = double __attribute__ ((vector_size (32)));
    using Floats = float __attribute__ ((vector_size (16)));
    TESK_ALWAYS_INLINE static Vector squareRoot (Vector v) noexcept { return __builtin_ia32_sqrtpd256 (v); }
};

template <> struct Doubles<8>
{
    using Vector = double __attribute__ ((vector_size (64)));
    using Floats = float __attribute__ ((vector_size (32)));
    TESK_ALWAYS_INLINE static Vector squareRoot (Vector v) noexcept { return __builtin_ia32_sqrtpd512 (v); }
};

/** W floats side by side (the attribute is spelled out per width: GCC drops a vector
    size that depends on a template parameter). */
template <int W> struct Floats;
template <> struct Floats<4> { using Vector = float __attribute__ ((vector_size (16))); };
template <> struct Floats<8> { using Vector = float __attribute__ ((vector_size (32))); };
template <> struct Floats<16> { using Vector = float __attribute__ ((vector_size (64))); };

/** W floats from p (any alignment). */
template <int W>
TESK_ALWAYS_INLINE typename Floats<W>::Vector loadFloats (const float* p) noexcept
{
    typename Floats<W>::Vector v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

template <int W>
TESK_ALWAYS_INLINE void storeFloats (float* p, typename Floats<W>::Vector v) noexcept
{
    __builtin_memcpy (p, &v, sizeof v);
}

/** W doubles from p (any alignment). */
template <int W>
TESK_ALWAYS_INLINE typename Doubles<W>::Vector loadDoubles (const double* p) noexcept
{
    typename Doubles<W>::Vector v;
    __builtin_memcpy (&v, p, sizeof v);
    return v;
}

template <int W>
TESK_ALWAYS_INLINE void storeDoubles (double* p, typename Doubles<W>::Vector v) noexcept
{
    __builtin_memcpy (p, &v, sizeof v);
}

/** W floats from p, widened to doubles. */
template <int W>
TESK_ALWAYS_INLINE typename Doubles<W>::Vector loadWidened (const float* p) noexcept
{
    typename Doubles<W>::Floats f;
    __builtin_memcpy (&f, p, sizeof f);
    return __builtin_convertvector (f, typename Doubles<W>::Vector);
}

/** v rounded to floats, stored at p. */
template <int W>
TESK_ALWAYS_INLINE void storeNarrowed (float* p, typename Doubles<W>::Vector v) noexcept
{
    const auto f = __builtin_convertvector (v, typename Doubles<W>::Floats);
    __builtin_memcpy (p, &f, sizeof f);
}
//==============================================================================
// Moving signals between their own arrays ("rows") and the lane-major scratch of the
// side-by-side kernels, where sample t of lane r sits at [t * stride + offset + r]. Rows
// from numRows on read as zeros on the way in and are dropped on the way out. The
// groups of four and eight samples go through register transposes, the rest one by one.

/** Two rows: out[t * stride + offset + r] = rows[r][t]. */
TESK_ALWAYS_INLINE void rowsToLanes2 (const float* const* rows, int numRows, int length, float* out, int stride, int offset) noexcept
{
    int t = 0;
    for (; t + 4 <= length; t += 4)
    {
        const __m128 a = numRows > 0 ? _mm_loadu_ps (rows[0] + t) : _mm_setzero_ps();
        const __m128 b = numRows > 1 ? _mm_loadu_ps (rows[1] + t) : _mm_setzero_ps();
        const __m128 low = _mm_unpacklo_ps (a, b), high = _mm_unpackhi_ps (a, b);
        float* o = out + t * stride + offset;
        _mm_storel_pi (reinterpret_cast<__m64*> (o), low);
        _mm_storeh_pi (reinterpret_cast<__m64*> (o + stride), low);
        _mm_storel_pi (reinterpret_cast<__m64*> (o + 2 * stride), high);
        _mm_storeh_pi (reinterpret_cast<__m64*> (o + 3 * stride), high);
    }
    for (; t < length; ++t)
        for (int r = 0; r < 2; ++r)
            out[t * stride + offset + r] = r < numRows ? rows[r][t] : 0.0f;
}

/** Two rows: rows[r][t] = in[t * stride + offset + r]. */
TESK_ALWAYS_INLINE void lanesToRows2 (const float* in, int length, float* const* rows, int numRows, int stride, int offset) noexcept
{
    int t = 0;
    for (; t + 4 <= length; t += 4)
    {
        const float* i = in + t * stride + offset;
        __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
        low = _mm_loadl_pi (low, reinterpret_cast<const __m64*> (i));
        low = _mm_loadh_pi (low, reinterpret_cast<const __m64*> (i + stride));
        high = _mm_loadl_pi (high, reinterpret_cast<const __m64*> (i + 2 * stride));
        high = _mm_loadh_pi (high, reinterpret_cast<const __m64*> (i + 3 * stride));
        // low = a0 b0 a1 b1, high = a2 b2 a3 b3
        if (numRows > 0)
            _mm_storeu_ps (rows[0] + t, _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)));
        if (numRows > 1)
            _mm_storeu_ps (rows[1] + t, _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    for (; t < length; ++t)
        for (int r = 0; r < numRows && r < 2; ++r)
            rows[r][t] = in[t * stride + offset + r];
}

/** Four rows: out[t * stride + offset + r] = rows[r][t]. */
TESK_ALWAYS_INLINE void rowsToLanes4 (const float* const* rows, int numRows, int length, float* out, int stride, int offset) noexcept
{
    int t = 0;
    for (; t + 4 <= length; t += 4)
    {
        __m128 r0 = numRows > 0 ? _mm_loadu_ps (rows[0] + t) : _mm_setzero_ps();
        __m128 r1 = numRows > 1 ? _mm_loadu_ps (rows[1] + t) : _mm_setzero_ps();
        __m128 r2 = numRows > 2 ? _mm_loadu_ps (rows[2] + t) : _mm_setzero_ps();
        __m128 r3 = numRows > 3 ? _mm_loadu_ps (rows[3] + t) : _mm_setzero_ps();
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        float* o = out + t * stride + offset;
        _mm_storeu_ps (o, r0);
        _mm_storeu_ps (o + stride, r1);
        _mm_storeu_ps (o + 2 * stride, r2);
        _mm_storeu_ps (o + 3 * stride, r3);
    }
    for (; t < length; ++t)
        for (int r = 0; r < 4; ++r)
            out[t * stride + offset + r] = r < numRows ? rows[r][t] : 0.0f;
}

/** Four rows: rows[r][t] = in[t * stride + offset + r]. */
TESK_ALWAYS_INLINE void lanesToRows4 (const float* in, int length, float* const* rows, int numRows, int stride, int offset) noexcept
{
    int t = 0;
    for (; t + 4 <= length; t += 4)
    {
        const float* i = in + t * stride + offset;
        __m128 r0 = _mm_loadu_ps (i), r1 = _mm_loadu_ps (i + stride);
        __m128 r2 = _mm_loadu_ps (i + 2 * stride), r3 = _mm_loadu_ps (i + 3 * stride);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        if (numRows > 0) _mm_storeu_ps (rows[0] + t, r0);
        if (numRows > 1) _mm_storeu_ps (rows[1] + t, r1);
        if (numRows > 2) _mm_storeu_ps (rows[2] + t, r2);
        if (numRows > 3) _mm_storeu_ps (rows[3] + t, r3);
    }
    for (; t < length; ++t)
        for (int r = 0; r < numRows && r < 4; ++r)
            rows[r][t] = in[t * stride + offset + r];
}

/** The eight-by-eight register transpose: on return v0 .. v7 hold element 0 .. 7 of every
    input. Generic vector shuffles, which become AVX instructions in the AVX2 and wider
    paths. Plain variables rather than an array, so that the compiler keeps them in
    registers. */
using Floats8 = typename Floats<8>::Vector;
TESK_ALWAYS_INLINE void transpose8 (Floats8& v0, Floats8& v1, Floats8& v2, Floats8& v3,
                                    Floats8& v4, Floats8& v5, Floats8& v6, Floats8& v7) noexcept
{
    using Mask = std::int32_t __attribute__ ((vector_size (32)));
    constexpr Mask unpackLow { 0, 8, 1, 9, 4, 12, 5, 13 }, unpackHigh { 2, 10, 3, 11, 6, 14, 7, 15 };
    constexpr Mask pairsLow { 0, 1, 8, 9, 4, 5, 12, 13 }, pairsHigh { 2, 3, 10, 11, 6, 7, 14, 15 };
    constexpr Mask halvesLow { 0, 1, 2, 3, 8, 9, 10, 11 }, halvesHigh { 4, 5, 6, 7, 12, 13, 14, 15 };
    const Floats8 t0 = __builtin_shuffle (v0, v1, unpackLow), t1 = __builtin_shuffle (v0, v1, unpackHigh);
    const Floats8 t2 = __builtin_shuffle (v2, v3, unpackLow), t3 = __builtin_shuffle (v2, v3, unpackHigh);
    const Floats8 t4 = __builtin_shuffle (v4, v5, unpackLow), t5 = __builtin_shuffle (v4, v5, unpackHigh);
    const Floats8 t6 = __builtin_shuffle (v6, v7, unpackLow), t7 = __builtin_shuffle (v6, v7, unpackHigh);
    const Floats8 s0 = __builtin_shuffle (t0, t2, pairsLow), s1 = __builtin_shuffle (t0, t2, pairsHigh);
    const Floats8 s2 = __builtin_shuffle (t1, t3, pairsLow), s3 = __builtin_shuffle (t1, t3, pairsHigh);
    const Floats8 s4 = __builtin_shuffle (t4, t6, pairsLow), s5 = __builtin_shuffle (t4, t6, pairsHigh);
    const Floats8 s6 = __builtin_shuffle (t5, t7, pairsLow), s7 = __builtin_shuffle (t5, t7, pairsHigh);
    v0 = __builtin_shuffle (s0, s4, halvesLow);
    v1 = __builtin_shuffle (s1, s5, halvesLow);
    v2 = __builtin_shuffle (s2, s6, halvesLow);
    v3 = __builtin_shuffle (s3, s7, halvesLow);
    v4 = __builtin_shuffle (s0, s4, halvesHigh);
    v5 = __builtin_shuffle (s1, s5, halvesHigh);
    v6 = __builtin_shuffle (s2, s6, halvesHigh);
    v7 = __builtin_shuffle (s3, s7, halvesHigh);
}

/** Eight rows, eight lanes: out[t * 8 + r] = rows[r][t]. For the AVX2 and wider paths. */
TESK_ALWAYS_INLINE void rowsToLanes8 (const float* const* rows, int numRows, int length, float* out) noexcept
{
    // Missing rows read eight zeros over and over.
    alignas (32) static constexpr float zeros[8] {};
    const float* r[8];
    int step[8];
    for (int i = 0; i < 8; ++i)
    {
        r[i] = i < numRows ? rows[i] : zeros;
        step[i] = i < numRows ? 8 : 0;
    }

    int t = 0;
    for (; t + 8 <= length; t += 8)
    {
        Floats8 v0 = loadFloats<8> (r[0]), v1 = loadFloats<8> (r[1]), v2 = loadFloats<8> (r[2]), v3 = loadFloats<8> (r[3]);
        Floats8 v4 = loadFloats<8> (r[4]), v5 = loadFloats<8> (r[5]), v6 = loadFloats<8> (r[6]), v7 = loadFloats<8> (r[7]);
        for (int i = 0; i < 8; ++i)
            r[i] += step[i];
        transpose8 (v0, v1, v2, v3, v4, v5, v6, v7);
        float* o = out + t * 8;
        storeFloats<8> (o, v0);
        storeFloats<8> (o + 8, v1);
        storeFloats<8> (o + 16, v2);
        storeFloats<8> (o + 24, v3);
        storeFloats<8> (o + 32, v4);
        storeFloats<8> (o + 40, v5);
        storeFloats<8> (o + 48, v6);
        storeFloats<8> (o + 56, v7);
    }
    for (; t < length; ++t)
        for (int i = 0; i < 8; ++i)
            out[t * 8 + i] = i < numRows ? rows[i][t] : 0.0f;
}

/** Eight lanes, eight rows: rows[r][t] = in[t * 8 + r]. For the AVX2 and wider paths. */
TESK_ALWAYS_INLINE void lanesToRows8 (const float* in, int length, float* const* rows, int numRows) noexcept
{
    int t = 0;
    for (; t + 8 <= length; t += 8)
    {
        const float* i = in + t * 8;
        Floats8 v0 = loadFloats<8> (i), v1 = loadFloats<8> (i + 8), v2 = loadFloats<8> (i + 16), v3 = loadFloats<8> (i + 24);
        Floats8 v4 = loadFloats<8> (i + 32), v5 = loadFloats<8> (i + 40), v6 = loadFloats<8> (i + 48), v7 = loadFloats<8> (i + 56);
        transpose8 (v0, v1, v2, v3, v4, v5, v6, v7);
        if (numRows > 0) storeFloats<8> (rows[0] + t, v0);
        if (numRows > 1) storeFloats<8> (rows[1] + t, v1);
        if (numRows > 2) storeFloats<8> (rows[2] + t, v2);
        if (numRows > 3) storeFloats<8> (rows[3] + t, v3);
        if (numRows > 4) storeFloats<8> (rows[4] + t, v4);
        if (numRows > 5) storeFloats<8> (rows[5] + t, v5);
        if (numRows > 6) storeFloats<8> (rows[6] + t, v6);
        if (numRows > 7) storeFloats<8> (rows[7] + t, v7);
    }
    for (; t < length; ++t)
        for (int r = 0; r < numRows && r < 8; ++r)
            rows[r][t] = in[t * 8 + r];
}

/** Rows into numLanes lanes (stride numLanes), with register transposes where the lane
    count allows; `wide`: the caller runs on AVX2 or wider. */
template <int numLanes, bool wide>
TESK_ALWAYS_INLINE void rowsToLanes (const float* const* rows, int numRows, int length, float* out) noexcept
{
    if constexpr (numLanes == 8 && wide)
        rowsToLanes8 (rows, numRows, length, out);
    else if constexpr (numLanes % 4 == 0)
        for (int g = 0; g < numLanes / 4; ++g)
            rowsToLanes4 (rows + 4 * g, numRows - 4 * g, length, out, numLanes, 4 * g);
    else if constexpr (numLanes % 2 == 0)
        for (int g = 0; g < numLanes / 2; ++g)
            rowsToLanes2 (rows + 2 * g, numRows - 2 * g, length, out, numLanes, 2 * g);
}

template <int numLanes, bool wide>
TESK_ALWAYS_INLINE void lanesToRows (const float* in, int length, float* const* rows, int numRows) noexcept
{
    if constexpr (numLanes == 8 && wide)
        lanesToRows8 (in, length, rows, numRows);
    else if constexpr (numLanes % 4 == 0)
        for (int g = 0; g < numLanes / 4 && 4 * g < numRows; ++g)
            lanesToRows4 (in, length, rows + 4 * g, numRows - 4 * g, numLanes, 4 * g);
    else if constexpr (numLanes % 2 == 0)
        for (int g = 0; g < numLanes / 2 && 2 * g < numRows; ++g)
            lanesToRows2 (in, length, rows + 2 * g, numRows - 2 * g, numLanes, 2 * g);
}
} // namespace tesk::lanes
