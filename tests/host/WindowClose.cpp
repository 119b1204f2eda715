// Xlib in a file of its own: its macros (None, Bool, Status ...) stay away from JUCE's
// and the tests' names.

#include "host/WindowClose.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace hosttest
{
namespace
{
/** The application's top-level X window named name, or 0. */
Window findWindowNamed (Display* display, Window window, const char* name)
{
    // Zeroed so that value stays null when XGetWMName finds no name, and the XFree below is then
    // skipped.
    XTextProperty windowName {};
    // The lengths must agree before the bytes are compared, so "Synth" does not match a window
    // named "Synth 2". Format 8 means nitems counts bytes.
    const bool match = XGetWMName (display, window, &windowName) != 0 && windowName.value != nullptr && windowName.format == 8
                       && windowName.nitems == std::strlen (name) && std::memcmp (windowName.value, name, windowName.nitems) == 0;
    if (windowName.value != nullptr)
        XFree (windowName.value);
    if (match)
        return window;

    // No match here, so search the children depth first. The loop ends at the first hit, and the
    // child list is freed after the recursion has finished with it.
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
        for (unsigned int i = 0; i < count && found == 0; ++i)
            found = findWindowNamed (display, children[i], name);
    if (children != nullptr)
        XFree (children);
    return found;
}

} // namespace

bool closeWindowNamed (const char* name)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto window = findWindowNamed (display, DefaultRootWindow (display), name);
    if (window != 0)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        // With NoEventMask the X server delivers the event to the client that created the window,
        // whatever events that client selected.
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    }
    XCloseDisplay (display);
    // True means that the request was sent. The application may still be closing, or may keep its
    // window open.
    return window != 0;
}

} // namespace hosttest
