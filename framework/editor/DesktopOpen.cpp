#include "framework/editor/DesktopOpen.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <string>
 #include <sys/types.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace tesk
{
bool openWithDesktop (const juce::String& target)
{
    if (target.trim().isEmpty())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    // The intermediate child exits at once and is reaped here; the opener it starts is
    // adopted by init, so no zombie is left in the host. Between fork and exec only
    // fork, setsid, execvp and _exit run.
    std::string program ("xdg-open");
    std::string argument (target.toStdString());
    char* const argv[] = { program.data(), argument.data(), nullptr };

    const pid_t child = fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        const pid_t opener = fork();
        if (opener == 0)
        {
            setsid();
            execvp (argv[0], argv);
            _exit (127);
        }
        _exit (opener < 0 ? 1 : 0);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
   #else
    if (target.containsIgnoreCase ("://"))
        return juce::URL (target).launchInDefaultBrowser();
    return juce::File (target).startAsProcess();
   #endif
}
} // namespace tesk
