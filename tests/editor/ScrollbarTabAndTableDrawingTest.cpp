/*
 * Paints single look-and-feel elements into images and checks chosen pixels, ink bounds and
 * measured sizes against fixed numbers. The tests that need an editor take the shared
 * look-and-feel through a fixture and add their components to its editor; the tree-view and
 * folder-icon tests build their own instance. Some tests call a drawing method directly with
 * hand-picked geometry, others paint a real JUCE component so that its own layout and calls are
 * covered too. The images start transparent, so alpha 0 means that nothing was drawn there.
 */
#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"

#include "framework/editor/LookNFeel.h"

#include <gtest/gtest.h>

using tesk::LookNFeel;

using testutil::colourNear;
using testutil::inkBounds;
using testutil::sameImage;

namespace
{
// Members are built in this order and destroyed in reverse: the editor holds a pointer to the
// processor, so the processor has to come first and go last.
struct EditorFixture : ::testing::Test
{
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor { &processor };
    // Bound once, when the fixture is built and after the editor exists; the shared object must be
    // there at that moment, because the pointer is dereferenced here.
    LookNFeel& lookAndFeel = *tesk::PluginEditor::sharedLookAndFeel;
};

// Both are opaque greys with equal channels, which is why later tests can compare the red channel
// alone.
constexpr juce::uint32 backgroundTop = 0xffdcdcdc;
constexpr juce::uint32 backgroundMiddle = 0xffbebebe;
} // namespace

//==============================================================================
using ScrollbarDrawing = EditorFixture;

TEST_F (ScrollbarDrawing, ThinCapsuleThumbWithoutTrackOrButtons)
{
    EXPECT_FALSE (lookAndFeel.areScrollbarButtonsVisible());
    EXPECT_EQ (lookAndFeel.getScrollbarEffect(), nullptr);
    EXPECT_EQ (lookAndFeel.getDefaultScrollbarWidth(), 16);

    juce::ScrollBar bar (true);
    editor.addAndMakeVisible (bar);
    EXPECT_EQ (lookAndFeel.getMinimumScrollbarThumbSize (bar), 20);
    EXPECT_EQ (lookAndFeel.getScrollbarButtonSize (bar), 10);

    // Draws a thumb that starts at 20 and is 40 long. The bar is captured by reference, so a
    // colour set on it later shows in the next call.
    const auto vertical = [&] (bool over, bool down)
    { return testutil::drawToImage (16, 100, [&] (juce::Graphics& g) { lookAndFeel.drawScrollbar (g, bar, 0, 0, 16, 100, true, 20, 40, over, down); }); };

    // A 16-wide bar: the thumb is 8 wide at x 4..12 and runs 24..56, with round ends.
    auto image = vertical (false, false);
    // The thumb is inset by 4 on each side: 20 + 4 = 24 for the top, 40 - 8 = 32 for the length,
    // 16 - 8 = 8 for the width.
    EXPECT_EQ (inkBounds (image, 0), juce::Rectangle<int> (4, 24, 8, 32));
    EXPECT_TRUE (colourNear (image.getPixelAt (4, 40), 0x40000000));
    EXPECT_TRUE (colourNear (image.getPixelAt (11, 40), 0x40000000));
    // Columns 3 and 12 are the first ones outside the thumb, so a track behind it would show up
    // here.
    EXPECT_EQ (image.getPixelAt (3, 40).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (12, 40).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (4, 24).getAlpha(), 0x20); // rounded off by the corner of 4
    // With a corner of 4 on a width of 8 the two arcs meet at x = 8, so this pixel is almost fully
    // covered; the tolerance of 8 allows for the antialiased remainder.
    EXPECT_TRUE (colourNear (image.getPixelAt (8, 24), 0x40000000, 8));

    // Brighter under the mouse or while dragged: alpha times 1.5.
    EXPECT_TRUE (colourNear (vertical (true, false).getPixelAt (8, 40), 0x60000000));
    // 0x40 is 64, and 64 * 1.5 = 96 = 0x60. Hovering and dragging give the same result, each on
    // its own.
    EXPECT_TRUE (colourNear (vertical (false, true).getPixelAt (8, 40), 0x60000000));

    // Horizontal: 8 high at y 4..12.
    image = testutil::drawToImage (100, 16, [&] (juce::Graphics& g) { lookAndFeel.drawScrollbar (g, bar, 0, 0, 100, 16, false, 10, 50, false, false); });
    // The same inset along the other axis: 10 + 4 = 14 for the left edge and 50 - 8 = 42 for the
    // length.
    EXPECT_EQ (inkBounds (image, 0), juce::Rectangle<int> (14, 4, 42, 8));

    // No thumb, nothing drawn.
    image = testutil::drawToImage (16, 100, [&] (juce::Graphics& g) { lookAndFeel.drawScrollbar (g, bar, 0, 0, 16, 100, true, 0, 0, true, false); });
    // The mouse is over the bar in this call, so hovering alone must not bring anything out.
    EXPECT_TRUE (inkBounds (image, 0).isEmpty());

    // An explicit thumb colour replaces the scheme's, and takes the hover rule too.
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80ff0000));
    EXPECT_TRUE (colourNear (vertical (false, false).getPixelAt (8, 40), 0x80ff0000, 3));
    // 0x80 is 128, and 128 * 1.5 = 192 = 0xc0.
    EXPECT_TRUE (colourNear (vertical (true, false).getPixelAt (8, 40), 0xc0ff0000, 3));
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xc0ff0000));
    // 192 * 1.5 would be 288, so the alpha has to stop at 255 instead of wrapping round.
    EXPECT_TRUE (colourNear (vertical (true, false).getPixelAt (8, 40), 0xffff0000));
}

