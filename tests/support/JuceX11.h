#pragma once

// JUCE's own X connection, for tests about what the plug-in does on it. Kept out of the
// test files: the X headers that JUCE's declarations need define macros (None, Bool,
// Status) that clash with other headers.

#include <functional>

namespace testutil
{
/** Xlib's error handler type, with the X types left opaque. */
using XErrorHandlerFunction = int (*) (void* display, void* errorEvent);

/** JUCE's connection to the X server (made on first use); null without one. */
void* juceXDisplay();

/** Installs handler as the process's X error handler; returns the one it replaced. */
XErrorHandlerFunction setXErrorHandler (XErrorHandlerFunction handler);

/** The process's X error handler now. */
XErrorHandlerFunction currentXErrorHandler();

/** While it exists, every change of the process's X error handler made through JUCE's
    table of libX11 functions (where the plug-in's code makes its X calls) is counted,
    and afterChange runs right after each, with the new handler in force. One at a
    time; message thread. */
class XErrorHandlerChangeWatch
{
public:
    explicit XErrorHandlerChangeWatch (std::function<void()> afterChange);
    ~XErrorHandlerChangeWatch();

    XErrorHandlerChangeWatch (const XErrorHandlerChangeWatch&) = delete;
    XErrorHandlerChangeWatch& operator= (const XErrorHandlerChangeWatch&) = delete;

    int getNumChanges() const;
};

/** A request on display that fails (it names a window that has gone), and a wait
    until its error has been handled. */
void makeFailingXRequest (void* display);
} // namespace testutil
