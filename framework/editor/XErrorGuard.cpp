// JUCE's X11 declarations (its window system and the libX11 functions it loads) are
// needed here; they must be asked for before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/XErrorGuard.h"
#include "framework/editor/JuceDisplay.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>

 #include <array>
 #include <atomic>
#endif

namespace tesk
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
using juce::X11Symbols;

//==============================================================================
// The handler and what it reads. Xlib calls it on whichever thread reads the error
// (the host's GUI thread, JUCE's message thread); only the message thread writes.

/** JUCE's connection while its errors are ignored; null otherwise. */
std::atomic<::Display*> ownDisplay { nullptr };

/** The handler each of our links replaced, the lowest link first. */
constexpr int maxLinks = 8;
std::array<std::atomic<XErrorHandler>, maxLinks> replacedHandlers {};
std::atomic<int> numLinks { 0 };

/** How many of our links the error being handled on this thread has passed already:
    a handler installed above one of ours may hand the error on to it. */
thread_local int linksPassed = 0;

int chainedHandler (::Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == ownDisplay.load (std::memory_order_acquire))
        return 0;

    const int link = numLinks.load (std::memory_order_acquire) - 1 - linksPassed;
    if (link < 0)
        return 0;

    const auto next = replacedHandlers[(size_t) link].load (std::memory_order_acquire);
    if (next == nullptr || next == chainedHandler)
        return 0;

    ++linksPassed;
    const int result = next (display, event);
    --linksPassed;
    return result;
}

//==============================================================================
/** Installs and removes the handler; message thread only. */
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

    static bool libraryKeptLoaded;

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

    static void startIgnoring()
    {
        auto* display = juceDisplay();
        if (display == nullptr)
            return;

        ownDisplay.store (display, std::memory_order_release);

        auto* x = X11Symbols::getInstance();
        const auto current = x->xSetErrorHandler (chainedHandler);
        if (current == chainedHandler)
            return; // ours is the handler in charge already

        const int links = numLinks.load();
        if (links == maxLinks)
        {
            x->xSetErrorHandler (current); // a chain this long is not ours to make longer
            return;
        }

        replacedHandlers[(size_t) links].store (current, std::memory_order_release);
        numLinks.store (links + 1, std::memory_order_release);
    }

    static void stopIgnoring()
    {
        auto* display = ownDisplay.load();
        if (display == nullptr)
            return;

        // The errors of every request made so far arrive while they are still ignored.
        if (display == juceDisplay())
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            X11Symbols::getInstance()->xSync (display, False);
        }

        ownDisplay.store (nullptr, std::memory_order_release);
        removeTopLink();
    }

    /** Takes our handler out when it is the one in charge; otherwise the newer handler
        stays, and ours beneath it passes errors on. */
    static void removeTopLink()
    {
        const int links = numLinks.load();
        if (links == 0)
            return;

        auto* x = X11Symbols::getInstance();
        const auto current = x->xSetErrorHandler (replacedHandlers[(size_t) links - 1].load());
        if (current == chainedHandler)
        {
            numLinks.store (links - 1, std::memory_order_release);
            if (links == 1)
                return;
        }
        else
        {
            x->xSetErrorHandler (current);
        }

        keepLibraryLoaded();
    }

    /** A handler of ours stays in the chain: the code it points to must stay too. */
    static void keepLibraryLoaded()
    {
        if (libraryKeptLoaded)
            return;

        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&chainedHandler), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

        libraryKeptLoaded = true;
    }

    int users = 0;
};

bool Guardian::libraryKeptLoaded = false;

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
    return ownDisplay.load() != nullptr;
   #else
    return false;
   #endif
}

int XErrorGuard::getNumInstalledLinks()
{
   #if JUCE_LINUX || JUCE_BSD
    return numLinks.load();
   #else
    return 0;
   #endif
}

bool XErrorGuard::isLibraryKeptLoaded()
{
   #if JUCE_LINUX || JUCE_BSD
    return Guardian::libraryKeptLoaded;
   #else
    return false;
   #endif
}
} // namespace tesk
