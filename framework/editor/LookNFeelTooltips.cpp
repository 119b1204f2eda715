// Tooltips and call-out boxes of the framework's look-and-feel.

#include "framework/editor/LookNFeel.h"
#include "framework/editor/LookNFeelDetail.h"

namespace tesk
{
using lnfdetail::defaultFamilyFont;

// Measuring and painting both go through here, so the box is sized for the same line breaks that
// are drawn. The colour has no effect on the size, which lets getTooltipBounds() pass a fixed one.
juce::TextLayout LookNFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString string;
    string.setJustification (juce::Justification::centredLeft);
    string.setWordWrap (juce::AttributedString::byWord);
    string.setLineSpacing (0.0f);

    // "**" toggles between regular and bold runs; the markers are not shown.
    const auto regular = defaultFamilyFont (13.0f);
    const auto bold = defaultFamilyFont (13.0f, "Bold");
    const int length = text.length();
    bool isBold = false;
    // For "a **b** c" the runs are "a " regular, "b" bold and " c" regular. A marker without a
    // partner makes the rest bold, and empty runs are skipped.
    for (int pos = 0; pos < length;)
    {
        int next = text.indexOf (pos, "**");
        if (next < 0)
            next = length;
        if (next > pos)
            string.append (text.substring (pos, next), isBold ? bold : regular, colour);
        isBold = ! isBold;
        pos = next + 2;
    }

    juce::TextLayout layout;
    layout.createLayout (string, 250.0f);
    return layout;
}

juce::Rectangle<int> LookNFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, juce::Colour (0xff000000));
    const int w = (int) (layout.getWidth() + 12.0f);
    const int h = (int) (layout.getHeight() + 10.0f);

    // The tip goes towards the middle of the area. With the pointer at x 900 in 0 to 1000 and w
    // 112, x is 776, so the tip ends 12 left of the pointer; in the left half it starts 24 right
    // of it.
    const int x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - (h + 6) : screenPos.y + 6;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void LookNFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto background = findColour (tooltipBackgroundColourId);
    // Half a pixel in on each side, which keeps the 0.5 outline within the component.
    const juce::Rectangle<float> area (0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0));

    g.setColour (background);
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (background.darker (0.4f));
    g.drawRoundedRectangle (area, 4.0f, 0.5f);

    const float inset = juce::jmin (area.getWidth(), 6.0f);
    const juce::Rectangle<float> textArea (0.5f + inset, 0.5f, area.getWidth() - inset, area.getHeight());
    layoutTooltipText (text, findColour (tooltipTextColourId)).draw (g, textArea);
}

void LookNFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path, juce::Image&)
{
    g.setColour (box.findColour (calloutBackgroundColourId));
    g.fillPath (path);
    // A colour set on the box wins over the look-and-feel's; the outline's own alpha is replaced
    // by 0x99.
    g.setColour (box.findColour (calloutOutlineColourId).withAlpha ((juce::uint8) 0x99));
    g.strokePath (path, juce::PathStrokeType (0.8f));
}

int LookNFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return 20;
}
} // namespace tesk
