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

/** Most digits of a character reference that JUCE's parser reads: leading zeros
    count, and after them it takes the rest of the reference as text. */
constexpr std::size_t maxHexDigits = 8;
constexpr std::size_t maxDecimalDigits = 12;

/** The digits of a character reference "&#N;" or "&#xH;" at text[i] (the "&#"
    included): where they start and how many there are, whatever follows them. False
    when no character reference starts there. */
bool readReferenceDigits (const char* text, std::size_t n, std::size_t i, bool& hex, std::size_t& digitsStart,
                          std::size_t& numDigits) noexcept
{
    if (n - i < 3 || text[i] != '&' || text[i + 1] != '#')
        return false;

    auto k = i + 2;
    hex = text[k] == 'x';
    if (hex)
        ++k;
    digitsStart = k;
    for (; k < n; ++k)
    {
        const char c = text[k];
        if (! ((c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))))
            break;
    }
    numDigits = k - digitsStart;
    return true;
}

/** A character reference "&#N;" or "&#xH;" at text[i] with no more digits than JUCE's
    parser reads: its code point and length. False when none starts there, or it has
    more digits, or its number is too large for any code point. */
bool readCharacterReference (const char* text, std::size_t n, std::size_t i, std::uint32_t& value,
                             std::size_t& length) noexcept
{
    bool hex = false;
    std::size_t k = 0, numDigits = 0;
    if (! readReferenceDigits (text, n, i, hex, k, numDigits) || numDigits == 0
        || numDigits > (hex ? maxHexDigits : maxDecimalDigits) || k + numDigits >= n || text[k + numDigits] != ';')
        return false;

    std::uint64_t v = 0;
    for (const auto end = k + numDigits; k < end; ++k)
    {
        const char c = text[k];
        const auto digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = v * (hex ? 16u : 10u) + (std::uint64_t) digit;
    }

    if (v > 0x7fffffff)
        return false;
    value = (std::uint32_t) v;
    length = numDigits + (hex ? 4 : 3);
    return true;
}

/** True when a character reference starts at text[i] with more digits than JUCE's
    parser reads (it would read the rest as text). */
