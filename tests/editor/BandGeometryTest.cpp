#include "editor/BandGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace bands = tesk::bands;

namespace
{
bands::BandSpan on (double freq, double bandwidth, bool lowEdgeAtFloor = false)
{
    return { bands::modeOn, freq, bandwidth, lowEdgeAtFloor };
}

bands::BandSpan track()
{
    return { bands::modeTrack, bands::trackingFrequency, bands::trackingBandwidth, true };
}

bands::BandSpan off (double freq = 1000.0)
{
    return { bands::modeOff, freq, 1.0, false };
}

double lowEdge (double freq, double bw) { return freq / std::exp2 (bw * 0.5); }
double highEdge (double freq, double bw) { return freq * std::exp2 (bw * 0.5); }
} // namespace

//==============================================================================
TEST (BandGeometry, FreeGapAroundAFrequency)
{
    struct Case
    {
        const char* what;
        std::vector<bands::BandSpan> others;
        double f;
        bool inside;
        double lo, hi;
        int bandsOn;
    };
    const std::vector<Case> cases = {
        { "no band", {}, 1000.0, false, 15.0, 22000.0, 0 },
        { "switched-off bands do not count", { off (1000.0), off (5000.0) }, 1000.0, false, 15.0, 22000.0, 0 },
        { "above a band", { on (1000.0, 2.0) }, 3000.0, false, 2000.0, 22000.0, 1 },
        { "below a band", { on (1000.0, 2.0) }, 100.0, false, 15.0, 500.0, 1 },
        { "between two bands", { on (100.0, 2.0), on (4000.0, 2.0) }, 1000.0, false, 200.0, 2000.0, 2 },
        { "the nearer edges win", { on (100.0, 2.0), on (300.0, 1.0), on (8000.0, 2.0), on (4000.0, 2.0) },
          1000.0, false, highEdge (300.0, 1.0), 2000.0, 4 },
        { "inside a band", { on (1000.0, 2.0) }, 1500.0, true, 0.0, 0.0, 1 },
        { "on a band's edge counts as inside", { on (1000.0, 2.0) }, 2000.0, true, 0.0, 0.0, 1 },
        { "a tracking band occupies 15 to 50 Hz", { track() }, 100.0, false, 50.0, 22000.0, 1 },
        { "below 50 Hz lies inside a tracking band", { track() }, 40.0, true, 0.0, 0.0, 1 },
        { "a low edge on the floor reaches down to 15 Hz", { on (40.0, 3.0, true) }, 16.0, true, 0.0, 0.0, 1 },
        { "the search stops at the first band containing f", { on (1000.0, 2.0), on (5000.0, 1.0), on (8000.0, 1.0) },
          1000.0, true, 0.0, 0.0, 1 },
    };

    for (const auto& c : cases)
    {
        const auto gap = bands::findFreeGap (c.f, c.others);
        EXPECT_EQ (gap.inside, c.inside) << c.what;
        EXPECT_EQ (gap.bandsOn, c.bandsOn) << c.what;
        if (! c.inside)
        {
            EXPECT_NEAR (gap.lo, c.lo, 1.0e-9) << c.what;
            EXPECT_NEAR (gap.hi, c.hi, 1.0e-9) << c.what;
        }
    }
}

TEST (BandGeometry, WidestCentredBandFitsTheNearerEndOfTheGap)
{
    bands::FreeGap gap;
    gap.lo = 2000.0;
    gap.hi = 22000.0;
    EXPECT_NEAR (bands::widestCentredBand (gap, 4000.0), 2.0, 1.0e-12); // one octave down to 2 kHz
    gap.lo = 15.0;
    gap.hi = 500.0;
    EXPECT_NEAR (bands::widestCentredBand (gap, 250.0), 2.0, 1.0e-12); // one octave up to 500 Hz

    gap.inside = true;
    EXPECT_EQ (bands::widestCentredBand (gap, 250.0), 0.0);
}

