#pragma once

// A stand-in for the desktop's opener (xdg-open), for tests of buttons and menu items
// that hand a file, a folder or a web address to it. Header-only, so the host tests
// (which do not link the test support library) can use it too.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testutil
{
/** Puts an xdg-open first on PATH (in folder/bin) that opens nothing and appends its
    arguments as one line to a record file, so a test can count and read the calls.
    PATH is restored when the object goes. */
class StandInOpener
{
public:
    explicit StandInOpener (const juce::File& folder)
        : bin (folder.getChildFile ("bin")), record (folder.getChildFile ("opened.txt"))
    {
        const auto opener = bin.getChildFile ("xdg-open");
        ready = bin.createDirectory().wasOk()
                && opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" + record.getFullPathName() + "\"\n",
                                           false, false, "\n")
                && opener.setExecutePermission (true);

        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        if (ready)
            setenv ("PATH", (bin.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~StandInOpener()
    {
        if (ready)
            setenv ("PATH", previousPath.toRawUTF8(), 1);
    }

    StandInOpener (const StandInOpener&) = delete;
    StandInOpener& operator= (const StandInOpener&) = delete;

    bool isReady() const { return ready; }

    /** The arguments of each call so far, one entry per call. */
    juce::StringArray calls() const
    {
        juce::StringArray lines;
        if (record.existsAsFile())
            lines.addLines (record.loadFileAsString().trimEnd());
        lines.removeEmptyStrings (false);
        return lines;
    }

private:
    juce::File bin, record;
    juce::String previousPath;
    bool ready = false;
};
} // namespace testutil
