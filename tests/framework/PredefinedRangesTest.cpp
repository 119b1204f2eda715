/*
 * Checks the shared range objects in tesk::pr and a few identifiers in tesk::id against values
 * written out by hand. One table-driven test compares class, bounds, unit, default, step count and
 * number of grid marks. The tests after it pick single ranges and follow values to text, text back
 * to values, and values to and from the 0-to-1 scale. They only read shared constants, so they can
 * run in any order. A changed range needs its table row changed too, and perhaps a text or grid
 * check further down.
 */
#include "framework/processor/Identifiers.h"
#include "framework/processor/PredefinedRanges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
// The three escaped bytes are the UTF-8 form of the infinity sign. CharPointer_UTF8 is needed
// because a juce::String built from a plain char pointer expects ASCII.
const juce::String minusInfinity (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));

/** 10 log10 (2), the dB step of a power doubling, computed independently of the code. */
const double powerDoublingDb = 10.0 * std::log10 (2.0);

// One row of the table. It holds a std::type_info reference because those objects can't be copied,
// which also means that a row can't be assigned to after it is made.
struct Expected
{
    const char* name;
    const tesk::ParameterRange* range;
    const std::type_info& type;
    float min, max;
    const char* unit;
    float defaultValue;
    int steps;
    std::size_t gridMarks;
};
} // namespace

TEST (PredefinedRanges, BoundsUnitsDefaultsAndClasses)
{
    using namespace tesk;
    // The product is formed in double and rounded to float once. The bounds are then compared for
    // exact equality, so the ranges must arrive at the same float: doublings (-2) is about
    // -6.0206, doublings (16) about 48.1648.
    const auto doublings = [] (int n) { return (float) (n * powerDoublingDb); };

    // Steps are 0 for a continuous range and max - min + 1 for a whole-number one: 1 to 16 gives
    // 16, 0 to 16 gives 17. The even ranges count the odd numbers as well, so 2 to 18 gives 17 and
    // not 9.
    const Expected table[] = {
        { "onOff", &pr::onOff, typeid (ParameterRangeOnOff), 0, 1, "", 0, 2, 0 },
        { "zeroToOne", &pr::zeroToOne, typeid (ParameterRange), 0, 1, "", 0, 0, 9 },
        { "minusOneToOne", &pr::minusOneToOne, typeid (ParameterRange), -1, 1, "", 0, 0, 9 },
        { "percent100", &pr::percent100, typeid (ParameterRange), 0, 100, "%", 0, 0, 9 },
        { "percentBipolar100", &pr::percentBipolar100, typeid (ParameterRange), -100, 100, "%", 0, 0, 17 },
        { "percent200", &pr::percent200, typeid (ParameterRange), 0, 200, "%", 0, 0, 9 },
        { "percentBipolar200", &pr::percentBipolar200, typeid (ParameterRange), -200, 200, "%", 0, 0, 17 },
        { "gainBipolar40dB", &pr::gainBipolar40dB, typeid (ParameterRange), -40, 40, "dB", 0, 0, 19 },
        { "level40dB", &pr::level40dB, typeid (ParameterRange), -40, 40, "dB", 0, 0, 18 },
        { "octaves8", &pr::octaves8, typeid (ParameterRangePower), 0.01f, 8, "oct", 1, 0, 12 },
        { "gainMinus6To48dB", &pr::gainMinus6To48dB, typeid (ParameterRange), doublings (-2), doublings (16), "dB", 0, 0, 12 },
        { "int1To16", &pr::int1To16, typeid (ParameterRangeInt), 1, 16, "", 2, 16, 8 },
        { "evenInt1To16", &pr::evenInt1To16, typeid (ParameterRangeEvenInt), 1, 16, "", 2, 16, 4 },
        { "int1To17", &pr::int1To17, typeid (ParameterRangeInt), 1, 17, "", 2, 17, 4 },
        { "evenInt2To18", &pr::evenInt2To18, typeid (ParameterRangeEvenInt), 2, 18, "", 2, 17, 4 },
        { "cubic0p1To150", &pr::cubic0p1To150, typeid (ParameterRangePower), 0.1f, 150, "", 2, 0, 10 },
        { "gainBipolar24dB", &pr::gainBipolar24dB, typeid (ParameterRange), doublings (-8), doublings (8), "dB", 0, 0, 15 },
        { "octaves4", &pr::octaves4, typeid (ParameterRangePower), 0.01f, 4, "oct", 1, 0, 7 },
        { "int1To16Default8", &pr::int1To16Default8, typeid (ParameterRangeInt), 1, 16, "", 8, 16, 8 },
        { "oneTo100", &pr::oneTo100, typeid (ParameterRange), 1, 100, "", 0, 0, 10 },
        { "levelMinus120To30dB", &pr::levelMinus120To30dB, typeid (ParameterRange), -120, 30, "dB", 0, 0, 0 },
        { "int0To16All", &pr::int0To16All, typeid (ParameterRangeInt), 0, 16, "", 0, 17, 2 },
        { "cents50", &pr::cents50, typeid (ParameterRange), -50, 50, "cnt", 0, 0, 5 },
        { "factorBipolar4", &pr::factorBipolar4, typeid (ParameterRangePowerSym), -4, 4, "x", 0, 0, 10 },
        { "zeroToTen", &pr::zeroToTen, typeid (ParameterRange), 0, 10, "", 5, 0, 11 },
        { "midiNote", &pr::midiNote, typeid (ParameterRangeMidiNote), 0, 127, "", 0, 128, 13 },
    };

    for (const auto& e : table)
    {
        // Going through a base reference makes typeid below report the class of the object itself,
        // so a range declared with the wrong class fails even when its numbers match.
        const auto& r = *e.range;
        EXPECT_EQ (typeid (r), e.type) << e.name;
        EXPECT_EQ (r.minValue, e.min) << e.name;
        EXPECT_EQ (r.maxValue, e.max) << e.name;
        EXPECT_EQ (r.unit, e.unit) << e.name;
        EXPECT_EQ (r.defaultValue, e.defaultValue) << e.name;
        EXPECT_EQ (r.getNumSteps(), e.steps) << e.name;
        EXPECT_EQ (r.gridValues.size(), e.gridMarks) << e.name;
        EXPECT_EQ (r.significantDigits, 3) << e.name;
        EXPECT_FALSE (r.valueToTextFunction) << e.name;
        EXPECT_FALSE (r.textToValueFunction) << e.name;
        // percent100 is the one range in the table with a display text of its own; the comparison
        // yields true for that row and false for the rest.
        EXPECT_EQ ((bool) r.displayTextFunction, e.range == &pr::percent100) << e.name;
    }

    // The power-doubling bounds are the 3.0103 dB multiples the labels promise.
    EXPECT_NEAR (pr::gainMinus6To48dB.minValue, -6.0206f, 1e-4f);
    EXPECT_NEAR (pr::gainMinus6To48dB.maxValue, 48.1648f, 1e-4f);
    EXPECT_NEAR (pr::gainBipolar24dB.maxValue, 24.0824f, 1e-4f);
}

