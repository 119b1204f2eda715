/*
 * Checks the track pitch icon as a shape and then as painted by its handle. The shape is probed by
 * points and by area; the handle is painted through the fixture's display and its opacity and size
 * are read from pixels. The first paint renders the icon into a cache in the scheme's colour of
 * that moment, so the tests set the colour before painting, and later paints reuse that image.
 */
#include "editor/GraphHandleTrackPitch.h"
#include "editor/OrvelleColourIds.h"

#include "support/BandHandleFixture.h"
#include "framework/editor/ColourScheme.h"

#include <gtest/gtest.h>

namespace
{
// Its green of 0xcf tells it apart from pure red, which has none.
const juce::Colour iconColour (0xffcfcfc9);
} // namespace

TEST (GraphHandleTrackPitch, IconIsADiscWithATuningForkCutOut)
{
    const auto& icon = tesk::GraphHandleTrackPitch::iconPath();
    // Under the non-zero rule a hole appears only where contours run in opposite directions, so
    // the fork's direction matters as much as its outline.
    EXPECT_TRUE (icon.isUsingNonZeroWinding());
    const auto bounds = icon.getBounds();
    EXPECT_NEAR (bounds.getCentreX(), 195.0f, 1.0f);
    EXPECT_NEAR (bounds.getCentreY(), 194.0f, 1.0f);
    EXPECT_NEAR (bounds.getWidth(), 356.0f, 1.0f);

    // solid means that the point is painted; points in the fork and outside the disc are not.
    struct Probe { const char* where; float x, y; bool solid; };
    const Probe probes[] = {
        { "disc, left", 60.0f, 194.0f, true },
        { "disc, below the ball", 195.0f, 360.0f, true },
        { "between the prongs", 195.0f, 120.0f, true },
        { "left prong", 156.0f, 120.0f, false },
        { "right prong", 234.0f, 150.0f, false },
        { "prong top", 156.0f, 62.0f, false },
        { "above the prongs", 156.0f, 50.0f, true },
        { "bow", 195.0f, 230.0f, false },
        { "stem", 195.0f, 265.0f, false },
        { "ball", 195.0f, 318.0f, false },
        { "ball, left edge", 172.0f, 318.0f, false },
        { "beside the stem", 170.0f, 270.0f, true },
        { "outside the disc", 20.0f, 20.0f, false },
    };
    for (const auto& p : probes)
        EXPECT_EQ (icon.contains (p.x, p.y), p.solid) << p.where;

    // The fork's own area is a small part of the disc.
    juce::Image image (juce::Image::SingleChannel, 390, 390, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (icon);
    }
    // Adding up fractional coverage gives the painted area in pixels, edges included.
    double covered = 0.0;
    for (int y = 0; y < 390; ++y)
        for (int x = 0; x < 390; ++x)
            covered += image.getPixelAt (x, y).getFloatAlpha();
    // The radius is half the width of 356 checked above. The limits below let the fork take
    // between 7 % and 25 % of the disc.
    const double disc = juce::MathConstants<double>::pi * 178.0 * 178.0;
    EXPECT_LT (covered, 0.93 * disc);
    EXPECT_GT (covered, 0.75 * disc);
}

TEST (GraphHandleTrackPitch, OpacityFollowsHoverPressAndTheActiveFlag)
{
    bandhandles::HandleFixture f;
    f.editor.colourScheme->setColour (orvelle::colourid::harmonic1graph, iconColour);
    tesk::GraphHandleTrackPitch handle (&f.xAxis, &f.yAxis, 0);
    handle.setClampToAxes (false);
    f.place (handle, { 300.0, 176.0 }, { 20, 20 });
    // Nothing is rendered until the first paint, which happens inside brightness().
    EXPECT_FALSE (handle.cachedIcon.isValid());

    // A point of the disc left of the fork: 5 pixels left of the handle's point.
    const auto brightness = [&]
    {
        const auto c = f.paint().getPixelAt (295, 176);
        // Over a black background the share of the icon's own red is its opacity.
        return (float) c.getRed() / (float) iconColour.getRed();
    };

    const float idle = brightness();
    ASSERT_TRUE (handle.cachedIcon.isValid());
    EXPECT_EQ (handle.cachedIcon.getWidth(), 48);
    handle.hovered = true;
    const float hovered = brightness();
    handle.hovered = false;
    handle.setActive (true);
    const float active = brightness();
    handle.hovered = true;
    const float activeHovered = brightness();

    EXPECT_NEAR (active, 1.0f, 0.03f);
    // Hovering adds nothing to an active icon, which is at full opacity already.
    EXPECT_NEAR (activeHovered, 1.0f, 0.03f);
    // Measured against the active icon, so whatever affects both pictures alike cancels out.
    EXPECT_NEAR (idle / active, 0.35f, 0.02f);
    EXPECT_NEAR (hovered / active, 0.6f, 0.02f);

    handle.setActive (false);
    handle.hovered = false;
    handle.mouseIsDown = true;
    EXPECT_NEAR (brightness() / active, 0.6f, 0.02f);
}

TEST (GraphHandleTrackPitch, IconIsRenderedOnceInTheSchemeColourOfItsFirstPaint)
{
    bandhandles::HandleFixture f;
    f.editor.colourScheme->setColour (orvelle::colourid::harmonic1graph, iconColour);
    tesk::GraphHandleTrackPitch handle (&f.xAxis, &f.yAxis, 0);
    f.place (handle, { 300.0, 100.0 }, { 20, 20 });
    // Active gives full opacity, so painted pixels can be compared with the colour itself.
    handle.setActive (true);

    f.paint();
    // Copying a juce::Image shares its pixel data. Holding this copy also keeps the data alive, so
    // an equal pointer later proves that the icon was not rendered again.
    const auto first = handle.cachedIcon;
    const auto centre = first.getPixelAt (10, 24); // the disc, left of the fork
    EXPECT_EQ (centre.getARGB(), iconColour.getARGB());

    f.editor.colourScheme->setColour (orvelle::colourid::harmonic1graph, juce::Colours::red);
    const auto image = f.paint (2.0f);
    EXPECT_EQ (handle.cachedIcon.getPixelData(), first.getPixelData());
    EXPECT_GT (image.getPixelAt (2 * 295, 2 * 100).getGreen(), 0x80); // still the first colour

    // Pressed, it shrinks from radius 10 to 9 about the same point.
    const auto litRows = [&]
    {
        const auto picture = f.paint (4.0f);
        int rows = 0;
        // Scans the column through the handle's point, 15 pixels up and down at four times the
        // size. The fork's gaps are not counted, but they shrink along with the disc.
        for (int y = 4 * 85; y < 4 * 115; ++y)
            rows += picture.getPixelAt (4 * 300, y).getRed() > 0x40 ? 1 : 0;
        return rows;
    };
    const int normal = litRows();
    handle.mouseIsDown = true;
    const int pressed = litRows();
    EXPECT_LT (pressed, normal);
    // Going from 10 to 9 keeps about 90 % of the rows; the limit of 80 % leaves room for
    // antialiased edges.
    EXPECT_GT (pressed, normal * 8 / 10);
}
