// Preset files on disk, the Init preset and GUI events. (Minimal form; the full
// preset handling replaces it.)

#include "framework/processor/DataFolder.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"

namespace tesk
{
void PluginProcessor::initialiseState()
{
    juce::MemoryBlock defaults;
    getStateInformation (defaults);
    if (auto xml = juce::parseXML (defaults.toString()))
        defaultState = juce::ValueTree::fromXml (*xml);
    else
        defaultState = juce::ValueTree::readFromData (defaults.getData(), defaults.getSize());
    removeRuntimeProperties (defaultState);

    setStateInformation (defaults.getData(), (int) defaults.getSize());

    startupSnapshot = pluginData.createCopy();
    startupFinished.store (true, std::memory_order_release);
    undoManager->clearUndoHistory();
    params.setProperty (id::presetundotimestamp, (juce::int64) 0, nullptr);

    for (auto* p : hostParams)
        p->defaultValue.store (p->value.load());
}

void PluginProcessor::loadProgramFromFile (const juce::File&) {}
void PluginProcessor::handleGuiEvent (juce::ValueTree&) {}

const juce::String PluginProcessor::getProgramName (int)
{
    return params.getProperty (id::progname).toString().replaceCharacter ('/', '|');
}

void PluginProcessor::changeProgramName (int, const juce::String& newName)
{
    params.setProperty (id::progname, newName.replaceCharacter ('|', '/'), nullptr);
}
} // namespace tesk
