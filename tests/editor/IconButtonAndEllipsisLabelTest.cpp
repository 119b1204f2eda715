/*
 * Checks an icon button and a label that shortens long texts from the left, partly by their
 * computed results and partly by the pixels they paint. The button tests go from layout over icon
 * placement and background to the property that records the toggle state. The label tests first
 * check the fitting function alone, against a slow reference and with a typeface that counts
 * measured characters, and then compare the painted label with a plain one. Tests that need an
 * open editor get a new processor and editor from the shared fixture, so nothing carries over
 * between them.
 */
#include "support/EditorTestSupport.h"
#include "support/ImageChecks.h"

#include "framework/editor/IconButtonVT.h"
#include "framework/editor/Icons.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/LookNFeel.h"

#include <gtest/gtest.h>

using testutil::colourNear;
using testutil::inkBounds;
using testutil::sameImage;

namespace
{
/** Columns [first, last] with ink of the given colour channel, or {-1, -1}. */
std::pair<int, int> inkedColumns (const juce::Image& image)
{
    // first is set once, while last moves on with every inked column, so a single inked column
    // gives the same value twice.
    int first = -1, last = -1;
    // The top and bottom rows are left out, and alpha values up to 40 do not count, which keeps
    // faint antialiased edges from widening the result. One inked pixel settles a column, hence
    // the break.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 1; y < image.getHeight() - 1; ++y)
            if (image.getPixelAt (x, y).getAlpha() > 40)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}

// The editor is constructed with the processor's address, so the processor has to be declared
// first; it is then also destroyed last. Components that a test adds to the editor are locals of
// the test body and go before both.
struct EditorFixture : ::testing::Test
{
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor { &processor };
};
} // namespace

//==============================================================================
using IconButton = EditorFixture;

// The expected margin is 3 plus imageInset on each side, and imageOffset then moves the result
// without resizing it. The 40 x 20 case shows both: a margin of 4 leaves (4, 4, 32, 12), and the
// offset (2, -1) makes it (6, 3, 32, 12). ImageStretched ignores margin and offset and takes the
// whole button.
TEST_F (IconButton, ImageBoundsAreTheButtonLessAFixedMargin)
{
    tesk::IconButtonVT button ("undo");
    EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageOnButtonBackground);
    EXPECT_EQ (button.owner, nullptr);

    struct Case
    {
        int w, h;
        float inset;
        juce::Point<float> offset;
        juce::DrawableButton::ButtonStyle style;
        juce::Rectangle<float> expected;
    };
    const auto onBackground = juce::DrawableButton::ImageOnButtonBackground;
    // In the label cases the quarter is taken from the full button height. At 40 the label gets
    // 10, so 34 - 10 = 24 remain for the image; at 100 the quarter of 25 is capped at 16, so 94 -
    // 16 = 78 remain.
    const Case cases[] = {
        { 24, 24, 1.0f, {}, onBackground, { 4.0f, 4.0f, 16.0f, 16.0f } },
        { 24, 24, 1.5f, {}, onBackground, { 4.5f, 4.5f, 15.0f, 15.0f } },
        { 24, 24, 0.0f, {}, onBackground, { 3.0f, 3.0f, 18.0f, 18.0f } },
        { 6, 6, 1.0f, {}, onBackground, { 4.0f, 4.0f, 0.0f, 0.0f } },            // too small: empty
        { 40, 20, 1.0f, { 2.0f, -1.0f }, onBackground, { 6.0f, 3.0f, 32.0f, 12.0f } },
        { 30, 20, 1.0f, {}, juce::DrawableButton::ImageFitted, { 4.0f, 4.0f, 22.0f, 12.0f } },
        { 30, 20, 5.0f, { 3.0f, 3.0f }, juce::DrawableButton::ImageStretched, { 0.0f, 0.0f, 30.0f, 20.0f } },
        // Image above a text label: the label takes round (h / 4), at most 16.
        { 40, 40, 0.0f, {}, juce::DrawableButton::ImageAboveTextLabel, { 3.0f, 3.0f, 34.0f, 24.0f } },
        { 100, 100, 0.0f, {}, juce::DrawableButton::ImageAboveTextLabel, { 3.0f, 3.0f, 94.0f, 78.0f } },
    };

    for (const auto& c : cases)
    {
        button.setButtonStyle (c.style);
        button.imageInset = c.inset;
        button.imageOffset = c.offset;
        // The first three cases have the same size, and JUCE does not call resized() when the size
        // stays the same. Their differing results therefore require getImageBounds() to work from
        // the current inset and not from a value stored at the last layout.
        button.setSize (c.w, c.h);
        EXPECT_EQ (button.getImageBounds(), c.expected) << c.w << "x" << c.h << " inset " << c.inset << " style " << (int) c.style;
    }
}

