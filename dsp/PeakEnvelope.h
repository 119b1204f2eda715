#pragma once

#include <cstdint>
#include <vector>

namespace tesk
{
/** Configuration and state of a sliding-maximum envelope follower smoothed by three
    moving averages.

    The maximum part is a ring of recent inputs and a monotonic queue of candidate
    maxima, both of one power-of-two size above `maxWindow`. Each moving-average stage
    holds its inputs as 64-bit fixed-point numbers with 47 fraction bits relative to
    its length (scale = 2^47 / length), with a running 64-bit sum.

    Nothing in the harmonic path runs this follower: a HarmonicGenerator keeps one
    configured and cleared together with a delay line of the follower's `delay`.
    This class therefore holds its configuration, its clearing and its delay only; it
    has no per-sample operation.

    setWindowLength() allocates when the window changes (preparation); clear() does not
    allocate and may run on the audio thread.
*/
class PeakEnvelope
{
public:
    struct AverageStage
    {
        std::vector<std::int64_t> entries;
        int position = 0;
        std::int64_t sum = 0;
        double scale = 0.0;
    };

    /** Every stage starts with 64 zeroed entries (scale 2^41); no window is set yet. */
    PeakEnvelope();

    /** Sets the window to `length` samples: the sliding maximum spans length / 2 + 1
        samples, the three averages share the rest, and the envelope's delay becomes
        (length - 1) / 2 for odd lengths. Does nothing (and keeps the state) when
        `length` equals the length last set. */
    void setWindowLength (int length);

    /** Empties the maximum part and refills its window with zeros (a maximum of 0),
        and zeroes every averaging stage. */
    void clear() noexcept;

    int getWindowLength() const noexcept { return windowLength; }
    int getMaxWindow() const noexcept { return maxWindow; }
    int getDelay() const noexcept { return delay; }
    int getRingSize() const noexcept { return (int) ring.size(); }
    const AverageStage& getStage (int index) const noexcept { return stages[index]; }

    /** Candidate maxima currently queued (maxWindow after a clear). */
    int getQueueCount() const noexcept { return queueCount; }

    /** Largest input in the current window (0 after a clear). */
    float getMaximum() const noexcept { return queueCount > 0 ? queue[(std::size_t) queueRead] : 0.0f; }

private:
    void takeIn (float x) noexcept;

    // Sliding maximum: ring of recent inputs and monotonic queue of candidate maxima.
    std::vector<float> ring;
    std::vector<float> queue;
    int mask = 0;
    int ringWrite = 0;
    int ringCount = 0;
    int queueRead = 0;
    int queueWrite = 0;
    int queueCount = 0;
    int maxWindow = 0;

    AverageStage stages[3];

    int windowLength = 0;
    int delay = 0;
};
} // namespace tesk
