#pragma once

#include "editor/PixelAlignedCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk
{
/** A button drawn from a vector icon: the icon is fitted into the button inside a
    margin, filled in offColour while the button is off and in onColour with a thin
    glow of glowColour while it is on. Hovering and pressing nudge the icon a quarter
    pixel.

    The drawing is cached as an image at the display's physical resolution (including
    the scaling editor's transform), aligned to the enclosing editor's pixel grid; it is
    rendered again only when the drawing state (hover, press, toggle) or the physical
    size changes, and only the last rendering is kept.

    The owner sets the icon with setIconPath, sets the colours and iconInset directly
    and repaints. Clicking, toggling and tooltips are juce::Button's. It draws no keyboard
    focus and takes none (neither by Tab nor by a click), so no key presses it. Message
    thread only.
*/
class PathButton : public juce::Button
{
public:
    /** Margin around the icon in pixels, in addition to iconInset. */
    static constexpr float fixedInset = 3.0f;

    explicit PathButton (const juce::String& name);
    ~PathButton() override;

    /** Stores the icon's outline and its bounds. */
    void setIconPath (const juce::Path& path);

    /** Draws the cached rendering of the current state, rendering it first when needed. */
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Draws the icon for one state in button coordinates (uncached). */
    void drawIcon (juce::Graphics& g, bool highlighted, bool down, bool toggle);

    /** Key of a drawing state: highlighted + 2 x down + 4 x toggle (0..7). */
    static int stateKey (bool highlighted, bool down, bool toggle) noexcept;

    /** iconPath fitted, centred and in proportion, into the icon area of a state. */
    juce::Path fittedIcon (bool highlighted, bool down) const;

    /** The icon's outline (non-zero winding). */
    juce::Path iconPath;
    /** Bounds of iconPath when it was set. */
    juce::Rectangle<float> iconBounds;
    juce::Colour offColour;
    juce::Colour onColour;
    juce::Colour glowColour;
    /** Margin around the icon in pixels, in addition to fixedInset. */
    float iconInset = 0.0f;
    /** The last rendering and the state it was made for. */
    PixelAlignedCache cache;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathButton)
};
} // namespace tesk
