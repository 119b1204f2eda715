/*
 * Drives the band viewers of a spectrum display through their handles and checks what lands in the
 * band parameters, the handle positions and the undo history. The fixture supplies the display,
 * one viewer per band number and the setters and getters for mode, frequency, bandwidth and gain.
 * Input takes two routes: Gesture sends mouse events with pixel positions, while direct calls to
 * handleValueChanged pass a frequency and a gain, so exact limits can be checked without pixel
 * rounding. Tests set their bands first, since the free gap around a band depends on its
 * neighbours, and those that read visibility of active-only handles call setActive beforehand.
 */
#include "support/SpectrumFixture.h"

#include "editor/GraphHandleBandWidthGain.h"
#include "editor/GraphHandleRemoveBand.h"
#include "editor/GraphHandleTrackPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bands = tesk::bands;
using Mods = juce::ModifierKeys;

namespace
{
/** Mouse gestures on one handle, with positions in the viewer's (the handle's
    parent's) coordinates, delivered as the toolkit would deliver them to the handle. */
class Gesture
{
public:
    explicit Gesture (tesk::GraphDragHandle& h) : handle (h) {}

    // Must come before drag and up: event() reports the position stored here as the mouse-down
    // point, and distances from the press are measured against it.
    void down (juce::Point<float> at, Mods mods = Mods (Mods::leftButtonModifier))
    {
        downAt = at;
        handle.mouseDown (event (at, mods, false));
    }

    void drag (juce::Point<float> at, Mods mods = Mods (Mods::leftButtonModifier))
    {
        handle.mouseDrag (event (at, mods, true));
    }

    void up (juce::Point<float> at, Mods mods = Mods (Mods::leftButtonModifier))
    {
        handle.mouseUp (event (at, mods, false));
    }

    void click (juce::Point<float> at)
    {
        down (at);
        up (at);
    }

    // Turns a point in the parent into the handle's own coordinates. The origin is read anew for
    // each event because the viewer moves the handle while a gesture runs. An origin kept from the
    // press would add the handle's own movement to the pointer's.
    juce::MouseEvent event (juce::Point<float> inParent, Mods mods, bool dragged) const
    {
        const auto origin = handle.getPosition().toFloat();
        const auto now = juce::Time::getCurrentTime();
        // The press point gets the same shift as the current point, so their difference stays the
        // pointer's travel in the parent. The click count is fixed at 1, also for the event given
        // to mouseDoubleClick.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), inParent - origin, mods, 1.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, &handle, &handle, now, downAt - origin, now, 1, dragged);
    }

    // Held by reference, so the viewer that owns the handle has to outlive the gesture.
    tesk::GraphDragHandle& handle;
    // In the parent's coordinates. It stays at (0, 0) when event() is used without a press, as the
    // wheel and double-click tests do.
    juce::Point<float> downAt;
};

// getBounds is relative to the parent, which is the coordinate system Gesture expects.
juce::Point<float> centreOf (const tesk::GraphDragHandle& h)
{
    return h.getBounds().toFloat().getCentre();
}

// The bandwidth is in octaves, half of it on each side of the centre: 1000 Hz with 2 octaves gives
// 1000 / 2 = 500 Hz here and 2000 Hz for the high edge.
double lowEdge (double freq, double bw) { return freq / std::exp2 (bw * 0.5); }
double highEdge (double freq, double bw) { return freq * std::exp2 (bw * 0.5); }

class BandViewerTest : public testutil::SpectrumFixture
{
protected:
    /** Band 1 at 1 kHz, 2 octaves (500 Hz .. 2 kHz), and a fresh undo transaction. */
    void bandAt1kHz()
    {
        setBand (1, 1, 1000.0, 2.0, 0.0);
        undo().beginNewTransaction();
    }

    // Counts actions, not transactions. Actions that merge count as one, and after
    // beginNewTransaction the count is 0 until something is written.
    int actionsInTransaction() { return undo().getNumActionsInCurrentTransaction(); }
};
} // namespace

