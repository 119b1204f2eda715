/*
 * Fits a vector icon into the button and paints it through a one-image cache. Each paint turns
 * hover, press and toggle into a key, and drawIcon runs only when the cache has no matching image.
 * The icon's outline and bounds must be set before painting, since fittedIcon scales from both.
 */
#include "editor/PathButton.h"

namespace tesk
{
PathButton::PathButton (const juce::String& name) : juce::Button (name)
{
    // The button draws no keyboard focus, so it takes none: Tab passes it by, and a
    // click leaves the focus where it was. Return and Space never press it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

PathButton::~PathButton() = default;

void PathButton::setIconPath (const juce::Path& path)
{
    // Both members change together: writing iconPath alone would fit the new outline by the old
    // bounds.
    iconPath = path;
    iconBounds = iconPath.getBounds();
}

int PathButton::stateKey (bool highlighted, bool down, bool toggle) noexcept
{
    return (highlighted ? 1 : 0) + (down ? 2 : 0) + (toggle ? 4 : 0);
}

juce::Path PathButton::fittedIcon (bool highlighted, bool down) const
{
    // A 30-pixel-wide button with iconInset 2 has m = 5 and an icon area 20 wide; a button smaller
    // than its margins gets an empty area, not a negative one.
    const float m = iconInset + fixedInset;
    auto area = juce::Rectangle<float> (m, m, juce::jmax ((float) getWidth() - 2.0f * m, 0.0f),
                                        juce::jmax ((float) getHeight() - 2.0f * m, 0.0f));
    if (down)
        area = { area.getX() + 0.25f, area.getY() + 0.25f,
                 juce::jmax (area.getWidth() - 0.5f, 0.0f), juce::jmax (area.getHeight() - 0.5f, 0.0f) };
    else if (highlighted)
        area = { area.getX() - 0.25f, area.getY() - 0.25f, area.getWidth() + 0.5f, area.getHeight() + 0.5f };

    auto icon = iconPath;
    icon.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (iconBounds, area));
    return icon;
}

void PathButton::drawIcon (juce::Graphics& g, bool highlighted, bool down, bool toggle)
{
    const auto icon = fittedIcon (highlighted, down);

    g.setColour (toggle ? onColour : offColour);
    g.fillPath (icon);

    if (toggle)
        juce::DropShadow (glowColour, 1, { 0, 0 }).drawForPath (g, icon);
}

void PathButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool toggle = getToggleState();
    const int key = stateKey (highlighted, down, toggle);

    // The placement is taken anew on each paint because the scale comes from g and the button may
    // have moved within the pixel grid.
    const auto placement = PixelAlignedCache::place (*this, getLocalBounds().toFloat(), g);
    if (cache.needsRender (placement, key))
        cache.render (placement, key, true,
                      [&] (juce::Graphics& ig) { drawIcon (ig, highlighted, down, toggle); });

    cache.drawBack (g, placement);
}
} // namespace tesk
