#include "dsp/RealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#include <immintrin.h>

#include "dsp/VectorOps.h"
#include "dsp/VectorPath.h"

namespace tesk
{
namespace
{
    // FFTW's planner (plan creation and destruction) keeps global state and is not
    // thread-safe; hosts prepare several plug-in instances on different threads at once.
    // Our own planning is serialised here; FFTW is also told to guard its planner, since
    // other plug-ins in the same host process may share the library and plan at the
    // same time.
    std::mutex& plannerMutex()
    {
        static std::mutex m;
        static std::once_flag madeThreadSafe;
        std::call_once (madeThreadSafe, [] { fftwf_make_planner_thread_safe(); });
        return m;
    }

    // FFTW_ESTIMATE picks a plan from heuristics without timing trial transforms, so
    // construction stays fast (hosts create instances when they scan plug-ins).
    constexpr unsigned planFlags = FFTW_ESTIMATE;

    // splitHalfSpectrum's pairs sixteen at a time where the processor has AVX-512: bins
    // k .. k + 15 from the front, M - k - 15 .. M - k from the back (reversed into the
    // same order), while the two runs stay apart and below kEnd. Per pair the same
    // operations as the plain form. Returns the first pair it left.
    __attribute__ ((target ("avx512f"))) int splitPairsAvx512 (float* z, int m, const float* cosine, const float* sine, int k, int kEnd) noexcept
    {
        const __m512 half = _mm512_set1_ps (0.5f);
        const __m512i evens = _mm512_set_epi32 (30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        const __m512i odds = _mm512_set_epi32 (31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
        // Lane j of the back run is bin M - k - j: its parts at 2 (15 - j) and 2 (15 - j) + 1.
        const __m512i backReal = _mm512_set_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        const __m512i backImag = _mm512_set_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
        // Interleaving real (0 .. 15) and imaginary (16 .. 31) parts, in rising bin order.
        const __m512i frontLow = _mm512_set_epi32 (23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
        const __m512i frontHigh = _mm512_set_epi32 (31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
        // ... and in falling lane order, for the back run: float p holds lane 15 - p / 2.
        const __m512i backLow = _mm512_set_epi32 (24, 8, 25, 9, 26, 10, 27, 11, 28, 12, 29, 13, 30, 14, 31, 15);
        const __m512i backHigh = _mm512_set_epi32 (16, 0, 17, 1, 18, 2, 19, 3, 20, 4, 21, 5, 22, 6, 23, 7);

        for (; k + 16 <= kEnd && 2 * (k + 15) < m; k += 16)
        {
            float* front = z + 2 * k;
            float* back = z + 2 * (m - k - 15);
            const __m512 f0 = _mm512_loadu_ps (front), f1 = _mm512_loadu_ps (front + 16);
            const __m512 b0 = _mm512_loadu_ps (back), b1 = _mm512_loadu_ps (back + 16);
            const __m512 ar = _mm512_permutex2var_ps (f0, evens, f1);
            const __m512 ai = _mm512_permutex2var_ps (f0, odds, f1);
            const __m512 br = _mm512_permutex2var_ps (b0, backReal, b1);
            const __m512 bi = _mm512_permutex2var_ps (b0, backImag, b1);
            const __m512 c = _mm512_loadu_ps (cosine + k), s = _mm512_loadu_ps (sine + k);

            const __m512 er = _mm512_mul_ps (half, _mm512_add_ps (ar, br));
            const __m512 ei = _mm512_mul_ps (half, _mm512_sub_ps (ai, bi));
            const __m512 orr = _mm512_mul_ps (half, _mm512_add_ps (ai, bi));
            const __m512 oi = _mm512_mul_ps (half, _mm512_sub_ps (br, ar));
            const __m512 tr = _mm512_sub_ps (_mm512_mul_ps (c, orr), _mm512_mul_ps (s, oi));
            const __m512 ti = _mm512_add_ps (_mm512_mul_ps (c, oi), _mm512_mul_ps (s, orr));

            const __m512 xr = _mm512_add_ps (er, tr), xi = _mm512_add_ps (ei, ti);
            _mm512_storeu_ps (front, _mm512_permutex2var_ps (xr, frontLow, xi));
            _mm512_storeu_ps (front + 16, _mm512_permutex2var_ps (xr, frontHigh, xi));

            const __m512 yr = _mm512_sub_ps (er, tr), yi = _mm512_sub_ps (ti, ei);
            _mm512_storeu_ps (back, _mm512_permutex2var_ps (yr, backLow, yi));
            _mm512_storeu_ps (back + 16, _mm512_permutex2var_ps (yr, backHigh, yi));
        }
        return k;
    }

    // The radix-4 combination of the four quarter transforms of a complex signal of M
    // points: with Y_j the transform of the samples 4m + j and W = e^(-2 pi i / M),
    // a = Y_0[k], b = W^k Y_1[k], c = W^2k Y_2[k], d = W^3k Y_3[k] give
    //   X[k] = (a + c) + (b + d),        X[k + M/2] = (a + c) - (b + d),
    //   X[k + M/4] = (a - c) - i (b - d), X[k + 3M/4] = (a - c) + i (b - d),
    // for k = kBegin .. kEnd - 1 (q = M/4). Interleaved complex values throughout; the
    // vector forms compute every value with the same operations as the plain one.
    void combineQuartersPlain (const float* y, const float* w, float* x, int q, int kBegin, int kEnd) noexcept
    {
        const float* y0 = y;
        const float* y1 = y + 2 * q;
        const float* y2 = y + 4 * q;
        const float* y3 = y + 6 * q;
        const float* w1 = w;
        const float* w2 = w + 2 * q;
        const float* w3 = w + 4 * q;
        for (int k = kBegin; k < kEnd; ++k)
        {
            const float ar = y0[2 * k], ai = y0[2 * k + 1];
            const float br = y1[2 * k] * w1[2 * k] - y1[2 * k + 1] * w1[2 * k + 1];
            const float bi = y1[2 * k + 1] * w1[2 * k] + y1[2 * k] * w1[2 * k + 1];
            const float cr = y2[2 * k] * w2[2 * k] - y2[2 * k + 1] * w2[2 * k + 1];
            const float ci = y2[2 * k + 1] * w2[2 * k] + y2[2 * k] * w2[2 * k + 1];
            const float dr = y3[2 * k] * w3[2 * k] - y3[2 * k + 1] * w3[2 * k + 1];
            const float di = y3[2 * k + 1] * w3[2 * k] + y3[2 * k] * w3[2 * k + 1];
            const float apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
            const float bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
            x[2 * k] = apcr + bpdr;
            x[2 * k + 1] = apci + bpdi;
            x[2 * (k + 2 * q)] = apcr - bpdr;
            x[2 * (k + 2 * q) + 1] = apci - bpdi;
            x[2 * (k + q)] = amcr + bmdi;
            x[2 * (k + q) + 1] = amci - bmdr;
            x[2 * (k + 3 * q)] = amcr - bmdi;
            x[2 * (k + 3 * q) + 1] = amci + bmdr;
        }
    }

#if defined(__SSE2__)
    // Two bins at a time. A product y w is y (re w, re w) + swap (y) (-im w, im w): the
    // same two products and one sum (or difference) per part as the plain form.
    int combineQuartersSse2 (const float* y, const float* w, float* x, int q, int k, int kEnd) noexcept
    {
        const __m128 negateReal = _mm_set_ps (1.0f, -1.0f, 1.0f, -1.0f);
        const __m128 negateImag = _mm_set_ps (-1.0f, 1.0f, -1.0f, 1.0f);
        const auto multiply = [negateReal] (__m128 a, __m128 b)
        {
            const __m128 re = _mm_shuffle_ps (b, b, _MM_SHUFFLE (2, 2, 0, 0));
            const __m128 im = _mm_shuffle_ps (b, b, _MM_SHUFFLE (3, 3, 1, 1));
            const __m128 swapped = _mm_shuffle_ps (a, a, _MM_SHUFFLE (2, 3, 0, 1));
            return _mm_add_ps (_mm_mul_ps (a, re), _mm_mul_ps (_mm_mul_ps (swapped, im), negateReal));
        };
        for (; k + 2 <= kEnd; k += 2)
        {
            const __m128 a = _mm_loadu_ps (y + 2 * k);
            const __m128 b = multiply (_mm_loadu_ps (y + 2 * q + 2 * k), _mm_loadu_ps (w + 2 * k));
            const __m128 c = multiply (_mm_loadu_ps (y + 4 * q + 2 * k), _mm_loadu_ps (w + 2 * q + 2 * k));
            const __m128 d = multiply (_mm_loadu_ps (y + 6 * q + 2 * k), _mm_loadu_ps (w + 4 * q + 2 * k));
            const __m128 apc = _mm_add_ps (a, c), amc = _mm_sub_ps (a, c);
            const __m128 bpd = _mm_add_ps (b, d), bmd = _mm_sub_ps (b, d);
            // (im (b - d), -re (b - d))
            const __m128 t = _mm_mul_ps (_mm_shuffle_ps (bmd, bmd, _MM_SHUFFLE (2, 3, 0, 1)), negateImag);
            _mm_storeu_ps (x + 2 * k, _mm_add_ps (apc, bpd));
            _mm_storeu_ps (x + 2 * (k + 2 * q), _mm_sub_ps (apc, bpd));
            _mm_storeu_ps (x + 2 * (k + q), _mm_add_ps (amc, t));
            _mm_storeu_ps (x + 2 * (k + 3 * q), _mm_sub_ps (amc, t));
        }
        return k;
    }
#endif

    // Products of eight interleaved complex values, as in the SSE2 form.
    __attribute__ ((target ("avx512f"))) inline __m512 multiplyComplexAvx512 (__m512 a, __m512 b, __m512 negateReal) noexcept
    {
        const __m512 re = _mm512_moveldup_ps (b);
        const __m512 im = _mm512_movehdup_ps (b);
        const __m512 swapped = _mm512_permute_ps (a, 0xB1);
        return _mm512_add_ps (_mm512_mul_ps (a, re), _mm512_mul_ps (_mm512_mul_ps (swapped, im), negateReal));
    }

    // Eight bins at a time where the processor has AVX-512, as the SSE2 form.
    __attribute__ ((target ("avx512f"))) int combineQuartersAvx512 (const float* y, const float* w, float* x, int q, int k, int kEnd) noexcept
    {
        const __m512 negateReal = _mm512_set_ps (1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1);
        const __m512 negateImag = _mm512_set_ps (-1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1);
        for (; k + 8 <= kEnd; k += 8)
        {
            const __m512 a = _mm512_loadu_ps (y + 2 * k);
            const __m512 b = multiplyComplexAvx512 (_mm512_loadu_ps (y + 2 * q + 2 * k), _mm512_loadu_ps (w + 2 * k), negateReal);
            const __m512 c = multiplyComplexAvx512 (_mm512_loadu_ps (y + 4 * q + 2 * k), _mm512_loadu_ps (w + 2 * q + 2 * k), negateReal);
            const __m512 d = multiplyComplexAvx512 (_mm512_loadu_ps (y + 6 * q + 2 * k), _mm512_loadu_ps (w + 4 * q + 2 * k), negateReal);
            const __m512 apc = _mm512_add_ps (a, c), amc = _mm512_sub_ps (a, c);
            const __m512 bpd = _mm512_add_ps (b, d), bmd = _mm512_sub_ps (b, d);
            const __m512 t = _mm512_mul_ps (_mm512_permute_ps (bmd, 0xB1), negateImag);
            _mm512_storeu_ps (x + 2 * k, _mm512_add_ps (apc, bpd));
            _mm512_storeu_ps (x + 2 * (k + 2 * q), _mm512_sub_ps (apc, bpd));
            _mm512_storeu_ps (x + 2 * (k + q), _mm512_add_ps (amc, t));
            _mm512_storeu_ps (x + 2 * (k + 3 * q), _mm512_sub_ps (amc, t));
        }
        return k;
    }

    // The inverse's packing of bins k and M - k (M = N/2) of a real signal's spectrum, given
    // as real parts re and imaginary parts im, into bins k and M - k of the half-size
    // complex spectrum whose inverse transform is the signal in pairs (even samples real,
    // odd imaginary), times 2: with a = X[k], b = conj X[M - k], s = a + b and
    // t = (a - b) e^(2 pi i k / N), Z[k] = s + i t and Z[M - k] = conj s + i conj t.
    // The vector forms compute each value with the same operations as the plain one.
    inline void packPair (const float* re, const float* im, float* z, int m, const float* cosine, const float* sine, int k) noexcept
    {
        const float ar = re[k], ai = im[k], xr = re[m - k], xi = im[m - k];
        const float sr = ar + xr, si = ai - xi, dr = ar - xr, di = ai + xi;
        const float tr = dr * cosine[k] + di * sine[k];
        const float ti = di * cosine[k] - dr * sine[k];
        z[2 * k] = sr - ti;
        z[2 * k + 1] = si + tr;
        z[2 * (m - k)] = sr + ti;
        z[2 * (m - k) + 1] = tr - si;
    }

#if defined(__SSE2__)
    // Four pairs at a time: bins k .. k + 3 from the front, M - k - 3 .. M - k from the back
    // (reversed into the same order), while the two runs stay apart and below kEnd.
    int packPairsSse2 (const float* re, const float* im, float* z, int m, const float* cosine, const float* sine, int k, int kEnd) noexcept
    {
        for (; k + 4 <= kEnd && 2 * (k + 3) < m; k += 4)
        {
            const __m128 ar = _mm_loadu_ps (re + k), ai = _mm_loadu_ps (im + k);
            const __m128 xr = _mm_shuffle_ps (_mm_loadu_ps (re + m - k - 3), _mm_loadu_ps (re + m - k - 3), _MM_SHUFFLE (0, 1, 2, 3));
            const __m128 xi = _mm_shuffle_ps (_mm_loadu_ps (im + m - k - 3), _mm_loadu_ps (im + m - k - 3), _MM_SHUFFLE (0, 1, 2, 3));
            const __m128 c = _mm_loadu_ps (cosine + k), s = _mm_loadu_ps (sine + k);
            const __m128 sr = _mm_add_ps (ar, xr), si = _mm_sub_ps (ai, xi);
            const __m128 dr = _mm_sub_ps (ar, xr), di = _mm_add_ps (ai, xi);
            const __m128 tr = _mm_add_ps (_mm_mul_ps (dr, c), _mm_mul_ps (di, s));
            const __m128 ti = _mm_sub_ps (_mm_mul_ps (di, c), _mm_mul_ps (dr, s));

            const __m128 fr = _mm_sub_ps (sr, ti), fi = _mm_add_ps (si, tr);
            _mm_storeu_ps (z + 2 * k, _mm_unpacklo_ps (fr, fi));
            _mm_storeu_ps (z + 2 * k + 4, _mm_unpackhi_ps (fr, fi));

            // Lane j is bin M - k - j: stored back in rising order.
            const __m128 br = _mm_add_ps (sr, ti), bi = _mm_sub_ps (tr, si);
            const __m128 lo = _mm_unpacklo_ps (br, bi); // M-k, M-k-1
            const __m128 hi = _mm_unpackhi_ps (br, bi); // M-k-2, M-k-3
            _mm_storeu_ps (z + 2 * (m - k - 3), _mm_shuffle_ps (hi, hi, _MM_SHUFFLE (1, 0, 3, 2)));
            _mm_storeu_ps (z + 2 * (m - k - 3) + 4, _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (1, 0, 3, 2)));
        }
        return k;
    }

    // re[k], im[k] = z[2k], z[2k + 1] for k < n, four at a time, then one by one.
    void deinterleaveSse2 (const float* z, float* re, float* im, int n) noexcept
    {
        int k = 0;
        for (; k + 4 <= n; k += 4)
        {
            const __m128 a = _mm_loadu_ps (z + 2 * k), b = _mm_loadu_ps (z + 2 * k + 4);
            _mm_storeu_ps (re + k, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (im + k, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
        }
        for (; k < n; ++k)
        {
            re[k] = z[2 * k];
            im[k] = z[2 * k + 1];
        }
    }
#endif

    // Sixteen pairs at a time where the processor has AVX-512, as the SSE2 form.
    __attribute__ ((target ("avx512f"))) int packPairsAvx512 (const float* re, const float* im, float* z, int m, const float* cosine,
                                                             const float* sine, int k, int kEnd) noexcept
    {
        const __m512i reverse = _mm512_set_epi32 (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        // Interleaving real (0 .. 15) and imaginary (16 .. 31) parts, in rising lane order.
        const __m512i frontLow = _mm512_set_epi32 (23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0);
        const __m512i frontHigh = _mm512_set_epi32 (31, 15, 30, 14, 29, 13, 28, 12, 27, 11, 26, 10, 25, 9, 24, 8);
        // ... and in falling lane order, for the back run: float p holds lane 15 - p / 2.
        const __m512i backLow = _mm512_set_epi32 (24, 8, 25, 9, 26, 10, 27, 11, 28, 12, 29, 13, 30, 14, 31, 15);
        const __m512i backHigh = _mm512_set_epi32 (16, 0, 17, 1, 18, 2, 19, 3, 20, 4, 21, 5, 22, 6, 23, 7);

        for (; k + 16 <= kEnd && 2 * (k + 15) < m; k += 16)
        {
            const __m512 ar = _mm512_loadu_ps (re + k), ai = _mm512_loadu_ps (im + k);
            const __m512 xr = _mm512_permutexvar_ps (reverse, _mm512_loadu_ps (re + m - k - 15));
            const __m512 xi = _mm512_permutexvar_ps (reverse, _mm512_loadu_ps (im + m - k - 15));
            const __m512 c = _mm512_loadu_ps (cosine + k), s = _mm512_loadu_ps (sine + k);
            const __m512 sr = _mm512_add_ps (ar, xr), si = _mm512_sub_ps (ai, xi);
            const __m512 dr = _mm512_sub_ps (ar, xr), di = _mm512_add_ps (ai, xi);
            const __m512 tr = _mm512_add_ps (_mm512_mul_ps (dr, c), _mm512_mul_ps (di, s));
            const __m512 ti = _mm512_sub_ps (_mm512_mul_ps (di, c), _mm512_mul_ps (dr, s));

            const __m512 fr = _mm512_sub_ps (sr, ti), fi = _mm512_add_ps (si, tr);
            _mm512_storeu_ps (z + 2 * k, _mm512_permutex2var_ps (fr, frontLow, fi));
            _mm512_storeu_ps (z + 2 * k + 16, _mm512_permutex2var_ps (fr, frontHigh, fi));

            const __m512 br = _mm512_add_ps (sr, ti), bi = _mm512_sub_ps (tr, si);
            _mm512_storeu_ps (z + 2 * (m - k - 15), _mm512_permutex2var_ps (br, backLow, bi));
            _mm512_storeu_ps (z + 2 * (m - k - 15) + 16, _mm512_permutex2var_ps (br, backHigh, bi));
        }
        return k;
    }

    __attribute__ ((target ("avx512f"))) int deinterleaveAvx512 (const float* z, float* re, float* im, int n) noexcept
    {
        const __m512i evens = _mm512_set_epi32 (30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        const __m512i odds = _mm512_set_epi32 (31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
        int k = 0;
        for (; k + 16 <= n; k += 16)
        {
            const __m512 a = _mm512_loadu_ps (z + 2 * k), b = _mm512_loadu_ps (z + 2 * k + 16);
            _mm512_storeu_ps (re + k, _mm512_permutex2var_ps (a, evens, b));
            _mm512_storeu_ps (im + k, _mm512_permutex2var_ps (a, odds, b));
        }
        return k;
    }

    /** dst[m] = the complex pair src[4m + j] for m < count (pairs of floats). */
    void gatherQuarter (const float* __restrict src, float* __restrict dst, int j, int count) noexcept
    {
        for (int m = 0; m < count; ++m)
        {
            dst[2 * m] = src[8 * m + 2 * j];
            dst[2 * m + 1] = src[8 * m + 2 * j + 1];
        }
    }
} // namespace

namespace
{
    // Step costs: nanoseconds per point (and level of the transform), per bin or per pair,
    // measured with AVX-512; only their proportions matter.
    constexpr double transformPerPointAndLevel = 0.25, gatherPerPoint = 0.5, combinePerBin = 0.9, splitPerPair = 0.8;

    double transformCost (int points) noexcept
    {
        return transformPerPointAndLevel * points * std::log2 ((double) std::max (points, 2));
    }
} // namespace

RealFFT::RealFFT (int n, bool withInterleavedForward)
    : size (n < 2 ? 2 : n),
      reciprocal (1.0f / (float) size),
      bins (size / 2 + 1)
{
    work.setSize (bins);
    time.resize (size);
    interleaved.resize (2 * bins);

    if (work.first.data == nullptr || work.second.data == nullptr || time.data == nullptr || interleaved.data == nullptr)
        return;

    // e^(-2 pi i k / N) for k = 0 .. N/4: cosines first, then sines (the split between
    // the real transform and the half-size complex one).
    const int half = size / 2;
    const int count = half / 2 + 1;
    twiddles.resize (2 * count);
    if (twiddles.data == nullptr)
        return;
    for (int k = 0; k < count; ++k)
    {
        const double angle = -2.0 * 3.14159265358979323846 * (double) k / (double) size;
        twiddles.data[k] = (float) std::cos (angle);
        twiddles.data[count + k] = (float) std::sin (angle);
    }

    std::lock_guard<std::mutex> lock (plannerMutex());

    if (size < 16)
    {
        // Small sizes: FFTW's real transforms.
        fftwf_iodim dim { size, 1, 1 };
        forwardPlan = fftwf_plan_guru_split_dft_r2c (1, &dim, 0, nullptr, time.data, work.first.data, work.second.data, planFlags);
        inversePlan = fftwf_plan_guru_split_dft_c2r (1, &dim, 0, nullptr, work.first.data, work.second.data, time.data, planFlags);
    }

    // N real samples read as N/2 complex ones (even samples real, odd imaginary): one
    // complex transform of half the size and a split into the real transform's bins, or
    // for the inverse, the bins packed into the half-size spectrum of the sample pairs
    // and one complex inverse transform. Much faster than FFTW's real transforms planned
    // without measuring.
    halfForwardPlan = fftwf_plan_dft_1d (half, reinterpret_cast<fftwf_complex*> (time.data),
                                         reinterpret_cast<fftwf_complex*> (interleaved.data), FFTW_FORWARD, planFlags);
    if (size >= 16)
        halfInversePlan = fftwf_plan_dft_1d (half, reinterpret_cast<fftwf_complex*> (interleaved.data),
                                             reinterpret_cast<fftwf_complex*> (time.data), FFTW_BACKWARD, planFlags);

    if (withInterleavedForward && halfForwardPlan != nullptr)
    {
        forwardSteps = 1;
        if (size >= 16)
        {
            // The half-size transform in steps, from four quarter-size ones: transform j
            // takes the pairs 4m + j, gathered first.
            const int quarter = size / 8;
            quarters.resize (size);
            gathered.resize (2 * quarter);
            radixTwiddles.resize (6 * quarter);
            if (quarters.data != nullptr && gathered.data != nullptr && radixTwiddles.data != nullptr)
            {
                for (int j = 1; j <= 3; ++j)
                    for (int k = 0; k < quarter; ++k)
                    {
                        const double angle = -2.0 * 3.14159265358979323846 * (double) (j * k) / (double) half;
                        radixTwiddles.data[2 * ((j - 1) * quarter + k)] = (float) std::cos (angle);
                        radixTwiddles.data[2 * ((j - 1) * quarter + k) + 1] = (float) std::sin (angle);
                    }

                quarterPlan = fftwf_plan_dft_1d (quarter, reinterpret_cast<fftwf_complex*> (gathered.data),
                                                 reinterpret_cast<fftwf_complex*> (quarters.data), FFTW_FORWARD, planFlags);
                quarterStepCost = transformCost (quarter) + gatherPerPoint * quarter;
                if (quarterPlan != nullptr)
                    forwardSteps = 4 + numCombineSteps() + std::max (1, (size / 4 - 1 + splitPart - 1) / splitPart);
            }
        }
    }
}

RealFFT::~RealFFT()
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (forwardPlan);
    if (inversePlan != nullptr)
        fftwf_destroy_plan (inversePlan);
    for (auto* plan : { halfForwardPlan, halfInversePlan, quarterPlan })
        if (plan != nullptr)
            fftwf_destroy_plan (plan);
}

void RealFFT::forwardInterleaved (const float* input, float* out) noexcept
{
    if (halfForwardPlan == nullptr)
    {
        vec::clear (out, 2 * bins);
        return;
    }

    // As in executeForward: arrays of other alignments go through the planned buffers.
    const float* source = input;
    if (fftwf_alignment_of (const_cast<float*> (input)) != fftwf_alignment_of (time.data))
    {
        vec::copy (input, time.data, size);
        source = time.data;
    }

    const bool direct = fftwf_alignment_of (out) == fftwf_alignment_of (interleaved.data);
    float* result = direct ? out : interleaved.data;
    fftwf_execute_dft (halfForwardPlan, reinterpret_cast<fftwf_complex*> (const_cast<float*> (source)),
                       reinterpret_cast<fftwf_complex*> (result));
    splitHalfSpectrum (result, 1, size / 4, true);
    if (! direct)
        vec::copy (interleaved.data, out, 2 * bins);
}

int RealFFT::numCombineSteps() const noexcept
{
    return (size / 8 + combinePart - 1) / combinePart;
}

void RealFFT::forwardInterleavedStep (int step, const float* input, float* out) noexcept
{
    if (step < 0 || step >= forwardSteps)
        return;

    if (quarterPlan == nullptr)
    {
        forwardInterleaved (input, out);
        return;
    }

    const int quarter = size / 8;
    if (step < 4)
    {
        gatherQuarter (input, gathered.data, step, quarter);
        fftwf_execute_dft (quarterPlan, reinterpret_cast<fftwf_complex*> (gathered.data),
                           reinterpret_cast<fftwf_complex*> (quarters.data + 2 * quarter * step));
        return;
    }

    const int combineStep = step - 4;
    if (combineStep < numCombineSteps())
    {
        const int kBegin = combineStep * combinePart;
        const int kEnd = std::min (quarter, kBegin + combinePart);
        int k = kBegin;
        if (vectorPath() >= VectorPath::avx512)
            k = combineQuartersAvx512 (quarters.data, radixTwiddles.data, out, quarter, k, kEnd);
#if defined(__SSE2__)
        if (vectorPath() >= VectorPath::sse2)
            k = combineQuartersSse2 (quarters.data, radixTwiddles.data, out, quarter, k, kEnd);
#endif
        combineQuartersPlain (quarters.data, radixTwiddles.data, out, quarter, k, kEnd);
        return;
    }

    const int splitStep = combineStep - numCombineSteps();
    const int kBegin = 1 + splitStep * splitPart;
    const bool last = step == forwardSteps - 1;
    const int kEnd = last ? size / 4 : std::min (size / 4, kBegin + splitPart);
    splitHalfSpectrum (out, kBegin, kEnd, last);
}

double RealFFT::getForwardCost() const noexcept
{
    return transformCost (size / 2) + splitPerPair * (size / 4);
}

double RealFFT::getForwardStepCost (int step) const noexcept
{
    if (step < 0 || step >= forwardSteps)
        return 0.0;
    if (quarterPlan == nullptr)
        return getForwardCost();

    const int quarter = size / 8;
    if (step < 4)
        return quarterStepCost;
    const int combineStep = step - 4;
    if (combineStep < numCombineSteps())
        return combinePerBin * std::min (combinePart, quarter - combineStep * combinePart);
    const int kBegin = 1 + (combineStep - numCombineSteps()) * splitPart;
    return splitPerPair * std::max (1, std::min (splitPart, size / 4 - kBegin));
}

void RealFFT::splitHalfSpectrum (float* z, int kBegin, int kEnd, bool ends) const noexcept
{
    // z holds Z[k] = E[k] + i O[k] for k < M = N/2, E and O the transforms of the even and
    // odd samples. With E[k] = (Z[k] + conj Z[M-k]) / 2, O[k] = (Z[k] - conj Z[M-k]) / 2i
    // and t = e^(-2 pi i k / N) O[k]: X[k] = E[k] + t and X[M-k] = conj (E[k] - t). Each
    // pair k, M - k is read before it is written, so the split runs in place, and the
    // pairs may be split in any parts.
    const int m = size / 2;
    const int count = m / 2 + 1;
    const float* cosine = twiddles.data;
    const float* sine = twiddles.data + count;
    kEnd = std::min (kEnd, (m + 1) / 2);

    const auto pair = [z, m, cosine, sine] (int k) noexcept
    {
        const float ar = z[2 * k], ai = z[2 * k + 1];
        const float br = z[2 * (m - k)], bi = z[2 * (m - k) + 1];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const float orr = 0.5f * (ai + bi), oi = 0.5f * (br - ar);
        const float tr = cosine[k] * orr - sine[k] * oi;
        const float ti = cosine[k] * oi + sine[k] * orr;
        z[2 * k] = er + tr;
        z[2 * k + 1] = ei + ti;
        z[2 * (m - k)] = er - tr;
        z[2 * (m - k) + 1] = ti - ei;
    };

    int k = std::max (kBegin, 1);
    if (vectorPath() >= VectorPath::avx512)
        k = splitPairsAvx512 (z, m, cosine, sine, k, kEnd);
#if defined(__SSE2__)
    // Four pairs at a time: bins k .. k + 3 from the front, M - k - 3 .. M - k from the
    // back (reversed into the same order), while the two runs stay apart.
    const __m128 half = _mm_set1_ps (0.5f);
    for (; k + 4 <= kEnd && 2 * (k + 3) < m; k += 4)
    {
        float* front = z + 2 * k;
        float* back = z + 2 * (m - k - 3);
        const __m128 f0 = _mm_loadu_ps (front), f1 = _mm_loadu_ps (front + 4);
        const __m128 b0 = _mm_loadu_ps (back), b1 = _mm_loadu_ps (back + 4);
        const __m128 ar = _mm_shuffle_ps (f0, f1, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 ai = _mm_shuffle_ps (f0, f1, _MM_SHUFFLE (3, 1, 3, 1));
        // back holds M-k-3 .. M-k in rising order: reversed, lane j is M - k - j.
        const __m128 br = _mm_shuffle_ps (b1, b0, _MM_SHUFFLE (0, 2, 0, 2));
        const __m128 bi = _mm_shuffle_ps (b1, b0, _MM_SHUFFLE (1, 3, 1, 3));
        const __m128 c = _mm_loadu_ps (cosine + k), s = _mm_loadu_ps (sine + k);

        const __m128 er = _mm_mul_ps (half, _mm_add_ps (ar, br));
        const __m128 ei = _mm_mul_ps (half, _mm_sub_ps (ai, bi));
        const __m128 orr = _mm_mul_ps (half, _mm_add_ps (ai, bi));
        const __m128 oi = _mm_mul_ps (half, _mm_sub_ps (br, ar));
        const __m128 tr = _mm_sub_ps (_mm_mul_ps (c, orr), _mm_mul_ps (s, oi));
        const __m128 ti = _mm_add_ps (_mm_mul_ps (c, oi), _mm_mul_ps (s, orr));

        const __m128 xr = _mm_add_ps (er, tr), xi = _mm_add_ps (ei, ti);
        _mm_storeu_ps (front, _mm_unpacklo_ps (xr, xi));
        _mm_storeu_ps (front + 4, _mm_unpackhi_ps (xr, xi));

        // Lane j of yr, yi is bin M - k - j; stored back in rising order.
        const __m128 yr = _mm_sub_ps (er, tr), yi = _mm_sub_ps (ti, ei);
        const __m128 lo = _mm_unpacklo_ps (yr, yi); // M-k, M-k-1
        const __m128 hi = _mm_unpackhi_ps (yr, yi); // M-k-2, M-k-3
        _mm_storeu_ps (back, _mm_shuffle_ps (hi, hi, _MM_SHUFFLE (1, 0, 3, 2)));
        _mm_storeu_ps (back + 4, _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (1, 0, 3, 2)));
    }
#endif
    for (; k < kEnd; ++k)
        pair (k);

    if (! ends)
        return;

    // The middle bin pairs with itself: X[M/2] = conj Z[M/2].
    if (m >= 2 && (m & 1) == 0)
        z[m + 1] = -z[m + 1];

    // DC and Nyquist from Z[0] = E[0] + i O[0]; their imaginary parts are 0.
    const float r0 = z[0], i0 = z[1];
    z[0] = r0 + i0;
    z[1] = 0.0f;
    z[2 * m] = r0 - i0;
    z[2 * m + 1] = 0.0f;
}

void RealFFT::forward (const float* input) noexcept
{
    executeForward (input, work.first.data, work.second.data);
}

void RealFFT::forward (const float* input, float* re, float* im) noexcept
{
    executeForward (input, re, im);
}

void RealFFT::executeForward (const float* input, float* re, float* im) noexcept
{
    if (! isValid())
    {
        vec::clear (re, bins);
        vec::clear (im, bins);
        return;
    }

    // The input is only read (out-of-place transforms), so an aligned caller array is
    // read in place; other alignments go through the planned buffer.
    const float* source = input;
    if (fftwf_alignment_of (const_cast<float*> (input)) != fftwf_alignment_of (time.data))
    {
        vec::copy (input, time.data, size);
        source = time.data;
    }

    if (forwardPlan != nullptr)
    {
        // Small sizes: the split arrays must share the planned ones' alignment.
        const int aligned = fftwf_alignment_of (work.first.data);
        const bool direct = fftwf_alignment_of (re) == aligned && fftwf_alignment_of (im) == aligned;
        fftwf_execute_split_dft_r2c (forwardPlan, const_cast<float*> (source), direct ? re : work.first.data, direct ? im : work.second.data);
        if (! direct)
        {
            vec::copy (work.first.data, re, bins);
            vec::copy (work.second.data, im, bins);
        }
    }
    else
    {
        float* z = interleaved.data;
        fftwf_execute_dft (halfForwardPlan, reinterpret_cast<fftwf_complex*> (const_cast<float*> (source)),
                           reinterpret_cast<fftwf_complex*> (z));
        splitHalfSpectrum (z, 1, size / 4, true);

        int k = 0;
        if (vectorPath() >= VectorPath::avx512)
            k = deinterleaveAvx512 (z, re, im, bins);
#if defined(__SSE2__)
        deinterleaveSse2 (z + 2 * k, re + k, im + k, bins - k);
#else
        for (; k < bins; ++k)
        {
            re[k] = z[2 * k];
            im[k] = z[2 * k + 1];
        }
#endif
    }

    im[0] = 0.0f;
    if ((size & 1) == 0)
        im[bins - 1] = 0.0f;
}

void RealFFT::inverse (float* output) noexcept
{
    executeInverse (work.first.data, work.second.data, output);
}

void RealFFT::inverse (const float* re, const float* im, float* output) noexcept
{
    if (! isValid())
    {
        vec::clear (output, size);
        return;
    }

    if (inversePlan != nullptr)
    {
        // FFTW's real inverse destroys its input: work on a copy.
        if (re != work.first.data)
            vec::copy (re, work.first.data, bins);
        if (im != work.second.data)
            vec::copy (im, work.second.data, bins);
        executeInverse (work.first.data, work.second.data, output);
        return;
    }

    // The packing below only reads the bins.
    executeInverse (const_cast<float*> (re), const_cast<float*> (im), output);
}

void RealFFT::executeInverse (float* re, float* im, float* output) noexcept
{
    if (! isValid())
    {
        vec::clear (output, size);
        return;
    }

    const bool direct = fftwf_alignment_of (output) == fftwf_alignment_of (time.data);

    if (inversePlan != nullptr)
    {
        // The imaginary parts of the real bins carry no information; FFTW would read them.
        im[0] = 0.0f;
        if ((size & 1) == 0)
            im[bins - 1] = 0.0f;
        fftwf_execute_split_dft_c2r (inversePlan, re, im, direct ? output : time.data);
    }
    else
    {
        // The bins packed into the half-size spectrum of the sample pairs (the imaginary
        // parts of DC and Nyquist are not read), then one complex inverse transform,
        // whose output is the samples in order.
        const int m = size / 2;
        const int count = m / 2 + 1;
        const float* cosine = twiddles.data;
        const float* sine = twiddles.data + count;
        float* z = interleaved.data;

        z[0] = re[0] + re[m];
        z[1] = re[0] - re[m];
        z[m] = 2.0f * re[m / 2];
        z[m + 1] = -2.0f * im[m / 2];

        int k = 1;
        if (vectorPath() >= VectorPath::avx512)
            k = packPairsAvx512 (re, im, z, m, cosine, sine, k, m / 2);
#if defined(__SSE2__)
        if (vectorPath() >= VectorPath::sse2)
            k = packPairsSse2 (re, im, z, m, cosine, sine, k, m / 2);
#endif
        for (; k < m / 2; ++k)
            packPair (re, im, z, m, cosine, sine, k);

        fftwf_execute_dft (halfInversePlan, reinterpret_cast<fftwf_complex*> (z),
                           reinterpret_cast<fftwf_complex*> (direct ? output : time.data));
    }

    if (! direct)
        vec::copy (time.data, output, size);
}

RealFFT* FFTCache::get (int size)
{
    auto& slot = transforms[size];
    if (slot == nullptr)
        slot = std::make_unique<RealFFT> (size);
    return slot.get();
}
} // namespace tesk
