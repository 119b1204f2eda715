// Buttons, toggle buttons, labels, text editors and slider text boxes:
// juce::LookAndFeel_V3's drawing so far.

#include "framework/editor/LookNFeel.h"

namespace tesk
{
void LookNFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V3::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted,
                                                shouldDrawButtonAsDown);
}

void LookNFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V3::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

int LookNFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    return juce::LookAndFeel_V3::getTextButtonWidthToFitText (button, buttonHeight);
}

void LookNFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V3::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void LookNFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::LookAndFeel_V3::fillTextEditorBackground (g, width, height, editor);
}

void LookNFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    juce::LookAndFeel_V3::drawLabel (g, label);
}

juce::Label* LookNFeel::createSliderTextBox (juce::Slider& slider)
{
    return juce::LookAndFeel_V3::createSliderTextBox (slider);
}
} // namespace tesk
