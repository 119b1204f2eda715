// The reader of outside XML: what it accepts builds the tree juce::parseXML builds,
// but for the two readings XmlReader.h gives as its own, and JUCE's writing of any tree
// it built reads alike in both; what it refuses it refuses as a whole, with every bound
// exact. Everything JUCE's writer produces reads back as it was written.

#include "support/BoundedChild.h"
#include "support/ProbeProcessor.h"
#include "support/XmlTrees.h"

#include "framework/processor/PropertiesFileGuard.h"
#include "framework/processor/XmlReader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr tesk::XmlLimits roomy { 1 << 20, 16, 4096, 64, 65536 };

std::unique_ptr<juce::XmlElement> read (const std::string& text, const tesk::XmlLimits& limits = roomy)
{
    auto tree = tesk::parseBoundedXml (text.data(), text.size(), limits);
    // Checking alone must come to the same verdict as reading.
    EXPECT_EQ (tesk::isAcceptedXml (text.data(), text.size(), limits), tree != nullptr) << text.substr (0, 200);
    return tree;
}

std::string repeated (const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

juce::String fromCodePoint (juce::juce_wchar c)
{
    return juce::String::charToString (c);
}
} // namespace

TEST (XmlReader, RefusesWhatJucesParserMustNotSeeAndWhatIsNoDocument)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] {
        // JUCE decodes C0 BC as "<": behind it a document type whose entity names
        // itself, which JUCE expanded until the stack overflowed.
        { "an overlong \"<\" opening a document type",
          "\xc0\xbc!DOCTYPE PROPERTIES [\xc0\xbc!ENTITY e \"&xe;\">]><PROPERTIES><VALUE name=\"guiscale\" val=\"&e;\"/></PROPERTIES>" },
        { "an overlong \"<\" in a value", "<a b=\"\xc0\xbc\"/>" },
        { "an overlong three-byte form", "<a b=\"\xe0\x80\xbc\"/>" },
        { "an overlong four-byte form", "<a>\xf0\x80\x80\xbc</a>" },
        { "an overlong form in a comment", "<a><!-- \xc1\xbf --></a>" },
        { "an overlong form in an element name", "<a\xc0\xbc/>" },
        { "a surrogate", "<a b=\"\xed\xa0\x80\"/>" },
        { "a code point above U+10FFFF", "<a b=\"\xf4\x90\x80\x80\"/>" },
        { "a lead byte beyond F4", "<a b=\"\xf5\x80\x80\x80\"/>" },
        { "a stray continuation byte", "<a b=\"\x80\"/>" },
        { "a sequence cut short", "<a b=\"\xe4\xb8\"/>" },
        { "Latin-1 text", "<a b=\"caf\xe9\"/>" },
        { "a NUL byte", std::string ("<a b=\"x\0y\"/>", 12) },
        { "a reference to NUL", "<a b=\"&#0;\"/>" },
        { "a document type", "<!DOCTYPE a><a/>" },
        { "a document type with an entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>" },
        { "a document type after a comment and the declaration",
          "<?xml version=\"1.0\"?><!-- x --><!DOCTYPE a [<!ENTITY e \"&xe;\">]><a b=\"&e;\"/>" },
        { "an unknown entity in a value", "<a b=\"&x;\"/>" },
        { "an unknown entity in text", "<a>&x;</a>" },
        { "a predefined entity in capitals", "<a b=\"&AMP;\"/>" },
        // JUCE skips from an unknown entity to the next ";" anywhere: it saw 3 levels
        // where the document has one.
        { "an unknown entity before a \";\" in another value", "<colours b=\"&x\" c=';\">" + repeated ("<x>", 3) + "'/>" },
        { "an ampersand without a name", "<a b=\"x & y\"/>" },
        { "a \"<\" in a value", "<a b=\"<\"/>" },
        { "text after the document element", "<a/>junk" },
        { "two document elements", "<a/><b/>" },
        { "an unclosed element", "<a><b></a>" },
        { "an unclosed value", "<a b=\"1/>" },
        { "a duplicate attribute", "<a b=\"1\" b=\"2\"/>" },
        { "no document element", "<!-- only a comment -->" },
        { "empty", "" },
        { "text only", "hello" },
        { "a UTF-16 byte-order mark", std::string ("\xff\xfe<\0a\0/\0>\0", 10) },
        { "a UTF-16 big-endian byte-order mark", std::string ("\xfe\xff\0<\0a\0/\0>", 10) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (read (c.text), nullptr) << c.what;
}

//==============================================================================
// The reader beside JUCE's parser, which may hang or crash on a text: it runs in a
// child process with a time and a memory bound, in the C library's plain locale and
// in one of UTF-8 (JUCE's parser asks the locale what a blank is).

namespace
{
const char* differentialVariable = "ORVELLE_XMLREADER_DIFFERENTIAL";

/** The locales JUCE's parser runs in here: "C", and "C.UTF-8" where there is one. */
std::vector<std::string> parserLocales()
{
    std::vector<std::string> locales { "C" };
    const std::string before = std::setlocale (LC_ALL, nullptr);
    if (std::setlocale (LC_ALL, "C.UTF-8") != nullptr)
        locales.push_back ("C.UTF-8");
    std::setlocale (LC_ALL, before.c_str());
    return locales;
}

/** Runs checks once in each locale of parserLocales, in a child process bounded to
    60 s and 1 GiB, and expects the child to pass. */
void expectInBoundedChild (const std::function<void()>& checks)
{
    if (std::getenv (differentialVariable) != nullptr)
    {
        ASSERT_TRUE (testutil::childAddressSpaceBounded);
        const std::string before = std::setlocale (LC_ALL, nullptr);
        for (const auto& locale : parserLocales())
        {
            SCOPED_TRACE ("locale " + locale);
            ASSERT_NE (std::setlocale (LC_ALL, locale.c_str()), nullptr);
            checks();
        }
        std::setlocale (LC_ALL, before.c_str());
        return;
    }

    const auto run = testutil::runCurrentTestInBoundedChild ({ { differentialVariable, "1" } }, 60000);
    EXPECT_TRUE (run.finished) << "JUCE's parser or the reader did not end within 60 s:\n" << run.output;
    EXPECT_TRUE (run.passed()) << run.output;
}

/** JUCE's parser on the UTF-8 text. */
std::unique_ptr<juce::XmlElement> juceParse (const std::string& text)
{
    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

/** Texts from outside that the reader accepts, with neither of the two things whose
    reading the reader documents as its own: a CDATA section and a tab or line break
    written as such in an attribute value. */
struct Source
{
    const char* what;
    std::string text;
};

std::vector<Source> agreeingSources()
{
    return {
        { "a document with a declaration, comments, references and mixed content",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- a comment -->\r\n"
          "<root a=\"1 &lt; 2 &amp; &quot;x&quot; &apos;y&apos; &gt;\" b='&#20013;&#x1F600;\xe4\xb8\xad'\r\n"
          "      c=\"line&#10;break&#9;tab&#13;&#13;&#10;\" d=\"say 'hi'\">\r\n"
          "  <child n=\"1\"/>\r\n"
          "  text <!-- dropped --> more &amp; end\r\n"
          "  <child n=\"2\"><grandchild/></child>\r\n"
          "</root>\r\n<!-- after -->\r\n" },
        { "a declaration in single quotes", "<?xml version='1.0' encoding='utf-8' standalone='yes'?><a/>" },
        { "blanks around the equals sign", "<a  b = \"1\"   c\t=\n'2'  />" },
        { "text runs between elements and comments",
          "<a> x <b/> \t\r\n y&#32; <c/><!-- c --> <d/>x<!--c-->y<e/>  <!-- c -->  </a>" },
        { "runs of blanks as references", "<a>&#32;&#9;&#10;&#13;<b/> &#13;&#10; </a>" },
        { "a run that holds an ideographic space and more", "<a>\xe3\x80\x80x<b/>&#12288;&#11;y</a>" },
        { "line ends in text, written and as references", "<a>x\r\ny\rz&#13;w&#13;&#10;v</a>" },
        { "control characters", "<a b=\"&#1;&#31;&#11;&#12;x\">&#1;x&#27;<b c=\"&#x1f;\"/>&#8;</a>" },
        { "noncharacters written and as references, beside control characters",
          "<a b=\"\xef\xb7\x90&#xfdd1;&#1;\">\xef\xb7\xaf&#2;&#64976;x</a>" },
        { "references of the most digits JUCE reads", "<a b=\"&#x00004E2D;&#000000020013;\">&#x0000004e;&#000000000065;</a>" },
        { "names with every character a portable name may hold", "<a:b.c-d_e9 f:g.h-i_j0=\"1\" _k=\"2\"><_:x/></a:b.c-d_e9>" },
        { "a closing bracket pair in text", "<a>]]&gt; ]] &gt;</a>" },
        { "characters of four bytes and U+FFFD", "<a b=\"\xf0\x9f\x98\x80\xef\xbf\xbd\">\xf4\x8f\xbf\xbd</a>" },
        { "nesting fourteen deep", repeated ("<a x=\"1\">", 14) + "t" + repeated ("</a>", 14) },
    };
}

/** Texts that JUCE's parser reads otherwise than XML does: the reader must refuse them
    or read them as JUCE's parser does (JUCE's parser never returns on the first). */
std::vector<Source> otherwiseReadSources()
{
    return {
        { "a processing instruction between text", "<a>x<?p?>y</a>" },
        { "a reference of 10 hexadecimal digits (\"1;\" to JUCE's parser)", "<a b=\"&#x0000000001;\"/>" },
        { "a reference of 13 decimal digits", "<a>&#0000000000065;</a>" },
        { "a name with a letter outside ASCII", "<a>x<caf\xc3\xa9 b=\"1\"/></a>" },
        { "an attribute name with a digit outside ASCII", "<a b\xd9\xa1=\"1\"/>" },
        { "a run of an ideographic space", "<a><b/>\xe3\x80\x80<c/></a>" },
        { "a run of a vertical tab and a form feed", "<a><b/>&#11;&#12;<c/></a>" },
        { "a run of a line separator and a no-break space", "<a>&#x2028;\xc2\xa0</a>" },
    };
}

/** JUCE's parser on each text must build the reader's tree, or the reader must refuse
    the text; source texts must be accepted. */
void expectAlikeOrRefused (const std::vector<Source>& sources, bool mustBeAccepted,
                           const std::function<std::string (const juce::XmlElement&)>& textOf = nullptr)
{
    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.what);
        const auto tree = read (source.text);
        if (tree == nullptr)
        {
            EXPECT_FALSE (mustBeAccepted);
            continue;
        }
        const auto text = textOf != nullptr ? textOf (*tree) : source.text;
        if (text.empty())
            continue;
        const auto readers = read (text);
        const auto juces = juceParse (text);
        EXPECT_TRUE (testutil::sameXmlTree (readers.get(), juces.get()))
            << "reader: " << testutil::dumpXmlTree (readers.get()) << "\nJUCE:   " << testutil::dumpXmlTree (juces.get());
    }
}
} // namespace

