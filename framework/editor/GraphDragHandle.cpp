/*
 * Implements a draggable handle that marks one pair of values on two axes. updatePosition() maps
 * the values to pixels in the parent and derives the handle's bounds from them, then paint() draws
 * the mark at that point. The style number ties the two together: it selects the bounds in one and
 * the drawing in the other, so a change to a style has to keep both in step. A press records where
 * the drag starts, drag events accumulate mouse movement in pixels and convert the result back to
 * values, and propose() passes those to a callback, a listener or the handle itself.
 */
#include "framework/editor/GraphDragHandle.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/GraphText.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PluginComponent.h"
#include "framework/editor/PluginEditor.h"
#include "framework/processor/NumberText.h"
#include "framework/processor/Tuning.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tesk
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Truncation towards zero that saturates, and gives 0 for NaN.
int truncated (double v) noexcept
{
    // NaN is the one value that differs from itself. It has to be caught first, because it would
    // pass both limit tests below and reach a cast that is undefined for it.
    if (! (v == v))
        return 0;
    constexpr double lo = (double) std::numeric_limits<int>::min();
    constexpr double hi = (double) std::numeric_limits<int>::max();
    return v <= lo ? std::numeric_limits<int>::min() : (v >= hi ? std::numeric_limits<int>::max() : (int) v);
}

// An axis may run backwards (min above max), so the bounds are sorted first; jlimit needs its
// lower bound to come first.
double clampToAxis (double v, const DisplayAxis& axis) noexcept
{
    return juce::jlimit (std::min (axis.min, axis.max), std::max (axis.min, axis.max), v);
}

// Both ends count as inside, and NaN counts as outside because it fails every comparison.
bool isInAxisRange (double v, const DisplayAxis& axis) noexcept
{
    return v >= std::min (axis.min, axis.max) && v <= std::max (axis.min, axis.max);
}

// A unit vector for an angle in radians, counter-clockwise from +x (screen y grows down).
juce::Point<float> direction (float radians) noexcept
{
    return { std::cos (radians), -std::sin (radians) };
}

// JUCE's arc angles run clockwise from 12 o'clock.
float toArcAngle (float radians) noexcept
{
    // An angle of 0 (pointing right) becomes pi/2, which is 3 o'clock, and pi/2 (up) becomes 0.
    // The sign flips, so a larger angle gives a smaller arc angle and callers pass the larger one
    // first to draw clockwise.
    return 0.5f * pi - radians;
}

juce::Colour withThirdOfAlpha (juce::Colour c)
{
    return c.withMultipliedAlpha (1.0f / 3.0f);
}

// Four corner brackets of a square of the given side around centre.
void drawCornerBrackets (juce::Graphics& g, juce::Point<float> centre, float side, float arm, float thickness)
{
    const float h = 0.5f * side;
    juce::Path brackets;
    // Each pair holds the signs of one corner. Subtracting sign times arm leads from the corner
    // back along the sides, so with side 10 and arm 4 the corners lie 5 from the centre and the
    // arms stop 1 short of the middle, leaving a gap of 2 on each side.
    for (const auto corner : { juce::Point<float> (-1, -1), juce::Point<float> (1, -1), juce::Point<float> (1, 1), juce::Point<float> (-1, 1) })
    {
        const juce::Point<float> c (centre.x + corner.x * h, centre.y + corner.y * h);
        brackets.startNewSubPath (c.x - corner.x * arm, c.y);
        brackets.lineTo (c);
        brackets.lineTo (c.x, c.y - corner.y * arm);
    }
    g.strokePath (brackets, juce::PathStrokeType (thickness));
}

juce::Font boldSmallFont()
{
    return smallFont().boldened();
}
} // namespace

//==============================================================================
void addSmoothRoundedRectangle (juce::Path& path, float x, float y, float width, float height,
                                float cornerWidth, float cornerHeight)
{
    // Control points 0.44808495 x the corner size from the corner point, that is
    // 0.5519150 x from the corner's end points: a cubic quarter circle.
    constexpr float k = 0.44808495f;
    const float cw = cornerWidth, ch = cornerHeight;
    const float r = x + width, b = y + height;

    // Runs clockwise from the lower end of the top left corner; closing the path draws the left
    // side. With x and y at 0 and corners of 10, the first curve goes from (0, 10) by way of (0,
    // 4.48) and (4.48, 0) to (10, 0).
    path.startNewSubPath (x, y + ch);
    path.cubicTo (x, y + k * ch, x + k * cw, y, x + cw, y);
    path.lineTo (r - cw, y);
    path.cubicTo (r - k * cw, y, r, y + k * ch, r, y + ch);
    path.lineTo (r, b - ch);
    path.cubicTo (r, b - k * ch, r - k * cw, b, r - cw, b);
    path.lineTo (x + cw, b);
    path.cubicTo (x + k * cw, b, x, b - k * ch, x, b - ch);
    path.closeSubPath();
}

