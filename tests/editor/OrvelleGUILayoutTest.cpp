// The product editor's layout at the design size and at other sizes, and what it
// paints behind its controls: background, top row, title colours and level scale.

#include "support/ProductEditorTestSupport.h"

#include "editor/OrvelleColourIds.h"
#include "editor/OrvelleSlider.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/PathButton.h"
#include "editor/SpectrumDisplay.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/PresetSection.h"

#include <gtest/gtest.h>

#include <set>

using producttest::BareEditor;
using R = juce::Rectangle<int>;

TEST (OrvelleGUILayout, DesignSizeGivesTheLayoutTable)
{
    BareEditor e;
    const auto& ed = *e.editor;

    EXPECT_EQ (ed.titleButton->getBounds(), R (0, 1, 140, 26));
    EXPECT_EQ (ed.presetSection->getBounds(), R (161, 5, 196, 18));
    EXPECT_EQ (ed.undoButton->getBounds(), R (360, 4, 20, 20));
    EXPECT_EQ (ed.redoButton->getBounds(), R (378, 4, 20, 20));
    EXPECT_EQ (ed.powerButton->getBounds(), R (477, 4, 20, 20));
    EXPECT_EQ (ed.spectrumDisplay->getBounds(), R (0, 26, 500, 174));

    const int sliderX[] = { 20, 100, 145, 190, 235 };
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_EQ (ed.levelSliders[(size_t) k]->getBounds(), R (sliderX[k], 220, 40, 160)) << k;
        EXPECT_EQ (ed.soloButtons[(size_t) k]->getBounds(), R (sliderX[k] + 10, 374, 20, 20)) << k;
    }

    EXPECT_EQ (ed.phaseButton->getBounds(), R (70, 214, 20, 20));

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (ed.globalCaptions[(size_t) i]->getBounds(), R (303, 220 + 38 * i, 173, 20)) << i;
        EXPECT_EQ (ed.globalSliders[(size_t) i]->getBounds(), R (299, 228 + 38 * i, 173, 40)) << i;
    }

    EXPECT_EQ (ed.sizeButton->getBounds(), R (476, 376, 24, 24));

    // The preset name, not the bar, is centred on the editor.
    const auto name = ed.presetSection->nameLabel->getBounds() + ed.presetSection->getPosition();
    EXPECT_EQ (name.getX() + name.getWidth() / 2, 250);
}

TEST (OrvelleGUILayout, OtherSizes)
{
    BareEditor e;
    auto& ed = *e.editor;

    ed.setSize (501, 400);
    EXPECT_EQ (ed.presetSection->getX(), 161);

    ed.setSize (600, 400);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (ed.globalSliders[(size_t) i]->getBounds(), R (355, 228 + 38 * i, 215, 40)) << i;
        EXPECT_EQ (ed.globalCaptions[(size_t) i]->getBounds(), R (359, 220 + 38 * i, 215, 20)) << i;
    }
    EXPECT_EQ (ed.presetSection->getX(), 211);
    EXPECT_EQ (ed.powerButton->getX(), 577);
    EXPECT_EQ (ed.sizeButton->getBounds(), R (576, 376, 24, 24));
    EXPECT_EQ (ed.spectrumDisplay->getBounds(), R (0, 26, 600, 174));

    // Height 50: hh = 25 = m, so the display has no height; the level sliders' negative
    // height counts as 0.
    ed.setSize (600, 50);
    EXPECT_EQ (ed.spectrumDisplay->getBounds(), R (0, 25, 600, 0));
    for (auto& slider : ed.levelSliders)
        EXPECT_EQ (slider->getHeight(), 0);
    EXPECT_EQ (ed.levelSliders[0]->getBounds(), R (20, 45, 40, 0));
    EXPECT_EQ (ed.soloButtons[0]->getBounds(), R (30, 39, 20, 20));
    EXPECT_EQ (ed.sizeButton->getBounds(), R (576, 26, 24, 24));

    // Back at the design size, the table holds again, and the overlay was not moved.
    ed.showGlobalSettings();
    const auto page = ed.aboutScreen->getBounds();
    ed.setSize (500, 400);
    EXPECT_EQ (ed.levelSliders[2]->getBounds(), R (145, 220, 40, 160));
    EXPECT_EQ (ed.aboutScreen->getBounds(), page);
    EXPECT_EQ (ed.guiBlocker->getBounds(), R (0, 0, 600, 50));
}

