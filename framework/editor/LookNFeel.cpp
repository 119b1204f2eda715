/*
 * Sets up the look-and-feel that the editors share and answers its font and scheme colour lookups.
 * The constructor builds two typefaces from embedded data. The font methods afterwards hand out
 * juce::Font objects that carry a family name, a style and a height, and getTypefaceForFont turns
 * name and style into one of those typefaces when JUCE needs the glyphs. Scheme colours for
 * windows outside the editors come from a list of open editors, which addEditor and removeEditor
 * keep in order of registration and which is read from its newest end.
 */
#include "framework/editor/LookNFeel.h"
#include "framework/editor/LookNFeelDetail.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/PluginEditor.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>

namespace tesk
{
using lnfdetail::defaultFamilyFont;
namespace
{
/** A typeface from an embedded font file; null when FreeType cannot read the file
    (JUCE then returns an object without a family name). */
juce::Typeface::Ptr makeEmbeddedTypeface (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;

    auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    // A face without a name counts as a failed load, so that getTypefaceForFont sees null and
    // falls back to JUCE's lookup.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;

    return typeface;
}

} // namespace

LookNFeel::LookNFeel()
{
    regularTypeface = makeEmbeddedTypeface (OrvelleBinaryData::interfaceFontRegular_ttf,
                                            OrvelleBinaryData::interfaceFontRegular_ttfSize);
    boldTypeface = makeEmbeddedTypeface (OrvelleBinaryData::interfaceFontBold_ttf,
                                         OrvelleBinaryData::interfaceFontBold_ttfSize);

    setColour (juce::TextButton::buttonColourId, juce::Colour (0xbfd3d3d3));
    setColour (juce::PopupMenu::highlightedBackgroundColourId,
               juce::Colour (0xff008000).interpolatedWith (juce::Colours::white, 0.5f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff000000));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0xffffa500));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffffa500));
    setColour (calloutBackgroundColourId, juce::Colour (0xffe7e7e7));
    setColour (calloutOutlineColourId, juce::Colour (0x40000000));

    setUsingNativeAlertWindows (true);
}

LookNFeel::~LookNFeel()
{
    folderImage.reset();
    regularTypeface = nullptr;
    boldTypeface = nullptr;
}

//==============================================================================
void LookNFeel::addEditor (PluginEditor& editor)
{
    // Removing first keeps an editor from being listed twice and moves one that registers again to
    // the newest end.
    removeEditor (editor);
    editors.emplace_back (&editor);
}

void LookNFeel::removeEditor (PluginEditor& editor)
{
    // Entries whose editor is already gone are dropped in the same pass. The order of the others
    // stays, which the newest-first search relies on.
    editors.erase (std::remove_if (editors.begin(), editors.end(),
                                   [&editor] (const auto& e) { return e == nullptr || e.getComponent() == &editor; }),
                   editors.end());
}

juce::Colour LookNFeel::getSchemeColourOutsideEditors (const juce::Identifier& id) const
{
    // An editor without a scheme is passed over, but the first scheme found decides alone: an id
    // it lacks is not looked up in older editors.
    for (auto e = editors.rbegin(); e != editors.rend(); ++e)
        if (auto* editor = e->getComponent(); editor != nullptr && editor->colourScheme != nullptr)
            return editor->colourScheme->getColour (id);

    return {};
}

//==============================================================================
juce::Typeface::Ptr LookNFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto& name = font.getTypefaceName();

    if (name == juce::Font::getDefaultSansSerifFontName() || name == interfaceFontFamily)
    {
        // The style is searched for the word, so "Bold Italic" gets the bold face too, and plain
        // "Italic" the regular one.
        const auto& face = font.getTypefaceStyle().containsIgnoreCase ("bold") ? boldTypeface : regularTypeface;
        if (face != nullptr)
            return face;
    }

    return juce::LookAndFeel::getTypefaceForFont (font);
}

juce::Font LookNFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A height of 14 gives 11.2, rounded to 11; from 17 upwards (13.6) the limit of 13 applies.
    return defaultFamilyFont (std::round (std::min (0.8f * (float) buttonHeight, 13.0f)));
}

juce::Font LookNFeel::getLabelFont (juce::Label& label)
{
    auto font = label.getFont();

    // A label that sets its own kerning keeps it, since only a factor of exactly 0 is replaced.
    if (font.getTypefaceStyle().containsIgnoreCase ("bold") && font.getHeight() < 22.0f
        && font.getExtraKerningFactor() == 0.0f)
        font = font.withExtraKerningFactor (0.03f);

    return font;
}

juce::Font LookNFeel::getPopupMenuFont()
{
    return defaultFamilyFont (15.0f);
}

juce::Font LookNFeel::getComboBoxFont (juce::ComboBox& box)
{
    return defaultFamilyFont (std::min (0.9f * (float) box.getHeight(), 15.0f));
}

juce::Font LookNFeel::getTabButtonFont (juce::TabBarButton&, float)
{
    // The bold flag ends up in the font's style name, which is what getTypefaceForFont checks to
    // pick the bold face.
    const auto font = getInterfaceFont();
    return font.withStyle (font.getStyleFlags() | juce::Font::bold);
}

juce::Font LookNFeel::getInterfaceFont()
{
    return juce::Font (interfaceFontFamily, "Regular", 15.0f);
}

juce::String LookNFeel::expandLigatures (const juce::String& text)
{
    return text.replace (juce::String::charToString ((juce::juce_wchar) 0xfb01), "fi")
               .replace (juce::String::charToString ((juce::juce_wchar) 0xfb02), "fl");
}

//==============================================================================
juce::Font defaultFont()
{
    return juce::Font (interfaceFontFamily, "Regular", 13.0f);
}

juce::Font smallFont()
{
    return juce::Font (interfaceFontFamily, "Regular", 10.0f);
}
} // namespace tesk
