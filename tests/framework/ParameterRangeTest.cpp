/*
 * Pins down how the range classes map a plain parameter value to a 0..1 position and back, and how
 * they turn values into text and text into values. A shared factory builds one sample object per
 * class, and several tests run the same checks over the whole list through the base type; the
 * other tests build a single range and compare it with values worked out by hand. The bad-input
 * tests feed NaN, infinities, huge numbers and malformed text through the same calls. The tuning
 * frequency and the C locale are process-wide state, so the tests that change them set them back
 * before they end.
 */
#include "framework/processor/ParameterRange.h"
#include "framework/processor/Tuning.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// NaN compares unequal even to itself, so a NaN result can't be checked with EXPECT_EQ; the tests
// look at the text or at the mapped position instead.
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();

/** One instance of every range class, as products configure them. */
struct RangeSample
{
    // Shown in failure messages, and compared with the expectation table in the step count test.
    const char* name;
    // Held through the base type, so the looping tests reach each class's own mapping by way of
    // the common interface.
    std::shared_ptr<tesk::ParameterRange> range;
    std::vector<float> innerPoints; // plain values strictly between the bounds
    float tolerance;                // allowed round-trip error, relative to the span
};

// Builds new objects on each call, so a test can't disturb another one's samples. The order
// matters: StepsDiscretenessAndFrequencyFlag pairs this list with its own table by index, so a new
// class needs an entry at the same place in both.
std::vector<RangeSample> everyRangeClass()
{
    auto base = std::make_shared<tesk::ParameterRange> (0.0f, 200.0f, "%");
    // The round-trip test adds the default to the inner points, so a default set here has to lie
    // within the bounds.
    base->defaultValue = 100.0f;

    auto log = std::make_shared<tesk::ParameterRangeLog> (1.0f, 1000.0f, "ms");
    log->defaultValue = 10.0f;

    auto frequency = std::make_shared<tesk::ParameterRangeFrequency> (20.0f, 20000.0f);
    frequency->defaultValue = 1000.0f;

    auto power = std::make_shared<tesk::ParameterRangePower> (0.01f, 8.0f, "oct", 2.0f);
    power->defaultValue = 1.0f;

    // The centre 1 is not the middle of -4..4: the lower side spans 5 and the upper side 3, so
    // mixing up the two sides would show in the round trip.
    auto powerSym = std::make_shared<tesk::ParameterRangePowerSym> (-4.0f, 4.0f, "x", 1.0f, 2.0f);
    powerSym->defaultValue = 1.0f;

    // The rounded corner runs from about -35 dB to -14.7 dB. Of the inner points below, -30, -22
    // and -15 therefore fall on the curve, while -79, -40 and -6 fall on the straight lines, so
    // all three branches are visited.
    auto knee = std::make_shared<tesk::ParameterRangeMixerSoftkneeLevel> (-80.0f, 12.0f, "dB", 0.4f, -20.0f, 0.1f);
    knee->defaultValue = 0.0f;

    auto integer = std::make_shared<tesk::ParameterRangeInt> (-2.0f, 2.0f);
    auto evenInt = std::make_shared<tesk::ParameterRangeEvenInt> (2.0f, 18.0f);
    evenInt->defaultValue = 2.0f;
    auto midiNote = std::make_shared<tesk::ParameterRangeMidiNote> (0.0f, 127.0f);
    midiNote->defaultValue = 60.0f;
    // Three names give the values 0, 1 and 2, which leaves 1 as the only inner point; the switch
    // after it has none.
    auto strings = std::make_shared<tesk::ParameterRangeStrings> (std::vector<juce::String> { "off", "on", "track" });
    auto onOff = std::make_shared<tesk::ParameterRangeOnOff>();

    return {
        { "base", base, { 0.1f, 37.5f, 150.0f }, 1e-6f },
        { "Log", log, { 1.5f, 31.6f, 999.0f }, 1e-5f },
        { "Frequency", frequency, { 20.5f, 440.0f, 12345.0f }, 1e-5f },
        { "Power", power, { 0.02f, 2.0f, 7.9f }, 1e-5f },
        { "PowerSym", powerSym, { -3.0f, 0.5f, 1.01f, 3.5f }, 1e-5f },
        { "MixerSoftkneeLevel", knee, { -79.0f, -40.0f, -30.0f, -22.0f, -15.0f, -6.0f }, 1e-5f },
        { "Int", integer, { -1.0f, 1.0f }, 0.0f },
        { "EvenInt", evenInt, { 4.0f, 10.0f, 16.0f }, 0.0f },
        { "MidiNote", midiNote, { 1.0f, 69.0f, 126.0f }, 0.0f },
        { "Strings", strings, { 1.0f }, 0.0f },
        { "OnOff", onOff, {}, 0.0f },
    };
}
} // namespace

//==============================================================================
TEST (ParameterRangeMapping, EveryClassRoundTripsEndsDefaultAndInnerPoints)
{
    for (const auto& sample : everyRangeClass())
    {
        const auto& r = *sample.range;
        // Scales the allowed error in plain values to the size of the range. For 20..20000 the
        // span is 19980, which allows about 0.02 at the lower end and 0.2 at the upper end.
        const float span = std::abs (r.maxValue - r.minValue);

        EXPECT_NEAR (r.convertTo0to1 (r.minValue), 0.0f, 1e-6f) << sample.name;
        EXPECT_NEAR (r.convertTo0to1 (r.maxValue), 1.0f, 1e-6f) << sample.name;
        EXPECT_NEAR (r.convertFrom0to1 (0.0f), r.minValue, 1e-6f * span) << sample.name;
        EXPECT_NEAR (r.convertFrom0to1 (1.0f), r.maxValue, 1e-5f * span) << sample.name;

        // A copy, because the samples are const here and the default value is appended to the
        // list.
        auto points = sample.innerPoints;
        points.push_back (r.defaultValue);
        for (const float plain : points)
        {
            const float normalised = r.convertTo0to1 (plain);
            // The slack at both bounds is needed because a default may sit on an end: EvenInt
            // defaults to 2, its minimum, which maps to 0.
            EXPECT_GT (normalised, -1e-6f) << sample.name << " " << plain;
            EXPECT_LT (normalised, 1.0f + 1e-6f) << sample.name << " " << plain;
            // The fixed 1e-6 keeps a small allowance where the sample's tolerance is zero, as for
            // the whole-number classes. For the base sample the limit is 1e-6 * 200 + 1e-6 =
            // 0.000201.
            EXPECT_NEAR (r.convertFrom0to1 (normalised), plain, sample.tolerance * span + 1e-6f)
                << sample.name << " at " << plain;
        }
    }
}

