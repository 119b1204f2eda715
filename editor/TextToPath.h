#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tesk
{
/** The glyph outlines of text in the default typeface at height 16 with styleFlags
    (juce::Font::plain or juce::Font::bold), laid out on one line starting at x = 0
    with its baseline at y = 0, without a width limit.

    The default typeface is whatever the desktop's default look-and-feel serves for
    the default family: the interface font while an editor is open. Empty text gives
    an empty path. Message thread.
*/
juce::Path textToPath (const juce::String& text, int styleFlags);
} // namespace tesk
