/*
 * Collects grid lines and labels in two lists and paints them, either directly or through an image
 * kept between paints. paintDisplay() is the entry: it clears the lists, lets paintBackground()
 * refill them through addGridMark(), and has paintGridItems() draw them. With the cache on, this
 * happens only when the image is missing or has the wrong size, and other paints just copy the
 * image. Whoever changes what the grid shows must therefore call invalidateBackground().
 */
#include "framework/editor/GraphDisplay.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PluginComponent.h"
#include "framework/editor/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tesk
{
namespace
{
// Whole pixels of a device-pixel coordinate, saturated at the int range.
int saturatingInt (double v) noexcept
{
    constexpr double lo = (double) std::numeric_limits<int>::min();
    constexpr double hi = (double) std::numeric_limits<int>::max();
    // A NaN fails this test and becomes the lowest int. Both limits are checked before the cast
    // because converting an out-of-range double to int is undefined.
    if (! (v > lo))
        return std::numeric_limits<int>::min();
    return v >= hi ? std::numeric_limits<int>::max() : (int) v;
}

float physicalPixelScale (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}
} // namespace

GraphDisplay::GraphDisplay()
{
    setSize (600, 400);
    setOpaque (true);
}

GraphDisplay::~GraphDisplay() = default;

void GraphDisplay::fillBackground (juce::Graphics& g)
{
    if (backgroundColour.getAlpha() != 0)
        g.fillAll (backgroundColour);
}

void GraphDisplay::paintBackground (juce::Graphics&) {}

void GraphDisplay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void GraphDisplay::resized() {}

void GraphDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The larger movement picks the target, and a tie goes to the vertical one. Without a target
    // component the event is dropped.
    auto& target = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? horizontalWheelTarget : verticalWheelTarget;
    if (auto* component = target.getComponent())
        component->mouseWheelMove (e, wheel);
}

