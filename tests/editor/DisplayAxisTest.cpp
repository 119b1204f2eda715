/*
 * Checks the linear and logarithmic axis mappings between values and pixel positions, in double
 * and float forms, against known points and against scalar formulas written out here. An axis is
 * filled in and recalculated first, since the mappings run on constants derived from its range.
 * Single-element helpers then probe individual points, while one shared template compares whole
 * arrays with the formulas bit for bit. The remaining tests cover non-finite input, range changes
 * that have not been recalculated, and counts of zero or below.
 */
#include "framework/editor/DisplayAxis.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The range fields must be set before recalculate, which derives the scale, offset and logarithm
// constants from them. The axis type cannot be deduced from the arguments, so each caller names
// it.
template <typename Axis>
Axis makeAxis (double min, double max, float pixelStart, float pixelEnd)
{
    Axis axis;
    axis.min = min;
    axis.max = max;
    axis.pixelStart = pixelStart;
    axis.pixelEnd = pixelEnd;
    axis.recalculate();
    return axis;
}

// The four mappings of one axis, one element at a time.
struct Mapped
{
    float position;      // valuesToPositions
    float positionFloat; // valuesToPositionsFloat
};

// A count of one cannot fill a block of four, so these results come from the scalar path. That
// makes them a second reference for the array results in expectArraysEqualFormulas.
Mapped toPosition (const tesk::DisplayAxis& axis, double value)
{
    Mapped m {};
    axis.valuesToPositions (&value, &m.position, 1);
    // The float form gets the value already rounded to float, so its position can differ from the
    // double form's in the last bits.
    const float v = (float) value;
    axis.valuesToPositionsFloat (&v, &m.positionFloat, 1);
    return m;
}

double toValue (const tesk::DisplayAxis& axis, float position)
{
    double v = 0.0;
    axis.positionsToValues (&position, &v, 1);
    return v;
}

float toValueFloat (const tesk::DisplayAxis& axis, float position)
{
    float v = 0.0f;
    axis.positionsToValuesFloat (&position, &v, 1);
    return v;
}

// A spread of inputs that exercises both the vector blocks and the scalar tail
// (37 is not a multiple of 4), including values outside the axis range.
std::vector<double> testValues (double lo, double hi)
{
    std::vector<double> v;
    // The factor runs from -0.2 to 1.1356, so the inputs start a fifth of the range below lo and
    // end about 13.6 percent above hi. For -80 to 12 that is -98.4 to about 24.5. The small
    // squared term makes the spacing uneven.
    for (int i = 0; i < 37; ++i)
        v.push_back (lo + (hi - lo) * (i * 0.0371 - 0.2) + 1.0e-7 * i * i);
    return v;
}

std::vector<float> testPositions (float lo, float hi)
{
    std::vector<float> p;
    // For 0 to 100 the positions run from -20 to about 114, so the backward mappings also get
    // points beyond both ends.
    for (int i = 0; i < 37; ++i)
        p.push_back (lo + (hi - lo) * ((float) i * 0.0371f - 0.2f) + 0.013f * (float) i);
    return p;
}

// The mapping formulas step by step, in the precision that each step must use.
float linearForward (const tesk::DisplayAxisLinear& a, double v) { return (float) ((v - a.offset) * a.scale) + a.pixelStart; }
// The float input is widened before the subtraction. The product is rounded to float only then,
// and pixelStart is added in float; doing that addition in double could change the last bit and
// fail the exact comparison.
float linearForwardFloat (const tesk::DisplayAxisLinear& a, float v) { return (float) (((double) v - a.offset) * a.scale) + a.pixelStart; }
// The subtraction happens in float and only its result is widened. Widening p first would keep
// bits that the expected result has already lost.
double linearBack (const tesk::DisplayAxisLinear& a, float p) { return (double) (p - a.pixelStart) * a.invScale + a.offset; }

float logForward (const tesk::DisplayAxisLogarithmic& a, double v)
{
    // The limits lie one octave outside the range, at half of min and twice max. A NaN fails both
    // comparisons and passes through to the check on the logarithm.
    v = v < 0.5 * a.min ? 0.5 * a.min : (v > 2.0 * a.max ? 2.0 * a.max : v);
    double l = std::log2 (v);
    if (! std::isfinite (l) || std::abs (l) < DBL_MIN)
        l = 0.0;
    return (float) ((l - a.log2Min) * a.pixelsPerOctave) + a.pixelStart;
}

