#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

struct _XDisplay;

/** What the editor's focus keeper asks the X server: where windows lie, where the input
    focus and the pointer are, the host's record of the user's latest press and the
    server's clock, and the one request it makes (the input focus moved).

    Windows are X ids (0: none). Each question is a few round trips on the connection it
    is given (JUCE's); the caller holds JUCE's X lock and keeps the errors of its
    requests from the host (XErrorGuard): the windows asked about are other clients',
    which may go at any moment. Linux and BSD only. */
#if JUCE_LINUX || JUCE_BSD
namespace tesk::xwindows
{
/** The X window of component's window; 0 when it is not on the screen. */
unsigned long windowOf (juce::Component& component);

unsigned long rootOf (_XDisplay* display);

/** The parent of window; 0 for the root window and for a window that has gone. */
unsigned long parentOf (_XDisplay* display, unsigned long window);

/** Whether window is ancestor or lies inside it. */
bool isSameOrInside (_XDisplay* display, unsigned long window, unsigned long ancestor);

/** window and the windows it lies in, window first, up to a child of the root window;
    empty for the root window and for a window that has gone. */
std::vector<unsigned long> windowAndAncestors (_XDisplay* display, unsigned long window);

/** The child of the root window that window lies in (window itself when it is one);
    0 for the root window, for no window and for a window that has gone. */
unsigned long topLevelOf (_XDisplay* display, unsigned long window, unsigned long root);

/** The window that holds the input focus: a window, None or PointerRoot. */
unsigned long inputFocus (_XDisplay* display);

/** Whether the pointer is over window and no other top-level window lies above it
    there. */
bool isPointerOver (_XDisplay* display, unsigned long window);

/** Whether window lies in a window of this copy of JUCE. */
bool isOwnWindow (_XDisplay* display, unsigned long window);

/** True when the input focus is on nobody's window: none, the root, the window
    manager's own windows (the one it names in _NET_SUPPORTING_WM_CHECK, its frames), and
    with ownWindowsCount a window of this copy of JUCE (a dialog or menu of the plug-in's
    that is closing). */
bool isFocusFree (_XDisplay* display, bool ownWindowsCount);

/** Whether the input focus is in the top-level window that window lies in. */
bool isFocusInTopLevelOf (_XDisplay* display, unsigned long window);

bool isViewable (_XDisplay* display, unsigned long window);

/** The server time of the user's latest press in the top-level window that holds the
    input focus, when that window is another top-level window of this process (a host's
    main window): not one of this copy of JUCE, not the one window lies in. Toolkits
    note that time for window managers (_NET_WM_USER_TIME, on the window the top-level
    names in _NET_WM_USER_TIME_WINDOW, else on the top-level, else, as GTK without a
    window manager keeps it, on the window it gives the focus to). 0 otherwise, and
    when the window says that no user action counts (0). */
juce::uint32 hostUserTime (_XDisplay* display, unsigned long window);

/** Whether window covers the whole of the top-level window of the client that made the
    window it lies in (the outermost window around it that a window manager manages,
    else the child of the root window it lies in): that window shows nothing of its own
    beside it, as a host's window that holds a plug-in's editor alone. */
bool fillsClientTopLevel (_XDisplay* display, unsigned long window);

/** Whether the user's action at server time t came at most maxAgeMs before now, and no
    key of any keyboard went down or up at t or since: the action was a press of a
    pointer button, not typing. False when the server cannot tell. Read from the
    server's SYNC extension (its clock and the keyboards' idle times). */
bool isRecentPointerAction (_XDisplay* display, juce::uint32 t, juce::uint32 maxAgeMs);

/** Whether the user's latest input was with a keyboard (a key pressed or released
    after the pointer last moved or pressed a button), at least ms milliseconds ago.
    False when the server cannot tell. */
bool isLatestInputAKeyBefore (_XDisplay* display, juce::uint32 ms);

/** Moves the input focus to window, unless the server has seen a focus change later
    than time (0: the server's time now). */
void setInputFocus (_XDisplay* display, unsigned long window, juce::uint32 time);

/** Sets JUCE's record of the modifier keys held (Shift, Control, Alt) to the keyboard's,
    at the point of the event stream JUCE has reached, as JUCE itself reads them from a
    pointer event: Alt is the modifier that the Alt keys are mapped to. */
void readModifierKeysFromKeyboard (_XDisplay* display);
} // namespace tesk::xwindows
#endif
