#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk
{
class PluginEditor;

/** Mix-in through which a component inside an editor reaches that editor's state
    trees and colours. Always mixed into a juce::Component subclass.

    The owner is the editor given at construction, or else the first
    tesk::PluginEditor among the component's parents, looked up on first use (and
    again on later uses while none is found). Without an owner the trees are invalid
    and the colours transparent black.

    Message thread only.
*/
class PluginComponent : public juce::ValueTree::Listener
{
public:
    explicit PluginComponent (PluginEditor* ownerEditor = nullptr) : owner (ownerEditor) {}
    ~PluginComponent() override = default;

    /** The first child of the owner's pluginData of that type ("params",
        "globalparams", ...); invalid when there is none. */
    juce::ValueTree getDataTree (const juce::Identifier& type);

    /** The owner's getDataSubTree (a, b). */
    juce::ValueTree getDataSubTree (const juce::Identifier& a, const juce::Identifier& b);

    /** The owner's scheme colour for id, else for fallbackId; transparent black when
        neither is known or there is no owner. */
    juce::Colour getColour (const juce::Identifier& id, const juce::Identifier& fallbackId = {});

    /** The scheme colour for id (else fallbackId) as seen from component: the first
        tesk::PluginComponent or tesk::PluginEditor from component up through its
        parents answers. Transparent black when there is none, including for a null
        component. For components that are not PluginComponents (sliders, handles, the
        look-and-feel's drawing). */
    static juce::Colour findColour (const juce::Component* component, const juce::Identifier& id,
                                    const juce::Identifier& fallbackId = {});

    /** The owner, looked up among the parents when not known yet; may be null. */
    PluginEditor* getOwner();

    /** The editor this component belongs to; null until known. */
    PluginEditor* owner = nullptr;
};
} // namespace tesk
