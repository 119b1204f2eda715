#pragma once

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
} // namespace tesk::vec
