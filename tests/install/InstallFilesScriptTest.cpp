// scripts/install-files.sh, the installation step of scripts/install.sh, on stand-in
// build artefacts:
// - the manual lands in the data folder that the plug-in itself uses for the same HOME
//   (tesk::getDataFolder, which JUCE resolves from ~/.config/user-dirs.dirs), for
//   homes with "&" and spaces in their path and for files with several
//   XDG_CONFIG_HOME lines, quotes, "~", "." and ".." segments and DOS line ends;
// - a reinstall replaces each bundle as a whole;
// - a copy that fails part-way leaves the installed bundle as it was and nothing of
//   the partial copy behind;
// - leftovers of earlier runs (partial copies, old bundles moved aside), removable or
//   not, never block an install, and an old bundle that cannot be removed completely
//   does not fail one: the exit status says whether the new bundle is in place, and
//   when it is not, the installed one is as it was.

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

/** Stand-ins for cp, mv and rm in a folder of their own, to put in front of PATH:
    - cp fails when one of its arguments is $FAIL_COPY_OF, after it wrote part of the
      copy (a full disk);
    - mv fails when one of its arguments is $FAIL_MOVE_OF while that exists (a folder
      that cannot be renamed or replaced: immutable, or a mount point);
    - rm acts as it does for a user other than root: the entries of a folder without
      write permission stay, and so do the folders above them. The tests may run as
      root, whom permissions do not stop. */
juce::File writeStandIns (const juce::File& bin)
{
    EXPECT_TRUE (installtest::writeScript (bin.getChildFile ("cp"),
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
    EXPECT_TRUE (installtest::writeScript (bin.getChildFile ("mv"),
                                           "#!/bin/sh\n"
                                           "for arg; do\n"
                                           "    if [ \"$arg\" = \"$FAIL_MOVE_OF\" ] && [ -e \"$arg\" ]; then\n"
                                           "        echo \"mv: cannot move '$arg': Operation not permitted\" >&2\n"
                                           "        exit 1\n"
                                           "    fi\n"
                                           "done\n"
                                           "exec /bin/mv \"$@\"\n"));
    EXPECT_TRUE (installtest::writeScript (bin.getChildFile ("rm"),
                                           "#!/bin/bash\n"
                                           "status=0\n"
                                           "for path; do\n"
                                           "    case $path in -*) continue ;; esac\n"
                                           "    [ -e \"$path\" ] || [ -L \"$path\" ] || continue\n"
                                           "    while IFS= read -r -d '' entry; do\n"
                                           "        if [ -z \"$(find \"$(dirname -- \"$entry\")\" -maxdepth 0 -perm -u=w)\" ]; then\n"
                                           "            echo \"rm: cannot remove '$entry': Permission denied\" >&2\n"
                                           "            status=1\n"
                                           "        elif [ -d \"$entry\" ] && [ ! -L \"$entry\" ]; then\n"
                                           "            /bin/rmdir -- \"$entry\" 2>/dev/null || status=1\n"
                                           "        else\n"
                                           "            /bin/rm -f -- \"$entry\" || status=1\n"
                                           "        fi\n"
                                           "    done < <(find \"$path\" -depth -print0)\n"
                                           "done\n"
                                           "exit $status\n"));
    return bin;
}

/** PATH with the stand-ins first, for the life of the object. */
struct StandInsOnPath
{
    explicit StandInsOnPath (const juce::File& base) : bin (writeStandIns (base.getChildFile ("bin"))) {}

    const juce::File bin;
    const ScopedEnvironment path { "PATH", bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}) };
};

/** Makes folder (with a file in it) and takes its write permission away. */
void makeReadOnlyFolder (const juce::File& folder)
{
    EXPECT_TRUE (installtest::writeBytes (folder.getChildFile ("kept"), "old"));
    EXPECT_TRUE (folder.setReadOnly (true, false));
}

