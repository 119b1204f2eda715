#include "dsp/SpectrumAnalyzer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#include <immintrin.h>

#include "dsp/FastMath.h"
#include "dsp/VectorPath.h"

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

    // frame[i] = samples[i] * window[i], in whole groups of eight (which the compiler
    // vectorises) and a remainder.
    void windowed (const float* __restrict samples, const float* __restrict window, float* __restrict frame, int n) noexcept
    {
        const int whole = n & ~7;
        for (int i = 0; i < whole; ++i)
            frame[i] = samples[i] * window[i];
        for (int i = whole; i < n; ++i)
            frame[i] = samples[i] * window[i];
    }

    // The same on sixteen floats per instruction, where the processor has AVX-512.
    __attribute__ ((target ("avx512f"))) void windowedAvx512 (const float* __restrict samples, const float* __restrict window,
                                                             float* __restrict frame, int n) noexcept
    {
        int i = 0;
        for (; i + 16 <= n; i += 16)
            _mm512_storeu_ps (frame + i, _mm512_mul_ps (_mm512_loadu_ps (samples + i), _mm512_loadu_ps (window + i)));
        for (; i < n; ++i)
            frame[i] = samples[i] * window[i];
    }

    // Peak hold over the transform result (re, im interleaved): held[k] = max (held[k] * decay
    // + 1e-18, scale * |X[k]|). Returns the largest held value (NaN values never count as
    // largest). The SSE2 path computes exactly what the scalar loop does, four bins at a
    // time (the square root is correctly rounded in both).
    float updateHeld (const float* __restrict spectrum, float* __restrict held, int bins, float decay, float scale) noexcept
    {
        float largest = 0.0f;
        int k = 0;
#if defined(__SSE2__)
        const __m128 decayV = _mm_set1_ps (decay);
        const __m128 floorV = _mm_set1_ps (1.0e-18f);
        const __m128 scaleV = _mm_set1_ps (scale);
        __m128 largestV = _mm_setzero_ps();
        for (; k + 4 <= bins; k += 4)
        {
            const __m128 a = _mm_loadu_ps (spectrum + 2 * k);
            const __m128 b = _mm_loadu_ps (spectrum + 2 * k + 4);
            const __m128 r = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
            const __m128 i = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
            const __m128 magnitude = _mm_mul_ps (scaleV, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (r, r), _mm_mul_ps (i, i))));
            const __m128 decayed = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (held + k), decayV), floorV);
            // (magnitude > decayed ? magnitude : decayed), as std::max (decayed, magnitude).
            const __m128 h = _mm_max_ps (magnitude, decayed);
            _mm_storeu_ps (held + k, h);
            largestV = _mm_max_ps (h, largestV);
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, largestV);
        largest = std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
