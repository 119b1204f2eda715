// JUCE's X11 declarations (its window system) are needed here; they must be asked for
// before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/JuceDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk
{
_XDisplay* juceDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
#else
    return nullptr;
#endif
}
} // namespace tesk
