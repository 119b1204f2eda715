/*
 * Edits one numeric ValueTree property through a slider whose own position is a proportion from 0
 * to 1, with a ParameterRange converting to and from plain values. Mouse, wheel and arrow keys
 * call setValue(), whose onValueChange writes the plain value to the tree; the property callback
 * carries tree changes back to the position and label without notifying again. resized() derives
 * trackStart and trackLength, which hit testing and painting share through proportionAt() and
 * pixelForProportion(). Painting layers a cached track, a freshly built value bar and a cached
 * thumb image. attachWithParamRange() has to supply a range before edits reach the tree.
 */
#include "editor/OrvelleSlider.h"

#include "editor/OrvelleColourIds.h"
#include "editor/NumberProperty.h"
#include "editor/TextToPath.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PluginComponent.h"

#include <cmath>

namespace tesk
{
// Paints no fill: it draws the shadow cast by everything around the path and clips it to the
// path's inside, so the edge seems to stand above a recess.
void drawInnerShadow (juce::Graphics& g, const juce::Path& path, juce::Colour colour)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (path);

    juce::Path outside (path);
    // The 10 px margin keeps the rectangle's outer edge, and the shadow of that edge, well away
    // from the clipped area.
    outside.addRectangle (path.getBounds().expanded (10.0f));
    // With even-odd filling, the area covered by both the rectangle and the path counts as empty,
    // which turns the path into a hole. Non-zero winding could fill it and shade the whole inside.
    outside.setUsingNonZeroWinding (false);

    juce::DropShadow (colour, 1, { 0, 1 }).drawForPath (g, outside);
}

//==============================================================================
OrvelleSlider::OrvelleSlider (const juce::String& name) : juce::Slider (name)
{
    // Runs resized() at once, so the track geometry is set before a parent lays the slider out.
    setSize (20, 200);
    setWantsKeyboardFocus (true);
    setTitle (name);
    applyBaseConfiguration();

    valueLabel.setFont (defaultFont());
    valueLabel.setBorderSize ({ 0, 0, 0, 0 });
    valueLabel.setJustificationType (juce::Justification::centred);
    // Presses on the label fall through to the slider, so they drag or reset it like presses
    // elsewhere.
    valueLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (valueLabel);
    valueLabel.setVisible (showValueLabel);
}

OrvelleSlider::~OrvelleSlider()
{
    // Both callbacks capture this, so they are dropped before the label and the base slider are
    // torn down.
    onValueChange = nullptr;
    valueLabel.onTextChange = nullptr;
}

void OrvelleSlider::applyBaseConfiguration()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    // The interval of 0 makes the position continuous. Plain units never enter the base slider, so
    // code that calls setValue() must convert first.
    setRange (0.0, 1.0, 0.0);
}

// May be called again to follow another property or range. The tree is set before the new callback
// is registered, and range before both, because propertyChanged() ignores values while range is
// null.
void OrvelleSlider::attachWithParamRange (juce::ValueTree tree, juce::Identifier id, const ParameterRange* newRange,
                                          juce::UndoManager* undoManager)
{
    applyBaseConfiguration();

    // A slider re-targeted to another property stops following the one before.
    if (propertyId.isValid() && propertyId != id)
        dataTree.addPropertyCallback (propertyId, nullptr);

    range = newRange;
    propertyId = id;
    dataTree.setTree (tree, undoManager);

    if (range != nullptr)
    {
        // A range may run downwards, with minValue above maxValue, so the limits are sorted before
        // they are used for comparing or clamping.
        const float lo = juce::jmin (range->minValue, range->maxValue);
        const float hi = juce::jmax (range->minValue, range->maxValue);

        // zeroProportion is where the value bar starts. A range that does not span zero, such as
        // 20 to 20000, leaves it as it was.
        if (lo <= 0.0f && 0.0f <= hi)
            zeroProportion = range->convertTo0to1 (0.0f);

        // Marks are stored as proportions, so snapValue() can compare them with slider positions
        // directly. Clearing first keeps a second attach from mixing in the marks of the earlier
        // range.
        gridProportions.clear();
        for (const auto& mark : range->gridValues)
            gridProportions.push_back ({ range->convertTo0to1 (mark.value), mark.level });

        resetToDefaultEnabled = true;
        defaultValue = juce::jlimit (lo, hi, range->defaultValue);
    }

    onValueChange = [this] { writeProportion(); };
    valueLabel.onTextChange = [this] { writeLabelText(); };
    dataTree.addPropertyCallback (propertyId, [this] (const juce::var& value) { propertyChanged (value); });

    repaint();
}

