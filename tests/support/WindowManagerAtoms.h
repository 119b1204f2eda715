#pragma once

// Used by the test and benchmark entry points before JUCE opens its first window.

#include "XConnection.h" // beside this file: the benchmarks include it by its path from the source root

#include <cstdlib>
#include <initializer_list>
#include <optional>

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

        connection.emplace();
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto internAtom = connection->symbol<InternAtom> ("XInternAtom");
        if (! connection->isOpen() || internAtom == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_PING" })
            internAtom (connection->get(), name, 0);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

    /** Makes an X error non-fatal for the whole process, as hosts and JUCE's own
        applications do (Xlib's default handler ends the process). JUCE's focus calls
        ask about windows of other clients, which may have gone by then: a window
        manager's frame of a dialog that just closed, for instance. */
    static void ignoreXErrorsAsHostsDo()
    {
        // libX11 stays loaded for the life of the process (JUCE loads it as well).
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        using Handler = int (*) (void*, void*);
        using SetErrorHandler = Handler (*) (Handler);
        if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setErrorHandler ([] (void*, void*) { return 0; });
    }

private:
    std::optional<XConnection> connection;
};
} // namespace testutil
