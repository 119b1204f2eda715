#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk
{
/** Keeps the X errors of the plug-in's own windows away from the host.

    Xlib has one error handler per process, and JUCE installs one only in an application
    of its own; inside a host every X error on JUCE's connection reaches the host's
    handler, and GTK hosts end the process on any error. The plug-in's windows make such
    errors in normal use: a host destroys the window an editor is embedded in before it
    tells the editor to close, and the window-system events still queued for the dead
    window (XEmbed focus messages, for instance) make JUCE ask the server about it.

    The guard stops those errors on JUCE's connection itself, before Xlib looks for the
    process's handler: Xlib lets a connection convert each error code on its way in, and
    drops an error whose converter says so (XESetWireToError). The guard's converters sit
    on JUCE's connection only, so the process's handler stays the host's throughout:
    whatever the host installs or restores meanwhile (GTK pushes and pops error traps,
    which set a handler and put back the one they found), errors on other connections go
    to it untouched, and no error of the plug-in's connection can reach it while the
    guard is ignoring.

    | Event                                            | Condition                      | Action                                   |
    |--------------------------------------------------|--------------------------------|------------------------------------------|
    | the first XErrorGuard is made (an editor opens)  | -                              | converters on JUCE's connection (once),  |
    |                                                  |                                | then ignoring: startIgnoring()           |
    | an X error is read from JUCE's connection (on    | ignoring                       | dropped; otherwise handed to the         |
    | the thread reading it, the connection locked)    |                                | converter ours replaced: convertError()  |
    | an X error is read from any other connection     | -                              | never seen here: the process's handler   |
    | the last XErrorGuard has gone (checked every     | the plug-in has no window left | the replies to every request made so far |
    | 50 ms on the message thread)                     |                                | read, then not ignoring: stopIgnoring()  |
    | JUCE shuts down (before its connection closes)   | -                              | not ignoring; the converters ours        |
    |                                                  |                                | replaced go back: removeConverters()     |

    Constructed and destroyed on the message thread. Without X11 it does nothing. */
class XErrorGuard
{
public:
    XErrorGuard();
    ~XErrorGuard();

    XErrorGuard (const XErrorGuard&) = delete;
    XErrorGuard& operator= (const XErrorGuard&) = delete;

    /** True while errors on JUCE's connection are dropped: the guard is ignoring them and
        its converters are on JUCE's connection. Any thread. */
    static bool isIgnoringOwnErrors();
};
} // namespace tesk
