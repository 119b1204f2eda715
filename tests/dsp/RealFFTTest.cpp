#include "dsp/RealFFT.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <thread>
#include <vector>

#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"
#include "support/VectorPaths.h"

namespace
{
using testutil::pi;

// Plain O(N^2) DFT in double precision: X[k] = sum x[n] e^(-2 pi i k n / N), k = 0..N/2.
std::vector<std::complex<double>> directDft (const std::vector<float>& x)
{
    const int n = (int) x.size();
    std::vector<std::complex<double>> result ((std::size_t) (n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
        {
            const double angle = -2.0 * pi * (double) ((long) k * i % n) / n;
            sum += (double) x[(std::size_t) i] * std::complex<double> (std::cos (angle), std::sin (angle));
        }
        result[(std::size_t) k] = sum;
    }
    return result;
}

// The same spectrum from a radix-2 FFT in double precision, for sizes where the plain DFT
// takes too long (a power of two).
std::vector<std::complex<double>> fftDouble (const std::vector<float>& x)
{
    const int n = (int) x.size();
    std::vector<std::complex<double>> a ((std::size_t) n);
    for (int i = 0, j = 0; i < n; ++i)
    {
        a[(std::size_t) j] = x[(std::size_t) i]; // bit-reversed order
        for (int bit = n >> 1; bit > 0; bit >>= 1)
        {
            j ^= bit;
            if ((j & bit) != 0)
                break;
        }
    }
    for (int length = 2; length <= n; length *= 2)
        for (int start = 0; start < n; start += length)
            for (int k = 0; k < length / 2; ++k)
            {
                const double angle = -2.0 * pi * k / length;
                const auto w = std::complex<double> (std::cos (angle), std::sin (angle));
                const auto even = a[(std::size_t) (start + k)];
                const auto odd = w * a[(std::size_t) (start + k + length / 2)];
                a[(std::size_t) (start + k)] = even + odd;
                a[(std::size_t) (start + k + length / 2)] = even - odd;
            }
    a.resize ((std::size_t) (n / 2 + 1));
    return a;
}

std::vector<std::complex<double>> referenceSpectrum (const std::vector<float>& x)
{
    return x.size() <= 2048 ? directDft (x) : fftDouble (x);
}

struct Spectrum
{
    std::vector<float> re, im;
};

Spectrum forwardOf (tesk::RealFFT& fft, const std::vector<float>& x)
{
    fft.forward (x.data());
    return { std::vector<float> (fft.work.first.data, fft.work.first.data + fft.bins),
             std::vector<float> (fft.work.second.data, fft.work.second.data + fft.bins) };
}

const int sizes[] = { 2, 4, 8, 64, 1024, 8192 };
} // namespace

TEST (RealFFT, ReportsSizeReciprocalAndBins)
{
    for (int n : sizes)
    {
        tesk::RealFFT fft (n);
        EXPECT_EQ (fft.size, n);
        EXPECT_EQ (fft.bins, n / 2 + 1);
        EXPECT_FLOAT_EQ (fft.reciprocal, 1.0f / (float) n);
        EXPECT_TRUE (fft.isValid());
        EXPECT_GE (fft.work.first.size, fft.bins);
        EXPECT_GE (fft.work.second.size, fft.bins);
    }
}

// The packing every spectral user relies on: plain DFT, bins 0..N/2, DC and Nyquist real.
TEST (RealFFT, ForwardOfStandardSignalsGivesTheDftValues)
{
    for (int n : sizes)
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        tesk::RealFFT fft (n);
        const float tol = 1.0e-5f * (float) n;

        std::vector<float> delta ((std::size_t) n, 0.0f);
        delta[0] = 1.0f;
        auto s = forwardOf (fft, delta);
        for (int k = 0; k < fft.bins; ++k)
        {
            EXPECT_NEAR (s.re[(std::size_t) k], 1.0f, tol) << "bin " << k;
            EXPECT_NEAR (s.im[(std::size_t) k], 0.0f, tol) << "bin " << k;
        }

        std::vector<float> constant ((std::size_t) n, 1.0f);
        s = forwardOf (fft, constant);
        EXPECT_NEAR (s.re[0], (float) n, tol);
        for (int k = 1; k < fft.bins; ++k)
            EXPECT_NEAR (std::hypot (s.re[(std::size_t) k], s.im[(std::size_t) k]), 0.0f, tol) << "bin " << k;

        // Alternating +1, -1: everything at Nyquist, which is real and sits in re[N/2].
        std::vector<float> alternating ((std::size_t) n);
        for (int i = 0; i < n; ++i)
            alternating[(std::size_t) i] = (i & 1) != 0 ? -1.0f : 1.0f;
        s = forwardOf (fft, alternating);
        EXPECT_NEAR (s.re[(std::size_t) (n / 2)], (float) n, tol);
        EXPECT_EQ (s.im[0], 0.0f);
        EXPECT_EQ (s.im[(std::size_t) (n / 2)], 0.0f);
        for (int k = 0; k < n / 2; ++k)
            EXPECT_NEAR (std::hypot (s.re[(std::size_t) k], s.im[(std::size_t) k]), 0.0f, tol) << "bin " << k;

        // A cosine of exactly k cycles: N/2 at bin k, real; a sine: -N/2 i at bin k.
        for (int k : { 1, n / 4, n / 2 - 1 })
        {
            if (k < 1 || k >= n / 2)
                continue;
            std::vector<float> cosine ((std::size_t) n), sine ((std::size_t) n);
            for (int i = 0; i < n; ++i)
            {
                cosine[(std::size_t) i] = (float) std::cos (2.0 * pi * k * i / n);
                sine[(std::size_t) i] = (float) std::sin (2.0 * pi * k * i / n);
            }

            s = forwardOf (fft, cosine);
            for (int j = 0; j < fft.bins; ++j)
            {
                EXPECT_NEAR (s.re[(std::size_t) j], j == k ? (float) n / 2 : 0.0f, tol) << "k " << k << " bin " << j;
                EXPECT_NEAR (s.im[(std::size_t) j], 0.0f, tol) << "k " << k << " bin " << j;
            }

            s = forwardOf (fft, sine);
            EXPECT_NEAR (s.re[(std::size_t) k], 0.0f, tol);
            EXPECT_NEAR (s.im[(std::size_t) k], -(float) n / 2, tol);
        }
    }
}