float logForwardFloat (const tesk::DisplayAxisLogarithmic& a, float v)
{
    // The limits and the logarithm are computed in float here, unlike in logForward, and only the
    // subtraction of log2Min returns to double. The two formulas can therefore differ slightly for
    // the same value.
    const float lo = (float) a.min * 0.5f, hi = (float) (2.0 * a.max);
    v = v < lo ? lo : (v > hi ? hi : v);
    float l = std::log2 (v);
    if (! std::isfinite (l) || std::abs (l) < FLT_MIN)
        l = 0.0f;
    return (float) (((double) l - a.log2Min) * a.pixelsPerOctave) + a.pixelStart;
}

double logBack (const tesk::DisplayAxisLogarithmic& a, float p)
{
    const double v = std::exp2 ((double) (p - a.pixelStart) * a.octavesPerPixel + a.log2Min);
    // Overflow to infinity, NaN and results below the smallest normal double all become zero.
    return (std::isfinite (v) && v >= DBL_MIN) ? v : 0.0;
}

// Every array form against its element-wise formula, out of place and (for the
// float-to-float forms) in place. Equality is exact: vector code must not round
// differently from the scalar steps.
template <typename Axis, typename Fwd, typename FwdF, typename Back>
void expectArraysEqualFormulas (const Axis& axis, const std::vector<double>& values, const std::vector<float>& positions,
                                Fwd forward, FwdF forwardFloat, Back back)
{
    const int n = (int) values.size();

    std::vector<float> out ((size_t) n);
    axis.valuesToPositions (values.data(), out.data(), n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ (out[(size_t) i], forward (axis, values[(size_t) i])) << "valuesToPositions " << values[(size_t) i];
        EXPECT_EQ (out[(size_t) i], toPosition (axis, values[(size_t) i]).position);
    }

    // Narrowed once up front, so that the array call and forwardFloat start from identical float
    // inputs.
    std::vector<float> valuesF (values.begin(), values.end());
    std::vector<float> outF ((size_t) n);
    axis.valuesToPositionsFloat (valuesF.data(), outF.data(), n);
    std::vector<float> inPlace = valuesF;
    axis.valuesToPositionsFloat (inPlace.data(), inPlace.data(), n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ (outF[(size_t) i], forwardFloat (axis, valuesF[(size_t) i])) << "valuesToPositionsFloat " << valuesF[(size_t) i];
        EXPECT_EQ (inPlace[(size_t) i], outF[(size_t) i]);
    }

    const int m = (int) positions.size();
    std::vector<double> outV ((size_t) m);
    axis.positionsToValues (positions.data(), outV.data(), m);
    std::vector<float> backF ((size_t) m);
    axis.positionsToValuesFloat (positions.data(), backF.data(), m);
    std::vector<float> backInPlace = positions;
    axis.positionsToValuesFloat (backInPlace.data(), backInPlace.data(), m);
    for (int i = 0; i < m; ++i)
    {
        // One double result serves both backward forms: the float form must equal it rounded once
        // at the end, not a calculation carried out in float.
        const double expected = back (axis, positions[(size_t) i]);
        EXPECT_EQ (outV[(size_t) i], expected) << "positionsToValues " << positions[(size_t) i];
        EXPECT_EQ (outV[(size_t) i], toValue (axis, positions[(size_t) i]));
        EXPECT_EQ (backF[(size_t) i], (float) expected) << "positionsToValuesFloat " << positions[(size_t) i];
        EXPECT_EQ (backInPlace[(size_t) i], backF[(size_t) i]);
    }
}
} // namespace

TEST (DisplayAxis, LinearMapsBothWaysIncludingReversedPixelRanges)
{
    struct Case
    {
        double min, max;
        float pixelStart, pixelEnd;
        double value;
        float position;
    };

    const Case cases[] = {
        { 0.0, 1.0, 0.0f, 100.0f, 0.25, 25.0f },
        { 0.0, 1.0, 0.0f, 100.0f, 0.5, 50.0f },
        { 0.0, 1.0, 0.0f, 100.0f, 1.5, 150.0f }, // no clamping
        // A level axis growing upwards over a 200 pixel high component.
        { -80.0, 0.0, 200.0f, 0.0f, -80.0, 200.0f },
        { -80.0, 0.0, 200.0f, 0.0f, 0.0, 0.0f },
        { -80.0, 0.0, 200.0f, 0.0f, -40.0, 100.0f },
        { -80.0, 0.0, 200.0f, 0.0f, 20.0, -50.0f },
    };

    for (const auto& c : cases)
    {
        // For -80 to 0 over pixels 200 to 0 the scale is -200 / 80 = -2.5 pixels per unit. The
        // value -40 lies 40 above min, so it maps to 200 - 100 = 100, and position 100 maps back
        // to -40.
        const auto axis = makeAxis<tesk::DisplayAxisLinear> (c.min, c.max, c.pixelStart, c.pixelEnd);
        const auto m = toPosition (axis, c.value);
        EXPECT_FLOAT_EQ (m.position, c.position) << c.value;
        EXPECT_FLOAT_EQ (m.positionFloat, c.position) << c.value;
        EXPECT_DOUBLE_EQ (toValue (axis, c.position), c.value) << c.position;
        EXPECT_FLOAT_EQ (toValueFloat (axis, c.position), (float) c.value) << c.position;
    }
}