#endif
        for (; k < bins; ++k)
        {
            const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
            const float magnitude = scale * std::sqrt (re * re + im * im);
            held[k] = std::max (held[k] * decay + 1.0e-18f, magnitude);
            largest = std::max (largest, held[k]);
        }
        return largest;
    }

    // updateHeld sixteen bins at a time where the processor has AVX-512: per bin the same
    // operations (the square root correctly rounded), and the same largest value (the
    // maximum does not depend on the order its values are taken in, and NaN never counts).
    __attribute__ ((target ("avx512f"))) float updateHeldAvx512 (const float* __restrict spectrum, float* __restrict held,
                                                                int bins, float decay, float scale) noexcept
    {
        const __m512 decayV = _mm512_set1_ps (decay);
        const __m512 floorV = _mm512_set1_ps (1.0e-18f);
        const __m512 scaleV = _mm512_set1_ps (scale);
        const __m512i evens = _mm512_set_epi32 (30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
        const __m512i odds = _mm512_set_epi32 (31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
        __m512 largestV = _mm512_setzero_ps();
        int k = 0;
        for (; k + 16 <= bins; k += 16)
        {
            const __m512 a = _mm512_loadu_ps (spectrum + 2 * k);
            const __m512 b = _mm512_loadu_ps (spectrum + 2 * k + 16);
            const __m512 r = _mm512_permutex2var_ps (a, evens, b);
            const __m512 i = _mm512_permutex2var_ps (a, odds, b);
            const __m512 magnitude = _mm512_mul_ps (scaleV, _mm512_sqrt_ps (_mm512_add_ps (_mm512_mul_ps (r, r), _mm512_mul_ps (i, i))));
            const __m512 decayed = _mm512_add_ps (_mm512_mul_ps (_mm512_loadu_ps (held + k), decayV), floorV);
            const __m512 h = _mm512_max_ps (magnitude, decayed);
            _mm512_storeu_ps (held + k, h);
            largestV = _mm512_max_ps (h, largestV);
        }
        alignas (64) float lanes[16];
        _mm512_store_ps (lanes, largestV);
        float largest = 0.0f;
        for (float lane : lanes)
            largest = std::max (largest, lane);
        for (; k < bins; ++k)
        {
            const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
            const float magnitude = scale * std::sqrt (re * re + im * im);
            held[k] = std::max (held[k] * decay + 1.0e-18f, magnitude);
            largest = std::max (largest, held[k]);
        }
        return largest;
    }
} // namespace

SpectrumAnalyzer::SpectrumAnalyzer()
{
    // Reserve for the largest transform so that later size changes stay within capacity.
    constexpr int maxBins = maxFFTSize / 2 + 1;
    spectrum.resize (2 * maxBins);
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
    transform = std::make_unique<RealFFT> (size, true);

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
    reserveSmoothingTables (bins);
    if (supportedVectorPath() >= VectorPath::avx512)
        smoothingScan->reserve (bins);
    spectrum.resize (2 * bins);
    pthread_mutex_lock (&lock);
    published.resize (bins);
    fillPublished();
    pthread_mutex_unlock (&lock);
    held.resize (bins);
    smoothed.resize (bins);

    reset();
}

void SpectrumAnalyzer::shareSmoothing (SmoothingScan* shared)
{
    smoothingScan = shared != nullptr ? shared : &ownSmoothingScan;
    if (shared != nullptr)
        ownSmoothingScan.release();
    if (supportedVectorPath() >= VectorPath::avx512)
        smoothingScan->reserve (held.size);
}

void SpectrumAnalyzer::setNumChannels (int newFrameSize)
{
    frameSize = std::clamp (newFrameSize, 1, 1 << 28);

    // Room for the frame and as many samples again: a frame taken at the end of a hop
    // stays intact while the samples after it come in, until its windowing is done.
    const int needed = nextPowerOfTwo (2 * frameSize);
    if (ring.capacity < needed)
    {
        ring.data.resize (needed);
        ring.capacity = ring.data.data != nullptr ? needed : 0;
        ring.mask = ring.capacity - 1;
    }
    ring.data.clear();
    ring.writePosition = 0;
    ring.filled = 0;
    stage = Stage::idle;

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
    // Nothing is cleared here, so that a reset on the audio thread costs nothing at any
    // size: the ring counts what was pushed since (the rest of a frame reads as zeros),
    // the next hold starts from the floor, and the reader clears the published spectrum
    // under its lock unless a newer one comes first.
    stage = Stage::idle;
    hopPosition = 0;
    ring.writePosition = 0;
    ring.filled = 0;
    heldNeedsClearing = true;
    clearPublishedPending.store (true);
}

void SpectrumAnalyzer::pushSamples (const float* samples, int n, double timeBase) noexcept
{
    if (n < 1 || samples == nullptr || ring.capacity < 2 * frameSize || frame.data == nullptr)
        return;

    consumed = 0;
    while (consumed < n)
    {
        const int count = std::min ({ frameSize, std::max (hop - hopPosition, 1), n - consumed });

        // A frame still to be windowed must be read before these samples reach it.
        if (stage == Stage::window && samplesSinceFrame + count > ring.capacity - frameSize)
            while (stage == Stage::window)
                windowStep();

        const int start = ring.writePosition;
        const int first = std::min (count, ring.capacity - start);
        std::memcpy (ring.data.data + start, samples + consumed, (size_t) first * sizeof (float));
        if (first < count)
            std::memcpy (ring.data.data, samples + consumed + first, (size_t) (count - first) * sizeof (float));
        ring.writePosition = (start + count) & ring.mask;
        ring.filled = std::min (ring.filled + count, ring.capacity);
        samplesSinceFrame = std::min (samplesSinceFrame + count, ring.capacity);

        consumed += count;
        hopPosition += count;

        if (hopPosition >= hop)
        {
            hopPosition = 0;
            beginAnalysis ((double) consumed / sampleRate + timeBase);
            if (! deferredAnalysis)
                finishAnalysis();
        }
    }
}

void SpectrumAnalyzer::setDeferredAnalysis (bool deferred) noexcept
{
    deferredAnalysis = deferred;
    if (! deferred)
        finishAnalysis();
}

void SpectrumAnalyzer::beginAnalysis (double frameEndTime) noexcept
{
    if (stage != Stage::idle)
        finishAnalysis();

    if (transform == nullptr || ! transform->isValid() || frameSize != transform->size
        || window->size != frameSize || window->table.data == nullptr)
        return;

    // The newest frame ends where the next sample goes; the part of it that was not
    // pushed since the reset reads as zeros.
    pendingFrameStart = (ring.writePosition - frameSize) & ring.mask;
    pendingZeros = std::max (frameSize - ring.filled, 0);
    samplesSinceFrame = 0;
    pendingFrameEndTime = frameEndTime;
    pendingLargest = 0.0f;
    pendingSmoothing = smoothingWidth > 0.01f;
    stage = Stage::window;
    stagePosition = 0;
}

void SpectrumAnalyzer::finishAnalysis() noexcept
{
    while (stage != Stage::idle)
        runAnalysisStep();
}

int SpectrumAnalyzer::runAnalysisStep() noexcept
{
    const int cost = stepCost (stage);
    switch (stage)
    {
        case Stage::idle:      break;
        case Stage::window:    windowStep(); break;
        case Stage::transform:
            if (transformInSteps())
                transform->forwardInterleavedStep (stagePosition, frame.data, spectrum.data);
            else
                transform->forwardInterleaved (frame.data, spectrum.data);
            if (++stagePosition >= transformSteps())
            {
                stage = Stage::hold;
                stagePosition = 0;
            }
            break;
        case Stage::hold:      holdStep(); break;
        case Stage::smooth:    smoothStep(); break;
        case Stage::publish:   publishStep(); break;
    }
    return cost;
}

// Work units: roughly nanoseconds on a current desktop core with AVX-512, measured per
// step. Only their proportions matter to an owner that spreads the steps.
namespace
{
    constexpr double windowCostPerSample = 0.5;
    constexpr double holdCostPerBin = 0.65;
    constexpr double publishCostPerBin = 0.2;
    constexpr double passCostPerBin[3] = { 0.9, 1.2, 5.0 }; // scan, tables, scatter
}

int SpectrumAnalyzer::stepCost (Stage s) const noexcept
{
    const int bins = transform != nullptr ? transform->bins : 0;
    const auto units = [] (double v) { return std::max (1, (int) std::lround (v)); };
    switch (s)
    {
        case Stage::idle:      return 0;
        case Stage::window:    return units (windowCostPerSample * std::min (stepLength, frameSize - stagePosition));
        case Stage::transform: return units (transformStepCost (stagePosition));
        case Stage::hold:      return units (holdCostPerBin * std::min (stepLength, bins - stagePosition));
        case Stage::smooth:    return units (passCostPerBin[(int) smoothingForm] * 4.0 * bins / smoothingSteps());
        case Stage::publish:   return units (publishCostPerBin * bins);
    }
    return 0;
}

int SpectrumAnalyzer::getAnalysisCost() const noexcept
{
    if (transform == nullptr)
        return 0;

    const int bins = transform->bins;
    const auto units = [] (double v) { return std::max (1, (int) std::lround (v)); };
    double total = windowCostPerSample * frameSize + holdCostPerBin * bins + publishCostPerBin * bins;
    for (int step = 0; step < transformSteps(); ++step)
        total += transformStepCost (step);
    if (smoothingWidth > 0.01f)
    {
        const auto form = vectorPath() >= VectorPath::avx512 ? SmoothingForm::scan : SmoothingForm::tables;
        total += 4.0 * passCostPerBin[(int) form] * bins;
    }
    return units (total);
}

int SpectrumAnalyzer::getLargestStepCost() const noexcept
{
    if (transform == nullptr)
        return 0;

    const int bins = transform->bins;
    double largest = std::max ({ windowCostPerSample * std::min (stepLength, frameSize), holdCostPerBin * std::min (stepLength, bins),
                                 publishCostPerBin * bins });
    for (int step = 0; step < transformSteps(); ++step)
        largest = std::max (largest, transformStepCost (step));
    if (smoothingWidth > 0.01f)
    {
        // As getAnalysisCost: the form the smoothing will most likely take.
        const bool scan = vectorPath() >= VectorPath::avx512;
        const int positions = (bins + 2 + 7) & ~7;
        const int parts = scan ? (positions + SmoothingScan::partPositions - 1) / SmoothingScan::partPositions
                               : (bins + tablePart - 1) / tablePart;
        const int steps = 4 * std::max (1, parts);
        largest = std::max (largest, passCostPerBin[scan ? 0 : 1] * 4.0 * bins / steps);
    }
    return std::max (1, (int) std::lround (largest));
}

bool SpectrumAnalyzer::transformInSteps() const noexcept
{
    return transform != nullptr && transform->size > largestTransformInOneStep && transform->getForwardSteps() > 1;
}

int SpectrumAnalyzer::transformSteps() const noexcept
{
    return transformInSteps() ? transform->getForwardSteps() : 1;
}

double SpectrumAnalyzer::transformStepCost (int step) const noexcept
{
    if (transform == nullptr)
        return 0.0;
    return transformInSteps() ? transform->getForwardStepCost (step) : transform->getForwardCost();
}

void SpectrumAnalyzer::windowStep() noexcept
{
    const int n = frameSize;
    const int end = std::min (n, stagePosition + stepLength);
    const float* w = window->table.data;
    const auto applyWindow = vectorPath() >= VectorPath::avx512 ? windowedAvx512 : windowed;

    int i = stagePosition;
    const int zerosEnd = std::min (end, pendingZeros);
    if (i < zerosEnd)
    {
        std::memset (frame.data + i, 0, (size_t) (zerosEnd - i) * sizeof (float));
        i = zerosEnd;
    }

    // The frame read from the ring, in up to two pieces.
    while (i < end)
    {
        const int start = (pendingFrameStart + i) & ring.mask;
        const int run = std::min (end - i, ring.capacity - start);
        applyWindow (ring.data.data + start, w + i, frame.data + i, run);
        i += run;
    }

    stagePosition = end;
    if (end == n)
    {
        stage = Stage::transform;
        stagePosition = 0;
    }
}

void SpectrumAnalyzer::holdStep() noexcept
{
    const int bins = transform->bins;
    const int begin = stagePosition;
    const int end = std::min (bins, begin + stepLength);
    float* h = held.data + begin;
    if (heldNeedsClearing)
        std::fill (h, held.data + end, silentLevel);

    // Peak hold: the held level falls by decayDbPerSecond, in steps of one hop.
    const float decayExponent = -((float) hop * decayDbPerSecond / (float) sampleRate) * 0.1660964f;
    const float decay = fastExp2 (decayExponent);
    const float scale = 2.0f * transform->reciprocal;
    const float* x = spectrum.data + 2 * begin;
    const float largest = vectorPath() >= VectorPath::avx512 ? updateHeldAvx512 (x, h, end - begin, decay, scale)
                                                              : updateHeld (x, h, end - begin, decay, scale);
    pendingLargest = std::max (pendingLargest, largest);

    stagePosition = end;
    if (end == bins)
    {
        heldNeedsClearing = false;
        stagePosition = 0;
        stage = Stage::publish;
        if (pendingSmoothing)
        {
            stage = Stage::smooth;
            prepareSmoothing();
        }
    }
}

int SpectrumAnalyzer::smoothingSteps() const noexcept
{
    switch (smoothingForm)
    {
        case SmoothingForm::scan:    return smoothingScan->getNumSteps();
        case SmoothingForm::tables:  return 4 * tablePartsPerPass();
        case SmoothingForm::scatter: break;
    }
    return 4;
}

void SpectrumAnalyzer::smoothStep() noexcept
{
    const int step = stagePosition;
    switch (smoothingForm)
    {
        case SmoothingForm::scan:    smoothingScan->smoothStep (step, held.data, smoothed.data, true); break;
        case SmoothingForm::tables:  smoothWithTables (step); break;
        case SmoothingForm::scatter: smoothByScatter (step); break;
    }

    if (++stagePosition >= smoothingSteps())
    {
        stage = Stage::publish;
        stagePosition = 0;
    }
}

void SpectrumAnalyzer::publishStep() noexcept
{
    stage = Stage::idle;
    const float* source = pendingSmoothing ? smoothed.data : held.data;
    const int bins = transform->bins;

    // Publish without ever waiting: a reader holding the lock makes us skip this one.
    if (pthread_mutex_trylock (&lock) != 0)
        return;

    std::memcpy (published.data, source, (size_t) std::min (bins, published.size) * sizeof (float));
    spectrumTime = pendingFrameEndTime;
    publishedSampleRate = sampleRate;
    clearPublishedPending.store (false);
    pthread_mutex_unlock (&lock);

    if ((double) pendingLargest >= 1.0e-8)
        newData.store (true);
}

void SpectrumAnalyzer::prepareSmoothing() noexcept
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

        // The tables also work out each bin's share of a flat spectrum (the normalisation,
        // so that the smoothing keeps levels); without them the scatter form does.
        smoothingByTables = buildSmoothingTables (bins);
        if (! smoothingByTables)
        {
            std::fill (smoothed.begin(), smoothed.end(), 1.0f);
            distributeBins (difference.data, bins, lowFactor, highFactor, smoothed.data);
            double sum = 0.0;
            for (int k = 0; k < bins; ++k)
            {
                sum += difference[k];
                normalisation[k] = (float) (1.0 / sum);
            }
        }
    }

    // With AVX-512 the scan form is the faster one; both stay within rounding of the rule.
    if (smoothingByTables && vectorPath() >= VectorPath::avx512 && smoothingScan->build (bins, lowFactor, highFactor))
        smoothingForm = SmoothingForm::scan;
    else if (smoothingByTables)
        smoothingForm = SmoothingForm::tables;
    else
        smoothingForm = SmoothingForm::scatter;
}

