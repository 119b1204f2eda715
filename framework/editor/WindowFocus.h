#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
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
    window that appears or comes back, in the host or the window manager, and never away
    from a host's field or another top-level window the user chose after that. A window
    that merely appears takes the focus only when nobody holds it; a top-level window that
    gets the input focus back gives the editor the keys when it holds the editor alone,
    else only when the editor had them as the top-level lost them.

    Each rule answers one X event as JUCE's connection reads it ("the window" is the
    editor's window, "the top-level" the window the host's window lies in, whose focus
    reports the keeper asks for; t is the event's server time, "now" the server's time
    of the request):

    | event                                   | condition                         | action                              |
    |-----------------------------------------|-----------------------------------|-------------------------------------|
    | ButtonPress or ButtonRelease in the     | the input focus is not in the     | focus to the window at t (a later   |
    | editor, time t (after the pressed       | window (the host took it in       | click elsewhere wins); the window   |
    | component has handled it)               | answer to the press)              | remembers the pressed component     |
    | KeyPress in the window, no component of | the input focus is in the window  | the editor takes the keyboard focus |
    | the editor with the keyboard focus      | (the report that gives a compo-   | and the key                         |
    |                                         | nent the keyboard focus has not   |                                     |
    |                                         | been answered yet)                |                                     |
    |                                         |-----------------------------------|-------------------------------------|
    |                                         | it is not: the server sends keys  | the key goes to the editor; the     |
    |                                         | to the window under the pointer   | input focus stays where it is       |
    |                                         | while the focus is on a window    |                                     |
    |                                         | the editor's lies in              |                                     |
    | UnmapNotify or ReparentNotify of the    | -                                 | the next MapNotify is looked at     |
    | window or of a window it lay in at the  |                                   |                                     |
    | last look                               |                                   |                                     |
    | MapNotify of the window or of a window  | the window was off the screen at  |                                     |
    | it lies in, once the window is viewable | the last look, or a window it lay |                                     |
    | (it appeared, new or shown again)       | in went off or moved since; and:  |                                     |
    |                                         |-----------------------------------|-------------------------------------|
    |                                         | the focus is nobody's: none, the  | focus to the window, now            |
    |                                         | root or the window manager's; or  |                                     |
    |                                         | in the top-level, which holds the |                                     |
    |                                         | window alone (a window manager    |                                     |
    |                                         | activated it as it mapped it)     |                                     |
    |                                         |-----------------------------------|-------------------------------------|
    |                                         | the focus is in another top-level | focus to the window at T (a focus   |
    |                                         | window of this process (the       | change after the press wins: a      |
    |                                         | host's), whose user time T (the   | window manager's activation of      |
    |                                         | latest press there) lies at most  | another window, a click elsewhere)  |
    |                                         | maxPressAgeMs back, and no key    |                                     |
    |                                         | went down or up since T           |                                     |
    | FocusOut of the top-level, not towards  | -                                 | notes whether the window held the   |
    | a window inside it (the focus left it)  |                                   | input focus as it left (the         |
    |                                         |                                   | window's own report of the loss     |
    |                                         |                                   | came with this one)                 |
    | FocusIn of the top-level, not from a    | the focus is still in the top-    |                                     |
    | window inside it (the window manager or | level or nobody's (not moved on   |                                     |
    | the host activated it)                  | to a dialog meanwhile); and:      |                                     |
    |                                         |-----------------------------------|-------------------------------------|
    |                                         | the window covers the top-level   | focus to the window, now            |
    |                                         | window of the host's client: it   |                                     |
    |                                         | holds the editor alone            |                                     |
    |                                         |-----------------------------------|-------------------------------------|
    |                                         | the window held the focus when it | focus to the window, now            |
    |                                         | left the top-level, and the       |                                     |
    |                                         | pointer is over the window or the |                                     |
    |                                         | user's latest input before the    |                                     |
    |                                         | report was a key (Alt+Tab; not a  |                                     |
    |                                         | click into the top-level beside   |                                     |
    |                                         | the editor), and none came since  |                                     |
    | FocusOut of the window towards a window | the pointer is over the window,   | focus to the window, now            |
    | it lies in (the host's container, or    | or the top-level holds the window |                                     |
    | the top-level a window manager focused  | alone; and the focus is still in  |                                     |
    | on a press it took, or as it activated  | the top-level or nobody's         |                                     |
    | the top-level)                          |                                   |                                     |
    | FocusOut of the window to another       | the focus is nobody's (a window   | focus to the window, now            |
    | window                                  | manager parks it on its own as a  |                                     |
    |                                         | dialog of the plug-in's goes), or |                                     |
    |                                         | in a top-level that holds the     |                                     |
    |                                         | window alone (the host's toolkit  |                                     |
    |                                         | answered the activation after the |                                     |
    |                                         | keeper, with its key window)      |                                     |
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
    the plug-in's closing). The focus reports of the top-level rows are those of a move
    of the focus (modes NotifyNormal and NotifyWhileGrabbed): a keyboard grab's start
    and end (a window manager's key binding) leave the focus where it is.

    Focus reports and maps carry no server time, so the rows that answer them ask with
    the time of the request, or with the time of the user's press that the map answers;
    they act only while nobody holds the focus, in a top-level that holds nothing else
    that takes keys, or where the editor had the keys before and the user did nothing
    since that gives them elsewhere. A host's toolkit keeps its own keys in a window of
    its top-level beside the editor (GTK's focus window, JUCE's key window): a click into
    a field of the host's, and the top-level coming back to such a field, are never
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
    no user time, gets nothing on the map; a window of its that holds the editor alone
    gets the keys once the window manager or the host activates it.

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
        /** The serial of the latest request of JUCE's connection that the server had
            handled when it generated the event. */
        unsigned long serial = 0;
        /** When the event was read, on a millisecond clock of this process's. */
        juce::uint32 readAtMs = 0;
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
    void answerFocusToEnclosingWindow();
    static bool movesFocus (const WindowEvent& event);
    void noteWhereTheFocusWas (const WindowEvent& event, unsigned long window);
    void answerWindowFocusLost();
    void answerTopLevelRegained (bool windowHadFocus, juce::uint32 msSinceReport);
    bool passKeyToEditor (const juce::KeyPress& key);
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
    /** Whether the window holds the input focus, as its focus reports tell. */
    bool windowHasFocus = false;
    /** The serial of the report that the window lost the input focus, until a later
        report about the window or the top-level. */
    std::optional<unsigned long> windowLossSerial;
    /** Whether the window held the input focus when the focus last left the top-level. */
    bool hadFocusWhenTopLevelLeft = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorFocusKeeper)
};
} // namespace tesk
