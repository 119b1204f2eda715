// Saved state: the encoded copy of the state tree the host stores, and the tree
// operations that saving and loading use. (Minimal form; the full reader and writer
// replace it.)

#include "framework/processor/PluginState.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"
#include "framework/processor/ProductInfo.h"

namespace tesk
{
void mergeTreeInto (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager)
{
    if (! target.isValid() || ! source.isValid() || target.getType() != source.getType())
        return;
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        target.setProperty (name, source.getProperty (name), undoManager);
    }
    for (int i = 0; i < source.getNumChildren(); ++i)
    {
        const auto child = source.getChild (i);
        auto existing = target.getChildWithName (child.getType());
        if (existing.isValid())
            mergeTreeInto (existing, child, undoManager);
    }
}

juce::ValueTree findNodeByPath (const juce::ValueTree&, const std::vector<TreePathStep>&) { return {}; }
void convertNumericStrings (juce::ValueTree&, juce::UndoManager*) {}

void removeChildrenOfTypeRecursive (juce::ValueTree& tree, const juce::Identifier& type)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        if (child.getType() == type)
            tree.removeChild (i, nullptr);
        else
            removeChildrenOfTypeRecursive (child, type);
    }
}

void removePropertyRecursive (juce::ValueTree& tree, const juce::Identifier& name)
{
    tree.removeProperty (name, nullptr);
    for (auto child : tree)
        removePropertyRecursive (child, name);
}

int versionStringToInt (const juce::String&) { return 0; }

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = pluginData.createCopy();
    for (const auto* type : { &id::valranges, &id::guievents, &id::stringtables, &id::globalparams })
    {
        auto child = copy.getChildWithName (*type);
        if (child.isValid())
            copy.removeChild (child, nullptr);
    }
    removeChildrenOfTypeRecursive (copy, id::vd);
    removePropertyRecursive (copy, id::vd);
    removePropertyRecursive (copy, id::presetundotimestamp);
    removeRuntimeProperties (copy);
    copy.setProperty (id::magic, product::name, nullptr);
    copy.setProperty (id::version, "0.9.0", nullptr);
    copy.setProperty (id::pluginversion, product::version, nullptr);

    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    if (saveStateAsXml)
    {
        if (auto xml = copy.createXml())
            xml->writeTo (out);
    }
    else
    {
        copy.writeToStream (out);
    }
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::ValueTree loaded;
    if (sizeInBytes >= 5 && std::memcmp (data, "<?xml", 5) == 0)
    {
        if (auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes)))
            loaded = juce::ValueTree::fromXml (*xml);
    }
    else if (sizeInBytes > 0)
    {
        loaded = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);
    }

    if (! hasValidMagic (loaded) || ! isStateSupported (loaded))
        return;

    removeChildrenOfTypeRecursive (loaded, id::guievents);
    auto merged = defaultState.isValid() ? defaultState.createCopy() : juce::ValueTree (id::plugindata);
    removeRuntimeProperties (loaded);
    mergeTreeInto (merged, loaded, nullptr);
    beforeStateLoad (merged);
    mergeTreeInto (pluginData, merged, undoManager.get());
    afterStateLoad();
    if (! presetLoading.load())
        undoManager->clearUndoHistory();
}
} // namespace tesk
