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

#include "framework/processor/Presets.h"

#include <csignal>
#include <functional>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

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
    // The manager is created with an empty title and kept in the editor, so it lives as long as
    // the editor does. The recorder is a member initialised before this body runs, so an event
    // posted while the editor is being built would be recorded too.
    PresetManagerFixture()
    {
        editor = std::make_unique<testutil::ProbeEditor> (&processor);
        editor->presetManager = std::make_unique<PresetGUIManager> (processor.pluginData, juce::String(), "orvlpreset",
                                                                    folder, id::loadprogram, id::exportprogram);
        // The manager only gets a raw pointer back to the editor that owns it. The tests look for
        // open sheets inside this same editor, so without the assignment the manager would have no
        // component to show them in.
        manager().editor = editor.get();
    }

    PresetGUIManager& manager() { return *editor->presetManager; }
    juce::String progname() const { return processor.params.getProperty (id::progname).toString(); }
    juce::String description() const { return processor.params.getProperty (id::presetdesc).toString(); }

    /** The preset's name and everything the undo manager holds, as text, to see that
        an action changed none of it. */
    std::string nameAndHistory() const
    {
        // The number of actions in the current transaction is part of the record because it gives
        // away a stray beginNewTransaction(). After one undoable edit it reads 1, and after a new
        // transaction has been begun with nothing in it, it reads 0, although the name and the
        // descriptions look the same.
        auto& undo = *processor.undoManager;
        juce::StringArray record { progname(), processor.params.getProperty (id::presetundotimestamp).toString(),
                                   juce::String (undo.getNumActionsInCurrentTransaction()),
                                   juce::String (undo.getTimeOfUndoTransaction().toMilliseconds()) };
        record.addArray (undo.getUndoDescriptions());
        // The marker keeps the two lists apart. Without it, an undo that moves a step from the
        // undo list to the redo list could leave the joined text unchanged.
        record.add ("redo:");
        record.addArray (undo.getRedoDescriptions());
        return record.joinIntoString ("|").toStdString();
    }

    /** Chooses "save current preset..", types name into the name sheet and presses OK
        (or Cancel); false when no sheet opened. */
    bool saveAs (const juce::String& name, bool pressOk = true)
    {
        return testutil::saveThroughNameSheet (manager(), *editor, name, pressOk);
    }

    // The order of these members matters. The processor is built first, so whatever its
    // constructor writes is there before a test body runs, and it is destroyed last, after the
    // editor and the recorder that were both built on it.
    OrvelleAudioProcessor processor;
    const juce::File folder = testutil::presetsFolder();
    std::unique_ptr<testutil::ProbeEditor> editor;
    testutil::GuiEventRecorder events { processor };
};

/** The menu as text: "name:id" for items, "name{...}" for sub-menus, "|" for
    separators, "#name" for section headers. */
std::string describe (const juce::PopupMenu& menu)
{
    // The menu iterator stays on one level, so each sub-menu is described by a recursive call and
    // set in braces. A folder Bass with two presets gives "Bass{Deep:1024 Warm:1025}", which shows
    // nesting, order and ids in a single comparison.
    std::string text;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The space goes before every entry but the first of its level, so neither the whole text
        // nor the inside of a pair of braces starts or ends with one. The expected strings in the
        // tests depend on this.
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

        // Checked here as a side condition for every menu a test describes: items and sub-menus
        // can be chosen and none carries a tick. Separators and headers are left out because they
        // are not choices. A failure is reported to the running test but does not alter the
        // returned text.
        if (! item.isSeparator && ! item.isSectionHeader)
        {
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
        }
    }
    return text;
}

// The search goes through all sub-folders, so calling it on the home folder also finds a preset
// that landed beside or above the preset folder.
juce::Array<juce::File> presetFilesBelow (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, true, "*.orvlpreset");
}

/** Runs action while files may not grow beyond limit bytes, so that a write fails
    part-way as on a full disk; without a limit for RLIM_INFINITY. */
template <typename Action>
void withFileSizeLimit (rlim_t limit, Action&& action)
{
    // This early way out leaves the signal handler and the process limit alone, so a table of
    // cases can pass every case through here and give a limit only where it needs one.
    if (limit == RLIM_INFINITY)
    {
        action();
        return;
    }

    // By default SIGXFSZ ends the process when a write goes over the limit. With the signal
    // ignored, the write call returns an error instead, and that error is what the code under test
    // has to handle.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit stays as it was, because a process without
    // privileges may raise its soft limit up to the hard one but can't raise a hard limit it has
    // given up, and the restore below would then fail.
    rlimit limited = saved;
    limited.rlim_cur = limit;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    // The limit holds for the whole process and for every file it writes, so the action should do
    // no more than the write in question. Checks and their output belong after this call.
    action();
    // The limit goes back before the handler. The other way round, a write between the two calls
    // could still hit the limit with the default handler in place and end the test run.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);
}
/** A message sheet is open in editor with title, saying that the preset could not be
    written to target, followed by reason (any reason of some length when reason is
    empty); it is closed afterwards. */
void expectWriteFailureSheet (juce::Component& editor, const juce::String& title, const juce::File& target,
                              const juce::String& reason)
{
    // The assertion below returns from this helper only, not from the calling test, which is why
    // the function is void and why the caller's loop goes on with its next case.
    auto* sheet = MessageSheet::findOpenSheet (editor);
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getTitleLabel().getText(), title);
    const auto message = sheet->getMessageText().getText();
    const auto lead = "The preset could not be written to \"" + target.getFullPathName() + "\". ";
    // A fixed reason is compared word for word. Where the caller gives none, the text must still
    // go on for more than ten characters after the lead, so a sheet that names the file but no
    // cause fails.
    if (reason.isNotEmpty())
        EXPECT_EQ (message, lead + reason);
    else
        EXPECT_TRUE (message.startsWith (lead) && message.length() > lead.length() + 10) << message;
    // The sheet has to be gone before the next case, because findOpenSheet() would otherwise
    // return this one and the next case would be judged by an old message. The pumping lets the
    // dismissal run its course.
    sheet->dismiss();
    pumpMessages (20);
}
} // namespace