//==============================================================================
TEST_F (BandViewerTest, GeometryOfABandAndItsHandles)
{
    bandAt1kHz();
    auto& v = viewer (1);
    v.setActive (true);

    EXPECT_NEAR (v.lowCutHandle->shownPosition.x, xOf (500.0), 0.01);
    EXPECT_NEAR (v.highCutHandle->shownPosition.x, xOf (2000.0), 0.01);
    EXPECT_TRUE (v.lowCutHandle->isVisible());
    EXPECT_TRUE (v.highCutHandle->isVisible());
    EXPECT_FALSE (v.mainHandle->isVisible()); // wider than half an octave

    // The handle covers the pixels the band touches: the left edge is cut down to a whole pixel
    // and the right edge goes up. Edges at 100.3 and 200.2 give 100 and 201.
    const int left = (int) xOf (500.0), right = (int) (xOf (2000.0) + 0.99f);
    EXPECT_EQ (v.centreHandle->getBounds(), juce::Rectangle<int> (left, 0, right - left, height));
    EXPECT_EQ (v.gainHandle->getX(), left);
    EXPECT_EQ (v.gainHandle->getRight(), right);
    EXPECT_TRUE (v.gainHandle->isVisible());
    EXPECT_NEAR (v.gainHandle->shownPosition.y, display->yAxis1.valueToPosition (0.0), 0.01);

    EXPECT_FALSE (v.removeHandle->isVisible()); // the only band
    EXPECT_TRUE (v.trackHandle->isVisible());   // the lowest band, active
    EXPECT_NEAR (v.trackHandle->shownPosition.y, (float) height - 24.0f, 0.01);

    // Narrow bands show the main handle while active.
    setBand (1, 1, 1000.0, 0.5, 6.0);
    // Exactly half an octave still counts as narrow, so this checks the boundary itself.
    EXPECT_TRUE (v.mainHandle->isVisible());
    EXPECT_NEAR (v.mainHandle->shownPosition.x, xOf (1000.0), 0.01);
    EXPECT_NEAR (v.mainHandle->shownPosition.y, display->yAxis1.valueToPosition (6.0), 0.01);
    v.setActive (false);
    EXPECT_FALSE (v.mainHandle->isVisible());
    EXPECT_FALSE (v.gainHandle->isVisible());

    // Handles carry their host parameters.
    EXPECT_EQ ((int) v.centreHandle->getProperties()[tesk::id::parameterid], 17);
    EXPECT_EQ ((int) v.lowCutHandle->getProperties()[tesk::id::parameterid], 18);
    EXPECT_EQ ((int) v.gainHandle->getProperties()[tesk::id::parameterid], 19);
    EXPECT_EQ ((int) viewer (4).trackHandle->getProperties()[tesk::id::parameterid], 28);
    // Tests for presence, not for a value: a missing property would read as 0 when cast to int and
    // look like a real number.
    EXPECT_FALSE (display->addBandPreview->centreHandle->getProperties().contains (tesk::id::parameterid));
}

TEST_F (BandViewerTest, LowCutDragMovesTheLowEdgeAsOneUndoStep)
{
    bandAt1kHz();
    auto& v = viewer (1);
    auto& cut = *v.lowCutHandle;

    Gesture g (cut);
    g.down (cut.shownPosition);
    // Both values are absolute targets for the low edge, so the second replaces the first instead
    // of adding to it.
    v.handleValueChanged (&cut, { 200.0, 0.0 });
    v.handleValueChanged (&cut, { 100.0, 0.0 });
    g.up (cut.shownPosition);

    // The high edge stays at 2000 Hz, so the width is log2 (2000 / 100) = 4.321928 octaves and the
    // centre is the geometric mean, sqrt (100 * 2000) = 447.2136 Hz.
    EXPECT_NEAR (bandwidthOf (1), 4.321928, 1.0e-6);
    EXPECT_NEAR (freqOf (1), 447.2136, 1.0e-4);
    EXPECT_NEAR (highEdge (freqOf (1), bandwidthOf (1)), 2000.0, 1.0e-3);
    EXPECT_NEAR (cut.shownPosition.x, xOf (100.0), 0.01); // the viewer follows the tree
    // Two changes, each writing frequency and bandwidth, have merged into one action, so the undo
    // below returns straight to 1000 Hz and not to the 200 Hz stage.
    EXPECT_EQ (actionsInTransaction(), 1);

    undo().undo();
    EXPECT_DOUBLE_EQ (freqOf (1), 1000.0);
    EXPECT_DOUBLE_EQ (bandwidthOf (1), 2.0);
}

