// scripts/install-files.sh, the installation step of scripts/install.sh, on stand-in
// build artefacts:
// - the manual lands in the data folder that the plug-in itself uses for the same HOME
//   (tesk::getDataFolder, which JUCE resolves from ~/.config/user-dirs.dirs), for
//   homes with "&" and spaces in their path and for files with several
//   XDG_CONFIG_HOME lines, quotes, "~", "." and ".." segments and DOS line ends;
// - a reinstall replaces each bundle as a whole;
// - a copy that fails part-way leaves the installed bundle as it was and nothing of
//   the partial copy behind.

#include "install/InstallTestSupport.h"

#include "framework/processor/DataFolder.h"

#include <gtest/gtest.h>

namespace
{
using installtest::ScopedEnvironment;

/** Stand-in build artefacts (the two bundles, each with a file that says "new") and a
    stand-in manual, in the test's own folder. */
struct Artefacts
{
    Artefacts()
    {
        EXPECT_TRUE (installtest::writeBytes (vst3().getChildFile ("Contents/x86_64-linux/Orvelle.so"), "new"));
        EXPECT_TRUE (installtest::writeBytes (lv2().getChildFile ("manifest.ttl"), "new"));
        EXPECT_TRUE (installtest::writeBytes (manual, "%PDF-1.4 stand-in manual\n"));
    }

    juce::File vst3() const { return folder.getChildFile ("VST3/Orvelle.vst3"); }
    juce::File lv2() const { return folder.getChildFile ("LV2/Orvelle.lv2"); }

    const juce::File base = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const juce::File folder = base.getChildFile ("artefacts");
    const juce::File manual = base.getChildFile ("Orvelle Manual.pdf");
};

/** Runs the script for the user whose HOME is home (the environment as it is otherwise). */
installtest::ProcessResult install (const Artefacts& artefacts, const juce::File& home)
{
    const ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
    const auto script = juce::File (ORVELLE_SOURCE_DIR).getChildFile ("scripts/install-files.sh");
    return installtest::run ({ "/bin/bash", script.getFullPathName(), artefacts.folder.getFullPathName(),
                               artefacts.manual.getFullPathName() });
}

/** The names in folder, hidden ones included. */
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (InstallFilesScript, TheManualLandsInTheDataFolderThePluginUses)
{
    struct Case
    {
        const char* name;
        const char* home;      ///< the home folder's name
        const char* userDirs;  ///< ~/.config/user-dirs.dirs, or null for none
        const char* folders;   ///< folders to create below home, separated by "|"
    };
    const Case cases[] = {
        { "home with & and a space", "R&D home", "XDG_CONFIG_HOME=\"$HOME/config\"\n", "config" },
        { "the first existing of several lines", "several",
          "# written by xdg-user-dirs-update\n"
          "XDG_CONFIG_HOME=\"$HOME/gone\"\n"
          "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
          "XDG_CONFIG_HOME=\"$HOME/a file\"\n"
          "  \tXDG_CONFIG_HOME = '$HOME/my config'  \n"
          "XDG_CONFIG_HOME=\"$HOME/config\"\n",
          "Desktop|my config|config" },
        { "no user-dirs.dirs", "plain", nullptr, "" },
        { "only a missing folder", "missing", "XDG_CONFIG_HOME=\"$HOME/gone\"\n", "" },
        { "mark, DOS line ends, ~, // and ..", "dos",
          "\xef\xbb\xbfXDG_CONFIG_HOME=\"~/c//d/./gone/../\"\r\nXDG_MUSIC_DIR=\"$HOME/Music\"\r\n", "c/d" },
        { "quotes that do not pair", "quotes", "XDG_CONFIG_HOME=\"$HOME/odd'\n", "odd" },
        { "a line without =, then an unquoted one", "unquoted",
          "XDG_CONFIG_HOME\nXDG_CONFIG_HOME=$HOME/un quoted\n", "un quoted" },
    };

    const Artefacts artefacts;
    const auto base = artefacts.base;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto home = base.getChildFile (c.home);
        ASSERT_TRUE (home.createDirectory().wasOk());
        for (const auto& folder : juce::StringArray::fromTokens (c.folders, "|", ""))
        {
            if (folder.isNotEmpty())
            {
                ASSERT_TRUE (home.getChildFile (folder).createDirectory().wasOk());
            }
        }
        ASSERT_TRUE (installtest::writeBytes (home.getChildFile ("a file"), "not a folder"));
        if (c.userDirs != nullptr)
        {
            ASSERT_TRUE (installtest::writeBytes (home.getChildFile (".config/user-dirs.dirs"), c.userDirs));
        }

        const auto result = install (artefacts, home);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        // The plug-in's own answer for this HOME, after the script ran: it creates a
        // missing folder, so a manual installed anywhere else is not found there.
        const ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
        const auto dataFolder = tesk::getDataFolder();
        ASSERT_NE (dataFolder, juce::File());
        EXPECT_TRUE (dataFolder.getChildFile ("Orvelle Manual.pdf").existsAsFile())
            << "the plug-in looks in " << dataFolder.getFullPathName() << "\n" << result.output;
        EXPECT_EQ (home.findChildFiles (juce::File::findFiles, true, "Orvelle Manual.pdf").size(), 1)
            << result.output;
        EXPECT_TRUE (home.getChildFile (".vst3/Orvelle.vst3/Contents/x86_64-linux/Orvelle.so").existsAsFile());
        EXPECT_TRUE (home.getChildFile (".lv2/Orvelle.lv2/manifest.ttl").existsAsFile());
    }
}

