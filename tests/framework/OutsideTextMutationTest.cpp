// Seeded mutations of the plug-in's own files from outside: its settings file, the
// Standalone application's settings file and a colour scheme, each as the program
// writes it, with bytes flipped, inserted, deleted and repeated, and hostile pieces
// spliced in (processing instructions, long references, "base64:" names, names and
// blanks that JUCE's parser reads by the locale, control characters, escaped XML).
// Nothing may crash, throw or stall; whatever a settings file's guard admits is what
// JUCE then reads, JUCE's saving of it writes the same bytes again, each value that
// JUCE parses when it saves reads alike in the reader, and admitting it once more
// changes nothing; whatever the reader takes of a scheme gives the same colours once
// JUCE has written it, and reads in JUCE's parser as in the reader. All mutants of a file run in one child process with 60 s and
// 1 GiB; ORVELLE_MUTATION_SEED and ORVELLE_MUTATION_CASES change the seed and the
// number of mutants.

#include "support/BoundedChild.h"
#include "support/ProbeProcessor.h"
#include "support/SetAsideFiles.h"
#include "support/XmlTrees.h"

#include "framework/editor/ColourScheme.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/GlobalSettings.h"
#include "framework/processor/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace
{
const char* kindVariable = "ORVELLE_MUTATION_KIND";

/** What the mutants gave. */
struct Counts
{
    int cases = 0;
    int untouched = 0, rewritten = 0, cleaned = 0, setAside = 0, unusable = 0; // settings files
    int accepted = 0, refused = 0;                                           // colour schemes
};

/** Pieces spliced in: as markup and as text escaped in a value. */
std::vector<std::string> hostilePieces()
{
    return {
        "<?p?>", "&lt;?p?&gt;", "<?xml-stylesheet href=\"s\"?>", "&lt;a&gt;x&lt;?p?&gt;y&lt;/a&gt;",
        "&#" + std::string (1400, '0') + "65;", "&#x0000000001;", "&#000000000065;", "&#x00004E2D;", "&#" + std::string (13, '0') + "1;",
        "base64:", " base64:a=\"AAAA\"", "base64:AAAA", "&lt;a base64:b=&quot;4.AAAAAA&quot;/&gt;",
        "\xc3\xa9", " \xc3\xa9=\"1\"", "<caf\xc3\xa9/>", "&lt;caf\xc3\xa9/&gt;", "<a:b.c-d/>", "9",
        "&#1;", "&#11;", "&#12;", "&#31;", "&#x1f;", "&#13;", "&#12288;", "\xe3\x80\x80", "\xc2\xa0", "&#xfdd0;", "\xef\xb7\x90", "&#xFFFE;",
        "<![CDATA[x]]>", "<![CDATA[ ]]>", "<!--c-->", "&lt;a&gt;x&lt;/a&gt;", "&lt;a&gt;&#12288;&lt;/a&gt;", "&lt;a&gt;&amp;#11;&lt;/a&gt;",
        "&lt;!DOCTYPE a&gt;&lt;a/&gt;", "<!DOCTYPE a [<!ENTITY e \"&xe;\">]>", "&e;", "\xc0\xbc", "\"", "'", "<", ">", "&", "&amp;", "&quot;",
        "\r\n", "\t", " ", "-1.", "4000000000.", "1.AAAAAAAA", "0.",
        "<VALUE name=\"zz\" val=\"&lt;b/&gt;\"/>", "<VALUE name=\"filterState\" val=\"-1.\"/>", "<VALUE name=\"k\"><a>x</a></VALUE>",
        "<VALUE name=\"guiscale\" val=\"1\"/>", "<VALUE name=\"k\">&lt;a/&gt;</VALUE>", "<VALUE name=\"k\"><a>x&#13;y</a><b/></VALUE>",
        "<VALUE name=\"k\"><a>x<b><c/></b></a></VALUE>", "&lt;a&gt;x&lt;b&gt;&lt;c/&gt;&lt;/b&gt;&lt;/a&gt;", "x<b><c/></b>",
    };
}

/** text with one to three mutations. A splice goes where it is read as content or as
    a value half of the time: after a ">" or an opening quotation mark. */
std::string mutate (std::string text, juce::Random& random, const std::vector<std::string>& pieces)
{
    const int steps = 1 + random.nextInt (3);
    for (int step = 0; step < steps; ++step)
    {
        auto at = text.empty() ? (std::size_t) 0 : (std::size_t) random.nextInt ((int) text.size());
        switch (random.nextInt (6))
        {
            case 0:
                if (! text.empty())
                    text[at] = (char) (text[at] ^ (1 << random.nextInt (8)));
                break;
            case 1: text.insert (at, 1, (char) random.nextInt (256)); break;
            case 2: text.erase (at, (std::size_t) (1 + random.nextInt (8))); break;
            case 3: text.insert (at, text.substr (at, (std::size_t) (1 + random.nextInt (64)))); break;
            default:
                if (random.nextBool())
                {
                    const auto found = text.find_first_of (">\"", at);
                    at = found == std::string::npos ? text.size() : found + 1;
                }
                text.insert (at, pieces[(std::size_t) random.nextInt ((int) pieces.size())]);
                break;
        }
    }
    return text;
}

juce::int64 seed()
{
    const char* text = std::getenv ("ORVELLE_MUTATION_SEED");
    return text != nullptr ? juce::String (text).getLargeIntValue() : 49;
}

int numCases()
{
    const char* text = std::getenv ("ORVELLE_MUTATION_CASES");
    return text != nullptr ? juce::String (text).getIntValue() : 1500;
}

std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

/** The plug-in's settings file as the plug-in writes it. */
std::string pluginSettings()
{
    const auto file = tesk::GlobalSettings::getSettingsFile();
    {
        juce::PropertiesFile written (file, tesk::GlobalSettings::getFileOptions());
        for (const auto& [key, value] : { std::pair<const char*, const char*> { "tooltips", "1" }, { "cycleallpresets", "1" },
                                          { "guiscale", "125.0" }, { "tuning", "440.0" }, { "guicolorscheme", "bright" },
                                          { "guirate", "30.0" }, { "initpresetcreated", "1" },
                                          { "lastexportfolder", "/home/user/Orvelle \"presets\" & <mixes>" } })
            written.setValue (key, value);
        written.saveIfNeeded();
    }
    auto bytes = bytesOf (file);
    file.deleteFile();
    return bytes;
}

/** The Standalone application's settings file as it writes it, with a fresh state. */
std::string standaloneSettings()
{
    juce::MemoryBlock state;
    {
        testutil::ProbeProcessor p;
        p.getStateInformation (state);
    }
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "Built-in Audio Analog Stereo");
    setup.setAttribute ("audioDeviceRate", 48000.0);
    setup.setAttribute ("audioDeviceBufferSize", 512);
    setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keyboard <USB> & \"Pads\"");

    const auto file = tesk::getStandaloneSettingsFile();
    {
        juce::PropertiesFile written (file, tesk::getStandaloneSettingsOptions());
        written.setValue ("audioSetup", &setup);
        written.setValue ("filterState", state.toBase64Encoding());
        written.setValue ("shouldMuteInput", false);
        written.setValue ("lastStateFile", "/home/user/states/a.state");
        written.setValue ("windowX", 120);
        written.setValue ("windowY", 80);
        written.saveIfNeeded();
    }
    auto bytes = bytesOf (file);
    file.deleteFile();
    return bytes;
}

