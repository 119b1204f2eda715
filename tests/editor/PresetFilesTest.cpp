// What the preset menu and the step buttons make of the files in the preset folder:
// symbolic links (cycles, twins, a link to a large tree), the extension in any letter
// case, files that do not load, and names with dots saved through the name sheet. Runs
// on the real product processor, so loads really happen or really fail.

#include "support/EditorTestSupport.h"
#include "support/PresetTestSupport.h"

#include "engine/OrvelleAudioProcessor.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/InputBoxSheet.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/MessageSheet.h"
#include "framework/editor/PresetFolderWalk.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/editor/PresetSection.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace id = tesk::id;
namespace fs = std::filesystem;
using tesk::MessageSheet;
using tesk::PresetFolderWalk;
using tesk::PresetGUIManager;
using testutil::pumpMessages;

namespace
{
/** The product processor and an editor with a preset manager and a preset bar, on the
    product's preset folder. What a test adds to the folder (files, folders, links) is
    removed again afterwards, links without following them. */
struct PresetFilesFixture
{
    PresetFilesFixture()
    {
        editor = std::make_unique<testutil::ProbeEditor> (&processor, 500, 400);
        editor->presetManager = std::make_unique<PresetGUIManager> (processor.pluginData, juce::String(), "orvlpreset",
                                                                    folder, id::loadprogram, id::exportprogram);
        manager().editor = editor.get();
        section = std::make_unique<tesk::PresetSection> (editor.get());
        editor->addAndMakeVisible (*section);
    }

    ~PresetFilesFixture()
    {
        section.reset();
        editor.reset();
        pumpMessages (20);
        std::error_code ignored;
        for (const auto& path : made)
            fs::remove_all (path, ignored);
    }

    PresetGUIManager& manager() { return *editor->presetManager; }
    juce::String progname() const { return processor.params.getProperty (id::progname).toString(); }
    juce::String description() const { return processor.params.getProperty (id::presetdesc).toString(); }
    void setCycling (bool on) { processor.globalParams.setProperty (id::cycleallpresets, on, nullptr); }

    /** Remembers the first path element of relative (below the preset folder) for removal. */
    juce::File remember (const juce::String& relative)
    {
        const auto top = relative.upToFirstOccurrenceOf ("/", false, false);
        made.push_back (folder.getChildFile (top).getFullPathName().toStdString());
        return folder.getChildFile (relative);
    }

    /** A good preset, with its own relative path as the description marker. */
    void preset (const juce::String& relative)
    {
        ASSERT_TRUE (testutil::writePresetFile (processor, remember (relative), relative));
    }

    /** A file in the preset folder with the given content. */
    void file (const juce::String& relative, const juce::String& content)
    {
        const auto f = remember (relative);
        ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (f.replaceWithText (content, false, false, "\n"));
    }

    /** A symbolic link in the preset folder to target. */
    void link (const juce::String& relative, const fs::path& target)
    {
        const auto f = remember (relative);
        ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        std::error_code error;
        fs::create_symlink (target, f.getFullPathName().toStdString(), error);
        ASSERT_FALSE (error) << error.message();
    }

    std::string path (const juce::String& relative) const { return folder.getChildFile (relative).getFullPathName().toStdString(); }

    /** Loads a preset by its name, as the menu would. */
    void load (const juce::String& name)
    {
        processor.loadProgramFromFile (folder.getChildFile (name + ".orvlpreset"));
        ASSERT_EQ (progname(), name);
    }

    /** The names shown after pressing next (or previous) count times; the texts of the
        message sheets each step opened go to messages, and the sheets are closed. */
    juce::StringArray step (bool next, int count)
    {
        juce::StringArray names;
        for (int i = 0; i < count; ++i)
        {
            (next ? section->nextButton : section->prevButton)->onClick();
            names.add (progname());
            closeSheets();
        }
        return names;
    }

