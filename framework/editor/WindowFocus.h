#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tesk
{
/** The window system's input focus for an editor whose window may sit inside a host's
    window.

    On X11 the keys go to the window that holds the input focus. JUCE moves that focus
    (XSetInputFocus) whenever a component grabs the keyboard focus, with the server's
    time of the request. A component that grabs the keyboard focus without a press (a
    band the pointer passes over) would so take the input focus from whatever window
    holds it, another application's included: editor code asks through
    grabIfWindowFocused instead.

    Message thread only. Without X11 every function reports the window as focused and
    moves nothing. */
namespace windowfocus
{
/** True while the input focus is in component's window or in a window inside it. */
bool isInWindowOf (juce::Component& component);

/** Gives component the keyboard focus only while its window already holds the input
    focus, so that it never moves the input focus from another window. Returns whether
    component or one of its children has the keyboard focus afterwards. */
bool grabIfWindowFocused (juce::Component& component);
} // namespace windowfocus

/** Keeps the keys with an editor, for the editor base: the input focus moves into the
    editor's window only in answer to something the user did, to the editor or, for a
    window that appears, in the host, and never away from a host's field or another
    top-level window the user chose after that. A window that merely appears takes the
    focus only when nobody holds it, and a top-level window that gets the input focus
    back while the pointer is elsewhere takes nothing.

    Each rule answers one X event as JUCE's connection reads it ("the window" is the
    editor's window, "the top-level" the window the host's window lies in, whose focus
    reports the keeper asks for; t is the event's server time, "now" the server's time
    of the request):

    | event                                   | condition                         | action                              |
    |-----------------------------------------|-----------------------------------|-------------------------------------|
    | ButtonPress or ButtonRelease in the     | the input focus is not in the     | focus to the window at t (a later   |
    | editor, time t (after the pressed       | window (the host took it in       | click elsewhere wins); the window   |
    | component has handled it)               | answer to the press)              | remembers the pressed component     |
    | KeyPress in the window, time t (the     | no component of the editor has    | focus to the window at t; the key   |
    | server sends keys to the window under   | the keyboard focus (the focus     | goes to the editor                  |
    | the pointer while the focus is on a     | report that gives it has not been |                                     |
    | window the editor's lies in)            | answered yet)                     |                                     |
    | UnmapNotify or ReparentNotify of the    | -                                 | the next MapNotify is looked at     |
    | window or of a window it lay in at the  |                                   |                                     |
    | last look                               |                                   |                                     |
    | MapNotify of the window or of a window  | the window was off the screen at  |                                     |
    | it lies in, once the window is viewable | the last look, or a window it lay |                                     |
    | (it appeared, new or shown again)       | in went off or moved since; and:  |                                     |
    |                                         |-----------------------------------|-------------------------------------|
    |                                         | the focus is nobody's: none, the  | focus to the window, now            |
    |                                         | root or the window manager's      |                                     |
    |                                         |-----------------------------------|-------------------------------------|
    |                                         | the focus is in another top-level | focus to the window at T (a focus   |
    |                                         | window of this process (the       | change after the press wins: a      |
    |                                         | host's), whose user time T (the   | window manager's activation of      |
    |                                         | latest press there) lies at most  | another window, a click elsewhere)  |
    |                                         | maxPressAgeMs back, and no key    |                                     |
    |                                         | went down or up since T           |                                     |
    | FocusIn of the top-level, not from a    | the pointer is over the window,   | focus to the window, now            |
    | window inside it (the window manager or | and the focus is still in the     |                                     |
    | the host activated it)                  | top-level or nobody's (not moved  |                                     |
    |                                         | on to a dialog meanwhile)         |                                     |
    | FocusOut of the window towards a window | as above                          | focus to the window, now            |
    | it lies in (the host's container, or    |                                   |                                     |
    | the top-level a window manager focused  |                                   |                                     |
    | on a press it took)                     |                                   |                                     |
    | FocusOut of the window to another       | the focus is nobody's (a window   | focus to the window, now            |
    | window                                  | manager parks it on its own as a  |                                     |
    |                                         | dialog of the plug-in's goes)     |                                     |
    | FocusOut of another window of the       | the editor is the one pressed     | focus to the window, now            |
    | plug-in's (a dialog or menu that goes,  | last, and the focus is nobody's   |                                     |
    | however late the report is answered)    |                                   |                                     |
    | a popup menu window of the editor's     | the input focus is in the menu's  | focus to the window of the editor   |
    | goes (an item was chosen)               | window                            | pressed last, now                   |
    | a dialog of the editor's closed         | the focus is nobody's: none, the  | focus to the window, now            |
    | (returnFocusAfterOwnWindow)             | root, the window manager's or a   |                                     |
    |                                         | window of the plug-in's           |                                     |
    | FocusIn of the window, mode NotifyNormal| -                                 | the modifier keys are read from the |
    | or NotifyUngrab, detail not             |                                   | keyboard                            |
    | NotifyPointer                           |                                   |                                     |

    "The window manager's" windows are all that its client made: the check window it
    names, and a frame the focus reverts to while the window in it goes (a dialog of
    the plug-in's closing).

    Focus reports and maps carry no server time, so the rows that answer them ask with
    the time of the request, or with the time of the user's press that the map answers;
    they act only while nobody holds the focus, or while the pointer is over the window,
    where the server sends the keys to it already when the focus is on a window it lies
    in: a click into a field of the host's (which leaves the pointer there) is never
    answered.

    A window that appears in answer to a press in the host's main window (a click or
    double-click that opens the editor) gets the keys: the host's toolkit notes the
    press's time on its window (_NET_WM_USER_TIME, as GTK and Qt keep it for window
    managers), and no later focus change has been made. A window a host opens by itself
    finds the focus moved since the user's latest press (a window manager activating
    the host's main window as a session loads), or the press too old, and takes
    nothing; so does a window that appears while the user types in the host: the
    server's record of the keyboard's latest event (its SYNC extension's per-device
    idle times) tells typing from a press. A host in another process, or one that notes
    no user time, gets nothing either.

    A modifier released while another window or a grab (a window manager's move) had
    the keys is never seen by the window: the last row reads the keyboard again.

    JUCE's connection hears of every top-level window mapped or unmapped on the desktop
    (JUCE asks for the root window's substructure). Only the reports about the windows
    the editor's lay in at the keeper's last look cost a look (a few round trips to the
    server); the maps of other programs' windows cost none while the editor is on the
    screen.

    Hovering and other code never move the input focus through the keeper. It polls
    nothing. Message thread. */
class EditorFocusKeeper : private juce::MouseListener,
                          private juce::ComponentListener,
                          private juce::KeyListener
{
public:
    /** The oldest press in a host's window that a window appearing answers. A host
        shows the window a click asks for within tens of milliseconds (Ardour: 15 to
        50 ms, also with the machine busy); a window that comes later is the host's own
        doing. */
    static constexpr int maxPressAgeMs = 1000;

    /** Listens to the mouse events of editor and all its children, and to the X events
        above. */
    explicit EditorFocusKeeper (juce::Component& editor);
    ~EditorFocusKeeper() override;

    /** To be called when a popup menu or a dialog that the editor opened has closed: see
        the table. */
    void returnFocusAfterOwnWindow();

    /** For a popup menu window that has just been made (menus are opened by a press in
        an editor): when the window goes while it holds the input focus, which a click on
        an item gives it, the focus passes to the window of the editor pressed last.
        Otherwise the focus would fall back to the root window, and a window manager
        that sees that hands it to another application's window. */
    static void watchMenuWindow (juce::Component& menuWindow);

private:
    /** A focus report read from JUCE's connection. */
    struct WindowEvent
    {
        int type = 0, mode = 0, detail = 0;
        unsigned long window = 0;
    };
    class EventWatch;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    static juce::Array<EditorFocusKeeper*>& allKeepers();
    void watchTopLevel();
    void listenToWindowKeys();
    void handle (const WindowEvent& event);
    void answerAppearance (unsigned long mappedWindow);
    static bool isDialogOrMenuWindow (unsigned long window);
    static void noteDialogOrMenuFocused (unsigned long window);
    void afterPress (juce::uint32 time);
    void keepPressedComponentFocused();
    void takeFocusUnderPointer();
    void takeFreeFocus (bool ownWindowsCount);
    void readModifierKeys();
    void takeFocus (juce::uint32 time);

    juce::Component& editor;
    /** The editor that received the latest press, of all editors of the process. */
    static juce::Component::SafePointer<juce::Component> lastPressedEditor;
    /** The top-level window the editor's window lies in, whose focus reports JUCE's
        connection asked for; 0 before. */
    unsigned long watchedTopLevel = 0;
    /** The top component of the editor's window, whose keys the keeper listens to. */
    juce::Component::SafePointer<juce::Component> keyWindow;
    /** The editor's window and the windows it lay in at the keeper's last look (the
        window first, the root left out), and whether it was on the screen then. */
    std::vector<unsigned long> windowsAtLastLook;
    bool onScreenAtLastLook = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorFocusKeeper)
};
} // namespace tesk
