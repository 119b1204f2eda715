/*
 * Exercises the look-and-feel on its own and through the probe editor: which typeface a font
 * request resolves to, whether the embedded faces hold the needed characters and kerning, and
 * which colours, font sizes and label spacing come out. Routing is checked by comparing typeface
 * pointers with the object's own two faces, so a similar-looking system font cannot pass as an
 * embedded one. Appearance is checked by drawing into memory images and measuring pixels. Most
 * tests build a fresh LookNFeel, while two construct a ProbeEditor, which installs the shared one.
 */
#include "support/EditorTestSupport.h"

#include "framework/editor/LookNFeel.h"

#include <gtest/gtest.h>

using tesk::LookNFeel;

namespace
{
juce::Font fontOf (const juce::String& family, const juce::String& style, float height = 13.0f)
{
    return juce::Font (family, style, height);
}

// JUCE returns a placeholder here, not the name of a real family. Fonts built from just a height
// carry the same name, so tests can compare against it on machines with different fonts installed.
const juce::String defaultFamily = juce::Font::getDefaultSansSerifFontName();
} // namespace

TEST (LookNFeel, LoadsBothEmbeddedTypefaces)
{
    LookNFeel lookAndFeel;

    // These two must stop the test on failure, because both pointers are dereferenced further
    // down.
    ASSERT_NE (lookAndFeel.regularTypeface, nullptr);
    ASSERT_NE (lookAndFeel.boldTypeface, nullptr);
    EXPECT_NE (lookAndFeel.regularTypeface.get(), lookAndFeel.boldTypeface.get());
    EXPECT_EQ (lookAndFeel.folderImage, nullptr);

    // The bold face really is heavier: the same text covers more of its box.
    const auto inkOf = [] (juce::Typeface& face)
    {
        // The image starts fully transparent, so the alpha summed below comes from the glyphs
        // alone.
        juce::Image image (juce::Image::ARGB, 200, 60, true);
        {
            // The inner scope destroys the Graphics before the pixels are read, so that drawing is
            // finished by then.
            juce::Graphics g (image);
            g.setColour (juce::Colours::black);
            // Typefaces are reference counted. The temporary Ptr adds a reference and drops it
            // again, and the look-and-feel's own reference keeps the face alive.
            g.setFont (juce::Font (juce::Typeface::Ptr (&face)).withHeight (40.0f));
            g.drawText ("Harmonics", image.getBounds(), juce::Justification::centredLeft);
        }
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getFloatAlpha();
        return sum;
    };
    // The margin of 1.2 keeps rendering noise from deciding the result: if the regular text sums
    // to 1000, the bold must exceed 1200.
    EXPECT_GT (inkOf (*lookAndFeel.boldTypeface), 1.2 * inkOf (*lookAndFeel.regularTypeface));
}

TEST (LookNFeel, RoutesTheDefaultAndInterfaceFamiliesToTheEmbeddedFaces)
{
    LookNFeel lookAndFeel;
    auto* regular = lookAndFeel.regularTypeface.get();
    auto* bold = lookAndFeel.boldTypeface.get();

    // The style picks the face: anything bold, in whatever letter case, gets the bold one. There
    // is no separate italic face, so "Italic" lands on regular and "Bold Italic" on bold.
    struct Case { juce::String family, style; juce::Typeface* expected; };
    const Case cases[] = {
        { defaultFamily, "Regular", regular },
        { defaultFamily, "Bold", bold },
        { defaultFamily, "bold", bold },
        { defaultFamily, "Italic", regular },
        { defaultFamily, "Bold Italic", bold },
        { "Kelnor", "Regular", regular },
        { "Kelnor", "Bold", bold },
        { "Kelnor", "Italic", regular },
        { "Kelnor", "Bold Italic", bold },
        { "Kelnor", "BOLD", bold },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (fontOf (c.family, c.style)).get(), c.expected)
            << c.family << " / " << c.style;

    // A font made from a height and style flags names no family.
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (13.0f, juce::Font::bold)).get(), bold);
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (juce::Font (13.0f)).get(), regular);
}

