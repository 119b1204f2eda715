#include "dsp/HarmonicGenerator.h"

#include "dsp/FastMath.h"
#include "dsp/VectorPath.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

// The wide paths pass vectors of 32 and 64 bytes between inlined helpers; no such
// function is ever called across an ABI boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tesk
{
namespace
{
//==============================================================================
// Every per-sample loop below runs several samples at a time as a vector of floats
// (four, or eight and sixteen where the processor has AVX2 or AVX-512), with a scalar
// tail. Both forms are written once, generically, over the helpers here, so that they
// perform the same single-precision operations in the same order: the result for a
// sample does not depend on the vector width or on whether it fell into the vector body
// or into the tail (and so not on how the host cut its blocks).
template <int lanes> struct FloatLanes;
template <> struct FloatLanes<4>
{
    using F = float __attribute__ ((vector_size (16)));
    using I = std::int32_t __attribute__ ((vector_size (16)));
    using U = std::uint32_t __attribute__ ((vector_size (16)));
};
template <> struct FloatLanes<8>
{
    using F = float __attribute__ ((vector_size (32)));
    using I = std::int32_t __attribute__ ((vector_size (32)));
    using U = std::uint32_t __attribute__ ((vector_size (32)));
};
template <> struct FloatLanes<16>
{
    using F = float __attribute__ ((vector_size (64)));
    using I = std::int32_t __attribute__ ((vector_size (64)));
    using U = std::uint32_t __attribute__ ((vector_size (64)));
};
using Float4 = FloatLanes<4>::F;
using Float8 = FloatLanes<8>::F;
using Float16 = FloatLanes<16>::F;

template <typename T> struct Lanes { static constexpr int count = (int) (sizeof (T) / sizeof (float)); };

#define TESK_INLINE [[gnu::always_inline]] inline

TESK_INLINE float load (const float* p, float) noexcept { return *p; }
template <typename T>
TESK_INLINE T load (const float* p, T) noexcept
{
    T v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

TESK_INLINE void store (float* p, float v) noexcept { *p = v; }
template <typename T>
TESK_INLINE void store (float* p, T v) noexcept { std::memcpy (p, &v, sizeof v); }

template <typename T>
TESK_INLINE T splat (float x) noexcept
{
    T v;
    for (int j = 0; j < Lanes<T>::count; ++j)
        v[j] = x;
    return v;
}
template <>
TESK_INLINE float splat<float> (float x) noexcept { return x; }

// The sample indices i .. i + lanes - 1 as floats (exact below 2^24).
template <typename T>
TESK_INLINE T indexOf (int i) noexcept
{
    using Ints = typename FloatLanes<Lanes<T>::count>::I;
    Ints n;
    for (int j = 0; j < Lanes<T>::count; ++j)
        n[j] = i + j;
    return __builtin_convertvector (n, T);
}
template <>
TESK_INLINE float indexOf<float> (int i) noexcept { return (float) i; }

// std::min (a, b) and std::max (a, b) for a float b: a not-a-number a is kept.
TESK_INLINE float minimum (float a, float b) noexcept { return b < a ? b : a; }
template <typename T>
TESK_INLINE T minimum (T a, float b) noexcept { return b < a ? splat<T> (b) : a; }
TESK_INLINE float maximum (float a, float b) noexcept { return a < b ? b : a; }
template <typename T>
TESK_INLINE T maximum (T a, float b) noexcept { return a < b ? splat<T> (b) : a; }

//==============================================================================
// fastPow of FastMath.h for a vector of lanes; the same operations in the same order.
TESK_INLINE float fastPow (float v, float d) noexcept { return tesk::fastPow (v, d); }
template <typename T>
TESK_INLINE T fastPow (T v, T d) noexcept
{
    using Ints = typename FloatLanes<Lanes<T>::count>::I;
    using Bits = typename FloatLanes<Lanes<T>::count>::U;

    const auto bits = std::bit_cast<Bits> (v);
    const auto m = std::bit_cast<T> ((bits & 0x007fffffu) | 0x40000000u);
    const auto e = __builtin_convertvector ((std::bit_cast<Ints> ((bits >> 23) & 0xffu) - 128), T);

    const T log2v = (0.7114995f * m * m + 2.1369512f * m - 2.8286488f)
                  / (0.12113383f * m * m + 1.4033582f * m + 1.0f)
                  + e;

    const T t = log2v * 0.6931472f * d;
    const T lowest = splat<T> (-87.3f);
    const T highest = splat<T> (87.3f);
    const T tc = t >= -87.3f ? (t <= 87.3f ? t : highest) : lowest;

    constexpr float roundingConstant = 12582912.0f;
    const T qf = (tc * 1.442695f + roundingConstant) - roundingConstant;
    const Ints q = __builtin_convertvector (qf, Ints);

    const T r = (tc - qf * 0.69314575f) - qf * 1.4286068e-06f;
    const T r2 = r * r;
    const T p = 1.0f + r + r2 * ((0.5f + 0.16666667f * r)
                                 + r2 * (0.041666485f + 0.008333361f * r)
                                 + r2 * r2 * (0.0013930436f + 0.00019852762f * r));

    const auto scale = std::bit_cast<T> (std::bit_cast<Bits> (q + 127) << 23);
    const T result = p * scale;

    const T infinity = splat<T> (std::numeric_limits<float>::infinity());
    const T zero = splat<T> (0.0f);
    return t > 87.3f ? infinity : (t >= -87.3f ? result : (t < -87.3f ? zero : t));
}

// Runs body (i, T{}) over [0, n): a vector of samples at a time, then one at a time.
template <typename Wide, typename Body>
TESK_INLINE void forEachSample (int n, Body&& body) noexcept
{
    constexpr int lanes = Lanes<Wide>::count;
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        body (i, Wide {});
    for (; i < n; ++i)
        body (i, 0.0f);
}

//==============================================================================
// A ramp's value at sample i: target - step * max (remaining - i, 0). An idle ramp
// (remaining <= 0) yields its target, which then equals its current value.
struct RampValues
{
    float target, step, remaining;

    explicit RampValues (const GainRamp& r) noexcept : target (r.target), step (r.step), remaining (r.remaining) {}

    template <typename T>
    TESK_INLINE T at (int i) const noexcept
    {
        return target - step * maximum (remaining - indexOf<T> (i), 0.0f);
    }
};

// The polynomial argument of harmonic k and T_k of it, from x = cos and y = sin of the
// in-phase phase psi: with x = sin psi, T_k = sin (k psi).
template <int k, typename T>
TESK_INLINE T harmonicWave (T x, T y) noexcept
{
    if constexpr (k == 2)
    {
        const T u = (x - y) * 0.70710677f;
        return 2.0f * (u * u) - 1.0f;
    }
    else if constexpr (k == 3)
    {
        return (3.0f - 4.0f * (x * x)) * x;
    }
    else if constexpr (k == 4)
    {
        const T v = 0.9238795f * x - 0.38268343f * y;
        const T v2 = v * v;
        return 8.0f * v2 - 1.0f - 8.0f * (v2 * v2);
    }
    else
    {
        const T x2 = x * x;
        return (16.0f * (x2 * x2) - 20.0f * x2 + 5.0f) * x;
    }
}

// e^(k-1), multiplied up one factor at a time.
template <int k, typename T>
TESK_INLINE T dynamicsPower (T e) noexcept
{
    T p = e;
    for (int j = 2; j < k; ++j)
        p = p * e;
    return p;
}

// Adds L * min (G * envelope * e^(k-1), 1) * T_k into acc over n samples (without the
// e factor when dynamics is off). With `ramping` both ramps are evaluated per sample,
// else their current values are used throughout.
template <typename Wide, int k, bool dynamics, bool ramping>
TESK_INLINE void addHarmonic (const float* __restrict x, const float* __restrict y, const float* __restrict envelope,
                  const float* __restrict e, float* __restrict acc, int n,
                  const GainRamp& gainRamp, const GainRamp& levelRamp) noexcept
{
    const RampValues g (gainRamp);
    const RampValues l (levelRamp);
    const float gCurrent = gainRamp.current;
    const float lCurrent = levelRamp.current;

    forEachSample<Wide> (n, [&] (int i, auto lanes) __attribute__ ((always_inline))
    {
        using T = decltype (lanes);

        T gain, level;
        if constexpr (ramping)
        {
            gain = g.at<T> (i);
            level = l.at<T> (i);
        }
        else
        {
            gain = splat<T> (gCurrent);
            level = splat<T> (lCurrent);
        }

        T amplitude = gain * load (envelope + i, T {});
        if constexpr (dynamics)
            amplitude = amplitude * dynamicsPower<k> (load (e + i, T {}));

        const T a = minimum (amplitude, 1.0f);
        const T wave = harmonicWave<k> (load (x + i, T {}), load (y + i, T {}));
        store (acc + i, load (acc + i, T {}) + level * a * wave);
    });
}

template <typename Wide, int k>
TESK_INLINE void addHarmonic (bool dynamics, bool ramping, const float* x, const float* y, const float* envelope,
                              const float* e, float* acc, int n, const GainRamp& gainRamp, const GainRamp& levelRamp) noexcept
{
    if (dynamics)
    {
        if (ramping) addHarmonic<Wide, k, true, true> (x, y, envelope, e, acc, n, gainRamp, levelRamp);
        else         addHarmonic<Wide, k, true, false> (x, y, envelope, e, acc, n, gainRamp, levelRamp);
    }
    else
    {
        if (ramping) addHarmonic<Wide, k, false, true> (x, y, envelope, e, acc, n, gainRamp, levelRamp);
        else         addHarmonic<Wide, k, false, false> (x, y, envelope, e, acc, n, gainRamp, levelRamp);
    }
}

// The synthesis of HarmonicGenerator::addHarmonics with Wide vectors of samples.
template <typename Wide>
TESK_INLINE void synthesise (HarmonicGenerator& g, int count, float* const accumulators[HarmonicGenerator::numHarmonics],
                             int accumulatorCount) noexcept
{
    const int n = count;
    float* const x = g.inPhase.data;
    float* const y = g.quadrature.data;
    float* const env = g.envelope.data;
    float* const e = g.dynamicsFactor.data;

    // The cosine and sine of the analytic signal's phase. Below an envelope of 0.001 the
    // division stops growing, so silence stays small instead of normalised.
    forEachSample<Wide> (n, [&] (int i, auto lanes) __attribute__ ((always_inline))
    {
        using T = decltype (lanes);
        const T r = 1.0f / maximum (load (env + i, T {}), 0.001f);
        store (x + i, load (x + i, T {}) * r);
        store (y + i, load (y + i, T {}) * r);
    });

    // Dynamics factor e = envelope^d.
    bool dynamics = true;
    auto& dynamicsRamp = g.dynamicsRamp;
    if (dynamicsRamp.isRunning())
    {
        const RampValues d (dynamicsRamp);
        forEachSample<Wide> (n, [&] (int i, auto lanes) __attribute__ ((always_inline))
        {
            using T = decltype (lanes);
            store (e + i, fastPow (load (env + i, T {}), d.at<T> (i)));
        });
        dynamicsRamp.advance (n);
    }
    else
    {
        const float d = dynamicsRamp.current;
        if (d == 0.0f)
        {
            dynamics = false;
        }
        else if (d < 1.0f)
        {
            forEachSample<Wide> (n, [&] (int i, auto lanes) __attribute__ ((always_inline))
            {
                using T = decltype (lanes);
                store (e + i, fastPow (load (env + i, T {}), splat<T> (d)));
            });
        }
        else
        {
            std::memcpy (e, env, (std::size_t) n * sizeof (float));
        }
    }

    // Harmonics 2..5. The accumulators are only as long as the caller says.
    const int m = std::min (n, std::max (accumulatorCount, 0));

    for (int h = 0; h < HarmonicGenerator::numHarmonics; ++h)
    {
        GainRamp& gain = g.harmonicGainRamps[h];
        GainRamp& level = g.harmonicLevelRamps[h];

        // A silent harmonic costs nothing, and its gain ramp waits meanwhile.
        if (! level.isRunning() && level.current == 0.0f)
            continue;

        const bool ramping = gain.isRunning() || level.isRunning();
        float* const acc = accumulators[h];

        if (acc != nullptr)
        {
            switch (h)
            {
                case 0:  addHarmonic<Wide, 2> (dynamics, ramping, x, y, env, e, acc, m, gain, level); break;
                case 1:  addHarmonic<Wide, 3> (dynamics, ramping, x, y, env, e, acc, m, gain, level); break;
                case 2:  addHarmonic<Wide, 4> (dynamics, ramping, x, y, env, e, acc, m, gain, level); break;
                default: addHarmonic<Wide, 5> (dynamics, ramping, x, y, env, e, acc, m, gain, level); break;
            }
        }

        gain.advance (n);
        level.advance (n);
    }
}

// One function per instruction set.
void synthesiseSse2 (HarmonicGenerator& g, int n, float* const* acc, int accCount) noexcept { synthesise<Float4> (g, n, acc, accCount); }
__attribute__ ((target ("avx2"))) void synthesiseAvx2 (HarmonicGenerator& g, int n, float* const* acc, int accCount) noexcept { synthesise<Float8> (g, n, acc, accCount); }
__attribute__ ((target ("avx512f"))) void synthesiseAvx512 (HarmonicGenerator& g, int n, float* const* acc, int accCount) noexcept { synthesise<Float16> (g, n, acc, accCount); }
} // namespace

//==============================================================================
HarmonicGenerator::HarmonicGenerator()
    : hilbert (HilbertTransformer::create())
{
    peakEnvelope.setWindowLength (7681);
    envelopeDelay.setLength (peakEnvelope.getDelay());

    const auto initialise = [] (GainRamp& r, float value)
    {
        r.current = r.target = value;
        r.step = 0.0f;
        r.remaining = 0.0f;
        r.length = 256.0f;
    };

    initialise (dynamicsRamp, 0.0f);
    initialise (inputGainRamp, 1.0f);
    for (int h = 0; h < numHarmonics; ++h)
    {
        initialise (harmonicGainRamps[h], 0.0f);
        initialise (harmonicLevelRamps[h], 1.0f);
    }
}

void HarmonicGenerator::prepare (int numSamples, double sampleRate)
{
    // 50 ms ramps; the exponent's length is truncated, the others are rounded.
    const auto rounded = (float) std::max ((int) (0.05 * sampleRate + 0.5), 1);
    const auto truncated = (float) std::max ((int) (0.05 * sampleRate), 1);

    dynamicsRamp.length = truncated;
    inputGainRamp.length = rounded;
    for (int h = 0; h < numHarmonics; ++h)
    {
        harmonicGainRamps[h].length = rounded;
        harmonicLevelRamps[h].length = rounded;
    }
    dynamicsRamp.reset();
    resetRampsExceptDynamics();

    envelope.resize (numSamples);
    dynamicsFactor.resize (numSamples);
    inPhaseQuadrature.setSize (numSamples);
    work.resize (numSamples);

    // 20 Hz up to 0.125 of this rate, the base rate's Nyquist frequency.
    if (hilbert != nullptr)
        hilbert->setBand (20.0f / (float) sampleRate, 0.125f);

    // 40 ms window, always odd.
    int window = (int) (0.04 * sampleRate + 0.5) | 1;
    if (window < 8)
        window = 7;
    peakEnvelope.setWindowLength (window);
    envelopeDelay.setLength (peakEnvelope.getDelay());

    if (hilbert != nullptr)
        hilbert->reset();

    peakEnvelope.clear();
    envelopeDelay.restart();
    resetRampsExceptDynamics();
}

void HarmonicGenerator::activationReset() noexcept
{
    if (hilbert != nullptr)
        hilbert->reset();
    peakEnvelope.clear();
    envelopeDelay.restart();
    resetRampsExceptDynamics();
}

void HarmonicGenerator::resetRampsExceptDynamics() noexcept
{
    inputGainRamp.reset();
    for (int h = 0; h < numHarmonics; ++h)
    {
        harmonicGainRamps[h].reset();
        harmonicLevelRamps[h].reset();
    }
}

void HarmonicGenerator::process (const float* input, int count, float* const accumulators[numHarmonics],
                                 int accumulatorCount) noexcept
{
    if (! takeInput (input, count))
        return;

    // Analytic signal.
    hilbert->process (work.data, count, envelope.data, inPhase.data, quadrature.data);

    addHarmonics (count, accumulators, accumulatorCount);
}

void HarmonicGenerator::processTogether (const Job* jobs, int numJobs, int count, int accumulatorCount) noexcept
{
    constexpr int maxJobs = 16;
    bool taken[maxJobs] {};
    HilbertTransformer::Block blocks[maxJobs];

    for (int start = 0; start < numJobs; start += maxJobs)
    {
        const int num = std::min (maxJobs, numJobs - start);
        int numBlocks = 0;
        for (int j = 0; j < num; ++j)
        {
            auto& g = *jobs[start + j].generator;
            taken[j] = g.takeInput (jobs[start + j].input, count);
            if (taken[j])
                blocks[numBlocks++] = { g.hilbert.get(), g.work.data, g.envelope.data, g.inPhase.data, g.quadrature.data };
        }

        HilbertTransformer::processTogether (blocks, numBlocks, count);

        for (int j = 0; j < num; ++j)
            if (taken[j])
                jobs[start + j].generator->addHarmonics (count, jobs[start + j].accumulators, accumulatorCount);
    }
}

bool HarmonicGenerator::takeInput (const float* input, int count) noexcept
{
    if (count <= 0 || hilbert == nullptr)
        return false;

    // Grows (and allocates) only for a block longer than any before.
    inPhase.resize (count);
    quadrature.resize (count);
    envelope.resize (count);
    dynamicsFactor.resize (count);
    work.resize (count);
    if (inPhase.data == nullptr || quadrature.data == nullptr || envelope.data == nullptr
        || dynamicsFactor.data == nullptr || work.data == nullptr)
        return false;

    // Drive.
    std::memcpy (work.data, input, (std::size_t) count * sizeof (float));
    inputGainRamp.apply (ChannelView (&work.data, 1, count));
    return true;
}

void HarmonicGenerator::addHarmonics (int count, float* const accumulators[numHarmonics], int accumulatorCount) noexcept
{
    switch (vectorPath())
    {
        case VectorPath::avx512: synthesiseAvx512 (*this, count, accumulators, accumulatorCount); break;
        case VectorPath::avx2:   synthesiseAvx2 (*this, count, accumulators, accumulatorCount); break;
        case VectorPath::separate:
        case VectorPath::sse2:   synthesiseSse2 (*this, count, accumulators, accumulatorCount); break;
    }
}
} // namespace tesk
