// The reader of XML from outside, built on expat (Debian's libexpat1): expat checks
// well-formedness and UTF-8, refuses references to undeclared entities, and is stopped
// here at any document type declaration and at the first step beyond the bounds.

#include "framework/processor/XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tesk
{
namespace
{
//==============================================================================
// References that JUCE's writer makes and XML 1.0 forbids.

constexpr std::uint32_t replacementCharacter = 0xfffd;
/** The noncharacter that stands for control character c is U+FDD0 + c. */
constexpr std::uint32_t controlStandIn = 0xfdd0;

bool isXmlChar (std::uint32_t c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}

/** A character reference "&#N;" or "&#xH;" at text[i]: its code point and length, or
    false when none starts there (or its number is too long for any code point). */
bool readCharacterReference (const char* text, std::size_t n, std::size_t i, std::uint32_t& value,
                             std::size_t& length) noexcept
{
    if (n - i < 4 || text[i] != '&' || text[i + 1] != '#')
        return false;

    auto k = i + 2;
    const bool hex = text[k] == 'x';
    if (hex)
        ++k;

    std::uint64_t v = 0;
    const auto digitsStart = k;
    for (; k < n && k - digitsStart <= 10; ++k)
    {
        const char c = text[k];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        v = v * (hex ? 16u : 10u) + (std::uint64_t) digit;
    }

    if (k == digitsStart || k >= n || text[k] != ';' || v > 0x7fffffff)
        return false;
    value = (std::uint32_t) v;
    length = k + 1 - i;
    return true;
}

/** True when a reference in text names a character that XML forbids but JUCE writes:
    only then the text is rewritten before expat reads it. */
bool hasReferenceToMap (const char* text, std::size_t n) noexcept
{
    for (const char* p = text; (p = static_cast<const char*> (std::memchr (p, '&', (std::size_t) (text + n - p)))) != nullptr; ++p)
    {
        std::uint32_t value = 0;
        std::size_t length = 0;
        if (readCharacterReference (text, n, (std::size_t) (p - text), value, length) && value != 0 && ! isXmlChar (value))
            return true;
    }
    return false;
}

/** True at the UTF-8 bytes of U+FDD0 .. U+FDEF, the noncharacters that the stand-ins
    are taken from (EF B7 90 .. EF B7 AF). */
bool isStandInRange (const char* p, std::size_t available) noexcept
{
    return available >= 3 && (unsigned char) p[0] == 0xef && (unsigned char) p[1] == 0xb7
           && (unsigned char) p[2] >= 0x90 && (unsigned char) p[2] <= 0xaf;
}

/** The text with each reference that XML forbids replaced: a control character's by
    its stand-in, any other's by U+FFFD. So that the stand-ins stay apart from the same
    noncharacters in the text, each of those (written as such or as a reference) gets
    U+FDD0 in front. References inside comments, CDATA sections and processing
    instructions are literal text and stay as they are (in a well-formed document "<"
    opens markup wherever it stands, so these are found by their openings alone). */
std::string withReferencesMapped (const char* text, std::size_t n)
{
    std::string out;
    out.reserve (n + 64);

    const auto reference = [&out] (std::uint32_t c) { out += "&#x" + juce::String::toHexString ((int) c).toStdString() + ";"; };
    const auto startsWith = [&] (std::size_t i, const char* s) noexcept
    {
        const auto len = std::strlen (s);
        return n - i >= len && std::memcmp (text + i, s, len) == 0;
    };
    // Copies up to and including the terminator, marking the noncharacters on the way.
    const auto copyPast = [&] (std::size_t& i, const char* terminator)
    {
        const auto len = std::strlen (terminator);
        const auto* end = std::search (text + i, text + n, terminator, terminator + len);
        const auto stop = end == text + n ? n : (std::size_t) (end - text) + len;
        for (; i < stop; ++i)
        {
            if (isStandInRange (text + i, n - i))
                out += "\xef\xb7\x90";
            out += text[i];
        }
    };

    for (std::size_t i = 0; i < n;)
    {
        if (text[i] == '<')
        {
            if (startsWith (i, "<!--"))
            {
                copyPast (i, "-->");
                continue;
            }
            if (startsWith (i, "<![CDATA["))
            {
                copyPast (i, "]]>");
                continue;
            }
            if (startsWith (i, "<?"))
            {
                copyPast (i, "?>");
                continue;
            }
        }

        std::uint32_t value = 0;
        std::size_t length = 0;
        if (text[i] == '&' && readCharacterReference (text, n, i, value, length) && value != 0)
        {
            if (value < 0x20 && ! isXmlChar (value))
            {
                reference (controlStandIn + value);
                i += length;
                continue;
            }
            if (! isXmlChar (value))
            {
                reference (replacementCharacter);
                i += length;
                continue;
            }
            if (value >= controlStandIn && value <= controlStandIn + 0x1f)
            {
                reference (controlStandIn);
                reference (value);
                i += length;
                continue;
            }
        }
        if (isStandInRange (text + i, n - i))
            out += "\xef\xb7\x90";
        out += text[i++];
    }
    return out;
}

/** Turns the stand-ins back: U+FDD0 and the character after it become that character,
    U+FDD1 .. U+FDEF alone become the control characters U+0001 .. U+001F. */
void restoreControlCharacters (std::string& text)
{
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();)
    {
        if (isStandInRange (text.data() + i, text.size() - i))
        {
            const auto third = (unsigned char) text[i + 2];
            if (third == 0x90)
            {
                i += 3; // the marked character follows as it is
                if (i < text.size())
                    text[out++] = text[i++];
                continue;
            }
            text[out++] = (char) (third - 0x90);
            i += 3;
            continue;
        }
        text[out++] = text[i++];
    }
    text.resize (out);
}

//==============================================================================
/** One expat parse: counts against the limits and, when building, makes the tree. */
class ExpatRun
{
public:
    ExpatRun (const XmlLimits& l, bool buildTree, bool controlsStandIn)
        : limits (l), build (buildTree), mapsControls (controlsStandIn), parser (parsers().take())
    {
        if (parser == nullptr)
            return;
        // A salt of the process's own instead of fresh entropy for every text.
        XML_SetHashSalt (parser, processSalt());
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &ExpatRun::onStart, &ExpatRun::onEnd);
        XML_SetStartDoctypeDeclHandler (parser, &ExpatRun::onDoctype);
        XML_SetEntityDeclHandler (parser, &ExpatRun::onEntityDeclaration);
        XML_SetCharacterDataHandler (parser, &ExpatRun::onText);
    }

    ~ExpatRun()
    {
        if (parser != nullptr)
            parsers().give (parser);
    }

    /** True when the whole text parsed within the limits; the tree then is in root. */
    bool run (const char* text, std::size_t n)
    {
        if (parser == nullptr || n > (std::size_t) INT_MAX)
            return false;
        input = text;
        return XML_Parse (parser, text, (int) n, XML_TRUE) == XML_STATUS_OK && ! refused && depth == 0
               && (! build || root != nullptr);
    }

    std::unique_ptr<juce::XmlElement> root;

private:
    /** Parsers kept for the next text, reset: creating one allocates its tables. */
    struct ParserPool
    {
        ~ParserPool()
        {
            for (auto* p : idle)
                XML_ParserFree (p);
        }

        XML_Parser take()
        {
            {
                const std::lock_guard<std::mutex> hold (lock);
                if (! idle.empty())
                {
                    auto* p = idle.back();
                    idle.pop_back();
                    return p;
                }
            }
            return XML_ParserCreate ("UTF-8");
        }

        /** Takes a parser back; reset, since its handlers and state belong to its text. */
        void give (XML_Parser p)
        {
            if (XML_ParserReset (p, "UTF-8") == XML_TRUE)
            {
                const std::lock_guard<std::mutex> hold (lock);
                if (idle.size() < 8)
                {
                    idle.push_back (p);
                    return;
                }
            }
            XML_ParserFree (p);
        }

        std::mutex lock;
        std::vector<XML_Parser> idle;
    };

    static ParserPool& parsers()
    {
        static ParserPool pool;
        return pool;
    }

    static unsigned long processSalt()
    {
        static const auto salt = (unsigned long) juce::Random().nextInt64() | 1u;
        return salt;
    }

    /** The identifier of an attribute name: the names of one kind of text repeat from
        text to text, and a lookup here spares a search of JUCE's string pool. */
    static juce::Identifier attributeName (const char* name)
    {
        static std::mutex lock;
        static std::unordered_map<std::string, juce::Identifier> names;
        const std::lock_guard<std::mutex> hold (lock);
        if (auto found = names.find (name); found != names.end())
            return found->second;
        if (names.size() >= 4096)
            names.clear();
        return names.emplace (name, juce::Identifier (juce::String::fromUTF8 (name))).first->second;
    }

    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    juce::String decoded (const char* utf8, std::size_t length)
    {
        if (! mapsControls || std::memchr (utf8, '\xef', length) == nullptr)
            return juce::String::fromUTF8 (utf8, (int) length);
        std::string text (utf8, length);
        restoreControlCharacters (text);
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    /** The text run so far becomes a text element of the innermost open element, unless
        it is only white space (as juce::XmlDocument leaves such runs out). */
    bool flushText()
    {
        const bool used = pendingTextIsUsed;
        pendingTextIsUsed = false;
        if (! used)
        {
            pendingText.clear();
            return true;
        }
        if (++elements > limits.maxElements)
            return false;
        if (build)
            open.back().children.push_back (std::unique_ptr<juce::XmlElement> (
                juce::XmlElement::createTextElement (decoded (pendingText.data(), pendingText.size()))));
        pendingText.clear();
        return true;
    }

    /** Counts the references in the start tag that expat reports now, times its longest
        value: what JUCE's parser copies for them. */
    bool keepsReferenceWork (const char** attributes)
    {
        if (limits.maxReferenceWork == std::numeric_limits<std::uint64_t>::max())
            return true;

        const auto offset = XML_GetCurrentByteIndex (parser);
        const auto count = XML_GetCurrentByteCount (parser);
        if (offset < 0 || count <= 0)
            return false;

        std::uint64_t references = 0;
        const auto* tag = input + offset;
        for (const char* p = tag; (p = static_cast<const char*> (std::memchr (p, '&', (std::size_t) (tag + count - p)))) != nullptr; ++p)
            ++references;
        if (references == 0)
            return true;

        std::uint64_t longest = 0;
        for (int i = 0; attributes[i] != nullptr; i += 2)
            longest = std::max<std::uint64_t> (longest, std::strlen (attributes[i + 1]));

        const auto work = references * longest;
        if (work > limits.maxReferenceWork - referenceWork)
            return false;
        referenceWork += work;
        return true;
    }

    static void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<ExpatRun*> (userData);
        if (self.refused)
            return;

        int numAttributes = 0;
        while (attributes[2 * numAttributes] != nullptr)
            ++numAttributes;

        if (++self.depth > self.limits.maxDepth || ++self.elements > self.limits.maxElements
            || numAttributes > self.limits.maxAttributesPerElement
            || numAttributes > self.limits.maxAttributes - self.attributeCount
            || ! self.keepsReferenceWork (attributes))
            return self.refuse();
        self.attributeCount += numAttributes;

        if (self.depth > 1 && ! self.flushText())
            return self.refuse();
        if (! self.build)
            return;

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        for (int i = 0; i < numAttributes; ++i)
        {
            const auto* value = attributes[2 * i + 1];
            element->setAttribute (attributeName (attributes[2 * i]), self.decoded (value, std::strlen (value)));
        }
        self.open.push_back ({ std::move (element), {} });
    }

    static void XMLCALL onEnd (void* userData, const XML_Char*)
    {
        auto& self = *static_cast<ExpatRun*> (userData);
        if (self.refused)
            return;
        --self.depth;
        if (! self.flushText())
            return self.refuse();
        if (! self.build)
            return;

        auto closed = std::move (self.open.back());
        self.open.pop_back();
        // Prepending keeps each addition constant in time; appending walks the list.
        for (auto it = closed.children.rbegin(); it != closed.children.rend(); ++it)
            closed.element->prependChildElement (it->release());

        if (self.open.empty())
            self.root = std::move (closed.element);
        else
            self.open.back().children.push_back (std::move (closed.element));
    }

    static void XMLCALL onText (void* userData, const XML_Char* text, int length)
    {
        auto& self = *static_cast<ExpatRun*> (userData);
        if (self.refused || self.depth == 0)
            return;
        if (! self.pendingTextIsUsed)
            for (int i = 0; i < length && ! self.pendingTextIsUsed; ++i)
                self.pendingTextIsUsed = text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n';
        if (self.build)
            self.pendingText.append (text, (std::size_t) length);
    }

    static void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<ExpatRun*> (userData)->refuse();
    }

    static void XMLCALL onEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                             const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<ExpatRun*> (userData)->refuse();
    }

    const XmlLimits& limits;
    const bool build;
    const bool mapsControls;
    XML_Parser parser;
    const char* input = nullptr;
    bool refused = false;
    int depth = 0;
    int elements = 0;
    int attributeCount = 0;
    std::uint64_t referenceWork = 0;
    std::vector<OpenElement> open;
    std::string pendingText;
    bool pendingTextIsUsed = false;
};

