/*
 * Looks up state trees and colours for a component through its editor, which is either given or
 * found by climbing the parents and then remembered; with no editor, each lookup returns a
 * default-constructed value.
 */
#include "framework/editor/PluginComponent.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/PluginEditor.h"

namespace tesk
{
PluginEditor* PluginComponent::getOwner()
{
    // The cast goes sideways, since this mix-in is not itself a Component. Once found, the owner
    // is kept here even if the component later moves to another parent.
    if (owner == nullptr)
        if (auto* self = dynamic_cast<juce::Component*> (this))
            owner = self->findParentComponentOfClass<PluginEditor>();

    return owner;
}

juce::ValueTree PluginComponent::getDataTree (const juce::Identifier& type)
{
    if (auto* editor = getOwner())
        return editor->pluginData.getChildWithName (type);

    return {};
}

juce::ValueTree PluginComponent::getDataSubTree (const juce::Identifier& a, const juce::Identifier& b)
{
    if (auto* editor = getOwner())
        return editor->getDataSubTree (a, b);

    return {};
}

juce::Colour PluginComponent::getColour (const juce::Identifier& id, const juce::Identifier& fallbackId)
{
    if (auto* editor = getOwner(); editor != nullptr && editor->colourScheme != nullptr)
        return editor->colourScheme->getColour (id, fallbackId);

    return {};
}

juce::Colour PluginComponent::findColour (const juce::Component* component, const juce::Identifier& id,
                                          const juce::Identifier& fallbackId)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        // The nearest mix-in decides, even one without an owner, which yields transparent black
        // and ends the climb. The const_cast is needed because getColour may store the owner it
        // finds.
        if (auto* pluginComponent = dynamic_cast<const PluginComponent*> (c))
            return const_cast<PluginComponent*> (pluginComponent)->getColour (id, fallbackId);

        if (auto* editor = dynamic_cast<const PluginEditor*> (c))
            return editor->colourScheme != nullptr ? editor->colourScheme->getColour (id, fallbackId) : juce::Colour();
    }

    return {};
}
} // namespace tesk