//==============================================================================
TEST (OrvelleGUIPaint, LevelScaleStandsOnTheFirstSlidersTrack)
{
    BareEditor e;
    auto& ed = *e.editor;
    const auto marks = ed.getLevelScaleMarks();

    ASSERT_EQ (marks.size(), 7u);
    const char* const texts[] = { "6", "0", "6", "12", "24", "48" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (marks[(size_t) i].text, juce::String (texts[i])) << i;
    EXPECT_EQ (marks[6].text, juce::String::charToString ((juce::juce_wchar) 0x221e));

    // Centred in the gap between sliders 1 and 2 (x 60..100), on the track positions:
    // the track of a 160-high slider runs from 10 to 146, so -80 dB sits at 220 + 146.
    for (const auto& mark : marks)
    {
        EXPECT_FLOAT_EQ (mark.box.getX(), 70.0f);
        EXPECT_FLOAT_EQ (mark.box.getWidth(), 20.0f);
        EXPECT_FLOAT_EQ (mark.box.getHeight(), 12.0f);
    }
    EXPECT_FLOAT_EQ (marks[6].box.getY(), 360.0f);
    for (size_t i = 1; i < marks.size(); ++i)
        EXPECT_GT (marks[i].box.getY(), marks[i - 1].box.getY());

    const auto& slider = *ed.levelSliders[0];
    const float zeroDb = 220.0f + slider.pixelForProportion (orvelle::range::level.convertTo0to1 (0.0f));
    EXPECT_FLOAT_EQ (marks[1].box.getCentreY(), zeroDb);

    // The scale follows the slider's geometry.
    ed.setSize (500, 300);
    EXPECT_FLOAT_EQ (ed.getLevelScaleMarks()[6].box.getY(), 150.0f + 20.0f + 10.0f + 110.0f - 24.0f - 6.0f);
}

// The infinity sign at the bottom of the level scale reads at the numbers' size: its ink
// is as tall as the digits' ink, centred where theirs is in its box, and lies on its
// side (wider than tall). Painted at 4x so that a unit is four pixels.
TEST (OrvelleGUIPaint, TheInfinitySignIsAsTallAsTheDigits)
{
    BareEditor e;
    auto& ed = *e.editor;
    constexpr float scale = 4.0f;
    juce::Image image (juce::Image::ARGB, 500 * 4, 400 * 4, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        ed.paint (g); // only what the editor itself draws
    }

    const auto ground = ed.colourScheme->getColour (orvelle::colourid::bgcontrols);
    const auto text = ed.colourScheme->getColour (orvelle::colourid::bottomtext);
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };
    // Ink: pixels at least half way from the ground to the text colour, in a mark's box
    // widened by 2 units up and down.
    const auto inkIn = [&] (juce::Rectangle<float> box)
    {
        const auto area = (box.expanded (0.0f, 2.0f) * scale).getSmallestIntegerContainer();
        juce::Rectangle<int> ink;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (2 * distance (image.getPixelAt (x, y), ground) >= distance (text, ground))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        return ink;
    };

    const auto marks = ed.getLevelScaleMarks();
    ASSERT_EQ (marks.size(), 7u);
    const auto infinity = inkIn (marks[6].box);
    ASSERT_FALSE (infinity.isEmpty());
    for (const size_t i : { 0u, 3u, 5u }) // "6", "12", "48"
    {
        const auto digits = inkIn (marks[i].box);
        ASSERT_FALSE (digits.isEmpty()) << i;
        EXPECT_NEAR (infinity.getHeight(), digits.getHeight(), 2) << i;
        const float infinityMiddle = (float) infinity.getCentreY() - marks[6].box.getCentreY() * scale;
        const float digitsMiddle = (float) digits.getCentreY() - marks[i].box.getCentreY() * scale;
        EXPECT_NEAR (infinityMiddle, digitsMiddle, 2.0f) << i;
    }
    EXPECT_GT (infinity.getWidth(), infinity.getHeight());
    EXPECT_LE (infinity.getWidth(), juce::roundToInt (marks[6].box.getWidth() * scale));
    EXPECT_NEAR ((float) infinity.getCentreX(), marks[6].box.getCentreX() * scale, 2.0f);
}

