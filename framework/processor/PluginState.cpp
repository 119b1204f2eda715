// Saved state: the encoded copy of the state tree that hosts store and preset files
// hold, its writer and reader, and the tree operations they use.

#include "framework/processor/PluginState.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"
#include "framework/processor/ProductInfo.h"
#include "framework/processor/XmlReader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace tesk
{
namespace
{
/** Format version of the saved state written by this framework. */
constexpr const char* stateFormatVersion = "0.9.0";

//==============================================================================
// Decoding guard of the tree stream. JUCE's tree stream reader trusts the counts it
// reads (a corrupt count allocates gigabytes or loops for billions of steps), so the
// stream is checked with a bounded walk before JUCE reads it. XML goes through the
// reader of outside XML (XmlReader.h), which builds the tree itself.

/** Valid UTF-8: each character in its shortest form, no surrogate, nothing above
    U+10FFFF, every sequence complete inside the data (JUCE's decoder reads continuation
    bytes without looking at the end). */
bool isValidUtf8 (const std::uint8_t* p, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n;)
    {
        const auto c = p[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }

        // The lead byte gives the length and the range of the second byte (RFC 3629).
        std::size_t extra = 0;
        std::uint8_t low = 0x80, high = 0xbf;
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            if (c == 0xe0)
                low = 0xa0; // shorter forms are overlong
            else if (c == 0xed)
                high = 0x9f; // surrogates
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            if (c == 0xf0)
                low = 0x90; // overlong
            else if (c == 0xf4)
                high = 0x8f; // above U+10FFFF
        }
        else
            return false; // a continuation byte, an overlong lead (C0, C1) or F5 .. FF

        if (n - i <= extra || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

/** True when name can be a property of a saved state: a name that every reader of XML
    in this system reads alike (isPortableXmlName), and not one that JUCE's conversion
    from XML takes for binary data ("base64:..."): the plug-in saves no binary value. */
bool isSavedPropertyName (const char* name, std::size_t numBytes) noexcept
{
    constexpr std::size_t prefixBytes = sizeof ("base64:") - 1;
    return isPortableXmlName (name, numBytes)
           && ! (numBytes >= prefixBytes && std::memcmp (name, "base64:", prefixBytes) == 0);
}

bool isSavedPropertyName (const juce::String& name) noexcept
{
    return isSavedPropertyName (name.toRawUTF8(), name.getNumBytesAsUTF8());
}

/** True when UTF-8 text holds U+FFFE or U+FFFF. JUCE's XML writer spells them as
    references, which the reader reads as U+FFFD: a value with them would not come
    back from the state it is saved in. */
bool holdsUnsavableCharacter (const std::uint8_t* p, std::size_t n) noexcept
{
    for (std::size_t i = 0; i + 2 < n; ++i)
        if (p[i] == 0xef && p[i + 1] == 0xbf && (p[i + 2] == 0xbe || p[i + 2] == 0xbf))
            return true;
    return false;
}

bool holdsUnsavableCharacter (const juce::String& text) noexcept
{
    return holdsUnsavableCharacter (reinterpret_cast<const std::uint8_t*> (text.toRawUTF8()), text.getNumBytesAsUTF8());
}

/** Walks JUCE's tree stream encoding the way ValueTree::readFromStream and
    var::readFromStream consume it, without allocating, and fails on anything that
    would make them allocate or loop beyond what the data can hold, and on anything
    the plug-in would not write itself: node types and property names that are not
    saved names, values other than void, int, int64, bool, double and text (arrays,
    binary data, unknown markers), a value whose declared size is not the size of its
    kind, and text that the XML encoding cannot carry (a zero inside, U+FFFE, U+FFFF). */
class TreeStreamCheck
{
public:
    TreeStreamCheck (const void* data, std::size_t size) noexcept
        : bytes (static_cast<const std::uint8_t*> (data)), numBytes (size) {}

    bool run() noexcept { return walkTree (1); }

private:
    std::size_t remaining() const noexcept { return numBytes - pos; }

    bool readByte (std::uint8_t& b) noexcept
    {
        if (pos >= numBytes)
            return false;
        b = bytes[pos++];
        return true;
    }

    bool skip (std::size_t n) noexcept
    {
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }

    /** OutputStream::writeCompressedInt: a size byte (count of little-endian bytes,
        top bit for the sign), then the bytes. */
    bool readCompressedInt (int& value) noexcept
    {
        std::uint8_t sizeByte = 0;
        if (! readByte (sizeByte))
            return false;

        const auto count = (std::size_t) (sizeByte & 0x7f);
        if (count > 4 || count > remaining())
            return false;

        std::uint32_t magnitude = 0;
        for (std::size_t k = 0; k < count; ++k)
            magnitude |= (std::uint32_t) bytes[pos + k] << (8 * k);
        pos += count;

        if (magnitude > (std::uint32_t) INT_MAX)
            return false;
        value = (sizeByte & 0x80) != 0 ? -(int) magnitude : (int) magnitude;
        return true;
    }

    /** A zero-terminated name, as InputStream::readString reads it: a node type or a
        property name the plug-in could have saved. */
    bool readName (bool isProperty) noexcept
    {
        const auto* start = bytes + pos;
        const auto* end = static_cast<const std::uint8_t*> (std::memchr (start, 0, remaining()));
        if (end == nullptr)
            return false;

        const auto length = (std::size_t) (end - start);
        const auto* name = reinterpret_cast<const char*> (start);
        if (! (isProperty ? isSavedPropertyName (name, length) : isPortableXmlName (name, length)))
            return false;

        pos += length + 1;
        return true;
    }

    bool walkVar() noexcept
    {
        int size = 0;
        if (! readCompressedInt (size) || size < 0)
            return false;
        if (size == 0)
            return true; // void

        std::uint8_t marker = 0;
        if (! readByte (marker))
            return false;

        const auto payload = (std::size_t) size - 1;
        switch (marker)
        {
            case 1: return payload == 4 && skip (4);            // int
            case 6: return payload == 8 && skip (8);            // int64
            case 2: case 3: return payload == 0;                // bools
            case 4: return payload == 8 && skip (8);            // double
            case 5:                                             // text: UTF-8 with its terminating zero
            {
                if (payload == 0 || payload > remaining())
                    return false;
                const auto* text = bytes + pos;
                const auto length = payload - 1;
                if (text[length] != 0 || std::memchr (text, 0, length) != nullptr || ! isValidUtf8 (text, length)
                    || holdsUnsavableCharacter (text, length))
                    return false;
                pos += payload;
                return true;
            }
            default:                                            // arrays, binary data, unknown markers
                return false;
        }
    }

    bool walkTree (int depth) noexcept
    {
        if (depth > statelimits::maxDepth || ++nodes > statelimits::maxNodes)
            return false;

        if (! readName (false))
            return false;

        int numProperties = 0;
        if (! readCompressedInt (numProperties) || numProperties < 0
            || (std::size_t) numProperties > remaining()
            || numProperties > statelimits::maxPropertiesPerNode
            || numProperties > statelimits::maxValues - values)
            return false;
        values += numProperties;

        for (int k = 0; k < numProperties; ++k)
            if (! readName (true) || ! walkVar())
                return false;

        int numChildren = 0;
        if (! readCompressedInt (numChildren) || numChildren < 0
            || (std::size_t) numChildren > remaining()
            || numChildren > statelimits::maxNodes - nodes)
            return false;

        for (int k = 0; k < numChildren; ++k)
            if (! walkTree (depth + 1))
                return false;
        return true;
    }

    const std::uint8_t* bytes;
    std::size_t numBytes;
    std::size_t pos = 0;
    int nodes = 0;
    int values = 0;
};

/** The tree of an XML state, built from the reader's elements without recursion:
    each element a node of its type, each attribute a text property, in their order.
    Invalid when the XML holds anything the plug-in would not save: text, a name
    that is not a saved name (so no "base64:" attribute, which JUCE's conversion would
    decode as binary data of any size it names), or a value the XML encoding cannot
    carry back. */
juce::ValueTree treeFromXml (const juce::XmlElement& rootElement)
{
    struct Pending
    {
        const juce::XmlElement* element;
        juce::ValueTree parent;
    };

    juce::ValueTree root;
    std::vector<Pending> stack { { &rootElement, {} } };
    std::vector<const juce::XmlElement*> children;
    while (! stack.empty())
    {
        auto [element, parent] = std::move (stack.back());
        stack.pop_back();

        const auto& type = element->getTagName();
        if (element->isTextElement() || ! isPortableXmlName (type))
            return {};

        juce::ValueTree node { juce::Identifier (type) };
        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto& name = element->getAttributeName (i);
            const auto& value = element->getAttributeValue (i);
            if (! isSavedPropertyName (name) || holdsUnsavableCharacter (value))
                return {};
            node.setProperty (name, value, nullptr);
        }

        if (parent.isValid())
            parent.appendChild (node, nullptr);
        else
            root = node;

        children.clear();
        for (auto* child = element->getFirstChildElement(); child != nullptr; child = child->getNextElement())
            children.push_back (child);
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            stack.push_back ({ *c, node });
    }
    return root;
}

//==============================================================================
/** The path of (type, occurrence) steps from root down to node. */
std::vector<TreePathStep> pathFromRoot (const juce::ValueTree& node, const juce::ValueTree& root)
{
    std::vector<TreePathStep> reversed;
    for (auto m = node; m != root; m = m.getParent())
    {
        const auto parent = m.getParent();
        if (! parent.isValid())
            break;

        const auto type = m.getType();
        const int index = parent.indexOf (m);
        int occurrence = 0;
        for (int k = 0; k < index; ++k)
            if (parent.getChild (k).getType() == type)
                ++occurrence;
        reversed.push_back ({ type, occurrence });
    }
    reversed.push_back ({ root.getType(), 0 });
    return { reversed.rbegin(), reversed.rend() };
}

/** Reads a leading integer as C's atoi does (blanks, a sign, digits), limited to the
    int range instead of overflowing. */
std::int64_t leadingInteger (const juce::String& token) noexcept
{
    auto s = token.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*s == '-' || *s == '+')
    {
        negative = *s == '-';
        ++s;
    }

    std::int64_t v = 0;
    for (;; ++s)
    {
        const auto c = *s;
        if (c < '0' || c > '9')
            break;
        v = std::min<std::int64_t> (v * 10 + (c - '0'), (std::int64_t) INT_MAX + 1);
    }
    return std::clamp<std::int64_t> (negative ? -v : v, INT_MIN, INT_MAX);
}

bool isUserText (const juce::Identifier& name) noexcept
{
    return name == id::progname || name == id::presetdesc;
}

/** Removes from a state tree the parts that are never saved at any depth: every "vd"
    node and the properties "vd" and "presetundotimestamp". */
void removeRunTimeData (juce::ValueTree& state)
{
    removeChildrenOfTypeRecursive (state, id::vd);
    removePropertyRecursive (state, id::vd);
    removePropertyRecursive (state, id::presetundotimestamp);
}

/** The root children that are never saved: GUI events, settings and tables that the
    instance rebuilds itself. */
bool isUnsavedRootChild (const juce::Identifier& type) noexcept
{
    return type == id::valranges || type == id::guievents || type == id::stringtables || type == id::globalparams;
}

/** Writes a saved copy of the state tree as the saved state: XML text in the format
    hosts and preset files hold, or JUCE's tree stream. Saving and the check of a load
    both write through here, so they cannot differ. */
void writeSavedState (const juce::ValueTree& copy, bool asXml, juce::MemoryBlock& destData)
{
    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    if (asXml)
    {
        juce::XmlElement::TextFormat format;
        format.dtd = {};
        format.customHeader = {};
        format.customEncoding = {};
        format.addDefaultHeader = true;
        format.lineWrapLength = 60;
        format.newLineChars = "\r\n";
        if (auto xml = copy.createXml())
            xml->writeTo (out, format);
    }
    else
    {
        copy.writeToStream (out);
    }
    out.flush();
}

/** Cuts the preset description of a loaded state to the length the editor's field
    takes, as the field cuts a paste. */
void limitDescription (juce::ValueTree& loaded)
{
    auto loadedParams = loaded.getChildWithName (id::params);
    if (! loadedParams.isValid())
        return;
    const auto& description = loadedParams.getProperty (id::presetdesc);
    if (description.isString() && description.toString().length() > statelimits::maxDescriptionLength)
        loadedParams.setProperty (id::presetdesc, description.toString().substring (0, statelimits::maxDescriptionLength),
                                  nullptr);
}

/** A property (or, with a null name, a node) of the saved part of the live tree that a
    load takes away before it merges, found by its path. */
struct ReplacedPart
{
    std::vector<TreePathStep> path;
    juce::Identifier property;
    /** The load brings none at that place; else it brings it back, in the loaded order. */
    bool leftOver = true;
};

/** How many earlier entries of counts name type, counted up: the occurrence of the
    node of that type just met. */
int countOccurrence (std::vector<std::pair<juce::Identifier, int>>& counts, const juce::Identifier& type)
{
    for (auto& [t, n] : counts)
        if (t == type)
            return n++;
    counts.emplace_back (type, 1);
    return 0;
}

int numChildrenOfType (const std::vector<std::pair<juce::Identifier, int>>& counts, const juce::Identifier& type)
{
    for (const auto& [t, n] : counts)
        if (t == type)
            return n;
    return 0;
}

/** What a load of merged takes from the saved part of the live tree (saved, as it is
    saved now), so that after the merge the saved part equals merged whatever earlier
    loads left in it: every property and node that merged lacks (properties and nodes
    of other versions that an earlier load brought), and, where saved holds the
    properties or children that merged brings in another order, those from the first
    difference on, which the merge then adds again in merged's order. */
std::vector<ReplacedPart> partsReplacedBy (const juce::ValueTree& saved, const juce::ValueTree& merged)
{
    std::vector<ReplacedPart> parts;
    if (saved.getType() != merged.getType())
        return parts;

    struct Pair
    {
        juce::ValueTree saved, merged;
        std::vector<TreePathStep> path;
    };
    std::vector<Pair> stack { { saved, merged, { { saved.getType(), 0 } } } };
    std::vector<std::pair<juce::Identifier, int>> savedCounts, mergedCounts;
    while (! stack.empty())
    {
        const auto [s, m, path] = std::move (stack.back());
        stack.pop_back();

        int next = 0;
        bool inOrder = true;
        for (int i = 0; i < s.getNumProperties(); ++i)
        {
            const auto name = s.getPropertyName (i);
            if (! m.hasProperty (name))
                parts.push_back ({ path, name, true });
            else if (inOrder && next < m.getNumProperties() && m.getPropertyName (next) == name)
                ++next;
            else
            {
                inOrder = false;
                parts.push_back ({ path, name, false });
            }
        }

        savedCounts.clear();
        mergedCounts.clear();
        for (const auto& child : m)
            countOccurrence (mergedCounts, child.getType());

        next = 0;
        inOrder = true;
        for (const auto& child : s)
        {
            const auto type = child.getType();
            auto childPath = path;
            childPath.push_back ({ type, countOccurrence (savedCounts, type) });
            if (childPath.back().occurrence >= numChildrenOfType (mergedCounts, type))
                parts.push_back ({ std::move (childPath), {}, true });
            else if (inOrder && next < m.getNumChildren() && m.getChild (next).getType() == type)
                stack.push_back ({ child, m.getChild (next++), std::move (childPath) });
            else
            {
                inOrder = false;
                parts.push_back ({ std::move (childPath), {}, false });
            }
        }
    }
    return parts;
}

/** Keeps what the product's state hook took from the merged copy (its own values
    that a load must not change): only what the load brings in another order is taken
    away to be added again, and the hook's part is not added again. */
void keepWhatTheLoadDoesNotBring (std::vector<ReplacedPart>& parts, const juce::ValueTree& merged)
{
    parts.erase (std::remove_if (parts.begin(), parts.end(),
                                 [&merged] (const ReplacedPart& part)
                                 {
                                     if (part.leftOver)
                                         return false;
                                     const auto node = findNodeByPath (merged, part.path);
                                     return ! node.isValid() || (! part.property.isNull() && ! node.hasProperty (part.property));
                                 }),
                 parts.end());
}

/** Removes the parts from tree through undoManager (may be null). */
void removeParts (juce::ValueTree& tree, const std::vector<ReplacedPart>& parts, juce::UndoManager* undoManager)
{
    // Found first and removed after, so no removal moves a path that another one uses.
    std::vector<std::pair<juce::ValueTree, juce::Identifier>> found;
    found.reserve (parts.size());
    for (const auto& part : parts)
        if (auto node = findNodeByPath (tree, part.path); node.isValid())
            found.emplace_back (node, part.property);

    for (auto& [node, property] : found)
    {
        if (! property.isNull())
            node.removeProperty (property, undoManager);
    }
    for (auto& [node, property] : found)
    {
        if (property.isNull())
        {
            auto parent = node.getParent();
            if (parent.isValid())
                parent.removeChild (node, undoManager);
        }
    }
}
} // namespace