TEST (ParameterRangeMapping, CurveShapes)
{
    // Base: linear, no clamping.
    const tesk::ParameterRange linear (0.0f, 200.0f);
    EXPECT_FLOAT_EQ (linear.convertTo0to1 (50.0f), 0.25f);
    EXPECT_FLOAT_EQ (linear.convertTo0to1 (400.0f), 2.0f);
    EXPECT_FLOAT_EQ (linear.convertFrom0to1 (-0.5f), -100.0f);

    // Log: the geometric middle sits at 0.5; nothing below 0.000001 counts.
    const tesk::ParameterRangeLog log (20.0f, 20000.0f);
    EXPECT_NEAR (log.convertTo0to1 (std::sqrt (20.0f * 20000.0f)), 0.5f, 1e-6f);
    // 20 to 20000 covers three decades and 200 lies one decade up, hence one third.
    EXPECT_NEAR (log.convertTo0to1 (200.0f), 1.0f / 3.0f, 1e-6f);
    // A logarithm has no finite value at zero or below, so such inputs share the position of the
    // smallest value that counts.
    EXPECT_EQ (log.convertTo0to1 (0.0f), log.convertTo0to1 (0.000001f));
    EXPECT_EQ (log.convertTo0to1 (-5.0f), log.convertTo0to1 (0.000001f));

    // Power, exponent 2: a quarter of the span sits at 0.5; the position is clamped, the value is not.
    const tesk::ParameterRangePower power (0.0f, 8.0f, "oct", 2.0f);
    // (2 / 8)^(1/2) = 0.5.
    EXPECT_FLOAT_EQ (power.convertTo0to1 (2.0f), 0.5f);
    EXPECT_EQ (power.convertTo0to1 (-1.0f), 0.0f);
    EXPECT_EQ (power.convertTo0to1 (100.0f), 1.0f);
    // Going back the position is not clamped: 2^2 * 8 = 32, well past the maximum of 8.
    EXPECT_FLOAT_EQ (power.convertFrom0to1 (2.0f), 32.0f);

    // PowerSym: the centre sits exactly at 0.5, each side follows its own span.
    const tesk::ParameterRangePowerSym symZero (-1.0f, 1.0f, {}, 0.0f, 3.0f);
    // Compared exactly, without a tolerance: the centre must not drift when it is converted in
    // either direction.
    EXPECT_EQ (symZero.convertTo0to1 (0.0f), 0.5f);
    EXPECT_EQ (symZero.convertFrom0to1 (0.5f), 0.0f);
    const tesk::ParameterRangePowerSym symOne (-4.0f, 4.0f, "x", 1.0f, 2.0f);
    EXPECT_EQ (symOne.convertTo0to1 (1.0f), 0.5f);
    EXPECT_FLOAT_EQ (symOne.convertTo0to1 (1.75f), 0.75f);  // (0.75 / 3)^(1/2) = 0.5 of the upper half
    EXPECT_FLOAT_EQ (symOne.convertTo0to1 (-0.25f), 0.25f); // (1.25 / 5)^(1/2) = 0.5 of the lower half
    // Position 0 is the full lower side: 1 - 1^2 * 5 = -4.
    EXPECT_FLOAT_EQ (symOne.convertFrom0to1 (0.0f), -4.0f);
}

TEST (ParameterRangeMapping, SoftkneeLevelFollowsItsLinesAndRoundsTheCorner)
{
    // -80..12 dB, two lines meeting at position 0.4 / -20 dB, corner rounded 0.1 to either side.
    const tesk::ParameterRangeMixerSoftkneeLevel knee (-80.0f, 12.0f, "dB", 0.4f, -20.0f, 0.1f);

    // Outside the knee the two straight lines: (0, -80)-(0.4, -20) and (0.4, -20)-(1, 12).
    EXPECT_NEAR (knee.convertFrom0to1 (0.2f), -50.0f, 1e-4f);
    // The upper line rises 32 dB over 0.6 of the position; 0.35 past the corner gives -20 + 18.67
    // = -1.33 dB.
    EXPECT_NEAR (knee.convertFrom0to1 (0.75f), -20.0f + 0.35f / 0.6f * 32.0f, 1e-4f);
    // The inverse of the first check: -50 is halfway from -80 to -20, so its position is half of
    // 0.4.
    EXPECT_NEAR (knee.convertTo0to1 (-50.0f), 0.2f, 1e-6f);

    // The corner: the Bézier midpoint (t = 0.5) of (0.3, -35), (0.4, -20), (0.5, -20 + 32 / 6).
    const float xL = -35.0f, xU = -20.0f + 32.0f / 6.0f;
    // At t = 0.5 a quadratic Bézier weighs its points 1/4, 1/2, 1/4: -8.75 - 10 - 3.67 = -22.42
    // dB. The rounded curve thus passes about 2.4 dB below the sharp corner.
    const float midpoint = 0.25f * xL + 0.5f * -20.0f + 0.25f * xU;
    EXPECT_NEAR (knee.convertFrom0to1 (0.4f), midpoint, 1e-4f);
    EXPECT_NEAR (knee.convertTo0to1 (midpoint), 0.4f, 1e-6f);

    // Round trips inside and outside the knee, and a strictly rising curve.
    float previous = -1000.0f;
    // Steps of 0.001 cover both lines, the curve and the points where they join.
    for (int i = 0; i <= 1000; ++i)
    {
        const float n = (float) i / 1000.0f;
        const float x = knee.convertFrom0to1 (n);
        // Only a strictly rising curve has a single position for each value, which the inverse on
        // the next line depends on. The start value of -1000 lies below the range, so the first
        // step passes.
        EXPECT_GT (x, previous) << "at " << n;
        EXPECT_NEAR (knee.convertTo0to1 (x), n, 2e-6f) << "at " << n;
        previous = x;
    }

    // Value and slope are continuous where the corner meets the lines.
    for (const float edge : { 0.3f, 0.5f })
    {
        const float h = 1e-3f;
        const float below = knee.convertFrom0to1 (edge - h), at = knee.convertFrom0to1 (edge),
                    above = knee.convertFrom0to1 (edge + h);
        // Compares the rise just before the edge with the rise just after it. Across the curve the
        // slope falls from 150 to 53.3 over 0.2, so the two rises differ by only about 0.00024 dB.
        // An unrounded corner would give 0.15 against 0.053 and break the limit of 0.002.
        EXPECT_NEAR (at - below, above - at, 2e-3f) << "slope at " << edge;
        EXPECT_NEAR (knee.convertTo0to1 (at), edge, 1e-6f);
    }
}

