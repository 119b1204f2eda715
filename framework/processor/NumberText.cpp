#include "framework/processor/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tesk::pr
{
namespace
{
// Enough for the exact decimal expansion of any double (its longest fraction has
// 1074 digits); more digits after the point could only ever print zeros.
constexpr int maxDecimals = 1100;

/** Drops trailing zeros after a decimal point, then a point left at the end. */
std::string stripZeros (std::string text)
{
    if (text.find_first_of (".,") == std::string::npos)
        return text;

    while (! text.empty() && text.back() == '0')
        text.pop_back();

    if (! text.empty() && text.back() == '.')
        text.pop_back();

    return text;
}

/** The whole number written at the very end of a text, negative when a "-" stands
    directly before its digits, 0 when the text does not end in a digit. The
    magnitude saturates far beyond any octave, so long digit runs cannot overflow. */
long long trailingWholeNumber (const std::string& text)
{
    constexpr long long cap = 1'000'000'000'000LL;
    long long n = 0;
    long long mult = 1;
    auto i = text.size();

    while (i > 0)
    {
        const char c = text[i - 1];
        if (c < '0' || c > '9')
        {
            if (c == '-')
                n = -n;
            break;
        }

        const auto digit = (long long) (c - '0');
        if (mult <= cap)
        {
            n = std::min (n + digit * mult, cap);
            mult *= 10;
        }
        else if (digit != 0)
        {
            n = cap;
        }
        --i;
    }

    return n;
}
} // namespace

std::string formatNumber (double value, int significantDigits, bool stripTrailingZeros, bool roundTripCheck)
{
    // Non-finite values must not reach the digit count below (an int conversion of
    // an infinite logarithm); they read as the C library prints them.
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0.0 ? "-inf" : "inf";

    const double a = std::abs (value);

    // 0 counts one integer digit: log10 (0) is -inf and the max() takes 0. The added
    // 0.001 lets a value just below a power of ten count the digit rounding gives it.
    const double integerLog = std::max (std::log10 (a) + 0.001, 0.0);
    const int integerDigits = (int) std::floor (integerLog) + 1; // at most 310 for a finite double

    const int decimals = significantDigits > integerDigits
                             ? std::min (significantDigits - integerDigits, maxDecimals)
                             : 0;

    // Fixed notation, sized for every integer digit: values read from state files
    // are not clamped, and 1e300 alone needs 301 characters.
    std::string text ((size_t) (integerDigits + decimals + 8), '\0');
    const auto written = std::to_chars (text.data(), text.data() + text.size(), value,
                                        std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return "0";
    text.resize ((size_t) (written.ptr - text.data()));

    // A negative number that rounds to nothing but zeros reads as zero: "-0.00" would
    // suggest a value the text cannot show. Values that keep a non-zero digit keep
    // their sign.
    if (text.front() == '-' && text.find_first_of ("123456789") == std::string::npos)
        text.erase (0, 1);

    if (roundTripCheck)
    {
        double shown = 0.0;
        std::from_chars (text.data(), text.data() + text.size(), shown);

        if (a < 0.00001 || a * 0.00001 > std::abs (value - shown))
            return stripZeros (std::move (text));
    }
    else if (a < 0.01 && text.back() == '0')
    {
        return "0";
    }

    return stripTrailingZeros ? stripZeros (std::move (text)) : text;
}

std::string midiNoteToName (int note, int octaveOffset)
{
    static constexpr const char* names[] = { "c", "c#", "d", "eb", "e", "f", "f#", "g", "g#", "a", "bb", "b" };

    note = std::clamp (note, 0, 127);
    const long long octave = (long long) (note / 12) + (long long) octaveOffset - 5;
    return std::string (names[note % 12]) + std::to_string (octave);
}

int midiNoteFromName (const juce::String& name)
{
    const auto t = name.toLowerCase();
    if (t.length() < 2)
        return -1;

    // Letters, accidentals, digits and "-" are ASCII, and no byte of a multi-byte
    // UTF-8 character is, so the UTF-8 bytes can be read directly.
    const auto bytes = t.toStdString();

    int semitone = 0;
    switch (bytes[0])
    {
        case 'a': semitone = 9; break;
        case 'b': semitone = 11; break;
        case 'c': semitone = 0; break;
        case 'd': semitone = 2; break;
        case 'e': semitone = 4; break;
        case 'f': semitone = 5; break;
        case 'g': semitone = 7; break;
        default: return -1;
    }

    const int accidental = bytes[1] == 'b' ? -1 : (bytes[1] == '#' ? 1 : 0);
    const long long note = semitone + accidental + 12 * trailingWholeNumber (bytes) + 12;
    return (int) std::clamp (note, 0LL, 127LL);
}

juce::String decimalCommaToPoint (const juce::String& text)
{
    const int comma = text.lastIndexOfChar (',');
    if (comma < 0)
        return text;

    return text.replaceSection (comma, 1, ".");
}

const std::function<juce::String (float)> twoDigitText = [] (float value)
{
    return juce::String (formatNumber (value, 2, true, false));
};
} // namespace tesk::pr
