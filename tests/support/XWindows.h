#pragma once

// A look at the windows on an X server, for tests that check or find windows of the
// plug-in, of a host or of a program in another process. Header-only, so the host tests
// (which do not link the test support library) can use it too.

#include "support/XConnection.h"

#include <cstring>
#include <string>
#include <vector>

namespace testutil
{
/** The window tree of the X server of DISPLAY (or the named display), on a connection
    of its own. Windows of other clients come and go meanwhile: the queries trap the
    errors a vanished window gives. Xlib's error handler is the process's; it is swapped
    only around each query, which is synchronous, so the queries belong on the thread
    that makes the process's other X calls (JUCE's message thread). */
class XWindows
{
public:
    /** A window's area on the screen. */
    struct Bounds
    {
        int x = 0, y = 0, width = 0, height = 0;

        bool isEmpty() const { return width <= 0 || height <= 0; }
    };

    explicit XWindows (const std::string& displayName = {}) : connection ({}, displayName)
    {
        sync = connection.symbol<Sync> ("XSync");
        defaultRoot = connection.symbol<DefaultRoot> ("XDefaultRootWindow");
        queryTree = connection.symbol<QueryTree> ("XQueryTree");
        getWMName = connection.symbol<GetWMName> ("XGetWMName");
        getAttributes = connection.symbol<GetAttributes> ("XGetWindowAttributes");
        translate = connection.symbol<Translate> ("XTranslateCoordinates");
        xfree = connection.symbol<Free> ("XFree");
        setErrorHandler = connection.symbol<SetErrorHandler> ("XSetErrorHandler");
        getInputFocus = connection.symbol<GetInputFocus> ("XGetInputFocus");
        display = connection.get();

        available = display != nullptr && sync != nullptr && defaultRoot != nullptr && queryTree != nullptr
                    && getWMName != nullptr && getAttributes != nullptr && translate != nullptr && xfree != nullptr
                    && setErrorHandler != nullptr && getInputFocus != nullptr;
    }

    XWindows (const XWindows&) = delete;
    XWindows& operator= (const XWindows&) = delete;

    bool isAvailable() const { return available; }

    /** The root window of the default screen. */
    unsigned long root() const { return available ? defaultRoot (display) : 0; }

    /** The children of window, bottom first; none when it has gone. */
    std::vector<unsigned long> children (unsigned long window)
    {
        std::vector<unsigned long> result;
        if (available)
        {
            const ErrorTrap trap (*this);
            result = childrenOf (window);
        }
        return result;
    }

    /** The window that holds the X input focus: a window, or 0 (None) or 1 (PointerRoot). */
    unsigned long inputFocus()
    {
        unsigned long focus = 0;
        int revertTo = 0;
        if (available)
            getInputFocus (display, &focus, &revertTo);
        return focus;
    }

    /** The parent of window; 0 when it has gone or is the root. */
    unsigned long parent (unsigned long window)
    {
        if (! available)
            return 0;

        const ErrorTrap trap (*this);
        unsigned long rootWindow = 0, parentWindow = 0;
        unsigned long* list = nullptr;
        unsigned int n = 0;
        if (queryTree (display, window, &rootWindow, &parentWindow, &list, &n) == 0)
            parentWindow = 0;
        if (list != nullptr)
            xfree (list);
        return parentWindow == rootWindow ? 0 : parentWindow;
    }

    /** The X client that made a window: the resource base of its id. */
    static unsigned long clientOf (unsigned long window) { return window & ~(unsigned long) 0x1fffff; }

    /** A client other than the owner of window that has windows below it (a plug-in,
        below its host's window); 0 when there is none. */
    unsigned long findForeignClientBelow (unsigned long window)
    {
        for (auto child : children (window))
        {
            if (clientOf (child) != clientOf (window))
                return clientOf (child);
            if (auto found = findForeignClientBelow (child))
                return found;
        }
        return 0;
    }

    /** Top-level windows (children of the root) that client made. */
    int countTopLevelWindowsOf (unsigned long client)
    {
        int n = 0;
        for (auto child : children (root()))
            n += clientOf (child) == client ? 1 : 0;
        return n;
    }

