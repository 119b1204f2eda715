/*
 * Draws buttons, toggles, labels and text boxes through the shared look-and-feel into off-screen
 * images, then compares pixels, alpha values or whole images with what is expected. A fixture
 * opens an editor first, because the look-and-feel is reached through a static member of the
 * editor class. The drawing tests add a widget to that editor, set its state, call one drawing
 * method directly and read the returned image. Enablement, toggle state and own colours stay on
 * the widget between drawings, so the order of steps within a test matters. The four suite names
 * are aliases of the one fixture.
 */
#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/LookNFeel.h"

#include <gtest/gtest.h>

using tesk::LookNFeel;

using testutil::colourNear;
using testutil::inkBounds;
using testutil::sameImage;

namespace
{
// Expected colours as ARGB, written out here instead of being read from the scheme, so that a
// changed default shows up as a failure. The grey has alpha 0xbf, so what is read back from an
// image may be off by rounding and is compared with a tolerance of 2.
constexpr juce::uint32 selectionMain = 0xffffa52a;
constexpr juce::uint32 selectionDisabled = 0xff808080;
constexpr juce::uint32 buttonGrey = 0xbfd3d3d3;
constexpr juce::uint32 buttonContent = 0xff141414;

/** An open editor (so scheme colours resolve and the shared look-and-feel is the
    desktop default) with room for the widgets under test. */
struct EditorFixture : ::testing::Test
{
    // Declared before the editor, which takes its address: members are built in this order and
    // destroyed in reverse, so the processor outlives the editor.
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor { &processor };
    // Dereferences the shared pointer while the fixture is being built, so it has to stay below
    // the editor.
    LookNFeel& lookAndFeel = *tesk::PluginEditor::sharedLookAndFeel;

    // Width and height are in logical units. With a scale of 4 a 120 by 20 drawing is read back at
    // four times those coordinates.
    template <typename Draw>
    juce::Image draw (int width, int height, Draw&& drawing, float scale = 1.0f)
    {
        return testutil::drawToImage (width, height, std::forward<Draw> (drawing), scale);
    }
};

/** The rows that hold ink of at least minAlpha, top to bottom. */
std::vector<int> inkedRows (const juce::Image& image, juce::uint8 minAlpha = 64)
{
    // Leaving the inner loop at the first strong pixel enters a row once only, in rising order, so
    // back() minus front() is the height of the ink. A blank image gives an empty vector, which
    // callers must rule out before using either end.
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
            {
                rows.push_back (y);
                break;
            }
    return rows;
}

int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    // An empty area, or one without ink, gives 0.
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
    return best;
}
} // namespace

using ButtonDrawing = EditorFixture;

TEST_F (ButtonDrawing, BackgroundColourFollowsPressToggleAndEnablement)
{
    juce::TextButton button;
    editor.addAndMakeVisible (button);
    button.setBounds (10, 10, 60, 24);
    // Differs from the selection colours and from the own on colour, so a match shows which source
    // the fill came from.
    const juce::uint32 passed = 0xff204060;

    struct Case { bool down, toggled, enabled, ownOnColour; juce::uint32 expected; const char* what; };
    // Enablement is decided first, then an own on colour, then the scheme's selection colour. The
    // passed colour is used only when the button is neither pressed nor toggled, even if it is
    // disabled.
    const Case cases[] = {
        { false, false, true, false, passed, "idle: the colour passed in" },
        { true, false, true, false, selectionMain, "pressed: selectionmain" },
        { false, true, true, false, selectionMain, "toggled on: selectionmain" },
        { true, false, false, false, selectionDisabled, "pressed while disabled: selectiondisabled" },
        { false, true, false, false, selectionDisabled, "toggled on while disabled" },
        { false, false, false, false, passed, "idle while disabled: the colour passed in" },
        { true, false, true, true, 0xff00c000, "pressed with an own on colour" },
        { false, true, true, true, 0xff00c000, "toggled with an own on colour" },
        { true, false, false, true, selectionDisabled, "disabled wins over an own on colour" },
    };

    // The look-and-feel's own on colour is never used.
    lookAndFeel.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff00ff));

    // One button serves every case, so each round sets toggle, enablement and own colour afresh.
    // Without the removal in the else branch, a green from an earlier round would carry over.
    for (const auto& c : cases)
    {
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        if (c.ownOnColour)
            button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff00c000));
        else
            button.removeColour (juce::TextButton::buttonOnColourId);

        // The pressed state goes in as an argument and the button itself is never pressed. The
        // highlighted argument stays false, so only the three button properties and the press
        // vary.
        const auto image = draw (60, 24, [&] (juce::Graphics& g)
                                 { lookAndFeel.drawButtonBackground (g, button, juce::Colour (passed), false, c.down); });
        // The middle of the 60 by 24 button, far from the inset and the rounded corners, where the
        // fill is whole.
        EXPECT_TRUE (colourNear (image.getPixelAt (30, 12), c.expected)) << c.what;
    }

    // A disabled parent disables the button too.
    button.setEnabled (true);
    // The last case left its own on colour on the button; without it, the result below depends on
    // the parent's state alone.
    button.removeColour (juce::TextButton::buttonOnColourId);
    // The button's own flag is on again here, but isEnabled() also asks the parents, so it now
    // reports false.
    editor.setEnabled (false);
    const auto image = draw (60, 24, [&] (juce::Graphics& g)
                             { lookAndFeel.drawButtonBackground (g, button, juce::Colour (passed), false, true); });
    EXPECT_TRUE (colourNear (image.getPixelAt (30, 12), selectionDisabled));
    editor.setEnabled (true);
}

