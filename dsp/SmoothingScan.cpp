#include "dsp/SmoothingScan.h"

#include <algorithm>
#include <immintrin.h>

namespace tesk
{
namespace
{
    // The arrays of one smoothing pass.
    struct PassArrays
    {
        const double* density;
        const double* front;
        const double* back;
        const double* in;        // the pass's input by position, zero beyond the bins
        double* upper;           // by position (the plain form only)
        double* lower;           // by position
        const int* upperPosition;
        const int* lowerPosition;
        const SmoothingScan::Block* blocks;
        const std::uint8_t* upperIndex;
        int positions;           // a multiple of eight
        int bins;
        double* out;
    };

    // The scan: per position q, upper = P[q] + front[q] * v[q] and lower = P[q] +
    // back[q] * v[q - 1]. The running sum advances eight positions at a time: within the
    // eight, the products are summed as a three-step ladder (each position adds its
    // neighbour one, then two, then four positions back), and each position's P is the
    // carried sum plus the ladder's sum of the positions before it.
    //
    // The scan may run in parts: positions qBegin .. qEnd - 1 (multiples of eight), with
    // the running sum and the value before qBegin carried from the part before.
    void scanPlainForm (const PassArrays& a, int qBegin, int qEnd, double& carriedSum, double& carriedValue) noexcept
    {
        double sum = carriedSum, previousValue = carriedValue;
        for (int q0 = qBegin; q0 < qEnd; q0 += 8)
        {
            double x[8], s1[8], s2[8], s3[8];
            for (int j = 0; j < 8; ++j)
                x[j] = a.density[q0 + j] * a.in[q0 + j];
            for (int j = 0; j < 8; ++j)
                s1[j] = x[j] + (j >= 1 ? x[j - 1] : 0.0);
            for (int j = 0; j < 8; ++j)
                s2[j] = s1[j] + (j >= 2 ? s1[j - 2] : 0.0);
            for (int j = 0; j < 8; ++j)
                s3[j] = s2[j] + (j >= 4 ? s2[j - 4] : 0.0);

            double at = sum; // P at the position
            for (int j = 0; j < 8; ++j)
            {
                const double v = a.in[q0 + j];
                a.upper[q0 + j] = at + a.front[q0 + j] * v;
                a.lower[q0 + j] = at + a.back[q0 + j] * previousValue;
                at = sum + s3[j];
                previousValue = v;
            }
            sum = sum + s3[7];
        }
        carriedSum = sum;
        carriedValue = previousValue;
    }

    void readPlainForm (const PassArrays& a) noexcept
    {
        for (int k = 0; k < a.bins; ++k)
            a.out[k] = a.upper[a.upperPosition[k]] - a.lower[a.lowerPosition[k]];
    }

    // x shifted up by n lanes, with the top lanes of `below` coming in.
    template <int n>
    __attribute__ ((target ("avx512f"), always_inline)) inline __m512d shiftedUp (__m512d x, __m512d below) noexcept
    {
        return _mm512_castsi512_pd (_mm512_alignr_epi64 (_mm512_castpd_si512 (x), _mm512_castpd_si512 (below), 8 - n));
    }

