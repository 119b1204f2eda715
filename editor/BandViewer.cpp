/*
 * Draws one band of the spectrum display and turns gestures on its handles into edits of the
 * band's four properties. A gesture arrives through a listener callback, frequency and bandwidth
 * edits are held inside the gap the other viewers leave free, and the result is written to the
 * bound tree. The property callbacks then refresh the cached fields, repaint and call
 * updateHandles, which lays out the handles and recomputes the flags that paint and getSpan read.
 * Whoever changes those fields directly, as the preview's wheel handling does, has to call
 * updateHandles and repaint itself.
 */
#include "editor/BandViewer.h"

#include "editor/GraphHandleBandWidthGain.h"
#include "editor/GraphHandleRemoveBand.h"
#include "editor/GraphHandleTrackPitch.h"
#include "editor/HelpTexts.h"
#include "editor/NumberProperty.h"
#include "editor/SpectrumDisplay.h"
#include "editor/TextToPath.h"
#include "editor/ValueTreeSetMultiPropertyUndoableAction.h"
#include "engine/OrvelleParameters.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/Icons.h"
#include "framework/editor/PluginEditor.h"
#include "framework/editor/WindowFocus.h"
#include "framework/processor/Identifiers.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
namespace
{
/** A quarter octave: how far above the tracked fundamental a tracking band is drawn. */
constexpr float quarterOctave = 1.1892071f;

/** Handle and shading alphas. */
constexpr juce::uint8 edgeAlphaOn = 0xbf, edgeAlphaOff = 0x40, gainAlphaOff = 0x20, lineAlpha = 0x80;

/** A gradient of base's colour across an edge fade: alpha 0x66 at `from`, fading out
    towards `to` with stops at 0.1, 0.2 and 0.4. */
juce::ColourGradient edgeFade (juce::Colour base, float fromX, float toX)
{
    // The fade may run leftwards: with fromX greater than toX it shades inwards from an upper
    // edge. The stops make it drop quickly at first; over 32 pixels the alpha is down to 0x1a
    // after 12.8 pixels.
    juce::ColourGradient gradient (base.withAlpha ((juce::uint8) 0x66), fromX, 0.0f, base.withAlpha ((juce::uint8) 0), toX, 0.0f, false);
    gradient.addColour (0.1, base.withAlpha ((juce::uint8) 0x4c));
    gradient.addColour (0.2, base.withAlpha ((juce::uint8) 0x33));
    gradient.addColour (0.4, base.withAlpha ((juce::uint8) 0x1a));
    return gradient;
}

/** A dashed axis-aligned line drawn as rectangles (dash, gap, dash, ...), beginning
    with the gap when startWithGap. */
void drawDashes (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float dash, float gap,
                 float thickness, bool startWithGap)
{
    // The direction comes from an exact comparison, so a vertical line needs the very same x in
    // both points. A line whose end does not lie beyond its start draws nothing.
    const bool vertical = from.x == to.x;
    const float start = vertical ? from.y : from.x;
    const float end = vertical ? to.y : to.x;
    const float across = vertical ? from.x : from.y;
    float p = start + (startWithGap ? gap : 0.0f);
    while (p < end)
    {
        // The last dash is cut at the end of the line: with dash 5 and gap 4 a line from 0 to 20
        // gets dashes at 0 to 5, 9 to 14 and 18 to 20.
        const float length = std::min (dash, end - p);
        if (vertical)
            g.fillRect (juce::Rectangle<float> (across - 0.5f * thickness, p, thickness, length));
        else
            g.fillRect (juce::Rectangle<float> (p, across - 0.5f * thickness, length, thickness));
        p += dash + gap;
    }
}

/** A vertical hairline 0.25 pixels wide. */
void drawHairline (juce::Graphics& g, float x, float height)
{
    g.fillRect (juce::Rectangle<float> (x - 0.125f, 0.0f, 0.25f, height));
}

/** Hands action to undoManager (or performs it alone without one) when it changes a
    value; a drag pinned against a neighbour or an end of the range proposes the values
    the band already has, and that adds no undo step. */
void performIfChanging (std::unique_ptr<ValueTreeSetMultiPropertyUndoableAction> action, juce::UndoManager* undoManager)
{
    // A change whose tree is invalid counts as no change, and so does an empty list, since all_of
    // is true for it.
    const auto& changes = action->changes;
    if (std::all_of (changes.begin(), changes.end(), [] (const auto& change)
                     { return ! change.tree.isValid() || holdsNumber (change.oldValue, static_cast<double> (change.newValue)); }))
        return;

    // The undo manager takes ownership of the action it performs, hence the release. Without a
    // manager the unique_ptr still owns the action and deletes it on return.
    if (undoManager != nullptr)
        undoManager->perform (action.release());
    else
        action->perform();
}

int countBandsOn (const juce::ValueTree& params)
{
    // Reads the tree rather than the viewers' cached modes, so the count is right at the moment of
    // the call. Property names count bands from 1, while bandIndex counts from 0.
    int on = 0;
    for (int band = 1; band <= SpectrumDisplay::numBands; ++band)
        if ((int) params.getProperty (orvelle::id::modeOf (band)) != bands::modeOff)
            ++on;
    return on;
}
} // namespace

