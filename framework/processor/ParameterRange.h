#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace tesk
{
/** The plain values of one parameter: bounds, the mapping to and from the
    normalised 0..1 position that hosts and controls use, text in both directions,
    discrete steps, unit, grid marks for displays and named special values.

    The base class maps linearly; subclasses change the mapping or the text. A range
    is configured once while it is built (grid, special values, default, unit,
    functions) and afterwards only read, from any thread and without locks.
    convertTo0to1, convertFrom0to1, getNumSteps and isDiscrete allocate nothing and
    may run on the audio thread; the text operations allocate and may not.
    Nothing clamps: values outside the bounds map outside 0..1 and text input is
    returned as read.
*/
class ParameterRange
{
public:
    /** A grid mark for displays and sliders: a plain value and its level 0, 1 or 2. */
    struct GridValue
    {
        float value = 0.0f;
        int level = 0;
    };

    /** A value shown by name ("off", "-∞"). normalisedValue is convertTo0to1 of the
        plain value when the entry was added. */
    struct SpecialValue
    {
        float plainValue = 0.0f;
        float normalisedValue = 0.0f;
        juce::String text;
    };

    /** Told by setRange when the bounds change. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rangeChanged() = 0;
    };

    ParameterRange (float minValue, float maxValue, const juce::String& unit = {});
    virtual ~ParameterRange();

    ParameterRange (const ParameterRange&) = default;
    ParameterRange (ParameterRange&&) = default;
    ParameterRange& operator= (const ParameterRange&) = default;
    ParameterRange& operator= (ParameterRange&&) = default;

    /** Plain value to normalised position (linear here). */
    virtual float convertTo0to1 (float plain) const noexcept;
    /** Normalised position to plain value (linear here). */
    virtual float convertFrom0to1 (float normalised) const noexcept;

    /** The value as shown to the user: valueToTextFunction when set, else the text
        of a special value within 0.001 of the value's normalised position, else the
        number with significantDigits. */
    virtual juce::String getText (float plain) const;
    /** A special value's text, else the number with six significant digits and no
        trailing zeros (a frequency in Hz). */
    virtual juce::String getTextFullPrecision (float plain) const;
    /** Reads user input (a decimal comma is accepted); unreadable text gives 0. */
    virtual float getValueForText (const juce::String& text) const;

    /** Number of discrete values, 0 for a continuous range. */
    virtual int getNumSteps() const noexcept;
    virtual juce::String getUnit (float plain) const;
    virtual bool isFrequency() const noexcept;
    /** Replaces both bounds and tells the listeners, unless both are unchanged. */
    virtual void setRange (std::pair<float, float> newRange);
    /** True for switch and list ranges, whose values are names rather than numbers. */
    virtual bool isDiscrete() const noexcept;
    /** displayTextFunction when set, else getText. */
    virtual juce::String getDisplayText (float plain) const;

    /** Replaces the grid: level0 entries, then level1, then level2; when symmetric,
        every non-zero entry is then mirrored with the same level. */
    void setGridValues (bool symmetric, const std::vector<float>& level0,
                        const std::vector<float>& level1, const std::vector<float>& level2);

    /** Adds a named value, or renames the one with exactly this plain value.
        Call only on a fully built object (it uses the virtual convertTo0to1). */
    void addSpecialValue (float plainValue, const juce::String& text);

    void addRangeListener (Listener* listener);
    void removeRangeListener (Listener* listener);

    std::function<juce::String (float)> valueToTextFunction;
    std::function<float (const juce::String&)> textToValueFunction;
    std::function<juce::String (float)> displayTextFunction;
    std::vector<GridValue> gridValues;
    int significantDigits = 3;
    std::set<Listener*> rangeListeners;
    juce::String unit;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    std::vector<SpecialValue> specialValues;

protected:
    /** The first special value within 0.001 of the normalised position of plain. */
    const SpecialValue* findSpecialValueNear (float plain) const;
    /** The first special value whose text equals the given one, ignoring case. */
    const SpecialValue* findSpecialValueNamed (const juce::String& text) const;
};

/** Logarithmic mapping; values below 0.000001 (zero and negatives too) count as
    0.000001. */
class ParameterRangeLog : public ParameterRange
{
public:
    ParameterRangeLog (float minValue, float maxValue, const juce::String& unit = {});

    float convertTo0to1 (float plain) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;
    void setRange (std::pair<float, float> newRange) override;

    float log2Min = 0.0f;
    float log2Span = 1.0f;
    float invLog2Span = 1.0f;

private:
    void updateConstants() noexcept;
};

/** A frequency in Hz, mapped logarithmically. From 999.9 Hz on the text is in kHz.
    Text input reads "1.5k" as 1500 and note names with optional cents
    ("a4", "A4+50", "c#3-20") against the current tuning frequency. */
class ParameterRangeFrequency : public ParameterRangeLog
{
public:
    ParameterRangeFrequency (float minValue, float maxValue, const juce::String& unit = {});

    /** The number getText shows from 999.9 Hz on is in kHz, without its unit ("1" for
        1000 Hz), which getUnit gives ("kHz"). */
    juce::String getText (float plain) const override;
    /** getText followed by "k" where the text is in kHz ("1k", "3.56k"), and a special
        value's text unchanged: the text for hosts, which show it next to one fixed
        label, the unit in Hz. getValueForText reads it back. */
    juce::String getTextWithUnitPrefix (float plain) const;
    float getValueForText (const juce::String& text) const override;
    juce::String getUnit (float plain) const override;
    bool isFrequency() const noexcept override;
};

/** Power-law mapping: normalised = t^(1/power) with t the clamped linear position. */
class ParameterRangePower : public ParameterRange
{
public:
    ParameterRangePower (float minValue, float maxValue, const juce::String& unit, float power);

    float convertTo0to1 (float plain) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;

    float power = 1.0f;
};

/** Power-law mapping on both sides of a centre value, which sits at 0.5. */
class ParameterRangePowerSym : public ParameterRange
{
public:
    ParameterRangePowerSym (float minValue, float maxValue, const juce::String& unit, float centre, float power);

    float convertTo0to1 (float plain) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;

    float centre = 0.0f;
    float power = 1.0f;
};

/** A mixer level: two straight segments that meet at the normalised position
    kneePosition with the plain value kneeValue, the corner rounded by a quadratic
    Bézier curve kneeWidth to either side, so mapping and slope are continuous. */
class ParameterRangeMixerSoftkneeLevel : public ParameterRange
{
public:
    ParameterRangeMixerSoftkneeLevel (float minValue, float maxValue, const juce::String& unit,
                                      float kneePosition, float kneeValue, float kneeWidth);

    float convertTo0to1 (float plain) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;

    float kneePosition = 0.5f;
    float kneeValue = 0.0f;
    float kneeWidth = 0.0f;
};

/** Whole numbers from min to max; text input reads the leading integer. */
class ParameterRangeInt : public ParameterRange
{
public:
    ParameterRangeInt (float minValue, float maxValue, const juce::String& unit = {});

    float convertTo0to1 (float plain) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;
    juce::String getText (float plain) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const noexcept override;
};

/** Even whole numbers: positions that map to an odd number give the next one up.
    Mapping and step count are those of ParameterRangeInt. */
class ParameterRangeEvenInt : public ParameterRangeInt
{
public:
    ParameterRangeEvenInt (float minValue, float maxValue, const juce::String& unit = {});

    float convertFrom0to1 (float normalised) const noexcept override;
    juce::String getText (float plain) const override;
    float getValueForText (const juce::String& text) const override;
};

/** MIDI note numbers shown as note names with sharps, middle C (60) as C4. */
class ParameterRangeMidiNote : public ParameterRangeInt
{
public:
    ParameterRangeMidiNote (float minValue, float maxValue);

    juce::String getText (float plain) const override;
    float getValueForText (const juce::String& text) const override;
};

/** A list of named choices; the plain value is the index into valueNames, mapped
    as ParameterRangeInt over 0 .. number of names - 1. */
class ParameterRangeStrings : public ParameterRangeInt
{
public:
    explicit ParameterRangeStrings (std::vector<juce::String> names);

    juce::String getText (float plain) const override;
    float getValueForText (const juce::String& text) const override;
    bool isDiscrete() const noexcept override;

    std::vector<juce::String> valueNames;
};

/** A switch: 0 is off, any other value (NaN included) is on. */
class ParameterRangeOnOff : public ParameterRange
{
public:
    ParameterRangeOnOff();

    float convertTo0to1 (float plain) const noexcept override;
    float convertFrom0to1 (float normalised) const noexcept override;
    juce::String getText (float plain) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const noexcept override;
    bool isDiscrete() const noexcept override;
};
} // namespace tesk
