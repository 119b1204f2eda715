#pragma once

#include "framework/processor/PropertiesFileGuard.h"

#include <juce_core/juce_core.h>

namespace tesk
{
/** The settings file of the Standalone application, as JUCE's application names it:
    "<product>.settings" in ~/.config on Linux. The application reads it when it starts:
    the audio device setup (XML), the last state of the plug-in (base-64 text), the
    mute switch, the last state file and the window's position. */
juce::File getStandaloneSettingsFile();

/** Bounds of that file: room for the application's own keys at their largest (a state
    of statelimits::maxBytes in base 64, 11 MB) besides 1 MB of other keys; keys,
    elements and nesting as in the plug-in's own settings file. */
PropertiesFileBounds getStandaloneSettingsBounds();

/** Sets the Standalone application's settings file aside when JUCE's reader must not
    see it (see PropertiesFileBounds): the application then starts from its defaults.
    The application calls it as it starts, before it opens the file; a file that
    cannot be moved stays where it is. */
void admitStandaloneSettingsFile();
} // namespace tesk
