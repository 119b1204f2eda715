// Popup menus and combo boxes: juce::LookAndFeel_V3's drawing so far.

#include "framework/editor/LookNFeel.h"

namespace tesk
{
void LookNFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    juce::LookAndFeel_V3::drawPopupMenuBackground (g, width, height);
}

void LookNFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                    const juce::PopupMenu::Options& options)
{
    juce::LookAndFeel_V3::drawPopupMenuBackgroundWithOptions (g, width, height, options);
}

void LookNFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                   bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                   bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                   const juce::Drawable* icon, const juce::Colour* textColour)
{
    juce::LookAndFeel_V3::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                             text, shortcutKeyText, icon, textColour);
}

void LookNFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                            const juce::String& sectionName)
{
    juce::LookAndFeel_V3::drawPopupMenuSectionHeader (g, area, sectionName);
}

void LookNFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                           int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V3::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                     idealHeight);
}

int LookNFeel::getPopupMenuBorderSize()
{
    return juce::LookAndFeel_V3::getPopupMenuBorderSize();
}

void LookNFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                              int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    juce::LookAndFeel_V3::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

juce::Label* LookNFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    return juce::LookAndFeel_V3::createComboBoxTextBox (box);
}

void LookNFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    juce::LookAndFeel_V3::positionComboBoxText (box, label);
}
} // namespace tesk
