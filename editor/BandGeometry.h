#pragma once

#include <span>

namespace tesk::bands
{
/** The value ranges of a band as the engine accepts them. */
inline constexpr float minFrequency = 20.0f;      ///< Hz
inline constexpr float maxFrequency = 20000.0f;   ///< Hz
inline constexpr float minBandwidth = 1.0f / 6.0f; ///< octaves (0.16666667)
inline constexpr float maxBandwidth = 12.0f;      ///< octaves
inline constexpr float minGain = -20.0f;          ///< dB
inline constexpr float maxGain = 20.0f;           ///< dB

/** The span the spectrum display shows: the edges that bands and gaps run up to. */
inline constexpr double displayFloor = 15.0;      ///< Hz
inline constexpr double displayCeiling = 22000.0; ///< Hz

/** A tracking band stands for the span from displayFloor to trackingTop. */
inline constexpr double trackingTop = 50.0; ///< Hz
/** What the pitch-tracking button stores: the centre and width whose edges are exactly
    15 and 50 Hz (sqrt (15 x 50) and log2 (50 / 15), in single precision). */
inline constexpr double trackingFrequency = 27.386127471923828;
inline constexpr double trackingBandwidth = 1.736965537071228;

/** A low edge below this counts as lying on the display's floor. */
inline constexpr double floorEdge = 15.1;
/** A high edge above this reaches the display's ceiling. */
inline constexpr double ceilingEdge = 21999.9;

/** Band modes as the "band<N>mode" properties hold them. */
inline constexpr int modeOff = 0;
inline constexpr int modeOn = 1;
inline constexpr int modeTrack = 2;

/** Another band as the free-gap search sees it. */
struct BandSpan
{
    int mode = modeOff;            ///< 0 off (ignored), 1 on, 2 track
    double freq = 200.0;           ///< centre, Hz
    double bandwidth = 1.0;        ///< octaves
    bool lowEdgeAtFloor = false;   ///< the band's low edge counts as 15 Hz
};

/** The free stretch of the spectrum around a frequency. */
struct FreeGap
{
    double lo = displayFloor;   ///< lower end, Hz
    double hi = displayCeiling; ///< upper end, Hz
    /** The frequency lies inside one of the bands (lo and hi then mean nothing). */
    bool inside = false;
    /** Bands whose mode is not off, counted up to the one containing the frequency. */
    int bandsOn = 0;
};

/** Searches the bands in order for the free gap around f: a tracking band occupies 15 to
    50 Hz, any other band its low edge (15 Hz when its low edge lies on the floor) to
    its high edge. Stops at the first band that contains f. */
FreeGap findFreeGap (double f, std::span<const BandSpan> bands) noexcept;

/** Width in octaves of the widest band centred on f that fits the gap,
    2 log2 (min (hi / f, f / lo)); 0 when f lies inside a band. */
double widestCentredBand (const FreeGap& gap, double f) noexcept;

/** A bandwidth for the tree: the requested width limited to the free width, then kept
    within the bandwidth range. A band whose centre lies inside another band (or whose
    gap is narrower than the range allows) gets the range minimum: no gesture may write
    a width the engine does not accept. */
double limitBandwidthToGap (double requested, double freeWidth) noexcept;

/** The result of dragging one edge of a band. */
struct EdgeDrag
{
    bool valid = false;          ///< false: nothing is written
    double freq = 0.0;           ///< new centre, Hz
    double bandwidth = 0.0;      ///< new width, octaves
    /** Write the width before the centre (a high edge that widens the band). */
    bool bandwidthFirst = false;
};

/** Dragging the low edge of the band (freq, bandwidth) to x: the high edge stays; the
    new low edge lies within the gap and at least 0.01 octave below the high edge. */
EdgeDrag dragLowEdge (double freq, double bandwidth, const FreeGap& gap, double x) noexcept;

/** Dragging the high edge to x: the low edge stays; the new high edge lies within the
    gap, at least 0.01 octave above the low edge, and at least 26.666668 Hz when the low
    edge lies on the floor (so that the centre stays at or above 20 Hz). */
EdgeDrag dragHighEdge (double freq, double bandwidth, const FreeGap& gap, double x) noexcept;

/** The centre a drag of the band's centre to x gives: x within the frequency range,
    moved so that the band, at its present width, stays inside the gap; when the band no
    longer fits its gap (bands overlapping already), only the frequency range limits it.
    0 when the gap search started inside another band: nothing is written then. */
double dragCentre (double x, double bandwidth, const FreeGap& gap) noexcept;

/** Index (0..3) of the lowest band: among the bands whose mode is not off, the one with
    the smallest centre below 10^8 Hz, the lower index on a tie; -1 when none is on. */
int findLowestBand (std::span<const BandSpan> bands) noexcept;

/** v limited to [lo, hi]; NaN gives lo. */
double clampToRange (double v, double lo, double hi) noexcept;
} // namespace tesk::bands
