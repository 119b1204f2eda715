// Benchmark entry point: a private HOME (the processor writes settings and presets
// below it) and JUCE's message manager on the main thread, as in a host; under an X
// server without a window manager the atoms JUCE expects are made first.
//
// Figures worth comparing are reported as counters: "rtf" is seconds of audio per
// second of one core, "ns_per_sample" the cost of one input sample.
//
// --vector_path=separate|sse2|avx2|avx512 runs the engine's hot loops on that path
// instead of the widest one the processor supports (see dsp/VectorPath.h); the path in
// use is printed with the context.

#include "tests/support/WindowManagerAtoms.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include "dsp/VectorPath.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
/** Takes --vector_path=NAME out of the arguments and applies it; false for an unknown name. */
bool applyVectorPath (int& argc, char** argv)
{
    constexpr const char* flag = "--vector_path=";
    bool ok = true;
    int kept = 0;
    for (int i = 0; i < argc; ++i)
    {
        if (i > 0 && std::strncmp (argv[i], flag, std::strlen (flag)) == 0)
        {
            const char* name = argv[i] + std::strlen (flag);
            bool known = false;
            for (auto path : { tesk::VectorPath::separate, tesk::VectorPath::sse2, tesk::VectorPath::avx2, tesk::VectorPath::avx512 })
            {
                if (std::strcmp (name, tesk::vectorPathName (path)) == 0)
                {
                    tesk::setVectorPath (path);
                    known = true;
                }
            }
            ok = ok && known;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    std::string home = (std::filesystem::temp_directory_path() / "orvelle-bench-home-XXXXXX").string();
    if (mkdtemp (home.data()) == nullptr)
        return 2;
    setenv ("HOME", home.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    if (! applyVectorPath (argc, argv))
    {
        std::fprintf (stderr, "unknown --vector_path: use separate, sse2, avx2 or avx512\n");
        return 1;
    }

    // The editor benchmarks open a real window, under a bare X server too.
    const testutil::WindowManagerAtoms windowManagerAtoms;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        benchmark::AddCustomContext ("vector_path", tesk::vectorPathName (tesk::vectorPath()));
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
