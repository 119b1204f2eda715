#include "editor/TextToPath.h"

#include "framework/editor/LookNFeel.h"
#include "support/EditorTestSupport.h"

#include <gtest/gtest.h>

TEST (TextToPath, OutlinesOnOneLineFromTheOriginOnTheBaseline)
{
    testutil::ProbeProcessor p;
    testutil::ProbeEditor editor (&p); // installs the shared look-and-feel and its interface font

    const auto s = tesk::textToPath ("S", juce::Font::plain);
    const auto b = s.getBounds();
    ASSERT_FALSE (s.isEmpty());
    EXPECT_GE (b.getX(), 0.0f);
    EXPECT_LT (b.getX(), 2.0f);
    EXPECT_NEAR (b.getBottom(), 0.0f, 0.5f);     // sits on the baseline at y = 0
    EXPECT_GT (b.getHeight(), 0.6f * 16.0f);     // a capital of a 16-pixel font
    EXPECT_LT (b.getHeight(), 16.0f);

    // The interface font serves the default family: the same outline as its regular face.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (tesk::PluginEditor::sharedLookAndFeel->regularTypeface).withHeight (16.0f),
                          "S", 0.0f, 0.0f);
    juce::Path expected;
    glyphs.createPath (expected);
    EXPECT_EQ (b, expected.getBounds());

    // Bold is heavier; a longer text runs further right on the same line.
    const auto bold = tesk::textToPath ("S", juce::Font::bold);
    EXPECT_GT (bold.getBounds().getWidth(), b.getWidth());
    const auto word = tesk::textToPath ("SS", juce::Font::plain);
    EXPECT_GT (word.getBounds().getWidth(), 1.8f * b.getWidth());
    EXPECT_NEAR (word.getBounds().getBottom(), 0.0f, 0.5f);

    EXPECT_TRUE (tesk::textToPath ({}, juce::Font::plain).isEmpty());
}
