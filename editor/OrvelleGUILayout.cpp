// The product editor's layout and what it paints behind its controls: the background,
// the top row, the tinted title and the level scale of the harmonic sliders.

#include "editor/OrvelleGUI.h"

#include "editor/OrvelleColourIds.h"
#include "editor/OrvelleSlider.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/PathButton.h"
#include "editor/SpectrumDisplay.h"
#include "engine/OrvelleParameters.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/PresetSection.h"

#include <cmath>
#include <cstdlib>

namespace
{
juce::Font defaultFamilyFont (const char* style, float height)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), style, height);
}

/** The outline of text as Graphics::drawText would place it, centred in box. */
juce::Path placedOutline (const juce::String& text, const juce::Font& font, juce::Rectangle<float> box)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          juce::Justification::centred);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}

/** Draws a mark of the level scale centred in box. The interface face's infinity sign
    is about half as tall as its digits and would read as a smaller size; it is drawn
    instead as a figure of eight lying on its side, as tall as the digits' ink and
    centred on their middle, with the stroke weight of the face (its hyphen's
    thickness), so that it reads at the size and weight of the numbers above it. */
void drawLevelScaleMark (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, const juce::Font& font)
{
    static const auto infinity = juce::String::charToString ((juce::juce_wchar) 0x221e);
    if (text != infinity)
    {
        g.drawText (text, box, juce::Justification::centred, true);
        return;
    }

    const auto digit = placedOutline ("0", font, box).getBounds();
    const float stroke = placedOutline ("-", font, box).getBounds().getHeight();
    if (stroke <= 0.0f || digit.getHeight() <= stroke)
    {
        g.drawText (text, box, juce::Justification::centred, true);
        return;
    }

    // The curve's centre line: x = a cos t, y = b sin 2t, two round loops that cross in
    // the middle; its ink is stroke wider on every side.
    const float b = (digit.getHeight() - stroke) * 0.5f;
    const float a = b * 1.45f;
    const auto centre = juce::Point<float> (box.getCentreX(), digit.getCentreY());
    constexpr int segments = 64;
    juce::Path sign;
    for (int i = 0; i <= segments; ++i)
    {
        const float t = juce::MathConstants<float>::twoPi * (float) i / (float) segments;
        const juce::Point<float> p (centre.x + a * std::cos (t), centre.y + b * std::sin (2.0f * t));
        if (i == 0)
            sign.startNewSubPath (p);
        else
            sign.lineTo (p);
    }
    sign.closeSubPath();
    g.strokePath (sign, juce::PathStrokeType (stroke, juce::PathStrokeType::curved));
}
} // namespace

void OrvelleGUI::resized()
{
    // Integer arithmetic throughout, divisions truncating; negative sizes count as 0.
    const int w = getWidth();
    const int h = getHeight();
    const int hh = h / 2;
    const int m = std::min (hh, 26);
    const int w7 = w / 7;

    const auto place = [] (juce::Component& c, int x, int y, int width, int height)
    {
        c.setBounds (x, y, std::max (width, 0), std::max (height, 0));
    };

    place (*titleButton, 0, 1, 140, 26);

    // The preset bar is placed twice: the second time so that its name, not the bar,
    // is centred on the editor.
    place (*presetSection, 0, 5, 196, 18);
    const auto label = presetSection->nameLabel->getBounds();
    const auto section = presetSection->getBounds();
    place (*presetSection, w / 2 - label.getX() - label.getWidth() / 2, 5, section.getWidth(), 18);

    const auto preset = presetSection->getBounds();
    place (*undoButton, preset.getRight() + 3, 4, 20, 20);
    const auto undo = undoButton->getBounds();
    place (*redoButton, undo.getRight() - 2, 4, 20, 20);
    place (*powerButton, w - 23, 4, 20, 20);

    place (*spectrumDisplay, 0, m, w, hh - m);

    place (*levelSliders[0], 20, hh + 20, 40, hh - 40);
    for (int k = 2; k <= 5; ++k)
        place (*levelSliders[(size_t) k - 1], 100 + 45 * (k - 2), hh + 20, 40, hh - 40);

    for (int k = 0; k < 5; ++k)
    {
        const auto s = levelSliders[(size_t) k]->getBounds();
        place (*soloButtons[(size_t) k], s.getX() + 10, s.getY() + s.getHeight() - 6, 20, 20);
    }

    const auto s1 = levelSliders[0]->getBounds();
    const auto s2 = levelSliders[1]->getBounds();
    place (*phaseButton, (s1.getX() + s1.getWidth() + s2.getX()) / 2 - 10, s1.getY() - 6, 20, 20);

    for (int i = 0; i < 4; ++i)
    {
        place (*globalCaptions[(size_t) i], 4 * w7 + 19, hh + 20 + 38 * i, 3 * w7 - 40, 20);
        place (*globalSliders[(size_t) i], 4 * w7 + 15, hh + 28 + 38 * i, 3 * w7 - 40, 40);
    }

    place (*sizeButton, w - 24, h - 24, 24, 24);
}

