// Whole-editor images for a person to review (build folder's test-output/): the
// product editor at its design size (500 x 400) and as the host shows it at the
// default 125 % (625 x 500), in the default state and with four bands on, a spectrum
// record and band 1 tracking; also with the settings page shown. The checks here are
// coarse: that the editor covers its area and that the spectrum shows.

#include "support/ProductEditorTestSupport.h"

#include "editor/OrvelleColourIds.h"
#include "editor/SpectrumDisplay.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"

#include <gtest/gtest.h>

namespace
{
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

void expectOpaque (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); y += 5)
        for (int x = 0; x < image.getWidth(); x += 5)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << "," << y;
}
} // namespace

TEST (OrvelleGUIReviewImages, DefaultState)
{
    OrvelleAudioProcessor p;
    auto scaler = producttest::openEditor (p);
    auto* editor = producttest::productEditorIn (*scaler);
    testutil::pumpMessages (30);

    const auto design = testutil::paintToImage (*editor);
    const auto hostSize = testutil::paintToImage (*scaler);
    EXPECT_EQ (hostSize.getWidth(), 625);
    EXPECT_EQ (hostSize.getHeight(), 500);
    expectOpaque (design);
    expectOpaque (hostSize);

    testutil::saveImageForReview (design, "product-editor-500x400-default");
    testutil::saveImageForReview (hostSize, "product-editor-625x500-default");

    editor->showGlobalSettings();
    testutil::saveImageForReview (testutil::paintToImage (*scaler), "product-editor-625x500-settings-page");
}

TEST (OrvelleGUIReviewImages, FourBandsWithSpectrumAndTracking)
{
    OrvelleAudioProcessor p;
    producttest::setFourBands (p);
    p.params.setProperty (orvelle::id::solo_h3, true, nullptr);
    p.params.setProperty (orvelle::id::phasemode, 1, nullptr);
    p.params.setProperty (orvelle::id::dynamics, 0.6, nullptr);
    p.params.setProperty (orvelle::id::level_h2, -6.0, nullptr);
    p.params.setProperty (orvelle::id::level_h4, -30.0, nullptr);

    auto scaler = producttest::openEditor (p);
    auto* editor = producttest::productEditorIn (*scaler);
    const auto silent = testutil::paintToImage (*editor);

    producttest::publishSpectrum (p, producttest::makeSpectrumRecord());
    editor->editorTick(); // shows the soloed harmonic's button
    testutil::pumpMessages (30);

    const auto design = testutil::paintToImage (*editor);
    const auto hostSize = testutil::paintToImage (*scaler);
    expectOpaque (design);
    testutil::saveImageForReview (design, "product-editor-500x400-four-bands");
    testutil::saveImageForReview (hostSize, "product-editor-625x500-four-bands");

    // The record fills the display with the dry signal's light colour.
    const auto area = editor->spectrumDisplay->getBounds();
    const auto background = editor->colourScheme->getColour (tesk::colourid::dispbackground);
    EXPECT_LT (countPixels (design, area, background), countPixels (silent, area, background) * 9 / 10);
}