    __attribute__ ((target ("avx512f"), always_inline)) inline __m512i indexOf (const std::uint8_t* index) noexcept
    {
        return _mm512_cvtepu8_epi64 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (index)));
    }

    // The bins of a block that the scan's one window does not finish (more than eight of
    // them, as in the last block, where the top bins all read the end of the scan; or
    // lower values further apart): eight at a time with their lower values gathered, the
    // rest one by one, from the block's upper values.
    __attribute__ ((noinline, target ("avx512f"))) void finishBlockByBins (const PassArrays& a, const SmoothingScan::Block& block,
                                                                          const double* lanes) noexcept
    {
        const __m512d u = _mm512_load_pd (lanes);
        int k = block.firstBin;
        const int end = block.firstBin + block.count;
        for (; k + 8 <= end; k += 8)
        {
            const __m256i positions = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (a.lowerPosition + k));
            const __m512d l = _mm512_i32gather_pd (positions, a.lower, 8);
            _mm512_storeu_pd (a.out + k, _mm512_sub_pd (_mm512_permutexvar_pd (indexOf (a.upperIndex + k), u), l));
        }
        for (; k < end; ++k)
            a.out[k] = lanes[a.upperIndex[k]] - a.lower[a.lowerPosition[k]];
    }

    // The scan on vectors of eight positions. The carried sum, in every lane, advances by
    // the eight positions' total, formed off that chain (the same sum as the last lane of
    // `after`). The bins whose upper values lie in the eight positions are finished right
    // away, eight per store: their lower positions lie at or before their upper ones, so
    // they are scanned already. The lanes past a block's bins are overwritten by the next
    // blocks' stores, and past the last bin cleared at the end.
    //
    // As the plain form, the scan may run in parts, with the running sum and the value
    // before the part carried; the last part clears the lanes past the last bin.
    __attribute__ ((target ("avx512f"))) void scanAvx512 (const PassArrays& a, int qBegin, int qEnd, double& carriedSum,
                                                         double& carriedValue) noexcept
    {
        const double* __restrict density = a.density;
        const double* __restrict frontWeight = a.front;
        const double* __restrict backWeight = a.back;
        const double* __restrict values = a.in;
        double* __restrict lower = a.lower;
        double* __restrict out = a.out;
        const SmoothingScan::Block* __restrict blocks = a.blocks;
        const int positions = a.positions;

        const __m512d zero = _mm512_setzero_pd();
        const __m512i lastLane = _mm512_set1_epi64 (7);
        __m512d sum = _mm512_set1_pd (carriedSum), previous = _mm512_set1_pd (carriedValue);
        for (int q = qBegin; q < qEnd; q += 8)
        {
            const __m512d v = _mm512_loadu_pd (values + q);
            const __m512d x = _mm512_mul_pd (_mm512_loadu_pd (density + q), v);
            const __m512d s1 = _mm512_add_pd (x, shiftedUp<1> (x, zero));
            const __m512d s2 = _mm512_add_pd (s1, shiftedUp<2> (s1, zero));
            const __m512d s3 = _mm512_add_pd (s2, shiftedUp<4> (s2, zero));
            const __m512d at = shiftedUp<1> (_mm512_add_pd (sum, s3), sum); // P at q .. q + 7
            const __m512d before = shiftedUp<1> (v, previous);              // the values at q - 1 .. q + 6
            const __m512d u = _mm512_add_pd (at, _mm512_mul_pd (_mm512_loadu_pd (frontWeight + q), v));
            _mm512_storeu_pd (lower + q, _mm512_add_pd (at, _mm512_mul_pd (_mm512_loadu_pd (backWeight + q), before)));

            const SmoothingScan::Block& block = blocks[q / 8];
            const __m512d l = _mm512_permutexvar_pd (indexOf (block.offset), _mm512_loadu_pd (lower + block.lowerBase));
            _mm512_storeu_pd (out + block.firstBin, _mm512_sub_pd (_mm512_permutexvar_pd (indexOf (block.index), u), l));
            if (! block.simple)
            {
                alignas (64) double lanes[8];
                _mm512_store_pd (lanes, u);
                finishBlockByBins (a, block, lanes);
            }

            sum = _mm512_add_pd (sum, _mm512_permutexvar_pd (lastLane, s3));
            previous = v;
        }

        alignas (64) double lanes[8];
        _mm512_store_pd (lanes, sum);
        carriedSum = lanes[0]; // every lane holds the sum
        _mm512_store_pd (lanes, previous);
        carriedValue = lanes[7];

        if (qEnd >= positions)
        {
            _mm512_storeu_pd (out + a.bins, zero);
            _mm512_storeu_pd (out + a.bins + 8, zero);
        }
    }

    // Terms first .. end - 1, out[bin] += weight * in[source], eight at a time: the bins of
    // one run are all different, so each eight gather and scatter without collisions.
    __attribute__ ((target ("avx512f"))) void addTermsAvx512 (const int* bin, const int* source, const double* weight,
                                                             const double* in, double* out, int first, int end) noexcept
    {
        int j = first;
        for (; j + 8 <= end; j += 8)
        {
            const __m256i b = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (bin + j));
            const __m256i s = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + j));
            const __m512d term = _mm512_mul_pd (_mm512_loadu_pd (weight + j), _mm512_i32gather_pd (s, in, 8));
            _mm512_i32scatter_pd (out, b, _mm512_add_pd (_mm512_i32gather_pd (b, out, 8), term), 8);
        }
        for (; j < end; ++j)
            out[bin[j]] += weight[j] * in[source[j]];
    }

    __attribute__ ((target ("avx512f"))) void widenAvx512 (const float* in, double* out, int n) noexcept
    {
        int k = 0;
        for (; k + 8 <= n; k += 8)
            _mm512_storeu_pd (out + k, _mm512_cvtps_pd (_mm256_loadu_ps (in + k)));
        for (; k < n; ++k)
            out[k] = (double) in[k];
    }

    __attribute__ ((target ("avx512f"))) void normaliseAvx512 (const double* in, const double* norm, float* out, int n) noexcept
    {
        int k = 0;
        for (; k + 8 <= n; k += 8)
            _mm256_storeu_ps (out + k, _mm512_cvtpd_ps (_mm512_mul_pd (_mm512_loadu_pd (norm + k), _mm512_loadu_pd (in + k))));
        for (; k < n; ++k)
            out[k] = (float) (norm[k] * in[k]);
    }
} // namespace

