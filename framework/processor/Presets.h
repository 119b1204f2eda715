#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tesk
{
namespace presets
{
/** Extension of preset files, without the dot. */
inline constexpr const char* fileExtension = "orvlpreset";
/** Sub-folder of the data folder that holds the preset files. */
inline constexpr const char* folderName = "Presets";
/** Name of the preset that every new instance loads. */
inline constexpr const char* initName = "Init";
} // namespace presets

/** Order of preset files in lists: a negative result puts a first, a positive one b.
    Equal names give 0; otherwise "Init" comes first, then the names without extension
    in JUCE's natural order (case-insensitive, digit runs as numbers), then the
    extensions. */
int comparePresetFiles (const juce::File& a, const juce::File& b);

/** Writes data to target through a temporary file in the same folder that is then
    moved over target, so a failed or interrupted write never leaves a partly written
    file in target's place (and never a temporary file with the preset extension).
    A failure says why in a sentence for the user (the folder is missing, the name is
    too long, the system's reason for a refused or short write); target is then as it
    was. The folder must exist. */
juce::Result replaceFileAtomically (const juce::File& target, const void* data, std::size_t numBytes);

/** The longest file name, in bytes of UTF-8, that the file system holding folder (or
    its nearest existing parent) takes: 255 on the usual Linux file systems. */
int getMaxFileNameBytes (const juce::File& folder);

/** The longest full path, in bytes of UTF-8, that the system takes for a file. */
inline constexpr int maxPathBytes = 4095;
} // namespace tesk