TEST (XmlReader, BuildsTheTreeJucesParserBuilds)
{
    expectInBoundedChild ([]
    {
        expectAlikeOrRefused (agreeingSources(), true);
        expectAlikeOrRefused (otherwiseReadSources(), false);

        // The readings that XmlReader.h gives as the reader's own, on texts JUCE's
        // writer never writes: CDATA sections, line breaks and tabs written as such in
        // attribute values, references to what is no character.
        const auto text = [] (const juce::String& t) { return juce::XmlElement::createTextElement (t); };
        const auto withChildren = [] (std::initializer_list<juce::XmlElement*> children)
        {
            auto a = std::make_unique<juce::XmlElement> ("a");
            for (auto* child : children)
                a->addChildElement (child);
            return a;
        };
        const auto withAttribute = [] (const juce::String& value)
        {
            auto a = std::make_unique<juce::XmlElement> ("a");
            a->setAttribute ("b", value);
            return a;
        };
        struct Case
        {
            const char* what;
            std::string source;
            std::unique_ptr<juce::XmlElement> reader, juces;
        };
        std::vector<Case> cases;
        cases.push_back ({ "CDATA sections", "<a>x<![CDATA[y\r\n]]>z<![CDATA[]]></a>", withChildren ({ text ("xy\nz") }),
                           withChildren ({ text ("x"), text ("y\r\n"), text ("z"), text ("") }) });
        cases.push_back ({ "tabs and line breaks written as such in an attribute value", "<a b=\"x\ty\r\nz\rw\n\"/>",
                           withAttribute ("x y z w "), withAttribute ("x\ty\r\nz\rw\n") });
        cases.push_back ({ "a reference to a surrogate", "<a b=\"&#xD800;\"/>", withAttribute (fromCodePoint (0xfffd)),
                           withAttribute (juce::CharPointer_UTF8 ("\xed\xa0\x80")) });
        cases.push_back ({ "a reference to U+FFFE", "<a b=\"&#65534;\"/>", withAttribute (fromCodePoint (0xfffd)),
                           withAttribute (juce::CharPointer_UTF8 ("\xef\xbf\xbe")) });
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto reader = read (c.source);
            const auto juces = juceParse (c.source);
            EXPECT_TRUE (testutil::sameXmlTree (reader.get(), c.reader.get())) << testutil::dumpXmlTree (reader.get());
            EXPECT_TRUE (testutil::sameXmlTree (juces.get(), c.juces.get())) << testutil::dumpXmlTree (juces.get());
        }
    });
}

