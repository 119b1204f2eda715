// Text from outside in every place where the system reads XML that it did not write in
// the same process: the plug-in's settings file, the Standalone application's settings
// file, a colour scheme, a preset file and a saved state. A guard that predicted JUCE's
// parser with a byte scanner let texts through that crashed the host at every start or
// editor opening; now no such text reaches any parser but the reader, which refuses it.
// Each case runs in a child process whose stack is 4 MiB, as a host's thread may have,
// so that a crash fails the case instead of ending the run. (tests/host starts the real
// binaries with such texts.)

#include "support/BoundedChild.h"
#include "support/ChildRun.h"
#include "support/ProbeProcessor.h"
#include "support/SetAsideFiles.h"

#include "framework/editor/ColourScheme.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/GlobalSettings.h"
#include "framework/processor/PluginState.h"
#include "framework/processor/Presets.h"
#include "framework/processor/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace
{
const char* placeVariable = "ORVELLE_OUTSIDE_PLACE";
const char* sourceVariable = "ORVELLE_OUTSIDE_SOURCE";
const char* expectVariable = "ORVELLE_OUTSIDE_EXPECT";

enum class Place { settings, standaloneSettings, scheme, preset, state };

const char* name (Place p)
{
    switch (p)
    {
        case Place::settings: return "settings";
        case Place::standaloneSettings: return "standalone";
        case Place::scheme: return "scheme";
        case Place::preset: return "preset";
        case Place::state: return "state";
    }
    return "";
}

std::string repeated (const std::string& piece, std::size_t count)
{
    std::string text;
    text.reserve (piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

const std::string xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

/** The root of a document for place with attributes and content, as the place's
    reader expects it (a state needs the declaration to be read as XML at all). */
std::string document (Place place, const std::string& attributes, const std::string& content)
{
    switch (place)
    {
        case Place::settings:
        case Place::standaloneSettings:
            return xmlDeclaration + "<PROPERTIES" + attributes + ">" + content + "</PROPERTIES>";
        case Place::scheme:
            return "<colorscheme" + attributes + ">" + content + "</colorscheme>";
        case Place::preset:
        case Place::state:
            return xmlDeclaration + "<plugindata magic=\"Orvelle\" version=\"0.9.0\"" + attributes + ">" + content + "</plugindata>";
    }
    return {};
}

/** An element of place whose value is text (escaped as in the file). */
std::string valueElement (Place place, const std::string& value)
{
    switch (place)
    {
        case Place::settings: return "<VALUE name=\"guiscale\" val=\"" + value + "\"/>";
        case Place::standaloneSettings: return "<VALUE name=\"audioSetup\" val=\"" + value + "\"/>";
        case Place::scheme: return "<color id=\"" + value + "\" r=\"255\" g=\"0\" b=\"0\" a=\"255\"/>";
        case Place::preset:
        case Place::state: return "<params progname=\"" + value + "\"/>";
    }
    return {};
}

/** The document element's name of place. */
std::string rootName (Place place)
{
    switch (place)
    {
        case Place::settings:
        case Place::standaloneSettings: return "PROPERTIES";
        case Place::scheme: return "colorscheme";
        case Place::preset:
        case Place::state: return "plugindata";
    }
    return {};
}

/** JUCE decodes the overlong C0 BC as "<": behind it a document type whose entity
    names itself, which JUCE expanded until the stack overflowed. For the settings file
    these are the 103 bytes that crashed every host at every start. */
std::string overlongDocumentType (Place place)
{
    const std::string root = rootName (place);
    const std::string head = (place == Place::preset || place == Place::state ? xmlDeclaration : std::string())
                             + "\xc0\xbc!DOCTYPE " + root + " [\xc0\xbc!ENTITY e \"&xe;\">]>";
    if (place == Place::preset || place == Place::state)
        return head + "<plugindata magic=\"Orvelle\" version=\"0.9.0\">" + valueElement (place, "&e;") + "</plugindata>";
    return head + "<" + root + ">" + valueElement (place, "&e;") + "</" + root + ">";
}

/** On an entity it does not know, JUCE's parser skips to the next ";" anywhere: the
    value c hides levels nested elements from the scanner, which counted one level
    where JUCE recursed levels deep. */
std::string unknownEntitySkip (Place place, std::size_t levels)
{
    return document (place, " b=\"&x\" c=';\">" + repeated ("<x>", levels) + "'", "");
}

/** A value holding a document type whose entity names itself (JUCE's save of the
    settings expanded it until the stack overflowed). */
std::string selfNamingEntity (Place place)
{
    return document (place, "", valueElement (place, "&lt;!DOCTYPE a [&lt;!ENTITY e &quot;&amp;xe;&quot;&gt;]&gt;&lt;a&gt;&amp;e;&lt;/a&gt;"));
}

/** The child's part: puts the text given in the environment in its place and reads it
    as the system does; expects it to be refused or to load. */
void readInPlace (Place place, const juce::File& source, bool expectRefused)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (source.loadFileAsData (bytes));

    switch (place)
    {
        case Place::settings:
        {
            const auto file = tesk::GlobalSettings::getSettingsFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            {
                testutil::ProbeProcessor p; // JUCE reads the file; it saves (and parses every value) as the last instance goes
                EXPECT_EQ (p.globalParams.getNumProperties() > 6, ! expectRefused) << "the file's keys did not arrive";
            }
            EXPECT_EQ (testutil::filesSetAsideBeside (file).size(), expectRefused ? 1 : 0);
            break;
        }
        case Place::standaloneSettings:
        {
            const auto file = tesk::getStandaloneSettingsFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            tesk::admitStandaloneSettingsFile();
            // Refused as a whole, or with the value dropped from the file in its place:
            // either way the text lies set aside.
            EXPECT_EQ (testutil::filesSetAsideBeside (file).size(), expectRefused ? 1 : 0);

            // What the application does with its settings: reads them, reads the audio
            // setup as XML, and saves them (parsing every value) when a value changes.
            juce::PropertiesFile settings (file, tesk::getStandaloneSettingsOptions());
            const auto setup = settings.getXmlValue ("audioSetup");
            settings.setValue ("windowX", 10);
            EXPECT_TRUE (settings.saveIfNeeded());
            break;
        }
        case Place::scheme:
        {
            const auto folder = tesk::getDataSubFolder ("ColorSchemes");
            ASSERT_TRUE (folder.getChildFile ("outside.xml").replaceWithData (bytes.getData(), bytes.getSize()));
            tesk::ColourScheme scheme (folder);
            const auto before = scheme.colours;
            scheme.loadFromFile ("outside");
            EXPECT_EQ (scheme.colours == before, expectRefused);
            break;
        }
        case Place::preset:
        {
            const auto folder = tesk::getDataSubFolder (tesk::presets::folderName);
            const auto file = folder.getChildFile ("Outside.orvlpreset");
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            testutil::ProbeProcessor p;
            EXPECT_NE (p.loadProgramFromFile (file), expectRefused);
            break;
        }
        case Place::state:
        {
            EXPECT_NE (tesk::decodeState (bytes.getData(), bytes.getSize()).isValid(), expectRefused);
            testutil::ProbeProcessor p;
            p.setStateInformation (bytes.getData(), (int) bytes.getSize());
            break;
        }
    }
}
} // namespace

TEST (OutsideText, TextsThatCrashedPastTheScannerAreRefusedEverywhere)
{
    if (const char* placeName = std::getenv (placeVariable))
    {
        for (const auto place : { Place::settings, Place::standaloneSettings, Place::scheme, Place::preset, Place::state })
            if (juce::String (placeName) == name (place))
                return readInPlace (place, juce::File (std::getenv (sourceVariable)), juce::String (std::getenv (expectVariable)) == "refused");
        FAIL() << "unknown place " << placeName;
    }

    struct Case
    {
        const char* what;
        Place place;
        std::function<std::string (Place)> text;
        bool refused;
    };
    // The unknown-entity skip at sizes that each place took (a little below its old
    // size bound): 64 KiB of settings (a crash under a 4 MiB stack), a 1 MB scheme (at
    // every editor opening), 3 MiB of Standalone settings (at every start), 6 MB of
    // saved state or preset.
    const auto skip = [] (std::size_t bytes) { return [bytes] (Place p) { return unknownEntitySkip (p, bytes / 3); }; };
    const Case cases[] {
        { "overlong \"<\" before a document type", Place::settings, overlongDocumentType, true },
        { "overlong \"<\" before a document type", Place::standaloneSettings, overlongDocumentType, true },
        { "overlong \"<\" before a document type", Place::scheme, overlongDocumentType, true },
        { "overlong \"<\" before a document type", Place::preset, overlongDocumentType, true },
        { "overlong \"<\" before a document type", Place::state, overlongDocumentType, true },
        { "unknown entity skipping to a \";\" in another value (64 KiB)", Place::settings, skip (64 * 1024 - 100), true },
        { "unknown entity skipping to a \";\" in another value (3 MiB)", Place::standaloneSettings, skip (3 * 1024 * 1024 - 100), true },
        { "unknown entity skipping to a \";\" in another value (1 MB)", Place::scheme, skip (1000 * 1000), true },
        { "unknown entity skipping to a \";\" in another value (6 MB)", Place::preset, skip (6 * 1000 * 1000), true },
        { "unknown entity skipping to a \";\" in another value (6 MB)", Place::state, skip (6 * 1000 * 1000), true },
        { "a value with a document type whose entity names itself", Place::settings, selfNamingEntity, true },
        { "a value with a document type whose entity names itself", Place::standaloneSettings, selfNamingEntity, true },
        { "200,000 nested elements", Place::scheme, [] (Place p) { return document (p, "", repeated ("<a>", 200000)); }, true },
        { "200,000 nested elements", Place::state, [] (Place p) { return document (p, "", repeated ("<a>", 200000)); }, true },
        // Values that JUCE's parser reads into an element with text: the Standalone
        // application crashed on them before main. They are sound XML and load.
        { "an escaped element with text as a value", Place::standaloneSettings,
          [] (Place p) { return document (p, "", "<VALUE name=\"audioSetup\" val=\"&lt;a&gt;x&lt;/a&gt;\"/>"); }, false },
        { "an element with text as a value", Place::standaloneSettings,
          [] (Place p) { return document (p, "", "<VALUE name=\"audioSetup\"><a>x</a></VALUE>"); }, false },
        { "an element with text as a value", Place::settings,
          [] (Place p) { return document (p, "", "<VALUE name=\"zz\"><a>x</a></VALUE>"); }, false },
    };

    const auto source = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("outside-source");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + " in the " + name (c.place));
        const auto text = c.text (c.place);
        ASSERT_TRUE (source.replaceWithData (text.data(), text.size()));

        // Refused texts took a crash or minutes; 60 s is only there to end a child that hangs.
        const auto run = testutil::runCurrentTestInChild ({ { placeVariable, name (c.place) },
                                                            { sourceVariable, source.getFullPathName().toStdString() },
                                                            { expectVariable, c.refused ? "refused" : "loads" } },
                                                          60000, 4 * 1024 * 1024);
        EXPECT_TRUE (run.finished) << "the child did not end within 60 s:\n" << run.output;
        EXPECT_TRUE (run.passed()) << run.output;
    }
}