TEST (ParameterRangeMapping, SoftkneeDegenerateKnees)
{
    // Equal slopes on both sides: the corner is a straight line (the quadratic term vanishes).
    const tesk::ParameterRangeMixerSoftkneeLevel straight (0.0f, 1.0f, {}, 0.5f, 0.5f, 0.1f);
    // All five points lie inside the rounded part, 0.4 to 0.6. Finding a position there means
    // solving the curve for t, and a solution that divided by the vanished quadratic term would
    // give no usable number.
    for (const float x : { 0.41f, 0.45f, 0.5f, 0.55f, 0.59f })
    {
        EXPECT_NEAR (straight.convertTo0to1 (x), x, 1e-6f);
        EXPECT_NEAR (straight.convertFrom0to1 (x), x, 1e-6f);
    }

    // No rounding at all: the knee point itself maps both ways.
    const tesk::ParameterRangeMixerSoftkneeLevel hard (-80.0f, 12.0f, "dB", 0.4f, -20.0f, 0.0f);
    // With a zero-width corner nothing is cut off, so the knee point lies on the curve itself,
    // unlike the rounded case, where position 0.4 gives about -22.4 dB.
    EXPECT_FLOAT_EQ (hard.convertTo0to1 (-20.0f), 0.4f);
    EXPECT_FLOAT_EQ (hard.convertFrom0to1 (0.4f), -20.0f);
}

TEST (ParameterRangeMapping, WholeNumberClasses)
{
    const tesk::ParameterRangeInt integer (1.0f, 16.0f);
    // The odd lower bound matters: the smallest value this range can return is then 2 and not its
    // own minimum.
    const tesk::ParameterRangeEvenInt evenOdd (1.0f, 16.0f);
    const tesk::ParameterRangeEvenInt evenEven (2.0f, 18.0f);

    for (int i = 0; i <= 1000; ++i)
    {
        const float n = (float) i / 1000.0f;
        // Any position between two steps has to land on a whole number, not only the positions of
        // the steps themselves.
        const float whole = integer.convertFrom0to1 (n);
        EXPECT_EQ (whole, std::floor (whole)) << n;
        EXPECT_EQ (std::fmod (evenOdd.convertFrom0to1 (n), 2.0f), 0.0f) << n;
        EXPECT_EQ (std::fmod (evenEven.convertFrom0to1 (n), 2.0f), 0.0f) << n;
    }

    // Plain values are rounded to the nearest whole number before mapping.
    EXPECT_EQ (integer.convertTo0to1 (1.4f), 0.0f);
    // 1.6 becomes 2, which is one of 15 steps above the minimum of 1.
    EXPECT_EQ (integer.convertTo0to1 (1.6f), 1.0f / 15.0f);
    EXPECT_EQ (evenOdd.convertFrom0to1 (0.0f), 2.0f); // 1 is odd
    EXPECT_EQ (evenOdd.convertFrom0to1 (1.0f), 16.0f);

    // Switch: only an exact zero is off.
    const tesk::ParameterRangeOnOff onOff;
    EXPECT_EQ (onOff.convertTo0to1 (0.0f), 0.0f);
    // Negative zero compares equal to zero, so it counts as off too.
    EXPECT_EQ (onOff.convertTo0to1 (-0.0f), 0.0f);
    EXPECT_EQ (onOff.convertTo0to1 (0.3f), 1.0f);
    EXPECT_EQ (onOff.convertTo0to1 (-2.0f), 1.0f);
    // NaN is not equal to zero, so by the exact-zero rule it counts as on, in both directions.
    EXPECT_EQ (onOff.convertTo0to1 (nanF), 1.0f);
    EXPECT_EQ (onOff.convertFrom0to1 (0.001f), 1.0f);
    EXPECT_EQ (onOff.convertFrom0to1 (nanF), 1.0f);
}

TEST (ParameterRangeMapping, StepsDiscretenessAndFrequencyFlag)
{
    struct Expectation
    {
        const char* name;
        int steps;
        bool discrete;
        bool frequency;
    };
    // Zero steps stands for a continuous range. The whole-number ranges count both ends: -2..2
    // gives 5 and 0..127 gives 128. EvenInt counts odd numbers as well, so 2..18 gives 17 although
    // only nine of them are even. Only the named choices and the switch report themselves as
    // discrete.
    const Expectation expected[] = {
        { "base", 0, false, false },   { "Log", 0, false, false },       { "Frequency", 0, false, true },
        { "Power", 0, false, false },  { "PowerSym", 0, false, false },  { "MixerSoftkneeLevel", 0, false, false },
        { "Int", 5, false, false },    { "EvenInt", 17, false, false },  { "MidiNote", 128, false, false },
        { "Strings", 3, true, false }, { "OnOff", 2, true, false },
    };

    const auto samples = everyRangeClass();
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists and
    // would read past the end of the shorter table.
    ASSERT_EQ (samples.size(), std::size (expected));
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const auto& r = *samples[i].range;
        EXPECT_STREQ (samples[i].name, expected[i].name);
        EXPECT_EQ (r.getNumSteps(), expected[i].steps) << expected[i].name;
        EXPECT_EQ (r.isDiscrete(), expected[i].discrete) << expected[i].name;
        EXPECT_EQ (r.isFrequency(), expected[i].frequency) << expected[i].name;
    }

    EXPECT_EQ (tesk::ParameterRangeStrings ({ "minimal", "match" }).getNumSteps(), 2);
}

