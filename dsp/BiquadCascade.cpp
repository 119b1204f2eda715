#include "dsp/BiquadCascade.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace tesk
{
namespace
{
using Coefficients = BiquadCascade::Coefficients;

/** Runs one section over numLanes channels: the first rampSamples samples with
    coefficients that grow by one step per sample, the rest with fixed ones. The
    recurrence is y = (b0 x + b1 x1 + b2 x2 - a2 y2) - a1 y1, in double; a1 y1 comes
    last so that only one multiply and one subtract lie on the sample-to-sample path.
    Every lane runs the same arithmetic, so the lanes match a one-lane run exactly. */
template <std::size_t numLanes>
void runSection (BiquadCascade::Section& section, BiquadCascade::SectionState& memory,
                 float* const* channels, int rampSamples, int numSamples) noexcept
{
    float* io[numLanes];
    double x1[numLanes], x2[numLanes], y1[numLanes], y2[numLanes];

    for (std::size_t c = 0; c < numLanes; ++c)
    {
        io[c] = channels[c];
        x1[c] = memory.x1[c];
        x2[c] = memory.x2[c];
        y1[c] = memory.y1[c];
        y2[c] = memory.y2[c];
    }

    double a1 = section.current.a1, a2 = section.current.a2;
    double b0 = section.current.b0, b1 = section.current.b1, b2 = section.current.b2;

    // One sample of every lane with the current coefficients (double-precision
    // recurrence, float in and out).
    const auto tick = [&] (int k) noexcept
    {
        for (std::size_t c = 0; c < numLanes; ++c)
        {
            const double x = (double) io[c][k];
            const double y = (b0 * x + b1 * x1[c] + b2 * x2[c] - a2 * y2[c]) - a1 * y1[c];
            x2[c] = x1[c];
            x1[c] = x;
            y2[c] = y1[c];
            y1[c] = y;
            io[c][k] = (float) y;
        }
    };

    if (rampSamples > 0)
    {
        const double da1 = section.step.a1, da2 = section.step.a2;
        const double db0 = section.step.b0, db1 = section.step.b1, db2 = section.step.b2;

        for (int k = 0; k < rampSamples; ++k)
        {
            tick (k);

            a1 += da1;
            a2 += da2;
            b0 += db0;
            b1 += db1;
            b2 += db2;
        }

        section.current = Coefficients { a1, a2, b0, b1, b2 };
    }

    for (int k = rampSamples; k < numSamples; ++k)
        tick (k);

    for (std::size_t c = 0; c < numLanes; ++c)
    {
        memory.x1[c] = x1[c];
        memory.x2[c] = x2[c];
        memory.y1[c] = y1[c];
        memory.y2[c] = y2[c];
    }
}

#if defined(__SSE2__)
/** Two channels of one section side by side in the two lanes of SSE2 registers: the
    same operations in the same order as runSection<1> on each channel, so results are
    identical to two one-channel runs, with the latency of one. */
void runSectionStereo (BiquadCascade::Section& section, BiquadCascade::SectionState& memory,
                       float* const* channels, int rampSamples, int numSamples) noexcept
{
    float* const left = channels[0];
    float* const right = channels[1];

    __m128d x1 = _mm_loadu_pd (memory.x1);
    __m128d x2 = _mm_loadu_pd (memory.x2);
    __m128d y1 = _mm_loadu_pd (memory.y1);
    __m128d y2 = _mm_loadu_pd (memory.y2);

    __m128d a1 = _mm_set1_pd (section.current.a1), a2 = _mm_set1_pd (section.current.a2);
    __m128d b0 = _mm_set1_pd (section.current.b0), b1 = _mm_set1_pd (section.current.b1);
    __m128d b2 = _mm_set1_pd (section.current.b2);

    const auto tick = [&] (int k)
    {
        const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + k), _mm_load_ss (right + k)));
        const __m128d feedForward = _mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, x), _mm_mul_pd (b1, x1)), _mm_mul_pd (b2, x2));
        const __m128d y = _mm_sub_pd (_mm_sub_pd (feedForward, _mm_mul_pd (a2, y2)), _mm_mul_pd (a1, y1));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const __m128 out = _mm_cvtpd_ps (y);
        _mm_store_ss (left + k, out);
        _mm_store_ss (right + k, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    };

    if (rampSamples > 0)
    {
        const __m128d da1 = _mm_set1_pd (section.step.a1), da2 = _mm_set1_pd (section.step.a2);
        const __m128d db0 = _mm_set1_pd (section.step.b0), db1 = _mm_set1_pd (section.step.b1);
        const __m128d db2 = _mm_set1_pd (section.step.b2);

        for (int k = 0; k < rampSamples; ++k)
        {
            tick (k);
            a1 = _mm_add_pd (a1, da1);
            a2 = _mm_add_pd (a2, da2);
            b0 = _mm_add_pd (b0, db0);
            b1 = _mm_add_pd (b1, db1);
            b2 = _mm_add_pd (b2, db2);
        }

        section.current = Coefficients { _mm_cvtsd_f64 (a1), _mm_cvtsd_f64 (a2), _mm_cvtsd_f64 (b0),
                                         _mm_cvtsd_f64 (b1), _mm_cvtsd_f64 (b2) };
    }

    for (int k = rampSamples; k < numSamples; ++k)
        tick (k);

    _mm_storeu_pd (memory.x1, x1);
    _mm_storeu_pd (memory.x2, x2);
    _mm_storeu_pd (memory.y1, y1);
    _mm_storeu_pd (memory.y2, y2);
}

