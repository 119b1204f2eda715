#include "dsp/FastConvFade.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dsp/VectorLanes.h"
#include "dsp/VectorOps.h"
#include "dsp/VectorPath.h"

namespace tesk
{
namespace
{
    // A response whose largest magnitude stays below this counts as silence.
    constexpr float silenceThreshold = 1.0e-5f;

    void sizeAndClear (AlignedBufferPair& pair, int n)
    {
        pair.setSize (n);
        pair.first.clear();
        pair.second.clear();
    }

    void sizeAndClear (AlignedBuffer& buffer, int n)
    {
        buffer.resize (n);
        buffer.clear();
    }

    void clearPair (AlignedBufferPair& pair) noexcept
    {
        pair.first.clear();
        pair.second.clear();
    }

    void copyPair (const AlignedBufferPair& source, AlignedBufferPair& destination, int n) noexcept
    {
        if (source.first.data == nullptr || destination.first.data == nullptr
            || source.second.data == nullptr || destination.second.data == nullptr)
            return;
        vec::copy (source.first.data, destination.first.data, n);
        vec::copy (source.second.data, destination.second.data, n);
    }

    void interpolatePair (AlignedBufferPair& a, const AlignedBufferPair& b, float w, int n) noexcept
    {
        vec::interpolate (a.first.data, b.first.data, w, a.first.data, n);
        vec::interpolate (a.second.data, b.second.data, w, a.second.data, n);
    }

    //==========================================================================
    // The tail: sum over k = 1 .. older of partition k times the input spectrum k
    // partitions back, per bin. Every bin is summed from 0 in the order of k, each term
    // as vec::complexMultiplyAdd forms it, so the result equals that of calling
    // complexMultiplyAccumulate once per partition on a cleared tail, bit for bit. The
    // kernel keeps a run of bins in registers while it goes through the partitions,
    // instead of reading and writing the whole tail once per partition.
    struct TailTerms
    {
        const AlignedBufferPair* partitions;          // partition k at [k]
        const AlignedBufferPair* inputSpectra;        // ring of p slots
        int ring, p, older;

        const AlignedBufferPair& input (int k) const noexcept
        {
            int slot = ring + k;
            if (slot >= p)
                slot -= p;
            return inputSpectra[slot];
        }
    };

    template <int W>
    TESK_ALWAYS_INLINE void sumTail (const TailTerms& terms, float* __restrict outRe, float* __restrict outIm, int bins) noexcept
    {
        using V = typename lanes::Floats<W>::Vector;
        constexpr int run = 4; // vectors per register run

        int b = 0;
        for (; b + run * W <= bins; b += run * W)
        {
            V re[run] {}, im[run] {};
            for (int k = 1; k <= terms.older; ++k)
            {
                const auto& h = terms.partitions[k];
                const auto& x = terms.input (k);
                const float* hr = h.first.data + b;
                const float* hi = h.second.data + b;
                const float* xr = x.first.data + b;
                const float* xi = x.second.data + b;
#pragma GCC unroll 4
                for (int j = 0; j < run; ++j)
                {
                    const V ar = lanes::loadFloats<W> (hr + j * W), ai = lanes::loadFloats<W> (hi + j * W);
                    const V br = lanes::loadFloats<W> (xr + j * W), bi = lanes::loadFloats<W> (xi + j * W);
                    re[j] = re[j] + (ar * br - ai * bi);
                    im[j] = im[j] + (ai * br + ar * bi);
                }
            }
#pragma GCC unroll 4
            for (int j = 0; j < run; ++j)
            {
                lanes::storeFloats<W> (outRe + b + j * W, re[j]);
                lanes::storeFloats<W> (outIm + b + j * W, im[j]);
            }
        }

        // The bins past the last whole run, one at a time.
        for (; b < bins; ++b)
        {
            float re = 0.0f, im = 0.0f;
            for (int k = 1; k <= terms.older; ++k)
            {
                const auto& h = terms.partitions[k];
                const auto& x = terms.input (k);
                const float ar = h.first.data[b], ai = h.second.data[b];
                const float br = x.first.data[b], bi = x.second.data[b];
                re = re + (ar * br - ai * bi);
                im = im + (ai * br + ar * bi);
            }
            outRe[b] = re;
            outIm[b] = im;
        }
    }