TEST_F (ButtonDrawing, InsetsAndSquareCornersOnConnectedEdges)
{
    juce::TextButton button;
    editor.addAndMakeVisible (button);
    button.setBounds (0, 0, 40, 20);
    const auto opaque = juce::Colour (0xff000000);

    // Gives the fill's coverage of one pixel. The colour is opaque black on a transparent image,
    // so an alpha of 255 means wholly covered, 0 untouched and about 128 half covered.
    const auto alphaAt = [&] (int flags, bool highlighted, bool down, int x, int y)
    {
        // Set on each call, so no check depends on the edges used by the one before it.
        button.setConnectedEdges (flags);
        const auto image = draw (40, 20, [&] (juce::Graphics& g)
                                 { lookAndFeel.drawButtonBackground (g, button, opaque, highlighted, down); });
        return (int) image.getPixelAt (x, y).getAlpha();
    };

    // Inset 1 when idle, 0.5 when highlighted, 1.5 when pressed.
    EXPECT_EQ (alphaAt (0, false, false, 0, 10), 0);
    // The fill starts at x = 1, which leaves column 0 empty and covers column 1. Row 10 is half
    // way down, clear of the corners.
    EXPECT_EQ (alphaAt (0, false, false, 1, 10), 255);
    // Starting at x = 0.5, the fill covers half of column 0, and 0.5 * 255 is about 128.
    EXPECT_NEAR (alphaAt (0, true, false, 0, 10), 128, 2);
    // Starting at x = 1.5 it covers half of column 1, and column 2 is the first full one.
    EXPECT_NEAR (alphaAt (0, false, true, 1, 10), 128, 2);
    EXPECT_EQ (alphaAt (0, false, true, 2, 10), 255);

    // Unconnected: all four corners rounded by 4.
    EXPECT_LT (alphaAt (0, false, false, 1, 1), 40);
    // The idle fill spans x 1..39 and y 1..19. With radius 4 the top-left arc is centred on (5,
    // 5), and even the nearest point of pixel (1, 1), at (2, 2), is about 4.24 away, so the pixel
    // lies outside the arc. Pixel (38, 18) mirrors it.
    EXPECT_LT (alphaAt (0, false, false, 38, 18), 40);

    // Connected on the left: 0.5 horizontally on both sides, 1 vertically; the left
    // corners square, the right ones still rounded.
    const int left = juce::Button::ConnectedOnLeft;
    // The fill now runs from x = 0.5 to 39.5, so columns 0 and 39 are both half covered although
    // only the left edge is connected.
    EXPECT_NEAR (alphaAt (left, false, false, 0, 10), 128, 2);
    EXPECT_NEAR (alphaAt (left, false, false, 39, 10), 128, 2);
    EXPECT_EQ (alphaAt (left, false, false, 10, 0), 0);
    // The same pixel that was nearly empty with a round corner is now fully covered, which is how
    // a square corner is told from a round one throughout this test.
    EXPECT_EQ (alphaAt (left, false, false, 1, 1), 255);
    EXPECT_EQ (alphaAt (left, false, false, 1, 18), 255);
    EXPECT_LT (alphaAt (left, false, false, 38, 1), 40);

    // Connected only at the bottom: 0.5 vertically, inset 1 horizontally, square bottom corners.
    const int bottom = juce::Button::ConnectedOnBottom;
    // Vertically the fill runs from 0.5 to 19.5, so the top and bottom rows are each half covered.
    EXPECT_NEAR (alphaAt (bottom, false, false, 10, 19), 128, 2);
    EXPECT_NEAR (alphaAt (bottom, false, false, 10, 0), 128, 2);
    EXPECT_EQ (alphaAt (bottom, false, false, 0, 10), 0);
    EXPECT_EQ (alphaAt (bottom, false, false, 1, 18), 255);
    EXPECT_EQ (alphaAt (bottom, false, false, 38, 18), 255);
    EXPECT_LT (alphaAt (bottom, false, false, 1, 1), 40);

    // Connected on the right and at the top: only the bottom-left corner stays round.
    const int rightTop = juce::Button::ConnectedOnRight | juce::Button::ConnectedOnTop;
    // A corner is square as soon as one of the two edges that meet in it is connected. Bottom-left
    // is the only corner here between two unconnected edges.
    EXPECT_EQ (alphaAt (rightTop, false, false, 38, 1), 255);
    EXPECT_EQ (alphaAt (rightTop, false, false, 1, 1), 255);
    EXPECT_EQ (alphaAt (rightTop, false, false, 38, 18), 255);
    EXPECT_LT (alphaAt (rightTop, false, false, 1, 18), 40);
}

