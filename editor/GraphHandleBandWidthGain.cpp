/*
 * Turns the handle's shared point into local coordinates, then lets the style pick a vertical or a
 * horizontal line.
 */
#include "editor/GraphHandleBandWidthGain.h"

namespace tesk
{
GraphHandleBandWidthGain::~GraphHandleBandWidthGain() = default;

void GraphHandleBandWidthGain::paint (juce::Graphics& g)
{
    const auto p = shownPosition - getPosition().toFloat();
    const bool active = hovered || mouseIsDown;

    if (style == bandEdgeStyle)
    {
        const float t = active ? 1.5f : 0.75f;
        const auto clip = g.getClipBounds().toFloat();
        // With a clip from 0 to 20 and t = 1.5, x stays between 0.75 and 19.25, so neither side of
        // the line is cut off.
        const float lower = clip.getX() + 0.5f * t;
        const float upper = clip.getRight() - 0.5f * t;
        const float x = p.x < lower ? lower : juce::jmin (p.x, upper);

        g.setColour (colour);
        g.drawLine (x, 0.0f, x, (float) getHeight(), t);
    }
    else if (style == gainStyle)
    {
        g.setColour (colour);
        g.drawLine (0.0f, p.y, (float) getWidth(), p.y, active ? 1.5f : 0.5f);
    }
}
} // namespace tesk
