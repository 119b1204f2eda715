// The reader of outside XML: what it accepts builds the tree juce::parseXML would
// build; what it refuses it refuses as a whole, with every bound exact. Everything
// JUCE's writer produces reads back as it was written.

#include "framework/processor/XmlReader.h"

#include <gtest/gtest.h>

#include <string>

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

TEST (XmlReader, BuildsTheTreeJucesParserBuilds)
{
    const std::string text = "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<!-- a comment --><?pi data?>\r\n"
                              "<root a=\"1 &lt; 2 &amp; &quot;x&quot; &apos;y&apos; &gt;\" b='&#20013;&#x1F600;\xe4\xb8\xad'\r\n"
                              "      c=\"line&#10;break&#9;tab\" d=\"literal\r\nbreak\">\r\n"
                              "  <child n=\"1\"/>\r\n"
                              "  text <!-- dropped --> more <![CDATA[<raw> & ]]>&amp; end\r\n"
                              "  <child n=\"2\"><grandchild/></child>\r\n"
                              "</root>\r\n<!-- after -->\r\n";

    const auto root = read (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "root");
    EXPECT_EQ (root->getStringAttribute ("a"), "1 < 2 & \"x\" 'y' >");
    EXPECT_EQ (root->getStringAttribute ("b"), fromCodePoint (0x4e2d) + fromCodePoint (0x1f600) + fromCodePoint (0x4e2d));
    EXPECT_EQ (root->getStringAttribute ("c"), "line\nbreak\ttab");
    EXPECT_EQ (root->getStringAttribute ("d"), "literal break"); // a line break written as such is a space

    // Children in order; one text element per run that is not only white space.
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getIntAttribute ("n"), 1);
    ASSERT_TRUE (root->getChildElement (1)->isTextElement());
    EXPECT_EQ (root->getChildElement (1)->getText(), "\n  text  more <raw> & & end\n  ");
    EXPECT_EQ (root->getChildElement (2)->getIntAttribute ("n"), 2);
    ASSERT_EQ (root->getChildElement (2)->getNumChildElements(), 1);
    EXPECT_EQ (root->getChildElement (2)->getChildElement (0)->getTagName(), "grandchild");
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