TEST_F (ButtonDrawing, TextColourLinesEllipsisAndLigatures)
{
    juce::TextButton button;
    editor.addAndMakeVisible (button);
    // Pure blue and pure red keep the off and on colours apart even in faint, partly covered
    // pixels.
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff0000ff));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff0000));

    // Reads the button's size at the time of the call, so later setBounds calls also change the
    // size of the image.
    const auto textImage = [&] (bool down)
    { return draw (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, down); }); };

    // Off and on colours; half alpha when disabled. Thin strokes rarely cover a whole
    // pixel, so the strongest pixel's colour is compared and its alpha relative to the
    // enabled drawing.
    button.setBounds (0, 0, 120, 30);
    button.setButtonText ("HHHH");
    // Starts from a default colour, whose alpha is 0, so any ink replaces it; on equal alpha the
    // first pixel found is kept.
    const auto strongest = [] (const juce::Image& image)
    {
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    };
    const auto off = strongest (textImage (false));
    // Raising the alpha to 255 removes the effect of partial coverage and leaves only the hue to
    // compare. The next check makes sure the pixel was strong enough for that hue to mean
    // something.
    EXPECT_TRUE (colourNear (off.withAlpha ((juce::uint8) 255), 0xff0000ff, 3));
    EXPECT_GT (off.getAlpha(), 180);
    EXPECT_TRUE (colourNear (strongest (textImage (true)).withAlpha ((juce::uint8) 255), 0xffff0000, 3));
    // With the pressed argument false, the toggle state alone must bring the on colour.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (colourNear (strongest (textImage (false)).withAlpha ((juce::uint8) 255), 0xffff0000, 3));
    button.setToggleState (false, juce::dontSendNotification);
    button.setEnabled (false);
    const auto dimmed = strongest (textImage (false));
    EXPECT_TRUE (colourNear (dimmed.withAlpha ((juce::uint8) 255), 0xff0000ff, 3));
    // Both drawings have the same glyphs in the same places, so coverage cancels out in the
    // quotient and only the dimming factor remains.
    EXPECT_NEAR ((double) dimmed.getAlpha() / off.getAlpha(), 0.5, 0.02);
    button.setEnabled (true);

    // A line feed gives two lines of text; a long text without one stays on one line.
    button.setBounds (0, 0, 120, 40);
    button.setButtonText ("Save\nPreset");
    // Measured in a button 40 high, with the same size for both texts, so the two ink heights can
    // be compared.
    const auto twoLines = inkedRows (textImage (false));
    button.setButtonText ("Save Preset");
    const auto oneLine = inkedRows (textImage (false));
    ASSERT_FALSE (twoLines.empty());
    ASSERT_FALSE (oneLine.empty());
    // From the top of the first line to the bottom of the second takes about one line's ink plus a
    // line step. The factor 1.6 leaves room for differences between fonts.
    EXPECT_GT (twoLines.back() - twoLines.front(), 1.6 * (oneLine.back() - oneLine.front()));

    button.setBounds (0, 0, 40, 40);
    button.setButtonText ("A rather long preset name that cannot fit");
    const auto narrow = inkedRows (textImage (false));
    ASSERT_FALSE (narrow.empty());
    // The bound is the height of the short text's single line plus one row, so wrapping onto a
    // second line would exceed it.
    EXPECT_LE (narrow.back() - narrow.front(), oneLine.back() - oneLine.front() + 1);

    // The ligature characters are drawn as their letters.
    button.setBounds (0, 0, 120, 30);
    // The escapes are the UTF-8 forms of the single characters for "fi" and "fl". The image must
    // match that of the text spelt with separate letters.
    button.setButtonText (juce::String::fromUTF8 ("\xef\xac\x81le \xef\xac\x82ow"));
    const auto withLigatures = textImage (false);
    button.setButtonText ("file flow");
    EXPECT_TRUE (sameImage (withLigatures, textImage (false)));
    EXPECT_EQ (button.getButtonText(), "file flow");
}