//==============================================================================
BandViewer::BandViewer (SpectrumDisplay* owner, int index, bool preview)
    : display (owner), bandIndex (index), isPreview (preview)
{
    // The viewer covers the display, so it lets clicks through to what lies behind it and leaves
    // only its children clickable.
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false); // while inactive

    auto* xAxis = &display->freqAxis;
    auto* yAxis = &display->yAxis1;
    const int n = bandIndex;
    // The preview's index is -1 and stands for no real band, so its handles carry no parameter id.
    // The index expression is still evaluated for the preview; its result is just not stored.
    const auto setParameterId = [preview] (juce::Component& c, int parameterIndex)
    {
        if (! preview)
            c.getProperties().set (id::parameterid, parameterIndex);
    };

    centreHandle = std::make_unique<GraphDragHandle> (xAxis, yAxis, 0);
    addChildComponent (*centreHandle);
    centreHandle->setVisible (! isPreview);
    centreHandle->movableX = centreHandle->movableY = true;
    centreHandle->listener = this;
    centreHandle->setTooltip (orvelle::help::bandCentreHandle);
    setParameterId (*centreHandle, orvelle::param::bandFreq (n));

    mainHandle = std::make_unique<GraphDragHandle> (xAxis, yAxis, 1);
    addChildComponent (*mainHandle);
    mainHandle->listener = this;
    mainHandle->setTooltip (orvelle::help::bandMainHandle);
    setParameterId (*mainHandle, orvelle::param::bandFreq (n));
    // The centre handle is as tall as the viewer and would otherwise cover the main handle and
    // take its clicks.
    centreHandle->toBehind (mainHandle.get());

    // In the preview these five handles stay null. Code that touches them must test isPreview or
    // the pointer first.
    if (! isPreview)
    {
        removeHandle = std::make_unique<GraphHandleRemoveBand> (xAxis, yAxis, 1);
        removeHandle->iconPath = Icons::createCrossIcon (juce::Colours::black)->getPath();
        removeHandle->setClampToAxes (false);
        addChildComponent (*removeHandle);
        removeHandle->listener = this;
        removeHandle->setTooltip (orvelle::help::bandRemoveHandle);

        trackHandle = std::make_unique<GraphHandleTrackPitch> (xAxis, yAxis, 0);
        trackHandle->setClampToAxes (false);
        trackHandle->setSize (20, 20);
        addChildComponent (*trackHandle);
        trackHandle->listener = this;
        trackHandle->setTooltip (orvelle::help::bandTrackPitchHandle);
        setParameterId (*trackHandle, orvelle::param::bandMode (n));

        const auto makeLine = [&] (int style, bool horizontal, const juce::String& tooltip, int parameterIndex)
        {
            // addAndMakeVisible puts the line on top, and toBehind then moves it to just below the
            // main handle. It so ends up above the centre handle, which spans the whole band and
            // would otherwise catch the presses meant for the line. The viewer has no size yet at
            // this point; resized and updateHandles give the line its real length.
            auto handle = std::make_unique<GraphHandleBandWidthGain> (xAxis, yAxis, style);
            addAndMakeVisible (*handle);
            handle->movableX = ! horizontal;
            handle->movableY = horizontal;
            handle->listener = this;
            if (horizontal)
                handle->setSize (getWidth(), 8);
            else
                handle->setSize (8, getHeight());
            handle->toBehind (mainHandle.get());
            handle->colour = juce::Colours::white.withAlpha (lineAlpha);
            handle->setTooltip (tooltip);
            setParameterId (*handle, parameterIndex);
            return handle;
        };
        lowCutHandle = makeLine (3, false, orvelle::help::bandLowCutHandle, orvelle::param::bandBandwidth (n));
        highCutHandle = makeLine (3, false, orvelle::help::bandHighCutHandle, orvelle::param::bandBandwidth (n));
        gainHandle = makeLine (2, true, orvelle::help::bandGainHandle, orvelle::param::bandGain (n));
    }

    // Must come after all handles are made, because the layout dereferences them without null
    // checks.
    updateHandles();
}

