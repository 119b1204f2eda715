#pragma once

// Small helpers shared by the look-and-feel's drawing files.

#include "framework/editor/PluginComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::lnfdetail
{
/** A font of the default family (served by the embedded interface typefaces). */
inline juce::Font defaultFamilyFont (float height, const char* style = "Regular")
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, height);
}

/** The colour scheme's colour for id as seen from component (transparent when unknown). */
inline juce::Colour schemeColour (const juce::Component& component, const juce::Identifier& id)
{
    return PluginComponent::findColour (&component, id, {});
}
} // namespace tesk::lnfdetail