    /** Closes the open message sheets, keeping "title|message" of each. */
    void closeSheets()
    {
        while (auto* sheet = MessageSheet::findOpenSheet (*editor))
        {
            messages.add (sheet->getTitleLabel().getText() + "|" + sheet->getMessageText().getText());
            sheet->dismiss();
        }
        pumpMessages (5);
    }

    /** The menu's preset items as "path" (relative, "/" between levels), depth first. */
    juce::StringArray menuPresets()
    {
        manager().buildPresetMenu();
        juce::StringArray items;
        for (const auto& [menuId, filePath] : manager().menuIdToPath)
            items.add (juce::File (filePath).getRelativePathFrom (folder));
        return items;
    }

    OrvelleAudioProcessor processor;
    const juce::File folder = testutil::presetsFolder();
    std::unique_ptr<testutil::ProbeEditor> editor;
    std::unique_ptr<tesk::PresetSection> section;
    std::vector<std::string> made;
    juce::StringArray messages;
};

/** Files that cannot be loaded as presets, each made by writing to the file. */
struct BadFile
{
    const char* what;
    std::function<void (const juce::File&)> make;
};

const std::vector<BadFile>& badFiles()
{
    static const std::vector<BadFile> files {
        { "broken", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\"?>\n<plugindata magic=")); } },
        { "empty", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("")); } },
        { "nested",
          [] (const juce::File& f)
          {
              juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugindata magic=\"Orvelle\">");
              text << juce::String::repeatedString ("<a>", 20000) << juce::String::repeatedString ("</a>", 20000)
                   << "</plugindata>\n";
              ASSERT_TRUE (f.replaceWithText (text));
          } },
        { "50 MB",
          [] (const juce::File& f)
          {
              ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\"?>\n<plugindata magic=\"Orvelle\">"));
              std::error_code error;
              fs::resize_file (f.getFullPathName().toStdString(), 50u * 1024u * 1024u, error); // sparse
              ASSERT_FALSE (error);
          } },
        { "another product",
          [] (const juce::File& f)
          { ASSERT_TRUE (f.replaceWithText ("<?xml version=\"1.0\"?>\n<plugindata magic=\"Other\" version=\"1\"/>\n")); } },
    };
    return files;
}

/** Makes an entry (file or folder) with a short new name in folder, quickly. */
void makeEmptyFiles (const juce::File& folder, int count)
{
    const auto prefix = folder.getFullPathName().toStdString() + "/x";
    for (int i = 0; i < count; ++i)
    {
        const auto path = prefix + std::to_string (i);
        const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }
}
} // namespace

//==============================================================================
TEST (PresetFiles, LinksBackUpTheTreeListEachPresetOnce)
{
    PresetFilesFixture f;
    f.preset ("One.orvlpreset");
    f.preset ("Bass/Deep.orvlpreset");

    // Four links back to the preset folder itself (a menu six levels deep of them listed
    // 1,365 items), a link back from inside a sub-folder, a twin of a sub-folder, a link
    // to the folder above the preset folder and one that leads nowhere.
    for (const auto* name : { "Loop1", "Loop2", "Loop3", "Loop4" })
        f.link (name, ".");
    f.link ("Bass/Back", "..");
    f.link ("Bass Twin", f.path ("Bass"));
    f.link ("Up", f.folder.getParentDirectory().getFullPathName().toStdString());
    f.link ("Nowhere", f.path ("Missing"));

    // The real folder is listed under the name of the first link that leads to it.
    EXPECT_EQ (f.menuPresets(), juce::StringArray ({ "Bass/Deep.orvlpreset", "Init.orvlpreset", "One.orvlpreset" }));

    juce::Array<juce::File> list;
    f.section->collectPresetFiles (list, f.folder, "*.orvlpreset", 0);
    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0], f.folder.getChildFile ("Bass/Deep.orvlpreset"));

    // Stepping through the whole tree meets each preset once per round.
    f.setCycling (true);
    f.load ("Init");
    EXPECT_EQ (f.step (true, 6), juce::StringArray ({ "One", "Bass/Deep", "Init", "One", "Bass/Deep", "Init" }));
    EXPECT_TRUE (f.messages.isEmpty());

    // Reached through a link first, a folder keeps that name in the menu and in steps.
    f.link ("A Twin", f.path ("Bass"));
    EXPECT_EQ (f.menuPresets(), juce::StringArray ({ "A Twin/Deep.orvlpreset", "Init.orvlpreset", "One.orvlpreset" }));
    f.load ("One");
    EXPECT_EQ (f.step (true, 2), juce::StringArray ({ "A Twin/Deep", "Init" }));
}

