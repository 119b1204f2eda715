// JUCE's Standalone application keeps settings of its own (audio device, last state,
// window position) in a file that it reads before any of the plug-in's code runs, with
// the same trusting reader as the plug-in's settings file. The application checks the
// file as it starts (framework/processor/wrappers/StandaloneSettingsCheck.cpp);
// tests/host has the application itself start with such files.

#include "support/ProbeProcessor.h"
#include "support/StateBytes.h"

#include "framework/processor/PluginState.h"
#include "framework/processor/StandaloneSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
/** The options JUCE's Standalone application opens its settings file with. */
juce::PropertiesFile::Options applicationOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Orvelle";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "~/.config";
    return options;
}

juce::Array<juce::File> refusedFiles()
{
    const auto file = tesk::getStandaloneSettingsFile();
    return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".refused*");
}

/** What the application writes: its audio device setup as XML, the plug-in's state in
    base64 (a fresh one's when state is empty), the mute switch, the last state file and
    the window position. */
void writeAsTheApplicationDoes (const juce::String& lastStateFile, juce::MemoryBlock state = {})
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "Built-in Audio Analog Stereo");
    setup.setAttribute ("audioInputDeviceName", "Built-in Audio Analog Stereo");
    setup.setAttribute ("audioDeviceRate", 48000.0);
    setup.setAttribute ("audioDeviceBufferSize", 512);
    setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keyboard <USB> & \"Pads\"");

    if (state.isEmpty())
    {
        testutil::ProbeProcessor p;
        p.getStateInformation (state);
    }

    juce::PropertiesFile file (tesk::getStandaloneSettingsFile(), applicationOptions());
    file.setValue ("audioSetup", &setup);
    file.setValue ("filterState", state.toBase64Encoding());
    file.setValue ("shouldMuteInput", false);
    file.setValue ("lastStateFile", lastStateFile);
    file.setValue ("windowX", 120);
    file.setValue ("windowY", 80);
    ASSERT_TRUE (file.saveIfNeeded());
}
} // namespace

TEST (StandaloneSettings, FileIsWhereJucesApplicationKeepsIt)
{
    EXPECT_EQ (tesk::getStandaloneSettingsFile().getFullPathName(),
               juce::File ("~/.config/Orvelle.settings").getFullPathName());
}

TEST (StandaloneSettings, WhatTheApplicationWritesStaysAndIsAcceptedAgain)
{
    const auto file = tesk::getStandaloneSettingsFile();
    writeAsTheApplicationDoes ("/home/user/states/a.state");
    tesk::admitStandaloneSettingsFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (refusedFiles().isEmpty());

    // Read and written back by JUCE with the setup as an element and a longer path.
    writeAsTheApplicationDoes ("/home/user/" + juce::String::repeatedString ("states/", 200) + "a.state");
    tesk::admitStandaloneSettingsFile();
    EXPECT_TRUE (refusedFiles().isEmpty());

    juce::PropertiesFile reopened (file, applicationOptions());
    const auto setup = reopened.getXmlValue ("audioSetup");
    ASSERT_NE (setup, nullptr);
    EXPECT_EQ (setup->getIntAttribute ("audioDeviceBufferSize"), 512);
    EXPECT_EQ (reopened.getIntValue ("windowX"), 120);
}

TEST (StandaloneSettings, TheLargestStateAndLongestPathAreAcceptedAgain)
{
    // The application keeps the state in base 64 (a third more): past 2.3 MB of state its
    // own file was refused at every start. A state may take statelimits::maxBytes.
    const auto file = tesk::getStandaloneSettingsFile();
    for (const auto& alphabet : testutil::longestTextAlphabets)
    {
        SCOPED_TRACE (alphabet.name);
        testutil::ProbeProcessor p;
        p.saveStateAsXml = true;
        const auto state = testutil::saveWithLongestDescription (p, alphabet.character, tesk::statelimits::maxBytes);
        ASSERT_LE (state.getSize(), tesk::statelimits::maxBytes);
        ASSERT_GT (state.getSize(), tesk::statelimits::maxBytes - 100);
        const auto description = p.params.getProperty ("presetdesc").toString();

        const auto lastStateFile = testutil::longestPath (alphabet.character);
        writeAsTheApplicationDoes (lastStateFile, state);
        tesk::admitStandaloneSettingsFile();
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_TRUE (refusedFiles().isEmpty());

        juce::PropertiesFile reopened (file, applicationOptions());
        EXPECT_EQ (reopened.getValue ("lastStateFile"), lastStateFile);
        juce::MemoryBlock restored;
        ASSERT_TRUE (restored.fromBase64Encoding (reopened.getValue ("filterState")));
        const auto tree = tesk::decodeState (restored.getData(), restored.getSize());
        ASSERT_TRUE (tree.isValid());
        EXPECT_TRUE (tree.getChildWithName ("params").getProperty ("presetdesc").toString() == description);
        file.deleteFile();
    }
}

TEST (StandaloneSettings, FilesJuceMustNotReadAreSetAsideUnchanged)
{
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    struct Case
    {
        const char* what;
        std::string text;
    };

    std::string alikeNames = header;
    for (int i = 0; i < 450; ++i)
        alikeNames += "  <VALUE name=\"" + std::string (160, 'k') + std::to_string (i) + "\" val=\"\"/>\n";
    alikeNames += "</PROPERTIES>\n";

    const Case cases[] {
        // The application parsed the setup at its start and expanded the entity "e" by
        // looking up "xe" and so on until the stack overflowed.
        { "a setup with an entity defined by itself",
          header + "  <VALUE name=\"audioSetup\" val=\"&lt;!DOCTYPE a [&lt;!ENTITY e &quot;&amp;xe;&quot;&gt;]&gt;&lt;a&gt;&amp;e;&lt;/a&gt;\"/>\n</PROPERTIES>\n" },
        { "20,000 nested elements", header + juce::String::repeatedString ("<VALUE>", 20000).toStdString() },
        // Each name was compared with all names before it.
        { "450 names of 160 characters alike up to their ends (73 kB of names)", alikeNames },
        { "a value of 600 elements", header + "  <VALUE name=\"audioSetup\"><a>" + juce::String::repeatedString ("<b/>", 599).toStdString() + "</a></VALUE>\n</PROPERTIES>\n" },
    };

    const auto file = tesk::getStandaloneSettingsFile();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));

        tesk::admitStandaloneSettingsFile();

        EXPECT_FALSE (file.exists());
        const auto refused = refusedFiles();
        ASSERT_EQ (refused.size(), 1);
        EXPECT_EQ (refused[0].loadFileAsString().toStdString(), c.text);
        refused[0].deleteFile();
    }
}