bool isOverlongReference (const char* text, std::size_t n, std::size_t i) noexcept
{
    bool hex = false;
    std::size_t start = 0, numDigits = 0;
    return readReferenceDigits (text, n, i, hex, start, numDigits) && numDigits > (hex ? maxHexDigits : maxDecimalDigits);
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
        XML_SetProcessingInstructionHandler (parser, &ExpatRun::onProcessingInstruction);
        XML_SetCdataSectionHandler (parser, &ExpatRun::onCdataStart, &ExpatRun::onCdataEnd);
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
        it is only white space (as juce::XmlDocument leaves such runs out). False for a
        run of blanks that a locale may not call blanks all: JUCE's parser keeps or drops
        it by the locale it runs in. */
    bool flushText()
    {
        const bool used = pendingHasNonBlank;
        const bool blanksOfSomeLocales = pendingHasOtherBlank;
        pendingHasNonBlank = pendingHasOtherBlank = false;
        if (! used)
        {
            pendingText.clear();
            return ! blanksOfSomeLocales;
        }
        if (++elements > limits.maxElements)
            return false;
        if (build)
            open.back().children.push_back (std::unique_ptr<juce::XmlElement> (
                juce::XmlElement::createTextElement (decoded (pendingText.data(), pendingText.size()))));
        pendingText.clear();
        return true;
    }

    /** Notes what a piece of a text run holds: a character that is no blank in any
        locale, or one that some locale calls a blank but XML does not (JUCE's parser
        asks the C library, iswspace, whether a run is only white space). */
    void noteText (const char* text, int length) noexcept
    {
        for (int i = 0; i < length && ! pendingHasNonBlank;)
        {
            const auto lead = (unsigned char) text[i];
            if (lead < 0x80)
            {
                ++i;
                pendingHasNonBlank = lead != ' ' && lead != '\t' && lead != '\r' && lead != '\n';
                continue;
            }

            // expat hands over whole characters of valid UTF-8.
            const int numBytes = lead >= 0xf0 ? 4 : (lead >= 0xe0 ? 3 : 2);
            auto c = (std::uint32_t) (lead & (0x7f >> numBytes));
            for (int k = 1; k < numBytes && i + k < length; ++k)
                c = (c << 6) | ((unsigned char) text[i + k] & 0x3f);
            i += numBytes;

            if (mapsControls && c >= controlStandIn && c <= controlStandIn + 0x1f)
            {
                if (c == controlStandIn) // the mark of a noncharacter that follows
                {
                    pendingHasNonBlank = true;
                    continue;
                }
                c -= controlStandIn;
            }
            if (isBlankInSomeLocale ((juce::juce_wchar) c))
                pendingHasOtherBlank = true;
            else
                pendingHasNonBlank = true;
        }
    }

    /** Bytes of the UTF-8 text of a value as JUCE holds it: a control character one
        byte where expat hands over its stand-in, a marked noncharacter without its mark. */
    std::size_t lengthAsJuceHoldsIt (const char* value) const noexcept
    {
        const auto n = std::strlen (value);
        if (! mapsControls)
            return n;
        auto length = n;
        for (std::size_t i = 0; i + 2 < n;)
        {
            if (! isStandInRange (value + i, n - i))
            {
                ++i;
                continue;
            }
            if ((unsigned char) value[i + 2] == 0x90)
            {
                length -= 3; // the mark; the noncharacter after it stays as it is
                i += 6;
                continue;
            }
            length -= 2;
            i += 3;
        }
        return length;
    }

    /** Checks the references in the start tag that expat reports now: none may have more
        digits than JUCE's parser reads, and for text that JUCE's parser reads again,
        their count times the tag's longest value (what JUCE's parser copies for them)
        adds up within the bound. */
    bool keepsReferences (const char** attributes)
    {
        const auto offset = XML_GetCurrentByteIndex (parser);
        const auto count = XML_GetCurrentByteCount (parser);
        if (offset < 0 || count <= 0)
            return false;

        // The mark that the rewritten text has in front of a noncharacter's reference
        // is none of JUCE's: the pair counts as the one reference JUCE reads.
        static constexpr const char mark[] = "&#xfdd0;";
        constexpr std::size_t markLength = sizeof (mark) - 1;

        std::uint64_t references = 0;
        const auto* tag = input + offset;
        const auto* end = tag + count;
        for (const char* p = tag; (p = static_cast<const char*> (std::memchr (p, '&', (std::size_t) (end - p)))) != nullptr;)
        {
            if (isOverlongReference (tag, (std::size_t) count, (std::size_t) (p - tag)))
                return false;
            ++references;
            const bool marks = mapsControls && (std::size_t) (end - p) > markLength && std::memcmp (p, mark, markLength) == 0
                               && p[markLength] == '&';
            p += marks ? markLength + 1 : 1;
        }
        if (references == 0 || limits.maxReferenceWork == std::numeric_limits<std::uint64_t>::max())
            return true;

        std::uint64_t longest = 0;
        for (int i = 0; attributes[i] != nullptr; i += 2)
            longest = std::max<std::uint64_t> (longest, lengthAsJuceHoldsIt (attributes[i + 1]));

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
            || ! isPortableXmlName (name, std::strlen (name)) || ! self.keepsReferences (attributes))
            return self.refuse();
        for (int i = 0; i < numAttributes; ++i)
            if (! isPortableXmlName (attributes[2 * i], std::strlen (attributes[2 * i])))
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

        // A character reference comes as a piece of its own.
        if (! self.inCdata)
        {
            const auto offset = XML_GetCurrentByteIndex (self.parser);
            const auto count = XML_GetCurrentByteCount (self.parser);
            if (offset >= 0 && count > 2 && self.input[offset] == '&'
                && isOverlongReference (self.input + offset, (std::size_t) count, 0))
                return self.refuse();
        }

        self.noteText (text, length);
        if (self.build)
            self.pendingText.append (text, (std::size_t) length);
    }

    static void XMLCALL onCdataStart (void* userData) { static_cast<ExpatRun*> (userData)->inCdata = true; }
    static void XMLCALL onCdataEnd (void* userData) { static_cast<ExpatRun*> (userData)->inCdata = false; }

    /** JUCE's parser ends a text run at a processing instruction inside an element and
        never gets past it, and drops those elsewhere: none is read. (expat reports the
        XML declaration apart.) */
    static void XMLCALL onProcessingInstruction (void* userData, const XML_Char*, const XML_Char*)
    {
        static_cast<ExpatRun*> (userData)->refuse();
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
    bool pendingHasNonBlank = false;
    bool pendingHasOtherBlank = false;
    bool inCdata = false;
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

bool isBlankInSomeLocale (juce::juce_wchar c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13) || c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a)
           || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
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
