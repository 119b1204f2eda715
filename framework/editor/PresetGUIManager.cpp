/*
 * Offers the presets of a folder tree as a popup menu and carries out what is picked there:
 * loading, saving, importing, exporting or opening the folder. Showing the menu records the
 * program name and the editor, and fills the table from menu id to file path that the later answer
 * is looked up in. Loads and writes go through two replaceable handlers; the default ones append
 * an event to the state tree and read the outcome from marks left on it. Menus, sheets and
 * choosers answer after the call that opened them has returned, so their completions first check
 * that the manager still exists. Names typed by the user are turned into files, or refused with a
 * reason, by the functions at the end.
 */
#include "framework/editor/PresetGUIManager.h"
#include "framework/editor/DesktopOpen.h"
#include "framework/editor/InputBoxSheet.h"
#include "framework/editor/MessageSheet.h"
#include "framework/editor/PluginEditor.h"
#include "framework/editor/PresetFolderWalk.h"
#include "framework/editor/PresetSection.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"
#include "framework/processor/Presets.h"
#include "framework/processor/ProductInfo.h"

#include <algorithm>
#include <string>

namespace tesk
{
namespace
{
const char* const saveSheetTitle = "Add preset to menu.";
const char* const saveSheetPrompt =
    "Edit the preset name here. Create preset subfolders by adding path separators (\"Category/Presetname\").";

// Tells whether a menu offers anything to pick. The iterator stays on the menu's own level, so a
// nested sub-menu counts as one item without being looked into.
bool hasItemsOtherThanSeparators (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;

    return false;
}
} // namespace

//==============================================================================
PresetGUIManager::PresetGUIManager (const juce::ValueTree& stateToUse, const juce::String& menuTitle,
                                    const juce::String& extension, juce::File folder,
                                    juce::Identifier loadEventId, juce::Identifier exportEventId)
    : title (menuTitle),
      presetFolder (std::move (folder)),
      state (stateToUse),
      loadEventType (std::move (loadEventId)),
      exportEventType (std::move (exportEventId))
{
    // The first extension is the main one: the menu lists it, and saves and exports write it. The
    // whole list counts only for the import patterns and for deciding whether a file name already
    // carries a preset extension.
    extensions.push_back (extension);

    // The rest of the class loads and writes through these two handlers, so assigning another one
    // reroutes menu picks and imports, or saves and exports, together.
    onLoadPreset = [this] (const juce::String& path) { loadPresetFile (path); };
    onExportPreset = [this] (const juce::String& path) { return postExportEvent (state, exportEventType, path); };
}

PresetGUIManager::~PresetGUIManager()
{
    // An open question or chooser goes with the manager; their completions then find
    // the manager gone and do nothing.
    delete question.getComponent();
    fileChooser.reset();
}

//==============================================================================
juce::PopupMenu PresetGUIManager::buildPresetMenu()
{
    juce::PopupMenu menu;

    if (title.isNotEmpty())
        menu.addSectionHeader (title);

    // Just the first extension is listed: "orvlpreset" gives "*.orvlpreset". Depth 0 in the call
    // below makes the id table start afresh for this menu.
    const auto wildcard = extensions.empty() ? juce::String ("*.*") : "*." + extensions.front();
    addPresetFolderToMenu (menu, presetFolder, wildcard, 0);

    menu.addSeparator();
    // The command ids must lie below firstPresetId, because presetMenuAction takes anything from
    // there upwards for a preset, and must not be 0, the answer of a menu closed without a choice.
    menu.addItem (saveId, "save current preset..");
    menu.addItem (importId, "import preset..");
    menu.addItem (exportId, "export current preset..");
    menu.addItem (manageId, "manage presets in file manager..");
    return menu;
}

// Opens the menu and returns at once; the choice arrives later in the callback. The program name
// and the editor are stored first, as the save command needs both by then.
void PresetGUIManager::showPresetMenu (juce::Component* target, const juce::String& programName)
{
    currentProgramName = programName;
    editor = target != nullptr ? target->findParentComponentOfClass<PluginEditor>() : nullptr;

    auto menu = buildPresetMenu();

    // Without a target there is nothing to attach the menu to, though building it has already
    // renewed the id table.
    if (target == nullptr)
        return;

    // The menu is at least as wide as the preset bar, at any editor scale.
    auto* section = target->findParentComponentOfClass<PresetSection>();
    const auto area = section != nullptr ? section->getScreenBounds() : target->getScreenBounds();
    // Converts the bar's screen area into the target's own units: 600 screen pixels at an editor
    // scale of 2 become a minimum width of 300.
    const int minimumWidth = target->getLocalArea (nullptr, area).getWidth();

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (target)
                            .withTargetScreenArea (area)
                            .withMinimumWidth (minimumWidth)
                            .withMaximumNumColumns (1),
                        [safeThis = juce::Component::SafePointer<PresetGUIManager> (this)] (int result)
                        {
                            if (auto* manager = safeThis.getComponent())
                            {
                                // The focus goes back before the action runs, since the action may
                                // open a sheet or chooser of its own. In the other order the
                                // editor would ask for the focus with that window already up.
                                manager->returnFocusToEditor();
                                manager->presetMenuAction (result);
                            }
                        });
}

