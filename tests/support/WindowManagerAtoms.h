#pragma once

// Used by the test and benchmark entry points before JUCE opens its first window.

#include <cstdlib>
#include <dlfcn.h>
#include <initializer_list>

namespace testutil
{
/** JUCE 7 sets and reads window properties named by atoms it only looks up (never
    creates), such as "WM_PROTOCOLS" and "WM_STATE" when a window is made and placed;
    with no window manager running these atoms do not exist and Xlib ends the process
    on the resulting BadAtom error. This makes them on a connection of its own, which
    stays open while the tests run: a bare X server forgets its atoms when its last
    client leaves. libX11 is opened at run time, as JUCE itself does. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;

        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;

        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

        if (openDisplay == nullptr || internAtom == nullptr || closeDisplay == nullptr)
            return;

        display = openDisplay (nullptr);
        if (display == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_PING" })
            internAtom (display, name, 0);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (x11 != nullptr)
            dlclose (x11);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    using CloseDisplay = int (*) (void*);
    void* x11 = nullptr;
    void* display = nullptr;
    CloseDisplay closeDisplay = nullptr;
};
} // namespace testutil
