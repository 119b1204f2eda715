// JUCE's X11 declarations (its window system and the libX11 functions it loads) are
// needed here; they must be asked for before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/QueuedWindowInput.h"
#include "framework/editor/JuceDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 // JUCE's own way into its event loop's handlers, which its VST3 client uses for the
 // host's run loop.
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace tesk
{
void handleQueuedWindowInput()
{
#if JUCE_LINUX || JUCE_BSD
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    auto* display = juceDisplay();
    if (display == nullptr)
        return;

    int connection = -1;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x = juce::X11Symbols::getInstance();
        x->xSync (display, False);
        connection = x->xConnectionNumber (display);
    }

    // The round trip has read the input into Xlib's queue, so the connection may not
    // look readable to the event loop any more: the handler runs here instead.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
#endif
}
} // namespace tesk
