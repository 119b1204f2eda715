/*
 * Turns text into a fillable shape by positioning its glyphs first, then collecting their outlines
 * into one path.
 */
#include "editor/TextToPath.h"

namespace tesk
{
juce::Path textToPath (const juce::String& text, int styleFlags)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (16.0f, styleFlags), text, 0.0f, 0.0f);

    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}
} // namespace tesk