TEST_F (ScrollbarDrawing, RealScrollBarsPaintThroughTheLookAndFeel)
{
    juce::ScrollBar bar (true);
    editor.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 16, 200);
    bar.setRangeLimits (0.0, 100.0);
    // The arguments are start and size: the view begins at 25 of 100, which puts the thumb at 50
    // of the 200 pixels before its inset of 4.
    bar.setCurrentRange (25.0, 50.0);

    const auto image = testutil::paintToImage (bar);
    const auto ink = inkBounds (image, 0);
    EXPECT_EQ (ink.getX(), 4);
    EXPECT_EQ (ink.getWidth(), 8);
    EXPECT_EQ (ink.getY(), 50 + 4); // no buttons: the thumb starts at a quarter of the height
    EXPECT_EQ (image.getPixelAt (8, 10).getAlpha(), 0); // no track
}

//==============================================================================
TEST (TreeViewDrawing, TriangleByStateAndBackgroundBrightness)
{
    LookNFeel lookAndFeel;
    const auto render = [&] (juce::Colour background, bool open, bool over)
    {
        return testutil::drawToImage (20, 20, [&] (juce::Graphics& g)
                     { lookAndFeel.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 20.0f, 20.0f }, background, open, over); });
    };

    // Target (2, 5, 18, 10): the unit triangle scaled to 10 x 10, centred at x 6..16.
    const auto white = juce::Colours::white, dark = juce::Colour (0xff202020);
    // The triangle's corners are (6, 5), (6, 15) and (16, 10). At x = 7.5 it spans y 5.75 to
    // 14.25, which takes in row 13; at x = 14.5 it spans only 9.25 to 10.75, which leaves out row
    // 6.
    auto closed = render (white, false, false);
    EXPECT_TRUE (inkBounds (closed, 0).expanded (0, 0) == juce::Rectangle<int> (6, 5, 10, 10));
    EXPECT_TRUE (colourNear (closed.getPixelAt (7, 10), 0x66000000));
    EXPECT_TRUE (colourNear (closed.getPixelAt (7, 13), 0x66000000)); // the closed one points right:
    EXPECT_EQ (closed.getPixelAt (14, 6).getAlpha(), 0);               // full height at the left only

    // Now the corners are (6, 5), (16, 5) and (11, 15), so the same two probe pixels swap roles:
    // (14, 6) is inside and (7, 13) is outside.
    auto open = render (white, true, false);
    EXPECT_TRUE (colourNear (open.getPixelAt (14, 6), 0x66000000)); // the open one points down:
    EXPECT_EQ (open.getPixelAt (7, 13).getAlpha(), 0);               // full width at the top only

    // The mouse adds 0x33 to the alpha: 0x66 becomes 0x99 on a light background, and 0x99 becomes
    // 0xcc on a dark one, where the triangle is white.
    EXPECT_TRUE (colourNear (render (white, false, true).getPixelAt (7, 10), 0x99000000));
    EXPECT_TRUE (colourNear (render (dark, false, false).getPixelAt (7, 10), 0x99ffffff, 3));
    EXPECT_TRUE (colourNear (render (dark, true, true).getPixelAt (10, 7), 0xccffffff, 3));
}