BandViewer::~BandViewer()
{
    // The handles hold a plain pointer to this viewer as their listener, so they go first, while
    // the viewer's other members still exist.
    trackHandle.reset();
    removeHandle.reset();
    centreHandle.reset();
    gainHandle.reset();
    highCutHandle.reset();
    lowCutHandle.reset();
    mainHandle.reset();
    bandTree.setTree ({}, nullptr);
}

//==============================================================================
void BandViewer::attachToVT (const juce::ValueTree& tree, juce::Identifier freqProperty, juce::Identifier bwProperty,
                             juce::Identifier gainProperty, juce::Identifier modeProperty)
{
    // Without an editor there is no undo manager, and performIfChanging then performs its actions
    // directly.
    auto* editor = display->getOwner();
    bandTree.setTree (tree, editor != nullptr ? editor->getUndoManager() : nullptr);
    freqId = freqProperty;
    bandwidthId = bwProperty;
    gainId = gainProperty;
    modeId = modeProperty;

    // Builds the callback that copies a property into one float field. The inner lambda's
    // reference is bound to the field itself, not to follow's parameter, so it stays valid for as
    // long as the viewer lives.
    const auto follow = [this] (float& member)
    {
        return [this, &member] (const juce::var& v)
        {
            member = (float) (double) v;
            repaint();
            updateHandles();
        };
    };
    bandTree.addPropertyCallback (freqId, follow (freq));
    bandTree.addPropertyCallback (bandwidthId, follow (bandwidth));
    bandTree.addPropertyCallback (gainId, follow (gain));
    bandTree.addPropertyCallback (modeId, [this] (const juce::var& v)
    {
        mode = (int) v;
        repaint();
        updateHandles();
    });

    // The layout also reads the modes and frequencies of the other bands from the tree just bound,
    // so it has to run again after the binding.
    updateHandles();
    repaint();
}

juce::UndoManager* BandViewer::getUndoManager() const
{
    return bandTree.undoManager;
}

void BandViewer::setBandProperty (const juce::Identifier& property, const juce::var& value)
{
    if (isPreview)
        return;
    writeNumber (bandTree.tree, property, value, getUndoManager());
}

bands::BandSpan BandViewer::getSpan() const noexcept
{
    // lowEdgeAtFloor is the value of the last updateHandles. If freq, bandwidth or mode change
    // without a layout, other bands search for their gap with an outdated span.
    return { mode, (double) freq, (double) bandwidth, lowEdgeAtFloor };
}

bands::FreeGap BandViewer::findFreeGap (double f) const
{
    // Gathers the spans of the other viewers, including those switched off, which carry their mode
    // along. This viewer is left out because its own span would otherwise block it. The count test
    // keeps the writes inside the array however many viewers the display lists.
    bands::BandSpan others[SpectrumDisplay::numBands];
    int count = 0;
    for (auto* viewer : display->bandViewers)
        if (viewer != this && count < SpectrumDisplay::numBands)
            others[count++] = viewer->getSpan();
    return bands::findFreeGap (f, std::span<const bands::BandSpan> (others, (size_t) count));
}

