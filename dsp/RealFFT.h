#pragma once

#include <memory>
#include <unordered_map>

#include "dsp/AlignedBuffer.h"

struct fftwf_plan_s;

namespace tesk
{
/** Single-precision real FFT of one fixed size N, with its own split-complex work buffers.

    Conventions shared by every spectral user in the library:
    - forward: N real samples -> bins 0..N/2 of the plain DFT
      X[k] = sum x[n] e^(-2 pi i k n / N), split into real and imaginary arrays of
      `bins` floats; the DC and Nyquist bins are real (their imaginary parts are 0).
    - inverse: bins 0..N/2 -> N real samples, unnormalised: N times the inverse DFT of
      the Hermitian extension. Multiply by `reciprocal` (1/N) where it suits the caller;
      forward, inverse and 1/N together return the input, and the inverse of a product
      of two spectra is the circular convolution of the two signals.

    Built on FFTW (fftwf). The plans are made in the constructor, under a process-wide
    lock because FFTW's planner is not thread-safe, with a planning flag that does not
    measure. From 16 points on, the real transforms run as complex transforms of half
    the size over the samples taken in pairs (even samples real, odd imaginary), with a
    split of the half-size spectrum into the real one (or, for the inverse, a packing of
    the bins into it): several times faster than FFTW's own real transforms planned that
    way. Every vector path (VectorPath) gives the same bits. Construct and destroy
    transforms on a preparing thread, never on the audio thread. forward() and inverse()
    allocate nothing and are real-time safe; one object must not be used by two threads
    at once, but different objects may run in parallel.
*/
class RealFFT
{
public:
    /** size: a power of two >= 2 (smaller values are raised to 2). Plans here. Never on the audio thread.
        withInterleavedForward: also plan the steps of forwardInterleavedStep(). */
    explicit RealFFT (int size, bool withInterleavedForward = false);
    ~RealFFT();

    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    int size;                      // N
    float reciprocal;              // 1.0f / N
    int bins;                      // N / 2 + 1
    AlignedBufferPair work;        // split spectrum: work.first = real parts, work.second = imaginary parts, `bins` floats each

    /** N real samples -> work: bins 0..N/2 of the plain DFT X[k] = sum x[n] e^(-2 pi i k n / N);
        DC and Nyquist real, their imaginary parts 0. The input is not modified. */
    void forward (const float* input) noexcept;
    /** Same, into caller arrays of `bins` floats each. */
    void forward (const float* input, float* re, float* im) noexcept;
    /** The forward transform with the bins interleaved: out[2k] = Re X[k], out[2k + 1] = Im X[k]
        for k = 0..N/2 (2 x bins floats); DC and Nyquist real. The input is not modified. */
    void forwardInterleaved (const float* input, float* out) noexcept;

    /** The interleaved forward transform in getForwardSteps() parts, for spreading one
        transform over several calls: steps 0, 1, ... in order, each given the same input
        and output, with the input left unchanged until the last step. From 16 points on,
        the half-size complex transform runs as four quarter-size transforms over every
        fourth sample pair (one step each), a radix-4 combination of them (in parts of 1024
        bins) and the split into the real transform's bins (in parts of 2048 pair bins);
        smaller sizes take one step. It agrees with forwardInterleaved to within
        single-precision rounding, not bit for bit. Only for a transform constructed
        withInterleavedForward (else there are no steps). */
    int getForwardSteps() const noexcept { return forwardSteps; }
    void forwardInterleavedStep (int step, const float* input, float* out) noexcept;
    /** Estimated cost of a step, in nanoseconds of a current desktop core (for
        spreading the steps evenly; only proportions matter). */
    double getForwardStepCost (int step) const noexcept;
    /** The same for the whole of forwardInterleaved. */
    double getForwardCost() const noexcept;

    /** work bins 0..N/2 -> N real samples, unnormalised (N times the inverse DFT, Hermitian extension);
        the imaginary parts of DC and Nyquist are ignored. work may be changed. */
    void inverse (float* output) noexcept;
    /** Same from caller arrays (not modified). */
    void inverse (const float* re, const float* im, float* output) noexcept;

    /** True when the plans and buffers exist (false only after a failed allocation). */
    bool isValid() const noexcept
    {
        return size < 16 ? forwardPlan != nullptr && inversePlan != nullptr
                         : halfForwardPlan != nullptr && halfInversePlan != nullptr;
    }

private:
    void executeForward (const float* input, float* re, float* im) noexcept;
    void executeInverse (float* re, float* im, float* output) noexcept;

    /** The complex transform of the samples in pairs (N/2 bins, interleaved, in the first N
        floats of z) -> the N/2 + 1 bins of the real transform, in place: the pairs of bins
        k and N/2 - k for k in [kBegin, kEnd) (within 1 .. N/4 - 1), then with `ends` the
        middle, DC and Nyquist bins. */
    void splitHalfSpectrum (float* z, int kBegin, int kEnd, bool ends) const noexcept;

    // Step plan of forwardInterleaved: four quarter transforms, the combination in parts,
    // the split in parts (or one step with the half-size plan below 16 points).
    static constexpr int combinePart = 1024;
    static constexpr int splitPart = 2048;
    int numCombineSteps() const noexcept;

    fftwf_plan_s* forwardPlan = nullptr;     // below 16 points: FFTW's real transforms
    fftwf_plan_s* inversePlan = nullptr;
    fftwf_plan_s* halfForwardPlan = nullptr; // N/2 points, `time` -> `interleaved`
    fftwf_plan_s* halfInversePlan = nullptr; // N/2 points, `interleaved` -> `time` (from 16 points)
    fftwf_plan_s* quarterPlan = nullptr;     // N/8 points, `gathered` -> `quarters` (stepped forward)
    int forwardSteps = 0;
    double quarterStepCost = 0.0;
    AlignedBuffer time;            // N real samples: planned input of forward, output of inverse
    AlignedBuffer interleaved;     // 2 x bins floats: the half-size spectrum (output of the forward plan, input of the inverse)
    AlignedBuffer twiddles;        // cos, then sin of -2 pi k / N for k = 0..N/4 (forwardInterleaved's split)
    AlignedBuffer quarters;        // N floats: the four quarter transforms, N/8 interleaved bins each
    AlignedBuffer gathered;        // N/4 floats: the pairs of one quarter transform
    AlignedBuffer radixTwiddles;   // e^(-2 pi i j k / (N/2)) for j = 1, 2, 3 and k < N/8, interleaved, one run per j
};

/** Size-keyed set of shared transforms. The cache owns every transform in it; users hold
    plain pointers that stay valid as long as the cache lives. No lock: use it from one
    thread at a time, and only where planning is allowed (get() may create a transform). */
class FFTCache
{
public:
    FFTCache() = default;
    FFTCache (const FFTCache&) = delete;
    FFTCache& operator= (const FFTCache&) = delete;

    /** The transform of this size: an existing one, or a new one stored under the size first. */
    RealFFT* get (int size);

private:
    std::unordered_map<int, std::unique_ptr<RealFFT>> transforms;
};
} // namespace tesk
