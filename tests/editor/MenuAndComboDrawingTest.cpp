/*
 * Calls the popup menu and combo box methods of LookNFeel directly, draws their output into
 * off-screen images and checks single pixels, ink bounds and alpha values. The menu tests share
 * one fixture that gives each menu role a clearly different colour, so a pixel shows which colour
 * was used. The measuring tests compare sizes with the same arithmetic worked out by hand, and one
 * of them opens a real menu inside an editor to see the sizes arrive in its layout. The combo box
 * tests use the look-and-feel shared by the plugin editors and so create an editor first.
 */
#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"

#include "framework/editor/LookNFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using tesk::LookNFeel;

using testutil::colourNear;
using testutil::inkBounds;
using testutil::sameImage;

namespace
{
// Gives the alpha of the strongest pixel, or 0 for an empty image. Edges of shapes and glyphs are
// only partly covered, so the maximum is what comes closest to the alpha the shape was painted
// with, which is how the dimming tests read it.
int maxAlpha (const juce::Image& image)
{
    int best = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}

/** A look-and-feel with distinct menu colours. */
struct MenuColours : ::testing::Test
{
    // Built anew for each test, because the test framework creates a fresh fixture every time, so
    // a colour changed in one test can't reach another.
    LookNFeel lookAndFeel;

    // The text colours are pure blue, red and green, so one channel is enough to tell normal,
    // highlighted and header text apart even where antialiasing thins them.
    MenuColours()
    {
        lookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xfff0f0f0));
        lookAndFeel.setColour (juce::PopupMenu::textColourId, juce::Colour (0xff0000ff));
        lookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff7fbf7f));
        lookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffff0000));
        lookAndFeel.setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xff00ff00));
    }

    // Draws one ordinary item with no tick, submenu arrow, shortcut or icon. The canvas reaches
    // from the origin to the right and bottom of the area, so an area that doesn't start at 0
    // still fits. With a scale other than 1, pixel positions in the image are the item's
    // coordinates times that scale. A null textColour leaves the menu's own colour in use.
    juce::Image item (juce::Rectangle<int> area, bool active, bool highlighted, const juce::String& text = "Hi",
                      const juce::Colour* textColour = nullptr, float scale = 1.0f)
    {
        return testutil::drawToImage (area.getRight(), area.getBottom(), [&] (juce::Graphics& g)
                     { lookAndFeel.drawPopupMenuItem (g, area, false, active, highlighted, false, false, text, {}, nullptr, textColour); },
                     scale);
    }
};
} // namespace

//==============================================================================
using PopupMenuSizes = MenuColours;

TEST_F (PopupMenuSizes, ItemsSeparatorsAndHeaders)
{
    const juce::String text = "Save current preset..";
    // Rounds up, so that a fractional text width never loses its last partial pixel. The expected
    // widths below hold to the exact pixel only with the same rounding.
    const auto widthIn = [&] (const juce::Font& font, const juce::String& s) { return (int) std::ceil (font.getStringWidthFloat (s)); };
    int w = 0, h = 0;

    // Ordinary items: 1.3 times the font's height (20) or the standard height, and the
    // text plus two heights.
    lookAndFeel.getIdealPopupMenuItemSize (text, false, 0, w, h);
    // With the menu font at 15, 1.3 times the height is 19.5, which becomes 20. The 40 added to
    // the width is two of these heights, as 48 is for 24 and 32 is for 16.
    EXPECT_EQ (h, 20);
    EXPECT_EQ (w, widthIn (lookAndFeel.getPopupMenuFont(), text) + 40);

    lookAndFeel.getIdealPopupMenuItemSize (text, false, 24, w, h);
    EXPECT_EQ (h, 24);
    EXPECT_EQ (w, widthIn (lookAndFeel.getPopupMenuFont(), text) + 48);

    // A standard height too small for the font shrinks the font to h / 1.3.
    lookAndFeel.getIdealPopupMenuItemSize (text, false, 16, w, h);
    EXPECT_EQ (h, 16);
    EXPECT_EQ (w, widthIn (lookAndFeel.getPopupMenuFont().withHeight (16.0f * 0.7692308f), text) + 32);

    // Separators.
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 24, w, h);
    // The width stays at 50 whatever the standard height is. The height is half the standard one,
    // 24 / 2 = 12, and falls back to 10 when none is given.
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 12);
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 10);

    // Section headers (measured with a negative standard height): the upper-cased
    // text in the header font, plus 1.5 heights, less a fifth, which the menu adds back.
    const auto headerFont = tesk::defaultFont().withExtraKerningFactor (0.03f);
    lookAndFeel.getIdealPopupMenuItemSize ("GUI Size", false, -1, w, h);
    EXPECT_EQ (h, 17);
    // The 17 + 8 is one and a half heights in whole numbers, as 17 / 2 gives 8. For a text 75 wide
    // the sum is 100, less 100 / 5 leaves 80, and the menu's extra quarter brings it back to 100.
    int expected = widthIn (headerFont, "GUI SIZE") + 17 + 8;
    expected -= expected / 5;
    EXPECT_EQ (w, expected);
    int upperW = 0, upperH = 0;
    lookAndFeel.getIdealPopupMenuItemSize ("GUI SIZE", false, -1, upperW, upperH);
    // The same width for both spellings shows that the upper-casing happens before measuring.
    // Otherwise the capitals drawn later could be wider than the room reserved for them.
    EXPECT_EQ (upperW, w);

    EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), 0);
}

