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
/** The tree as JUCE's parser reads it back from JUCE's writing: its writer puts a
    carriage return in text as it is, and its parser (as every XML parser) makes a line
    feed of it. */
void withLineEndsAsReadBack (juce::XmlElement& root)
{
    std::vector<juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        auto* element = pending.back();
        pending.pop_back();
        for (auto* child : element->getChildIterator())
        {
            if (! child->isTextElement())
                pending.push_back (child);
            else if (child->getText().containsChar ('\r'))
                child->setText (child->getText().replace ("\r\n", "\n").replaceCharacter ('\r', '\n'));
        }
    }
}

/** The tree of a value that JUCE's parser reads as XML, as JUCE holds it once it has
    written it and read it back; null when the reader refuses the value or JUCE could
    not write it on one line. */
std::unique_ptr<juce::XmlElement> valueTree (const juce::String& value, const XmlLimits& limits)
{
    auto tree = parseBoundedXml (value.toRawUTF8(), value.getNumBytesAsUTF8(), limits);
    if (tree == nullptr || hasMixedContent (*tree))
        return {};
    withLineEndsAsReadBack (*tree);
    return tree;
}

/** How juce::PropertiesFile writes out a value's element when it reads the file. */
juce::XmlElement::TextFormat oneLine()
{
    return juce::XmlElement::TextFormat().singleLine().withoutHeader();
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

bool hasMixedContent (const juce::XmlElement& tree)
{
    std::vector<const juce::XmlElement*> pending { &tree };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        bool text = false, elements = false;
        for (const auto* child : element->getChildIterator())
        {
            if (child->isTextElement())
            {
                text = true;
                continue;
            }
            elements = true;
            pending.push_back (child);
        }
        if (text && elements)
            return true;
    }
    return false;
}

bool mayBeReadAsXml (const juce::String& text) noexcept
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (*p == '<')
            return true;
        if (! isBlankInSomeLocale (*p))
            return false;
    }
    return false;
}

std::optional<juce::String> propertiesFileValue (const juce::String& value, const XmlLimits& limits)
{
    if (! mayBeReadAsXml (value))
        return value;
    if (const auto tree = valueTree (value, limits))
        return tree->toString (oneLine());
    return std::nullopt;
}