/** Gives every folder below base its write permission back at the end of a test,
    wherever the install moved it, so that the test's folder can be removed. */
struct WritableAgainAtEnd
{
    ~WritableAgainAtEnd() { installtest::run ({ "chmod", "-R", "u+w", base.getFullPathName() }); }

    const juce::File base;
};

/** Installed bundles of both formats, each with a file that says "old" and a file
    that the new bundle does not have. */
void installOldBundles (const juce::File& home)
{
    for (const auto* file : { ".vst3/Orvelle.vst3/Contents/x86_64-linux/Orvelle.so", ".vst3/Orvelle.vst3/Contents/stale",
                              ".lv2/Orvelle.lv2/manifest.ttl", ".lv2/Orvelle.lv2/stale.ttl" })
        EXPECT_TRUE (installtest::writeBytes (home.getChildFile (file), "old"));
}

/** Whether both bundles below home are the new ones, whole and nothing else. */
void expectNewBundles (const juce::File& home, const juce::String& output)
{
    const auto vst3 = home.getChildFile (".vst3/Orvelle.vst3");
    const auto lv2 = home.getChildFile (".lv2/Orvelle.lv2");
    EXPECT_EQ (vst3.getChildFile ("Contents/x86_64-linux/Orvelle.so").loadFileAsString(), "new") << output;
    EXPECT_EQ (lv2.getChildFile ("manifest.ttl").loadFileAsString(), "new") << output;
    EXPECT_EQ (vst3.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 3) << output;
    EXPECT_EQ (namesIn (lv2), juce::StringArray ("manifest.ttl")) << output;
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
    const StandInsOnPath standIns (artefacts.base);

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

TEST (InstallFilesScript, LeftoversOfEarlierRunsNeverBlockAnInstall)
{
    const Artefacts artefacts;
    const WritableAgainAtEnd writable { artefacts.base };
    const StandInsOnPath standIns (artefacts.base);

    struct Leftover
    {
        const char* bundle;   ///< the installed bundle below home
        const char* leftover; ///< what an earlier run left next to it
    };
    const Leftover leftovers[] = {
        { ".vst3/Orvelle.vst3", ".vst3/.Orvelle.vst3.old" },
        { ".vst3/Orvelle.vst3", ".vst3/.Orvelle.vst3.partial" },
        { ".lv2/Orvelle.lv2", ".lv2/.Orvelle.lv2.old" },
        { ".lv2/Orvelle.lv2", ".lv2/.Orvelle.lv2.partial" },
    };
    enum Kind { removable, readOnlyInside, fixedInPlace };
    const char* const kindNames[] = { "removable", "with a read-only folder inside", "neither removable nor movable" };

    int n = 0;
    for (const auto& c : leftovers)
    {
        for (const auto kind : { removable, readOnlyInside, fixedInPlace })
        {
            SCOPED_TRACE (juce::String (c.leftover) + ", " + kindNames[kind]);
            const auto home = artefacts.base.getChildFile ("user " + juce::String (++n));
            const auto bundle = home.getChildFile (c.bundle);
            const auto leftover = home.getChildFile (c.leftover);
            installOldBundles (home);
            ASSERT_TRUE (installtest::writeBytes (leftover.getChildFile ("manifest.ttl"), "left over"));
            if (kind != removable)
                makeReadOnlyFolder (leftover.getChildFile ("Contents/resources"));

            // And every later run; once the leftover can be removed, it goes.
            for (int attempt = 1; attempt <= 3; ++attempt)
            {
                SCOPED_TRACE ("run " + juce::String (attempt));
                if (attempt == 3)
                    installtest::run ({ "chmod", "-R", "u+w", home.getFullPathName() });
                const ScopedEnvironment fixed ("FAIL_MOVE_OF", kind == fixedInPlace && attempt < 3 ? leftover.getFullPathName() : juce::String());

                const auto result = install (artefacts, home);
                EXPECT_EQ (result.exitCode, 0) << result.output;
                expectNewBundles (home, result.output);

                const auto names = namesIn (bundle.getParentDirectory());
                if (kind == removable || attempt == 3)
                {
                    EXPECT_EQ (names, juce::StringArray (bundle.getFileName())) << result.output;
                    EXPECT_FALSE (result.output.contains ("warning")) << result.output;
                }
                else
                {
                    // What is left is named, and stays one folder however often the script runs.
                    EXPECT_TRUE (result.output.contains ("warning: could not remove " + bundle.getParentDirectory().getFullPathName() + "/."))
                        << result.output;
                    EXPECT_EQ (names.size(), 2) << names.joinIntoString (", ");
                }
            }
        }
    }
}

TEST (InstallFilesScript, TheExitStatusSaysWhetherTheNewBundleIsInPlace)
{
    const Artefacts artefacts;
    const WritableAgainAtEnd writable { artefacts.base };
    const StandInsOnPath standIns (artefacts.base);

    struct Case
    {
        const char* name;
        bool readOnlyInside;      ///< the installed bundles have a read-only folder inside
        bool copyFails;           ///< the copy of the VST3 bundle breaks off
        bool bundleFixedInPlace;  ///< the installed VST3 bundle cannot be moved aside
        bool leftoverOld;         ///< an old copy that cannot be removed lies next to it
        bool killedRunMovedAside; ///< a killed run left the installed bundle aside
        bool installed;           ///< the new bundles are in place
    };
    const Case cases[] = {
        { "the old bundles cannot be removed completely", true, false, false, false, false, true },
        { "the installed bundle cannot be moved aside", false, false, true, false, false, false },
        { "a failed copy next to an old copy that cannot be removed", false, true, false, true, false, false },
        { "a failed copy after a killed run moved the bundle aside", false, true, false, false, true, false },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto home = artefacts.base.getChildFile ("user " + juce::String (++n));
        const auto vst3 = home.getChildFile (".vst3/Orvelle.vst3");
        const auto lv2 = home.getChildFile (".lv2/Orvelle.lv2");
        const auto old = home.getChildFile (".vst3/.Orvelle.vst3.old");
        installOldBundles (home);
        if (c.readOnlyInside)
        {
            makeReadOnlyFolder (vst3.getChildFile ("Contents/resources"));
            makeReadOnlyFolder (lv2.getChildFile ("modgui"));
        }
        if (c.leftoverOld)
            makeReadOnlyFolder (old.getChildFile ("Contents/resources"));
        if (c.killedRunMovedAside)
        {
            ASSERT_TRUE (vst3.moveFileTo (old));
        }

        const ScopedEnvironment failingCopy ("FAIL_COPY_OF", c.copyFails ? artefacts.vst3().getFullPathName() : juce::String());
        const ScopedEnvironment fixed ("FAIL_MOVE_OF", c.bundleFixedInPlace ? vst3.getFullPathName() : juce::String());
        const auto result = install (artefacts, home);

        if (c.installed)
        {
            EXPECT_EQ (result.exitCode, 0) << result.output;
            expectNewBundles (home, result.output);
            for (const auto& bundle : { vst3, lv2 })
                EXPECT_TRUE (result.output.contains ("warning: could not remove " + bundle.getParentDirectory().getFullPathName() + "/."))
                    << result.output;
        }
        else
        {
            EXPECT_NE (result.exitCode, 0) << result.output;
            EXPECT_EQ (vst3.getChildFile ("Contents/x86_64-linux/Orvelle.so").loadFileAsString(), "old") << result.output;
            EXPECT_EQ (vst3.getChildFile ("Contents/stale").loadFileAsString(), "old") << result.output;
            EXPECT_FALSE (vst3.getChildFile ("partial").exists());
            EXPECT_FALSE (home.getChildFile (".vst3/.Orvelle.vst3.partial").exists());
        }
    }
}
