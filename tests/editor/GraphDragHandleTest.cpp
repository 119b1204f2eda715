/*
 * Sends hand-made mouse events to a drag handle and checks what it proposes, where it places
 * itself and what it paints. The fixture puts a handle on axes where value equals pixel, so
 * expected values can be read as parent coordinates. A gesture runs down, drag, up; proposals
 * reach the recording listener, which by default writes them back and repositions the handle, so
 * the next event is measured from a component that has moved. The last two tests do without the
 * fixture: one paints styles 0 to 23 inside a real display, the other checks the path and ring
 * drawing helpers.
 */
#include "framework/editor/FreqDisplay.h"
#include "framework/editor/GraphDragHandle.h"

#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Mods = juce::ModifierKeys;

/** Records what a handle reports; like a real owner it accepts every proposal
    (stores it and repositions the handle) unless told not to. */
class RecordingListener : public tesk::GraphHandleListener
{
public:
    void handleMouseDown (tesk::GraphDragHandle*) override { ++downs; }
    void handleValueChanged (tesk::GraphDragHandle* h, juce::Point<double> v) override
    {
        // Recorded before the accept check, so a refused proposal still counts.
        proposals.push_back (v);
        if (accept)
        {
            // The values go in first because updatePosition() derives the pixel position and
            // bounds from them.
            h->values = v;
            h->updatePosition();
        }
    }
    void handleMouseUp (tesk::GraphDragHandle*, const juce::MouseEvent&) override { ++ups; }
    void handlePopupClick (tesk::GraphDragHandle*, const juce::MouseEvent&) override { ++popups; }
    // Runs on drag steps that propose nothing too, so dragPositions can grow faster than
    // proposals. The returned 0 is the same for every position.
    int handleDragPosition (tesk::GraphDragHandle*, int x, int y, int border, int speed) override
    {
        dragPositions.push_back ({ x, y });
        lastBorder = border;
        lastSpeed = speed;
        return 0;
    }

    // Set to false to leave the handle's values and bounds untouched by what it proposes.
    bool accept = true;
    int downs = 0, ups = 0, popups = 0, lastBorder = 0, lastSpeed = 0;
    std::vector<juce::Point<double>> proposals;
    std::vector<juce::Point<int>> dragPositions;
};

/** A handle on identity axes (value = pixel) inside a 600 x 200 parent, and mouse
    gestures given in the parent's coordinates, as the toolkit would deliver them
    to the handle wherever it has moved to. */
class HandleTest : public ::testing::Test
{
protected:
    HandleTest()
    {
        parent.setSize (600, 200);
        setAxis (xAxis, 0.0, 600.0, 0.0f, 600.0f);
        setAxis (yAxis, 0.0, 200.0, 0.0f, 200.0f);
    }

    // Detaches the handle while both components are still alive. The members then go in reverse
    // order of declaration, so the handle dies before the listener, the axes and the parent it
    // refers to; keep it declared after them.
    ~HandleTest() override
    {
        if (handle != nullptr)
            parent.removeChildComponent (handle.get());
    }

    // Sets the four inputs and then recalculates, in that order, since recalculate() works from
    // the fields. start may be larger than end, which turns the axis round: 200 to 0 makes larger
    // values sit higher up.
    static void setAxis (tesk::DisplayAxisLinear& axis, double min, double max, float start, float end)
    {
        axis.min = min;
        axis.max = max;
        axis.pixelStart = start;
        axis.pixelEnd = end;
        axis.recalculate();
    }

    // Replaces the fixture's handle, so a reference returned by an earlier call is dead
    // afterwards. Tests that build several handles detach the old one from the parent first.
    tesk::GraphDragHandle& makeHandle (int style, juce::Point<double> values, juce::Rectangle<int> bounds = {})
    {
        handle = std::make_unique<tesk::GraphDragHandle> (&xAxis, &yAxis, style);
        // Must come before updatePosition(): many styles keep part of these bounds, for example
        // the width of 600 for style 2, and compute just the rest.
        handle->setBounds (bounds);
        handle->values = values;
        handle->listener = &listener;
        parent.addAndMakeVisible (*handle);
        handle->updatePosition();
        return *handle;
    }

