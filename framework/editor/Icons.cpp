/*
 * Builds icons as filled outlines from fixed coordinates. Lines and curves are first laid out as
 * centre lines, then turned into outlines of the wanted width, and makeDrawable wraps the result
 * with its colour; the cross starts from solid bars instead. No state is kept between calls.
 */
#include "framework/editor/Icons.h"

#include <cmath>

namespace tesk::Icons
{
namespace
{
std::unique_ptr<juce::DrawablePath> makeDrawable (const juce::Path& path, const juce::Colour& colour)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (path);
    drawable->setFill (juce::FillType (colour));
    return drawable;
}

// Turns a centre line into the outline of its stroke, so the width is part of the shape and scales
// with the icon.
juce::Path stroked (const juce::Path& source, const juce::PathStrokeType& stroke)
{
    juce::Path outline;
    stroke.createStrokedPath (outline, source, juce::AffineTransform(), 1.0f);
    return outline;
}
} // namespace

std::unique_ptr<juce::DrawablePath> createCrossIcon (const juce::Colour& colour)
{
    juce::Path path;
    path.addLineSegment ({ 0.0f, 0.0f, 20.0f, 20.0f }, 4.0f);
    path.addLineSegment ({ 0.0f, 20.0f, 20.0f, 0.0f }, 4.0f);
    // The bars overlap in the middle; the path's default non-zero winding keeps that part filled.
    return makeDrawable (path.createPathWithRoundedCorners (1.5f), colour);
}

std::unique_ptr<juce::DrawablePath> createPowerIcon (const juce::Colour& colour, bool withDisc)
{
    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::beveled, juce::PathStrokeType::rounded);

    juce::Path icon;
    if (withDisc)
        icon.addEllipse (0.0f, 0.0f, 20.0f, 20.0f);

    // Ring of radius 6 about (10, 10), angles clockwise from the top, open between
    // -45 and +45 degrees.
    juce::Path arc;
    arc.startNewSubPath (14.2426405f, 5.7573595f);
    // Starts one step past the first point (pi/4 + 0.05). The last step falls about 0.01 radians
    // short of 7 pi/4, so the exact end point is added after the loop.
    for (float theta = 0.8353982f; theta < 5.497787f; theta += 0.05f)
        arc.lineTo (10.0f + 6.0f * std::sin (theta), 10.0f - 6.0f * std::cos (theta));
    arc.lineTo (5.7573586f, 5.75736f);
    icon.addPath (stroked (arc, stroke));

    juce::Path bar;
    bar.startNewSubPath (10.0f, 3.0f);
    bar.lineTo (10.0f, 10.0f);
    // Ring and bar must not overlap, since the even-odd fill below would leave a hole where they
    // cross.
    icon.addPath (stroked (bar, stroke));

    // Even-odd, so that with the disc the symbol is a hole in it.
    icon.setUsingNonZeroWinding (false);
    return makeDrawable (icon, colour);
}

std::unique_ptr<juce::DrawablePath> createUndoRedoIcon (bool redo, const juce::Colour& colour)
{
    juce::Path path;
    path.startNewSubPath (15.0f, 28.0f);
    path.lineTo (20.0f, 28.0f);
    // Half circle of radius 8 about (23, 20) on its right side, bottom to top.
    for (float theta = juce::MathConstants<float>::pi; theta > 0.0f; theta -= 0.05f)
        path.lineTo (23.0f + 8.0f * std::sin (theta), 20.0f - 8.0f * std::cos (theta));
    path.lineTo (23.0f, 12.0f);
    // This has to stay the last point, because the arrowhead goes on the path's end. The turn
    // below takes it to about (3.7, 25), pointing down and left.
    path.lineTo (5.0f, 12.0f);

    // Turned by -45 degrees about (20, 20).
    path.applyTransform (juce::AffineTransform (0.70710677f, 0.70710677f, -8.2842712f,
                                                -0.70710677f, 0.70710677f, 20.0f));
    // Mirrors x to 40 - x before the stroke is made, so the arrowhead is built on the mirrored
    // end, near x = 36.3.
    if (redo)
        path.applyTransform (juce::AffineTransform (-1.0f, 0.0f, 40.0f, 0.0f, 1.0f, 0.0f));

    // An arrowhead (an equilateral triangle of side 14) at the end only.
    juce::Path outline;
    juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
        .createStrokeWithArrowheads (outline, path, 0.0f, 0.0f, 14.0f, 12.124355f, juce::AffineTransform(), 1.0f);
    return makeDrawable (outline, colour);
}

std::unique_ptr<juce::DrawablePath> createTwoWavesIcon (const juce::Colour& colour)
{
    constexpr float minusOneFifteenth = -0.06666667f;
    constexpr float pi = 3.1415927f;

    juce::Path path;
    for (const float centre : { -8.0f, 8.0f })
    {
        path.startNewSubPath (0.0f, centre);
        // One period spans 30 steps, so the wave stops one step short of repeating. The negative
        // factor makes it rise first, as y grows downwards: at i = 7 the upper wave is near y =
        // -14.
        for (int i = 0; i < 30; ++i)
            path.lineTo ((float) i, centre + 6.0f * std::sin ((float) i * pi * minusOneFifteenth));
    }

    return makeDrawable (stroked (path, { 5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded }), colour);
}
} // namespace tesk::Icons
