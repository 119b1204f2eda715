#pragma once

// The panel that the editor's modal sheets (MessageSheet, InputBoxSheet) show: the
// sheet covers the editor and dims it; the panel hangs from the sheet's top edge,
// centred, 400 wide (the sheet's width when that is less), with a bold title across its
// top and the sheet's own contents below.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk::sheetpanel
{
/** The side margins of the panel's title and contents. */
constexpr int margin = 20;
/** Where the contents below the title start, from the panel's top. */
constexpr int contentTop = 57;

/** The panel's area in a sheet covering sheetArea, height high at most. */
juce::Rectangle<int> bounds (juce::Rectangle<int> sheetArea, int height);

/** A row of the panel between its side margins, y below the panel's top and height high. */
juce::Rectangle<int> row (juce::Rectangle<int> panel, int y, int height);

/** The title's area in the panel. */
juce::Rectangle<int> titleBounds (juce::Rectangle<int> panel);

/** Makes label the panel's title: text, bold, centred, passing clicks through. */
void setUpTitle (juce::Label& label, const juce::String& text);

/** Dims the whole sheet, then fills the panel with background (opaque) and outlines it
    with outline. */
void paint (juce::Graphics& g, juce::Rectangle<int> panel, juce::Colour background, juce::Colour outline);
} // namespace tesk::sheetpanel