//==============================================================================
// Texts that JUCE's parser reads otherwise than the reader, and values that a JUCE
// decoder trusts: in the settings files JUCE parses what the reader accepted again (as
// it opens them and as it saves them), and the Standalone application decodes its
// state from base 64. Each place refuses such a text as a whole, or drops the value
// and keeps the rest (setting the file aside), and JUCE then gets only its own writing
// of what the reader read. Each case runs in a child process with 4 MiB of stack, 1 GiB
// of address space and 60 s.

namespace
{
const char* outcomeVariable = "ORVELLE_OUTSIDE_OUTCOME";

enum class Outcome { refused, cleaned, loads };

const char* name (Outcome o)
{
    switch (o)
    {
        case Outcome::refused: return "refused";
        case Outcome::cleaned: return "cleaned";
        case Outcome::loads: return "loads";
    }
    return "";
}

/** The file's keys that the child looks for: guiscale 150 in the plug-in's settings,
    windowX 120 in the Standalone application's; "zz" and the application's own keys
    hold what a case puts there. */
const std::string settingsMarker = "<VALUE name=\"guiscale\" val=\"150.0\"/>";
const std::string standaloneMarker = "<VALUE name=\"windowX\" val=\"120\"/>";

/** The child's part: puts the text in its place and reads it as the system does, then
    does what the system does next (JUCE opens and saves a settings file, the
    Standalone application reads its setup and decodes its state); the text must give
    the outcome, and what the place admitted is admitted again unchanged. */
void admitInPlace (Place place, const juce::File& source, Outcome expected)
{
    ASSERT_TRUE (testutil::childAddressSpaceBounded);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (source.loadFileAsData (bytes));

    switch (place)
    {
        case Place::settings:
        {
            const auto file = tesk::GlobalSettings::getSettingsFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            {
                testutil::ProbeProcessor p; // JUCE reads the file; it saves (and parses every value) as the last instance goes
                EXPECT_EQ (p.globalParams.getProperty (tesk::id::guiscale).toString(), expected == Outcome::refused ? "125.0" : "150.0");
                EXPECT_EQ (p.globalParams.hasProperty ("zz"), expected == Outcome::loads);
                p.globalParams.setProperty (tesk::id::guirate, 31.0, nullptr); // JUCE saves
            }
            EXPECT_EQ (testutil::filesSetAsideBeside (file).size(), expected == Outcome::loads ? 0 : 1);
            EXPECT_EQ (tesk::admitPropertiesFile (file, tesk::GlobalSettings::getFileBounds()).admission,
                       tesk::PropertiesFileAdmission::untouched);
            break;
        }
        case Place::standaloneSettings:
        {
            const auto file = tesk::getStandaloneSettingsFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            const auto admitted = tesk::admitStandaloneSettingsFile();
            EXPECT_EQ (testutil::filesSetAsideBeside (file).size(), expected == Outcome::loads ? 0 : 1);
            EXPECT_EQ (admitted.admission == tesk::PropertiesFileAdmission::setAside, expected == Outcome::refused);

            // What the application does with its settings: reads them, reads the audio
            // setup as XML, decodes the state and loads it, and saves them (parsing
            // every value) when a value changes.
            {
                juce::PropertiesFile settings (admitted.file, tesk::getStandaloneSettingsOptions());
                EXPECT_EQ (settings.getIntValue ("windowX"), expected == Outcome::refused ? 0 : 120);
                const auto setup = settings.getXmlValue ("audioSetup");
                juce::MemoryBlock state;
                if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0)
                {
                    testutil::ProbeProcessor p;
                    p.setStateInformation (state.getData(), (int) state.getSize());
                }
                settings.setValue ("windowY", 10);
                EXPECT_TRUE (settings.saveIfNeeded());
            }
            EXPECT_EQ (tesk::admitStandaloneSettingsFile().admission, tesk::PropertiesFileAdmission::untouched);
            break;
        }
        case Place::scheme:
        {
            const auto folder = tesk::getDataSubFolder ("ColorSchemes");
            ASSERT_TRUE (folder.getChildFile ("outside.xml").replaceWithData (bytes.getData(), bytes.getSize()));
            tesk::ColourScheme scheme (folder);
            const auto before = scheme.colours;
            scheme.loadFromFile ("outside");
            EXPECT_EQ (scheme.colours == before, expected == Outcome::refused);
            break;
        }
        case Place::preset:
        {
            const auto file = tesk::getDataSubFolder (tesk::presets::folderName).getChildFile ("Outside.orvlpreset");
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            testutil::ProbeProcessor p;
            EXPECT_EQ (p.loadProgramFromFile (file), expected == Outcome::loads);
            break;
        }
        case Place::state:
        {
            EXPECT_EQ (tesk::decodeState (bytes.getData(), bytes.getSize()).isValid(), expected == Outcome::loads);
            testutil::ProbeProcessor p;
            p.setStateInformation (bytes.getData(), (int) bytes.getSize());
            break;
        }
    }
}