//==============================================================================
// No gesture may write a bandwidth below 1/6 octave: where the free width is smaller
// (or zero, because the centre lies inside another band) the range minimum is written.
TEST (BandGeometry, BandwidthLimitsNeverLeaveTheRange)
{
    struct Case
    {
        double requested, freeWidth, expected;
    };
    const double minimum = bands::minBandwidth;
    const Case cases[] = {
        { 1.0, 3.0, 1.0 },
        { 5.0, 3.0, 3.0 },
        { 20.0, 30.0, 12.0 },
        { -4.0, 3.0, minimum },
        { 1.0, 0.0, minimum },   // centre inside another band
        { 1.0, 0.1, minimum },   // a gap narrower than the smallest band
        { 1.0, -2.0, minimum },
        { std::numeric_limits<double>::quiet_NaN(), 3.0, minimum },
        { -std::numeric_limits<double>::infinity(), 3.0, minimum },
    };

    for (const auto& c : cases)
    {
        const double w = bands::limitBandwidthToGap (c.requested, c.freeWidth);
        EXPECT_NEAR (w, c.expected, 1.0e-12) << "requested " << c.requested << ", free " << c.freeWidth;
        EXPECT_GE (w, (double) bands::minBandwidth);
        EXPECT_LE (w, (double) bands::maxBandwidth);
    }
}

//==============================================================================
TEST (BandGeometry, LowEdgeDragKeepsTheHighEdge)
{
    const bands::FreeGap gap;
    const auto r = bands::dragLowEdge (1000.0, 2.0, gap, 100.0);
    ASSERT_TRUE (r.valid);
    EXPECT_NEAR (r.bandwidth, std::log2 (20.0), 1.0e-9); // 4.321928
    EXPECT_NEAR (r.freq, std::sqrt (100.0 * 2000.0), 1.0e-6); // 447.2136
    EXPECT_NEAR (highEdge (r.freq, r.bandwidth), 2000.0, 1.0e-6);
    EXPECT_FALSE (r.bandwidthFirst);

    // Dragged onto (and past) the high edge: the smallest band, high edge kept.
    const auto narrow = bands::dragLowEdge (1000.0, 2.0, gap, 5000.0);
    ASSERT_TRUE (narrow.valid);
    EXPECT_NEAR (narrow.bandwidth, (double) bands::minBandwidth, 1.0e-9);
    EXPECT_NEAR (highEdge (narrow.freq, narrow.bandwidth), 2000.0, 1.0e-6);

    // Dragged below the gap: the low edge stops at the neighbour's high edge.
    bands::FreeGap neighbour;
    neighbour.lo = 200.0;
    const auto stopped = bands::dragLowEdge (1000.0, 2.0, neighbour, 50.0);
    EXPECT_NEAR (lowEdge (stopped.freq, stopped.bandwidth), 200.0, 1.0e-6);
}

TEST (BandGeometry, HighEdgeDragKeepsTheLowEdge)
{
    const bands::FreeGap gap;

    // Onto the low edge: 1/6 octave, the low edge unchanged.
    const auto narrow = bands::dragHighEdge (1000.0, 2.0, gap, 500.0);
    ASSERT_TRUE (narrow.valid);
    EXPECT_NEAR (narrow.bandwidth, (double) bands::minBandwidth, 1.0e-7);
    EXPECT_NEAR (narrow.freq, 500.0 * std::exp2 (1.0 / 12.0), 1.0e-3); // 529.73
    EXPECT_NEAR (lowEdge (narrow.freq, narrow.bandwidth), 500.0, 1.0e-4);

    // A neighbour whose low edge is 3 kHz stops the high edge there.
    bands::FreeGap neighbour;
    neighbour.hi = 3000.0;
    const auto stopped = bands::dragHighEdge (1000.0, 2.0, neighbour, 8000.0);
    ASSERT_TRUE (stopped.valid);
    EXPECT_NEAR (highEdge (stopped.freq, stopped.bandwidth), 3000.0, 1.0e-6);
    EXPECT_NEAR (lowEdge (stopped.freq, stopped.bandwidth), 500.0, 1.0e-6);

    // Widening writes the width first, narrowing the centre first.
    EXPECT_TRUE (stopped.bandwidthFirst);
    EXPECT_FALSE (narrow.bandwidthFirst);

    // A band on the floor keeps its centre at 20 Hz or above.
    const auto floorBand = bands::dragHighEdge (20.0, 1.0, gap, 16.0);
    ASSERT_TRUE (floorBand.valid);
    EXPECT_GE (floorBand.freq, 20.0 - 1.0e-4);
}

