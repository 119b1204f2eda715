#pragma once

#include <atomic>
#include <memory>
#include <pthread.h>
#include <vector>

#include <juce_core/juce_core.h>

#include "dsp/AlignedBuffer.h"
#include "dsp/RealFFT.h"
#include "dsp/SmoothingScan.h"
#include "dsp/WindowFunction.h"

namespace tesk
{
/** Magnitude spectrum of one signal for display.

    The audio thread pushes samples; every `hop` samples (sampleRate / updatesPerSecond)
    the newest frame is windowed (Nuttall, normalised to mean 1), transformed and folded
    into a peak-hold spectrum that decays by decayDbPerSecond. The held spectrum, or a
    constant-Q smoothing of it when smoothingWidth > 0.01 octave, is published under
    the analyser's lock together with the audio time of the frame. Any thread (in the
    plug-in the message thread) reads the published spectrum as logarithmically spaced
    points in dB, with -200 dB for silence.

    A full-scale sine at a bin centre reads 1.0 (0 dB) in its bin.

    Threads: pushSamples on the audio thread; setFFTSize, setNumChannels, setRates and
    reset on the preparing thread (reset also on the audio thread between blocks) while
    no samples are pushed; readSpectrum on any other thread. The audio thread never
    waits for a reader: when the lock is busy it skips that publication, and the reader
    keeps showing the previous one.

    Construction and setFFTSize allocate; pushSamples and reset do not. Buffers are
    reserved for transforms of up to 32768 points; the smoothing tables grow with the
    largest transform size set so far.
*/
class SpectrumAnalyzer
{
public:
    static constexpr int maxFFTSize = 32768;

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();

    /** Changes the frame and transform size (a power of two up to maxFFTSize); does
        nothing when the transform already has this size. Allocates a new transform and
        takes the lock (it may wait for a reader): preparing thread only. */
    void setFFTSize (int size);

    /** Lets the analyser smooth with tables shared with other analysers of the same
        transform size and smoothing width that run on the same thread (it does not own
        them; they must outlive it), or with its own for nullptr. Where the processor has
        AVX-512, this keeps one set of tables in the cache instead of one per analyser.
        Preparing thread; allocates. */
    void shareSmoothing (SmoothingScan* shared);

    /** Stores the frame size, re-sizes the ring and frame buffer for it and clears the ring. */
    void setNumChannels (int frameSize);

    /** Applies a new sample rate (Hz) and update rate (analyses per second) when either
        differs from the stored one: hop = int (sampleRate * (1.0 / updatesPerSecond)),
        re-sized frame and ring, hop count restarted, reset. */
    void setRates (double newSampleRate, double newUpdatesPerSecond);

    /** Restarts the hop count, clears the ring and sets the held and published spectra
        to 1e-16 (-200 dB on display). */
    void reset() noexcept;

    /** Takes n samples whose first one lies at timeBase seconds of audio time. Audio thread. */
    void pushSamples (const float* samples, int n, double timeBase) noexcept;

    /** Writes count display values in dB at frequencies fMin * (fMax / fMin)^(i / (count - 1))
        and the audio time just after the frame they come from. Takes the lock. */
    void readSpectrum (float* out, int count, double* outTime, double fMin, double fMax);

    /** Resamples numBins magnitudes (bin k at k * sampleRate / (2 * numBins) Hz) to
        count logarithmically spaced points in dB: a cubic B-spline over the dB values of
        the bins where the points lie closer than three bins, bin means above. */
    static void binsToDisplay (const float* bins, int numBins, float* out, int count,
                               double sampleRate, double fMin, double fMax) noexcept;

    /** One scatter step of the smoothing: spreads each bin's value uniformly over
        [i * lowFactor, i * highFactor] (in bins) as differences into diff[0..numBins];
        a running sum over diff then gives each bin's total. */
    static void distributeBins (float* diff, int numBins, float lowFactor, float highFactor,
                                const float* values) noexcept;

    int frameSize = 4096;        // analysed frame length, equal to the transform size
    int numChannels = 1;         // one (mono) channel is pushed and analysed
    int hop = 1024;              // samples between two analyses
    int hopPosition = 0;         // samples received since the last analysis
    int consumed = 0;            // samples of the current push taken so far
    AlignedBuffer frame;         // the frame being analysed
    struct Ring
    {
        AlignedBuffer data;
        int writePosition = 0;
        int capacity = 0;
        int mask = 0;
    } ring;
    double updatesPerSecond = 20.0;

    /** Set when a publication's held maximum was at least 1e-8; cleared by the reader.
        Atomic: raised on the audio thread, cleared on the message thread. */
    std::atomic<bool> newData { false };