TEST_F (PopupMenuSizes, RealMenusMeasureThroughTheLookAndFeel)
{
    // JUCE's menu window lays its items out with these sizes: without a standard
    // height an item is 20 high and a separator 10.
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor (&processor);

    juce::PopupMenu menu;
    menu.addSectionHeader ("GUI Size");
    menu.addItem (1, "100%");
    menu.addSeparator();
    menu.addItem (2, "125%");

    editor.setBounds (0, 0, 600, 400);
    // With a parent component the menu opens as a child of the editor instead of as a desktop
    // window. It is added last, so the old child count is also its index.
    const int childrenBefore = editor.getNumChildComponents();
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (&editor).withTargetScreenArea ({ 10, 10, 1, 1 }));
    ASSERT_EQ (editor.getNumChildComponents(), childrenBefore + 1);
    auto* window = editor.getChildComponent (childrenBefore);

    // The bounds are copied out because the menu window can't be relied on once the menus are
    // dismissed.
    std::vector<juce::Rectangle<int>> items;
    for (auto* child : window->getChildren())
        if (child->isVisible())
            items.push_back (child->getBounds());
    // Dismissed before the size is asserted, so that a failed assertion can't leave the test with
    // a menu still open in an editor about to be destroyed. The pumped messages let the closing
    // finish.
    juce::PopupMenu::dismissAllActiveMenus();
    testutil::pumpMessages (20);
    ASSERT_EQ (items.size(), 4u);
    // Sorted from top to bottom, so the checks don't depend on the order in which the window keeps
    // its children.
    std::sort (items.begin(), items.end(), [] (auto& a, auto& b) { return a.getY() < b.getY(); });
    EXPECT_EQ (items[0].getY(), 0); // no border
    // The menu makes a header half as high again as the measured 17, so 17 + 8 = 25.
    EXPECT_EQ (items[0].getHeight(), 17 + 17 / 2);
    EXPECT_EQ (items[1].getHeight(), 20);
    EXPECT_EQ (items[2].getHeight(), 10);
    EXPECT_EQ (items[3].getHeight(), 20);
}

//==============================================================================
using PopupMenuDrawing = MenuColours;

TEST_F (PopupMenuDrawing, PlainOrRoundedBackground)
{
    // On the desktop: the whole rectangle, no stripes.
    const auto plain = testutil::drawToImage (100, 60, [&] (juce::Graphics& g)
                             { lookAndFeel.drawPopupMenuBackgroundWithOptions (g, 100, 60, juce::PopupMenu::Options()); });
    // Neighbouring rows 0 and 1 are both sampled, since stripes would give them different colours.
    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (99, 59), juce::Point<int> (50, 0), juce::Point<int> (50, 1), juce::Point<int> (50, 30) })
        EXPECT_TRUE (colourNear (plain.getPixelAt (p.x, p.y), 0xfff0f0f0)) << p.toString();

    // Inside a parent component: rounded corners and a thin dark outline.
    juce::Component parent;
    const auto rounded = testutil::drawToImage (100, 60, [&] (juce::Graphics& g)
                               { lookAndFeel.drawPopupMenuBackgroundWithOptions (g, 100, 60, juce::PopupMenu::Options().withParentComponent (&parent)); });
    EXPECT_LT (rounded.getPixelAt (0, 0).getAlpha(), 128);
    EXPECT_TRUE (colourNear (rounded.getPixelAt (50, 30), 0xfff0f0f0));
    EXPECT_TRUE (colourNear (rounded.getPixelAt (50, 1), 0xfff0f0f0));
    const auto edge = rounded.getPixelAt (50, 0);
    // How dark the edge pixel gets depends on how much of it the outline covers, so red is only
    // held between 0x40 (64) and 0xf0 - 30 (210).
    EXPECT_LT (edge.getRed(), 0xf0 - 30); // the outline darkens the edge pixel
    EXPECT_GT (edge.getRed(), 0x40);      // but it is thin
}

