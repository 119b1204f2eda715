/*
 * Defines the names under which the editor registers and looks up its colours. Each text is
 * spelled like its variable and is the key itself, so changing it detaches a colour-scheme file
 * that uses the old spelling. The two lookup functions map a harmonic number to one of five
 * constants and return a reference to the constant, not to a temporary.
 */
#include "editor/OrvelleColourIds.h"

namespace orvelle::colourid
{
const juce::Identifier bgcontrols ("bgcontrols");
const juce::Identifier horivertlockrails ("horivertlockrails");
const juce::Identifier textlabels ("textlabels");
const juce::Identifier toprowbuttonbg ("toprowbuttonbg");
const juce::Identifier harmonic1slider ("harmonic1slider");
const juce::Identifier harmonic2slider ("harmonic2slider");
const juce::Identifier harmonic3slider ("harmonic3slider");
const juce::Identifier harmonic4slider ("harmonic4slider");
const juce::Identifier harmonic5slider ("harmonic5slider");
const juce::Identifier harmonic1graph ("harmonic1graph");
const juce::Identifier harmonic2graph ("harmonic2graph");
const juce::Identifier harmonic3graph ("harmonic3graph");
const juce::Identifier harmonic4graph ("harmonic4graph");
const juce::Identifier harmonic5graph ("harmonic5graph");
const juce::Identifier horisliders ("horisliders");
const juce::Identifier bottomtext ("bottomtext");
const juce::Identifier dialogbg ("dialogbg");
const juce::Identifier dialogtext ("dialogtext");
const juce::Identifier dialogbuttonbg ("dialogbuttonbg");

const juce::Identifier& harmonicSlider (int harmonic) noexcept
{
    static const juce::Identifier* const ids[] = { &harmonic1slider, &harmonic2slider, &harmonic3slider,
                                                   &harmonic4slider, &harmonic5slider };
    // Harmonic 3 gives index 2; 0 is raised to 1 and 9 lowered to 5, so the index stays within 0
    // to 4.
    return *ids[juce::jlimit (1, 5, harmonic) - 1];
}

const juce::Identifier& harmonicGraph (int harmonic) noexcept
{
    static const juce::Identifier* const ids[] = { &harmonic1graph, &harmonic2graph, &harmonic3graph,
                                                   &harmonic4graph, &harmonic5graph };
    // The same clamping as in harmonicSlider: an out-of-range number yields the nearest harmonic's
    // colour name.
    return *ids[juce::jlimit (1, 5, harmonic) - 1];
}
} // namespace orvelle::colourid