    double spectrumTime = 0.0;   // s, audio time just after the last analysed frame; guarded by the lock
    float smoothingWidth = 0.0f; // octaves; 0.01 or less is off
    AlignedBuffer spectrum;      // the transform result, bins = N/2 + 1, interleaved: re, im of each bin
    AlignedBuffer held;          // peak-hold magnitudes
    AlignedBuffer smoothed;
    AlignedBuffer published;     // what readers see; written only under the lock
    std::unique_ptr<RealFFT> transform;

    // Smoothing geometry and its tables, recomputed when the bin count or width changes.
    int smoothingBins = 0;
    float smoothingWidthUsed = 0.0f;
    float lowFactor = 1.0f;
    float highFactor = 1.0f;
    AlignedBuffer difference;    // bins + 1; used by the scatter form of the smoothing
    AlignedBuffer normalisation; // bins

    std::unique_ptr<WindowFunction> window; // Nuttall, normalised to mean 1
    double sampleRate = 44100.0;
    float decayDbPerSecond = 20.0f;

private:
    void analyse (double frameEndTime) noexcept;
    void smooth() noexcept;
    void fillPublished() noexcept;

    // --- Smoothing as prefix sums -------------------------------------------------------
    // One smoothing pass gives bin k the sum, over the input bins i whose band reaches it,
    // of the part of v[i] that lands in k. With F the running sum of the band densities
    // (F[q] = sum over i < q of v[i] / width[i]), the whole bins between the band edges
    // come out as a difference of two entries of F, and the partial bins at the band edges
    // as a few extra terms. The tables below hold, for every output bin, where in the
    // prefix table it reads and with which edge weights; they depend only on the bin count
    // and width, are rebuilt when those change, and turn a pass into one sequential loop
    // plus two gathers per bin, all in double precision. Geometries the tables cannot
    // describe (edge runs longer than two bins, bands that do not grow with the bin index)
    // fall back to the scatter form (distributeBins).
    void reserveSmoothingTables (int bins);
    bool buildSmoothingTables (int bins) noexcept;
    void smoothWithTables() noexcept;
    void smoothByScatter() noexcept;
    template <typename ValueAt>
    void finishPass (double* table, ValueAt valueAt, int weights) noexcept;

    struct EdgeFixup
    {
        int target;        // entry of the prefix table that gets the second edge term
        int source;        // bin whose value the term takes
        double weight[2];  // for the held input, and for a previous pass's unnormalised output
    };

    bool smoothingByTables = false;          // the tables below describe the current geometry
    std::vector<int> upperEntry;             // per output bin: prefix-table entry at the band's upper side
    std::vector<int> lowerEntry;             // per output bin: prefix-table entry at the band's lower side
    std::vector<double> densityWeight[2];    // per input bin: 1 / band width ([1]: times the normalisation)
    std::vector<double> edgeWeight[2];       // per prefix position q: {weight of v[q], weight of v[q - 1]}
    std::vector<EdgeFixup> edgeFixups;       // the rare second edge terms, applied after a pass
    int numEdgeFixups = 0;
    std::vector<int> plainPosition;          // positions whose plain running sum an output bin reads
    int numPlainSlots = 0;                   // (where the band edge next to it holds no bin)
    std::vector<double> prefixTable[2];      // ping-pong: pairs {upper, lower} per position, then the plain sums
    std::vector<int> bandLow, bandHigh;      // geometry scratch: first and last bin of each input band
    std::vector<float> bandFront, bandBack;  // geometry scratch: partial-bin fractions at the band ends

    // The same smoothing in the form for AVX-512, built (and reserved) only where the
    // processor has it, and used while the engine's vector path is AVX-512: the
    // analyser's own, or one shared with other analysers (shareSmoothing).
    SmoothingScan ownSmoothingScan;
    SmoothingScan* smoothingScan = &ownSmoothingScan;

    // Recursive mutex with priority inheritance: a reader holding it is boosted while the
    // audio thread would want it (the audio thread itself only ever try-locks).
    pthread_mutex_t lock;

    // The rate the published spectrum was measured at; guarded by the lock, so a reader
    // never races with a preparing thread that changes sampleRate.
    double publishedSampleRate = 44100.0;

    /** Raised when reset() found the lock busy: the next reader (under the lock) clears the
        published spectrum, unless a newer publication came first. Atomic: set on the
        audio or preparing thread, consumed by the reader. */
    std::atomic<bool> clearPublishedPending { false };

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyzer)
};
} // namespace tesk
