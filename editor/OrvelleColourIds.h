#pragma once

#include <juce_core/juce_core.h>

/** The product's own colour identifiers, in addition to the framework's
    (tesk::colourid). The product editor registers them with their defaults in its
    colour scheme; a colour-scheme file may override any of them. One constant per
    name, built when the program is loaded.
*/
namespace orvelle::colourid
{
extern const juce::Identifier bgcontrols;
extern const juce::Identifier horivertlockrails;
extern const juce::Identifier textlabels;
extern const juce::Identifier toprowbuttonbg;
extern const juce::Identifier harmonic1slider;
extern const juce::Identifier harmonic2slider;
extern const juce::Identifier harmonic3slider;
extern const juce::Identifier harmonic4slider;
extern const juce::Identifier harmonic5slider;
extern const juce::Identifier harmonic1graph;
extern const juce::Identifier harmonic2graph;
extern const juce::Identifier harmonic3graph;
extern const juce::Identifier harmonic4graph;
extern const juce::Identifier harmonic5graph;
extern const juce::Identifier horisliders;
extern const juce::Identifier bottomtext;
extern const juce::Identifier dialogbg;
extern const juce::Identifier dialogtext;
extern const juce::Identifier dialogbuttonbg;

/** "harmonic1slider" .. "harmonic5slider" for harmonic 1..5 (clamped into 1..5). */
const juce::Identifier& harmonicSlider (int harmonic) noexcept;
/** "harmonic1graph" .. "harmonic5graph" for harmonic 1..5 (clamped into 1..5). */
const juce::Identifier& harmonicGraph (int harmonic) noexcept;
} // namespace orvelle::colourid