//==============================================================================
TEST (PresetGUIManager, AnEmptyFolderGivesOnlyTheActions)
{
    // The processor writes an Init preset into its own folder, so the product's folder is never
    // empty here. The manager is pointed at a new folder instead.
    PresetManagerFixture f;
    const auto empty = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("EmptyPresets");
    ASSERT_TRUE (empty.createDirectory().wasOk());
    f.manager().presetFolder = empty;

    // With no presets the menu starts straight with the actions: the separator that divides
    // presets from actions appears only when there is something above it. The action ids 1, 2, 3
    // and 9 lie far below the preset ids, which start at 1024.
    EXPECT_EQ (describe (f.manager().buildPresetMenu()),
               "save current preset..:1 import preset..:2 export current preset..:3 manage presets in file manager..:9");

    // A title is a header above everything.
    f.manager().title = "Presets";
    // The same manager is asked again after only its title has changed, so the title is read on
    // each build. The header brings its own separator.
    EXPECT_EQ (describe (f.manager().buildPresetMenu()),
               "#Presets | save current preset..:1 import preset..:2 export current preset..:3 "
               "manage presets in file manager..:9");
}

TEST (PresetGUIManager, MenuListsSubMenusFirstThenFilesWithConsecutiveIds)
{
    // The marker written into each file is its own path. The names are chosen for the sorting: b2
    // and b10 tell a numeric order from a plain character order, and the L folders probe how deep
    // the menu goes.
    PresetManagerFixture f;
    auto& p = f.processor;
    ASSERT_TRUE (f.folder.getChildFile ("Init.orvlpreset").existsAsFile()); // written by the processor

    for (const auto* path : { "Alpha.orvlpreset", "b10.orvlpreset", "b2.orvlpreset", "Bass/Warm.orvlpreset",
                              "Bass/Deep.orvlpreset", "L1/L2/L3/L4/L5/L6/Six.orvlpreset",
                              "L1/L2/L3/L4/L5/L6/L7/Seven.orvlpreset" })
        ASSERT_TRUE (testutil::writePresetFile (p, f.folder.getChildFile (path), path));

    // Folders without presets anywhere below them, and files of other types, are left out.
    ASSERT_TRUE (f.folder.getChildFile ("Bass/Sub/Deeper").createDirectory().wasOk());
    // Three empty levels, and then a text file in the topmost one. A folder therefore has to be
    // judged by the presets anywhere below it, not by whether it has any content.
    ASSERT_TRUE (f.folder.getChildFile ("Empty/Deeper/Deepest").createDirectory().wasOk());
    ASSERT_TRUE (f.folder.getChildFile ("Empty/notes.txt").replaceWithText ("x"));
    ASSERT_TRUE (f.folder.getChildFile ("readme.txt").replaceWithText ("x"));

    // Ids follow the order of display, depth first: Deep 1024 and Warm 1025 in Bass, Six 1026 six
    // folders down, then the top-level files. Init comes before Alpha, so it is not in
    // alphabetical order, and b2 comes before b10. Seven.orvlpreset, one folder deeper than Six,
    // gets neither an entry nor an id, and L7 does not show up as a sub-menu.
    EXPECT_EQ (describe (f.manager().buildPresetMenu()),
               "Bass{Deep:1024 Warm:1025} L1{L2{L3{L4{L5{L6{Six:1026}}}}}} Init:1027 Alpha:1028 b2:1029 b10:1030 | "
               "save current preset..:1 import preset..:2 export current preset..:3 manage presets in file manager..:9");
    // One path for each preset in the menu, 1024 to 1030, and none for the actions, the sub-menus
    // or the file that lies too deep.
    EXPECT_EQ (f.manager().menuIdToPath.size(), 7u);
    EXPECT_EQ (f.manager().menuIdToPath[1025], f.folder.getChildFile ("Bass/Warm.orvlpreset").getFullPathName());

    // Ids are handed out again on every build.
    ASSERT_TRUE (testutil::writePresetFile (p, f.folder.getChildFile ("Bass/Bright.orvlpreset"), "bright"));
    // The new file sorts first in Bass and pushes the others up by one. The first 40 characters
    // reach just past the closing brace of Bass and the name of the next sub-menu.
    EXPECT_EQ (describe (f.manager().buildPresetMenu()).substr (0, 40), "Bass{Bright:1024 Deep:1025 Warm:1026} L1");
    // Before the rebuild 1026 stood for Six, now it stands for Warm. An id is therefore only good
    // for the menu it was built with, and the map has to be renewed together with the menu.
    EXPECT_EQ (f.manager().menuIdToPath[1026], f.folder.getChildFile ("Bass/Warm.orvlpreset").getFullPathName());
}

TEST (PresetGUIManager, AChosenPresetIsLoadedAndOtherIdsDoNothing)
{
    PresetManagerFixture f;
    ASSERT_TRUE (testutil::writePresetFile (f.processor, f.folder.getChildFile ("Bass/Warm.orvlpreset"), "warm"));
    ASSERT_TRUE (testutil::writePresetFile (f.processor, f.folder.getChildFile ("Lead.orvlpreset"), "lead"));
    // Set without an undo manager, as a marker for the state held by the processor. It differs
    // from the marker of every file, so a load that happens by mistake shows in the description.
    f.processor.params.setProperty (id::presetdesc, "current", nullptr);
    // The build is needed for its side effect: it fills menuIdToPath, from which
    // presetMenuAction() takes the path of a chosen preset.
    f.manager().buildPresetMenu();

    // JUCE reports 0 when a menu is closed without a choice. The others lie just outside the ids
    // in use: 4, 8 and 10 around the actions, 1023 right below the first preset, and 2024 far
    // above the last, which is 1026 with the three presets here.
    for (const int nothing : { 0, -1, 4, 8, 10, 1023, 1024 + 1000 })
        f.manager().presetMenuAction (nothing);
    // Sheets and choosers may open by way of the message loop, so it has to run before their
    // absence means anything.
    pumpMessages (20);
    EXPECT_TRUE (f.events.posted.empty());
    EXPECT_EQ (f.manager().fileChooser, nullptr);
    EXPECT_EQ (InputBoxSheet::findOpenSheet (*f.editor), nullptr);

    f.manager().presetMenuAction (1024); // Bass/Warm: the sub-menu comes first
    ASSERT_EQ (f.events.posted.size(), 1u);
    EXPECT_EQ (f.events.posted[0].type, "loadprogram");
    EXPECT_EQ (f.events.posted[0].path, f.folder.getChildFile ("Bass/Warm.orvlpreset").getFullPathName());
    // The name is the path below the preset folder without the extension, so two presets called
    // Warm in different folders can be told apart.
    EXPECT_EQ (f.progname(), "Bass/Warm");
    EXPECT_EQ (f.description(), "warm");
    // The recorder keeps its own list of what was posted. The event tree itself is empty again
    // after the load, so no event stays behind to be handled a second time.
    EXPECT_EQ (f.processor.guiEvents.getNumChildren(), 0);
}