// Random input against a double-precision DFT, through both overloads, with caller arrays
// on and off the buffers' alignment (the unaligned path must not use the plan in place).
TEST (RealFFT, ForwardMatchesDirectDftForAlignedAndUnalignedArrays)
{
    for (int n : { 2, 16, 512, 2048 })
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        tesk::RealFFT fft (n);
        const auto x = testutil::noise (n, 7u + (unsigned) n);
        const auto expected = directDft (x);
        const double tol = 2.0e-6 * n;

        for (int shift : { 0, 1, 3 })
        {
            SCOPED_TRACE ("shift = " + std::to_string (shift));
            tesk::AlignedBuffer input, re, im;
            input.resize (n + 4);
            re.resize (fft.bins + 4);
            im.resize (fft.bins + 4);
            std::copy (x.begin(), x.end(), input.data + shift);

            fft.forward (input.data + shift, re.data + shift, im.data + shift);
            for (int k = 0; k < fft.bins; ++k)
            {
                EXPECT_NEAR (re[shift + k], expected[(std::size_t) k].real(), tol) << "bin " << k;
                EXPECT_NEAR (im[shift + k], expected[(std::size_t) k].imag(), tol) << "bin " << k;
            }

            // The input is left as it was.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (input[shift + i], x[(std::size_t) i]);

            fft.forward (input.data + shift);
            for (int k = 0; k < fft.bins; ++k)
            {
                EXPECT_NEAR (fft.work.first[k], expected[(std::size_t) k].real(), tol) << "bin " << k;
                EXPECT_NEAR (fft.work.second[k], expected[(std::size_t) k].imag(), tol) << "bin " << k;
            }
        }
    }
}

