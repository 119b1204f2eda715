#include "dsp/RealFFT.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>

#include "dsp/VectorOps.h"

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
        interleaved.resize (2 * bins);
        if (interleaved.data != nullptr)
            interleavedPlan = fftwf_plan_dft_r2c_1d (size, time.data, reinterpret_cast<fftwf_complex*> (interleaved.data), planFlags);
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
    fftwf_execute_dft_r2c (interleavedPlan, const_cast<float*> (source), reinterpret_cast<fftwf_complex*> (result));
    if (! direct)
        vec::copy (interleaved.data, out, 2 * bins);

    out[1] = 0.0f;
    if ((size & 1) == 0)
        out[2 * bins - 1] = 0.0f;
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
