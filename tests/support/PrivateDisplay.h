#pragma once

// An X server of a test's own (Xvfb), with or without a window manager (openbox), and
// a way to run the current test again in a child process on it. Keyboard-focus tests
// run there: no window of another test can take the focus or the pointer meanwhile,
// and the same test body runs once on a bare server and once under a window manager.
// Header-only, so the host tests (which do not link the test support library) can use
// it too.

#include "support/ServerClock.h"
#include "support/XConnection.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testutil
{
/** The environment variable that marks a child run on a private display. */
inline constexpr const char* privateDisplayMarker = "ORVELLE_TEST_ON_PRIVATE_DISPLAY";

/** The full path of program in PATH, or empty. */
inline std::string findProgram (const std::string& program)
{
    const char* path = std::getenv ("PATH");
    if (path == nullptr)
        return {};

    std::string folders (path);
    size_t start = 0;
    while (start <= folders.size())
    {
        const auto end = folders.find (':', start);
        const auto folder = folders.substr (start, end == std::string::npos ? std::string::npos : end - start);
        if (! folder.empty())
        {
            const auto candidate = folder + "/" + program;
            if (access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

/** Starts argv[0] with argv and this process's environment, in which the NAME=value
    entries of extraEnvironment replace or add variables; stdin is /dev/null, output is
    shared. The child leads a process group of its own and is ended when this process
    ends. Returns the child's pid, or -1. keepFd, when not -1, stays open in the child. */
inline pid_t spawnProcess (const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {},
                           int keepFd = -1)
{
    // Everything the child needs is prepared here: between fork and exec a process
    // with threads may only make async-signal-safe calls.
    std::vector<std::string> environment;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto nameLength = entry.find ('=');
        bool replaced = false;
        for (const auto& extra : extraEnvironment)
            replaced = replaced || extra.compare (0, nameLength + 1, entry, 0, nameLength + 1) == 0;
        if (! replaced)
            environment.push_back (entry);
    }
    environment.insert (environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);
    for (const auto& e : environment)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;

    prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit (127);

    const int devNull = open ("/dev/null", O_RDONLY);
    if (devNull >= 0)
        dup2 (devNull, 0);

    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd)
            close (fd);

    setpgid (0, 0);
    execve (args[0], args.data(), envp.data());
    _exit (127);
}

/** Ends a child started by spawnProcess (and the process group it leads) and reaps it. */
inline void stopProcess (pid_t pid)
{
    if (pid <= 0)
        return;

    kill (-pid, SIGTERM);
    for (int i = 0; i < 100; ++i)
    {
        if (waitpid (pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    kill (-pid, SIGKILL);
    waitpid (pid, nullptr, 0);
}

/** Waits for a child to end; its exit code, or -1 when it did not exit normally. */
inline int waitForProcess (pid_t pid)
{
    int status = 0;
    while (waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

/** An Xvfb server of 1280 x 1024 pixels on a free display number, optionally with the
    openbox window manager running on it. Both go when the object goes.

    With clockWrapsInSeconds, the server's clock (milliseconds of the system's monotonic
    clock, which the server keeps in 32 bits, as X event times carry it) passes 2^32 ms,
    49.7 days of uptime, that many seconds (up to one more) after the server starts: the
    server runs in a time namespace of its own (unshare), and is asked its time once it
    is up, so that its SYNC extension counts the wrap. */
class PrivateDisplay
{
public:
    explicit PrivateDisplay (bool withWindowManager, int clockWrapsInSeconds = 0)
    {
        const auto xvfb = findProgram ("Xvfb");
        if (xvfb.empty())
        {
            problem = "Xvfb is not installed";
            return;
        }

        std::vector<std::string> launch;
        if (clockWrapsInSeconds > 0)
        {
            const auto unshare = findProgram ("unshare");
            if (unshare.empty())
            {
                problem = "unshare is not installed";
                return;
            }
            timespec now {};
            clock_gettime (CLOCK_MONOTONIC, &now);
            const double wrapSeconds = 4294967.296; // 2^32 ms
            const auto offset = (long long) std::floor (wrapSeconds - clockWrapsInSeconds - (double) now.tv_sec
                                                        - 1.0e-9 * (double) now.tv_nsec);
            launch = { unshare, "--user", "--map-root-user", "--time", "--fork", "--monotonic", std::to_string (offset) };
        }

        std::string openbox;
        if (withWindowManager)
        {
            openbox = findProgram ("openbox");
            if (openbox.empty())
            {
                problem = "the openbox window manager is not installed";
                return;
            }
        }

        // Xvfb picks a free display number and writes it to the pipe once it is ready.
        int fds[2];
        if (pipe (fds) != 0)
        {
            problem = "no pipe";
            return;
        }

        // No key repeats: a test that sends a key press, then runs a long handler (a
        // screenshot) before it sends the release, would otherwise get a burst of
        // repeated presses from the server.
        for (const auto& argument : { xvfb, std::string ("-displayfd"), std::to_string (fds[1]), std::string ("-screen"),
                                      std::string ("0"), std::string ("1280x1024x24"), std::string ("-nolisten"),
                                      std::string ("tcp"), std::string ("-r") })
            launch.push_back (argument);
        server = spawnProcess (launch, {}, fds[1]);
        close (fds[1]);

        std::string number;
        char c = 0;
        while (read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close (fds[0]);

        if (server <= 0 || number.empty())
        {
            problem = clockWrapsInSeconds > 0 ? "Xvfb did not start in a time namespace of its own (unshare --time is not permitted here)"
                                              : "Xvfb did not start";
            return;
        }

        name = ":" + number;

        if (clockWrapsInSeconds > 0)
        {
            ServerClock clock (name);
            const auto time = clock.now();
            if (! time || *time < std::uint64_t { 0xffffffff } - 1000 * (std::uint64_t) (clockWrapsInSeconds + 30))
            {
                problem = "the X server's clock is not near 2^32 ms";
                return;
            }
        }

        if (withWindowManager)
        {
            displayEnvironment = "DISPLAY=" + name;
            windowManager = spawnProcess ({ openbox, "--sm-disable" }, { displayEnvironment });
            if (windowManager <= 0 || ! waitForWindowManager())
            {
                problem = "openbox did not start";
                return;
            }
        }

        ready = true;
    }

    ~PrivateDisplay()
    {
        stopProcess (windowManager);
        stopProcess (server);
    }

    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

    bool isReady() const { return ready; }
    /** Why the display could not be set up. */
    const std::string& getProblem() const { return problem; }
    /** The display name, such as ":5". */
    const std::string& getName() const { return name; }

private:
    /** A window manager owns the selection WM_S0 of screen 0 once it manages it. */
    bool waitForWindowManager()
    {
        const XConnection connection ({}, name);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using GetSelectionOwner = unsigned long (*) (void*, unsigned long);
        auto internAtom = connection.symbol<InternAtom> ("XInternAtom");
        auto getSelectionOwner = connection.symbol<GetSelectionOwner> ("XGetSelectionOwner");
        if (! connection.isOpen() || internAtom == nullptr || getSelectionOwner == nullptr)
            return false;

        const auto selection = internAtom (connection.get(), "WM_S0", 0);
        for (int i = 0; i < 250; ++i)
        {
            if (getSelectionOwner (connection.get(), selection) != 0)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    pid_t server = -1;
    pid_t windowManager = -1;
    std::string name;
    std::string displayEnvironment;
    std::string problem;
    bool ready = false;
};

/** True in the child that runOnPrivateDisplay started. */
inline bool isOnPrivateDisplay()
{
    return std::getenv (privateDisplayMarker) != nullptr;
}

/** Runs the current test again in a child process of this test binary, on a private
    display with or without a window manager, and fails the test when the child fails.
    Skips the test when the display cannot be set up. The child's output is this
    process's. Call it first in the test body and return when it returns:

        if (! testutil::isOnPrivateDisplay())
            return testutil::runOnPrivateDisplay (withWindowManager);

    clockWrapsInSeconds as for PrivateDisplay. */
inline void runOnPrivateDisplay (bool withWindowManager, int clockWrapsInSeconds = 0)
{
    const PrivateDisplay display (withWindowManager, clockWrapsInSeconds);
    if (! display.isReady())
        GTEST_SKIP() << display.getProblem();

    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE (info, nullptr);

    char self[4096] = {};
    const auto length = readlink ("/proc/self/exe", self, sizeof (self) - 1);
    ASSERT_GT (length, 0);

    const std::string filter = std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string displayEnvironment = "DISPLAY=" + display.getName();
    const std::string marker = std::string (privateDisplayMarker) + "=1";

    const auto child = spawnProcess ({ std::string (self), filter }, { displayEnvironment, marker });
    ASSERT_GT (child, 0);
    EXPECT_EQ (waitForProcess (child), 0) << "the test failed on display " << display.getName()
                                          << (withWindowManager ? " with openbox" : " without a window manager");
}

/** The desktops the focus tests run on, as a test parameter: a bare X server, and one
    under the openbox window manager. */
enum class Desktop
{
    bare,
    openbox
};

/** The desktop's part of a parameterised test's name. */
inline const char* desktopName (Desktop desktop)
{
    return desktop == Desktop::bare ? "WithoutWindowManager" : "WithOpenbox";
}

/** Names the instances of a test parameterised by Desktop alone. */
inline std::string desktopTestName (const testing::TestParamInfo<Desktop>& info)
{
    return desktopName (info.param);
}

/** runOnPrivateDisplay, with a window manager for Desktop::openbox. */
inline void runOnPrivateDisplay (Desktop desktop, int clockWrapsInSeconds = 0)
{
    runOnPrivateDisplay (desktop == Desktop::openbox, clockWrapsInSeconds);
}
} // namespace testutil
