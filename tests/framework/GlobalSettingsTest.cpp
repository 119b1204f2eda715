#include "support/ProbeProcessor.h"

#include "framework/processor/GlobalSettings.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

namespace id = tesk::id;
using testutil::ProbeProcessor;

namespace
{
/** The settings file's entries as stored on disk, in file order. */
std::vector<std::pair<juce::String, juce::String>> readSettingsFromDisk()
{
    std::vector<std::pair<juce::String, juce::String>> entries;
    if (auto xml = juce::parseXML (tesk::GlobalSettings::getSettingsFile()))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            entries.emplace_back (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    return entries;
}

void writeSettingsFile (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    juce::PropertiesFile file (tesk::GlobalSettings::getSettingsFile(), tesk::GlobalSettings::getFileOptions());
    for (const auto& [key, text] : values)
        file.setValue (key, text);
    ASSERT_TRUE (file.saveIfNeeded());
}

void dispatchMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST (GlobalSettings, FileLivesInTheDataFolder)
{
    const auto file = tesk::GlobalSettings::getSettingsFile();
    const auto expected = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config/Dunmere")
                              .getChildFile (JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier))
                              .getChildFile ("Orvelle.settings");
    EXPECT_EQ (file.getFullPathName(), expected.getFullPathName());
}

TEST (GlobalSettings, FirstRunStoresTheDefaultsInOrderWhenTheLastInstanceCloses)
{
    {
        ProbeProcessor p;
        EXPECT_EQ (tesk::GlobalSettings::getInstanceCount(), 1);
        EXPECT_FALSE (tesk::GlobalSettings::getSettingsFile().existsAsFile()); // saving waits 3 s
    }
    EXPECT_EQ (tesk::GlobalSettings::getInstanceCount(), 0);
    EXPECT_EQ (tesk::GlobalSettings::getSharedFile(), nullptr);

    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "tooltips", "1" }, { "cycleallpresets", "0" }, { "guiscale", "125.0" },
        { "tuning", "440.0" }, { "guicolorscheme", "bright" }, { "guirate", "30.0" },
    };
    EXPECT_EQ (readSettingsFromDisk(), expected);
}

TEST (GlobalSettings, FileValuesArriveAsTextAndWinOverDefaults)
{
    writeSettingsFile ({ { "guiscale", "150.0" }, { "futurekey", "abc" } });
    {
        ProbeProcessor p;
        const auto scale = p.globalParams.getProperty (id::guiscale);
        EXPECT_TRUE (scale.isString());
        EXPECT_EQ (scale.toString(), "150.0");
        EXPECT_EQ (p.globalParams.getProperty ("futurekey").toString(), "abc");
    }
    const auto onDisk = readSettingsFromDisk();
    ASSERT_GE (onDisk.size(), 2u);
    EXPECT_EQ (onDisk[0], (std::pair<juce::String, juce::String> { "guiscale", "150.0" }));
    EXPECT_EQ (onDisk[1], (std::pair<juce::String, juce::String> { "futurekey", "abc" }));
}

TEST (GlobalSettings, InstancesShareOneFileAndFollowEachOther)
{
    ProbeProcessor a, b;
    EXPECT_EQ (tesk::GlobalSettings::getInstanceCount(), 2);
    auto* file = tesk::GlobalSettings::getSharedFile();
    ASSERT_NE (file, nullptr);
    dispatchMessages();

    ChangeCounter writes;
    file->addChangeListener (&writes);

    a.globalParams.setProperty (id::guiscale, 150.0, nullptr);
    EXPECT_EQ (file->getValue ("guiscale"), "150.0");
    dispatchMessages();
    EXPECT_EQ (b.globalParams.getProperty (id::guiscale).toString(), "150.0");
    EXPECT_EQ (writes.count, 1); // the echoes in both trees wrote nothing more

    b.globalParams.setProperty (id::guicolorscheme, "dark", nullptr);
    dispatchMessages();
    EXPECT_EQ (a.globalParams.getProperty (id::guicolorscheme).toString(), "dark");

    file->removeChangeListener (&writes);
}

TEST (GlobalSettings, EqualTextDoesNotMarkTheFile)
{
    ProbeProcessor p;
    auto* file = tesk::GlobalSettings::getSharedFile();
    ASSERT_NE (file, nullptr);
    ASSERT_TRUE (file->saveIfNeeded());
    ASSERT_FALSE (file->needsToBeSaved());

    p.globalParams.setProperty (id::guiscale, "125.0", nullptr); // same text as the stored 125.0
    EXPECT_FALSE (file->needsToBeSaved());
    p.globalParams.setProperty (id::guiscale, 130.0, nullptr);
    EXPECT_TRUE (file->needsToBeSaved());
}

TEST (GlobalSettings, ClosingSoonAfterAChangeStillSaves)
{
    {
        ProbeProcessor p;
        p.globalParams.setProperty (id::lastexportfolder, "/tmp/exports", nullptr);
    }
    bool found = false;
    for (const auto& [key, text] : readSettingsFromDisk())
        if (key == "lastexportfolder")
            found = (text == "/tmp/exports");
    EXPECT_TRUE (found);
}