// Takes plain units, not a proportion. The value is stored unclamped; resetToDefault() limits it
// to the range when it writes.
void OrvelleSlider::setDefaultValue (double plainValue)
{
    defaultValue = plainValue;
    resetToDefaultEnabled = true;
}

void OrvelleSlider::setBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    // A fully transparent background needs a track image with an alpha channel, and also makes
    // trackRegion() shrink to a strip around the track.
    trackCache.alpha = colour.getAlpha() == 0;
}

void OrvelleSlider::propertyChanged (const juce::var& value)
{
    if (range == nullptr)
        return;

    const float plain = (float) value;
    const float proportion = range->convertTo0to1 (plain);

    // A value written by this slider comes back here after a round trip through float conversion.
    // The threshold ignores that tiny difference, and the silent update keeps the change from
    // being written to the tree again.
    if (std::abs ((float) getValue() - proportion) > followThreshold)
        setValue (proportion, juce::dontSendNotification);

    // The text is refreshed even when the thumb stays put, since a change below the threshold can
    // still alter what is displayed.
    valueText = range->getText (plain);
    valueLabel.setText (valueText, juce::dontSendNotification);
}

void OrvelleSlider::writeProportion()
{
    if (range == nullptr || ! dataTree.tree.isValid())
        return;

    const float plain = range->convertFrom0to1 ((float) getValue());
    writeNumber (dataTree.tree, propertyId, (double) plain, dataTree.undoManager);
}

void OrvelleSlider::writeLabelText()
{
    if (range == nullptr)
        return;

    const float lo = juce::jmin (range->minValue, range->maxValue);
    const float hi = juce::jmax (range->minValue, range->maxValue);
    // With a range of -80 to 6, an entry parsed as 10 is written as 6.
    const float value = juce::jlimit (lo, hi, range->getValueForText (valueLabel.getText()));

    writeNumber (dataTree.tree, propertyId, (double) value, dataTree.undoManager);

    // The label is set here as well because an unchanged property sends no callback: if the value
    // was already 6, a typed 10 would otherwise stay on show.
    valueLabel.setText (range->getText (value), juce::dontSendNotification);
}

// Writes to the tree and leaves the slider alone; the thumb follows through propertyChanged().
void OrvelleSlider::resetToDefault()
{
    if (range == nullptr || ! dataTree.tree.isValid())
        return;

    const double lo = juce::jmin (range->minValue, range->maxValue);
    const double hi = juce::jmax (range->minValue, range->maxValue);
    writeNumber (dataTree.tree, propertyId, juce::jlimit (lo, hi, defaultValue), dataTree.undoManager);
}

//==============================================================================
float OrvelleSlider::pixelForProportion (double proportion) const noexcept
{
    // Pixels grow downwards, so a vertical slider is flipped to put 1 at the top. At 200 px high
    // without a label, the track starts at 10 and is 176 long: proportion 0.25 gives 10 + 0.75 *
    // 176 = 142.
    const double q = vertical ? 1.0 - proportion : proportion;
    return trackStart + (float) juce::jlimit (0.0, 1.0, q) * trackLength;
}

float OrvelleSlider::crossCentre() const noexcept
{
    return vertical ? (float) getWidth() * 0.5f : (float) getHeight() * 0.5f;
}