//==============================================================================
using TabDrawing = EditorFixture;

TEST_F (TabDrawing, BestWidthIsTheTextPlusTwelveWithinTwoToEightDepths)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    editor.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 500, 20);
    bar.addTab (" ", juce::Colours::white, -1); // only white space: nothing to measure
    bar.addTab ("A tab name so long that it runs well beyond eight depths", juce::Colours::white, -1);
    bar.addTab ("Presets", juce::Colours::white, -1);
    auto& empty = *bar.getTabButton (0);
    auto& longName = *bar.getTabButton (1);
    auto& presets = *bar.getTabButton (2);

    EXPECT_EQ (lookAndFeel.getTabButtonOverlap (20), -1);
    EXPECT_EQ (lookAndFeel.getTabButtonOverlap (7), -1);
    EXPECT_EQ (lookAndFeel.getTabButtonSpaceAroundImage(), 0);

    // At a depth of 20 the limits are 2 * 20 = 40 and 8 * 20 = 160; the blank name falls to the
    // lower one and the long name is cut at the upper one.
    EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (empty, 20), 40);
    EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (longName, 20), 160);

    const auto font = juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 11.0f);
    // The - 2 and + 2 cancel out, so the width is the text's, rounded up, plus 12.
    const int expected = (int) std::ceil (font.getStringWidthFloat ("Presets")) - 2 + 12 + 2;
    // If the name were narrower than this, the lower limit would decide the width and the checks
    // below would say nothing about measuring text.
    ASSERT_GT (expected, 40);
    EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (presets, 20), expected);

    // Surrounding white space is not measured; an extra component adds its width.
    presets.setButtonText ("  Presets  ");
    EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (presets, 20), expected);
    auto* extra = new juce::Component();
    extra->setSize (30, 12);
    // The button takes ownership of the component and deletes it, so the test must not.
    presets.setExtraComponent (extra, juce::TabBarButton::afterText);
    EXPECT_EQ (lookAndFeel.getTabButtonBestWidth (presets, 20), expected + 30);

    // The extra component's place loses 4 at its top and bottom.
    juce::Rectangle<int> textArea (0, 0, 100, 20), juceArea = textArea;
    // The call also shrinks the text area it is given, so both versions start from equal copies
    // and the leftovers are compared as well.
    const auto ours = lookAndFeel.getTabButtonExtraComponentBounds (presets, textArea, *extra);
    // The qualified name skips the override and gives JUCE's own placement for the same button.
    const auto juces = lookAndFeel.juce::LookAndFeel_V2::getTabButtonExtraComponentBounds (presets, juceArea, *extra);
    EXPECT_EQ (ours, juces.withTrimmedTop (4).withTrimmedBottom (4));
    EXPECT_EQ (textArea, juceArea);
}

