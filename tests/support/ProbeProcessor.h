#pragma once

#include "framework/processor/HostParam.h"
#include "framework/processor/ParameterRange.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"
#include "framework/processor/PluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace testutil
{
/** A small product on the framework for tests: optional tree-bound parameters, a
    settable latency, a known output, and a record of the hooks the framework calls. */
class ProbeProcessor : public tesk::PluginProcessor
{
public:
    explicit ProbeProcessor (int numHostParams = 4) : tesk::PluginProcessor (numHostParams) {}

    ~ProbeProcessor() override { stopMessageThreadWork(); }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    void prepare (int newBlockSize, double newSampleRate) override
    {
        ++prepareCalls;
        lastPreparedBlockSize = newBlockSize;
        lastPreparedRate = newSampleRate;
    }

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        processBlockSizes.push_back (buffer.getNumSamples());
        for (const auto m : midi)
            midiPositions.push_back (m.samplePosition);
        if (outputValue.has_value())
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), *outputValue, buffer.getNumSamples());
    }

    void prepareIfNeeded() override { ++prepareIfNeededCalls; }

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypassParameter; }

    /** Binds a parameter without ending start-up. */
    tesk::HostParam* bind (const juce::Identifier& id, const tesk::ParameterRange* range, const juce::String& name,
                           const juce::String& shortName, int index, const juce::var& start = 0.0)
    {
        params.setProperty (id, start, nullptr);
        return setupHostParam (params, id, range, name, shortName, index);
    }

    void setLatency (int samples) { setProcessingLatency (samples); }

    std::optional<float> outputValue;
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    int prepareCalls = 0;
    int prepareIfNeededCalls = 0;
    int lastPreparedBlockSize = 0;
    double lastPreparedRate = 0.0;
    std::vector<int> processBlockSizes;
    std::vector<int> midiPositions;
};

/** A probe with the product's state hooks: the run-time node "vd" is never saved or
    loaded, a preset load keeps the instance's GUI size, and states of a format newer
    than 1.1.2 are refused. XML states and the product's undo limits. */
class StateHookProbe : public ProbeProcessor
{
public:
    explicit StateHookProbe (int numHostParams) : ProbeProcessor (numHostParams)
    {
        saveStateAsXml = true;
        undoManager->setMaxNumberOfStoredUnits (100000000, 1000);
    }

    void removeRuntimeProperties (juce::ValueTree& state) override
    {
        tesk::PluginProcessor::removeRuntimeProperties (state);
        auto vd = state.getChildWithName (tesk::id::vd);
        if (vd.isValid())
            state.removeChild (vd, nullptr);
    }

    void beforeStateLoad (juce::ValueTree& state) override
    {
        auto p = state.getChildWithName (tesk::id::params);
        if (presetLoading.load() && p.isValid())
            p.removeProperty (tesk::id::guiscaleinst, nullptr);
    }

    bool isStateSupported (const juce::ValueTree& state) override
    {
        return tesk::versionStringToInt (state.getProperty (tesk::id::version).toString())
               <= tesk::versionStringToInt ("1.1.2");
    }
};

/** The bytes a host would store for the processor now. */
inline juce::MemoryBlock saveState (tesk::PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Listens to one host parameter like a host does. */
struct ParameterSpy : juce::AudioProcessorParameter::Listener
{
    explicit ParameterSpy (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~ParameterSpy() override { param.removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        ++valueChanges;
        lastValue = newValue;
    }

    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? gestureStarts : gestureEnds)++;
    }

    juce::AudioProcessorParameter& param;
    int valueChanges = 0;
    float lastValue = -1.0f;
    int gestureStarts = 0;
    int gestureEnds = 0;
};

/** Listens to a processor like a host does. */
struct ProcessorSpy : juce::AudioProcessorListener
{
    explicit ProcessorSpy (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ProcessorSpy() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++programChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    juce::AudioProcessor& processor;
    int parameterChanges = 0;
    int programChanges = 0;
    int gestureBegins = 0;
    int gestureEnds = 0;
};
} // namespace testutil
