#include "dsp/PitchTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tesk
{
namespace
{
    int nextPowerOfTwo (int n) noexcept
    {
        int p = 1;
        while (p < n && p < (1 << 30))
            p <<= 1;
        return p;
    }

    // Copies count samples out of a ring, starting at position start (wrapped).
    void readRing (const PitchTracker::Ring& ring, int start, float* dest, int count) noexcept
    {
        start &= ring.mask;
        const int first = std::min (count, ring.capacity - start);
        std::memcpy (dest, ring.data.data + start, (size_t) first * sizeof (float));
        if (first < count)
            std::memcpy (dest + first, ring.data.data, (size_t) (count - first) * sizeof (float));
    }

    // Copies count samples into a ring from position start (wrapped); null source writes zeros.
    void writeRing (PitchTracker::Ring& ring, int start, const float* source, int count) noexcept
    {
        start &= ring.mask;
        const int first = std::min (count, ring.capacity - start);
        if (source != nullptr)
        {
            std::memcpy (ring.data.data + start, source, (size_t) first * sizeof (float));
            if (first < count)
                std::memcpy (ring.data.data, source + first, (size_t) (count - first) * sizeof (float));
        }
        else
        {
            std::memset (ring.data.data + start, 0, (size_t) first * sizeof (float));
            if (first < count)
                std::memset (ring.data.data, 0, (size_t) (count - first) * sizeof (float));
        }
    }
} // namespace

PitchTracker::PitchTracker()
{
    // The detector builds itself at 1024 samples; everything else waits for prepare
    // (the stored block size 0 never matches a real one, so the first prepare builds all).
}

PitchTracker::~PitchTracker() = default;

void PitchTracker::prepare (int newBlockSize, int newNumChannels, float newSampleRate)
{
    newBlockSize = std::max (newBlockSize, 0);

    if (! (newSampleRate == sampleRate.load (std::memory_order_relaxed)) || newBlockSize != blockSize)
    {
        // A reader that sees the new rate sees the cleared fundamental too.
        f0.store (0.0f, std::memory_order_relaxed);
        sampleRate.store (newSampleRate, std::memory_order_release);
        blockSize = newBlockSize;

        // 2048 up to 50 kHz, doubled for every doubling of the rate above. Capped so that
        // an absurd rate cannot overflow the size (65536 covers rates up to 1.6 MHz).
        int n = 2048;
        for (double x = 50000.0; (double) newSampleRate > x && n < 65536; x *= 2.0)
            n *= 2;
        chosenSize = n;

        detector.setSize (n);
        transform = std::make_unique<RealFFT> (n);
        filterMagnitudes.resize (n / 2 + 1);
    }

    const int n = chosenSize;
    analysisSize = n;
    numChannels = std::clamp (newNumChannels, 1, 2);
    overlap = 4;
    hop = n / 4;

    // Rings hold a block plus two frames: the output of a block is read N samples behind
    // the newest frame, and no later frame touches it.
    const int needed = nextPowerOfTwo (blockSize + 2 * n);
    for (int c = 0; c < numChannels; ++c)
    {
        for (auto* ring : { &inputRings[c], &outputRings[c] })
        {
            if (ring->capacity < needed)
            {
                ring->data.resize (needed);
                ring->capacity = ring->data.data != nullptr ? needed : 0;
                ring->mask = ring->capacity - 1;
            }
        }
    }

    if (numChannels > 1)
        monoFrame.resize (n);

    frames.setSize (n, numChannels);

    window.resize (n);
    if (window.data != nullptr)
        for (int i = 0; i < n; ++i)
            window[i] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) n));

    reset();
}

void PitchTracker::reset() noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        for (auto* ring : { &inputRings[c], &outputRings[c] })
        {
            ring->data.clear();
            ring->writePosition = 0;
        }
    }
    hopCounter = 0;
}

