#pragma once

#include "dsp/AlignedBuffer.h"
#include "dsp/GainRamp.h"
#include "dsp/HilbertTransformer.h"
#include "dsp/PeakEnvelope.h"
#include "framework/processor/DelayLine.h"

namespace tesk
{
/** Generates the 2nd to 5th harmonics of one band of one channel at four times the
    sample rate.

    The Hilbert transformer turns the (driven) band into its in-phase signal I,
    quadrature Q and envelope A = sqrt (I^2 + Q^2). With x = I / A and y = Q / A the
    cosine and sine of the instantaneous phase, fixed polynomials give harmonic k as
    sin (k psi) when I = A sin (psi); its amplitude is min (G_k A e^(k-1), 1), where
    e = A^d follows the Dynamics exponent d, and it is scaled by the level L_k.

    Every parameter reaches the signal through a GainRamp: `dynamicsRamp` (d),
    `inputGainRamp` (the drive factor F applied before the transformer, 0 while the
    band is off), `harmonicGainRamps` (G_k = 1/F, indices 0..3 for harmonics 2..5) and
    `harmonicLevelRamps` (L_k). The parameter update sets their targets once per block.

    The generator also keeps a PeakEnvelope and a matching delay line configured and
    cleared; the synthesis does not run them.

    Threads: the constructor and prepare() on the thread that prepares the engine;
    prepare(), activationReset() and process() may also run on the audio thread.
    Nothing allocates there unless a block is longer than the prepared size.
*/
class HarmonicGenerator
{
public:
    static constexpr int numHarmonics = 4; ///< harmonics 2, 3, 4 and 5

    bool active = false; ///< the band is on; written by the parameter update

    AlignedBufferPair inPhaseQuadrature;                   ///< first: in-phase, second: quadrature
    AlignedBuffer& inPhase = inPhaseQuadrature.first;      ///< I, then x = I / envelope
    AlignedBuffer& quadrature = inPhaseQuadrature.second;  ///< Q, then y = Q / envelope
    AlignedBuffer envelope { 128 };                        ///< sqrt (I^2 + Q^2)
    AlignedBuffer dynamicsFactor { 128 };                  ///< envelope^d per sample
    AlignedBuffer work { 128 };                            ///< the driven band

    HilbertTransformer::Owner hilbert;

    PeakEnvelope peakEnvelope;
    DelayLine<float> envelopeDelay; ///< length = the peak envelope's delay

    GainRamp dynamicsRamp;                         ///< Dynamics exponent d
    GainRamp inputGainRamp;                        ///< drive factor F, 0 while the band is off
    GainRamp harmonicGainRamps[numHarmonics];      ///< G_k = 1 / F, gain inside the amplitude limit
    GainRamp harmonicLevelRamps[numHarmonics];     ///< L_k, output level of harmonic k

    HarmonicGenerator();
    ~HarmonicGenerator() = default;

    HarmonicGenerator (const HarmonicGenerator&) = delete;
    HarmonicGenerator& operator= (const HarmonicGenerator&) = delete;

    /** Sizes the work buffers to numSamples, sets the ramp lengths (50 ms), the
        transformer's band (20 Hz up to a quarter of sampleRate's Nyquist frequency, i.e.
        the base rate's Nyquist frequency when sampleRate is four times the base rate)
        and the peak envelope's window (40 ms), and clears all state. The engine passes
        four times its block size and sample rate. */
    void prepare (int numSamples, double sampleRate);

    /** Clears the transformer, the peak envelope and its delay and jumps every ramp
        except `dynamicsRamp` to its target; run when the band is switched on. */
    void activationReset() noexcept;

    /** Adds harmonics 2..5 of `count` samples of `input` (the band at four times the
        rate) into accumulators[0..3]. Only the first min (count, accumulatorCount)
        samples of the accumulators are touched; they are never cleared here. */
    void process (const float* input, int count, float* const accumulators[numHarmonics], int accumulatorCount) noexcept;

    /** process() for several generators at once, in three steps: each generator takes
        its input and applies its drive, the transformers of all of them run side by
        side (HilbertTransformer::processTogether), then each adds its harmonics into its
        own accumulators in the order given. Every generator and accumulator ends up
        exactly as with process() called on the generators in that order. No generator
        may appear twice; accumulators may be shared (they are added to in order). */
    struct Job
    {
        HarmonicGenerator* generator;
        const float* input;
        float* const* accumulators; ///< numHarmonics channels of at least accumulatorCount samples
    };
    static void processTogether (const Job* jobs, int numJobs, int count, int accumulatorCount) noexcept;

private:
    /** Sizes the buffers and copies input, driven, into `work`; false when a buffer or
        the transformer is missing (the generator then skips this block). */
    bool takeInput (const float* input, int count) noexcept;

    /** Turns the transformer's output in the buffers into harmonics 2..5 and adds them
        into the accumulators; advances the ramps. */
    void addHarmonics (int count, float* const accumulators[numHarmonics], int accumulatorCount) noexcept;

    void resetRampsExceptDynamics() noexcept;
};
} // namespace tesk
