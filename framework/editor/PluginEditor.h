#pragma once

#include "framework/editor/XErrorGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace tesk
{
class ColourScheme;
class EditorFocusKeeper;
class LookNFeel;
class PluginProcessor;
class PresetGUIManager;

/** The framework's editor base: the product editor derives from it.

    For every editor it
    - keeps the X errors of the plug-in's windows from the host's error handler, from
      before its first window until the plug-in has no window left (tesk::XErrorGuard);
    - shares one tesk::LookNFeel among all editors open in the process (created with
      the first, deleted with the last, installed as the desktop's default);
    - owns the editor's colour scheme, loaded from the scheme file that
      "globalparams" "guicolorscheme" names, copies the popup-menu and tooltip
      colours into the shared look-and-feel and registers with it, so that windows
      outside every editor (JUCE's file chooser and alert windows) draw with the
      scheme of the editor opened last;
    - closes the menus still open when the last editor of the process closes;
    - keeps a press that closes a popup menu or a call-out from doing anything else:
      while a modal component (a menu, a call-out, a message) blocks the editor, a
      press on the editor goes to its DismissClickCatcher, above all its controls;
    - when it closes while a mouse button pressed inside it is still held (a host may
      close the window mid-drag, and the release then goes elsewhere), ends that drag:
      the mouse source and the held-button state are released, so the processor's
      change gestures close and the next press after a reopen is a press, and the
      drag's edits end their undo step;
    - counts the open editors of its processor in "params" "editorsopen";
    - follows "tooltips" (a tooltip window exists while it is on), "guirate" (the
      editor timer's interval) and "params" "progname" (the preset manager's name);
    - runs the editor timer: each tick closes the current undo transaction once 500 ms
      have passed with no mouse button held, no wheel event within 250 ms, no key
      series running, no text being typed (beginTypedText) and isUndoGroupingSuspended()
      false, so that one gesture is one undo step, then calls editorTick(); a series of
      key steps on one control, a key held down included, is one undo step of its own
      (see KeyStepCountdown), and so is a text typed into a field that writes the state
      as it changes;
    - maps a component to the host parameter it stands for (getControlParameterIndex).

    The editor listens to the state tree's root and to its "globalparams" child, so a
    change of a "globalparams" property arrives at valueTreePropertyChanged twice (once
    through each handle, child first). The base's own reactions are idempotent; an
    override that does real work on such a change must tolerate the repetition.

    The host never receives this editor directly: the processor's editor factory wraps
    it in a tesk::ScalablePluginEditor.

    Message thread only.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Timer,
                     public juce::ValueTree::Listener
{
public:
    /** pluginProcessor must not be null; it outlives the editor. */
    explicit PluginEditor (PluginProcessor* pluginProcessor);
    ~PluginEditor() override;

    //==============================================================================
    // Hooks, with the base's behaviour as default.

    /** The base's tree handling: "tooltips" and "guirate" of "globalparams", "progname"
        of "params". An override calls this first. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    /** Closes an overlay the product shows; does nothing here. */
    virtual void closeOverlay();
    /** Runs at the end of every editor timer tick; does nothing here. */
    virtual void editorTick();
    /** While true, the editor timer keeps the current undo transaction open; false here. */
    virtual bool isUndoGroupingSuspended();
    /** One editor tick: undo grouping, then editorTick(). */
    void timerCallback() override;

    /** Empty: the product lays itself out. */
    void resized() override;

    /** The host parameter index that component stands for: the "parameterid" property
        of the first visible component from component up through its parents; -1 when
        there is none, and -1 for every component while Alt alone is held. */
    int getControlParameterIndex (juce::Component& component) override;

    //==============================================================================
    /** "params" "wrappertype": JUCE's wrapper type number of the plug-in format that
        loaded the processor; 0 when absent. */
    int getWrapperType() const;

    /** The build description shown on the about page: the plug-in format word ("vst3 ",
        "lv2 ", "standalone ", "vst ", "au ", "aax ", else " "), the architecture the
        program was built for (for example "x64 "), "linux ", and the build date as
        "%y%m%d " (for example "vst3 x64 linux 250131 "). */
    juce::String getFormatDescription() const;

    /** The first child of type b of the first child of type a of pluginData; invalid
        when either is missing. */
    juce::ValueTree getDataSubTree (const juce::Identifier& a, const juce::Identifier& b) const;

    /** The processor this editor was built for. */
    PluginProcessor& getPluginProcessor() const noexcept;

    /** The undo manager every edit of this editor goes through (the processor's). */
    juce::UndoManager* getUndoManager() const noexcept;

    /** For a text field that writes the state tree at every change (the preset
        description): to be called before its first write of a typing, and
        endTypedText() when the typing ends (the field closes). The text is then one
        undo step, as a text entered in a dialog and written once is: beginTypedText()
        closes the transaction that holds edits from before (unless a mouse button is
        held or isUndoGroupingSuspended()), and until the matching endTypedText()
        neither the editor timer nor a key series closes the current one;
        endTypedText() closes it. Calls pair up; several typings may be open at once. */
    void beginTypedText();
    void endTypedText();

    /** To be called when a popup menu or a dialog that the editor opened has closed:
        the keys come back to the editor's window unless another window took them (see
        tesk::EditorFocusKeeper, which also keeps the keyboard focus where a press in
        the editor put it). */
    void returnFocusAfterOwnWindow();

    //==============================================================================
    /** Counts down after every mouse-wheel event over the editor or any descendant. */
    class MouseWheelCountdown : public juce::MouseListener
    {
    public:
        /** Sets countdownMs to 250. */
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        /** Milliseconds until a wheel gesture counts as finished; below 0 when it has. */
        double countdownMs = 0.0;
    };

    /** Keeps a series of key steps on one control in one undo step, as the wheel
        countdown does for wheel steps. A key going down while the keyboard focus is in
        the editor (on the editor or one of its components) starts or continues the
        series; the series goes on while a key is held down, however long, and for
        500 ms after a key came up, so that the next key within that time belongs to it.
        (The X server repeats a held key as a release and a press with one time stamp;
        JUCE drops such a release when the press is already queued, and a release it
        passes on is followed at once by its press, well within the 500 ms.) A key that starts a series (none runs, or
        the one running belongs to another control, that is, another component held the
        focus) first closes the current undo transaction, so that the series is an undo
        step of its own from its first key to its last, wherever the editor timer's
        500 ms countdown stands. Nothing is closed while a mouse button is held, a text
        is being typed or isUndoGroupingSuspended() is true. A component that uses a
        key's going down itself (a text field while typing) keeps it from here. A key
        whose release went elsewhere counts as released at the editor tick that finds
        the keyboard focus gone from its control, or once no key has gone down for
        longestRepeatDelayMs (a menu or another window took the keys, so nothing here
        changes meanwhile). Registered as a key listener of the editor; uses no key. */
    class KeyStepCountdown : public juce::KeyListener
    {
    public:
        explicit KeyStepCountdown (PluginEditor& owner);

        /** How long a series goes on after a key came up. */
        static constexpr double afterReleaseMs = 500.0;
        /** How long a key counts as held without going down again: longer than the X
            server's auto-repeat delay (660 ms unless the user changed it). */
        static constexpr double longestRepeatDelayMs = 2000.0;

        /** Uses no key. */
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        /** A key going down: a new series closes the current transaction (see above);
            then held := true and control := the focused component (the editor when
            none). A key coming up after one went down here: held := false and
            countdownMs := afterReleaseMs. Uses no key. */
        bool keyStateChanged (bool isKeyDown, juce::Component*) override;

        /** One editor tick of interval milliseconds: a held key whose control no longer
            has the keyboard focus, or that has not gone down again for
            longestRepeatDelayMs, counts as released; with no key held, the countdown
            runs down. */
        void tick (int interval);

        /** True while the series runs: a key is held or the countdown has not run out. */
        bool isRunning() const noexcept { return held || countdownMs >= 0.0; }

        /** Milliseconds until the series counts as finished once no key is held; below
            0 when it has (and before the first key). */
        double countdownMs = -1.0;
        /** True from a key's going down to its coming up. */
        bool held = false;
        /** Milliseconds of editor ticks since a key last went down while held. */
        double heldMs = 0.0;
        /** The component that held the keyboard focus at the series' last key. */
        juce::Component::SafePointer<juce::Component> control;

    private:
        PluginEditor& editor;
    };

    //==============================================================================
    /** A transparent layer over the whole editor, above its controls, that takes the
        presses meant for a popup menu or call-out and only for it. While a modal
        component blocks the editor (a popup menu or call-out opened from any editor of
        the process, a message box), a press on the editor lands here instead of on the
        control beneath: JUCE lets the modal component react to it (a menu or call-out
        closes) and then delivers the press, if at all, to this layer, which does
        nothing with it, so that the same click neither moves a slider nor presses a
        button nor takes the keyboard focus; the drag and the release that follow come
        here too. Modal components inside the editor (a call-out, a menu shown in the
        editor, a message sheet) and what lies above this layer keep their own presses.
        At all other times it lets every press and move through to what is beneath. */
    class DismissClickCatcher : public juce::Component
    {
    public:
        DismissClickCatcher();

        /** True only while the editor is blocked by a modal component and the point is
            not on that component (when it lies inside the editor). */
        bool hitTest (int x, int y) override;
        /** Covers the whole editor. */
        void parentSizeChanged() override;
    };

    //==============================================================================
    // Members, in declaration order.

    /** The preset menu; made by the product editor, deleted with this base. */
    std::unique_ptr<PresetGUIManager> presetManager;
    /** This editor's colours. */
    std::unique_ptr<ColourScheme> colourScheme;
    /** Root of the state tree ("plugindata"); this editor listens to it. */
    juce::ValueTree pluginData;
    /** The "globalparams" child of the root (invalid when missing); listened to as well. */
    juce::ValueTree globalParamsTree;
    /** Milliseconds until the undo grouping next looks at the transaction. */
    int undoGroupCountdownMs = 500;
    /** Exists exactly while "tooltips" is on. */
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    /** Keeps a series of wheel steps in one undo step. */
    MouseWheelCountdown wheelCountdown;
    /** Keeps a series of key steps on one control in one undo step. */
    KeyStepCountdown keyStepCountdown { *this };
    /** Typings open (beginTypedText without its endTypedText yet). */
    int typedTextsOpen = 0;

    //==============================================================================
    /** Number of PluginEditor objects alive in the process. */
    static std::atomic<int> openEditorCount;
    /** The look-and-feel shared by all editors; null while none is open. */
    static LookNFeel* sharedLookAndFeel;

private:
    /** The guard stays in charge after the editor until the last window has gone. */
    XErrorGuard xErrorGuard;
    std::unique_ptr<EditorFocusKeeper> focusKeeper;

    /** Closes the current undo transaction when it holds an action, unless a mouse
        button is held, a text is being typed or isUndoGroupingSuspended(). */
    void closeUndoStepUnlessHeld();

    void applyTooltipSetting (const juce::var& value);
    void applyRefreshRate (const juce::var& value);

    DismissClickCatcher dismissClickCatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
} // namespace tesk
