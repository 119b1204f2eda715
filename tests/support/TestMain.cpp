// Entry point of every test executable: each process gets a HOME of its own in a
// temporary folder (the plug-in writes settings and presets below the user's
// folder), and each test a fresh HOME below that one, so that no setting, preset or
// colour scheme a test leaves behind reaches the next test, whether the tests run one
// process each (CTest) or all in one process. JUCE's message manager lives on the main
// thread, and the folder is removed again at exit. Under a bare X server (Xvfb, no window manager) the atoms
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

/** Points HOME at an empty folder of its own for each test and removes it after the
    test. The settings file, the presets and the colour schemes all live below HOME
    (JUCE reads HOME each time it resolves a user folder), and the settings file is
    written when the last processor of a test goes, so the next test starts from no
    settings at all, exactly like a test in a process of its own. */
class FreshHomePerTest : public testing::EmptyTestEventListener
{
public:
    explicit FreshHomePerTest (std::string processHome) : base (std::move (processHome)) {}

    void OnTestStart (const testing::TestInfo&) override
    {
        current = base + "/test-" + std::to_string (++started);
        std::error_code ignored;
        std::filesystem::create_directory (current, ignored);
        setenv ("HOME", current.c_str(), 1);
    }

    void OnTestEnd (const testing::TestInfo&) override
    {
        setenv ("HOME", base.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all (current, ignored);
    }

private:
    std::string base, current;
    int started = 0;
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
    testing::UnitTest::GetInstance()->listeners().Append (new FreshHomePerTest (home));
    const testutil::WindowManagerAtoms windowManagerAtoms;
    testutil::WindowManagerAtoms::ignoreXErrorsAsHostsDo();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