    // Builds an event relative to where the handle is now, for both the current and the mouse-down
    // point. With a dot at (300, 100) its corner is (293, 93), so a drag to (310, 104) arrives as
    // (17, 11) with the press at (7, 7). Once that is accepted the corner is (303, 97), and a drag
    // back to (300, 100) arrives as (-3, 3), with the press now at (-3, 3) as well.
    juce::MouseEvent event (juce::Point<float> inParent, Mods mods, bool dragged)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto origin = handle->getPosition().toFloat();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, inParent - origin, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, handle.get(), handle.get(),
                                 now, downInParent - origin, now, 1, dragged);
    }

    void down (juce::Point<float> at, Mods mods = Mods (Mods::leftButtonModifier))
    {
        // Stored before event() is called, which reads it for the mouse-down position of this and
        // later events.
        downInParent = at;
        handle->mouseDown (event (at, mods, false));
    }

    void drag (juce::Point<float> at, Mods mods = Mods (Mods::leftButtonModifier))
    {
        handle->mouseDrag (event (at, mods, true));
    }

    // Earlier drag() calls are not remembered here: to end a drag the caller passes dragged =
    // true, otherwise the release looks like that of a plain click.
    void up (juce::Point<float> at, Mods mods = Mods (Mods::leftButtonModifier), bool dragged = false)
    {
        handle->mouseUp (event (at, mods, dragged));
    }

    juce::Component parent;
    tesk::DisplayAxisLinear xAxis, yAxis;
    RecordingListener listener;
    std::unique_ptr<tesk::GraphDragHandle> handle;
    // Kept in parent coordinates because the handle's own origin shifts during a drag.
    juce::Point<float> downInParent;
};

// The tolerance allows for pixel positions held as float behind values held as double.
void expectPoint (juce::Point<double> actual, juce::Point<double> expected, const char* what)
{
    EXPECT_NEAR (actual.x, expected.x, 1.0e-4) << what;
    EXPECT_NEAR (actual.y, expected.y, 1.0e-4) << what;
}

// Counts a pixel with any alpha at all, so even a faint antialiased edge makes a handle count as
// visible.
int countVisiblePixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                ++n;
    return n;
}
} // namespace

//==============================================================================
TEST_F (HandleTest, DragStepsProposeMovedValuesEvenBackAtTheStart)
{
    makeHandle (1, { 300.0, 100.0 });

    down ({ 300.0f, 100.0f });
    EXPECT_EQ (listener.downs, 1);
    drag ({ 310.0f, 104.0f });
    // This step has no total offset from the press but does differ from the previous step. It has
    // to propose (300, 100), or the handle would stay at (310, 104).
    drag ({ 300.0f, 100.0f });
    ASSERT_EQ (listener.proposals.size(), 2u);
    expectPoint (listener.proposals[0], { 310.0, 104.0 }, "first step");
    expectPoint (listener.proposals[1], { 300.0, 100.0 }, "back at the start");

    // Auto-repeat while the mouse rests: only the drag position is reported.
    drag ({ 300.0f, 100.0f });
    EXPECT_EQ (listener.proposals.size(), 2u);
    ASSERT_EQ (listener.dragPositions.size(), 3u);
    // Given in the parent's coordinates: inside the handle, whose corner is at (293, 93), the same
    // point is (7, 7).
    EXPECT_EQ (listener.dragPositions.back(), juce::Point<int> (300, 100));
    EXPECT_EQ (listener.lastBorder, 16);
    EXPECT_EQ (listener.lastSpeed, 10);

    up ({ 300.0f, 100.0f }, Mods (Mods::leftButtonModifier), true);
    EXPECT_EQ (listener.ups, 1);
    EXPECT_FALSE (handle->mouseIsDown);
}

TEST_F (HandleTest, AFixedDirectionIgnoresMovementAlongIt)
{
    auto& h = makeHandle (1, { 300.0, 100.0 });
    // With y fixed, 30 pixels straight down amount to no movement at all, so not even an unchanged
    // value is proposed.
    h.movableY = false;

    down ({ 300.0f, 100.0f });
    drag ({ 300.0f, 130.0f });
    EXPECT_TRUE (listener.proposals.empty());

    drag ({ 320.0f, 150.0f });
    ASSERT_EQ (listener.proposals.size(), 1u);
    // The pointer is 50 pixels below the press by now, yet y is still the handle's own 100; x
    // takes its full 20.
    expectPoint (listener.proposals[0], { 320.0, 100.0 }, "x follows, y stays");
}

