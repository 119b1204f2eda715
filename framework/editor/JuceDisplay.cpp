// JUCE's X11 declarations (its window system) are needed here; they must be asked for
// before the first JUCE header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "framework/editor/JuceDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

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

void* juceXlibFunction (const char* name)
{
#if JUCE_LINUX || JUCE_BSD
    // Only the library JUCE loaded: the handle taken here goes again at once, and
    // JUCE's own keeps the library where it is.
    auto* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    auto* function = dlsym (library, name);
    dlclose (library);
    return function;
#else
    juce::ignoreUnused (name);
    return nullptr;
#endif
}
} // namespace tesk
