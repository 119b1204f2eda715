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
} // namespace tesk