TEST_F (ButtonDrawing, WidthToFitTextIsTheTextWidthPlusEight)
{
    juce::TextButton button;
    // A new button has no text, so only the padding is left.
    EXPECT_EQ (lookAndFeel.getTextButtonWidthToFitText (button, 20), 8);

    button.setButtonText ("Save preset");
    for (int height : { 14, 20, 30 })
    {
        const auto font = lookAndFeel.getTextButtonFont (button, height);
        // The sum is cut to a whole number after the padding is added, so a text 61.7 wide gives
        // 69. Rounding up here would make the expectation differ.
        EXPECT_EQ (lookAndFeel.getTextButtonWidthToFitText (button, height), (int) (font.getStringWidthFloat ("Save preset") + 8.0f));
    }
}

//==============================================================================
using ToggleDrawing = EditorFixture;

TEST_F (ToggleDrawing, RoundBoxAndCrossAtHeightTwenty)
{
    juce::ToggleButton toggle ("Tooltips");
    editor.addAndMakeVisible (toggle);
    toggle.setBounds (0, 0, 120, 20);
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xff0000ff));

    // Four times magnified: fontSize 15, boxSize 16.5, boxY 1.75, t 1.2375, so the
    // circle spans x 5.2375..19.2625 (pixels 20.95..77.05) about (12.25, 10).
    constexpr float scale = 4.0f;
    // The image is 480 by 80 pixels, and a pixel index divided by 4 gives the logical position:
    // row 40 is y = 10, the circle's middle.
    const auto render = [&] { return draw (120, 20, [&] (juce::Graphics& g) { lookAndFeel.drawToggleButton (g, toggle, false, false); }, scale); };

    auto off = render();
    EXPECT_EQ (off.getPixelAt (19, 40).getAlpha(), 0);
    // Column 19 ends before the left edge at 20.95 and column 22 begins after it. On the right,
    // column 76 ends at 77, just within 77.05, and column 78 is outside.
    EXPECT_TRUE (colourNear (off.getPixelAt (22, 40), buttonGrey, 2));
    EXPECT_TRUE (colourNear (off.getPixelAt (49, 40), buttonGrey, 2)); // no cross when off
    EXPECT_TRUE (colourNear (off.getPixelAt (76, 40), buttonGrey, 2));
    EXPECT_EQ (off.getPixelAt (78, 40).getAlpha(), 0);
    EXPECT_TRUE (colourNear (off.getPixelAt (49, 13), buttonGrey, 2));  // y 3.25, inside the top
    EXPECT_EQ (off.getPixelAt (49, 10).getAlpha(), 0);                   // y 2.5, above it

    // The text starts at x = int (16.5) + 6 = 22: nothing between the circle and there.
    const auto firstTextColumn = [&] (const juce::Image& image)
    {
        // Starts just past the circle's right edge and goes column by column, so the first hit is
        // the leftmost ink. If there is no text the result is -1, which fails the lower bound
        // below.
        for (int x = 78; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 40)
                    return x;
        return -1;
    };
    // Logical x = 22 is pixel 88. The 12 pixels of play, 3 logical units, allow for the blank
    // space a glyph may have on its left.
    EXPECT_GE (firstTextColumn (off), 88);
    EXPECT_LE (firstTextColumn (off), 88 + 12);

    toggle.setToggleState (true, juce::dontSendNotification);
    auto on = render();
    EXPECT_TRUE (colourNear (on.getPixelAt (22, 40), selectionMain));
    EXPECT_TRUE (colourNear (on.getPixelAt (49, 40), buttonContent));  // the cross's centre
    EXPECT_TRUE (colourNear (on.getPixelAt (40, 31), buttonContent));  // on its diagonal, (10.1, 7.9)
    // Pixel (49, 20) is straight above the centre at y = 5, inside the circle but away from both
    // diagonals.
    EXPECT_TRUE (colourNear (on.getPixelAt (49, 20), selectionMain));  // between the arms

    // An explicit tick colour replaces "buttoncontent"; an own button colour the grey.
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xff00ff00));
    // The toggle is still on, so the centre shows the cross. The next check turns it off first, so
    // that the same pixel shows the circle's fill instead.
    EXPECT_TRUE (colourNear (render().getPixelAt (49, 40), 0xff00ff00));
    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff336699));
    EXPECT_TRUE (colourNear (render().getPixelAt (49, 40), 0xff336699));
}

