#include "framework/processor/PropertiesFileGuard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace tesk
{
namespace
{
/** The file as juce::PropertiesFile writes it, through the reader: the next start
    accepts it. */
bool keepsToLimits (const juce::XmlElement& document, const XmlLimits& limits)
{
    return isAcceptedXml (document.toString(), limits);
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

bool mayBeReadAsXml (const juce::String& text) noexcept
{
    // Every character that Unicode calls white space: what a locale may call a blank.
    const auto isBlankInSomeLocale = [] (juce::juce_wchar c) noexcept
    {
        return c == ' ' || (c >= 9 && c <= 13) || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a)
               || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '<')
            return true;
        if (! isBlankInSomeLocale (*p))
            return false;
    }
    return false;
}

bool isReadablePropertiesFile (const juce::File& file, const PropertiesFileBounds& bounds)
{
    const auto& limits = bounds.limits;
    juce::MemoryBlock bytes;
    if (! readBoundedFile (file, limits.maxBytes, bytes) || ! isAcceptedXml (bytes.getData(), bytes.getSize(), limits))
        return false;

    // From here on JUCE's own parser reads what the reader accepted, as
    // juce::PropertiesFile will: the values are then exactly the texts it will hold.
    const auto* text = static_cast<const char*> (bytes.getData());
    auto numBytes = bytes.getSize();
    if (numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0) // JUCE skips it in a file
    {
        text += 3;
        numBytes -= 3;
    }
    const auto document = juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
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

        auto value = e->getFirstChildElement() != nullptr
                         ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                         : e->getStringAttribute ("val");
        const auto [position, isNew] = positions.try_emplace (name, values.size());
        if (isNew)
            values.emplace_back (name, std::move (value));
        else
            values[position->second].second = std::move (value);
    }

    // The file JUCE writes from them, in which every value that its parser reads as XML
    // becomes an element, and the same without the program's own keys where they hold
    // no XML. A value that JUCE's parser would read must be accepted first.
    juce::XmlElement saved ("PROPERTIES"), others ("PROPERTIES");
    for (const auto& [key, value] : values)
    {
        std::unique_ptr<juce::XmlElement> child;
        if (mayBeReadAsXml (value))
        {
            if (! isAcceptedXml (value, limits))
                return false;
            child = juce::parseXML (value);
        }

        for (auto* written : { &saved, &others })
        {
            if (written == &others && child == nullptr && bounds.ownKeys.contains (key))
                continue;

            auto* e = written->createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            if (child != nullptr)
                e->addChildElement (new juce::XmlElement (*child));
            else
                e->setAttribute ("val", value);
        }
    }

    auto roomForOwnKeys = limits;
    roomForOwnKeys.maxBytes -= bounds.ownBytes;
    roomForOwnKeys.maxElements -= bounds.ownElements;
    roomForOwnKeys.maxAttributes -= bounds.ownAttributes;
    roomForOwnKeys.maxReferenceWork -= bounds.ownReferenceWork;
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
