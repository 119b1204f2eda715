#pragma once

// Pixel checks shared by the look-and-feel drawing tests: colour comparisons with a
// tolerance, image equality, ink bounds, and drawing a lambda into a fresh image.

#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace testutil
{
/** Every channel of actual within tolerance of expected (ARGB), with a readable failure. */
inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::uint32 expected, int tolerance = 1)
{
    const juce::Colour e (expected);
    if (coloursNear (actual, e, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " instead of " << e.toDisplayString (true);
}

/** Same size and the same pixels. */
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Bounds of the pixels with alpha above minAlpha; empty when there are none. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, int minAlpha = 100)
{
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > minAlpha)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}

/** Runs drawing on a transparent ARGB image of width × height logical pixels at scale. */
template <typename Draw>
juce::Image drawToImage (int width, int height, Draw&& drawing, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    drawing (g);
    return image;
}
} // namespace testutil
