#include "framework/processor/NumberText.h"

#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace
{
struct FormatCase
{
    double value;
    int digits;
    bool strip;
    bool roundTrip;
    const char* expected;
};

std::ostream& operator<< (std::ostream& os, const FormatCase& c)
{
    return os << "formatNumber(" << c.value << ", " << c.digits << ", " << c.strip << ", " << c.roundTrip << ")";
}

double readBack (const std::string& text)
{
    double value = 0.0;
    std::from_chars (text.data(), text.data() + text.size(), value);
    return value;
}
} // namespace

TEST (NumberText, FormatNumberDigitAndZeroRules)
{
    const FormatCase cases[] = {
        // Value-range text (no strip, round-trip check): zeros only go when they carry no information.
        { 1.5, 3, false, true, "1.5" },
        { 2.0, 3, false, true, "2" },
        { 1.2004, 3, false, true, "1.20" },
        { 0.9999, 3, false, true, "1.00" },
        { 1234.6, 3, false, true, "1235" },
        { 0.000001, 3, false, true, "0" },
        { 0.0, 3, false, true, "0" },
        { -0.25, 3, false, true, "-0.25" },
        { 100.0, 3, false, true, "100" },   // zeros before the point stay
        { 9.996, 3, false, true, "10.0" },  // counts the integer digit that rounding gives it
        { 9.9, 3, false, true, "9.9" },
        // Full-precision text (strip, no round-trip check).
        { 0.0012, 6, true, false, "0" },    // printed 0.00120 ends in a zero: tiny-value rule
        { 0.00123, 6, true, false, "0.00123" },
        { 2.50, 6, true, false, "2.5" },
        { 1000.0, 6, true, false, "1000" },
        { 12.5, 2, true, false, "12" },     // no decimals left; the tie goes to the even neighbour
        { 0.005, 2, true, false, "0" },
        { -0.001, 2, true, false, "0" },    // a printed -0.0 becomes 0
        { 0.5, 3, true, false, "0.5" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tesk::pr::formatNumber (c.value, c.digits, c.strip, c.roundTrip), c.expected) << c;
}

TEST (NumberText, FormatNumberNeverWritesANegativeZero)
{
    // A negative number whose shown digits are all zero reads as zero, without a sign,
    // under every pair of flags; really negative numbers keep their sign.
    struct Case
    {
        double value;
        int digits;
        const char* valueRangeText;  // no strip, round-trip check
        const char* stripRoundTrip;  // strip, round-trip check
        const char* noStripNoCheck;  // no strip, no round-trip check
        const char* fullPrecision;   // strip, no round-trip check
    };
    const Case cases[] = {
        { -0.0, 3, "0", "0", "0", "0" },
        { -0.0, 1, "0", "0", "0", "0" },
        { -1e-7, 3, "0", "0", "0", "0" },
        { -1e-7, 6, "0", "0", "0", "0" },
        { -0.004, 1, "0", "0", "0", "0" },
        { -0.004, 2, "0.0", "0", "0", "0" },
        { -0.004, 3, "0.00", "0", "0", "0" },
        { -0.01, 1, "0", "0", "0", "0" },
        { -0.01, 2, "0.0", "0", "0.0", "0" }, // not tiny: only the sign rule removes the "-"
        { -0.01, 3, "-0.01", "-0.01", "-0.01", "-0.01" },
        { -0.04, 1, "0", "0", "0", "0" },
        { -0.4, 1, "0", "0", "0", "0" },
        { -0.006, 3, "-0.01", "-0.01", "-0.01", "-0.01" }, // rounds away from zero: really negative
        { -0.25, 3, "-0.25", "-0.25", "-0.25", "-0.25" },
        { -0.6, 1, "-1", "-1", "-1", "-1" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (tesk::pr::formatNumber (c.value, c.digits, false, true), c.valueRangeText) << FormatCase { c.value, c.digits, false, true, "" };
        EXPECT_EQ (tesk::pr::formatNumber (c.value, c.digits, true, true), c.stripRoundTrip) << FormatCase { c.value, c.digits, true, true, "" };
        EXPECT_EQ (tesk::pr::formatNumber (c.value, c.digits, false, false), c.noStripNoCheck) << FormatCase { c.value, c.digits, false, false, "" };
        EXPECT_EQ (tesk::pr::formatNumber (c.value, c.digits, true, false), c.fullPrecision) << FormatCase { c.value, c.digits, true, false, "" };
    }
}

TEST (NumberText, NegativeNumbersMirrorTheirPositiveText)
{
    // The text of -x is the text of x with a leading "-", unless that text has no
    // non-zero digit: then both read the same.
    const double mantissas[] = { 1.0, 1.5, 2.5, 4.0, 4.9999, 5.0, 5.0001, 9.5, 9.99, 9.9999 };

    for (int exponent = -9; exponent <= 2; ++exponent)
    {
        for (const double m : mantissas)
        {
            const double x = m * std::pow (10.0, exponent);

            for (int digits = 0; digits <= 7; ++digits)
            {
                for (const bool strip : { false, true })
                {
                    for (const bool roundTrip : { false, true })
                    {
                        const auto positive = tesk::pr::formatNumber (x, digits, strip, roundTrip);
                        const bool hasNonZeroDigit = positive.find_first_of ("123456789") != std::string::npos;
                        const auto expected = hasNonZeroDigit ? "-" + positive : positive;
                        EXPECT_EQ (tesk::pr::formatNumber (-x, digits, strip, roundTrip), expected)
                            << FormatCase { -x, digits, strip, roundTrip, "" };
                    }
                }
            }
        }
    }
}

TEST (NumberText, FormatNumberPrintsEveryDigitOfHugeValues)
{
    // State files carry unclamped numbers: 1e300 needs 301 characters in fixed notation.
    for (const double value : { 1e300, -1e300, std::numeric_limits<double>::max(), 123456789012345678.0 })
    {
        for (const bool roundTrip : { false, true })
        {
            const auto text = tesk::pr::formatNumber (value, 3, ! roundTrip, roundTrip);
            EXPECT_EQ (text.find_first_not_of ("-0123456789"), std::string::npos) << text;
            EXPECT_EQ (readBack (text), value) << text;
        }
    }

    EXPECT_EQ (tesk::pr::formatNumber (1e300, 3, false, true).size(), 301u);
    EXPECT_EQ (tesk::pr::formatNumber (-std::numeric_limits<double>::max(), 6, true, false).size(), 310u);
}

TEST (NumberText, FormatNumberNonFiniteAndExtremeDigitCounts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (const bool strip : { false, true })
    {
        for (const bool roundTrip : { false, true })
        {
            EXPECT_EQ (tesk::pr::formatNumber (nan, 3, strip, roundTrip), "nan");
            EXPECT_EQ (tesk::pr::formatNumber (-nan, 3, strip, roundTrip), "nan");
            EXPECT_EQ (tesk::pr::formatNumber (inf, 3, strip, roundTrip), "inf");
            EXPECT_EQ (tesk::pr::formatNumber (-inf, 3, strip, roundTrip), "-inf");
        }
    }

    // Digit counts outside any sensible setting still give a bounded, readable text.
    EXPECT_EQ (tesk::pr::formatNumber (12.75, -5, false, false), "13");
    EXPECT_EQ (tesk::pr::formatNumber (12.75, INT_MIN, false, false), "13");
    const auto manyDigits = tesk::pr::formatNumber (1.0 / 3.0, INT_MAX, false, false);
    EXPECT_LT (manyDigits.size(), 1200u);
    EXPECT_EQ (readBack (manyDigits), 1.0 / 3.0);

    // The smallest denormal shows as 0 at full precision.
    EXPECT_EQ (tesk::pr::formatNumber (std::numeric_limits<double>::denorm_min(), 6, true, false), "0");
}

TEST (NumberText, NumberTextIgnoresADecimalCommaLocale)
{
    const char* candidates[] = { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                 "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR" };

    const std::string previous = std::setlocale (LC_ALL, nullptr);
    const char* found = nullptr;
    for (const auto* name : candidates)
    {
        if (std::setlocale (LC_ALL, name) != nullptr && std::string (std::localeconv()->decimal_point) == ",")
        {
            found = name;
            break;
        }
    }

    if (found == nullptr)
    {
        std::setlocale (LC_ALL, previous.c_str());
        GTEST_SKIP() << "no decimal-comma locale installed (see locale -a)";
    }

    EXPECT_EQ (tesk::pr::formatNumber (1.5, 3, false, true), "1.5");
    EXPECT_EQ (tesk::pr::formatNumber (1.2004, 3, false, true), "1.20");
    EXPECT_EQ (tesk::pr::formatNumber (0.00123, 6, true, false), "0.00123");
    EXPECT_EQ (tesk::pr::twoDigitText (2.5f), "2.5");

    std::setlocale (LC_ALL, previous.c_str());
    SUCCEED() << "checked under " << found;
}

TEST (NumberText, MidiNoteToName)
{
    struct Case
    {
        int note, octaveOffset;
        const char* expected;
    };
    const Case cases[] = {
        { 69, 4, "a4" }, { 60, 4, "c4" }, { 61, 4, "c#4" }, { 63, 4, "eb4" }, { 70, 4, "bb4" },
        { 0, 4, "c-1" }, { -5, 4, "c-1" }, { 200, 4, "g9" }, { 127, 4, "g9" }, { 60, 3, "c3" },
        { INT_MIN, 4, "c-1" }, { 0, INT_MAX, "c2147483642" }, { 127, INT_MIN, "g-2147483643" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tesk::pr::midiNoteToName (c.note, c.octaveOffset), c.expected) << c.note << " offset " << c.octaveOffset;
}

TEST (NumberText, MidiNoteFromName)
{
    struct Case
    {
        const char* name;
        int expected;
    };
    const Case cases[] = {
        { "a4", 69 }, { "A4", 69 }, { "c4", 60 }, { "C#4", 61 }, { "c-1", 0 }, { "bb3", 58 }, { "cb4", 59 },
        { "g9", 127 }, { "ab", 20 },      // no trailing number: octave 0
        { "a4+20", 127 },                 // the trailing 20 is read as the octave, then clamped
        { "x4", -1 }, { "a", -1 }, { "", -1 }, { "4a", -1 }, { " a4", -1 },
        { "c-99999999999999999999999", 0 }, { "g99999999999999999999999", 127 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tesk::pr::midiNoteFromName (c.name), c.expected) << c.name;

    // Non-ASCII text: "é4" is no note name; a non-ASCII second character is no accidental.
    EXPECT_EQ (tesk::pr::midiNoteFromName (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9" "4"))), -1);
    EXPECT_EQ (tesk::pr::midiNoteFromName (juce::String (juce::CharPointer_UTF8 ("a\xe2\x99\xaf" "4"))), 69);
}

TEST (NumberText, EveryNoteNameReadsBackAsItsNote)
{
    for (int note = 0; note < 128; ++note)
    {
        const auto name = tesk::pr::midiNoteToName (note, 4);
        EXPECT_EQ (tesk::pr::midiNoteFromName (juce::String (name)), note) << name;
        EXPECT_EQ (tesk::pr::midiNoteFromName (juce::String (name).toUpperCase()), note) << name;
    }
}

TEST (NumberText, DecimalCommaToPoint)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        { "1,5", "1.5" }, { "1,000,5", "1,000.5" }, { "3,5k", "3.5k" }, { "abc", "abc" }, { "", "" }, { ",", "." },
        { "2.5", "2.5" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tesk::pr::decimalCommaToPoint (c.text), juce::String (c.expected)) << c.text;

    // The comma is found by characters, not bytes: a multi-byte character before it stays intact.
    const juce::String umlaut (juce::CharPointer_UTF8 ("\xc3\xa4,5"));
    EXPECT_EQ (tesk::pr::decimalCommaToPoint (umlaut), juce::String (juce::CharPointer_UTF8 ("\xc3\xa4.5")));
}

TEST (NumberText, TwoDigitText)
{
    EXPECT_EQ (tesk::pr::twoDigitText (33.333f), "33");
    EXPECT_EQ (tesk::pr::twoDigitText (2.5f), "2.5");
    EXPECT_EQ (tesk::pr::twoDigitText (0.005f), "0");
    EXPECT_EQ (tesk::pr::twoDigitText (100.0f), "100");
    EXPECT_EQ (tesk::pr::twoDigitText (std::numeric_limits<float>::infinity()), "inf");
}
