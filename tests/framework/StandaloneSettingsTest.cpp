// JUCE's Standalone application keeps settings of its own (audio device, last state,
// window position) in a file that it reads before any of the plug-in's code runs, with
// the same trusting reader as the plug-in's settings file. The application checks the
// file as it starts (framework/processor/wrappers/StandaloneApplication.cpp);
// tests/host has the application itself start with such files.

#include "support/ProbeProcessor.h"
#include "support/SetAsideFiles.h"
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
    return testutil::filesSetAsideBeside (tesk::getStandaloneSettingsFile());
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

TEST (StandaloneSettings, TheApplicationOpensItsFileWithTheOptionsItIsCheckedBy)
{
    // One function gives the options to the check and to the application: they are
    // those of JUCE's own Standalone application.
    const auto options = tesk::getStandaloneSettingsOptions();
    const auto expected = applicationOptions();
    EXPECT_EQ (options.applicationName, expected.applicationName);
    EXPECT_EQ (options.filenameSuffix, expected.filenameSuffix);
    EXPECT_EQ (options.folderName, expected.folderName);
    EXPECT_EQ (options.osxLibrarySubFolder, expected.osxLibrarySubFolder);
    EXPECT_EQ (options.commonToAllUsers, expected.commonToAllUsers);
    EXPECT_EQ (options.ignoreCaseOfKeyNames, expected.ignoreCaseOfKeyNames);
    EXPECT_EQ (options.doNotSave, expected.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, expected.millisecondsBeforeSaving);
    EXPECT_EQ (options.storageFormat, expected.storageFormat);
    EXPECT_EQ (options.processLock, expected.processLock);
    EXPECT_EQ (options.getDefaultFile(), tesk::getStandaloneSettingsFile());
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
        bool onlyTheValueDropped = false;
    };

    std::string alikeNames = header;
    for (int i = 0; i < 450; ++i)
        alikeNames += "  <VALUE name=\"" + std::string (160, 'k') + std::to_string (i) + "\" val=\"\"/>\n";
    alikeNames += "</PROPERTIES>\n";

    const Case cases[] {
        // The application parsed the setup at its start and expanded the entity "e" by
        // looking up "xe" and so on until the stack overflowed.
        // The setup alone is dropped.
        { "a setup with an entity defined by itself",
          header + "  <VALUE name=\"audioSetup\" val=\"&lt;!DOCTYPE a [&lt;!ENTITY e &quot;&amp;xe;&quot;&gt;]&gt;&lt;a&gt;&amp;e;&lt;/a&gt;\"/>\n"
                   "  <VALUE name=\"windowX\" val=\"120\"/>\n</PROPERTIES>\n", true },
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

        const auto admitted = tesk::admitStandaloneSettingsFile();

        EXPECT_EQ (file.exists(), c.onlyTheValueDropped);
        EXPECT_EQ (admitted.admission, c.onlyTheValueDropped ? tesk::PropertiesFileAdmission::cleaned : tesk::PropertiesFileAdmission::setAside);
        if (c.onlyTheValueDropped)
        {
            juce::PropertiesFile kept (file, applicationOptions());
            EXPECT_FALSE (kept.containsKey ("audioSetup"));
            EXPECT_EQ (kept.getIntValue ("windowX"), 120);
        }
        const auto refused = refusedFiles();
        ASSERT_EQ (refused.size(), 1);
        EXPECT_EQ (refused[0].loadFileAsString().toStdString(), c.text);
        refused[0].deleteFile();
    }
}

TEST (StandaloneSettings, AStateNotInJucesBase64FormIsDropped)
{
    // JUCE's decoder allocates the block the byte count names, and the application
    // ended with SIGABRT at every start on "-1.": the state is kept only in the form
    // JUCE writes it, for a state no larger than a state may be.
    constexpr auto maxBytes = tesk::statelimits::maxBytes;
    juce::MemoryBlock small;
    small.append ("a state\x01\xff", 9);
    struct Case
    {
        const char* what;
        juce::String value;
        bool kept;
    };
    const Case cases[] {
        { "a block as JUCE writes it", small.toBase64Encoding(), true },
        { "an empty block", "0.", true },
        { "the largest state", juce::String (maxBytes) + "." + juce::String::repeatedString ("A", (int) ((maxBytes * 8 + 5) / 6)), true },
        { "a negative count", "-1.", false },
        { "a count beyond a state's bound", juce::String (maxBytes + 1) + "." + juce::String::repeatedString ("A", (int) (((maxBytes + 1) * 8 + 5) / 6)), false },
        { "a count of 4 GB", "4000000000.AAAA", false },
        { "a count beyond 64 bits", "184467440737095516160.AA", false },
        { "more characters than the count needs", "1.AAAAAAAA", false },
        { "fewer characters than the count needs", "3.AAA", false },
        { "a character outside JUCE's alphabet", "2.A=A", false },
        { "a line break in the text", "2.A\nA", false },
        { "a leading zero", "01.AA", false },
        { "a sign", "+1.AA", false },
        { "a blank in front", " 1.AA", false },
        { "no count", ".AA", false },
        { "no dot", "1AA", false },
        { "empty", "", false },
        { "another encoding's padding", "2.AA==", false },
    };

    const auto file = tesk::getStandaloneSettingsFile();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (tesk::isJuceBase64Block (c.value, maxBytes), c.kept);

        {
            juce::PropertiesFile written (file, applicationOptions());
            written.setValue ("filterState", c.value);
            written.setValue ("windowX", 120);
            ASSERT_TRUE (written.saveIfNeeded());
        }
        const auto admitted = tesk::admitStandaloneSettingsFile();
        EXPECT_EQ (admitted.admission, c.kept ? tesk::PropertiesFileAdmission::untouched : tesk::PropertiesFileAdmission::cleaned);
        juce::PropertiesFile kept (file, applicationOptions());
        EXPECT_EQ (kept.containsKey ("filterState"), c.kept);
        EXPECT_EQ (kept.getIntValue ("windowX"), 120);
        for (const auto& refused : refusedFiles())
            refused.deleteFile();
        file.deleteFile();
    }
}