TEST (PredefinedRanges, OffTexts)
{
    // The same share of the span as below applies here: 0.001 of 200 is 0.2. So 0.15 still reads
    // "off", while 0.3 is outside and reads as a number.
    EXPECT_EQ (tesk::pr::percent200.getText (0.0f), "off");
    EXPECT_EQ (tesk::pr::percent200.getText (0.15f), "off");
    EXPECT_EQ (tesk::pr::percent200.getText (0.3f), "0.3");
    EXPECT_EQ (tesk::pr::percent200.getText (100.0f), "100");
    // Names are matched without regard to case, and text that is no name is parsed as a number.
    EXPECT_EQ (tesk::pr::percent200.getValueForText ("Off"), 0.0f);
    EXPECT_EQ (tesk::pr::percent200.getValueForText ("150"), 150.0f);

    // Within 0.001 of a 400-wide span: 0.4 either side of 0.
    for (const float v : { -0.39f, -0.2f, 0.0f, 0.2f, 0.39f })
        EXPECT_EQ (tesk::pr::percentBipolar200.getText (v), "off") << v;
    // Just beyond the 0.4 limit the number comes back, with its sign, so the "off" zone has the
    // same width on both sides.
    EXPECT_EQ (tesk::pr::percentBipolar200.getText (0.41f), "0.41");
    EXPECT_EQ (tesk::pr::percentBipolar200.getText (-0.41f), "-0.41");
}