TEST (PresetFiles, ALinkToALargeTreeIsReadOnlyUpToTheWalksBounds)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& big, PresetFilesFixture&)> make;
        const char* listed; // a preset of the large tree that is read before the bound
    };
    const Case cases[] {
        // Five levels with a preset on each, and more entries at the bottom than a walk reads.
        { "many entries",
          [] (const juce::File& big, PresetFilesFixture& f)
          {
              auto level = big;
              for (const auto* name : { "L1", "L2", "L3", "L4", "L5" })
              {
                  level = level.getChildFile (name);
                  ASSERT_TRUE (testutil::writePresetFile (f.processor, level.getChildFile ("Deep.orvlpreset"), name));
              }
              makeEmptyFiles (level, PresetFolderWalk::maxEntries + 100);
          },
          "Big/L1/L2/L3/L4/Deep.orvlpreset" },
        // More folders, each with a preset, than a walk lists.
        { "many folders",
          [] (const juce::File& big, PresetFilesFixture&)
          {
              for (int i = 0; i < PresetFolderWalk::maxFolders + 50; ++i)
                  ASSERT_TRUE (big.getChildFile ("F" + juce::String (i).paddedLeft ('0', 4)).getChildFile ("P.orvlpreset").create().wasOk());
          },
          "Big/F0000/P.orvlpreset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetFilesFixture f;
        const auto big = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("LargeTree");
        f.made.push_back (big.getFullPathName().toStdString());
        c.make (big, f);

        // "Big" sorts before "Zeta", whose preset the spent bound leaves out; the root's
        // own files are read before any sub-folder.
        f.link ("Big", big.getFullPathName().toStdString());
        f.preset ("Zeta/Last.orvlpreset");
        f.preset ("Root.orvlpreset");

        const auto menu = f.menuPresets();
        EXPECT_TRUE (menu.contains ("Root.orvlpreset"));
        EXPECT_TRUE (menu.contains (c.listed)) << menu.size();
        EXPECT_FALSE (menu.contains ("Zeta/Last.orvlpreset"));
        EXPECT_LE (menu.size(), PresetFolderWalk::maxEntries);

        juce::Array<juce::File> list;
        f.section->collectPresetFiles (list, f.folder, "*.orvlpreset", 0);
        EXPECT_TRUE (list.contains (f.folder.getChildFile ("Root.orvlpreset")));
        EXPECT_TRUE (list.contains (f.folder.getChildFile (c.listed)));
        EXPECT_FALSE (list.contains (f.folder.getChildFile ("Zeta/Last.orvlpreset")));

        // The walk itself: within its bounds, and it says it stopped.
        PresetFolderWalk bounded ("*.orvlpreset");
        std::function<void (const juce::File&, int)> walkDown = [&] (const juce::File& at, int depth)
        {
            juce::Array<juce::File> subFolders, presetFiles;
            if (depth <= PresetFolderWalk::maxDepth && bounded.listFolder (at, subFolders, presetFiles))
                for (const auto& sub : subFolders)
                    walkDown (sub, depth + 1);
        };
        walkDown (f.folder, 0);
        EXPECT_TRUE (bounded.isTruncated());
        EXPECT_LE (bounded.getEntriesRead(), PresetFolderWalk::maxEntries);
        EXPECT_LE (bounded.getFoldersListed(), PresetFolderWalk::maxFolders);
        juce::Array<juce::File> folders, files;
        EXPECT_FALSE (bounded.listFolder (f.folder.getChildFile ("Zeta"), folders, files));
        EXPECT_TRUE (files.isEmpty());
    }
}

