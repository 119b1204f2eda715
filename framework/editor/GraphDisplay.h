#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/editor/DisplayAxis.h"

#include <vector>

namespace tesk
{
/** Base of the two-dimensional displays: a component with an x and a y value axis,
    a background that is rendered once into an image at the screen's physical pixel
    resolution and then only drawn back, grid lines and labels that background
    painting queues, optional border lines, and forwarding of wheel gestures.

    Background painting: a subclass overrides paintBackground() and queues its grid
    with addGridMark() (it must not draw directly: paintGridItems() fills the
    background again before it draws the queue). Its paint() calls paintDisplay(),
    which renders the background into `cachedBackground` when the display's size in
    device pixels changed or after invalidateBackground(), and otherwise only draws
    the cached image back, pixel for pixel. Owners call invalidateBackground() after
    changing anything the background depends on (colours, ranges, flags).

    Message thread only.
*/
class GraphDisplay : public juce::Component
{
public:
    /** A grid line, drawn as a filled rectangle a fraction of a pixel thick. */
    struct GridLine
    {
        juce::Rectangle<float> area;
        juce::Colour colour;
    };

    /** A grid label: text in a box, at the top of the box with the justification. */
    struct GridLabel
    {
        juce::Rectangle<float> area;
        juce::String text;
        int justification = juce::Justification::topLeft;
        juce::Colour colour;
    };

    GraphDisplay();
    ~GraphDisplay() override;

    /** Fills the clip with backgroundColour unless it is fully transparent. */
    virtual void fillBackground (juce::Graphics& g);

    /** Queues the grid of the background; nothing in the base. */
    virtual void paintBackground (juce::Graphics& g);

    /** Fills everything with opaque white; subclasses call paintDisplay() instead. */
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A mostly horizontal gesture (|dx| > |dy|) goes to horizontalWheelTarget, any
        other to verticalWheelTarget; nothing happens without a target. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** Queues the line and the label (when text is not empty) of one value on one
        axis. style 0..13 chooses the geometry (0, 1, 8, 9, 10, 12, 13 mark a vertical
        axis; 2..7 and 11 a horizontal one); values outside the axis range and marks
        too close to the edges are dropped. g is consulted for its pixel scale only:
        positions snap to whole device pixels at scales 1 and 2. */
    void addGridMark (juce::Graphics& g, const DisplayAxis& axis, const juce::String& text,
                      float length, int style, float value, juce::Colour colour);

    /** Draws the background, the border lines and every queued line and label. */
    void paintGridItems (juce::Graphics& g);

    /** Draws the background through the cached image (see the class comment), or
        directly when useBackgroundCache is false. */
    void paintDisplay (juce::Graphics& g);

    /** Drops the cached background and repaints. */
    void invalidateBackground();

    //==============================================================================
    std::vector<GridLabel> gridLabels; ///< labels queued by background painting
    std::vector<GridLine> gridLines;   ///< lines queued by background painting

    juce::Component::SafePointer<juce::Component> horizontalWheelTarget;
    juce::Component::SafePointer<juce::Component> verticalWheelTarget;

    bool useBackgroundCache = true;
    /** The rendered background at device resolution; a null image while there is none. */
    juce::Image cachedBackground;

    /** Width of the label column beside level axes, in pixels. */
    float labelWidth = 15.0f;
    bool borderLeft = false, borderTop = false, borderRight = false, borderBottom = false;

    /** The axes that handles and owners use; not owned (subclasses embed them). */
    DisplayAxis* xAxis = nullptr;
    DisplayAxis* yAxis = nullptr;

    /** Area for grid geometry; the whole component while its width is not positive. */
    juce::Rectangle<float> plotArea;

    juce::Colour backgroundColour { juce::Colours::white };
    juce::Colour gridColour { juce::Colours::black };

private:
    void renderBackground (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphDisplay)
};

} // namespace tesk