TEST_F (TabDrawing, FlatTabsFrontInBackgroundTopOthersSmallerInBackgroundMiddle)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    editor.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 300, 30);
    bar.addTab ("One", juce::Colours::white, -1);
    bar.addTab ("Two", juce::Colours::white, -1);
    bar.setCurrentTabIndex (0);
    auto& front = *bar.getTabButton (0);
    auto& back = *bar.getTabButton (1);
    // Which tab counts as the front one follows from the toggle state, so both states are
    // confirmed before any colour is judged.
    ASSERT_TRUE (front.getToggleState());
    ASSERT_FALSE (back.getToggleState());

    const auto render = [&] (juce::TabBarButton& button, bool over, bool down)
    { return testutil::drawToImage (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) { lookAndFeel.drawTabButton (button, g, over, down); }); };

    // Front: the whole active area less 1.5 at top and bottom.
    const int h = front.getHeight();
    auto image = render (front, false, false);
    EXPECT_TRUE (colourNear (image.getPixelAt (0, h / 2), backgroundTop));
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 2), backgroundTop));
    // The edge lies at y = 1.5 and covers half of row 1, hence an alpha of about 255 / 2; row 0 is
    // not touched. The bottom edge at h - 1.5 does the same to row h - 2.
    EXPECT_NEAR (image.getPixelAt (0, 1).getAlpha(), 128, 2);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_NEAR (image.getPixelAt (0, h - 2).getAlpha(), 128, 2);

    // Others: inset 1.5 on every side first (1 under the mouse, 2 while pressed).
    struct Case { bool over, down; float inset; };
    for (const auto& c : { Case { false, false, 1.5f }, Case { true, false, 1.0f }, Case { false, true, 2.0f } })
    {
        image = render (back, c.over, c.down);
        // The threshold of 200 leaves out half-covered edge pixels, so the bounds begin at the
        // first fully covered one, which is why the expected values are rounded up.
        const auto ink = inkBounds (image, 200);
        EXPECT_EQ (ink.getX(), (int) std::ceil (c.inset)) << c.inset;
        // The vertical inset adds to the common 1.5: 1.5 gives 3, 1.0 gives 2.5 and so row 3, 2.0
        // gives 3.5 and so row 4.
        EXPECT_EQ (ink.getY(), (int) std::ceil (c.inset + 1.5f)) << c.inset;
        EXPECT_EQ (ink.getBottom(), h - (int) std::ceil (c.inset + 1.5f)) << c.inset;
        EXPECT_TRUE (colourNear (image.getPixelAt (ink.getX(), h / 2), backgroundMiddle)) << c.inset;
    }
}

TEST_F (TabDrawing, TextContrastsWithTheTabColourUnlessTheBarSetsOne)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    editor.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 300, 30);
    bar.addTab ("MMMM", juce::Colours::white, -1);
    bar.addTab ("MMMM", juce::Colours::black, -1);
    bar.setCurrentTabIndex (0);
    auto& front = *bar.getTabButton (0);
    auto& back = *bar.getTabButton (1);

    // The darkest and lightest pixels inside the text.
    const auto extremes = [&] (juce::TabBarButton& button, bool over)
    {
        const auto image = testutil::drawToImage (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) { lookAndFeel.drawTabButton (button, g, over, false); });
        int darkest = 255, lightest = 0;
        // The margin of 4 keeps the tab's uncovered border out of the scan; a transparent pixel
        // reads as red 0 and would pass for the darkest text.
        for (int y = 4; y < image.getHeight() - 4; ++y)
            for (int x = 4; x < image.getWidth() - 4; ++x)
            {
                darkest = std::min (darkest, (int) image.getPixelAt (x, y).getRed());
                lightest = std::max (lightest, (int) image.getPixelAt (x, y).getRed());
            }
        return std::pair<int, int> (darkest, lightest);
    };

    // White tab colour: black text at alpha 0xcc (full under the mouse) over 0xdc.
    EXPECT_LT (extremes (front, false).first, 0xdc - 100);
    EXPECT_LT (extremes (front, true).first, extremes (front, false).first);
    // Black tab colour: white text over 0xbe.
    EXPECT_GT (extremes (back, false).second, 0xbe + 30);

    // A colour set on the bar is used as it is.
    bar.setColour (juce::TabbedButtonBar::frontTextColourId, juce::Colour (0xffff0000));
    const auto red = testutil::drawToImage (front.getWidth(), front.getHeight(), [&] (juce::Graphics& g) { lookAndFeel.drawTabButton (front, g, false, false); });
    bool foundRed = false;
    for (int y = 0; y < red.getHeight(); ++y)
        for (int x = 0; x < red.getWidth(); ++x)
        {
            const auto c = red.getPixelAt (x, y);
            // Grey pixels have equal red and green and cannot pass, so a hit comes only from the
            // text colour.
            foundRed |= c.getRed() > 240 && c.getGreen() < 80;
        }
    EXPECT_TRUE (foundRed);
}

