#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "framework/processor/ParameterRange.h"

namespace tesk
{
class PluginProcessor;

/** A host-automatable parameter bound to one property of the "params" node.

    The parameter keeps the current plain value itself, so the engine reads it at the
    next block without touching the tree. A host write stores the value at once and
    marks the parameter for the hand-over, which writes the tree on the message thread
    at the processor's next timer tick (or before a state is saved). A host write takes
    no lock and allocates nothing, so hosts may make it on the audio thread. A tree
    write (editor, state or preset load) updates the value and tells the host, opening
    a change gesture outside preset loads once start-up has finished. Until it is bound
    with PluginProcessor::setupHostParam the parameter is a placeholder that ignores
    host writes.
*/
class HostParam : public juce::AudioProcessorParameterWithID,
                  public juce::ValueTree::Listener
{
public:
    /** A placeholder for slot slotIndex: name and short name placeholderName, range 0..1,
        value 0. Its identifier towards the host is "p" plus the slot index in two or more
        digits (hosts that sort by identifier keep the slot order): LV2 needs a
        stable identifier that is a valid name (bare indices collapse there). */
    HostParam (const juce::String& placeholderName, int slotIndex);
    ~HostParam() override;

    /** Binds the parameter to property propertyId of tree (rebinding when called again).
        The value is read from the tree; the host is not told. Message thread. */
    void attach (PluginProcessor* processor, juce::ValueTree tree, juce::Identifier propertyId,
                 const ParameterRange* range, juce::String name, juce::String shortName,
                 float defaultValue, int index);

    /** Current plain value, for the engine (any thread, no lock). */
    float getPlainValue() const noexcept { return value.load (std::memory_order_relaxed); }

    // juce::AudioProcessorParameter
    float getValue() const override;
    void setValue (float normalisedValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    /** The range's text, cut to maximumStringLength when that is not 0; a frequency in
        kHz with its "k" ("1k"), since hosts show it next to the label "Hz". */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isMetaParameter() const override { return true; }

    // juce::ValueTree::Listener: the tree-to-host path.
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    /** Plain value; written by host writes (any thread) and the tree listener. */
    std::atomic<float> value { 0.0f };
    /** Plain default; the start-up sets it to the value the instance started with. */
    std::atomic<float> defaultValue { 0.0f };
    /** Set only while the hand-over writes this parameter into the tree, so the
        listener ignores its own echo. */
    std::atomic<bool> updatingFromHost { false };
    /** Set by a host write, cleared by the hand-over that takes the value into the tree.
        Several writes between two hand-overs leave one mark; the last value wins. */
    std::atomic<bool> handOverPending { false };
    PluginProcessor* processor = nullptr;
    juce::ValueTree tree;
    juce::Identifier propertyId;
    juce::String name;
    juce::String shortName;
    int index = 0;
    const ParameterRange* range = nullptr;
    ParameterRange placeholderRange { 0.0f, 1.0f };

private:
    /** Reads a tree value as a plain float; non-finite values become the default. */
    float readTreeValue (const juce::var& v) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostParam)
};
} // namespace tesk
