#pragma once

#include <atomic>
#include <memory>

#include <juce_core/juce_core.h>

#include "dsp/AlignedBuffer.h"
#include "dsp/ChannelView.h"
#include "dsp/PitchDetector.h"
#include "dsp/RealFFT.h"

namespace tesk
{
/** The processor's pitch tracker and the filter of a band in track mode.

    Every hop of N/4 samples the tracker takes the newest N samples of the band,
    detects their fundamental (channels summed), and runs each channel through a
    short-time Fourier low-pass: Hann window, FFT, an eighth-order Butterworth
    magnitude whose cut-off lies `cutoffRatio` above the fundamental, inverse FFT,
    Hann window again and overlap-add at 75 % overlap. The band leaves the filter
    delayed by exactly N samples (`analysisSize`), which is the tracker's latency.

    N is 2048 up to 50 kHz and doubles with every doubling of the rate above.

    prepare() allocates and runs on the preparing thread while no block is processed;
    a repeated prepare with unchanged rate and block size allocates nothing. process()
    runs on the audio thread and allocates nothing. The output does not depend on how
    the signal is split into calls.
*/
class PitchTracker
{
public:
    /** One ring buffer of a channel: capacity is a power of two, mask = capacity - 1. */
    struct Ring
    {
        AlignedBuffer data;
        int writePosition = 0;
        int capacity = 0;
        int mask = 0;
    };

    PitchTracker();
    ~PitchTracker();

    /** Chooses N from the rate and builds the transforms when the rate or block size
        changed (that also forgets the tracked fundamental); always clears the rings and
        restarts the hop count. numChannels is limited to 1 or 2. Preparing thread. */
    void prepare (int blockSize, int numChannels, float sampleRate);

    /** Clears the rings and restarts the hop count, as prepare does, without touching the
        window, the transforms or the tracked fundamental. Allocates nothing. Audio thread. */
    void reset() noexcept;

    /** Filters the band in place: the result is the tracking low-pass of the band,
        delayed by analysisSize samples. Up to 2 channels; channels of the view beyond
        the prepared count are left alone, missing ones are fed silence. Does nothing
        before the first prepare. Audio thread. */
    void process (ChannelView band) noexcept;

    /** The latency of process() in samples. */
    int getLatencySamples() const noexcept { return analysisSize; }

    PitchDetector detector;
    int analysisSize = 4096;     // N: frame length, FFT size and latency in samples
    int numChannels = 1;         // 1 or 2
    int hop = 1024;              // N / 4
    int overlap = 4;
    int hopCounter = 0;          // samples since the last analysis frame
    AlignedBuffer window;        // periodic Hann of N samples
    MultiChannelBuffer frames;   // the current frame of each channel
    Ring inputRings[2];
    Ring outputRings[2];
    AlignedBuffer monoFrame;     // sum of the two channel frames (two channels only)
    std::unique_ptr<RealFFT> transform; // N points; its work pair holds the frame's spectrum
    AlignedBuffer filterMagnitudes;     // N/2 + 1 gains of the current frame, 1/N folded in
    /** The rate of the last prepare, Hz. Atomic: written by prepare, read by the message
        thread's timer tick (with f0) while a host may prepare on another thread; prepare
        clears f0 before it publishes a new rate. */
    std::atomic<float> sampleRate { 48000.0f };
    int blockSize = 0;
    int chosenSize = 1024;
    float cutoffOctaves = 0.25f;       // cut-off distance above the fundamental, octaves
    float cutoffRatio = 1.1892071f;    // 2^cutoffOctaves
    float clarityThreshold = 0.85f;    // least clarity at which a detection is accepted

    /** Last accepted fundamental in cycles per sample, floored at 50 Hz from the first hop on.
        Atomic: written on the audio thread, read by the message thread's timer tick. */
    std::atomic<float> f0 { 0.0f };

private:
    void processChunk (const ChannelView& band, int start, int n) noexcept;
    void analyseAndFilter() noexcept;

    JUCE_DECLARE_NON_COPYABLE (PitchTracker)
};
} // namespace tesk