TEST_F (HandleTest, CtrlDragsAtOneTwentiethOfTheSpeed)
{
    // Where JUCE defines the command modifier as the same bit as Ctrl the loop tests one case
    // twice; on macOS they are two different keys.
    for (const int modifier : { (int) Mods::ctrlModifier, (int) Mods::commandModifier })
    {
        listener.proposals.clear();
        makeHandle (1, { 100.0, 100.0 });
        down ({ 100.0f, 100.0f });
        // The modifier is added after a plain press, so the slow speed has to come from the drag
        // event itself: 100 / 20 = 5, and 100 + 5 = 105.
        drag ({ 200.0f, 100.0f }, Mods (Mods::leftButtonModifier | modifier));
        ASSERT_EQ (listener.proposals.size(), 1u);
        expectPoint (listener.proposals[0], { 105.0, 100.0 }, "100 pixels move 5");
        parent.removeChildComponent (handle.get());
    }
}

TEST_F (HandleTest, ShiftLocksTheDominantDirectionAfterThreePixels)
{
    auto& h = makeHandle (1, { 300.0, 100.0 });
    h.lockDirectionWithShift = true;
    const Mods shift (Mods::leftButtonModifier | Mods::shiftModifier);

    down ({ 300.0f, 100.0f }, shift);
    drag ({ 302.0f, 101.0f }, shift); // 2.2 pixels: no lock yet
    // In lockedDirection 0 means no lock, 1 horizontal and 2 vertical.
    EXPECT_EQ (h.lockedDirection, 0);
    drag ({ 310.0f, 103.0f }, shift); // (10, 3): horizontal
    EXPECT_EQ (h.lockedDirection, 1);
    drag ({ 320.0f, 130.0f }, shift);
    ASSERT_EQ (listener.proposals.size(), 3u);
    // The first, still unlocked step had already moved y to 101. Locking takes it back to the
    // value at mouse-down instead of freezing it where it was.
    expectPoint (listener.proposals[1], { 310.0, 100.0 }, "locked at the mouse-down y");
    expectPoint (listener.proposals[2], { 320.0, 100.0 }, "still locked");

    // Releasing Shift unlocks at the next step.
    drag ({ 325.0f, 135.0f });
    EXPECT_EQ (h.lockedDirection, 0);
    // Unlocking adds just the latest step, (5, 5), to the locked position (320, 100). The 30
    // pixels of vertical movement made under the lock are not caught up, so y is 105 and not 135.
    expectPoint (listener.proposals.back(), { 325.0, 105.0 }, "unlocked");
    up ({ 325.0f, 135.0f }, Mods (Mods::leftButtonModifier), true);

    // A vertical lock holds x; equal offsets decide nothing.
    listener.proposals.clear();
    // The press is at the handle's new point, which was left at (325, 105) by the accepted
    // proposal.
    down ({ 325.0f, 105.0f }, shift);
    // An offset of (5, 5) is about 7 pixels long, well past the threshold, but neither direction
    // dominates, so the choice is put off to a later step.
    drag ({ 330.0f, 110.0f }, shift);
    EXPECT_EQ (h.lockedDirection, 0);
    drag ({ 328.0f, 125.0f }, shift);
    EXPECT_EQ (h.lockedDirection, 2);
    // The offset from the press is (3, 20), so vertical wins: x returns from 330 to 325 and y
    // becomes 105 + 20 = 125.
    expectPoint (listener.proposals.back(), { 325.0, 125.0 }, "locked at the mouse-down x");

    // Without lockDirectionWithShift, Shift changes nothing.
    up ({ 328.0f, 125.0f }, shift, true);
    // The flag is changed between two gestures, after the release, so the next press starts
    // without a lock.
    h.lockDirectionWithShift = false;
    down ({ 325.0f, 125.0f }, shift);
    drag ({ 345.0f, 127.0f }, shift);
    EXPECT_EQ (h.lockedDirection, 0);
    expectPoint (listener.proposals.back(), { 345.0, 127.0 }, "no lock");
}