// Entry point for listing a folder tree. Depth 0 drops the ids of the previous menu; a call with a
// greater depth keeps them and numbers on from there.
void PresetGUIManager::addPresetFolderToMenu (juce::PopupMenu& menu, const juce::File& folder,
                                              const juce::String& wildcard, int depth)
{
    if (depth == 0)
        menuIdToPath.clear();

    // One walk serves the whole recursion, so its limits on folders and entries, and its record of
    // folders already listed, hold for the tree and not for each folder separately.
    PresetFolderWalk walk (wildcard);
    addFolderToMenu (walk, menu, folder, depth);
}

// Adds one folder's content to the menu, depth first, calling itself for each sub-folder.
void PresetGUIManager::addFolderToMenu (PresetFolderWalk& walk, juce::PopupMenu& menu, const juce::File& folder,
                                        int depth)
{
    // Depth 0 is the start folder, so with maxDepth at 6 the folders at depths 0 to 6 are listed
    // and a call with 7 returns at once. This check comes before the listing, so a folder too deep
    // uses up none of the walk's limits.
    if (depth > PresetFolderWalk::maxDepth || (int) menuIdToPath.size() >= PresetFolderWalk::maxFiles)
        return;

    juce::Array<juce::File> subFolders, files;
    // A folder that is missing, was listed before in this walk or comes after the limits are spent
    // adds nothing; it is not reported as an error.
    if (! walk.listFolder (folder, subFolders, files))
        return;

    // Sub-folders come before files, both on screen and in numbering: presets inside a sub-folder
    // get lower ids than the files lying beside that folder.
    for (const auto& subFolder : subFolders)
    {
        // The sub-menu is filled before it is attached, because addSubMenu takes the menu as it is
        // at that moment and because only then is it known whether it holds anything.
        juce::PopupMenu subMenu;
        addFolderToMenu (walk, subMenu, subFolder, depth + 1);

        // A folder without presets is left out. This works upwards too: a folder whose sub-folders
        // were all left out and which has no files of its own is empty as well.
        if (hasItemsOtherThanSeparators (subMenu))
            menu.addSubMenu (subFolder.getFileName(), subMenu);
    }

    for (const auto& file : files)
    {
        if ((int) menuIdToPath.size() >= PresetFolderWalk::maxFiles)
            break;

        // The table's size serves as the counter, so ids run without gaps: the first preset gets
        // firstPresetId, the third firstPresetId + 2. Removing single entries from the table would
        // hand out an id twice.
        const int id = firstPresetId + (int) menuIdToPath.size();
        menu.addItem (id, file.getFileNameWithoutExtension());
        menuIdToPath[id] = file.getFullPathName();
    }
}

// Joins all registered extensions into one chooser filter: "a" and "b" give "*.a;*.b".
juce::String PresetGUIManager::getFilePatterns() const
{
    if (extensions.empty())
        return "*.*";

    juce::StringArray patterns;
    for (const auto& extension : extensions)
        patterns.add ("*." + extension);

    return patterns.joinIntoString (";");
}