//==============================================================================
void BandViewer::updateHandles()
{
    tracking = mode == bands::modeTrack;
    // Half of the bandwidth lies on each side of the centre. For 200 Hz and 2 octaves b is 2, so
    // the edges are 100 Hz and 400 Hz.
    const double b = std::exp2 ((double) bandwidth * 0.5);
    const double low = (double) freq / b, high = (double) freq * b;
    // A tracking band counts as reaching down to the floor whatever its frequency property says.
    lowEdgeAtFloor = tracking || low < bands::floorEdge;
    coversWholeRange = high > bands::ceilingEdge && ! tracking && low < bands::floorEdge;

    // Slot k belongs to the band with property number k + 1, so the lowest band found can be
    // compared with bandIndex. The slot of a band that is off keeps its default values.
    bands::BandSpan treeBands[SpectrumDisplay::numBands];
    bandsOn = 0;
    if (bandTree.tree.isValid())
    {
        for (int k = 0; k < SpectrumDisplay::numBands; ++k)
        {
            const int m = (int) bandTree.tree.getProperty (orvelle::id::modeOf (k + 1));
            if (m == bands::modeOff)
                continue;
            ++bandsOn;
            treeBands[k].mode = m;
            // Rounded to float, the precision in which the viewers hold their own frequency.
            treeBands[k].freq = (double) (float) (double) bandTree.tree.getProperty (orvelle::id::freqOf (k + 1));
        }
    }
    const int lowestBand = bands::findLowestBand (treeBands);

    const auto handleColour = display->getColour (colourid::handle);
    const bool on = mode != bands::modeOff;

    mainHandle->colour = handleColour;
    mainHandle->setVisible (on && bandwidth <= 0.5f && active);
    // Values and position are kept up to date even while the main handle is hidden, because a
    // shift drag of the centre handle reads its rawPosition.
    mainHandle->movableX = mainHandle->movableY = true;
    mainHandle->values = { (double) freq, (double) gain };
    mainHandle->updatePosition();

    if (isPreview)
        return;

    lowCutHandle->values = { low, 0.0 };
    lowCutHandle->updatePosition();
    highCutHandle->values = { high, 0.0 };
    highCutHandle->updatePosition();
    lowCutHandle->colour = highCutHandle->colour = handleColour.withAlpha (on ? edgeAlphaOn : edgeAlphaOff);
    gainHandle->values = { (double) freq, (double) gain };
    gainHandle->updatePosition();
    gainHandle->colour = handleColour.withAlpha (on ? edgeAlphaOn : gainAlphaOff);

    int left = 0, right = 0;
    if (tracking)
    {
        // While tracking, the grab area runs from the display's left side to the tracking limit,
        // not between the band's stored edges.
        right = (int) (display->freqAxis.valueToPosition (bands::trackingTop) + 0.5f);
    }
    else
    {
        // Rounds outwards so that partly covered pixels belong to the band: edges at 10.6 and 20.2
        // give 10 and 21.
        left = (int) lowCutHandle->rawPosition.x;
        right = (int) (highCutHandle->rawPosition.x + 0.99f);
    }

    // Setting a handle's size lays it out around its point again; a second call puts
    // it where it belongs once the size is right.
    const auto place = [] (GraphDragHandle& handle, juce::Rectangle<int> bounds)
    {
        handle.setBounds (bounds);
        if (handle.getBounds() != bounds)
            handle.setBounds (bounds);
    };
    // Only the horizontal extent is replaced. The y comes from the updatePosition call above,
    // which therefore has to run first.
    place (*gainHandle, { left, gainHandle->getY(), right - left, gainHandle->getHeight() });
    centreHandle->values = { (double) freq, (double) gain };
    centreHandle->updatePosition();
    place (*centreHandle, { left, 0, right - left, getHeight() });

    // A tracking band has no edges to drag, so its bandwidth cannot be changed through these two
    // lines.
    lowCutHandle->setVisible (on && ! tracking);
    highCutHandle->setVisible (on && ! tracking);
    gainHandle->setVisible (on && active);
    centreHandle->setVisible (on);

    const auto& freqAxis = display->freqAxis;
    const auto& levelAxis = display->yAxis1;
    // The two buttons sit at the middle of the grab area in pixels. Handles are placed by axis
    // values, so the pixel positions are converted back: 14 pixels below the top for removing, 24
    // above the bottom for tracking.
    const float middle = (float) (left + right) * 0.5f;
    const double buttonFreq = (double) (float) freqAxis.positionToValue (middle);
    removeHandle->values = { buttonFreq, (double) (float) levelAxis.positionToValue (14.0f) };
    removeHandle->updatePosition();
    // Needs two bands that are on, so the button is not offered for the last one. bandsOn is only
    // as recent as this layout, which is why the edits count again.
    removeHandle->setVisible (on && active && bandsOn >= 2);

    trackHandle->values = { buttonFreq, (double) (float) levelAxis.positionToValue ((float) getHeight() - 24.0f) };
    trackHandle->updatePosition();
    // Only the lowest band can track. Once it does, the button stays visible without hovering, so
    // the state can be seen and switched off.
    trackHandle->setVisible (on && lowestBand == bandIndex && (active || tracking));
    trackHandle->setActive (tracking);

    removeHandle->fillColour = juce::Colours::white;
}