TEST_F (HandleTest, ADirectionLockKeepsTheValueOfAnOffsetHandle)
{
    // positionOffset moves the drawn handle, not its values: locking the drag to
    // vertical must keep the x value the handle had, not shift it by the offset.
    auto& h = makeHandle (1, { 300.0, 100.0 });
    h.lockDirectionWithShift = true;
    h.positionOffset = { 5.0f, -4.0f };
    h.updatePosition();
    // The offset is added to the pixel position: 300 + 5 and 100 - 4. The values stay (300, 100).
    ASSERT_EQ (h.rawPosition, juce::Point<float> (305.0f, 96.0f));
    const Mods shift (Mods::leftButtonModifier | Mods::shiftModifier);

    down ({ 305.0f, 96.0f }, shift);
    drag ({ 306.0f, 110.0f }, shift);
    ASSERT_EQ (h.lockedDirection, 2);
    // The offset (1, 14) locks to vertical: y becomes 100 + 14 = 114. An x of 305 here would mean
    // that the drawn position had been turned back into a value with the offset still in it.
    expectPoint (listener.proposals.back(), { 300.0, 114.0 }, "vertical lock");

    up ({ 306.0f, 110.0f }, shift, true);
    // rawPosition is now (305, 110), from the accepted (300, 114) plus the offset.
    down (h.rawPosition, shift);
    // The argument is worked out before the drag moves the handle, so it is still (305, 110) plus
    // (12, 1). Horizontal wins, giving 300 + 12 = 312.
    drag (h.rawPosition + juce::Point<float> (12.0f, 1.0f), shift);
    ASSERT_EQ (h.lockedDirection, 1);
    expectPoint (listener.proposals.back(), { 312.0, 114.0 }, "horizontal lock");
}

TEST_F (HandleTest, AltProposesTheResetValuesAtMouseDownAndOnEveryDrag)
{
    auto& h = makeHandle (1, { 300.0, 100.0 });
    h.hasResetValues = true;
    h.resetValues = { 50.0, 20.0 };
    // With proposals refused the handle stays at (300, 100), so the later steps can be added up
    // from there.
    listener.accept = false;
    const Mods alt (Mods::leftButtonModifier | Mods::altModifier);

    down ({ 300.0f, 100.0f }, alt);
    ASSERT_EQ (listener.proposals.size(), 1u);
    expectPoint (listener.proposals[0], { 50.0, 20.0 }, "at mouse-down");
    drag ({ 310.0f, 100.0f }, alt);
    drag ({ 320.0f, 90.0f }, alt);
    // One proposal from the press and one from each drag, although all three are equal.
    ASSERT_EQ (listener.proposals.size(), 3u);
    expectPoint (listener.proposals[1], { 50.0, 20.0 }, "drag");
    expectPoint (listener.proposals[2], { 50.0, 20.0 }, "drag");

    // Letting go of Alt mid-drag proposes from the accumulated position again.
    drag ({ 330.0f, 90.0f });
    // The steps made under Alt were still added up: (10, 0), (10, -10) and (10, 0) make (30, -10),
    // which takes (300, 100) to (330, 90).
    expectPoint (listener.proposals.back(), { 330.0, 90.0 }, "without Alt");

    // Without hasResetValues, Alt is an ordinary drag.
    listener.proposals.clear();
    h.hasResetValues = false;
    down ({ 300.0f, 100.0f }, alt);
    EXPECT_TRUE (listener.proposals.empty());
}

