#pragma once

// Another application's window, for the keyboard-focus tests: a plain top-level window
// made with Xlib on an X connection of its own, as another program's would be. JUCE
// knows nothing of it, so when it takes the input focus the editor's window loses the
// focus while a component in it keeps the keyboard focus, exactly as when the user turns
// to another application. It behaves like a simple program: a click into it takes the
// input focus, typed keys are collected. Header-only, so the host tests (which do not
// link the test support library) can use it too.

#include "support/XConnection.h"
#include "support/XTestInput.h"
#include "support/XWindows.h"

#include <algorithm>
#include <unistd.h>
#include <string>

namespace testutil
{
class OtherApplicationWindow
{
public:
    /** Shows the window at (x, y) with the given size, without giving it the focus. */
    OtherApplicationWindow (int x, int y, int width, int height)
    {
        auto defaultRoot = connection.symbol<unsigned long (*) (void*)> ("XDefaultRootWindow");
        auto createWindow = connection.symbol<unsigned long (*) (void*, unsigned long, int, int, unsigned int, unsigned int,
                                                                 unsigned int, unsigned long, unsigned long)> ("XCreateSimpleWindow");
        auto selectInput = connection.symbol<int (*) (void*, unsigned long, long)> ("XSelectInput");
        auto storeName = connection.symbol<int (*) (void*, unsigned long, const char*)> ("XStoreName");
        auto mapWindow = connection.symbol<int (*) (void*, unsigned long)> ("XMapWindow");
        auto setNormalHints = connection.symbol<void (*) (void*, unsigned long, SizeHints*)> ("XSetWMNormalHints");
        sync = connection.symbol<Sync> ("XSync");
        pending = connection.symbol<Pending> ("XPending");
        nextEvent = connection.symbol<NextEvent> ("XNextEvent");
        setInputFocus = connection.symbol<SetInputFocus> ("XSetInputFocus");
        lookupString = connection.symbol<LookupString> ("XLookupString");
        destroyWindow = connection.symbol<DestroyWindow> ("XDestroyWindow");
        display = connection.get();

        if (display == nullptr || defaultRoot == nullptr || createWindow == nullptr || selectInput == nullptr
            || storeName == nullptr || mapWindow == nullptr || setNormalHints == nullptr || sync == nullptr || pending == nullptr
            || nextEvent == nullptr || setInputFocus == nullptr || lookupString == nullptr || destroyWindow == nullptr)
            return;

        window = createWindow (display, defaultRoot (display), x, y, (unsigned int) width, (unsigned int) height, 0, 0,
                               0xffffff);
        constexpr long keyPressMask = 1L << 0, buttonPressMask = 1L << 2;
        selectInput (display, window, keyPressMask | buttonPressMask);
        storeName (display, window, "other application");

        // Toolkits name their process on their windows: this one names a process other
        // than the host's (this test's), as another application's does.
        auto internAtom = connection.symbol<unsigned long (*) (void*, const char*, int)> ("XInternAtom");
        auto changeProperty = connection.symbol<int (*) (void*, unsigned long, unsigned long, unsigned long, int, int,
                                                         const unsigned char*, int)> ("XChangeProperty");
        if (internAtom != nullptr && changeProperty != nullptr)
        {
            constexpr unsigned long cardinal = 6; // XA_CARDINAL
            const long otherProcess = (long) getppid();
            changeProperty (display, window, internAtom (display, "_NET_WM_PID", 0), cardinal, 32, 0 /* PropModeReplace */,
                            reinterpret_cast<const unsigned char*> (&otherProcess), 1);
        }
        SizeHints hints {};
        hints.flags = 1L << 0 | 1L << 2; // USPosition, PPosition: a window manager keeps it there
        hints.x = x;
        hints.y = y;
        hints.width = width;
        hints.height = height;
        setNormalHints (display, window, &hints);
        mapWindow (display, window);
        sync (display, 0);
    }

    ~OtherApplicationWindow()
    {
        if (window != 0)
        {
            destroyWindow (display, window);
            sync (display, 0);
        }
    }

    OtherApplicationWindow (const OtherApplicationWindow&) = delete;
    OtherApplicationWindow& operator= (const OtherApplicationWindow&) = delete;

    bool isAvailable() const { return window != 0; }
    unsigned long nativeWindow() const { return window; }

    /** Handles the window's events, as the program would: a click takes the input
        focus, the text of typed keys is collected in typed. */
    void pump()
    {
        if (window == 0)
            return;

        while (pending (display) > 0)
        {
            Event event {};
            nextEvent (display, &event);
            constexpr int keyPress = 2, buttonPress = 4;
            constexpr int revertToParent = 2;
            if (event.type == buttonPress)
            {
                setInputFocus (display, window, revertToParent, 0 /* CurrentTime */);
                sync (display, 0);
            }
            else if (event.type == keyPress)
            {
                char text[16] = {};
                unsigned long sym = 0;
                const int n = lookupString (&event, text, (int) sizeof (text) - 1, &sym, nullptr);
                typed.append (text, (size_t) std::max (n, 0));
            }
        }
    }

    /** Whether the X input focus is in this window. */
    bool holdsInputFocus (XWindows& windows) const
    {
        return window != 0 && windows.isWithin (windows.inputFocus(), window);
    }

    /** Clicks into the window, as a user who turns to the other application does; true
        once the window holds the input focus. input's wait should call pump(). */
    bool takeFocus (XTestInput& input, XWindows& windows)
    {
        // A window manager places the window where it likes.
        auto bounds = windows.findViewable ("other application");
        for (int i = 0; i < 100 && bounds.isEmpty(); ++i)
        {
            input.wait (20);
            bounds = windows.findViewable ("other application");
        }
        if (bounds.isEmpty())
            return false;

        input.click (bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
        for (int i = 0; i < 100 && ! holdsInputFocus (windows); ++i)
            input.wait (20);
        input.wait (100);
        return holdsInputFocus (windows);
    }

    /** The text typed into the window so far. */
    std::string typed;

private:
    // XEvent: a union of 24 longs whose first member is the event type.
    struct Event
    {
        int type;
        long rest[23];
    };

    // XSizeHints.
    struct SizeHints
    {
        long flags;
        int x, y, width, height, minWidth, minHeight, maxWidth, maxHeight, widthInc, heightInc;
        int minAspect[2], maxAspect[2];
        int baseWidth, baseHeight, winGravity;
    };

    using Sync = int (*) (void*, int);
    using Pending = int (*) (void*);
    using NextEvent = int (*) (void*, Event*);
    using SetInputFocus = int (*) (void*, unsigned long, int, unsigned long);
    using LookupString = int (*) (Event*, char*, int, unsigned long*, void*);
    using DestroyWindow = int (*) (void*, unsigned long);

    XConnection connection;
    void* display = nullptr;
    unsigned long window = 0;
    Sync sync = nullptr;
    Pending pending = nullptr;
    NextEvent nextEvent = nullptr;
    SetInputFocus setInputFocus = nullptr;
    LookupString lookupString = nullptr;
    DestroyWindow destroyWindow = nullptr;
};
} // namespace testutil