void BandViewer::setActive (bool shouldBeActive)
{
    // handleMouseMove calls this on every move; without the early return each one would bring the
    // viewer to the front and ask for the focus again.
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    // Set before the focus is requested below, as a component has to want the keyboard focus to
    // receive it. On deactivation the focus is handed on only if the viewer or one of its children
    // holds it, so a focus held elsewhere is left alone.
    setWantsKeyboardFocus (active);
    updateHandles();
    if (active)
    {
        // The pointer passing over a band must not take the keys from another window
        // or application: the band takes the keyboard focus only while the editor's
        // window holds the input focus already (a press in it gives it that).
        toFront (false);
        windowfocus::grabIfWindowFocused (*this);
    }
    else if (hasKeyboardFocus (true))
        handFocusToEditor();
}

void BandViewer::handFocusToEditor()
{
    // With no component focused, keys would reach only the window's top-level component
    // and never the editor's shortcuts: the focus goes back to the editor.
    auto* editor = findParentComponentOfClass<PluginEditor>();
    // JUCE expects a component to be showing when it grabs the focus. If the editor cannot take
    // it, the focus is dropped rather than left on an inactive band.
    if (editor != nullptr && editor->getWantsKeyboardFocus() && editor->isShowing())
        editor->grabKeyboardFocus();
    else
        giveAwayKeyboardFocus();
}

void BandViewer::resized()
{
    if (! isPreview)
    {
        // Only the thickness of the lines and the height of the edge lines last; the gain line's
        // width of 50 is provisional, and updateHandles stretches it to the band.
        lowCutHandle->setSize (8, getHeight());
        highCutHandle->setSize (8, getHeight());
        gainHandle->setSize (50, 8);
    }
    updateHandles();
}

//==============================================================================
void BandViewer::handleMouseMove (GraphDragHandle*, const juce::MouseEvent&)
{
    setActive (true);
}

void BandViewer::handleMouseExit (GraphDragHandle*, const juce::MouseEvent& e)
{
    // The preview has no edge lines to measure against, so leaving one of its handles deactivates
    // it at once.
    if (lowCutHandle == nullptr || highCutHandle == nullptr)
    {
        setActive (false);
        return;
    }

    // Leaving one handle often means entering another of the same band, so the band stays active
    // while the pointer is between its edge lines. Only x is compared: leaving through the top or
    // bottom keeps it active.
    const float x = e.getEventRelativeTo (this).position.x;
    const bool overBand = x >= (float) lowCutHandle->getX() && x <= (float) highCutHandle->getRight();
    if (! overBand)
        setActive (false);
}

void BandViewer::handleMouseDown (GraphDragHandle*)
{
    // This viewer is activated before the others are switched off. If it takes the keyboard focus
    // here, the previously active band no longer holds it and does not pass it to the editor.
    setActive (true);
    for (auto* viewer : display->bandViewers)
        if (viewer != this && viewer->active)
            viewer->setActive (false);
}

void BandViewer::handleValueChanged (GraphDragHandle* handle, juce::Point<double> value)
{
    if (isPreview)
        return;

    // Movement of the gain line changes the gain alone. The remove and track buttons match no
    // branch, since they act on release in handleMouseUp.
    if (handle == gainHandle.get())
        setBandProperty (gainId, bands::clampToRange (value.y, bands::minGain, bands::maxGain));
    else if (handle == lowCutHandle.get() || handle == highCutHandle.get())
        dragEdge (handle, value.x);
    else if (handle == centreHandle.get() || handle == mainHandle.get())
        dragCentre (handle, value);
}

