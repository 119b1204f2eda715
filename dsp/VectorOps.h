#pragma once

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define TESK_VECTOROPS_SSE2 1
#else
 #define TESK_VECTOROPS_SSE2 0
#endif

namespace tesk::vec
{
/** Small element-wise vector operations on float arrays.

    Plain loops written so that the compiler vectorises them. Complex spectra are
    kept split: one array of real parts and one of imaginary parts, n bins each.
    Unless a function says otherwise, an output may be the same array as one of its
    inputs (element i is read before element i is written), but arrays must not
    overlap partially. None of these functions allocates; all are safe on the audio
    thread.
*/

/** d[i] = 0. */
inline void clear (float* d, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        d[i] = 0.0f;
}

/** d[i] = s[i]. s and d must not overlap. */
inline void copy (const float* __restrict s, float* __restrict d, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        d[i] = s[i];
}

/** out[i] = a[i] + b[i]. */
inline void add (const float* a, const float* b, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

/** out[i] = a[i] * b[i]. */
inline void multiply (const float* a, const float* b, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

/** out[i] = a[i] * s. */
inline void scale (const float* a, float s, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * s;
}

/** out[i] = a[i] * s + b[i]. */
inline void scaleAdd (const float* a, float s, const float* b, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] * s + b[i];
}

/** out[i] = (a[i] + b[i]) * s. */
inline void addScale (const float* a, const float* b, float s, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (a[i] + b[i]) * s;
}

/** out[i] = a[i] + (b[i] - a[i]) * w: moves a towards b by the weight w. */
inline void interpolate (const float* a, const float* b, float w, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = a[i] + (b[i] - a[i]) * w;
}

/** Split-complex product: out = a * b per bin, (ar + i ai)(br + i bi) = (ar br - ai bi) + i (ai br + ar bi). */
inline void complexMultiply (const float* ar, const float* ai, const float* br, const float* bi,
                             float* outRe, float* outIm, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float re = ar[i] * br[i] - ai[i] * bi[i];
        const float im = ai[i] * br[i] + ar[i] * bi[i];
        outRe[i] = re;
        outIm[i] = im;
    }
}

/** Split-complex multiply-add: out = c + a * b per bin. out may be c. */
inline void complexMultiplyAdd (const float* ar, const float* ai, const float* br, const float* bi,
                                const float* cr, const float* ci, float* outRe, float* outIm, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float re = cr[i] + (ar[i] * br[i] - ai[i] * bi[i]);
        const float im = ci[i] + (ai[i] * br[i] + ar[i] * bi[i]);
        outRe[i] = re;
        outIm[i] = im;
    }
}

/** Split-complex multiply-accumulate: acc += a * b per bin. */
inline void complexMultiplyAccumulate (const float* ar, const float* ai, const float* br, const float* bi,
                                       float* accRe, float* accIm, int n) noexcept
{
    complexMultiplyAdd (ar, ai, br, bi, accRe, accIm, accRe, accIm, n);
}
/** The sum of a[i] * b[i]. Summed in eight interleaved partial sums (SSE2), so the
    result may differ from a plain left-to-right sum in the last bits. */
inline float dotProduct (const float* a, const float* b, int n) noexcept
{
    int i = 0;
    float sum = 0.0f;
#if TESK_VECTOROPS_SSE2
    __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
        acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4)));
    }
    if (i + 4 <= n)
    {
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
        i += 4;
    }
    acc0 = _mm_add_ps (acc0, acc1);
    acc0 = _mm_add_ps (acc0, _mm_movehl_ps (acc0, acc0));
    acc0 = _mm_add_ss (acc0, _mm_shuffle_ps (acc0, acc0, 1));
    sum = _mm_cvtss_f32 (acc0);
#endif
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}
} // namespace tesk::vec
