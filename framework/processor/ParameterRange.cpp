/*
 * Maps parameter values between the plain range, the normalised 0..1 scale and text, in both
 * directions. The base class supplies a linear curve, number formatting, special values with their
 * own texts, grid values and range listeners; derived classes swap in other curves (logarithmic,
 * power, soft knee, whole numbers) or other texts (frequencies, notes, names, on/off). Text is
 * usually compared with known names first and then read as a leading number, by parsers that
 * ignore the process locale. Bounds change through setRange, which tells the listeners; the
 * logarithmic range also caches constants that have to follow the bounds.
 */
#include "framework/processor/ParameterRange.h"

#include "framework/processor/NumberText.h"
#include "framework/processor/Tuning.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace tesk
{
namespace
{
/** The "C" locale, so that reading numbers ignores the decimal separator of the
    process locale (a host may set LC_NUMERIC to a decimal-comma locale). */
locale_t cLocale() noexcept
{
    // Created on the first call and kept until the process ends. C++ runs the initialisation of a
    // local static once even when threads race, so later calls only read the handle.
    static const locale_t locale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    return locale;
}

// Works on single UTF-8 bytes. Unlike isdigit it does not consult the locale and is defined for
// negative char values, which the bytes of non-ASCII characters can be.
bool isAsciiDigit (char c) noexcept { return c >= '0' && c <= '9'; }

char asciiLower (char c) noexcept { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; }

/** Frequencies from 999.9 Hz on are shown in kHz. */
bool inKilohertz (float hz) noexcept { return hz >= 999.9; }

/** The leading decimal number of a text as juce::String::getDoubleValue reads it:
    leading whitespace, an optional sign, "nan" or "inf" in any case, or digits
    with an optional point and exponent; 0 when there is no number. Digit runs of
    any length are read without a fixed buffer; an exponent too large for a double
    gives an infinity, one too small gives 0. */
double readLeadingNumber (const juce::String& text)
{
    const auto s = text.trimStart().toStdString();
    const auto n = s.size();
    std::size_t i = 0;

    bool negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';

    // Compares three characters from the current i, after any sign, so "-inf" matches here with
    // negative already set. Only the start has to match; word must be lower case.
    auto startsWithWord = [&] (const char* word)
    {
        for (std::size_t k = 0; k < 3; ++k)
            if (i + k >= n || asciiLower (s[i + k]) != word[k])
                return false;
        return true;
    };

    if (startsWithWord ("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (startsWithWord ("inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    // Collects only characters that were checked, so strtod_l never sees forms it would accept on
    // its own, such as hexadecimal: "0x10" stops at the x and reads as 0.
    std::string number (negative ? "-" : "");
    bool anyDigit = false;

    while (i < n && isAsciiDigit (s[i]))
    {
        number += s[i++];
        anyDigit = true;
    }

    // Digits may stand on either side of the point: ".5" and "5." are both numbers, while a lone
    // "." leaves anyDigit false and gives 0.
    if (i < n && s[i] == '.')
    {
        number += s[i++];
        while (i < n && isAsciiDigit (s[i]))
        {
            number += s[i++];
            anyDigit = true;
        }
    }

    if (! anyDigit)
        return 0.0;

    // The exponent is taken only when a digit follows it, so "3e" and "3 eb" stay 3. For "1e-3", j
    // steps over the sign to the 3, "e-" is appended in one piece and the digits follow.
    if (i < n && (s[i] == 'e' || s[i] == 'E'))
    {
        auto j = i + 1;
        if (j < n && (s[j] == '-' || s[j] == '+'))
            ++j;

        if (j < n && isAsciiDigit (s[j]))
        {
            number.append (s, i, j - i);
            while (j < n && isAsciiDigit (s[j]))
                number += s[j++];
        }
    }

    return strtod_l (number.c_str(), nullptr, cLocale());
}

/** The C library's atoi without its undefined overflow: leading whitespace, an
    optional sign, then decimal digits, saturated to the int range; 0 without
    digits. */
int readLeadingInt (const juce::String& text)
{
    const auto s = text.toStdString();
    const auto n = s.size();
    std::size_t i = 0;

    while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;

    bool negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';

    // One more than INT_MAX, so that INT_MIN can be reached after negation. Clamping at each digit
    // keeps value * 10 far inside long long: "99999999999" stays at 2147483648 and is returned as
    // 2147483647, or with a minus sign as -2147483648.
    constexpr long long limit = (long long) INT_MAX + 1;
    long long value = 0;
    while (i < n && isAsciiDigit (s[i]))
        value = std::min (value * 10 + (s[i++] - '0'), limit);

    if (negative)
        return (int) -value; // -limit is INT_MIN
    return (int) std::min (value, (long long) INT_MAX);
}

/** Converts to float, going to an infinity instead of past the float range. */
float toFloat (double x) noexcept
{
    // Converting a double beyond the float range is undefined in C++, so it is caught before the
    // cast. NaN fails both comparisons and passes through the cast as NaN.
    constexpr double largest = (double) std::numeric_limits<float>::max();
    if (x > largest)
        return std::numeric_limits<float>::infinity();
    if (x < -largest)
        return -std::numeric_limits<float>::infinity();
    return (float) x;
}

/** Nearest whole number, halves to the even neighbour; independent of the FPU's
    rounding mode. Non-finite values pass through. */
double roundHalfEven (double x) noexcept
{
    // floor makes the fraction non-negative for negative x too: -2.5 gives lower -3 and fraction
    // 0.5, and as -3 is odd the result is -2. 2.5 gives 2 and 3.5 gives 4. For an infinity the
    // fraction is NaN, both tests fail, and the last line returns the infinity again.
    const double lower = std::floor (x);
    const double fraction = x - lower;

    if (fraction > 0.5)
        return lower + 1.0;
    if (fraction < 0.5)
        return lower;
    return std::fmod (lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

/** Decimal text of a whole number of any size ("nan" and "inf" for non-finite
    values; never "-0"). */
juce::String wholeNumberText (double x)
{
    // With 0 significant digits formatNumber prints no decimals, and it prints all integer digits,
    // so no cast to an integer type can overflow here.
    return juce::String (pr::formatNumber (x, 0, false, false));
}

/** (int) (|span| + 1.5), saturated to the int range; 0 for NaN bounds. */
int stepCount (float span) noexcept
{
    // Counts the values including both ends: a span of 10 gives 11.5 and so 11. The extra half
    // absorbs small errors in the float span. NaN needs its own test because it would fail the
    // INT_MAX comparison and reach the cast.
    const double steps = std::abs ((double) span) + 1.5;
    if (std::isnan (steps))
        return 0;
    if (steps >= (double) INT_MAX)
        return INT_MAX;
    return (int) steps;
}
} // namespace

//==============================================================================
ParameterRange::ParameterRange (float minValue_, float maxValue_, const juce::String& unit_)
    : unit (unit_), minValue (minValue_), maxValue (maxValue_)
{
}

ParameterRange::~ParameterRange() = default;

float ParameterRange::convertTo0to1 (float plain) const noexcept
{
    // Linear and not clamped: in a range of 0..10, 12 gives 1.2. The bounds must differ, since
    // their difference is the divisor.
    return (plain - minValue) / (maxValue - minValue);
}

float ParameterRange::convertFrom0to1 (float normalised) const noexcept
{
    return minValue + normalised * (maxValue - minValue);
}

juce::String ParameterRange::getText (float plain) const
{
    // A custom function takes precedence over the special values here. The getText versions of the
    // derived classes below do not consult it.
    if (valueToTextFunction)
        return valueToTextFunction (plain);

    if (const auto* special = findSpecialValueNear (plain))
        return special->text;

    // The round-trip test runs on a float widened to double: 1.2f is about 1.20000005, close
    // enough to the shown 1.20 for its zero to be dropped.
    return juce::String (pr::formatNumber (plain, significantDigits, false, true));
}

juce::String ParameterRange::getTextFullPrecision (float plain) const
{
    // valueToTextFunction is left out, so the number can be had even when a custom text is set;
    // special values still replace it.
    if (const auto* special = findSpecialValueNear (plain))
        return special->text;

    return juce::String (pr::formatNumber (plain, 6, true, false));
}

float ParameterRange::getValueForText (const juce::String& text) const
{
    // Done before anything else, so textToValueFunction and the number parser both see a point:
    // "1,5 dB" arrives as "1.5 dB" and reads as 1.5.
    const auto t = pr::decimalCommaToPoint (text);

    if (textToValueFunction)
        return textToValueFunction (t);

    if (const auto* special = findSpecialValueNamed (t))
        return special->plainValue;

    return toFloat (readLeadingNumber (t));
}

int ParameterRange::getNumSteps() const noexcept { return 0; }

juce::String ParameterRange::getUnit (float) const { return unit; }

bool ParameterRange::isFrequency() const noexcept { return false; }

void ParameterRange::setRange (std::pair<float, float> newRange)
{
    // Exact comparison on purpose: NaN bounds always count as a change.
    if (newRange.first == minValue && newRange.second == maxValue)
        return;

    // Both bounds are stored before the first listener is called, so a listener never finds one
    // old and one new bound.
    minValue = newRange.first;
    maxValue = newRange.second;

    // A copy, so that a listener may unregister itself while it is told.
    const auto listeners = rangeListeners;
    // The loop walks the copy, so a listener that another one removes meanwhile is still called;
    // it has to stay alive until the loop is done.
    for (auto* listener : listeners)
        listener->rangeChanged();
}

bool ParameterRange::isDiscrete() const noexcept { return false; }

juce::String ParameterRange::getDisplayText (float plain) const
{
    if (displayTextFunction)
        return displayTextFunction (plain);

    return getText (plain);
}

void ParameterRange::setGridValues (bool symmetric, const std::vector<float>& level0,
                                    const std::vector<float>& level1, const std::vector<float>& level2)
{
    std::vector<GridValue> grid;
    grid.reserve ((level0.size() + level1.size() + level2.size()) * (symmetric ? 2 : 1));

    for (auto v : level0)
        grid.push_back ({ v, 0 });
    for (auto v : level1)
        grid.push_back ({ v, 1 });
    for (auto v : level2)
        grid.push_back ({ v, 2 });

    if (symmetric)
    {
        // The count is fixed before the loop because the mirrored values go into the same vector;
        // testing grid.size() instead would keep finding new values to mirror. Zero is skipped as
        // it would mirror onto itself: 0 and 6 become 0, 6, -6, with each mirror keeping its
        // level. The result is not sorted.
        const auto count = grid.size();
        for (std::size_t i = 0; i < count; ++i)
            if (grid[i].value != 0.0f)
                grid.push_back ({ -grid[i].value, grid[i].level });
    }

    gridValues = std::move (grid);
}

void ParameterRange::addSpecialValue (float plainValue, const juce::String& text)
{
    for (auto& special : specialValues)
    {
        // Adding a plain value again replaces its text and recomputes its normalised position with
        // the current bounds, rather than adding a second entry.
        if (special.plainValue == plainValue)
        {
            special.normalisedValue = convertTo0to1 (plainValue);
            special.text = text;
            return;
        }
    }

    specialValues.push_back ({ plainValue, convertTo0to1 (plainValue), text });
}

void ParameterRange::addRangeListener (Listener* listener)
{
    // Null is turned away here, which lets setRange call its listeners without a test.
    if (listener != nullptr)
        rangeListeners.insert (listener);
}

void ParameterRange::removeRangeListener (Listener* listener)
{
    rangeListeners.erase (listener);
}

const ParameterRange::SpecialValue* ParameterRange::findSpecialValueNear (float plain) const
{
    if (specialValues.empty())
        return nullptr;

    // Distance is measured on the normalised scale, so the tolerance is a thousandth of the
    // control's travel whatever the width of the range. In a linear range of 0..100, 49.95 lies
    // 0.0005 from a special value at 50 and takes its text. The first match in order of adding
    // wins; NaN matches none.
    const float normalised = convertTo0to1 (plain);
    for (const auto& special : specialValues)
        if (std::abs (special.normalisedValue - normalised) < 0.001f)
            return &special;

    return nullptr;
}

const ParameterRange::SpecialValue* ParameterRange::findSpecialValueNamed (const juce::String& text) const
{
    for (const auto& special : specialValues)
        if (special.text.equalsIgnoreCase (text))
            return &special;

    return nullptr;
}

//==============================================================================
ParameterRangeLog::ParameterRangeLog (float minValue_, float maxValue_, const juce::String& unit_)
    : ParameterRange (minValue_, maxValue_, unit_)
{
    updateConstants();
}

// Saves two logarithms and a division per conversion. It has to run after each change of the
// bounds, which must be positive and different. For 20..20000, log2Min is about 4.32 and log2Span
// about 9.97, so 200 lands at 3.32 / 9.97, a third of the way.
void ParameterRangeLog::updateConstants() noexcept
{
    log2Min = std::log2 (minValue);
    log2Span = std::log2 (maxValue / minValue);
    invLog2Span = 1.0f / log2Span;
}

float ParameterRangeLog::convertTo0to1 (float plain) const noexcept
{
    // The floor keeps the logarithm finite for zero and negative values, which then map far below
    // 0 instead of giving an infinity or NaN.
    return (std::log2 (std::max (plain, 0.000001f)) - log2Min) * invLog2Span;
}

float ParameterRangeLog::convertFrom0to1 (float normalised) const noexcept
{
    // Equal steps multiply the value by equal factors: halfway through 20..20000 lies about 632,
    // the geometric mean, not 10010.
    return std::exp2 (normalised * log2Span + log2Min);
}

void ParameterRangeLog::setRange (std::pair<float, float> newRange)
{
    ParameterRange::setRange (newRange);
    updateConstants();
}

//==============================================================================
ParameterRangeFrequency::ParameterRangeFrequency (float minValue_, float maxValue_, const juce::String& unit_)
    : ParameterRangeLog (minValue_, maxValue_, unit_)
{
}

juce::String ParameterRangeFrequency::getText (float plain) const
{
    if (const auto* special = findSpecialValueNear (plain))
        return special->text;

    // The change to kHz comes just below 1000, so a value about to round up to four digits already
    // shows as kHz: with 3 significant digits, 999.95 reads "1.00". The factor 0.001 is a double,
    // so scaling adds no float rounding error.
    const double shown = inKilohertz (plain) ? plain * 0.001 : (double) plain;
    return juce::String (pr::formatNumber (shown, significantDigits, false, true));
}

juce::String ParameterRangeFrequency::getTextWithUnitPrefix (float plain) const
{
    auto text = getText (plain);
    // The "k" lets getValueForText restore the size: 1500 gives "1.5k", which reads as 1500, while
    // the bare "1.5" of getText would read as 1.5. Special texts stay as they are because they are
    // matched by their whole name.
    if (inKilohertz (plain) && findSpecialValueNear (plain) == nullptr)
        text << "k";
    return text;
}

float ParameterRangeFrequency::getValueForText (const juce::String& text) const
{
    const auto t = pr::decimalCommaToPoint (text);

    if (const auto* special = findSpecialValueNamed (t))
        return special->plainValue;

    const double x = readLeadingNumber (t);
    // A "k" anywhere in the text scales the number, so "1.5k" and "1.5 kHz" both give 1500. A
    // result of 0 may mean a real zero or no number at all; both go on to the note name test,
    // where "0" fails and ends as 0.
    if (x != 0.0 || std::isnan (x))
        return toFloat (t.containsIgnoreCase ("k") ? x * 1000.0 : x);

    // No number: a note name, optionally followed by cents ("a4", "A4+50", "c#3-20").
    int signIndex = t.indexOfChar ('+');
    if (signIndex < 0)
        signIndex = t.indexOfChar ('-');

    float cents = 0.0f;
    auto notePart = t;
    if (signIndex >= 0)
    {
        // The substring keeps its sign, so the cents come out signed: "a4+50" splits into "a4" and
        // 50, "c#3-20" into "c#3" and -20.
        cents = toFloat (readLeadingNumber (t.substring (signIndex)));
        notePart = t.substring (0, signIndex);
    }

    const int note = pr::midiNoteFromName (notePart);
    if (note < 0)
        return 0.0f;

    // Distance from note 69 in octaves; the last factor is a twelfth. "a4+50" is note 69, giving
    // 0.5 / 12 = 0.0417 octaves, a factor of about 1.029 on the tuning frequency, which is
    // therefore the frequency of a4. The relaxed load suffices because this single value is all
    // that is read.
    const float octaves = (cents * 0.01f + (float) note - 69.0f) * 0.083333336f;
    return (float) pr::tuningFrequency.load (std::memory_order_relaxed) * std::exp2 (octaves);
}

juce::String ParameterRangeFrequency::getUnit (float plain) const
{
    // Must use the same threshold as getText, or a scaled number would stand beside the wrong
    // unit. The unit given to the constructor plays no part here.
    return inKilohertz (plain) ? "kHz" : "Hz";
}

bool ParameterRangeFrequency::isFrequency() const noexcept { return true; }

//==============================================================================
ParameterRangePower::ParameterRangePower (float minValue_, float maxValue_, const juce::String& unit_, float power_)
    : ParameterRange (minValue_, maxValue_, unit_), power (power_)
{
}

float ParameterRangePower::convertTo0to1 (float plain) const noexcept
{
    float t = (plain - minValue) / std::abs (maxValue - minValue);
    // Clamped because pow of a negative base with a fractional exponent is NaN. With power 2 in
    // 0..100, 25 gives t = 0.25 and the result 0.5.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return std::pow (t, 1.0f / power);
}

float ParameterRangePower::convertFrom0to1 (float normalised) const noexcept
{
    // Not clamped, so normalised should lie in 0..1: a negative one with a fractional power gives
    // NaN. With power 2 in 0..100, 0.5 returns to 25.
    return std::pow (normalised, power) * (maxValue - minValue) + minValue;
}

//==============================================================================
ParameterRangePowerSym::ParameterRangePowerSym (float minValue_, float maxValue_, const juce::String& unit_,
                                                float centre_, float power_)
    : ParameterRange (minValue_, maxValue_, unit_), centre (centre_), power (power_)
{
}

float ParameterRangePowerSym::convertTo0to1 (float plain) const noexcept
{
    // Each side of the centre fills one half of the scale with its own curve, and the centre sits
    // at 0.5. With -12..24, centre 0 and power 2, 6 gives 6 / 24 = 0.25, root 0.5, result 0.75; -3
    // gives -3 / -12 = 0.25 and result 0.25. Both quotients stay non-negative inside the range, as
    // pow needs, provided the centre lies strictly between the bounds.
    if (plain >= centre)
        return 0.5f + 0.5f * std::pow ((plain - centre) / (maxValue - centre), 1.0f / power);

    return 0.5f - 0.5f * std::pow ((plain - centre) / (minValue - centre), 1.0f / power);
}

float ParameterRangePowerSym::convertFrom0to1 (float normalised) const noexcept
{
    // Stretches 0..1 to -1..1 so that the sign picks the side; the lower branch negates y to keep
    // the base of pow non-negative. In the example above 0.75 gives y = 0.5 and returns 6.
    const float y = 2.0f * normalised - 1.0f;
    if (y >= 0.0f)
        return centre + (maxValue - centre) * std::pow (y, power);

    return centre + (minValue - centre) * std::pow (-y, power);
}

//==============================================================================
ParameterRangeMixerSoftkneeLevel::ParameterRangeMixerSoftkneeLevel (float minValue_, float maxValue_,
                                                                    const juce::String& unit_, float kneePosition_,
                                                                    float kneeValue_, float kneeWidth_)
    : ParameterRange (minValue_, maxValue_, unit_),
      kneePosition (kneePosition_),
      kneeValue (kneeValue_),
      kneeWidth (kneeWidth_)
{
}

// Two lines meet at (K, V): from (0, min) and to (1, max). Between K - W and K + W a
// quadratic Bézier with the control points (K - W, xL), (K, V), (K + W, xU) replaces
// the corner: position (K - W) + 2W t, value xL + B t + A t^2 for t in 0..1.

float ParameterRangeMixerSoftkneeLevel::convertTo0to1 (float x) const noexcept
{
    const float K = kneePosition, V = kneeValue, W = kneeWidth;
    // xL and xU are the values at which the two lines reach K - W and K + W, so the three pieces
    // join without a jump. This needs K strictly between 0 and 1, and V strictly between the
    // bounds. With bounds 0 and 10, V = 2, K = 0.5 and W = 0.1, xL is 1.6 and xU is 3.6.
    const float xL = minValue + (V - minValue) * (K - W) / K;
    const float xU = V + (maxValue - V) * W / (1.0f - K);

    if (x > xU)
        return K + (1.0f - K) * (x - V) / (maxValue - V);
    if (x < xL)
        return K * (x - minValue) / (V - minValue);

    // Solves A t^2 + B t = x - xL for t. The form 2d / (sqrt (D) + B) equals
    // (sqrt (D) - B) / 2A but stays exact when A is near 0 (both slopes alike) and
    // gives t = 0 at a hard knee (W = 0, x = V).
    const float A = xL + xU - 2.0f * V;
    const float B = 2.0f * (V - xL);
    const float d = x - xL;
    // Between xL and xU the discriminant is a square, so only rounding can push it below 0; the
    // max() keeps sqrt from returning NaN then. In the example above x = 2.3 gives A = 1.2, B =
    // 0.8, d = 0.7, D = 4, t = 1.4 / 2.8 = 0.5 and the position 0.5.
    const float D = std::max (B * B + 4.0f * A * d, 0.0f);
    const float denominator = std::sqrt (D) + B;
    const float t = denominator > 0.0f ? 2.0f * d / denominator : 0.0f;

    return (K - W) + 2.0f * W * t;
}

float ParameterRangeMixerSoftkneeLevel::convertFrom0to1 (float n) const noexcept
{
    const float K = kneePosition, V = kneeValue, W = kneeWidth;

    if (n > K + W)
        return V + (n - K) / (1.0f - K) * (maxValue - V);
    if (n < K - W)
        return minValue + n / K * (V - minValue);

    const float xL = minValue + (V - minValue) * (K - W) / K;
    const float xU = V + (maxValue - V) * W / (1.0f - K);
    const float A = xL + xU - 2.0f * V;
    const float B = 2.0f * (V - xL);
    // At a hard knee only n == K gets this far, and the division would be 0 / 0; t = 0 returns xL,
    // which is then V. In the example above n = 0.5 gives t = 0.5 and 1.6 + 0.4 + 0.3 = 2.3, the
    // inverse of convertTo0to1.
    const float t = W > 0.0f ? (n - (K - W)) / (2.0f * W) : 0.0f;

    return xL + B * t + A * t * t;
}

//==============================================================================
ParameterRangeInt::ParameterRangeInt (float minValue_, float maxValue_, const juce::String& unit_)
    : ParameterRange (minValue_, maxValue_, unit_)
{
}

float ParameterRangeInt::convertTo0to1 (float plain) const noexcept
{
    // Rounds before scaling, so the position always belongs to a whole number: in 0..4, 2.6
    // becomes 3 and gives 0.75.
    return (std::floor (plain + 0.5f) - minValue) / std::abs (maxValue - minValue);
}

float ParameterRangeInt::convertFrom0to1 (float normalised) const noexcept
{
    // Rounding comes after the offset is added, so the result is whole even when minValue is not:
    // in 0..4, 0.3 gives 1.2 and so 1.
    return std::floor (std::abs (maxValue - minValue) * normalised + minValue + 0.5f);
}

juce::String ParameterRangeInt::getText (float plain) const
{
    if (const auto* special = findSpecialValueNear (plain))
        return special->text;

    return wholeNumberText (roundHalfEven (plain));
}

float ParameterRangeInt::getValueForText (const juce::String& text) const
{
    if (const auto* special = findSpecialValueNamed (text))
        return special->plainValue;

    // Reading stops at the first non-digit, so "3.7" and "3,7" both give 3 and the comma needs no
    // conversion. The result is not limited to the range.
    return (float) readLeadingInt (text);
}

int ParameterRangeInt::getNumSteps() const noexcept
{
    return stepCount (maxValue - minValue);
}

//==============================================================================
ParameterRangeEvenInt::ParameterRangeEvenInt (float minValue_, float maxValue_, const juce::String& unit_)
    : ParameterRangeInt (minValue_, maxValue_, unit_)
{
}

float ParameterRangeEvenInt::convertFrom0to1 (float normalised) const noexcept
{
    const float whole = ParameterRangeInt::convertFrom0to1 (normalised);
    // Odd numbers go up to the next even one: in 0..10, 0.33 is first rounded to 3 and then
    // becomes 4. maxValue has to be even, since an odd one would itself be raised past the range.
    return std::fmod (whole, 2.0f) != 0.0f ? whole + 1.0f : whole;
}

juce::String ParameterRangeEvenInt::getText (float plain) const
{
    if (const auto* special = findSpecialValueNear (plain))
        return special->text;

    // Rounds half the value, with odd numbers going up as in convertFrom0to1: 3 gives 2.0001, so 2
    // and the text "4". The extra 0.0001 makes a float just under an odd number, such as 2.9999,
    // go up as well.
    const float half = std::trunc (plain * 0.5f + 0.5001f);
    return wholeNumberText (2.0 * (double) half);
}

float ParameterRangeEvenInt::getValueForText (const juce::String& text) const
{
    if (const auto* special = findSpecialValueNamed (text))
        return special->plainValue;

    // Dividing by 2.0 keeps the half that an integer division would lose: "5" gives 2.5, rounded
    // to 3, so 6. Working in double also keeps the saturated INT_MAX from overflowing when
    // doubled.
    return (float) (2.0 * std::round (readLeadingInt (text) / 2.0));
}

//==============================================================================
ParameterRangeMidiNote::ParameterRangeMidiNote (float minValue_, float maxValue_)
    : ParameterRangeInt (minValue_, maxValue_)
{
}

juce::String ParameterRangeMidiNote::getText (float plain) const
{
    const float note = std::trunc (plain + 0.5f);
    // Written as a negation so that NaN, which fails both comparisons, is turned away too and
    // never reaches the int cast.
    if (! (note >= 0.0f && note <= 127.0f))
        return {};

    // The arguments ask for sharps, an octave number and middle C in octave 4, so 60 reads "C4";
    // midiNoteFromName uses the same octave and turns it back into 60.
    return juce::MidiMessage::getMidiNoteName ((int) note, true, true, 4);
}

float ParameterRangeMidiNote::getValueForText (const juce::String& text) const
{
    // Names go first because plain numbers cannot pass as one: "60" starts with a digit, gives -1
    // and is read as an integer below.
    const int note = pr::midiNoteFromName (text);
    if (note >= 0)
        return (float) note;

    return (float) std::clamp (readLeadingInt (text), 0, 127);
}

//==============================================================================
ParameterRangeStrings::ParameterRangeStrings (std::vector<juce::String> names)
    : ParameterRangeInt (0.0f, 0.0f), valueNames (std::move (names))
{
    // The upper bound is the last index: three names give 0..2. The size is cast before 1 is
    // subtracted, so an empty list gives -1 instead of a wrapped unsigned number.
    setRange ({ 0.0f, (float) valueNames.size() - 1.0f });
}

juce::String ParameterRangeStrings::getText (float plain) const
{
    const double index = roundHalfEven ((double) (plain - minValue));
    // The index is checked as a double and only then cast, so NaN and negative values never become
    // a subscript; they are shown as numbers instead.
    if (index >= 0.0 && index < (double) valueNames.size())
        return valueNames[(std::size_t) index];

    return wholeNumberText (index);
}

float ParameterRangeStrings::getValueForText (const juce::String& text) const
{
    if (! valueNames.empty())
    {
        // Whole names are tried before parts of names. With "Supersaw" ahead of "Saw", the text
        // "saw" finds index 1 here, while the search by parts alone would stop at index 0.
        for (std::size_t i = 0; i < valueNames.size(); ++i)
            if (valueNames[i].equalsIgnoreCase (text))
                return (float) i;

        // The first name that contains the text wins; an empty text selects index 0 outright.
        for (std::size_t i = 0; i < valueNames.size(); ++i)
            if (text.isEmpty() || valueNames[i].containsIgnoreCase (text))
                return (float) i;
    }

    // Reached when no name contains the text, so a typed number counts as an index only if its
    // digits appear in none of the names.
    return (float) readLeadingInt (text);
}

bool ParameterRangeStrings::isDiscrete() const noexcept { return true; }

//==============================================================================
ParameterRangeOnOff::ParameterRangeOnOff()
    : ParameterRange (0.0f, 1.0f)
{
}

float ParameterRangeOnOff::convertTo0to1 (float plain) const noexcept
{
    return plain == 0.0f ? 0.0f : 1.0f;
}

float ParameterRangeOnOff::convertFrom0to1 (float normalised) const noexcept
{
    return normalised == 0.0f ? 0.0f : 1.0f;
}

juce::String ParameterRangeOnOff::getText (float plain) const
{
    return plain > 0.0f ? "on" : "off";
}

float ParameterRangeOnOff::getValueForText (const juce::String& text) const
{
    const auto t = pr::decimalCommaToPoint (text);

    float result = 0.0f;
    if (t.containsIgnoreCase ("on") || t.containsIgnoreCase ("tr") || t.startsWith ("y"))
    {
        result = 1.0f;
    }
    else
    {
        // A number is passed on unrounded: "0.5" returns 0.5, which convertTo0to1 then turns into
        // 1. NaN is replaced because it compares unequal to 0 and would count as on.
        result = toFloat (readLeadingNumber (t));
        if (std::isnan (result))
            result = 0.0f;
    }

    // The off words are tested last and win ("none" contains "on").
    if (t.containsIgnoreCase ("of") || t.containsIgnoreCase ("fa") || t.startsWith ("n"))
        result = 0.0f;

    return result;
}

// Counts both states, in line with stepCount, which gives 2 for a span of 1.
int ParameterRangeOnOff::getNumSteps() const noexcept { return 2; }

bool ParameterRangeOnOff::isDiscrete() const noexcept { return true; }
} // namespace tesk