void SmoothingScan::reserve (int maxBins)
{
    const auto b = (size_t) std::max (maxBins, 1);
    if (upperPosition.size() >= b)
        return;

    const auto numPositions = (b + 2 + 7) & ~(size_t) 7;
    weights.resize (6 * numPositions);
    normalisation.resize (b);
    upperPosition.resize (b);
    lowerPosition.resize (b);
    edgeRuns.resize (b);
    // At most one term on each side of every bin (and room for a whole vector past them).
    termBin.resize (2 * b + 8);
    termSource.resize (2 * b + 8);
    termWeight[0].resize (2 * b + 8);
    termWeight[1].resize (2 * b + 8);
    blocks.resize (numPositions / 8);
    upperIndex.resize (b + 16);
    sums.resize (2 * (numPositions + 16));
    values.resize (2 * (numPositions + 16));
    bandLow.resize (b);
    bandHigh.resize (b);
    bandFront.resize (b);
    bandBack.resize (b);
}

void SmoothingScan::release() noexcept
{
    *this = SmoothingScan();
}

bool smoothingBands (int bins, float lowFactor, float highFactor, int* bandLow, int* bandHigh, float* bandFront,
                     float* bandBack, double* density) noexcept
{
    int previousLow = 0, previousHigh = 0;
    for (int i = 0; i < bins; ++i)
    {
        const float lo = (float) i * lowFactor + 0.5f;
        const float hi = (float) i * highFactor + 0.5f;
        if (! (hi < 1.0e9f) || ! (lo >= 0.0f))
            return false;

        if (hi - lo <= 1.0f)
        {
            bandLow[(size_t) i] = i;
            bandHigh[(size_t) i] = i + 1;
            bandFront[(size_t) i] = 0.0f;
            bandBack[(size_t) i] = 0.0f;
            density[i] = 1.0;
        }
        else
        {
            const int g = (int) hi;
            const int lowFloor = (int) lo;
            const int c = (float) lowFloor < lo ? lowFloor + 1 : lowFloor;
            const float front = (float) c - lo;
            const float back = hi - (float) g;
            bandLow[(size_t) i] = c;
            bandHigh[(size_t) i] = g;
            bandFront[(size_t) i] = front;
            bandBack[(size_t) i] = back;
            density[i] = 1.0 / (double) ((float) (g - c) + front + back);
        }

        // The prefix form needs band edges that never move down as i grows.
        if (bandLow[(size_t) i] < previousLow || bandHigh[(size_t) i] < previousHigh || bandHigh[(size_t) i] < bandLow[(size_t) i])
            return false;
        previousLow = bandLow[(size_t) i];
        previousHigh = bandHigh[(size_t) i];
    }
    return true;
}

bool SmoothingScan::build (int numBins, float lowFactor, float highFactor) noexcept
{
    if (isBuiltFor (numBins, lowFactor, highFactor))
        return true;

    // A failed build leaves no tables: smooth() then does nothing.
    bins = numBins;
    positions = (numBins + 2 + 7) & ~7;
    partsPerPass = (positions + partPositions - 1) / partPositions;
    builtLowFactor = lowFactor;
    builtHighFactor = highFactor;
    if (! buildTables (lowFactor, highFactor))
        bins = positions = 0;
    return bins > 0;
}

