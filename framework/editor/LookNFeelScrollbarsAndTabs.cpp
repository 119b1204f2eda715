// Scroll bars, tree views, the folder icon, tabs and table headers:
// juce::LookAndFeel_V3's drawing so far.

#include "framework/editor/LookNFeel.h"

namespace tesk
{
bool LookNFeel::areScrollbarButtonsVisible()
{
    return juce::LookAndFeel_V3::areScrollbarButtonsVisible();
}

void LookNFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                               bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                               bool isMouseOver, bool isMouseDown)
{
    juce::LookAndFeel_V3::drawScrollbar (g, bar, x, y, width, height, isScrollbarVertical, thumbStartPosition,
                                         thumbSize, isMouseOver, isMouseDown);
}

juce::ImageEffectFilter* LookNFeel::getScrollbarEffect()
{
    return juce::LookAndFeel_V3::getScrollbarEffect();
}

int LookNFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
{
    return juce::LookAndFeel_V3::getMinimumScrollbarThumbSize (bar);
}

int LookNFeel::getDefaultScrollbarWidth()
{
    return juce::LookAndFeel_V3::getDefaultScrollbarWidth();
}

int LookNFeel::getScrollbarButtonSize (juce::ScrollBar& bar)
{
    return juce::LookAndFeel_V3::getScrollbarButtonSize (bar);
}

void LookNFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                          juce::Colour backgroundColour, bool isOpen, bool isMouseOver)
{
    juce::LookAndFeel_V3::drawTreeviewPlusMinusBox (g, area, backgroundColour, isOpen, isMouseOver);
}

const juce::Drawable* LookNFeel::getDefaultFolderImage()
{
    return juce::LookAndFeel_V3::getDefaultFolderImage();
}

int LookNFeel::getTabButtonSpaceAroundImage()
{
    return juce::LookAndFeel_V3::getTabButtonSpaceAroundImage();
}

int LookNFeel::getTabButtonOverlap (int tabDepth)
{
    return juce::LookAndFeel_V3::getTabButtonOverlap (tabDepth);
}

int LookNFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    return juce::LookAndFeel_V3::getTabButtonBestWidth (button, tabDepth);
}

juce::Rectangle<int> LookNFeel::getTabButtonExtraComponentBounds (const juce::TabBarButton& button,
                                                                  juce::Rectangle<int>& textArea,
                                                                  juce::Component& extraComp)
{
    return juce::LookAndFeel_V3::getTabButtonExtraComponentBounds (button, textArea, extraComp);
}

void LookNFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    juce::LookAndFeel_V3::drawTabButton (button, g, isMouseOver, isMouseDown);
}

void LookNFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar& bar, juce::Graphics& g)
{
    juce::LookAndFeel_V3::drawTabbedButtonBarBackground (bar, g);
}

void LookNFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int w, int h)
{
    juce::LookAndFeel_V3::drawTabAreaBehindFrontButton (bar, g, w, h);
}

void LookNFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    juce::LookAndFeel_V3::drawTableHeaderBackground (g, header);
}

void LookNFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                       const juce::String& columnName, int columnId, int width, int height,
                                       bool isMouseOver, bool isMouseDown, int columnFlags)
{
    juce::LookAndFeel_V3::drawTableHeaderColumn (g, header, columnName, columnId, width, height, isMouseOver,
                                                 isMouseDown, columnFlags);
}
} // namespace tesk