//==============================================================================
GraphDragHandle::GraphDragHandle (DisplayAxis* x, DisplayAxis* y, int handleStyle)
    : xAxis (x), yAxis (y), style (handleStyle)
{
    updatePosition();
}

GraphDragHandle::~GraphDragHandle() = default;

bool GraphDragHandle::isTabOnLeft() const
{
    // Without automatic flipping the stored side is used as it is. Otherwise the tab keeps its
    // preferred side while 12 pixels are free there: a left tab needs a position beyond 12, and a
    // right tab goes left from pixelEnd - 12 on, so from 388 on an axis ending at 400. tabOnLeft
    // itself is not changed.
    if (! tabAutoFlip)
        return tabOnLeft;

    const float px = shownPosition.x;
    const float end = xAxis != nullptr ? xAxis->pixelEnd : 0.0f;
    return tabOnLeft ? px > 12.0f : px >= end - 12.0f;
}

void GraphDragHandle::updatePosition()
{
    // Without both axes there is nothing to map to, so positions and bounds stay as they are.
    if (xAxis == nullptr || yAxis == nullptr)
        return;

    // Two positions are kept: rawPosition follows the values even outside the axes and is where a
    // drag starts, while shownPosition is limited to the axes when clampToAxes is set and is where
    // the handle is drawn.
    rawPosition = { xAxis->valueToPosition (values.x), yAxis->valueToPosition (values.y) };
    if (clampToAxes)
    {
        inRange = isInAxisRange (values.x, *xAxis) && isInAxisRange (values.y, *yAxis);
        shownPosition = { xAxis->valueToPosition (clampToAxis (values.x, *xAxis)),
                          yAxis->valueToPosition (clampToAxis (values.y, *yAxis)) };
    }
    else
    {
        inRange = true;
        shownPosition = rawPosition;
    }

    // The offset is added after the mapping, so it is in pixels and belongs to no value. Code that
    // converts a position back to a value has to subtract it first, as mouseDown() does.
    rawPosition += positionOffset;
    shownPosition += positionOffset;

    // A fixed direction sits at its fixed pixel coordinate, for the drag and on screen.
    if (useFixedPosition)
    {
        if (! movableX)
            rawPosition.x = shownPosition.x = fixedX;
        if (! movableY)
            rawPosition.y = shownPosition.y = fixedY;
    }

    const float px = shownPosition.x, py = shownPosition.y;
    // Adding 0.5 before truncating rounds a position such as 10.5 to 11. The bounds lose the
    // fraction here, but paint() recovers it by subtracting the whole-pixel component position
    // from shownPosition.
    const int cx = truncated (px + 0.5), cy = truncated (py + 0.5);
    const auto b = getBounds();
    const int X = b.getX(), Y = b.getY(), W = b.getWidth(), H = b.getHeight();
    // With a size of 3.5 the strip is 7 pixels across and the square 10.
    const int strip = truncated (2.0 * size);
    const int square = truncated (size + 7.0);

    juce::Rectangle<int> nb;
    // Point styles are centred on the position. Line styles take only one coordinate from it and
    // keep X and W or Y and H as the owner laid them out.
    switch (style)
    {
        case 0: case 20: case 21: nb = { cx - W / 2, cy - H / 2, W, H }; break;
        case 1: case 11: case 17: nb = { cx - 7, cy - 7, 15, 15 }; break;
        case 2: case 7:           nb = { X, cy - strip / 2, W, strip }; break;
        case 3:                   nb = { cx - strip / 2, Y, strip, H }; break;
        // The 13 pixel box extends to the side the tab hangs on, so paint() has to ask
        // isTabOnLeft() again and get the same answer.
        case 4:                   nb = { isTabOnLeft() ? cx - 12 : cx, Y, 13, H }; break;
        case 5:                   nb = { X, cy - H / 2, W, H }; break;
        case 6:                   nb = { cx - W / 2, Y, W, H }; break;
        // Style 8 sits above its line and style 9 below it. With py = 100 and H = 14, style 8 gets
        // 93 - 7 = 86 as its top and ends at 100, while style 9 gets 107 - 7 = 100 and starts
        // there.
        case 8:                   nb = { X, truncated (py + 0.5 - 0.5 * H) - H / 2, W, H }; break;
        case 9:                   nb = { X, truncated (py + 0.5 + 0.5 * H) - H / 2, W, H }; break;
        case 10: case 16:         nb = { cx - square / 2, cy - square / 2, square, square }; break;
        case 19:                  nb = { truncated (px - 5.5), Y, 13, H }; break;
        case 12: case 13: case 14: case 15: case 18: case 22:
                                  nb = { cx - 8, cy - 8, 16, 16 }; break;
        default:                  return;
    }

    // A changed size makes JUCE call resized(), which comes back here. The second pass computes
    // the same rectangle, and setting equal bounds triggers nothing, so the recursion ends.
    setBounds (nb);
}

