#include "framework/editor/PresetFolderWalk.h"
#include "framework/processor/Presets.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace tesk
{
namespace
{
void sortPresetFiles (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return comparePresetFiles (a, b) < 0; });
}
} // namespace

PresetFolderWalk::PresetFolderWalk (const juce::String& wildcard)
{
    patterns.addTokens (wildcard, ";", {});
    patterns.trim();
    patterns.removeEmptyStrings();
}

bool PresetFolderWalk::isPresetFileName (const juce::String& fileName, const juce::String& wildcard)
{
    return PresetFolderWalk (wildcard).matches (fileName);
}

bool PresetFolderWalk::matches (const juce::String& fileName) const
{
    for (const auto& pattern : patterns)
        if (fileName.matchesWildcard (pattern, true))
            return true;

    return false;
}

bool PresetFolderWalk::listFolder (const juce::File& folder, juce::Array<juce::File>& subFolders,
                                   juce::Array<juce::File>& files)
{
    subFolders.clearQuick();
    files.clearQuick();

    if (truncated || folder == juce::File())
        return false;

    // The real folder behind the path, links followed: listed once per walk.
    const auto path = folder.getFullPathName();
    const auto prefix = juce::File::addTrailingSeparator (path);
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return false;
    const std::pair<std::uint64_t, std::uint64_t> identity { (std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino };
    if (listedFolders.count (identity) != 0)
        return false;
    if ((int) listedFolders.size() >= maxFolders)
    {
        truncated = true;
        return false;
    }
    listedFolders.insert (identity);

    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it (fs::path (path.toStdString()), fs::directory_options::skip_permission_denied, error);

    for (; ! error && it != fs::directory_iterator(); it.increment (error))
    {
        if (entriesRead >= maxEntries)
        {
            truncated = true;
            break;
        }
        ++entriesRead;

        const auto& entry = *it;
        const auto name = juce::String::fromUTF8 (entry.path().filename().c_str());

        // The entry's type as the file system reports it; a link is looked through
        // (one more system call) and a broken one is neither kind.
        // Children are made from the plain path: getChildFile would read a name that
        // starts with "~" as another user's home folder.
        std::error_code typeError;
        if (entry.is_directory (typeError))
            subFolders.add (juce::File::createFileWithoutCheckingPath (prefix + name));
        else if (! typeError && matches (name) && entry.is_regular_file (typeError) && ! typeError)
            files.add (juce::File::createFileWithoutCheckingPath (prefix + name));
    }

    sortPresetFiles (subFolders);
    sortPresetFiles (files);
    return true;
}
} // namespace tesk
