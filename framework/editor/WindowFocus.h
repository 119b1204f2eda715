#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk
{
/** The window system's input focus for an editor whose window may sit inside a host's
    window.

    On X11 the keys go to the window that holds the input focus. JUCE moves that focus
    (XSetInputFocus) whenever a component grabs the keyboard focus, and each JUCE window
    remembers the component that held the keyboard focus when the window last lost the
    input focus, to give it back when the window system reports the focus regained.
    Around an editor embedded in a host's window this leads to three faults, which the
    functions and the keeper below avoid:
    - a component that grabs the keyboard focus without a press (a band the pointer
      passes over) takes the input focus from whatever window holds it, another
      application's included;
    - a press in the editor's window while the window did not hold the input focus (the
      host's window or the window manager had it, as on every click under a window
      manager) gives the pressed control the keyboard focus at once; the window's
      focus-in report follows and hands the focus to the component remembered from
      before, so the control loses it again and its keys (arrows, typing) are lost;
    - a popup menu window takes the input focus when an item is clicked; when it closes
      the focus falls back to the root window (or the window manager's own window), so
      the editor's window gets no keys until it is clicked again.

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

/** Whether the host's other top-level windows (its main window, from which the editor
    is opened) give up the input focus they hold to the plug-in's window. */
enum class HostWindows
{
    keepFocus, // they keep it, as any window the user chose does
    free,      // they give it up: the editor has just been shown, from there
    freeUnlessUnderPointer // only those the pointer is not over: a menu or dialog of the
                           // plug-in's has closed, and the window manager may have passed
                           // the focus on to the host's window, or a click into that
                           // window may have closed the menu
};

/** True when the input focus may move into component's window without taking it from
    anybody: it is on no window, on the root window or on the window manager's own
    window, or on a window inside the same top-level window as component's window (the
    host's window around an embedded editor). On another window of this process that is
    not one of the plug-in's (the host's main window, from which the editor was opened:
    _NET_WM_PID names this process), as hostWindows says. False for another
    application's window, one that names no process, and the plug-in's own other windows
    (a file chooser, a dialog). */
bool isFocusFreeFor (juce::Component& component, HostWindows hostWindows = HostWindows::keepFocus);

/** When the input focus is in from's window, moves it into to's window. */
void pass (juce::Component& from, juce::Component& to);

/** Moves the input focus into component's window when it is not there and
    isFocusFreeFor (component). With a server time (that of the press or release the
    request answers), the request loses to any focus change the server saw after that
    time: a click meanwhile into another window, the host's own fields included, wins.
    0 asks with the server's time now. hostWindows as for isFocusFreeFor. Returns
    whether the window holds the input focus afterwards. */
bool takeFreeFocus (juce::Component& component, juce::uint32 serverTime = 0,
                    HostWindows hostWindows = HostWindows::keepFocus);

/** True when component's window is on the screen and so are all the windows it lies in
    (a host may hide its window around an editor and show it again). */
bool isViewable (juce::Component& component);

/** True when the pointer is over component's window and no other top-level window lies
    above it there. */
bool isPointerOver (juce::Component& component);

/** From now on, latestButtonTime() follows the presses and releases read from the
    window system. */
void recordButtonTimes();

/** The server time of the latest button press or release that JUCE read from the
    window system (in any of its windows) since recordButtonTimes(); 0 before. */
juce::uint32 latestButtonTime();

/** Where the input focus is, seen from a component's window. */
enum class Place
{
    inWindow,            // in the component's window or a window inside it
    elsewhereInTopLevel, // elsewhere in the top-level window the component's lies in
    outside              // on no window, the root, or another top-level window
};

/** Asks where the input focus is, one round trip to the server while the focus stays on
    one window. */
class FocusWatch
{
public:
    Place whereNow (juce::Component& component);
    /** Asks again from scratch next time. */
    void forget();

private:
    unsigned long lastFocus = 0, lastWindow = 0;
    Place lastPlace = Place::outside;
};
} // namespace windowfocus

/** Keeps the keys with an editor, for the editor base.

    - After every press, release and double-click in the editor (seen after the pressed
      component has handled it): when the host's window took the input focus meanwhile,
      the editor's window takes it back (windowfocus::takeFreeFocus); and the window is
      made to remember the component that the press gave the keyboard focus, so that
      its focus-in report keeps the focus there.
    - When the editor's window comes on the screen (the editor opened, or the host
      opened it again or showed its window around it again), when the input focus comes
      back to the editor's top-level window from another window, and when it goes from
      the editor's window to the top-level window while the pointer is over the editor
      (a press the window manager took, as Alt+click): as returnFocusAfterOwnWindow(),
      so the keys work without a click, and until the editor's window has held the
      focus once, the host's other windows count as free too (the editor is opened from
      there; windowfocus::HostWindows::free). It looks every 100 ms: two round trips to
      the server while the focus stays put.
    - returnFocusAfterOwnWindow(), called when a popup menu or a dialog that the editor
      opened has closed: for about a second, whenever the input focus is free for the
      editor's window (nobody's, the host window's, and until the editor's window has
      held it once, another window of the host's that the pointer is not over: the
      window manager may pass the focus on there as the plug-in's dialog closes), the
      window takes it back; once it holds it, the editor takes the keyboard focus when
      no component of its window has it. A window that holds the focus (a dialog,
      another application, a window of the host's that the user clicked into, which
      also closes a menu) keeps it: the keeper only picks up a focus that nobody holds,
      which a closing dialog or the window manager may leave behind a moment later. It
      stops once the window has held the focus for a while. After a release it does the
      same for a moment, for a host that takes the focus for its window late; once the
      pointer has left the editor, with the release's server time, so that a focus
      change after the release (a click into a field of the host's) wins.

    Hovering and other code never move the input focus through the keeper, and it
    never takes the focus from another application or from the plug-in's own dialogs. */
class EditorFocusKeeper : private juce::MouseListener,
                          private juce::Timer
{
public:
    /** Listens to the mouse events of editor and all its children. */
    explicit EditorFocusKeeper (juce::Component& editor);
    ~EditorFocusKeeper() override;

    /** See the class description. */
    void returnFocusAfterOwnWindow();

    /** For a popup menu window that has just been made (menus are opened by a press in
        an editor): when the window goes while it holds the input focus, which a click on
        an item gives it, the focus passes to the window of the editor pressed last.
        Otherwise the focus would fall back to the root window, and a window manager
        that sees that hands it to another application's window. */
    static void watchMenuWindow (juce::Component& menuWindow);

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void timerCallback() override;

    static juce::Array<EditorFocusKeeper*>& allKeepers();
    void afterPress();
    void keepPressedComponentFocused();
    void startReturning (int ticks, juce::uint32 serverTime, windowfocus::HostWindows fromHostWindows);
    void returnTick();
    void watchWindow();

    juce::Component& editor;
    /** The editor that received the latest press, of all editors of the process. */
    static juce::Component::SafePointer<juce::Component> lastPressedEditor;
    int ticksLeft = 0;
    int ticksHeld = 0;
    /** The server time the focus requests are made with (0: the time of the request). */
    juce::uint32 requestTime = 0;
    /** Which of the host's other windows the returning may take the focus from: none once
        the editor's window has held it. */
    windowfocus::HostWindows hostWindows = windowfocus::HostWindows::keepFocus;
    /** The native window the editor was last seen in; null while it is in none. */
    void* watchedWindow = nullptr;
    bool wasViewable = false;
    windowfocus::FocusWatch focusWatch;
    windowfocus::Place lastPlace = windowfocus::Place::outside;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorFocusKeeper)
};
} // namespace tesk