/** Two sections of runSectionStereo one sample apart, without a ramp: the second takes
    sample k - 1, which the first wrote at the step before, while the first takes sample k.
    Each section performs exactly its own operations on exactly its own input, so the
    result is that of running them one after the other; the two recursions, each waiting
    on its own latency, overlap. */
void runSectionPairStereo (BiquadCascade::Section* section, BiquadCascade::SectionState* memory,
                           float* const* channels, int numSamples) noexcept
{
    float* const left = channels[0];
    float* const right = channels[1];

    struct Lane
    {
        __m128d x1, x2, y1, y2, a1, a2, b0, b1, b2;
    };
    Lane lane[2];
    for (int j = 0; j < 2; ++j)
    {
        const auto& c = section[j].current;
        lane[j] = { _mm_loadu_pd (memory[j].x1), _mm_loadu_pd (memory[j].x2), _mm_loadu_pd (memory[j].y1),
                    _mm_loadu_pd (memory[j].y2), _mm_set1_pd (c.a1), _mm_set1_pd (c.a2), _mm_set1_pd (c.b0),
                    _mm_set1_pd (c.b1), _mm_set1_pd (c.b2) };
    }

    // The same arithmetic as runSectionStereo's tick.
    const auto tick = [left, right] (Lane& l, int k) __attribute__ ((always_inline))
    {
        const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + k), _mm_load_ss (right + k)));
        const __m128d feedForward = _mm_add_pd (_mm_add_pd (_mm_mul_pd (l.b0, x), _mm_mul_pd (l.b1, l.x1)), _mm_mul_pd (l.b2, l.x2));
        const __m128d y = _mm_sub_pd (_mm_sub_pd (feedForward, _mm_mul_pd (l.a2, l.y2)), _mm_mul_pd (l.a1, l.y1));
        l.x2 = l.x1;
        l.x1 = x;
        l.y2 = l.y1;
        l.y1 = y;
        const __m128 out = _mm_cvtpd_ps (y);
        _mm_store_ss (left + k, out);
        _mm_store_ss (right + k, _mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
    };

    tick (lane[0], 0);
    for (int k = 1; k < numSamples; ++k)
    {
        tick (lane[0], k);
        tick (lane[1], k - 1);
    }
    tick (lane[1], numSamples - 1);

    for (int j = 0; j < 2; ++j)
    {
        _mm_storeu_pd (memory[j].x1, lane[j].x1);
        _mm_storeu_pd (memory[j].x2, lane[j].x2);
        _mm_storeu_pd (memory[j].y1, lane[j].y1);
        _mm_storeu_pd (memory[j].y2, lane[j].y2);
    }
}
#endif