bool isJuceBase64Block (const juce::String& text, std::size_t maxBytes) noexcept
{
    const auto* p = text.toRawUTF8();
    const auto n = text.getNumBytesAsUTF8();

    std::size_t i = 0;
    std::uint64_t count = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
    {
        count = count * 10 + (std::uint64_t) (p[i] - '0');
        if (count > maxBytes)
            return false;
    }
    if (i == 0 || (p[0] == '0' && i > 1) || i == n || p[i] != '.')
        return false;

    const auto numCharacters = (count * 8 + 5) / 6;
    if (n - i - 1 != numCharacters)
        return false;

    // JUCE's alphabet: ".", the letters, the digits and "+".
    for (++i; i < n; ++i)
    {
        const char c = p[i];
        if (! ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+'))
            return false;
    }
    return true;
}

RewrittenProperties rewriteProperties (const void* data, std::size_t numBytes, const PropertiesFileBounds& bounds)
{
    RewrittenProperties result;
    const auto& limits = bounds.limits;
    const auto document = parseBoundedXml (data, numBytes, limits);
    if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
        return result;

    // The values as juce::PropertiesFile reads them: from the "val" attribute of each
    // named VALUE, or from its first child element written out on one line; a later
    // VALUE of the same name (case counts, as the files are opened) replaces the value
    // of the first. Names are found through a hash, where JUCE searches all before. A
    // first child with mixed content JUCE could not write out: its value is none.
    struct Value
    {
        juce::String key, text;
        bool writable;
    };
    std::vector<Value> values;
    std::unordered_map<juce::String, std::size_t> positions;
    std::size_t nameBytes = 0;
    for (const auto* e : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;

        nameBytes += name.getNumBytesAsUTF8();
        if (nameBytes > bounds.maxNameBytes)
            return result;

        const auto* first = e->getFirstChildElement();
        const bool writable = first == nullptr || ! hasMixedContent (*first);
        Value value { name, first == nullptr ? e->getStringAttribute ("val") : (writable ? first->toString (oneLine()) : juce::String()), writable };
        const auto [position, isNew] = positions.try_emplace (name, values.size());
        if (isNew)
            values.push_back (std::move (value));
        else
            values[position->second] = std::move (value);
    }

    // The file JUCE writes from them, in which every value that its parser reads as XML
    // becomes an element, and the same without the program's own keys where they hold
    // no XML.
    juce::XmlElement saved ("PROPERTIES"), others ("PROPERTIES");
    for (const auto& [key, value, writable] : values)
    {
        if (! writable || (bounds.keepsItsForm != nullptr && ! bounds.keepsItsForm (key, value)))
        {
            ++result.dropped;
            continue;
        }

        std::unique_ptr<juce::XmlElement> tree;
        if (mayBeReadAsXml (value))
        {
            tree = valueTree (value, limits);
            if (tree == nullptr)
            {
                ++result.dropped;
                continue;
            }
        }
        result.keys.add (key);
        result.values.add (tree != nullptr ? tree->toString (oneLine()) : value);

        for (auto* written : { &saved, &others })
        {
            if (written == &others && tree == nullptr && bounds.ownKeys.contains (key))
                continue;

            auto* e = written->createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            if (tree != nullptr)
                e->addChildElement (new juce::XmlElement (*tree));
            else
                e->setAttribute ("val", value);
        }
    }

    auto roomForOwnKeys = limits;
    roomForOwnKeys.maxBytes -= bounds.ownBytes;
    roomForOwnKeys.maxElements -= bounds.ownElements;
    roomForOwnKeys.maxAttributes -= bounds.ownAttributes;
    roomForOwnKeys.maxReferenceWork -= bounds.ownReferenceWork;

    result.text = saved.toString();
    result.readable = isAcceptedXml (result.text, limits) && isAcceptedXml (others.toString(), roomForOwnKeys);
    if (! result.readable)
    {
        result.keys.clear();
        result.values.clear();
    }
    return result;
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

AdmittedPropertiesFile admitPropertiesFile (const juce::File& file, const PropertiesFileBounds& bounds)
{
    using Admission = PropertiesFileAdmission;
    if (file == juce::File() || ! file.exists())
        return { file, Admission::none };

    const auto setAside = [&file]
    {
        return setAsideRefusedFile (file) ? AdmittedPropertiesFile { file, Admission::setAside }
                                          : AdmittedPropertiesFile { {}, Admission::unusable };
    };

    juce::MemoryBlock bytes;
    if (! readBoundedFile (file, bounds.limits.maxBytes, bytes))
        return setAside();
    const auto rewritten = rewriteProperties (bytes.getData(), bytes.getSize(), bounds);
    if (! rewritten.readable)
        return setAside();

    const auto* text = rewritten.text.toRawUTF8();
    const auto textBytes = rewritten.text.getNumBytesAsUTF8();
    if (rewritten.dropped == 0 && textBytes == bytes.getSize() && std::memcmp (text, bytes.getData(), textBytes) == 0)
        return { file, Admission::untouched };

    // JUCE's writing goes next to the file first, and takes its name in one step.
    juce::TemporaryFile written (file);
    {
        juce::FileOutputStream out (written.getFile());
        if (! out.openedOk() || ! out.write (text, textBytes))
            return { {}, Admission::unusable };
        out.flush();
        if (out.getStatus().failed())
            return { {}, Admission::unusable };
    }

    if (rewritten.dropped > 0 && ! setAsideRefusedFile (file))
        return { {}, Admission::unusable };
    if (std::rename (written.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return { {}, Admission::unusable };
    return { file, rewritten.dropped > 0 ? Admission::cleaned : Admission::rewritten };
}
} // namespace tesk
