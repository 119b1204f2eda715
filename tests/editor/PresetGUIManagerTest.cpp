// The preset menu and its actions on a temporary preset tree (the test process's own
// HOME) with the real product processor: files are really written and loaded.

#include "support/EditorTestSupport.h"
#include "support/PresetTestSupport.h"

#include "engine/OrvelleAudioProcessor.h"
#include "framework/editor/InputBoxSheet.h"
#include "framework/editor/MessageSheet.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace id = tesk::id;
using tesk::InputBoxSheet;
using tesk::MessageSheet;
using tesk::PresetGUIManager;
using testutil::pumpMessages;

namespace
{
/** The product processor with an editor that has a preset manager on the product's
    preset folder, and a record of the GUI events the manager posts. */
struct PresetManagerFixture
{
    PresetManagerFixture()
    {
        editor = std::make_unique<testutil::ProbeEditor> (&processor);
        editor->presetManager = std::make_unique<PresetGUIManager> (processor.pluginData, juce::String(), "orvlpreset",
                                                                    folder, id::loadprogram, id::exportprogram);
        manager().editor = editor.get();
    }

    PresetGUIManager& manager() { return *editor->presetManager; }
    juce::String progname() const { return processor.params.getProperty (id::progname).toString(); }
    juce::String description() const { return processor.params.getProperty (id::presetdesc).toString(); }

    /** Chooses "save current preset..", types name into the name sheet and presses OK
        (or Cancel); false when no sheet opened. */
    bool saveAs (const juce::String& name, bool pressOk = true)
    {
        return testutil::saveThroughNameSheet (manager(), *editor, name, pressOk);
    }

    OrvelleAudioProcessor processor;
    const juce::File folder = testutil::presetsFolder();
    std::unique_ptr<testutil::ProbeEditor> editor;
    testutil::GuiEventRecorder events { processor };
};

/** The menu as text: "name:id" for items, "name{...}" for sub-menus, "|" for
    separators, "#name" for section headers. */
std::string describe (const juce::PopupMenu& menu)
{
    std::string text;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! text.empty())
            text += " ";

        if (item.isSeparator)
            text += "|";
        else if (item.isSectionHeader)
            text += "#" + item.text.toStdString();
        else if (item.subMenu != nullptr)
            text += item.text.toStdString() + "{" + describe (*item.subMenu) + "}";
        else
            text += item.text.toStdString() + ":" + std::to_string (item.itemID);

        if (! item.isSeparator && ! item.isSectionHeader)
        {
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
        }
    }
    return text;
}

juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*.orvlpreset");
}
} // namespace

//==============================================================================
TEST (PresetGUIManager, AnEmptyFolderGivesOnlyTheActions)
{
    PresetManagerFixture f;
    const auto empty = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("EmptyPresets");
    ASSERT_TRUE (empty.createDirectory().wasOk());
    f.manager().presetFolder = empty;

    EXPECT_EQ (describe (f.manager().buildPresetMenu()),
               "save current preset..:1 import preset..:2 export current preset..:3 manage presets in file manager..:9");

    // A title is a header above everything.
    f.manager().title = "Presets";
    EXPECT_EQ (describe (f.manager().buildPresetMenu()),
               "#Presets | save current preset..:1 import preset..:2 export current preset..:3 "
               "manage presets in file manager..:9");
}

