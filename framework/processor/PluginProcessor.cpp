/*
 * Builds the state tree and the placeholder parameters, starts the timer and turns changes in the
 * tree into actions. The constructor listens at the root of the tree, so property changes and
 * added children below it reach the two tree callbacks, which compare the node to decide what to
 * do. Tuning and timer rate are applied once directly during construction and afterwards through
 * those callbacks. Shutdown runs the other way: message-thread work stops before the gestures are
 * ended.
 */
#include "framework/processor/PluginProcessor.h"
#include "framework/processor/PluginState.h"
#include "framework/processor/GlobalSettings.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/HostParamChangeRecord.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/ProductInfo.h"
#include "framework/processor/Tuning.h"

#include <cmath>

namespace tesk
{
PluginProcessor::PluginProcessor (int numHostParams)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    changeRecord = std::make_unique<HostParamChangeRecord>();
    undoManager = std::make_unique<juce::UndoManager> (1, 1);

    pluginData = juce::ValueTree (id::plugindata);
    // The root's listener also hears its subtrees, so the property writes below already arrive
    // here. During construction such calls reach this class's versions, not a product's overrides.
    pluginData.addListener (this);

    guiEvents = juce::ValueTree (id::guievents);
    pluginData.appendChild (guiEvents, nullptr);
    params = juce::ValueTree (id::params);
    pluginData.appendChild (params, nullptr);

    params.setProperty (id::wrappertype, (int) wrapperType, nullptr);
    params.setProperty (id::presetdesc, juce::String(), nullptr);

    globalParams = juce::ValueTree (id::globalparams);
    pluginData.appendChild (globalParams, nullptr);

    globalSettings = std::make_unique<GlobalSettings> (pluginData);

    // A value already in the tree wins over the default, so this has to run after GlobalSettings
    // has been given the tree.
    const auto setDefault = [this] (const juce::Identifier& key, const juce::var& v)
    {
        if (! globalParams.hasProperty (key))
            globalParams.setProperty (key, v, nullptr);
    };
    setDefault (id::tooltips, true);
    setDefault (id::cycleallpresets, false);
    setDefault (id::guiscale, 125.0);
    setDefault (id::tuning, 440.0);
    setDefault (id::guicolorscheme, "bright");
    setDefault (id::guirate, 30.0);

    // Called directly because setDefault writes nothing, and so triggers no callback, when the
    // property exists.
    applyTuning (globalParams.getProperty (id::tuning));

    changeRecord->reserve (numHostParams);

    for (int i = 0; i < numHostParams; ++i)
    {
        auto* placeholder = new HostParam ("reserve" + juce::String (i), i);
        addParameter (placeholder);
        hostParams.push_back (placeholder);
    }

    applyGuiRate (globalParams.getProperty (id::guirate));

    // The message thread as far as setProcessingLatency is concerned; the timer confirms
    // it (or names it, when construction ran elsewhere) at every tick.
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

PluginProcessor::~PluginProcessor()
{
    stopMessageThreadWork();
    endAllGestures();
}

void PluginProcessor::stopMessageThreadWork()
{
    // On another thread this waits for the message thread to give way, so the caller must not hold
    // anything that thread is waiting for.
    const juce::MessageManagerLock lock;
    stopTimer();
    asyncHandOver.cancelPendingUpdate();
    if (globalSettings != nullptr)
        globalSettings->detach();
    pluginData.removeListener (this);
}

//==============================================================================
void PluginProcessor::prepare (int, double) {}
void PluginProcessor::process (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void PluginProcessor::processDouble (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}
void PluginProcessor::prepareIfNeeded() {}
juce::AudioProcessorParameter* PluginProcessor::getOwnBypassParameter() const { return getBypassParameter(); }
bool PluginProcessor::shouldClearPendingFlags() { return true; }
void PluginProcessor::beforeStateLoad (juce::ValueTree&) {}
void PluginProcessor::afterStateLoad() {}
bool PluginProcessor::isStateSupported (const juce::ValueTree&) { return true; }
int PluginProcessor::getMaximumLatencySamples (double) const { return 0; }

//==============================================================================
int PluginProcessor::timerIntervalForRate (double rate) noexcept
{
    const auto r = (float) rate;
    if (! std::isfinite (r) || r < 1.0f)
        return 1000;
    // With r between 1 and 250 the result runs from 1000 down to 4 ms: a rate of 30 gives 33, a
    // rate of 300 is capped and gives 4.
    const auto interval = (int) (1000.0f / std::min (r, 250.0f));
    return std::max (interval, 1);
}

void PluginProcessor::applyTuning (const juce::var& value)
{
    auto hz = (float) static_cast<double> (value);
    if (! std::isfinite (hz))
        hz = 440.0f; // a broken settings value must not poison note names
    // Finite values outside the range move to the nearest bound: 0 becomes 400 and 600 becomes
    // 500. NaN would pass through the clamp, hence the check before it.
    pr::setTuningFrequency ((double) std::clamp (hz, 400.0f, 500.0f));
}

void PluginProcessor::applyGuiRate (const juce::var& value)
{
    // Starting a running timer just restarts it with the new interval, so a rate change needs no
    // stop first.
    startTimer (timerIntervalForRate (static_cast<double> (value)));
}

void PluginProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // ValueTree's == tests for the same node, not equal contents. Replacing globalParams or params
    // under the root, instead of changing them in place, would silence these reactions.
    if (tree == globalParams)
    {
        if (property == id::tuning)
            applyTuning (tree.getProperty (property));
        else if (property == id::guirate)
            applyGuiRate (tree.getProperty (property));
    }
    else if (tree == params)
    {
        if (property == id::progname)
            programChanged.store (true);
        else if (property == id::editorsopen)
            editorsOpen.store ((int) tree.getProperty (property), std::memory_order_release);
    }
}

void PluginProcessor::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent.getType() != id::guievents)
        return;

    // Handled before appendChild returns to whoever posted the event, who can then read the
    // results from the child it still holds.
    handleGuiEvent (child);
    parent.removeChild (child, nullptr);
}

void PluginProcessor::removeRuntimeProperties (juce::ValueTree& state)
{
    auto p = state.getChildWithName (id::params);
    if (p.isValid())
    {
        for (const auto* key : { &id::wrappertype, &id::samplerate, &id::numinch,
                                 &id::numoutch, &id::editorsopen, &id::timestamp })
            p.removeProperty (*key, nullptr);
    }

    // Covers the whole state, not just "params", because XML keeps each property as text.
    if (saveStateAsXml)
        convertNumericStrings (state, nullptr);
}

void PluginProcessor::timerCallback()
{
    // Noted before the tick so that code called from it is already recognised as being on the
    // message thread.
    messageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    timerTick();
    // Counts seconds by nominal interval, 0.033 for 33 ms, so late ticks make it lag behind real
    // time. Separate load and store suffice while the tick is the sole writer.
    timerClock.store (timerClock.load() + getTimerInterval() * 0.001);
}

//==============================================================================
const juce::String PluginProcessor::getName() const { return product::name; }
bool PluginProcessor::acceptsMidi() const { return false; }
bool PluginProcessor::producesMidi() const { return false; }
int PluginProcessor::getNumPrograms()
{
    return wrapperType == wrapperType_AudioUnit || wrapperType == wrapperType_LV2 ? 0 : 1;
}

int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int) {}

bool PluginProcessor::hasValidMagic (const juce::ValueTree& state)
{
    return state.isValid() && state.hasProperty (id::magic)
           && state.getProperty (id::magic).toString() == juce::String (product::name);
}
} // namespace tesk
