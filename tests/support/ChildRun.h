#pragma once

// A test case's work in a child process: this executable again, filtered to the
// current test, told what to do by variables in its environment. A crash or a hang of
// the child fails the parent's case instead of ending the run. Header-only, for the
// host tests too.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace testutil
{
struct ChildRun
{
    bool finished = false;
    juce::String output;

    /** The child ran its one test, and it passed (a crash ends it without this line). */
    bool passed() const { return finished && output.contains ("[  PASSED  ] 1 test."); }
};

/** Runs the current test in a child process with variables set in its environment
    (they are set here only while it starts), its main thread's stack limited to
    stackBytes when that is not 0, and ends it after timeoutMs. */
inline ChildRun runCurrentTestInChild (const std::vector<std::pair<std::string, std::string>>& variables, int timeoutMs,
                                       rlim_t stackBytes = 0)
{
    for (const auto& [name, value] : variables)
        setenv (name.c_str(), value.c_str(), 1);

    rlimit stack {};
    const bool limitStack = stackBytes != 0 && getrlimit (RLIMIT_STACK, &stack) == 0;
    if (limitStack)
    {
        auto limited = stack;
        limited.rlim_cur = stackBytes;
        setrlimit (RLIMIT_STACK, &limited);
    }

    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const bool started = child.start (juce::StringArray { self.getFullPathName(),
                                                          juce::String ("--gtest_filter=") + info->test_suite_name() + "."
                                                              + info->name() });
    if (limitStack)
        setrlimit (RLIMIT_STACK, &stack);
    for (const auto& [name, value] : variables)
        unsetenv (name.c_str());

    ChildRun run;
    if (! started)
        return run;
    run.finished = child.waitForProcessToFinish (timeoutMs);
    if (! run.finished)
        child.kill();
    run.output = child.readAllProcessOutput();
    return run;
}
} // namespace testutil
