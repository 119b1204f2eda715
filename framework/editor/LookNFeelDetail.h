#pragma once

// Small helpers shared by the look-and-feel's drawing files.

#include "framework/editor/LookNFeel.h"
#include "framework/editor/PluginComponent.h"
#include "framework/editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::lnfdetail
{
/** A font of the default family (served by the embedded interface typefaces). */
inline juce::Font defaultFamilyFont (float height, const char* style = "Regular")
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, height);
}

/** The colour scheme's colour for id as seen from component (transparent when unknown):
    inside an editor, what PluginComponent::findColour finds from component; in a window
    of its own that belongs to no editor (JUCE's file chooser and alert windows), the
    scheme colour of the editor opened last that is still open. */
inline juce::Colour schemeColour (const LookNFeel& lookAndFeel, const juce::Component& component, const juce::Identifier& id)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<const PluginComponent*> (c) != nullptr || dynamic_cast<const PluginEditor*> (c) != nullptr)
            return PluginComponent::findColour (c, id, {});

    return lookAndFeel.getSchemeColourOutsideEditors (id);
}
} // namespace tesk::lnfdetail