// Picks the folder an export starts in: the remembered one, else the documents folder, else the
// home folder, which is returned without a check as the last resort.
juce::File PresetGUIManager::getExportFolder() const
{
    // A chooser opened in a missing folder would resolve a typed name against it, and
    // nothing could be written there.
    const auto lastFolder = state.getChildWithName (id::globalparams).getProperty (id::lastexportfolder).toString();
    // The text is tested before a juce::File is made from it, since that class expects an absolute
    // path.
    if (lastFolder.isNotEmpty() && juce::File::isAbsolutePath (lastFolder) && juce::File (lastFolder).isDirectory())
        return juce::File (lastFolder);

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (documents.isDirectory())
        return documents;

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File PresetGUIManager::getExportProposal() const
{
    auto name = state.getChildWithName (id::params).getProperty (id::progname).toString();
    // Keeps what follows the last separator of either kind: in "Category/Warm" the slash is at 8,
    // so the name starts at 9 and is "Warm". Without a separator both searches give -1, and -1 + 1
    // keeps the whole name.
    name = name.substring (juce::jmax (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\')) + 1);
    return getExportFolder().getChildFile (name);
}

void PresetGUIManager::returnFocusToEditor()
{
    if (auto* e = editor.getComponent())
        e->returnFocusAfterOwnWindow();
}

juce::String PresetGUIManager::firstExtension() const
{
    return extensions.empty() ? juce::String ("*") : extensions.front();
}

//==============================================================================
void PresetGUIManager::presetMenuAction (const int& result)
{
    // Preset ids have no fixed upper end, so they are handled before the switch over the fixed
    // commands. An id missing from the table is ignored.
    if (result >= firstPresetId)
    {
        if (const auto found = menuIdToPath.find (result); found != menuIdToPath.end())
            onLoadPreset (found->second);
        return;
    }

    const juce::Component::SafePointer<PresetGUIManager> safeThis (this);

    switch (result)
    {
        case saveId:
        {
            // The undo manager is fetched now and handed through the whole save, down to
            // savePreset. It may be null, in which case the name is set without an undo step.
            auto* undoManager = editor != nullptr ? editor->getUndoManager() : nullptr;
            saveCurrentProgramFlow (undoManager, currentProgramName);
            break;
        }

        case importId:
        {
            const auto patterns = getFilePatterns();
            // The chooser is kept in a member because it has to outlive launchAsync until the user
            // answers. Assigning a new one destroys the chooser before it.
            fileChooser = std::make_unique<juce::FileChooser> ("Import a preset file (" + patterns + ")",
                                                               juce::File(), patterns, true, false, nullptr);
            fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                      [safeThis] (const juce::FileChooser& chooser)
                                      {
                                          if (auto* manager = safeThis.getComponent())
                                          {
                                              manager->returnFocusToEditor();
                                              // A cancelled chooser arrives here as well, with an
                                              // empty result list, which importFileChosen turns
                                              // away.
                                              manager->importFileChosen (chooser.getResults());
                                          }
                                      });
            break;
        }

        case exportId:
        {
            fileChooser = std::make_unique<juce::FileChooser> ("Export current preset to disk.", getExportProposal(),
                                                               extensions.empty() ? juce::String ("*.*")
                                                                                  : "*." + extensions.front(),
                                                               true, false, nullptr);
            fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                          | juce::FileBrowserComponent::warnAboutOverwriting,
                                      [safeThis] (const juce::FileChooser& chooser)
                                      {
                                          if (auto* manager = safeThis.getComponent())
                                          {
                                              manager->returnFocusToEditor();
                                              manager->exportFileChosen (chooser.getResults());
                                          }
                                      });
            break;
        }

        case manageId:
            openFolderInFileManager (presetFolder);
            break;

        // A menu closed without a choice answers 0 and ends here.
        default:
            break;
    }
}

//==============================================================================
void PresetGUIManager::saveCurrentProgramFlow (juce::UndoManager* undoManager, const juce::String& currentName)
{
    // The name sheet is shown inside the editor, so without one there is no way to ask and nothing
    // is saved.
    if (editor == nullptr)
        return;

    // A name that ends in the extension itself gets it again, so that OK on the default
    // saves into the file of the preset shown, not into the preset without it.
    const auto defaultText = getTypedNameForItem (currentName, firstExtension());
    showInputBoxSheet (saveSheetTitle, saveSheetPrompt, defaultText.toStdString(), editor.getComponent(),
                       [safeThis = juce::Component::SafePointer<PresetGUIManager> (this), undoManager] (int result,
                                                                                                        std::string text)
                       {
                           // The sheet hands over UTF-8, and the length passed on is in bytes, not
                           // letters: "é" counts as 2.
                           if (auto* manager = safeThis.getComponent())
                               manager->presetNameEntered (undoManager, result, juce::String::fromUTF8 (text.data(), (int) text.size()));
                       });
}

// Takes the answer of the name sheet. A usable name whose file does not exist is saved at once, an
// existing file is asked about first, and a refused name ends in a message without anything being
// written.
void PresetGUIManager::presetNameEntered (juce::UndoManager* undoManager, int result, const juce::String& name)
{
    if (result != InputBoxSheet::okResult)
        return;

    // A blank name, or one that leads out of the preset folder, is refused as a whole,
    // and the user is told why.
    const auto file = getPresetFileForName (presetFolder, name, firstExtension());
    if (file == juce::File())
    {
        // The reason is worked out from the same folder, name and extension that were just
        // refused, so the message fits the decision. These arguments have to stay the same in both
        // calls.
        if (editor != nullptr)
            showMessageSheet ("Preset not saved.", getNameRefusal (presetFolder, name, firstExtension()),
                              editor.getComponent());
        return;
    }

    if (! file.exists())
    {
        savePreset (undoManager, file);
        return;
    }

    const bool isInit = file.getFileNameWithoutExtension().equalsIgnoreCase (presets::initName);
    const auto questionTitle = isInit ? juce::String ("Replace Init preset?") : juce::String ("Replace existing preset?");
    const auto message = isInit
                             ? juce::String ("The Init preset gets automatically loaded when new instances of Orvelle are "
                                             "created. Do you want to overwrite the initial settings?")
                             : "\"" + name + "\" already exists in the presets folder. Do you want to overwrite the file?";

    // Nothing changes before the answer: a cancelled save leaves the name, the undo
    // history and the file as they were.
    askBeforeReplacing (questionTitle, message, " OK ", [this, undoManager, file] { savePreset (undoManager, file); });
}

// Writes the sound to the file and, if that worked, makes its name the current one. The caller has
// settled by now that an existing file may be replaced.
void PresetGUIManager::savePreset (juce::UndoManager* undoManager, const juce::File& file)
{
    // The preset takes the name its file loads as ("Warm.ORVLPRESET" typed over
    // Warm.orvlpreset is Warm), so the bar, the menu and the next save mean one file.
    // The file holds that name; the bar shows it only once the file is written, as one
    // undo step of its own. A failed write leaves the name and the undo history as they
    // were: the bar never names a preset that does not hold the sound.
    auto params = state.getChildWithName (id::params);
    const auto previousName = params.getProperty (id::progname);
    const auto presetName = getItemNameOfFile (presetFolder, file);

    // No undo manager here or in the reset after the write: the two changes cancel each other out
    // and must not appear in the history.
    params.setProperty (id::progname, presetName, nullptr);
    const auto result = writePreset (file);
    // The old name is put back after a success too. The undoable change further down needs a real
    // difference to record; if the new name were still in place, setting it again would create no
    // undo step.
    params.setProperty (id::progname, previousName, nullptr);

    if (result.failed())
    {
        if (editor != nullptr)
            showMessageSheet ("Preset not saved.", describeWriteFailure (file, result), editor.getComponent());
        return;
    }

    // Closes whatever edits came before, so that undoing the save does not take them back along
    // with the name.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    params.setProperty (id::progname, presetName, undoManager);
    // Set in the same transaction as the name, so one undo reverts both. The name comes first
    // because the time asked for is that of the transaction undo would take back next, which is
    // this one once the name has changed. Without an undo manager the value is 0.
    params.setProperty (id::presetundotimestamp,
                        undoManager != nullptr ? undoManager->getTimeOfUndoTransaction().toMilliseconds() : (juce::int64) 0,
                        undoManager);
    // Ends the step, so that the next edit is not merged into the save.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

// Creates the folders a name such as "Category/Warm" calls for, then writes the file.
// createDirectory also succeeds when the folder is already there, so saving directly into the
// preset folder takes the same path.
juce::Result PresetGUIManager::writePreset (const juce::File& file)
{
    auto result = file.getParentDirectory().createDirectory();
    if (result.failed())
        return juce::Result::fail ("The folder \"" + file.getParentDirectory().getFullPathName()
                                   + "\" could not be created: " + result.getErrorMessage() + ".");

    return onExportPreset (file.getFullPathName());
}

void PresetGUIManager::askBeforeReplacing (const juce::String& questionTitle, const juce::String& message,
                                           const juce::String& okText, std::function<void()> onOk)
{
    // One question at a time; a replaced one ends as a Cancel.
    delete question.getComponent();

    // The box takes its look from the editor if there is one, otherwise from the default look and
    // feel.
    auto* centreOn = editor.getComponent();
    auto& lf = centreOn != nullptr ? centreOn->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();
    auto* box = lf.createAlertWindow (questionTitle, message, okText, "Cancel", {},
                                               juce::MessageBoxIconType::QuestionIcon, 2, centreOn);
    // Without a box nobody can agree, so the file stays as it is.
    if (box == nullptr)
        return;

    question = box;

    // The first button answers 1, Cancel and closing answer 0. The box deletes itself
    // when answered; the completion acts only while the manager exists.
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create (
                              [safeThis = juce::Component::SafePointer<PresetGUIManager> (this),
                               onOk = std::move (onOk)] (int answer)
                              {
                                  // The manager is checked again before onOk, since returning the
                                  // focus runs other code in between and onOk works on the
                                  // manager. The focus goes back on a Cancel as well.
                                  if (safeThis != nullptr)
                                      safeThis->returnFocusToEditor();
                                  if (safeThis != nullptr && answer == 1)
                                      onOk();
                              }),
                          true);
}

//==============================================================================
void PresetGUIManager::importFileChosen (const juce::Array<juce::File>& results)
{
    // A cancelled chooser gives no result.
    if (results.size() != 1)
        return;

    const auto& file = results.getReference (0);
    // The chooser's filter is not relied on: a name that is no existing file or lacks a registered
    // extension is dropped without a message. Everything else loads the way a menu pick does.
    if (file.existsAsFile() && hasPresetExtension (file))
        onLoadPreset (file.getFullPathName());
}

// Exports to the chosen file, adding the extension if the name lacks a registered one. It is
// appended to the whole name, not put in place of what follows the last dot: "Warm.v2" becomes
// "Warm.v2.orvlpreset".
void PresetGUIManager::exportFileChosen (const juce::Array<juce::File>& results)
{
    if (results.size() != 1 || results.getReference (0) == juce::File())
        return;

    const auto& chosen = results.getReference (0);
    // With no extension registered there is none to add, so the name is taken as typed.
    if (extensions.empty() || hasPresetExtension (chosen))
    {
        exportTo (chosen);
        return;
    }

    // The chooser does not add the extension, and a file without it could not be
    // imported again. The chooser's overwrite warning was about the name as typed, so
    // a file that only the full name hits is asked about here.
    const auto file = chosen.getSiblingFile (chosen.getFileName() + "." + extensions.front());
    if (! file.exists())
    {
        exportTo (file);
        return;
    }

    askBeforeReplacing ("File already exists",
                        "There's already a file called: " + file.getFullPathName() + "\n\n"
                            + "Are you sure you want to overwrite it?",
                        "Overwrite", [this, file] { exportTo (file); });
}

// Unlike savePreset, an export leaves the current program name and the undo history alone; what it
// records is the folder, and that without an undo step.
void PresetGUIManager::exportTo (const juce::File& file)
{
    // The folder is remembered only once the file is in it, so it names a folder that exists.
    const auto result = onExportPreset (file.getFullPathName());
    if (result.wasOk())
        state.getChildWithName (id::globalparams)
            .setProperty (id::lastexportfolder, file.getParentDirectory().getFullPathName(), nullptr);
    else if (editor != nullptr)
        showMessageSheet ("Preset not exported.", describeWriteFailure (file, result), editor.getComponent());
}

juce::String PresetGUIManager::describeWriteFailure (const juce::File& file, const juce::Result& result)
{
    return "The preset could not be written to \"" + file.getFullPathName() + "\". " + result.getErrorMessage();
}

//==============================================================================
juce::ValueTree PresetGUIManager::postGuiEvent (const juce::ValueTree& stateRoot, const juce::Identifier& type,
                                                const juce::String& path)
{
    auto events = stateRoot.getChildWithName (id::guievents);
    // The invalid tree returned here is how both callers learn that there was no list to post to.
    if (! events.isValid())
        return {};

    juce::ValueTree event (type);
    event.setProperty (id::filepath, path, nullptr);
    // The path has to be set before this line: listeners run inside appendChild, so they must find
    // the event complete. A ValueTree is a handle to shared data, so marks they put on the event
    // are visible in the one returned.
    events.appendChild (event, nullptr);
    return event;
}

PresetGUIManager::LoadResult PresetGUIManager::postLoadEvent (const juce::ValueTree& stateRoot,
                                                              const juce::Identifier& type, const juce::String& path)
{
    // The processor handles the event while it is appended and marks how it went.
    const auto event = postGuiEvent (stateRoot, type, path);
    if (! event.isValid())
        return LoadResult::notPosted;
    // No mark means that nobody reported an outcome, which is kept apart from a failure so that
    // loadPresetFile shows no message for it.
    if (! event.hasProperty (id::loaded))
        return LoadResult::unknown;
    return (bool) event.getProperty (id::loaded) ? LoadResult::loaded : LoadResult::failed;
}

juce::Result PresetGUIManager::postExportEvent (const juce::ValueTree& stateRoot, const juce::Identifier& type,
                                                const juce::String& path)
{
    // The processor handles the event while it is appended and marks how it went; an
    // event nobody marked wrote nothing.
    const auto event = postGuiEvent (stateRoot, type, path);
    if (! event.isValid() || ! event.hasProperty (id::written))
        return juce::Result::fail ("The request to write the file was not taken.");
    if ((bool) event.getProperty (id::written))
        return juce::Result::ok();

    // An empty reason is replaced here, as juce::Result would otherwise fill in a generic text of
    // its own.
    const auto reason = event.getProperty (id::writeerror).toString();
    return juce::Result::fail (reason.isNotEmpty() ? reason : juce::String ("The file could not be written."));
}

void PresetGUIManager::loadPresetFile (const juce::String& path)
{
    if (postLoadEvent (state, loadEventType, path) == LoadResult::failed && editor != nullptr)
        showLoadFailure (editor.getComponent(), { juce::File (path) }, presetFolder, false);
}

// Applies the same name rule as the folder listing, so "Warm.ORVLPRESET" counts too. With no
// extension registered the answer is false for any file, which is why exportFileChosen tests for
// that case itself.
bool PresetGUIManager::hasPresetExtension (const juce::File& file) const
{
    for (const auto& registered : extensions)
        if (PresetFolderWalk::isPresetFileName (file.getFileName(), "*." + registered))
            return true;

    return false;
}

//==============================================================================
juce::String PresetGUIManager::describePresetFile (const juce::File& file, const juce::File& folder)
{
    // Inside the folder the relative path is enough and keeps the category visible, as in
    // "Category/Warm.orvlpreset"; any other file needs its full path to be found.
    if (folder != juce::File() && file.isAChildOf (folder))
        return file.getRelativePathFrom (folder);
    return file.getFullPathName();
}

// Builds one message for one or several files that failed to load. passedOver only changes the
// wording, to say that the files were skipped.
void PresetGUIManager::showLoadFailure (juce::Component* editorToShowIn, const juce::Array<juce::File>& files,
                                        const juce::File& folder, bool passedOver)
{
    if (editorToShowIn == nullptr || files.isEmpty())
        return;

    // The first few files by name; a long run of them is counted.
    constexpr int maxNamed = 4;
    juce::StringArray names;
    for (int i = 0; i < juce::jmin (files.size(), maxNamed); ++i)
        names.add ("\"" + describePresetFile (files.getReference (i), folder) + "\"");

    const bool several = files.size() > 1;
    auto message = names.joinIntoString (", ");
    // Five files give four names "and 1 more file", six give "and 2 more files"; up to four,
    // nothing is added.
    if (const int more = files.size() - maxNamed; more > 0)
        message << " and " << more << (more == 1 ? " more file" : " more files");

    message << " could not be loaded"
            << (passedOver ? (several ? " and were skipped." : " and was skipped.") : ".");
    message << (several ? " The files cannot be read or are not presets" : " The file cannot be read or is not a preset")
            << " this version of " << product::name << " can load.";

    showMessageSheet (several ? "Presets not loaded." : "Preset not loaded.", message, editorToShowIn);
}

// Explains why a typed name cannot be used. If the name does resolve to a file, length is the one
// reason left, and an empty text then means that nothing is wrong with it. The tests below go from
// the most basic cause to a general sentence for whatever is left.
juce::String PresetGUIManager::getNameRefusal (const juce::File& folder, const juce::String& name,
                                               const juce::String& extension)
{
    const auto file = getFileNamedInFolder (folder, name, extension, ItemName::typed);
    if (file != juce::File())
        return getLengthRefusal (folder, file);

    // Tested before the name itself, because without a presets folder no other name would help.
    if (folder == juce::File())
        return "The presets folder could not be created, so no preset can be saved.";

    if (name.trim().isEmpty())
        return "The preset name is empty. Please enter a name for the preset.";

    if (name.startsWithChar ('/') || name.startsWithChar ('~'))
        return "Preset names cannot start with \"/\" or \"~\": the preset would be saved outside the presets "
               "folder. Use path separators only between subfolders and the preset name (\"Category/Presetname\").";

    juce::StringArray parts;
    // Splits at both kinds of separator and compares whole parts: "A/../B" holds the part "..",
    // while "Mix..2" is an ordinary name.
    parts.addTokens (name, "/\\", {});
    if (parts.contains (".."))
        return "Preset names cannot contain \"..\" as a folder name: the preset would be saved outside the presets "
               "folder.";

    return "\"" + name + "\" does not name a file inside the presets folder. Please choose another name.";
}

// Returns an empty text when every length fits. The functions that turn names into files use that
// as their test, so a new limit added here also makes them refuse the name.
juce::String PresetGUIManager::getLengthRefusal (const juce::File& folder, const juce::File& file)
{
    // The file system refuses a name (of the file or of any folder on the way) longer
    // than its limit in bytes, and the system a longer full path.
    const int maxNameBytes = getMaxFileNameBytes (folder);
    const juce::String bytesNote = " Letters with accents and other characters outside ASCII take two to four bytes each.";

    // The extension counts as well: with a limit of 255 bytes, ".orvlpreset" takes 11 and leaves
    // 244 for the name, enough for 122 letters "é" of two bytes each.
    if (const auto bytes = (int) file.getFileName().getNumBytesAsUTF8(); bytes > maxNameBytes)
        return "The preset name is too long to be saved: its file name (ending in \"" + file.getFileExtension()
               + "\") would take " + juce::String (bytes) + " bytes, and the file system takes at most "
               + juce::String (maxNameBytes) + "." + bytesNote;

    // Climbs from the file's folder up to the preset folder, which is left out as it is not part
    // of the typed name. The isAChildOf test ends the climb even if the path never meets that
    // folder.
    for (auto f = file.getParentDirectory(); f != folder && f.isAChildOf (folder); f = f.getParentDirectory())
        if (const auto bytes = (int) f.getFileName().getNumBytesAsUTF8(); bytes > maxNameBytes)
            return "A subfolder name in the preset name is too long to be saved: it would take " + juce::String (bytes)
                   + " bytes, and the file system takes at most " + juce::String (maxNameBytes) + "." + bytesNote;

    // Tested separately because the path includes the preset folder's own location: each part can
    // fit while the whole is too long.
    if (const auto bytes = (int) file.getFullPathName().getNumBytesAsUTF8(); bytes > maxPathBytes)
        return "The preset name is too long to be saved: the preset file's full path would take "
               + juce::String (bytes) + " bytes, and the system takes at most " + juce::String (maxPathBytes) + ".";

    return {};
}

juce::File PresetGUIManager::getPresetFileForName (const juce::File& folder, const juce::String& name,
                                                   const juce::String& extension)
{
    auto file = getFileNamedInFolder (folder, name, extension, ItemName::typed);

    // Every new instance starts with the Init preset, and to the user "init" is its
    // name too: typed in any letter case it is that preset, never a second file beside it.
    if (file != juce::File() && file.getParentDirectory() == folder
        && getItemNameOfFile (folder, file).equalsIgnoreCase (presets::initName))
        file = getFileNamedInFolder (folder, presets::initName, extension, ItemName::shown);

    // An unusable name and one that is too long both come back as an empty File; getNameRefusal
    // tells them apart for the user.
    return file != juce::File() && getLengthRefusal (folder, file).isEmpty() ? file : juce::File();
}

// The counterpart for names as the program shows them, not as typed. It has the same length limits
// but does no matching of "init" in other letter cases.
juce::File PresetGUIManager::getPresetFile (const juce::File& folder, const juce::String& presetName,
                                            const juce::String& extension)
{
    const auto file = getFileNamedInFolder (folder, presetName, extension, ItemName::shown);
    return file != juce::File() && getLengthRefusal (folder, file).isEmpty() ? file : juce::File();
}

bool PresetGUIManager::openFolderInFileManager (const juce::File& folder)
{
    // Only an existing folder is passed to the desktop; false tells the caller that nothing was
    // opened.
    if (folder == juce::File() || ! folder.isDirectory())
        return false;

    return openWithDesktop (folder.getFullPathName());
}
} // namespace tesk
