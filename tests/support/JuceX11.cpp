// Works on JUCE's X connection through JUCE's table of libX11 function pointers, to set, read and
// watch the process's X error handler and to provoke an error. A watch swaps one table entry for a
// forwarding function and keeps its state in file-level variables, so calls that bypass the table
// go unnoticed.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/JuceX11.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testutil
{
namespace
{
/** JUCE binds the libX11 functions when it makes its window system. */
juce::X11Symbols* x11()
{
    juce::XWindowSystem::getInstance();
    return juce::X11Symbols::getInstance();
}
} // namespace

void* juceXDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

XErrorHandlerFunction setXErrorHandler (XErrorHandlerFunction handler)
{
    return reinterpret_cast<XErrorHandlerFunction> (
        x11()->xSetErrorHandler (reinterpret_cast<XErrorHandler> (handler)));
}

XErrorHandlerFunction currentXErrorHandler()
{
    // Xlib has no getter, so the default handler goes in briefly to learn the current one. During
    // a watch this counts as two changes.
    const auto current = setXErrorHandler (nullptr);
    setXErrorHandler (current);
    return current;
}

namespace
{
XErrorHandler (*xlibSetErrorHandler) (XErrorHandler) = nullptr;
std::function<void()> afterHandlerChange;
int handlerChanges = 0;

XErrorHandler watchedSetErrorHandler (XErrorHandler handler)
{
    // Forwarding first puts the new handler in force before the callback. A callback that always
    // sets or reads the handler through this table would recurse without end.
    const auto replaced = xlibSetErrorHandler (handler);
    ++handlerChanges;
    if (afterHandlerChange)
        afterHandlerChange();
    return replaced;
}
} // namespace

XErrorHandlerChangeWatch::XErrorHandlerChangeWatch (std::function<void()> afterChange)
{
    auto* x = x11();
    // A second watch would save the forwarding function as the original, which would then call
    // itself.
    jassert (xlibSetErrorHandler == nullptr);
    xlibSetErrorHandler = x->xSetErrorHandler;
    x->xSetErrorHandler = watchedSetErrorHandler;
    afterHandlerChange = std::move (afterChange);
    handlerChanges = 0;
}

XErrorHandlerChangeWatch::~XErrorHandlerChangeWatch()
{
    x11()->xSetErrorHandler = xlibSetErrorHandler;
    xlibSetErrorHandler = nullptr;
    afterHandlerChange = nullptr;
}

int XErrorHandlerChangeWatch::getNumChanges() const { return handlerChanges; }

void makeFailingXRequest (void* display)
{
    auto* x = x11();
    auto* d = static_cast<::Display*> (display);

    // A window that has just gone: the server answers with BadWindow.
    const auto root = x->xRootWindow (d, x->xDefaultScreen (d));
    // An InputOnly window has depth 0 and draws nothing.
    const auto gone = x->xCreateWindow (d, root, 0, 0, 1, 1, 0, CopyFromParent, InputOnly, nullptr, 0, nullptr);
    x->xDestroyWindow (d, gone);

    XWindowAttributes attributes {};
    x->xGetWindowAttributes (d, gone, &attributes);
    // False keeps queued events for their usual reader.
    x->xSync (d, False);
}
} // namespace testutil
