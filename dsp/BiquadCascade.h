#pragma once

#include "dsp/ChannelView.h"

namespace tesk
{
/** Up to eight second-order IIR sections run in series, in place over one or two
    channels of float samples, with coefficients that glide linearly to new targets.

    Each section is (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), run as direct
    form I in double precision; the signal between sections is rounded to float. A
    design (BandFilter::design) writes the targets and per-sample steps and starts a
    ramp of rampLength samples from the coefficients reached so far; process() moves
    the coefficients one step per sample. A ramp never snaps: only resetState() copies
    the targets exactly.

    Both channels of a section see the same coefficient sequence and run the same
    arithmetic, so a two-channel run gives channel 0 exactly what a one-channel run
    from the same state would.

    Storage is part of the object (64-byte aligned), so nothing is ever allocated and
    the record copies like any plain value. process() runs on the audio thread; designs and resets come from
    the same thread or from prepare, never concurrently with process().
*/
struct BiquadCascade
{
    static constexpr int maxSections = 8;
    static constexpr int maxChannels = 2;

    /** One coefficient set. a1 and a2 are the denominator coefficients with their own
        sign (they are subtracted in the recurrence). */
    struct Coefficients
    {
        double a1 = 0.0, a2 = 0.0, b0 = 1.0, b1 = 0.0, b2 = 0.0;
    };

    struct Section
    {
        Coefficients current; ///< used for the next sample
        Coefficients step;    ///< per-sample increments of a running ramp
        Coefficients target;  ///< what the designer asked for
    };

    /** Filter memory of one section, one lane per channel. */
    struct SectionState
    {
        double x1[maxChannels] {}, x2[maxChannels] {};
        double y1[maxChannels] {}, y2[maxChannels] {};
    };

    int numSections = 0;      ///< sections in use, 0..8
    int rampRemaining = 0;    ///< samples left in the running coefficient ramp; 0: none
    int rampLength = 32;      ///< samples per ramp; the owner sets 50 ms worth in prepare
    double rampStep = 0.03125; ///< 1 / rampLength

    alignas (64) Section sections[maxSections];
    alignas (64) SectionState state[maxSections];

    /** Sets the ramp length in samples (at least 1) and the matching step. Prepare. */
    void setRampLength (int lengthInSamples) noexcept;

    /** Filters numSamples samples of the first numChannels (1 or 2) channels in place,
        advancing a running coefficient ramp. With no sections the samples pass
        unchanged. Audio thread. */
    void process (float* const* channels, int numSamples, int numChannels) noexcept;

    /** Same, over the channels of a view (at most the first two). */
    void process (ChannelView view) noexcept
    {
        process (view.channels, view.numSamples, view.numChannels);
    }

    /** Clears the memory of the sections in use for channels 0 .. numChannels - 1,
        copies every used section's target into its current set and stops the ramp:
        the cascade then stands exactly on its targets. */
    void resetState (int numChannels) noexcept;

    /** Writes the target of section slot and its step from the current coefficients
        (step = (target - current) * rampStep). Does not start the ramp. */
    void setTarget (int slot, const Coefficients& target) noexcept;

    /** Sets the section count and starts a full-length ramp from the coefficients
        reached so far. */
    void startRamp (int sectionCount) noexcept;
};
} // namespace tesk
