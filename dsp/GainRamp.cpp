#include "dsp/GainRamp.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
// Per-sample values are evaluated into a small stack block once per sample index and
// then applied to every channel, so the channel loops are plain multiplies.
constexpr int valueBlock = 64;

// Samples at the start of a block of n that still lie on the ramp; from there on the
// value is exactly the target.
int rampedSamples (float remaining, int n) noexcept
{
    const float r = std::ceil (remaining);
    return r >= (float) n ? n : (int) r;
}

// The ramp length used for a new ramp: a length below one sample (or not a number)
// would make the step infinite, so it counts as one sample.
float usableLength (float length) noexcept
{
    return length >= 1.0f ? length : 1.0f;
}

template <typename Ramp>
void startRamp (Ramp& ramp, float value) noexcept
{
    const float len = usableLength (ramp.length);
    const float newStep = (value - ramp.current) / len;

    ramp.target = value;

    if (std::isfinite (ramp.current) && std::isfinite (newStep))
    {
        ramp.step = newStep;
        ramp.remaining = len;
    }
    else
    {
        // A step that overflows (or a broken current value) cannot ramp: jump instead of
        // latching a non-finite value.
        ramp.current = value;
        ramp.step = 0.0f;
        ramp.remaining = 0.0f;
    }
}
} // namespace

//==============================================================================
void GainRamp::setTarget (float value) noexcept
{
    if (! std::isfinite (value))
        return;

    if (value == target)
        return;

    startRamp (*this, value);
}

void GainRamp::apply (ChannelView view) noexcept
{
    const int n = view.numSamples;
    const int numChannels = view.numChannels;

    if (n <= 0)
        return;

    if (remaining > 0.0f)
    {
        const int ramped = rampedSamples (remaining, n);
        float values[valueBlock];

        for (int start = 0; start < ramped; start += valueBlock)
        {
            const int count = std::min (valueBlock, ramped - start);
            const float base = remaining - (float) start;

            for (int j = 0; j < count; ++j)
                values[j] = target - step * std::max (base - (float) j, 0.0f);

            for (int c = 0; c < numChannels; ++c)
            {
                float* x = view.channels[c] + start;
                for (int j = 0; j < count; ++j)
                    x[j] *= values[j];
            }
        }

        if (ramped < n && target != 1.0f)
        {
            const float g = target;
            for (int c = 0; c < numChannels; ++c)
            {
                float* x = view.channels[c];
                for (int i = ramped; i < n; ++i)
                    x[i] *= g;
            }
        }

        advance (n);
        return;
    }

    if (current == 1.0f)
        return;

    const float g = current;
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = view.channels[c];
        for (int i = 0; i < n; ++i)
            x[i] *= g;
    }
}

//==============================================================================
void PanRamp::balance (float p, float& out00, float& out01, float& out10, float& out11) noexcept
{
    const float a = std::min (std::fabs (p), 1.0f);
    const float quiet = std::sqrt (1.0f - a);        // the side the position moves away from
    const float cross = std::sqrt (0.5f * a);        // what crosses over to the other side
    const float loud = std::sqrt (1.0f - 0.5f * a);  // the side the position moves towards
    const bool right = p >= 0.0f;

    out00 = right ? quiet : loud;
    out01 = right ? 0.0f : cross;
    out10 = right ? cross : 0.0f;
    out11 = right ? loud : quiet;
}

void PanRamp::setTarget (float position) noexcept
{
    if (! std::isfinite (position))
        return;

    if (position == target)
        return;

    startRamp (*this, position);
    balance (target, m00, m01, m10, m11);
}

void PanRamp::reset() noexcept
{
    current = target;
    remaining = 0.0f;
    balance (target, m00, m01, m10, m11);
}

void PanRamp::apply (ChannelView view) noexcept
{
    const int n = view.numSamples;

    if (n <= 0)
        return;

    if (view.numChannels < 2)
    {
        advance (n);
        return;
    }

    float* left = view.channels[0];
    float* right = view.channels[1];
    int fixedFrom = 0;

    if (remaining > 0.0f)
    {
        const int ramped = rampedSamples (remaining, n);

        for (int i = 0; i < ramped; ++i)
        {
            float a00, a01, a10, a11;
            balance (valueAt (i), a00, a01, a10, a11);

            const float l = left[i];
            const float r = right[i];
            left[i] = a00 * l + a01 * r;
            right[i] = a10 * l + a11 * r;
        }

        fixedFrom = ramped;
        advance (n);
    }

    // From the end of the ramp on the position is exactly the target, whose matrix is
    // the stored one.
    // The two channels are distinct, and the samples go in whole groups of eight and a
    // remainder, so that the compiler vectorises the loop (same operations per sample).
    const float a00 = m00, a01 = m01, a10 = m10, a11 = m11;
    float* __restrict l0 = left + fixedFrom;
    float* __restrict r0 = right + fixedFrom;
    const int count = n - fixedFrom;
    const int whole = count & ~7;
    for (int i = 0; i < whole; ++i)
    {
        const float l = l0[i];
        const float r = r0[i];
        l0[i] = a00 * l + a01 * r;
        r0[i] = a10 * l + a11 * r;
    }
    for (int i = whole; i < count; ++i)
    {
        const float l = l0[i];
        const float r = r0[i];
        l0[i] = a00 * l + a01 * r;
        r0[i] = a10 * l + a11 * r;
    }
}
} // namespace tesk
