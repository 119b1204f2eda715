#pragma once

#include "framework/editor/PluginComponent.h"
#include "framework/processor/PluginState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tesk
{
class IconButtonVT;
class LabelLeftEllipses;
class PluginEditor;

/** The preset bar of the editor: a description button ("i") at the left, the current
    preset's name in the middle and buttons for the previous and the next preset at the
    right, on a rounded "presetbackground" field.

    - A click on the name opens the editor's preset menu (tesk::PresetGUIManager) once
      the double-click time has passed without a second click; a double-click edits
      the name in place instead (Return or a click elsewhere keeps the edit, Escape
      drops it), as one undoable change of "params" "progname".
    - The previous and next buttons load the neighbouring preset file: within the
      current preset's folder, or through the whole preset tree while "globalparams"
      "cycleallpresets" is on, wrapping at both ends.
    - The description button opens a call-out in which the user edits "params"
      "presetdesc"; the button's tooltip shows the description.

    It works only through the state tree: loads are "loadprogram" GUI events.
    Default size 280 x 20; the product editor places it. Message thread only. */
class PresetSection : public juce::Component,
                      public PluginComponent
{
public:
    /** editor: the editor this bar belongs to; it outlives the bar. */
    explicit PresetSection (PluginEditor* editor);
    ~PresetSection() override;

    /** A press on the name label: the preset menu opens when no second press follows
        within the double-click time (juce::MouseEvent::getDoubleClickTimeout); a second
        press cancels it, and the label's own double-click editing takes over. Any other
        press in the editor, any key and any modifier key held down meanwhile cancel it
        too, and then act as they would without it: the menu never opens after
        something else has been done, however late the editor's thread reads it. */
    void mouseDown (const juce::MouseEvent&) override;
    /** Fills the bar, corners of 4, in "presetbackground". */
    void paint (juce::Graphics&) override;
    void resized() override;
    /** Keeps the description button's tooltip on "params" "presetdesc". */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Loads the preset file after (next) or before the current one. The current one is
        the file of the preset "params" "progname" names in the preset folder
        (tesk::PresetGUIManager::getPresetFile, so "Pad.v2" is Pad.v2.orvlpreset, not
        Pad.orvlpreset, and a file whose extension differs only in letter case is found
        too); nothing happens when it is not a listed file inside the preset folder, or
        when there is no other file to step to. A file that does not load is
        passed over to the one after it (up to 16 of them in one step), and a message
        sheet in the editor names the files that did not load. */
    void stepPreset (bool next);

    /** Appends the preset files below folder that match wildcard (letter case ignored),
        in one tesk::PresetFolderWalk: each folder's sub-folders first (sorted,
        recursively), then its own files (sorted). Each real folder is listed once,
        however many links lead to it; nothing below depth 6; stops once the list holds
        65536 files or the walk has read as many folders or directory entries as
        PresetFolderWalk allows. */
    void collectPresetFiles (juce::Array<juce::File>& list, const juce::File& folder, const juce::String& wildcard,
                             int depth);

    /** Opens the description call-out beside the description button. */
    void showDescriptionEditor();

    /** The open description call-out, or null. It closes when the user clicks outside
        it, when another one opens and when this bar is destroyed. */
    juce::CallOutBox* getDescriptionCallOut() const noexcept { return descriptionCallOut.getComponent(); }

    //==============================================================================
    /** The "params" child of the editor's state tree; listened to. */
    juce::ValueTree paramsTree;
    std::unique_ptr<IconButtonVT> nextButton;
    std::unique_ptr<juce::TextButton> descriptionButton;
    std::unique_ptr<juce::Label> infoLabel;
    std::unique_ptr<LabelLeftEllipses> nameLabel;
    std::unique_ptr<IconButtonVT> prevButton;

    /** Opens the preset menu at the name label now (what a single click leads to). */
    void showPresetMenu();
    /** True while a press on the name waits to see whether it becomes a double-click. */
    bool isPresetMenuPending() const noexcept { return pendingMenu.isTimerRunning(); }

private:
    /** Waits out the double-click time after a single press on the name. Meanwhile it
        listens to the presses in the editor and to the keys that reach the window's
        focused component or the window; any of them, but a press on the name, cancels
        the wait. When the time is up, the input the window system already holds for the
        editor is handled first (tesk::handleQueuedWindowInput): a busy editor thread
        may not have read a press or key that came in time, and that one cancels the
        wait as well, as does a modifier key pressed since the press on the name. */
    struct PendingMenu : juce::Timer,
                         juce::MouseListener,
                         juce::KeyListener
    {
        ~PendingMenu() override;

        /** Starts the wait of ms milliseconds for the name label in editor; section
            owns this wait. */
        void start (juce::Component& section, juce::Component& name, juce::Component& editor, int ms);
        /** Stops the wait and the listening. */
        void cancel();

        void timerCallback() override;
        void mouseDown (const juce::MouseEvent&) override;
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;

        std::function<void()> onTimeout;

    private:
        juce::Component::SafePointer<juce::Component> section, nameLabel, editor, focused, window;
        /** The modifier keys at the press on the name. */
        juce::ModifierKeys keysAtStart;
        /** Counts starts and cancels: a timeout whose wait was ended or started again
            while the queued input was handled does nothing more. */
        juce::uint32 round = 0;
    };

    juce::Component::SafePointer<juce::CallOutBox> descriptionCallOut;
    PendingMenu pendingMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetSection)
};

/** The description editor inside the preset bar's call-out: a multi-line text field
    whose every change writes "params" "presetdesc" through the undo manager, while the
    preset bar that opened it exists (the call-out can outlive the bar and its editor
    for a moment, and the undo manager belongs to the processor).

    What is typed into it is one undo step, from the first change to the call-out's
    closing (tesk::PluginEditor::beginTypedText and endTypedText of the editor that
    showed it); a typing that ends with the text it began with leaves no undo step. */
class PresetInfoEditor : public juce::Component,
                         public juce::TextEditor::Listener
{
public:
    /** undoManager: the processor's, which outlives the editor. */
    PresetInfoEditor (const juce::ValueTree& paramsTree, juce::UndoManager* undoManager);
    ~PresetInfoEditor() override;

    /** Most characters the field takes (tesk::statelimits::maxDescriptionLength); what
        is typed or pasted beyond is dropped. */
    static constexpr int maxDescriptionLength = statelimits::maxDescriptionLength;

    /** Sets the text field's focused outline to "selectionmain" and fills the
        background in "popupbackground". */
    void paint (juce::Graphics&) override;
    /** The text field fills the component. */
    void resized() override;
    /** "params" "presetdesc" := the whole text, through the undo manager; nothing once
        section has gone. The first change begins the typing's undo step. */
    void textEditorTextChanged (juce::TextEditor&) override;

    juce::ValueTree paramsTree;
    juce::UndoManager* undoManager = nullptr;
    std::unique_ptr<juce::TextEditor> textEditor;
    /** The preset bar that opened the call-out. */
    juce::Component::SafePointer<juce::Component> section;
    /** The editor whose undo grouping holds the typing's step while it is open. */
    juce::Component::SafePointer<PluginEditor> editor;

private:
    /** Ends the typing begun by the first change, if any. */
    void endTyping();

    bool typing = false;
    /** "presetdesc" as it was before the typing began. */
    juce::var textBefore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetInfoEditor)
};
} // namespace tesk