TEST_F (IconButton, TheIconIsPlacedIntoTheImageBounds)
{
    tesk::IconButtonVT button ("undo");
    editor.addAndMakeVisible (button);
    // With a transparent button colour, the opaque pixels that are measured below belong to the
    // icon and not to the background.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    auto icon = tesk::Icons::createCrossIcon (juce::Colours::black);
    button.setImages (icon.get());
    button.imageInset = 1.0f;
    button.setBounds (10, 10, 24, 24);

    // The ink of the icon, four times magnified.
    const auto inkBounds = [&]
    {
        // Inside this test the lambda hides the testutil function of the same name. One image
        // pixel is a quarter of a unit here, and the division at the end returns to button units.
        const auto image = testutil::paintToImage (button, 4.0f);
        juce::Rectangle<int> ink;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        return ink.toFloat() / 4.0f;
    };

    // The cross (about 22.8 units square) is scaled into (4, 4, 16, 16).
    auto ink = inkBounds();
    // The tolerance of 0.25 is one pixel of the magnified image.
    EXPECT_TRUE (juce::Rectangle<float> (4.0f, 4.0f, 16.0f, 16.0f).expanded (0.25f).contains (ink)) << ink.toString();
    // Containment alone would also accept an icon that is drawn far too small, so the size gets a
    // lower limit as well.
    EXPECT_GT (ink.getWidth(), 14.5f); // the rounded tips stay a little inside
    EXPECT_GT (ink.getHeight(), 14.5f);

    // Users change the margin and offset directly, then lay out again.
    button.imageInset = 3.0f;
    // The margin is now 3 + 3 = 6, which leaves 24 - 12 = 12 units, and the offset moves the area
    // from (6, 6) to (7, 5).
    button.imageOffset = { 1.0f, -1.0f };
    // The two fields are plain members and the button keeps its size, so the layout has to be
    // asked for explicitly before the icon moves.
    button.resized();
    ink = inkBounds();
    EXPECT_TRUE (juce::Rectangle<float> (7.0f, 5.0f, 12.0f, 12.0f).expanded (0.25f).contains (ink)) << ink.toString();
    EXPECT_GT (ink.getWidth(), 10.5f);
}

TEST_F (IconButton, BackgroundInTheButtonsOwnColoursForEveryStyle)
{
    tesk::IconButtonVT button ("redo");
    editor.addAndMakeVisible (button);
    button.setBounds (0, 0, 30, 30);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff204060));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff00c000));

    // The button has no images, so the centre pixel shows the bare background in each style.
    for (auto style : { juce::DrawableButton::ImageOnButtonBackground, juce::DrawableButton::ImageFitted,
                        juce::DrawableButton::ImageRaw, juce::DrawableButton::ImageAboveTextLabel })
    {
        button.setButtonStyle (style);
        button.setToggleState (false, juce::dontSendNotification);
        EXPECT_TRUE (colourNear (testutil::paintToImage (button).getPixelAt (15, 15), 0xff204060)) << (int) style;
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (colourNear (testutil::paintToImage (button).getPixelAt (15, 15), 0xff00c000)) << (int) style;
    }

    // Colours are not inherited from parents: without its own, the look-and-feel's grey.
    editor.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffff0000));
    button.removeColour (juce::TextButton::buttonColourId);
    // The toggle state has to be off again: the on colour is still set on the button and would
    // otherwise be the one painted.
    button.setToggleState (false, juce::dontSendNotification);
    // This grey is translucent, with an alpha of 0xbf (191 of 255), so the comparison allows for
    // rounding in the stored colour values.
    EXPECT_TRUE (colourNear (testutil::paintToImage (button).getPixelAt (15, 15), 0xbfd3d3d3, 2));
}

