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
//   when it is not, the installed one is as it was;
// - runs started together take turns, also when their HOMEs are spelt differently or
//   share only the data folder: each ends with status 0 and the bundles whole, none
//   nested in another;
// - a run stopped by a signal at any step leaves the installed or the new bundle in
//   place and nothing of its own beside it;
// - a run stopped by a signal at any point from its start until it holds its locks,
//   or while it waits for a lock that another run holds, ends at once by that signal
//   with the installed bundles as they were, and leaves no lock file of its own
//   behind, nor removes one that another run holds.

#include "install/InstallTestSupport.h"

#include "framework/processor/DataFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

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

/** The command that runs the script on artefacts. It runs below sh, which reports a
    run that a signal ended as a shell does, 128 + the signal's number (for a process
    that a signal ended juce::ChildProcess reports 0, a success). */
juce::StringArray installCommand (const Artefacts& artefacts)
{
    const auto script = juce::File (ORVELLE_SOURCE_DIR).getChildFile ("scripts/install-files.sh");
    return { "/bin/sh", "-c", "\"$@\"; exit $?", "sh", "/bin/bash", script.getFullPathName(),
             artefacts.folder.getFullPathName(), artefacts.manual.getFullPathName() };
}

/** Runs the script for the user whose HOME is home (the environment as it is otherwise). */
installtest::ProcessResult install (const Artefacts& artefacts, const juce::File& home)
{
    const ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
    return installtest::run (installCommand (artefacts));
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

/** Stand-ins for cp, mv, rm and flock in a folder of their own, to put in front of PATH:
    - cp fails when one of its arguments is $FAIL_COPY_OF, after it wrote part of the
      copy (a full disk);
    - mv fails when one of its arguments is $FAIL_MOVE_OF while that exists (a folder
      that cannot be renamed or replaced: immutable, or a mount point);
    - cp and mv stop a run at a chosen step (the environment of a Step, below):
      before or after the command $STEP_COMMAND whose first operand is $STEP_SOURCE,
      they leave the file "reached" in $STEP_FOLDER and then wait there for a file
      "go" (at most 60 s), or send the run (their parent) the signal $STEP_ACTION;
    - flock leaves the file "locking" in $STEP_FOLDER before it waits for a lock; when
      $STEP_COMMAND is flock, the first time it is to wait for a lock it also leaves
      the file "reached" there and sends the run (its parent) the signal $STEP_ACTION;
    - rm acts as it does for a user other than root: the entries of a folder without
      write permission stay, and so do the folders above them. The tests may run as
      root, whom permissions do not stop. */
juce::File writeStandIns (const juce::File& bin)
{
    const std::string step = "step() {\n"
                             "    [ \"$STEP_COMMAND\" = \"$1\" ] && [ \"$STEP_WHEN\" = \"$2\" ] || return 0\n"
                             "    shift 2\n"
                             "    for operand; do\n"
                             "        case $operand in -*) ;; *) break ;; esac\n"
                             "    done\n"
                             "    [ \"$operand\" = \"$STEP_SOURCE\" ] || return 0\n"
                             "    : > \"$STEP_FOLDER/reached\"\n"
                             "    if [ \"$STEP_ACTION\" != pause ]; then\n"
                             "        kill -s \"$STEP_ACTION\" \"$PPID\"\n"
                             "        return 0\n"
                             "    fi\n"
                             "    tries=0\n"
                             "    until [ -e \"$STEP_FOLDER/go\" ]; do\n"
                             "        tries=$((tries + 1))\n"
                             "        if [ \"$tries\" -gt 1200 ]; then\n"
                             "            echo \"stand-in $STEP_COMMAND: no go within 60 s\" >&2\n"
                             "            exit 1\n"
                             "        fi\n"
                             "        sleep 0.05\n"
                             "    done\n"
                             "}\n";
    EXPECT_TRUE (installtest::writeScript (bin.getChildFile ("cp"),
                                           "#!/bin/sh\n" + step +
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
                                           "step cp before \"$@\"\n"
                                           "/bin/cp \"$@\" || exit\n"
                                           "step cp after \"$@\"\n"));
    EXPECT_TRUE (installtest::writeScript (bin.getChildFile ("mv"),
                                           "#!/bin/sh\n" + step +
                                           "for arg; do\n"
                                           "    if [ \"$arg\" = \"$FAIL_MOVE_OF\" ] && [ -e \"$arg\" ]; then\n"
                                           "        echo \"mv: cannot move '$arg': Operation not permitted\" >&2\n"
                                           "        exit 1\n"
                                           "    fi\n"
                                           "done\n"
                                           "step mv before \"$@\"\n"
                                           "/bin/mv \"$@\" || exit\n"
                                           "step mv after \"$@\"\n"));
    EXPECT_TRUE (installtest::writeScript (bin.getChildFile ("flock"),
                                           "#!/bin/sh\n"
                                           "[ -z \"$STEP_FOLDER\" ] || : > \"$STEP_FOLDER/locking\"\n"
                                           "if [ \"$STEP_COMMAND\" = flock ] && [ \"$1\" = -x ] && [ ! -e \"$STEP_FOLDER/reached\" ]; then\n"
                                           "    : > \"$STEP_FOLDER/reached\"\n"
                                           "    kill -s \"$STEP_ACTION\" \"$PPID\"\n"
                                           "fi\n"
                                           "exec /usr/bin/flock \"$@\"\n"));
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

/** The folder "user" below base, a home with old bundles (installOldBundles). */
juce::File homeWithOldBundles (const juce::File& base)
{
    const auto home = base.getChildFile ("user");
    installOldBundles (home);
    return home;
}

/** The file a step's source names: "vst3" or "manual", an artefact; else the path below home. */
juce::File stepSource (const Artefacts& artefacts, const juce::String& name, const juce::File& home)
{
    return name == "vst3" ? artefacts.vst3() : name == "manual" ? artefacts.manual : home.getChildFile (name);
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

/** Whether the folders below home that the script installs into hold the installed
    files and nothing else (no partial or old copy, no lock file); the data folder only
    when it is below home (~/.config). */
void expectOnlyTheInstalledFiles (const juce::File& home, const juce::String& output, bool dataFolderBelowHome = true)
{
    EXPECT_EQ (namesIn (home.getChildFile (".vst3")).joinIntoString ("|"), "Orvelle.vst3") << output;
    EXPECT_EQ (namesIn (home.getChildFile (".lv2")).joinIntoString ("|"), "Orvelle.lv2") << output;
    if (dataFolderBelowHome)
    {
        EXPECT_EQ (namesIn (home.getChildFile (".config/Dunmere/com.dunmere.orvelle")).joinIntoString ("|"), "Orvelle Manual.pdf")
            << output;
    }
}

/** Waits (at most milliseconds) until condition holds; false when it did not. */
bool waitUntil (const std::function<bool()>& condition, juce::uint32 milliseconds = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + milliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

/** Where the stand-ins (writeStandIns) stop a run: before or after the command whose
    first operand is source, to wait for a go or to send the run a signal. */
struct Step
{
    const char* command = ""; ///< "cp", "mv" or "flock"; empty: nowhere
    juce::File source;
    const char* when = "after";
    const char* action = "pause"; ///< or a signal's name
};

/** The environment that tells the stand-ins step, for the life of the object; folder
    holds the files the stand-ins and the test tell each other by. */
struct StepEnvironment
{
    StepEnvironment (const Step& step, const juce::File& folder)
        : command ("STEP_COMMAND", step.command),
          source ("STEP_SOURCE", step.source.getFullPathName()),
          when ("STEP_WHEN", step.when),
          action ("STEP_ACTION", step.action),
          markers ("STEP_FOLDER", folder.getFullPathName())
    {
        EXPECT_TRUE (folder.createDirectory().wasOk());
    }

    const ScopedEnvironment command, source, when, action, markers;
};

/** A run of the script for home started in the background, stopped by the stand-ins at
    step (markers in folder). */
class BackgroundRun
{
public:
    BackgroundRun (const Artefacts& artefacts, const juce::File& home, const Step& step, const juce::File& stepFolder)
        : folder (stepFolder)
    {
        const StepEnvironment environment (step, folder);
        const ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
        started = process.start (installCommand (artefacts), juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        EXPECT_TRUE (started);
    }

    ~BackgroundRun()
    {
        if (! finished())
        {
            go();
            if (! waitUntil ([this] { return finished(); }))
                process.kill();
        }
    }

    /** Whether the run has ended. Asked once more after the end, JUCE would report an
        exit code of 0 (waitpid has nothing left to report), so the end is remembered. */
    bool finished()
    {
        ended = ended || ! started || ! process.isRunning();
        return ended;
    }
    bool reachedStep() const { return folder.getChildFile ("reached").exists(); }
    bool waitsForALock() const { return folder.getChildFile ("locking").exists(); }
    void go() { EXPECT_TRUE (folder.getChildFile ("go").create().wasOk()); }

    /** Lets the run go on from its step and waits for its end. */
    installtest::ProcessResult finish()
    {
        go();
        installtest::ProcessResult result;
        if (! waitUntil ([this] { return finished(); }))
        {
            process.kill();
            result.output = "the run did not end within 60 s";
            return result;
        }
        result.output = process.readAllProcessOutput();
        result.exitCode = (int) process.getExitCode();
        return result;
    }

    const juce::File folder;

private:
    juce::ChildProcess process;
    bool started = false, ended = false;
};

/** A start-up file for bash (BASH_ENV) that stops a run of the script by a signal at a
    chosen point between two of its commands. Counted are the commands that the run
    itself (no subshell) runs at its main level or in lock_folders and the functions
    that calls, up to the end of lock_folders; before the $SIGNAL_POINT-th of them the
    run writes the name of the function it is in ("main" at the main level) to the file
    "reached" in $STEP_FOLDER and sends itself the signal $SIGNAL_NAME, which it
    handles at once. Other programs that bash runs are left alone. */
const char* const signalPointStartup = R"(if [[ $0 == */install-files.sh ]]; then
    set -T
    signal_point_count=0 signal_point_locking="" signal_point_done=""
    signal_point() {
        [[ $BASHPID == "$$" && -z $signal_point_done ]] || return 0
        case " ${FUNCNAME[*]:1} " in
            *" lock_folders "*)
                signal_point_locking=1 ;;
            " main ")
                if [[ -n $signal_point_locking ]]; then
                    signal_point_done=1
                    return 0
                fi ;;
            *)
                return 0 ;;
        esac
        signal_point_count=$((signal_point_count + 1))
        if [[ $signal_point_count == "${SIGNAL_POINT:-0}" ]]; then
            signal_point_done=1
            printf '%s\n' "${FUNCNAME[1]}" > "$STEP_FOLDER/reached"
            kill -s "$SIGNAL_NAME" "$$"
        fi
        return 0
    }
    trap signal_point DEBUG
fi
)";

/** Locks held on the lock files of folders for the life of the object, as another run
    of the script holds them (flock on a lock file of the script's name in each). */
class HeldLocks
{
public:
    explicit HeldLocks (const juce::Array<juce::File>& folders)
    {
        for (const auto& folder : folders)
        {
            EXPECT_TRUE (folder.createDirectory().wasOk());
            const auto path = folder.getChildFile (".Orvelle.install.lock").getFullPathName();
            const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            EXPECT_GE (fd, 0) << path;
            if (fd >= 0)
            {
                EXPECT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0) << path;
                fds.push_back (fd);
            }
        }
    }

    ~HeldLocks() { release(); }

    /** Lets go of the locks, leaving the lock files where they are. */
    void release()
    {
        for (const int fd : fds)
            ::close (fd);
        fds.clear();
    }

    HeldLocks (const HeldLocks&) = delete;
    HeldLocks& operator= (const HeldLocks&) = delete;

private:
    std::vector<int> fds;
};