TEST (DisplayAxis, LogarithmicMapsFrequenciesWithOneOctaveOfOverhang)
{
    const auto axis = makeAxis<tesk::DisplayAxisLogarithmic> (30.0, 21000.0, 0.0f, 600.0f);
    // The range spans log2 (700), about 9.45 octaves, and 600 pixels divided by that gives the
    // width of one octave.
    const double octaves = std::log2 (21000.0 / 30.0);
    const double oneOctave = 600.0 / octaves; // about 63.5 pixels

    EXPECT_DOUBLE_EQ (axis.octaves, octaves);
    EXPECT_NEAR (oneOctave, 63.5, 0.05);

    struct Case
    {
        double hz;
        double position;
    };
    const Case cases[] = {
        { 30.0, 0.0 },
        { 21000.0, 600.0 },
        { 60.0, oneOctave },
        { 10.0, -oneOctave },           // limited to 15 Hz
        { 15.0, -oneOctave },
        { 0.0, -oneOctave },            // zero and negative values stick one octave left
        { -5.0, -oneOctave },
        { 100000.0, 600.0 + oneOctave }, // limited to 42 kHz
    };

    for (const auto& c : cases)
    {
        const auto m = toPosition (axis, c.hz);
        EXPECT_NEAR (m.position, c.position, 1.0e-3) << c.hz;
        EXPECT_NEAR (m.positionFloat, c.position, 1.0e-3) << c.hz;
    }

    // Back from positions: exactly pixelStart gives min, and nothing is limited.
    EXPECT_DOUBLE_EQ (toValue (axis, 0.0f), 30.0);
    EXPECT_FLOAT_EQ (toValueFloat (axis, 0.0f), 30.0f);
    EXPECT_NEAR (toValue (axis, 600.0f), 21000.0, 1.0e-6 * 21000.0);
    // Two octaves past the end is 21000 * 4 = 84000, well above the forward limit of 42000.
    // Rounding the position to float can shift the result by about 0.03, hence the wider
    // tolerance.
    EXPECT_NEAR (toValue (axis, (float) (600.0 + 2.0 * oneOctave)), 84000.0, 0.1);
}

