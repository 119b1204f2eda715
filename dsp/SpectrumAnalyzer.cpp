#include "dsp/SpectrumAnalyzer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "dsp/FastMath.h"

namespace tesk
{
namespace
{
    constexpr float silentLevel = 1.0e-16f; // -320 dB: what held and published start from

    int nextPowerOfTwo (int n) noexcept
    {
        int p = 1;
        while (p < n && p < (1 << 30))
            p <<= 1;
        return p;
    }

    float toDb (float v) noexcept
    {
        return v > 1.0000003e-10f ? 20.0f * std::log10 (v) : -200.0f;
    }
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer()
{
    // Reserve for the largest transform so that later size changes stay within capacity.
    constexpr int maxBins = maxFFTSize / 2 + 1;
    spectrum.setSize (maxBins);
    held.resize (maxBins);
    smoothed.resize (maxBins);
    published.resize (maxBins);
    difference.resize (maxBins + 1);
    normalisation.resize (maxBins);

    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init (&lock, &attributes);
    pthread_mutexattr_destroy (&attributes);

    window = std::make_unique<WindowFunction> (WindowFunction::nuttall, 512, 0.5f);

    setFFTSize (4096);

    // Ready to run at 44100 Hz with 20 updates per second.
    sampleRate = 0.0;
    setRates (44100.0, 20.0);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    WindowFunction::destroy (window);
    transform.reset();
    pthread_mutex_destroy (&lock);
}

void SpectrumAnalyzer::setFFTSize (int size)
{
    size = nextPowerOfTwo (std::clamp (size, 16, maxFFTSize));
    if (transform != nullptr && transform->size == size)
        return;

    setNumChannels (size);
    transform = std::make_unique<RealFFT> (size);

    // Nuttall window of the frame length, normalised to mean 1 so that a full-scale sine
    // reads 1.0 in its peak bin (with the factor 2/N of the analysis).
    if (window->size != size)
        window->setSize (size);
    else
        window->refill();

    if (window->table.data != nullptr)
    {
        double sum = 0.0;
        for (int i = 0; i < size; ++i)
            sum += window->table[i];
        const float factor = (float) (1.0 / (sum / (double) size));
        for (int i = 0; i < size; ++i)
            window->table[i] *= factor;
    }

    const int bins = size / 2 + 1;
    spectrum.setSize (bins);
    pthread_mutex_lock (&lock);
    published.resize (bins);
    pthread_mutex_unlock (&lock);
    held.resize (bins);
    smoothed.resize (bins);

    reset();
}

void SpectrumAnalyzer::setNumChannels (int newFrameSize)
{
    frameSize = std::max (newFrameSize, 1);

    if (ring.capacity < frameSize)
    {
        const int capacity = nextPowerOfTwo (frameSize);
        ring.data.resize (capacity);
        ring.capacity = ring.data.data != nullptr ? capacity : 0;
        ring.mask = ring.capacity - 1;
    }
    ring.data.clear();
    ring.writePosition = 0;

    frame.resize (frameSize);
}

void SpectrumAnalyzer::setRates (double newSampleRate, double newUpdatesPerSecond)
{
    if (newSampleRate == sampleRate && newUpdatesPerSecond == updatesPerSecond)
        return;

    sampleRate = newSampleRate;
    updatesPerSecond = newUpdatesPerSecond;

    // The reciprocal in double precision: 44100 * (1.0 / 30) gives 1470, not 1469.
    const double samples = sampleRate * (1.0 / updatesPerSecond);
    hop = samples >= 1.0 && samples < (double) INT_MAX ? (int) samples : 1; // at least one sample

    setNumChannels (transform != nullptr ? transform->size : frameSize);
    hopPosition = 0;
    reset();
}

void SpectrumAnalyzer::fillPublished() noexcept
{
    std::fill (published.begin(), published.end(), silentLevel);
}

void SpectrumAnalyzer::reset() noexcept
{
    hopPosition = 0;
    ring.data.clear();
    ring.writePosition = 0;
    std::fill (held.begin(), held.end(), silentLevel);

    // reset may run on the audio thread: never wait for a reader. When the lock is busy,
    // the reader clears the published spectrum itself on its next read.
    if (pthread_mutex_trylock (&lock) == 0)
    {
        fillPublished();
        publishedSampleRate = sampleRate;
        clearPublishedPending.store (false);
        pthread_mutex_unlock (&lock);
    }
    else
    {
        clearPublishedPending.store (true);
    }
}

void SpectrumAnalyzer::pushSamples (const float* samples, int n, double timeBase) noexcept
{
    if (n < 1 || samples == nullptr || ring.capacity < frameSize || frame.data == nullptr)
        return;

    consumed = 0;
    while (consumed < n)
    {
        const int count = std::min ({ frameSize, hop - hopPosition, n - consumed });

        const int start = ring.writePosition;
        const int first = std::min (count, ring.capacity - start);
        std::memcpy (ring.data.data + start, samples + consumed, (size_t) first * sizeof (float));
        if (first < count)
            std::memcpy (ring.data.data, samples + consumed + first, (size_t) (count - first) * sizeof (float));
        ring.writePosition = (start + count) & ring.mask;

        consumed += count;
        hopPosition += count;

        if (hopPosition >= hop)
        {
            hopPosition = 0;
            analyse ((double) consumed / sampleRate + timeBase);
        }
    }
}

void SpectrumAnalyzer::analyse (double frameEndTime) noexcept
{
    if (transform == nullptr || ! transform->isValid() || frameSize != transform->size
        || window->size != frameSize || window->table.data == nullptr)
        return;

    const int n = frameSize;
    const int bins = transform->bins;

    // The newest frame, windowed.
    const int start = (ring.writePosition - n) & ring.mask;
    const int first = std::min (n, ring.capacity - start);
    std::memcpy (frame.data, ring.data.data + start, (size_t) first * sizeof (float));
    if (first < n)
        std::memcpy (frame.data + first, ring.data.data, (size_t) (n - first) * sizeof (float));

    const float* w = window->table.data;
    for (int i = 0; i < n; ++i)
        frame[i] *= w[i];

    transform->forward (frame.data, spectrum.first.data, spectrum.second.data);

    // Peak hold: the held level falls by decayDbPerSecond, in steps of one hop.
    const float decayExponent = -((float) hop * decayDbPerSecond / (float) sampleRate) * 0.1660964f;
    const float decay = fastExp2 (decayExponent);
    const float scale = 2.0f * transform->reciprocal;
    const float* re = spectrum.first.data;
    const float* im = spectrum.second.data;
    float* h = held.data;
    float largest = 0.0f;
    for (int k = 0; k < bins; ++k)
    {
        const float magnitude = scale * std::sqrt (re[k] * re[k] + im[k] * im[k]);
        h[k] = std::max (h[k] * decay + 1.0e-18f, magnitude);
        largest = std::max (largest, h[k]);
    }

    const float* source = h;
    if (smoothingWidth > 0.01f)
    {
        smooth();
        source = smoothed.data;
    }

    // Publish without ever waiting: a reader holding the lock makes us skip this one.
    if (pthread_mutex_trylock (&lock) != 0)
        return;

    std::memcpy (published.data, source, (size_t) std::min (bins, published.size) * sizeof (float));
    spectrumTime = frameEndTime;
    publishedSampleRate = sampleRate;
    clearPublishedPending.store (false);
    pthread_mutex_unlock (&lock);

    if ((double) largest >= 1.0e-8)
        newData.store (true);
}

void SpectrumAnalyzer::smooth() noexcept
{
    const int bins = held.size;

    if (bins != smoothingBins || smoothingWidth != smoothingWidthUsed)
    {
        smoothingBins = bins;
        smoothingWidthUsed = smoothingWidth;
        difference.resize (bins + 1);
        normalisation.resize (bins);

        const float u = smoothingWidth * 0.31830987f * 0.8660254f; // octaves
        lowFactor = std::exp2 (-u);
        highFactor = std::exp2 (u);

        // Each bin's share of a flat spectrum, so that the smoothing keeps levels.
        std::fill (smoothed.begin(), smoothed.end(), 1.0f);
        distributeBins (difference.data, bins, lowFactor, highFactor, smoothed.data);
        double sum = 0.0;
        for (int k = 0; k < bins; ++k)
        {
            sum += difference[k];
            normalisation[k] = (float) (1.0 / sum);
        }
    }

    std::memcpy (smoothed.data, held.data, (size_t) bins * sizeof (float));

    // Four passes of a constant-Q box give a bell-shaped smoothing.
    for (int pass = 0; pass < 4; ++pass)
    {
        distributeBins (difference.data, bins, lowFactor, highFactor, smoothed.data);
        double sum = 0.0;
        for (int k = 0; k < bins; ++k)
        {
            sum += difference[k];
            smoothed[k] = normalisation[k] * (float) sum;
        }
    }
}

void SpectrumAnalyzer::distributeBins (float* diff, int numBins, float low, float high, const float* values) noexcept
{
    std::fill (diff, diff + numBins + 1, 0.0f);

    for (int i = 0; i < numBins; ++i)
    {
        const float v = values[i];
        const float lo = (float) i * low + 0.5f;  // bin j covers [j, j + 1) on this scale
        const float hi = (float) i * high + 0.5f;

        if (hi - lo <= 1.0f)
        {
            diff[i] += v;
            diff[std::min (i + 1, numBins)] -= v;
            continue;
        }

        // lo and hi are positive: truncation is floor, and ceil is one above unless whole.
        const int g = (int) hi;
        const int lowFloor = (int) lo;
        const int c = (float) lowFloor < lo ? lowFloor + 1 : lowFloor;
        const float front = (float) c - lo;
        const float back = hi - (float) g;
        const float density = v / ((float) (g - c) + front + back);

        // The partial bin below c.
        if (std::min (c, numBins) >= std::max (c, 1))
        {
            diff[std::max (c, 1) - 1] += front * density;
            diff[std::min (c, numBins)] -= front * density;
        }

        // The whole bins c .. g-1.
        {
            const int from = std::max (c, 0);
            const int to = std::min (g, numBins);
            if (from < to)
            {
                diff[from] += density;
                diff[to] -= density;
            }
        }

        // The partial bin g.
        {
            const int from = std::max (g, 0);
            const int to = std::min (g + 1, numBins);
            if (from < to)
            {
                diff[from] += back * density;
                diff[to] -= back * density;
            }
        }
    }
}

void SpectrumAnalyzer::readSpectrum (float* out, int count, double* outTime, double fMin, double fMax)
{
    pthread_mutex_lock (&lock);

    if (clearPublishedPending.exchange (false))
        fillPublished();

    binsToDisplay (published.data, published.size, out, count, publishedSampleRate, fMin, fMax);
    if (outTime != nullptr)
        *outTime = spectrumTime;

    pthread_mutex_unlock (&lock);
}

void SpectrumAnalyzer::binsToDisplay (const float* bins, int numBins, float* out, int count,
                                      double rate, double fMin, double fMax) noexcept
{
    if (out == nullptr || count < 1)
        return;

    if (bins == nullptr || numBins < 1 || ! (rate > 0.0) || ! (fMin > 0.0) || ! (fMax > 0.0))
    {
        std::fill (out, out + count, -200.0f);
        return;
    }

    const double exponent = count > 1 ? 1.0 / (double) (count - 1) : 0.0;
    const double ratio = std::pow (fMax / fMin, exponent);

    // Points closer together than three bins are interpolated, the others average bins.
    int numInterpolated = count;
    const double ratioF = std::pow ((double) ((float) fMax / (float) fMin), exponent);
    if (ratioF > 1.0)
    {
        const double j = std::log ((rate * 0.5 / numBins) * 3.0 / ((ratioF - 1.0) * (double) (float) fMin));
        const double points = std::round (j / std::log (ratioF));
        numInterpolated = points > 0.0 ? (int) std::min (points, (double) count) : 0;
    }

    const double binsPerHz = numBins / (rate * 0.5);

    double f = fMin;
    int currentBin = INT_MIN;
    float p0 = 0.0f, p1 = 0.0f, p2 = 0.0f, p3 = 0.0f;
    for (int i = 0; i < numInterpolated; ++i)
    {
        const float position = std::min ((float) (binsPerHz * f), (float) numBins + 2.0f);
        const int k = (int) std::floor (position);
        const float t = position - (float) k;

        if (k != currentBin)
        {
            currentBin = k;
            auto level = [bins, numBins] (int index) { return toDb (bins[std::clamp (index, 0, numBins - 1)]); };
            p0 = level (k - 1);
            p1 = level (k);
            p2 = level (k + 1);
            p3 = level (k + 2);
        }

        // Uniform cubic B-spline segment controlled by the four values (it smooths, it
        // does not pass through them). The constant term P1 * 2/3 + (P0 + P2) / 6 is
        // written as P1 + (P0 + P2 - 2 P1) / 6 so that a flat spectrum reads exactly flat.
        out[i] = p1 + ((p2 + p0) - 2.0f * p1) * 0.16666667f + (p2 - p0) * 0.5f * t
                 + ((p2 + p0) * 0.5f - p1 + ((p3 - p0) * 0.16666667f + (p1 - p2) * 0.5f) * t) * t * t;
        f *= ratio;
    }

    if (numInterpolated >= count)
        return;

    // Mean of the bins within each point's band, from half a step below to half a step above.
    double edge = f / std::sqrt (ratio);
    int lower = std::clamp ((int) std::lround (std::min (binsPerHz * edge, 1.0e9)), 0, numBins - 1);
    for (int i = numInterpolated; i < count; ++i)
    {
        edge *= ratio;
        const int upper = std::min ((int) std::lround (std::min (binsPerHz * edge, 1.0e9)), numBins - 1);

        double sum = 0.0;
        for (int k = lower; k < upper; ++k)
            sum += bins[k];
        out[i] = toDb (upper > lower ? (float) (sum / (upper - lower)) : 0.0f);

        lower = upper;
    }
}
} // namespace tesk