// The written value travels from the button's state notification through binding to the property
// named by boundProperty. Both the tree and the name are set before the first write is expected.
TEST_F (IconButton, BoundPropertyFollowsEveryReportedStateChange)
{
    tesk::IconButtonVT button ("bypass");
    // Needed for the click at the end, which would otherwise leave the toggle state as it is.
    button.setClickingTogglesState (true);

    // Unbound (as everywhere in the product): nothing is written anywhere.
    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (button.binding.tree.isValid());

    juce::ValueTree node ("node");
    juce::UndoManager undo;
    button.binding.setTree (node, &undo);
    button.boundProperty = "bypass";

    button.setToggleState (false, juce::sendNotificationSync);
    ASSERT_TRUE (node.hasProperty ("bypass"));
    EXPECT_FALSE ((bool) node["bypass"]);

    // Starts a new undo step, so that undo() takes back only the following write of true and
    // returns to the false written before.
    undo.beginNewTransaction();
    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE ((bool) node["bypass"]);
    EXPECT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_FALSE ((bool) node["bypass"]);

    // A state change without notification is not reported, so nothing is written.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE ((bool) node["bypass"]);

    // Clicks report their state changes too and still run onClick.
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // Puts the button into the off state without a write, so the click has to turn it on and the
    // property can only become true through that click.
    button.setToggleState (false, juce::dontSendNotification);
    // triggerClick() only posts a message. The click happens while the dispatch loop below runs,
    // so the results cannot be checked before that.
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE ((bool) node["bypass"]);
}

//==============================================================================
TEST (LabelLeftEllipses, KeepsTheEndOfATooLongTextBehindTwoDots)
{
    const auto font = tesk::LookNFeel::getInterfaceFont();
    const juce::String path = "Category/Subcategory/Name";
    // Guards the test itself: with a font narrow enough for the whole path, nothing would be
    // shortened and the checks below would say nothing.
    ASSERT_GT (font.getStringWidthFloat (path), 80.0f);

    const auto [shown, justification] = tesk::LabelLeftEllipses::fitFromEnd (path, font, 80.0f, juce::Justification::centred);
    ASSERT_TRUE (shown.startsWith (".."));
    // Drops the two dots, which leaves the part taken from the path.
    const auto kept = shown.substring (2);
    EXPECT_TRUE (path.endsWith (kept));
    EXPECT_TRUE (kept.endsWith ("Name"));
    EXPECT_EQ (justification.getFlags(), juce::Justification::right);

    // As much of the end as fits, with half a pixel to spare.
    const float dots = font.getStringWidthFloat ("..");
    EXPECT_LE (font.getStringWidthFloat (kept) + dots + 0.5f, 80.0f);
    // The kept part with one more character in front. If 12 of the 25 characters were kept, this
    // would start at 25 - 12 - 1 = 12 and hold 13. That it no longer fits proves that the cut was
    // not made too early.
    const auto oneMore = path.substring (path.length() - kept.length() - 1);
    EXPECT_GT (font.getStringWidthFloat (oneMore) + dots + 0.5f, 80.0f);

    // A text that fits is unchanged, with the label's own justification.
    const auto [fits, ownJustification] = tesk::LabelLeftEllipses::fitFromEnd ("Bass/Warm", font, 80.0f, juce::Justification::centred);
    EXPECT_EQ (fits, "Bass/Warm");
    EXPECT_EQ (ownJustification.getFlags(), juce::Justification::centred);

    // When no shortening fits, the text stays as it is.
    const auto [single, singleJustification] = tesk::LabelLeftEllipses::fitFromEnd ("W", font, 3.0f, juce::Justification::centredLeft);
    EXPECT_EQ (single, "W");
    EXPECT_EQ (singleJustification.getFlags(), juce::Justification::centredLeft);
    // Two letters have exactly one shortening, the dots with the second letter, and that is wider
    // than 4 pixels too.
    const auto [pair, pairJustification] = tesk::LabelLeftEllipses::fitFromEnd ("WW", font, 4.0f, juce::Justification::centredLeft);
    EXPECT_EQ (pair, "WW");
    EXPECT_EQ (pairJustification.getFlags(), juce::Justification::centredLeft);
}