bool SmoothingScan::buildTables (float lowFactor, float highFactor) noexcept
{
    if (bins < 1 || upperPosition.size() < (size_t) bins || weights.size() < 6 * (size_t) positions
        || blocks.size() < (size_t) positions / 8 || upperIndex.size() < (size_t) bins + 16 || sums.size() < 2 * ((size_t) positions + 16) || values.size() < 2 * ((size_t) positions + 16))
        return false;

    // Each input bin's band (smoothingBands) and its density.
    double* density = weights.data();
    double* front = density + positions;
    double* back = front + positions;
    std::fill (density, density + 3 * positions, 0.0);

    if (! smoothingBands (bins, lowFactor, highFactor, bandLow.data(), bandHigh.data(), bandFront.data(), bandBack.data(), density))
        return false;

    // Output bin k gets all of the bins i in [lowerEnd(k), upperEnd(k)), where upperEnd(k)
    // counts the bands starting at or below k and lowerEnd(k) those ending at or below k;
    // the front part of the bands starting at k + 1 (i in [upperEnd(k), upperEnd(k + 1)));
    // and the back part of the bands ending at k (i in [lowerEnd(k - 1), lowerEnd(k))).
    // Those edge runs hold at most two bins. The first one's weight belongs to the
    // position the run starts at (front) or ends at (back).
    const auto visit = [&] (int k, int upperEnd, int lowerEnd, int frontRun, int backRun)
    {
        if (frontRun > 2 || backRun > 2)
            return false;

        upperPosition[(size_t) k] = upperEnd;
        lowerPosition[(size_t) k] = lowerEnd;
        edgeRuns[(size_t) k] = (std::uint8_t) (frontRun | (backRun << 2));
        if (frontRun > 0)
            front[upperEnd] = (double) bandFront[(size_t) upperEnd] * density[upperEnd];
        if (backRun > 0)
            back[lowerEnd] = -(double) bandBack[(size_t) lowerEnd - 1] * density[lowerEnd - 1];

        return true;
    };
    if (! walkEdgeRuns (bins, bandLow.data(), bandHigh.data(), visit))
        return false;

    // Each bin's other terms, upper side first: the second bin of a run, or, where the
    // bin's run is empty, taking back the edge term that another bin's run left at its
    // position (its value is then the plain running sum there).
    numTerms = 0;
    const auto addTerm = [this] (int bin, int source, double weight)
    {
        if (weight != 0.0)
        {
            termBin[(size_t) numTerms] = bin;
            termSource[(size_t) numTerms] = source;
            termWeight[0][(size_t) numTerms] = weight;
            ++numTerms;
        }
    };
    for (int k = 0; k < bins; ++k)
    {
        const int frontRun = edgeRuns[(size_t) k] & 3;
        const int u = upperPosition[(size_t) k];
        if (frontRun == 2)
            addTerm (k, u + 1, (double) bandFront[(size_t) u + 1] * density[u + 1]);
        else if (frontRun == 0)
            addTerm (k, u, -front[u]);
    }
    numUpperTerms = numTerms;
    for (int k = 0; k < bins; ++k)
    {
        const int backRun = edgeRuns[(size_t) k] >> 2;
        const int l = lowerPosition[(size_t) k];
        if (backRun == 2)
            addTerm (k, l - 2, (double) bandBack[(size_t) l - 2] * density[l - 2]);
        else if (backRun == 0 && l > 0)
            addTerm (k, l - 1, back[l]);
    }

    // For the AVX-512 form: per eight positions, the bins whose upper values lie there,
    // and the window of their lower values.
    int firstBin = 0;
    for (int b = 0; b < positions / 8; ++b)
    {
        auto& block = blocks[(size_t) b];
        block.firstBin = firstBin;
        block.count = 0;
        while (firstBin + block.count < bins && upperPosition[(size_t) (firstBin + block.count)] < 8 * b + 8)
            ++block.count;
        firstBin += block.count;
    }
    for (int k = 0; k < bins; ++k)
        upperIndex[(size_t) k] = (std::uint8_t) (upperPosition[(size_t) k] & 7);
    std::fill (upperIndex.begin() + bins, upperIndex.end(), (std::uint8_t) 0);
    for (int b = 0; b < positions / 8; ++b)
    {
        auto& block = blocks[(size_t) b];
        std::copy (upperIndex.begin() + block.firstBin, upperIndex.begin() + block.firstBin + 8, block.index);
    }
    for (int b = 0; b < positions / 8; ++b)
    {
        auto& block = blocks[(size_t) b];
        block.lowerBase = block.count > 0 ? lowerPosition[(size_t) block.firstBin] : 0;
        block.simple = block.count <= 8;
        for (int j = 0; j < 8; ++j)
        {
            const int offset = j < block.count ? lowerPosition[(size_t) (block.firstBin + j)] - block.lowerBase : 0;
            block.simple = block.simple && offset < 8;
            block.offset[j] = (std::uint8_t) std::min (offset, 7);
        }
    }

    // The value arrays start (and beyond the bins, stay) at zero.
    std::fill (values.begin(), values.end(), 0.0);
    std::fill (sums.begin(), sums.end(), 0.0);

    // Each bin's share of a flat spectrum: one pass over ones.
    const auto stride = (size_t) positions + 16;
    double* ones = values.data();
    double* share = ones + stride;
    std::fill (ones, ones + bins, 1.0);
    runPass (0, ones, share, false);
    for (int k = 0; k < bins; ++k)
        normalisation[(size_t) k] = 1.0 / share[k];
    std::fill (values.begin(), values.end(), 0.0);

    // The same weights with the normalisation folded in, for passes that read the previous
    // pass's unnormalised output: the value of bin i then carries the factor norm[i].
    const double* norm = normalisation.data();
    double* densityNormalised = back + positions;
    double* frontNormalised = densityNormalised + positions;
    double* backNormalised = frontNormalised + positions;
    std::fill (densityNormalised, densityNormalised + 3 * positions, 0.0);
    for (int q = 0; q < bins; ++q)
    {
        densityNormalised[q] = density[q] * norm[q];
        frontNormalised[q] = front[q] * norm[q];
    }
    for (int q = 1; q <= bins; ++q)
        backNormalised[q] = back[q] * norm[q - 1];
    for (int j = 0; j < numTerms; ++j)
        termWeight[1][(size_t) j] = termWeight[0][(size_t) j] * norm[termSource[(size_t) j]];

    return true;
}

