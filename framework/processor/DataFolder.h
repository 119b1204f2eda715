#pragma once

#include <juce_core/juce_core.h>

namespace tesk
{
/** The user's data folder: the application-data folder (~/.config on Linux), then
    "Dunmere", then the product's bundle identifier. Created when missing; an empty
    File when it cannot be created. Any thread. */
juce::File getDataFolder();

/** A sub-folder of the data folder ("Presets", "ColorSchemes"), created when
    missing; an empty File when it cannot be created. */
juce::File getDataSubFolder (const juce::String& name);
} // namespace tesk