TEST (BandGeometry, EdgeDragsOfABandInsideAnotherWriteNothing)
{
    bands::FreeGap inside;
    inside.inside = true;
    EXPECT_FALSE (bands::dragLowEdge (1000.0, 2.0, inside, 100.0).valid);
    EXPECT_FALSE (bands::dragHighEdge (1000.0, 2.0, inside, 5000.0).valid);
}

//==============================================================================
TEST (BandGeometry, CentreDragKeepsTheBandInsideItsGap)
{
    // A 2-octave band (edges at half and twice the centre) between 200 Hz and 3 kHz.
    bands::FreeGap gap;
    gap.lo = 200.0;
    gap.hi = 3000.0;
    EXPECT_NEAR (bands::dragCentre (1000.0, 2.0, gap), 1000.0, 1.0e-9);
    EXPECT_NEAR (bands::dragCentre (100.0, 2.0, gap), 400.0, 1.0e-9);   // low edge touches 200
    EXPECT_NEAR (bands::dragCentre (10000.0, 2.0, gap), 1500.0, 1.0e-9); // high edge touches 3 kHz

    // Without neighbours only the frequency range limits the centre.
    const bands::FreeGap open;
    EXPECT_NEAR (bands::dragCentre (5.0, 1.0 / 6.0, open), 20.0, 1.0e-9);
    EXPECT_NEAR (bands::dragCentre (30000.0, 1.0 / 6.0, open), 20000.0, 1.0e-9);

    // Begun inside another band: nothing.
    bands::FreeGap inside;
    inside.inside = true;
    EXPECT_EQ (bands::dragCentre (1000.0, 1.0, inside), 0.0);
}

// A centre drag never writes a centre outside 20 .. 20000 Hz, also when the band no
// longer fits its gap (overlap left by automation or a preset).
TEST (BandGeometry, CentreDragStaysInTheFrequencyRangeWhenBandsOverlap)
{
    struct Case
    {
        const char* what;
        double x, bandwidth, lo, hi, expected;
    };
    const Case cases[] = {
        // A 4-octave band whose neighbour's low edge lies at 40 Hz: the gap limit would
        // put the centre at 40 / 4 = 10 Hz. It is not held by the gap.
        { "wider than its gap", 35.0, 4.0, 15.0, 40.0, 35.0 },
        { "wider than its gap, dragged low", 5.0, 4.0, 15.0, 40.0, 20.0 },
        { "wider than its gap, dragged high", 50000.0, 4.0, 15.0, 40.0, 20000.0 },
        // Fits, but the gap's upper limit lies below 20 Hz.
        { "gap ends below 20 Hz", 100.0, 1.0 / 6.0, 15.0, 21.0, 20.0 },
        // A band wider than a gap high up.
        { "wide band near the top", 18000.0, 6.0, 15000.0, 22000.0, 18000.0 },
    };

    for (const auto& c : cases)
    {
        bands::FreeGap gap;
        gap.lo = c.lo;
        gap.hi = c.hi;
        const double centre = bands::dragCentre (c.x, c.bandwidth, gap);
        EXPECT_NEAR (centre, c.expected, 1.0e-9) << c.what;
        EXPECT_GE (centre, 20.0) << c.what;
        EXPECT_LE (centre, 20000.0) << c.what;
    }
}

//==============================================================================
TEST (BandGeometry, LowestBandIsTheOnBandWithTheSmallestCentre)
{
    struct Case
    {
        const char* what;
        std::vector<bands::BandSpan> bands;
        int expected;
    };
    const std::vector<Case> cases = {
        { "none on", { off (100.0), off (200.0), off (300.0), off (400.0) }, -1 },
        { "one on", { off (100.0), on (2000.0, 1.0), off (300.0), off (400.0) }, 1 },
        { "smallest centre", { on (500.0, 1.0), on (200.0, 1.0), on (300.0, 1.0), on (4000.0, 1.0) }, 1 },
        { "a tie goes to the lower number", { on (500.0, 1.0), on (300.0, 1.0), on (300.0, 1.0), off (10.0) }, 1 },
        { "off bands do not count", { off (10.0), on (300.0, 1.0), off (20.0), on (400.0, 1.0) }, 1 },
        { "centres at 1e8 Hz and above are never lowest", { on (1.0e8, 1.0), off (10.0), off (10.0), off (10.0) }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bands::findLowestBand (c.bands), c.expected) << c.what;
}