TEST (LookNFeel, OtherFamiliesAndOtherCasesGoToTheUsualLookup)
{
    LookNFeel lookAndFeel;

    // The family must match exactly, unlike the style: a change of case or one trailing space is
    // enough to miss. The checks only demand that neither embedded face comes back, so they don't
    // depend on which fonts the machine has.
    for (const auto& family : { juce::String ("kelnor"), juce::String ("KELNOR"), juce::String ("Kelnor "),
                                juce::String ("DejaVu Serif") })
    {
        for (const auto& style : { juce::String ("Regular"), juce::String ("Bold") })
        {
            const auto face = lookAndFeel.getTypefaceForFont (fontOf (family, style));
            EXPECT_NE (face.get(), lookAndFeel.regularTypeface.get()) << family << " / " << style;
            EXPECT_NE (face.get(), lookAndFeel.boldTypeface.get()) << family << " / " << style;
        }
    }
}

TEST (LookNFeel, MissingEmbeddedFaceFallsBackToTheUsualLookup)
{
    LookNFeel lookAndFeel;
    // Clearing the member stands for a bold face that did not load.
    lookAndFeel.boldTypeface = nullptr;

    const auto face = lookAndFeel.getTypefaceForFont (fontOf ("Kelnor", "Bold"));
    EXPECT_NE (face, nullptr);
    // A missing bold must not be quietly replaced by the embedded regular face; the request goes
    // on to the usual lookup. The regular face keeps its own routing, as the next line shows.
    EXPECT_NE (face.get(), lookAndFeel.regularTypeface.get());
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (fontOf ("Kelnor", "Regular")).get(), lookAndFeel.regularTypeface.get());
}

TEST (LookNFeel, EmbeddedFacesHoldEveryCharacterTheEditorDraws)
{
    testutil::ProbeProcessor processor;
    testutil::ProbeEditor editor (&processor); // installs the look-and-feel
    // Read only after the editor exists, since constructing it is what sets up the shared object.
    auto* lookAndFeel = tesk::PluginEditor::sharedLookAndFeel;
    ASSERT_NE (lookAndFeel, nullptr);

    // FreeType gives a character the font lacks the ".notdef" glyph (empty in these
    // files); take its shape from a character certainly missing and compare.
    for (auto* face : { lookAndFeel->regularTypeface.get(), lookAndFeel->boldTypeface.get() })
    {
        juce::Path notdef;
        face->getOutlineForGlyph (0x4e00, notdef);

        juce::Array<juce::juce_wchar> characters;
        // Starts at 0x21 because the space at 0x20 has no outline and would fail the emptiness
        // check. The next range skips the no-break space at 0xa0 for the same reason.
        for (juce::juce_wchar c = 0x21; c <= 0x7e; ++c)
            characters.add (c);
        for (juce::juce_wchar c = 0xa1; c <= 0xff; ++c)
            if (c != 0xad) // soft hyphen: no visible shape
                characters.add (c);
        for (juce::juce_wchar c : { 0x221e, 0x2026, 0x2013, 0x2014, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
                                    0x2212, 0x2190, 0x2191, 0x2192, 0x2193, 0x2264, 0x2265, 0x20ac })
            characters.add (c);

        for (auto c : characters)
        {
            juce::Path outline;
            face->getOutlineForGlyph ((int) c, outline);
            // Both checks are needed: an empty ".notdef" is caught here, while one drawn as a box
            // would be caught by the comparison below.
            EXPECT_FALSE (outline.isEmpty()) << std::hex << (int) c;
            EXPECT_NE (outline.toString(), notdef.toString()) << std::hex << (int) c;
        }

        // Spaces have an advance and no shape; the thin space is narrower than a space.
        const float space = face->getStringWidth (" ");
        const float thin = face->getStringWidth (juce::String::charToString (0x2009));
        EXPECT_GT (thin, 0.0f);
        EXPECT_LT (thin, space);
    }
}