    void sumTailSse2 (const TailTerms& t, float* re, float* im, int bins) noexcept { sumTail<4> (t, re, im, bins); }
    __attribute__ ((target ("avx2"))) void sumTailAvx2 (const TailTerms& t, float* re, float* im, int bins) noexcept { sumTail<8> (t, re, im, bins); }
    __attribute__ ((target ("avx512f"))) void sumTailAvx512 (const TailTerms& t, float* re, float* im, int bins) noexcept { sumTail<16> (t, re, im, bins); }
} // namespace

//==============================================================================
FastConvFade::FastConvFade (FFTCache* fftCache, bool precompute)
    : precomputeTail (precompute), cache (fftCache)
{
}

FastConvFade::~FastConvFade() = default;

//==============================================================================
void FastConvFade::Engine::init (FastConvFade& convolver, bool usePrecomputedTail)
{
    owner = &convolver;
    precomputeTail = usePrecomputedTail;
    empty = true;
    overlapValid = true;

    const int p = convolver.numPartitions;
    const int bins = convolver.numBins;

    partitions.resize ((std::size_t) p);
    for (auto& partition : partitions)
        sizeAndClear (partition, bins);

    if (precomputeTail)
        sizeAndClear (tail, bins);
    else
        tail.release();

    sizeAndClear (blockSpectrum, bins);
    sizeAndClear (time, convolver.fftSize);
    sizeAndClear (overlap, convolver.partitionSize);
    sizeAndClear (head, convolver.partitionSize);
    sizeAndClear (base, convolver.partitionSize);
    headLength = 0;
    baseValid = false;
}

void FastConvFade::Engine::setImpulseResponse (const float* data, int length) noexcept
{
    const int b = owner->partitionSize;
    auto* fft = owner->transform;

    // time serves as scratch here: it is recomputed by the next processBlock.
    for (int i = 0; i < (int) partitions.size(); ++i)
    {
        const int start = i * b;
        const int count = std::clamp (length - start, 0, b);
        if (count > 0)
            vec::copy (data + start, time.data, count);
        vec::clear (time.data + count, owner->fftSize - count);

        auto& partition = partitions[(std::size_t) i];
        if (fft != nullptr && partition.first.data != nullptr && partition.second.data != nullptr)
            fft->forward (time.data, partition.first.data, partition.second.data);
    }

    // The first partition's taps once more, reversed, for the short calls.
    headLength = partitions.empty() ? 0 : std::clamp (length, 0, b);
    if (head.data != nullptr)
    {
        head.clear();
        for (int k = 0; k < headLength; ++k)
            head[b - 1 - k] = data[k];
    }
}

void FastConvFade::Engine::accumulateTail() noexcept
{
    const int p = (int) partitions.size();
    const int bins = owner->numBins;

    clearPair (tail);

    // A silent engine's partitions are all zero, so its tail is zero as well.
    if (p < 2 || empty || tail.first.data == nullptr)
        return;

    // Slots of partitions from before the last reset hold stale spectra: they count as zero.
    const int ring = owner->ringIndex;
    const int older = std::min (p - 1, owner->completedPartitions);

    if (older > 0)
    {
        const TailTerms terms { partitions.data(), owner->inputSpectra.data(), ring, p, older };
        switch (vectorPath())
        {
            case VectorPath::avx512: sumTailAvx512 (terms, tail.first.data, tail.second.data, bins); return;
            case VectorPath::avx2:   sumTailAvx2 (terms, tail.first.data, tail.second.data, bins); return;
            case VectorPath::sse2:   sumTailSse2 (terms, tail.first.data, tail.second.data, bins); return;
            case VectorPath::separate: break;
        }
    }

    // The plain form, one partition at a time over the whole tail.
    for (int k = 1; k <= older; ++k)
    {
        const auto& h = partitions[(std::size_t) k];
        const auto& x = owner->inputSpectra[(std::size_t) ((ring + k) % p)];
        vec::complexMultiplyAccumulate (h.first.data, h.second.data, x.first.data, x.second.data,
                                        tail.first.data, tail.second.data, bins);
    }
}

void FastConvFade::Engine::processBlock() noexcept
{
    if (empty)
    {
        time.clear();
        return;
    }

    const int p = (int) partitions.size();
    const int bins = owner->numBins;
    const int ring = owner->ringIndex;
    auto& re = blockSpectrum.first;
    auto& im = blockSpectrum.second;

    if (precomputeTail)
    {
        const auto& h = partitions[0];
        const auto& x = owner->inputSpectra[(std::size_t) ring];
        vec::complexMultiplyAdd (h.first.data, h.second.data, x.first.data, x.second.data,
                                 tail.first.data, tail.second.data, re.data, im.data, bins);
    }
    else
    {
        blockSpectrum.first.clear();
        blockSpectrum.second.clear();
        const int older = std::min (p - 1, owner->completedPartitions);
        for (int k = 0; k <= older; ++k)
        {
            const auto& h = partitions[(std::size_t) k];
            const auto& x = owner->inputSpectra[(std::size_t) ((ring + k) % p)];
            vec::complexMultiplyAccumulate (h.first.data, h.second.data, x.first.data, x.second.data,
                                            re.data, im.data, bins);
        }
    }

    owner->transform->inverse (re.data, im.data, time.data);
}

//==============================================================================
bool FastConvFade::prepare (int blockSize, Signal impulse, int offset)
{
    impulseLength = std::max (impulse.length, 0);
    partitionSize = fftSize = numPartitions = numBins = 0;
    ringIndex = fillPosition = completedPartitions = 0;
    fading = false;
    fadePosition = 0;

    if (blockSize <= 0)
    {
        // Silent until prepared again: no partitions, no slots.
        inputSpectra.clear();
        engineA.partitions.clear();
        engineB.partitions.clear();
        return false;
    }

    int b = minimumPartitionSize;
    while (b < blockSize)
        b <<= 1;
    partitionSize = b;

    if (impulseLength > 0)
    {
        fftSize = 2 * b;
        numPartitions = (int) std::ceil ((float) impulseLength / (float) b);
        numBins = b + 1;
        startOffset = std::clamp (offset, 0, b - 1);

        if (transform == nullptr || transform->size != fftSize)
        {
            if (cache != nullptr)
            {
                transform = cache->get (fftSize);
            }
            else
            {
                ownedTransform.reset();
                ownedTransform = std::make_unique<RealFFT> (fftSize);
                transform = ownedTransform.get();
            }
        }

        inputSpectra.resize ((std::size_t) numPartitions);
        for (auto& slot : inputSpectra)
            sizeAndClear (slot, numBins);

        sizeAndClear (inputBuffer, fftSize);
        ringIndex = 0;
        fillPosition = startOffset;
    }
    else
    {
        inputSpectra.clear();
    }

    engineA.init (*this, precomputeTail);
    engineB.init (*this, precomputeTail);

    if (! precomputeTail)
        sizeAndClear (deferredOutput, partitionSize);

    loadInto (engineA, impulse);
    reset (sampleRate);
    return true;
}

void FastConvFade::reset (double newSampleRate)
{
    sampleRate = newSampleRate;
    ringIndex = 0;
    fillPosition = startOffset;

    // The input slots keep their old spectra: with no completed partition they are not
    // read (each slot is written before it is used again), so nothing of size P x B is
    // cleared here.
    completedPartitions = 0;
    inputBuffer.clear();

    for (auto* engine : { &engineA, &engineB })
    {
        clearPair (engine->tail);
        clearPair (engine->blockSpectrum);
        engine->time.clear();
        engine->overlap.clear();
        engine->overlapValid = true;
        engine->baseValid = false;
    }

    deferredOutput.clear();
    updateFadeLength();

    if (fading)
    {
        fading = false;
        fadePosition = 0;
        swapEngines();
    }
}

void FastConvFade::setFadeTime (float milliseconds)
{
    fadeTimeMs = milliseconds;
    updateFadeLength();
}

void FastConvFade::updateFadeLength() noexcept
{
    // Single precision, as the lengths are quoted: 882 at 44.1 kHz, 960 at 48 kHz for 20 ms.
    const float samples = (float) sampleRate * (fadeTimeMs * 0.001f);
    fadeLength = std::isfinite (samples) && samples < 1.0e9f ? (int) samples : 0;
    fadeStep = fadeLength >= 1 ? 1.0f / (float) fadeLength : 0.0f;
}

void FastConvFade::loadInto (Engine& engine, Signal impulse) noexcept
{
    const int length = impulse.data != nullptr ? std::max (impulse.length, 0) : 0;

    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
        peak = std::max (peak, std::abs (impulse.data[i]));

    if (peak < silenceThreshold)
    {
        for (auto& partition : engine.partitions)
            clearPair (partition);
        engine.head.clear();
        engine.headLength = 0;
        engine.empty = true;
    }
    else
    {
        engine.setImpulseResponse (impulse.data, length);
        engine.empty = false;
    }

    if (precomputeTail)
        engine.accumulateTail();

    engine.overlapValid = false;
    engine.baseValid = false;
}

void FastConvFade::loadImpulseResponse (Signal impulse)
{
    if (numPartitions == 0)
        return;

    if (fading && engineB.overlapValid)
    {
        // A crossfade is audible: fold the mixture heard now into A. Convolution is linear,
        // so A then produces exactly that mixture and the new fade starts without a jump.
        const float w = fadeLength <= 0 ? 1.0f : std::clamp ((float) fadePosition * fadeStep, 0.0f, 1.0f);

        for (int k = 0; k < numPartitions; ++k)
            interpolatePair (engineA.partitions[(std::size_t) k], engineB.partitions[(std::size_t) k], w, numBins);

        if (precomputeTail)
            interpolatePair (engineA.tail, engineB.tail, w, numBins);

        vec::interpolate (engineA.overlap.data, engineB.overlap.data, w, engineA.overlap.data, partitionSize);
        vec::interpolate (engineA.head.data, engineB.head.data, w, engineA.head.data, partitionSize);
        engineA.headLength = std::max (engineA.headLength, engineB.headLength);
        engineA.baseValid = false;
        engineA.empty = engineA.empty && engineB.empty;

        loadInto (engineB, impulse);

        vec::copy (engineA.overlap.data, engineB.overlap.data, partitionSize);
        engineB.overlapValid = true;
        engineB.baseValid = false;
    }
    else
    {
        loadInto (engineB, impulse);
    }

    fading = true;
    fadePosition = 0;
}

void FastConvFade::copyImpulseFrom (const FastConvFade& other)
{
    // Partitions of another size or count would be read or written out of bounds.
    if (&other == this || numPartitions == 0 || other.numPartitions != numPartitions
        || other.numBins != numBins || other.precomputeTail != precomputeTail)
        return;

    const auto copyResponse = [this] (const Engine& source, Engine& destination)
    {
        for (int k = 0; k < numPartitions; ++k)
            copyPair (source.partitions[(std::size_t) k], destination.partitions[(std::size_t) k], numBins);
        vec::copy (source.head.data, destination.head.data, partitionSize);
        destination.headLength = source.headLength;
        destination.empty = source.empty;
        if (precomputeTail)
            destination.accumulateTail();
        destination.overlapValid = false;
        destination.baseValid = false;
    };

    copyResponse (other.engineA, engineA);

    fading = other.fading;
    fadePosition = other.fadePosition;

    if (fading)
        copyResponse (other.engineB, engineB);
}

//==============================================================================
void FastConvFade::process (Signal input, float* out, int outLength)
{
    if (numPartitions == 0 || transform == nullptr || ! transform->isValid())
    {
        if (out != nullptr && outLength > 0)
            vec::clear (out, outLength);
        return;
    }

    if (input.data == nullptr || out == nullptr)
        return;

    const int b = partitionSize;

    for (int c = 0; c < input.length;)
    {
        const int chunk = std::min (b - fillPosition, input.length - c);

        // The input chunk is copied before out is written, so out may alias the input.
        vec::copy (input.data + c, inputBuffer.data + fillPosition, chunk);
        const int offset = fillPosition;
        fillPosition += chunk;

        if (precomputeTail)
        {
            // A call that ends the partition always transforms: the partition's spectrum
            // and the next overlap come out of that transform.
            if (fillPosition < b && shortCallIsCheaper (offset, chunk))
                processShortCall (offset, chunk, out + c);
            else
                processBlock (offset, chunk, out + c);

            if (fillPosition == b)
                endBlock();
        }
        else
        {
            vec::copy (deferredOutput.data + offset, out + c, chunk);

            if (fillPosition == b)
            {
                processBlock (0, b, deferredOutput.data);
                endBlock();
            }
        }

        c += chunk;
    }
}

void FastConvFade::processBlock (int offset, int count, float* out) noexcept
{
    auto& slot = inputSpectra[(std::size_t) ringIndex];
    transform->forward (inputBuffer.data, slot.first.data, slot.second.data);

    engineA.processBlock();

    const float scale = transform->reciprocal;
    const float* aTime = engineA.time.data + offset;
    const float* aOverlap = engineA.overlap.data + offset;

    if (! fading)
    {
        vec::addScale (aTime, aOverlap, scale, out, count);
        return;
    }

    engineB.processBlock();

    if (! engineB.overlapValid)
    {
        // B has no history yet: A alone until the partition ends.
        vec::addScale (aTime, aOverlap, scale, out, count);
        return;
    }

    const float* bTime = engineB.time.data + offset;
    const float* bOverlap = engineB.overlap.data + offset;
    const int t = std::clamp (fadeLength - fadePosition, 0, count);
    const float startWeight = (float) fadePosition * fadeStep;

    for (int i = 0; i < t; ++i)
    {
        const float a = aTime[i] + aOverlap[i];
        const float bValue = bTime[i] + bOverlap[i];
        out[i] = (a + (bValue - a) * ((float) i * fadeStep + startWeight)) * scale;
    }

    vec::addScale (bTime + t, bOverlap + t, scale, out + t, count - t);
    fadePosition += count;
}

bool FastConvFade::shortCallIsCheaper (int offset, int count) const noexcept
{
    // Time-domain cost of the call: output sample j of the partition takes up to j + 1
    // multiply-adds. Against it, a transformed call costs a forward and an inverse
    // transform of 2B points.
    const long long first = offset + 1;
    const long long last = (long long) offset + count;
    const long long timeDomain = (first + last) * count / 2;

    int log2Size = 0;
    while ((1 << log2Size) < fftSize)
        ++log2Size;
    const long long transformed = 2LL * fftSize * log2Size * transformCostFactor;
    return timeDomain <= transformed;
}

void FastConvFade::prepareBase (Engine& engine) noexcept
{
    // What the older partitions add to the current one: the tail's inverse transform
    // (first half) and the previous partition's overlap, scaled like the output.
    const int b = partitionSize;
    const float scale = transform->reciprocal;

    if (engine.empty)
    {
        vec::scale (engine.overlap.data, scale, engine.base.data, b);
    }
    else
    {
        // time is free here: a transformed call rewrites it before anything reads it.
        transform->inverse (engine.tail.first.data, engine.tail.second.data, engine.time.data);
        vec::addScale (engine.time.data, engine.overlap.data, scale, engine.base.data, b);
    }
    engine.baseValid = true;
}

float FastConvFade::headOutput (const Engine& engine, int position) const noexcept
{
    // The current partition's input so far, x[0..position], against the first taps:
    // sum over m of x[m] h[position - m], with h[position - m] = head[B - 1 - position + m].
    if (engine.empty || engine.headLength <= 0)
        return 0.0f;
    const int first = std::max (0, position - engine.headLength + 1);
    return vec::dotProduct (inputBuffer.data + first, engine.head.data + (partitionSize - 1 - position) + first,
                            position - first + 1);
}

void FastConvFade::processShortCall (int offset, int count, float* out) noexcept
{
    if (! engineA.baseValid)
        prepareBase (engineA);

    const float* aBase = engineA.base.data + offset;

    // Not fading, or B has no history yet: A alone (as in processBlock).
    if (! fading || ! engineB.overlapValid)
    {
        for (int i = 0; i < count; ++i)
            out[i] = aBase[i] + headOutput (engineA, offset + i);
        return;
    }

    if (! engineB.baseValid)
        prepareBase (engineB);

    const float* bBase = engineB.base.data + offset;
    const int t = std::clamp (fadeLength - fadePosition, 0, count);
    const float startWeight = (float) fadePosition * fadeStep;

    for (int i = 0; i < count; ++i)
    {
        const float a = aBase[i] + headOutput (engineA, offset + i);
        const float bValue = bBase[i] + headOutput (engineB, offset + i);
        out[i] = i < t ? a + (bValue - a) * ((float) i * fadeStep + startWeight) : bValue;
    }

    fadePosition += count;
}

void FastConvFade::endBlock() noexcept
{
    const int b = partitionSize;

    vec::clear (inputBuffer.data, b);
    ringIndex = (ringIndex < 1 ? numPartitions : ringIndex) - 1;
    fillPosition = 0;
    completedPartitions = std::min (completedPartitions + 1, numPartitions);
    engineA.baseValid = engineB.baseValid = false;

    vec::copy (engineA.time.data + b, engineA.overlap.data, b);
    if (precomputeTail)
        engineA.accumulateTail();
    engineA.overlapValid = true;

    if (fading)
    {
        vec::copy (engineB.time.data + b, engineB.overlap.data, b);
        if (precomputeTail)
            engineB.accumulateTail();
        engineB.overlapValid = true;

        if (fadePosition >= fadeLength)
        {
            fading = false;
            fadePosition = 0;
            swapEngines();
        }
    }
}

void FastConvFade::swapEngines() noexcept
{
    Engine temporary (std::move (engineA));
    engineA = std::move (engineB);
    engineB = std::move (temporary);
}
} // namespace tesk
