/*
 * Fits a copy of the icon into a square about the handle's point and paints the shadow before the
 * fill, so the shadow stays underneath.
 */
#include "editor/GraphHandleRemoveBand.h"

namespace tesk
{
GraphHandleRemoveBand::~GraphHandleRemoveBand() = default;

void GraphHandleRemoveBand::paint (juce::Graphics& g)
{
    const auto p = shownPosition - getPosition().toFloat();
    const float r = mouseIsDown ? 4.25f : 4.5f;
    const juce::Rectangle<float> target (p.x - r, p.y - r, juce::jmax (2.0f * r, 0.0f), juce::jmax (2.0f * r, 0.0f));

    auto icon = iconPath;
    icon.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                             .getTransformToFit (icon.getBounds(), target));

    juce::DropShadow (juce::Colours::black, 2, { 0, 0 }).drawForPath (g, icon);

    const float share = (hovered || mouseIsDown) ? 0.6f : 0.35f;
    // With an opaque fill, 255 * 0.35 = 89.25 gives alpha 89 at rest, and 255 * 0.6 gives 153.
    const int alpha = juce::jmin (255, juce::roundToInt ((float) fillColour.getAlpha() * share));
    g.setColour (fillColour.withAlpha ((juce::uint8) alpha));
    g.fillPath (icon);
}
} // namespace tesk
