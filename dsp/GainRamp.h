#pragma once

#include "dsp/ChannelView.h"

namespace tesk
{
/** A scalar (gain, level or exponent) that moves linearly to a new target instead of
    jumping.

    Plain record of five floats, in this order. The value at sample i of a block
    (i from 0) is target - step * max (remaining - i, 0): current at i = 0, target from
    i = remaining on. Because the step is fixed when the target is set, the target is
    reached exactly after `length` applied samples however the blocks are cut. A ramp
    that is not applied in a block does not advance in it.

    Audio thread (and preparation); not locked.
*/
struct GainRamp
{
    float current = 1.0f;   ///< value at the end of the last block in which the ramp advanced
    float target = 1.0f;    ///< value the ramp moves to
    float step = 0.0f;      ///< change per sample, fixed when the target was set
    float remaining = 0.0f; ///< samples still to go; 0 or less means idle
    float length = 256.0f;  ///< ramp length in samples

    /** Starts a fresh ramp from current when value differs from the target; otherwise
        nothing changes. A value that is not finite is ignored, so a NaN or infinity
        never reaches the ramp (it would otherwise stay until the next reset). */
    void setTarget (float value) noexcept;

    /** Jumps to the target: current = target, remaining = 0. */
    void reset() noexcept
    {
        current = target;
        remaining = 0.0f;
    }

    /** True while the ramp still moves. */
    bool isRunning() const noexcept { return remaining > 0.0f; }

    /** The ramp's value at sample i of the next applied block. */
    float valueAt (int i) const noexcept
    {
        const float left = remaining - (float) i;
        return target - step * (left > 0.0f ? left : 0.0f);
    }

    /** Advances the ramp by numSamples applied samples (what apply() does after its pass;
        for code that evaluates the ramp inline with valueAt()). */
    void advance (int numSamples) noexcept
    {
        if (remaining > 0.0f)
        {
            const float left = remaining - (float) numSamples;
            remaining = left > 0.0f ? left : 0.0f;
            current = target - remaining * step;
        }
    }

    /** Scales every channel of the view in place by the ramp's per-sample value and
        advances the ramp by the view's sample count. An idle ramp at exactly 1 costs
        nothing. */
    void apply (ChannelView view) noexcept;
};

/** The stereo position of a pair of channels, ramped like GainRamp, plus the mixing
    matrix of the target position.

    Balance law of a position p, with a = min (|p|, 1):
    p >= 0: m00 = sqrt (1 - a), m01 = 0, m10 = sqrt (a / 2), m11 = sqrt (1 - a / 2);
    p < 0 mirrors it. New left = m00 L + m01 R, new right = m10 L + m11 R. Position 0 is
    the identity.

    Audio thread (and preparation); not locked.
*/
struct PanRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    float remaining = 0.0f;
    float length = 256.0f;

    float m00 = 1.0f; ///< left from left, for the target position
    float m01 = 0.0f; ///< left from right
    float m10 = 0.0f; ///< right from left
    float m11 = 1.0f; ///< right from right

    /** As GainRamp::setTarget; when the target changes the matrix is recomputed for it
        at once. A position that is not finite is ignored. */
    void setTarget (float position) noexcept;

    /** current = target, remaining = 0 and the matrix computed for the target. */
    void reset() noexcept;

    bool isRunning() const noexcept { return remaining > 0.0f; }

    /** The ramp's position at sample i of the next applied block. */
    float valueAt (int i) const noexcept
    {
        const float left = remaining - (float) i;
        return target - step * (left > 0.0f ? left : 0.0f);
    }

    void advance (int numSamples) noexcept
    {
        if (remaining > 0.0f)
        {
            const float left = remaining - (float) numSamples;
            remaining = left > 0.0f ? left : 0.0f;
            current = target - remaining * step;
        }
    }

    /** Mixes channels 0 and 1 of the view in place (per sample while ramping, with the
        stored matrix when idle) and advances the ramp. A view with fewer than two
        channels is left untouched; the ramp still advances. */
    void apply (ChannelView view) noexcept;

    /** The balance law of position p as {m00, m01, m10, m11}. */
    static void balance (float p, float& m00, float& m01, float& m10, float& m11) noexcept;
};
} // namespace tesk