// The interleaved forward transform, at once and in steps (four quarter-size transforms
// combined by a radix-4 step, then split), against a double-precision DFT: every bin
// within single-precision rounding of the spectrum's level, DC and Nyquist exactly real,
// on and off the buffers' alignment, input untouched.
TEST (RealFFT, InterleavedForwardMatchesTheDftOnAndOffAlignment)
{
    for (int n : { 2, 4, 8, 16, 32, 64, 512, 2048, 8192, 32768 })
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        tesk::RealFFT fft (n, true);
        auto x = testutil::noise (n, 5u + (unsigned) n);
        const auto tone = testutil::sine (1000.0, 48000.0, n, 0.5);
        for (int i = 0; i < n; ++i)
            x[(std::size_t) i] += tone[(std::size_t) i];

        const auto expected = referenceSpectrum (x);
        double power = 0.0;
        for (const auto& v : expected)
            power += std::norm (v);
        const double tol = 1.0e-5 * std::sqrt (power / (double) fft.bins);

        for (const bool inSteps : { false, true })
            for (int inShift : { 0, 1 })
                for (int outShift : { 0, 1, 2 })
                {
                    SCOPED_TRACE (testing::Message() << (inSteps ? "in steps" : "at once") << ", shifts " << inShift << ", " << outShift);
                    tesk::AlignedBuffer input, out;
                    input.resize (n + 4);
                    out.resize (2 * fft.bins + 4);
                    std::copy (x.begin(), x.end(), input.data + inShift);

                    if (inSteps)
                    {
                        ASSERT_EQ (fft.getForwardSteps(), n < 16 ? 1 : 4 + (n / 8 + 1023) / 1024 + std::max (1, (n / 4 - 1 + 2047) / 2048));
                        for (int step = 0; step < fft.getForwardSteps(); ++step)
                            fft.forwardInterleavedStep (step, input.data + inShift, out.data + outShift);
                    }
                    else
                    {
                        fft.forwardInterleaved (input.data + inShift, out.data + outShift);
                    }

                    const float* y = out.data + outShift;
                    for (int k = 0; k < fft.bins; ++k)
                    {
                        ASSERT_NEAR (y[2 * k], expected[(std::size_t) k].real(), tol) << "bin " << k;
                        ASSERT_NEAR (y[2 * k + 1], expected[(std::size_t) k].imag(), tol) << "bin " << k;
                    }
                    EXPECT_EQ (y[1], 0.0f);
                    EXPECT_EQ (y[2 * fft.bins - 1], 0.0f);
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (input[inShift + i], x[(std::size_t) i]);
                }
    }
}

// The split forward and the inverse (a half-size complex transform with the split, or the
// bins packed for it) at the sizes where the plain DFT is too slow to compare with.
TEST (RealFFT, LargeTransformsMatchADoublePrecisionFft)
{
    for (int n : { 8192, 32768 })
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        tesk::RealFFT fft (n);
        const auto x = testutil::noise (n, 21u + (unsigned) n);
        const auto expected = fftDouble (x);
        double power = 0.0;
        for (const auto& v : expected)
            power += std::norm (v);
        const double tol = 1.0e-5 * std::sqrt (power / (double) fft.bins);

        std::vector<float> re ((std::size_t) fft.bins), im ((std::size_t) fft.bins);
        fft.forward (x.data(), re.data(), im.data());
        for (int k = 0; k < fft.bins; ++k)
        {
            ASSERT_NEAR (re[(std::size_t) k], expected[(std::size_t) k].real(), tol) << "bin " << k;
            ASSERT_NEAR (im[(std::size_t) k], expected[(std::size_t) k].imag(), tol) << "bin " << k;
        }

        // Back from the double-precision spectrum: N times the signal.
        for (int k = 0; k < fft.bins; ++k)
        {
            re[(std::size_t) k] = (float) expected[(std::size_t) k].real();
            im[(std::size_t) k] = (float) expected[(std::size_t) k].imag();
        }
        std::vector<float> y ((std::size_t) n);
        fft.inverse (re.data(), im.data(), y.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (y[(std::size_t) i] * fft.reciprocal, x[(std::size_t) i], 2.0e-6) << "sample " << i;
    }
}