//==============================================================================
TEST (PresetGUIManager, SavingANewNameCreatesItsFolderAndWritesTheState)
{
    PresetManagerFixture f;
    // presetdesc serves as the marker of the state: writing a preset stores it in the file, and
    // markerInPresetFile() reads it back from there.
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
    // The stamp equals the start time of the undo transaction that set it, which ties the name to
    // one particular step in the history. The next undo() then has to bring the old name back in a
    // single call.
    const auto stamp = (juce::int64) f.processor.params.getProperty (id::presetundotimestamp);
    EXPECT_GT (stamp, 0);
    EXPECT_EQ (stamp, f.processor.undoManager->getTimeOfUndoTransaction().toMilliseconds());
    f.processor.undoManager->undo();
    EXPECT_EQ (f.progname(), previousName);

    // The written file loads back.
    f.processor.params.setProperty (id::presetdesc, "other", nullptr);
    // The undo has just put the previous name back and the description was overwritten, so both
    // values checked next can only come from this load.
    f.processor.loadProgramFromFile (file);
    EXPECT_EQ (f.description(), "saved");
    EXPECT_EQ (f.progname(), "Bass/Warm");
}

TEST (PresetGUIManager, SavingOverAnExistingFileAsksFirst)
{
    // Each case names the file that has to be hit, since the typed name and the file name may
    // differ in letter case. "Bass/INIT" gets the Init question as well although its file lies in
    // a sub-folder, and "Warm.old" shows that the extension is appended and does not replace
    // ".old".
    struct Case
    {
        const char* name;        // typed into the name sheet
        const char* existing;    // the file it hits, made beforehand
        const char* title;       // of the question
        const char* message;
        const char* shown = nullptr; // the bar's name afterwards, when not the name typed
    };

    const char* initMessage = "The Init preset gets automatically loaded when new instances of Orvelle are created. "
                              "Do you want to overwrite the initial settings?";
    const Case cases[] {
        { "Init", "Init.orvlpreset", "Replace Init preset?", initMessage },
        { "init", "Init.orvlpreset", "Replace Init preset?", initMessage, "Init" },
        { "Bass/INIT", "Bass/INIT.orvlpreset", "Replace Init preset?", initMessage },
        { "Warm", "Warm.orvlpreset", "Replace existing preset?",
          "\"Warm\" already exists in the presets folder. Do you want to overwrite the file?" },
        { "Warm.old", "Warm.old.orvlpreset", "Replace existing preset?",
          "\"Warm.old\" already exists in the presets folder. Do you want to overwrite the file?" },
    };

    // The question answered without replacing: by its Cancel button or by Escape.
    const std::pair<const char*, std::function<bool (juce::AlertWindow&)>> cancels[] {
        { "Cancel", [] (juce::AlertWindow&) { return testutil::answerAlertWindow ("Cancel"); } },
        { "Escape",
          [] (juce::AlertWindow& question)
          {
              // keyPressed() is called through the Component base, where it is public, and virtual
              // dispatch still reaches the window's own handling. The result tells whether the
              // window took the key, and the pumping lets it close.
              auto& window = static_cast<juce::Component&> (question);
              const bool taken = window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
              pumpMessages (50);
              return taken;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PresetManagerFixture f;
        const auto file = f.folder.getChildFile (c.existing);
        ASSERT_TRUE (testutil::writePresetFile (f.processor, file, "before"));

        // The bar shows another preset, changed since it was loaded.
        f.processor.params.setProperty (id::progname, "Current", nullptr);
        // The edit becomes a transaction of its own with one action, while the name above was set
        // without undo. The history therefore holds a known step, and a save that adds to it,
        // merges with it or drops it can be noticed.
        f.processor.undoManager->beginNewTransaction();
        f.processor.params.setProperty (id::presetdesc, "after", f.processor.undoManager.get());

        // A cancelled save changes nothing: not the file, not the name the bar shows (the
        // sound is not the file's), not the undo history.
        for (const auto& [how, cancel] : cancels)
        {
            SCOPED_TRACE (how);
            // Taken anew for each way of cancelling, so the second one is measured against the
            // state the first one left.
            const auto before = f.nameAndHistory();
            ASSERT_TRUE (f.saveAs (c.name));
            auto* question = testutil::findAlertWindow();
            ASSERT_NE (question, nullptr);
            EXPECT_EQ (question->getName(), c.title);
            // The title already ends in a question mark and the description adds a full stop, so
            // the expected text has "?. " between the two parts.
            EXPECT_EQ (question->getDescription(), juce::String (c.title) + ". " + c.message);
            EXPECT_EQ (question->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
            ASSERT_TRUE (cancel (*question));
            EXPECT_EQ (testutil::findAlertWindow(), nullptr);
            EXPECT_EQ (testutil::markerInPresetFile (file), "before");
            EXPECT_TRUE (f.events.posted.empty());
            EXPECT_EQ (f.nameAndHistory(), before);
        }

        // " OK ": written to the file the name stands for, nowhere else.
        const auto before = testutil::filesBelow (f.folder);
        ASSERT_TRUE (f.saveAs (c.name));
        // The button is found by its exact text, and the spaces around OK are part of it.
        ASSERT_TRUE (testutil::answerAlertWindow (" OK "));
        EXPECT_EQ (testutil::markerInPresetFile (file), "after");
        ASSERT_EQ (f.events.posted.size(), 1u);
        EXPECT_EQ (f.events.posted[0].path, file.getFullPathName());
        EXPECT_EQ (testutil::filesBelow (f.folder), before);
        EXPECT_EQ (f.progname(), c.shown != nullptr ? c.shown : c.name);

        // The new name is an undo step of its own: the edit before it stays.
        f.processor.undoManager->undo();
        EXPECT_EQ (f.progname(), "Current");
        EXPECT_EQ (f.description(), "after");
    }
}

// Every new instance starts with the Init preset, Init.orvlpreset at the top of the
// preset folder. "init" typed in any letter case is that preset: the question names it,
// its file is written and nothing beside it, and the next instance starts with what was
// saved. In a sub-folder or as part of a longer name, "init" is a preset of its own.
TEST (PresetGUIManager, InitTypedInAnyLetterCaseIsTheInitPreset)
{
    // The cases with true begin with a marked Init preset, so it can be seen whether that very
    // file was overwritten. "INIT" without the file has to create "Init.orvlpreset", not
    // "INIT.orvlpreset". A typed extension and a leading "./" do not make it another preset.
    struct Case
    {
        const char* typed;
        bool initThere;                 // Init.orvlpreset before the save (a user may delete it)
        std::vector<const char*> other; // files beside it before the save
        const char* written;
        const char* shown;              // the bar's name afterwards
    };
    const Case cases[] {
        { "init", true, {}, "Init.orvlpreset", "Init" },
        { "INIT", true, {}, "Init.orvlpreset", "Init" },
        { "iNiT.ORVLPRESET", true, {}, "Init.orvlpreset", "Init" },
        { "./init", true, {}, "Init.orvlpreset", "Init" },
        { "init", true, { "init.orvlpreset" }, "Init.orvlpreset", "Init" }, // a second file saved before
        { "INIT", false, {}, "Init.orvlpreset", "Init" },
        { "Bass/init", true, {}, "Bass/init.orvlpreset", "Bass/init" },
        { "init 2", true, {}, "init 2.orvlpreset", "init 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.typed) + (c.initThere ? " over Init" : " without Init"));
        PresetManagerFixture f;
        const auto initFile = f.folder.getChildFile ("Init.orvlpreset");
        ASSERT_TRUE (initFile.existsAsFile()); // written by the processor
        if (c.initThere)
            ASSERT_TRUE (testutil::writePresetFile (f.processor, initFile, "Init before"));
        else
            ASSERT_TRUE (initFile.deleteFile());
        for (const auto* other : c.other)
            ASSERT_TRUE (testutil::writePresetFile (f.processor, f.folder.getChildFile (other), other));

        const auto target = f.folder.getChildFile (c.written);
        // Taken before the save, because afterwards the file exists in either case. The question
        // has to come exactly when there was a file to replace.
        const bool targetThere = target.existsAsFile();
        // The expected list is the old one plus the written file, added only if it was not there.
        // The comparison respects letter case, so "init.orvlpreset" and "Init.orvlpreset" count as
        // two files. The sort respects it as well, to match the order in which filesBelow() lists
        // them.
        auto expectedFiles = testutil::filesBelow (f.folder);
        expectedFiles.addIfNotAlreadyThere (c.written);
        expectedFiles.sort (false);

        f.processor.params.setProperty (id::presetdesc, "saved", nullptr);
        ASSERT_TRUE (f.saveAs (c.typed));
        auto* question = testutil::findAlertWindow();
        EXPECT_EQ (question != nullptr, targetThere);
        if (question != nullptr)
        {
            // In this table the only targets that exist beforehand are the Init preset itself, so
            // no other question can come up here.
            EXPECT_EQ (question->getName(), "Replace Init preset?");
            ASSERT_TRUE (testutil::answerAlertWindow (" OK "));
        }

        EXPECT_EQ (testutil::markerInPresetFile (target), "saved");
        ASSERT_EQ (f.events.posted.size(), 1u);
        EXPECT_EQ (f.events.posted[0].path, target.getFullPathName());
        EXPECT_EQ (testutil::filesBelow (f.folder), expectedFiles);
        // A file that differs from the Init preset only in letter case keeps its own marker: it is
        // neither written to nor taken for the target.
        for (const auto* other : c.other)
            EXPECT_EQ (testutil::markerInPresetFile (f.folder.getChildFile (other)), other);
        EXPECT_EQ (f.progname(), c.shown);

        // A new instance starts with the Init preset, the one saved when it was named.
        OrvelleAudioProcessor next;
        EXPECT_EQ (next.params.getProperty (id::presetdesc).toString(), target == initFile ? "saved" : "Init before");
        EXPECT_EQ (next.params.getProperty (id::progname).toString(), "Init");
    }
}

TEST (PresetGUIManager, CancelledSheetAndUnsafeNamesSaveNothing)
{
    PresetManagerFixture f;
    f.processor.params.setProperty (id::progname, "Current", nullptr);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // This folder lies outside the home folder, and its random name keeps test runs that share the
    // temporary folder from meeting in it.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("orvelle-escape-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (outside.createDirectory().wasOk());
    // Counted below the whole home folder, because a name such as "../Evil" would leave the preset
    // folder but still land inside the home folder.
    const auto presetsBefore = presetFilesBelow (home).size();

    // saveAs() also returns true after Cancel, since its result only says that the name sheet
    // opened.
    ASSERT_TRUE (f.saveAs ("Bass/Warm", false)); // Cancel
    EXPECT_EQ (MessageSheet::findOpenSheet (*f.editor), nullptr);

    // A refused name says why, inside the editor.
    const juce::String empty = "The preset name is empty. Please enter a name for the preset.";
    const juce::String absolute = "Preset names cannot start with \"/\" or \"~\": the preset would be saved outside the "
                                  "presets folder. Use path separators only between subfolders and the preset name "
                                  "(\"Category/Presetname\").";
    const juce::String parent = "Preset names cannot contain \"..\" as a folder name: the preset would be saved outside "
                                "the presets folder.";
    // Backslashes count as separators, so "Bass\..\..\Evil" is refused like its form with slashes.
    // "Bass/.." is refused although it leads no further than the preset folder itself, and
    // "~Favs/Warm" because of its first character alone.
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
        // The static check gives the same text that the sheet shows, so a caller can ask for the
        // refusal of a name without opening anything.
        EXPECT_EQ (PresetGUIManager::getNameRefusal (f.folder, name), reason);
        sheet->dismiss();
        pumpMessages (20);
    }

    EXPECT_TRUE (f.events.posted.empty());
    EXPECT_EQ (f.progname(), "Current");
    EXPECT_EQ (presetFilesBelow (home).size(), presetsBefore);
    EXPECT_TRUE (presetFilesBelow (outside).isEmpty());
    // Both the cancelled "Bass/Warm" and the refused names beginning with "Bass" would have needed
    // this folder. Its absence shows that the name is judged before any folder is created.
    EXPECT_FALSE (f.folder.getChildFile ("Bass").exists());
    outside.deleteRecursively();

    // Names that can be saved have no refusal.
    for (const auto* fine : { "Warm", "Bass/Warm", "Warm.old", "Bass.v2/Warm~", "a..b" })
        EXPECT_EQ (PresetGUIManager::getNameRefusal (f.folder, fine), juce::String()) << fine;
    // An empty juce::File stands for having no preset folder. Even a good name is refused then,
    // since there is nothing to put the file into.
    EXPECT_TRUE (PresetGUIManager::getNameRefusal (juce::File(), "Warm").isNotEmpty());
}

TEST (PresetGUIManager, PresetFileForANameAddsTheExtensionAndStaysInside)
{
    // This folder need not exist: the file is worked out from the text of the name and the
    // folder's path, and nothing is written.
    const auto folder = juce::File ("/data/Presets");

    // The whole name, dots and all, with the extension added once.
    const std::pair<const char*, const char*> cases[] {
        { "Warm", "Warm.orvlpreset" },
        { "Bass/Warm", "Bass/Warm.orvlpreset" },
        { "Warm.old", "Warm.old.orvlpreset" },
        { "Lead 1.5", "Lead 1.5.orvlpreset" },
        { "Bass.v2/Warm", "Bass.v2/Warm.orvlpreset" },
        { "Warm.orvlpreset", "Warm.orvlpreset" },
        { "Bass/Warm.OrvlPreset", "Bass/Warm.OrvlPreset" },
        { ".orvlpreset", ".orvlpreset.orvlpreset" },
        { "Warm.orvlpreset.bak", "Warm.orvlpreset.bak.orvlpreset" },
        { "Bass/~Wobble", "Bass/~Wobble.orvlpreset" },
        { "Bass/", "Bass.orvlpreset" },
        { "./Warm", "Warm.orvlpreset" },
    };
    for (const auto& [name, relative] : cases)
        EXPECT_EQ (PresetGUIManager::getPresetFileForName (folder, name, "orvlpreset").getFullPathName(),
                   folder.getChildFile (relative).getFullPathName()) << name;
    // The name goes through fromUTF8() because a plain char literal given to juce::String is meant
    // to be ASCII. The comparison shows that the two-byte letter comes out unchanged.
    EXPECT_EQ (PresetGUIManager::getPresetFileForName (folder, juce::String::fromUTF8 ("W\xc3\xa4rme"), "orvlpreset"),
               folder.getChildFile (juce::String::fromUTF8 ("W\xc3\xa4rme.orvlpreset")));

    // A refused name gives an empty juce::File, which callers can test for. Names made of white
    // space only belong here too, as does a "." at the end of a path.
    for (const auto* unsafe : { "", " \t", "..", "../x", "a/../../x", "a/..", "/etc/x", "~/x", "~", "a\\..\\..\\x", ".",
                                "Bass/." })
        EXPECT_EQ (PresetGUIManager::getPresetFileForName (folder, unsafe, "orvlpreset"), juce::File()) << unsafe;

    EXPECT_EQ (PresetGUIManager::getPresetFileForName (juce::File(), "Warm", "orvlpreset"), juce::File());
}

//==============================================================================
TEST (PresetGUIManager, ImportLoadsOnlyOneExistingPresetFileWhereItLies)
{
    PresetManagerFixture f;
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
    // The extension is in capitals while the pattern from getFilePatterns() is in small letters,
    // so this file also shows that the import ignores letter case.
    const auto preset = outside.getChildFile ("Other.ORVLPRESET");
    const auto text = outside.getChildFile ("Other.txt");
    ASSERT_TRUE (testutil::writePresetFile (f.processor, preset, "imported"));
    // The text file holds a complete preset, so its extension is the only reason left for turning
    // it down.
    ASSERT_TRUE (testutil::writePresetFile (f.processor, text, "text"));
    f.processor.params.setProperty (id::presetdesc, "current", nullptr);
    const auto presetsBefore = testutil::filesBelow (f.folder);

    // Four choices that must do nothing: a wrong extension, a missing file, no file, and more than
    // one. The last passes the same good file twice, so the number of files is the only thing
    // wrong with it.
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
    // A file outside the preset folder has no path below it, so its name is just the file name
    // without the extension.
    EXPECT_EQ (f.progname(), "Other");
    EXPECT_EQ (testutil::filesBelow (f.folder), presetsBefore); // not copied
    EXPECT_EQ (f.manager().getFilePatterns(), "*.orvlpreset");
}

TEST (PresetGUIManager, ExportProposesTheLeafNameAndWritesAnImportableFile)
{
    PresetManagerFixture f;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto target = home.getChildFile ("Exports");
    ASSERT_TRUE (target.createDirectory().wasOk());

    // The test's home has no Documents folder.
    f.processor.params.setProperty (id::progname, "Bass/Warm", nullptr);
    // Only the part after the last slash is proposed. "Bass/Warm" used as it stands would point
    // into a folder Bass that need not exist at the place of export.
    EXPECT_EQ (f.manager().getExportProposal(), home.getChildFile ("Warm"));

    // The chooser adds no extension: the export does, so the file can be imported again.
    f.processor.params.setProperty (id::presetdesc, "exported", nullptr);
    // The tests call this with a list of files in place of the chooser's result, so the export can
    // be checked without a dialog.
    f.manager().exportFileChosen ({ target.getChildFile ("Warm") });
    const auto written = target.getChildFile ("Warm.orvlpreset");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (target.getChildFile ("Warm").exists());
    EXPECT_EQ (testutil::markerInPresetFile (written), "exported");
    ASSERT_EQ (f.events.posted.size(), 1u);
    EXPECT_EQ (f.events.posted[0].type, "exportprogram");
    // The folder remembered is the one the file was written to, and the proposal right below
    // already starts from it.
    EXPECT_EQ (f.processor.globalParams.getProperty (id::lastexportfolder).toString(), target.getFullPathName());
    EXPECT_EQ (f.manager().getExportProposal(), target.getChildFile ("Warm"));

    f.processor.params.setProperty (id::presetdesc, "changed", nullptr);
    f.manager().importFileChosen ({ written });
    EXPECT_EQ (f.description(), "exported");

    // A name with the extension is kept; other extensions get it added.
    f.manager().exportFileChosen ({ target.getChildFile ("Lead.ORVLPRESET") });
    EXPECT_TRUE (target.getChildFile ("Lead.ORVLPRESET").existsAsFile());
    // ".v2" is not the preset extension, so it is kept as part of the name.
    f.manager().exportFileChosen ({ target.getChildFile ("Lead.v2") });
    EXPECT_TRUE (target.getChildFile ("Lead.v2.orvlpreset").existsAsFile());

    // Only the added extension hits an existing file: asked first.
    f.processor.params.setProperty (id::presetdesc, "again", nullptr);
    // Cleared so that the single event counted further down covers both attempts: the cancelled
    // one must add none and the confirmed one exactly one.
    f.events.posted.clear();
    // A chooser could only have asked about "Warm", which does not exist. The clash appears once
    // the extension is added, so the manager has to put the question itself.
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
    // A relative path has no fixed place to start from. The proposal falls back to the home
    // folder, as it does before the first export.
    f.processor.globalParams.setProperty (id::lastexportfolder, "relative/folder", nullptr);
    EXPECT_EQ (f.manager().getExportProposal(), home.getChildFile ("Warm"));
}

TEST (PresetGUIManager, ExportChooserStartsInAFolderThatExists)
{
    PresetManagerFixture f;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // The cases create and delete this folder, and their expected values need it to lie inside the
    // test's home. If the system named another folder, the test has to stop here before it deletes
    // anything.
    ASSERT_EQ (documents, home.getChildFile ("Documents"));
    const auto last = home.getChildFile ("Exports");
    f.processor.params.setProperty (id::progname, "Bass/Warm", nullptr);

    // The order of preference is the last export folder, then Documents, then home, each only if
    // it exists. In the last case "Exports" does exist below home, yet home itself is expected: a
    // relative entry is not completed, it is passed over.
    struct Case
    {
        const char* what;
        juce::String lastExportFolder; // "globalparams" "lastexportfolder"
        bool lastExists, documentsExist;
        juce::File expected;
    };
    const Case cases[] {
        { "last export folder and Documents exist", last.getFullPathName(), true, true, last },
        { "last export folder exists, Documents missing", last.getFullPathName(), true, false, last },
        { "last export folder missing, Documents exists", last.getFullPathName(), false, true, documents },
        { "last export folder and Documents missing", last.getFullPathName(), false, false, home },
        { "no export yet, Documents exists", {}, false, true, documents },
        { "no export yet, Documents missing", {}, false, false, home },
        { "a relative folder", "Exports", true, false, home },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both folders are set up anew for every case, because each case leaves its own behind.
        // Deleting a folder that is already gone counts as success, which the cases rely on when
        // two in a row want it missing.
        for (const auto& [folder, exists] : { std::pair (last, c.lastExists), std::pair (documents, c.documentsExist) })
            ASSERT_TRUE (exists ? folder.createDirectory().wasOk() : folder.deleteRecursively());
        f.processor.globalParams.setProperty (id::lastexportfolder, c.lastExportFolder, nullptr);

        EXPECT_EQ (f.manager().getExportFolder().getFullPathName(), c.expected.getFullPathName());
        EXPECT_EQ (f.manager().getExportProposal().getFullPathName(), c.expected.getChildFile ("Warm").getFullPathName());

        // JUCE's own chooser (no zenity or kdialog here) lists that folder with the
        // proposed name, so a typed name lands there.
        f.manager().presetMenuAction (PresetGUIManager::exportId);
        auto* dialog = testutil::findOnDesktop<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);
        auto* browser = testutil::findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot().getFullPathName(), c.expected.getFullPathName());
        EXPECT_EQ (browser->getSelectedFile (0).getFullPathName(), c.expected.getChildFile ("Warm").getFullPathName());
        // Dropping the chooser closes its dialog without a choice, so dialog and browser must not
        // be used after this. The stored folder is then still the same: opening the chooser alone
        // remembers nothing.
        f.manager().fileChooser.reset();
        pumpMessages (20);
        EXPECT_EQ (f.processor.globalParams.getProperty (id::lastexportfolder).toString(), c.lastExportFolder);
    }
}

TEST (PresetGUIManager, AFailedExportIsToldAndRemembersNoFolder)
{
    PresetManagerFixture f;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto exports = home.getChildFile ("Exports");
    ASSERT_TRUE (exports.createDirectory().wasOk());
    ASSERT_TRUE (home.getChildFile ("Taken.orvlpreset").createDirectory().wasOk());
    // A known folder is stored first, so a failed export that remembered its own folder would be
    // noticed.
    f.processor.globalParams.setProperty (id::lastexportfolder, exports.getFullPathName(), nullptr);
    // 17 characters repeated 200 times make 3400, against the limit of 1000 bytes in the full disk
    // case, so the write breaks off after it has begun.
    f.processor.params.setProperty (id::presetdesc, juce::String::repeatedString ("long description ", 200), nullptr);

    struct Case
    {
        const char* what;
        juce::File chosen;   // what the chooser returns
        juce::File target;   // the file it stands for
        juce::String reason; // after "The preset could not be written to "<target>". "; empty: any
        rlim_t fileSizeLimit = RLIM_INFINITY;
    };
    const auto missing = home.getChildFile ("Missing");
    // 245 letters and the 11 bytes of ".orvlpreset" make 256, one more than the file system takes.
    const auto longName = juce::String::repeatedString ("a", 245);
    const Case cases[] {
        { "a missing folder", missing.getChildFile ("Warm"), missing.getChildFile ("Warm.orvlpreset"),
          "The folder \"" + missing.getFullPathName() + "\" does not exist." },
        { "a folder in the way", home.getChildFile ("Taken.orvlpreset"), home.getChildFile ("Taken.orvlpreset"),
          "\"" + home.getChildFile ("Taken.orvlpreset").getFullPathName() + "\" is a folder." },
        { "a name too long", exports.getChildFile (longName), exports.getChildFile (longName + ".orvlpreset"),
          "The file name is too long: it takes 256 bytes, and the file system takes at most 255." },
        { "a full disk", exports.getChildFile ("Full"), exports.getChildFile ("Full.orvlpreset"), {}, 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        f.events.posted.clear();

        // Only the export runs under the limit. The checks and the sheet come afterwards, when
        // files may grow again.
        withFileSizeLimit (c.fileSizeLimit, [&] { f.manager().exportFileChosen ({ c.chosen }); });

        // The event is posted for a failing export too, exactly once and with the full target
        // path, so the failure is found while the event is handled.
        ASSERT_EQ (f.events.posted.size(), 1u);
        EXPECT_EQ (f.events.posted[0].path, c.target.getFullPathName());
        // This also holds for the case with a folder in the way, because existsAsFile() is false
        // for a folder.
        EXPECT_FALSE (c.target.existsAsFile());
        EXPECT_EQ (f.processor.globalParams.getProperty (id::lastexportfolder).toString(), exports.getFullPathName());
        // An empty list means that neither half a preset nor a temporary file stays in the export
        // folder after the broken write.
        EXPECT_EQ (testutil::filesBelow (exports), juce::StringArray());

        expectWriteFailureSheet (*f.editor, "Preset not exported.", c.target, c.reason);
    }

    // Written: no message, and the folder is remembered.
    f.manager().exportFileChosen ({ home.getChildFile ("Warm") });
    EXPECT_TRUE (home.getChildFile ("Warm.orvlpreset").existsAsFile());
    EXPECT_EQ (MessageSheet::findOpenSheet (*f.editor), nullptr);
    EXPECT_EQ (f.processor.globalParams.getProperty (id::lastexportfolder).toString(), home.getFullPathName());
}

TEST (PresetGUIManager, AFailedSaveIsTold)
{
    PresetManagerFixture f;
    f.processor.params.setProperty (id::presetdesc, juce::String::repeatedString ("long description ", 200), nullptr);
    // A plain file takes the place of the folder that "Bass/Warm" needs, and a folder takes the
    // place of the file that "Pad" needs. These two obstacles strike at different steps: creating
    // the folder, and replacing the file.
    ASSERT_TRUE (f.folder.getChildFile ("Bass").replaceWithText ("a file where the folder would be"));
    ASSERT_TRUE (f.folder.getChildFile ("Pad.orvlpreset").createDirectory().wasOk());

    struct Case
    {
        const char* name;
        juce::File target;
        juce::String reason; // empty: any
        // "Pad" is asked about first because something by that name exists, even though it is a
        // folder. The failure shows only after the user has agreed to replace it.
        bool asksFirst = false;
        rlim_t fileSizeLimit = RLIM_INFINITY;
    };
    const Case cases[] {
        { "Bass/Warm", f.folder.getChildFile ("Bass/Warm.orvlpreset"),
          "The folder \"" + f.folder.getChildFile ("Bass").getFullPathName() + "\" could not be created: File exists." },
        { "Pad", f.folder.getChildFile ("Pad.orvlpreset"),
          "\"" + f.folder.getChildFile ("Pad.orvlpreset").getFullPathName() + "\" is a folder.", true },
        { "Full", f.folder.getChildFile ("Full.orvlpreset"), {}, false, 1000 },
    };

    // The name is set as an undoable step, so the history has something to lose if a failed save
    // were to undo too much or leave its own step behind.
    f.processor.undoManager->beginNewTransaction();
    f.processor.params.setProperty (id::progname, "Current", f.processor.undoManager.get());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = f.nameAndHistory();
        // withFileSizeLimit() returns nothing, so the lambda hands its result out through this
        // variable. It is asserted only after the limit is lifted, since an ASSERT inside the
        // lambda would leave just the lambda and let the case go on.
        bool asked = true;
        withFileSizeLimit (c.fileSizeLimit, [&]
        {
            asked = f.saveAs (c.name) && (! c.asksFirst || testutil::answerAlertWindow (" OK "));
        });
        ASSERT_TRUE (asked);

        EXPECT_FALSE (c.target.existsAsFile());
        expectWriteFailureSheet (*f.editor, "Preset not saved.", c.target, c.reason);

        // As after a cancelled replace question, the name and the undo history are as
        // they were: the bar never names a preset that does not hold the sound.
        EXPECT_EQ (f.nameAndHistory(), before);
    }

    // Nothing was left behind, not even the temporary file of the failed write.
    for (const auto& file : testutil::filesBelow (f.folder))
        EXPECT_TRUE (file == "Bass" || file == "Init.orvlpreset") << file;
}

TEST (PresetGUIManager, NamesTooLongForTheFileSystemAreRefusedBeforeSaving)
{
    PresetManagerFixture f;
    // The limit belongs to the file system that the preset folder is on. With another limit all
    // the byte counts below would be off, so the test stops here with a reason.
    ASSERT_EQ (tesk::getMaxFileNameBytes (f.folder), 255) << "the cases below are for 255-byte file names";
    f.processor.params.setProperty (id::progname, "Current", nullptr);

    const auto times = [] (const char* utf8, int n) { return juce::String::repeatedString (juce::String::fromUTF8 (utf8), n); };
    const auto a = [&times] (int n) { return times ("a", n); };
    const auto b = [&times] (int n) { return times ("b", n); };
    const char* umlaut = "\xc3\xa4";        // 2 bytes
    const char* euro = "\xe2\x82\xac";      // 3 bytes
    const char* emoji = "\xf0\x9f\x98\x80"; // 4 bytes

    // 17 names of 250 bytes and the slashes between them come to 4266 bytes before the preset
    // folder and the leaf are even added, which is over the limit of 4095. Only the length of the
    // whole path can be the reason for a refusal here.
    juce::StringArray deep; // 17 folders of 250 bytes: each fits, the whole path does not
    for (int i = 0; i < 17; ++i)
        deep.add (times ("d", 249) + juce::String (i % 10));

    // The limit is on the file name with its extension, so 244 bytes are left for the name itself:
    // 244 + 11 = 255 fits, 245 + 11 = 256 does not.
    const juce::String leafTooLong = "The preset name is too long to be saved: its file name (ending in \".orvlpreset\") "
                                     "would take 256 bytes, and the file system takes at most 255.";
    const juce::String bytesNote = " Letters with accents and other characters outside ASCII take two to four bytes each.";

    // A case with an empty refusal is expected to be saved, and only then do fileNameBytes and
    // saved count. saved takes the typed name unless a case says otherwise, as for a typed
    // extension, which the shown name leaves out.
    struct Case
    {
        const char* what;
        juce::String name;
        juce::String refusal; // empty: saved
        int fileNameBytes = 0;
        juce::String saved = name; // "progname" after saving
    };
    // The cases come in pairs on either side of the limit, counted in bytes: 122 two-byte letters
    // are 244 and fit, one more ASCII letter does not. 81 three-byte characters are 243, so one
    // letter still fits, while an 82nd such character gives 246 + 11 = 257. A sub-folder gets no
    // extension, so it may use all 255 bytes.
    const Case cases[] {
        { "244 ASCII characters", a (244), {}, 255 },
        { "245 ASCII characters", a (245), leafTooLong + bytesNote },
        { "122 two-byte characters", times (umlaut, 122), {}, 255 },
        { "123 characters, 245 bytes", times (umlaut, 122) + "a", leafTooLong + bytesNote },
        { "81 three-byte characters and one more", times (euro, 81) + "b", {}, 255 },
        { "82 three-byte characters", times (euro, 82),
          "The preset name is too long to be saved: its file name (ending in \".orvlpreset\") would take 257 bytes, "
          "and the file system takes at most 255." + bytesNote },
        { "61 four-byte characters", times (emoji, 61), {}, 255 },
        { "61 four-byte characters and one more", times (emoji, 61) + "c", leafTooLong + bytesNote },
        { "a dot in the name", a (240) + ".old", {}, 255 },
        { "a dot in the name and one more", a (241) + ".old", leafTooLong + bytesNote },
        // Another name than the first case's, so that no replace question comes.
        { "the extension typed", b (244) + ".orvlpreset", {}, 255, b (244) },
        { "the extension typed and one more", a (245) + ".ORVLPRESET",
          "The preset name is too long to be saved: its file name (ending in \".ORVLPRESET\") would take 256 bytes, "
          "and the file system takes at most 255." + bytesNote },
        { "the issue's 305 characters", a (305),
          "The preset name is too long to be saved: its file name (ending in \".orvlpreset\") would take 316 bytes, "
          "and the file system takes at most 255." + bytesNote },
        { "a subfolder of 255 bytes", times ("s", 255) + "/Warm", {}, 15 },
        { "a subfolder of 256 bytes", times ("t", 256) + "/Warm",
          "A subfolder name in the preset name is too long to be saved: it would take 256 bytes, and the file system "
          "takes at most 255." + bytesNote },
        { "a subfolder of 128 two-byte characters", times (umlaut, 128) + "/Warm",
          "A subfolder name in the preset name is too long to be saved: it would take 256 bytes, and the file system "
          "takes at most 255." + bytesNote },
        { "a path too long", deep.joinIntoString ("/") + "/Warm", "path" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Read again in each case, because every successful save before it has changed the name.
        const auto before = f.progname();
        f.events.posted.clear();
        ASSERT_TRUE (f.saveAs (c.name));
        auto* sheet = MessageSheet::findOpenSheet (*f.editor);

        if (c.refusal.isEmpty())
        {
            // No question either: one left open would stay modal over the cases after it.
            ASSERT_EQ (testutil::findAlertWindow(), nullptr);
            EXPECT_EQ (sheet, nullptr) << (sheet != nullptr ? sheet->getMessageText().getText() : juce::String());
            const auto file = PresetGUIManager::getPresetFileForName (f.folder, c.name, "orvlpreset");
            ASSERT_NE (file, juce::File());
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_EQ ((int) file.getFileName().getNumBytesAsUTF8(), c.fileNameBytes);
            EXPECT_EQ (f.progname(), c.saved);
            EXPECT_EQ (PresetGUIManager::getNameRefusal (f.folder, c.name), juce::String());
            // No file with "_writing" in its name is left beside the preset, even where the
            // preset's own name already takes all 255 bytes.
            EXPECT_FALSE (testutil::filesBelow (f.folder).joinIntoString ("|").contains ("_writing"));
            continue;
        }

        // Refused as a whole before anything changes: the bar keeps the old name.
        ASSERT_NE (sheet, nullptr);
        EXPECT_EQ (sheet->getTitleLabel().getText(), "Preset not saved.");
        const auto message = sheet->getMessageText().getText();
        // "path" is a mark for this branch, not an expected text. The number of bytes depends on
        // where the test's home lies, so only the words before and after it are compared.
        if (c.refusal == "path")
            EXPECT_TRUE (message.startsWith ("The preset name is too long to be saved: the preset file's full path "
                                             "would take ")
                         && message.endsWith (" bytes, and the system takes at most 4095.")) << message;
        else
            EXPECT_EQ (message, c.refusal);
        EXPECT_EQ (PresetGUIManager::getNameRefusal (f.folder, c.name), message);
        // Compared as text, so that a failure prints the path that was returned. An empty path
        // means the name was refused here as well.
        EXPECT_EQ (PresetGUIManager::getPresetFileForName (f.folder, c.name, "orvlpreset").getFullPathName(), juce::String());
        EXPECT_EQ (f.progname(), before);
        EXPECT_TRUE (f.events.posted.empty());
        sheet->dismiss();
        pumpMessages (20);
    }
}

TEST (PresetGUIManager, ManageOpensThePresetFolderWithoutAShell)
{
    PresetManagerFixture f;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto bin = home.getChildFile ("bin");
    const auto opened = home.getChildFile ("opened.txt");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    // A script under the name of the desktop's opener, put first in PATH, stands in for it. It
    // writes the number of its arguments and the first one to a file, from which the test can tell
    // how the folder was handed over.
    const auto opener = bin.getChildFile ("xdg-open");
    // The line ending is given because JUCE writes "\r\n" by default, and the carriage return
    // would become part of the interpreter's name in the first line. The two false values keep the
    // text in UTF-8 without header bytes in front of "#!".
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$ORVELLE_OPENED\"\n",
                                     false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    // Characters a shell would act on, inside double quotes too.
    const auto folder = home.getChildFile ("Pre\"sets $(touch pwned) `touch pwned2`");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    f.manager().presetFolder = folder;

    // The value is copied into a string of its own, since setenv() may change or release the
    // memory that getenv() points to.
    const std::string oldPath = std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "";
    setenv ("PATH", (bin.getFullPathName().toStdString() + ":" + oldPath).c_str(), 1);
    // The child process inherits this variable, which tells the script where to write without
    // passing it a further argument that would upset the count.
    setenv ("ORVELLE_OPENED", opened.getFullPathName().toRawUTF8(), 1);
    f.manager().presetMenuAction (PresetGUIManager::manageId);
    setenv ("PATH", oldPath.c_str(), 1);

    // The opener runs as a process of its own, so the test waits for its file, 200 times 10 ms or
    // about two seconds at most. If the file never comes, the comparison below fails instead of
    // the test hanging.
    for (int i = 0; i < 200 && ! opened.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    // The shell creates the file before printf writes to it, so the file can exist while it is
    // still empty. The short pause lets the text arrive.
    juce::Thread::sleep (20);

    // "1|" says that the whole path arrived as one argument, spaces and quotes included. A command
    // line put together as text would have been split or changed on the way.
    EXPECT_EQ (opened.loadFileAsString(), "1|" + folder.getFullPathName());
    // Had a shell read the folder name, its touch commands would have run in the working
    // directory, which a child process takes over from the test.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned2").exists());
    EXPECT_FALSE (PresetGUIManager::openFolderInFileManager (home.getChildFile ("missing")));
}