TEST (XmlReader, AgreesWithJucesParserOnWhatJucesWriterWrites)
{
    // What JUCE parses again is what its writer made of a tree the reader built: the
    // settings files, the values JUCE parses when it saves them. Any text the reader
    // accepts may have built that tree, also one that JUCE's parser would read otherwise.
    expectInBoundedChild ([]
    {
        auto sources = agreeingSources();
        sources.push_back ({ "CDATA sections, empty and blank too",
                             "<a>x<![CDATA[<y> & \r\n]]>z<![CDATA[]]><b/><![CDATA[ ]]><c/><![CDATA[&#1;]]></a>" });
        sources.push_back ({ "tabs and line breaks written as such in attribute values", "<a b=\"x\ty\r\nz\rw\n\" c='\t'/>" });
        sources.push_back ({ "references JUCE's decoder makes from malformed text", "<a b=\"&#xD800;&#65534;&#x110000;\">&#xFFFF;</a>" });

        // The plug-in's own files: a saved state, a colour scheme, the settings files.
        testutil::ProbeProcessor processor;
        processor.saveStateAsXml = true;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        sources.push_back ({ "a saved state", state.toString().toStdString() });
        sources.push_back ({ "a colour scheme", "<?xml version=\"1.0\"?>\n<colorscheme>\n  <color id=\"dispbackground\" r=\"10\" g=\"20\" b=\"30\" a=\"255\"/>\n"
                                                "  <color id=\"product1\" ok_h=\"120\" ok_s=\"60\" ok_l=\"50\" a=\"255\"/>\n</colorscheme>\n" });
        juce::XmlElement settings ("PROPERTIES");
        for (const auto& [key, value] : { std::pair<const char*, const char*> { "guiscale", "125.0" }, { "lastexportfolder", "/home/u/\"x\" <y>" } })
        {
            auto* e = settings.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", value);
        }
        auto* setup = settings.createNewChildElement ("VALUE");
        setup->setAttribute ("name", "audioSetup");
        setup->createNewChildElement ("DEVICESETUP")->setAttribute ("audioOutputDeviceName", "Built-in Audio \"Analog\" & <Stereo>");
        sources.push_back ({ "a settings file", settings.toString().toStdString() });

        // In the files' form and on one line, as juce::PropertiesFile writes out a value
        // (JUCE's one-line writer ends on a null pointer for some trees with mixed
        // content, which no settings value has: PropertiesFileGuard.h).
        const auto inFilesForm = [] (const juce::XmlElement& tree) { return tree.toString().toStdString(); };
        const auto onOneLine = [] (const juce::XmlElement& tree)
        {
            return tesk::hasMixedContent (tree) ? std::string() : tree.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
        };
        for (const auto& form : { std::function<std::string (const juce::XmlElement&)> (inFilesForm), std::function<std::string (const juce::XmlElement&)> (onOneLine) })
        {
            expectAlikeOrRefused (sources, true, form);
            expectAlikeOrRefused (otherwiseReadSources(), false, form);
        }
    });
}

