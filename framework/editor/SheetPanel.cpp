/*
 * Lays out and draws a panel at the top of a sheet area: callers get the panel's rectangle first,
 * then pass it on to place rows and the title and to paint it.
 */
#include "framework/editor/SheetPanel.h"

namespace tesk::sheetpanel
{
namespace
{
constexpr int width = 400;
constexpr int titleTop = 20;
constexpr int titleHeight = 28;
} // namespace

juce::Rectangle<int> bounds (juce::Rectangle<int> sheetArea, int height)
{
    // In an area 600 wide the panel is 400 wide and starts 100 in; in one 300 wide it shrinks to
    // 300 with no offset.
    const int w = juce::jmin (width, sheetArea.getWidth());
    return { sheetArea.getX() + (sheetArea.getWidth() - w) / 2, sheetArea.getY(), w,
             juce::jmin (height, sheetArea.getHeight()) };
}

juce::Rectangle<int> row (juce::Rectangle<int> panel, int y, int height)
{
    // A panel narrower than both margins gives width 0, not a negative one; y and height are not
    // clamped to the panel.
    return { panel.getX() + margin, panel.getY() + y, juce::jmax (0, panel.getWidth() - 2 * margin), height };
}

juce::Rectangle<int> titleBounds (juce::Rectangle<int> panel)
{
    return row (panel, titleTop, titleHeight);
}

void setUpTitle (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
    // Clicks on the title go through to the component behind it.
    label.setInterceptsMouseClicks (false, false);
}

void paint (juce::Graphics& g, juce::Rectangle<int> panel, juce::Colour background, juce::Colour outline)
{
    // Dims the whole clip region, not just the panel, so it must come before the panel's fill.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x40));

    const auto area = panel.toFloat();
    // Forced opaque, so the dimmed content cannot show through a translucent background colour.
    g.setColour (background.withAlpha (1.0f));
    g.fillRect (area);
    g.setColour (outline);
    g.drawRect (area, 1.0f);
}
} // namespace tesk::sheetpanel
