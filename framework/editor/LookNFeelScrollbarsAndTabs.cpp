// Scroll bars, tree views, tab bars, table headers and the file browser's folder icon
// of the framework's look-and-feel.

#include "framework/editor/ColourIds.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/LookNFeelDetail.h"
#include "framework/editor/PluginComponent.h"

namespace tesk
{
using lnfdetail::defaultFamilyFont;
using lnfdetail::schemeColour;

//==============================================================================
bool LookNFeel::areScrollbarButtonsVisible()
{
    return false;
}

juce::ImageEffectFilter* LookNFeel::getScrollbarEffect()
{
    return nullptr;
}

int LookNFeel::getMinimumScrollbarThumbSize (juce::ScrollBar&)
{
    // drawScrollbar() insets the capsule at both ends, so of these 20 pixels 12 are visible on a
    // bar 16 wide.
    return 20;
}

int LookNFeel::getDefaultScrollbarWidth()
{
    return 16;
}

int LookNFeel::getScrollbarButtonSize (juce::ScrollBar&)
{
    return 10;
}

void LookNFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                               bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    if (thumbSize <= 0)
        return;

    // A capsule half as thick as the bar, centred in it; no track.
    const float thickness = (float) (isScrollbarVertical ? width : height);
    // On a vertical bar 16 wide, a thumb 40 long starting at 100 gives inset 4 and a capsule 8
    // wide and 32 long from y 104. The corner radius of 4 is half its width, which makes the ends
    // round.
    const float inset = 0.25f * thickness;
    const float length = juce::jmax ((float) thumbSize - 2.0f * inset, 0.0f);
    const float across = juce::jmax (thickness - 2.0f * inset, 0.0f);
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<float> ((float) x + inset, (float) thumbStartPosition + inset, across, length)
                           : juce::Rectangle<float> ((float) thumbStartPosition + inset, (float) y + inset, length, across);

    auto colour = scrollbar.isColourSpecified (juce::ScrollBar::thumbColourId)
                      ? scrollbar.findColour (juce::ScrollBar::thumbColourId)
                      : schemeColour (*this, scrollbar, colourid::scrollbarinternal);
    // The alpha is capped at opaque: 0.4 rises to 0.6, while a fully opaque thumb looks the same
    // under the mouse.
    if (isMouseOver || isMouseDown)
        colour = colour.withMultipliedAlpha (1.5f);

    g.setColour (colour);
    g.fillRoundedRectangle (thumb, 0.25f * thickness);
}

//==============================================================================
void LookNFeel::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                          juce::Colour backgroundColour, bool isOpen, bool isMouseOver)
{
    // A triangle pointing down when open, right when closed.
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    else
        triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f);

    const bool brightBackground = backgroundColour.getPerceivedBrightness() >= 0.5f;
    g.setColour (brightBackground ? juce::Colour (isMouseOver ? 0x99000000 : 0x66000000)
                                  : juce::Colour (isMouseOver ? 0xccffffff : 0x99ffffff));

    const float w = juce::jmax (area.getWidth(), 0.0f);
    const float m = juce::jmin (w, 2.0f);
    // An area 20 by 16 at the origin gives a target 18 by 8 at (2, 4). The scaling keeps
    // proportions, so the triangle becomes 8 by 8, centred there.
    const juce::Rectangle<float> target (area.getX() + m, area.getY() + area.getHeight() / 4.0f, w - m, area.getHeight() / 2.0f);
    g.fillPath (triangle, triangle.getTransformToScaleToFit (target, true));
}

//==============================================================================
int LookNFeel::getTabButtonSpaceAroundImage()
{
    return 0;
}

int LookNFeel::getTabButtonOverlap (int)
{
    // A negative overlap sets neighbouring tabs one pixel apart.
    return -1;
}

int LookNFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // Uses the same 0.55 factor as drawTabButton(); change both together or the measured width no
    // longer suits the drawn text.
    const auto font = defaultFamilyFont (0.55f * (float) tabDepth);
    int width = (int) std::ceil (font.getStringWidthFloat (button.getButtonText().trim()))
                + 2 * getTabButtonOverlap (tabDepth) + 12;

    // Width here means the extent along the bar, so on a vertical bar it is the extra component's
    // height that counts.
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();

    // The final 2 cancels the two overlaps of -1, so the padding is 12. At depth 30 a text 60 wide
    // gives 72, while one 20 wide gives 32 and is raised to the minimum of 60.
    return juce::jlimit (2 * tabDepth, 8 * tabDepth, width + 2);
}

juce::Rectangle<int> LookNFeel::getTabButtonExtraComponentBounds (const juce::TabBarButton& button, juce::Rectangle<int>& textArea,
                                                                  juce::Component& extraComponent)
{
    // The base class also shrinks textArea, through the reference. The trimming below affects only
    // the returned bounds: 24 high becomes 16.
    auto bounds = juce::LookAndFeel_V2::getTabButtonExtraComponentBounds (button, textArea, extraComponent);
    bounds.removeFromTop (4);
    bounds.removeFromBottom (4);
    return bounds;
}

void LookNFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    auto active = button.getActiveArea().toFloat();
    const auto tabColour = button.getTabBackgroundColour();
    const bool isFront = button.getToggleState();

    // Flat background, the tabs behind a little smaller than the front one.
    if (! isFront)
        active = active.reduced (isMouseDown ? 2.0f : (isMouseOver ? 1.0f : 1.5f));
    // An active area of 100 by 30 is filled as 100 by 27 for the front tab; behind it, 97 by 24 at
    // rest, 98 by 25 under the mouse and 96 by 23 while pressed.
    active.removeFromTop (1.5f);
    active.removeFromBottom (1.5f);
    g.setColour (schemeColour (*this, button, isFront ? colourid::backgroundtop : colourid::backgroundmiddle));
    g.fillRect (active);

    auto textColour = (tabColour.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white)
                          .withAlpha ((juce::uint8) (! button.isEnabled() ? 0x4c : (isMouseOver || isMouseDown ? 0xff : 0xcc)));

    // A colour set on the tab bar wins, then one set in the look-and-feel, and the contrast colour
    // above is the fallback. An override replaces it whole, so the alpha chosen for disabled or
    // hovered tabs goes with it.
    const int textColourId = isFront ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
    if (auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>(); bar != nullptr && bar->isColourSpecified (textColourId))
        textColour = bar->findColour (textColourId);
    else if (isColourSpecified (textColourId))
        textColour = findColour (textColourId);

    const auto& bar = button.getTabbedButtonBar();
    const auto textArea = button.getTextArea().toFloat();
    float length = textArea.getWidth(), depth = textArea.getHeight();
    // The text is laid out as if the bar were horizontal and turned afterwards: a vertical text
    // area 30 by 120 has length 120, depth 30 and font height 16.5.
    if (bar.isVertical())
        std::swap (length, depth);

    auto font = defaultFamilyFont (0.55f * depth);
    font.setUnderline (button.hasKeyboardFocus (false));

    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.setWordWrap (juce::AttributedString::byWord);
    string.append (button.getButtonText().trim(), font, textColour);

    juce::TextLayout layout;
    layout.createLayout (string, length);

    juce::AffineTransform transform;
    switch (bar.getOrientation())
    {
        // Text starts at the area's bottom-left corner and reads upwards; at the right it starts
        // at the top-right corner and reads downwards. The turn is about the origin, so it has to
        // come before the move.
        case juce::TabbedButtonBar::TabsAtLeft:
            transform = juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi)
                            .translated (textArea.getX(), textArea.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            transform = juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi)
                            .translated (textArea.getRight(), textArea.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
        default:
            transform = juce::AffineTransform::translation (textArea.getX(), textArea.getY());
            break;
    }

    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (transform);
    layout.draw (g, { 0.0f, 0.0f, length, depth });
}

// Painting nothing leaves whatever is behind the bar visible in the gaps between the tabs.
void LookNFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&)
{
}

void LookNFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar&, juce::Graphics&, int, int)
{
}

//==============================================================================
void LookNFeel::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header)
{
    g.setColour (schemeColour (*this, header, colourid::backgroundtop));
    g.fillRect (header.getLocalBounds());
    // The column titles are drawn next, in this colour.
    g.setColour (schemeColour (*this, header, colourid::textmain));
}

void LookNFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent&, const juce::String& columnName,
                                       int, int width, int height, bool, bool, int)
{
    g.setFont (defaultFamilyFont (13.0f, "Bold"));
    // A column 100 wide leaves 92 for the title, 4 free on each side; longer titles are cut with
    // an ellipsis.
    g.drawText (expandLigatures (columnName), 4, 0, width - 8, height, juce::Justification::centredLeft, true);
}

//==============================================================================
const juce::Drawable* LookNFeel::getDefaultFolderImage()
{
    // Built on first use and kept. The look-and-feel stays the owner, so callers must not delete
    // the returned pointer.
    if (folderImage == nullptr)
    {
        juce::Path folder;
        folder.startNewSubPath (0.0f, 0.0f);
        folder.lineTo (6.0f, 0.0f);
        folder.lineTo (8.0f, 2.0f);
        folder.lineTo (20.0f, 2.0f);
        folder.lineTo (20.0f, 16.0f);
        folder.lineTo (0.0f, 16.0f);
        folder.closeSubPath();

        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (folder.createPathWithRoundedCorners (1.0f));
        drawable->setFill (juce::Colour (0xff000000));
        folderImage = std::move (drawable);
    }
    return folderImage.get();
}
} // namespace tesk