TEST (XmlReader, RefusesWhatJucesParserWouldReadOtherwise)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool refused;
    };
    const auto zeros = [] (int count) { return std::string ((size_t) count, '0'); };
    const Case cases[] {
        // JUCE's parser ends a text run at the instruction and never gets past it: a
        // settings file of 72 bytes hung every host at every start.
        { "a processing instruction between text", "<PROPERTIES>x<?p?>y</PROPERTIES>", true },
        { "a processing instruction between elements", "<a><b/><?p data?><c/></a>", true },
        { "a processing instruction before the document element", "<?xml version=\"1.0\"?><?xml-stylesheet href=\"s\"?><a/>", true },
        { "a processing instruction after the document element", "<a/><?p?>", true },
        { "the XML declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>", false },

        // JUCE's parser reads at most 8 hexadecimal or 12 decimal digits and the rest as
        // text: it read "&#x0000000001;" as "1;", and 8,000 references of 1,400 zeros
        // each stalled it for half a minute.
        { "9 hexadecimal digits", "<a b=\"&#x000000041;\"/>", true },
        { "10 hexadecimal digits in text", "<a>&#x0000000001;</a>", true },
        { "13 decimal digits", "<a b=\"&#" + zeros (11) + "65;\"/>", true },
        { "1,400 zeros", "<a>&#" + zeros (1400) + "65;</a>", true },
        { "1,400 zeros in a value of many references", "<a b=\"x&amp;&#" + zeros (1400) + "65;\"/>", true },
        { "8 hexadecimal and 12 decimal digits", "<a b=\"&#x00000041;&#0000000000" "65;\">&#x0000004e;&#000000000065;</a>", false },
        { "a long run of digits in a comment and a CDATA section", "<a><!-- &#" + zeros (20) + "65; --><![CDATA[&#" + zeros (20) + "65;]]></a>", false },

        // JUCE's parser asks the locale whether a character outside ASCII may be part of
        // a name.
        { "a letter outside ASCII in an element name", "<caf\xc3\xa9/>", true },
        { "a letter outside ASCII in an attribute name", "<a \xc3\xa9t\xc3\xa9=\"1\"/>", true },
        { "a digit outside ASCII in a name", "<a\xd9\xa1/>", true },
        { "portable names", "<a:b.c-d_e9 f:g.h-i_j0=\"1\"/>", false },

        // JUCE's parser drops a run that is only blanks and asks the locale what a blank
        // is: it kept these in one locale and dropped them in another.
        { "an ideographic space alone", "<a>\xe3\x80\x80</a>", true },
        { "a no-break space between blanks", "<a><b/> \xc2\xa0\n<c/></a>", true },
        { "a vertical tab as a reference", "<a>&#11;</a>", true },
        { "a form feed and a line separator as references", "<a> &#12;&#x2028; </a>", true },
        { "an ideographic space beside a letter", "<a>\xe3\x80\x80x</a>", false },
        { "a vertical tab in an attribute value", "<a b=\"&#11;\"/>", false },
        { "blanks of every locale", "<a> \t\r\n&#32;&#9;&#10;&#13;<b/></a>", false },
        { "a marked noncharacter beside a control character", "<a>&#xfdd1;&#11;</a>", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (read (c.text) == nullptr, c.refused) << c.what;
}

TEST (XmlReader, ReferenceWorkCountsTheBytesJuceHolds)
{
    // JUCE's parser copies a value once per reference in it: the work is the number of
    // references times the value's bytes as JUCE holds them, a control character one
    // byte, a noncharacter three. (The reader counted the stand-ins that it hands expat
    // for them: an export folder with 3,200 control characters got the plug-in's own
    // settings file refused.)
    struct Case
    {
        const char* what;
        std::string value;
        std::uint64_t work;
    };
    const Case cases[] {
        { "100 control characters", repeated ("&#1;", 100), 100 * 100 },
        { "100 control characters of every kind", repeated ("&#1;&#31;&#11;&#x1b;", 25), 100 * 100 },
        { "100 noncharacters among the stand-ins", repeated ("&#xfdd1;", 100), 100 * 300 },
        { "50 noncharacters and 50 control characters", repeated ("&#xfdd0;&#2;", 50), 100 * 200 },
        { "100 quotation marks", repeated ("&quot;", 100), 100 * 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = "<a b=\"" + c.value + "\"/>";
        auto limits = roomy;
        limits.maxReferenceWork = c.work;
        EXPECT_NE (read (text, limits), nullptr);
        limits.maxReferenceWork = c.work - 1;
        EXPECT_EQ (read (text, limits), nullptr);
    }
}

TEST (XmlReader, WhatJucesWriterWritesReadsBackTheSame)
{
    // Every character JUCE's writer escapes in its own way: each ASCII character, the
    // control characters it writes as references XML 1.0 does not allow, characters of
    // two, three and four bytes, the last code point, and noncharacters.
    juce::String every;
    for (juce::juce_wchar c = 1; c < 0x80; ++c)
        every += fromCodePoint (c);
    for (const juce::juce_wchar c : { 0x80, 0xe9, 0x7ff, 0x800, 0x4e2d, 0xfdd0, 0xfdd1, 0xfdef, 0xfffd, 0x10000, 0x1f600, 0x10fffd, 0x10ffff })
        every += fromCodePoint (c);

    struct Case
    {
        const char* what;
        juce::String value;
    };
    const Case cases[] {
        { "every kind of character", every },
        { "control characters alone", "\x01\x02\x1b\x1f\x0b\x0c" },
        { "a control character in a long CJK text", juce::String::repeatedString (fromCodePoint (0x4e2d), 5000) + "\x07" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::XmlElement source ("state");
        source.setAttribute ("value", c.value);
        source.createNewChildElement ("child")->addTextElement (c.value.removeCharacters ("\r"));

        for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader() })
        {
            const auto text = source.toString (format).toStdString();
            const auto read = tesk::parseBoundedXml (text.data(), text.size(), roomy);
            ASSERT_NE (read, nullptr);
            EXPECT_EQ (read->getStringAttribute ("value"), c.value);
            ASSERT_NE (read->getChildByName ("child"), nullptr);
            EXPECT_EQ (read->getChildByName ("child")->getAllSubText(), c.value.removeCharacters ("\r"));
        }
    }

    // Noncharacters read as themselves, also beside references to control characters,
    // and a reference inside a CDATA section is text.
    const auto alone = read ("<a b=\"\xef\xb7\x91&#1;&#xfdd2;\"><![CDATA[\xef\xb7\x90]]></a>");
    ASSERT_NE (alone, nullptr);
    EXPECT_EQ (alone->getStringAttribute ("b"), fromCodePoint (0xfdd1) + "\x01" + fromCodePoint (0xfdd2));
    EXPECT_EQ (alone->getAllSubText(), fromCodePoint (0xfdd0));
    const auto literal = read ("<a b=\"&#1;\"><![CDATA[&#2;]]><!-- &#3; --></a>");
    ASSERT_NE (literal, nullptr);
    EXPECT_EQ (literal->getStringAttribute ("b"), "\x01");
    EXPECT_EQ (literal->getAllSubText(), "&#2;");

    // References JUCE makes from malformed text read as U+FFFD.
    const auto replaced = read ("<a b=\"&#xD800;&#65534;&#x110000;&#x1FFFFF;\"/>");
    ASSERT_NE (replaced, nullptr);
    EXPECT_EQ (replaced->getStringAttribute ("b"), juce::String::repeatedString (fromCodePoint (0xfffd), 4));
}

TEST (XmlReader, EveryBoundIsExact)
{
    constexpr tesk::XmlLimits limits { 4096, 4, 6, 3, 8 };
    const auto nested = [] (int levels) { return repeated ("<a>", levels) + repeated ("</a>", levels); };
    const auto siblings = [] (int count) { return "<r>" + repeated ("<e/>", count - 1) + "</r>"; };
    const auto attributes = [] (int count)
    {
        std::string text = "<r";
        for (int i = 0; i < count; ++i)
            text += " a" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
        return text + "/>";
    };

    struct Case
    {
        const char* what;
        std::string within, beyond;
    };
    const Case cases[] {
        { "depth", nested (4), nested (5) },
        { "elements", siblings (6), siblings (7) },
        { "text elements count as elements", "<r>t<e/>t<e/>t</r>", "<r>t<e/>t<e/>t<e/>t</r>" },
        { "attributes on one element", attributes (3), attributes (4) },
        { "attributes in all", "<r a=\"1\" b=\"2\" c=\"3\"><e a=\"1\" b=\"2\" c=\"3\"/><e a=\"1\" b=\"2\"/></r>",
          "<r a=\"1\" b=\"2\" c=\"3\"><e a=\"1\" b=\"2\" c=\"3\"/><e a=\"1\" b=\"2\" c=\"3\"/></r>" },
        { "bytes", "<r a=\"" + std::string (4096 - 9, 'x') + "\"/>", "<r a=\"" + std::string (4096 - 8, 'x') + "\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NE (read (c.within, limits), nullptr);
        EXPECT_EQ (read (c.beyond, limits), nullptr);
    }

    // No recursion on the depth: a million levels are refused at the fifth.
    EXPECT_EQ (read (repeated ("<a>", 1000000), roomy), nullptr);

    // References count as one character each, however many: JUCE's own escaping of a
    // long CJK text (17 kB, 5,800 references) reads whole.
    const auto cjk = juce::String::repeatedString (fromCodePoint (0x4e2d), 5800);
    juce::XmlElement e ("p");
    e.setAttribute ("presetdesc", cjk);
    const auto escaped = e.toString().toStdString();
    const auto back = read (escaped);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getStringAttribute ("presetdesc"), cjk);

    // For text that JUCE's parser reads again: references times the longest value of
    // their start tag, added up over the text.
    auto workLimits = roomy;
    workLimits.maxReferenceWork = 2 * 10 * 12;
    const std::string tenReferences = "<v a=\"" + repeated ("&lt;", 10) + "xy\"/>"; // 10 references, 12 characters
    EXPECT_NE (read ("<r>" + tenReferences + tenReferences + "<v a=\"" + std::string (10000, 'x') + "\"/></r>", workLimits), nullptr);
    EXPECT_EQ (read ("<r>" + tenReferences + tenReferences + tenReferences + "</r>", workLimits), nullptr);
}

TEST (XmlReader, FilesAreReadOnlyWhenRegularAndWithinTheirSize)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("xmlreader");
    ASSERT_TRUE (folder.createDirectory());
    constexpr tesk::XmlLimits limits { 64, 4, 8, 4, 16 };

    const auto file = folder.getChildFile ("a.xml");
    const std::string withMark = "\xef\xbb\xbf<a b=\"1\"/>";
    ASSERT_TRUE (file.replaceWithData (withMark.data(), withMark.size()));
    const auto read = tesk::readBoundedXmlFile (file, limits);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (read->getIntAttribute ("b"), 1);

    ASSERT_TRUE (file.replaceWithText ("<a b=\"" + juce::String::repeatedString ("x", 60) + "\"/>"));
    EXPECT_EQ (tesk::readBoundedXmlFile (file, limits), nullptr);
    EXPECT_EQ (tesk::readBoundedXmlFile (folder, limits), nullptr);
    EXPECT_EQ (tesk::readBoundedXmlFile (folder.getChildFile ("missing.xml"), limits), nullptr);
    folder.deleteRecursively();
}