    /** Whether window is ancestor or ancestor's descendant. */
    bool isWithin (unsigned long window, unsigned long ancestor)
    {
        for (int depth = 0; window != 0 && depth < 64; ++depth, window = parent (window))
            if (window == ancestor)
                return true;
        return false;
    }

    /** The screen area of the first viewable window named name (WM_NAME, which JUCE
        writes in UTF-8), searched depth first from the root; empty when there is none. */
    Bounds findViewable (const char* name)
    {
        if (! available)
            return {};

        const ErrorTrap trap (*this);
        return search (defaultRoot (display), name);
    }

private:
    /** Ignores X errors while it is alive; the errors of the queries made meanwhile have
        arrived by the time it restores the previous handler. */
    struct ErrorTrap
    {
        explicit ErrorTrap (XWindows& w) : windows (w), previous (w.setErrorHandler ([] (void*, void*) { return 0; })) {}

        ~ErrorTrap()
        {
            windows.sync (windows.display, 0);
            windows.setErrorHandler (previous);
        }

        XWindows& windows;
        int (*previous) (void*, void*);
    };

    std::vector<unsigned long> childrenOf (unsigned long window)
    {
        unsigned long rootWindow = 0, parent = 0;
        unsigned long* list = nullptr;
        unsigned int n = 0;
        std::vector<unsigned long> result;
        if (queryTree (display, window, &rootWindow, &parent, &list, &n) != 0)
            result.assign (list, list + n);
        if (list != nullptr)
            xfree (list);
        return result;
    }

    // Enough of XWindowAttributes for the fields read here (x, y, width, height and
    // map_state), with room for the rest of the structure.
    struct Attributes
    {
        int x, y, width, height, borderWidth, depth;
        void* visual;
        unsigned long root;
        int windowClass, bitGravity, winGravity, backingStore;
        unsigned long backingPlanes, backingPixel;
        int saveUnder;
        unsigned long colormap;
        int mapInstalled, mapState;
        long allEventMasks, yourEventMask, doNotPropagateMask;
        int overrideRedirect;
        void* screen;
    };

    struct TextProperty
    {
        unsigned char* value;
        unsigned long encoding;
        int format;
        unsigned long items;
    };

    Bounds search (unsigned long window, const char* name)
    {
        TextProperty windowName {};
        if (getWMName (display, window, &windowName) != 0 && windowName.value != nullptr)
        {
            const bool match = windowName.format == 8 && windowName.items == std::strlen (name)
                               && std::memcmp (windowName.value, name, windowName.items) == 0;
            xfree (windowName.value);
            Attributes a {};
            if (match && getAttributes (display, window, &a) != 0 && a.mapState == 2 /* IsViewable */)
            {
                int x = 0, y = 0;
                unsigned long child = 0;
                translate (display, window, defaultRoot (display), 0, 0, &x, &y, &child);
                return { x, y, a.width, a.height };
            }
        }

        for (auto child : childrenOf (window))
            if (const auto found = search (child, name); ! found.isEmpty())
                return found;

        return {};
    }

    using Sync = int (*) (void*, int);
    using DefaultRoot = unsigned long (*) (void*);
    using QueryTree = int (*) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
    using GetWMName = int (*) (void*, unsigned long, TextProperty*);
    using GetAttributes = int (*) (void*, unsigned long, void*);
    using Translate = int (*) (void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*);
    using Free = int (*) (void*);
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    using GetInputFocus = int (*) (void*, unsigned long*, int*);

    XConnection connection;
    void* display = nullptr;
    bool available = false;
    Sync sync = nullptr;
    DefaultRoot defaultRoot = nullptr;
    QueryTree queryTree = nullptr;
    GetWMName getWMName = nullptr;
    GetAttributes getAttributes = nullptr;
    Translate translate = nullptr;
    Free xfree = nullptr;
    SetErrorHandler setErrorHandler = nullptr;
    GetInputFocus getInputFocus = nullptr;
};
} // namespace testutil
