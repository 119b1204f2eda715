/*
 * Drives a slider component without a window: synthetic mouse, wheel and key events go straight
 * into its handlers, and the tests then read its public state, the value in the processor's
 * parameter tree and the undo manager's count. Gestures reach the tree partly at once and partly
 * through the message loop, so a test pumps messages before it judges a drag. Later tests paint
 * the editor to an image and probe single pixels, then compare the slider's cached images across
 * scales. The last test repeats the reset gestures on the product's own sliders.
 */
#include "editor/OrvelleColourIds.h"
#include "editor/OrvelleSlider.h"

#include "engine/OrvelleParameters.h"
#include "framework/editor/ColourScheme.h"
#include "framework/processor/PredefinedRanges.h"
#include "support/EditorTestSupport.h"
#include "support/ProductEditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using tesk::OrvelleSlider;
using testutil::mouseEventFor;
using testutil::ProbeEditor;
using testutil::ProbeProcessor;
using Mods = juce::ModifierKeys;

namespace
{
const juce::Identifier probe ("probevalue");

/** Counts the changes of one property of a node. */
struct ChangeCounter : juce::ValueTree::Listener
{
    // JUCE keeps listeners per ValueTree object, not per node, so the counter must register on its
    // own member. Registering on the parameter would end with the constructor call. The destructor
    // removes the listener from the same object.
    ChangeCounter (juce::ValueTree t, juce::Identifier p) : tree (t), property (p) { tree.addListener (this); }
    ~ChangeCounter() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& p) override
    {
        // A ValueTree listener also hears changes in child nodes. The comparison with the node
        // keeps a property of the same name further down from being counted.
        if (changed == tree && p == property)
            ++count;
    }
    juce::ValueTree tree;
    juce::Identifier property;
    int count = 0;
};

/** A vertical 40 x 160 slider at (20, 220) in a 500 x 400 editor, bound to "params"
    "probevalue" through a range with the processor's undo manager. */
class SliderTest : public ::testing::Test
{
protected:
    // The slider needs its parent and its bounds before attach(), so that the tests start from a
    // laid-out 40 x 160 track at proportion 0.5, with the thumb at y = 78.
    SliderTest()
    {
        editor.addAndMakeVisible (slider);
        slider.setBounds (20, 220, 40, 160);
        attach (tesk::pr::zeroToOne, 0.5);
    }

    // Writes the start value before binding, so the slider picks it up while attaching. The write
    // bypasses the undo manager. Clearing the history and opening a new transaction makes
    // undoActions() count from zero, which lets a test call attach() again between cases.
    void attach (const tesk::ParameterRange& range, double start)
    {
        p.params.setProperty (probe, start, nullptr);
        slider.attachWithParamRange (p.params, probe, &range, p.undoManager.get());
        p.undoManager->clearUndoHistory();
        p.undoManager->beginNewTransaction();
    }

    // The orientation is a plain member and setting it lays nothing out. setSize() calls resized()
    // just when the size differs, so the explicit call covers a second use with the same size.
    void makeHorizontal (int width = 173, int height = 40)
    {
        slider.vertical = false;
        slider.setSize (width, height);
        slider.resized();
    }

    /** Lets the slider's asynchronous tree writes happen. */
    static void settle() { testutil::pumpMessages (20); }

    double stored() const { return (double) p.params[probe]; }
    // Counts the current transaction alone. A step that sits in an earlier transaction does not
    // show here.
    int undoActions() const { return p.undoManager->getNumActionsInCurrentTransaction(); }

    // Calls the handler directly, bypassing hit testing and enablement checks in the JUCE event
    // dispatch. The slider's own code must therefore do any refusing. Coordinates are local to the
    // slider, and the click count comes from the caller, so a double-click is one press with
    // clicks = 2.
    void press (juce::Point<float> at, Mods mods = Mods (Mods::leftButtonModifier), int clicks = 1)
    {
        slider.mouseDown (mouseEventFor (slider, at, mods, clicks));
    }
    void drag (juce::Point<float> to, Mods mods = Mods (Mods::leftButtonModifier))
    {
        slider.mouseDrag (mouseEventFor (slider, to, mods));
    }
    void release (juce::Point<float> at) { slider.mouseUp (mouseEventFor (slider, at)); }

    // Declaration order matters: the editor is built on the processor, and members are destroyed
    // in reverse, so the slider goes before the editor and the processor with its tree and undo
    // manager go last.
    ProbeProcessor p;
    ProbeEditor editor { &p, 500, 400 };
    OrvelleSlider slider { "h1" };
};
} // namespace

