// Entry point of every test executable: each process gets a HOME of its own in a
// temporary folder (the plug-in writes settings and presets below the user's
// folder), JUCE's message manager lives on the main thread, and the folder is
// removed again at exit. Under a bare X server (Xvfb, no window manager) the atoms
// that JUCE expects a window manager to have created are made first, so that tests
// can open real windows.

#include "support/WindowManagerAtoms.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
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
    const testutil::WindowManagerAtoms windowManagerAtoms;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