void BandViewer::dragEdge (GraphDragHandle* handle, double x)
{
    // The gap is searched around the band's present centre, and the geometry helpers get it
    // together with the requested edge. A result that is not valid leaves the band as it is.
    const auto gap = findFreeGap (freq);
    const auto result = handle == lowCutHandle.get() ? bands::dragLowEdge (freq, bandwidth, gap, x)
                                                     : bands::dragHighEdge (freq, bandwidth, gap, x);
    if (! result.valid)
        return;

    // An edge drag yields a new centre and a new bandwidth. Both go into one action, so undo takes
    // them back together, and they are added in the order the result asks for.
    auto action = std::make_unique<ValueTreeSetMultiPropertyUndoableAction>();
    if (result.bandwidthFirst)
    {
        action->addProperty (bandTree.tree, bandwidthId, result.bandwidth);
        action->addProperty (bandTree.tree, freqId, result.freq);
    }
    else
    {
        action->addProperty (bandTree.tree, freqId, result.freq);
        action->addProperty (bandTree.tree, bandwidthId, result.bandwidth);
    }

    performIfChanging (std::move (action), getUndoManager());
}

void BandViewer::dragCentre (GraphDragHandle* handle, juce::Point<double> value)
{
    // The gap is the one around the frequency at mouse down. Searching around the pointer instead
    // would let the band jump over a neighbour into the next gap during a drag.
    const double startFreq = handle->valuesAtMouseDown.x;
    const auto gap = findFreeGap (startFreq);

    if (juce::ModifierKeys::currentModifiers.isShiftDown())
    {
        const auto& levelAxis = display->yAxis1;
        // With Shift the drag changes the bandwidth and leaves the centre alone. Movement counts
        // twice because both edges move: from 200 Hz to 220 Hz adds 2 * log2 (1.1), about 0.275
        // octaves. The level difference is brought to octaves through the two axis scales, so
        // vertical movement counts pixel for pixel like horizontal movement.
        const double requested = (double) bandwidth + 2.0 * std::log2 (value.x / handle->values.x)
                                 + 2.0 * (handle->values.y - value.y) * levelAxis.scale / display->freqAxis.pixelsPerOctave;
        setBandProperty (bandwidthId, bands::limitBandwidthToGap (requested, bands::widestCentredBand (gap, startFreq)));
        // The centre has not moved, so the drag position is put back to the band's own point,
        // which the main handle marks.
        handle->dragPosition = mainHandle->rawPosition - handle->positionOffset;
        updateHandles();
        return;
    }

    // Dragging a tracking band to the right ends tracking; a drag to the left leaves the mode
    // alone. This comes before the centre is computed, so the mode change stands even if no centre
    // is found.
    if ((int) bandTree.tree.getProperty (modeId) == bands::modeTrack && handle->lastDragDelta.x > 0.0f)
        setBandProperty (modeId, bands::modeOn);

    const double width = (double) bandTree.tree.getProperty (bandwidthId);
    // A result of 0 means there is no centre to set, and neither frequency nor gain is written.
    const double centre = bands::dragCentre (value.x, width, gap);
    if (centre == 0.0)
        return;

    // The centre handle moves only the frequency, so dragging inside the band's area cannot shift
    // its gain by accident. The main handle sets both, in one action so that undo restores them
    // together.
    if (handle == centreHandle.get())
    {
        setBandProperty (freqId, centre);
    }
    else
    {
        auto action = std::make_unique<ValueTreeSetMultiPropertyUndoableAction>();
        action->addProperty (bandTree.tree, freqId, centre);
        action->addProperty (bandTree.tree, gainId, bands::clampToRange (value.y, bands::minGain, bands::maxGain));
        performIfChanging (std::move (action), getUndoManager());
    }
    // A drag pinned at a limit writes nothing and so triggers no property callback; this layout is
    // what puts the handles back on the band then.
    updateHandles();
}

