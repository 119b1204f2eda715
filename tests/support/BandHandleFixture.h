#pragma once

// For tests of band handles: a 600 x 200 display stand-in inside a
// probe editor, with identity axes (value = pixel), painted over opaque black so that
// a handle's fill shows its alpha as brightness.

#include "support/EditorTestSupport.h"

#include "framework/editor/DisplayAxis.h"
#include "framework/editor/GraphDragHandle.h"

namespace bandhandles
{
struct BlackDisplay : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

class HandleFixture
{
public:
    HandleFixture()
    {
        editor.addAndMakeVisible (display);
        display.setBounds (0, 0, 600, 200);
        for (auto* axis : { &xAxis, &yAxis })
        {
            axis->min = 0.0;
            axis->pixelStart = 0.0f;
        }
        xAxis.max = 600.0;
        xAxis.pixelEnd = 600.0f;
        yAxis.max = 200.0;
        yAxis.pixelEnd = 200.0f;
        xAxis.recalculate();
        yAxis.recalculate();
    }

    /** Adds handle to the display, sized (for the styles that keep their size) and
        placed at values. */
    void place (tesk::GraphDragHandle& handle, juce::Point<double> values, juce::Point<int> size = {})
    {
        display.addAndMakeVisible (handle);
        if (size.x > 0)
            handle.setSize (size.x, size.y);
        handle.values = values;
        handle.updatePosition();
    }

    juce::Image paint (float scale = 1.0f) { return testutil::paintToImage (display, scale); }

    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor { &processor, 600, 200 };
    BlackDisplay display;
    tesk::DisplayAxisLinear xAxis, yAxis;
};
} // namespace bandhandles