// Inverse of pixelForProportion(). Coordinates beyond the ends clamp to the nearest end, and a
// track without length is caught before the division.
double OrvelleSlider::proportionAt (float mainAxisCoordinate) const noexcept
{
    const float p = trackLength > 0.0f ? juce::jlimit (0.0f, 1.0f, (mainAxisCoordinate - trackStart) / trackLength)
                                       : 0.0f;
    return vertical ? 1.0 - p : p;
}

double OrvelleSlider::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    if (! juce::ModifierKeys::currentModifiers.isShiftDown() || gridProportions.empty())
        return attemptedValue;

    const float attempted = (float) attemptedValue;
    float best = gridProportions.front().value;
    float bestDistance = std::abs (best - attempted);

    for (size_t i = 1; i < gridProportions.size(); ++i)
    {
        const float distance = std::abs (gridProportions[i].value - attempted);
        if (distance < bestDistance)
        {
            best = gridProportions[i].value;
            bestDistance = distance;
        }
    }

    return best;
}

//==============================================================================
void OrvelleSlider::mouseMove (const juce::MouseEvent&)
{
}

void OrvelleSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    const bool resetGesture = e.mods.isAltDown() || (e.mods.isRightButtonDown() && e.mods.isCtrlDown())
                           || e.getNumberOfClicks() >= 2;

    if (resetToDefaultEnabled && resetGesture)
    {
        resetToDefault();
        // Returning before dragging is set keeps mouseDrag() from moving the value away from the
        // default during the same press.
        return;
    }

    const float thumb = pixelForProportion (getValue());
    const auto press = e.position;

    if (getLocalBounds().toFloat().contains (press) && std::abs (mainAxis (press) - thumb) <= grabDistance)
    {
        // Grab the thumb where it is: the value does not move until the mouse does.
        lastMousePosition = dragPosition = press;
        // dragPosition is a virtual pointer that starts at the thumb's centre, while
        // lastMousePosition keeps the real one. Grabbing 3 px off centre therefore causes no 3 px
        // jump on the first move.
        if (vertical)
            dragPosition.y = thumb;
        else
            dragPosition.x = thumb;
    }
    else
    {
        setValue (snapValue (proportionAt (mainAxis (press)), juce::Slider::absoluteDrag), juce::sendNotificationAsync);
        lastMousePosition = dragPosition = press;
    }

    dragging = true;
}

void OrvelleSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! dragging)
        return;

    // Moves are applied as differences, so pressing or releasing the fine modifier in mid-drag
    // changes the speed without making the thumb jump.
    auto delta = e.position - lastMousePosition;
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
        delta *= fineFactor;

    // dragPosition is neither snapped nor clamped. Small moves add up until the next grid mark is
    // nearer, and a pointer dragged 20 px past the end must come back 20 px before the thumb
    // leaves it.
    dragPosition += delta;
    setValue (snapValue (proportionAt (mainAxis (dragPosition)), juce::Slider::absoluteDrag),
              juce::sendNotificationAsync);
    lastMousePosition = e.position;
}

void OrvelleSlider::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

// The second click is already handled as a reset in mouseDown(); the empty override keeps the base
// slider's own double-click action out.
void OrvelleSlider::mouseDoubleClick (const juce::MouseEvent&)
{
}

void OrvelleSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Events sharing a timestamp count as one, so a wheel event delivered twice moves the value
    // once.
    if (! isEnabled() || e.eventTime == lastWheelTime)
        return;

    lastWheelTime = e.eventTime;

    if (e.mods.isAnyMouseButtonDown() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    float d = wheel.deltaY;
    if (! vertical && std::abs (wheel.deltaX) > std::abs (wheel.deltaY))
        d = -wheel.deltaX;

    const double v = getValue();
    double step = juce::jlimit (0.0, 1.0, v + (double) (wheelStep * d)) - v;

    if (wheel.isReversed)
        step = -step;
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
        step *= fineFactor;
    // Leaves before snapValue(), so a wheel event without movement cannot pull an off-grid value
    // onto a mark while Shift is held.
    if (step == 0.0)
        return;

    setValue (snapValue (v + step, juce::Slider::notDragging), juce::sendNotificationSync);
}