void BandViewer::handleMouseWheel (GraphDragHandle*, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The bandwidth changes by 1.5 octaves per unit of deltaY: 0.2 gives 0.3 octaves, or 0.015
    // with Ctrl or Command held.
    float step = wheel.deltaY * 0.15f;
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
        step *= 0.05f;
    // Undoes the system's inverted scrolling, so the same turn of the wheel has the same effect
    // under either setting.
    if (wheel.isReversed)
        step = -step;

    // The request is first held to the general bandwidth range and then to the widest band around
    // the current centre that the gap allows.
    const double requested = bands::clampToRange ((double) bandwidth + 10.0 * (double) step, bands::minBandwidth, bands::maxBandwidth);
    const auto gap = findFreeGap (freq);
    const double width = bands::limitBandwidthToGap (requested, bands::widestCentredBand (gap, freq));

    // The preview is not written to a tree, so no callback updates it: the fields are set here,
    // and the layout and repaint below show them.
    if (isPreview)
        previewBandwidth = bandwidth = (float) width;
    else
        setBandProperty (bandwidthId, width);

    updateHandles();
    repaint();
}

void BandViewer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel handler ignores which handle it is given, so the main handle, which the preview
    // has too, serves for the viewer itself.
    handleMouseWheel (mainHandle.get(), e, wheel);
}

bool BandViewer::isOverHandle (GraphDragHandle* handle, const juce::MouseEvent& e) const
{
    return handle != nullptr && handle->getLocalBounds().contains (e.getEventRelativeTo (handle).getPosition());
}

void BandViewer::handleMouseUp (GraphDragHandle* handle, const juce::MouseEvent& e)
{
    // Buttons act on release and only if the pointer is still over them, so a press can be
    // cancelled by moving away.
    if (isPreview || ! isOverHandle (handle, e))
        return;

    if (handle == removeHandle.get())
    {
        if (countBandsOn (bandTree.tree) >= 2)
            setBandProperty (modeId, bands::modeOff);
    }
    else if (handle == trackHandle.get())
    {
        // The mode is read before it is written, as it decides the direction of the switch. Either
        // way the band gets the tracking frequency and bandwidth, so switching tracking off does
        // not bring back the values from before.
        const bool wasTracking = (int) bandTree.tree.getProperty (modeId) == bands::modeTrack;
        setBandProperty (modeId, wasTracking ? bands::modeOn : bands::modeTrack);
        setBandProperty (freqId, bands::trackingFrequency);
        setBandProperty (bandwidthId, bands::trackingBandwidth);
    }
}

void BandViewer::handleDoubleClicked (GraphDragHandle* handle, const juce::MouseEvent&)
{
    // A double click on the gain line or the main handle sets the gain to 0 dB; on other handles
    // it does nothing.
    if (handle != gainHandle.get() && handle != mainHandle.get())
        return;
    setBandProperty (gainId, 0.0);
    updateHandles();
}

bool BandViewer::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes the key on to the parent components. That applies to combinations
    // with a modifier and to the last band that is on.
    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    if ((code != juce::KeyPress::backspaceKey && code != juce::KeyPress::deleteKey)
        || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    // Counted afresh: a band switched off elsewhere must not leave a stale count that
    // would let the last band go.
    if (isPreview || countBandsOn (bandTree.tree) < 2)
        return false;

    setBandProperty (modeId, bands::modeOff);
    return true;
}

//==============================================================================
void BandViewer::paintEdgeFade (juce::Graphics& g, float from, float to, float height)
{
    const auto fill = display->getColour (colourid::bandwidthfill);
    g.setGradientFill (edgeFade (fill, from, to));
    // The fade may run in either direction, but a rectangle needs its left side and a positive
    // width.
    g.fillRect (juce::Rectangle<float> (std::min (from, to), 0.0f, std::abs (to - from), height));
}