TEST (LookNFeel, DrawsTheInterfaceFontSpecimen)
{
    testutil::ProbeProcessor processor;
    // Not used by name below, but it must stay alive while drawing so that the look-and-feel is in
    // place.
    testutil::ProbeEditor editor (&processor);

    const juce::String thin = juce::String::charToString (0x2009);
    const juce::String lines[] = {
        "Orvelle Harmonics 2nd 3rd 4th 5th AV To Wa",
        "buildinfo:" + thin + "vst3 x64 linux 250101",
        juce::String::fromUTF8 ("-\xe2\x88\x9e dB  0.5 kHz  \xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f \xc3\xa9\xc3\xa8 "
                                "\xc2\xb1\xc3\x97\xc2\xb0 \xe2\x80\xa6 \xe2\x80\x93 \xe2\x86\x90\xe2\x86\x92"),
    };
    const juce::Font fonts[] = { tesk::smallFont(), tesk::defaultFont(), tesk::LookNFeel::getInterfaceFont(),
                                 juce::Font (13.0f, juce::Font::bold), juce::Font (24.0f) };

    const int rowHeight = 30;
    // One row for each pairing of font and line: 5 fonts times 3 lines gives 15 rows, or 450
    // pixels. The drawing loop must step through the same number of rows.
    juce::Image image (juce::Image::ARGB, 520, rowHeight * (int) (std::size (fonts) * std::size (lines)), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        int y = 0;
        for (const auto& font : fonts)
            for (const auto& line : lines)
            {
                g.setFont (font);
                // The final false turns off the ellipsis, so a line that is too wide is not
                // shortened with dots.
                g.drawText (line, 4, y, 512, rowHeight, juce::Justification::centredLeft, false);
                y += rowHeight;
            }
    }
    testutil::saveImageForReview (image, "LookNFeel-font-specimen");

    // Every row has ink, and only inside its own band.
    for (int row = 0; row * rowHeight < image.getHeight(); ++row)
    {
        int dark = 0;
        for (int y = row * rowHeight; y < (row + 1) * rowHeight; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                dark += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
        // The background is white, so pixels darker than half brightness belong to text. A row has
        // 520 x 30 = 15600 pixels, and a blank one counts 0.
        EXPECT_GT (dark, 60) << "row " << row;
    }
}

TEST (LookNFeel, EmbeddedFacesKeepKerning)
{
    LookNFeel lookAndFeel;
    auto& face = *lookAndFeel.regularTypeface;

    // "AV" and "To" are kerned pairs in any text face: set together they are narrower
    // than the sum of the letters.
    EXPECT_LT (face.getStringWidth ("AV"), face.getStringWidth ("A") + face.getStringWidth ("V") - 0.01f);
    EXPECT_LT (face.getStringWidth ("To"), face.getStringWidth ("T") + face.getStringWidth ("o") - 0.01f);
    // The control case: a pair without kerning is exactly as wide as its two letters, so the
    // shortfall above comes from kerning and not from how widths are added up.
    EXPECT_FLOAT_EQ (face.getStringWidth ("HH"), 2.0f * face.getStringWidth ("H"));
}

TEST (LookNFeel, ConstructionSetsItsColours)
{
    LookNFeel lookAndFeel;

    struct Case { int colourId; juce::uint32 argb; };
    // Values are ARGB with alpha first: 0xbf is about 75% opaque and 0x40 about 25%.
    const Case cases[] = {
        { juce::TextButton::buttonColourId, 0xbfd3d3d3 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff7fbf7f },
        { juce::PopupMenu::highlightedTextColourId, 0xff000000 },
        { juce::TextEditor::highlightColourId, 0xffffa500 },
        { juce::TextEditor::focusedOutlineColourId, 0xffffa500 },
        { LookNFeel::calloutBackgroundColourId, 0xffe7e7e7 },
        { LookNFeel::calloutOutlineColourId, 0x40000000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.colourId).getARGB(), c.argb) << std::hex << c.colourId;

    // Asks whether the colour is set at all, because findColour returns black for an unset one,
    // which looks like a real value.
    EXPECT_FALSE (lookAndFeel.isColourSpecified (LookNFeel::tooltipBackgroundColourId));
    EXPECT_FALSE (lookAndFeel.isColourSpecified (LookNFeel::tooltipTextColourId));
}

TEST (LookNFeel, FontOperationsGiveTheInterfaceSizes)
{
    LookNFeel lookAndFeel;

    juce::TextButton button;
    // The expected sizes fit 80% of the button height, brought to a whole number and capped at 13:
    // 14 gives 11.2 and so 11, while 20 gives 16 and so 13.
    for (const auto& [height, expected] : { std::pair { 20, 13.0f }, { 14, 11.0f }, { 15, 12.0f }, { 10, 8.0f } })
    {
        const auto font = lookAndFeel.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), expected) << "button height " << height;
        EXPECT_EQ (font.getTypefaceName(), defaultFamily);
        EXPECT_EQ (font.getTypefaceStyle(), "Regular");
    }

    juce::ComboBox box;
    // These fit 90% of the box height capped at 15, with fractions kept: 11 gives 9.9, and 20
    // gives 18, so 15.
    for (const auto& [height, expected] : { std::pair { 10, 9.0f }, { 20, 15.0f }, { 11, 9.9f } })
    {
        box.setSize (100, height);
        const auto font = lookAndFeel.getComboBoxFont (box);
        EXPECT_FLOAT_EQ (font.getHeight(), expected) << "box height " << height;
        EXPECT_EQ (font.getTypefaceName(), defaultFamily);
    }

    const auto menuFont = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 15.0f);
    EXPECT_EQ (menuFont.getTypefaceName(), defaultFamily);
    EXPECT_EQ (menuFont.getTypefaceStyle(), "Regular");

    // The tab holds a reference to the bar, so the bar is declared first and destroyed last.
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    juce::TabBarButton tab ("tab", bar);
    // The tab font ignores the height passed in; all three values give 15.
    for (const float height : { 5.0f, 15.0f, 40.0f })
    {
        const auto font = lookAndFeel.getTabButtonFont (tab, height);
        EXPECT_FLOAT_EQ (font.getHeight(), 15.0f);
        EXPECT_EQ (font.getTypefaceName(), "Kelnor");
        EXPECT_TRUE (font.isBold());
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (font).get(), lookAndFeel.boldTypeface.get());
    }
}