TEST_F (HandleTest, RightClickOpensThePopupOnlyWhenUnmovedAndWithoutCtrl)
{
    // The popup count is never reset in this test, so each expectation below is a running total.
    auto& h = makeHandle (1, { 300.0, 100.0 });
    const Mods right (Mods::rightButtonModifier);

    // Default: the popup comes at release.
    down ({ 300.0f, 100.0f }, right);
    EXPECT_EQ (listener.popups, 0);
    up ({ 300.0f, 100.0f }, right, false);
    EXPECT_EQ (listener.popups, 1);

    // A right drag opens nothing; neither does a left click.
    down ({ 300.0f, 100.0f }, right);
    drag ({ 310.0f, 100.0f }, right);
    up ({ 310.0f, 100.0f }, right, true);
    down ({ 310.0f, 100.0f });
    up ({ 310.0f, 100.0f }, Mods (Mods::leftButtonModifier), false);
    EXPECT_EQ (listener.popups, 1);

    // popupOnMouseDown: at the press, not again at the release.
    h.popupOnMouseDown = true;
    down ({ 310.0f, 100.0f }, right);
    EXPECT_EQ (listener.popups, 2);
    up ({ 310.0f, 100.0f }, right, false);
    EXPECT_EQ (listener.popups, 2);

    // Ctrl + right click resets (with reset values) and opens no popup either way.
    h.hasResetValues = true;
    h.resetValues = { 40.0, 60.0 };
    listener.proposals.clear();
    const Mods ctrlRight (Mods::rightButtonModifier | Mods::ctrlModifier);
    for (const bool onDown : { true, false })
    {
        h.popupOnMouseDown = onDown;
        // rawPosition is read anew for each call because the accepted reset moves the handle to
        // (40, 60).
        down (h.rawPosition, ctrlRight);
        up (h.rawPosition, ctrlRight, false);
    }
    EXPECT_EQ (listener.popups, 2);
    // One proposal for each click. The second is made even though the handle already holds the
    // reset values.
    ASSERT_EQ (listener.proposals.size(), 2u);
    expectPoint (listener.proposals[0], { 40.0, 60.0 }, "ctrl + right click");
}

TEST_F (HandleTest, CallbacksReplaceTheListenerAndALoneHandleMovesItself)
{
    auto& h = makeHandle (1, { 300.0, 100.0 });
    int downs = 0;
    std::vector<juce::Point<double>> proposals;
    // The lambdas refer to locals of this test, while the fixture's handle lives on after the body
    // ends; they must not be called after that.
    h.onMouseDown = [&] { ++downs; };
    h.onValueChanged = [&] (juce::Point<double> v) { proposals.push_back (v); };

    down ({ 300.0f, 100.0f });
    drag ({ 320.0f, 90.0f });
    EXPECT_EQ (downs, 1);
    EXPECT_EQ (listener.downs, 0);
    ASSERT_EQ (proposals.size(), 1u);
    EXPECT_TRUE (listener.proposals.empty());
    EXPECT_EQ (h.values, juce::Point<double> (300.0, 100.0)); // proposed, not applied
    up ({ 320.0f, 90.0f }, Mods (Mods::leftButtonModifier), true);

    // Nobody listening: the handle takes the values and moves.
    h.onMouseDown = nullptr;
    h.onValueChanged = nullptr;
    // The listener has to go as well as the callbacks, or it would receive the proposal and apply
    // it in the handle's place.
    h.listener = nullptr;
    down ({ 300.0f, 100.0f });
    drag ({ 250.0f, 150.0f });
    expectPoint (h.values, { 250.0, 150.0 }, "self-applied");
    // The 15 pixel dot is centred on the point: 250 - 7 = 243 and 150 - 7 = 143.
    EXPECT_EQ (h.getBounds(), juce::Rectangle<int> (243, 143, 15, 15));
}