void SmoothingScan::runPass (int kind, const double* in, double* out, bool wide) noexcept
{
    for (int part = 0; part < partsPerPass; ++part)
        runPassPart (kind, in, out, wide, part);
}

void SmoothingScan::runPassPart (int kind, const double* in, double* out, bool wide, int part) noexcept
{
    const auto stride = (size_t) positions + 16;
    double* upper = sums.data();
    const double* w = weights.data() + (size_t) (3 * kind * positions);

    const PassArrays pass { w, w + positions, w + 2 * positions, in, upper, upper + stride,
                            upperPosition.data(), lowerPosition.data(), blocks.data(), upperIndex.data(),
                            positions, bins, out };

    if (part == 0)
        scanSum = scanValue = 0.0;
    const int qBegin = part * partPositions;
    const int qEnd = std::min (positions, qBegin + partPositions);
    if (wide)
        scanAvx512 (pass, qBegin, qEnd, scanSum, scanValue);
    else
        scanPlainForm (pass, qBegin, qEnd, scanSum, scanValue);

    if (part < partsPerPass - 1)
        return;

    if (! wide)
        readPlainForm (pass);

    const int* bin = termBin.data();
    const int* source = termSource.data();
    const double* weight = termWeight[kind].data();
    if (wide)
    {
        addTermsAvx512 (bin, source, weight, in, out, 0, numUpperTerms);
        addTermsAvx512 (bin, source, weight, in, out, numUpperTerms, numTerms);
    }
    else
    {
        for (int j = 0; j < numTerms; ++j)
            out[bin[j]] += weight[j] * in[source[j]];
    }
}

void SmoothingScan::smooth (const float* held, float* smoothed, bool wide) noexcept
{
    for (int step = 0; step < getNumSteps(); ++step)
        smoothStep (step, held, smoothed, wide);
}

void SmoothingScan::smoothStep (int step, const float* held, float* smoothed, bool wide) noexcept
{
    if (bins < 1 || step < 0 || step >= getNumSteps())
        return;

    const int pass = step / partsPerPass;
    const int part = step % partsPerPass;
    const auto stride = (size_t) positions + 16;
    double* value[2] = { values.data(), values.data() + stride };
    if (step == 0)
    {
        if (wide)
            widenAvx512 (held, value[0], bins);
        else
            for (int k = 0; k < bins; ++k)
                value[0][k] = (double) held[k];
    }

    // Pass 1 from the held spectrum, passes 2 to 4 from the previous pass's unnormalised
    // output; the result lands back in value[0].
    runPassPart (pass == 0 ? 0 : 1, value[pass & 1], value[(pass + 1) & 1], wide, part);

    if (step == getNumSteps() - 1)
    {
        const double* norm = normalisation.data();
        if (wide)
            normaliseAvx512 (value[0], norm, smoothed, bins);
        else
            for (int k = 0; k < bins; ++k)
                smoothed[k] = (float) (norm[k] * value[0][k]);
    }
}

} // namespace tesk