bool OrvelleSlider::keyPressed (const juce::KeyPress& key)
{
    if (range == nullptr)
        return false;

    const float span = std::abs (range->maxValue - range->minValue);
    const auto mods = key.getModifiers();

    float step = 0.1f;
    if (! (mods.isCtrlDown() || mods.isCommandDown()))
    {
        // Steps are in plain units and, without a modifier, follow the span: -80 to 6 (86) moves
        // by 1, 0 to 20 by 0.1, and 0 to 1 by 0.1 * 0.1 = 0.01.
        step = span >= 50.0f ? 1.0f : 0.1f;
        if (span < 5.0f)
            step *= 0.1f;
    }

    // Keys not used here return false and so pass up to the parents, where the editor has its undo
    // and redo shortcuts.
    const int code = key.getKeyCode();
    float direction = 0.0f;

    if (code == juce::KeyPress::upKey)
        direction = 1.0f;
    else if (code == juce::KeyPress::downKey)
        direction = -1.0f;
    else if (! vertical && code == juce::KeyPress::rightKey)
        direction = 1.0f;
    else if (! vertical && code == juce::KeyPress::leftKey)
        direction = -1.0f;
    else
        return false;

    // The step is added in plain units and converted back, so it stays the same size along a
    // non-linear range. setValue() confines the result to 0 to 1.
    const float plain = range->convertFrom0to1 ((float) getValue()) + direction * step;
    setValue (range->convertTo0to1 (plain), juce::sendNotificationAsync);
    return true;
}

void OrvelleSlider::resized()
{
    juce::Slider::resized();

    const int w = getWidth();
    const int h = getHeight();
    const int h14 = juce::jmin (h, 14);
    // Sits at the bottom, centred across the width. A slider lower than 14 px centres the label on
    // its height instead: at 10 px, y is 0 - 2 = -2.
    valueLabel.setBounds ((w - 38) / 2, h - h14 - (14 - h14) / 2, 38, 14);

    trackStart = 10.0f;
    if (showValueLabel)
        trackLength = (float) (vertical ? h : w) - 34.0f;
    else
        trackLength = vertical ? (float) h - 24.0f : (float) w - 20.0f;

    // New geometry, colours or text take effect at the next paint.
    trackCache.reset();
    thumbCache = {};
}

//==============================================================================
juce::Rectangle<float> OrvelleSlider::trackRegion() const
{
    const auto whole = getLocalBounds().toFloat();

    if (backgroundColour.getAlpha() != 0)
        return whole;

    // The strip reaches 2 px past both track ends, leaving room for the groove's rounded caps. A
    // vertical slider of 40 by 200 without a label gets x 18, y 8, width 4, height 180.
    const auto region = vertical ? juce::Rectangle<int> (getWidth() / 2 - 2, (int) (trackStart - 2.0f),
                                                         4, (int) (trackLength + 4.0f))
                                 : juce::Rectangle<int> ((int) (trackStart - 2.0f), getHeight() / 2 - 5,
                                                         (int) (trackLength + 4.0f), 10);
    return region.getWidth() <= 0 ? whole : region.toFloat();
}

