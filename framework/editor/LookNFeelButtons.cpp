// Text buttons, toggle buttons, labels, text editors and slider text boxes of the
// framework's look-and-feel.

#include "framework/editor/ColourIds.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/LookNFeelDetail.h"
#include "framework/editor/PluginComponent.h"

namespace tesk
{
using lnfdetail::defaultFamilyFont;
using lnfdetail::schemeColour;

// Fills the button's shape without an outline; the state shows through the size of the shape and
// its colour.
void LookNFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The shape grows under the mouse and shrinks when pressed: a free button of 80 x 27 is filled
    // at 78 x 25 at rest, 79 x 26 highlighted and 77 x 24 pressed.
    const float inset = shouldDrawButtonAsDown ? 1.5f : (shouldDrawButtonAsHighlighted ? 0.5f : 1.0f);

    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();

    // A connected edge runs to 0.5 from the button's edge and keeps square corners.
    float insetX = inset, insetY = inset;
    // The inset applies to both sides of an axis, so a button connected only on its left also
    // reaches 0.5 from its right edge. With connections on both axes the horizontal one wins and
    // the vertical inset still follows the state.
    if (left || right)
        insetX = 0.5f;
    else if (top || bottom)
        insetY = 0.5f;

    juce::Path shape;
    // The flags run top left, top right, bottom left, bottom right. A connection on one side
    // squares both corners of that side, and a size below twice the inset gives an empty shape
    // rather than a negative one.
    shape.addRoundedRectangle (insetX, insetY,
                               juce::jmax ((float) button.getWidth() - 2.0f * insetX, 0.0f),
                               juce::jmax ((float) button.getHeight() - 2.0f * insetY, 0.0f),
                               4.0f, 4.0f,
                               ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    juce::Colour fill = backgroundColour;
    // Disabled comes first, so a disabled button that is on ignores its own on-colour. That colour
    // counts only when set on the button itself, because isColourSpecified does not ask parents or
    // the look-and-feel. A button that is off keeps the background colour passed in.
    if (shouldDrawButtonAsDown || button.getToggleState())
    {
        if (! button.isEnabled())
            fill = schemeColour (*this, button, colourid::selectiondisabled);
        else if (button.isColourSpecified (juce::TextButton::buttonOnColourId))
            fill = button.findColour (juce::TextButton::buttonOnColourId);
        else
            fill = schemeColour (*this, button, colourid::selectionmain);
    }

    g.setColour (fill);
    g.fillPath (shape);
}

void LookNFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));

    auto colour = button.findColour (shouldDrawButtonAsDown || button.getToggleState() ? juce::TextButton::textColourOnId
                                                                                      : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);

    const auto text = expandLigatures (button.getButtonText());
    // Text with a line feed needs the fitted layout, which breaks lines; other text stays on one
    // line and ends in an ellipsis when too wide.
    if (text.containsChar ('\n'))
        g.drawFittedText (text, button.getLocalBounds(), juce::Justification::centred, 100);
    else
        g.drawText (text, button.getLocalBounds().toFloat(), juce::Justification::centred, true);
}

int LookNFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    // The 8 pixels are added before the fraction is cut off, so a text 40.6 wide gives 48.
    return (int) (getTextButtonFont (button, buttonHeight).getStringWidthFloat (button.getButtonText()) + 8.0f);
}

// All sizes follow from the height. At height 20 the font is 15 high, the box 16.5 wide with its
// top at 1.75, and the margin t about 1.24, which leaves a circle of about 14 across.
void LookNFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const float h = (float) button.getHeight();
    const float fontSize = juce::jmin (0.8f * h, 15.0f);
    const float boxSize = 1.1f * fontSize;
    const float boxY = (h - boxSize) / 2.0f;
    const float t = 0.075f * boxSize;
    const bool on = button.getToggleState();

    g.setColour (on ? schemeColour (*this, button, colourid::selectionmain) : button.findColour (juce::TextButton::buttonColourId));
    g.fillEllipse (4.0f + t, boxY + t, juce::jmax (boxSize - 2.0f * t, 0.0f), juce::jmax (boxSize - 2.0f * t, 0.0f));

    if (on)
    {
        const auto mark = button.isColourSpecified (juce::ToggleButton::tickColourId)
                              ? button.findColour (juce::ToggleButton::tickColourId)
                              : schemeColour (*this, button, colourid::buttoncontent);
        // The cross keeps this distance from the box on each side, so it spans the middle 45
        // percent of the box and stays within the circle.
        const float c = 0.275f * boxSize;
        juce::Path cross;
        cross.addLineSegment ({ 4.0f + c, boxY + c, 4.0f + boxSize - c, boxY + boxSize - c }, t);
        cross.addLineSegment ({ 4.0f + c, boxY + boxSize - c, 4.0f + boxSize - c, boxY + c }, t);
        g.setColour (mark);
        g.fillPath (cross.createPathWithRoundedCorners (t / 2.0f));
    }

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    // Only the height changes; the typeface is whatever font the graphics context already holds.
    g.setFont (g.getCurrentFont().withHeight (fontSize));
    // This must follow setColour, which would replace the opacity. The circle and cross are
    // already painted and keep their full strength.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The box starts at x = 4, so the text begins about 2 pixels after it; the width passed below
    // leaves 2 pixels free on the right.
    const int textX = (int) boxSize + 6;
    g.drawFittedText (expandLigatures (button.getButtonText()),
                      textX, 0, button.getWidth() - (int) boxSize - 8, button.getHeight(),
                      juce::Justification::centredLeft, 10);
}

void LookNFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        // The line count below comes from this area without the border: 40 pixels with a font of
        // height 15 allow 2 lines, and an area lower than one line still gets 1.
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        g.drawFittedText (expandLigatures (label.getText()), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

void LookNFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto selection = schemeColour (*this, editor, colourid::selectionmain);
    // The colours are stored in the text editor itself on each background paint, so they follow a
    // change of scheme and take precedence over the orange defaults set in the constructor.
    editor.setColour (juce::TextEditor::focusedOutlineColourId, selection);
    editor.setColour (juce::TextEditor::highlightColourId, selection);

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

juce::Label* LookNFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds and colours the label, and only its font is replaced here; the slider
    // that asked for it takes ownership.
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);
    label->setFont (defaultFamilyFont (13.0f));
    return label;
}
} // namespace tesk