TEST_F (ToggleDrawing, DisabledDimsOnlyTheText)
{
    juce::ToggleButton toggle ("Tooltips");
    editor.addAndMakeVisible (toggle);
    toggle.setBounds (0, 0, 120, 20);
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xff0000ff));
    toggle.setToggleState (true, juce::dontSendNotification);

    const auto render = [&] { return draw (120, 20, [&] (juce::Graphics& g) { lookAndFeel.drawToggleButton (g, toggle, false, false); }, 4.0f); };
    // Starts at the text's left edge, 22 * 4 = 88, and runs to the right end of the 480 pixel
    // image, leaving the circle out.
    const juce::Rectangle<int> textArea (88, 0, 480 - 88, 80);

    const auto enabled = render();
    EXPECT_GE (maxAlpha (enabled, textArea), 250); // magnified, the strokes cover whole pixels
    toggle.setEnabled (false);
    const auto disabled = render();
    // Half of 255. The strokes reached full alpha when enabled, so the strongest pixel gives the
    // dimming factor directly.
    EXPECT_NEAR (maxAlpha (disabled, textArea), 128, 2);
    // Unlike a text button's background, the circle keeps the selection colour while the toggle is
    // disabled.
    EXPECT_TRUE (colourNear (disabled.getPixelAt (22, 40), selectionMain));
    EXPECT_TRUE (colourNear (disabled.getPixelAt (49, 40), buttonContent));
}

//==============================================================================
using LabelDrawing = EditorFixture;

