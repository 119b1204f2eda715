/*
 * Works out where a frequency band may lie and how wide it may be, without keeping any state.
 * findFreeGap() turns the other bands into the free stretch around a frequency, and the width and
 * drag functions take that gap and return limited values for the caller to write. Edges lie half
 * the bandwidth, in octaves, either side of the centre.
 */
#include "editor/BandGeometry.h"

#include <algorithm>
#include <cmath>

namespace tesk::bands
{
namespace
{
// 2^-0.01 and 2^0.01: the closest an edge may come to the opposite one.
constexpr double edgeStepDown = 0.99309254;
constexpr double edgeStepUp = 1.0069555;
// The lowest high edge of a band whose low edge lies on the floor: 20 x 20 / 15 in
// single precision, so that its centre stays at or above 20 Hz.
constexpr double lowestHighEdgeOnFloor = (double) (20.0f * 20.0f / 15.0f);
} // namespace

double clampToRange (double v, double lo, double hi) noexcept
{
    // NaN fails every comparison, so the negated test sends it to lo.
    if (! (v >= lo))
        return lo;
    return v > hi ? hi : v;
}

FreeGap findFreeGap (double f, std::span<const BandSpan> bands) noexcept
{
    FreeGap gap;
    for (const auto& band : bands)
    {
        if (band.mode == modeOff)
            continue;

        ++gap.bandsOn;
        double low = displayFloor, high = trackingTop;
        if (band.mode != modeTrack)
        {
            // A centre of 200 Hz with 2 octaves gives b = 2 and edges at 100 and 400 Hz.
            const double b = std::exp2 (band.bandwidth * 0.5);
            high = band.freq * b;
            low = band.lowEdgeAtFloor ? displayFloor : band.freq / b;
        }

        if (f > high)
        {
            // The gap only ever shrinks: bands spanning 100 to 400 and 2000 to 8000 Hz leave 400
            // to 2000 around 1000 Hz.
            gap.lo = std::max (gap.lo, high);
        }
        else if (f < low)
        {
            gap.hi = std::min (gap.hi, low);
        }
        else
        {
            // A frequency exactly on an edge counts as inside.
            gap.inside = true;
            break;
        }
    }
    return gap;
}

double widestCentredBand (const FreeGap& gap, double f) noexcept
{
    if (gap.inside)
        return 0.0;
    // The nearer end decides: 1000 Hz in a gap of 400 to 2000 gives 2 log2 (2) = 2 octaves.
    return 2.0 * std::log2 (std::min (gap.hi / f, f / gap.lo));
}

double limitBandwidthToGap (double requested, double freeWidth) noexcept
{
    const double width = std::min (clampToRange (requested, minBandwidth, maxBandwidth), freeWidth);
    // The second limit is needed because a free width of 0 would otherwise pass through; it
    // becomes 1/6 octave.
    return clampToRange (width, minBandwidth, maxBandwidth);
}

EdgeDrag dragLowEdge (double freq, double bandwidth, const FreeGap& gap, double x) noexcept
{
    EdgeDrag result;
    if (gap.inside || ! (widestCentredBand (gap, freq) > 0.0))
        return result;

    const double high = freq * std::exp2 (bandwidth * 0.5);
    const double low = std::min (std::max (x, gap.lo), high * edgeStepDown);
    result.bandwidth = clampToRange (std::log2 (high / low), minBandwidth, maxBandwidth);
    // Computing the centre from the limited width holds the high edge, unless the frequency limit
    // steps in. Dragging the low edge of 1000 Hz, 2 octaves to 800 Hz keeps 2000 Hz and gives a
    // centre near 1265 Hz.
    result.freq = clampToRange (high * std::exp2 (-result.bandwidth * 0.5), minFrequency, maxFrequency);
    result.valid = true;
    return result;
}

EdgeDrag dragHighEdge (double freq, double bandwidth, const FreeGap& gap, double x) noexcept
{
    EdgeDrag result;
    if (gap.inside || ! (widestCentredBand (gap, freq) > 0.0))
        return result;

    const double low = freq / std::exp2 (bandwidth * 0.5);
    double high = std::max (std::min (x, gap.hi), low * edgeStepUp);
    if (low < floorEdge)
        high = std::max (high, lowestHighEdgeOnFloor);

    result.bandwidth = clampToRange (std::log2 (high / low), minBandwidth, maxBandwidth);
    result.freq = clampToRange (low * std::exp2 (result.bandwidth * 0.5), minFrequency, maxFrequency);
    // An unchanged or narrower width leaves this false.
    result.bandwidthFirst = result.bandwidth > bandwidth;
    result.valid = true;
    return result;
}

double dragCentre (double x, double bandwidth, const FreeGap& gap) noexcept
{
    if (gap.inside)
        return 0.0;

    double c = clampToRange (x, minFrequency, maxFrequency);
    const double b = std::exp2 (bandwidth * 0.5);
    // With 1 octave in a gap of 400 to 2000 Hz, the centre may run from about 566 to 1414 Hz.
    const double lowest = gap.lo * b, highest = gap.hi / b;
    // A band already wider than its gap (overlap from automation or a preset) is not
    // held by the gap, which would push its centre out of the frequency range.
    if (lowest <= highest)
        c = std::min (highest, std::max (lowest, c));
    return clampToRange (c, minFrequency, maxFrequency);
}

int findLowestBand (std::span<const BandSpan> bands) noexcept
{
    int lowest = -1;
    double lowestFreq = 1.0e8;
    for (int i = 0; i < (int) bands.size(); ++i)
    {
        const auto& band = bands[(size_t) i];
        // The strict comparison keeps the earlier band on a tie and passes over a NaN centre.
        if (band.mode != modeOff && band.freq < lowestFreq)
        {
            lowest = i;
            lowestFreq = band.freq;
        }
    }
    return lowest;
}
} // namespace tesk::bands
