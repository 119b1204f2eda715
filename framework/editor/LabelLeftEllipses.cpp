#include "framework/editor/LabelLeftEllipses.h"

namespace tesk
{
std::pair<juce::String, juce::Justification> LabelLeftEllipses::fitFromEnd (const juce::String& text, const juce::Font& font,
                                                                              float width, juce::Justification ownJustification)
{
    if (font.getStringWidthFloat (text) <= width)
        return { text, ownJustification };

    const float ellipsisWidth = font.getStringWidthFloat ("..");
    const int length = text.length();
    for (int k = 1; k < length; ++k)
    {
        const auto rest = text.substring (k);
        if (font.getStringWidthFloat (rest) + ellipsisWidth + 0.5f <= width)
            return { ".." + rest, juce::Justification (juce::Justification::right) };
    }
    return { text, ownJustification };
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
