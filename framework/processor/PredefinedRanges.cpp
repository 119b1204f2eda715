/*
 * Builds the shared range objects while static objects are initialised, so code in another
 * translation unit must not read them from its own static initialisers. A definition constructs a
 * range with its limits, passes it by value through configured for default and grid, and where
 * some values need a text of their own, on through withSpecial. The finished object is then the
 * global itself. The three grid lists run from level 0 to level 2, and a symmetric grid lists
 * non-negative values alone.
 */
#include "framework/processor/PredefinedRanges.h"

#include "framework/processor/NumberText.h"

namespace tesk::pr
{
namespace
{
/** 10 log10 (2): the level step of a factor of two in power, about 3.0103 dB. */
constexpr double powerDoublingDb = 3.01029995663981195;

/** A multiple of powerDoublingDb as the single-precision value the ranges use. */
constexpr float doublings (int count) { return (float) (count * powerDoublingDb); }

/** Sets up a range the way every predefined one starts: 3 significant digits and
    the given default, then the grid unless `grid` is false. */
template <typename Range>
Range configured (Range range, float defaultValue, bool grid, bool symmetric = false,
                  const std::vector<float>& level0 = {}, const std::vector<float>& level1 = {},
                  const std::vector<float>& level2 = {})
{
    range.significantDigits = 3;
    range.defaultValue = defaultValue;
    // With grid false the three lists are ignored and setGridValues is not called, so the range
    // keeps the grid its constructor gave it.
    if (grid)
        range.setGridValues (symmetric, level0, level1, level2);
    return range;
}

// Adds a text for one value and returns the range, so calls can be nested around configured. The
// concrete range type is deduced, so nothing is sliced to a base type on the way.
template <typename Range>
Range withSpecial (Range range, float plainValue, const juce::String& text)
{
    range.addSpecialValue (plainValue, text);
    return range;
}

// The MIDI notes that are a C, as grid values: 0, 12, 24 and so on up to 120, eleven in all. The
// next one, 132, would lie above the highest MIDI note, 127.
std::vector<float> everyC()
{
    std::vector<float> notes;
    for (int note = 0; note <= 120; note += 12)
        notes.push_back ((float) note);
    return notes;
}
} // namespace

// Built in this order at load time, destroyed in reverse order at unload.

ParameterRangeOnOff onOff = configured (ParameterRangeOnOff(), 0.0f, false);

// The levels halve the spacing in turn: halves, then the odd quarters, then the odd eighths, so no
// value appears twice.
ParameterRange zeroToOne = configured (ParameterRange (0.0f, 1.0f), 0.0f, true, false,
                                       { 0.0f, 0.5f, 1.0f }, { 0.25f, 0.75f }, { 0.125f, 0.375f, 0.625f, 0.875f });

// The grid is mirrored, so 0.5 in the list also stands for -0.5.
ParameterRange minusOneToOne = configured (ParameterRange (-1.0f, 1.0f), 0.0f, true, true,
                                           { 0.0f, 1.0f }, { 0.5f }, { 0.25f, 0.75f });

// A lambda called on the spot, because the display function has to be assigned to the range after
// configured has returned it and before the global is initialised.
ParameterRange percent100 = [] {
    auto range = configured (ParameterRange (0.0f, 100.0f, "%"), 0.0f, true, false,
                             { 0.0f, 50.0f, 100.0f }, { 25.0f, 75.0f }, { 12.5f, 37.5f, 62.5f, 87.5f });
    // Calls twoDigitText only when used: it lives in another translation unit, whose
    // static objects may not be built yet while this one is.
    range.displayTextFunction = [] (float value) { return twoDigitText (value); };
    return range;
}();

ParameterRange percentBipolar100 = configured (ParameterRange (-100.0f, 100.0f, "%"), 0.0f, true, true,
                                               { 0.0f, 50.0f, 100.0f }, { 25.0f, 75.0f }, { 12.5f, 37.5f, 62.5f, 87.5f });

// The default is also the special value, so a parameter left at its default reads "off".
ParameterRange percent200 = withSpecial (configured (ParameterRange (0.0f, 200.0f, "%"), 0.0f, true, false,
                                                     { 0.0f, 100.0f, 200.0f }, { 25.0f, 50.0f, 75.0f, 125.0f, 150.0f, 175.0f }, {}),
                                         0.0f, "off");

ParameterRange percentBipolar200 = withSpecial (configured (ParameterRange (-200.0f, 200.0f, "%"), 0.0f, true, true,
                                                            { 0.0f, 100.0f, 200.0f }, { 50.0f, 150.0f }, { 25.0f, 75.0f, 125.0f, 175.0f }),
                                                0.0f, "off");

// Level 0 holds multiples of 12 dB, level 1 odd multiples of 6 and level 2 odd multiples of 3 up
// to 15. The limits at 40 dB fall on no grid value.
ParameterRange gainBipolar40dB = configured (ParameterRange (-40.0f, 40.0f, "dB"), 0.0f, true, true,
                                             { 0.0f, 12.0f, 24.0f, 36.0f }, { 6.0f, 18.0f, 30.0f }, { 3.0f, 9.0f, 15.0f });

// Not mirrored, unlike gainBipolar40dB with the same limits: negative values are listed one by
// one, so the bottom can have its own line at -40 and the finest level can stay within 9 dB of
// zero. The text's bytes are the UTF-8 form of the infinity sign, and CharPointer_UTF8 is needed
// because juce::String expects plain ASCII from a char pointer.
ParameterRange level40dB = withSpecial (configured (ParameterRange (-40.0f, 40.0f, "dB"), 0.0f, true, false,
                                                    { -40.0f, -24.0f, -12.0f, 0.0f, 12.0f, 24.0f, 36.0f },
                                                    { -30.0f, -18.0f, -6.0f, 0.0f, 6.0f, 18.0f, 30.0f },
                                                    { -9.0f, -3.0f, 3.0f, 9.0f }),
                                        -40.0f, juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e")));

ParameterRangePower octaves8 = configured (ParameterRangePower (0.01f, 8.0f, "oct", 2.0f), 1.0f, true, false,
                                           { 0.01f, 1.0f, 8.0f }, { 0.1f, 0.25f, 0.5f, 2.0f, 4.0f }, { 0.02f, 0.05f, 0.2f, 0.5f });

// Limits and grid come from the same helper, so the outer grid values equal the limits exactly:
// doublings (-2) is about -6.02 dB and doublings (16) about 48.16 dB. Rounded literals such as -6
// would miss them.
ParameterRange gainMinus6To48dB = configured (ParameterRange (doublings (-2), doublings (16), "dB"), 0.0f, true, false,
                                              { doublings (-2), 0.0f, doublings (4), doublings (8), doublings (16) },
                                              { doublings (12) },
                                              { doublings (-1), doublings (1), doublings (2), doublings (6), doublings (10), doublings (14) });

// The two levels together cover every even number from 2 to 16; odd numbers get no grid value.
ParameterRangeInt int1To16 = configured (ParameterRangeInt (1.0f, 16.0f), 2.0f, true, false,
                                         { 2.0f, 4.0f, 8.0f, 16.0f }, { 6.0f, 10.0f, 12.0f, 14.0f }, {});

ParameterRangeEvenInt evenInt1To16 = configured (ParameterRangeEvenInt (1.0f, 16.0f), 2.0f, true, false,
                                                 { 2.0f, 16.0f }, { 4.0f, 8.0f }, {});

// 17 is one step past the ordinary top of 16 and reads "++". The grid stops at 16, so the extra
// step has no line.
ParameterRangeInt int1To17 = withSpecial (configured (ParameterRangeInt (1.0f, 17.0f), 2.0f, true, false,
                                                      { 2.0f, 16.0f }, { 4.0f, 8.0f }, {}),
                                          17.0f, "++");

// Both 17 and 18 carry the text, so a value above 16 reads "++" whether or not it has been rounded
// to an even number.
ParameterRangeEvenInt evenInt2To18 = withSpecial (withSpecial (configured (ParameterRangeEvenInt (2.0f, 18.0f), 2.0f, true, false,
                                                                           { 2.0f, 16.0f }, { 4.0f, 8.0f }, {}),
                                                               17.0f, "++"),
                                                  18.0f, "++");

// The empty braces are the unit text, so values carry no unit; the 3 after them is the exponent of
// the cube law.
ParameterRangePower cubic0p1To150 = configured (ParameterRangePower (0.1f, 150.0f, {}, 3.0f), 2.0f, true, false,
                                                { 1.0f, 2.0f, 4.0f, 8.0f, 32.0f, 150.0f }, { 0.25f, 0.5f, 3.0f, 16.0f }, {});

ParameterRange gainBipolar24dB = configured (ParameterRange (doublings (-8), doublings (8), "dB"), 0.0f, true, true,
                                             { 0.0f, doublings (4), doublings (8) },
                                             { doublings (12) },
                                             { doublings (1), doublings (2), doublings (3), doublings (6) });

ParameterRangePower octaves4 = configured (ParameterRangePower (0.01f, 4.0f, "oct", 2.0f), 1.0f, true, false,
                                           { 0.01f, 1.0f, 4.0f }, { 0.1f, 0.25f, 0.5f, 2.0f }, {});

// Same limits and grid as int1To16. The default is stored in the range, so a different default
// takes a separate object.
ParameterRangeInt int1To16Default8 = configured (ParameterRangeInt (1.0f, 16.0f), 8.0f, true, false,
                                                 { 2.0f, 4.0f, 8.0f, 16.0f }, { 6.0f, 10.0f, 12.0f, 14.0f }, {});

ParameterRange oneTo100 = configured (ParameterRange (1.0f, 100.0f), 0.0f, true, false,
                                      { 0.1f, 1.0f, 10.0f, 100.0f }, { 0.2f, 0.5f, 2.0f, 5.0f, 20.0f, 50.0f }, {});

ParameterRange levelMinus120To30dB = configured (ParameterRange (-120.0f, 30.0f, "dB"), 0.0f, false);

ParameterRangeInt int0To16All = withSpecial (configured (ParameterRangeInt (0.0f, 16.0f), 0.0f, true, false,
                                                         { 0.0f, 16.0f }, {}, {}),
                                             0.0f, "all");

ParameterRange cents50 = configured (ParameterRange (-50.0f, 50.0f, "cnt"), 0.0f, true, true,
                                     { 0.0f, 50.0f }, { 25.0f }, {});

// Not mirrored: negative values are listed explicitly, which lets the two sides differ. The
// positive side has lines at 0.5, 1, 1.5, 2, 3 and 4, the negative side at -1, -2 and -4.
ParameterRangePowerSym factorBipolar4 = configured (ParameterRangePowerSym (-4.0f, 4.0f, "x", 1.0f, 2.0f), 0.0f, true, false,
                                                    { 1.0f, 2.0f, 4.0f, 0.0f, -1.0f, -4.0f }, { 1.5f, 3.0f, 0.5f, -2.0f }, {});

// The ends and the middle are level 0 and the other whole numbers level 1, so each whole number
// has a line.
ParameterRange zeroToTen = configured (ParameterRange (0.0f, 10.0f), 5.0f, true, false,
                                       { 0.0f, 5.0f, 10.0f }, { 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 7.0f, 8.0f, 9.0f }, {});

ParameterRangeMidiNote midiNote = configured (ParameterRangeMidiNote (0.0f, 127.0f), 0.0f, true, false,
                                              { 0.0f, 127.0f }, everyC(), {});
} // namespace tesk::pr
