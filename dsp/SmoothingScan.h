#pragma once

#include <cstdint>
#include <vector>

namespace tesk
{
/** The band of every input bin i of the constant-Q smoothing: bin i spreads over
    [lo, hi) = [i x lowFactor + 0.5, i x highFactor + 0.5) on a scale where bin j covers
    [j, j + 1): the partial bin bandLow - 1 (fraction bandFront), the whole bins bandLow ..
    bandHigh - 1 and the partial bin bandHigh (fraction bandBack). A band narrower than one
    bin goes entirely into bin i. density[i] is 1 / the band's width. Single-precision edges,
    as the smoothing's scatter form computes them. False when an edge is not finite or the
    edges move down as i grows (the prefix forms need them never to). Does not allocate. */
bool smoothingBands (int bins, float lowFactor, float highFactor, int* bandLow, int* bandHigh, float* bandFront,
                     float* bandBack, double* density) noexcept;

/** Walks the output bins k = 0 .. bins - 1 of the smoothing with the bands of
    smoothingBands: upperEnd counts the bands starting at or below k, lowerEnd those ending
    at or below k; frontRun is the number of bands starting at k + 1 and backRun the number
    ending at k. visit (k, upperEnd, lowerEnd, frontRun, backRun) returns false to stop the
    walk, which then returns false. */
template <typename Visit>
bool walkEdgeRuns (int bins, const int* bandLow, const int* bandHigh, Visit&& visit)
{
    int upperEnd = 0;     // upperEnd(k), advanced from k - 1
    int lowerEndPrev = 0; // lowerEnd(k - 1): no band ends below bin 0
    int lowerEnd = 0;
    while (upperEnd < bins && bandLow[upperEnd] <= 0)
        ++upperEnd;

    for (int k = 0; k < bins; ++k)
    {
        int upperNext = upperEnd;
        while (upperNext < bins && bandLow[upperNext] <= k + 1)
            ++upperNext;
        while (lowerEnd < bins && bandHigh[lowerEnd] <= k)
            ++lowerEnd;

        if (! visit (k, upperEnd, lowerEnd, upperNext - upperEnd, lowerEnd - lowerEndPrev))
            return false;

        upperEnd = upperNext;
        lowerEndPrev = lowerEnd;
    }
    return true;
}

/** The spectrum analyser's constant-Q smoothing (SpectrumAnalyzer, four passes of a box
    over [i x lowFactor, i x highFactor] bins per input bin i, each normalised so that a
    flat spectrum stays flat) in a form for AVX-512.

    One pass gives bin k the sum, over the input bins i whose band reaches it, of the part
    of v[i] that lands in k. The bands' edges never move down as i grows, so the bins whose
    band covers k wholly are a run [G(k), A(k)), and k gets P[A(k)] - P[G(k)] with P the
    running sum of the band densities (P[q] = sum over i < q of v[i] / width[i]); the
    partial bins at the band edges add at most two terms on each side. The first term on
    each side depends only on the position it sits at, so a sequential scan writes, per
    position q, P[q] plus the front term there ("upper") and P[q] less the back term
    ("lower"); bin k is upper at A(k) less lower at G(k), plus its few other terms (a second
    partial bin, or taking back an edge term that does not apply to it), added afterwards.
    All in double precision.

    The scan advances eight positions at a time, the sums within those eight formed in a
    fixed order (a three-step ladder). In the AVX-512 form it works on vectors of eight and,
    once eight positions are scanned, at once finishes the bins whose upper values lie
    there: it permutes those values into the bins' order and takes off their lower values,
    read from one window of eight positions already scanned. The plain form performs the same arithmetic
    in the same order and gives the same bits; it serves as the reference of the AVX-512
    form (the analyser's own prefix-table form is faster without AVX-512).

    The tables depend only on the bin count and the factors, so analysers with the same
    settings that run on one thread can share one object (the processor's six do).

    reserve() allocates (preparing thread); build() and smooth() do not (build may run on
    the audio thread when the smoothing width changes).
*/
class SmoothingScan
{
public:
    /** Makes room for transforms of up to `bins` bins. Allocates. */
    void reserve (int bins);

    /** Frees everything reserve() took; the object then has no tables. */
    void release() noexcept;