TEST_F (BandViewerTest, DraggingTheCutHandleWithTheMouseFollowsThePointer)
{
    bandAt1kHz();
    auto& cut = *viewer (1).lowCutHandle;
    // Copied before the press, because shownPosition moves with the band during the drag while the
    // offsets below count from the starting point.
    const auto start = cut.shownPosition;

    Gesture g (cut);
    g.down (start);
    g.drag (start + juce::Point<float> (-20.0f, 7.0f));
    g.drag (start + juce::Point<float> (-40.0f, 3.0f));
    g.up (start + juce::Point<float> (-40.0f, 3.0f));

    // Only the horizontal travel enters the expectation. The last offset counts alone: 40 pixels
    // left in total, not 20 + 40.
    const double expectedLow = display->freqAxis.positionToValue (start.x - 40.0f);
    EXPECT_NEAR (lowEdge (freqOf (1), bandwidthOf (1)), expectedLow, expectedLow * 1.0e-4);
    EXPECT_NEAR (highEdge (freqOf (1), bandwidthOf (1)), 2000.0, 1.0e-3);
}

TEST_F (BandViewerTest, HighCutStopsAtTheLowEdgeAndAtANeighbour)
{
    bandAt1kHz();
    auto& v = viewer (1);

    // The target lies on the band's own low edge, which would leave no width. The band keeps the
    // smallest width, 1/6 octave, measured up from 500 Hz.
    v.handleValueChanged (v.highCutHandle.get(), { 500.0, 0.0 });
    EXPECT_NEAR (bandwidthOf (1), 1.0 / 6.0, 1.0e-6);
    EXPECT_NEAR (lowEdge (freqOf (1), bandwidthOf (1)), 500.0, 1.0e-3);

    // A neighbour whose low edge lies at 3 kHz.
    setBand (1, 1, 1000.0, 2.0, 0.0);
    setBand (2, 1, 6000.0, 2.0, 0.0);
    // Band 2 begins at 6000 / 2 = 3000 Hz, so the high edge stops there: the width becomes log2
    // (3000 / 500), about 2.585 octaves, around a centre of about 1224.7 Hz.
    v.handleValueChanged (v.highCutHandle.get(), { 8000.0, 0.0 });
    EXPECT_NEAR (highEdge (freqOf (1), bandwidthOf (1)), 3000.0, 1.0e-6);
    EXPECT_NEAR (lowEdge (freqOf (1), bandwidthOf (1)), 500.0, 1.0e-6);

    // The centre stops where the high edge touches the neighbour.
    setBand (1, 1, 1000.0, 2.0, 0.0);
    auto& centre = *v.centreHandle;
    Gesture g (centre);
    g.down (centreOf (centre));
    v.handleValueChanged (&centre, { 5000.0, 0.0 });
    g.up (centreOf (centre));
    // The width stays at 2 octaves, so the high edge is twice the centre and meets 3000 Hz at 1500
    // Hz.
    EXPECT_NEAR (freqOf (1), 1500.0, 1.0e-6);
}

