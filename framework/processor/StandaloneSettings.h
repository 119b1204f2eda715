#pragma once

#include "framework/processor/PropertiesFileGuard.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tesk
{
/** The options that the Standalone application opens its settings file with, as
    JUCE's own Standalone application sets them: "<product>.settings" in ~/.config on
    Linux. The application reads the file when it starts: the audio device setup
    (XML), the last state of the plug-in (base-64 text), the mute switch, the last
    state file and the window's position. */
juce::PropertiesFile::Options getStandaloneSettingsOptions();

/** The settings file of the Standalone application: getStandaloneSettingsOptions'
    file. */
juce::File getStandaloneSettingsFile();

/** Bounds of that file: room for the application's own keys at their largest (a state
    of statelimits::maxBytes in base 64, 11 MB) besides 1 MB of other keys; keys,
    elements and nesting as in the plug-in's own settings file. "filterState" must be
    the base-64 form of a block of at most statelimits::maxBytes
    (isJuceBase64Block). */
PropertiesFileBounds getStandaloneSettingsBounds();

/** Makes the Standalone application's settings file one that JUCE may open (see
    admitPropertiesFile): the application calls it as it starts, before it opens the
    file. A file refused as a whole is set aside and the application starts from its
    defaults; values dropped leave the original set aside and the rest in its place. */
AdmittedPropertiesFile admitStandaloneSettingsFile();
} // namespace tesk