void SpectrumAnalyzer::smoothByScatter (int pass) noexcept
{
    // Four passes of a constant-Q box give a bell-shaped smoothing.
    const int bins = held.size;
    if (pass == 0)
        std::memcpy (smoothed.data, held.data, (size_t) bins * sizeof (float));

    distributeBins (difference.data, bins, lowFactor, highFactor, smoothed.data);
    double sum = 0.0;
    for (int k = 0; k < bins; ++k)
    {
        sum += difference[k];
        smoothed[k] = normalisation[k] * (float) sum;
    }
}

namespace
{
    // One smoothing pass into `table`: for every position q = 0 .. bins the pair
    // {F[q] + upper edge term, F[q] + lower edge term} at 2q, 2q + 1, where F[q] sums
    // density[i] * v[i] over i < q, the upper edge term is edge[2q] * v[q] and the lower one
    // edge[2q + 1] * v[q - 1]. valueAt (i) gives the input v[i].
    template <typename ValueAt>
    inline void prefixPass (ValueAt valueAt, const double* __restrict density, const double* __restrict edge,
                            double* __restrict table, int bins, int qBegin, int qEnd, double& carriedSum, double& carriedValue) noexcept
    {
        double sum = carriedSum, previous = carriedValue;

        // Four positions at a time: the running sum advances once per group (its add is the
        // one dependency from group to group), the sums inside a group branch off it. A pass
        // may run in parts (qBegin a multiple of four), the sum and the value before the
        // part carried over.
        int q = qBegin;
        for (; q + 4 <= qEnd; q += 4)
        {
            const double v0 = valueAt (q), v1 = valueAt (q + 1), v2 = valueAt (q + 2), v3 = valueAt (q + 3);
            const double x0 = density[q] * v0, x1 = density[q + 1] * v1;
            const double x2 = density[q + 2] * v2, x3 = density[q + 3] * v3;
            const double x01 = x0 + x1;
            const double s0 = sum, s1 = sum + x0, s2 = sum + x01, s3 = sum + (x01 + x2);
            table[2 * q] = s0 + edge[2 * q] * v0;
            table[2 * q + 1] = s0 + edge[2 * q + 1] * previous;
            table[2 * q + 2] = s1 + edge[2 * q + 2] * v1;
            table[2 * q + 3] = s1 + edge[2 * q + 3] * v0;
            table[2 * q + 4] = s2 + edge[2 * q + 4] * v2;
            table[2 * q + 5] = s2 + edge[2 * q + 5] * v1;
            table[2 * q + 6] = s3 + edge[2 * q + 6] * v3;
            table[2 * q + 7] = s3 + edge[2 * q + 7] * v2;
            sum += x01 + (x2 + x3);
            previous = v3;
        }
        for (; q < qEnd; ++q)
        {
            const double v = valueAt (q);
            table[2 * q] = sum + edge[2 * q] * v;
            table[2 * q + 1] = sum + edge[2 * q + 1] * previous;
            sum += density[q] * v;
            previous = v;
        }
        if (qEnd >= bins)
        {
            table[2 * bins] = sum;
            table[2 * bins + 1] = sum + edge[2 * bins + 1] * previous;
        }
        carriedSum = sum;
        carriedValue = previous;
    }