TEST_F (LabelDrawing, DrawsLikeJuceWithLigaturesExpanded)
{
    juce::Label label ({}, juce::String::fromUTF8 ("\xef\xac\x81lter \xef\xac\x82ow"));
    editor.addAndMakeVisible (label);
    label.setBounds (0, 0, 120, 24);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xffeeeeee));
    label.setColour (juce::Label::textColourId, juce::Colour (0xff0000ff));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));

    const auto render = [&] { return draw (120, 24, [&] (juce::Graphics& g) { lookAndFeel.drawLabel (g, label); }); };
    // Taken before the text changes, since it is the image that the plain spelling is compared
    // with.
    const auto withLigatures = render();
    label.setText ("filter flow", juce::dontSendNotification);
    EXPECT_TRUE (sameImage (withLigatures, render()));

    // Background, text and a one-pixel frame in the outline colour.
    EXPECT_TRUE (colourNear (withLigatures.getPixelAt (0, 12), 0xffff0000));
    EXPECT_TRUE (colourNear (withLigatures.getPixelAt (60, 23), 0xffff0000));
    // Just inside the frame in the top right corner, where the short text does not reach.
    EXPECT_TRUE (colourNear (withLigatures.getPixelAt (118, 2), 0xffeeeeee));

    // Disabled: text and frame at half alpha over the background.
    label.setEnabled (false);
    const auto disabled = render();
    // Half of red over 0xeeeeee: the red channel is (255 + 238) / 2, about 0xf6, and green and
    // blue are 238 / 2 = 0x77.
    EXPECT_TRUE (colourNear (disabled.getPixelAt (0, 12), 0xfff67777, 2));
}

TEST_F (LabelDrawing, WhileEditedOnlyBackgroundAndFrame)
{
    juce::Label label ({}, "HHHH");
    editor.addAndMakeVisible (label);
    label.setBounds (0, 0, 120, 24);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xffeeeeee));
    label.setColour (juce::Label::textColourId, juce::Colour (0xff0000ff));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));
    label.showEditor();
    // Without an open editor the label would draw its text as usual, and the checks below would be
    // about the wrong state.
    ASSERT_TRUE (label.isBeingEdited());

    const auto render = [&]
    {
        return draw (120, 24, [&] (juce::Graphics& g)
                     {
                         // Green appears nowhere else in this test, so it shows whether the
                         // drawing chose a frame colour or used what it found.
                         g.setColour (juce::Colour (0xff00ff00)); // the colour the context had before
                         lookAndFeel.drawLabel (g, label);
                     });
    };

    auto image = render();
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 12), 0xffff0000));
    // Row 12 runs through the middle of where the letters would be. Columns 0 and 119 belong to
    // the frame and are left out.
    for (int x = 1; x < 119; ++x)
        ASSERT_TRUE (colourNear (image.getPixelAt (x, 12), 0xffeeeeee)) << x; // no text

    // Disabled while edited: the frame keeps the context's colour.
    label.setEnabled (false);
    image = render();
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 12), 0xff00ff00));
    // True discards what the inline editor holds, and it closes while the label still exists.
    label.hideEditor (true);
}

//==============================================================================
using TextBoxDrawing = EditorFixture;

TEST_F (TextBoxDrawing, TextEditorsTakeTheSelectionColourAndFillTheirBackground)
{
    juce::TextEditor textEditor;
    editor.addAndMakeVisible (textEditor);
    textEditor.setBounds (0, 0, 100, 24);
    textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff223344));

    const auto image = draw (100, 24, [&] (juce::Graphics& g) { lookAndFeel.fillTextEditorBackground (g, 100, 24, textEditor); });
    // Two opposite corners show that the fill reaches the full width and height without an inset.
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 0), 0xff223344));
    EXPECT_TRUE (colourNear (image.getPixelAt (99, 23), 0xff223344));
    // The look-and-feel's own highlight is a slightly different orange, checked below, so this
    // value cannot have come from there.
    EXPECT_EQ (textEditor.findColour (juce::TextEditor::focusedOutlineColourId).getARGB(), selectionMain);
    EXPECT_EQ (textEditor.findColour (juce::TextEditor::highlightColourId).getARGB(), selectionMain);
    // The look-and-feel's own orange stays for editors outside a scheme.
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::highlightColourId).getARGB(), 0xffffa500u);
}

TEST_F (TextBoxDrawing, SliderTextBoxesUseThirteenPixelInterfaceText)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    // Set before the box is made, since the box takes its colours from the slider at creation.
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff123456));
    // The method hands over a raw pointer that the caller owns; the unique_ptr deletes the label
    // even if a check fails.
    std::unique_ptr<juce::Label> box (lookAndFeel.createSliderTextBox (slider));
    ASSERT_NE (box, nullptr);
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 13.0f);
    EXPECT_FALSE (box->getFont().isBold());
    EXPECT_EQ (box->getFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), 0xff123456u); // JUCE's colours from the slider
}