void PitchTracker::process (ChannelView band) noexcept
{
    if (transform == nullptr || ! transform->isValid() || band.numSamples <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
        if (inputRings[c].capacity == 0 || outputRings[c].capacity == 0 || frames.getChannel (c) == nullptr)
            return;
    if (window.data == nullptr || filterMagnitudes.data == nullptr || (numChannels > 1 && monoFrame.data == nullptr))
        return;

    // A ring holds one call of up to (capacity - N) samples without overwriting what the
    // call still reads. Longer calls than the prepared block size are split; the output
    // does not depend on the split.
    const int maxChunk = inputRings[0].capacity - analysisSize;
    for (int start = 0; start < band.numSamples; start += maxChunk)
        processChunk (band, start, std::min (maxChunk, band.numSamples - start));
}

void PitchTracker::processChunk (const ChannelView& band, int start, int n) noexcept
{
    const int viewChannels = std::min (band.numChannels, numChannels);

    // Input: into the rings at the current write positions, which move in the hop loop.
    for (int c = 0; c < numChannels; ++c)
        writeRing (inputRings[c], inputRings[c].writePosition,
                   c < viewChannels ? band.getChannel (c) + start : nullptr, n);

    for (int remaining = n; remaining > 0;)
    {
        const int step = std::min (hop - hopCounter, remaining);
        for (int c = 0; c < numChannels; ++c)
        {
            inputRings[c].writePosition = (inputRings[c].writePosition + step) & inputRings[c].mask;
            outputRings[c].writePosition = (outputRings[c].writePosition + step) & outputRings[c].mask;
        }

        hopCounter += step;
        remaining -= step;

        if (hopCounter >= hop)
        {
            hopCounter = 0;
            for (int c = 0; c < numChannels; ++c)
                readRing (inputRings[c], inputRings[c].writePosition - analysisSize, frames.getChannel (c), analysisSize);
            analyseAndFilter();
        }
    }

    // Output: n samples ending N samples behind the newest frame; no later frame adds to them.
    for (int c = 0; c < viewChannels; ++c)
        readRing (outputRings[c], outputRings[c].writePosition - n - analysisSize, band.getChannel (c) + start, n);
}

void PitchTracker::analyseAndFilter() noexcept
{
    const int n = analysisSize;
    const int bins = n / 2 + 1;

    // Detection on the channel sum (not halved: only the shape matters).
    const float* mono = frames.getChannel (0);
    if (numChannels > 1)
    {
        const float* a = frames.getChannel (0);
        const float* b = frames.getChannel (1);
        float* m = monoFrame.data;
        for (int i = 0; i < n; ++i)
            m[i] = a[i] + b[i];
        mono = m;
    }

    const auto detected = detector.detect (mono, PitchDetector::normalisedDifference);

    float fundamental = f0.load (std::memory_order_relaxed);
    if (detected.clarity > clarityThreshold && detected.frequency <= 0.25f)
        fundamental = detected.frequency;
    fundamental = std::max (fundamental, 50.0f / sampleRate.load (std::memory_order_relaxed)); // never below 50 Hz
    f0.store (fundamental, std::memory_order_relaxed);

    // Eighth-order Butterworth magnitude over the bins, cut-off kc bins, with the
    // inverse transform's 1/N folded in.
    const float kc = (float) n * fundamental * cutoffRatio;
    const float s = 1.0f / std::min ((float) (n / 2), kc);
    const float gain = transform->reciprocal;
    float* magnitude = filterMagnitudes.data;
    for (int k = 0; k < bins; ++k)
    {
        const float z = (float) k * s;
        const float z2 = z * z;
        const float z4 = z2 * z2;
        const float z8 = z4 * z4;
        magnitude[k] = z < 24.0f ? gain / std::sqrt (1.0f + z8 * z8) : 0.0f;
    }

    // Overlap-add scale: squared Hann windows at 75 % overlap sum to 1.5.
    const float outputScale = 1.0f / (0.375f * (float) overlap);
    const float* w = window.data;
    float* re = transform->work.first.data;
    float* im = transform->work.second.data;

    for (int c = 0; c < numChannels; ++c)
    {
        float* frame = frames.getChannel (c);

        for (int i = 0; i < n; ++i)
            frame[i] *= w[i];

        transform->forward (frame);
        for (int k = 0; k < bins; ++k)
        {
            re[k] *= magnitude[k];
            im[k] *= magnitude[k];
        }
        transform->inverse (frame);

        for (int i = 0; i < n; ++i)
            frame[i] *= w[i] * outputScale;

        // Add into the N samples ending at the write position; the newest hop is fresh.
        auto& ring = outputRings[c];
        float* out = ring.data.data;
        const int begin = ring.writePosition - n;
        const int added = n - hop;
        for (int i = 0; i < added; ++i)
            out[(begin + i) & ring.mask] += frame[i];
        for (int i = added; i < n; ++i)
            out[(begin + i) & ring.mask] = frame[i];
    }
}
} // namespace tesk
