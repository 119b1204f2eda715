// Entry point of every test executable: each process gets a HOME of its own in a
// temporary folder (the plug-in writes settings and presets below the user's
// folder), JUCE's message manager lives on the main thread, and the folder is
// removed again at exit. Under a bare X server (Xvfb, no window manager) the atoms
// that JUCE expects a window manager to have created are made first, so that tests
// can open real windows.

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
std::string makeTemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelle-test-home-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return pattern;
}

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
} // namespace

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    if (home.empty())
        return 2;

    setenv ("HOME", home.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");

    // As in a host: a write to a socket whose reader has gone (JUCE's message queue
    // while the message manager shuts down) reports an error instead of ending the
    // process.
    std::signal (SIGPIPE, SIG_IGN);

    testing::InitGoogleTest (&argc, argv);
    const WindowManagerAtoms windowManagerAtoms;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
