#pragma once

#include <algorithm>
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

    An analysis can run at once, inside the pushSamples call that completes its hop, or
    in steps (setDeferredAnalysis): pushSamples then only takes note of the frame, and the
    owner runs the analysis a step at a time (runAnalysisStep), spreading its cost over
    the blocks that follow. The steps compute exactly what the analysis at once does; the
    ring keeps room for a frame and as many samples again, so the frame is still intact
    while its steps run. A hop that completes while the previous analysis is unfinished
    finishes that one first.

    Threads: pushSamples and the analysis steps on the audio thread; setFFTSize,
    setNumChannels, setRates and reset on the preparing thread (reset also on the audio
    thread between blocks) while no samples are pushed; readSpectrum on any other thread.
    The audio thread never waits for a reader: when the lock is busy it skips that
    publication, and the reader keeps showing the previous one.

    Construction and setFFTSize allocate; pushSamples, the steps and reset do not, and
    reset costs the same at any size (it clears lazily). Buffers are reserved for
    transforms of up to 32768 points; the smoothing tables grow with the largest
    transform size set so far.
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
        to 1e-16 (-200 dB on display); an unfinished analysis is dropped. The clearing is
        lazy: the next analysis reads the cleared ring as zeros and starts its hold from
        1e-16, and a reader finds the published spectrum cleared unless a newer one came. */
    void reset() noexcept;

    /** Takes n samples whose first one lies at timeBase seconds of audio time. Audio thread. */
    void pushSamples (const float* samples, int n, double timeBase) noexcept;

    /** With deferred analysis on, the analysis of a completed hop waits for
        runAnalysisStep; off (after construction), it runs inside pushSamples. Turning it
        off finishes a pending analysis. */
    void setDeferredAnalysis (bool deferred) noexcept;

    /** True while an analysis waits for steps. */
    bool isAnalysisPending() const noexcept { return stage != Stage::idle; }

    /** Runs the next step of the pending analysis and returns its cost in work units
        (0 when none is pending): windowing or peak hold of a part of the frame, the
        transform or (above 8192 points) a part of it, a part of a smoothing pass, or
        the publication. Audio thread. */
    int runAnalysisStep() noexcept;

    /** Runs every remaining step of the pending analysis. */
    void finishAnalysis() noexcept;

    /** Cost of one whole analysis in the work units of runAnalysisStep, at the current
        size and smoothing width: what an owner spreads over a hop. */
    int getAnalysisCost() const noexcept;
    /** Cost of the most expensive single step of an analysis, in the same units. */
    int getLargestStepCost() const noexcept;

    /** Samples still to be pushed before the current hop completes (at least 1). */
    int samplesUntilAnalysis() const noexcept { return std::max (hop - hopPosition, 1); }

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
        int capacity = 0;        // a power of two, at least twice the frame size
        int mask = 0;
        int filled = 0;          // samples written since the last reset, at most capacity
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
    // The steps of one analysis, in order. Windowing and peak hold go a part of the
    // frame per step, the smoothing a part of a pass per step.
    enum class Stage { idle, window, transform, hold, smooth, publish };
    static constexpr int stepLength = 4096;  // samples or bins per windowing or hold step
    // Larger transforms run in parts (RealFFT::forwardInterleavedStep); up to this size a
    // transform in one call is faster and short enough to be one step.
    static constexpr int largestTransformInOneStep = 8192;
    bool transformInSteps() const noexcept;
    int transformSteps() const noexcept;
    double transformStepCost (int step) const noexcept;

    /** Notes the newest frame for analysis (finishing an unfinished one first). */
    void beginAnalysis (double frameEndTime) noexcept;
    void windowStep() noexcept;
    void holdStep() noexcept;
    void smoothStep() noexcept;
    void publishStep() noexcept;
    int stepCost (Stage s) const noexcept;
    /** Chooses the smoothing form for the current width and bin count, rebuilding the
        geometry when either changed. */
    void prepareSmoothing() noexcept;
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
    // The smoothing runs in steps: the scan form and the prefix-table form a pass in parts
    // (the scan's own, or tablePart bins here), the scatter form a pass per step.
    static constexpr int tablePart = 4096;
    int smoothingSteps() const noexcept;
    int tablePartsPerPass() const noexcept;
    void smoothWithTables (int step) noexcept;
    void smoothByScatter (int pass) noexcept;
    double tableSum = 0.0, tableValue = 0.0; // the prefix pass's running sum and last value, carried between parts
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

    /** Raised by reset(): the next reader (under the lock) clears the published spectrum,
        unless a newer publication came first. Atomic: set on the audio or preparing
        thread, consumed by the reader. */
    std::atomic<bool> clearPublishedPending { false };

    // The analysis under way (audio thread).
    bool deferredAnalysis = false;
    Stage stage = Stage::idle;
    int stagePosition = 0;          // samples windowed, bins held, or smoothing passes done
    int pendingFrameStart = 0;      // ring position of the frame's first sample
    int pendingZeros = 0;           // leading frame samples that were not pushed since the reset
    int samplesSinceFrame = 0;      // samples pushed since the frame was taken
    double pendingFrameEndTime = 0.0;
    float pendingLargest = 0.0f;    // largest held value so far
    bool pendingSmoothing = false;  // this analysis publishes the smoothed spectrum
    enum class SmoothingForm { scan, tables, scatter } smoothingForm = SmoothingForm::tables;
    bool heldNeedsClearing = false; // reset() asked for held to restart from 1e-16

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyzer)
};
} // namespace tesk
