#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tesk
{
/** The user's data folder: the application-data folder (~/.config on Linux), then
    "Dunmere", then the product's bundle identifier. Created when missing; an empty
    File when it cannot be created. Any thread. */
juce::File getDataFolder();

/** A sub-folder of the data folder ("Presets", "ColorSchemes"), created when
    missing; an empty File when it cannot be created. */
juce::File getDataSubFolder (const juce::String& name);

/** The file that name (typed by the user, or read from the settings) stands for inside
    folder: each "/" or "\" is a sub-folder level, and fileNameFor (the last part) is
    the file's name, taken as it is: juce::File would read a last part that starts with
    "~" as another user's home, and its extension calls replace the text after a dot. An
    empty File when folder is empty, name is empty, starts with "/" or "~" or has a ".."
    part, when fileNameFor gives an empty name, or when the file does not lie inside
    folder. */
juce::File getFileNamedInFolder (const juce::File& folder, const juce::String& name,
                                 const std::function<juce::String (const juce::String& lastPart)>& fileNameFor);
} // namespace tesk