TEST_F (PopupMenuDrawing, SeparatorIsAFaintLineInsetByTen)
{
    // Area (0, 3, 200, 9): the line runs at y = 3 + 9 / 2 = 7, 0.57 thick. Four times
    // magnified it covers rows 26.9 to 29.1.
    const auto image = testutil::drawToImage (200, 12, [&] (juce::Graphics& g)
                             { lookAndFeel.drawPopupMenuItem (g, { 0, 3, 200, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr); },
                             4.0f);
    // This is the menu's blue text colour at 30 % alpha, as 0.3 * 255 is about 76, or 0x4c. Rows
    // 27 and 28 are the two that the line covers completely, so only they show the full value.
    EXPECT_TRUE (colourNear (image.getPixelAt (400, 27), 0x4c0000ff));
    EXPECT_TRUE (colourNear (image.getPixelAt (400, 28), 0x4c0000ff));
    EXPECT_EQ (image.getPixelAt (400, 25).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (400, 30).getAlpha(), 0);
    EXPECT_TRUE (colourNear (image.getPixelAt (41, 28), 0x4c0000ff));  // x 10.25
    EXPECT_EQ (image.getPixelAt (38, 28).getAlpha(), 0);                // x 9.5
    EXPECT_TRUE (colourNear (image.getPixelAt (758, 28), 0x4c0000ff)); // x 189.5
    EXPECT_EQ (image.getPixelAt (761, 28).getAlpha(), 0);               // x 190.25
    // Partly covered rows count here, so 26.9 to 29.1 touches the four rows 26 to 29. Across, the
    // inset of 10 on both sides leaves 180 units, or 720 pixels.
    EXPECT_EQ (inkBounds (image, 0), juce::Rectangle<int> (40, 26, 720, 4));
}

TEST_F (PopupMenuDrawing, HighlightOnlyForActiveItemsAndDimmedWhenInactive)
{
    const juce::Rectangle<int> area (0, 0, 200, 20);
    const juce::Point<int> barOnly (190, 10); // inside the bar, right of any text

    // Active and highlighted: a rounded bar in the highlight colour, shrunk by 1.
    auto image = item (area, true, true);
    EXPECT_TRUE (colourNear (image.getPixelAt (barOnly.x, barOnly.y), 0xff7fbf7f));
    // Row 0 stays empty and row 1 is fully coloured, which pins the shrinking by 1 to the exact
    // pixel.
    EXPECT_EQ (image.getPixelAt (100, 0).getAlpha(), 0);
    EXPECT_TRUE (colourNear (image.getPixelAt (100, 1), 0xff7fbf7f));
    EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 200); // corner 3

    // Highlighted but disabled: no bar, text at half alpha.
    image = item (area, false, true);
    EXPECT_EQ (image.getPixelAt (barOnly.x, barOnly.y).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (100, 1).getAlpha(), 0);
    const int dimmed = maxAlpha (image);
    const int normal = maxAlpha (item (area, true, false));
    // The two maxima are compared as a ratio instead of with a fixed alpha, because thin strokes
    // may not reach full coverage at this size. The same text drawn twice has the same coverage,
    // so only the dimming is left.
    EXPECT_NEAR ((double) dimmed / normal, 0.5, 0.02);

    // A colour of the item's own replaces the menu's text colour.
    const juce::Colour own (0xff00aa00);
    image = item (area, true, false, "HHHH", &own);
    bool foundGreen = false, foundBlue = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Faint edge pixels are skipped, as their colour is imprecise at low alpha. The item's
            // own green is 0xaa (170), well above 120, while its blue is 0. The menu's blue would
            // set the other flag.
            foundGreen |= c.getAlpha() > 100 && c.getGreen() > 120 && c.getBlue() < 60;
            foundBlue |= c.getAlpha() > 100 && c.getBlue() > 120;
        }
    EXPECT_TRUE (foundGreen);
    EXPECT_FALSE (foundBlue);
}

