#pragma once

#include "framework/processor/Presets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tesk
{
class PluginEditor;
class PresetFolderWalk;

/** The editor's preset menu and the actions behind it: load a preset from the preset
    folder tree, save the current state as a named preset, import a preset file from
    anywhere, export the current state to a chosen file, and open the preset folder in
    the desktop's file manager.

    It reads and writes no preset file itself (it only creates folders): loads and
    writes are GUI events ("loadprogram" / "exportprogram" with "filepath") appended to
    the state tree's "guievents" node, which the processor handles while they are
    appended. A load or a write the processor reports as failed, and a preset name it
    refuses, are told to the user in a message sheet in the editor
    (tesk::showMessageSheet).

    The editor base owns it (tesk::PluginEditor::presetManager) and keeps
    currentProgramName in step with "params" "progname". It is a component that is
    never shown. The menu, the name sheet, the replace question and the file choosers
    are asynchronous; each completion holds a weak pointer to the manager and does
    nothing once the manager is gone. Destroying the manager closes its open question
    and file chooser.

    Message thread only. */
class PresetGUIManager : public juce::Component
{
public:
    /** Menu result ids of the fixed items; listed presets start at firstPresetId. */
    enum MenuIds
    {
        saveId = 1,
        importId = 2,
        exportId = 3,
        manageId = 9,
        firstPresetId = 1024
    };

    /** state: the root of the state tree ("plugindata"). title: a header at the top of
        the menu when not empty. extension: the preset file extension without the dot.
        presetFolder: the root of the preset tree. loadEventId and exportEventId: the
        types of the GUI events that load a file and write the current state to one. */
    PresetGUIManager (const juce::ValueTree& state, const juce::String& title, const juce::String& extension,
                      juce::File presetFolder, juce::Identifier loadEventId, juce::Identifier exportEventId);
    ~PresetGUIManager() override;

    //==============================================================================
    /** Builds the menu and shows it asynchronously at target, at least as wide as the
        preset section that holds target; the chosen item runs presetMenuAction.
        editor becomes the first tesk::PluginEditor among target's parents. */
    void showPresetMenu (juce::Component* target, const juce::String& currentProgramName);

    /** The menu as showPresetMenu shows it: the title, the preset tree, a separator and
        the items "save current preset..", "import preset..", "export current preset.."
        and "manage presets in file manager..". Rebuilds menuIdToPath. */
    juce::PopupMenu buildPresetMenu();

    /** Acts on a menu result: 1 save, 2 import, 3 export, 9 open the preset folder,
        1024 and up load the listed file (onLoadPreset); anything else (0 for a
        dismissed menu) does nothing. */
    void presetMenuAction (const int& result);

    /** Asks for a name in the name sheet, then saves the current state under it in the
        preset tree (see presetNameEntered). The sheet's default text is currentName, or
        currentName with the extension added when it ends in the extension itself
        (tesk::getTypedNameForItem): OK on it saves into the file of the preset shown. */
    void saveCurrentProgramFlow (juce::UndoManager* undoManager, const juce::String& currentName);

    /** Completion of the name sheet. result 0 (OK): the preset file for name
        (getPresetFileForName) is written, after the replace question when that very
        file exists already; with the write, "params" "progname" := the name the file
        loads as (tesk::getItemNameOfFile: without the extension) and
        "presetundotimestamp" := the time of the undo transaction holding that change,
        one undo step of its own through undoManager. Any other result, and Cancel at
        the question, change nothing. A name that is empty, blank, would leave the
        preset folder or is too long for the file system changes nothing either, and a
        message sheet in the editor says why (getNameRefusal). A folder that cannot be
        created or a file that cannot be written is told in a message sheet
        ("Preset not saved."), and the name and undo history stay as they were. */
    void presetNameEntered (juce::UndoManager* undoManager, int result, const juce::String& name);

    /** Completion of the import chooser: loads the one chosen file when it exists and has
        a registered extension (hasPresetExtension). The file is not copied. */
    void importFileChosen (const juce::Array<juce::File>& results);

    /** Completion of the export chooser: writes the current state to the one chosen
        file, with the preset extension added when the name lacks it (asking before
        replacing a file that only the added extension hits). Once the file is written,
        its folder is remembered in "globalparams" "lastexportfolder"; a failed write
        changes no setting and is told in a message sheet ("Preset not exported."). */
    void exportFileChosen (const juce::Array<juce::File>& results);

    /** Lists folder into menu in one tesk::PresetFolderWalk: sorted sub-folders that
        hold presets (directly or deeper) as sub-menus under their whole names ("Vol.2"),
        then the folder's files matching wildcard (letter case ignored), sorted, each
        under its name without the extension, with ids from 1024 in listing order.
        Depth 0 starts a new id map. Each real folder is listed once, however many links
        lead to it; nothing below depth 6, no more than 65536 files, and no more
        folders and directory entries read than PresetFolderWalk allows one walk. */
    void addPresetFolderToMenu (juce::PopupMenu& menu, const juce::File& folder, const juce::String& wildcard,
                                int depth);

    /** The folder the export chooser starts in, one that exists: the folder of the last
        export ("globalparams" "lastexportfolder" when it holds the absolute path of an
        existing folder), else the user's documents folder when it exists, else the
        home folder. */
    juce::File getExportFolder() const;

    /** The file the export chooser proposes: the last part of "params" "progname" (after
        its last slash or backslash) in getExportFolder(). */
    juce::File getExportProposal() const;

    /** File-chooser patterns of the registered extensions: "*.a;*.b"; "*.*" when none. */
    juce::String getFilePatterns() const;

    /** The preset file that name, as typed into the name sheet, stands for in folder
        (tesk::getFileNamedInFolder with tesk::ItemName::typed): the child name of
        folder (each "/" is a sub-folder level) with "." and extension added to its last
        part, whole ("Pad.v2" gives Pad.v2.<extension>, "Lead 1.5" Lead
        1.5.<extension>). A last part that already ends in "." and extension (letter
        case ignored) after at least one more character names the preset without it
        ("Warm.<EXTENSION>" is the preset Warm: Warm.<extension> when that exists, else
        Warm.<EXTENSION>). An existing file of the preset whose extension differs only
        in case is its file. A name for "Init" at the top of folder in any letter case
        ("init", "INIT.<extension>") is the Init preset that every new instance loads:
        the file "Init" stands for, whatever files of that name in another case there
        are ("Bass/init" is a preset of its own). An invalid File when the name is
        empty or blank, starts with "/" or "~", has a ".." part, ends in a "." part,
        does not lead inside folder, or makes a file or folder name longer in UTF-8
        than the file system takes (tesk::getMaxFileNameBytes, 255 bytes on the usual
        file systems, extension included) or a full path longer than
        tesk::maxPathBytes. */
    static juce::File getPresetFileForName (const juce::File& folder, const juce::String& name,
                                            const juce::String& extension);

    /** The file of the preset that the bar shows as presetName ("params" "progname"):
        as getPresetFileForName, but the whole name is the preset's, so a name that ends
        in the extension gets it added again ("Pad.<extension>" is the preset of the file
        Pad.<extension>.<extension>). Stepping through presets finds the current one
        with it. */
    static juce::File getPresetFile (const juce::File& folder, const juce::String& presetName,
                                     const juce::String& extension);

    /** Why name cannot be saved as a preset with extension in folder, as a message for
        the user; empty when it can. */
    static juce::String getNameRefusal (const juce::File& folder, const juce::String& name,
                                        const juce::String& extension = presets::fileExtension);

    /** True when file's name ends in "." and a registered extension, letter case
        ignored: the rule of import, export, the menu and stepping. */
    bool hasPresetExtension (const juce::File& file) const;

    //==============================================================================
    /** What the processor reported for a posted load event. */
    enum class LoadResult
    {
        loaded,    ///< the file's state was applied
        failed,    ///< the file could not be loaded; nothing changed
        unknown,   ///< nothing reported (no processor handled the event)
        notPosted  ///< the state has no "guievents" node
    };

    /** Appends an event of type with "filepath" := path to the "guievents" child of
        stateRoot, without undo, and returns it (invalid when there is no such child). */
    static juce::ValueTree postGuiEvent (const juce::ValueTree& stateRoot, const juce::Identifier& type,
                                         const juce::String& path);

    /** Posts a load event (postGuiEvent) and returns what the processor, which handles it
        while it is appended, reported in its "loaded" property. */
    static LoadResult postLoadEvent (const juce::ValueTree& stateRoot, const juce::Identifier& type,
                                     const juce::String& path);

    /** Posts an export (write) event (postGuiEvent) and returns what the processor, which
        handles it while it is appended, reported: ok when its "written" property is
        true, else a failure with the reason from "writeerror". An event that could not
        be posted, or that nothing marked, is a failure too: nothing was written. */
    static juce::Result postExportEvent (const juce::ValueTree& stateRoot, const juce::Identifier& type,
                                         const juce::String& path);

    /** Tells the user in a message sheet in editor that files could not be loaded (and,
        with passedOver, that stepping went past them): each file named by its path in
        folder, or its full path when it lies elsewhere; the first four named, the rest
        counted. Nothing without an editor or without files. */
    static void showLoadFailure (juce::Component* editor, const juce::Array<juce::File>& files,
                                 const juce::File& folder, bool passedOver);

    /** file's path relative to folder when it lies inside it, else its full path. */
    static juce::String describePresetFile (const juce::File& file, const juce::File& folder);

    /** Opens folder in the desktop's file manager (xdg-open, started without a shell).
        False when no process could be started. */
    static bool openFolderInFileManager (const juce::File& folder);

    //==============================================================================
    /** Header of the menu; none when empty. */
    juce::String title;
    /** "params" "progname" when the menu last opened; the name sheet's default text. */
    juce::String currentProgramName;
    /** Root folder of the preset files. */
    juce::File presetFolder;
    /** Posts a load event for a file path; when the processor reports that the file did
        not load, a message sheet in editor says so. */
    std::function<void (const juce::String&)> onLoadPreset;
    /** Posts an export (write) event for a file path and returns whether the processor
        wrote the file, and why not (postExportEvent). */
    std::function<juce::Result (const juce::String&)> onExportPreset;
    /** The editor whose preset name was clicked last; message boxes are centred on it
        and the name sheet opens in it. */
    juce::Component::SafePointer<PluginEditor> editor;
    /** Root of the state tree. */
    juce::ValueTree state;
    /** The import or export chooser in flight; a new one replaces it. */
    std::unique_ptr<juce::FileChooser> fileChooser;
    /** Menu result id of each listed preset file to its full path. */
    std::map<int, juce::String> menuIdToPath;
    /** Registered preset file extensions, without the dot. */
    std::vector<juce::String> extensions;

private:
    void loadPresetFile (const juce::String& path);
    void addFolderToMenu (PresetFolderWalk& walk, juce::PopupMenu& menu, const juce::File& folder, int depth);
    void askBeforeReplacing (const juce::String& title, const juce::String& message, const juce::String& okText,
                             std::function<void()> onOk);
    /** Names the preset after file and writes it there (see presetNameEntered). */
    void savePreset (juce::UndoManager* undoManager, const juce::File& file);
    juce::Result writePreset (const juce::File& file);
    void exportTo (const juce::File& file);
    static juce::String describeWriteFailure (const juce::File& file, const juce::Result& result);
    static juce::String getLengthRefusal (const juce::File& folder, const juce::File& file);
    juce::String firstExtension() const;
    /** The menu or a dialog it opened has closed: the keys go back to the editor. */
    void returnFocusToEditor();

    juce::Identifier loadEventType, exportEventType;
    /** The replace question while it is open. */
    juce::Component::SafePointer<juce::AlertWindow> question;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetGUIManager)
};
} // namespace tesk