//==============================================================================
void mergeTreeInto (juce::ValueTree& target, const juce::ValueTree& source, juce::UndoManager* undoManager)
{
    if (! target.isValid() || ! source.isValid() || target.getType() != source.getType())
        return;

    std::vector<juce::ValueTree> stack { source };
    while (! stack.empty())
    {
        const auto node = stack.back();
        stack.pop_back();
        for (int i = node.getNumChildren(); --i >= 0;)
            stack.push_back (node.getChild (i));

        auto path = pathFromRoot (node, source);
        auto found = findNodeByPath (target, path);
        if (found.isValid())
        {
            for (int i = 0; i < node.getNumProperties(); ++i)
            {
                const auto name = node.getPropertyName (i);
                found.setProperty (name, node.getProperty (name), undoManager);
            }
            continue;
        }

        path.pop_back();
        auto parent = findNodeByPath (target, path);
        if (! parent.isValid())
            continue;

        juce::ValueTree created (node.getType());
        created.copyPropertiesFrom (node, nullptr);
        parent.appendChild (created, undoManager);
    }
}

juce::ValueTree findNodeByPath (const juce::ValueTree& root, const std::vector<TreePathStep>& path)
{
    if (path.empty() || ! root.isValid() || root.getType() != path.front().type)
        return {};

    auto current = root;
    for (std::size_t s = 1; s < path.size(); ++s)
    {
        juce::ValueTree next;
        int count = 0;
        for (int i = 0; i < current.getNumChildren(); ++i)
        {
            auto child = current.getChild (i);
            if (child.getType() != path[s].type)
                continue;
            if (count == path[s].occurrence)
            {
                next = child;
                break;
            }
            ++count;
        }
        if (! next.isValid())
            return {};
        current = next;
    }
    return current;
}