    // The first pass reads the held spectrum.
    void prefixPassFromHeld (const float* __restrict held, const double* __restrict density, const double* __restrict edge,
                             double* __restrict table, int bins, int qBegin, int qEnd, double& sum, double& previous) noexcept
    {
        prefixPass ([held] (int i) { return (double) held[i]; }, density, edge, table, bins, qBegin, qEnd, sum, previous);
    }

    // Later passes read the previous pass's (unnormalised) output straight from its table.
    void prefixPassFromTable (const int* __restrict upper, const int* __restrict lower, const double* __restrict previousTable,
                              const double* __restrict density, const double* __restrict edge, double* __restrict table,
                              int bins, int qBegin, int qEnd, double& sum, double& previous) noexcept
    {
        prefixPass ([upper, lower, previousTable] (int i) { return previousTable[upper[i]] - previousTable[lower[i]]; },
                    density, edge, table, bins, qBegin, qEnd, sum, previous);
    }

    void finalOutput (const int* __restrict upper, const int* __restrict lower, const double* __restrict table,
                      const float* __restrict normalisation, float* __restrict out, int bins) noexcept
    {
        for (int k = 0; k < bins; ++k)
            out[k] = normalisation[k] * (float) (table[upper[k]] - table[lower[k]]);
    }
} // namespace

