#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <set>
#include <utility>

namespace tesk
{
/** One walk over a preset folder tree, shared by the preset menu and by stepping through
    presets, so that both see the same files in the same order.

    - A preset file is a regular file (also behind a symbolic link) whose name matches
      the wildcard with letter case ignored: the rule the import of a file uses too.
    - Sub-folders are followed through symbolic links, but each real folder (the same
      device and inode) is listed at most once per walk: a link back up the tree, or two
      links to one folder, list nothing twice.
    - A walk lists at most maxFolders folders and reads at most maxEntries directory
      entries in all (files and folders, matching or not, hidden ones included). Once
      either is spent, the folder being read lists what was read of it, every further
      folder lists as empty, and isTruncated() is true. This bounds the work of one
      walk, wherever the links lead: a link to /usr costs a few tens of milliseconds.
      A preset tree within the bounds (thousands of presets in hundreds of folders) is
      listed whole.

    One walk object serves one listing; make a new one for the next. Message thread or
    any single thread. */
class PresetFolderWalk
{
public:
    /** Levels below the start folder that the preset menu and stepping descend into. */
    static constexpr int maxDepth = 6;
    /** Most preset files one listing holds. */
    static constexpr int maxFiles = 65536;
    /** Most directory entries one walk reads. */
    static constexpr int maxEntries = 16384;
    /** Most folders one walk lists. */
    static constexpr int maxFolders = 1024;

    /** wildcard: the pattern preset file names match ("*.orvlpreset"), letter case
        ignored; several patterns separated by ";" are allowed. */
    explicit PresetFolderWalk (const juce::String& wildcard);

    /** Lists folder's direct sub-folders and preset files into the two arrays (cleared
        first), each sorted with tesk::comparePresetFiles. False, with both empty, when
        folder is no folder, when this walk has listed the same real folder before, or
        when the walk's folders or entries are spent. */
    bool listFolder (const juce::File& folder, juce::Array<juce::File>& subFolders, juce::Array<juce::File>& files);

    /** Directory entries read so far. */
    int getEntriesRead() const noexcept { return entriesRead; }
    /** Folders listed so far. */
    int getFoldersListed() const noexcept { return (int) listedFolders.size(); }

    /** True once the walk's folders or entries ran out, so that the listing may lack
        files. */
    bool isTruncated() const noexcept { return truncated; }

    /** The preset file rule for a file name: it matches one of the patterns in wildcard
        (";"-separated) with letter case ignored. */
    static bool isPresetFileName (const juce::String& fileName, const juce::String& wildcard);

private:
    bool matches (const juce::String& fileName) const;

    juce::StringArray patterns;
    std::set<std::pair<std::uint64_t, std::uint64_t>> listedFolders;
    int entriesRead = 0;
    bool truncated = false;

    JUCE_DECLARE_NON_COPYABLE (PresetFolderWalk)
};
} // namespace tesk