/** The folders that the script installs into for home: ~/.vst3, ~/.lv2 and the data
    folder (~/.config). */
juce::Array<juce::File> installFolders (const juce::File& home)
{
    return { home.getChildFile (".vst3"), home.getChildFile (".lv2"), home.getChildFile (".config/Dunmere/com.dunmere.orvelle") };
}

/** Whether the bundles below home are the old ones (installOldBundles), whole, with
    nothing beside them, and the data folder holds nothing the run left. */
void expectOldBundlesOnly (const juce::File& home, const juce::String& output)
{
    const auto vst3 = home.getChildFile (".vst3/Orvelle.vst3");
    const auto lv2 = home.getChildFile (".lv2/Orvelle.lv2");
    EXPECT_EQ (vst3.getChildFile ("Contents/x86_64-linux/Orvelle.so").loadFileAsString(), "old") << output;
    EXPECT_TRUE (vst3.getChildFile ("Contents/stale").exists()) << output;
    EXPECT_EQ (lv2.getChildFile ("manifest.ttl").loadFileAsString(), "old") << output;
    EXPECT_TRUE (lv2.getChildFile ("stale.ttl").exists()) << output;
    EXPECT_EQ (namesIn (vst3.getParentDirectory()).joinIntoString ("|"), juce::String ("Orvelle.vst3")) << output;
    EXPECT_EQ (namesIn (lv2.getParentDirectory()).joinIntoString ("|"), juce::String ("Orvelle.lv2")) << output;
    EXPECT_EQ (namesIn (installFolders (home)[2]).joinIntoString ("|"), juce::String()) << output;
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

TEST (InstallFilesScript, RunsStartedTogetherTakeTurns)
{
    // A first run stops at a step while a second one starts, also stopped at a step or
    // not; then the first goes on to its end, then the second. Whatever the second run
    // could do while the first stood still, both end with status 0 and the new bundles
    // whole in place, nothing else beside them.
    const Artefacts artefacts;
    const StandInsOnPath standIns (artefacts.base);

    enum SecondHome { sameHome, linkToHome, otherHomeSameDataFolder };
    struct Case
    {
        const char* name;
        const char* firstCommand;
        const char* firstWhen;
        const char* firstSource;  ///< see stepSource
        const char* secondCommand; ///< empty: the second run does not stop
        const char* secondSource;
        SecondHome secondHome;
    };
    const Case cases[] = {
        { "the first moved the installed VST3 bundle aside", "mv", "after", ".vst3/Orvelle.vst3", "", "", sameHome },
        { "the first moved the installed LV2 bundle aside", "mv", "after", ".lv2/Orvelle.lv2", "", "", sameHome },
        { "the first copied the new VST3 bundle", "cp", "after", "vst3", "", "", sameHome },
        { "the first is about to copy, the second copied", "cp", "before", "vst3", "cp", "vst3", sameHome },
        { "the same through a HOME that is a link to the first's", "cp", "before", "vst3", "cp", "vst3", linkToHome },
        { "another HOME with the same data folder, the first copied the manual", "cp", "after", "manual", "", "", otherHomeSameDataFolder },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto base = artefacts.base.getChildFile ("case " + juce::String (++n));
        const auto home = homeWithOldBundles (base);
        ASSERT_TRUE (home.getChildFile (".config").createDirectory().wasOk());

        auto secondHome = home;
        if (c.secondHome == linkToHome)
        {
            secondHome = base.getChildFile ("link");
            ASSERT_TRUE (home.createSymbolicLink (secondHome, true));
        }
        else if (c.secondHome == otherHomeSameDataFolder)
        {
            secondHome = base.getChildFile ("other user");
            ASSERT_TRUE (installtest::writeBytes (secondHome.getChildFile (".config/user-dirs.dirs"),
                                                  ("XDG_CONFIG_HOME=\"" + home.getChildFile (".config").getFullPathName() + "\"\n").toStdString()));
        }

        const Step firstStep { c.firstCommand, stepSource (artefacts, c.firstSource, home), c.firstWhen };
        const Step secondStep { c.secondCommand, stepSource (artefacts, c.secondSource, secondHome) };

        BackgroundRun first (artefacts, home, firstStep, base.getChildFile ("first"));
        ASSERT_TRUE (waitUntil ([&] { return first.reachedStep() || first.finished(); })) << "the first run neither reached its step nor ended";
        ASSERT_TRUE (first.reachedStep()) << "the first run ended before its step:\n" << first.finish().output;

        // The second run either waits for the first or gets to its step or its end.
        BackgroundRun second (artefacts, secondHome, secondStep, base.getChildFile ("second"));
        ASSERT_TRUE (waitUntil ([&] { return second.waitsForALock() || second.reachedStep() || second.finished(); }))
            << "the second run neither waited for a lock nor went on";

        const auto firstResult = first.finish();
        const auto secondResult = second.finish();
        if (*c.secondCommand != 0)
        {
            EXPECT_TRUE (second.reachedStep()) << "the second run never got to its step";
        }

        for (const auto* result : { &firstResult, &secondResult })
        {
            EXPECT_EQ (result->exitCode, 0) << result->output;
            EXPECT_TRUE (result->output.contains ("Installed VST3") && result->output.contains ("Installed manual")) << result->output;
        }
        for (const auto& runHome : { home, secondHome })
        {
            expectNewBundles (runHome, firstResult.output + secondResult.output);
            expectOnlyTheInstalledFiles (runHome, firstResult.output + secondResult.output,
                                         runHome == home || c.secondHome != otherHomeSameDataFolder);
        }
    }
}

TEST (InstallFilesScript, PairsOfRunsStartedAtOnceBothInstall)
{
    // Pairs started at the same moment, with no step forced: every run ends with status
    // 0 and each home has the new bundles, whole, and nothing else. In half the pairs
    // the second run's HOME is a link to the first's.
    const Artefacts artefacts;
    constexpr int pairs = 4;

    std::vector<juce::File> homes;
    std::vector<std::unique_ptr<BackgroundRun>> runs;
    for (int pair = 0; pair < pairs; ++pair)
    {
        const auto base = artefacts.base.getChildFile ("pair " + juce::String (pair));
        const auto home = homeWithOldBundles (base);
        auto secondHome = home;
        if (pair % 2 == 1)
        {
            secondHome = base.getChildFile ("link");
            ASSERT_TRUE (home.createSymbolicLink (secondHome, true));
        }
        homes.push_back (home);
        runs.push_back (std::make_unique<BackgroundRun> (artefacts, home, Step(), base.getChildFile ("first")));
        runs.push_back (std::make_unique<BackgroundRun> (artefacts, secondHome, Step(), base.getChildFile ("second")));
    }

    for (int pair = 0; pair < pairs; ++pair)
    {
        SCOPED_TRACE ("pair " + juce::String (pair));
        juce::String outputs;
        for (int run = 0; run < 2; ++run)
        {
            const auto result = runs[(size_t) (2 * pair + run)]->finish();
            EXPECT_EQ (result.exitCode, 0) << result.output;
            EXPECT_TRUE (result.output.contains ("Installed VST3") && result.output.contains ("Installed manual")) << result.output;
            outputs << result.output;
        }
        expectNewBundles (homes[(size_t) pair], outputs);
        expectOnlyTheInstalledFiles (homes[(size_t) pair], outputs);
    }
}

TEST (InstallFilesScript, ARunStoppedByASignalLeavesABundleInPlace)
{
    // The run gets the signal right after a step; the shell handles it once that step's
    // command has ended, so the run stops exactly between that step and the next.
    const Artefacts artefacts;
    const StandInsOnPath standIns (artefacts.base);

    struct Case
    {
        const char* name;
        const char* command;
        const char* source; ///< see stepSource
        const char* signal;
        int status;          ///< the run's exit status
        const char* vst3;    ///< what the VST3 bundle is afterwards: "old" or "new"
        const char* lv2;
    };
    const Case cases[] = {
        { "VST3 moved aside, TERM", "mv", ".vst3/Orvelle.vst3", "TERM", 143, "old", "old" },
        { "VST3 moved aside, HUP", "mv", ".vst3/Orvelle.vst3", "HUP", 129, "old", "old" },
        { "VST3 moved aside, INT", "mv", ".vst3/Orvelle.vst3", "INT", 130, "old", "old" },
        { "new VST3 bundle copied, TERM", "cp", "vst3", "TERM", 143, "old", "old" },
        { "new VST3 bundle in place, TERM", "mv", ".vst3/.Orvelle.vst3.partial", "TERM", 143, "new", "old" },
        { "LV2 moved aside, TERM", "mv", ".lv2/Orvelle.lv2", "TERM", 143, "new", "old" },
        { "new LV2 bundle in place, HUP", "mv", ".lv2/.Orvelle.lv2.partial", "HUP", 129, "new", "new" },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto base = artefacts.base.getChildFile ("case " + juce::String (++n));
        const auto home = homeWithOldBundles (base);
        const auto markers = base.getChildFile ("markers");
        installtest::ProcessResult result;
        {
            const StepEnvironment step ({ c.command, stepSource (artefacts, c.source, home), "after", c.signal }, markers);
            result = install (artefacts, home);
        }
        ASSERT_TRUE (markers.getChildFile ("reached").exists()) << "the run never got to the step:\n" << result.output;

        EXPECT_EQ (result.exitCode, c.status) << result.output;
        EXPECT_FALSE (result.output.contains ("Installed")) << result.output;
        const auto vst3 = home.getChildFile (".vst3/Orvelle.vst3");
        const auto lv2 = home.getChildFile (".lv2/Orvelle.lv2");
        EXPECT_EQ (vst3.getChildFile ("Contents/x86_64-linux/Orvelle.so").loadFileAsString(), juce::String (c.vst3)) << result.output;
        EXPECT_EQ (vst3.getChildFile ("Contents/stale").exists(), juce::String (c.vst3) == "old") << result.output;
        EXPECT_EQ (lv2.getChildFile ("manifest.ttl").loadFileAsString(), juce::String (c.lv2)) << result.output;
        EXPECT_EQ (lv2.getChildFile ("stale.ttl").exists(), juce::String (c.lv2) == "old") << result.output;
        EXPECT_EQ (namesIn (vst3.getParentDirectory()).joinIntoString ("|"), "Orvelle.vst3") << result.output;
        EXPECT_EQ (namesIn (lv2.getParentDirectory()).joinIntoString ("|"), "Orvelle.lv2") << result.output;

        // And the next run installs as if nothing had happened.
        const auto next = install (artefacts, home);
        EXPECT_EQ (next.exitCode, 0) << next.output;
        expectNewBundles (home, next.output);
        expectOnlyTheInstalledFiles (home, next.output);
        EXPECT_FALSE (next.output.contains ("warning")) << next.output;
    }
}

TEST (InstallFilesScript, ARunStoppedBeforeItHoldsItsLocksChangesNothing)
{
    // A signal before each command from the run's start until it holds its locks
    // (signalPointStartup), the three signals in turn: the run ends by that signal, with
    // the installed bundles as they were and no lock file left behind.
    const Artefacts artefacts;
    const auto startup = artefacts.base.getChildFile ("signal point.bash");
    ASSERT_TRUE (installtest::writeBytes (startup, signalPointStartup));
    const ScopedEnvironment bashStartup ("BASH_ENV", startup.getFullPathName());

    struct Signal
    {
        const char* name;
        int status; ///< the run's exit status
    };
    const Signal signals[] = { { "TERM", 143 }, { "HUP", 129 }, { "INT", 130 } };

    std::set<juce::String> stoppedIn; // the functions the run was stopped in
    for (int point = 1;; ++point)
    {
        ASSERT_LT (point, 500) << "the run still had not locked the folders";
        const auto& signal = signals[point % 3];
        SCOPED_TRACE ("point " + juce::String (point) + ", " + signal.name);
        const auto base = artefacts.base.getChildFile ("point " + juce::String (point));
        const auto home = homeWithOldBundles (base);
        const auto markers = base.getChildFile ("markers");
        ASSERT_TRUE (markers.createDirectory().wasOk());

        installtest::ProcessResult result;
        {
            const ScopedEnvironment at ("SIGNAL_POINT", juce::String (point));
            const ScopedEnvironment name ("SIGNAL_NAME", signal.name);
            const ScopedEnvironment folder ("STEP_FOLDER", markers.getFullPathName());
            result = install (artefacts, home);
        }

        const auto reached = markers.getChildFile ("reached");
        if (! reached.exists())
        {
            // Past the last point: the run holds its locks, and it installs.
            EXPECT_EQ (result.exitCode, 0) << result.output;
            expectNewBundles (home, result.output);
            expectOnlyTheInstalledFiles (home, result.output);
            break;
        }
        stoppedIn.insert (reached.loadFileAsString().trim());

        EXPECT_EQ (result.exitCode, signal.status) << result.output;
        EXPECT_FALSE (result.output.contains ("Installed")) << result.output;
        expectOldBundlesOnly (home, result.output);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_EQ (stoppedIn.count ("main"), 1u) << "no point at the script's main level";
    EXPECT_EQ (stoppedIn.count ("lock_folders"), 1u) << "no point in lock_folders";
}

TEST (InstallFilesScript, ARunStoppedWhileItTakesALockEndsAtOnce)
{
    // The signal comes while flock waits for a lock: one that another run holds (all
    // three), or a free one. The run ends by that signal at once, also while the other
    // run still holds its locks, with the installed bundles as they were; the other
    // run's lock files stay, and none of its own is left.
    const Artefacts artefacts;
    const StandInsOnPath standIns (artefacts.base);

    struct Case
    {
        const char* name;
        bool heldByAnotherRun;
        const char* signal;
        int status; ///< the run's exit status
    };
    const Case cases[] = {
        { "TERM, another run holds the locks", true, "TERM", 143 },
        { "HUP, another run holds the locks", true, "HUP", 129 },
        { "INT, another run holds the locks", true, "INT", 130 },
        { "TERM, the lock is free", false, "TERM", 143 },
        { "HUP, the lock is free", false, "HUP", 129 },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto base = artefacts.base.getChildFile ("case " + juce::String (++n));
        const auto home = homeWithOldBundles (base);
        const auto folders = installFolders (home);
        HeldLocks held (c.heldByAnotherRun ? folders : juce::Array<juce::File>());

        BackgroundRun run (artefacts, home, { "flock", {}, "before", c.signal }, base.getChildFile ("markers"));
        const bool endedWhileHeld = waitUntil ([&] { return run.finished(); }, 10000);
        EXPECT_TRUE (endedWhileHeld) << "the run did not end within 10 s of the signal";
        const auto lockFilesLeft = [&] {
            int count = 0;
            for (const auto& folder : folders)
                count += folder.getChildFile (".Orvelle.install.lock").exists() ? 1 : 0;
            return count;
        }();
        held.release();
        const auto result = run.finish();
        EXPECT_TRUE (run.reachedStep()) << "the run never waited for a lock:\n" << result.output;

        EXPECT_EQ (result.exitCode, c.status) << result.output;
        EXPECT_FALSE (result.output.contains ("Installed")) << result.output;
        EXPECT_EQ (lockFilesLeft, c.heldByAnotherRun ? 3 : 0) << result.output;
        for (const auto& folder : folders)
            folder.getChildFile (".Orvelle.install.lock").deleteFile(); // as the other run does at its end
        expectOldBundlesOnly (home, result.output);

        // And the next run installs as if nothing had happened.
        const auto next = install (artefacts, home);
        EXPECT_EQ (next.exitCode, 0) << next.output;
        expectNewBundles (home, next.output);
        expectOnlyTheInstalledFiles (home, next.output);
    }
}
