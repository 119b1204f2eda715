#pragma once

#include "framework/editor/GraphDragHandle.h"

namespace tesk
{
/** The pitch-tracking button of the lowest band on the spectrum display: a disc with
    a tuning fork cut out of it, in the scheme colour "harmonic1graph" over a soft
    shadow, drawn in a circle of radius 10 about the handle's point (9 while pressed).
    It shows at full opacity while active (the band tracks the pitch), else at 60 %
    while hovered or pressed and 35 % otherwise.

    The icon with its blurred shadow is rendered once, at the first paint, into a
    48 x 48 image that is afterwards only drawn scaled (its colour is the scheme's at
    that moment). Everything else is the drag handle's. Message thread only.
*/
class GraphHandleTrackPitch : public GraphDragHandle
{
public:
    using GraphDragHandle::GraphDragHandle;
    ~GraphHandleTrackPitch() override;

    void paint (juce::Graphics&) override;

    /** Sets the active flag, repainting when it changes. */
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    /** The icon's outline in its own units: a disc of radius 178 about (195, 194) with
        a tuning fork (two prongs joined by a rounded bow, a stem and a ball at its
        foot) as a hole; non-zero winding. */
    static const juce::Path& iconPath();

    /** The rendered icon; null until the first paint. */
    juce::Image cachedIcon;

private:
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphHandleTrackPitch)
};
} // namespace tesk