void convertNumericStrings (juce::ValueTree& tree, juce::UndoManager* undoManager)
{
    std::vector<juce::ValueTree> stack { tree };
    while (! stack.empty())
    {
        auto node = stack.back();
        stack.pop_back();

        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            if (isUserText (name))
                continue;

            const auto& current = node.getProperty (name);
            const auto text = current.toString();
            if (text.isEmpty() || text.length() > 63 || ! text.containsOnly ("0123456789,. +-e"))
                continue;

            const juce::var number = text.containsAnyOf (".,e") ? juce::var (text.getDoubleValue())
                                                                : juce::var (text.getIntValue());
            if (current == number)
            {
                if ((current.isInt() && number.isInt()) || (current.isDouble() && number.isDouble()))
                    continue;
                // A text compares equal to the number it spells, so setProperty would keep
                // the text: clear the value first (the property keeps its position).
                node.setProperty (name, juce::var(), undoManager);
            }
            node.setProperty (name, number, undoManager);
        }

        for (int i = node.getNumChildren(); --i >= 0;)
            stack.push_back (node.getChild (i));
    }
}

void removeChildrenOfTypeRecursive (juce::ValueTree& tree, const juce::Identifier& type)
{
    if (tree.getType() == type)
    {
        auto parent = tree.getParent();
        if (parent.isValid())
            parent.removeChild (tree, nullptr);
        return;
    }

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        removeChildrenOfTypeRecursive (child, type);
    }
}

