#pragma once

#include "framework/editor/GraphDragHandle.h"

namespace tesk
{
/** The small remove button of a band on the spectrum display: a drag handle that
    draws iconPath (the band viewer gives it the framework's cross icon and sets
    fillColour to opaque white) fitted into a circle of radius 4.5 about the handle's
    point, 4.25 while pressed, over a black shadow, at 35 % of fillColour's alpha, 60 %
    while hovered or pressed. Everything else is the drag handle's. Message thread only.
*/
class GraphHandleRemoveBand : public GraphDragHandle
{
public:
    using GraphDragHandle::GraphDragHandle;
    ~GraphHandleRemoveBand() override;

    void paint (juce::Graphics&) override;

    /** The icon's outline (non-zero winding); empty until the owner sets it. */
    juce::Path iconPath;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphHandleRemoveBand)
};
} // namespace tesk
