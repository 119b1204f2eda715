// Entry point of every test executable: each process gets a HOME of its own in a
// temporary folder (the plug-in writes settings and presets below the user's
// folder), JUCE's message manager lives on the main thread, and the folder is
// removed again at exit.

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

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

    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
