#pragma once

#include <juce_core/juce_core.h>

/** The product editor's hover help texts and the other product strings that several
    parts of the editor share.

    Every text is an immutable constant built when the program is loaded, before any
    editor exists; the code that creates a control gives it the constant as its tooltip.
    A pair of "**" marks a bold run; the look-and-feel's tooltip drawing interprets the
    marks, the texts carry them as plain characters. Texts are English and fixed.

    The shortcut texts name the platform's command key: "Ctrl" here (JUCE's command
    modifier is the Control key on this platform).
*/
namespace orvelle::help
{
/** Name of the command key as the shortcut texts show it ("Ctrl"). */
extern const juce::String commandKeyName;

//==============================================================================
// Top row
extern const juce::String titleButton;
extern const juce::String undoButton;
extern const juce::String redoButton;
extern const juce::String powerButton;
extern const juce::String sizeButton;

//==============================================================================
// Band handles on the spectrum display
extern const juce::String bandMainHandle;
extern const juce::String bandLowCutHandle;
extern const juce::String bandHighCutHandle;
extern const juce::String bandGainHandle;
extern const juce::String bandCentreHandle;
extern const juce::String bandRemoveHandle;
extern const juce::String bandTrackPitchHandle;

//==============================================================================
// Harmonic controls
extern const juce::String phaseButton;
/** Level slider texts of harmonics 1 to 5 at indices 0 to 4. */
extern const juce::String levelSliders[5];
/** Solo button texts of harmonics 1 to 5 at indices 0 to 4. */
extern const juce::String soloButtons[5];

//==============================================================================
// Global controls: each text serves the slider and its caption.
extern const juce::String dynamics;
extern const juce::String drive;
extern const juce::String spread;
extern const juce::String strength;

//==============================================================================
// About and settings page
extern const juce::String manualButton;
extern const juce::String tooltipsToggle;
extern const juce::String updateCheckButton;
/** One line naming makerWebsiteAddress in bold. */
extern const juce::String makerWebsiteButton;
/** Three lines naming creditWebsiteAddress in bold. */
extern const juce::String creditWebsiteButton;

//==============================================================================
/** The maker's web site: the company web address the build gives the plug-in. */
extern const juce::String makerWebsiteUrl;
/** The maker's page of the product's audio software, below makerWebsiteUrl. */
extern const juce::String creditWebsiteUrl;
/** makerWebsiteUrl without its scheme, as the help text shows it. */
extern const juce::String makerWebsiteAddress;
/** creditWebsiteUrl without its scheme, as the help text shows it. */
extern const juce::String creditWebsiteAddress;

//==============================================================================
/** Items of the GUI size menu. */
extern const juce::String sizeLarge;
extern const juce::String sizeNormal;
extern const juce::String sizeSmall;
} // namespace orvelle::help