/** Parses data within limits; root receives the tree when build is set. */
bool parse (const void* data, std::size_t numBytes, const XmlLimits& limits, bool build,
            std::unique_ptr<juce::XmlElement>* root)
{
    if (data == nullptr || numBytes == 0 || numBytes > limits.maxBytes)
        return false;

    const auto* text = static_cast<const char*> (data);
    // expat follows a UTF-16 byte-order mark even when told that the text is UTF-8
    // (FE and FF never occur in UTF-8).
    const auto first = (unsigned char) text[0];
    if (first == 0xfe || first == 0xff)
        return false;

    std::string mapped;
    const bool mapsReferences = hasReferenceToMap (text, numBytes);
    if (mapsReferences)
    {
        mapped = withReferencesMapped (text, numBytes);
        text = mapped.data();
        numBytes = mapped.size();
    }

    ExpatRun run (limits, build, mapsReferences);
    if (! run.run (text, numBytes))
        return false;
    if (root != nullptr)
        *root = std::move (run.root);
    return true;
}
} // namespace

bool isPortableXmlName (const char* name, std::size_t numBytes) noexcept
{
    if (name == nullptr || numBytes == 0)
        return false;
    const auto isLetter = [] (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (! isLetter (name[0]) && name[0] != '_' && name[0] != ':')
        return false;
    for (std::size_t i = 1; i < numBytes; ++i)
    {
        const char c = name[i];
        if (! isLetter (c) && ! (c >= '0' && c <= '9') && c != '_' && c != ':' && c != '.' && c != '-')
            return false;
    }
    return true;
}

bool isPortableXmlName (const juce::String& name) noexcept
{
    return isPortableXmlName (name.toRawUTF8(), name.getNumBytesAsUTF8());
}

bool isAcceptedXml (const void* data, std::size_t numBytes, const XmlLimits& limits)
{
    return parse (data, numBytes, limits, false, nullptr);
}

bool isAcceptedXml (const juce::String& text, const XmlLimits& limits)
{
    return isAcceptedXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

std::unique_ptr<juce::XmlElement> parseBoundedXml (const void* data, std::size_t numBytes, const XmlLimits& limits)
{
    std::unique_ptr<juce::XmlElement> root;
    if (! parse (data, numBytes, limits, true, &root))
        return {};
    return root;
}

bool readBoundedFile (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    std::error_code error;
    if (! std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error))
        return false;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;

    const auto size = in.getTotalLength();
    if (size <= 0 || (std::uint64_t) size > maxBytes)
        return false;

    in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);
    return data.getSize() > 0 && data.getSize() <= maxBytes;
}

std::unique_ptr<juce::XmlElement> readBoundedXmlFile (const juce::File& file, const XmlLimits& limits)
{
    juce::MemoryBlock bytes;
    if (! readBoundedFile (file, limits.maxBytes, bytes))
        return {};
    return parseBoundedXml (bytes.getData(), bytes.getSize(), limits);
}
} // namespace tesk
