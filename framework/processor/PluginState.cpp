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

/** Walks JUCE's tree stream encoding the way ValueTree::readFromStream and
    var::readFromStream consume it, without allocating, and fails on anything that
    would make them allocate or loop beyond what the data can hold. */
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

    /** A zero-terminated UTF-8 text, as InputStream::readString reads it. */
    bool readString (bool& isEmpty) noexcept
    {
        const auto* start = bytes + pos;
        const auto* end = static_cast<const std::uint8_t*> (std::memchr (start, 0, remaining()));
        if (end == nullptr)
            return false;

        const auto length = (std::size_t) (end - start);
        if (! isValidUtf8 (start, length))
            return false;

        isEmpty = length == 0;
        pos += length + 1;
        return true;
    }

    bool walkVar (int depth) noexcept
    {
        int size = 0;
        if (! readCompressedInt (size))
            return false;
        if (size <= 0)
            return true; // JUCE reads an empty var and nothing more

        std::uint8_t marker = 0;
        if (! readByte (marker))
            return false;

        const auto payload = (std::size_t) size - 1;
        switch (marker)
        {
            case 1: return skip (4);            // int
            case 6: return skip (8);            // int64
            case 2: case 3: return true;        // bools
            case 4: return skip (8);            // double
            case 5:                             // string: UTF-8 with its terminating zero
            {
                if (payload == 0 || payload > remaining())
                    return false;
                const auto* text = bytes + pos;
                if (text[payload - 1] != 0 || ! isValidUtf8 (text, payload - 1))
                    return false;
                pos += payload;
                return true;
            }
            case 7:                             // array: a count, then the elements
            {
                int count = 0;
                if (! readCompressedInt (count) || count < 0 || (std::size_t) count > remaining())
                    return false;
                if (depth >= statelimits::maxDepth || count > statelimits::maxValues - values)
                    return false;
                values += count;
                for (int k = 0; k < count; ++k)
                    if (! walkVar (depth + 1))
                        return false;
                return true;
            }
            default:                            // binary and unknown markers: skipped bytes
                return skip (payload);
        }
    }

    bool walkTree (int depth) noexcept
    {
        if (depth > statelimits::maxDepth || ++nodes > statelimits::maxNodes)
            return false;

        bool typeIsEmpty = true;
        if (! readString (typeIsEmpty) || typeIsEmpty)
            return false;

        int numProperties = 0;
        if (! readCompressedInt (numProperties) || numProperties < 0
            || (std::size_t) numProperties > remaining()
            || numProperties > statelimits::maxPropertiesPerNode
            || numProperties > statelimits::maxValues - values)
            return false;
        values += numProperties;

        for (int k = 0; k < numProperties; ++k)
        {
            bool nameIsEmpty = true;
            // JUCE skips the value of a nameless property and then reads garbage.
            if (! readString (nameIsEmpty) || nameIsEmpty || ! walkVar (depth))
                return false;
        }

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
            return juce::ValueTree::fromXml (*xml);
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

    removeRunTimeData (copy);
    removeRuntimeProperties (copy);

    copy.setProperty (id::magic, juce::String (product::name), nullptr);
    copy.setProperty (id::version, juce::String (stateFormatVersion), nullptr);
    copy.setProperty (id::pluginversion, juce::String (product::version), nullptr);
    return copy;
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

    const auto copy = createSavedCopy();

    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    if (saveStateAsXml)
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

bool PluginProcessor::applyLoadedState (juce::ValueTree loaded, bool wasBypassed)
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

    auto merged = defaultState.isValid() ? defaultState.createCopy() : juce::ValueTree (pluginData.getType());
    removeRuntimeProperties (loaded);
    mergeTreeInto (merged, loaded, nullptr);
    beforeStateLoad (merged);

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

    mergeTreeInto (pluginData, merged, undoManager.get());
    afterStateLoad();

    if (isPreset)
    {
        params.setProperty (id::presetundotimestamp, undoManager->getTimeOfUndoTransaction().toMilliseconds(),
                            undoManager.get());
        // Brings a tree that still waits for a host change of bypass in line with the
        // parameter, without an undo step.
        params.setProperty (id::bypass, wasBypassed, nullptr);
    }
    else
    {
        undoManager->clearUndoHistory();
    }
    return true;
}
} // namespace tesk
