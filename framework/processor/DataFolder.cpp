/*
 * Finds and creates the product's folders on disk and translates both ways between item names and
 * the files that hold the items. Folder lookups build on one another: the sub-folder comes from
 * the data folder, and an empty File from either step is passed on as the failure result. For
 * names, a single suffix test decides whether an extension was typed, so stripping, adding and
 * file lookup agree. No state is kept; each call asks the file system afresh.
 */
#include "framework/processor/DataFolder.h"
#include "framework/processor/ProductInfo.h"

#include <filesystem>
#include <system_error>

namespace tesk
{
namespace
{
juce::File ensureFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return {};
    if (folder.isDirectory())
        return folder;
    // createDirectory also makes missing parents; the second isDirectory confirms the result
    // before the path is handed out.
    return folder.createDirectory().wasOk() && folder.isDirectory() ? folder : juce::File();
}
} // namespace

juce::File getDataFolder()
{
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    if (base == juce::File())
        return {};
    return ensureFolder (base.getChildFile (product::makerFolder).getChildFile (product::bundleIdentifier));
}

juce::File getDataSubFolder (const juce::String& name)
{
    const auto data = getDataFolder();
    // An empty name is refused here, as it would otherwise stand for the data folder itself.
    if (data == juce::File() || name.isEmpty())
        return {};
    return ensureFolder (data.getChildFile (name));
}

bool endsWithExtension (const juce::String& fileName, const juce::String& extension)
{
    const auto suffix = "." + extension;
    return extension.isNotEmpty() && fileName.length() > suffix.length() && fileName.endsWithIgnoreCase (suffix);
}

juce::String getItemNameForTyped (const juce::String& name, const juce::String& extension)
{
    // Without a separator both searches give -1, so the part starts at 0. Testing only the last
    // part keeps "Bass/.orvlpreset" whole: its last part is no longer than the suffix.
    const auto lastPart = name.substring (juce::jmax (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\')) + 1);
    return endsWithExtension (lastPart, extension) ? name.dropLastCharacters (extension.length() + 1) : name;
}

juce::String getTypedNameForItem (const juce::String& itemName, const juce::String& extension)
{
    return getItemNameForTyped (itemName, extension) != itemName ? itemName + "." + extension : itemName;
}

juce::File getFileNamedInFolder (const juce::File& folder, const juce::String& name, const juce::String& extension,
                                 ItemName form)
{
    // getChildFile takes "/..." and "~..." as absolute paths and resolves "..".
    if (folder == juce::File() || name.trim().isEmpty() || name.startsWithChar ('/') || name.startsWithChar ('~'))
        return {};

    // Only a part that is exactly ".." is refused; "a..b" passes.
    if (juce::StringArray::fromTokens (name, "/\\", "").contains (".."))
        return {};

    const auto path = folder.getChildFile (name);
    const auto lastPart = path.getFileName();
    if (lastPart.isEmpty() || lastPart == ".")
        return {};

    auto itemName = lastPart;
    auto typedExtension = extension;
    if (form == ItemName::typed && endsWithExtension (lastPart, extension))
    {
        itemName = lastPart.dropLastCharacters (extension.length() + 1);
        // For "Pad.ORVLPRESET" this leaves the item "Pad" and the extension "ORVLPRESET", so the
        // typed spelling is tried before "Pad.orvlpreset".
        typedExtension = lastPart.getLastCharacters (extension.length());
    }

    const auto parent = juce::File::addTrailingSeparator (path.getParentDirectory().getFullPathName());
    const auto fileNamed = [&parent] (const juce::String& fileName)
    {
        return juce::File::createFileWithoutCheckingPath (parent + fileName);
    };

    const auto typed = fileNamed (itemName + "." + typedExtension);
    if (! typed.isAChildOf (folder))
        return {};
    if (typed.exists())
        return typed;

    const auto given = fileNamed (itemName + "." + extension);
    if (given.exists())
        return given;

    // The item's file with the extension in another letter case, as a listing finds it.
    constexpr int maxEntriesSearched = 65536;
    const auto wanted = itemName + "." + extension;
    juce::String found;
    std::error_code error;
    int searched = 0;
    for (std::filesystem::directory_iterator it (parent.toStdString(), error), end; ! error && it != end;
         it.increment (error))
    {
        if (++searched > maxEntriesSearched)
            break;

        const auto entry = juce::String::fromUTF8 (it->path().filename().c_str());
        // The startsWith test respects letter case, so "pad.ORVLPRESET" is not taken for "Pad";
        // only the extension may differ. Keeping the smallest match makes the choice independent
        // of the order in which entries are listed.
        if (entry.length() == wanted.length() && entry.startsWith (itemName + ".") && entry.equalsIgnoreCase (wanted)
            && (found.isEmpty() || entry < found))
            found = entry;
    }

    // The file returned may not exist yet; a folder that cannot be read also ends here, with the
    // typed name.
    return found.isNotEmpty() ? fileNamed (found) : typed;
}

juce::String getItemNameOfFile (const juce::File& folder, const juce::File& file)
{
    const auto itemName = file.getFileNameWithoutExtension();
    if (folder == juce::File() || ! file.isAChildOf (folder))
        return itemName;

    const auto parent = file.getParentDirectory();
    if (parent == folder)
        return itemName;
    // For Presets/Bass/Warm.orvlpreset the parent's relative path "Bass" is joined to "Warm".
    return parent.getRelativePathFrom (folder).replaceCharacter ('\\', '/') + "/" + itemName;
}
} // namespace tesk
