#include "editor/GraphHandleRemoveBand.h"

#include "support/BandHandleFixture.h"
#include "framework/editor/Icons.h"

#include <gtest/gtest.h>

namespace
{
/** Width of the columns of area that hold pixels brighter than a quarter of the
    brightest: the extent of the cross. */
int litWidth (const juce::Image& image, juce::Rectangle<int> area)
{
    int brightest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getRed());

    int left = area.getRight(), right = area.getX() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getRed() * 4 > brightest)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    return right - left + 1;
}
} // namespace

TEST (GraphHandleRemoveBand, CrossIsFaintWhenIdleBrighterWhenHoveredAndSmallerWhenPressed)
{
    bandhandles::HandleFixture f;
    tesk::GraphHandleRemoveBand handle (&f.xAxis, &f.yAxis, 1);
    handle.iconPath = tesk::Icons::createCrossIcon (juce::Colours::black)->getPath();
    handle.fillColour = juce::Colours::white;
    f.place (handle, { 300.5, 100.5 }); // the cross's centre on the middle of pixel (300, 100)

    const auto idle = f.paint();
    // White at 35 % over the black shadow and the black display.
    EXPECT_NEAR (idle.getPixelAt (300, 100).getRed(), 89, 3);

    handle.hovered = true;
    const auto hovered = f.paint();
    EXPECT_NEAR (hovered.getPixelAt (300, 100).getRed(), 153, 3);

    handle.hovered = false;
    handle.mouseIsDown = true;
    const auto pressed = f.paint();
    EXPECT_NEAR (pressed.getPixelAt (300, 100).getRed(), 153, 3);

    // Radius 4.5, and 4.25 while pressed: the cross spans 9 and 8.5 pixels (36 and 34
    // at four times the size).
    handle.mouseIsDown = false;
    handle.hovered = true;
    const int hoveredWidth = litWidth (f.paint (4.0f), { 4 * 290, 4 * 90, 80, 80 });
    handle.mouseIsDown = true;
    const int pressedWidth = litWidth (f.paint (4.0f), { 4 * 290, 4 * 90, 80, 80 });
    EXPECT_NEAR (hoveredWidth, 36, 2);
    EXPECT_NEAR (pressedWidth, 34, 2);
    EXPECT_LT (pressedWidth, hoveredWidth);
    handle.hovered = false;

    // Half-transparent white keeps its share of its own alpha.
    handle.mouseIsDown = false;
    handle.fillColour = juce::Colours::white.withAlpha ((juce::uint8) 0x80);
    EXPECT_NEAR (f.paint().getPixelAt (300, 100).getRed(), 45, 3);
}

TEST (GraphHandleRemoveBand, EmptyIconDrawsNothing)
{
    bandhandles::HandleFixture f;
    tesk::GraphHandleRemoveBand handle (&f.xAxis, &f.yAxis, 1);
    f.place (handle, { 300.5, 100.5 });
    const auto image = f.paint();
    for (int y = 90; y < 110; ++y)
        for (int x = 290; x < 310; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0xff000000u) << x << "," << y;
}