    /** Builds the tables for `bins` bins and the band factors, in the single-precision band
        geometry of SpectrumAnalyzer::distributeBins; does nothing when they are built for
        these already. False when the geometry cannot be described (bands whose edges move
        down, edge runs longer than two bins) or nothing was reserved for that many bins. */
    bool build (int bins, float lowFactor, float highFactor) noexcept;

    /** True when the tables of the last build are those for these bins and factors. */
    bool isBuiltFor (int numBins, float lowFactor, float highFactor) const noexcept
    {
        return bins > 0 && numBins == bins && lowFactor == builtLowFactor && highFactor == builtHighFactor;
    }

    /** smoothed[k] = the four normalised passes over held, for the bins of the last build.
        The AVX-512 form when `wide` (the processor must have it), else the plain form. */
    void smooth (const float* held, float* smoothed, bool wide) noexcept;

    /** The same smoothing in getNumSteps() calls, step = 0, 1, ... in order: step 0 reads
        held, the last one writes smoothed, and each runs a part of one of the four passes
        (a pass in parts of partPositions positions). Between the steps this object holds
        the work done so far, so the steps of two smoothings through one object must not
        interleave. Gives the bits of smooth(). */
    void smoothStep (int step, const float* held, float* smoothed, bool wide) noexcept;
    int getNumSteps() const noexcept { return 4 * partsPerPass; }
    static constexpr int partPositions = 4096;

    /** The bin count of the last successful build (0 before). */
    int getNumBins() const noexcept { return bins; }

    /** Eight positions q0 .. q0 + 7 of the scan: bins firstBin .. firstBin + count - 1 read
        their upper values there (bin k at q0 + upperIndex[k]); the first eight of those
        indices are repeated here, so that the scan finds them in the same record. Bin
        firstBin + j (j < 8) reads its lower value at lowerBase + offset[j]. */
    struct Block
    {
        int firstBin;
        int count;
        std::uint8_t index[8];
        int lowerBase;
        std::uint8_t offset[8];
        bool simple;       // count at most 8, all offsets below 8: one window of eight positions
    };

private:
    bool buildTables (float lowFactor, float highFactor) noexcept;

    /** out = one pass over in, unnormalised; weights of kind 0 (first pass) or 1. */
    void runPass (int kind, const double* in, double* out, bool wide) noexcept;
    /** Part `part` of such a pass: the scan over its positions; the last part also reads
        the bins (plain form) and adds their other terms. */
    void runPassPart (int kind, const double* in, double* out, bool wide, int part) noexcept;

    int bins = 0;
    float builtLowFactor = 0.0f, builtHighFactor = 0.0f;
    int positions = 0;                       // bins + 2 rounded up to a multiple of eight
    int partsPerPass = 1;
    double scanSum = 0.0, scanValue = 0.0;   // the scan's running sum and last value, carried between parts
    std::vector<double> weights;             // [kind][density, front, back][position]
    std::vector<double> normalisation;       // per output bin: 1 / (a pass over ones)
    std::vector<int> upperPosition;          // per output bin: A(k)
    std::vector<int> lowerPosition;          // per output bin: G(k)
    std::vector<std::uint8_t> upperIndex;    // per output bin (+ 16): A(k) within its eight positions
    std::vector<std::uint8_t> edgeRuns;      // per output bin: front run length | back run length << 2
    // A pass's other terms, out[bin] += weight * v[source]: those of the bands' upper sides,
    // then those of their lower sides, each in bin order (so no bin appears twice in one
    // side's run, and every bin takes its upper term first, as in bin order).
    std::vector<int> termBin, termSource;
    std::vector<double> termWeight[2];       // first pass; later passes (the source's normalisation folded in)
    int numTerms = 0;
    int numUpperTerms = 0;
    std::vector<Block> blocks;               // per eight positions
    std::vector<double> sums;                // the upper and the lower values
    std::vector<double> values;              // two value arrays (a pass's input and output)
    std::vector<int> bandLow, bandHigh;      // geometry: first and last whole bin of each input band
    std::vector<float> bandFront, bandBack;  // geometry: partial-bin fractions at the band ends
};
} // namespace tesk
