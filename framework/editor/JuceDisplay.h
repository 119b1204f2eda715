#pragma once

struct _XDisplay;

namespace tesk
{
/** JUCE's connection to the X server (an Xlib Display); null before JUCE opened one,
    and always null without X11. Any thread. */
_XDisplay* juceDisplay();
} // namespace tesk
