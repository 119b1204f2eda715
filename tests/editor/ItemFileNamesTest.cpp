// One rule turns a typed or stored name into a file for presets and for colour
// schemes alike: the same table of names and folder contents runs through the preset
// name sheet's lookup and through the scheme's, with each one's extension.

#include "framework/editor/ColourScheme.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/processor/DataFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
/** A folder of its own below the test's temporary HOME, removed afterwards. */
struct ItemFolder
{
    explicit ItemFolder (const juce::String& name)
        : folder (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name))
    {
        folder.deleteRecursively();
        folder.createDirectory();
    }

    ~ItemFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

struct Lookup
{
    const char* what;
    juce::String extension;
    std::function<juce::File (const juce::File& folder, const juce::String& name)> fileFor;
};

/** "E" in a table entry stands for the extension, "U" for it in upper case and "M"
    for it with only its first letter in upper case. */
juce::String spelled (const char* pattern, const juce::String& extension)
{
    return juce::String (pattern)
        .replace ("{E}", extension)
        .replace ("{U}", extension.toUpperCase())
        .replace ("{M}", extension.substring (0, 1).toUpperCase() + extension.substring (1));
}
} // namespace

TEST (ItemFileNames, PresetsAndSchemesTurnTypedNamesIntoFilesByOneRule)
{
    const Lookup lookups[] {
        { "preset", "orvlpreset",
          [] (const juce::File& folder, const juce::String& name)
          { return tesk::PresetGUIManager::getPresetFileForName (folder, name, "orvlpreset"); } },
        { "colour scheme", "xml",
          [] (const juce::File& folder, const juce::String& name) { return tesk::ColourScheme (folder).getSchemeFile (name); } },
    };

    struct Case
    {
        const char* what;
        std::vector<const char*> existing; // files in the folder beforehand
        const char* name;                  // typed or stored
        const char* file;                  // the file it stands for
    };
    const Case cases[] {
        { "a new name", {}, "Pad", "Pad.{E}" },
        { "a dot starts no extension", {}, "Pad.v2", "Pad.v2.{E}" },
        { "the extension typed", { "Pad.{E}" }, "Pad.{E}", "Pad.{E}" },
        { "the extension typed in upper case names the existing file", { "Pad.{E}" }, "Pad.{U}", "Pad.{E}" },
        { "the name finds its file with the extension in upper case", { "Pad.{U}" }, "Pad", "Pad.{U}" },
        { "and so does the name typed with the extension", { "Pad.{U}" }, "Pad.{E}", "Pad.{U}" },
        { "a mixed-case file too", { "Pad.{M}" }, "Pad.{U}", "Pad.{M}" },
        { "two files of one name: the one typed", { "Pad.{E}", "Pad.{U}" }, "Pad.{U}", "Pad.{U}" },
        { "two files of one name: the plain one first", { "Pad.{M}", "Pad.{U}", "Pad.{E}" }, "Pad", "Pad.{E}" },
        { "two files of one name: else the first sorted", { "Pad.{M}", "Pad.{U}" }, "Pad", "Pad.{U}" },
        { "a new file keeps the extension as typed", {}, "Pad.{U}", "Pad.{U}" },
        { "the extension typed twice", { "Pad.{E}" }, "Pad.{E}.{E}", "Pad.{E}.{E}" },
        { "the extension alone is a name", { ".{E}" }, ".{E}", ".{E}.{E}" },
        { "the name's own letter case counts", { "Pad.{E}" }, "pad", "pad.{E}" },
        { "and in the name typed with the extension", { "Pad.{E}" }, "pad.{U}", "pad.{U}" },
        { "no part of the name is taken for the extension", { "Pad.{E}" }, "Pad{E}", "Pad{E}.{E}" },
        { "in a sub-folder", { "Bass/Pad.{E}" }, "Bass/Pad.{U}", "Bass/Pad.{E}" },
        { "a sub-folder's name is not a file's", { "Bass.{U}/Pad.{E}" }, "Bass/Pad", "Bass/Pad.{E}" },
    };

    for (const auto& lookup : lookups)
    {
        SCOPED_TRACE (lookup.what);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            ItemFolder items ("Items");
            for (const auto* existing : c.existing)
            {
                const auto file = items.folder.getChildFile (spelled (existing, lookup.extension));
                ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
                ASSERT_TRUE (file.replaceWithText ("<x/>"));
            }

            const auto name = spelled (c.name, lookup.extension);
            EXPECT_EQ (lookup.fileFor (items.folder, name).getFullPathName(),
                       items.folder.getChildFile (spelled (c.file, lookup.extension)).getFullPathName())
                << name;
        }
    }
}

TEST (ItemFileNames, ShownNamesAndTypedNamesMeetInOneFile)
{
    // The bar shows the name a file loads as; the name sheet proposes a text that leads
    // back to that file, and stepping finds the current preset's file from the name.
    struct Case
    {
        const char* file;    // in the folder
        const char* shown;   // the name it loads as
        const char* typed;   // the name sheet's proposal
    };
    const Case cases[] {
        { "Pad.orvlpreset", "Pad", "Pad" },
        { "Pad.ORVLPRESET", "Pad", "Pad" },
        { "Pad.v2.orvlpreset", "Pad.v2", "Pad.v2" },
        { "Pad.orvlpreset.orvlpreset", "Pad.orvlpreset", "Pad.orvlpreset.orvlpreset" },
        { "Pad.ORVLPRESET.orvlpreset", "Pad.ORVLPRESET", "Pad.ORVLPRESET.orvlpreset" },
        { ".orvlpreset.orvlpreset", ".orvlpreset", ".orvlpreset" },
        { "Bass/Pad.orvlpreset.orvlpreset", "Bass/Pad.orvlpreset", "Bass/Pad.orvlpreset.orvlpreset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        ItemFolder items ("Presets");
        const auto file = items.folder.getChildFile (c.file);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("<x/>"));

        EXPECT_EQ (tesk::getItemNameOfFile (items.folder, file), c.shown);
        EXPECT_EQ (tesk::getTypedNameForItem (c.shown, "orvlpreset"), c.typed);
        EXPECT_EQ (tesk::PresetGUIManager::getPresetFileForName (items.folder, c.typed, "orvlpreset"), file);
        EXPECT_EQ (tesk::PresetGUIManager::getPresetFile (items.folder, c.shown, "orvlpreset"), file);
    }
}