void SpectrumAnalyzer::reserveSmoothingTables (int bins)
{
    const auto b = (size_t) std::max (bins, 1);
    if (upperEntry.size() >= b)
        return;

    upperEntry.resize (b);
    lowerEntry.resize (b);
    for (auto& d : densityWeight)
        d.resize (b);
    for (auto& e : edgeWeight)
        e.resize (2 * (b + 1));
    edgeFixups.resize (b + 2);     // runs of two bins: at most b / 2 at each band edge
    plainPosition.resize (2 * b);  // at most one empty run per output bin at each band edge
    for (auto& t : prefixTable)
        t.resize (2 * (b + 1) + 2 * b);
    bandLow.resize (b);
    bandHigh.resize (b);
    bandFront.resize (b);
    bandBack.resize (b);
}

template <typename ValueAt>
void SpectrumAnalyzer::finishPass (double* table, ValueAt valueAt, int weights) noexcept
{
    // The plain running sums F[q] that the pass did not store: the lower entry at q less its
    // edge term. Done before the fix-ups, which may add to that entry.
    const int bins = held.size;
    const double* edge = edgeWeight[weights].data();
    double* plain = table + 2 * (bins + 1);
    for (int j = 0; j < numPlainSlots; ++j)
    {
        const int q = plainPosition[(size_t) j];
        const double e = edge[2 * q + 1];
        plain[j] = e != 0.0 ? table[2 * q + 1] - e * valueAt (q - 1) : table[2 * q + 1];
    }

    for (int j = 0; j < numEdgeFixups; ++j)
    {
        const auto& fix = edgeFixups[(size_t) j];
        table[fix.target] += fix.weight[weights] * valueAt (fix.source);
    }
}