TEST (PresetFiles, TheExtensionInAnyCaseListsStepsAndImports)
{
    struct Case
    {
        const char* name;
        bool isPreset;
    };
    const Case cases[] {
        { "Warm.ORVLPRESET", true },     { "Bass.OrvlPreset", true },      { "Lead.orvlpreset", true },
        { "Pad.orvlpreset.txt", false }, { "Keys.orvlpresets", false },    { "Organorvlpreset", false },
        { "Bell.orvlpreset~", false },   { "Old/Tine.old.ORVLPRESET", true },
    };

    PresetFilesFixture f;
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    juce::StringArray expectedMenu { "Init.orvlpreset" };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.preset (c.name);

        // Import accepts exactly the files the menu lists.
        const auto imported = outside.getChildFile (c.name);
        ASSERT_TRUE (testutil::writePresetFile (f.processor, imported, "imported"));
        EXPECT_EQ (f.manager().hasPresetExtension (imported), c.isPreset);
        EXPECT_EQ (PresetFolderWalk::isPresetFileName (imported.getFileName(), "*.orvlpreset"), c.isPreset);
        if (c.isPreset)
            expectedMenu.add (c.name);
    }

    auto menu = f.menuPresets();
    menu.sort (true);
    expectedMenu.sort (true);
    EXPECT_EQ (menu, expectedMenu);

    // An upper-case file found from the name it loads as, and stepped to and from.
    f.setCycling (false);
    f.processor.loadProgramFromFile (f.folder.getChildFile ("Warm.ORVLPRESET"));
    ASSERT_EQ (f.progname(), "Warm");
    EXPECT_EQ (f.step (true, 4), juce::StringArray ({ "Init", "Bass", "Lead", "Warm" }));
    EXPECT_EQ (f.step (false, 1), juce::StringArray ({ "Lead" }));
    EXPECT_EQ (f.description(), "Lead.orvlpreset"); // really loaded
    EXPECT_EQ (f.step (false, 1), juce::StringArray ({ "Bass" }));
    EXPECT_EQ (f.description(), "Bass.OrvlPreset");

    // Two files that load under one name do not hold the next button on that name.
    f.preset ("Warm.orvlpreset");
    f.load ("Warm");
    const auto steps = f.step (true, 4);
    EXPECT_EQ (steps, juce::StringArray ({ "Init", "Bass", "Lead", "Warm" })) << steps.joinIntoString (",");
    EXPECT_TRUE (f.messages.isEmpty());
    outside.deleteRecursively();
}

//==============================================================================
TEST (PresetFiles, SteppingPassesOverAFileThatDoesNotLoadAndSaysSo)
{
    for (const auto& bad : badFiles())
    {
        SCOPED_TRACE (bad.what);
        PresetFilesFixture f;
        f.preset ("B good.orvlpreset");
        f.preset ("D good.orvlpreset");
        const auto broken = f.remember ("C bad.orvlpreset");
        bad.make (broken);
        f.setCycling (false);
        f.load ("Init");

        EXPECT_EQ (f.step (true, 2), juce::StringArray ({ "B good", "D good" }));
        EXPECT_EQ (f.description(), "D good.orvlpreset"); // really loaded
        EXPECT_EQ (f.step (true, 1), juce::StringArray ({ "Init" }));
        EXPECT_EQ (f.step (false, 2), juce::StringArray ({ "D good", "B good" }));
        EXPECT_EQ (f.description(), "B good.orvlpreset");

        // Each pass over the file said which file it was and that it was not loaded.
        const juce::String said = "Preset not loaded.|\"C bad.orvlpreset\" could not be loaded and was skipped. "
                                  "The file cannot be read or is not a preset this version of Orvelle can load.";
        EXPECT_EQ (f.messages, juce::StringArray (said, said));
    }
}

