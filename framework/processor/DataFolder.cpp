#include "framework/processor/DataFolder.h"
#include "framework/processor/ProductInfo.h"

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
    if (data == juce::File() || name.isEmpty())
        return {};
    return ensureFolder (data.getChildFile (name));
}

juce::File getFileNamedInFolder (const juce::File& folder, const juce::String& name,
                                 const std::function<juce::String (const juce::String& lastPart)>& fileNameFor)
{
    // getChildFile takes "/..." and "~..." as absolute paths and resolves "..".
    if (folder == juce::File() || name.isEmpty() || name.startsWithChar ('/') || name.startsWithChar ('~'))
        return {};

    if (juce::StringArray::fromTokens (name, "/\\", "").contains (".."))
        return {};

    const auto path = folder.getChildFile (name);
    const auto fileName = fileNameFor (path.getFileName());
    if (fileName.isEmpty())
        return {};

    const auto file = juce::File::createFileWithoutCheckingPath (
        juce::File::addTrailingSeparator (path.getParentDirectory().getFullPathName()) + fileName);
    return file.isAChildOf (folder) ? file : juce::File();
}
} // namespace tesk
