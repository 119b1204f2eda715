// JUCE's X11 declarations (its window system and the libX11 functions it loads) are
// needed here; they must be asked for before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/XErrorGuard.h"
#include "framework/editor/JuceDisplay.h"
#include "framework/editor/XlibConverterChain.h"

#if JUCE_LINUX || JUCE_BSD
 #include <atomic>
#endif

namespace tesk
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
using juce::X11Symbols;

//==============================================================================
// The converters and what they read. Xlib calls a converter on whichever thread reads
// an error from JUCE's connection, with the connection locked; only the message thread
// writes, and it installs and removes converters with the connection locked as well.

/** Xlib's converter of an error from the wire, per error code: it returns False for an
    error that is to be dropped before the process's handler sees it. The wire error is
    left opaque. */
using WireToError = Bool (*) (::Display*, XErrorEvent*, void*);

/** An error code is one byte; 0 is no error. */
constexpr int firstErrorCode = 1, lastErrorCode = 255;

/** Whether errors on JUCE's connection are dropped now. */
std::atomic<bool> ignoring { false };

/** The connection our converters are on; null while they are on none. */
std::atomic<::Display*> convertedDisplay { nullptr };

/** Ours in front of the converter in place, per error code: the one ours replaced still
    does the work for an error that is not dropped. */
XlibConverterChain<WireToError, lastErrorCode + 1> converters;

Bool convertError (::Display* display, XErrorEvent* error, void* wire)
{
    if (ignoring.load (std::memory_order_acquire) && display == convertedDisplay.load (std::memory_order_acquire))
        return False;

    const auto next = converters.next (error->error_code);
    return next != nullptr ? next (display, error, wire) : True; // Xlib's own converter only lets the error pass
}

/** Xlib's XESetWireToError, from the library JUCE loaded. */
decltype (converters)::Setter setWireToError()
{
    return reinterpret_cast<decltype (converters)::Setter> (juceXlibFunction ("XESetWireToError"));
}

/** Puts a converter of ours in front of every error code on display, once. */
void installConverters (::Display* display)
{
    const auto set = setWireToError();
    if (set == nullptr || convertedDisplay.load() == display)
        return;

    // No other thread reads the connection meanwhile: each converter of ours goes in
    // with the one it replaced already at hand.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    for (int code = firstErrorCode; code <= lastErrorCode; ++code)
        converters.install (set, display, code, convertError);
    convertedDisplay.store (display, std::memory_order_release);
}

/** Puts back the converters ours replaced, before JUCE closes its connection. */
void removeConverters()
{
    auto* display = convertedDisplay.load();
    const auto set = setWireToError();
    if (display == nullptr || display != juceDisplay() || set == nullptr)
        return;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    for (int code = firstErrorCode; code <= lastErrorCode; ++code)
        converters.remove (set, display, code, convertError);
    convertedDisplay.store (nullptr, std::memory_order_release);
}

/** From now on errors on JUCE's connection are dropped. */
void startIgnoring()
{
    auto* display = juceDisplay();
    if (display == nullptr)
        return;

    installConverters (display);
    ignoring.store (convertedDisplay.load() == display, std::memory_order_release);
}

/** Errors on JUCE's connection reach the host again. */
void stopIgnoring()
{
    if (! ignoring.load())
        return;

    // The errors of every request made so far arrive while they are still dropped.
    if (auto* display = convertedDisplay.load(); display != nullptr && display == juceDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        X11Symbols::getInstance()->xSync (display, False);
    }

    ignoring.store (false, std::memory_order_release);
}

//==============================================================================
/** Decides when errors are dropped; message thread only. */
class Guardian : public juce::DeletedAtShutdown,
                 private juce::Timer
{
public:
    Guardian() = default;

    ~Guardian() override
    {
        // JUCE shuts down: its connection closes next.
        stopTimer();
        stopIgnoring();
        removeConverters();
        clearSingletonInstance();
    }

    void acquire()
    {
        if (users++ == 0)
        {
            stopTimer();
            startIgnoring();
        }
    }

    void release()
    {
        if (--users == 0)
            startTimer (50);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Guardian)

private:
    /** Once the plug-in has no window left, its errors reach the host again. */
    void timerCallback() override
    {
        if (users > 0 || juce::ComponentPeer::getNumPeers() > 0)
            return;

        stopTimer();
        stopIgnoring();
    }

    int users = 0;
};

JUCE_IMPLEMENT_SINGLETON (Guardian)

Guardian& guardian()
{
    // JUCE's window system first: it must outlive the guardian at shut-down.
    juce::XWindowSystem::getInstance();
    return *Guardian::getInstance();
}
} // namespace
#endif

//==============================================================================
XErrorGuard::XErrorGuard()
{
    JUCE_ASSERT_MESSAGE_THREAD
   #if JUCE_LINUX || JUCE_BSD
    guardian().acquire();
   #endif
}

XErrorGuard::~XErrorGuard()
{
   #if JUCE_LINUX || JUCE_BSD
    if (auto* g = Guardian::getInstanceWithoutCreating())
        g->release();
   #endif
}

bool XErrorGuard::isIgnoringOwnErrors()
{
   #if JUCE_LINUX || JUCE_BSD
    return ignoring.load();
   #else
    return false;
   #endif
}
} // namespace tesk