/** A colour scheme as users write them: every colour of the framework once. */
std::string colourScheme()
{
    const tesk::ColourScheme defaults { juce::File() };
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<colorscheme>\n");
    for (const auto& [id, colour] : defaults.colours)
        text << "  <color id=\"" << id.toString() << "\" r=\"" << (int) colour.getRed() << "\" g=\"" << (int) colour.getGreen()
             << "\" b=\"" << (int) colour.getBlue() << "\" a=\"" << (int) colour.getAlpha() << "\"/>\n";
    text << "  <color id=\"product1\" ok_h=\"120\" ok_s=\"60\" ok_l=\"50\" a=\"255\"/>\n</colorscheme>\n";
    return text.toStdString();
}

/** One mutant of a settings file: admitted, then read and saved by JUCE. */
void admitSettingsMutant (const std::string& mutant, const juce::File& file, const tesk::PropertiesFileBounds& bounds,
                          const juce::PropertiesFile::Options& options, bool asTheApplicationDoes, Counts& counts)
{
    using Admission = tesk::PropertiesFileAdmission;
    writeBytes (file, mutant);
    const auto admitted = tesk::admitPropertiesFile (file, bounds);
    switch (admitted.admission)
    {
        case Admission::none: break;
        case Admission::untouched: ++counts.untouched; break;
        case Admission::rewritten: ++counts.rewritten; break;
        case Admission::cleaned: ++counts.cleaned; break;
        case Admission::setAside: ++counts.setAside; break;
        case Admission::unusable: ++counts.unusable; break;
    }
    EXPECT_NE (admitted.admission, Admission::unusable);
    EXPECT_NE (admitted.admission, Admission::none);

    if (admitted.file.existsAsFile())
    {
        // What the guard means JUCE to hold, read from the admitted file.
        const auto admittedBytes = bytesOf (admitted.file);
        const auto meant = tesk::rewriteProperties (admittedBytes.data(), admittedBytes.size(), bounds);
        ASSERT_TRUE (meant.readable);
        EXPECT_EQ (meant.dropped, 0);
        EXPECT_TRUE (meant.text.toStdString() == admittedBytes) << "the admitted file is not JUCE's writing of its values";

        // The admitted file is a text that JUCE parses: the reader reads it alike.
        const auto readersFile = tesk::parseBoundedXml (admittedBytes.data(), admittedBytes.size(), bounds.limits);
        const auto jucesFile = juce::parseXML (juce::String::fromUTF8 (admittedBytes.data(), (int) admittedBytes.size()));
        EXPECT_TRUE (testutil::sameXmlTree (readersFile.get(), jucesFile.get()));

        {
            juce::PropertiesFile opened (admitted.file, options);
            const auto& values = opened.getAllProperties();
            EXPECT_EQ (values.getAllKeys(), meant.keys);
            EXPECT_EQ (values.getAllValues(), meant.values);

            // Each value that JUCE parses when it saves reads alike as well.
            for (const auto& value : values.getAllValues())
            {
                if (! tesk::mayBeReadAsXml (value))
                    continue;
                const auto readers = tesk::parseBoundedXml (value.toRawUTF8(), value.getNumBytesAsUTF8(), bounds.limits);
                const auto juces = juce::parseXML (value);
                EXPECT_TRUE (testutil::sameXmlTree (readers.get(), juces.get()))
                    << "reader: " << testutil::dumpXmlTree (readers.get()) << "\nJUCE:   " << testutil::dumpXmlTree (juces.get());
            }

            if (asTheApplicationDoes)
            {
                const auto setup = opened.getXmlValue ("audioSetup");
                juce::MemoryBlock state;
                if (state.fromBase64Encoding (opened.getValue ("filterState")))
                {
                    EXPECT_LE (state.getSize(), tesk::statelimits::maxBytes);
                }
            }

            opened.setNeedsToBeSaved (true);
            EXPECT_TRUE (opened.saveIfNeeded());
        }

        // JUCE's saving is its own writing of the same values, and the next admission
        // leaves it as it is.
        EXPECT_TRUE (bytesOf (admitted.file) == admittedBytes) << "JUCE wrote the admitted values otherwise";
        EXPECT_EQ (tesk::admitPropertiesFile (file, bounds).admission, Admission::untouched);
    }

    for (const auto& refused : testutil::filesSetAsideBeside (file))
        refused.deleteFile();
    file.deleteFile();
}

