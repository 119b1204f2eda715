#pragma once

#include "editor/PathButton.h"

namespace tesk
{
/** A path button drawn as a small rounded box with the icon inside: while off, a box
    in the scheme colour "horisliders" with a soft shadow below (none while pressed)
    and the icon in offColour; while on, a glowing box in onColour with the icon
    showing through in offColour. Drawn from the path on every paint (no image cache).
    The five solo buttons and the phase-match button are solo buttons.
    Message thread only.
*/
class OrvelleSoloButton : public PathButton
{
public:
    explicit OrvelleSoloButton (const juce::String& name);
    ~OrvelleSoloButton() override;

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleSoloButton)
};
} // namespace tesk