TEST_F (BandViewerTest, WidenThenNarrowActionsDoNotCoalesce)
{
    bandAt1kHz();
    auto& v = viewer (1);
    auto* cut = v.highCutHandle.get();

    v.handleValueChanged (cut, { 3000.0, 0.0 }); // wider: (bandwidth, frequency)
    v.handleValueChanged (cut, { 4000.0, 0.0 }); // wider again: merges
    EXPECT_EQ (actionsInTransaction(), 1);
    // The band now ends at 4000 Hz, so 2500 Hz narrows it although it is still wider than at the
    // start. The order of the two writes flips, and an action with the other order cannot merge
    // with the previous one.
    v.handleValueChanged (cut, { 2500.0, 0.0 }); // narrower: (frequency, bandwidth)
    EXPECT_EQ (actionsInTransaction(), 2);
    // Narrower again, in the same order as the action before, so it merges and the count stays at
    // 2.
    v.handleValueChanged (cut, { 2200.0, 0.0 });
    EXPECT_EQ (actionsInTransaction(), 2);
    EXPECT_NEAR (highEdge (freqOf (1), bandwidthOf (1)), 2200.0, 1.0e-6);

    // Both actions belong to one transaction, so a single undo takes back the widening and the
    // narrowing together.
    undo().undo();
    EXPECT_DOUBLE_EQ (freqOf (1), 1000.0);
    EXPECT_DOUBLE_EQ (bandwidthOf (1), 2.0);
}