//==============================================================================
TEST_F (HandleTest, PlacementPerStyle)
{
    // One style with its bounds before and after placement. A width or height of 0 in initial is
    // one that the style fills in; those that are not 0 come back unchanged in every row.
    struct Case
    {
        int style;
        juce::Rectangle<int> initial;
        // In parent coordinates. Style 0 is centred both ways: 100 - 40 / 2 = 80 and 51 - 20 / 2 =
        // 41. Style 6 is centred in x alone, 100 - 80 / 2 = 60, and keeps its y of 0.
        juce::Rectangle<int> expected;
    };

    // The point (100.4, 50.6) rounds to (100, 51); size 6.
    const Case cases[] = {
        { 0, { 0, 0, 40, 20 }, { 80, 41, 40, 20 } },
        { 1, {}, { 93, 44, 15, 15 } },
        { 2, { 0, 0, 600, 0 }, { 0, 45, 600, 12 } },
        { 3, { 0, 0, 0, 200 }, { 94, 0, 12, 200 } },
        { 4, { 0, 0, 0, 30 }, { 88, 0, 13, 30 } },       // tab on the left
        { 5, { 0, 0, 600, 20 }, { 0, 41, 600, 20 } },
        { 6, { 0, 0, 80, 200 }, { 60, 0, 80, 200 } },
        { 7, { 3, 0, 500, 0 }, { 3, 45, 500, 12 } },
        { 8, { 0, 0, 40, 16 }, { 0, 35, 40, 16 } },      // flag above the point
        { 9, { 0, 0, 40, 16 }, { 0, 51, 40, 16 } },      // flag below the point
        { 10, {}, { 94, 45, 13, 13 } },
        { 12, {}, { 92, 43, 16, 16 } },
        { 17, {}, { 93, 44, 15, 15 } },
        { 19, { 0, 0, 0, 14 }, { 94, 0, 13, 14 } },
        { 22, {}, { 92, 43, 16, 16 } },
        { 23, { 7, 8, 9, 10 }, { 7, 8, 9, 10 } },         // unknown styles keep their bounds
    };

    for (const auto& c : cases)
    {
        auto& h = makeHandle (c.style, { 100.4, 50.6 }, c.initial);
        EXPECT_EQ (h.getBounds(), c.expected) << "style " << c.style;
        // Detached here because the next makeHandle() destroys this handle.
        parent.removeChildComponent (&h);
    }

    // A tab on the right starts at the point.
    auto& tab = makeHandle (4, { 100.4, 50.6 }, { 0, 0, 0, 30 });
    tab.tabOnLeft = false;
    // Changing tabOnLeft does not move the tab by itself; this call takes x from 88 to 100.
    tab.updatePosition();
    EXPECT_EQ (tab.getBounds(), juce::Rectangle<int> (100, 0, 13, 30));
}

TEST_F (HandleTest, ClampingOffsetsAndFixedCoordinates)
{
    auto& h = makeHandle (1, { 700.0, -20.0 });
    EXPECT_FALSE (h.inRange);
    // The shown position is held to the axes, 0 to 600 and 0 to 200, and the bounds follow it. The
    // raw position keeps the true place of the values.
    EXPECT_EQ (h.shownPosition, juce::Point<float> (600.0f, 0.0f));
    EXPECT_EQ (h.rawPosition, juce::Point<float> (700.0f, -20.0f));
    EXPECT_EQ (h.getBounds(), juce::Rectangle<int> (593, -7, 15, 15));

    // Repositions the handle at once, without a call to updatePosition(), and a handle that is not
    // clamped counts as in range wherever it is.
    h.setClampToAxes (false);
    EXPECT_TRUE (h.inRange);
    EXPECT_EQ (h.getBounds(), juce::Rectangle<int> (693, -26, 15, 15)); // -19.5 truncates to -19

    h.values = { 100.0, 50.0 };
    h.positionOffset = { 5.0f, -3.0f };
    h.updatePosition();
    // x is 100 + 5 - 7 = 98 and y is 50 - 3 - 7 = 40.
    EXPECT_EQ (h.getBounds(), juce::Rectangle<int> (98, 40, 15, 15));

    h.movableY = false;
    h.useFixedPosition = true;
    h.fixedY = 10.0f;
    h.updatePosition();
    // fixedY replaces both the value and its offset, so y is 10 and not 7. x is still movable and
    // keeps its offset: 100 + 5.
    EXPECT_EQ (h.rawPosition, juce::Point<float> (105.0f, 10.0f));
    EXPECT_EQ (h.getBounds(), juce::Rectangle<int> (98, 3, 15, 15));
}

TEST_F (HandleTest, DotIsFilledInRangeAndOutlinedAtTheClampedPositionOutside)
{
    auto& h = makeHandle (1, { 100.0, 50.0 });
    h.colour = juce::Colours::red;

    auto image = testutil::paintToImage (h);
    EXPECT_EQ (image.getPixelAt (7, 7), juce::Colours::red); // the centre, (100, 50) in the parent

    h.values = { 100.0, 250.0 };
    h.updatePosition();
    // The value 250 is past the axis end at 200, so the dot is drawn around y = 200, with its top
    // at 200 - 7.
    EXPECT_EQ (h.getBounds(), juce::Rectangle<int> (93, 193, 15, 15));
    image = testutil::paintToImage (h);
    EXPECT_EQ (image.getPixelAt (7, 7).getAlpha(), 0);          // hollow centre
    EXPECT_GT (image.getPixelAt (4, 7).getAlpha(), 0);          // the ring, 3 pixels left
    EXPECT_GT (image.getPixelAt (4, 7).getRed(), 200);
}

