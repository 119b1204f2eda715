/*
 * Checks, without opening a window, how the look-and-feel lays out, places and paints tooltips and
 * how it paints the background of call-out boxes. The layout tests turn glyph runs back into text
 * and weight pairs, and the placement tests derive the expected box size from the same layout that
 * the look-and-feel produces. The painting tests draw into transparent images, mostly magnified
 * eight times so that thin outlines fill whole pixels, and then sample single pixels. The tooltip
 * tests each use a look-and-feel of their own, while the call-out test needs a live editor for the
 * shared one.
 */
#include "support/EditorTestSupport.h"

#include "framework/editor/LookNFeel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using tesk::LookNFeel;

namespace
{
/** The runs of a laid-out tooltip as (text, bold) pairs, neighbours of the same weight
    merged (the layout splits runs at line ends). plainText is the text without markers. */
std::vector<std::pair<juce::String, bool>> runsOf (const juce::TextLayout& layout, const juce::String& plainText)
{
    std::vector<std::pair<juce::String, bool>> runs;
    for (auto& line : layout)
        for (auto* run : line.runs)
        {
            // The run's character range has an exclusive end and is applied to plainText, so that
            // text must match what was laid out character for character. If the markers were left
            // in, each run after the first marker would be cut two or more characters off.
            const auto text = plainText.substring (run->stringRange.getStart(), run->stringRange.getEnd());
            const bool bold = run->font.isBold();
            if (! runs.empty() && runs.back().second == bold)
                runs.back().first += text;
            else
                runs.emplace_back (text, bold);
        }
    return runs;
}

// Takes the expected colour as 0xAARRGGBB and compares the four channels one by one, so a failure
// shows which channel is off. The tolerance absorbs rounding from blending and anti-aliasing.
void expectColourNear (juce::Colour actual, juce::uint32 expected, int tolerance = 1)
{
    const juce::Colour e (expected);
    EXPECT_NEAR (actual.getAlpha(), e.getAlpha(), tolerance) << actual.toDisplayString (true) << " vs " << e.toDisplayString (true);
    EXPECT_NEAR (actual.getRed(), e.getRed(), tolerance) << actual.toDisplayString (true) << " vs " << e.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), e.getGreen(), tolerance) << actual.toDisplayString (true) << " vs " << e.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), e.getBlue(), tolerance) << actual.toDisplayString (true) << " vs " << e.toDisplayString (true);
}
} // namespace