void GraphDragHandle::setClampToAxes (bool shouldClamp)
{
    if (clampToAxes == shouldClamp)
        return;
    clampToAxes = shouldClamp;
    updatePosition();
}

void GraphDragHandle::resized()
{
    // Several styles are centred using their own width and height, so a new size set by the owner
    // has to place the handle around its point again.
    updatePosition();
}

//==============================================================================
void GraphDragHandle::mouseEnter (const juce::MouseEvent& e)
{
    hovered = true;
    if (listener != nullptr)
        listener->handleMouseEnter (this, e);
    repaint();
}

void GraphDragHandle::mouseExit (const juce::MouseEvent& e)
{
    hovered = false;
    if (listener != nullptr)
        listener->handleMouseExit (this, e);
    repaint();
}

void GraphDragHandle::mouseMove (const juce::MouseEvent& e)
{
    if (style == 2 || style == 3)
        repaint();
    if (listener != nullptr)
        listener->handleMouseMove (this, e);
}

bool GraphDragHandle::isResetGesture (const juce::ModifierKeys& mods) const
{
    return hasResetValues && (mods.isAltDown() || (mods.isRightButtonDown() && mods.isCtrlDown()));
}

// Exactly one receiver gets the proposal: onValueChanged, else the listener, else the handle. In
// the first two cases values is not written here, so the receiver can limit or refuse the
// proposal, and has to store the accepted values and update the position itself.
void GraphDragHandle::propose (juce::Point<double> proposal)
{
    if (onValueChanged)
    {
        onValueChanged (proposal);
    }
    else if (listener != nullptr)
    {
        listener->handleValueChanged (this, proposal);
    }
    else
    {
        values = proposal;
        updatePosition();
    }
}

void GraphDragHandle::mouseDown (const juce::MouseEvent& e)
{
    lockedDirection = 0;
    // Taken before the callbacks and a possible reset below, either of which may change values.
    valuesAtMouseDown = values;
    // Mouse positions are kept in the parent's coordinates, because the handle moves under the
    // mouse during a drag and its local coordinates move along with it.
    lastMousePosition = e.getPosition() + getPosition();
    mouseDownInParent = e.position + getPosition().toFloat();
    mouseIsDown = true;

    if (onMouseDown)
        onMouseDown();
    else if (listener != nullptr)
        listener->handleMouseDown (this);

    // The reset comes before the drag start is recorded, so a drag that follows continues from the
    // reset position if the proposal was accepted.
    if (isResetGesture (e.mods))
        propose (resetValues);

    // Starts from the raw position, so a handle held at the edge of an axis is dragged from its
    // true value. The offset is removed because positionToValue() expects plain axis pixels.
    dragPosition = rawPosition - positionOffset;
    rawPositionAtMouseDown = rawPosition;
    repaint();

    // A right click with ctrl is left out because it is a reset gesture.
    if (popupOnMouseDown && e.mods.isRightButtonDown() && ! e.mods.isCtrlDown() && listener != nullptr)
        listener->handlePopupClick (this, e);
}

