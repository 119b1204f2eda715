#pragma once

#include "framework/processor/PropertiesFileGuard.h"

#include <juce_core/juce_core.h>

namespace tesk
{
/** The settings file of JUCE's own Standalone application, as the application names
    it: "<product>.settings" in ~/.config on Linux. The application reads it when it
    starts, before any of the plug-in's code runs: the audio device setup (XML), the
    last state of the plug-in (base64 text), the mute switch, the last state file and
    the window's position. */
juce::File getStandaloneSettingsFile();

/** Bounds of that file: room for a state of 2 MB in base64 besides 1 MB of other keys;
    keys, elements and nesting as in the plug-in's own settings file. */
PropertiesFileBounds getStandaloneSettingsBounds();

/** Sets the Standalone application's settings file aside when JUCE's reader must not
    see it (see PropertiesFileBounds): the application then starts from its defaults.
    Runs as the application starts, before JUCE's application object exists; a file
    that cannot be moved stays where it is. */
void admitStandaloneSettingsFile();
} // namespace tesk