TEST (PresetGUIManager, MenuListsSubMenusFirstThenFilesWithConsecutiveIds)
{
    PresetManagerFixture f;
    auto& p = f.processor;
    ASSERT_TRUE (f.folder.getChildFile ("Init.orvlpreset").existsAsFile()); // written by the processor

    for (const auto* path : { "Alpha.orvlpreset", "b10.orvlpreset", "b2.orvlpreset", "Bass/Warm.orvlpreset",
                              "Bass/Deep.orvlpreset", "L1/L2/L3/L4/L5/L6/Six.orvlpreset",
                              "L1/L2/L3/L4/L5/L6/L7/Seven.orvlpreset" })
        ASSERT_TRUE (testutil::writePresetFile (p, f.folder.getChildFile (path), path));

    // Folders without presets anywhere below them, and files of other types, are left out.
    ASSERT_TRUE (f.folder.getChildFile ("Bass/Sub/Deeper").createDirectory().wasOk());
    ASSERT_TRUE (f.folder.getChildFile ("Empty/Deeper/Deepest").createDirectory().wasOk());
    ASSERT_TRUE (f.folder.getChildFile ("Empty/notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (f.folder.getChildFile ("readme.txt").replaceWithText ("x"));

    EXPECT_EQ (describe (f.manager().buildPresetMenu()),
               "Bass{Deep:1024 Warm:1025} L1{L2{L3{L4{L5{L6{Six:1026}}}}}} Init:1027 Alpha:1028 b2:1029 b10:1030 | "
               "save current preset..:1 import preset..:2 export current preset..:3 manage presets in file manager..:9");
    EXPECT_EQ (f.manager().menuIdToPath.size(), 7u);
    EXPECT_EQ (f.manager().menuIdToPath[1025], f.folder.getChildFile ("Bass/Warm.orvlpreset").getFullPathName());

    // Ids are handed out again on every build.
    ASSERT_TRUE (testutil::writePresetFile (p, f.folder.getChildFile ("Bass/Bright.orvlpreset"), "bright"));
    EXPECT_EQ (describe (f.manager().buildPresetMenu()).substr (0, 40), "Bass{Bright:1024 Deep:1025 Warm:1026} L1");
    EXPECT_EQ (f.manager().menuIdToPath[1026], f.folder.getChildFile ("Bass/Warm.orvlpreset").getFullPathName());
}

TEST (PresetGUIManager, AChosenPresetIsLoadedAndOtherIdsDoNothing)
{
    PresetManagerFixture f;
    ASSERT_TRUE (testutil::writePresetFile (f.processor, f.folder.getChildFile ("Bass/Warm.orvlpreset"), "warm"));
    ASSERT_TRUE (testutil::writePresetFile (f.processor, f.folder.getChildFile ("Lead.orvlpreset"), "lead"));
    f.processor.params.setProperty (id::presetdesc, "current", nullptr);
    f.manager().buildPresetMenu();

    for (const int nothing : { 0, -1, 4, 8, 10, 1023, 1024 + 1000 })
        f.manager().presetMenuAction (nothing);
    pumpMessages (20);
    EXPECT_TRUE (f.events.posted.empty());
    EXPECT_EQ (f.manager().fileChooser, nullptr);
    EXPECT_EQ (InputBoxSheet::findOpenSheet (*f.editor), nullptr);

    f.manager().presetMenuAction (1024); // Bass/Warm: the sub-menu comes first
    ASSERT_EQ (f.events.posted.size(), 1u);
    EXPECT_EQ (f.events.posted[0].type, "loadprogram");
    EXPECT_EQ (f.events.posted[0].path, f.folder.getChildFile ("Bass/Warm.orvlpreset").getFullPathName());
    EXPECT_EQ (f.progname(), "Bass/Warm");
    EXPECT_EQ (f.description(), "warm");
    EXPECT_EQ (f.processor.guiEvents.getNumChildren(), 0);
}

//==============================================================================
TEST (PresetGUIManager, SavingANewNameCreatesItsFolderAndWritesTheState)
{
    PresetManagerFixture f;
    f.processor.params.setProperty (id::presetdesc, "saved", nullptr);
    const auto previousName = f.progname();
    ASSERT_FALSE (f.folder.getChildFile ("Bass").exists());

    ASSERT_TRUE (f.saveAs ("Bass/Warm"));
    EXPECT_EQ (testutil::findAlertWindow(), nullptr);

    const auto file = f.folder.getChildFile ("Bass/Warm.orvlpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (testutil::markerInPresetFile (file), "saved");
    ASSERT_EQ (f.events.posted.size(), 1u);
    EXPECT_EQ (f.events.posted[0].type, "exportprogram");
    EXPECT_EQ (f.events.posted[0].path, file.getFullPathName());

    // The name and its time stamp change as one undo step.
    EXPECT_EQ (f.progname(), "Bass/Warm");
    const auto stamp = (juce::int64) f.processor.params.getProperty (id::presetundotimestamp);
    EXPECT_GT (stamp, 0);
    EXPECT_EQ (stamp, f.processor.undoManager->getTimeOfUndoTransaction().toMilliseconds());
    f.processor.undoManager->undo();
    EXPECT_EQ (f.progname(), previousName);

    // The written file loads back.
    f.processor.params.setProperty (id::presetdesc, "other", nullptr);
    f.processor.loadProgramFromFile (file);
    EXPECT_EQ (f.description(), "saved");
    EXPECT_EQ (f.progname(), "Bass/Warm");
}

TEST (PresetGUIManager, SavingOverAnExistingFileAsksFirst)
{
    struct Case
    {
        const char* name;        // typed into the name sheet
        const char* existing;    // the file it hits, made beforehand
        const char* title;       // of the question
        const char* message;
    };

    const char* initMessage = "The Init preset gets automatically loaded when new instances of Orvelle are created. "
                              "Do you want to overwrite the initial settings?";
    const Case cases[] {
        { "Init", "Init.orvlpreset", "Replace Init preset?", initMessage },
        { "init", "init.orvlpreset", "Replace Init preset?", initMessage },
        { "Bass/INIT", "Bass/INIT.orvlpreset", "Replace Init preset?", initMessage },
        { "Warm", "Warm.orvlpreset", "Replace existing preset?",
          "\"Warm\" already exists in the presets folder. Do you want to overwrite the file?" },
        { "Warm.old", "Warm.orvlpreset", "Replace existing preset?",
          "\"Warm.old\" already exists in the presets folder. Do you want to overwrite the file?" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetManagerFixture f;
        const auto file = f.folder.getChildFile (c.existing);
        ASSERT_TRUE (testutil::writePresetFile (f.processor, file, "before"));
        f.processor.params.setProperty (id::presetdesc, "after", nullptr);

        // Cancel: nothing is written, but the preset takes the new name.
        ASSERT_TRUE (f.saveAs (c.name));
        auto* question = testutil::findAlertWindow();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getName(), c.title);
        EXPECT_EQ (question->getDescription(), juce::String (c.title) + ". " + c.message);
        EXPECT_EQ (question->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
        ASSERT_TRUE (testutil::answerAlertWindow ("Cancel"));
        EXPECT_EQ (testutil::findAlertWindow(), nullptr);
        EXPECT_EQ (testutil::markerInPresetFile (file), "before");
        EXPECT_TRUE (f.events.posted.empty());
        EXPECT_EQ (f.progname(), c.name);

        // " OK ": written to the file the name stands for, nowhere else.
        const auto before = testutil::filesBelow (f.folder);
        ASSERT_TRUE (f.saveAs (c.name));
        ASSERT_TRUE (testutil::answerAlertWindow (" OK "));
        EXPECT_EQ (testutil::markerInPresetFile (file), "after");
        ASSERT_EQ (f.events.posted.size(), 1u);
        EXPECT_EQ (f.events.posted[0].path, file.getFullPathName());
        EXPECT_EQ (testutil::filesBelow (f.folder), before);
        EXPECT_EQ (f.progname(), c.name);
    }
}

TEST (PresetGUIManager, CancelledSheetAndUnsafeNamesSaveNothing)
{
    PresetManagerFixture f;
    f.processor.params.setProperty (id::progname, "Current", nullptr);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("orvelle-escape-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (outside.createDirectory().wasOk());
    const auto presetsBefore = presetFilesBelow (home).size();

    ASSERT_TRUE (f.saveAs ("Bass/Warm", false)); // Cancel
    EXPECT_EQ (MessageSheet::findOpenSheet (*f.editor), nullptr);

    // A refused name says why, inside the editor.
    const juce::String empty = "The preset name is empty. Please enter a name for the preset.";
    const juce::String absolute = "Preset names cannot start with \"/\" or \"~\": the preset would be saved outside the "
                                  "presets folder. Use path separators only between subfolders and the preset name "
                                  "(\"Category/Presetname\").";
    const juce::String parent = "Preset names cannot contain \"..\" as a folder name: the preset would be saved outside "
                                "the presets folder.";
    const std::pair<juce::String, juce::String> cases[] {
        { juce::String(), empty },
        { "   ", empty },
        { "../Evil", parent },
        { "Bass/../../Evil", parent },
        { "..", parent },
        { "Bass/..", parent },
        { "Bass\\..\\..\\Evil", parent },
        { outside.getChildFile ("Evil").getFullPathName(), absolute },
        { "~/Evil", absolute },
        { "~Favs/Warm", absolute },
        { ".", "\".\" does not name a file inside the presets folder. Please choose another name." },
    };

    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (f.saveAs (name));
        EXPECT_EQ (testutil::findAlertWindow(), nullptr);
        auto* sheet = MessageSheet::findOpenSheet (*f.editor);
        ASSERT_NE (sheet, nullptr);
        EXPECT_EQ (sheet->getTitleLabel().getText(), "Preset not saved.");
        EXPECT_EQ (sheet->getMessageText().getText(), reason);
        EXPECT_EQ (PresetGUIManager::getNameRefusal (f.folder, name), reason);
        sheet->dismiss();
        pumpMessages (20);
    }

    EXPECT_TRUE (f.events.posted.empty());
    EXPECT_EQ (f.progname(), "Current");
    EXPECT_EQ (presetFilesBelow (home).size(), presetsBefore);
    EXPECT_TRUE (presetFilesBelow (outside).isEmpty());
    EXPECT_FALSE (f.folder.getChildFile ("Bass").exists());
    outside.deleteRecursively();

    // Names that can be saved have no refusal.
    for (const auto* fine : { "Warm", "Bass/Warm", "Warm.old", "Bass.v2/Warm~", "a..b" })
        EXPECT_EQ (PresetGUIManager::getNameRefusal (f.folder, fine), juce::String()) << fine;
    EXPECT_TRUE (PresetGUIManager::getNameRefusal (juce::File(), "Warm").isNotEmpty());
}

TEST (PresetGUIManager, PresetFileForANameReplacesTheExtensionAndStaysInside)
{
    const auto folder = juce::File ("/data/Presets");
    const auto inside = [&] (const char* relative) { return folder.getChildFile (relative); };

    EXPECT_EQ (PresetGUIManager::getPresetFileForName (folder, "Warm", "orvlpreset"), inside ("Warm.orvlpreset"));
    EXPECT_EQ (PresetGUIManager::getPresetFileForName (folder, "Bass/Warm", "orvlpreset"), inside ("Bass/Warm.orvlpreset"));
    EXPECT_EQ (PresetGUIManager::getPresetFileForName (folder, "Warm.old", "orvlpreset"), inside ("Warm.orvlpreset"));
    EXPECT_EQ (PresetGUIManager::getPresetFileForName (folder, "Bass.v2/Warm", "orvlpreset"), inside ("Bass.v2/Warm.orvlpreset"));
    EXPECT_EQ (PresetGUIManager::getPresetFileForName (folder, juce::String::fromUTF8 ("W\xc3\xa4rme"), "orvlpreset"),
               folder.getChildFile (juce::String::fromUTF8 ("W\xc3\xa4rme.orvlpreset")));

    for (const auto* unsafe : { "", " \t", "..", "../x", "a/../../x", "a/..", "/etc/x", "~/x", "~", "a\\..\\..\\x", "." })
        EXPECT_EQ (PresetGUIManager::getPresetFileForName (folder, unsafe, "orvlpreset"), juce::File()) << unsafe;

    EXPECT_EQ (PresetGUIManager::getPresetFileForName (juce::File(), "Warm", "orvlpreset"), juce::File());
}

//==============================================================================
TEST (PresetGUIManager, ImportLoadsOnlyOneExistingPresetFileWhereItLies)
{
    PresetManagerFixture f;
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    const auto preset = outside.getChildFile ("Other.ORVLPRESET");
    const auto text = outside.getChildFile ("Other.txt");
    ASSERT_TRUE (testutil::writePresetFile (f.processor, preset, "imported"));
    ASSERT_TRUE (testutil::writePresetFile (f.processor, text, "text"));
    f.processor.params.setProperty (id::presetdesc, "current", nullptr);
    const auto presetsBefore = testutil::filesBelow (f.folder);

    f.manager().importFileChosen ({ text });
    f.manager().importFileChosen ({ outside.getChildFile ("Missing.orvlpreset") });
    f.manager().importFileChosen ({});
    f.manager().importFileChosen ({ preset, preset });
    EXPECT_TRUE (f.events.posted.empty());
    EXPECT_EQ (f.description(), "current");

    f.manager().importFileChosen ({ preset });
    ASSERT_EQ (f.events.posted.size(), 1u);
    EXPECT_EQ (f.events.posted[0].type, "loadprogram");
    EXPECT_EQ (f.events.posted[0].path, preset.getFullPathName());
    EXPECT_EQ (f.description(), "imported");
    EXPECT_EQ (f.progname(), "Other");
    EXPECT_EQ (testutil::filesBelow (f.folder), presetsBefore); // not copied
    EXPECT_EQ (f.manager().getFilePatterns(), "*.orvlpreset");
}

TEST (PresetGUIManager, ExportProposesTheLeafNameAndWritesAnImportableFile)
{
    PresetManagerFixture f;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto target = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Exports");
    ASSERT_TRUE (target.createDirectory().wasOk());

    f.processor.params.setProperty (id::progname, "Bass/Warm", nullptr);
    EXPECT_EQ (f.manager().getExportProposal(), documents.getChildFile ("Warm"));

    // The chooser adds no extension: the export does, so the file can be imported again.
    f.processor.params.setProperty (id::presetdesc, "exported", nullptr);
    f.manager().exportFileChosen ({ target.getChildFile ("Warm") });
    const auto written = target.getChildFile ("Warm.orvlpreset");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (target.getChildFile ("Warm").exists());
    EXPECT_EQ (testutil::markerInPresetFile (written), "exported");
    ASSERT_EQ (f.events.posted.size(), 1u);
    EXPECT_EQ (f.events.posted[0].type, "exportprogram");
    EXPECT_EQ (f.processor.globalParams.getProperty (id::lastexportfolder).toString(), target.getFullPathName());
    EXPECT_EQ (f.manager().getExportProposal(), target.getChildFile ("Warm"));

    f.processor.params.setProperty (id::presetdesc, "changed", nullptr);
    f.manager().importFileChosen ({ written });
    EXPECT_EQ (f.description(), "exported");

    // A name with the extension is kept; other extensions get it added.
    f.manager().exportFileChosen ({ target.getChildFile ("Lead.ORVLPRESET") });
    EXPECT_TRUE (target.getChildFile ("Lead.ORVLPRESET").existsAsFile());
    f.manager().exportFileChosen ({ target.getChildFile ("Lead.v2") });
    EXPECT_TRUE (target.getChildFile ("Lead.v2.orvlpreset").existsAsFile());

    // Only the added extension hits an existing file: asked first.
    f.processor.params.setProperty (id::presetdesc, "again", nullptr);
    f.events.posted.clear();
    f.manager().exportFileChosen ({ target.getChildFile ("Warm") });
    ASSERT_NE (testutil::findAlertWindow(), nullptr);
    EXPECT_EQ (testutil::findAlertWindow()->getName(), "File already exists");
    ASSERT_TRUE (testutil::answerAlertWindow ("Cancel"));
    EXPECT_EQ (testutil::markerInPresetFile (written), "exported");
    f.manager().exportFileChosen ({ target.getChildFile ("Warm") });
    ASSERT_TRUE (testutil::answerAlertWindow ("Overwrite"));
    EXPECT_EQ (testutil::markerInPresetFile (written), "again");
    EXPECT_EQ (f.events.posted.size(), 1u);

    // Nothing for no file or several; a folder that is not absolute is not used.
    f.manager().exportFileChosen ({});
    f.manager().exportFileChosen ({ written, written });
    EXPECT_EQ (f.events.posted.size(), 1u);
    f.processor.globalParams.setProperty (id::lastexportfolder, "relative/folder", nullptr);
    EXPECT_EQ (f.manager().getExportProposal(), documents.getChildFile ("Warm"));
}

TEST (PresetGUIManager, ManageOpensThePresetFolderWithoutAShell)
{
    PresetManagerFixture f;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto bin = home.getChildFile ("bin");
    const auto opened = home.getChildFile ("opened.txt");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$ORVELLE_OPENED\"\n",
                                     false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    // Characters a shell would act on, inside double quotes too.
    const auto folder = home.getChildFile ("Pre\"sets $(touch pwned) `touch pwned2`");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    f.manager().presetFolder = folder;

    const std::string oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + oldPath).c_str(), 1);
    setenv ("ORVELLE_OPENED", opened.getFullPathName().toRawUTF8(), 1);
    f.manager().presetMenuAction (PresetGUIManager::manageId);
    setenv ("PATH", oldPath.c_str(), 1);

    for (int i = 0; i < 200 && ! opened.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    juce::Thread::sleep (20);

    EXPECT_EQ (opened.loadFileAsString(), "1|" + folder.getFullPathName());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
    EXPECT_FALSE (PresetGUIManager::openFolderInFileManager (home.getChildFile ("missing")));
}