TEST (InstallFilesScript, AReinstallReplacesEachBundleWhole)
{
    const Artefacts artefacts;
    const auto home = artefacts.base.getChildFile ("user");
    const auto vst3 = home.getChildFile (".vst3/Orvelle.vst3");
    const auto lv2 = home.getChildFile (".lv2/Orvelle.lv2");
    ASSERT_TRUE (installtest::writeBytes (vst3.getChildFile ("Contents/x86_64-linux/Orvelle.so"), "old"));
    ASSERT_TRUE (installtest::writeBytes (vst3.getChildFile ("Contents/stale"), "old"));
    ASSERT_TRUE (installtest::writeBytes (lv2.getChildFile ("stale.ttl"), "old"));

    const auto result = install (artefacts, home);
    ASSERT_EQ (result.exitCode, 0) << result.output;

    EXPECT_EQ (vst3.getChildFile ("Contents/x86_64-linux/Orvelle.so").loadFileAsString(), "new");
    EXPECT_FALSE (vst3.getChildFile ("Contents/stale").exists());
    EXPECT_EQ (lv2.getChildFile ("manifest.ttl").loadFileAsString(), "new");
    EXPECT_FALSE (lv2.getChildFile ("stale.ttl").exists());
    EXPECT_EQ (namesIn (vst3.getParentDirectory()), juce::StringArray ("Orvelle.vst3"));
    EXPECT_EQ (namesIn (lv2.getParentDirectory()), juce::StringArray ("Orvelle.lv2"));
}

TEST (InstallFilesScript, AFailedCopyLeavesTheInstalledBundle)
{
    const Artefacts artefacts;

    // A cp that breaks off copying one bundle after it wrote part of it (a full disk).
    const auto bin = artefacts.base.getChildFile ("bin");
    ASSERT_TRUE (installtest::writeScript (bin.getChildFile ("cp"),
                                           "#!/bin/sh\n"
                                           "for last; do :; done\n"
                                           "for arg; do\n"
                                           "    if [ \"$arg\" = \"$FAIL_COPY_OF\" ]; then\n"
                                           "        target=\"$last\"\n"
                                           "        [ -d \"$target\" ] && target=\"$target/$(basename \"$arg\")\"\n"
                                           "        mkdir -p \"$target\" && echo partial > \"$target/partial\"\n"
                                           "        echo \"cp: error writing '$target/partial': No space left on device\" >&2\n"
                                           "        exit 1\n"
                                           "    fi\n"
                                           "done\n"
                                           "exec /bin/cp \"$@\"\n"));
    const ScopedEnvironment path ("PATH", bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}));

    struct Case
    {
        const char* name;
        juce::File source;
        const char* installed; ///< the bundle below home
        const char* file;      ///< a file of the installed bundle
    };
    const Case cases[] = {
        { "VST3", artefacts.vst3(), ".vst3/Orvelle.vst3", "Contents/x86_64-linux/Orvelle.so" },
        { "LV2", artefacts.lv2(), ".lv2/Orvelle.lv2", "manifest.ttl" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto home = artefacts.base.getChildFile (juce::String ("user ") + c.name);
        const auto bundle = home.getChildFile (c.installed);
        for (const auto* installed : { ".vst3/Orvelle.vst3/Contents/x86_64-linux/Orvelle.so", ".lv2/Orvelle.lv2/manifest.ttl" })
            ASSERT_TRUE (installtest::writeBytes (home.getChildFile (installed), "old"));

        const ScopedEnvironment failing ("FAIL_COPY_OF", c.source.getFullPathName());
        const auto result = install (artefacts, home);

        EXPECT_NE (result.exitCode, 0) << result.output;
        EXPECT_EQ (bundle.getChildFile (c.file).loadFileAsString(), "old") << result.output;
        EXPECT_FALSE (bundle.getChildFile ("partial").exists());
        EXPECT_EQ (namesIn (bundle.getParentDirectory()), juce::StringArray (bundle.getFileName())) << result.output;
    }
}
