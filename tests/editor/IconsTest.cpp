#include "framework/editor/Icons.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const juce::Colour red (0xffff0000);

// The outline that is filled, as the users see it.
juce::Path outlineOf (const std::unique_ptr<juce::DrawablePath>& icon)
{
    return icon->getPath();
}
} // namespace

TEST (Icons, EveryIconIsFilledWithTheColourAndHasNoStroke)
{
    const juce::Colour colour (0x80123456);
    std::unique_ptr<juce::DrawablePath> icons[] = {
        tesk::Icons::createCrossIcon (colour),
        tesk::Icons::createPowerIcon (colour, false),
        tesk::Icons::createPowerIcon (colour, true),
        tesk::Icons::createUndoRedoIcon (false, colour),
        tesk::Icons::createUndoRedoIcon (true, colour),
        tesk::Icons::createTwoWavesIcon (colour),
    };

    for (auto& icon : icons)
    {
        ASSERT_NE (icon, nullptr);
        EXPECT_TRUE (icon->getFill().isColour());
        EXPECT_EQ (icon->getFill().colour, colour);
        EXPECT_FLOAT_EQ (icon->getStrokeType().getStrokeThickness(), 0.0f);
        EXPECT_FALSE (icon->getPath().isEmpty());
    }
}

TEST (Icons, ThePathDoesNotDependOnTheColour)
{
    const juce::Colour clear (juce::Colours::transparentBlack);
    EXPECT_EQ (outlineOf (tesk::Icons::createCrossIcon (red)).toString(),
               outlineOf (tesk::Icons::createCrossIcon (clear)).toString());
    EXPECT_EQ (outlineOf (tesk::Icons::createPowerIcon (red, true)).toString(),
               outlineOf (tesk::Icons::createPowerIcon (clear, true)).toString());
    EXPECT_EQ (outlineOf (tesk::Icons::createUndoRedoIcon (true, red)).toString(),
               outlineOf (tesk::Icons::createUndoRedoIcon (true, clear)).toString());
    EXPECT_EQ (outlineOf (tesk::Icons::createTwoWavesIcon (red)).toString(),
               outlineOf (tesk::Icons::createTwoWavesIcon (clear)).toString());

    // A transparent icon paints nothing.
    juce::Image image (juce::Image::ARGB, 24, 24, true);
    {
        juce::Graphics g (image);
        tesk::Icons::createCrossIcon (clear)->draw (g, 1.0f);
    }
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (Icons, CrossIsTwoDiagonalBarsWithRoundedEnds)
{
    const auto cross = outlineOf (tesk::Icons::createCrossIcon (red));

    // On both diagonals, well inside the bars 4 wide.
    for (float t : { 1.0f, 5.0f, 10.0f, 15.0f, 19.0f })
    {
        EXPECT_TRUE (cross.contains (t, t)) << t;
        EXPECT_TRUE (cross.contains (t, 20.0f - t)) << t;
    }
    // Off the bars: the middles of the edges of the 20 x 20 square.
    EXPECT_FALSE (cross.contains (10.0f, 1.0f));
    EXPECT_FALSE (cross.contains (1.0f, 10.0f));
    EXPECT_FALSE (cross.contains (19.0f, 10.0f));
    EXPECT_FALSE (cross.contains (10.0f, 19.0f));

    // The square ends reach sqrt(2) beyond the square; the rounding takes the sharp
    // corner points off, so the bounds stay inside that.
    const auto bounds = cross.getBounds();
    EXPECT_GT (bounds.getX(), -1.4143f);
    EXPECT_LT (bounds.getX(), -0.5f);
    EXPECT_LT (bounds.getRight(), 21.4143f);
    EXPECT_GT (bounds.getRight(), 20.5f);
    EXPECT_NEAR (bounds.getX(), bounds.getY(), 1.0e-4f);
    EXPECT_NEAR (bounds.getRight(), bounds.getBottom(), 1.0e-4f);
    EXPECT_FALSE (cross.contains (-1.35f, 1.35f)); // the sharp corner itself is rounded off
}

TEST (Icons, PowerSymbolWithAndWithoutDisc)
{
    const auto plain = outlineOf (tesk::Icons::createPowerIcon (red, false));
    const auto disc = outlineOf (tesk::Icons::createPowerIcon (red, true));
    EXPECT_FALSE (plain.isUsingNonZeroWinding());
    EXPECT_FALSE (disc.isUsingNonZeroWinding());

    // Points on the ring (radius 6 about (10, 10)) at 90, 180 and 270 degrees, on the
    // bar, in the centre, in the ring's opening at the top, and outside the ring.
    struct Case
    {
        float x, y;
        bool inPlain, inDisc;
        const char* what;
    };
    const Case cases[] = {
        { 16.0f, 10.0f, true, false, "ring, right" },
        { 10.0f, 16.0f, true, false, "ring, bottom" },
        { 4.0f, 10.0f, true, false, "ring, left" },
        { 10.0f, 4.5f, true, false, "bar" },
        { 10.0f, 9.5f, true, false, "bar, lower end" },
        { 12.0f, 12.0f, false, true, "inside the ring" },
        { 12.5f, 4.0f, false, true, "opening of the ring" },
        { 2.0f, 10.0f, false, true, "outside the ring" },
        { 10.0f, 1.0f, false, true, "above the bar" },
        { 20.5f, 10.0f, false, false, "outside the disc" },
        { 1.0f, 1.0f, false, false, "corner of the box" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (plain.contains (c.x, c.y), c.inPlain) << c.what;
        EXPECT_EQ (disc.contains (c.x, c.y), c.inDisc) << c.what;
    }

    // The symbol is 2 wide: its outer edge is at radius 7, the ring's ends have round
    // caps near (14.24, 5.76) and (5.76, 5.76).
    const auto bounds = plain.getBounds();
    EXPECT_NEAR (bounds.getX(), 3.0f, 0.05f);
    EXPECT_NEAR (bounds.getRight(), 17.0f, 0.05f);
    EXPECT_NEAR (bounds.getBottom(), 17.0f, 0.05f);
    EXPECT_NEAR (bounds.getY(), 2.0f, 0.05f); // the bar's round cap above (10, 3)
    EXPECT_EQ (disc.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 20.0f));
}

TEST (Icons, RedoMirrorsUndoAboutXTwenty)
{
    const auto undo = outlineOf (tesk::Icons::createUndoRedoIcon (false, red));
    const auto redo = outlineOf (tesk::Icons::createUndoRedoIcon (true, red));

    const auto ub = undo.getBounds();
    const auto rb = redo.getBounds();
    EXPECT_NEAR (rb.getX(), 40.0f - ub.getRight(), 1.0e-3f);
    EXPECT_NEAR (rb.getRight(), 40.0f - ub.getX(), 1.0e-3f);
    EXPECT_NEAR (rb.getY(), ub.getY(), 1.0e-3f);
    EXPECT_NEAR (rb.getBottom(), ub.getBottom(), 1.0e-3f);

    // Point by point on a fine grid: only points on an edge may disagree.
    int filled = 0, mismatched = 0;
    for (float y = ub.getY(); y <= ub.getBottom(); y += 0.25f)
        for (float x = ub.getX(); x <= ub.getRight(); x += 0.25f)
        {
            const bool inUndo = undo.contains (x, y);
            filled += inUndo ? 1 : 0;
            mismatched += inUndo != redo.contains (40.0f - x, y) ? 1 : 0;
        }
    EXPECT_GT (filled, 500);
    EXPECT_LT (mismatched, filled / 100);
}

TEST (Icons, UndoArrowEndsInATriangleOfSideFourteen)
{
    const auto undo = outlineOf (tesk::Icons::createUndoRedoIcon (false, red));

    // The arrow's last segment ran from (23, 12) to (5, 12) before the turn about
    // (20, 20); the turn maps it to a line running down and to the left.
    const juce::AffineTransform turn (0.70710677f, 0.70710677f, -8.2842712f, -0.70710677f, 0.70710677f, 20.0f);
    juce::Point<float> tip (5.0f, 12.0f), from (23.0f, 12.0f);
    tip.applyTransform (turn);
    from.applyTransform (turn);
    const auto dir = (tip - from) / from.getDistanceFrom (tip);
    const juce::Point<float> across (-dir.y, dir.x);

    const auto baseCentre = tip - dir * 12.124355f;
    const auto nearBase = baseCentre + dir * 1.0f;
    // The triangle is 14 wide at its base: 5 to the side is inside, 8 is outside, and
    // the stroke alone (3 wide) would not reach 5.
    EXPECT_TRUE (undo.contains (nearBase + across * 5.0f));
    EXPECT_TRUE (undo.contains (nearBase - across * 5.0f));
    EXPECT_FALSE (undo.contains (nearBase + across * 8.0f));
    EXPECT_FALSE (undo.contains (nearBase - across * 8.0f));
    // The tip is at the end point, not beyond it.
    EXPECT_TRUE (undo.contains (tip - dir * 1.0f));
    EXPECT_FALSE (undo.contains (tip + dir * 1.0f));

    // The start of the arrow (15, 28) has no arrowhead: across the stroke, 3 off the
    // line is outside.
    juce::Point<float> start (17.0f, 28.0f), startDir (1.0f, 0.0f);
    start.applyTransform (turn);
    startDir.applyTransform (juce::AffineTransform (0.70710677f, 0.70710677f, 0.0f, -0.70710677f, 0.70710677f, 0.0f));
    const juce::Point<float> startAcross (-startDir.y, startDir.x);
    EXPECT_TRUE (undo.contains (start));
    EXPECT_FALSE (undo.contains (start + startAcross * 3.0f));
    EXPECT_FALSE (undo.contains (start - startAcross * 3.0f));
}

TEST (Icons, TwoWavesStartUpwardsAndRunJustShortOfOnePeriod)
{
    const auto waves = outlineOf (tesk::Icons::createTwoWavesIcon (red));

    for (const float centre : { -8.0f, 8.0f })
    {
        // A quarter period in, the wave is at its top (smaller y); three quarters in at
        // its bottom.
        EXPECT_TRUE (waves.contains (7.5f, centre - 6.0f)) << centre;
        EXPECT_FALSE (waves.contains (7.5f, centre + 6.0f)) << centre;
        EXPECT_TRUE (waves.contains (22.5f, centre + 6.0f)) << centre;
        EXPECT_FALSE (waves.contains (22.5f, centre - 6.0f)) << centre;
        EXPECT_TRUE (waves.contains (0.0f, centre)) << centre;
    }

    // Stroke 5 wide with round caps: filled from x = -2.5 to 29 + 2.5 (the path's bounds
    // also hold the caps' curve control points, a little further out).
    EXPECT_TRUE (waves.contains (-2.3f, -8.0f));
    EXPECT_FALSE (waves.contains (-2.7f, -8.0f));
    const auto bounds = waves.getBounds();
    EXPECT_LT (bounds.getX(), -2.4f);
    EXPECT_GT (bounds.getX(), -3.2f);
    EXPECT_GT (bounds.getRight(), 30.5f);
    EXPECT_LT (bounds.getRight(), 32.2f);
    EXPECT_GT (bounds.getY(), -16.6f);
    EXPECT_LT (bounds.getBottom(), 16.6f);
}