void OrvelleSlider::paint (juce::Graphics& g)
{
    const bool enabled = isEnabled();

    const auto placement = PixelAlignedCache::place (*this, trackRegion(), g);
    // The key separates the enabled and disabled looks, so a switch between them renders the track
    // again.
    const int trackKey = enabled ? 1 : 0;
    if (trackCache.needsRender (placement, trackKey))
        trackCache.render (placement, trackKey, trackCache.alpha,
                           [this, enabled] (juce::Graphics& ig) { paintTrack (ig, enabled); });
    trackCache.drawBack (g, placement);

    // Children paint after their parent, so the label uses this colour in the same pass.
    valueLabel.setColour (juce::Label::textColourId,
                          PluginComponent::findColour (this, orvelle::colourid::textlabels)
                              .withAlpha (enabled ? 1.0f : 0.5f));

    paintValueBar (g, enabled);

    if (! enabled)
        return;

    const float s = placement.scale;
    // The thumb occupies a 32 by 32 logical square, rounded up to physical pixels: a scale of 1.25
    // gives 40, and 1.1 gives 36. A changed scale thus shows as a size mismatch and forces a new
    // image.
    const int n = juce::jmax (1, (int) std::ceil (32.0f * s));
    if (! thumbCache.image.isValid() || thumbCache.image.getWidth() != n || thumbCache.image.getHeight() != n)
    {
        thumbCache.image = juce::Image (juce::Image::ARGB, n, n, true);
        juce::Graphics tg (thumbCache.image);
        tg.addTransform (juce::AffineTransform::scale (s));
        paintThumb (tg);
    }

    if (g.isClipEmpty())
        return;

    const float a = pixelForProportion (getValue());
    const float thumbX = vertical ? crossCentre() : a;
    const float thumbY = vertical ? a : crossCentre();

    // Low quality: the image is already at the physical scale, so it is blitted to the
    // nearest whole pixel instead of being resampled.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Scaling by 1/s returns the image to logical units; subtracting 16 puts its middle on the
    // thumb position.
    g.drawImageTransformed (thumbCache.image,
                            juce::AffineTransform::scale (1.0f / s).translated (thumbX - 16.0f, thumbY - 16.0f));

    if (showsFocus && hasKeyboardFocus (false))
        paintFocusRing (g, { thumbX, thumbY });
}

void OrvelleSlider::paintFocusRing (juce::Graphics& g, juce::Point<float> thumbCentre)
{
    // The arrow keys move this slider: a ring around the thumb, clear of its shadow,
    // says so, in the colour the text fields outline their focus with.
    const float radius = (vertical ? 8.0f : 6.5f) + 2.25f;
    g.setColour (PluginComponent::findColour (this, colourid::selectionmain));
    // For a vertical slider the radius is 10.25, so the 1.5 px stroke covers 9.5 to 11 px from the
    // centre, outside the disc's radius of 8.
    g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (thumbCentre), 1.5f);
}

void OrvelleSlider::focusGained (juce::Component::FocusChangeType)
{
    repaint();
}

void OrvelleSlider::focusLost (juce::Component::FocusChangeType)
{
    repaint();
}

// Runs when the cached track is rendered, not at each paint. Anything drawn here must not depend
// on the current value, or it would go stale as the thumb moves.
void OrvelleSlider::paintTrack (juce::Graphics& g, bool enabled)
{
    g.fillAll (backgroundColour);

    const float c = crossCentre();
    const float start = pixelForProportion (0.0);
    const float end = pixelForProportion (1.0);

    juce::Path line;
    if (vertical)
    {
        line.startNewSubPath (c, start);
        line.lineTo (c, end);
    }
    else
    {
        line.startNewSubPath (start, c);
        line.lineTo (end, c);
    }

    juce::Path groove;
    // The line is turned into a filled outline because drawInnerShadow() needs an area to clip to.
    juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded)
        .createStrokedPath (groove, line);

    if (showZeroMark && range != nullptr)
    {
        if (vertical)
        {
            const float z = pixelForProportion (juce::jlimit (0.0f, 1.0f, range->convertTo0to1 (0.0f)));
            groove.addLineSegment ({ c - 2.0f, z, c + 2.0f, z }, 1.25f);
        }
        else
        {
            const float cx = (float) getWidth() * 0.5f;
            const float cy = (float) getHeight() * 0.5f;
            groove.addLineSegment ({ cx, cy - 2.0f, cx, cy + 2.0f }, 1.25f);
        }
    }

    drawInnerShadow (g, groove, juce::Colour (enabled ? 0x99000000u : 0x4c000000u));
}