//==============================================================================
void GraphDisplay::addGridMark (juce::Graphics& g, const DisplayAxis& axis, const juce::String& text,
                                float length, int style, float value, juce::Colour colour)
{
    // Both ends are allowed and a NaN is refused. The test must come before the mapping, since a
    // logarithmic axis would pull far values to one octave outside instead of rejecting them.
    if (! (value >= axis.min && value <= axis.max))
        return;

    // The style fixes the direction: for these p is a y coordinate and the line is horizontal, for
    // the other group p is an x coordinate. An unknown style queues nothing.
    const bool verticalAxis = style == 0 || style == 1 || (style >= 8 && style <= 10) || style == 12 || style == 13;
    const bool horizontalAxis = (style >= 2 && style <= 7) || style == 11;
    if (! verticalAxis && ! horizontalAxis)
        return;

    const auto area = plotArea.getWidth() > 0.0f ? plotArea : getLocalBounds().toFloat();
    const float cw = (float) getWidth();
    const float lw = labelWidth;
    const float len = length;

    float p = 0.0f;
    const double v = value;
    axis.valuesToPositions (&v, &p, 1);

    // Thin lines stay crisp on 1x and 2x screens when they start on a device pixel.
    const float scale = physicalPixelScale (g);
    // A position of 37.7 becomes 37 at 1x and 37.5 at 2x; other scales keep it as computed.
    if (scale == 1.0f)
        p = std::floor (p);
    else if (scale == 2.0f)
        p = std::floor (2.0f * p) / 2.0f;

    const float extent = verticalAxis ? area.getHeight() : area.getWidth();
    // Marks within a pixel of either end are dropped, so the ends of the axis range normally get
    // no line of their own. A NaN position also stops here.
    if (! (p > 1.0f && p < extent - 1.0f))
        return;

    // The larger pixel end is the bottom for a level axis running from height to 0. Labels hang
    // below their line, so with pixelStart = 200 the styles that test this flag skip marks from
    // 192 on, where a 10 pixel label would not fit.
    const bool atTopEnd = p >= std::max (axis.pixelStart, axis.pixelEnd) - 8.0f;
    // Moves the colour 60 percent of the way to the display background, so that long lines stay
    // quieter than the short ticks, which use the full colour.
    const auto muted = colour.interpolatedWith (PluginComponent::findColour (this, colourid::dispbackground, {}), 0.6f);

    auto line = [this] (float x, float y, float w, float h, juce::Colour c) { gridLines.push_back ({ { x, y, w, h }, c }); };
    auto label = [this, &text, colour] (float x, float y, float w, float h, int justification)
    {
        if (text.isNotEmpty())
            gridLabels.push_back ({ { x, y, w, h }, text, justification, colour });
    };

    constexpr int left = juce::Justification::topLeft;
    constexpr int right = juce::Justification::topRight;

    switch (style)
    {
        case 0:
            line (0.0f, p, len, 0.375f, colour);
            label (0.0f, p + 0.5f, lw, 10.0f, right);
            break;
        case 1:
            if (atTopEnd)
                return;
            line (cw - len, p, len, 0.375f, colour);
            label (cw - lw, p + 0.5f, lw, 10.0f, left);
            break;
        case 2:
            line (p, 0.0f, 0.375f, len, colour);
            label (p + 1.0f, 5.0f, 32.0f, 10.0f, left);
            break;
        case 3:
            line (p, area.getHeight() - len, 0.375f, len, colour);
            label (p + 2.0f, area.getHeight() - 14.0f, 32.0f, 10.0f, left);
            break;
        case 4:
        case 6:
            // Keeps lines out of the label column on the right and, for style 6, out of the left
            // one too. Returning drops the label along with the line.
            if (style == 4 ? ! (p > 0.0f && p < cw - lw) : ! (p > lw + 2.0f && p < cw - lw))
                return;
            line (p, 0.0f, 0.75f, area.getHeight() - len, muted);
            label (p + 2.0f, area.getHeight() - 10.0f, 32.0f, 10.0f, left);
            break;
        case 5:
        case 7:
            if (style == 7 && ! (p > lw + 2.0f && p < cw - lw))
                return;
            line (p, area.getY(), 0.4f, area.getHeight() - len, muted);
            label (p + 2.0f, area.getHeight() - 10.0f, 32.0f, 10.0f, left);
            break;
        case 8:
            if (atTopEnd)
                return;
            // Puts the line on a whole coordinate, one pixel higher if it was already whole: 37
            // becomes 36, while 37.5 becomes 37.
            p = std::floor (p - 0.5f);
            line (0.0f, p, cw - len, 0.75f, muted);
            label (cw - lw - 2.0f, p + 0.5f, lw, 10.0f, right);
            break;
        case 9:
            line (area.getX(), p - 0.1f, area.getWidth() - len, 0.4f, muted);
            break;
        case 10:
        case 12:
            if (atTopEnd)
                return;
            if (style == 10)
                p = std::floor (p - 0.5f);
            line (lw + 2.0f, p, cw - len - lw - 2.0f, 0.75f, muted);
            label (cw - lw - 2.0f, p + 0.5f, lw, 10.0f, right);
            break;
        case 11:
            line (p, area.getHeight() - len, 0.375f, len, colour);
            label (p + 2.0f, area.getHeight() - 10.0f, 32.0f, 10.0f, left);
            break;
        case 13:
            line (cw - len, p, len, 0.375f, colour);
            label (cw - lw - 0.5f, p + 0.5f, lw, 10.0f, right);
            break;
        default:
            break;
    }
}

void GraphDisplay::paintGridItems (juce::Graphics& g)
{
    fillBackground (g);

    if (borderLeft || borderTop || borderRight || borderBottom)
    {
        // 2.5 pixels straddling each edge, 2 of them outside the component.
        const float w = (float) getWidth(), h = (float) getHeight();
        // One path for all edges lets the translucent colour cover the overlapping corners once;
        // separate fills would make them darker.
        juce::Path border;
        if (borderLeft)
            border.addRectangle (-2.0f, 0.0f, 2.5f, h);
        if (borderTop)
            border.addRectangle (0.0f, -2.0f, w, 2.5f);
        if (borderRight)
            border.addRectangle (w - 0.5f, 0.0f, 2.5f, h);
        if (borderBottom)
            border.addRectangle (0.0f, h - 0.5f, w, 2.5f);

        if (! g.isClipEmpty())
        {
            g.setColour (PluginComponent::findColour (this, colourid::dispruler, {}).withAlpha ((juce::uint8) 0x1a));
            g.fillPath (border);
        }
    }

    // Lines go first so that labels stay readable on top of them. The lists are left as they are;
    // the callers clear them before the next build.
    for (const auto& line : gridLines)
    {
        g.setColour (line.colour);
        g.fillRect (line.area);
    }

    g.setFont (smallFont());
    for (const auto& label : gridLabels)
    {
        g.setColour (label.colour);
        g.drawText (label.text, label.area, juce::Justification (label.justification), false);
    }
}

