#include "editor/GraphHandleTrackPitch.h"

#include "editor/OrvelleColourIds.h"
#include "framework/editor/PluginComponent.h"

#include <cmath>

namespace tesk
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

/** Appends an arc about centre from angle `from` to `to` (radians, measured from +x
    towards +y, so that growing angles turn clockwise on screen) as line segments. */
void arcTo (juce::Path& path, juce::Point<float> centre, float radius, float from, float to)
{
    const int steps = juce::jmax (2, (int) std::ceil (std::abs (to - from) / 0.1f));
    for (int i = 1; i <= steps; ++i)
    {
        const float a = from + (to - from) * (float) i / (float) steps;
        path.lineTo (centre.x + radius * std::cos (a), centre.y + radius * std::sin (a));
    }
}

juce::Path makeIcon()
{
    juce::Path path;

    // The disc: four cubic quarter arcs, clockwise on screen.
    const float cx = 195.0f, cy = 194.0f, r = 178.0f, k = 0.55228475f * r;
    path.startNewSubPath (cx, cy - r);
    path.cubicTo (cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    path.cubicTo (cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    path.cubicTo (cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    path.cubicTo (cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    path.closeSubPath();

    // The tuning fork, one outline traced counter-clockwise on screen so that it
    // cuts a hole into the disc: prongs 22 wide with round tops, a bow of outer radius
    // 50 and inner radius 28 about (195, 190), a stem 24 wide and a ball of radius 26
    // about (195, 318).
    const juce::Point<float> bow (195.0f, 190.0f), ball (195.0f, 318.0f);
    const float prongTop = 70.0f, outer = 50.0f, inner = 28.0f, ballRadius = 26.0f, stemHalf = 12.0f;
    const float stemOnBow = std::acos (stemHalf / outer);               // right stem edge on the bow
    const float stemOnBall = std::atan2 (-std::sqrt (ballRadius * ballRadius - stemHalf * stemHalf), stemHalf);

    path.startNewSubPath (bow.x - inner, prongTop);
    arcTo (path, { bow.x - inner - 11.0f, prongTop }, 11.0f, 0.0f, -pi);    // left prong top
    path.lineTo (bow.x - outer, bow.y);                                     // left prong, outside
    arcTo (path, bow, outer, pi, pi - stemOnBow);                           // bow, left half
    path.lineTo (ball.x - stemHalf, ball.y + ballRadius * std::sin (stemOnBall)); // stem, left
    arcTo (path, ball, ballRadius, pi - stemOnBall, stemOnBall);            // around the ball
    path.lineTo (bow.x + stemHalf, bow.y + outer * std::sin (stemOnBow));   // stem, right
    arcTo (path, bow, outer, stemOnBow, 0.0f);                              // bow, right half
    path.lineTo (bow.x + outer, prongTop);                                  // right prong, outside
    arcTo (path, { bow.x + inner + 11.0f, prongTop }, 11.0f, 0.0f, -pi);    // right prong top
    path.lineTo (bow.x + inner, bow.y);                                     // right prong, inside
    arcTo (path, bow, inner, 0.0f, pi);                                     // inside of the bow
    path.closeSubPath();                                                    // left prong, inside

    path.setUsingNonZeroWinding (true);
    return path;
}
} // namespace

GraphHandleTrackPitch::~GraphHandleTrackPitch() = default;

const juce::Path& GraphHandleTrackPitch::iconPath()
{
    static const juce::Path icon = makeIcon();
    return icon;
}

void GraphHandleTrackPitch::setActive (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    repaint();
}

void GraphHandleTrackPitch::paint (juce::Graphics& g)
{
    if (! cachedIcon.isValid())
    {
        cachedIcon = juce::Image (juce::Image::ARGB, 48, 48, true);
        juce::Graphics ig (cachedIcon);

        auto icon = iconPath();
        icon.applyTransform (juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                 .getTransformToFit (icon.getBounds(), { 6.0f, 6.0f, 36.0f, 36.0f }));
        juce::DropShadow (juce::Colour (0xbf000000), 4, { 0, 0 }).drawForPath (ig, icon);
        ig.setColour (PluginComponent::findColour (this, orvelle::colourid::harmonic1graph));
        ig.fillPath (icon);
    }

    const float opacity = active ? 1.0f : ((hovered || mouseIsDown) ? 0.6f : 0.35f);
    const auto p = shownPosition - getPosition().toFloat();
    const float r = mouseIsDown ? 9.0f : 10.0f;
    const juce::Rectangle<float> target (p.x - r, p.y - r, juce::jmax (2.0f * r, 0.0f), juce::jmax (2.0f * r, 0.0f));
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                               .getTransformToFit (cachedIcon.getBounds().toFloat(), target);

    const juce::Graphics::ScopedSaveState saved (g);
    if (g.isClipEmpty())
        return;

    g.setOpacity (opacity);
    g.drawImageTransformed (cachedIcon, transform);
}
} // namespace tesk