/** A settings document of place with the place's marker and more content. */
std::string markedSettings (Place place, const std::string& content)
{
    return document (place, "", (place == Place::settings ? settingsMarker : standaloneMarker) + content);
}

/** A value of place (escaped as in the file): "zz" in the plug-in's settings, the
    audio setup in the Standalone application's. */
std::string markedValue (Place place, const std::string& value)
{
    return markedSettings (place, std::string ("<VALUE name=\"") + (place == Place::settings ? "zz" : "audioSetup") + "\" val=\"" + value + "\"/>");
}

/** The Standalone application's settings with its state as text. */
std::string withState (const std::string& state)
{
    return markedSettings (Place::standaloneSettings, "<VALUE name=\"filterState\" val=\"" + state + "\"/>");
}

/** count references of "&#", zeros zeros and "65;" in a value of place. */
std::string longReferences (Place place, std::size_t count, std::size_t zeros)
{
    const auto reference = "&#" + std::string (zeros, '0') + "65;";
    if (place == Place::settings || place == Place::standaloneSettings)
        return markedValue (place, repeated (reference, count));
    return document (place, "", valueElement (place, repeated (reference, count)));
}

/** The plug-in's own settings as it writes them, with an export folder and a scheme
    name of 4,095 bytes, about 3,400 of them control characters. */