TEST (OrvelleGUIPaint, TitleColoursLeanTowardsTheHarmonics)
{
    BareEditor e;
    auto& ed = *e.editor;
    const auto colours = ed.getTitleColours();

    std::set<juce::uint32> distinct;
    for (const auto& c : colours)
        distinct.insert (c.getARGB());
    EXPECT_EQ (distinct.size(), 5u); // "Orv" share the title colour; the last four differ

    const auto base = ed.colourScheme->getColour (tesk::colourid::texttitle);
    EXPECT_EQ (colours[0], base);
    EXPECT_EQ (colours[2], base);
    EXPECT_EQ (colours[3], base.interpolatedWith (ed.colourScheme->getColour (orvelle::colourid::harmonic2graph), 0.65f));
    EXPECT_EQ (colours[6], base.interpolatedWith (ed.colourScheme->getColour (orvelle::colourid::harmonic5graph), 0.85f));

    for (int k = 2; k <= 5; ++k)
        ed.colourScheme->setColour (orvelle::colourid::harmonicGraph (k), base);
    for (const auto& c : ed.getTitleColours())
        EXPECT_EQ (c, base);
}

TEST (OrvelleGUIPaint, BackgroundAndTopRow)
{
    BareEditor e;
    auto& ed = *e.editor;
    juce::Image image (juce::Image::ARGB, 500, 400, true);
    {
        juce::Graphics g (image);
        ed.paint (g); // only what the editor itself draws
    }

    const auto bg = ed.colourScheme->getColour (orvelle::colourid::bgcontrols);
    const auto top = ed.colourScheme->getColour (tesk::colourid::dispbackground);
    EXPECT_EQ (image.getPixelAt (0, 399).getARGB(), bg.getARGB());
    EXPECT_EQ (image.getPixelAt (499, 200).getARGB(), bg.getARGB());
    EXPECT_EQ (image.getPixelAt (300, 29).getARGB(), bg.getARGB());
    EXPECT_EQ (image.getPixelAt (499, 0).getARGB(), top.getARGB());
    EXPECT_EQ (image.getPixelAt (300, 27).getARGB(), top.getARGB());

    // The title's letters are drawn in the upper left, the scale in the gap at x 70..90.
    const auto inked = [&image] (juce::Rectangle<int> area, juce::Colour ground)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != ground)
                    return true;
        return false;
    };
    EXPECT_TRUE (inked ({ 5, 1, 125, 24 }, top));
    EXPECT_TRUE (inked ({ 70, 360, 20, 12 }, bg));
    EXPECT_FALSE (inked ({ 140, 2, 20, 20 }, top));
}

TEST (OrvelleGUIPaint, WithoutColourSchemeEverythingIsTransparent)
{
    BareEditor e;
    auto& ed = *e.editor;
    ed.colourScheme.reset();

    juce::Image image (juce::Image::ARGB, 500, 400, true);
    {
        juce::Graphics g (image);
        ed.paint (g);
    }
    for (int y = 0; y < 400; y += 7)
        for (int x = 0; x < 500; x += 7)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    // The children still draw themselves.
    EXPECT_NO_FATAL_FAILURE (testutil::paintToImage (ed));
}