void BandViewer::paint (juce::Graphics& g)
{
    if (mode == bands::modeOff)
        return;

    const auto fill = display->getColour (colourid::bandwidthfill);
    const auto& freqAxis = display->freqAxis;
    const double b = std::exp2 ((double) bandwidth * 0.5);
    float xL = freqAxis.valueToPosition ((double) freq / b);
    float xU = freqAxis.valueToPosition ((double) freq * b);
    const float x50 = freqAxis.valueToPosition (bands::trackingTop);
    const float yG = display->yAxis1.valueToPosition (gain);
    const float h = (float) display->getHeight();
    // Width of the fade at each edge in pixels, much narrower in the preview.
    const float edge = isPreview ? 2.0f : 32.0f;

    if (tracking)
    {
        // While tracking, the shading follows the detected fundamental instead of the band's
        // centre: at 50 Hz the upper edge is drawn at about 59.5 Hz.
        xL = 0.0f;
        xU = freqAxis.valueToPosition ((double) (trackedFreq * quarterOctave));
        paintEdgeFade (g, xU, xU - edge, h);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        drawDashes (g, { xU, 0.0f }, { xU, h }, 5.0f, 4.0f, 0.75f, false);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
        // Extends the gain level from the tracking limit to the tracked edge. When that edge lies
        // at or below the limit, drawDashes draws nothing.
        drawDashes (g, { x50, yG }, { xU, yG }, 5.0f, 4.0f, 0.75f, true);
    }
    else if (xU - xL > 2.0f * edge || lowEdgeAtFloor)
    {
        // The edges fade separately here, because a band wider than two fades leaves room for
        // both. A band at the floor comes here at any width, since its low edge gets no fade and
        // nothing can overlap.
        if (! lowEdgeAtFloor && ! coversWholeRange)
        {
            paintEdgeFade (g, xL, xL + edge, h);
            if (! isPreview)
            {
                g.setColour (fill);
                drawHairline (g, xL, h);
            }
        }
        if (! coversWholeRange)
        {
            paintEdgeFade (g, xU, xU - edge, h);
            if (! isPreview)
            {
                g.setColour (fill);
                drawHairline (g, xU, h);
            }
        }
    }
    else
    {
        // Too narrow for two separate fades: one gradient spans the band and is clear at its
        // middle. Its stops lie at half the positions used in edgeFade and are mirrored, so each
        // half looks like an edge fade squeezed to half the band's width.
        juce::ColourGradient gradient (fill.withAlpha ((juce::uint8) 0x66), xL, 0.0f, fill.withAlpha ((juce::uint8) 0x66), xU, 0.0f, false);
        const std::pair<double, juce::uint8> stops[] = { { 0.05, 0x4c }, { 0.1, 0x33 }, { 0.2, 0x1a }, { 0.5, 0x00 },
                                                         { 0.8, 0x1a }, { 0.9, 0x33 }, { 0.95, 0x4c } };
        for (const auto& [position, alpha] : stops)
            gradient.addColour (position, fill.withAlpha (alpha));
        g.setGradientFill (gradient);
        g.fillRect (juce::Rectangle<float> (xL, 0.0f, xU - xL, h));
        if (! isPreview)
        {
            g.setColour (fill);
            drawHairline (g, xL, h);
            drawHairline (g, xU, h);
        }
    }

    if (! isPreview)
    {
        // A glow hanging from the gain level, from 0.625 pixels above it to 12 below. xL and xU
        // were replaced above for a tracking band, so the glow then spans the tracked range.
        juce::ColourGradient glow (fill.withAlpha ((juce::uint8) 0x52), 0.0f, yG - 0.625f, fill.withAlpha ((juce::uint8) 0), 0.0f, yG + 12.0f, false);
        glow.addColour (0.1, fill.withAlpha ((juce::uint8) 0x3d));
        glow.addColour (0.2, fill.withAlpha ((juce::uint8) 0x29));
        glow.addColour (0.4, fill.withAlpha ((juce::uint8) 0x15));
        g.setGradientFill (glow);
        g.fillRect (juce::Rectangle<float> (xL, yG - 0.625f, xU - xL, 12.625f));
        return;
    }

    // The preview: a faint veil over the band's span with a "+" cut out near the top.
    if (plusOutline.isEmpty())
    {
        // The scaling is applied in place, so it has to stay inside this branch; run on every
        // paint, it would enlarge the outline each time.
        plusOutline = textToPath ("+", juce::Font::bold);
        plusOutline.applyTransform (juce::AffineTransform::scale (1.5f));
    }
    // The outline's own bounds are not centred on the origin, so their centre is subtracted to put
    // the plus at the middle of the span, 14 pixels down.
    const auto plusCentre = plusOutline.getBounds().getCentre();
    veil.clear();
    veil.addRectangle (xL, 0.0f, xU - xL, h);
    veil.addPath (plusOutline, juce::AffineTransform::translation ((xL + xU) * 0.5f - plusCentre.x, 14.0f - plusCentre.y));
    // With the even-odd rule the area inside both the rectangle and the plus counts as outside,
    // which leaves the hole.
    veil.setUsingNonZeroWinding (false);
    g.setColour (juce::Colours::white.withMultipliedAlpha (0.1f));
    g.fillPath (veil);
}
} // namespace tesk