void removePropertyRecursive (juce::ValueTree& tree, const juce::Identifier& name)
{
    tree.removeProperty (name, nullptr);
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        auto child = tree.getChild (i);
        removePropertyRecursive (child, name);
    }
}

int versionStringToInt (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ".,", "");
    tokens.trim();
    tokens.removeEmptyStrings();

    std::int64_t parts[3] = {};
    for (int i = 0; i < 3 && i < tokens.size(); ++i)
        parts[i] = leadingInteger (tokens[i]);

    const auto v = parts[0] * 65536 + parts[1] * 256 + parts[2];
    return (int) std::clamp<std::int64_t> (v, INT_MIN, INT_MAX);
}

juce::ValueTree decodeState (const void* data, std::size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > statelimits::maxBytes)
        return {};

    const auto* text = static_cast<const char*> (data);
    if (numBytes >= 5 && std::memcmp (text, "<?xml", 5) == 0)
    {
        constexpr XmlLimits stateXml { statelimits::maxBytes, statelimits::maxDepth, statelimits::maxNodes,
                                       statelimits::maxPropertiesPerNode, statelimits::maxValues };
        if (auto xml = parseBoundedXml (data, numBytes, stateXml))
            return treeFromXml (*xml);
        return {};
    }

    if (! TreeStreamCheck (data, numBytes).run())
        return {};
    return juce::ValueTree::readFromData (data, numBytes);
}

