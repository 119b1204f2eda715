// Tooltips and call-out boxes: juce::LookAndFeel_V3's drawing so far.

#include "framework/editor/LookNFeel.h"

namespace tesk
{
juce::Rectangle<int> LookNFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                  juce::Rectangle<int> parentArea)
{
    return juce::LookAndFeel_V3::getTooltipBounds (tipText, screenPos, parentArea);
}

void LookNFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    juce::LookAndFeel_V3::drawTooltip (g, text, width, height);
}

void LookNFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                          juce::Image& cachedImage)
{
    juce::LookAndFeel_V3::drawCallOutBoxBackground (box, g, path, cachedImage);
}

int LookNFeel::getCallOutBoxBorderSize (const juce::CallOutBox& box)
{
    return juce::LookAndFeel_V3::getCallOutBoxBorderSize (box);
}
} // namespace tesk