//==============================================================================
TEST_F (SliderTest, ConstructionAndGeometry)
{
    OrvelleSlider fresh ("Drive");
    EXPECT_EQ (fresh.getWidth(), 20);
    EXPECT_EQ (fresh.getHeight(), 200);
    EXPECT_TRUE (fresh.getWantsKeyboardFocus());
    EXPECT_EQ (fresh.getTitle(), "Drive");
    EXPECT_EQ (fresh.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (fresh.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (fresh.getMinimum(), 0.0);
    EXPECT_EQ (fresh.getMaximum(), 1.0);
    EXPECT_FALSE (fresh.valueLabel.isVisible());
    EXPECT_FALSE (fresh.resetToDefaultEnabled);

    // Vertical 40 x 160: track from 10, 136 long; proportion 1 at the top.
    EXPECT_FLOAT_EQ (slider.trackStart, 10.0f);
    // The track is 24 shorter than the height here (160 - 24 = 136), and y = 10 + (1 - proportion)
    // * 136. Most pixel numbers in the vertical tests below come from this formula.
    EXPECT_FLOAT_EQ (slider.trackLength, 136.0f);
    EXPECT_FLOAT_EQ (slider.pixelForProportion (1.0), 10.0f);
    EXPECT_FLOAT_EQ (slider.pixelForProportion (0.0), 146.0f);
    EXPECT_FLOAT_EQ (slider.pixelForProportion (-0.5), 146.0f); // clamped
    EXPECT_FLOAT_EQ (slider.crossCentre(), 20.0f);
    EXPECT_EQ (slider.valueLabel.getBounds(), juce::Rectangle<int> (1, 146, 38, 14));

    // Horizontal 173 x 40: 153 long, growing to the right.
    makeHorizontal();
    EXPECT_FLOAT_EQ (slider.trackLength, 153.0f);
    // Horizontal runs the other way: x = 10 + proportion * 153, so proportion 1 lies at 163
    // instead of at the start of the track.
    EXPECT_FLOAT_EQ (slider.pixelForProportion (1.0), 163.0f);
    EXPECT_FLOAT_EQ (slider.crossCentre(), 20.0f);

    // With the value label the track is 34 shorter than the main axis.
    slider.showValueLabel = true;
    slider.resized();
    EXPECT_FLOAT_EQ (slider.trackLength, 139.0f);

    // A short slider: the label keeps its size, centred on the lower edge.
    slider.setSize (30, 10);
    EXPECT_EQ (slider.valueLabel.getBounds(), juce::Rectangle<int> (-4, -2, 38, 14));
}

TEST_F (SliderTest, AttachFollowsTheRange)
{
    // The level range includes 0 dB: the bar starts there, reset goes to the default.
    attach (orvelle::range::level, -6.0);
    EXPECT_FLOAT_EQ (slider.zeroProportion, orvelle::range::level.convertTo0to1 (0.0f));
    EXPECT_TRUE (slider.resetToDefaultEnabled);
    EXPECT_DOUBLE_EQ (slider.defaultValue, 0.0);
    ASSERT_EQ (slider.gridProportions.size(), orvelle::range::level.gridValues.size());
    for (size_t i = 0; i < slider.gridProportions.size(); ++i)
        EXPECT_FLOAT_EQ (slider.gridProportions[i].value,
                         orvelle::range::level.convertTo0to1 (orvelle::range::level.gridValues[i].value));
    EXPECT_NEAR (slider.getValue(), orvelle::range::level.convertTo0to1 (-6.0f), 1e-6);
    EXPECT_EQ (slider.valueText, orvelle::range::level.getText (-6.0f));
    EXPECT_EQ (slider.valueLabel.getText(), slider.valueText);
    EXPECT_EQ (undoActions(), 0); // attaching writes nothing

    // A range that does not include 0 keeps the zero proportion it had.
    slider.zeroProportion = 0.0f;
    // Ranges are passed by address, and the fixture's slider outlives the test body. A static
    // range keeps that address valid until the slider is gone; an automatic one would be destroyed
    // first.
    static tesk::ParameterRange frequencies (20.0f, 20000.0f);
    frequencies.defaultValue = 50000.0f; // outside: clamped
    attach (frequencies, 1000.0);
    EXPECT_FLOAT_EQ (slider.zeroProportion, 0.0f);
    EXPECT_DOUBLE_EQ (slider.defaultValue, 20000.0);

    // Re-targeted to another property, the slider no longer follows the first.
    const auto before = slider.getValue();
    p.params.setProperty ("otherprobe", 300.0, nullptr);
    slider.attachWithParamRange (p.params, "otherprobe", &frequencies, p.undoManager.get());
    p.params.setProperty (probe, 15000.0, nullptr);
    EXPECT_NEAR (slider.getValue(), frequencies.convertTo0to1 (300.0f), 1e-6);
    EXPECT_NE (slider.getValue(), before);
}

//==============================================================================
TEST_F (SliderTest, ArrowKeysStepByTheSpanOfTheRange)
{
    static tesk::ParameterRange span12 (0.0f, 12.0f), span2 (-1.0f, 1.0f), span60 (0.0f, 60.0f), span4 (0.0f, 4.0f);
    const auto up = juce::KeyPress (juce::KeyPress::upKey);
    const auto down = juce::KeyPress (juce::KeyPress::downKey);
    const auto ctrlUp = juce::KeyPress (juce::KeyPress::upKey, Mods::ctrlModifier, 0);
    const auto left = juce::KeyPress (juce::KeyPress::leftKey);
    const auto right = juce::KeyPress (juce::KeyPress::rightKey);

    // One row of the key table: used is the handler's return value, which tells JUCE whether the
    // key was consumed or should travel on to the parent. An unused key must leave both the stored
    // value and the undo count as they were.
    struct Case
    {
        const char* name;
        const tesk::ParameterRange* range;
        double start;
        bool vertical;
        juce::KeyPress key;
        bool used;
        double expected;
    };
    // The expected steps shrink with the span: 1 for spans 60 and 92, 0.1 for span 12, 0.01 for
    // spans 4 and 2. Ctrl gives 0.1 whatever the span, so it is finer than the plain key on the
    // level range (0.1 against 1) but coarser on span 2 (0.1 against 0.01).
    const Case cases[] = {
        { "span 92, up", &orvelle::range::level, 0.0, true, up, true, 1.0 },
        { "span 92, down", &orvelle::range::level, 0.0, true, down, true, -1.0 },
        { "span 60, up", &span60, 30.0, true, up, true, 31.0 },
        { "span 12, up", &span12, 6.0, true, up, true, 6.1 },
        { "span 4, down", &span4, 2.0, true, down, true, 1.99 },
        { "span 2, up", &span2, 0.0, true, up, true, 0.01 },
        { "span 92, Ctrl", &orvelle::range::level, 0.0, true, ctrlUp, true, 0.1 },
        { "span 2, Ctrl", &span2, 0.0, true, ctrlUp, true, 0.1 },
        { "vertical, left", &span12, 6.0, true, left, false, 6.0 },
        { "vertical, right", &span12, 6.0, true, right, false, 6.0 },
        { "horizontal, right", &span12, 6.0, false, right, true, 6.1 },
        { "horizontal, left", &span12, 6.0, false, left, true, 5.9 },
        { "other key", &span12, 6.0, true, juce::KeyPress ('a'), false, 6.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.vertical)
        {
            // The previous row may have left the slider horizontal, so orientation and size are
            // restored for each vertical row.
            slider.vertical = true;
            slider.setSize (40, 160);
            slider.resized();
        }
        else
        {
            makeHorizontal();
        }
        attach (*c.range, c.start);

        EXPECT_EQ (slider.keyPressed (c.key), c.used);
        settle();
        // The value passes through a single-precision proportion on its way, hence a tolerance. It
        // stays well under the smallest step of 0.01, so a missing step is still noticed.
        EXPECT_NEAR (stored(), c.expected, 2e-3);
        EXPECT_EQ (undoActions(), c.used ? 1 : 0);
    }

    // Without a range no key is used.
    OrvelleSlider unbound ("unbound");
    EXPECT_FALSE (unbound.keyPressed (up));
}

TEST_F (SliderTest, PressNearTheThumbGrabsItFartherAwayJumps)
{
    attach (orvelle::range::level, 0.0);
    const double start = slider.getValue();
    const float thumb = slider.pixelForProportion (start);

    // Up to 8 pixels from the centre counts as a grab. The slider remembers the distance instead
    // of centring the thumb on the pointer, so a press and release without movement writes nothing
    // and leaves no undo step.
    for (const float offset : { 8.0f, -8.0f })
    {
        press ({ 20.0f, thumb + offset });
        release ({ 20.0f, thumb + offset });
        settle();
        EXPECT_DOUBLE_EQ (slider.getValue(), start) << offset;
        EXPECT_EQ (stored(), 0.0);
        EXPECT_EQ (undoActions(), 0);
    }

    press ({ 20.0f, thumb + 9.0f });
    EXPECT_TRUE (slider.dragging);
    release ({ 20.0f, thumb + 9.0f });
    settle();
    // The vertical pixel formula solved for the proportion. At 9 pixels below the centre the press
    // is a jump, and the value drops by 9 / 136, about 0.066.
    const double expected = 1.0 - (thumb + 9.0f - 10.0f) / 136.0f;
    EXPECT_NEAR (slider.getValue(), expected, 1e-6);
    EXPECT_NEAR (stored(), orvelle::range::level.convertFrom0to1 ((float) expected), 1e-4);
    EXPECT_EQ (undoActions(), 1);

    // A press beyond the track's end jumps to the end.
    press ({ 20.0f, 158.0f });
    release ({ 20.0f, 158.0f });
    settle();
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    EXPECT_NEAR (stored(), -80.0, 1e-4);
}

TEST_F (SliderTest, CtrlDragMovesAtOneTwentiethAndReleasingCtrlContinuesWithoutAJump)
{
    const float thumb = slider.pixelForProportion (0.5); // 78
    ChangeCounter changes (p.params, probe);
    press ({ 22.0f, thumb + 3.0f }); // grabbed 3 pixels below the thumb's centre

    // 100 pixels upwards with Ctrl count as 100 / 20 = 5, so the value rises by 5 / 136. The 3
    // pixels of grab distance must not appear in the result.
    drag ({ 22.0f, thumb + 3.0f - 100.0f }, Mods (Mods::leftButtonModifier | Mods::ctrlModifier));
    EXPECT_NEAR (slider.getValue(), 0.5 + 5.0 / 136.0, 1e-6);

    // Just the 10 pixels moved since the previous event count at full speed, giving 5 + 10 = 15
    // pixels in total. Measuring from the press point instead would make the thumb leap to 110
    // pixels.
    drag ({ 22.0f, thumb + 3.0f - 110.0f });
    EXPECT_NEAR (slider.getValue(), 0.5 + 15.0 / 136.0, 1e-6);

    // The release point is far from the last drag point on purpose: letting go ends the drag but
    // moves nothing.
    release ({ 22.0f, 0.0f });
    EXPECT_FALSE (slider.dragging);
    settle();
    EXPECT_NEAR (stored(), 0.5 + 15.0 / 136.0, 1e-5);
    // Several drag steps before the message loop ran collapse into one tree write.
    EXPECT_EQ (changes.count, 1);

    // A drag without a press first does nothing.
    drag ({ 22.0f, 150.0f });
    EXPECT_NEAR (slider.getValue(), 0.5 + 15.0 / 136.0, 1e-6);
}

TEST_F (SliderTest, ResetGesturesWriteTheClampedDefaultOnceWithUndo)
{
    attach (orvelle::range::level, -20.0);
    // Proportion 0.1 is y = 132.4, well away from the thumb at -20. A gesture taken for an
    // ordinary click would therefore jump and be noticed.
    const float farAway = slider.pixelForProportion (0.1);

    struct Case { const char* name; Mods mods; int clicks; };
    const Case cases[] = {
        { "Alt-click", Mods (Mods::leftButtonModifier | Mods::altModifier), 1 },
        { "Alt-right-click", Mods (Mods::rightButtonModifier | Mods::altModifier), 1 },
        { "Ctrl+right-click", Mods (Mods::rightButtonModifier | Mods::ctrlModifier), 1 },
        { "double-click", Mods (Mods::leftButtonModifier), 2 },
        { "triple-click", Mods (Mods::leftButtonModifier), 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        attach (orvelle::range::level, -20.0);
        // Created after attach(), whose own write of the start value would otherwise be counted.
        ChangeCounter changes (p.params, probe);

        press ({ 20.0f, farAway }, c.mods, c.clicks);
        EXPECT_FALSE (slider.dragging);
        drag ({ 20.0f, 150.0f }, c.mods); // no drag started
        release ({ 20.0f, 150.0f });
        settle();

        EXPECT_EQ (changes.count, 1);
        // Exact equality is intended. The default has to arrive in the tree as it is, without the
        // rounding of a trip through the proportion.
        EXPECT_EQ (stored(), 0.0);
        EXPECT_EQ (undoActions(), 1);
        EXPECT_NEAR (slider.getValue(), orvelle::range::level.convertTo0to1 (0.0f), 1e-6);

        // A single undo must lead back to the value before the gesture, so the reset may not be
        // split into several steps.
        p.undoManager->undo();
        EXPECT_EQ (stored(), -20.0);
    }

    // The level sliders' own reset levels, clamped into the range.
    attach (orvelle::range::level, -20.0);
    // No settle() comes before the checks here: a reset writes to the tree within the mouse press,
    // unlike a drag. The value with its float rounding must arrive unchanged, while 50 is cut to
    // the range's upper end, 12.
    slider.setDefaultValue ((double) -19.084f);
    press ({ 20.0f, farAway }, Mods (Mods::leftButtonModifier | Mods::altModifier));
    EXPECT_EQ (stored(), (double) -19.084f);
    slider.setDefaultValue (50.0);
    press ({ 20.0f, farAway }, Mods (Mods::leftButtonModifier | Mods::altModifier));
    EXPECT_EQ (stored(), 12.0);

    // With reset disabled an Alt-click is an ordinary click: it jumps and drags.
    attach (orvelle::range::level, -20.0);
    // A fresh slider has the flag off and attaching turns it on, so it is cleared after attach(),
    // not before.
    slider.resetToDefaultEnabled = false;
    press ({ 20.0f, farAway }, Mods (Mods::leftButtonModifier | Mods::altModifier));
    EXPECT_TRUE (slider.dragging);
    release ({ 20.0f, farAway });
    settle();
    EXPECT_NEAR (slider.getValue(), 0.1, 1e-6);
}

TEST_F (SliderTest, TreeChangesBelowTheThresholdKeepThePositionButRefreshTheText)
{
    static tesk::ParameterRange wide (0.0f, 100000.0f);
    attach (wide, 50000.0);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
    EXPECT_EQ (slider.valueText, "50000");

    // The thumb stays because the move is too small to matter, but the text comes from the tree
    // value itself and must follow. The threshold lies between the two moves tried here, 0.00005
    // and 0.0002 of the travel.
    p.params.setProperty (probe, 50005.0, nullptr); // 0.00005 of the travel
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
    EXPECT_EQ (slider.valueText, "50005");
    EXPECT_EQ (slider.valueLabel.getText(), "50005");

    // The distance is taken from the position still shown, 0.5, and not from the skipped 0.50005.
    // Small changes can thus add up until they pass the threshold.
    p.params.setProperty (probe, 50020.0, nullptr); // 0.0002 of the travel
    EXPECT_NEAR (slider.getValue(), 0.5002, 1e-6);

    // Following the tree writes nothing back.
    settle();
    // Exact comparison, because writing the position back would send the value through the
    // proportion and could alter it.
    EXPECT_EQ (stored(), 50020.0);
    EXPECT_EQ (undoActions(), 0);
}

TEST_F (SliderTest, WheelStepsOncePerEventAndNotWhileAButtonIsHeld)
{
    // The slider recognises a repeated event by its time stamp. Later calls therefore each add a
    // different offset; without one they would be dropped as repeats and their checks would fail
    // for the wrong reason.
    const auto stamp = juce::Time (1'700'000'000'000);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;

    const auto spin = [&] (juce::Time t, Mods mods = {}, juce::MouseWheelDetails w = {})
    {
        // An event without any movement stands for "use the default wheel", so a caller names just
        // what differs from a plain 0.1 upwards turn.
        if (w.deltaX == 0.0f && w.deltaY == 0.0f)
            w = wheel;
        slider.mouseWheelMove (mouseEventFor (slider, { 20.0f, 50.0f }, mods, 1, t), w);
    };

    spin (stamp);
    // The step is 0.15 times the wheel movement: 0.1 gives 0.015. The numbers further down build
    // on each other: 0.515 + 0.00075 with Ctrl is 0.51575, and the reversed turn takes 0.015 off
    // again, leaving 0.50075.
    EXPECT_NEAR (slider.getValue(), 0.515, 1e-6);
    EXPECT_NEAR (stored(), 0.515, 1e-6); // written at once
    spin (stamp); // the same event delivered again
    EXPECT_NEAR (slider.getValue(), 0.515, 1e-6);

    {
        // The held button is set in the scoped modifier state, while the event's own modifiers
        // stay empty. The new time stamp makes sure the repeat rule is not what rejects the event.
        const testutil::ScopedModifiers held (Mods::leftButtonModifier);
        spin (stamp + juce::RelativeTime::milliseconds (10));
    }
    EXPECT_NEAR (slider.getValue(), 0.515, 1e-6);

    spin (stamp + juce::RelativeTime::milliseconds (20), Mods (Mods::ctrlModifier));
    EXPECT_NEAR (slider.getValue(), 0.515 + 0.015 * 0.05, 1e-6);

    auto reversed = wheel;
    reversed.isReversed = true;
    spin (stamp + juce::RelativeTime::milliseconds (30), {}, reversed);
    EXPECT_NEAR (slider.getValue(), 0.50075, 1e-6);

    // At the end of the travel the step shrinks to what is left.
    p.params.setProperty (probe, 0.99, nullptr);
    spin (stamp + juce::RelativeTime::milliseconds (40));
    EXPECT_DOUBLE_EQ (slider.getValue(), 1.0);

    // A horizontal slider takes the sideways wheel when it is the larger one, inverted.
    makeHorizontal();
    p.params.setProperty (probe, 0.5, nullptr);
    juce::MouseWheelDetails sideways {};
    sideways.deltaX = 0.2f;
    sideways.deltaY = 0.05f;
    // The larger movement, 0.2, is used with its sign turned: 0.5 - 0.2 * 0.15 = 0.47. Taking
    // deltaY instead would have raised the value to 0.5075.
    spin (stamp + juce::RelativeTime::milliseconds (50), {}, sideways);
    EXPECT_NEAR (slider.getValue(), 0.47, 1e-6);

    // A disabled slider ignores the wheel.
    slider.setEnabled (false);
    spin (stamp + juce::RelativeTime::milliseconds (60));
    EXPECT_NEAR (slider.getValue(), 0.47, 1e-6);
}

TEST_F (SliderTest, ShiftSnapsToTheNearestGridMarkTheEarlierOnATie)
{
    static tesk::ParameterRange gridded (0.0f, 1.0f);
    // The marks are deliberately out of numerical order, so "earlier" can be told from "lower":
    // 0.75 and 0.25 are equally far from 0.5, and 0.75 wins by standing first in the list.
    gridded.gridValues = { { 0.75f, 0 }, { 0.25f, 1 }, { 0.9f, 2 } };
    attach (gridded, 0.5);

    EXPECT_DOUBLE_EQ (slider.snapValue (0.5, juce::Slider::absoluteDrag), 0.5); // no Shift
    {
        // snapValue() receives no event, so Shift has to come from the scoped modifier state. The
        // press below likewise carries just the left button in its own modifiers.
        const testutil::ScopedModifiers shift (Mods::shiftModifier);
        EXPECT_DOUBLE_EQ (slider.snapValue (0.5, juce::Slider::absoluteDrag), 0.75); // tie: the earlier
        EXPECT_DOUBLE_EQ (slider.snapValue (0.3, juce::Slider::notDragging), 0.25);
        // The marks are single precision. 0.9 has no exact float form, so the expected value takes
        // the same rounding; 0.75 and 0.25 are exact and need none.
        EXPECT_DOUBLE_EQ (slider.snapValue (0.86, juce::Slider::absoluteDrag), (double) 0.9f);

        // A jump with Shift lands on a grid mark.
        press ({ 20.0f, slider.pixelForProportion (0.2) });
        release ({ 20.0f, 0.0f });
        EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);

        // Shift is still held here. With no marks the value must pass through unchanged instead of
        // snapping to something.
        slider.gridProportions.clear();
        EXPECT_DOUBLE_EQ (slider.snapValue (0.3, juce::Slider::absoluteDrag), 0.3);
    }
}

TEST_F (SliderTest, TypedTextIsClampedBeforeItIsWritten)
{
    attach (tesk::pr::minusOneToOne, 0.0);

    slider.valueLabel.setText ("7", juce::sendNotificationSync);
    EXPECT_EQ (stored(), 1.0);
    EXPECT_EQ (slider.valueLabel.getText(), tesk::pr::minusOneToOne.getText (1.0f));

    // A comma is accepted as the decimal separator.
    slider.valueLabel.setText ("-0,25", juce::sendNotificationSync);
    EXPECT_EQ (stored(), -0.25);
    // One undo goes back past both typed values to the 0 from attach(), not to the 1 typed first.
    // The two writes share the transaction that attach() opened.
    p.undoManager->undo();
    EXPECT_EQ (stored(), 0.0);
}

TEST_F (SliderTest, DisabledSliderIgnoresTheMouse)
{
    slider.setEnabled (false);
    press ({ 20.0f, 140.0f });
    EXPECT_FALSE (slider.dragging);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);

    // Disabled through its parent as well.
    slider.setEnabled (true);
    // JUCE reports a component as disabled when its parent is, even though its own flag is on. The
    // press must be refused in that case too.
    editor.setEnabled (false);
    press ({ 20.0f, 140.0f });
    EXPECT_FALSE (slider.dragging);
    editor.setEnabled (true);
    settle();
    EXPECT_EQ (undoActions(), 0);
}

TEST_F (SliderTest, WritesNothingWithoutAValidTree)
{
    // Calls the slider directly because attach() insists on the processor's tree. Range and undo
    // manager remain valid, so the invalid tree alone must stop the reset, the jump and the typed
    // text from writing.
    slider.attachWithParamRange ({}, probe, &tesk::pr::zeroToOne, p.undoManager.get());
    press ({ 20.0f, 140.0f }, Mods (Mods::leftButtonModifier | Mods::altModifier)); // reset: no tree
    press ({ 20.0f, 140.0f });
    release ({ 20.0f, 140.0f });
    slider.valueLabel.setText ("0.3", juce::sendNotificationSync);
    settle();
    EXPECT_EQ (undoActions(), 0);
    EXPECT_EQ (stored(), 0.5);
}

//==============================================================================
namespace
{
const juce::Colour barColour (0xffffa52a);

/** Paints the whole editor and reads pixels of the slider in its own coordinates. */
struct SliderPicture
{
    // The image is a snapshot taken on construction, so each later change of the slider needs a
    // new picture. The position serves as the offset into the image because the slider is a direct
    // child of the editor.
    SliderPicture (juce::Component& editor, const juce::Component& slider)
        : image (testutil::paintToImage (editor)), origin (slider.getPosition())
    {
    }

    juce::Colour at (int x, int y) const { return image.getPixelAt (origin.x + x, origin.y + y); }
    /** The value bar's or thumb's orange, where it covers most of the pixel. */
    bool isBar (int x, int y) const
    {
        const auto c = at (x, y);
        return c.getAlpha() > 0xc0 && c.getRed() > 0xe0 && c.getGreen() > 0x90 && c.getBlue() < 0x60;
    }

    juce::Image image;
    juce::Point<int> origin;
};

class SliderPaintTest : public SliderTest
{
protected:
    // The fixture's constructor has already attached and laid out the slider. The colours are set
    // on top of that, and resized() runs again afterwards.
    SliderPaintTest()
    {
        slider.thumbColour = barColour;
        slider.setBackgroundColour (juce::Colours::transparentBlack);
        slider.resized();
    }
};
} // namespace

TEST_F (SliderPaintTest, ValueBarRunsFromTheZeroPointToTheThumbEitherWay)
{
    attach (tesk::pr::minusOneToOne, -0.5); // zero at y 78, thumb at y 112
    {
        const SliderPicture picture (editor, slider);
        // The thumb's disc covers about y 104 to 120, so samples at 90 and 100 hit the bar alone.
        // The bar is 4 wide about x = 20 and its round end adds 2 pixels above y = 78: 77 is
        // covered, 74 is not.
        EXPECT_TRUE (picture.isBar (20, 90));
        EXPECT_TRUE (picture.isBar (19, 100));
        EXPECT_TRUE (picture.isBar (20, 77)); // the rounded end reaches past the zero point
        EXPECT_FALSE (picture.isBar (20, 74));
        EXPECT_FALSE (picture.isBar (20, 66));
        EXPECT_FALSE (picture.isBar (23, 90)); // 4 pixels wide
    }

    p.params.setProperty (probe, 0.5, nullptr); // thumb at y 44, above the zero point
    {
        const SliderPicture picture (editor, slider);
        EXPECT_TRUE (picture.isBar (20, 66));
        EXPECT_TRUE (picture.isBar (20, 78));
        EXPECT_FALSE (picture.isBar (20, 82));
        EXPECT_FALSE (picture.isBar (20, 90));
    }

    p.params.setProperty (probe, 0.0, nullptr); // thumb on the zero point: the disc only
    {
        const SliderPicture picture (editor, slider);
        EXPECT_TRUE (picture.isBar (20, 78));
        EXPECT_TRUE (picture.isBar (20, 71));
        // With a radius of 8 about y = 78 the disc ends near 70 and 86. The samples lie just
        // outside on both sides, where a leftover piece of bar would show.
        for (const int y : { 60, 66, 68, 88, 90, 100 })
            EXPECT_FALSE (picture.isBar (20, y)) << y;
    }
}

TEST_F (SliderPaintTest, RangeWithoutZeroStartsTheBarAtTheLowEnd)
{
    static tesk::ParameterRange frequencies (20.0f, 20000.0f);
    attach (frequencies, 10010.0); // proportion 0.5, thumb at y 78
    // The fixture first attached a range starting at 0, which set this to 0. The new range leaves
    // it there, so the bar grows from the low end.
    EXPECT_FLOAT_EQ (slider.zeroProportion, 0.0f);
    const SliderPicture picture (editor, slider);
    EXPECT_TRUE (picture.isBar (20, 140));
    EXPECT_TRUE (picture.isBar (20, 100));
    EXPECT_FALSE (picture.isBar (20, 50));

    makeHorizontal();
    const SliderPicture across (editor, slider);
    // The thumb now sits at x = 10 + 0.5 * 153 = 86.5 and its disc reaches from about 78 to 95.
    // The sample at 70 is bar alone, and 100 is past the thumb.
    EXPECT_TRUE (across.isBar (20, 20));
    EXPECT_TRUE (across.isBar (70, 20));
    EXPECT_FALSE (across.isBar (100, 20));
    EXPECT_FALSE (across.isBar (70, 24)); // 4 pixels high about the centre line
}

TEST_F (SliderPaintTest, DisabledSliderShowsAFainterGrooveABlendedBarAndNoThumb)
{
    slider.setBackgroundColour (juce::Colour (0xff25677b));
    slider.resized();
    attach (tesk::pr::zeroToOne, 0.25); // bar from y 146 up to the thumb at y 112

    // Searches the seven pixels across the groove for the darkest one, so the check does not
    // depend on where exactly the shadow is deepest. At y = 40 no bar covers the groove, since the
    // bar ends at the thumb at y = 112.
    const auto darkestAt = [] (const SliderPicture& picture, int y)
    {
        float darkest = 1.0f;
        for (int x = 17; x < 24; ++x)
            darkest = juce::jmin (darkest, picture.at (x, y).getBrightness());
        return darkest;
    };

    const SliderPicture enabled (editor, slider);
    slider.setEnabled (false);
    const SliderPicture disabled (editor, slider);

    // The groove's shadow is there in both, lighter when disabled.
    const float background = juce::Colour (0xff25677b).getBrightness();
    EXPECT_LT (darkestAt (enabled, 40), background - 0.1f);
    EXPECT_LT (darkestAt (disabled, 40), background - 0.03f);
    EXPECT_GT (darkestAt (disabled, 40), darkestAt (enabled, 40) + 0.03f);

    // The bar in the colour halfway to the background; no thumb.
    const auto blended = barColour.interpolatedWith (juce::Colour (0xff25677b), 0.5f);
    const auto bar = disabled.at (20, 130);
    // The halfway colour is about (146, 134, 82). The tolerance of 2 allows for rounding in
    // blending and drawing.
    EXPECT_NEAR (bar.getRed(), blended.getRed(), 2);
    EXPECT_NEAR (bar.getGreen(), blended.getGreen(), 2);
    EXPECT_NEAR (bar.getBlue(), blended.getBlue(), 2);
    // x = 26 is 6 pixels off the centre line: inside the thumb's disc but outside the 4 pixel bar,
    // so this pixel tells of the thumb alone.
    EXPECT_TRUE (enabled.isBar (26, 112)); // the thumb's disc reaches 8 pixels out
    EXPECT_FALSE (disabled.isBar (26, 112));
    EXPECT_EQ (disabled.at (26, 112).getARGB(), juce::Colour (0xff25677b).getARGB());
}

TEST_F (SliderPaintTest, ValueLabelTextFollowsTheSchemeAndTheEnabledState)
{
    editor.colourScheme->setColour (orvelle::colourid::textlabels, juce::Colour (0xffcfcfc9));
    // The colour is read after a paint in both halves of the test, so that the label has had its
    // chance to pick up the scheme and the enabled state. The disabled alpha 0x80 is about half.
    testutil::paintToImage (editor);
    EXPECT_EQ (slider.valueLabel.findColour (juce::Label::textColourId).getARGB(), 0xffcfcfc9u);
    slider.setEnabled (false);
    testutil::paintToImage (editor);
    EXPECT_EQ (slider.valueLabel.findColour (juce::Label::textColourId).getAlpha(), 0x80);
}

TEST (OrvelleSliderCaches, RenderedAtThePhysicalScaleOfTheScalingEditorAndReused)
{
    ProbeProcessor p;
    p.params.setProperty ("guiscaleinst", 125.0, nullptr);
    p.params.setProperty (probe, 0.5, nullptr);
    auto scaler = testutil::makeScaledProbeEditor (p, 500, 400);
    auto& inner = *scaler->innerEditor;

    // Declared after the scaled editor and thus destroyed before it. An ASSERT that leaves the
    // test early skips the removal at the end, but the slider then still goes first and detaches
    // itself from its parent.
    OrvelleSlider slider ("h1");
    slider.thumbColour = barColour;
    slider.thumbText = "1";
    inner.addAndMakeVisible (slider);
    slider.setBounds (20, 220, 40, 160);
    slider.attachWithParamRange (p.params, probe, &tesk::pr::zeroToOne, p.undoManager.get());

    testutil::paintToImage (*scaler);
    // The groove band (38, 228, 4, 140) in editor units covers 47.5 .. 52.5 x 285 .. 460
    // physical pixels at 125 %: whole pixels 47 .. 53 x 285 .. 460.
    ASSERT_TRUE (slider.trackCache.image.isValid());
    EXPECT_EQ (slider.trackCache.image.getWidth(), 6);
    EXPECT_EQ (slider.trackCache.image.getHeight(), 175);
    EXPECT_TRUE (slider.trackCache.image.hasAlphaChannel());
    // The key holds the state the track was drawn for: 1 when enabled, 0 when disabled. A repaint
    // with the same key and physical size reuses the image.
    EXPECT_EQ (slider.trackCache.key, 1);
    ASSERT_TRUE (slider.thumbCache.image.isValid());
    // The thumb image is 32 editor units wide: 32 * 1.25 = 40 pixels here, and 32 * 2 = 64 after
    // the change to 200 %.
    EXPECT_EQ (slider.thumbCache.image.getWidth(), 40);

    // Holding the images keeps their pixels alive, so a new rendering has new pixels.
    const auto track = slider.trackCache.image;
    const auto thumb = slider.thumbCache.image;
    p.params.setProperty (probe, 0.8, nullptr); // the thumb moves: the caches stay
    testutil::paintToImage (*scaler);
    EXPECT_EQ (slider.trackCache.image.getPixelData(), track.getPixelData());
    EXPECT_EQ (slider.thumbCache.image.getPixelData(), thumb.getPixelData());

    slider.setEnabled (false); // the track is drawn for the enabled state
    testutil::paintToImage (*scaler);
    EXPECT_NE (slider.trackCache.image.getPixelData(), track.getPixelData());
    EXPECT_EQ (slider.trackCache.key, 0);
    // The thumb image does not depend on the enabled state, so disabling must not cost a new
    // rendering of it.
    EXPECT_EQ (slider.thumbCache.image.getPixelData(), thumb.getPixelData());

    slider.setEnabled (true);
    p.params.setProperty ("guiscaleinst", 200.0, nullptr); // a new physical size
    testutil::paintToImage (*scaler);
    EXPECT_EQ (slider.trackCache.image.getWidth(), 8);
    EXPECT_EQ (slider.trackCache.image.getHeight(), 280);
    EXPECT_EQ (slider.thumbCache.image.getWidth(), 64);

    // An opaque background makes the whole slider one opaque layer.
    slider.setBackgroundColour (juce::Colour (0xff25677b));
    slider.resized();
    testutil::paintToImage (*scaler);
    EXPECT_FALSE (slider.trackCache.image.hasAlphaChannel());
    // The cached layer now spans the whole slider instead of the groove band: 40 x 160 units at
    // 200 % give 80 x 320 pixels.
    EXPECT_EQ (slider.trackCache.image.getWidth(), 80);
    EXPECT_EQ (slider.trackCache.image.getHeight(), 320);

    inner.removeChildComponent (&slider);
}

//==============================================================================
// The product's sliders, each already at the value its reset gestures write: however
// the value came there (the Init preset the processor loads at start-up, a host's saved
// state, the host's automation, the slider's own steps), a reset changes nothing and so
// adds no undo step.
namespace
{
/** Sets every product slider to its reset value through the given route. */
struct Route
{
    const char* name;
    std::function<void (producttest::BareEditor&)> apply;
};

// Returns plain pointers into the editor's own containers, so the list may not be used after the
// editor is gone.
std::vector<tesk::OrvelleSlider*> productSliders (OrvelleGUI& editor)
{
    std::vector<tesk::OrvelleSlider*> sliders;
    for (auto& s : editor.levelSliders)
        sliders.push_back (s.get());
    for (auto& s : editor.globalSliders)
        sliders.push_back (s.get());
    return sliders;
}
} // namespace

TEST (OrvelleSliderReset, AResetOnASliderAlreadyAtItsResetValueAddsNoUndoStep)
{
    const Route routes[] = {
        { "as the processor started", [] (producttest::BareEditor&) {} },
        { "after a host state round trip",
          [] (producttest::BareEditor& e)
          {
              juce::MemoryBlock state;
              e.processor->getStateInformation (state);
              e.processor->setStateInformation (state.getData(), (int) state.getSize());
          } },
        { "written by the host as single-precision values",
          [] (producttest::BareEditor& e)
          {
              // Passing through float changes most decimal fractions: 0.1 comes back as
              // 0.10000000149. A reset that compared doubles exactly would see a difference and
              // write.
              for (auto* s : productSliders (*e.editor))
                  e.params().setProperty (s->propertyId, (double) (float) s->defaultValue, nullptr);
          } },
        { "written as text, as an older state holds it",
          [] (producttest::BareEditor& e)
          {
              // The property then holds a string, not a number. The reset must compare the numeric
              // value, or replacing text by an equal number would count as a change.
              for (auto* s : productSliders (*e.editor))
                  e.params().setProperty (s->propertyId, juce::String ((float) s->defaultValue), nullptr);
          } },
    };
    const struct
    {
        const char* name;
        Mods mods;
        int clicks;
    } gestures[] = {
        { "Alt-click", Mods (Mods::leftButtonModifier | Mods::altModifier), 1 },
        { "Ctrl+right-click", Mods (Mods::rightButtonModifier | Mods::ctrlModifier), 1 },
        { "double-click", Mods (Mods::leftButtonModifier), 2 },
    };

    for (const auto& route : routes)
    {
        SCOPED_TRACE (route.name);
        // A new editor for each route, so no route starts from values that another one left
        // behind.
        producttest::BareEditor e;
        e.editor->setBounds (0, 0, e.editor->getWidth(), e.editor->getHeight());
        route.apply (e);
        // Lets asynchronous work started by the route finish first. Otherwise it could land during
        // a gesture and be counted as the reset's doing.
        testutil::pumpMessages (20);

        for (auto* slider : productSliders (*e.editor))
        {
            SCOPED_TRACE (slider->getName().toStdString());
            ASSERT_TRUE (slider->resetToDefaultEnabled);
            // Guards the premise: on a slider elsewhere, a reset would rightly add an undo step.
            // The comparison is in single precision because that is all some routes preserve, and
            // the cast to double also reads the text form.
            ASSERT_FLOAT_EQ ((float) (double) e.params().getProperty (slider->propertyId), (float) slider->defaultValue)
                << "the route did not leave the slider at its reset value";

            for (const auto& gesture : gestures)
            {
                SCOPED_TRACE (gesture.name);
                e.undo().clearUndoHistory();
                ChangeCounter changes (e.params(), slider->propertyId);
                // The point need not lie on the thumb, since a reset works from wherever the
                // slider is pressed. Half the cross size on both axes suits either orientation.
                const juce::Point<float> thumb (slider->crossCentre(), slider->crossCentre());
                slider->mouseDown (mouseEventFor (*slider, thumb, gesture.mods, gesture.clicks));
                slider->mouseUp (mouseEventFor (*slider, thumb));
                testutil::pumpMessages (10);

                EXPECT_EQ (e.undo().getNumActionsInCurrentTransaction(), 0) << "the reset made an undo step";
                // The count above covers the current transaction alone, so canUndo() catches a
                // step filed in another one. The change counter also catches a write that went
                // around the undo manager.
                EXPECT_FALSE (e.undo().canUndo());
                EXPECT_EQ (changes.count, 0);
            }
        }
    }
}
