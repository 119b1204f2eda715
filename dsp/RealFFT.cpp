#include "dsp/RealFFT.h"

#include <fftw3.h>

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
    // same order), while the two runs stay apart. Per pair the same operations as the
    // plain form. Returns the first pair it left.
    __attribute__ ((target ("avx512f"))) int splitPairsAvx512 (float* z, int m, const float* cosine, const float* sine, int k) noexcept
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

        for (; 2 * (k + 15) < m; k += 16)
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
} // namespace

RealFFT::RealFFT (int n, bool withInterleavedForward)
    : size (n < 2 ? 2 : n),
      reciprocal (1.0f / (float) size),
      bins (size / 2 + 1)
{
    work.setSize (bins);
    time.resize (size);

    if (work.first.data == nullptr || work.second.data == nullptr || time.data == nullptr)
        return;

    fftwf_iodim dim { size, 1, 1 };

    std::lock_guard<std::mutex> lock (plannerMutex());
    forwardPlan = fftwf_plan_guru_split_dft_r2c (1, &dim, 0, nullptr, time.data, work.first.data, work.second.data, planFlags);
    inversePlan = fftwf_plan_guru_split_dft_c2r (1, &dim, 0, nullptr, work.first.data, work.second.data, time.data, planFlags);

    if (withInterleavedForward)
    {
        // N real samples read as N/2 complex ones (even samples real, odd imaginary): one
        // complex transform of half the size, then a split into the real transform's bins.
        const int half = size / 2;
        interleaved.resize (2 * bins);
        twiddles.resize (2 * (half / 2 + 1));
        if (interleaved.data != nullptr && twiddles.data != nullptr)
        {
            interleavedPlan = fftwf_plan_dft_1d (half, reinterpret_cast<fftwf_complex*> (time.data),
                                                 reinterpret_cast<fftwf_complex*> (interleaved.data), FFTW_FORWARD, planFlags);

            // e^(-2 pi i k / N) for k = 0 .. N/4: cosines first, then sines.
            const int count = half / 2 + 1;
            for (int k = 0; k < count; ++k)
            {
                const double angle = -2.0 * 3.14159265358979323846 * (double) k / (double) size;
                twiddles.data[k] = (float) std::cos (angle);
                twiddles.data[count + k] = (float) std::sin (angle);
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
    if (interleavedPlan != nullptr)
        fftwf_destroy_plan (interleavedPlan);
}

void RealFFT::forwardInterleaved (const float* input, float* out) noexcept
{
    if (interleavedPlan == nullptr)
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
    fftwf_execute_dft (interleavedPlan, reinterpret_cast<fftwf_complex*> (const_cast<float*> (source)),
                       reinterpret_cast<fftwf_complex*> (result));
    splitHalfSpectrum (result);
    if (! direct)
        vec::copy (interleaved.data, out, 2 * bins);
}

void RealFFT::splitHalfSpectrum (float* z) const noexcept
{
    // z holds Z[k] = E[k] + i O[k] for k < M = N/2, E and O the transforms of the even and
    // odd samples. With E[k] = (Z[k] + conj Z[M-k]) / 2, O[k] = (Z[k] - conj Z[M-k]) / 2i
    // and t = e^(-2 pi i k / N) O[k]: X[k] = E[k] + t and X[M-k] = conj (E[k] - t). Each
    // pair k, M - k is read before it is written, so the split runs in place.
    const int m = size / 2;
    const int count = m / 2 + 1;
    const float* cosine = twiddles.data;
    const float* sine = twiddles.data + count;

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

    int k = 1;
    if (vectorPath() >= VectorPath::avx512)
        k = splitPairsAvx512 (z, m, cosine, sine, k);
#if defined(__SSE2__)
    // Four pairs at a time: bins k .. k + 3 from the front, M - k - 3 .. M - k from the
    // back (reversed into the same order), while the two runs stay apart.
    const __m128 half = _mm_set1_ps (0.5f);
    for (; 2 * (k + 3) < m; k += 4)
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
    for (; 2 * k < m; ++k)
        pair (k);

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
    if (! isValid())
    {
        vec::clear (re, bins);
        vec::clear (im, bins);
        return;
    }

    // The plan may be executed on other arrays only when they share the SIMD alignment
    // of the planned ones (our own buffers are 128-byte aligned); otherwise go through
    // the work buffers.
    const int aligned = fftwf_alignment_of (time.data);
    if (fftwf_alignment_of (re) == aligned && fftwf_alignment_of (im) == aligned)
    {
        executeForward (input, re, im);
        return;
    }

    executeForward (input, work.first.data, work.second.data);
    vec::copy (work.first.data, re, bins);
    vec::copy (work.second.data, im, bins);
}

void RealFFT::executeForward (const float* input, float* re, float* im) noexcept
{
    if (! isValid())
    {
        vec::clear (re, bins);
        vec::clear (im, bins);
        return;
    }

    // r2c leaves its input untouched, so an aligned caller array is read in place.
    const float* source = input;
    if (fftwf_alignment_of (const_cast<float*> (input)) != fftwf_alignment_of (time.data))
    {
        vec::copy (input, time.data, size);
        source = time.data;
    }

    fftwf_execute_split_dft_r2c (forwardPlan, const_cast<float*> (source), re, im);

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

    // c2r destroys its input: work on a copy.
    if (re != work.first.data)
        vec::copy (re, work.first.data, bins);
    if (im != work.second.data)
        vec::copy (im, work.second.data, bins);

    executeInverse (work.first.data, work.second.data, output);
}

void RealFFT::executeInverse (float* re, float* im, float* output) noexcept
{
    if (! isValid())
    {
        vec::clear (output, size);
        return;
    }

    // The imaginary parts of the real bins carry no information; FFTW would read them.
    im[0] = 0.0f;
    if ((size & 1) == 0)
        im[bins - 1] = 0.0f;

    if (fftwf_alignment_of (output) == fftwf_alignment_of (time.data))
    {
        fftwf_execute_split_dft_c2r (inversePlan, re, im, output);
        return;
    }

    fftwf_execute_split_dft_c2r (inversePlan, re, im, time.data);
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