TEST_F (HandleTest, LinesSpanTheHandleAtThePoint)
{
    auto& h2 = makeHandle (2, { 100.0, 50.0 }, { 0, 0, 600, 0 });
    h2.colour = juce::Colours::blue;
    auto image = testutil::paintToImage (h2);
    // The handle is taller than its line, so the line's row is found from the handle's top: 50 -
    // 44 = 6.
    const int row = 50 - h2.getY();
    for (const int x : { 0, 300, 599 })
    {
        EXPECT_GT (image.getPixelAt (x, row).getAlpha(), 0) << x;
        // Two rows away must be empty. The rows next to the line are left unchecked, as
        // antialiasing may touch them.
        EXPECT_EQ (image.getPixelAt (x, row - 2).getAlpha(), 0) << x;
        EXPECT_EQ (image.getPixelAt (x, row + 2).getAlpha(), 0) << x;
    }
    parent.removeChildComponent (&h2);

    auto& h3 = makeHandle (3, { 100.0, 50.0 }, { 0, 0, 0, 200 });
    h3.colour = juce::Colours::blue;
    image = testutil::paintToImage (h3);
    const int column = 100 - h3.getX();
    for (const int y : { 0, 100, 199 })
    {
        EXPECT_GT (image.getPixelAt (column, y).getAlpha(), 0) << y;
        EXPECT_EQ (image.getPixelAt (column + 2, y).getAlpha(), 0) << y;
    }

    // Style 0 is an invisible grab area.
    parent.removeChildComponent (&h3);
    auto& h0 = makeHandle (0, { 100.0, 50.0 }, { 0, 0, 30, 30 });
    EXPECT_EQ (countVisiblePixels (testutil::paintToImage (h0)), 0);
}

TEST_F (HandleTest, MouseGuideValueTexts)
{
    struct Case
    {
        int style;
        // For style 6 the height decides whether the second line, the note, is shown: 30 has room
        // for it, 19 has not.
        int height;
        double x, y;
        const char* expected;
    };

    // Style 6 prints x and style 5 prints y without its sign. Numbers get three significant
    // digits, so 12.345 becomes 12.3 and 5 becomes 5.00, and k starts with values of 1000 or more
    // before rounding: 999.6 prints as 1000. Cents count from the nearest note: 1500 Hz is about
    // 23 above f#6, near 1480 Hz.
    const Case cases[] = {
        { 6, 30, 440.0, 0.0, "440hz\na4 +0c" },
        { 6, 19, 440.0, 0.0, "440" },             // too low for the note line
        { 6, 30, 445.0, 0.0, "445hz\na4 +20c" },  // 19.6 cents
        { 6, 30, 415.0, 0.0, "415hz\ng#4 -1c" },
        { 6, 30, 1500.0, 0.0, "1.50khz\nf#6 +23c" },
        { 6, 30, 0.0, 0.0, "0.00hz" },            // no note for 0 Hz
        { 5, 20, 440.0, -12.345, "12.3" },
        { 5, 20, 0.0, 5.0, "5.00" },
        { 5, 20, 0.0, 999.6, "1000" },
    };

    for (const auto& c : cases)
    {
        // The text comes from the value and not from the clamped position: 0 lies below this axis,
        // which starts at 20, and still prints as 0.00hz.
        setAxis (xAxis, 20.0, 20000.0, 0.0f, 600.0f);
        setAxis (yAxis, -2000.0, 2000.0, 200.0f, 0.0f);
        auto& h = makeHandle (c.style, { c.x, c.y }, { 0, 0, 600, c.height });
        EXPECT_EQ (h.getValueText(), juce::String (c.expected)) << c.style << " " << c.x << " " << c.y;
        parent.removeChildComponent (&h);
    }

    struct Provider : tesk::GraphDragHandle::ValueProvider
    {
        float getValue() const override { return -2500.0f; }
    } provider;
    auto& h = makeHandle (5, { 0.0, 3.0 }, { 0, 0, 600, 20 });
    // The provider's number takes the place of the handle's y value of 3: -2500 loses its sign and
    // is shortened to 2.50k. The handle keeps a pointer, so the provider must be alive when the
    // text is asked for.
    h.valueProvider = &provider;
    EXPECT_EQ (h.getValueText(), juce::String ("2.50k"));
}