void GraphDragHandle::mouseDrag (const juce::MouseEvent& e)
{
    if (style == 2 || style == 3)
        repaint();

    if (listener != nullptr)
    {
        // Keeps drag events coming while the button is held still, so that an owner
        // can scroll its view while the handle sits near an edge.
        beginDragAutoRepeat (16);
        listener->handleDragPosition (this, truncated (rawPosition.x), truncated (rawPosition.y), 16, 10);
    }

    const auto mouseInParent = e.getPosition() + getPosition();
    auto delta = (mouseInParent - lastMousePosition).toFloat();
    if (! movableX)
        delta.x = 0.0f;
    if (! movableY)
        delta.y = 0.0f;
    // The repeated events of a mouse held still end here without a proposal, and so does movement
    // along a direction that is not movable.
    if (delta.x == 0.0f && delta.y == 0.0f)
        return;

    lastDragDelta = delta;

    if (lockDirectionWithShift)
    {
        // Releasing shift frees the direction. Pressing it again decides anew from the whole
        // distance since the mouse went down, so the choice can be immediate.
        if (! e.mods.isShiftDown())
        {
            lockedDirection = 0;
        }
        else if (lockedDirection == 0)
        {
            const auto offset = e.position + getPosition().toFloat() - mouseDownInParent;
            // Waits for about 3 pixels of travel so that the first jitter does not decide. An
            // offset of (3, 1) has length 3.16 and locks to 1, horizontal movement; 2 is vertical.
            // Equal distances leave it open until a later event.
            if (juce::roundToInt (offset.getDistanceFromOrigin()) >= 3)
            {
                const int ax = std::abs (juce::roundToInt (offset.x));
                const int ay = std::abs (juce::roundToInt (offset.y));
                if (ax > ay)
                    lockedDirection = 1;
                else if (ay > ax)
                    lockedDirection = 2;
            }
        }
    }

    // With ctrl or command down, 20 pixels of mouse travel move the handle by one. Adding up
    // scaled steps, rather than using the distance from the start, lets the speed change in
    // mid-drag without a jump.
    const float speed = (e.mods.isCtrlDown() || e.mods.isCommandDown()) ? 0.05f : 1.0f;
    dragPosition += delta * speed;

    // The held coordinate goes back to where the drag started; dragPosition has no
    // positionOffset, so neither has the coordinate it returns to.
    if (lockedDirection == 2)
        dragPosition.x = rawPositionAtMouseDown.x - positionOffset.x;
    else if (lockedDirection == 1)
        dragPosition.y = rawPositionAtMouseDown.y - positionOffset.y;

    // Both coordinates are proposed even if only one is movable; the other is mapped from the
    // pixel it had at the start of the drag. dragPosition is not read back from what the receiver
    // accepted, so after a limit is passed the mouse has to travel back before the value changes
    // again.
    if (isResetGesture (e.mods))
        propose (resetValues);
    else if (xAxis != nullptr && yAxis != nullptr)
        propose ({ xAxis->positionToValue (dragPosition.x), yAxis->positionToValue (dragPosition.y) });

    lastMousePosition = mouseInParent;
}

void GraphDragHandle::mouseUp (const juce::MouseEvent& e)
{
    // A release without a press seen by this handle is ignored.
    if (mouseIsDown)
    {
        if (listener != nullptr)
        {
            listener->handleMouseUp (this, e);
            // The popup on release needs a click without a drag, and popupOnMouseDown must be off,
            // since mouseDown() has already opened it otherwise.
            if (! popupOnMouseDown && e.mods.isRightButtonDown() && ! e.mods.isCtrlDown()
                && ! e.mouseWasDraggedSinceMouseDown())
                listener->handlePopupClick (this, e);
        }
    }

    mouseIsDown = false;
    lockedDirection = 0;
}

void GraphDragHandle::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onDoubleClick)
        onDoubleClick (e);
    else if (listener != nullptr)
        listener->handleDoubleClicked (this, e);
}

// The base implementation is not called, so the wheel event does not travel on to the parent;
// without a listener it has no effect.
void GraphDragHandle::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (listener != nullptr)
        listener->handleMouseWheel (this, e, wheel);
}

