#include "framework/editor/LabelLeftEllipses.h"

#include <cstring>

namespace tesk
{
namespace
{
/** The last count characters of text (all of them when it has no more), found by
    walking back from its end, so that the length of the text costs nothing but
    finding that end. */
juce::String lastCharacters (const juce::String& text, int count, bool& isWholeText)
{
    const auto* start = text.toRawUTF8();
    const auto* end = start + std::strlen (start);
    const auto* p = end;

    for (int n = 0; n < count && p > start; ++n)
    {
        --p;
        for (int continuation = 0; continuation < 3 && p > start && (static_cast<unsigned char> (*p) & 0xc0) == 0x80; ++continuation)
            --p;
    }

    isWholeText = p == start;
    return juce::String (juce::CharPointer_UTF8 (p), juce::CharPointer_UTF8 (end));
}

/** Positions of the glyphs of text (one more than it has characters, the first 0);
    empty when the font does not give one glyph per character. */
juce::Array<float> glyphPositions (const juce::String& text, const juce::Font& font)
{
    juce::Array<int> glyphs;
    juce::Array<float> x;
    font.getGlyphPositions (text, glyphs, x);
    if (x.size() != text.length() + 1)
        x.clear();
    return x;
}
} // namespace

std::pair<juce::String, juce::Justification> LabelLeftEllipses::fitFromEnd (const juce::String& text, const juce::Font& font,
                                                                              float width, juce::Justification ownJustification)
{
    // The width of a line is the sum of its characters' advances, each with the kerning
    // towards the next character, so the end of the text can be measured on its own.
    // Only as much of the end as can matter is measured, in pieces that double in
    // length, so the cost follows the label's width rather than the text's length.
    // The glyph positions find the cut; the widths compared are those of whole strings,
    // exactly as a plain scan over every cut would compare them.
    const float ellipsisWidth = font.getStringWidthFloat ("..");

    bool isWholeText = false;
    auto tail = lastCharacters (text, 64, isWholeText);
    auto x = glyphPositions (tail, font);
    while (! isWholeText && ! x.isEmpty() && x.getLast() <= width + 1.0f)
    {
        tail = lastCharacters (text, 2 * tail.length(), isWholeText);
        x = glyphPositions (tail, font);
    }

    if (x.isEmpty() && ! isWholeText)
    {
        // A font without one glyph per character: measure the text as a whole.
        tail = text;
        isWholeText = true;
    }

    if (isWholeText && font.getStringWidthFloat (text) <= width)
        return { text, ownJustification };

    // A cut drops the characters of the tail before it; at least one character of the
    // text goes and at least one stays.
    const int length = tail.length();
    const int firstCut = isWholeText ? 1 : 0;
    const auto restFits = [&] (int cut)
    {
        return font.getStringWidthFloat (tail.substring (cut)) + ellipsisWidth + 0.5f <= width;
    };

    // The first cut whose rest fits, going by the positions (the last character alone
    // when there are none), then settled with the exact widths.
    int cut = juce::jmax (firstCut, length - 1);
    if (! x.isEmpty())
        while (cut > firstCut && x.getLast() - x[cut - 1] + ellipsisWidth + 0.5f <= width)
            --cut;

    while (cut < length && ! restFits (cut))
        ++cut;
    if (cut >= length)
        return { text, ownJustification };
    while (cut > firstCut && restFits (cut - 1))
        --cut;

    return { ".." + tail.substring (cut), juce::Justification (juce::Justification::right) };
}

void LabelLeftEllipses::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Label::backgroundColourId));

    const bool enabled = isEnabled();

    if (isBeingEdited())
    {
        if (enabled)
            g.setColour (findColour (juce::Label::outlineColourId));
    }
    else
    {
        const float alpha = enabled ? 1.0f : 0.5f;
        const auto labelFont = getLookAndFeel().getLabelFont (*this);
        g.setFont (labelFont);
        g.setColour (findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));

        const auto textArea = getBorderSize().subtractedFrom (getLocalBounds());
        const auto [shown, placement] = fitFromEnd (getText(), labelFont, (float) textArea.getWidth(), getJustificationType());
        g.drawFittedText (shown, textArea, placement, 1, getMinimumHorizontalScale());

        g.setColour (findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }

    g.drawRect (getLocalBounds());
}
} // namespace tesk
