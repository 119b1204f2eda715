#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

/** Short number and note-name texts for value labels, and reading them back.

    Every function here is pure, may run on any thread and allocates its result, so
    none of them belongs on the audio thread. Number text never depends on the C
    locale of the process: hosts may switch LC_NUMERIC to a decimal-comma locale.
*/
namespace tesk::pr
{
/** Formats a number for a value label.

    significantDigits limits the digits after the point only, never the integer
    part (1234.6 with 3 digits gives 1235). With roundTripCheck, trailing zeros are
    dropped only when the shown number reproduces the value to a relative 0.00001
    (1.2 shows as 1.2, 1.2004 as 1.20). Without it, a value below 0.01 whose text
    ends in a zero shows as 0, and stripTrailingZeros drops trailing zeros always.
    A text with no non-zero digit never carries a minus sign: -0.004 with 3 digits
    shows as 0.00, not -0.00; -0.006 shows as -0.01.

    Accepts any double: a huge value prints all its integer digits, NaN gives
    "nan" and infinities "inf" or "-inf".
*/
std::string formatNumber (double value, int significantDigits, bool stripTrailingZeros, bool roundTripCheck);

/** Lower-case note name with octave, sharps except for eb and bb.

    note is clamped to 0..127; the octave is note / 12 + octaveOffset - 5, so an
    offset of 4 names note 60 c4 and note 69 a4 (note 0 is c-1).
*/
std::string midiNoteToName (int note, int octaveOffset);

/** Reads a note name such as "a4", "C#3", "bb-1" (any case): letter a to g, an
    optional "b" or "#", then the octave as the text's trailing whole number
    (octave 4 holds middle C). Returns the MIDI note clamped to 0..127, or -1 when
    the text does not start like a note name.
*/
int midiNoteFromName (const juce::String& name);

/** Replaces the last "," of the text by "." (1,5 gives 1.5); other texts are
    returned unchanged. */
juce::String decimalCommaToPoint (const juce::String& text);

/** Value-to-text function with two significant digits, trailing zeros stripped
    (33.333 shows as 33). */
extern const std::function<juce::String (float)> twoDigitText;
} // namespace tesk::pr
