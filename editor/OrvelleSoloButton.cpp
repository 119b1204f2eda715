/*
 * Paints back to front from one rounded box whose size follows the press or hover state, while the
 * inherited fittedIcon shifts the icon by the same amounts. The toggle state decides whether the
 * icon is filled on top or cut out of the box.
 */
#include "editor/OrvelleSoloButton.h"

#include "editor/OrvelleColourIds.h"
#include "framework/editor/PluginComponent.h"

#include <cmath>

namespace tesk
{
OrvelleSoloButton::OrvelleSoloButton (const juce::String& name) : PathButton (name)
{
}

OrvelleSoloButton::~OrvelleSoloButton() = default;

void OrvelleSoloButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool toggle = getToggleState();

    juce::Rectangle<float> box (3.0f, 3.0f, juce::jmax ((float) getWidth() - 6.0f, 0.0f),
                                juce::jmax ((float) getHeight() - 6.0f, 0.0f));
    // Pressing wins over hovering. A 40-pixel-wide button has a box 34 wide at rest, 33.5 pressed
    // and 34.5 hovered, with its centre unmoved.
    if (down)
        box = { 3.25f, 3.25f, juce::jmax (box.getWidth() - 0.5f, 0.0f), juce::jmax (box.getHeight() - 0.5f, 0.0f) };
    else if (highlighted)
        box = { 2.75f, 2.75f, box.getWidth() + 0.5f, box.getHeight() + 0.5f };

    const float corner = 0.15f * box.getWidth();
    juce::Path boxPath;
    boxPath.addRoundedRectangle (box.getX(), box.getY(), box.getWidth(), box.getHeight(), corner, corner,
                                 true, true, true, true);

    if (! toggle && ! down)
        juce::DropShadow (juce::Colour (0x80000000), 1, { 0, 1 }).drawForPath (g, boxPath);

    g.setColour (toggle ? offColour : PluginComponent::findColour (this, orvelle::colourid::horisliders));
    g.fillPath (boxPath);

    const auto icon = fittedIcon (highlighted, down);

    if (toggle)
    {
        boxPath.addPath (icon);
        // Even-odd filling turns the icon inside the box into a hole, where the offColour fill
        // beneath stays visible.
        boxPath.setUsingNonZeroWinding (false);
        g.setColour (onColour);
        g.fillPath (boxPath);
        juce::DropShadow (onColour, 3, { 0, 0 }).drawForPath (g, boxPath);

        // The glow spreads into the hole too, so a half-strength coat of offColour tones it down.
        const auto halfAlpha = juce::jmin (255, (int) std::nearbyint (offColour.getAlpha() * 0.5));
        g.setColour (offColour.withAlpha ((juce::uint8) halfAlpha));
        g.fillPath (icon);
    }
    else
    {
        g.setColour (offColour);
        g.fillPath (icon);
    }
}
} // namespace tesk