TEST_F (TabDrawing, NoBarBackgroundAndNothingBehindTheFrontTab)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    editor.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 300, 30);
    // Both methods paint into one empty image, so a single stray pixel from either fails the
    // check.
    const auto image = testutil::drawToImage (300, 30, [&] (juce::Graphics& g)
                             {
                                 lookAndFeel.drawTabbedButtonBarBackground (bar, g);
                                 lookAndFeel.drawTabAreaBehindFrontButton (bar, g, 300, 30);
                             });
    EXPECT_TRUE (inkBounds (image, 0).isEmpty());
}

//==============================================================================
using TableHeaderDrawing = EditorFixture;

TEST_F (TableHeaderDrawing, BoldTitlesInTextMainOnBackgroundTop)
{
    juce::TableHeaderComponent header;
    editor.addAndMakeVisible (header);
    header.addColumn ("MMMMMMMMMMMMMMMMMMMMMMMMMM", 1, 100);
    header.addColumn ("Size", 2, 80);
    header.setBounds (0, 0, 300, 24);

    const auto image = testutil::paintToImage (header);
    // The columns end at 100 + 80 = 180, so this pixel shows the bare header to the right of them.
    EXPECT_TRUE (colourNear (image.getPixelAt (299, 12), backgroundTop));
    EXPECT_TRUE (colourNear (image.getPixelAt (100, 2), backgroundTop));   // no column separator
    EXPECT_TRUE (colourNear (image.getPixelAt (150, 23), backgroundTop));  // no bottom line

    // The long title is cut with an ellipsis, 4 in from both edges of its column.
    int first = -1, last = -1, darkest = 255;
    // Columns are scanned from left to right: the first hit fixes the left edge of the text, and
    // each later one moves the right edge on. A pixel counts as text when it is more than 40
    // darker than the background.
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 24; ++y)
            if (image.getPixelAt (x, y).getRed() < 0xdc - 40)
            {
                if (first < 0)
                    first = x;
                last = x;
                darkest = std::min (darkest, (int) image.getPixelAt (x, y).getRed());
            }
    EXPECT_GE (first, 4);
    EXPECT_LE (first, 6);
    EXPECT_LE (last, 100 - 4);
    // The cut falls between characters, so the text may stop short of the limit of 96; 12 pixels
    // of slack cover that.
    EXPECT_GE (last, 100 - 16);
    EXPECT_LT (darkest, 0x40); // "textmain" is 0xff141414

    // Ligatures in titles are expanded.
    juce::TableHeaderComponent other;
    editor.addAndMakeVisible (other);
    other.addColumn (juce::String::fromUTF8 ("\xef\xac\x81lter"), 1, 100);
    other.setBounds (0, 0, 300, 24);
    juce::TableHeaderComponent plain;
    editor.addAndMakeVisible (plain);
    plain.addColumn ("filter", 1, 100);
    plain.setBounds (0, 0, 300, 24);
    // The headers have the same size and column width, so equal pixels mean that both titles were
    // drawn as the same text.
    const auto a = testutil::paintToImage (other), b = testutil::paintToImage (plain);
    bool same = true;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 300; ++x)
            same &= a.getPixelAt (x, y) == b.getPixelAt (x, y);
    EXPECT_TRUE (same);
}

//==============================================================================
TEST (FolderImage, OneDrawableForTheLookAndFeelsLife)
{
    LookNFeel lookAndFeel;
    // The icon is made on first request. A private instance is used here so that no earlier
    // painting can have created it already.
    EXPECT_EQ (lookAndFeel.folderImage, nullptr);

    const auto* first = lookAndFeel.getDefaultFolderImage();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (lookAndFeel.getDefaultFolderImage(), first);
    // The look-and-feel keeps ownership, and callers receive a plain pointer that is valid only as
    // long as it lives.
    EXPECT_EQ (lookAndFeel.folderImage.get(), first);

    const auto* path = dynamic_cast<const juce::DrawablePath*> (first);
    ASSERT_NE (path, nullptr);
    EXPECT_EQ (path->getFill().colour, juce::Colour (0xff000000));
    const auto outline = path->getPath();
    EXPECT_EQ (outline.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 16.0f));
    EXPECT_TRUE (outline.contains (10.0f, 8.0f));
    EXPECT_TRUE (outline.contains (3.0f, 0.5f));   // the tab at the top left
    EXPECT_FALSE (outline.contains (14.0f, 1.0f)); // beside the tab
    EXPECT_FALSE (outline.contains (0.1f, 0.1f));  // rounded corner
}