bool SpectrumAnalyzer::buildSmoothingTables (int bins) noexcept
{
    if (bins < 1 || upperEntry.size() < (size_t) bins || normalisation.size < bins)
        return false;

    // Each input bin's band (smoothingBands) and its density.
    double* density = densityWeight[0].data();
    if (! smoothingBands (bins, lowFactor, highFactor, bandLow.data(), bandHigh.data(), bandFront.data(), bandBack.data(), density))
        return false;

    // Output bin k gets all of the bins i in [lowerEnd(k), upperEnd(k)), where upperEnd(k)
    // counts the bands starting at or below k and lowerEnd(k) those ending at or below k;
    // the front part of the bands starting at k + 1 (i in [upperEnd(k), upperEnd(k + 1)));
    // and the back part of the bands ending at k (i in [lowerEnd(k - 1), lowerEnd(k))).
    // Those edge runs hold at most two bins: one edge weight per position plus a fix-up.
    const int positions = bins + 1;
    double* edge = edgeWeight[0].data();
    std::fill (edge, edge + 2 * positions, 0.0);
    numEdgeFixups = 0;
    numPlainSlots = 0;

    const auto visit = [&] (int k, int upperEnd, int lowerEnd, int frontRun, int backRun)
    {
        if (frontRun > 2 || backRun > 2 || numEdgeFixups + 2 > (int) edgeFixups.size()
            || numPlainSlots + 2 > (int) plainPosition.size())
            return false;

        if (frontRun > 0)
        {
            const int q = upperEnd;
            upperEntry[(size_t) k] = 2 * q;
            edge[2 * q] = (double) bandFront[(size_t) q] * density[q];
            if (frontRun == 2)
                edgeFixups[(size_t) numEdgeFixups++] = { 2 * q, q + 1, { (double) bandFront[(size_t) q + 1] * density[q + 1], 0.0 } };
        }
        else
        {
            upperEntry[(size_t) k] = 2 * positions + numPlainSlots;
            plainPosition[(size_t) numPlainSlots++] = upperEnd;
        }

        if (backRun > 0)
        {
            const int q = lowerEnd;
            lowerEntry[(size_t) k] = 2 * q + 1;
            edge[2 * q + 1] = -(double) bandBack[(size_t) q - 1] * density[q - 1];
            if (backRun == 2)
                edgeFixups[(size_t) numEdgeFixups++] = { 2 * q + 1, q - 2, { -(double) bandBack[(size_t) q - 2] * density[q - 2], 0.0 } };
        }
        else
        {
            lowerEntry[(size_t) k] = 2 * positions + numPlainSlots;
            plainPosition[(size_t) numPlainSlots++] = lowerEnd;
        }

        return true;
    };
    if (! walkEdgeRuns (bins, bandLow.data(), bandHigh.data(), visit))
        return false;

    // Each bin's share of a flat spectrum: one pass over ones, in double precision.
    {
        double* table = prefixTable[0].data();
        std::fill (smoothed.begin(), smoothed.end(), 1.0f);
        double sum = 0.0, previous = 0.0;
        prefixPassFromHeld (smoothed.data, density, edge, table, bins, 0, bins, sum, previous);
        finishPass (table, [] (int) { return 1.0; }, 0);
        for (int k = 0; k < bins; ++k)
            normalisation[k] = (float) (1.0 / (table[upperEntry[(size_t) k]] - table[lowerEntry[(size_t) k]]));
    }

    // The same weights with the normalisation folded in, for passes that read the previous
    // pass's unnormalised output: the value of bin i then carries the factor normalisation[i].
    const float* norm = normalisation.data;
    double* densityNormalised = densityWeight[1].data();
    double* edgeNormalised = edgeWeight[1].data();
    for (int q = 0; q < bins; ++q)
        densityNormalised[q] = density[q] * (double) norm[q];
    edgeNormalised[0] = edge[0] * (double) norm[0];
    edgeNormalised[1] = 0.0;
    for (int q = 1; q < bins; ++q)
    {
        edgeNormalised[2 * q] = edge[2 * q] * (double) norm[q];
        edgeNormalised[2 * q + 1] = edge[2 * q + 1] * (double) norm[q - 1];
    }
    edgeNormalised[2 * bins] = 0.0; // no input bin at position bins
    edgeNormalised[2 * bins + 1] = edge[2 * bins + 1] * (double) norm[bins - 1];
    for (int j = 0; j < numEdgeFixups; ++j)
    {
        auto& fix = edgeFixups[(size_t) j];
        fix.weight[1] = fix.weight[0] * (double) norm[fix.source];
    }

    return true;
}

