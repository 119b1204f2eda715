#pragma once

// Generic vectors of doubles for the kernels that run several filter chains side by side
// (see VectorPath.h). A kernel is written once over these types, marked always-inline,
// and inlined into one function per instruction set (a target attribute), which is where
// the vectors become SSE2, AVX2 or AVX-512 registers. Include only in .cpp files.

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
} // namespace tesk::lanes
