// Text from outside in every place where the system reads XML that it did not write in
// the same process: the plug-in's settings file, the Standalone application's settings
// file, a colour scheme, a preset file and a saved state. A guard that predicted JUCE's
// parser with a byte scanner let texts through that crashed the host at every start or
// editor opening; now no such text reaches any parser but the reader, which refuses it.
// Each case runs in a child process whose stack is 4 MiB, as a host's thread may have,
// so that a crash fails the case instead of ending the run. (tests/host starts the real
// binaries with such texts.)

#include "support/ChildRun.h"
#include "support/ProbeProcessor.h"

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
            const auto refused = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".refused*");
            EXPECT_EQ (refused.size(), expectRefused ? 1 : 0);
            break;
        }
        case Place::standaloneSettings:
        {
            const auto file = tesk::getStandaloneSettingsFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            tesk::admitStandaloneSettingsFile();
            EXPECT_NE (file.exists(), expectRefused);

            // What the application does with its settings: reads them, reads the audio
            // setup as XML, and saves them (parsing every value) when a value changes.
            juce::PropertiesFile::Options options;
            options.applicationName = "Orvelle";
            options.filenameSuffix = ".settings";
            options.folderName = "~/.config";
            juce::PropertiesFile settings (file, options);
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
