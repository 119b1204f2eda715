#pragma once

#include <memory>
#include <vector>

#include "dsp/AlignedBuffer.h"
#include "dsp/RealFFT.h"

namespace tesk
{
/** Zero-latency convolution of one channel with an impulse response, by uniformly
    partitioned FFT convolution, that crossfades to a newly loaded response.

    The partition size B is the smallest power of two not below the block size given to
    prepare, and at least minimumPartitionSize; the transforms are 2B long and the
    response is cut into P = ceil(length / B) partitions. Every output sample leaves in
    the same call as its input sample, whatever the size of the call. A call that ends a
    partition, or is long enough, transforms the current (zero-padded) input partition,
    multiplies it by the first response partition, adds the precomputed contribution of
    the older partitions (the tail, summed once per partition) and transforms back.

    A short call inside a partition does not pay for two transforms: its samples are the
    time-domain convolution of the partition's input so far with the first B taps (at
    most B multiply-adds per sample), plus the older partitions' contribution, which is
    transformed back once per partition and kept. So the cost of a call grows with its
    length, from a small constant for a single sample to two transforms for a whole
    partition; the output is the same within rounding. Input spectra of partitions
    before the last reset are never read, so reset clears only O(B) samples.

    Two engines share the input spectra: A, the current response, and B, the next one.
    loadImpulseResponse() puts a response into B and starts a crossfade: the output stays
    on A until the current partition ends (B has no valid overlap before that), then moves
    linearly from A to B over fadeLength samples (20 ms at the rate given to reset()); at
    the first partition end after that the engines swap roles.

    Threads: prepare, reset, setFadeTime, loadImpulseResponse and copyImpulseFrom run on
    the preparing thread while no block is processed, or on the audio thread between
    blocks; process runs on the audio thread. One thread at a time; no locks. Only
    prepare (and construction) allocates, and prepare only when the geometry changes;
    everything else is real-time safe.
*/
class FastConvFade
{
public:
    /** A run of samples: the impulse response or the input of one call. */
    struct Signal
    {
        const float* data = nullptr;
        int length = 0;
    };

    /** cache: shared transforms, or null to own the transform. precomputeTail: true for the
        zero-latency mode; false works a partition behind (B samples of latency) and sums all
        partitions once per partition instead of per call. */
    explicit FastConvFade (FFTCache* cache = nullptr, bool precomputeTail = true);
    virtual ~FastConvFade();

    FastConvFade (const FastConvFade&) = delete;
    FastConvFade& operator= (const FastConvFade&) = delete;

    /** Smallest partition. The sum over the older partitions runs once per partition;
        with partitions of a few samples it would run nearly every sample (a whole
        response's worth of multiply-adds each time). Short calls are cheap at any B. */
    static constexpr int minimumPartitionSize = 64;

    /** One transform of n points takes about as long as transformCostFactor x n log2 (n)
        time-domain multiply-adds (measured with FFTW and vec::dotProduct, B = 64 to 1024).
        A short call runs in the time domain while that costs less than its two transforms. */
    static constexpr int transformCostFactor = 2;

    /** Sets the geometry for calls of up to blockSize samples and the response length, and
        makes impulse the current response without a crossfade. Returns false (and leaves
        the convolver silent) for a block size of 0; a response length of 0 leaves it silent
        too. Allocates when the geometry differs from the previous one. */
    bool prepare (int blockSize, Signal impulse, int startOffset);

    /** Clears all signal history, recomputes the crossfade length for this rate and ends a
        running crossfade at once in favour of the response loaded last. */
    void reset (double sampleRate);

    /** Starts a crossfade to this response. It should have the prepared length: samples
        beyond P * B are ignored and missing ones count as zeros. Does nothing before prepare. */
    void loadImpulseResponse (Signal impulse);

    /** Takes over the responses and the crossfade position of another convolver with the
        same geometry (the other channel of the same band). Ignored when the geometries differ. */
    void copyImpulseFrom (const FastConvFade& other);

    /** Convolves input.length samples into out (out may be input.data). outLength is used
        only when the convolver is not prepared, to clear out. */
    void process (Signal input, float* out, int outLength);

    /** Sets the crossfade time and recomputes its length from the stored sample rate. */
    void setFadeTime (float milliseconds);

    /** The response length given to prepare (the phase-matching latency derives from it). */
    int getLatency() const noexcept { return impulseLength; }
    bool isFading() const noexcept { return fading; }
    int getPartitionSize() const noexcept { return partitionSize; }
    int getFFTSize() const noexcept { return fftSize; }
    int getNumPartitions() const noexcept { return numPartitions; }
    int getFadeLength() const noexcept { return fadeLength; }
    float getFadeTime() const noexcept { return fadeTimeMs; }

    /** One response in transformed partitions, with its own accumulators and output history. */
    struct Engine
    {
        FastConvFade* owner = nullptr;
        bool precomputeTail = true;
        bool empty = true;          // the response counts as silent: outputs zeros, runs no transform
        bool overlapValid = true;   // overlap was produced by this engine's current response
        std::vector<AlignedBufferPair> partitions; // P spectra of numBins bins
        AlignedBufferPair tail;     // contribution of partitions 1..P-1 to the current partition
        AlignedBufferPair blockSpectrum;
        AlignedBuffer time;         // 2B samples, inverse transform of blockSpectrum, unscaled
        AlignedBuffer overlap;      // B samples, second half of the previous partition's time
        AlignedBuffer head;         // B samples, the first B taps reversed: head[B - 1 - k] = h[k]
        int headLength = 0;         // taps in head: min (response length, B), 0 when empty
        AlignedBuffer base;         // B samples, scaled: tail and overlap in the time domain
        bool baseValid = false;     // base belongs to the current partition, tail and overlap

        Engine() = default;
        Engine (Engine&&) noexcept = default;
        Engine& operator= (Engine&&) noexcept = default;

        void init (FastConvFade& convolver, bool usePrecomputedTail);
        void setImpulseResponse (const float* data, int length) noexcept;
        void accumulateTail() noexcept;
        void processBlock() noexcept;
    };

private:
    void loadInto (Engine& engine, Signal impulse) noexcept;
    void processBlock (int offset, int count, float* out) noexcept;
    bool shortCallIsCheaper (int offset, int count) const noexcept;
    void processShortCall (int offset, int count, float* out) noexcept;
    void prepareBase (Engine& engine) noexcept;
    float headOutput (const Engine& engine, int position) const noexcept;
    void endBlock() noexcept;
    void swapEngines() noexcept;
    void updateFadeLength() noexcept;

    bool precomputeTail = true;
    FFTCache* cache = nullptr;
    std::unique_ptr<RealFFT> ownedTransform;
    RealFFT* transform = nullptr;
    int impulseLength = 0;
    int partitionSize = 0;          // B
    int fftSize = 0;                // 2B
    int numPartitions = 0;          // P
    int numBins = 0;                // B + 1
    int startOffset = 0;
    AlignedBuffer inputBuffer;      // current partition in 0..B-1, zeros in B..2B-1
    std::vector<AlignedBufferPair> inputSpectra; // ring of P input partition spectra
    int ringIndex = 0;
    int fillPosition = 0;
    int completedPartitions = 0;    // partitions ended since the last reset, at most P
    Engine engineA;                 // current response
    Engine engineB;                 // next response
    AlignedBuffer deferredOutput;   // B samples, only without precomputeTail
    bool fading = false;
    int fadePosition = 0;
    double sampleRate = 48000.0;
    float fadeTimeMs = 20.0f;
    int fadeLength = 1024;
    float fadeStep = 1.0f / 1024.0f;
};
} // namespace tesk
