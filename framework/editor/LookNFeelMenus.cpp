// Popup menus and combo boxes of the framework's look-and-feel. Menu colours always
// come from the look-and-feel itself, so the colours every editor copies into it apply
// to all menus; combo-box colours come from the box.

#include "framework/editor/LookNFeel.h"
#include "framework/editor/WindowFocus.h"

namespace tesk
{
namespace
{
// Item fonts never take more than this share of the item's height.
constexpr float maxFontShareOfItemHeight = 0.7692308f; // 1 / 1.3

// Drawing and measuring of section headers both take this font, so the extra kerning counts in the
// width too.
juce::Font sectionHeaderFont()
{
    return defaultFont().withExtraKerningFactor (0.03f);
}
} // namespace

void LookNFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

// A menu without a parent component gets a window of its own and is filled to the corners; one
// placed inside a component leaves its corner pixels unpainted, so what lies beneath shows there.
void LookNFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height, const juce::PopupMenu::Options& options)
{
    if (options.getParentComponent() == nullptr)
    {
        drawPopupMenuBackground (g, width, height);
        return;
    }

    // A menu inside the editor: rounded, with a thin dark outline.
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
    g.setColour (juce::Colour (0x99000000));
    g.drawRoundedRectangle (0.21f, 0.21f, juce::jmax ((float) width - 0.42f, 0.0f), juce::jmax ((float) height - 0.42f, 0.0f), 4.0f, 0.42f);
}

// Works by using up the item's rectangle: the icon strip is cut from the left, the sub-menu arrow
// from the right, and the text and shortcut share what remains. Reordering these steps shifts the
// text.
void LookNFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                   bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                   const juce::String& text, const juce::String& shortcutKeyText,
                                   const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x4c));
        const float y = (float) (area.getY() + area.getHeight() / 2);
        g.drawLine (10.0f, y, (float) area.getWidth() - 10.0f, y, 0.57f);
        return;
    }

    // An item's own colour replaces the look-and-feel's text colour, except on a highlighted
    // active item. An inactive item gets no highlight under the mouse and is drawn at half its
    // alpha.
    const auto baseColour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), 3.0f);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (baseColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    auto font = getPopupMenuFont();
    // An item 26 high allows a font of 20 at most. getIdealPopupMenuItemSize() applies the same
    // limit, so text is drawn in the size it was measured in.
    const float maxFontHeight = (float) area.getHeight() * maxFontShareOfItemHeight;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // The icon (or tick) strip at the left, 5/4 of the height wide.
    const auto iconStrip = r.removeFromLeft (juce::jmin (r.getWidth(), r.getHeight() * 5 / 4));
    // The strip is taken even with neither icon nor tick, so texts line up from item to item. An
    // item 22 high leaves r 20 high, a strip 25 wide and an icon area of 19 by 14; the jmax calls
    // stop a tiny strip from giving a negative size.
    const juce::Rectangle<float> iconArea ((float) (iconStrip.getX() + 3), (float) (iconStrip.getY() + 3),
                                           (float) (juce::jmax (iconStrip.getWidth(), 6) - 6),
                                           (float) (juce::jmax (iconStrip.getHeight(), 6) - 6));

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        // An ascent of 15 gives an arrow 9 high in a strip 9 wide, with its tip 5.4 from the
        // strip's left edge.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto strip = r.removeFromRight (juce::jmin (r.getWidth(), (int) arrowH));
        const float x = (float) strip.getX();
        const float cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle (x, cy - arrowH / 2.0f, x, cy + arrowH / 2.0f, x + 0.6f * arrowH, cy);
        g.fillPath (arrow);
    }

    r.removeFromRight (juce::jmin (3, r.getWidth()));
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font.withHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookNFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setFont (sectionHeaderFont());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // Bottom-aligned in the upper four fifths of the area: in a header 30 high the text rests at
    // 24, and the lower 6 stay empty.
    g.drawFittedText (sectionName.toUpperCase(),
                      area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

// The sign of standardMenuItemHeight picks the case: negative is a section header, zero derives
// the height from the font, positive fixes the height and limits the font to it. Separators are
// handled first, whatever the height.
void LookNFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                           int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    if (standardMenuItemHeight < 0)
    {
        // Section headers: the menu adds half the height and a quarter of the width
        // to what it is told, so a fifth of the width is taken off here.
        const auto font = sectionHeaderFont();
        const int h = juce::roundToInt (font.getHeight() * 1.3f);
        // With h 26 and a text 100 wide, w is 100 + 26 + 13 = 139 and drops to 112; the menu's
        // extra quarter, 28, brings it to 140.
        int w = (int) std::ceil (font.getStringWidthFloat (text.toUpperCase())) + h + h / 2;
        w -= w / 5;
        idealHeight = h;
        idealWidth = w;
        return;
    }

    auto font = getPopupMenuFont();
    int h = standardMenuItemHeight;
    if (standardMenuItemHeight == 0)
        h = juce::roundToInt (font.getHeight() * 1.3f);
    else if (font.getHeight() > (float) h * maxFontShareOfItemHeight)
        font.setHeight ((float) h * maxFontShareOfItemHeight);

    idealHeight = h;
    // The two heights of extra width pay for the icon strip and margins: at h 22 the 44 cover 2
    // for the reduced edge, 25 for the strip and 3 at the right, which leaves 14 spare.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * h;
}

int LookNFeel::getPopupMenuBorderSize()
{
    return 0;
}

void LookNFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                              int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);

    auto arrowColour = box.findColour (juce::ComboBox::arrowColourId);
    if (! box.isEnabled())
        arrowColour = arrowColour.withMultipliedAlpha (0.3f);

    juce::Path arrows;
    arrows.addTriangle (8.0f, 4.7999997f, 12.0f, 10.799999f, 4.0f, 10.799999f);
    arrows.addTriangle (8.0f, 19.2f, 12.0f, 13.200001f, 4.0f, 13.200001f);

    juce::DrawablePath drawable;
    drawable.setPath (arrows.createPathWithRoundedCorners (1.0f));
    drawable.setFill (arrowColour);
    // A button area 20 by 30 gives arrows 10 wide and 18 high, starting 5 in and 6 down.
    drawable.drawWithin (g,
                         { (float) buttonX + 0.25f * (float) buttonW, (float) buttonY + 0.2f * (float) buttonH,
                           0.5f * (float) buttonW, 0.6f * (float) buttonH },
                         juce::RectanglePlacement::stretchToFit, 1.0f);
}

juce::Label* LookNFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The combo box takes ownership of the label. Only colours set on the box itself are copied.
    auto* label = new juce::Label ({}, {});
    label->setBorderSize ({ 2, 2, 2, 0 });
    box.copyAllExplicitColoursTo (*label);
    return label;
}

void LookNFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A box 120 by 24 gets a label 99 wide, ending at x 100 and leaving 20 for the arrows.
    label.setBounds (1, 0, box.getWidth() - box.getHeight() + 3, box.getHeight());
    label.setFont (getComboBoxFont (box));
}
void LookNFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    juce::LookAndFeel_V3::preparePopupMenuWindow (newWindow);
    EditorFocusKeeper::watchMenuWindow (newWindow);
}
} // namespace tesk