std::string controlCharacterPaths (Place)
{
    juce::String path;
    for (int i = 0; path.getNumBytesAsUTF8() < 4095; ++i)
        path << (i % 6 == 0 ? "/" : "\x01");
    juce::XmlElement written ("PROPERTIES");
    for (const auto& [key, value] : { std::pair<juce::String, juce::String> { "guiscale", "150.0" }, { "zz", "1" },
                                      { "lastexportfolder", path }, { "guicolorscheme", path.substring (1) } })
    {
        auto* e = written.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", value);
    }
    return written.toString().toStdString();
}
} // namespace

TEST (OutsideText, TextsJucesParserReadsOtherwiseNeverReachIt)
{
    if (const char* placeName = std::getenv (placeVariable))
    {
        for (const auto place : { Place::settings, Place::standaloneSettings, Place::scheme, Place::preset, Place::state })
            for (const auto outcome : { Outcome::refused, Outcome::cleaned, Outcome::loads })
                if (juce::String (placeName) == name (place) && juce::String (std::getenv (outcomeVariable)) == name (outcome))
                    return admitInPlace (place, juce::File (std::getenv (sourceVariable)), outcome);
        FAIL() << "unknown place or outcome";
    }

    struct Case
    {
        const char* what;
        Place place;
        std::function<std::string (Place)> text;
        Outcome outcome;
    };
    const auto inside = [] (Place p) { return markedSettings (p, "x<?p?>y"); };
    const auto processingInstruction = [] (Place p) { return document (p, "", "x<?p?>y" + valueElement (p, "a")); };
    const auto instructionInValue = [] (Place p) { return markedValue (p, "&lt;a&gt;x&lt;?p?&gt;y&lt;/a&gt;"); };
    const auto oddName = [] (Place p) { return markedSettings (p, "<VALUE name=\"zz\" val=\"1\" \xc3\xa9=\"2\"/>"); };
    const auto oddNameInValue = [] (Place p) { return markedValue (p, "&lt;caf\xc3\xa9/&gt;"); };
    const auto oddBlankInValue = [] (Place p) { return markedValue (p, "&lt;a&gt;&#12288;&lt;/a&gt;"); };
    const Case cases[] {
        // JUCE's decoder took the count for the block's size: -1 is 2^64 - 1 bytes.
        { "a state of -1 bytes", Place::standaloneSettings, [] (Place) { return withState ("-1."); }, Outcome::cleaned },
        { "a state of 4 GB", Place::standaloneSettings, [] (Place) { return withState ("4000000000.AAAA"); }, Outcome::cleaned },
        { "a state longer than its count", Place::standaloneSettings, [] (Place) { return withState ("1.AAAAAAAAAAAAAAAA"); }, Outcome::cleaned },
        { "a state with characters outside JUCE's alphabet", Place::standaloneSettings, [] (Place) { return withState ("3.AB=D"); }, Outcome::cleaned },

        // JUCE's parser never got past a processing instruction inside an element: every
        // host hung at its start (72 bytes), the Standalone application too.
        { "a processing instruction between text (72 bytes)", Place::settings,
          [] (Place) { return xmlDeclaration.substr (0, xmlDeclaration.size() - 1) + "\r\n<PROPERTIES>x<?p?>y</PROPERTIES>"; }, Outcome::refused },
        { "a processing instruction between text", Place::settings, inside, Outcome::refused },
        { "a processing instruction between text", Place::standaloneSettings, inside, Outcome::refused },
        { "a processing instruction between text", Place::scheme, processingInstruction, Outcome::refused },
        { "a processing instruction between text", Place::state, processingInstruction, Outcome::refused },
        // JUCE parses a value when it saves.
        { "a value with a processing instruction", Place::settings, instructionInValue, Outcome::cleaned },
        { "a value with a processing instruction", Place::standaloneSettings, instructionInValue, Outcome::cleaned },

        // JUCE's parser reads at most 12 decimal digits and the rest as text, and copies
        // the value for each: 8,000 of 1,400 zeros in 11 MB stalled the application.
        { "8,000 references of 1,400 zeros (11 MB)", Place::standaloneSettings, [] (Place p) { return longReferences (p, 8000, 1400); }, Outcome::refused },
        { "80 references of 1,400 zeros", Place::settings, [] (Place p) { return longReferences (p, 80, 1400); }, Outcome::refused },
        { "700 references of 1,400 zeros", Place::scheme, [] (Place p) { return longReferences (p, 700, 1400); }, Outcome::refused },
        { "700 references of 1,400 zeros", Place::preset, [] (Place p) { return longReferences (p, 700, 1400); }, Outcome::refused },
        { "a reference JUCE reads as \"1;\"", Place::settings, [] (Place p) { return markedValue (p, "&#x0000000001;"); }, Outcome::refused },
        { "references of 12 decimal digits", Place::settings, [] (Place p) { return longReferences (p, 80, 10); }, Outcome::loads },

        // JUCE's parser asks the locale what a letter is beyond ASCII, and what a blank is.
        { "an attribute name outside ASCII", Place::settings, oddName, Outcome::refused },
        { "an attribute name outside ASCII", Place::standaloneSettings, oddName, Outcome::refused },
        { "an attribute name outside ASCII", Place::scheme, [] (Place p) { return document (p, "", "<color id=\"x\" r=\"1\" \xc3\xa9=\"1\"/>"); }, Outcome::refused },
        { "a value with an element name outside ASCII", Place::settings, oddNameInValue, Outcome::cleaned },
        { "a value with an element name outside ASCII", Place::standaloneSettings, oddNameInValue, Outcome::cleaned },
        { "a value whose text is an ideographic space", Place::settings, oddBlankInValue, Outcome::cleaned },
        { "a value whose text is an ideographic space", Place::standaloneSettings, oddBlankInValue, Outcome::cleaned },

        // JUCE's one-line writer, with which it reads a value stored as an element, ends
        // on a null pointer for an element after text that holds elements: the plug-in
        // crashed at its start, or at the start after JUCE had saved such a value.
        { "a value stored as an element with mixed content", Place::settings,
          [] (Place p) { return markedSettings (p, "<VALUE name=\"zz\"><a>x<b><c/></b></a></VALUE>"); }, Outcome::cleaned },
        { "a value stored as an element with mixed content", Place::standaloneSettings,
          [] (Place p) { return markedSettings (p, "<VALUE name=\"audioSetup\"><a>x<b><c/></b></a></VALUE>"); }, Outcome::cleaned },
        { "a value with mixed content", Place::settings,
          [] (Place p) { return markedValue (p, "&lt;a&gt;x&lt;b&gt;&lt;c/&gt;&lt;/b&gt;&lt;/a&gt;"); }, Outcome::cleaned },
        { "a value with mixed content", Place::standaloneSettings,
          [] (Place p) { return markedValue (p, "&lt;a&gt;x&lt;b&gt;&lt;c/&gt;&lt;/b&gt;&lt;/a&gt;"); }, Outcome::cleaned },

        // The reader costed each control character as the stand-in it hands expat: the
        // plug-in's own file (28 kB) was set aside at the next start.
        { "an export folder and a scheme name with 3,400 control characters each", Place::settings, controlCharacterPaths, Outcome::loads },
    };

    const auto source = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("outside-source");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + " in the " + name (c.place));
        const auto text = c.text (c.place);
        ASSERT_TRUE (source.replaceWithData (text.data(), text.size()));

        const auto run = testutil::runCurrentTestInBoundedChild ({ { placeVariable, name (c.place) },
                                                                   { sourceVariable, source.getFullPathName().toStdString() },
                                                                   { outcomeVariable, name (c.outcome) } },
                                                                 60000, 4 * 1024 * 1024);
        EXPECT_TRUE (run.finished) << "the child did not end within 60 s:\n" << run.output;
        EXPECT_TRUE (run.passed()) << run.output;
    }
}
