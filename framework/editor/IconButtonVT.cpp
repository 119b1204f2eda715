/*
 * Places a vector icon inside a button, paints the background behind it, and copies the toggle
 * state into a bound property. The constructor registers the button as its own listener, which is
 * how state changes reach buttonStateChanged, and the destructor undoes that. The copy goes one
 * way: nothing here reads the property back into the button.
 */
#include "framework/editor/IconButtonVT.h"

namespace tesk
{
IconButtonVT::IconButtonVT (const juce::String& name)
    : juce::DrawableButton (name, juce::DrawableButton::ImageOnButtonBackground)
{
    // The button draws no keyboard focus, so it takes none: Tab passes it by, and a
    // click leaves the focus where it was. Return and Space never press it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    addListener (this);
}

IconButtonVT::~IconButtonVT()
{
    removeListener (this);
}

juce::Rectangle<float> IconButtonVT::getImageBounds() const
{
    const float w = (float) getWidth();
    float h = (float) getHeight();

    if (getStyle() == juce::DrawableButton::ImageStretched)
        return { 0.0f, 0.0f, w, h };

    // Leaves room for the label: a quarter of the height, at most 16, so a height of 40 leaves 30
    // and one of 100 leaves 84.
    if (getStyle() == juce::DrawableButton::ImageAboveTextLabel)
        h = juce::jmax (0.0f, h - (float) juce::jmin (juce::roundToInt (h * 0.25f), 16));

    const float margin = imageInset + 3.0f;
    return { imageOffset.x + margin, imageOffset.y + margin,
             juce::jmax (0.0f, w - 2.0f * margin), juce::jmax (0.0f, h - 2.0f * margin) };
}

void IconButtonVT::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    getLookAndFeel().drawButtonBackground (g, *this,
                                           juce::Component::findColour (getToggleState() ? juce::TextButton::buttonOnColourId
                                                                        : juce::TextButton::buttonColourId),
                                           shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void IconButtonVT::buttonStateChanged (juce::Button*)
{
    // Hover and press changes arrive here as well as toggles, so the same value may be written
    // repeatedly.
    if (binding.tree.isValid())
        binding.tree.setProperty (boundProperty, getToggleState(), binding.undoManager);
}

// Empty because Button::Listener declares it pure virtual; the state is written in
// buttonStateChanged.
void IconButtonVT::buttonClicked (juce::Button*)
{
}
} // namespace tesk
