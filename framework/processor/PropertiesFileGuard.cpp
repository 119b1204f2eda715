#include "framework/processor/PropertiesFileGuard.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace tesk
{
namespace
{
bool keepsToLimits (const juce::XmlElement& document, const XmlLimits& limits)
{
    const auto text = document.toString(); // as juce::PropertiesFile writes it
    return isWithinXmlLimits (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

enum class MoveResult { moved, nameTaken, failed };

/** Renames from to to unless something already has that name. */
MoveResult renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto sourcePath = from.getFullPathName();
    const auto targetPath = to.getFullPathName();
    const auto* source = sourcePath.toRawUTF8();
    const auto* target = targetPath.toRawUTF8();
   #if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return MoveResult::moved;
    if (errno == EEXIST)
        return MoveResult::nameTaken;
    if (errno != EINVAL && errno != ENOSYS) // else the file system cannot do it: check first
        return MoveResult::failed;
   #endif
    struct stat info;
    if (::lstat (target, &info) == 0)
        return MoveResult::nameTaken;
    return std::rename (source, target) == 0 ? MoveResult::moved : MoveResult::failed;
}
} // namespace

bool isReadablePropertiesFile (const juce::File& file, const PropertiesFileBounds& bounds)
{
    const auto& limits = bounds.limits;
    const auto document = readBoundedXmlFile (file, limits);
    if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
        return false;

    // The values as juce::PropertiesFile reads them: from the "val" attribute of each
    // named VALUE, or from its first child element written out on one line; a later
    // VALUE of the same name (case counts, as the files are opened) replaces the value
    // of the first. Names are found through a hash, where JUCE searches all before.
    std::vector<std::pair<juce::String, juce::String>> values;
    std::unordered_map<juce::String, std::size_t> positions;
    std::size_t nameBytes = 0;
    for (const auto* e : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;

        nameBytes += name.getNumBytesAsUTF8();
        if (nameBytes > bounds.maxNameBytes)
            return false;

        auto text = e->getFirstChildElement() != nullptr
                        ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                        : e->getStringAttribute ("val");
        const auto [position, isNew] = positions.try_emplace (name, values.size());
        if (isNew)
            values.emplace_back (name, std::move (text));
        else
            values[position->second].second = std::move (text);
    }

    // The file JUCE writes from them, in which every value it parses becomes an element,
    // and the same without the program's own keys where they hold no XML.
    juce::XmlElement saved ("PROPERTIES"), others ("PROPERTIES");
    for (const auto& [key, text] : values)
    {
        if (! mayParseXmlText (text, limits))
            return false;

        const auto child = juce::parseXML (text);
        for (auto* written : { &saved, &others })
        {
            if (written == &others && child == nullptr && bounds.ownKeys.contains (key))
                continue;

            auto* e = written->createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            if (child != nullptr)
                e->addChildElement (new juce::XmlElement (*child));
            else
                e->setAttribute ("val", text);
        }
    }

    const XmlLimits roomForOwnKeys { limits.maxBytes - bounds.ownBytes, limits.maxDepth,
                                     limits.maxElements - bounds.ownElements, limits.maxAttributesPerElement,
                                     limits.maxAttributes - bounds.ownAttributes };
    return keepsToLimits (saved, limits) && keepsToLimits (others, roomForOwnKeys);
}

bool setAsideRefusedFile (const juce::File& file)
{
    const auto base = file.getFileName() + ".refused-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    for (int n = 1; n <= 100; ++n)
    {
        const auto result = renameWithoutReplacing (file, file.getSiblingFile (n == 1 ? base : base + "-" + juce::String (n)));
        if (result != MoveResult::nameTaken)
            return result == MoveResult::moved;
    }
    return false;
}

juce::File admitPropertiesFile (const juce::File& file, const PropertiesFileBounds& bounds)
{
    if (file == juce::File() || ! file.exists() || isReadablePropertiesFile (file, bounds))
        return file;
    return setAsideRefusedFile (file) ? file : juce::File();
}
} // namespace tesk