namespace
{
/** The label's rule, measured the plain way: every shortening from the start, one by
    one, until ".." and the rest fit with half a pixel to spare. */
std::pair<juce::String, int> fitByMeasuringEveryCut (const juce::String& text, const juce::Font& font, float width)
{
    // The whole text may fill the width exactly; the half pixel to spare is asked only of
    // shortened texts.
    if (font.getStringWidthFloat (text) <= width)
        return { text, juce::Justification::centredLeft };

    // The dots are measured apart from the rest, so kerning between the last dot and the first
    // kept letter does not enter the sum. The function under test has to add up in the same way to
    // agree at the limits.
    const float dots = font.getStringWidthFloat ("..");
    // Going up from k = 1, the first cut that fits is the one that drops the fewest characters.
    // The loop ends before the text would be empty.
    for (int k = 1; k < text.length(); ++k)
        if (font.getStringWidthFloat (text.substring (k)) + dots + 0.5f <= width)
            return { ".." + text.substring (k), juce::Justification::right };
    return { text, juce::Justification::centredLeft };
}

/** A typeface that hands everything to another one and counts the characters it is
    asked to measure. */
class CountingTypeface : public juce::Typeface
{
public:
    // The base class is initialised before inner, so name and style are read while measuredFace
    // still holds the face; only then is it moved.
    explicit CountingTypeface (juce::Typeface::Ptr measuredFace)
        : juce::Typeface (measuredFace->getName(), measuredFace->getStyle()), inner (std::move (measuredFace)) {}

    float getAscent() const override { return inner->getAscent(); }
    float getDescent() const override { return inner->getDescent(); }
    float getHeightToPointsFactor() const override { return inner->getHeightToPointsFactor(); }

    // Both this and getGlyphPositions() add to the count, so the total does not depend on which of
    // them the font uses to measure.
    float getStringWidth (const juce::String& text) override
    {
        charactersMeasured += text.length();
        return inner->getStringWidth (text);
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& x) override
    {
        charactersMeasured += text.length();
        inner->getGlyphPositions (text, glyphs, x);
    }

    bool getOutlineForGlyph (int glyph, juce::Path& path) override { return inner->getOutlineForGlyph (glyph, path); }

    juce::int64 charactersMeasured = 0;

private:
    juce::Typeface::Ptr inner;
};

/** A preset path of length characters. */
juce::String longPresetPath (int length)
{
    // Whole names are appended until the length is reached, then the surplus is cut from the
    // front, so the result has exactly the requested length. For 12, "Warm Pads/Bass/" has 15
    // characters and becomes "m Pads/Bass/".
    juce::String path;
    for (int i = 0; path.length() < length; ++i)
        path << (i % 3 == 0 ? "Warm Pads" : i % 3 == 1 ? "Bass" : "Keys & Strings") << "/";
    return path.substring (path.length() - length);
}
} // namespace

using EllipsisLabelFit = EditorFixture;