//==============================================================================
juce::ValueTree PluginProcessor::createSavedCopy()
{
    // Copy only what is saved: the run-time node "vd" is replaced by the timer while a
    // host may call this from another thread, so its subtree is never touched.
    juce::ValueTree copy (pluginData.getType());
    copy.copyPropertiesFrom (pluginData, nullptr);

    const juce::Identifier* firstOnly[] = { &id::valranges, &id::guievents, &id::stringtables, &id::globalparams };
    bool skipped[4] = {};
    for (int i = 0; i < pluginData.getNumChildren(); ++i)
    {
        const auto child = pluginData.getChild (i);
        const auto type = child.getType();
        if (type == id::vd)
            continue;

        // Only the first child of each unsaved type is the instance's own.
        bool skip = false;
        for (int k = 0; k < 4; ++k)
        {
            if (! skipped[k] && type == *firstOnly[k])
            {
                skipped[k] = skip = true;
                break;
            }
        }
        if (! skip)
            copy.appendChild (child.createCopy(), nullptr);
    }

    finishSavedCopy (copy);
    return copy;
}

void PluginProcessor::finishSavedCopy (juce::ValueTree& copy)
{
    removeRunTimeData (copy);
    removeRuntimeProperties (copy);

    copy.setProperty (id::magic, juce::String (product::name), nullptr);
    copy.setProperty (id::version, juce::String (stateFormatVersion), nullptr);
    copy.setProperty (id::pluginversion, juce::String (product::version), nullptr);
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The timer tick writes the tree on the message thread; hosts save on their own
    // threads (and in Linux plug-in formats JUCE runs a message thread of its own).
    const juce::MessageManagerLock lock;

    // Host changes wait for the next timer tick to reach the tree; a host that sets
    // parameters and saves at once must find them in the saved bytes, and so must a
    // preset exported or the Init preset written from the current state. The hand-over
    // runs here under the lock, exactly as the tick would (no undo step, no gesture, no
    // echo to the host), except while a preset loads, when the tick waits too.
    if (! presetLoading.load (std::memory_order_acquire))
        pushHostParameterChangesToPluginData (false);

    writeSavedState (createSavedCopy(), saveStateAsXml, destData);
}

