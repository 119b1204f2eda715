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

    While at least one XErrorGuard exists, and after the last one has gone until the
    plug-in has no window left (checked every 50 ms on the message thread, then once
    more after all replies have arrived), a handler of ours sits in the process's chain:
    it ignores every error of a request on JUCE's connection and hands every other error,
    unchanged, to the handler it replaced. On JUCE's shut-down the handler stops ignoring
    anything first.

    The handler is taken out again only when it is still the one installed; a handler
    that the host (or another plug-in) installed meanwhile stays, and so does ours
    beneath it as a plain pass-on, because the newer handler may hand errors on to it.
    The plug-in's library is then kept loaded until the process ends, so that no handler
    in the chain ever points into unloaded code. When the handler is needed again while
    a newer one sits above it, it goes on top once more and passes errors down the chain
    in order, one link per call.

    Constructed and destroyed on the message thread. Without X11 it does nothing. */
class XErrorGuard
{
public:
    XErrorGuard();
    ~XErrorGuard();

    XErrorGuard (const XErrorGuard&) = delete;
    XErrorGuard& operator= (const XErrorGuard&) = delete;

    /** True while errors on JUCE's connection are ignored. */
    static bool isIgnoringOwnErrors();

    /** How many handlers the chain holds of ours (0 when none is installed). */
    static int getNumInstalledLinks();

    /** Whether the library had to be kept loaded because a handler of ours could not be
        taken out of the chain. */
    static bool isLibraryKeptLoaded();
};
} // namespace tesk