TEST_F (PopupMenuDrawing, ItemFontIsCappedAtTheHeightOverOnePointThree)
{
    // 15 is kept in items 20 high (15 <= 20 / 1.3) and in higher ones; 16 high draws
    // at 16 / 1.3 = 12.3. Measured as the ink height of a capital H.
    const auto capHeight = [&] (int itemHeight)
    { return inkBounds (item ({ 0, 0, 200, itemHeight }, true, false, "H", nullptr, 4.0f)).getHeight() / 4.0; };

    const double at20 = capHeight (20), at30 = capHeight (30), at16 = capHeight (16);
    EXPECT_NEAR (at20, at30, 0.5);
    EXPECT_NEAR (at16 / at20, 12.307693 / 15.0, 0.05);

    // The text starts right of the icon strip of 5/4 of the height.
    const auto ink = inkBounds (item ({ 0, 0, 200, 20 }, true, false, "H"));
    // The item is first shrunk by 1 on every side, which leaves a height of 18, and 18 * 5 / 4 is
    // 22 in whole numbers. The text therefore starts at 1 + 22 = 23, with up to 3 more for the
    // space before the letter.
    EXPECT_GE (ink.getX(), 1 + 22);
    EXPECT_LE (ink.getX(), 1 + 22 + 3);
}

TEST_F (PopupMenuDrawing, TicksSubMenuArrowsAndShortcuts)
{
    const juce::Rectangle<int> area (0, 0, 200, 20);
    const auto render = [&] (bool ticked, bool subMenu, const juce::String& shortcut)
    {
        return testutil::drawToImage (200, 20, [&] (juce::Graphics& g)
                     { lookAndFeel.drawPopupMenuItem (g, area, false, true, false, ticked, subMenu, "Item", shortcut, nullptr, nullptr); });
    };
    const auto plain = render (false, false, {});
    // In the shrunk item the strip runs from x = 1 and is 22 wide and 18 high. Taking 3 off each
    // side gives (4, 4, 16, 12).
    const juce::Rectangle<int> iconArea (4, 4, 16, 12);    // the strip of 22 less 3 on every side
    const juce::Rectangle<int> arrowArea (185, 0, 15, 20); // the right end of the item

    // The plain item must be empty in both areas first, otherwise ink found there later would
    // prove nothing about the tick or the arrow.
    EXPECT_TRUE (inkBounds (plain.getClippedImage (iconArea), 0).isEmpty());
    EXPECT_FALSE (inkBounds (render (true, false, {}).getClippedImage (iconArea), 0).isEmpty());
    EXPECT_TRUE (inkBounds (plain.getClippedImage (arrowArea), 0).isEmpty());
    EXPECT_FALSE (inkBounds (render (false, true, {}).getClippedImage (arrowArea), 0).isEmpty());

    // A shortcut is drawn right-aligned in the text's rectangle.
    const auto withShortcut = inkBounds (render (false, false, "Ctrl+S"));
    // The word at the left ends far short of 185 and no submenu arrow is drawn, so ink this far
    // right can only be the shortcut.
    EXPECT_GT (withShortcut.getRight(), 185);

    // An icon replaces the tick and is drawn into the icon area.
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f)));
    icon.setFill (juce::Colour (0xffff00ff));
    const auto withIcon = testutil::drawToImage (200, 20, [&] (juce::Graphics& g)
                                { lookAndFeel.drawPopupMenuItem (g, area, false, true, false, true, false, "Item", {}, &icon, nullptr); });
    // The crop starts at the origin, so its coordinates are those of the whole image and can be
    // compared with the icon area directly. Its width of 23 ends where the text begins and keeps
    // the letters out. The icon of 100 by 100 has to be scaled down to the height of 12.
    const auto iconInk = inkBounds (withIcon.getClippedImage ({ 0, 0, 23, 20 }));
    EXPECT_TRUE (juce::Rectangle<int> (4, 4, 16, 12).contains (iconInk)) << iconInk.toString();
    EXPECT_EQ (iconInk.getHeight(), 12);
}