//==============================================================================
std::array<juce::Colour, 7> OrvelleGUI::getTitleColours() const
{
    const auto colour = [this] (const juce::Identifier& id)
    {
        return colourScheme != nullptr ? colourScheme->getColour (id) : juce::Colour();
    };

    const auto base = colour (tesk::colourid::texttitle);
    struct Tint { int harmonic; float amount; };
    const Tint tints[] = { { 2, 0.65f }, { 3, 0.85f }, { 4, 0.75f }, { 5, 0.85f } };

    std::array<juce::Colour, 7> colours;
    colours.fill (base);
    for (int i = 0; i < 4; ++i)
        colours[(size_t) i + 3] = base.interpolatedWith (colour (orvelle::colourid::harmonicGraph (tints[i].harmonic)),
                                                         tints[i].amount);
    return colours;
}

std::vector<OrvelleGUI::ScaleMark> OrvelleGUI::getLevelScaleMarks() const
{
    std::vector<ScaleMark> marks;
    if (levelSliders[0] == nullptr || levelSliders[1] == nullptr)
        return marks;

    const auto& range = orvelle::range::level;
    const auto& first = *levelSliders[0];
    const auto& second = *levelSliders[1];
    const float centre = (float) (first.getX() + second.getX() + second.getWidth()) / 2.0f;

    for (const int level : { 6, 0, -6, -12, -24, -48, -80 })
    {
        const auto text = (float) level == range.minValue ? juce::String::charToString ((juce::juce_wchar) 0x221e)
                                                          : juce::String (std::abs (level));
        const float y = (float) first.getY() + first.pixelForProportion ((double) range.convertTo0to1 ((float) level)) - 6.0f;
        marks.push_back ({ text, { centre - 10.0f, y, 20.0f, 12.0f } });
    }

    return marks;
}

void OrvelleGUI::paint (juce::Graphics& g)
{
    const auto colour = [this] (const juce::Identifier& id)
    {
        return colourScheme != nullptr ? colourScheme->getColour (id) : juce::Colour();
    };
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (colour (orvelle::colourid::bgcontrols));
    g.fillRect (juce::Rectangle<float> (-2.0f, -2.0f, w + 4.0f, h + 4.0f));
    g.setColour (colour (tesk::colourid::dispbackground));
    g.fillRect (juce::Rectangle<float> (-2.0f, 0.0f, w + 4.0f, 28.0f));

    const juce::String title ("Orvelle");
    const auto titleColours = getTitleColours();
    const auto titleFont = defaultFamilyFont ("Bold", 23.0f);

    juce::AttributedString attributed;
    attributed.setLineSpacing (0.0f);
    attributed.setJustification (juce::Justification::left);
    attributed.setWordWrap (juce::AttributedString::byWord);
    for (int i = 0; i < title.length(); ++i)
        attributed.append (title.substring (i, i + 1), titleFont, titleColours[(size_t) i]);
    attributed.draw (g, { 5.0f, 1.0f, 125.0f, 24.0f });

    const auto scaleFont = defaultFamilyFont ("Regular", 13.0f);
    g.setFont (scaleFont);
    g.setColour (colour (orvelle::colourid::bottomtext));
    for (const auto& mark : getLevelScaleMarks())
        drawLevelScaleMark (g, mark.text, mark.box, scaleFont);
}