bool PluginProcessor::isBypassParameterOn() const
{
    const auto* bypassParam = getOwnBypassParameter();
    return bypassParam != nullptr && ! (bypassParam->getValue() == 0.0f); // NaN counts as bypassed
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // See getStateInformation: the merge must not meet the timer's tree writes.
    const juce::MessageManagerLock lock;
    const bool wasBypassed = isBypassParameterOn();
    if (sizeInBytes <= 0)
        return;
    applyLoadedState (decodeState (data, (std::size_t) sizeInBytes), wasBypassed);
}

bool PluginProcessor::applyLoadedState (juce::ValueTree loaded, bool wasBypassed, const juce::String* presetName)
{
    // The checks see the texts as they were saved, before any numeric conversion.
    if (! hasValidMagic (loaded) || ! isStateSupported (loaded))
        return false;

    // A loaded state brings no GUI events, no settings and no run-time data: what saving
    // strips, loading strips too, so that a preset cannot rewrite the user's settings file.
    removeChildrenOfTypeRecursive (loaded, id::guievents);
    for (int i = loaded.getNumChildren(); --i >= 0;)
        if (isUnsavedRootChild (loaded.getChild (i).getType()))
            loaded.removeChild (i, nullptr);
    removeRunTimeData (loaded);
    limitDescription (loaded);

    auto merged = defaultState.isValid() ? defaultState.createCopy() : juce::ValueTree (pluginData.getType());
    removeRuntimeProperties (loaded);
    mergeTreeInto (merged, loaded, nullptr);

    // A load replaces what the instance saves: whatever an earlier load brought and this
    // one does not (properties another version wrote, for instance) goes, so that loads
    // one after another never add up to a state too large to load again.
    auto next = createSavedCopy();
    auto replaced = partsReplacedBy (next, merged);

    beforeStateLoad (merged);
    keepWhatTheLoadDoesNotBring (replaced, merged);

    const bool isPreset = presetLoading.load();
    if (isPreset)
    {
        // A preset never switches bypass: the merge below must not touch it, neither now
        // nor when it is undone or redone, so the merged copy carries the live value.
        auto mergedParams = merged.getChildWithName (id::params);
        if (mergedParams.isValid())
        {
            if (params.hasProperty (id::bypass))
                mergedParams.setProperty (id::bypass, params.getProperty (id::bypass), nullptr);
            else
                mergedParams.removeProperty (id::bypass, nullptr);
        }
    }

    // The state that the next save will write must load again: it is written here, from
    // what the live tree will hold, exactly as a save writes it, and the load is refused
    // when that would not be read within the bounds (a state just below them whose
    // numbers or texts come out longer, for instance).
    removeParts (next, replaced, nullptr);
    mergeTreeInto (next, merged, nullptr);
    if (isPreset)
    {
        auto nextParams = next.getChildWithName (id::params);
        if (nextParams.isValid())
        {
            nextParams.setProperty (id::bypass, wasBypassed, nullptr);
            if (presetName != nullptr)
                nextParams.setProperty (id::progname, *presetName, nullptr);
        }
    }
    finishSavedCopy (next);
    {
        juce::MemoryBlock nextSave;
        writeSavedState (next, saveStateAsXml, nextSave);
        if (! decodeState (nextSave.getData(), nextSave.getSize()).isValid())
            return false;
    }

    removeParts (pluginData, replaced, undoManager.get());
    mergeTreeInto (pluginData, merged, undoManager.get());
    afterStateLoad();

    if (isPreset)
    {
        params.setProperty (id::presetundotimestamp, undoManager->getTimeOfUndoTransaction().toMilliseconds(),
                            undoManager.get());
        // Brings a tree that still waits for a host change of bypass in line with the
        // parameter, without an undo step.
        params.setProperty (id::bypass, wasBypassed, nullptr);
        if (presetName != nullptr)
            params.setProperty (id::progname, *presetName, undoManager.get());
    }
    else
    {
        undoManager->clearUndoHistory();
    }
    return true;
}
} // namespace tesk
