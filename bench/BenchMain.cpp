// Benchmark entry point: a private HOME (the processor writes settings and presets
// below it) and JUCE's message manager on the main thread, as in a host.
//
// Figures worth comparing are reported as counters: "rtf" is seconds of audio per
// second of one core, "ns_per_sample" the cost of one input sample.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main (int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "orvelle-bench-home-XXXXXX").string();
    if (mkdtemp (home.data()) == nullptr)
        return 2;
    setenv ("HOME", home.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
