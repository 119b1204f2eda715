/*
 * Pins the strings that the editor shows or looks up by name: help texts, the shortcut key name,
 * web addresses, size names and colour identifiers. The expected values are written out again as
 * literals, so a change of wording in the program has to be repeated here. The exact table holds
 * only some of the level and solo texts; a later test covers all five of both kinds by their first
 * sentence. The tests only read constants and share no state, so they can run in any order.
 */
#include "editor/HelpTexts.h"
#include "editor/OrvelleColourIds.h"

#include <gtest/gtest.h>

namespace help = orvelle::help;

namespace
{
/** True when text holds ASCII characters only: the texts are built without raw UTF-8. */
bool isAscii (const juce::String& text)
{
    // Iterating a juce::String yields whole code points, not bytes, so an accented letter is one
    // value above 127. An empty text passes.
    for (auto c : text)
        if (c > 127)
            return false;
    return true;
}

// Counts occurrences that do not overlap, because the search resumes behind the last hit: "****"
// holds two "**", not three. An odd count of bold marks therefore means that one was left open.
int countOf (const juce::String& text, const juce::String& part)
{
    int count = 0;
    // The search with a start position takes the position as its first argument. In "**a** b" the
    // hits are at 0 and 3; the search from 5 returns -1 and ends the loop with a count of 2.
    for (int i = text.indexOf (part); i >= 0; i = text.indexOf (i + part.length(), part))
        ++count;
    return count;
}
} // namespace

TEST (HelpTexts, EachControlShowsItsExactText)
{
    // The text member refers to the help constant itself, while control only labels failures.
    struct Case { const char* control; const juce::String& text; const char* expected; };
    // Neighbouring literals are joined without a separator, so a sentence split over two source
    // lines needs its space inside one of the quotes. The line breaks are part of the compared
    // text as well.
    const Case cases[] = {
        { "title", help::titleButton, "Click to open the plugin settings and info page." },
        { "undo", help::undoButton, "**Undo** the last step.\nShortcut: Ctrl-Z" },
        { "redo", help::redoButton, "**Redo** the last undo step.\nShortcut: Shift-Ctrl-Z, Ctrl-Y" },
        { "power", help::powerButton,
          "Enable or disable audio processing. When disabled, audio passes through the plugin unaltered.\n\n"
          "Supported hosts link plugin **bypass** to this button." },
        { "gain handle", help::bandGainHandle,
          "Drag up/down to adjust the **gain** of this band.\n\n**Gain** controls how strongly this band feeds "
          "the harmonic generators.\n\nDouble-click **resets** the gain to 0dB." },
        { "centre handle", help::bandCentreHandle,
          "Drag left/right to adjust the **center frequency** of this band.\n\nUse the mousewheel or shift-drag "
          "to **change the bandwith**." },
        { "main handle", help::bandMainHandle,
          "Adjusts the **gain and center frequency** of this band.\n\n**Gain** controls how strongly this band "
          "feeds the harmonic generators." },
        { "low cut", help::bandLowCutHandle,
          "Sets the **low-frequency cutoff** of this band.\n\nIn the lowest band, dragging fully to the left "
          "turns this band into a low-pass filtered band." },
        { "high cut", help::bandHighCutHandle, "Sets the **high-frequency cutoff** of this band." },
        { "remove", help::bandRemoveHandle,
          "Click to **remove** this band.\n\nUse Delete/Backspace to **remove** the selected band." },
        { "track pitch", help::bandTrackPitchHandle,
          "Click to toggle **pitch tracking** for this band.\n\nUse **pitch tracking** to isolate the fundamental "
          "frequency of the input signal.\n\nOnly available in the lowest band." },
        { "phase", help::phaseButton,
          "**Match phases** between the dry signal and the harmonics.\n\nThis makes the phases of the new "
          "harmonics more consistent with existing ones.\n\nAdds 40ms of latency." },
        { "level 1", help::levelSliders[0],
          "Set the level of the **Dry Signal/1st Harmonic**.\n\nUse it like a dry/wet control together with "
          "the **Strength** slider." },
        { "level 3", help::levelSliders[2], "Set the level of the **3rd Harmonic**." },
        { "level 5", help::levelSliders[4], "Set the level of the **5th Harmonic**." },
        { "solo 1", help::soloButtons[0],
          "Solo the **Dry Signal/1st Harmonic**.\n\nShift-click adds other harmonics to the existing solo." },
        { "solo 2", help::soloButtons[1],
          "Solo the **2nd Harmonic**.\n\nShift-click adds other harmonics to the existing solo." },
        { "solo 4", help::soloButtons[3],
          "Solo the **4th Harmonic**.\n\nShift-click adds other harmonics to the existing solo." },
        { "dynamics", help::dynamics,
          "**Dynamics** adjusts how strongly the harmonics react to the dynamics of the input signal.\n\n"
          "**Left**: Harmonics mirror the input level exactly - sample-accurate, no extra boost on peaks.\n\n"
          "**Right**: Harmonics react to loudness - louder on peaks, softer on quiet parts (classic saturation)." },
        { "drive", help::drive,
          "**Drive** globally adjusts how loud the input signal is hitting the harmonic generators.\n\n"
          "Turn it up to create stronger harmonics.\n\n**Drive** is gain-compensated and thus only available "
          "when **Dynamics** is on." },
        { "spread", help::spread,
          "**Spread** gradually adjusts the stereo spread of the four harmonics.\n\nFully left pans the 2nd and "
          "the 5th harmonic to the left and the 3rd and the 4th to the right - and vice versa." },
        { "strength", help::strength,
          "**Strength** adjusts the global output gain of the harmonics, ranging from 0 to 2x.\n\nUse it like a "
          "dry/wet control together with the **Dry Signal/1st Harmonic**." },
        { "size", help::sizeButton,
          "Change the size of the plugin window.\n\nNew instances start at the size selected last." },
        { "manual", help::manualButton, "Open the **Orvelle** pdf **manual**." },
        { "tooltips", help::tooltipsToggle,
          "Display **tooltips** on controls after hovering with the mouse pointer for a while." },
        { "update", help::updateCheckButton, "Launch your browser to check online for **updates**." },
        { "maker web", help::makerWebsiteButton, "Click to open **dunmere.com** in your browser." },
        { "credit web", help::creditWebsiteButton, "Click to open\n**dunmere.com/orvelle**\nin your browser." },
    };

    for (const auto& c : cases)
    {
        // Names the control in failures of this pass. The EXPECT macros do not leave the loop, so
        // one run reports every text that differs.
        SCOPED_TRACE (c.control);
        // juce::String expects plain char literals to be ASCII, so the expected texts in the table
        // have to stay within that range too.
        EXPECT_EQ (c.text, juce::String (c.expected));
        // Every bold run is closed.
        EXPECT_EQ (countOf (c.text, "**") % 2, 0);
        // Tested on the program's text, so a typographic dash or quote that slips in there is
        // reported as such, next to the plain mismatch.
        EXPECT_TRUE (isAscii (c.text));
    }
}

