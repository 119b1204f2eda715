#pragma once

// Running the project's scripts and tools from the install tests: a program's exit code
// and output, an environment variable changed for a scope, files written byte for byte.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace installtest
{
struct ProcessResult
{
    int exitCode = -1;
    juce::String output; ///< standard output and error output together
};

/** Runs a program (args[0], searched in PATH) with this process's environment and
    waits for it; started = false when it could not be started. */
inline ProcessResult run (const juce::StringArray& args, bool* started = nullptr)
{
    ProcessResult result;
    juce::ChildProcess process;
    const bool ok = process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (started != nullptr)
        *started = ok;
    if (! ok)
        return result;

    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

/** Whether program is found in PATH. */
inline bool hasProgram (const juce::String& program)
{
    return run ({ "sh", "-c", "command -v \"$0\" >/dev/null", program }).exitCode == 0;
}

/** Sets an environment variable for the life of the object, then restores it. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            previous = std::string (old);
        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

/** Writes bytes to file exactly (creating its folder), replacing it. */
inline bool writeBytes (const juce::File& file, const std::string& bytes)
{
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && out.write (bytes.data(), bytes.size()) && (out.flush(), out.getStatus().wasOk());
}

/** Writes an executable shell script. */
inline bool writeScript (const juce::File& file, const std::string& text)
{
    return writeBytes (file, text) && file.setExecutePermission (true);
}
} // namespace installtest
