#pragma once

#include <memory>

#include <juce_core/juce_core.h>

#include "dsp/AlignedBuffer.h"
#include "dsp/RealFFT.h"

namespace tesk
{
/** Result of one pitch detection. */
struct PitchResult
{
    float frequency = 1.0f; // cycles per sample: the fundamental divided by the sample rate
    float clarity = 0.0f;   // 0..1, higher means a more periodic frame
};

/** Estimates the period of a frame of n samples.

    The autocorrelation of the frame (without wrap-around) comes from an FFT of 2n
    points; from it and the running frame energies a cumulative-mean-normalised
    difference function is formed, its first deep minimum gives the lag, and a parabola
    through the difference around that lag refines it. The lag range is 1 .. n/2 - 2,
    so a frame must hold at least two periods.

    setSize() allocates (it builds a transform): call it while preparing. detect() runs
    on the audio thread and allocates nothing.
*/
class PitchDetector
{
public:
    /** The one detection method this detector implements: cumulative-mean-normalised
        difference with a parabolic refinement. */
    static constexpr int normalisedDifference = 3;

    PitchDetector();
    ~PitchDetector();

    /** Sets the frame length n (> 0). Does nothing when n is the current size. Allocates. */
    void setSize (int n);

    int getSize() const noexcept { return size; }

    /** Reads exactly getSize() samples and estimates their fundamental. Only method 3
        (normalisedDifference) exists; any other method gives "no pitch" (frequency 1,
        clarity 0), the same answer as a silent frame. Audio thread, no allocation. */
    PitchResult detect (const float* samples, int method) noexcept;

    std::unique_ptr<RealFFT> transform; // 2n points; its work pair holds the n + 1 spectrum bins
    AlignedBuffer work;                 // 2n floats: the zero-padded frame, then the autocorrelation and difference
    AlignedBuffer leadingEnergy;        // n/2 floats: energy of samples 0 .. n-1-t, then the normalised difference
    AlignedBuffer trailingEnergy;       // n/2 floats: energy of samples t .. n-1
    int size = 0;                       // n, the frame length

private:
    JUCE_DECLARE_NON_COPYABLE (PitchDetector)
};
} // namespace tesk