TEST (HelpTexts, ShortcutsNameTheControlKeyAndAddressesComeFromTheBuild)
{
    // The key name is a constant of its own, so the two texts with shortcuts are searched
    // separately: a right name here does not prove that they use it.
    EXPECT_EQ (help::commandKeyName, "Ctrl");
    EXPECT_FALSE (help::undoButton.contains ("Cmd"));
    EXPECT_FALSE (help::redoButton.contains ("Cmd"));

    // One web address, the company address the plug-in is built with.
    EXPECT_EQ (help::makerWebsiteUrl, juce::String (JucePlugin_ManufacturerWebsite));
    // The added slash demands a page below the maker's address. Without it, a longer host name
    // that merely begins with the same letters would pass.
    EXPECT_TRUE (help::creditWebsiteUrl.startsWith (help::makerWebsiteUrl + "/"));
    EXPECT_TRUE (juce::URL (help::creditWebsiteUrl).isWellFormed());
}

TEST (HelpTexts, SoloTextsDifferOnlyInTheHarmonicAndLevelTextsAreDistinct)
{
    // Entry k belongs to harmonic k + 1, the same zero-based order as in soloButtons and
    // levelSliders. The first entry differs in form because it also stands for the dry signal.
    const char* names[] = { "**Dry Signal/1st Harmonic**", "**2nd Harmonic**", "**3rd Harmonic**",
                            "**4th Harmonic**", "**5th Harmonic**" };
    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE (k + 1);
        // The full stop closes the compared sentence. For k = 2 the text has to begin with "Solo
        // the **3rd Harmonic**."; what follows it is not looked at here.
        EXPECT_TRUE (help::soloButtons[k].startsWith (juce::String ("Solo the ") + names[k] + "."));
        EXPECT_TRUE (help::levelSliders[k].startsWith (juce::String ("Set the level of the ") + names[k] + "."));
        // Starting at k + 1 compares each pair once, ten comparisons for five texts.
        for (int j = k + 1; j < 5; ++j)
            EXPECT_NE (help::levelSliders[k], help::levelSliders[j]);
    }
}

TEST (HelpTexts, SharedProductStrings)
{
    EXPECT_EQ (help::sizeLarge, "large");
    EXPECT_EQ (help::sizeNormal, "normal");
    EXPECT_EQ (help::sizeSmall, "small");

    namespace cid = orvelle::colourid;
    // Parallel to names below: position i in both arrays means the same colour, so an entry has to
    // be added or moved in both.
    const juce::Identifier* ids[] = { &cid::bgcontrols, &cid::horivertlockrails, &cid::textlabels,
                                      &cid::toprowbuttonbg, &cid::harmonic1slider, &cid::harmonic2slider,
                                      &cid::harmonic3slider, &cid::harmonic4slider, &cid::harmonic5slider,
                                      &cid::harmonic1graph, &cid::harmonic2graph, &cid::harmonic3graph,
                                      &cid::harmonic4graph, &cid::harmonic5graph, &cid::horisliders,
                                      &cid::bottomtext, &cid::dialogbg, &cid::dialogtext, &cid::dialogbuttonbg };
    const char* names[] = { "bgcontrols", "horivertlockrails", "textlabels", "toprowbuttonbg", "harmonic1slider",
                            "harmonic2slider", "harmonic3slider", "harmonic4slider", "harmonic5slider",
                            "harmonic1graph", "harmonic2graph", "harmonic3graph", "harmonic4graph", "harmonic5graph",
                            "horisliders", "bottomtext", "dialogbg", "dialogtext", "dialogbuttonbg" };
    // Both arrays take their length from their entries, and the loop indexes names with the size
    // of ids. A missing name would be read past the end; here it stops the build instead.
    static_assert (std::size (ids) == 19 && std::size (names) == 19);
    for (size_t i = 0; i < std::size (ids); ++i)
        EXPECT_EQ (ids[i]->toString(), names[i]);

    // These lookups count harmonics from 1, unlike the zero-based help text arrays: k = 3 gives
    // "harmonic3slider" and "harmonic3graph".
    for (int k = 1; k <= 5; ++k)
    {
        EXPECT_EQ (cid::harmonicSlider (k).toString(), "harmonic" + juce::String (k) + "slider");
        EXPECT_EQ (cid::harmonicGraph (k).toString(), "harmonic" + juce::String (k) + "graph");
    }
}