//==============================================================================
juce::String GraphDragHandle::getValueText() const
{
    // The sign is dropped from the text. A provider takes precedence over the handle's own values,
    // of which style 5 shows y and the others x.
    const double v = std::abs (valueProvider != nullptr ? (double) valueProvider->getValue()
                                                        : (style == 5 ? values.y : values.x));
    juce::String s;
    if (v < 10.0)
        s = graphtext::fixed (v, 2);
    else if (v < 100.0)
        s = graphtext::fixed (v, 1);
    else if (v < 1000.0)
        s = graphtext::fixed (v, 0);
    else
        s = graphtext::fixed (v * 0.001, 2) + "k";

    // The second line with the note needs a handle at least 20 pixels high.
    if (style == 6 && getHeight() >= 20)
    {
        s << "hz";
        // Twelve semitones per octave, with the tuning frequency at note 69. If that is 440, a
        // value of 450 gives 69.39, which becomes note 69 and +39 cents.
        const double n = (std::log2 (values.x) - pr::log2TuningFrequency.load()) * 12.0 + 69.0;
        if (std::isfinite (n)) // no note for a frequency of zero or below
        {
            const double note = std::round (n);
            // The distance to the nearest note lies between -50 and 50 cents. Negative numbers
            // bring their own sign, so only the plus is added below.
            const int cents = (int) std::round ((n - note) * 100.0);
            s << "\n" << juce::String (pr::midiNoteToName ((int) juce::jlimit (-1000.0, 1000.0, note), 4))
              << " " << (cents >= 0 ? "+" : "") << cents << "c";
        }
    }
    return s;
}

void GraphDragHandle::drawHandleShape (juce::Graphics& g, const juce::String& shapeText, juce::Colour fill,
                                       juce::Point<float> centre, float radius, float outlineThickness)
{
    if (! fill.isTransparent())
    {
        // Restores the caller's colour afterwards, because the ring and the text are drawn with
        // it.
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (fill);
        g.fillRoundedRectangle (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius, radius);
    }

    juce::Path ring;
    for (const float r : { radius + 0.5f * outlineThickness, radius - 0.5f * outlineThickness })
        addSmoothRoundedRectangle (ring, centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, r, r);
    // Both outlines run in the same direction, so non-zero winding would fill the whole disc; the
    // even-odd rule leaves the inner one open. A radius of 5.5 and a thickness of 0.75 give a ring
    // from 5.125 to 5.875.
    ring.setUsingNonZeroWinding (false);
    g.fillPath (ring);

    if (radius > 2.0f && shapeText.isNotEmpty())
    {
        const float height = juce::jlimit (0.1f, 10000.0f, radius * (shapeText.length() <= 1 ? 1.7f : 1.5f));
        juce::GlyphArrangement glyphs;
        // The text is turned into a path so that it can be centred by the shape of its glyphs
        // rather than by the font's line box.
        glyphs.addLineOfText (juce::Font (interfaceFontFamily, "Regular", height), shapeText, 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);

        auto shift = centre - outline.getBounds().getCentre();
        // Small corrections by eye-level fractions of a pixel for single digits. Text that does
        // not start with a number reads as 0 and stays centred.
        switch (shapeText.getIntValue())
        {
            case 1: case 5: shift.x -= 0.25f; break;
            case 4:         shift.x -= 0.5f; break;
            case 7:         shift += { 0.5f, 0.25f }; break;
            default:        break;
        }
        outline.applyTransform (juce::AffineTransform::translation (shift));
        g.fillPath (outline);
    }
}

