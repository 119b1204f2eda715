#include "editor/OrvelleColourIds.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/TextToPath.h"

#include "framework/editor/ColourScheme.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

using tesk::OrvelleSoloButton;
using testutil::ProbeEditor;
using testutil::ProbeProcessor;

namespace
{
const juce::Colour content (0xff0b2c35);   // icon ("buttoncontent")
const juce::Colour selected (0xffffa52a);  // on colour and glow ("selectionmain")
const juce::Colour horisliders (0xff48a6c3);

/** A 20 x 20 solo button with the letter S at (30, 10) in an editor whose scheme
    has the product's "horisliders". */
class SoloButtonTest : public ::testing::Test
{
protected:
    SoloButtonTest()
    {
        editor.colourScheme->setColour (orvelle::colourid::horisliders, horisliders);
        button.setIconPath (tesk::textToPath ("S", juce::Font::plain));
        button.offColour = content;
        button.onColour = selected;
        button.glowColour = selected;
        button.iconInset = 3.0f;
        editor.addAndMakeVisible (button);
        button.setBounds (30, 10, 20, 20);
    }

    juce::Colour at (const juce::Image& image, int x, int y) const { return image.getPixelAt (30 + x, 10 + y); }
    juce::Image paint() { return testutil::paintToImage (editor); }

    float darkestIn (const juce::Image& image, juce::Rectangle<int> area) const
    {
        float darkest = 1.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                darkest = juce::jmin (darkest, at (image, x, y).getBrightness());
        return darkest;
    }

    ProbeProcessor p;
    ProbeEditor editor { &p, 100, 50 };
    OrvelleSoloButton button { "Solo 1" };
};
} // namespace

TEST_F (SoloButtonTest, OffIsASchemeColouredBoxWithAShadowAndTheIconInItsColour)
{
    const auto image = paint();
    // The box spans 3 .. 17; the icon area 6 .. 14.
    EXPECT_EQ (at (image, 4, 10).getARGB(), horisliders.getARGB());
    EXPECT_EQ (at (image, 16, 8).getARGB(), horisliders.getARGB());
    EXPECT_EQ (at (image, 0, 10).getAlpha(), 0);     // beside the box
    EXPECT_EQ (at (image, 10, 1).getAlpha(), 0);     // above it
    EXPECT_GT (at (image, 10, 17).getAlpha(), 0x40); // the shadow falls below the box
    EXPECT_GT (at (image, 10, 17).getAlpha(), 3 * at (image, 10, 2).getAlpha());

    // The letter is drawn in the (dark) icon colour.
    EXPECT_LT (darkestIn (image, { 6, 6, 8, 8 }), 0.5f * horisliders.getBrightness());

    // Pressed: no shadow.
    button.setState (juce::Button::buttonDown);
    EXPECT_EQ (at (paint(), 10, 18).getAlpha(), 0);
}

TEST_F (SoloButtonTest, OnIsAGlowingBoxInTheOnColourWithTheIconShowingThrough)
{
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = paint();
    // The glow lies over the box, so allow its rounding.
    EXPECT_TRUE (testutil::coloursNear (at (image, 4, 10), selected));
    EXPECT_TRUE (testutil::coloursNear (at (image, 16, 8), selected));
    EXPECT_GT (at (image, 1, 10).getAlpha(), 0x30); // the glow around the box
    EXPECT_GT (at (image, 0, 10).getAlpha(), 0x10);
    EXPECT_EQ (at (image, 1, 10).getRed(), selected.getRed());

    // The letter shows through in the icon colour, tinted by the glow.
    EXPECT_LT (darkestIn (image, { 6, 6, 8, 8 }), 0.5f * selected.getBrightness());
}

TEST_F (SoloButtonTest, SmallButtonsLoseTheirBoxAndAnEmptyIconLeavesOnlyTheBox)
{
    button.setSize (6, 6);
    const auto tiny = paint();
    for (int y = -2; y < 10; ++y)
        for (int x = -2; x < 10; ++x)
            EXPECT_EQ (at (tiny, x, y).getAlpha(), 0) << x << "," << y;

    button.setSize (20, 20);
    button.setIconPath ({});
    const auto boxOnly = paint();
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x)
            EXPECT_EQ (at (boxOnly, x, y).getARGB(), horisliders.getARGB()) << x << "," << y;
}
