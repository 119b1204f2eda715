#pragma once

#include <cstdint>
#include <memory>

namespace tesk
{
/** Raises a signal to four times its sample rate and brings it back, so that the
    harmonic generators can work without aliasing.

    Two cascaded polyphase IIR half-band stages (1 to 2 and 2 to 4 on the way up,
    4 to 2 and 2 to 1 on the way down). Each stage is two parallel chains (lanes) of
    first-order all-pass sections y = c x + s, s = x - c y with fixed coefficients,
    run in double precision, the two lanes as one pair of doubles:

    - the 2x stage (5 sections per lane) is flat within 0.0001 dB up to 0.24 of its
      higher rate and attenuates by more than 110 dB from 0.28 on;
    - the 4x stage (2 sections per lane) is flat up to 0.1 of the four-times rate (the
      base rate's Nyquist frequency lies at 0.125) and attenuates by about 129 dB at 0.4.

    The up and down directions keep separate states, so one record serves one signal
    path up and one path down; every call continues from the states the previous call
    left, so a signal may be cut into calls of any size.

    A plain record, 64-byte aligned: create it with create() and free it with destroy()
    (or hold it in an Owner). Used only by the thread that runs the engine; nothing
    here allocates after create().
*/
struct Oversampler4x
{
    /** Coefficients or states of one section of both lanes. */
    struct alignas (16) LanePair
    {
        double lane[2];
    };

    LanePair upCoefficients2x[5];
    LanePair upStates2x[5];
    LanePair upCoefficients4x[2];
    LanePair upStates4x[2];
    LanePair downCoefficients2x[5];
    LanePair downStates2x[5];
    LanePair downCoefficients4x[2];
    LanePair downStates4x[2];

    /** Allocates a zeroed, 64-byte aligned oversampler (the allocator's address kept in
        the 8 bytes before it) and sets its coefficients. Returns nullptr when the
        allocation fails. */
    static Oversampler4x* create();

    /** Frees an oversampler made by create(); does nothing for nullptr. */
    static void destroy (Oversampler4x* oversampler) noexcept;

    struct Deleter
    {
        void operator() (Oversampler4x* o) const noexcept { destroy (o); }
    };
    using Owner = std::unique_ptr<Oversampler4x, Deleter>;

    /** Sets the coefficients and clears all states. */
    void initialise() noexcept;

    /** Clears the states of both directions. */
    void reset() noexcept;

    /** Writes 4 * count samples at four times the rate to output. output must not
        overlap input. Nothing happens for count < 1. */
    void upsample (const float* input, float* output, std::int32_t count) noexcept;

    /** Reads 4 * count samples at four times the rate and writes count samples.
        May run in place (output == input). Nothing happens for count < 1. */
    void downsample (const float* input, float* output, std::int32_t count) noexcept;

    /** One oversampler's share of upsampleTogether(): the arguments of its upsample(). */
    struct Upsampling
    {
        Oversampler4x* oversampler;
        const float* input;
        float* output;
    };

    /** Runs upsample() for several oversamplers over count input samples each, their
        chains side by side in the vector path in use (see VectorPath): every oversampler
        gets exactly the output and the states its own upsample() would give. Unlike
        upsample(), an input may lie within its own output as long as it starts at or
        after output + 3 * count (the output then overwrites only input already read). No
        two entries may name the same oversampler or overlap otherwise. */
    static void upsampleTogether (const Upsampling* jobs, int numJobs, std::int32_t count) noexcept;

    /** One oversampler's share of downsampleTogether(): the arguments of its downsample(). */
    struct Downsampling
    {
        Oversampler4x* oversampler;
        const float* input;
        float* output;
    };

    /** Runs downsample() for several oversamplers over count output samples each, their
        chains side by side in the vector path in use (see VectorPath): every oversampler
        gets exactly the output and the states its own downsample() would give. Each
        output may be its own input, as with downsample(); no two entries may name the
        same oversampler or overlap otherwise. */
    static void downsampleTogether (const Downsampling* jobs, int numJobs, std::int32_t count) noexcept;
};
} // namespace tesk