// Fills a round-ended bar between the zero position and the thumb. At 200 px high without a label,
// zero at 0.5 and a value of 0.75 give 98 and 54, and the caps extend the bar to 52 and 100.
void OrvelleSlider::paintValueBar (juce::Graphics& g, bool enabled)
{
    const float a = pixelForProportion (getValue());
    const float b = pixelForProportion (zeroProportion);
    if (a == b)
        return;

    const float lo = juce::jmin (a, b);
    const float hi = juce::jmax (a, b);
    const float c = crossCentre();
    constexpr float radius = 2.0f;
    constexpr float angleStep = 0.05f;
    const float pi = juce::MathConstants<float>::pi;

    // Points are given as (main axis, cross axis) and turned for the orientation.
    const auto point = [this] (float main, float cross)
    {
        return vertical ? juce::Point<float> (cross, main) : juce::Point<float> (main, cross);
    };

    // The path is a member reused between paints, so the previous outline must go first.
    valueBarPath.clear();
    valueBarPath.startNewSubPath (point (lo, c - radius));
    // Traces the half circle at the lower end from c - 2 through lo - 2 to c + 2. The loop stops
    // just short of pi, and the lineTo after it closes the gap exactly.
    for (float phi = angleStep; phi < pi; phi += angleStep)
        valueBarPath.lineTo (point (lo - radius * std::sin (phi), c - radius * std::cos (phi)));
    valueBarPath.lineTo (point (lo, c + radius));

    valueBarPath.lineTo (point (hi, c + radius));
    for (float phi = angleStep; phi < pi; phi += angleStep)
        valueBarPath.lineTo (point (hi + radius * std::sin (phi), c + radius * std::cos (phi)));
    valueBarPath.lineTo (point (hi, c - radius));
    valueBarPath.closeSubPath();

    g.setColour (enabled ? thumbColour : thumbColour.interpolatedWith (backgroundColour, 0.5f));
    g.fillPath (valueBarPath);
}

// Draws in the 32 by 32 logical square of the cached image, with the disc centred on 16, 16 and
// room left for its shadow. A new thumb colour or text appears once that image is rebuilt.
void OrvelleSlider::paintThumb (juce::Graphics& g)
{
    const float r = vertical ? 8.0f : 6.5f;

    juce::Path disc;
    disc.addEllipse (16.0f - r, 16.0f - r, 2.0f * r, 2.0f * r);
    juce::DropShadow (juce::Colour (0x66000000), 3, { 0, 2 }).drawForPath (g, disc);
    g.setColour (thumbColour);
    g.fillPath (disc);

    if (thumbText.isEmpty())
        return;

    auto text = textToPath (thumbText, juce::Font::bold);
    const float side = juce::jmax (2.0f * r - 8.0f, 0.0f);
    const juce::Rectangle<float> square (16.0f - r + 4.0f, 16.0f - r + 4.0f, side, side);
    const auto bounds = text.getBounds();

    juce::AffineTransform placement;
    // Text without an outline, such as a space, has empty bounds; skipping the fit avoids dividing
    // by zero.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        // One factor for both axes keeps the letter's shape. In the 8 px square of a vertical
        // thumb, a 10 by 16 outline scales by min (0.8, 0.5) = 0.5 to 5 by 8.
        const float scale = juce::jmin (side / bounds.getWidth(), side / bounds.getHeight());
        placement = juce::AffineTransform::translation (-bounds.getCentre())
                        .scaled (scale)
                        .translated (square.getCentre());
    }

    // The offset is applied after scaling, so it is in logical pixels whatever the size of the
    // text outline.
    text.applyTransform (placement.translated (thumbTextOffset));
    drawInnerShadow (g, text, juce::Colour (0x66000000));
    g.setColour (juce::Colour (0x1a000000));
    g.fillPath (text);
}
} // namespace tesk