void clearLane (BiquadCascade::SectionState& memory, int c) noexcept
{
    memory.x1[c] = memory.x2[c] = memory.y1[c] = memory.y2[c] = 0.0;
}
} // namespace

void BiquadCascade::setRampLength (int lengthInSamples) noexcept
{
    rampLength = std::max (lengthInSamples, 1);
    rampStep = 1.0 / (double) rampLength;
}

void BiquadCascade::process (float* const* channels, int numSamples, int numChannels) noexcept
{
    if (numSamples <= 0)
        return;

    const int lanes = std::clamp (numChannels, 0, maxChannels);
    const int count = std::clamp (numSections, 0, maxSections);
    const int ramped = rampRemaining > 0 ? std::min (rampRemaining, numSamples) : 0;

    for (int s = 0; s < count; ++s)
    {
        if (lanes == 2)
        {
#if defined(__SSE2__)
            if (ramped == 0 && s + 1 < count)
            {
                runSectionPairStereo (sections + s, state + s, channels, numSamples);
                ++s;
                continue;
            }
            runSectionStereo (sections[s], state[s], channels, ramped, numSamples);
#else
            runSection<2> (sections[s], state[s], channels, ramped, numSamples);
#endif
        }
        else if (lanes == 1)
            runSection<1> (sections[s], state[s], channels, ramped, numSamples);
        else if (ramped > 0)
        {
            // No channel to filter: the coefficients still move as if one had run.
            auto& c = sections[s].current;
            const auto& d = sections[s].step;
            for (int k = 0; k < ramped; ++k)
            {
                c.a1 += d.a1;
                c.a2 += d.a2;
                c.b0 += d.b0;
                c.b1 += d.b1;
                c.b2 += d.b2;
            }
        }
    }

    rampRemaining -= ramped;

    // A non-finite sample would otherwise stay in the recursive memory for good; such a
    // lane starts again from silence. Once per block, outside the sample loops.
    for (int s = 0; s < count; ++s)
    {
        for (int c = 0; c < lanes; ++c)
        {
            auto& m = state[s];
            if (! std::isfinite (m.x1[c] + m.x2[c] + m.y1[c] + m.y2[c]))
                clearLane (m, c);
        }
    }
}

void BiquadCascade::resetState (int numChannels) noexcept
{
    const int lanes = std::clamp (numChannels, 0, maxChannels);
    const int count = std::clamp (numSections, 0, maxSections);

    for (int s = 0; s < count; ++s)
    {
        for (int c = 0; c < lanes; ++c)
            clearLane (state[s], c);

        sections[s].current = sections[s].target;
    }

    rampRemaining = 0;
}

void BiquadCascade::setTarget (int slot, const Coefficients& target) noexcept
{
    if (slot < 0 || slot >= maxSections)
        return;

    auto& s = sections[slot];
    s.target = target;
    s.step.a1 = (target.a1 - s.current.a1) * rampStep;
    s.step.a2 = (target.a2 - s.current.a2) * rampStep;
    s.step.b0 = (target.b0 - s.current.b0) * rampStep;
    s.step.b1 = (target.b1 - s.current.b1) * rampStep;
    s.step.b2 = (target.b2 - s.current.b2) * rampStep;
}

void BiquadCascade::startRamp (int sectionCount) noexcept
{
    numSections = std::clamp (sectionCount, 0, maxSections);
    rampRemaining = rampLength;
}
} // namespace tesk