void GraphDragHandle::makeHandlePath (juce::Path& path, juce::Point<float>& movedCentre, juce::Point<float> centre,
                                      float index, float angleRadians, float shapeSize)
{
    // The index selects the shape in steps: 3 is a rounded square, from 2 up to 3 a circle, and
    // below 2 a quarter ring that thickens continuously. Size 0 gives a square of side 5 and a
    // circle of radius 3.
    const float i = juce::jlimit (0.0f, 3.0f, index);
    movedCentre = centre;

    if (i >= 3.0f)
    {
        const float side = std::max (2.0f * (shapeSize - 1.0f) + 7.0f, 0.0f);
        path.addRoundedRectangle (centre.x - 0.5f * side, centre.y - 0.5f * side, side, side, shapeSize + 0.5f);
        return;
    }

    if (i >= 2.0f)
    {
        const float r = shapeSize + 3.0f;
        path.addEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
        return;
    }

    // A quarter ring around a point ahead of the centre, its band facing back
    // towards the centre; a thicker band for larger indices.
    const float b = i / 2.0f;
    // Index 0 gives a mean radius of 1.7 and a half width of 0.5, index 1 gives 1.45 and 0.75. The
    // ring's centre lies meanRadius + 2 ahead, so the middle of the band stays 2 pixels from the
    // handle's centre for each index.
    const float g = 8.5f - 2.5f * b;
    const float meanRadius = 0.2f * g;
    movedCentre = centre + direction (angleRadians) * (meanRadius + 2.0f);
    const float halfWidth = (1.0f + b) / 2.0f + shapeSize;
    const float back = angleRadians + pi;

    juce::Path arc;
    arc.addCentredArc (movedCentre.x, movedCentre.y, meanRadius, meanRadius, 0.0f,
                       toArcAngle (back + 0.25f * pi), toArcAngle (back - 0.25f * pi), true);
    juce::Path band;
    // A size above 0, as used for hovering and for the halo, also rounds the ends of the band.
    juce::PathStrokeType (2.0f * halfWidth, juce::PathStrokeType::curved,
                          shapeSize > 0.0f ? juce::PathStrokeType::rounded : juce::PathStrokeType::butt)
        .createStrokedPath (band, arc);
    path.addPath (band);
    path.closeSubPath();
}

