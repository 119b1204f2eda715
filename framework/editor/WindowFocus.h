#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
    editor's window only in answer to something the user did to the editor, never away
    from a host's field or another top-level window the user chose. A window that merely
    appears takes the focus only when nobody holds it, and a top-level window that gets
    the input focus back while the pointer is elsewhere takes nothing.

    Each rule answers one X event as JUCE's connection reads it ("the window" is the
    editor's window, "the top-level" the window the host's window lies in, whose focus
    reports the keeper asks for; t is the event's server time, "now" the server's time
    of the request):

    | event                                   | condition                         | action                              |
    |-----------------------------------------|-----------------------------------|-------------------------------------|
    | ButtonPress or ButtonRelease in the     | the input focus is not in the     | focus to the window at t (a later   |
    | editor, time t (after the pressed       | window (the host took it in       | click elsewhere wins); the window   |
    | component has handled it)               | answer to the press)              | remembers the pressed component     |
    | FocusIn of the top-level, not from a    | the pointer is over the window    | focus to the window, now            |
    | window inside it (the window manager or |                                   |                                     |
    | the host activated it)                  |                                   |                                     |
    | FocusOut of the window towards a window | the pointer is over the window    | focus to the window, now            |
    | it lies in (the host's container, or    |                                   |                                     |
    | the top-level a window manager focused  |                                   |                                     |
    | on a press it took)                     |                                   |                                     |
    | a popup menu window of the editor's     | the input focus is in the menu's  | focus to the window of the editor   |
    | goes (an item was chosen)               | window                            | pressed last, now                   |
    | a dialog of the editor's closed         | the focus is nobody's: none, the  | focus to the window, now            |
    | (returnFocusAfterOwnWindow)             | root, the window manager's or a   |                                     |
    |                                         | window of the plug-in's           |                                     |
    | MapNotify of the window (it appeared),  | the focus is nobody's: none, the  | focus to the window, now            |
    | or FocusOut of it to another window (a  | root or the window manager's      |                                     |
    | window manager parks the focus on its   |                                   |                                     |
    | own as a dialog of the plug-in's goes)  |                                   |                                     |
    | FocusIn of the window, mode NotifyNormal| -                                 | the modifier keys are read from the |
    | or NotifyUngrab                         |                                   | keyboard                            |

    Focus reports carry no server time, so the rows that answer them ask with the time of
    the request; they act only while nobody holds the focus, or while the pointer is over
    the window, where the server sends the keys to it already when the focus is on a
    window it lies in: a click into a field of the host's (which leaves the pointer there)
    is never answered. A modifier
    released while another window or a grab (a window manager's move) had the keys is
    never seen by the window: the last row reads the keyboard again.

    Hovering and other code never move the input focus through the keeper. It polls
    nothing. Message thread. */
class EditorFocusKeeper : private juce::MouseListener,
                          private juce::ComponentListener
{
public:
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

    static juce::Array<EditorFocusKeeper*>& allKeepers();
    void watchTopLevel();
    void handle (const WindowEvent& event);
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorFocusKeeper)
};
} // namespace tesk
