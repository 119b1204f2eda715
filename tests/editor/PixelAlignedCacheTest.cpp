#include "editor/PixelAlignedCache.h"

#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using tesk::PixelAlignedCache;
using testutil::ProbeEditor;
using testutil::ProbeProcessor;

namespace
{
/** Draws a small anti-aliased picture inside a region, through the cache or directly. */
struct Painter : juce::Component
{
    static void picture (juce::Graphics& g)
    {
        g.setColour (juce::Colour (0xffd04020));
        g.fillEllipse (4.3f, 4.1f, 12.0f, 6.0f);
        g.setColour (juce::Colour (0xc02040d0));
        g.drawLine (3.2f, 5.0f, 18.0f, 11.4f, 1.3f);
    }

    void paint (juce::Graphics& g) override
    {
        if (! cached)
        {
            picture (g);
            return;
        }

        lastPlacement = PixelAlignedCache::place (*this, region, g);
        if (cache.needsRender (lastPlacement, key))
        {
            cache.render (lastPlacement, key, true, picture);
            ++renders;
        }
        cache.drawBack (g, lastPlacement);
    }

    bool cached = true;
    juce::Rectangle<float> region { 2.5f, 3.0f, 17.0f, 9.5f };
    PixelAlignedCache cache;
    PixelAlignedCache::Placement lastPlacement;
    int key = 0;
    int renders = 0;
};

/** Largest difference of any channel between two images of one size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = juce::jmax (worst, std::abs (p.getAlpha() - q.getAlpha()), std::abs (p.getRed() - q.getRed()));
            worst = juce::jmax (worst, std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
        }
    return worst;
}
} // namespace

TEST (PixelAlignedCache, DrawsBackWhereDirectDrawingWouldLandAtAnyScale)
{
    ProbeProcessor p;
    ProbeEditor editor (&p, 60, 40);
    juce::Component holder; // one level between the editor and the painter
    Painter painter;
    editor.addAndMakeVisible (holder);
    holder.setBounds (7, 5, 40, 30);
    holder.addAndMakeVisible (painter);
    painter.setBounds (14, 8, 22, 16); // at (21, 13) in the editor

    for (const float scale : { 1.0f, 1.25f, 1.5f, 2.0f, 2.4f })
    {
        SCOPED_TRACE (scale);
        painter.cached = false;
        const auto direct = testutil::paintToImage (editor, scale);
        painter.cached = true;
        const auto cached = testutil::paintToImage (editor, scale);
        ASSERT_EQ (cached.getWidth(), direct.getWidth());
        // The same physical pixels, so the same anti-aliasing: at most rounding noise.
        EXPECT_LE (largestDifference (direct, cached), 3);
    }
}

TEST (PixelAlignedCache, PlacementInTheEditorsPhysicalPixels)
{
    ProbeProcessor p;
    ProbeEditor editor (&p, 60, 40);
    Painter painter;
    editor.addAndMakeVisible (painter);
    painter.setBounds (21, 13, 22, 16);

    // Region (2.5, 3, 17, 9.5) at (23.5, 16) in the editor: x 29.375 .. 50.625 and
    // y 20 .. 31.875 physical pixels at 125 %.
    const auto placement = PixelAlignedCache::place (painter, painter.region, 1.25f);
    EXPECT_EQ (placement.pixelSize, juce::Point<int> (51 - 29, 32 - 20));
    EXPECT_FLOAT_EQ (placement.fraction.x, 0.375f);
    EXPECT_FLOAT_EQ (placement.fraction.y, 0.0f);

    // Outside any editor the top-level component's coordinates count.
    juce::Component top;
    Painter loose;
    top.addAndMakeVisible (loose);
    loose.setBounds (21, 13, 22, 16);
    EXPECT_EQ (PixelAlignedCache::place (loose, loose.region, 1.25f).fraction, placement.fraction);

    // Nothing to cache for an empty region; a non-positive scale counts as 1.
    EXPECT_TRUE (PixelAlignedCache::place (painter, {}, 1.25f).isEmpty());
    EXPECT_FLOAT_EQ (PixelAlignedCache::place (painter, painter.region, 0.0f).scale, 1.0f);
}

TEST (PixelAlignedCache, RendersAgainOnlyForANewPixelSizeOffsetOrKey)
{
    ProbeProcessor p;
    ProbeEditor editor (&p, 60, 40);
    Painter painter;
    editor.addAndMakeVisible (painter);
    painter.setBounds (21, 13, 22, 16);

    testutil::paintToImage (editor, 1.25f);
    testutil::paintToImage (editor, 1.25f);
    EXPECT_EQ (painter.renders, 1);

    testutil::paintToImage (editor, 2.0f); // another display scale
    EXPECT_EQ (painter.renders, 2);

    painter.setTopLeftPosition (22, 13); // same size, another position within the pixel
    testutil::paintToImage (editor, 2.0f);
    EXPECT_EQ (painter.renders, 2); // 44 physical pixels: still on the same grid
    testutil::paintToImage (editor, 1.25f);
    EXPECT_EQ (painter.renders, 3);
    painter.setTopLeftPosition (25, 13); // 3 units = 3.75 pixels: a new fraction
    testutil::paintToImage (editor, 1.25f);
    EXPECT_EQ (painter.renders, 4);

    painter.key = 3; // another drawing state
    testutil::paintToImage (editor, 1.25f);
    EXPECT_EQ (painter.renders, 5);
    EXPECT_EQ (painter.cache.key, 3);

    painter.cache.reset();
    testutil::paintToImage (editor, 1.25f);
    EXPECT_EQ (painter.renders, 6);
}
