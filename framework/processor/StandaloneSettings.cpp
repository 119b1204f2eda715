#include "framework/processor/StandaloneSettings.h"

#include "framework/processor/PluginState.h"
#include "framework/processor/Presets.h"

#include <juce_data_structures/juce_data_structures.h>

namespace tesk
{
juce::PropertiesFile::Options getStandaloneSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = juce::CharPointer_UTF8 (JucePlugin_Name);
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #else
    options.folderName = "";
   #endif
    return options;
}

juce::File getStandaloneSettingsFile()
{
    return getStandaloneSettingsOptions().getDefaultFile();
}

PropertiesFileBounds getStandaloneSettingsBounds()
{
    // The keys the application writes itself, at their largest: "filterState" the
    // plug-in's state in JUCE's base-64 form (its byte count, ".", then four characters
    // for every three bytes, none of which JUCE escapes), "audioSetup" a DEVICESETUP
    // element with a few attributes and an element per MIDI device, "lastStateFile" a
    // path, the others a number each.
    constexpr std::size_t maxStateBytes = statelimits::maxBytes;
    constexpr std::size_t base64Bytes = 8 + (maxStateBytes * 8 + 5) / 6;
    constexpr std::size_t maxSetupBytes = 64 * 1024;
    constexpr std::size_t maxNumberBytes = 32;

    const juce::StringArray ownKeys { "filterState", "audioSetup", "lastStateFile", "shouldMuteInput", "windowX", "windowY" };
    const std::size_t ownBytes = valueLineBytes (11, 0) + base64Bytes + maxSetupBytes + valueLineBytes (13, (std::size_t) maxPathBytes)
                                 + 3 * valueLineBytes (15, maxNumberBytes);
    const std::uint64_t ownReferenceWork = valueReferenceWork ((std::size_t) maxPathBytes) + ((std::uint64_t) 1 << 20);

    // Besides them room for 1 MB of other keys; keys, elements and nesting as in the
    // plug-in's own settings file.
    const XmlLimits limits { ownBytes + 1024 * 1024, 16, 512, 64, 2048, (std::uint64_t) 1 << 26 };

    // JUCE's decoder of the state allocates what the byte count says.
    const auto keepsItsForm = [] (const juce::String& key, const juce::String& value)
    {
        return key != "filterState" || isJuceBase64Block (value, maxStateBytes);
    };
    return { limits, 64 * 1024, ownKeys, 16, 64, ownBytes, ownReferenceWork, keepsItsForm };
}

AdmittedPropertiesFile admitStandaloneSettingsFile()
{
    return admitPropertiesFile (getStandaloneSettingsFile(), getStandaloneSettingsBounds());
}
} // namespace tesk
