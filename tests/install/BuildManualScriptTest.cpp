// docs/BuildManual.cmake, the build step that typesets the manual: what groff reports
// while it succeeds is shown and the PDF is made; a groff that fails, or that writes
// something other than a PDF, fails the step and leaves no output file behind.

#include "install/InstallTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using installtest::ProcessResult;

juce::File home()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

/** Runs the build step with groff, source and output as given. */
ProcessResult buildManual (const juce::String& groff, const juce::File& source, const juce::File& output)
{
    const auto script = juce::File (ORVELLE_SOURCE_DIR).getChildFile ("docs/BuildManual.cmake");
    return installtest::run ({ ORVELLE_CMAKE_COMMAND, "-DGROFF=" + groff, "-DSOURCE=" + source.getFullPathName(),
                               "-DOUTPUT=" + output.getFullPathName(), "-DVERSION=1.2.3", "-P",
                               script.getFullPathName() });
}

bool startsWithPdfHeader (const juce::File& file)
{
    juce::MemoryBlock head;
    return file.loadFileAsData (head) && head.toString().startsWith ("%PDF-");
}
} // namespace

TEST (BuildManualScript, AGroffWarningIsShownAndThePdfIsMade)
{
    const juce::String groffPath (ORVELLE_GROFF_PROGRAM); // "...-NOTFOUND" when CMake found none
    if (! juce::File::isAbsolutePath (groffPath) || ! juce::File (groffPath).existsAsFile())
        GTEST_SKIP() << "groff is not installed";
    const juce::File groff (groffPath);
    if (! installtest::hasProgram ("gropdf"))
        GTEST_SKIP() << "groff's PDF output (gropdf) is not installed";

    // A glyph that no font has: groff warns on its error output and typesets the rest.
    const auto source = home().getChildFile ("warning.ms");
    ASSERT_TRUE (installtest::writeBytes (source, ".PP\nVersion \\*[version], a missing glyph: \\[nosuchglyph].\n"));
    const auto output = home().getChildFile ("Warning Manual.pdf");

    const auto result = buildManual (groff.getFullPathName(), source, output);
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (startsWithPdfHeader (output));
    EXPECT_TRUE (result.output.contains ("nosuchglyph")) << "the warning is not shown:\n" << result.output;
    EXPECT_TRUE (result.output.contains ("CMake Warning")) << result.output;
    EXPECT_FALSE (output.getSiblingFile (output.getFileName() + ".partial").exists());
}

TEST (BuildManualScript, AFailedRunOrNoPdfFailsAndLeavesNoOutput)
{
    struct Case
    {
        const char* name;
        const char* groff; ///< a stand-in groff: a shell script
        const char* said;  ///< what the step's output must show
    };
    const Case cases[] = {
        { "non-zero exit after a PDF", "printf '%%PDF-1.4\\n'\necho 'gropdf: broken font' >&2\nexit 3\n", "exit 3" },
        { "non-zero exit, silent", "printf '%%PDF-1.4\\n'\nexit 1\n", "exit 1" },
        { "no PDF", "echo 'not a pdf'\n", "wrote no PDF" },
        { "nothing at all", "exit 0\n", "wrote no PDF" },
    };

    const auto source = home().getChildFile ("manual.ms");
    ASSERT_TRUE (installtest::writeBytes (source, ".PP\nText.\n"));

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto groff = home().getChildFile ("groff-" + juce::String (++n));
        ASSERT_TRUE (installtest::writeScript (groff, std::string ("#!/bin/sh\n") + c.groff));
        const auto output = home().getChildFile ("Manual " + juce::String (n) + ".pdf");

        const auto result = buildManual (groff.getFullPathName(), source, output);
        EXPECT_NE (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains (c.said)) << result.output;
        EXPECT_FALSE (output.exists());
        EXPECT_FALSE (output.getSiblingFile (output.getFileName() + ".partial").exists());
    }
}
