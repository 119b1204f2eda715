// Letting the test host's own window events settle before an editor goes.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "host/PluginHosting.h"
#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace hosttest
{
void settleWindowEvents()
{
    // JUCE's embedding component (the LV2 editor's host side) answers a resize of the
    // plug-in's window with an asynchronous call on itself, which would run after the
    // component is gone: every event the server has sent so far is read, and every call
    // it posts runs, while the editor still lives.
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    for (int round = 0; round < 3; ++round)
    {
        if (display != nullptr)
            juce::X11Symbols::getInstance()->xSync (display, False);
        testutil::pumpMessages (5);
    }
}
} // namespace hosttest