// Runs 5 fonts, 7 texts and 8 widths, 280 combinations, through the fitting function and the slow
// reference, and demands the same text and justification from both.
TEST_F (EllipsisLabelFit, SameTextAsMeasuringEveryShortening)
{
    // The embedded interface faces (the editor is open) and a face of the system, with
    // kerning, squeezed and bold variants; texts with kerning pairs, wide and narrow
    // letters, spaces and characters outside ASCII; widths from nothing fitting to
    // everything fitting.
    const auto interfaceFont = tesk::LookNFeel::getInterfaceFont();
    const juce::Font fonts[] = {
        interfaceFont,
        interfaceFont.withExtraKerningFactor (0.03f),
        interfaceFont.withHorizontalScale (0.8f).withHeight (11.0f),
        juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", 13.0f),
        juce::Font (juce::Font::getDefaultSerifFontName(), "Regular", 17.0f),
    };
    const juce::String texts[] = {
        "W",
        "Bass/Warm",
        "AVAVAVAV To Ty Yo LT WA",
        "Category/Subcategory/Name",
        juce::String::fromUTF8 ("KlÃ¤nge/WÃ¤rme â¬â StraÃ" "e/ãã¢ã"),
        "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiWWWW",
        longPresetPath (300),
    };
    const float widths[] = { 0.0f, 3.0f, 9.5f, 17.0f, 40.0f, 80.25f, 230.0f, 1000.0f };

    for (const auto& font : fonts)
        for (const auto& text : texts)
            for (const float width : widths)
            {
                const auto expected = fitByMeasuringEveryCut (text, font, width);
                const auto [shown, justification] = tesk::LabelLeftEllipses::fitFromEnd (text, font, width,
                                                                                          juce::Justification::centredLeft);
                // ASSERT ends the test at the first difference, and the message names the text,
                // width and font needed to repeat that case.
                ASSERT_EQ (shown, expected.first) << text << " in " << width << " px, " << font.toString();
                ASSERT_EQ (justification.getFlags(), expected.second) << text << " in " << width << " px";
            }
}

TEST_F (EllipsisLabelFit, ALongNameIsMeasuredOnlyAtItsEnd)
{
    // A name from a session or an edit can be of any length; the label measures about
    // as much of it as it shows, so every paint costs the same.
    const auto interfaceFont = tesk::LookNFeel::getInterfaceFont();
    // Filled in the first pass and compared in the second, so 4095 has to stay the first length in
    // the list.
    juce::int64 measuredAt4095 = 0;

    for (const int length : { 4095, 40000 })
    {
        SCOPED_TRACE (length);
        const auto text = longPresetPath (length);
        // The reference-counted pointer owns the typeface; counter below is only a view of the
        // same object for reading the total.
        juce::Typeface::Ptr counting = new CountingTypeface (interfaceFont.getTypefacePtr());
        auto* counter = static_cast<CountingTypeface*> (counting.get());
        // The kept text is checked below with interfaceFont, which does not count. Those checks
        // are meaningful only if this height gives the same widths as that font.
        const auto font = juce::Font (counting).withHeight (15.0f);

        const auto [shown, justification] = tesk::LabelLeftEllipses::fitFromEnd (text, font, 230.0f,
                                                                                  juce::Justification::centredLeft);
        const auto kept = shown.substring (2);
        EXPECT_TRUE (shown.startsWith (".."));
        EXPECT_TRUE (text.endsWith (kept));
        EXPECT_EQ (justification.getFlags(), juce::Justification::right);
        const float dots = interfaceFont.getStringWidthFloat ("..");
        EXPECT_LE (interfaceFont.getStringWidthFloat (kept) + dots + 0.5f, 230.0f);
        EXPECT_GT (interfaceFont.getStringWidthFloat (text.getLastCharacters (kept.length() + 1)) + dots + 0.5f, 230.0f);

        // Some 40 characters show; the plain way measures every shortening (8e8
        // characters at 40,000).
        EXPECT_LT (counter->charactersMeasured, 1000) << kept.length() << " characters shown";
        // The second text is almost ten times as long, yet has to cost exactly as many measured
        // characters as the first.
        if (length == 4095)
            measuredAt4095 = counter->charactersMeasured;
        else
            EXPECT_EQ (counter->charactersMeasured, measuredAt4095);
    }
}

using EllipsisLabel = EditorFixture;