TEST (LookNFeel, LabelFontKernsSmallBoldText)
{
    LookNFeel lookAndFeel;
    juce::Label label;

    struct Case { juce::Font font; float expectedKerning; };
    // Extra kerning of 0.03 goes only to bold text below 22 high that has none of its own. So 21.9
    // gets it and 22 does not, 0.01 stays as set, and regular text is left alone. The factor is a
    // share of the font height: at 12 it adds 0.36 per character.
    const Case cases[] = {
        { juce::Font (21.9f, juce::Font::bold), 0.03f },
        { juce::Font ("Kelnor", "bold", 12.0f), 0.03f },
        { juce::Font ("Kelnor", "Bold Italic", 12.0f), 0.03f },
        { juce::Font (22.0f, juce::Font::bold), 0.0f },
        { juce::Font (12.0f, juce::Font::bold).withExtraKerningFactor (0.01f), 0.01f },
        { juce::Font (12.0f), 0.0f },
    };

    for (const auto& c : cases)
    {
        label.setFont (c.font);
        const auto font = lookAndFeel.getLabelFont (label);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.expectedKerning) << c.font.toString();
        EXPECT_FLOAT_EQ (font.getHeight(), c.font.getHeight());
        EXPECT_EQ (font.getTypefaceStyle(), c.font.getTypefaceStyle());
        EXPECT_FLOAT_EQ (label.getFont().getExtraKerningFactor(), c.font.getExtraKerningFactor()); // the label keeps its own
    }
}

TEST (LookNFeel, FreeFontFunctions)
{
    struct Case { juce::Font font; float height; };
    const Case cases[] = { { tesk::defaultFont(), 13.0f }, { tesk::smallFont(), 10.0f },
                           { LookNFeel::getInterfaceFont(), 15.0f } };

    LookNFeel lookAndFeel;
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefaceName(), "Kelnor");
        EXPECT_EQ (c.font.getTypefaceStyle(), "Regular");
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), 0.0f);
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (c.font).get(), lookAndFeel.regularTypeface.get());
    }
}

TEST (LookNFeel, ExpandsLigaturesInTheDrawnCopyOnly)
{
    const juce::String text = juce::String::charToString (0xfb01) + "le " + juce::String::charToString (0xfb02) + "ow";
    EXPECT_EQ (LookNFeel::expandLigatures (text), "file flow");
    // The source string still has 7 characters, two of them ligatures, while the expanded copy has
    // 9.
    EXPECT_EQ (text.length(), 7);
    EXPECT_EQ (LookNFeel::expandLigatures ("plain"), "plain");
    // Two ligatures in a row must both be expanded, with nothing between them to separate the
    // matches.
    EXPECT_EQ (LookNFeel::expandLigatures (juce::String::charToString (0xfb01) + juce::String::charToString (0xfb01)),
               "fifi");
}
