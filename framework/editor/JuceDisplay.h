#pragma once

struct _XDisplay;

namespace tesk
{
/** JUCE's connection to the X server (an Xlib Display); null before JUCE opened one,
    and always null without X11. Any thread. */
_XDisplay* juceDisplay();

/** The function called name of the Xlib that JUCE loaded at run time (libX11), for the
    few that JUCE's own table of Xlib functions leaves out; null while JUCE has not
    loaded the library, and always null without X11. The address holds while JUCE's
    window system lives (JUCE keeps the library loaded until then): look it up again
    rather than keep it. Any thread. */
void* juceXlibFunction (const char* name);
} // namespace tesk