//==============================================================================
void GraphDragHandle::paint (juce::Graphics& g)
{
    const auto p = shownPosition - getPosition().toFloat();
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool hover = isMouseOverOrDragging();

    switch (style)
    {
        case 1:
        case 11:
        {
            const float d = hover ? 7.0f : 6.0f;
            const juce::Rectangle<float> dot (p.x - 0.5f * d, p.y - 0.5f * d, d, d);
            g.setColour (colour);
            // inRange can only be false with clampToAxes on; the hollow dot then shows that the
            // true value lies beyond the axis.
            if (inRange)
                g.fillEllipse (dot);
            else
                g.drawEllipse (dot, 0.75f);
            if (style == 11 && highlighted)
                drawCornerBrackets (g, p, 10.0f, 4.0f, 0.7f);
            break;
        }

        case 2:
        case 3:
        {
            // Only the line is this thin; the strip set in updatePosition() is the area that
            // catches the mouse.
            const float t = hovered ? 1.25f : 0.75f;
            g.setColour (colour);
            if (style == 2)
                g.fillRect (juce::Rectangle<float> (0.0f, p.y - 0.5f * t, w, t));
            else
                g.fillRect (juce::Rectangle<float> (p.x - 0.5f * t, 0.0f, t, h));
            break;
        }

        case 4:
        {
            if (text == "S" && xAxis != nullptr && values.x < xAxis->min)
                break;

            // The tab hangs from the handle's top edge.
            const float top = 0.0f;
            const bool onLeft = isTabOnLeft();
            juce::Path tab;
            // Arc angles from pi to 1.5 pi cover the lower left quarter of the circle, and 0.5 pi
            // to pi the lower right. The circle is centred on the top edge, so the tab hangs down
            // from it.
            tab.addPieSegment (p.x - 12.0f, top - 12.0f, 24.0f, 24.0f,
                               onLeft ? pi : 0.5f * pi, onLeft ? 1.5f * pi : pi, 0.0f);
            g.setColour (findColourOf (colourid::selectionmain).withAlpha ((juce::uint8) (hovered ? 0xff : 0x99)));
            g.fillPath (tab);

            g.setColour (findColourOf (colourid::textmain));
            g.setFont (boldSmallFont());
            g.drawText (text, juce::Rectangle<float> (onLeft ? p.x - 10.0f : p.x + 2.0f, top, 8.0f, 12.0f),
                        onLeft ? juce::Justification::topRight : juce::Justification::topLeft, false);
            break;
        }

        case 5:
        case 6:
            paintMouseGuide (g, p);
            break;

        case 8:
        case 9:
        {
            const bool above = style == 8;
            // One pixel row stays free on the side facing the line: the bottom row for style 8,
            // the top row for style 9. The corners on that side are square, the far ones rounded.
            const juce::Rectangle<float> box (0.0f, above ? 0.0f : 1.0f, w, h - 1.0f);
            juce::Path flag;
            flag.addRoundedRectangle (box.getX(), box.getY(), box.getWidth(), box.getHeight(), 4.0f, 4.0f,
                                      above, above, ! above, ! above);
            g.setColour (findColourOf (colourid::thresholdflag));
            g.fillPath (flag);

            const double y = values.y;
            g.setColour (findColourOf (colourid::thresholdtext));
            g.setFont (smallFont());
            g.drawText (juce::String (pr::formatNumber (y, std::abs (y) > 10.0 ? 3 : 2, false, true)) + "dB",
                        box, juce::Justification::centred, true);
            break;
        }

        case 10:
            g.setColour (colour);
            g.drawEllipse (p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f, 0.5f);
            break;

        case 12:
        {
            const float d = hover ? 7.5f : 7.0f;
            if (highlighted)
            {
                // The translucent halo goes first so that the dot, 5 pixels wide inside a halo of
                // 9 when not hovered, covers its middle.
                g.setColour (withThirdOfAlpha (colour));
                g.fillEllipse (p.x - 0.5f * (d + 2.0f), p.y - 0.5f * (d + 2.0f), d + 2.0f, d + 2.0f);
            }
            g.setColour (colour);
            g.fillEllipse (p.x - 0.5f * (d - 2.0f), p.y - 0.5f * (d - 2.0f), d - 2.0f, d - 2.0f);
            break;
        }

        case 13:
        case 14:
        {
            // An arrow from the point, reaching almost to the handle's edge when highlighted.
            const float length = highlighted ? 7.5f : 5.5f;
            // angle counts in units of pi, so 0.5 points straight up.
            const auto tip = p + direction (angle * pi) * length;
            g.setColour (colour);
            g.drawArrow ({ p, tip }, 1.0f, 4.0f, 3.0f);
            break;
        }

        case 15:
        {
            const float d = hover ? 7.5f : 7.0f;
            if (highlighted)
            {
                g.setColour (withThirdOfAlpha (colour));
                g.fillRoundedRectangle (p.x - 0.5f * (d + 1.0f), p.y - 0.5f * (d + 1.0f), d + 1.0f, d + 1.0f, 2.5f);
            }
            g.setColour (colour);
            g.fillRoundedRectangle (p.x - 0.5f * (d - 3.0f), p.y - 0.5f * (d - 3.0f), d - 3.0f, d - 3.0f, 0.5f);
            break;
        }

        case 16:
            g.setColour (colour);
            g.fillRect (juce::Rectangle<float> (p.x - 2.5f, p.y - 2.5f, 5.0f, 5.0f));
            break;

        case 17:
        case 18:
            g.setColour (colour);
            drawHandleShape (g, text, fillColour, p, 5.5f, 0.75f);
            if (style == 18 && highlighted)
                drawCornerBrackets (g, p, 14.0f, 4.0f, 0.7f);
            break;

        case 19:
        {
            juce::Path pointer;
            // The tip marks the exact x position, and the heights are fixed, so the pointer stays
            // at the handle's top however tall the handle is.
            pointer.startNewSubPath (p.x, 1.0f);
            pointer.lineTo (p.x - 5.0f, 6.0f);
            pointer.lineTo (p.x - 5.0f, 13.0f);
            pointer.lineTo (p.x + 5.0f, 13.0f);
            pointer.lineTo (p.x + 5.0f, 6.0f);
            pointer.closeSubPath();
            g.setColour (findColourOf (colourid::selectionmain).withAlpha ((juce::uint8) (hovered ? 0xff : 0x99)));
            g.fillPath (pointer);

            g.setColour (findColourOf (colourid::textmain));
            g.setFont (boldSmallFont());
            g.drawText (text, juce::Rectangle<float> (p.x - 4.0f, 1.0f, 8.0f, 12.0f), juce::Justification::centredBottom, false);
            break;
        }

        case 20:
            g.setColour (colour);
            g.drawEllipse (p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f, 0.87f);
            break;

        case 21:
        {
            // Two arcs of radius 5 flanking the direction, leaving it open.
            const float a = angle * pi;
            // Leaving out 20 degrees on either side gives an opening of 40 degrees around the
            // direction.
            const float near = juce::degreesToRadians (20.0f), far = juce::degreesToRadians (70.0f);
            juce::Path arcs;
            arcs.addCentredArc (p.x, p.y, 5.0f, 5.0f, 0.0f, toArcAngle (a + far), toArcAngle (a + near), true);
            arcs.addCentredArc (p.x, p.y, 5.0f, 5.0f, 0.0f, toArcAngle (a - near), toArcAngle (a - far), true);
            g.setColour (colour);
            g.strokePath (arcs, juce::PathStrokeType (0.85f));
            break;
        }

        case 22:
        {
            juce::Point<float> moved;
            juce::Path shape;
            makeHandlePath (shape, moved, p, shapeIndex, angle * pi, hover ? 0.25f : 0.0f);

            juce::Path halo;
            if (highlighted)
                makeHandlePath (halo, moved, p, shapeIndex, angle * pi, hover ? 1.5f : 1.25f);

            // Without a secondary colour the halo is a translucent fill beneath the shape; with
            // one it is a thin outline drawn over it.
            if (highlighted && secondaryColour.isTransparent())
            {
                g.setColour (withThirdOfAlpha (colour));
                g.fillPath (halo);
            }
            g.setColour (colour);
            g.fillPath (shape);
            if (highlighted && ! secondaryColour.isTransparent())
            {
                g.setColour (secondaryColour);
                g.strokePath (halo, juce::PathStrokeType (0.5f));
            }
            break;
        }

        default: // 0, 7 and unknown styles draw nothing
            break;
    }
}