//==============================================================================
void GraphDisplay::paintDisplay (juce::Graphics& g)
{
    if (! useBackgroundCache)
    {
        gridLabels.clear();
        gridLines.clear();
        paintBackground (g);
        paintGridItems (g);
        return;
    }

    const double s = physicalPixelScale (g);
    if (! (s > 0.0) || ! std::isfinite (s))
        return;

    // The display's bounds in the editor's (unscaled) coordinates: with the editor's
    // origin on a device pixel, x * s is where the display starts on the device.
    juce::Component* reference = findParentComponentOfClass<PluginEditor>();
    if (reference == nullptr)
        reference = getTopLevelComponent();
    const auto bounds = reference == this ? getLocalBounds().toFloat()
                                          : reference->getLocalArea (this, getLocalBounds().toFloat());

    const double x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    // The image covers every device pixel the display touches, and fx, fy keep the part lost by
    // rounding down. With x = 10.3, w = 100 and s = 1.5 the display spans 15.45 to 165.45, so ix
    // is 15, imageWidth is 166 - 15 = 151 and fx is 0.45.
    const int ix = saturatingInt (std::floor (x * s));
    const int iy = saturatingInt (std::floor (y * s));
    const int imageWidth = saturatingInt (std::ceil (x * s + w * s)) - ix;
    const int imageHeight = saturatingInt (std::ceil (y * s + h * s)) - iy;
    const float fx = (float) (x * s - ix);
    const float fy = (float) (y * s - iy);

    // A display without area has nothing to show (and JUCE cannot make an empty image).
    if (imageWidth <= 0 || imageHeight <= 0)
        return;

    // Only the size in pixels is compared. New colours or axis ranges at the same size go
    // unnoticed until invalidateBackground() discards the image.
    if (! (cachedBackground.isValid() && cachedBackground.getWidth() == imageWidth
           && cachedBackground.getHeight() == imageHeight))
    {
        // Cleared, so that a transparent background colour shows black rather than
        // whatever the memory held before.
        cachedBackground = juce::Image (juce::Image::RGB, imageWidth, imageHeight, true);
        juce::Graphics ig (cachedBackground);
        // Scaling comes first, so fx and fy shift by device pixels and the display's origin lands
        // where it falls on the device grid.
        ig.addTransform (juce::AffineTransform::scale ((float) s).translated (fx, fy));
        renderBackground (ig);
    }

    if (! cachedBackground.isValid() || g.isClipEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    // Image pixels are meant to match device pixels one to one, so smoothing would only blur the
    // thin lines. The saved state restores the caller's setting.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const float inv = (float) (1.0 / s);
    // Undoes the transform used for rendering: image point (fx, fy) returns to the display's
    // origin, and one image pixel becomes 1 / s units.
    g.drawImageTransformed (cachedBackground, juce::AffineTransform::scale (inv).translated (-fx * inv, -fy * inv));
}

void GraphDisplay::renderBackground (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    // paintBackground() appends, so marks from an earlier build would be drawn again if the lists
    // were not emptied first.
    gridLabels.clear();
    gridLines.clear();
    paintBackground (g);
    paintGridItems (g);
}

void GraphDisplay::invalidateBackground()
{
    // An invalid image fails the test in paintDisplay(), so the next paint renders a new one;
    // repaint() makes sure that paint comes.
    cachedBackground = {};
    repaint();
}
} // namespace tesk