/** True when text has one of the things whose reading XmlReader.h gives as the
    reader's own: a CDATA section, a tab or line break written as such inside a quoted
    attribute value, or a reference to a surrogate, U+FFFE, U+FFFF or beyond U+10FFFF. */
bool readsOtherwiseInJucesParser (const std::string& text)
{
    if (text.find ("<![CDATA[") != std::string::npos)
        return true;
    for (auto at = text.find ("&#"); at != std::string::npos; at = text.find ("&#", at + 2))
    {
        const bool hex = at + 2 < text.size() && text[at + 2] == 'x';
        const auto digits = juce::String (text.substr (at + (hex ? 3 : 2), 12)).upToFirstOccurrenceOf (";", false, false);
        const auto value = hex ? digits.getHexValue64() : digits.getLargeIntValue();
        if ((value >= 0xd800 && value <= 0xdfff) || value == 0xfffe || value == 0xffff || value > 0x10ffff)
            return true;
    }
    bool inTag = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
            else if (c == '\t' || c == '\r' || c == '\n')
                return true;
        }
        else if (inTag)
        {
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                inTag = false;
        }
        else if (c == '<' && i + 1 < text.size() && text[i + 1] != '!' && text[i + 1] != '?')
        {
            inTag = true;
        }
    }
    return false;
}

/** JUCE's parser on text in each locale of the C library here: the plain one and one
    of UTF-8. Both must give the same tree as the reader. */
void expectJucesParserReadsAlike (const std::string& text, const juce::XmlElement& readers)
{
    const std::string before = std::setlocale (LC_ALL, nullptr);
    for (const char* locale : { "C", "C.UTF-8" })
    {
        if (std::setlocale (LC_ALL, locale) == nullptr)
            continue;
        const auto juces = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        EXPECT_TRUE (testutil::sameXmlTree (&readers, juces.get()))
            << "in locale " << locale << "\nreader: " << testutil::dumpXmlTree (&readers) << "\nJUCE:   " << testutil::dumpXmlTree (juces.get());
    }
    std::setlocale (LC_ALL, before.c_str());
}

/** One mutant of a colour scheme: whatever the reader takes gives the same colours
    once JUCE has written it, and JUCE's parser reads that writing alike, and the
    mutant itself too unless it holds what the reader documents as its own reading. */