TEST (TooltipDrawing, DoubleAsterisksSwitchBetweenRegularAndBoldRuns)
{
    LookNFeel lookAndFeel;
    using Runs = std::vector<std::pair<juce::String, bool>>;
    struct Case { juce::String text; Runs expected; };
    const Case cases[] = {
        { "**Undo** the last step.", { { "Undo", true }, { " the last step.", false } } },
        { "plain help", { { "plain help", false } } },
        { "**bold from the start", { { "bold from the start", true } } },
        { "first**second", { { "first", false }, { "second", true } } }, // unclosed: the rest is bold
        { "first****second", { { "firstsecond", false } } },             // the empty bold run adds nothing
        { "ends in markers**", { { "ends in markers", false } } },
        { "a **b** c **d**", { { "a ", false }, { "b", true }, { " c ", false }, { "d", true } } },
        { "", {} },
        { "**", {} },
    };

    for (const auto& c : cases)
    {
        const auto layout = lookAndFeel.layoutTooltipText (c.text, juce::Colour (0xff102030));
        // Removing every marker gives the text that the run ranges index. For "first****second"
        // this is "firstsecond", and the regular parts on both sides of the empty bold run merge
        // into one pair.
        EXPECT_EQ (runsOf (layout, c.text.replace ("**", "")), c.expected) << c.text;

        for (auto& line : layout)
            for (auto* run : line.runs)
            {
                EXPECT_FLOAT_EQ (run->font.getHeight(), 13.0f) << c.text;
                EXPECT_EQ (run->font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << c.text;
                EXPECT_EQ (run->colour, juce::Colour (0xff102030)) << c.text;
            }
    }
}

TEST (TooltipDrawing, LongTextsWrapAt250PixelsAndLineFeedsBreak)
{
    LookNFeel lookAndFeel;

    const juce::String longText = "**Strength** sets the output level of all generated harmonics together, from off "
                                  "to twice the nominal level; the dry signal is not affected by this control at all.";
    const auto layout = lookAndFeel.layoutTooltipText (longText, juce::Colours::black);
    EXPECT_GT (layout.getNumLines(), 1);
    EXPECT_LE (layout.getWidth(), 250.0f);

    const auto bounds = lookAndFeel.getTooltipBounds (longText, { 10, 10 }, { 0, 0, 2000, 2000 });
    EXPECT_LE (bounds.getWidth(), 262);
    // The padding is added before the cast, so the fraction of the layout's size is dropped only
    // once: a layout 249.6 wide gives 261.
    EXPECT_EQ (bounds.getWidth(), (int) (layout.getWidth() + 12.0f));
    EXPECT_EQ (bounds.getHeight(), (int) (layout.getHeight() + 10.0f));

    // Both texts are far narrower than the wrapping width, so only the line feed can account for
    // the second line.
    EXPECT_EQ (lookAndFeel.layoutTooltipText ("one\ntwo", juce::Colours::black).getNumLines(), 2);
    EXPECT_EQ (lookAndFeel.layoutTooltipText ("one two", juce::Colours::black).getNumLines(), 1);
}

TEST (TooltipDrawing, OpensAwayFromTheParentAreasCentre)
{
    LookNFeel lookAndFeel;
    const juce::String tip = "**Drive** pushes the generators harder.";
    const auto layout = lookAndFeel.layoutTooltipText (tip, juce::Colours::black);
    // Measured from the layout rather than written as numbers, so the expected positions hold
    // whichever font the system supplies.
    const int w = (int) (layout.getWidth() + 12.0f);
    const int h = (int) (layout.getHeight() + 10.0f);
    const juce::Rectangle<int> area (100, 50, 1000, 800); // centre (600, 450)

    struct Case { juce::Point<int> mouse; juce::Point<int> topLeft; const char* what; };
    // For a mouse at x = 800 the box ends at 788, 12 left of it; for one at x = 200 it starts at
    // 224. The two axes are decided separately, which the mixed cases show.
    const Case cases[] = {
        { { 800, 700 }, { 800 - (w + 12), 700 - (h + 6) }, "right and below: left of and above the mouse" },
        { { 200, 100 }, { 224, 106 }, "left and above: 24 right of and 6 below the mouse" },
        { { 800, 100 }, { 800 - (w + 12), 106 }, "right and above" },
        { { 200, 700 }, { 224, 700 - (h + 6) }, "left and below" },
        { { 600, 450 }, { 624, 456 }, "exactly at the centre counts as left and above" },
        { { 601, 451 }, { 601 - (w + 12), 451 - (h + 6) }, "one past the centre" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, c.mouse, area), juce::Rectangle<int> (c.topLeft.x, c.topLeft.y, w, h))
            << c.what;

    // Leaving the area: moved back inside; larger than the area: cut to its size.
    const juce::Rectangle<int> narrow (0, 0, w + 20, h + 4);
    // The mouse is left of and above the centre, so the box would start at (29, 7). It would then
    // pass the right edge by 9 and the bottom by 3, and moving it back gives (20, 4).
    const auto moved = lookAndFeel.getTooltipBounds (tip, { 5, 1 }, narrow);
    EXPECT_EQ (moved, juce::Rectangle<int> (20, 4, w, h));

    const juce::Rectangle<int> tiny (10, 10, 40, 12);
    EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 12, 12 }, tiny), tiny);
}