int SpectrumAnalyzer::tablePartsPerPass() const noexcept
{
    return std::max (1, (held.size + tablePart - 1) / tablePart);
}

void SpectrumAnalyzer::smoothWithTables (int step) noexcept
{
    const int bins = held.size;
    const int parts = tablePartsPerPass();
    const int pass = step / parts;
    const int part = step % parts;
    const int qBegin = part * tablePart;
    const int qEnd = std::min (bins, qBegin + tablePart);
    const int* upper = upperEntry.data();
    const int* lower = lowerEntry.data();
    double* table = prefixTable[pass & 1].data();
    if (part == 0)
        tableSum = tableValue = 0.0;

    if (pass == 0)
    {
        // Pass 1 from the held spectrum into table 0.
        const float* h = held.data;
        prefixPassFromHeld (h, densityWeight[0].data(), edgeWeight[0].data(), table, bins, qBegin, qEnd, tableSum, tableValue);
        if (part == parts - 1)
            finishPass (table, [h] (int i) { return (double) h[i]; }, 0);
        return;
    }

    // Passes 2 to 4, each reading the previous pass's unnormalised output from its table.
    const double* previous = prefixTable[(pass - 1) & 1].data();
    prefixPassFromTable (upper, lower, previous, densityWeight[1].data(), edgeWeight[1].data(), table, bins, qBegin, qEnd,
                         tableSum, tableValue);
    if (part < parts - 1)
        return;

    finishPass (table, [upper, lower, previous] (int i) { return previous[upper[i]] - previous[lower[i]]; }, 1);
    if (pass == 3)
        finalOutput (upper, lower, table, normalisation.data, smoothed.data, bins);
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