// The split of the half-size transform and the inverse's packing run sixteen pairs at a
// time on AVX-512, four with SSE2, and one by one in the middle; the radix-4 combination
// of the steps eight bins at a time on AVX-512 and two with SSE2: every path must give the
// plain path's bits, at sizes where the wide loops run not at all, once, and many times.
TEST (RealFFT, EveryTransformGivesTheSameBitsOnEveryVectorPath)
{
    for (int n : { 2, 8, 16, 32, 64, 128, 256, 8192, 32768 })
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        tesk::RealFFT fft (n, true);
        const auto x = testutil::noise (n, 11u + (unsigned) n);

        std::vector<float> reference;
        for (auto path : { tesk::VectorPath::separate, tesk::VectorPath::sse2, tesk::VectorPath::avx2, tesk::VectorPath::avx512 })
        {
            if ((int) path > (int) tesk::supportedVectorPath())
                continue;
            SCOPED_TRACE (testutil::nameOf (path));
            testutil::ScopedVectorPath guard (path);

            // At once, in steps, split, and back.
            std::vector<float> out ((size_t) (2 * fft.bins)), stepped ((size_t) (2 * fft.bins));
            std::vector<float> re ((size_t) fft.bins), im ((size_t) fft.bins), back ((size_t) n);
            fft.forwardInterleaved (x.data(), out.data());
            for (int step = 0; step < fft.getForwardSteps(); ++step)
                fft.forwardInterleavedStep (step, x.data(), stepped.data());
            fft.forward (x.data(), re.data(), im.data());
            fft.inverse (re.data(), im.data(), back.data());

            std::vector<float> all;
            for (const auto* v : { &out, &stepped, &re, &im, &back })
                all.insert (all.end(), v->begin(), v->end());
            if (reference.empty())
                reference = all;
            else
                ASSERT_EQ (std::memcmp (all.data(), reference.data(), all.size() * sizeof (float)), 0);
        }
    }
}

