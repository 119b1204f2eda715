#include "framework/processor/StandaloneSettings.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tesk
{
juce::File getStandaloneSettingsFile()
{
    // The options JUCE's Standalone application opens its settings with.
    juce::PropertiesFile::Options options;
    options.applicationName = JucePlugin_Name;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #endif
    return options.getDefaultFile();
}

PropertiesFileBounds getStandaloneSettingsBounds()
{
    // The keys the application writes itself. "audioSetup" holds a DEVICESETUP element
    // with a few attributes and an element per MIDI device; "filterState" the state.
    const juce::StringArray ownKeys { "audioSetup", "filterState", "shouldMuteInput", "lastStateFile", "windowX", "windowY" };
    return { { 3 * 1024 * 1024, 16, 512, 64, 2048 }, 64 * 1024, ownKeys, 16, 64, 2 * 1024 * 1024 };
}

void admitStandaloneSettingsFile()
{
    admitPropertiesFile (getStandaloneSettingsFile(), getStandaloneSettingsBounds());
}
} // namespace tesk
