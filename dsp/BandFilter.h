#pragma once

#include "dsp/BiquadCascade.h"

namespace tesk
{
/** Two roots of a second-order factor: the real roots first and second, or (complex)
    the conjugate pair first +- j second with second >= 0. In the analog domain an
    infinite root stands for an absent one (it contributes a factor of 1). */
struct RootPair
{
    double first = 0.0;
    double second = 0.0;
    bool complex = false;
};

/** A second-order section as roots and gain: gain * zero factor / pole factor.

    Analog roots are measured in cycles per sample (s / (2 pi sampleRate)), so an analog
    frequency x and a digital frequency x (0 .. 0.5 cycles per sample) are the same
    number under z = exp (2 pi s). The identity section has four zero roots (real
    pairs) and gain 1.
*/
struct PoleZeroSection
{
    RootPair poles;
    RootPair zeros;
    double gain = 1.0;

    /** Matched-Z mapping of an analog section: roots r become exp (2 pi r), the gain is
        matched at DC (or at 0.0001 for a zero at DC), and `correction` becomes a
        second-order section that restores the analog magnitude at 0.25, 1/3, 0.42 and
        0.5 (the identity when the mapping is already within 0.01 dB at Nyquist). */
    static void toDigital (const PoleZeroSection& analog, PoleZeroSection& digital,
                           PoleZeroSection& correction) noexcept;

    /** Bilinear mapping of a first-order analog section (second pole and zero infinite):
        root r becomes (1 + r) / (1 - r). The gain is left for the caller to set. */
    static void bilinear (const PoleZeroSection& analog, PoleZeroSection& digital) noexcept;

    /** Digital squared magnitude, gain included, at x cycles per sample. */
    double gainAt (double x) const noexcept;

    /** Analog squared magnitude, gain included, at x cycles per sample. */
    double analogGainAt (double x) const noexcept;

    /** Analog over digital squared magnitude at x, gains included. Where the digital zero
        term or the analog pole term vanishes, x is lowered in steps of 0.0001 until
        neither does. */
    static double powerRatioAt (const PoleZeroSection& analog, const PoleZeroSection& digital, double x) noexcept;

    /** The same ratio with both gains left out and without the zero guard. */
    static double shapeRatioAt (const PoleZeroSection& digital, const PoleZeroSection& analog, double x) noexcept;

    /** The section's biquad coefficients: (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). */
    BiquadCascade::Coefficients toCoefficients() const noexcept;
};

/** One band of the band split (or the DC blocker): type, frequency, bandwidth and gain
    designed into the second-order sections of a ramped cascade, plus the time-reversed
    impulse response of that cascade for the phase-matching convolvers.

    design() works in double on analog prototypes, maps them to the z-plane and writes
    target coefficients and steps, so every redesign glides over the cascade's ramp. It
    allocates nothing and runs on the audio thread (per-block parameter update) or in
    prepare; never at the same time as the cascade's process().

    Plain record; the engine sets the fields and calls design() after a change.
*/
struct BandFilter
{
    enum Type : int
    {
        LowPass = 0,  ///< second-order Butterworth, two copies unless phaseMatched
        HighPass = 1, ///< first-order, two copies unless phaseMatched
        BandPass = 2, ///< fourth-order Butterworth band-pass, two copies unless phaseMatched
        FlatGain = 3  ///< one section with the gain alone
    };

    int type = BandPass;
    bool enabled = false;            ///< kept by the parameter update; not read here
    float frequency = 1000.0f;       ///< Hz: band-pass centre, low- or high-pass corner
    float bandwidth = 1.0f;          ///< octaves (band-pass only)
    float gainDb = 0.0f;
    float sampleRate = 48000.0f;     ///< Hz
    float inverseSampleRate = 1.0f / 48000.0f; ///< kept by prepare; not read here
    bool phaseMatched = false;       ///< half the dB gain, one copy of the sections, capture requested
    int numChannels = 2;             ///< channels whose cascade state is cleared on reset

    BiquadCascade cascade;           ///< the cascade the band signal runs through

    bool captureRequested = false;   ///< a new impulse response is wanted
    BiquadCascade captureCascade;    ///< private copy that renders the impulse response
    int captureState = 0;            ///< 0 idle, 1 capturing, 2 done
    int capturePosition = 0;         ///< samples of the response rendered so far

    /** Highest normalised frequency (cycles per sample) a design is centred on. Above it
        the band-pass would be normalised outside its clamped band (a huge gain, or a
        division by zero at f = sampleRate) and the high-pass prewarp would blow up. */
    static constexpr double maxDesignFrequency = 0.49;

    /** Designs the sections of `type` into the cascade's targets and starts its ramp;
        sets captureRequested when phaseMatched is set. Inputs that are not finite, and
        designs that would not give finite, stable sections, leave the cascade as it
        was. A type outside 0..3 designs nothing. */
    void design() noexcept;

    /** Renders the cascade's impulse response, time-reversed and with its last
        fadeLength samples shaped by fadeWindow, into output[0 .. length).

        Starts a capture when one was requested and none runs, or when restart is set:
        the coefficients are copied once (none when identity is set, giving the impulse
        itself). Each call renders at most 2 * chunk samples through `work` (at least
        2 * chunk floats). Returns the capture state after the call: 0 idle, 1 still
        capturing, 2 done (the caller takes `output` and sets captureState to 0). */
    int captureImpulseResponse (const float* impulse, const float* fadeWindow, int fadeLength, bool identity,
                                float* work, float* output, int length, bool restart, int chunk) noexcept;

    /** A local list of at most eight sections, in design order. */
    struct SectionList
    {
        PoleZeroSection sections[BiquadCascade::maxSections];
        int size = 0;

        void add (const PoleZeroSection& s) noexcept
        {
            if (size < BiquadCascade::maxSections)
                sections[size++] = s;
        }
    };

    /** Writes list entry k of n into slot start + n - 1 - k (targets and steps), sets the
        section count to start + n and starts the ramp. Filter memory is left alone. */
    static void addSection (BiquadCascade& cascade, const SectionList& list, int start) noexcept;
};
} // namespace tesk