TEST (RealFFT, ForwardThenInverseTimesReciprocalIsTheIdentity)
{
    for (int n : sizes)
    {
        SCOPED_TRACE ("N = " + std::to_string (n));
        tesk::RealFFT fft (n);
        const auto x = testutil::noise (n, 11u);

        // Through the work buffers.
        std::vector<float> y ((std::size_t) n);
        fft.forward (x.data());
        fft.inverse (y.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (y[(std::size_t) i] * fft.reciprocal, x[(std::size_t) i], 1.0e-6) << "sample " << i;

        // Through caller arrays, with junk in the imaginary parts of DC and Nyquist, which
        // the inverse must ignore, into an unaligned output; the caller arrays stay as they were.
        std::vector<float> re ((std::size_t) fft.bins), im ((std::size_t) fft.bins);
        fft.forward (x.data(), re.data(), im.data());
        im[0] = 123.0f;
        im[(std::size_t) (n / 2)] = -77.0f;
        const auto reBefore = re;
        const auto imBefore = im;

        std::vector<float> out ((std::size_t) n + 1);
        fft.inverse (re.data(), im.data(), out.data() + 1);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR (out[(std::size_t) i + 1] * fft.reciprocal, x[(std::size_t) i], 1.0e-6) << "sample " << i;
        EXPECT_EQ (re, reBefore);
        EXPECT_EQ (im, imBefore);
    }
}

// The inverse of a product of two spectra, times 1/N, is the circular convolution.
TEST (RealFFT, InverseOfProductIsCircularConvolution)
{
    const int n = 256;
    tesk::RealFFT fft (n);
    const auto x = testutil::noise (n, 1u);
    const auto h = testutil::noise (n, 2u);

    std::vector<float> xr ((std::size_t) fft.bins), xi ((std::size_t) fft.bins), hr ((std::size_t) fft.bins), hi ((std::size_t) fft.bins);
    fft.forward (x.data(), xr.data(), xi.data());
    fft.forward (h.data(), hr.data(), hi.data());
    for (int k = 0; k < fft.bins; ++k)
    {
        const auto p = std::complex<float> (xr[(std::size_t) k], xi[(std::size_t) k]) * std::complex<float> (hr[(std::size_t) k], hi[(std::size_t) k]);
        fft.work.first[k] = p.real();
        fft.work.second[k] = p.imag();
    }

    std::vector<float> y ((std::size_t) n);
    fft.inverse (y.data());

    for (int i = 0; i < n; ++i)
    {
        double expected = 0.0;
        for (int j = 0; j < n; ++j)
            expected += (double) x[(std::size_t) j] * h[(std::size_t) ((i - j + n) % n)];
        EXPECT_NEAR (y[(std::size_t) i] * fft.reciprocal, expected, 1.0e-4) << "sample " << i;
    }
}

// Every size the library uses (up to the analyser's 32768 points), through every path.
TEST (RealFFT, TransformsAllocateNothing)
{
    for (int n = 2; n <= 32768; n *= 2)
    {
        tesk::RealFFT fft (n, true);
        const auto x = testutil::noise (n + 1, 3u);
        std::vector<float> re ((std::size_t) fft.bins + 1), im ((std::size_t) fft.bins + 1), out ((std::size_t) n + 1);
        std::vector<float> interleaved (2 * (std::size_t) fft.bins + 1);

        testutil::ScopedAllocationCounter counter;
        fft.forwardInterleaved (x.data(), interleaved.data());
        fft.forwardInterleaved (x.data() + 1, interleaved.data() + 1);
        for (int step = 0; step < fft.getForwardSteps(); ++step)
            fft.forwardInterleavedStep (step, x.data() + 1, interleaved.data());
        fft.forward (x.data());
        fft.inverse (out.data());
        fft.forward (x.data(), re.data(), im.data());
        fft.inverse (re.data(), im.data(), out.data() + 1);
        fft.forward (x.data() + 1, re.data() + 1, im.data() + 1);
        fft.inverse (re.data() + 1, im.data() + 1, out.data());
        EXPECT_EQ (counter.count(), 0u) << "N = " << n;
    }
}

// Hosts prepare several instances at once: planning must be serialised inside RealFFT.
TEST (RealFFT, ConcurrentConstructionFromFourThreads)
{
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([t, &failures]
        {
            for (int round = 0; round < 60; ++round)
            {
                const int n = 1 << (1 + (round + t) % 13);
                tesk::RealFFT fft (n);
                std::vector<float> x ((std::size_t) n, 0.0f);
                x[0] = 1.0f;
                fft.forward (x.data());
                bool ok = fft.isValid();
                for (int k = 0; k < fft.bins; ++k)
                    ok = ok && std::abs (fft.work.first[k] - 1.0f) < 1.0e-5f && std::abs (fft.work.second[k]) < 1.0e-5f;
                if (! ok)
                    ++failures;
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
}

TEST (FFTCache, SharesOneTransformPerSize)
{
    tesk::FFTCache cache;
    auto* a = cache.get (512);
    auto* b = cache.get (1024);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a, b);
    EXPECT_EQ (cache.get (512), a);
    EXPECT_EQ (cache.get (1024), b);
    EXPECT_EQ (a->size, 512);
    EXPECT_EQ (b->size, 1024);

    std::vector<float> delta (1024, 0.0f);
    delta[0] = 1.0f;
    b->forward (delta.data());
    EXPECT_NEAR (b->work.first[511], 1.0f, 1.0e-6f);
}