TEST_F (BandViewerTest, MainHandleMovesCentreAndGainAsOneStep)
{
    // 0.4 octave is below the half-octave limit, without which the main handle would stay hidden.
    setBand (1, 1, 1000.0, 0.4, 0.0);
    undo().beginNewTransaction();
    auto& v = viewer (1);
    v.setActive (true);
    auto& main = *v.mainHandle;
    ASSERT_TRUE (main.isVisible());

    Gesture g (main);
    g.down (main.shownPosition);
    v.handleValueChanged (&main, { 1200.0, 5.0 });
    // With no neighbour, 1500 Hz is taken as it is, while 30 dB is cut to 20 dB. One value being
    // limited does not hold back the other.
    v.handleValueChanged (&main, { 1500.0, 30.0 });
    g.up (main.shownPosition);
    EXPECT_NEAR (freqOf (1), 1500.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (gainOf (1), 20.0); // clamped to the gain range
    EXPECT_EQ (actionsInTransaction(), 1);

    // The gain line clamps too.
    v.handleValueChanged (v.gainHandle.get(), { 1000.0, -35.0 });
    EXPECT_DOUBLE_EQ (gainOf (1), -20.0);
}

//==============================================================================
TEST_F (BandViewerTest, PitchTrackingToggleOnTheLowestBand)
{
    bandAt1kHz();
    auto& v = viewer (1);
    v.setActive (true);
    auto& button = *v.trackHandle;
    ASSERT_TRUE (button.isVisible());

    Gesture g (button);
    g.click (centreOf (button));
    EXPECT_EQ (modeOf (1), 2);
    // The tracking band spans 15 to 50 Hz: its centre is sqrt (15 * 50), about 27.386 Hz, and its
    // width log2 (50 / 15), about 1.737 octaves. The comparison is made in float precision.
    EXPECT_FLOAT_EQ ((float) freqOf (1), 27.386127f);
    EXPECT_FLOAT_EQ ((float) bandwidthOf (1), 1.7369655f);
    EXPECT_TRUE (button.isActive());
    EXPECT_NEAR (lowEdge (freqOf (1), bandwidthOf (1)), 15.0, 1.0e-5);
    EXPECT_NEAR (highEdge (freqOf (1), bandwidthOf (1)), 50.0, 1.0e-5);

    // Switching tracking off changes only the mode. The band stays at the tracking position and
    // does not go back to 1 kHz.
    g.click (centreOf (button));
    EXPECT_EQ (modeOf (1), 1);
    EXPECT_FLOAT_EQ ((float) freqOf (1), 27.386127f);
    EXPECT_FLOAT_EQ ((float) bandwidthOf (1), 1.7369655f);

    // Released away from the button: nothing.
    g.down (centreOf (button));
    // The button acts on release, and only when the pointer is still over it. 40 pixels to the
    // side of its centre is outside.
    g.up (centreOf (button) + juce::Point<float> (40.0f, 0.0f));
    EXPECT_EQ (modeOf (1), 1);
}

TEST_F (BandViewerTest, OnlyTheLowestBandOffersPitchTracking)
{
    struct Case
    {
        const char* what;
        double freq1, freq2;
        int offering;
    };
    for (const auto& c : { Case { "band 2 lower", 1000.0, 200.0, 2 }, Case { "band 1 lower", 200.0, 1000.0, 1 },
                           Case { "a tie goes to the lower number", 500.0, 500.0, 1 } })
    {
        setBand (1, 1, c.freq1, 0.5, 0.0);
        setBand (2, 1, c.freq2, 0.5, 0.0);
        for (int band = 1; band <= 2; ++band)
        {
            // The button shows only on an active band, so each viewer is activated in turn.
            // Otherwise a hidden button would not tell whether the band is the lowest.
            viewer (band).setActive (true);
            EXPECT_EQ (viewer (band).trackHandle->isVisible(), band == c.offering) << c.what << ", band " << band;
            // Leaves the viewer inactive, so the next band and the next case start from the same
            // state.
            viewer (band).setActive (false);
        }
    }
}

TEST_F (BandViewerTest, ATrackingBandDraggedRightBecomesAnOrdinaryBand)
{
    setBand (1, 2, bands::trackingFrequency, bands::trackingBandwidth, 0.0);
    auto& v = viewer (1);
    auto& centre = *v.centreHandle;
    ASSERT_TRUE (centre.isVisible());
    // The low edge of a tracking band, 15 Hz, is drawn at the left border of the display.
    EXPECT_EQ (centre.getX(), 0);

    Gesture g (centre);
    // A copy of the position before the drag; the second drag further down presses at the same
    // point after the band is set back to tracking.
    const auto start = centre.rawPosition;
    g.down (start);
    g.drag (start + juce::Point<float> (30.0f, 0.0f));
    g.up (start + juce::Point<float> (30.0f, 0.0f));
    EXPECT_EQ (modeOf (1), 1);
    EXPECT_GT (freqOf (1), bands::trackingFrequency);
    EXPECT_LE (freqOf (1), 20000.0);

    // Dragged left it keeps tracking.
    setBand (1, 2, bands::trackingFrequency, bands::trackingBandwidth, 0.0);
    g.down (start);
    g.drag (start + juce::Point<float> (-5.0f, 0.0f));
    // Read while the button is still held, so a move to the left must not end tracking even for
    // the time of the drag.
    EXPECT_EQ (modeOf (1), 2);
}

//==============================================================================
TEST_F (BandViewerTest, RemoveNeedsASecondBand)
{
    bandAt1kHz();
    auto& v = viewer (1);
    v.setActive (true);
    EXPECT_FALSE (v.removeHandle->isVisible());
    // Returning false hands the key back to the toolkit, so with a single band Delete remains
    // available to other components.
    EXPECT_FALSE (v.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (v.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    // The events go straight to the handle although it is hidden. Hiding it is therefore not
    // enough: the removal itself has to refuse when no other band is on.
    Gesture (*v.removeHandle).click (centreOf (*v.removeHandle));
    EXPECT_EQ (modeOf (1), 1);

    setBand (2, 1, 5000.0, 1.0, 0.0);
    // Deactivated and activated again, so that the button's visibility is checked as it is set on
    // activation with two bands on.
    v.setActive (false);
    v.setActive (true);
    EXPECT_TRUE (v.removeHandle->isVisible());
    EXPECT_NEAR (v.removeHandle->shownPosition.y, 14.0f, 0.01);

    // Modified keys are not ours; plain Delete and Backspace remove.
    EXPECT_FALSE (v.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, Mods::shiftModifier, 0)));
    EXPECT_FALSE (v.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, Mods::ctrlModifier, 0)));
    EXPECT_FALSE (v.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey, Mods::altModifier, 0)));
    EXPECT_FALSE (v.keyPressed (juce::KeyPress ('x')));
    EXPECT_EQ (modeOf (1), 1);
    EXPECT_TRUE (v.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (modeOf (1), 0);

    // Band 1 was just removed; it has to be on again or band 2 would be the only band and
    // Backspace would be refused.
    setBand (1, 1, 1000.0, 2.0, 0.0);
    EXPECT_TRUE (viewer (2).keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (modeOf (2), 0);

    // The button.
    setBand (2, 1, 5000.0, 1.0, 0.0);
    v.setActive (false);
    v.setActive (true);
    Gesture (*v.removeHandle).click (centreOf (*v.removeHandle));
    EXPECT_EQ (modeOf (1), 0);
}

TEST_F (BandViewerTest, RemoveCountsTheBandsAtTheMomentOfTheKey)
{
    setBand (1, 1, 1000.0, 2.0, 0.0);
    setBand (2, 1, 5000.0, 1.0, 0.0);
    auto& v = viewer (1);
    v.setActive (true);
    // Makes sure the viewer's stored count really was 2 before band 2 goes, as the test would
    // prove nothing otherwise.
    ASSERT_EQ (v.bandsOn, 2);

    // Band 2 goes through the host; band 1 is now the only band.
    setBand (2, 0, 5000.0, 1.0, 0.0);
    // Relying on a count taken at activation could remove the last band here; the key has to look
    // at the bands as they are now.
    EXPECT_FALSE (v.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (modeOf (1), 1);
}

TEST_F (BandViewerTest, DoubleClickOnTheGainLineResetsTheGain)
{
    setBand (1, 1, 1000.0, 2.0, 7.5);
    auto& v = viewer (1);
    v.setActive (true);
    auto& line = *v.gainHandle;
    line.mouseDoubleClick (Gesture (line).event (centreOf (line), Mods (Mods::leftButtonModifier), false));
    EXPECT_DOUBLE_EQ (gainOf (1), 0.0);
}

//==============================================================================
// No gesture writes a bandwidth below the range: a band whose centre lies inside
// another band gets the range minimum from the wheel and from a Shift-drag.
TEST_F (BandViewerTest, BandwidthGesturesInsideAnotherBandWriteTheRangeMinimum)
{
    setBand (1, 1, 1000.0, 2.0, 0.0);  // 500 .. 2000
    setBand (2, 1, 1200.0, 0.5, 0.0);  // centre inside band 1
    auto& v = viewer (2);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    // Turning up would normally widen the band, but 1200 Hz lies within 500 to 2000 Hz, so the
    // free width is 0 and the width drops from 0.5 to 1/6 octave.
    v.mouseWheelMove (Gesture (*v.mainHandle).event ({ 0.0f, 0.0f }, {}, false), wheel);
    EXPECT_NEAR (bandwidthOf (2), 1.0 / 6.0, 1.0e-6);

    // Restores the half octave, so that the Shift-drag has to produce the minimum itself.
    setBand (2, 1, 1200.0, 0.5, 0.0);
    auto& centre = *v.centreHandle;
    Gesture g (centre);
    g.down (centreOf (centre));
    {
        // Shift is set both here and in the event, so it is seen whichever of the two the handle
        // reads. The block ends before the button is released.
        testutil::ScopedModifiers shift (Mods::shiftModifier | Mods::leftButtonModifier);
        g.drag (centreOf (centre) + juce::Point<float> (0.0f, -20.0f), Mods (Mods::shiftModifier | Mods::leftButtonModifier));
    }
    g.up (centreOf (centre));
    EXPECT_NEAR (bandwidthOf (2), 1.0 / 6.0, 1.0e-6);
    EXPECT_DOUBLE_EQ (freqOf (2), 1200.0);
}

TEST_F (BandViewerTest, ShiftDragChangesTheWidthWithinTheFreeGap)
{
    setBand (1, 1, 1000.0, 1.0, 0.0);
    setBand (2, 1, 8000.0, 2.0, 0.0); // low edge 4 kHz: at most 4 octaves around 1 kHz
    auto& v = viewer (1);
    auto& centre = *v.centreHandle;
    const Mods shiftDown (Mods::shiftModifier | Mods::leftButtonModifier);
    testutil::ScopedModifiers shift (shiftDown.getRawFlags());

    Gesture g (centre);
    const auto start = centreOf (centre);
    g.down (start, shiftDown);
    g.drag (start + juce::Point<float> (0.0f, -10.0f), shiftDown);
    const double up = bandwidthOf (1);
    EXPECT_GT (up, 1.0);
    // Ten pixels up widen the band by ten pixels of frequency axis on each side.
    EXPECT_NEAR (up, 1.0 + 20.0 / display->freqAxis.pixelsPerOctave, 1.0e-3);

    // Offsets count from the press, so this is 30 pixels below the start and not 20 below the
    // previous point: the band gets narrower than its original octave.
    g.drag (start + juce::Point<float> (0.0f, 30.0f), shiftDown);
    EXPECT_LT (bandwidthOf (1), up);

    // Far more than the gap allows. The upper side decides: 4 kHz is two octaves above 1 kHz, and
    // a centred band gets twice that, 4 octaves. The room down to 15 Hz is larger.
    g.drag (start + juce::Point<float> (0.0f, -400.0f), shiftDown);
    EXPECT_NEAR (bandwidthOf (1), 4.0, 1.0e-6); // the gap's limit
    EXPECT_DOUBLE_EQ (freqOf (1), 1000.0);
    g.up (start, shiftDown);
}

// A centre drag never writes a centre outside 20 .. 20000 Hz, also when bands overlap.
TEST_F (BandViewerTest, CentreDragOfOverlappingBandsStaysInTheFrequencyRange)
{
    setBand (1, 1, 30.0, 4.0, 0.0);  // 7.5 .. 120 Hz, wider than its gap
    setBand (2, 1, 80.0, 2.0, 0.0);  // 40 .. 160 Hz
    auto& v = viewer (1);
    auto& centre = *v.centreHandle;

    Gesture g (centre);
    g.down (centre.rawPosition);
    // One target the band can take, one below the range and two high ones, the last above the
    // range. Holding the band by its gap would put the centre at 40 / 4 = 10 Hz, so the gap must
    // not apply here.
    for (const double x : { 25.0, 10.0, 18000.0, 40000.0 })
    {
        v.handleValueChanged (&centre, { x, 0.0 });
        EXPECT_GE (freqOf (1), 20.0) << x;
        EXPECT_LE (freqOf (1), 20000.0) << x;
    }
    g.up (centre.rawPosition);

    // A drag that begins inside another band writes nothing.
    setBand (1, 1, 1000.0, 2.0, 0.0);
    setBand (2, 1, 1200.0, 0.5, 0.0);
    auto& inner = *viewer (2).centreHandle;
    Gesture g2 (inner);
    g2.down (inner.rawPosition);
    // 3000 Hz would be free for this band, but the drag started with the centre inside band 1, so
    // even a target outside it is ignored.
    viewer (2).handleValueChanged (&inner, { 3000.0, 0.0 });
    EXPECT_DOUBLE_EQ (freqOf (2), 1200.0);
}

TEST_F (BandViewerTest, WheelWidensAndNarrowsWithinTheGap)
{
    setBand (1, 1, 1000.0, 1.0, 0.0);
    setBand (2, 1, 8000.0, 2.0, 0.0);
    auto& v = viewer (1);
    const auto e = Gesture (*v.mainHandle).event ({ 0.0f, 0.0f }, {}, false);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    v.mouseWheelMove (e, wheel);
    // A wheel delta of 1 is worth 1.5 octaves: 1.0 + 1.5 = 2.5.
    EXPECT_NEAR (bandwidthOf (1), 2.5, 1.0e-6);
    v.mouseWheelMove (e, wheel);
    EXPECT_NEAR (bandwidthOf (1), 4.0, 1.0e-6); // the gap's limit

    // The same positive delta now narrows the band, 4.0 - 1.5 = 2.5, because the reversed flag
    // turns its sign.
    wheel.isReversed = true;
    v.mouseWheelMove (e, wheel);
    EXPECT_NEAR (bandwidthOf (1), 2.5, 1.0e-6);

    wheel.isReversed = false;
    wheel.deltaY = -1.0f;
    v.mouseWheelMove (Gesture (*v.mainHandle).event ({ 0.0f, 0.0f }, Mods (Mods::ctrlModifier), false), wheel);
    // With Ctrl the step is a twentieth of the normal one, 1.5 / 20 = 0.075 octave, and the
    // negative delta subtracts it.
    EXPECT_NEAR (bandwidthOf (1), 2.5 - 0.075, 1.0e-6);
}

//==============================================================================
TEST_F (BandViewerTest, ReviewImageOfTheDisplay)
{
    // A synthetic spectrum: a falling dry signal with four harmonic layers on top.
    tesk::SpectrumCurveBlock r {};
    r.count = 6;
    for (int k = 0; k < 6; ++k)
        r.slot[k] = k;
    for (int i = 0; i < tesk::SpectrumCurveBlock::pointsPerCurve; ++i)
    {
        const double t = i / 639.0;
        // Spaces the points evenly in octaves, from 15 Hz at i = 0 to 22000 Hz at i = 639.
        const double hz = 15.0 * std::pow (22000.0 / 15.0, t);
        // Peaks around 100 Hz at about -24 dB, falling 9 dB per octave above it and 5.4 dB per
        // octave below it, where the logarithm is negative and the factor -0.6 turns its sign. The
        // sine adds a ripple of up to 4 dB either way.
        const double dry = -24.0 - 9.0 * std::log2 (hz / 100.0) * (hz > 100.0 ? 1.0 : -0.6) + 4.0 * std::sin (t * 40.0);
        double sum = dry;
        r.curves[0][i] = (float) dry;
        for (int k = 1; k <= 4; ++k)
        {
            const double harmonic = dry - 6.0 - 4.0 * k + 6.0 * std::sin (t * 23.0 + k);
            // Levels in dB are added as powers: two equal levels give about 3 dB more. The sum
            // carries over from layer to layer, so each curve lies above the one before it and
            // they stack without crossing.
            sum = 10.0 * std::log10 (std::pow (10.0, sum / 10.0) + std::pow (10.0, harmonic / 10.0));
            r.curves[k][i] = (float) sum;
        }
        r.curves[5][i] = (float) (dry + 3.0);
    }
    // The block is handed over as its raw bytes, with the size of the whole struct.
    publish (juce::MemoryBlock (&r, sizeof (r)));

    setBand (1, 2, bands::trackingFrequency, bands::trackingBandwidth, 4.0);
    setBand (2, 1, 100.0, 1.0, -6.0);
    setBand (3, 1, 1000.0, 2.0, 8.0);
    // Written without an undo manager, so it leaves no undo step. 41 Hz lies inside the tracking
    // band's 15 to 50 Hz.
    processor.pluginData.getChildWithName (tesk::id::vd).setProperty (orvelle::id::f0trackfreq, 41.0, nullptr);
    viewer (3).setActive (true);

    const auto image = testutil::paintToImage (*display, 2.0f);
    EXPECT_TRUE (testutil::saveImageForReview (image, "SpectrumDisplay").existsAsFile());

    // The image is the display as drawn: the band's shading lifts the pixels at its edge.
    const auto plain = testutil::paintToImage (*display);
    // Two pixels to the right of 500 Hz, the low edge of band 3 (1000 Hz, 2 octaves), so the pixel
    // is inside the band and not on its border.
    const int x = juce::roundToInt (xOf (500.0)) + 2;
    EXPECT_NE (plain.getPixelAt (x, 20).getARGB(), background.getARGB());
}