juce::Colour GraphDragHandle::findColourOf (const juce::Identifier& id) const
{
    return PluginComponent::findColour (this, id, {});
}

void GraphDragHandle::paintMouseGuide (juce::Graphics& g, juce::Point<float> p)
{
    const bool horizontal = style == 5;
    const float w = (float) getWidth(), h = (float) getHeight();

    if (horizontal && yAxis != nullptr)
    {
        // The pixel ends are sorted because a vertical axis may run upwards. The test uses the raw
        // position, so a clamped guide disappears when its value leaves the axis, and its negated
        // form also rejects NaN.
        const float lo = std::min (yAxis->pixelStart, yAxis->pixelEnd), hi = std::max (yAxis->pixelStart, yAxis->pixelEnd);
        if (! (rawPosition.y >= lo && rawPosition.y <= hi))
            return;
    }

    const auto foreground = findColourOf (colourid::mouseguideforeground);
    const float dashes[] = { 2.8f, 1.4f };
    g.setColour (foreground);
    g.drawDashedLine (horizontal ? juce::Line<float> (0.0f, p.y, w, p.y) : juce::Line<float> (p.x, 0.0f, p.x, h),
                      dashes, 2, 0.5f);

    // The value box hugs the line: left of the point (style 5) or of the line (style
    // 6), on the right while the point is within 32 pixels of the parent's left edge;
    // vertically centred on the line for style 5, at the top for style 6. It is kept
    // inside the handle, which clips its drawing.
    const auto font = smallFont();
    const auto lines = juce::StringArray::fromLines (getValueText());
    float textWidth = 0.0f;
    for (const auto& line : lines)
        textWidth = std::max (textWidth, font.getStringWidthFloat (line));
    const float lineHeight = font.getHeight();
    // The extra 6 and 2 pixels match the margins of 3 and 1 on each side that the text rows are
    // inset by below. A text 20.3 wide gets a box of 27.
    const float boxWidth = std::ceil (textWidth) + 6.0f;
    const float boxHeight = std::ceil (lineHeight * (float) lines.size()) + 2.0f;

    const bool onRight = shownPosition.x < 32.0f;
    // With a box of 27, a line at 100 puts it at 70. A line at 20 would put it at -10, so it stops
    // at 0 and overlaps the line.
    const float boxX = onRight ? std::min (p.x + 3.0f, w - boxWidth) : std::max (p.x - 3.0f - boxWidth, 0.0f);
    // The inner max keeps the upper limit from falling below 0 when the box is taller than the
    // handle; the box then starts at the top.
    const float boxY = horizontal ? juce::jlimit (0.0f, std::max (h - boxHeight, 0.0f), p.y - 0.5f * boxHeight) : 2.0f;
    const juce::Rectangle<float> box (boxX, boxY, boxWidth, boxHeight);

    g.setColour (findColourOf (colourid::mouseguidebackground));
    g.fillRoundedRectangle (box, 2.0f);

    g.setColour (foreground);
    g.setFont (font);
    auto row = box.reduced (3.0f, 1.0f).withHeight (lineHeight);
    for (const auto& line : lines)
    {
        g.drawText (line, row, juce::Justification::centred, false);
        row.translate (0.0f, lineHeight);
    }
}
} // namespace tesk