//==============================================================================
using FileBrowserDrawing = EditorFixture;

TEST_F (FileBrowserDrawing, JucesOwnFileListDrawsFoldersAndScrollBarInThisStyle)
{
    // On Linux without a native chooser, JUCE's own file browser shows the preset
    // folders: its rows take the folder icon and its list the scroll-bar thumb.
    const auto folder = juce::File::createTempFile ("browser");
    ASSERT_TRUE (folder.createDirectory());
    for (int i = 0; i < 30; ++i)
        folder.getChildFile ("Folder " + juce::String (i)).createDirectory();

    // The contents object refers to both the thread and the filter, so they are declared before it
    // and outlive it; nothing is scanned until the thread runs.
    juce::TimeSliceThread thread ("file list");
    thread.startThread();
    juce::WildcardFileFilter filter ("*", "*", "all");
    juce::DirectoryContentsList contents (&filter, thread);
    contents.setDirectory (folder, true, true);
    // The count is checked along with the loading flag, and the number of rounds is bounded so
    // that a stalled scan fails the assertion below instead of hanging the test.
    for (int i = 0; i < 200 && (contents.isStillLoading() || contents.getNumFiles() < 30); ++i)
        testutil::pumpMessages (10);
    ASSERT_EQ (contents.getNumFiles(), 30);

    juce::FileListComponent list (contents);
    editor.addAndMakeVisible (list);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
    list.setBounds (0, 0, 200, 120);
    list.updateContent(); // the contents finished loading before the list listened
    testutil::pumpMessages (20);

    // Still null before painting, which shows that it is the list's own painting that asks for the
    // icon.
    ASSERT_EQ (lookAndFeel.folderImage, nullptr);
    const auto image = testutil::paintToImage (list);
    EXPECT_NE (lookAndFeel.folderImage, nullptr);

    // The first row's icon, black, within its first 32 pixels.
    const int rowHeight = list.getRowHeight();
    int black = 0;
    for (int y = 2; y < rowHeight - 2; ++y)
        for (int x = 2; x < 30; ++x)
            black += image.getPixelAt (x, y).getBrightness() < 0.1f ? 1 : 0;
    EXPECT_GT (black, 40);

    // The vertical scroll bar: 16 wide, a grey capsule at x 188..196 on white, no track.
    auto& bar = list.getVerticalScrollBar();
    ASSERT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getWidth(), 16);
    // The bar's origin in the list's coordinates; with the bar 16 wide at the right of 200 pixels
    // this is 184, and the thumb's inset of 4 leads to 188.
    const int barX = list.getLocalPoint (&bar, juce::Point<int>()).x;
    const auto thumbPixel = image.getPixelAt (barX + 8, 10); // the thumb is at least 20 long, inset 4
    // An alpha of 64 over white leaves 255 * (1 - 64 / 255) = 191 = 0xbf in each channel.
    EXPECT_TRUE (colourNear (thumbPixel, 0xffbfbfbf, 2)) << thumbPixel.toDisplayString (true); // 0x40000000 over white
    EXPECT_TRUE (colourNear (image.getPixelAt (barX + 2, 20), 0xffffffff));
    // Thirty rows in a height of 120 make a short thumb at the top, so this pixel lies below it
    // and shows the plain list background.
    EXPECT_TRUE (colourNear (image.getPixelAt (barX + 8, 110), 0xffffffff));

    editor.removeChildComponent (&list);
    // The scanning thread is stopped before the folder it reads is deleted.
    thread.stopThread (1000);
    folder.deleteRecursively();
}