TEST (GraphDragHandle, EveryStyleDrawsOrStaysInvisibleAsItShould)
{
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor (&processor, 400, 200);
    tesk::FreqDisplay display;
    display.setBounds (0, 0, 400, 200);
    editor.addAndMakeVisible (display);

    std::vector<std::unique_ptr<tesk::GraphDragHandle>> handles;
    for (int style = 0; style <= 23; ++style)
    {
        for (const bool highlighted : { false, true })
        {
            auto h = std::make_unique<tesk::GraphDragHandle> (&display.freqAxis, &display.yAxis1, style);
            // Styles that keep their size need some area here, or they would paint nothing for
            // lack of room.
            h->setBounds (0, 0, 40, 40);
            h->values = { 1000.0, 0.0 };
            h->highlighted = highlighted;
            h->text = "3";
            h->angle = 0.25f;
            h->shapeIndex = (float) (style % 4);
            // Each style is painted both with and without a visible secondary colour, and has to
            // leave pixels in either case.
            h->secondaryColour = highlighted ? juce::Colours::blue : juce::Colours::transparentBlack;
            display.addAndMakeVisible (*h);
            h->updatePosition();

            const int pixels = countVisiblePixels (testutil::paintToImage (*h));
            const bool invisible = style == 0 || style == 7 || style > 22;
            if (invisible)
                EXPECT_EQ (pixels, 0) << "style " << style;
            else
                EXPECT_GT (pixels, 0) << "style " << style << (highlighted ? " highlighted" : "");
            handles.push_back (std::move (h));
        }
    }

    // The solo tab disappears left of the axis.
    auto tab = std::make_unique<tesk::GraphDragHandle> (&display.freqAxis, &display.yAxis1, 4);
    // The width of 0 is filled in by the style when it is placed, as in the placement test.
    tab->setBounds (0, 0, 0, 20);
    tab->text = "S";
    tab->values = { 10.0, 0.0 };
    display.addAndMakeVisible (*tab);
    tab->updatePosition();
    EXPECT_EQ (countVisiblePixels (testutil::paintToImage (*tab)), 0);
    tab->values = { 100.0, 0.0 };
    tab->updatePosition();
    EXPECT_GT (countVisiblePixels (testutil::paintToImage (*tab)), 0);

    // Takes the children out while every component is alive, before the locals are destroyed in
    // reverse order.
    for (auto& h : handles)
        display.removeChildComponent (h.get());
    display.removeChildComponent (tab.get());
    editor.removeChildComponent (&display);
}

TEST (GraphDragHandle, SmoothRoundedRectangleFollowsTheQuarterCircles)
{
    juce::Path path;
    tesk::addSmoothRoundedRectangle (path, 10.0f, 20.0f, 100.0f, 60.0f, 30.0f, 30.0f);
    // The curves may not bulge past the rectangle, and the bounds are compared exactly.
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (10.0f, 20.0f, 100.0f, 60.0f));

    // Each corner stays within 0.1 % of its circle, here at 45 degrees off the top-left.
    const juce::Point<float> centre (40.0f, 50.0f);
    const float d = 30.0f / std::sqrt (2.0f);
    // The corner's centre is (10 + 30, 20 + 30). At radius 30, 0.1 % is 0.03 pixels, so the
    // flattening tolerance of 0.001 has to be far smaller than that for the two checks to mean
    // anything.
    EXPECT_TRUE (path.contains (centre + juce::Point<float> (-d, -d) * 0.999f, 0.001f));
    EXPECT_FALSE (path.contains (centre + juce::Point<float> (-d, -d) * 1.001f, 0.001f));

    // A handle shape's ring is hollow: without a fill colour the centre stays empty.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        // The inner scope ends the Graphics object before the image's pixels are read.
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        tesk::GraphDragHandle::drawHandleShape (g, {}, juce::Colours::transparentBlack, { 10.0f, 10.0f }, 5.5f, 0.75f);
    }
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (10, 4).getAlpha(), 0); // on the ring (radius 5.5 above the centre)
}