TEST_F (EllipsisLabel, PaintsTheShortenedTextRightAligned)
{
    tesk::LabelLeftEllipses label;
    editor.addAndMakeVisible (label);
    label.setBounds (0, 0, 80, 20);
    label.setFont (tesk::LookNFeel::getInterfaceFont());
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::black);
    label.setText ("Category/Subcategory/Name", juce::dontSendNotification);

    // The same as a plain label showing the shortened text right-aligned.
    juce::Label reference;
    editor.addAndMakeVisible (reference);
    reference.setBounds (0, 30, 80, 20);
    reference.setFont (tesk::LookNFeel::getInterfaceFont());
    // The text has only the width inside the label's border, so the expected text has to be fitted
    // to that and not to the full 80 pixels.
    const auto textArea = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto [shown, justification] = tesk::LabelLeftEllipses::fitFromEnd (label.getText(), label.getFont(),
                                                                              (float) textArea.getWidth(), juce::Justification::centred);
    reference.setText (shown, juce::dontSendNotification);
    reference.setJustificationType (justification);
    reference.setColour (juce::Label::textColourId, juce::Colours::black);

    const auto image = testutil::paintToImage (label);
    // The different position in the editor does not matter, because each label is painted into an
    // image of its own.
    EXPECT_TRUE (sameImage (image, testutil::paintToImage (reference)));
    const auto [first, last] = inkedColumns (image);
    // With a border of 5 on both sides, the last inked column has to be 72 or more; the 3 pixels
    // allow for the space beside the last letter.
    EXPECT_GE (last, 80 - textArea.getX() - 3); // right-aligned
    EXPECT_LE (first, 20);                       // and filling the width up to less than one letter

    // A text that fits keeps the label's centred justification.
    label.setText ("Warm", juce::dontSendNotification);
    const auto [fitFirst, fitLast] = inkedColumns (testutil::paintToImage (label));
    // The middle of the ink has to lie at the middle of the 80 pixel label. The limit of 70 below
    // rules out a text that still sits at the right edge.
    EXPECT_NEAR ((fitFirst + fitLast) / 2.0, 40.0, 2.0);
    EXPECT_LT (fitLast, 70);
}

TEST_F (EllipsisLabel, DisabledAtHalfAlphaAndFramedLikeALabel)
{
    tesk::LabelLeftEllipses label;
    editor.addAndMakeVisible (label);
    label.setBounds (0, 0, 80, 20);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xffeeeeee));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xffff0000));
    label.setText ("Bass/Warm", juce::dontSendNotification);

    // Column 0 belongs to the frame, while (78, 18) lies just inside it and clear of the text.
    EXPECT_TRUE (colourNear (testutil::paintToImage (label).getPixelAt (0, 10), 0xffff0000));
    EXPECT_TRUE (colourNear (testutil::paintToImage (label).getPixelAt (78, 18), 0xffeeeeee));
    label.setEnabled (false);
    // Half red over the background 0xee: red becomes (255 + 238) / 2, about 0xf6, and green and
    // blue become 238 / 2 = 119, which is 0x77.
    EXPECT_TRUE (colourNear (testutil::paintToImage (label).getPixelAt (0, 10), 0xfff67777, 2));

    // Being edited: background and frame only; disabled, the frame keeps the
    // context's colour.
    label.setEnabled (true);
    // A strong blue, so that any text painted during editing would show up in the row of pixels
    // checked below.
    label.setColour (juce::Label::textColourId, juce::Colour (0xff0000ff));
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    // Calls paint() directly, which leaves out child components such as the open text editor. The
    // green set beforehand stays visible wherever paint() draws without choosing a colour of its
    // own.
    const auto paintOnly = [&]
    {
        juce::Image image (juce::Image::ARGB, 80, 20, true);
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xff00ff00));
        label.paint (g);
        return image;
    };
    auto image = paintOnly();
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 10), 0xffff0000));
    // Columns 1 to 78 are the inside between the two frame lines; row 10 runs through the middle,
    // where the text would be.
    for (int x = 1; x < 79; ++x)
        ASSERT_TRUE (colourNear (image.getPixelAt (x, 10), 0xffeeeeee)) << x;
    label.setEnabled (false);
    image = paintOnly();
    EXPECT_TRUE (colourNear (image.getPixelAt (0, 10), 0xff00ff00));
    // Closes the text editor and discards its contents before the label goes out of scope.
    label.hideEditor (true);
}