TEST (TooltipDrawing, RoundedBoxOutlinedInTheDarkenedBackground)
{
    LookNFeel lookAndFeel;
    // The outline expected below is this background with each channel divided by 1.4 and cut to a
    // whole number: 255, 232, 190 become 182, 165, 135, which is 0xb6a587.
    lookAndFeel.setColour (LookNFeel::tooltipBackgroundColourId, juce::Colour (0xffffe8be));
    lookAndFeel.setColour (LookNFeel::tooltipTextColourId, juce::Colour (0xff0000ff));

    // Eight times magnified, the 0.5 wide outline at 0.25..0.75 covers whole pixels 2..5.
    constexpr int scale = 8, width = 60, height = 24;
    juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
    {
        // The graphics context lives in its own block so that drawing is finished before the
        // pixels are read. The text is empty, which keeps ink away from the sample in the middle.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        lookAndFeel.drawTooltip (g, {}, width, height);
    }

    const int midY = height * scale / 2, midX = width * scale / 2;
    expectColourNear (image.getPixelAt (4, midY), 0xffb6a587);                  // left edge
    expectColourNear (image.getPixelAt (midX, 4), 0xffb6a587);                  // top edge
    expectColourNear (image.getPixelAt (width * scale - 5, midY), 0xffb6a587);  // right edge, at 59.25..59.75
    expectColourNear (image.getPixelAt (midX, midY), 0xffffe8be);               // inside
    EXPECT_EQ (image.getPixelAt (1, midY).getAlpha(), 0);                       // outside the box
    EXPECT_EQ (image.getPixelAt (8, 8).getAlpha(), 0);                          // cut off by the corner of 4

    // The text starts 6 right of the box's edge and is drawn in the text colour.
    juce::Image text (juce::Image::ARGB, 300, 40, true);
    {
        juce::Graphics g (text);
        lookAndFeel.drawTooltip (g, "**Undo** the last step.", 300, 40);
    }
    // Columns are scanned from the left, and the first one with a clearly blue pixel wins. The
    // background and outline have too much red to count, and untouched pixels have no blue. If
    // nothing is found the value stays -1 and the lower bound fails.
    int firstInk = -1;
    for (int x = 0; x < 300 && firstInk < 0; ++x)
        for (int y = 2; y < 38; ++y)
            if (text.getPixelAt (x, y).getBlue() > 200 && text.getPixelAt (x, y).getRed() < 100)
            {
                firstInk = x;
                break;
            }
    EXPECT_GE (firstInk, 6);
    // Leaves a few pixels for the blank space before the first letter and for its soft edge.
    EXPECT_LE (firstInk, 10);
}

TEST (CallOutDrawing, FilledShapeWithAThinOutlineAtAlpha0x99)
{
    testutil::ProbeProcessor processor;
    // Must exist before the shared look-and-feel is dereferenced. The processor is declared first
    // so that it outlives the editor, and the box, declared last, goes before its content and
    // parent.
    testutil::ProbeEditor editor (&processor);
    auto& lookAndFeel = *tesk::PluginEditor::sharedLookAndFeel;

    juce::Component content;
    content.setSize (100, 50);
    juce::CallOutBox box (content, { 250, 150, 10, 10 }, &editor);

    EXPECT_EQ (lookAndFeel.getCallOutBoxBorderSize (box), 20);

    // Captures by reference, so each call paints with the colours the box has at that moment.
    const auto render = [&]
    {
        constexpr int scale = 8;
        juce::Image image (juce::Image::ARGB, 100 * scale, 60 * scale, true);
        juce::Path shape;
        shape.addRectangle (10.0f, 10.0f, 80.0f, 40.0f);
        juce::Image cached;
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            lookAndFeel.drawCallOutBoxBackground (box, g, shape, cached);
        }
        EXPECT_FALSE (cached.isValid()); // the cached image is neither read nor written
        return image;
    };

    // Colours from the look-and-feel while the box has none of its own. The outline
    // is 0.8 wide about the edge at x = 10: pixel 78 (9.75..9.875) lies outside the fill.
    auto image = render();
    expectColourNear (image.getPixelAt (400, 240), 0xffe7e7e7);
    // Half of the outline lies outside the shape, from 9.6 to 10, where it is painted over
    // transparency. The sample therefore shows the outline's own alpha, not a blend with the fill.
    expectColourNear (image.getPixelAt (78, 240), 0x99000000);
    EXPECT_EQ (image.getPixelAt (70, 240).getAlpha(), 0); // no drop shadow
    EXPECT_EQ (image.getPixelAt (400, 40).getAlpha(), 0);

    // The box's own colours win; only the outline's red, green and blue are used.
    box.setColour (LookNFeel::calloutOutlineColourId, juce::Colour (0x66000000));
    box.setColour (LookNFeel::calloutBackgroundColourId, juce::Colour (0xff336699));
    image = render();
    expectColourNear (image.getPixelAt (400, 240), 0xff336699);
    expectColourNear (image.getPixelAt (78, 240), 0x99000000);

    box.setColour (LookNFeel::calloutOutlineColourId, juce::Colour (0x1000ff00));
    image = render();
    // The wider tolerance allows for the image storing colours multiplied by alpha: reading a
    // bright green back at alpha 0x99 involves rounding that black does not show.
    expectColourNear (image.getPixelAt (78, 240), 0x9900ff00, 3);
}