TEST (DisplayAxis, LogarithmicTurnsNonFiniteResultsIntoZeroOrTheValueOne)
{
    const auto axis = makeAxis<tesk::DisplayAxisLogarithmic> (30.0, 21000.0, 0.0f, 600.0f);

    // A position so far out that 2^e overflows (or underflows) gives 0, not inf.
    for (const float p : { 1.0e6f, 1.0e30f, -1.0e6f, std::numeric_limits<float>::infinity() })
    {
        // At about 0.01575 octaves per pixel, a million pixels is an exponent near 15750, far
        // beyond the double limit of 1024. The negative position underflows to zero by the same
        // distance.
        EXPECT_EQ (toValue (axis, p), 0.0) << p;
        EXPECT_EQ (toValueFloat (axis, p), 0.0f) << p;
    }
    EXPECT_EQ (toValue (axis, std::numeric_limits<float>::quiet_NaN()), 0.0);

    // A NaN value has no logarithm: it lands where the value 1 would be.
    const double positionOfOne = (0.0 - std::log2 (30.0)) * axis.pixelsPerOctave;
    // The expected position is about -311.5, far left of the overhang's end at -63.5. An ordinary
    // input of 1 would be raised to 15 first; NaN escapes that limit because it compares false
    // with everything.
    const auto nan = toPosition (axis, std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR (nan.position, positionOfOne, 1.0e-3);
    EXPECT_NEAR (nan.positionFloat, positionOfOne, 1.0e-3);
}

TEST (DisplayAxis, MappingChangesOnlyAtRecalculate)
{
    // Linear: a new min without recalculate keeps the cached offset.
    auto linear = makeAxis<tesk::DisplayAxisLinear> (0.0, 1.0, 0.0f, 100.0f);
    // With the new fields in force, 0.25 would map to (0.25 - 0.5) * 600 = -150. The cached
    // constants still give 25, and after recalculate 0.75 gives 0.25 * 600 = 150.
    linear.min = 0.5;
    linear.pixelEnd = 300.0f;
    EXPECT_FLOAT_EQ (toPosition (linear, 0.25).position, 25.0f);
    EXPECT_DOUBLE_EQ (toValue (linear, 50.0f), 0.5);
    linear.recalculate();
    EXPECT_FLOAT_EQ (toPosition (linear, 0.75).position, 150.0f);

    // Logarithmic: a minimum of zero or below leaves the previous mapping in force,
    // and so does changing max without recalculating.
    auto log = makeAxis<tesk::DisplayAxisLogarithmic> (30.0, 21000.0, 0.0f, 600.0f);
    const float before = toPosition (log, 1000.0).position;
    for (const double badMin : { 0.0, -10.0 })
    {
        log.min = badMin;
        log.max = 40000.0;
        log.recalculate();
        // The value 1000 lies inside the limits under both the old and the new range, so limiting
        // cannot alter it and the unchanged constants must give exactly the same position.
        EXPECT_EQ (toPosition (log, 1000.0).position, before) << badMin;
        EXPECT_DOUBLE_EQ (log.log2Min, std::log2 (30.0));
        EXPECT_DOUBLE_EQ (log.octaves, std::log2 (700.0));
    }

    // The max of 40000 set in the loop is still pending. This first valid min lets recalculate
    // take up both ends, so 20 lands on 0 and 40000 on 600.
    log.min = 20.0;
    log.recalculate();
    EXPECT_NEAR (toPosition (log, 20.0).position, 0.0f, 1.0e-4);
    EXPECT_NEAR (toPosition (log, 40000.0).position, 600.0f, 1.0e-3);
}

TEST (DisplayAxis, ArrayMappingsEqualTheElementWiseFormulasExactly)
{
    // The pixel range is reversed, and its ends have no exact float form, so a step done in the
    // wrong precision is likely to show in the last bit.
    const auto linear = makeAxis<tesk::DisplayAxisLinear> (-80.0, 12.0, 213.7f, 3.3f);
    expectArraysEqualFormulas (linear, testValues (-80.0, 12.0), testPositions (3.3f, 213.7f),
                               linearForward, linearForwardFloat, linearBack);

    const auto unit = makeAxis<tesk::DisplayAxisLinear> (0.0, 1.0, 0.0f, 100.0f);
    expectArraysEqualFormulas (unit, testValues (0.0, 1.0), testPositions (0.0f, 100.0f),
                               linearForward, linearForwardFloat, linearBack);

    // The inputs start near -5988, so the lower limit of 15 is exercised along with ordinary
    // values.
    const auto log = makeAxis<tesk::DisplayAxisLogarithmic> (30.0, 21000.0, 0.5f, 750.25f);
    expectArraysEqualFormulas (log, testValues (10.0, 30000.0), testPositions (0.5f, 750.25f),
                               logForward, logForwardFloat, logBack);
}

TEST (DisplayAxis, EmptyAndNegativeCountsTouchNothing)
{
    const auto linear = makeAxis<tesk::DisplayAxisLinear> (0.0, 1.0, 0.0f, 100.0f);
    const auto log = makeAxis<tesk::DisplayAxisLogarithmic> (30.0, 21000.0, 0.0f, 600.0f);

    // The casts give both pointers one type, without which the element type of the braced list
    // could not be deduced.
    for (const tesk::DisplayAxis* axis : { (const tesk::DisplayAxis*) &linear, (const tesk::DisplayAxis*) &log })
    {
        for (const int count : { 0, -1 })
        {
            const double v = 0.5;
            const float p = 50.0f;
            // No mapping of these inputs on either axis yields -7, so a single element written by
            // mistake would show. Both float-output forms share outF, which must survive the two
            // calls.
            float outP = -7.0f;
            double outV = -7.0;
            float outF = -7.0f;
            axis->valuesToPositions (&v, &outP, count);
            axis->valuesToPositionsFloat (&p, &outF, count);
            axis->positionsToValues (&p, &outV, count);
            axis->positionsToValuesFloat (&p, &outF, count);
            EXPECT_EQ (outP, -7.0f);
            EXPECT_EQ (outV, -7.0);
            EXPECT_EQ (outF, -7.0f);
        }
    }
}