TEST (PresetFiles, StepsThatFindNothingLoadableStayAndNameTheFiles)
{
    PresetFilesFixture f;
    f.setCycling (true);
    f.file ("Bad/A.orvlpreset", "not a preset");
    f.file ("Bad/B.orvlpreset", "not a preset");
    f.load ("Init");

    // Around the whole tree and back: nothing else loads.
    EXPECT_EQ (f.step (true, 1), juce::StringArray ({ "Init" }));
    EXPECT_EQ (f.messages, juce::StringArray ({ "Presets not loaded.|\"Bad/A.orvlpreset\", \"Bad/B.orvlpreset\" could "
                                                "not be loaded. The files cannot be read or are not presets this version "
                                                "of Orvelle can load." }));

    // A long run of them: sixteen are tried in one step, four of them named.
    f.messages.clear();
    for (int i = 0; i < 20; ++i)
        f.file ("Bad/N" + juce::String (i).paddedLeft ('0', 2) + ".orvlpreset", "");
    f.preset ("Z good.orvlpreset");
    f.load ("Init");
    EXPECT_EQ (f.step (true, 1), juce::StringArray ({ "Z good" }));
    EXPECT_TRUE (f.messages.isEmpty());
    EXPECT_EQ (f.step (true, 1), juce::StringArray ({ "Z good" })); // 22 bad files follow, wrapping round
    ASSERT_EQ (f.messages.size(), 1);
    EXPECT_TRUE (f.messages[0].contains ("\"Bad/A.orvlpreset\", \"Bad/B.orvlpreset\", \"Bad/N00.orvlpreset\", "
                                         "\"Bad/N01.orvlpreset\" and 12 more files could not be loaded."))
        << f.messages[0];
    EXPECT_EQ (f.step (false, 1), juce::StringArray ({ "Init" }));
}

TEST (PresetFiles, AFailedLoadFromTheMenuOrAnImportNamesTheFile)
{
    PresetFilesFixture f;
    f.file ("Bass/Broken.orvlpreset", "<?xml version=\"1.0\"?><nothing/>");
    f.preset ("Bass/Fine.orvlpreset");
    f.load ("Init");
    f.menuPresets();

    // The menu: Bass/Broken comes first.
    f.manager().presetMenuAction (PresetGUIManager::firstPresetId);
    EXPECT_EQ (f.progname(), "Init");
    f.closeSheets();
    f.manager().presetMenuAction (PresetGUIManager::firstPresetId + 1);
    EXPECT_EQ (f.progname(), "Bass/Fine");
    f.closeSheets();

    // An imported file is named by its full path.
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads/Odd.orvlpreset");
    ASSERT_TRUE (outside.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (outside.replaceWithText ("garbage"));
    f.manager().importFileChosen ({ outside });
    EXPECT_EQ (f.progname(), "Bass/Fine");
    f.closeSheets();

    const juce::String fromMenu = "Preset not loaded.|\"Bass/Broken.orvlpreset\" could not be loaded. The file "
                                  "cannot be read or is not a preset this version of Orvelle can load.";
    const juce::String fromImport = "Preset not loaded.|\"" + outside.getFullPathName()
                                    + "\" could not be loaded. The file cannot be read or is not a preset this "
                                      "version of Orvelle can load.";
    EXPECT_EQ (f.messages, juce::StringArray (fromMenu, fromImport));
    outside.getParentDirectory().deleteRecursively();
}

//==============================================================================
namespace
{
/** The preset items of menu as "shown path" (sub-menu texts and the item's text joined
    by "/", as the preset is named) to menu id, depth first. */
void collectMenuItems (const juce::PopupMenu& menu, const juce::String& prefix, std::vector<std::pair<juce::String, int>>& items)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            collectMenuItems (*item.subMenu, prefix + item.text + "/", items);
        else if (item.itemID >= PresetGUIManager::firstPresetId)
            items.emplace_back (prefix + item.text, item.itemID);
    }
}