void loadSchemeMutant (const std::string& mutant, const juce::File& folder, Counts& counts)
{
    writeBytes (folder.getChildFile ("mutant.xml"), mutant);
    tesk::ColourScheme scheme (folder);
    scheme.loadFromFile ("mutant");

    const auto tree = tesk::parseBoundedXml (mutant.data(), mutant.size(), tesk::ColourScheme::fileLimits);
    if (tree == nullptr)
    {
        ++counts.refused;
        EXPECT_TRUE (scheme.colours == tesk::ColourScheme (folder).colours);
        return;
    }
    ++counts.accepted;

    const auto written = tree->toString().toStdString();
    const auto readers = tesk::parseBoundedXml (written.data(), written.size(), tesk::ColourScheme::fileLimits);
    ASSERT_NE (readers, nullptr);
    expectJucesParserReadsAlike (written, *readers);
    const bool byteOrderMark = mutant.rfind ("\xef\xbb\xbf", 0) == 0; // JUCE's parser skips it in files only
    if (! byteOrderMark && ! readsOtherwiseInJucesParser (mutant))
        expectJucesParserReadsAlike (mutant, *tree);

    writeBytes (folder.getChildFile ("written.xml"), written);
    tesk::ColourScheme again (folder);
    again.loadFromFile ("written");
    EXPECT_TRUE (again.colours == scheme.colours);
}

/** The child's part: every mutant of one kind of file. */
void runMutants (const std::string& kind)
{
    ASSERT_TRUE (testutil::childAddressSpaceBounded);
    const auto pieces = hostilePieces();
    juce::Random random (seed());
    Counts counts;

    std::string original;
    if (kind == "settings")
        original = pluginSettings();
    else if (kind == "standalone")
        original = standaloneSettings();
    else
        original = colourScheme();
    ASSERT_FALSE (original.empty());

    const auto folder = tesk::getDataSubFolder ("ColorSchemes");
    const auto pluginBounds = tesk::GlobalSettings::getFileBounds();
    const auto standaloneBounds = tesk::getStandaloneSettingsBounds();

    for (int i = 0; i < numCases() && ! testing::Test::HasFatalFailure(); ++i)
    {
        const auto mutant = mutate (original, random, pieces);
        SCOPED_TRACE ("mutant " + std::to_string (i) + ": " + juce::String::fromUTF8 (mutant.data(), (int) mutant.size()).toStdString());
        ++counts.cases;
        if (kind == "settings")
            admitSettingsMutant (mutant, tesk::GlobalSettings::getSettingsFile(), pluginBounds, tesk::GlobalSettings::getFileOptions(), false, counts);
        else if (kind == "standalone")
            admitSettingsMutant (mutant, tesk::getStandaloneSettingsFile(), standaloneBounds, tesk::getStandaloneSettingsOptions(), true, counts);
        else
            loadSchemeMutant (mutant, folder, counts);
    }

    std::cout << "mutants of the " << kind << " (seed " << seed() << "): " << counts.cases << " cases";
    if (kind == "scheme")
        std::cout << ", " << counts.accepted << " accepted, " << counts.refused << " refused\n";
    else
        std::cout << ", " << counts.untouched << " untouched, " << counts.rewritten << " rewritten, " << counts.cleaned
                  << " cleaned, " << counts.setAside << " set aside, " << counts.unusable << " unusable\n";

    // Every way through was taken.
    if (kind == "scheme")
    {
        EXPECT_GT (counts.accepted, 0);
        EXPECT_GT (counts.refused, 0);
    }
    else
    {
        EXPECT_GT (counts.untouched, 0);
        EXPECT_GT (counts.rewritten, 0);
        EXPECT_GT (counts.cleaned, 0);
        EXPECT_GT (counts.setAside, 0);
    }
}
} // namespace

TEST (OutsideTextMutation, MutantsOfThePluginsOwnFilesNeverReachJuceUnlessItReadsThemAlike)
{
    if (const char* kind = std::getenv (kindVariable))
        return runMutants (kind);

    for (const char* kind : { "settings", "standalone", "scheme" })
    {
        SCOPED_TRACE (kind);
        const auto run = testutil::runCurrentTestInBoundedChild ({ { kindVariable, kind } }, 60000, 4 * 1024 * 1024);
        EXPECT_TRUE (run.finished) << "the mutants did not end within 60 s:\n" << run.output;
        EXPECT_TRUE (run.passed()) << run.output;
        const auto counts = run.output.fromFirstOccurrenceOf ("mutants of the", true, false).upToFirstOccurrenceOf ("\n", false, false);
        std::cout << counts << "\n";
    }
}