TEST (ParameterRangeMapping, AudioThreadOperationsDoNotAllocate)
{
    // Built before the counter exists, since creating the samples allocates memory that must not
    // be counted.
    const auto samples = everyRangeClass();
    // The results are added up and checked at the end, so the conversions have a visible use and
    // can't be optimised away.
    float sink = 0.0f;
    int steps = 0;

    testutil::ScopedAllocationCounter counter;
    for (const auto& sample : samples)
    {
        for (int i = 0; i <= 16; ++i)
        {
            // Sixteenths are exact in binary, so the loop hits 0 and 1 precisely as well as the
            // positions between them.
            const float n = (float) i / 16.0f;
            sink += sample.range->convertTo0to1 (sample.range->convertFrom0to1 (n));
        }
        // Takes in the step count and the discrete flag, which are covered by the same
        // no-allocation rule.
        steps += sample.range->getNumSteps() + (sample.range->isDiscrete() ? 1 : 0);
    }

    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (std::isfinite (sink));
    EXPECT_GT (steps, 0);
}

//==============================================================================
TEST (ParameterRangeText, BaseNumbersAndSpecialValues)
{
    tesk::ParameterRange percent (0.0f, 200.0f, "%");
    percent.addSpecialValue (0.0f, "off");

    struct Case
    {
        float value;
        const char* expected;
    };
    // The default shows three significant digits, but whole digits are never dropped: 1234.6 gives
    // 1235. An exact 1.5 stops after its last digit, while 1.2004 is rounded and keeps the zero in
    // 1.20. The special text ends between 0.1 and 0.25, whose positions are 0.0005 and 0.00125.
    const Case cases[] = {
        { 0.0f, "off" }, { 0.1f, "off" }, // normalised distance 0.0005 < 0.001
        { 0.25f, "0.25" }, { 1.0f, "1" }, { 1.5f, "1.5" }, { 2.0f, "2" }, { 1.2004f, "1.20" },
        { 1234.6f, "1235" }, { -0.25f, "-0.25" }, { 199.9f, "200" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (percent.getText (c.value), c.expected) << c.value;

    EXPECT_EQ (percent.getUnit (50.0f), "%");
    EXPECT_EQ (percent.getValueForText ("OFF"), 0.0f);
    EXPECT_EQ (percent.getValueForText ("off"), 0.0f);

    // Fewer significant digits.
    percent.significantDigits = 2;
    // 1.25 and 12.5 are exact in binary, so both are true ties and go to the even digit: 1.2 and
    // 12.
    EXPECT_EQ (percent.getText (1.25f), "1.2");
    EXPECT_EQ (percent.getText (12.5f), "12");
}

TEST (ParameterRangeText, SoftkneeLevelShowsMinusInfinityAtItsLowestValue)
{
    tesk::ParameterRangeMixerSoftkneeLevel level (-80.0f, 12.0f, "dB", 0.4f, -20.0f, 0.1f);
    level.significantDigits = 2;
    // JUCE expects plain ASCII from an ordinary char pointer, so non-ASCII bytes have to be marked
    // as UTF-8.
    const juce::String minusInfinity (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));
    level.addSpecialValue (-80.0f, minusInfinity);

    EXPECT_EQ (level.getText (-80.0f), minusInfinity);
    // Still matches after a trip through the position, because special values are compared by
    // normalised distance and not by exact value.
    EXPECT_EQ (level.getText (level.convertFrom0to1 (0.0f)), minusInfinity);
    EXPECT_EQ (level.getText (-79.0f), "-79");
    EXPECT_EQ (level.getText (-6.0f), "-6");
    EXPECT_EQ (level.getText (0.0f), "0");
    EXPECT_EQ (level.getText (3.5f), "3.5");
    EXPECT_EQ (level.getValueForText (minusInfinity), -80.0f);
    EXPECT_EQ (level.getValueForText ("-6,5"), -6.5f);
    // The full-precision text looks at the special values too.
    EXPECT_EQ (level.getTextFullPrecision (-80.0f), minusInfinity);
}

TEST (ParameterRangeText, ValuesShowingOnlyZerosHaveNoMinusSign)
{
    // A level range's 0 dB does not survive the trip through its normalised position
    // exactly: the value that comes back may sit a hair below zero.
    tesk::ParameterRangeMixerSoftkneeLevel level (-80.0f, 12.0f, "dB", 0.4f, -20.0f, 0.1f);
    level.significantDigits = 2;
    const float roundTripped = level.convertFrom0to1 (level.convertTo0to1 (0.0f));
    // A precondition for the checks below: they only mean something if the value came back close
    // to zero.
    ASSERT_LT (std::abs (roundTripped), 1e-5f);
    EXPECT_EQ (level.getText (roundTripped), "0");
    EXPECT_EQ (level.getTextFullPrecision (roundTripped), "0");
    EXPECT_EQ (level.getDisplayText (roundTripped), "0");

    tesk::ParameterRange gain (-20.0f, 20.0f, "dB");
    struct Case
    {
        float value;
        int digits;
        const char* text;
        const char* fullPrecision;
    };
    // Below 1 the leading zero counts as a digit, so n digits leave n - 1 decimals: -0.004 gives
    // 0, 0.0 and 0.00 for one, two and three digits. The minus sign stays only if a digit other
    // than zero is left, as in -0.01. The full-precision text doesn't depend on the digit setting,
    // so -0.04 keeps its digits there even with a setting of 1.
    const Case cases[] = {
        { -0.0f, 3, "0", "0" },
        { -1e-7f, 3, "0", "0" },
        { -0.004f, 1, "0", "0" },
        { -0.004f, 2, "0.0", "0" },
        { -0.004f, 3, "0.00", "0" },
        { -0.01f, 3, "-0.01", "0" }, // -0.01f lies below 0.01 in magnitude and -0.01000 ends in a zero
        { -0.04f, 1, "0", "-0.04" },
    };
    for (const auto& c : cases)
    {
        gain.significantDigits = c.digits;
        EXPECT_EQ (gain.getText (c.value), c.text) << c.value << " with " << c.digits << " digits";
        EXPECT_EQ (gain.getTextFullPrecision (c.value), c.fullPrecision) << c.value;
    }

    // Frequencies and whole numbers.
    const tesk::ParameterRangeFrequency frequency (20.0f, 20000.0f);
    // The value is far below the minimum of 20 and is formatted all the same; text output doesn't
    // clamp to the range.
    EXPECT_EQ (frequency.getText (-1e-7f), "0");
    EXPECT_EQ (frequency.getTextFullPrecision (-0.0f), "0");
    const tesk::ParameterRangeInt integer (-2.0f, 2.0f);
    EXPECT_EQ (integer.getText (-0.0f), "0");
    EXPECT_EQ (integer.getText (-0.3f), "0");
    const tesk::ParameterRangeEvenInt even (-4.0f, 4.0f);
    EXPECT_EQ (even.getText (-1.5f), "0"); // half -0.7499 truncates to a negative zero
}

TEST (ParameterRangeText, FrequencyTextInHzAndKHz)
{
    const tesk::ParameterRangeFrequency frequency (20.0f, 20000.0f);

    struct Case
    {
        float value;
        const char* text;
        const char* unit;
    };
    // The change to kHz comes between 999.8 and 999.9: the first is still rounded to 1000 Hz, the
    // second is shown as 1.00 kHz. Number and unit come from separate calls and have to switch at
    // the same value, or the display would be wrong by a factor of 1000.
    const Case cases[] = {
        { 440.0f, "440", "Hz" }, { 20.0f, "20", "Hz" }, { 99.5f, "99.5", "Hz" }, { 999.8f, "1000", "Hz" },
        { 999.9f, "1.00", "kHz" }, { 1000.0f, "1", "kHz" }, { 1500.0f, "1.5", "kHz" }, { 12345.0f, "12.3", "kHz" },
        { 20000.0f, "20", "kHz" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (frequency.getText (c.value), c.text) << c.value;
        EXPECT_EQ (frequency.getUnit (c.value), c.unit) << c.value;
    }

    // Full precision stays in Hz.
    EXPECT_EQ (frequency.getTextFullPrecision (1500.0f), "1500");
    EXPECT_EQ (frequency.getTextFullPrecision (440.25f), "440.25");
}

TEST (ParameterRangeText, FrequencyInputNumbersKiloAndNoteNames)
{
    // Note names are worked out from this process-wide value, so it is set explicitly and doesn't
    // depend on which tests ran before.
    tesk::pr::setTuningFrequency (440.0);
    const tesk::ParameterRangeFrequency frequency (20.0f, 20000.0f);

    EXPECT_FLOAT_EQ (frequency.getValueForText ("440"), 440.0f);
    // The comma is read as a decimal point first, then the k multiplies by 1000.
    EXPECT_FLOAT_EQ (frequency.getValueForText ("1,5k"), 1500.0f);
    EXPECT_FLOAT_EQ (frequency.getValueForText ("2K"), 2000.0f);
    EXPECT_FLOAT_EQ (frequency.getValueForText ("2.5 kHz"), 2500.0f);
    EXPECT_FLOAT_EQ (frequency.getValueForText ("a4"), 440.0f);
    EXPECT_FLOAT_EQ (frequency.getValueForText ("A3"), 220.0f);
    // The number after the note is in cents: 50 cents are half a semitone, about 452.9 Hz.
    EXPECT_NEAR (frequency.getValueForText ("A4+50"), 440.0 * std::pow (2.0, 0.5 / 12.0), 1e-3);
    // C#3 is note 49, 20 semitones below A4; another 20 cents down gives 48.8 and about 137.0 Hz.
    EXPECT_NEAR (frequency.getValueForText ("c#3-20"), 440.0 * std::pow (2.0, (49.0 - 0.2 - 69.0) / 12.0), 1e-3);
    EXPECT_NEAR (frequency.getValueForText ("c4"), 261.6256, 1e-3);
    // Unreadable text gives 0, although the range starts at 20: parsed input is not clamped.
    EXPECT_EQ (frequency.getValueForText ("xyz"), 0.0f);
    EXPECT_EQ (frequency.getValueForText (""), 0.0f);

    // Note names follow the process-wide tuning.
    tesk::pr::setTuningFrequency (432.0);
    // The same range object gives the new pitch, so the tuning is looked up on each call and not
    // stored at construction.
    EXPECT_FLOAT_EQ (frequency.getValueForText ("a4"), 432.0f);
    EXPECT_FLOAT_EQ (frequency.getValueForText ("a5"), 864.0f);
    // Put back for the tests that run later in this process.
    tesk::pr::setTuningFrequency (440.0);
}

TEST (ParameterRangeText, WholeNumberClasses)
{
    const tesk::ParameterRangeInt integer (-2.0f, 2.0f);
    EXPECT_EQ (integer.getText (2.5f), "2"); // halves to even
    // 4 lies above the maximum of 2, so the text is rounded but not limited to the range.
    EXPECT_EQ (integer.getText (3.5f), "4");
    EXPECT_EQ (integer.getText (-2.5f), "-2");
    EXPECT_EQ (integer.getText (-0.4f), "0");
    EXPECT_EQ (integer.getText (1.6f), "2");
    // Reading cuts off the fraction, while writing rounds: the text 3.7 gives 3, but the value 1.6
    // is shown as 2.
    EXPECT_EQ (integer.getValueForText ("3.7"), 3.0f);
    EXPECT_EQ (integer.getValueForText ("  -7 steps"), -7.0f);
    EXPECT_EQ (integer.getValueForText ("abc"), 0.0f);
    EXPECT_EQ (integer.getValueForText ("1,5"), 1.0f); // no comma conversion for whole numbers

    const tesk::ParameterRangeEvenInt even (2.0f, 18.0f);
    EXPECT_EQ (even.getText (3.0f), "4");
    EXPECT_EQ (even.getText (4.0f), "4");
    EXPECT_EQ (even.getText (4.9f), "4");
    EXPECT_EQ (even.getText (5.0f), "6");
    // Typed odd numbers move away from zero to the next even one: 3 becomes 4 and -3 becomes -4.
    for (const auto& [text, value] : std::vector<std::pair<const char*, float>> {
             { "3", 4.0f }, { "5", 6.0f }, { "4", 4.0f }, { "-3", -4.0f }, { "-1", -2.0f }, { "x", 0.0f } })
        EXPECT_EQ (even.getValueForText (text), value) << text;

    const tesk::ParameterRangeMidiNote note (0.0f, 127.0f);
    // Note 0 is C-1 and each octave has twelve notes: 69 = 5 * 12 + 9, which is A in octave 4.
    // Halves go up here, so 60.5 is C#4, whereas the plain integer range sends halves to the even
    // number. Values outside 0..127 and NaN have no name and give an empty text.
    for (const auto& [value, text] : std::vector<std::pair<float, const char*>> {
             { 60.0f, "C4" }, { 69.0f, "A4" }, { 10.0f, "A#-1" }, { 0.0f, "C-1" }, { 127.0f, "G9" },
             { 60.4f, "C4" }, { 60.5f, "C#4" }, { 128.0f, "" }, { -2.0f, "" }, { nanF, "" } })
        EXPECT_EQ (note.getText (value), text) << value;
    // Accepts note names in either case as well as plain numbers. Unlike the integer range, the
    // result is limited to 0..127, so 200 gives 127 and -5 gives 0.
    for (const auto& [text, value] : std::vector<std::pair<const char*, float>> {
             { "C4", 60.0f }, { "a4", 69.0f }, { "C#4", 61.0f }, { "60", 60.0f }, { "200", 127.0f },
             { "-5", 0.0f }, { "xyz", 0.0f } })
        EXPECT_EQ (note.getValueForText (text), value) << text;
}

TEST (ParameterRangeText, NamedChoices)
{
    tesk::ParameterRangeStrings phase ({ "minimal", "match" });
    // The bounds come from the list: two names give 0 and 1.
    EXPECT_EQ (phase.minValue, 0.0f);
    EXPECT_EQ (phase.maxValue, 1.0f);
    EXPECT_TRUE (phase.unit.isEmpty());

    EXPECT_EQ (phase.getText (0.0f), "minimal");
    EXPECT_EQ (phase.getText (1.0f), "match");
    EXPECT_EQ (phase.getText (0.5f), "minimal"); // halves to even
    EXPECT_EQ (phase.getText (1.5f), "2");   // index 2 is past the list: the number
    EXPECT_EQ (phase.getText (5.0f), "5");
    EXPECT_EQ (phase.getText (-1.0f), "-1");

    // Names match without regard to case, and a fragment such as mat is enough to find match. Text
    // that fits no name is read as a number, which is not limited to the list: 7 stays 7. If that
    // fails as well, the result is 0.
    for (const auto& [text, value] : std::vector<std::pair<const char*, float>> {
             { "MATCH", 1.0f }, { "minimal", 0.0f }, { "mat", 1.0f }, { "MIN", 0.0f }, { "", 0.0f },
             { "7", 7.0f }, { "zzz", 0.0f } })
        EXPECT_EQ (phase.getValueForText (text), value) << text;

    // An empty list reads numbers only.
    const tesk::ParameterRangeStrings none ({});
    EXPECT_EQ (none.getValueForText ("3"), 3.0f);
    EXPECT_EQ (none.getText (0.0f), "0");
}

TEST (ParameterRangeText, Switch)
{
    const tesk::ParameterRangeOnOff onOff;
    EXPECT_EQ (onOff.getText (1.0f), "on");
    EXPECT_EQ (onOff.getText (0.5f), "on");
    EXPECT_EQ (onOff.getText (0.0f), "off");
    EXPECT_EQ (onOff.getText (-1.0f), "off");

    // Words and numbers are both accepted, and a number is passed on unrounded, so 0.5 stays 0.5.
    // The word none contains the letters of on and must still give 0, as must nan.
    for (const auto& [text, value] : std::vector<std::pair<const char*, float>> {
             { "on", 1.0f }, { "ON", 1.0f }, { "true", 1.0f }, { "yes", 1.0f }, { "1", 1.0f },
             { "off", 0.0f }, { "false", 0.0f }, { "no", 0.0f }, { "none", 0.0f }, { "0", 0.0f },
             { "Yes", 0.0f }, // upper-case Y does not count
             { "0.5", 0.5f }, { "0,5", 0.5f }, { "nan", 0.0f }, { "garbage", 0.0f } })
        EXPECT_EQ (onOff.getValueForText (text), value) << text;
}

TEST (ParameterRangeText, FunctionsFullPrecisionAndDisplayText)
{
    tesk::ParameterRange range (0.0f, 1.0f);
    // Six digits in all: the leading zero takes one and leaves five decimals.
    EXPECT_EQ (range.getTextFullPrecision (0.123456789f), "0.12346"); // below 1 counts one integer digit
    EXPECT_EQ (range.getTextFullPrecision (0.0012f), "0");
    EXPECT_EQ (range.getTextFullPrecision (0.25f), "0.25");
    EXPECT_EQ (range.getDisplayText (0.25f), "0.25");

    range.valueToTextFunction = [] (float v) { return "v=" + juce::String (v, 1); };
    juce::String seenByParser;
    // Keeps what the parser receives, so the test can check the text as well as the result. The
    // reference stays valid for the calls below, since both objects live in this scope.
    range.textToValueFunction = [&seenByParser] (const juce::String& t)
    {
        seenByParser = t;
        return 42.0f;
    };
    EXPECT_EQ (range.getText (0.5f), "v=0.5");
    EXPECT_EQ (range.getDisplayText (0.5f), "v=0.5");
    EXPECT_EQ (range.getTextFullPrecision (0.5f), "0.5"); // the function is not consulted here
    EXPECT_EQ (range.getValueForText ("1,25"), 42.0f);
    // The comma has already been replaced when a custom parser gets the text, so such a function
    // needs to handle only the point.
    EXPECT_EQ (seenByParser, "1.25");

    // Takes precedence for the display text only; getText keeps using the value-to-text function.
    range.displayTextFunction = [] (float) { return juce::String ("shown"); };
    EXPECT_EQ (range.getDisplayText (0.5f), "shown");
    EXPECT_EQ (range.getText (0.5f), "v=0.5");

    // The frequency text ignores a value-to-text function; display text falls back to the subclass.
    tesk::ParameterRangeFrequency frequency (20.0f, 20000.0f);
    frequency.valueToTextFunction = [] (float) { return juce::String ("ignored"); };
    EXPECT_EQ (frequency.getText (2000.0f), "2");
    EXPECT_EQ (frequency.getDisplayText (2000.0f), "2");
    EXPECT_EQ (tesk::ParameterRangeOnOff().getDisplayText (1.0f), "on");
}

TEST (ParameterRangeText, BaseInputNumbersAndCommas)
{
    const tesk::ParameterRange range (-100.0f, 100.0f, "dB");
    // Leading spaces are skipped and reading stops at the first character that doesn't fit. Every
    // comma becomes a point, so 1,000,5 ends at the second one and gives 1. An exponent without
    // digits is left out, so 7e gives 7, and text without any digit gives 0. 1e3 shows that the
    // bounds of -100..100 are not applied.
    for (const auto& [text, value] : std::vector<std::pair<const char*, float>> {
             { "1,5", 1.5f }, { "1.5", 1.5f }, { "  -2.5 dB", -2.5f }, { "+3", 3.0f }, { ".5", 0.5f },
             { "1e3", 1000.0f }, { "2E-1", 0.2f }, { "7e", 7.0f }, { "1,000,5", 1.0f }, { "abc", 0.0f },
             { "", 0.0f }, { "-", 0.0f }, { ".", 0.0f } })
        EXPECT_FLOAT_EQ (range.getValueForText (text), value) << text;
}

//==============================================================================
TEST (ParameterRangeSetup, GridValuesMirrorNonZeroEntries)
{
    tesk::ParameterRange range (-4.0f, 4.0f);
    // The second call replaces these entries: neither 9 nor 8 is expected below.
    range.setGridValues (false, { 9.0f }, {}, { 8.0f });
    range.setGridValues (true, { 3.0f }, { 1.0f, 0.0f }, {});

    // The place of a list sets the level of its values. The given values come first in their
    // order, followed by their mirror images; 0 is left out of the mirroring, as it would only
    // appear twice.
    const std::vector<std::pair<float, int>> expected { { 3.0f, 0 }, { 1.0f, 1 }, { 0.0f, 1 }, { -3.0f, 0 }, { -1.0f, 1 } };
    ASSERT_EQ (range.gridValues.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (range.gridValues[i].value, expected[i].first) << i;
        EXPECT_EQ (range.gridValues[i].level, expected[i].second) << i;
    }
}

TEST (ParameterRangeSetup, SpecialValueWithTheSamePlainValueIsReplaced)
{
    tesk::ParameterRange range (0.0f, 10.0f);
    range.addSpecialValue (0.0f, "off");
    range.addSpecialValue (10.0f, "max");
    range.addSpecialValue (0.0f, "none");

    ASSERT_EQ (range.specialValues.size(), 2u);
    // The replacement keeps its place in the list, so the entry for 10 stays at index 1.
    EXPECT_EQ (range.specialValues[0].text, "none");
    EXPECT_EQ (range.specialValues[1].normalisedValue, 1.0f);
    EXPECT_EQ (range.getText (0.0f), "none");
    // MAX is no number, so 10 can only come from matching the special text without regard to case.
    EXPECT_EQ (range.getValueForText ("MAX"), 10.0f);
    EXPECT_EQ (range.getValueForText ("off"), 0.0f); // the old text is gone: read as a number

    // The normalised position is taken when the entry is added, through the subclass mapping.
    tesk::ParameterRangePower power (0.0f, 4.0f, {}, 2.0f);
    power.addSpecialValue (1.0f, "quarter");
    // (1 / 4)^(1/2) = 0.5; a linear mapping would have stored 0.25.
    EXPECT_FLOAT_EQ (power.specialValues[0].normalisedValue, 0.5f);
    // 1.001 maps to about 0.50025, within 0.001 of the stored position.
    EXPECT_EQ (power.getText (1.001f), "quarter");
}

TEST (ParameterRangeSetup, SetRangeNotifiesOnlyOnChange)
{
    struct Counter : tesk::ParameterRange::Listener
    {
        int calls = 0;
        void rangeChanged() override { ++calls; }
    };

    // Declared before the range, so it is destroyed after it and the registered pointer never
    // outlives the listener.
    Counter counter;
    tesk::ParameterRangeLog log (1.0f, 100.0f);
    log.addRangeListener (&counter);

    // Setting the bounds the range already has must not notify anyone.
    log.setRange ({ 1.0f, 100.0f });
    EXPECT_EQ (counter.calls, 0);

    log.setRange ({ 1.0f, 10000.0f });
    EXPECT_EQ (counter.calls, 1);
    EXPECT_EQ (log.maxValue, 10000.0f);
    // 1..10000 covers four decades and 100 lies two up, so the middle has moved from 10 to 100.
    EXPECT_NEAR (log.convertTo0to1 (100.0f), 0.5f, 1e-6f); // the mapping follows at once
    EXPECT_NEAR (log.convertFrom0to1 (1.0f), 10000.0f, 0.1f);

    log.setRange ({ nanF, 10.0f });
    log.setRange ({ nanF, 10.0f }); // NaN never equals itself: both count as changes
    EXPECT_EQ (counter.calls, 3);

    log.removeRangeListener (&counter);
    log.setRange ({ 2.0f, 20.0f });
    // Still 3 from the one real change and the two NaN calls: a removed listener hears nothing
    // more, while the mapping goes on following the new bounds.
    EXPECT_EQ (counter.calls, 3);
    EXPECT_NEAR (log.convertTo0to1 (std::sqrt (40.0f)), 0.5f, 1e-6f);
}

//==============================================================================
TEST (ParameterRangeBadInput, ExtremeValuesAndTextsNeverCrash)
{
    const float values[] = { nanF, -nanF, infF, -infF, 1e30f, -1e30f, std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), -0.0f };

    // Far more digits than any float or whole-number type holds, to exercise overflow in the
    // mantissa, the fraction, the exponent and the cents of a note.
    const std::string longDigits (5000, '9');
    const juce::String texts[] = {
        "", " ", "nan", "-nan", "inf", "-inf", "1e99999999999999999999", "-1e99999", "1e-99999999999",
        juce::String (longDigits), juce::String ("0." + longDigits), juce::String ("1e" + longDigits),
        "a99999999999999999999", "c#-99999999999999", "a4+" + juce::String (longDigits), "a4-nan", ",,,,", "k",
        "+", "-", "#", juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e")), "99999999999999999999",
        "-99999999999999999999",
    };

    tesk::ParameterRange withSpecials (0.0f, 200.0f, "%");
    // With a special value present, the lookup by normalised distance also has to cope with NaN
    // and infinite positions.
    withSpecials.addSpecialValue (0.0f, "off");

    auto samples = everyRangeClass();
    samples.push_back ({ "base with specials", std::make_shared<tesk::ParameterRange> (withSpecials), {}, 0.0f });

    // Most results are dropped on purpose: what counts is that each call returns. The values go
    // through both mappings and every text function, the texts through the parser of each class.
    for (const auto& sample : samples)
    {
        const auto& r = *sample.range;
        for (const float v : values)
        {
            (void) r.convertTo0to1 (v);
            (void) r.convertFrom0to1 (v);
            const auto text = r.getText (v);
            // The largest float has 39 digits before the point, so even fully written out with a
            // sign it fits below this limit.
            EXPECT_LT (text.length(), 64) << sample.name << " " << v;
            EXPECT_LT (r.getTextFullPrecision (v).length(), 64) << sample.name << " " << v;
            (void) r.getDisplayText (v);
            (void) r.getUnit (v);
        }

        for (const auto& text : texts)
            (void) r.getValueForText (text);
    }
}

TEST (ParameterRangeBadInput, HugeValuesShowEveryDigitAndReadBack)
{
    const tesk::ParameterRange base (0.0f, 1.0f);
    const tesk::ParameterRangeInt integer (0.0f, 10.0f);

    for (const float v : { 1e30f, -3e38f, std::numeric_limits<float>::max() })
    {
        // Compared exactly: the text has to hold enough digits to read back as the same float, and
        // the bounds of 0..1 must not limit it.
        EXPECT_EQ (base.getValueForText (base.getText (v)), v);
        EXPECT_EQ (base.getValueForText (base.getTextFullPrecision (v)), v);
        // Read with std::stod because the integer range's own parser saturates at the 32-bit
        // limits and couldn't return such a value.
        EXPECT_EQ (std::stod (integer.getText (v).toStdString()), (double) v);
    }

    EXPECT_EQ (base.getText (nanF), "nan");
    EXPECT_EQ (base.getText (-infF), "-inf");
    EXPECT_EQ (integer.getText (infF), "inf");

    // Out-of-range input text saturates instead of overflowing.
    EXPECT_EQ (base.getValueForText ("1e99999999999999999999"), infF);
    EXPECT_EQ (base.getValueForText ("-1e400"), -infF);
    EXPECT_EQ (base.getValueForText ("1e-99999999999"), 0.0f);
    // The float literal itself rounds to 2147483648, so the comparison holds for a result that
    // went through the same rounding.
    EXPECT_EQ (integer.getValueForText ("99999999999999999999"), 2147483647.0f);
    EXPECT_EQ (integer.getValueForText ("-99999999999999999999"), -2147483648.0f);
}

TEST (ParameterRangeBadInput, TextIgnoresADecimalCommaLocale)
{
    // Locale names differ between systems, so several spellings and countries are tried until one
    // works.
    const char* candidates[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                 "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR" };

    // Copied into a string, because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    bool found = false;
    for (const auto* name : candidates)
    {
        // A locale that loads is not enough; it also has to use the comma, or the checks below
        // would prove nothing.
        if (std::setlocale (LC_ALL, name) != nullptr && std::string (std::localeconv()->decimal_point) == ",")
        {
            found = true;
            break;
        }
    }

    if (! found)
    {
        // Needed although nothing suitable was found, since a candidate may have loaded and then
        // failed the comma check. It has to come before GTEST_SKIP, which leaves the test.
        std::setlocale (LC_ALL, previous.c_str());
        GTEST_SKIP() << "no decimal-comma locale installed (see locale -a)";
    }

    const tesk::ParameterRange range (0.0f, 10.0f);
    const tesk::ParameterRangeFrequency frequency (20.0f, 20000.0f);
    const tesk::ParameterRangeOnOff onOff;

    // Formatting has to keep the point here, where printf-style functions would write a comma.
    EXPECT_EQ (range.getText (1.5f), "1.5");
    EXPECT_EQ (range.getTextFullPrecision (2.25f), "2.25");
    EXPECT_EQ (frequency.getText (1500.0f), "1.5");
    EXPECT_FLOAT_EQ (range.getValueForText ("1.5"), 1.5f);
    EXPECT_FLOAT_EQ (range.getValueForText ("1,5"), 1.5f);
    EXPECT_FLOAT_EQ (frequency.getValueForText ("1.5k"), 1500.0f);
    EXPECT_FLOAT_EQ (onOff.getValueForText ("0.5"), 0.5f);

    // The locale applies to the whole process. The checks above are all EXPECT, so a failing one
    // doesn't return early and this line is still reached.
    std::setlocale (LC_ALL, previous.c_str());
}
