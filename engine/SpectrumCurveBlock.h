#pragma once

#include <cstddef>
#include <cstdint>

namespace tesk
{
/** The spectrum record that the processor's timer tick publishes for the editor as the
    "vd" memory block of "vd"/"acurvesetdata".

    A published block holds the first 28 + 2560 count bytes of this layout, in the
    processor's native byte order: the number of curves (1 to 6), six slot entries
    (entry i < count is the analyser, 0 to 5, that curve i comes from; later entries
    carry no meaning), then `count` curves of 640 levels in dB. Point j of a curve is
    the level at 15 (22000 / 15)^(j / 639) Hz; silence reads -200 dB.

    Analysers: 0 the dry signal after the harmonic-1 level, 1 to 4 that signal plus
    harmonics 2 up to k + 1, 5 the dry signal before the harmonic-1 level.
*/
struct SpectrumCurveBlock
{
    static constexpr int maxCurves = 6;
    static constexpr int pointsPerCurve = 640;
    static constexpr float lowestFrequency = 15.0f;     ///< Hz, point 0
    static constexpr float highestFrequency = 22000.0f; ///< Hz, point 639
    static constexpr std::size_t headerBytes = 28;
    static constexpr std::size_t bytesPerCurve = pointsPerCurve * sizeof (float);

    std::int32_t count = 0;
    std::int32_t slot[maxCurves] {};
    float curves[maxCurves][pointsPerCurve];

    /** Bytes of a published block with n curves. */
    static constexpr std::size_t bytesFor (int n) noexcept
    {
        return headerBytes + (std::size_t) (n < 0 ? 0 : n) * bytesPerCurve;
    }
};

static_assert (offsetof (SpectrumCurveBlock, curves) == SpectrumCurveBlock::headerBytes);
static_assert (sizeof (SpectrumCurveBlock) == SpectrumCurveBlock::bytesFor (SpectrumCurveBlock::maxCurves),
               "the record must have no padding: 15388 bytes with six curves");
} // namespace tesk