TEST (PredefinedRanges, NamedSpecialValues)
{
    // The lowest level has a name in place of a number, and the name leads back to the same value.
    // A level of -39.5 is half a decibel above it and is already written as a number.
    EXPECT_EQ (tesk::pr::level40dB.getText (-40.0f), minusInfinity);
    EXPECT_EQ (tesk::pr::level40dB.getValueForText (minusInfinity), -40.0f);
    EXPECT_EQ (tesk::pr::level40dB.getText (-39.5f), "-39.5");
    EXPECT_EQ (tesk::pr::level40dB.getText (-6.0f), "-6");

    EXPECT_EQ (tesk::pr::int1To17.getText (17.0f), "++");
    EXPECT_EQ (tesk::pr::int1To17.getText (16.0f), "16");
    EXPECT_EQ (tesk::pr::int1To17.getValueForText ("++"), 17.0f);

    // Both 17 and 18 carry the name "++", so the text can't tell them apart. Typing "++" gives 17,
    // which means that 18 doesn't survive a trip through its own text.
    EXPECT_EQ (tesk::pr::evenInt2To18.getText (17.0f), "++");
    EXPECT_EQ (tesk::pr::evenInt2To18.getText (18.0f), "++");
    EXPECT_EQ (tesk::pr::evenInt2To18.getText (16.0f), "16");
    EXPECT_EQ (tesk::pr::evenInt2To18.getValueForText ("++"), 17.0f); // the first entry named "++"

    EXPECT_EQ (tesk::pr::int0To16All.getText (0.0f), "all");
    EXPECT_EQ (tesk::pr::int0To16All.getText (3.0f), "3");
    EXPECT_EQ (tesk::pr::int0To16All.getValueForText ("ALL"), 0.0f);
}

TEST (PredefinedRanges, GridMarks)
{
    // Mirrored: nine marks, 0 once, +-1 at level 0, +-0.5 at level 1, +-0.25 and +-0.75 at level 2.
    const std::vector<std::pair<float, int>> expected {
        { 0.0f, 0 }, { 1.0f, 0 }, { 0.5f, 1 }, { 0.25f, 2 }, { 0.75f, 2 },
        { -1.0f, 0 }, { -0.5f, 1 }, { -0.25f, 2 }, { -0.75f, 2 },
    };
    // The order counts as well as the content: marks from 0 upwards come first, then their
    // negatives, with no second 0. That makes 5 + 4 = 9.
    const auto& grid = tesk::pr::minusOneToOne.gridValues;
    // Stops the test on a size mismatch, since the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ (grid.size(), expected.size());
    for (std::size_t i = 0; i < grid.size(); ++i)
    {
        EXPECT_EQ (grid[i].value, expected[i].first) << i;
        EXPECT_EQ (grid[i].level, expected[i].second) << i;
    }

    // The note range marks every C at level 1.
    std::vector<float> cs;
    // The table above expects 13 marks for this range and 11 of them are collected here, so the
    // other two must sit on a different level.
    for (const auto& mark : tesk::pr::midiNote.gridValues)
        if (mark.level == 1)
            cs.push_back (mark.value);
    EXPECT_EQ (cs, (std::vector<float> { 0, 12, 24, 36, 48, 60, 72, 84, 96, 108, 120 }));
}

TEST (PredefinedRanges, TextsAndMappings)
{
    // Note 60 is C4, so A4 lies nine semitones higher at 69. Note names are read in lower case
    // too.
    EXPECT_EQ (tesk::pr::midiNote.getText (60.0f), "C4");
    EXPECT_EQ (tesk::pr::midiNote.getValueForText ("a4"), 69.0f);
    // The display text drops the decimals, while the plain text keeps three significant digits.
    EXPECT_EQ (tesk::pr::percent100.getDisplayText (33.333f), "33");
    EXPECT_EQ (tesk::pr::percent100.getText (33.333f), "33.3");
    EXPECT_EQ (tesk::pr::onOff.getText (1.0f), "on");
    // The value 1 sits exactly in the middle of the control. A linear range from -4 to 4 would put
    // it at (1 + 4) / 8 = 0.625.
    EXPECT_EQ (tesk::pr::factorBipolar4.convertTo0to1 (1.0f), 0.5f);
    // The way out and back passes through a power function and its inverse, so the result is
    // compared with a small tolerance and not exactly.
    EXPECT_FLOAT_EQ (tesk::pr::octaves8.convertTo0to1 (tesk::pr::octaves8.convertFrom0to1 (0.3f)), 0.3f);
    // The low end gives 2, the first even number, although the minimum of the range is 1.
    EXPECT_EQ (tesk::pr::evenInt1To16.convertFrom0to1 (0.0f), 2.0f);
}

TEST (Vocabulary, RepeatedAndExtraIdentifiers)
{
    // "attack" and "release" appear twice in the table, as two constants with one text.
    EXPECT_EQ (tesk::id::attack, tesk::id::attack2);
    // The digit belongs to the constant's C++ name alone. The text, which is what a property
    // lookup uses, has none.
    EXPECT_EQ (tesk::id::release2.toString(), "release");
    EXPECT_EQ (tesk::id::globalparams.toString(), "globalparams");
    EXPECT_EQ (tesk::id::valranges.toString(), "valranges");
    EXPECT_EQ (tesk::id::stringtables.toString(), "stringtables");
}
