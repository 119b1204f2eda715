#pragma once

#include "framework/editor/PluginComponent.h"
#include "framework/processor/DataTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk
{
/** A button that shows a vector icon (usually one of tesk::Icons) on a button
    background and can mirror its toggle state into a property of the state tree.

    The icon sits in the button less a margin of 3 + `imageInset` on every side,
    shifted by `imageOffset`; after changing either, call resized() and repaint().
    The background always comes from the look-and-feel's drawButtonBackground, in
    TextButton::buttonOnColourId when toggled on and TextButton::buttonColourId
    otherwise (colours set on the button itself).

    When `binding` has a tree, every state change reported to listeners writes the
    toggle state into `boundProperty` of that tree through the binding's undo manager.

    It draws no keyboard focus and takes none (neither by Tab nor by a click), so no key
    presses it.

    Message thread only.
*/
class IconButtonVT : public juce::DrawableButton,
                     public PluginComponent,
                     public juce::Button::Listener
{
public:
    explicit IconButtonVT (const juce::String& name);
    ~IconButtonVT() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Rectangle<float> getImageBounds() const override;

    using juce::DrawableButton::buttonStateChanged;
    void buttonStateChanged (juce::Button* button) override;
    void buttonClicked (juce::Button* button) override;

    /** Extra margin around the icon, in pixels, added to a fixed 3. */
    float imageInset = 0.0f;
    /** Shift of the icon area. */
    juce::Point<float> imageOffset;
    /** The node (and undo manager) whose `boundProperty` mirrors the toggle state. */
    DataTree binding { nullptr };
    /** The property written on state changes. */
    juce::Identifier boundProperty;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButtonVT)
};
} // namespace tesk
