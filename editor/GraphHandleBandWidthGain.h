#pragma once

#include "framework/editor/GraphDragHandle.h"

namespace tesk
{
/** The thin lines of a band on the spectrum display, in `colour`: style 3 a vertical
    line through the handle's point for a band edge (0.75 pixels, 1.5 while hovered
    or pressed; kept inside the visible clip, inset by half its thickness), style 2 a
    horizontal line across the handle for the gain (0.5 pixels, 1.5 while hovered or
    pressed). Any other style draws nothing. Everything else is the drag handle's.
    Message thread only.
*/
class GraphHandleBandWidthGain : public GraphDragHandle
{
public:
    /** Style of a band edge. */
    static constexpr int bandEdgeStyle = 3;
    /** Style of the gain line. */
    static constexpr int gainStyle = 2;

    using GraphDragHandle::GraphDragHandle;
    ~GraphHandleBandWidthGain() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphHandleBandWidthGain)
};
} // namespace tesk