/** Every preset file below folder (relative path) with the marker inside it. */
std::map<juce::String, juce::String> presetMarkers (const juce::File& folder)
{
    std::map<juce::String, juce::String> markers;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
        markers[file.getRelativePathFrom (folder)] = testutil::markerInPresetFile (file);
    return markers;
}
} // namespace

TEST (PresetFiles, NamesWithDotsSaveListLoadAndStepUnderTheWholeName)
{
    PresetFilesFixture f;
    f.setCycling (false);

    // Presets saved before, among them the files that cutting a name at its last dot
    // made of the names below. None of them may change.
    for (const auto* before : { "Pad", "Lead 1", "Mr", "Warm", "1", "a.", "x", "Vol.2/Pad" })
        f.preset (juce::String (before) + ".orvlpreset");

    struct Case
    {
        const char* typed; // into the name sheet
        const char* file;  // written, relative to the preset folder
        const char* shown; // in the bar after saving, in the menu, and after loading
    };
    const Case cases[] {
        { "Pad.v2", "Pad.v2.orvlpreset", "Pad.v2" },
        { "Lead 1.5", "Lead 1.5.orvlpreset", "Lead 1.5" },
        { "Mr. Bass", "Mr. Bass.orvlpreset", "Mr. Bass" },
        { "Warm.old", "Warm.old.orvlpreset", "Warm.old" },
        { "1.5", "1.5.orvlpreset", "1.5" },
        { "a..b", "a..b.orvlpreset", "a..b" },
        { "trailing.", "trailing..orvlpreset", "trailing." },
        // A file of its own, which file managers hide; the menu lists it.
        { ".hidden", ".hidden.orvlpreset", ".hidden" },
        // The file name typed whole: the extension is not added again.
        { "x.orvlpreset", "x.orvlpreset", "x" },
        { "Y.ORVLPRESET", "Y.ORVLPRESET", "Y" },
        { "Bass/Mr. Bass.orvlpreset", "Bass/Mr. Bass.orvlpreset", "Bass/Mr. Bass" },
        // Nothing before the extension: it is the name.
        { ".orvlpreset", ".orvlpreset.orvlpreset", ".orvlpreset" },
        // The extension in another case names the preset that has the file already:
        // no second file, no second "Pad" in the menu.
        { "Pad.ORVLPRESET", "Pad.orvlpreset", "Pad" },
        { "Vol.2/Pad.OrvlPreset", "Vol.2/Pad.orvlpreset", "Vol.2/Pad" },
        // The extension typed twice: a preset whose name ends in it.
        { "Pad.orvlpreset.orvlpreset", "Pad.orvlpreset.orvlpreset", "Pad.orvlpreset" },
        { "Y", "Y.ORVLPRESET", "Y" },
        { "Vol.2/Pad.v2", "Vol.2/Pad.v2.orvlpreset", "Vol.2/Pad.v2" },
        { "Bass/~Wobble", "Bass/~Wobble.orvlpreset", "Bass/~Wobble" },
        { "Pad", "Pad.orvlpreset", "Pad" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto target = f.remember (c.file);
        auto expected = presetMarkers (f.folder);
        const bool existed = target.existsAsFile();
        expected[c.file] = c.typed;

        // The replace question comes only for the very file the name stands for.
        f.processor.params.setProperty (id::presetdesc, c.typed, nullptr);
        ASSERT_TRUE (testutil::saveThroughNameSheet (f.manager(), *f.editor, c.typed));
        auto* question = testutil::findAlertWindow();
        EXPECT_EQ (question != nullptr, existed);
        if (question != nullptr)
        {
            EXPECT_EQ (question->getName(), "Replace existing preset?");
            EXPECT_TRUE (question->getDescription().contains ("\"" + juce::String (c.typed) + "\" already exists"));
            ASSERT_TRUE (testutil::answerAlertWindow (" OK "));
        }
        EXPECT_EQ (MessageSheet::findOpenSheet (*f.editor), nullptr);

        EXPECT_EQ (presetMarkers (f.folder), expected);
        EXPECT_EQ (f.progname(), c.shown);
        pumpMessages (20);
        EXPECT_EQ (f.section->nameLabel->getText(), c.shown);
        EXPECT_EQ (PresetGUIManager::getPresetFileForName (f.folder, c.typed, "orvlpreset"), target);

        // OK on the name the sheet proposes saves into the same file, after the
        // question, and the bar keeps the name.
        f.processor.params.setProperty (id::presetdesc, juce::String (c.typed) + " again", nullptr);
        expected[c.file] = juce::String (c.typed) + " again";
        f.manager().presetMenuAction (PresetGUIManager::saveId);
        auto* sheet = tesk::InputBoxSheet::findOpenSheet (*f.editor);
        ASSERT_NE (sheet, nullptr);
        sheet->getOkButton().triggerClick();
        pumpMessages (40);
        ASSERT_NE (testutil::findAlertWindow(), nullptr) << "no question before replacing the preset";
        ASSERT_TRUE (testutil::answerAlertWindow (" OK "));
        EXPECT_EQ (presetMarkers (f.folder), expected);
        EXPECT_EQ (f.progname(), c.shown);
    }

    // The menu shows each preset under its name, folders too, and loads its file.
    auto menu = f.manager().buildPresetMenu();
    std::vector<std::pair<juce::String, int>> items;
    collectMenuItems (menu, {}, items);
    std::map<juce::String, juce::String> listed;
    for (const auto& [shown, menuId] : items)
        listed[shown] = juce::File (f.manager().menuIdToPath[menuId]).getRelativePathFrom (f.folder);

    std::map<juce::String, juce::String> expectedMenu { { "Init", "Init.orvlpreset" } };
    for (const auto* before : { "Pad", "Lead 1", "Mr", "Warm", "1", "a.", "x", "Vol.2/Pad" })
        expectedMenu[before] = juce::String (before) + ".orvlpreset";
    for (const auto& c : cases)
        expectedMenu[c.shown] = c.file;
    EXPECT_EQ (listed, expectedMenu);
    EXPECT_EQ (items.size(), expectedMenu.size()) << "a name is listed twice";

    // Loaded from the menu, each preset shows its name; next and previous go to its
    // neighbours in the menu's order, within its folder.
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& [shown, menuId] = items[i];
        SCOPED_TRACE (shown);
        const auto folderOf = [] (const juce::String& name)
        {
            return name.containsChar ('/') ? name.upToLastOccurrenceOf ("/", false, false) : juce::String();
        };
        std::vector<juce::String> sameFolder;
        for (const auto& other : items)
            if (folderOf (other.first) == folderOf (shown))
                sameFolder.push_back (other.first);
        const auto at = (size_t) (std::find (sameFolder.begin(), sameFolder.end(), shown) - sameFolder.begin());
        const auto after = sameFolder[(at + 1) % sameFolder.size()];
        const auto before = sameFolder[(at + sameFolder.size() - 1) % sameFolder.size()];

        f.manager().presetMenuAction (menuId);
        ASSERT_EQ (f.progname(), shown);
        const auto forward = f.step (true, 1);
        EXPECT_EQ (forward, juce::StringArray (after)) << forward.joinIntoString ("|");
        const auto back = f.step (false, 2);
        EXPECT_EQ (back, juce::StringArray (shown, before)) << back.joinIntoString ("|");
    }
    EXPECT_TRUE (f.messages.isEmpty());
}
