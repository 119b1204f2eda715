#include "framework/processor/HostParam.h"
#include "framework/processor/HostParamChangeRecord.h"
#include "framework/processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

/** Normalised values handed to the host always lie in [0, 1]; NaN becomes 0. */
float clampNormalised (float v) noexcept
{
    if (! (v == v))
        return 0.0f;
    return std::clamp (v, 0.0f, 1.0f);
}
} // namespace

HostParam::HostParam (const juce::String& placeholderName, int slotIndex)
    : juce::AudioProcessorParameterWithID (juce::ParameterID ("p" + juce::String (slotIndex).paddedLeft ('0', 2), 1), placeholderName),
      name (placeholderName),
      shortName (placeholderName),
      index (slotIndex),
      range (&placeholderRange)
{
}

HostParam::~HostParam()
{
    tree.removeListener (this);
}

void HostParam::attach (PluginProcessor* owner, juce::ValueTree newTree, juce::Identifier newPropertyId,
                        const ParameterRange* newRange, juce::String newName, juce::String newShortName,
                        float newDefault, int newIndex)
{
    if (tree.isValid())
        tree.removeListener (this);

    processor = owner;
    tree = newTree;
    propertyId = newPropertyId;
    range = newRange != nullptr ? newRange : &placeholderRange;
    name = newName;
    shortName = newShortName.isNotEmpty() ? newShortName : newName;
    index = newIndex;
    defaultValue.store (finiteOr (newDefault, 0.0f));
    value.store (tree.isValid() ? readTreeValue (tree.getProperty (propertyId)) : defaultValue.load());

    tree.addListener (this);
}

float HostParam::readTreeValue (const juce::var& v) const
{
    // Values are taken unclamped (a band mode of 2 lies outside its on/off range on
    // purpose); only NaN and infinities, which can come from a state file, are replaced.
    return finiteOr ((float) static_cast<double> (v), defaultValue.load (std::memory_order_relaxed));
}

float HostParam::getValue() const
{
    return clampNormalised (range->convertTo0to1 (value.load (std::memory_order_relaxed)));
}

void HostParam::setValue (float normalisedValue)
{
    if (processor == nullptr)
        return;

    // Lock-free and allocation-free: hosts call this on the audio thread. The value is
    // stored before the mark, so a hand-over that sees the mark reads this value or a
    // later one.
    value.store (range->convertFrom0to1 (normalisedValue), std::memory_order_relaxed);
    handOverPending.store (true, std::memory_order_release);
    processor->changeRecord->changesPending.store (true, std::memory_order_release);
}

float HostParam::getDefaultValue() const
{
    return clampNormalised (finiteOr (range->convertTo0to1 (defaultValue.load()), 0.0f));
}

juce::String HostParam::getName (int maximumStringLength) const
{
    if (name.isEmpty())
        return "reserve";
    if (maximumStringLength == 0 || name.length() <= maximumStringLength)
        return name;
    return shortName.substring (0, maximumStringLength);
}

juce::String HostParam::getLabel() const
{
    return range->getUnit (0.0f);
}

int HostParam::getNumSteps() const
{
    const int steps = range->getNumSteps();
    return steps == 0 ? 2147483647 : steps;
}

bool HostParam::isDiscrete() const
{
    return range->isDiscrete();
}

bool HostParam::isBoolean() const
{
    return dynamic_cast<const ParameterRangeOnOff*> (range) != nullptr;
}

juce::String HostParam::getText (float normalisedValue, int maximumStringLength) const
{
    // Hosts show this text next to getLabel, which is the unit at 0 ("Hz" for a
    // frequency): a frequency in kHz therefore carries its "k" here, and the text reads
    // back through getValueForText. The editor's own labels keep the range's text.
    const float plain = range->convertFrom0to1 (normalisedValue);
    const auto* frequency = range->isFrequency() ? dynamic_cast<const ParameterRangeFrequency*> (range) : nullptr;
    const auto text = frequency != nullptr ? frequency->getTextWithUnitPrefix (plain) : range->getText (plain);
    return maximumStringLength != 0 ? text.substring (0, maximumStringLength) : text;
}

float HostParam::getValueForText (const juce::String& text) const
{
    return clampNormalised (range->convertTo0to1 (range->getValueForText (text)));
}

void HostParam::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    if (changedTree != tree || property != propertyId || updatingFromHost.load())
        return;

    value.store (readTreeValue (changedTree.getProperty (property)), std::memory_order_relaxed);
    if (processor != nullptr)
        processor->hostParamChangedFromTree (index, getValue());
}
} // namespace tesk
