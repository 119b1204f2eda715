#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/editor/DisplayAxis.h"

#include <functional>

namespace tesk
{
class GraphDragHandle;

/** What a drag handle reports to its owner. Every operation has an empty default.

    The handle never commits a value while somebody listens: handleValueChanged
    proposes a value pair, and the owner stores what it accepts (for instance in the
    state tree, with undo), then sets the handle's values and calls updatePosition().
*/
class GraphHandleListener
{
public:
    virtual ~GraphHandleListener() = default;

    /** A mouse button went down on the handle. */
    virtual void handleMouseDown (GraphDragHandle*) {}
    /** The handle proposes new values (a drag step or the reset gesture), unclamped. */
    virtual void handleValueChanged (GraphDragHandle*, juce::Point<double> proposedValues) { juce::ignoreUnused (proposedValues); }
    /** The button went up after a mouse-down on the handle. */
    virtual void handleMouseUp (GraphDragHandle*, const juce::MouseEvent&) {}
    virtual void handleDoubleClicked (GraphDragHandle*, const juce::MouseEvent&) {}
    /** A right-button click without Ctrl: the owner may show a menu. */
    virtual void handlePopupClick (GraphDragHandle*, const juce::MouseEvent&) {}
    /** Every drag step: the handle's raw position in its parent (truncated), with the
        border width and speed for an owner that scrolls while a handle nears an edge.
        The result is not used. */
    virtual int handleDragPosition (GraphDragHandle*, int x, int y, int borderWidth, int speed)
    {
        juce::ignoreUnused (x, y, borderWidth, speed);
        return 0;
    }
    virtual void handleMouseEnter (GraphDragHandle*, const juce::MouseEvent&) {}
    virtual void handleMouseExit (GraphDragHandle*, const juce::MouseEvent&) {}
    virtual void handleMouseMove (GraphDragHandle*, const juce::MouseEvent&) {}
    virtual void handleMouseWheel (GraphDragHandle*, const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
};

/** A draggable point on a graph display: the value pair `values` mapped through the
    display's axes to a position, around which the handle places itself and draws
    itself in one of 23 styles.

    Dragging moves the value pair through the axes (unclamped): Ctrl (or Cmd) drags
    at 1/20 of the speed; with lockDirectionWithShift, Shift locks the drag to the
    dominant direction once the pointer is 3 pixels away; a direction that is not
    movable ignores movement along it. With hasResetValues, Alt (any button) or
    Ctrl with the right button proposes resetValues at mouse-down and on every drag
    step. A right click without Ctrl that does not move reports handlePopupClick at
    mouse-up (or at mouse-down with popupOnMouseDown).

    Proposals go to onValueChanged when set, else to the listener; a handle with
    neither applies them itself. Owners set the members directly and then call
    updatePosition().

    Styles: 0 and 7 invisible grab areas (0 of the owner's size centred on the
    point, 7 a horizontal strip like style 2); 1 a dot; 2 and 3 a horizontal and a vertical
    line across the handle; 4 a tab; 5 and 6 horizontal and vertical mouse guides
    with a value box; 8 and 9 threshold flags above and below the point; 10 a small
    ring; 11 a dot with corner brackets when highlighted; 12 a disc; 13 and 14 an
    arrow; 15 a rounded square; 16 a small square; 17 and 18 numbered circles; 19 a
    pointer tab; 20 a ring; 21 two arcs; 22 shapes from makeHandlePath. `angle` is
    in units of pi, counter-clockwise from the positive x direction (0.5 points up).

    The axes belong to the display and must outlive the handle. Message thread only.
*/
class GraphDragHandle : public juce::Component,
                        public juce::SettableTooltipClient
{
public:
    /** Something that yields the value that mouse-guide styles 5 and 6 show. */
    class ValueProvider
    {
    public:
        virtual ~ValueProvider() = default;
        virtual float getValue() const = 0;
    };

    GraphDragHandle (DisplayAxis* xAxis, DisplayAxis* yAxis, int style);
    ~GraphDragHandle() override;

    /** Recomputes inRange, the positions and the bounds from values, the axes, the
        flags and positionOffset. */
    virtual void updatePosition();

    /** Sets clampToAxes, repositioning when it changes. */
    void setClampToAxes (bool shouldClamp);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The text that styles 5 and 6 show: the absolute value in fixed notation
        ("440", "1.50k"); for style 6 on a handle at least 20 pixels high followed by
        "hz", a new line and the note with its deviation in cents ("a4 +0c"). */
    juce::String getValueText() const;

    /** A disc of the radius in fillColour (unless transparent), then a ring of the
        thickness in the current colour and, for radii above 2, the text as glyph
        outlines centred on centre in the current colour. */
    static void drawHandleShape (juce::Graphics& g, const juce::String& text, juce::Colour fillColour,
                                 juce::Point<float> centre, float radius, float outlineThickness);

    /** Builds a closed marker path around centre. shapeIndex (clamped to 0..3): from 3
        a rounded square, from 2 a circle, below 2 a quarter-ring pointing along
        angleRadians (counter-clockwise from +x); size grows the shape. movedCentre
        receives the centre of the quarter-ring (centre for the other shapes). */
    static void makeHandlePath (juce::Path& path, juce::Point<float>& movedCentre, juce::Point<float> centre,
                                float shapeIndex, float angleRadians, float size);

    //==============================================================================
    std::function<void()> onMouseDown;
    std::function<void (juce::Point<double>)> onValueChanged;
    std::function<void (const juce::MouseEvent&)> onDoubleClick;

    DisplayAxis* xAxis = nullptr;
    DisplayAxis* yAxis = nullptr;

    /** The point the handle shows: (x value, y value). */
    juce::Point<double> values;
    bool highlighted = false;
    bool movableX = true, movableY = true;
    /** Pixel coordinates used instead of the mapped ones for a direction that is not
        movable, while useFixedPosition is set. */
    float fixedX = 0.0f, fixedY = 0.0f;
    bool useFixedPosition = false;
    /** Show the point clamped into the axis ranges (set through setClampToAxes). */
    bool clampToAxes = true;
    /** The values lie inside both axis ranges (always true when not clamping). */
    bool inRange = true;
    /** Position for placement and drawing (clamped when clampToAxes), in the parent. */
    juce::Point<float> shownPosition;
    /** Unclamped mapped position (or the fixed coordinates), in the parent. */
    juce::Point<float> rawPosition;
    /** Pixel offset added to both positions. */
    juce::Point<float> positionOffset;
    /** Direction of the arrow and shape styles, in units of pi. */
    float angle = 0.0f;
    /** Shape of style 22, 0..3. */
    float shapeIndex = 0.0f;
    juce::Colour colour { juce::Colours::black };
    juce::Colour secondaryColour { juce::Colours::transparentBlack };
    juce::String text;
    juce::Colour fillColour { juce::Colours::white };
    int style = 0;
    GraphHandleListener* listener = nullptr;

    juce::Point<int> lastMousePosition;
    juce::Point<float> lastDragDelta;
    bool hovered = false;
    bool mouseIsDown = false;
    juce::Point<double> valuesAtMouseDown;
    juce::Point<float> rawPositionAtMouseDown;
    bool lockDirectionWithShift = false;
    bool popupOnMouseDown = false;
    /** 0 none, 1 horizontal (y held), 2 vertical (x held). */
    int lockedDirection = 0;
    bool tabOnLeft = true, tabAutoFlip = false;
    /** Accumulated pixel position while dragging, without positionOffset. */
    juce::Point<float> dragPosition;
    bool hasResetValues = false;
    juce::Point<double> resetValues;
    /** Not owned; when set, styles 5 and 6 show its value. */
    ValueProvider* valueProvider = nullptr;
    /** Size of the strip and square styles. */
    float size = 6.0f;

private:
    void propose (juce::Point<double> proposal);
    bool isResetGesture (const juce::ModifierKeys& mods) const;
    bool isTabOnLeft() const;
    juce::Colour findColourOf (const juce::Identifier& id) const;
    void paintMouseGuide (juce::Graphics& g, juce::Point<float> p);

    /** Where the button went down, in the parent, for the direction lock. */
    juce::Point<float> mouseDownInParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphDragHandle)
};

/** Adds a rounded rectangle whose corners are cubic curves (control points
    0.44808495 x the corner size from the corner point), clockwise from
    (x, y + cornerHeight), as a closed sub-path. */
void addSmoothRoundedRectangle (juce::Path& path, float x, float y, float width, float height,
                                float cornerWidth, float cornerHeight);
} // namespace tesk
