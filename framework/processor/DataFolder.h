#pragma once

#include <juce_core/juce_core.h>

namespace tesk
{
/** The user's data folder: the application-data folder (~/.config on Linux), then
    "Dunmere", then the product's bundle identifier. Created when missing; an empty
    File when it cannot be created. Any thread. */
juce::File getDataFolder();

/** A sub-folder of the data folder ("Presets", "ColorSchemes"), created when
    missing; an empty File when it cannot be created. */
juce::File getDataSubFolder (const juce::String& name);

//==============================================================================
// Items kept one per file in a folder (presets, colour schemes) are named by their
// path below the folder without the file's extension: Presets/Bass/Warm.orvlpreset is
// the preset "Bass/Warm". One rule turns names into files for every such folder:
//
// - Each "/" or "\" of a name is a sub-folder level; the whole last part is the item's
//   own name, dots and all ("Pad.v2" is Pad.v2.<extension>, never Pad.<extension>).
// - A name typed by the user or stored in the settings may carry the extension: a last
//   part that ends in "." and the extension, letter case ignored, after at least one
//   more character names the item without it ("Pad.ORVLPRESET" is the item "Pad",
//   "Pad.orvlpreset.orvlpreset" the item "Pad.orvlpreset"); the extension alone
//   (".orvlpreset") is a name.
// - The file of an item is its name with "." and the extension added. Listing takes
//   the extension in any letter case, so an existing file whose extension differs only
//   in case is that item's file: one item never gets a second file beside its first.
// - Names are compared as the file system compares them: letter case counts on the
//   usual Linux file systems, where "pad" and "Pad" are two items.

/** How getFileNamedInFolder reads the last part of a name. */
enum class ItemName
{
    /** The item's own name, as the editor shows it: the extension is always added. */
    shown,
    /** A name as typed or stored: a last part that ends in the extension already names
        the item without it, and a new file keeps the extension's case as typed. */
    typed
};

/** True when fileName ends in "." and extension, letter case ignored, after at least
    one more character. */
bool endsWithExtension (const juce::String& fileName, const juce::String& extension);

/** The item that a typed name stands for: name without "." and extension at the end
    of its last part when they are there (endsWithExtension). */
juce::String getItemNameForTyped (const juce::String& name, const juce::String& extension);

/** The name to type for the item itemName: itemName itself, or with "." and extension
    added when it already ends in them, so that the typed name comes back to the item. */
juce::String getTypedNameForItem (const juce::String& itemName, const juce::String& extension);

/** The file that name (read as form says) stands for inside folder, for items kept in
    files with extension (without the dot). An existing file wins over a new one: the
    file of the name as typed, else the item's name with extension added as given, else
    an existing file whose name differs from that only in the letter case of the
    extension (the first in sorted order, among the first 65536 entries of its folder).
    Without one, the new file's name is the item's name with the extension as typed
    (shown names: as given).

    The file is built from the text as it is: juce::File would read a last part that
    starts with "~" as another user's home, and its extension calls replace the text
    after a dot. An empty File when folder is empty, name is empty or blank, starts
    with "/" or "~", has a ".." part, when its last part is "." or empty, or when the
    file does not lie inside folder. Any thread; reads the folder. */
juce::File getFileNamedInFolder (const juce::File& folder, const juce::String& name, const juce::String& extension,
                                 ItemName form);

/** The name of the item that file holds: its path relative to folder without the
    extension, "/" between levels ("Bass/Warm"), when it lies inside folder; else its
    file name without the extension. */
juce::String getItemNameOfFile (const juce::File& folder, const juce::File& file);
} // namespace tesk