TEST_F (PopupMenuDrawing, SectionHeadersAreUpperCaseBottomLeft)
{
    const auto header = [&] (const juce::String& name)
    { return testutil::drawToImage (200, 30, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuSectionHeader (g, { 0, 0, 200, 30 }, name); }); };

    const auto mixed = header ("GUI Size");
    EXPECT_TRUE (sameImage (mixed, header ("GUI SIZE")));
    EXPECT_TRUE (sameImage (mixed, header ("gui size")));
    // A different text must give a different picture, which shows that the equal images above
    // aren't just blank.
    EXPECT_FALSE (sameImage (mixed, header ("GUI Sizes")));

    const auto ink = inkBounds (mixed);
    EXPECT_GE (ink.getX(), 12);
    EXPECT_LE (ink.getX(), 14);
    EXPECT_LE (ink.getBottom(), 24); // within the top 0.8 of the area
    EXPECT_GE (ink.getBottom(), 20); // and at its bottom

    bool green = false;
    for (int y = ink.getY(); y < ink.getBottom(); ++y)
        for (int x = ink.getX(); x < ink.getRight(); ++x)
            green |= colourNear (mixed.getPixelAt (x, y).withAlpha ((juce::uint8) 255), 0xff00ff00, 2);
    EXPECT_TRUE (green);
}

//==============================================================================
TEST (ComboBoxDrawing, RoundedBodyAndDoubleArrowDimmedWhenDisabled)
{
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor (&processor);
    auto& lookAndFeel = *tesk::PluginEditor::sharedLookAndFeel;

    juce::ComboBox box;
    // As a child of the editor the box counts as disabled whenever the editor is, which the second
    // dimming check below relies on.
    editor.addAndMakeVisible (box);
    box.setBounds (0, 0, 120, 24);
    // With a transparent body, the arrows are the only ink that the bounds and alpha checks can
    // find.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff000000));

    const juce::Rectangle<int> button (96, 0, 24, 24);
    const auto render = [&]
    {
        return testutil::drawToImage (120, 24, [&] (juce::Graphics& g)
                     { lookAndFeel.drawComboBox (g, 120, 24, false, button.getX(), button.getY(), button.getWidth(), button.getHeight(), box); });
    };

    // The arrows fill (buttonX + w / 4, buttonY + h / 5, w / 2, 0.6 h) = (102, 4.8, 12, 14.4).
    auto image = render();
    const auto ink = inkBounds (image, 0);
    // From 4.8 down 14.4 ends at 19.2, so the partly covered rows 4 and 19 belong to the ink and
    // the allowed height is 16 instead of 14.
    EXPECT_TRUE (juce::Rectangle<int> (102, 4, 12, 16).contains (ink)) << ink.toString();
    EXPECT_GE (ink.getWidth(), 10);
    EXPECT_EQ (maxAlpha (image), 255);
    // The centre of the arrow area, as 102 + 6 = 108 and 4.8 + 7.2 = 12.
    EXPECT_EQ (image.getPixelAt (108, 12).getAlpha(), 0); // the gap between the two triangles

    box.setEnabled (false);
    image = render();
    EXPECT_NEAR (maxAlpha (image), 77, 1); // 30 % of 255
    // Enabled again first, so that the next dimming can come only from the disabled editor.
    box.setEnabled (true);
    editor.setEnabled (false);
    EXPECT_NEAR (maxAlpha (render()), 77, 1);
    editor.setEnabled (true);

    // The body: a rounded rectangle in the box's background colour.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff336699));
    image = render();
    EXPECT_TRUE (colourNear (image.getPixelAt (50, 12), 0xff336699));
    EXPECT_TRUE (colourNear (image.getPixelAt (50, 0), 0xff336699));
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 160);
}

TEST (ComboBoxDrawing, TextLabelPlacementFontAndColours)
{
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor (&processor);
    auto& lookAndFeel = *tesk::PluginEditor::sharedLookAndFeel;

    juce::ComboBox box;
    box.setColour (juce::Label::textColourId, juce::Colour (0xff123456));
    box.setBounds (0, 0, 120, 20);

    // The look-and-feel hands over a newly made label, which the caller has to delete. Here no
    // combo box takes it, so the pointer does.
    std::unique_ptr<juce::Label> label (lookAndFeel.createComboBoxTextBox (box));
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (label->getText().isEmpty());
    EXPECT_TRUE (label->getName().isEmpty());
    EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (2, 2, 2, 0));
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), 0xff123456u);

    lookAndFeel.positionComboBoxText (box, *label);
    // The width is that of the box less a square button as wide as the box is high, plus 3, which
    // gives 103. At height 10 the same sum gives 120 - 10 + 3 = 113.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 0, 120 - 20 + 3, 20));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 15.0f);
    box.setBounds (0, 0, 120, 10);
    // Called again because the label doesn't follow the box by itself here: bounds and font are
    // worked out from the box's size at each call. The font stays at 15 in a box 20 high and drops
    // to 9 in one of 10.
    lookAndFeel.positionComboBoxText (box, *label);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 0, 113, 10));
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 9.0f);
}
