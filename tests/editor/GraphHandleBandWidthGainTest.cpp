/*
 * Paints edge and gain lines into a transparent image and reads their width and position back from
 * the alpha of single pixels. The lines are placed with their centre on the middle of a pixel, so
 * alpha equals the part of a pixel that is covered: 0.75 wide gives 0.75 in one column, 1.5 wide
 * gives 1 there and 0.25 on both sides. The handle's paint() is called directly, which lets a test
 * choose the clip that the edge line is held to.
 */
#include "editor/GraphHandleBandWidthGain.h"

#include "support/BandHandleFixture.h"

#include <gtest/gtest.h>

using tesk::GraphHandleBandWidthGain;

namespace
{
/** Paints handle on its own into an image of its size, inside clip. */
juce::Image paintClipped (GraphHandleBandWidthGain& handle, juce::Rectangle<int> clip)
{
    // Cleared to transparent, so alpha comes from the handle's own drawing alone.
    juce::Image image (juce::Image::ARGB, handle.getWidth(), handle.getHeight(), true);
    juce::Graphics g (image);
    // The handle sees this clip through g and moves an edge line that would fall outside it.
    g.reduceClipRegion (clip);
    handle.paint (g);
    return image;
}

juce::Image paintWhole (GraphHandleBandWidthGain& handle) { return paintClipped (handle, handle.getLocalBounds()); }

float alphaAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getFloatAlpha(); }
} // namespace

TEST (GraphHandleBandWidthGain, EdgeLineIsThinWhenIdleAndThickerWhenHoveredOrPressed)
{
    bandhandles::HandleFixture f;
    GraphHandleBandWidthGain edge (&f.xAxis, &f.yAxis, GraphHandleBandWidthGain::bandEdgeStyle);
    edge.colour = juce::Colours::white;
    f.place (edge, { 300.5, 0.0 }, { 8, 200 });
    const float px = edge.shownPosition.x - (float) edge.getX();
    // All alpha values below depend on this; a centre elsewhere would spread the line differently
    // over its neighbours.
    ASSERT_FLOAT_EQ (px - std::floor (px), 0.5f); // the line's centre on a pixel centre
    const int column = (int) px;

    const auto idle = paintWhole (edge); // 0.75 wide
    EXPECT_NEAR (alphaAt (idle, column, 10), 0.75f, 0.02f);
    EXPECT_NEAR (alphaAt (idle, column - 1, 10), 0.0f, 0.02f);
    // The last row is checked as well, to show that the line runs down to the bottom.
    EXPECT_NEAR (alphaAt (idle, column, edge.getHeight() - 1), 0.75f, 0.02f); // full height

    for (const bool hovered : { true, false })
    {
        edge.hovered = hovered;
        // Exactly one of the two flags is set in each round, so hovering and pressing are each
        // shown to thicken the line alone.
        edge.mouseIsDown = ! hovered;
        const auto active = paintWhole (edge); // 1.5 wide
        EXPECT_NEAR (alphaAt (active, column, 10), 1.0f, 0.02f);
        EXPECT_NEAR (alphaAt (active, column - 1, 10), 0.25f, 0.02f);
        EXPECT_NEAR (alphaAt (active, column + 1, 10), 0.25f, 0.02f);
    }
}

TEST (GraphHandleBandWidthGain, EdgeLineOutsideTheClipIsDrawnAtTheClipsEdge)
{
    bandhandles::HandleFixture f;
    GraphHandleBandWidthGain edge (&f.xAxis, &f.yAxis, GraphHandleBandWidthGain::bandEdgeStyle);
    edge.colour = juce::Colours::white;
    f.place (edge, { 300.5, 0.0 }, { 8, 200 });
    const int column = (int) (edge.shownPosition.x - (float) edge.getX()); // 5 of 12

    // Clip ends at 3: the line moves to 3 - 0.375, covering 2.25 .. 3.
    const auto left = paintClipped (edge, { 0, 0, 3, 200 });
    // The line covers three quarters of column 2 and does not reach column 1. Left at 5.5 it would
    // be clipped away entirely.
    EXPECT_NEAR (alphaAt (left, 2, 50), 0.75f, 0.02f);
    EXPECT_NEAR (alphaAt (left, 1, 50), 0.0f, 0.02f);

    // Clip starts at 8: the line moves to 8 + 0.375.
    const auto right = paintClipped (edge, { 8, 0, 4, 200 });
    // The line covers 8 to 8.75, again 0.75 of a single column.
    EXPECT_NEAR (alphaAt (right, 8, 50), 0.75f, 0.02f);
    EXPECT_NEAR (alphaAt (right, 9, 50), 0.0f, 0.02f);

    // Hovered, inset by 0.75: 1.5 .. 3.
    edge.hovered = true;
    const auto thick = paintClipped (edge, { 0, 0, 3, 200 });
    EXPECT_NEAR (alphaAt (thick, 2, 50), 1.0f, 0.02f);
    EXPECT_NEAR (alphaAt (thick, 1, 50), 0.5f, 0.02f);

    // Inside the clip nothing moves.
    const auto inside = paintClipped (edge, { column - 2, 0, 5, 200 });
    // Still hovered: the line spans 4.75 to 6.25, inside the clip of 3 to 8, so it stays centred
    // on its column.
    EXPECT_NEAR (alphaAt (inside, column, 50), 1.0f, 0.02f);
}

TEST (GraphHandleBandWidthGain, GainLineAcrossTheHandle)
{
    bandhandles::HandleFixture f;
    GraphHandleBandWidthGain gain (&f.xAxis, &f.yAxis, GraphHandleBandWidthGain::gainStyle);
    gain.colour = juce::Colours::white;
    f.place (gain, { 300.0, 100.5 }, { 50, 8 });
    const int row = (int) (gain.shownPosition.y - (float) gain.getY());

    const auto idle = paintWhole (gain); // 0.5 thick
    // The first and last columns show that the line spans the full width; 0.5 thick fits inside
    // one row.
    EXPECT_NEAR (alphaAt (idle, 0, row), 0.5f, 0.02f);
    EXPECT_NEAR (alphaAt (idle, gain.getWidth() - 1, row), 0.5f, 0.02f);
    EXPECT_NEAR (alphaAt (idle, 20, row - 1), 0.0f, 0.02f);

    gain.hovered = true; // 1.5 thick
    const auto hovered = paintWhole (gain);
    EXPECT_NEAR (alphaAt (hovered, 20, row), 1.0f, 0.02f);
    EXPECT_NEAR (alphaAt (hovered, 20, row - 1), 0.25f, 0.02f);
}

TEST (GraphHandleBandWidthGain, OtherStylesDrawNothing)
{
    bandhandles::HandleFixture f;
    for (const int style : { 0, 1, 4, 5, 7 })
    {
        GraphHandleBandWidthGain handle (&f.xAxis, &f.yAxis, style);
        handle.colour = juce::Colours::white;
        // Hovered, so that a line would be at its strongest if one of these styles drew any.
        handle.hovered = true;
        f.place (handle, { 300.5, 100.5 }, { 30, 30 });
        const auto image = paintWhole (handle);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "style " << style;
        // The handle is a local of this loop and leaves the display before it is destroyed.
        f.display.removeChildComponent (&handle);
    }
}
