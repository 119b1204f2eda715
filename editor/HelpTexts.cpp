/*
 * Supplies the wording of the editor's tooltips, along with its web addresses and size menu
 * captions, as string constants. Some are plain literals; others are assembled while the program
 * loads, from constants further up. Objects in one source file are constructed from top to bottom,
 * so a constant moved above the one it is built from would read a string that does not exist yet.
 * The editor hands the texts to its controls and picks the harmonic texts by index.
 */
#include "editor/HelpTexts.h"

#include "engine/OrvelleParameters.h"
#include "framework/processor/ProductInfo.h"

// The constants are defined in dependency order: the command-key name before the
// shortcut texts and the web addresses before the texts that name them.

namespace orvelle::help
{
namespace
{
// "ctrl" becomes "Ctrl": the first character is upper-cased and the rest appended unchanged. An
// empty word stays empty, because both substrings are then empty.
juce::String withCapitalFirstLetter (const juce::String& word)
{
    return word.substring (0, 1).toUpperCase() + word.substring (1);
}

// Keeps what follows the first "://". JUCE returns an empty string when the marker is absent, so
// the address passed in must carry its scheme, or the help text would show nothing between its
// bold marks.
juce::String withoutScheme (const juce::String& url)
{
    return url.fromFirstOccurrenceOf ("://", false, false);
}

// Starts with two line breaks, so that it stands as a paragraph of its own after each solo text.
// The shift rule it describes is carried out by OrvelleGUI::soloClicked.
const juce::String soloHint = "\n\nShift-click adds other harmonics to the existing solo.";
} // namespace

const juce::String commandKeyName = withCapitalFirstLetter ("ctrl");

//==============================================================================
const juce::String titleButton = "Click to open the plugin settings and info page.";

const juce::String undoButton = "**Undo** the last step.\nShortcut: " + commandKeyName + "-Z";

// Reads "Shift-Ctrl-Z, Ctrl-Y" once put together.
const juce::String redoButton = "**Redo** the last undo step.\nShortcut: Shift-" + commandKeyName + "-Z, "
                                + commandKeyName + "-Y";

// The button is lit while the bypass property is false, so "disabled" here means that bypass is
// true.
const juce::String powerButton = "Enable or disable audio processing. When disabled, audio passes through the "
                                 "plugin unaltered.\n\nSupported hosts link plugin **bypass** to this button.";

const juce::String sizeButton = "Change the size of the plugin window.\n\nNew instances start at the size selected last.";

//==============================================================================
const juce::String bandMainHandle = "Adjusts the **gain and center frequency** of this band.\n\n"
                                    "**Gain** controls how strongly this band feeds the harmonic generators.";

const juce::String bandLowCutHandle = "Sets the **low-frequency cutoff** of this band.\n\n"
                                      "In the lowest band, dragging fully to the left turns this band into a "
                                      "low-pass filtered band.";

const juce::String bandHighCutHandle = "Sets the **high-frequency cutoff** of this band.";

const juce::String bandGainHandle = "Drag up/down to adjust the **gain** of this band.\n\n"
                                    "**Gain** controls how strongly this band feeds the harmonic generators.\n\n"
                                    "Double-click **resets** the gain to 0dB.";

const juce::String bandCentreHandle = "Drag left/right to adjust the **center frequency** of this band.\n\n"
                                      "Use the mousewheel or shift-drag to **change the bandwith**.";

const juce::String bandRemoveHandle = "Click to **remove** this band.\n\n"
                                      "Use Delete/Backspace to **remove** the selected band.";

const juce::String bandTrackPitchHandle = "Click to toggle **pitch tracking** for this band.\n\n"
                                          "Use **pitch tracking** to isolate the fundamental frequency of the input "
                                          "signal.\n\nOnly available in the lowest band.";

//==============================================================================
const juce::String phaseButton = "**Match phases** between the dry signal and the harmonics.\n\n"
                                 "This makes the phases of the new harmonics more consistent with existing ones.\n\n"
                                 "Adds 40ms of latency.";

// Index 0 belongs to harmonic 1: the editor reads entry k - 1 for harmonic k, so the entries must
// stay in harmonic order.
const juce::String levelSliders[5] = {
    "Set the level of the **Dry Signal/1st Harmonic**.\n\n"
    "Use it like a dry/wet control together with the **Strength** slider.",
    "Set the level of the **2nd Harmonic**.",
    "Set the level of the **3rd Harmonic**.",
    "Set the level of the **4th Harmonic**.",
    "Set the level of the **5th Harmonic**.",
};

// Ordered like levelSliders. Each entry is a run-time concatenation with soloHint, which therefore
// has to be constructed first.
const juce::String soloButtons[5] = {
    "Solo the **Dry Signal/1st Harmonic**." + soloHint,
    "Solo the **2nd Harmonic**." + soloHint,
    "Solo the **3rd Harmonic**." + soloHint,
    "Solo the **4th Harmonic**." + soloHint,
    "Solo the **5th Harmonic**." + soloHint,
};

//==============================================================================
const juce::String dynamics = "**Dynamics** adjusts how strongly the harmonics react to the dynamics of the input "
                              "signal.\n\n**Left**: Harmonics mirror the input level exactly - sample-accurate, no "
                              "extra boost on peaks.\n\n**Right**: Harmonics react to loudness - louder on peaks, "
                              "softer on quiet parts (classic saturation).";

// The last sentence matches the editor, which disables the drive slider and its caption unless the
// dynamics value is above 0.
const juce::String drive = "**Drive** globally adjusts how loud the input signal is hitting the harmonic "
                           "generators.\n\nTurn it up to create stronger harmonics.\n\n**Drive** is "
                           "gain-compensated and thus only available when **Dynamics** is on.";

// The editor disables the spread slider and its caption while the output has a single channel.
const juce::String spread = "**Spread** gradually adjusts the stereo spread of the four harmonics.\n\n"
                            "Fully left pans the 2nd and the 5th harmonic to the left and the 3rd and the 4th to the "
                            "right - and vice versa.";

// At exactly 0 the editor disables the level sliders of harmonics 2 to 5, while the first one then
// depends on the solo buttons alone.
const juce::String strength = "**Strength** adjusts the global output gain of the harmonics, ranging from 0 to 2x.\n\n"
                              "Use it like a dry/wet control together with the **Dry Signal/1st Harmonic**.";

//==============================================================================
const juce::String makerWebsiteUrl = tesk::product::makerWebsite;
// Built from makerWebsiteUrl, so a change of the base address carries through to this page, to
// both short addresses and to both button texts.
const juce::String creditWebsiteUrl = makerWebsiteUrl + "/orvelle";
const juce::String makerWebsiteAddress = withoutScheme (makerWebsiteUrl);
const juce::String creditWebsiteAddress = withoutScheme (creditWebsiteUrl);

const juce::String manualButton = "Open the **Orvelle** pdf **manual**.";

const juce::String tooltipsToggle = "Display **tooltips** on controls after hovering with the mouse pointer for a while.";

const juce::String updateCheckButton = "Launch your browser to check online for **updates**.";

const juce::String makerWebsiteButton = "Click to open **" + makerWebsiteAddress + "** in your browser.";

const juce::String creditWebsiteButton = "Click to open\n**" + creditWebsiteAddress + "**\nin your browser.";

//==============================================================================
const juce::String sizeLarge = orvelle::text::sizeLarge;
const juce::String sizeNormal = orvelle::text::sizeNormal;
const juce::String sizeSmall = orvelle::text::sizeSmall;
} // namespace orvelle::help
