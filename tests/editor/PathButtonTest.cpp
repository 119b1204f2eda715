#include "editor/PathButton.h"

#include "framework/editor/Icons.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using tesk::PathButton;
using testutil::ProbeEditor;
using testutil::ProbeProcessor;

namespace
{
const juce::Colour offColour (0x80cfcfc9);
const juce::Colour onColour (0xffffa52a);

/** A power button, 20 x 20 at (11, 7) in a small editor. */
class PathButtonTest : public ::testing::Test
{
protected:
    PathButtonTest()
    {
        button.setIconPath (tesk::Icons::createPowerIcon (juce::Colours::black, false)->getPath());
        button.offColour = offColour;
        button.onColour = onColour;
        button.glowColour = onColour;
        button.iconInset = 1.5f;
        editor.addAndMakeVisible (button);
        button.setBounds (11, 7, 20, 20);
    }

    juce::Image paint (float scale = 1.0f) { return testutil::paintToImage (editor, scale); }

    /** The cached rendering's pixels; holding a copy keeps them alive, so a new
        rendering always gets new pixels. */
    const juce::ImagePixelData* rendering() const { return button.cache.image.getPixelData(); }

    static int opaquePixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    }

    ProbeProcessor p;
    ProbeEditor editor { &p, 100, 60 };
    PathButton button { "enabled" };
};
} // namespace

TEST_F (PathButtonTest, RendersOncePerDrawingStateAndKeepsOnlyTheLast)
{
    paint();
    const auto off = button.cache.image;
    EXPECT_EQ (button.cache.key, 0);

    paint(); // an unchanged state draws the cached image
    EXPECT_EQ (rendering(), off.getPixelData());

    button.setState (juce::Button::buttonOver);
    paint();
    const auto hover = button.cache.image;
    EXPECT_NE (rendering(), off.getPixelData());
    EXPECT_EQ (button.cache.key, 1);

    button.setState (juce::Button::buttonDown);
    paint();
    const auto down = button.cache.image;
    EXPECT_NE (rendering(), hover.getPixelData());
    EXPECT_EQ (button.cache.key, 3); // pressed counts as hovered too

    // Three renderings so far; hovering again renders a fourth time.
    button.setState (juce::Button::buttonOver);
    paint();
    EXPECT_NE (rendering(), hover.getPixelData());
    EXPECT_NE (rendering(), down.getPixelData());
    EXPECT_EQ (button.cache.key, 1);

    button.setState (juce::Button::buttonNormal);
    button.setToggleState (true, juce::dontSendNotification);
    paint();
    EXPECT_EQ (button.cache.key, 4);
    EXPECT_EQ (PathButton::stateKey (true, true, true), 7);
}

TEST_F (PathButtonTest, RendersAgainForAnotherPixelScaleOrSize)
{
    paint (1.0f);
    EXPECT_EQ (button.cache.image.getWidth(), 20);
    const auto first = button.cache.image;

    paint (1.25f); // 11 .. 31 x 1.25 = 13.75 .. 38.75: whole pixels 13 .. 39
    EXPECT_EQ (button.cache.image.getWidth(), 26);
    EXPECT_EQ (button.cache.image.getHeight(), 26); // 8.75 .. 33.75
    const auto scaled = button.cache.image;
    EXPECT_NE (scaled.getPixelData(), first.getPixelData());
    paint (1.25f);
    EXPECT_EQ (rendering(), scaled.getPixelData());

    button.setSize (24, 24);
    paint (1.25f);
    EXPECT_EQ (button.cache.image.getWidth(), 31);
    EXPECT_NE (rendering(), scaled.getPixelData());
}

TEST_F (PathButtonTest, IconFitsTheAreaInsideTheInsetsAndMovesWithHoverAndPress)
{
    // The icon, fitted in proportion and centred into an area.
    const auto expectFittedInto = [this] (juce::Rectangle<float> fitted, juce::Rectangle<float> area)
    {
        const float scale = juce::jmin (area.getWidth() / button.iconBounds.getWidth(),
                                        area.getHeight() / button.iconBounds.getHeight());
        EXPECT_NEAR (fitted.getWidth(), button.iconBounds.getWidth() * scale, 1e-3f);
        EXPECT_NEAR (fitted.getHeight(), button.iconBounds.getHeight() * scale, 1e-3f);
        EXPECT_NEAR (fitted.getCentreX(), area.getCentreX(), 1e-3f);
        EXPECT_NEAR (fitted.getCentreY(), area.getCentreY(), 1e-3f);
    };

    // Inset 1.5 + 3: the area (4.5, 4.5, 11, 11); hovering grows it by half a pixel
    // about the same centre's upper left, pressing shrinks it towards the lower right.
    expectFittedInto (button.fittedIcon (false, false).getBounds(), { 4.5f, 4.5f, 11.0f, 11.0f });
    expectFittedInto (button.fittedIcon (true, false).getBounds(), { 4.25f, 4.25f, 11.5f, 11.5f });
    expectFittedInto (button.fittedIcon (true, true).getBounds(), { 4.75f, 4.75f, 10.5f, 10.5f });

    // A wide button centres the icon, keeping its proportions.
    button.setSize (40, 20);
    expectFittedInto (button.fittedIcon (false, false).getBounds(), { 4.5f, 4.5f, 31.0f, 11.0f });
}

TEST_F (PathButtonTest, OffAndOnColours)
{
    // A pixel that the icon covers fully, in button coordinates.
    const auto icon = button.fittedIcon (false, false);
    juce::Point<int> covered { -1, -1 };
    for (int y = 0; y < 20 && covered.x < 0; ++y)
        for (int x = 0; x < 20 && covered.x < 0; ++x)
            if (icon.contains ((float) x, (float) y) && icon.contains (x + 1.0f, (float) y)
                && icon.contains ((float) x, y + 1.0f) && icon.contains (x + 1.0f, y + 1.0f))
                covered = { x, y };
    ASSERT_GE (covered.x, 0);

    const auto offImage = paint();
    const auto off = offImage.getPixelAt (11 + covered.x, 7 + covered.y);
    EXPECT_TRUE (testutil::coloursNear (off, offColour));

    button.setToggleState (true, juce::dontSendNotification);
    const auto onImage = paint();
    EXPECT_TRUE (testutil::coloursNear (onImage.getPixelAt (11 + covered.x, 7 + covered.y), onColour));

    // The glow spreads the on colour beyond the outline.
    const auto area = juce::Rectangle<int> (11, 7, 20, 20);
    EXPECT_GT (opaquePixels (onImage, area), opaquePixels (offImage, area) + 20);
}

TEST_F (PathButtonTest, ButtonSmallerThanItsInsetsDrawsNoIcon)
{
    button.setSize (9, 9); // below 2 x (1.5 + 3)
    for (const bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        EXPECT_EQ (opaquePixels (paint (2.0f), { 0, 0, 200, 120 }), 0) << on;
    }

    // An empty icon draws nothing either.
    button.setSize (20, 20);
    button.setIconPath ({});
    EXPECT_EQ (opaquePixels (paint(), { 0, 0, 100, 60 }), 0);
}
