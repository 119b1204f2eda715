// The settings file is read when a host creates the plug-in's first instance, which a
// VST3 host's plug-in scan already does: a file that crashed or stalled the reading
// crashed or stalled the host. The built plug-in is loaded with such files in its data
// folder. Each load runs in a child process (this executable again, running the same
// case with the file named in its environment), so that a crash fails the case instead
// of ending the run.

#include "host/PluginHosting.h"
#include "host/WindowClose.h"
#include "support/ChildRun.h"
#include "support/PrivateDisplay.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

using hosttest::Format;

namespace
{
const char* formatVariable = "ORVELLE_SETTINGS_TEST_FORMAT";
const char* sourceVariable = "ORVELLE_SETTINGS_TEST_SOURCE";
const char* scaleVariable = "ORVELLE_SETTINGS_TEST_SCALE";

juce::File settingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile (".config/Dunmere/com.dunmere.orvelle/Orvelle.settings");
}

/** What lies next to the settings file under a name that says it was refused. */
juce::Array<juce::File> refusedFiles()
{
    return settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "Orvelle.settings.refused*");
}

/** Runs the child case for format with a copy of source as its settings file, its
    stack 4 MiB as a host thread's may be, and ends it after timeoutMs; the settings
    file it leaves must hold guiScale. */
testutil::ChildRun runChild (Format format, const juce::File& source, int timeoutMs, const char* guiScale)
{
    return testutil::runCurrentTestInChild ({ { formatVariable, hosttest::name (format) },
                                              { sourceVariable, source.getFullPathName().toStdString() },
                                              { scaleVariable, guiScale } },
                                            timeoutMs, 4 * 1024 * 1024);
}

std::string repeated (const juce::String& piece, int count)
{
    return juce::String::repeatedString (piece, count).toStdString();
}

/** The child's part: loads the plug-in of the format in the environment with a copy of
    the file named there as its settings file. */
void loadAndRunWithTheSettingsFileGiven()
{
    const char* formatName = std::getenv (formatVariable);
    const char* sourcePath = std::getenv (sourceVariable);
    ASSERT_NE (formatName, nullptr);
    ASSERT_NE (sourcePath, nullptr);
    const auto format = juce::String (formatName) == hosttest::name (Format::vst3) ? Format::vst3 : Format::lv2;

    const auto settings = settingsFile();
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (sourcePath).copyFileTo (settings));
    const auto size = settings.getSize();

    // As a host finds the plug-in (a VST3 scan creates an instance) and creates it.
    // (bench/SettingsFileBench.cpp measures how long opening the file takes.)
    auto plugin = hosttest::load (format, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    plugin->prepareToPlay (48000.0, 512);
    const auto out = hosttest::processSine (*plugin, 440.0, 48000.0, 512, 8, 0.5f);
    double energy = 0.0;
    for (float v : out)
        energy += std::isfinite (v) ? (double) v * v : 1.0e30;
    EXPECT_GT (energy, 0.0);
    EXPECT_LT (energy, 1.0e30);
    plugin->releaseResources();
    plugin.reset();

    // The refused file lies next to the settings file, and the plug-in wrote its
    // defaults into a new one when its last instance went (or what was kept of the
    // refused file's values, with its defaults).
    const auto refused = refusedFiles();
    ASSERT_EQ (refused.size(), 1);
    EXPECT_EQ (refused[0].getSize(), size);

    const auto xml = juce::parseXML (settings);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    juce::String guiScale;
    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "guiscale")
            guiScale = value->getStringAttribute ("val");
    EXPECT_EQ (guiScale, std::getenv (scaleVariable));
}

class SettingsFileHost : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (SettingsFileHost, ThePluginLoadsAndRunsWithAnUnreadableSettingsFile)
{
    if (std::getenv (formatVariable) != nullptr)
        return loadAndRunWithTheSettingsFileGiven();

    const char* header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    struct Case
    {
        const char* what;
        std::function<std::string()> text;
        const char* guiScale = "125.0"; // as the settings file holds it afterwards
    };
    const Case cases[] {
        // JUCE parses every value when it saves the file, which it did as the instance
        // went (the file lacks "guirate", which the plug-in adds), and expanded the
        // entity "e" by looking up "xe" and so on without end: the host crashed. The
        // value is dropped, and the file it came in set aside.
        { "a value with an entity defined by itself", [&]
          {
              return header + std::string (R"(  <VALUE name="tooltips" val="1"/>
  <VALUE name="cycleallpresets" val="0"/>
  <VALUE name="guiscale" val="150.0"/>
  <VALUE name="tuning" val="440.0"/>
  <VALUE name="guicolorscheme" val="bright"/>
  <VALUE name="zz" val="&lt;!DOCTYPE a [&lt;!ENTITY e &quot;&amp;xe;&quot;&gt;]&gt;&lt;a&gt;&amp;e;&lt;/a&gt;"/>
</PROPERTIES>
)");
          }, "150.0" },
        // The parser's recursion overflowed the stack: the host crashed.
        { "200,000 nested elements (1.4 MB)", [&] { return header + repeated ("<VALUE>", 200000); } },
        // JUCE decodes the overlong C0 BC as "<": behind it a document type whose entity
        // names itself. These 103 bytes crashed every host at every start.
        { "an overlong \"<\" before a document type (103 bytes)", []
          {
              return std::string ("\xc0\xbc!DOCTYPE PROPERTIES [\xc0\xbc!ENTITY e \"&xe;\">]><PROPERTIES>"
                                  "<VALUE name=\"guiscale\" val=\"&e;\"/></PROPERTIES>");
          } },
        // JUCE skips from an unknown entity to the next ";" anywhere: 64 KiB of nested
        // elements hidden in another value crashed under a 4 MiB stack.
        { "an unknown entity skipping to a \";\" in another value (64 KiB)", [&]
          {
              return header + std::string ("<VALUE name=\"guiscale\" b=\"&x\" c=';\">") + repeated ("<x>", 21700) + "'/>\n</PROPERTIES>\n";
          } },
        // JUCE's parser never got past a processing instruction inside an element: every
        // host that scanned the plug-in hung.
        { "a processing instruction between text (72 bytes)", []
          { return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PROPERTIES>x<?p?>y</PROPERTIES>"); } },
        // JUCE's one-line writer, with which it reads a value stored as an element, ended
        // on a null pointer for an element after text that holds elements: the host
        // crashed. The value is dropped, and the file it came in set aside.
        { "a value stored as an element with mixed content", [&]
          { return header + std::string ("  <VALUE name=\"zz\"><a>x<b><c/></b></a></VALUE>\n</PROPERTIES>\n"); } },
        // Each key cost a search through all keys before it: minutes.
        { "300,000 keys (12 MB)", [&]
          {
              std::string text = header;
              for (int i = 0; i < 300000; ++i)
                  text += "  <VALUE name=\"key" + std::to_string (i) + "\" val=\"value\"/>\n";
              return text + "</PROPERTIES>\n";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto source = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("settings-source");
        const auto text = c.text();
        ASSERT_TRUE (source.replaceWithData (text.data(), text.size()));

        // With these files the plug-in took minutes or crashed; 60 s is only there to
        // end a child that hangs.
        const auto run = runChild (GetParam(), source, 60000, c.guiScale);
        EXPECT_TRUE (run.finished) << "the load did not end within 60 s:\n" << run.output;
        // A crash ends the child without the summary of a passed run.
        EXPECT_TRUE (run.output.contains ("[  PASSED  ] 1 test.")) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, SettingsFileHost, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosttest::name (info.param)); });


//==============================================================================
// JUCE's Standalone application reads a settings file of its own (audio device, last
// state, window position) as it starts. The built application starts with such files in
// its place, in a process of its own with this test's HOME.

namespace
{
/** The state that the application keeps in its settings file, as text. */
juce::String keptState (const juce::File& settings)
{
    const auto xml = juce::parseXML (settings);
    if (xml == nullptr)
        return {};
    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        juce::MemoryBlock state;
        if (value->getStringAttribute ("name") == "filterState" && state.fromBase64Encoding (value->getStringAttribute ("val")))
            return state.toString();
    }
    return {};
}
} // namespace

TEST (SettingsFileStandalone, TheApplicationStartsWithEverySettingsFile)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the application needs an X display";

    const auto settings = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Orvelle.settings");
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

    // The application's own file at its largest: the state as large as a state may be,
    // its description in CJK characters (a reference of 8 bytes each), in base 64.
    const auto description = juce::String::repeatedString (juce::String::charToString (0x4e2d), (8 * 1024 * 1024 - 16384) / 8);
    juce::XmlElement state ("plugindata");
    state.setAttribute ("magic", "Orvelle");
    state.setAttribute ("version", "0.9.0");
    state.createNewChildElement ("params")->setAttribute ("presetdesc", description);
    juce::MemoryOutputStream stateText;
    state.writeTo (stateText);
    ASSERT_LE (stateText.getDataSize(), (size_t) 8 * 1024 * 1024);
    juce::XmlElement largest ("PROPERTIES");
    auto* filterState = largest.createNewChildElement ("VALUE");
    filterState->setAttribute ("name", "filterState");
    filterState->setAttribute ("val", stateText.getMemoryBlock().toBase64Encoding());

    struct Case
    {
        const char* what;
        std::string text;
        bool setAside;
    };
    const Case cases[] {
        // The application parsed the audio setup as it started and expanded the entity
        // "e" by looking up "xe" and so on until the stack overflowed: it crashed at
        // every start.
        { "an audio setup with an entity defined by itself",
          header + "  <VALUE name=\"audioSetup\" val=\"&lt;!DOCTYPE a [&lt;!ENTITY e &quot;&amp;xe;&quot;&gt;]&gt;&lt;a&gt;&amp;e;&lt;/a&gt;\"/>\n</PROPERTIES>\n", true },
        // The reader's recursion overflowed the stack.
        { "200,000 nested elements (1.4 MB)", header + repeated ("<VALUE>", 200000), true },
        // JUCE decodes the overlong C0 BC as "<": a document type behind it.
        { "an overlong \"<\" before a document type",
          "\xc0\xbc!DOCTYPE PROPERTIES [\xc0\xbc!ENTITY e \"&xe;\">]><PROPERTIES><VALUE name=\"audioSetup\" val=\"&e;\"/></PROPERTIES>", true },
        // JUCE skips from an unknown entity to the next ";" anywhere: 3 MiB of nested
        // elements hidden in another value.
        { "an unknown entity skipping to a \";\" in another value (3 MiB)",
          header + "<VALUE name=\"audioSetup\" b=\"&x\" c=';\">" + repeated ("<x>", 1048000) + "'/>\n</PROPERTIES>\n", true },
        // Values that JUCE's parser reads into an element with text: the check, run as a
        // static initialiser, used JUCE's name of text elements before it existed, and
        // the application crashed before main at every start. They are sound and stay.
        { "an escaped element with text as a value",
          header + "  <VALUE name=\"audioSetup\" val=\"&lt;a&gt;x&lt;/a&gt;\"/>\n</PROPERTIES>\n", false },
        { "an element with text as a value", header + "  <VALUE name=\"audioSetup\"><a>x</a></VALUE>\n</PROPERTIES>\n", false },
        // JUCE's decoder took the byte count for the state's size: the application ended
        // with SIGABRT at every start. The state is dropped, the file set aside.
        { "a state of -1 bytes", header + "  <VALUE name=\"filterState\" val=\"-1.\"/>\n</PROPERTIES>\n", true },
        // JUCE's parser never got past a processing instruction inside an element.
        { "a processing instruction between text", header + "x<?p?>y</PROPERTIES>\n", true },
        // JUCE's parser reads 12 decimal digits and the rest as text, and copies the value
        // for each reference: these stalled the application for a minute at every start.
        { "8,000 references of 1,400 zeros (11 MB)",
          header + "  <VALUE name=\"audioSetup\" val=\"" + repeated ("&#" + juce::String::repeatedString ("0", 1400) + "65;", 8000) + "\"/>\n</PROPERTIES>\n", true },
        // JUCE's one-line writer ended on a null pointer as the application read this.
        { "an element with mixed content as a value", header + "  <VALUE name=\"audioSetup\"><a>x<b><c/></b></a></VALUE>\n</PROPERTIES>\n", true },
        { "the largest file the application writes", largest.toString().toStdString(), false },
    };

    testutil::XWindows windows;
    ASSERT_TRUE (windows.isAvailable());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (settings.getParentDirectory().createDirectory());
        ASSERT_TRUE (settings.replaceWithData (c.text.data(), c.text.size()));

        const auto app = testutil::spawnProcess ({ ORVELLE_STANDALONE_BINARY });
        ASSERT_GT (app, 0);

        // Until its window shows or it ends; 60 s only end an application that hangs.
        bool shown = false;
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 3000 && ! shown && ! ended; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            ended = waitpid (app, &status, WNOHANG) == app;
            shown = ! windows.findViewable ("Orvelle").isEmpty();
        }

        EXPECT_FALSE (ended) << "the application ended at its start with status " << status
                             << (WIFSIGNALED (status) ? " (signal " + std::to_string (WTERMSIG (status)) + ")" : std::string());
        EXPECT_TRUE (shown) << "no window of the application appeared";

        const auto refused = settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Orvelle.settings.refused*");
        if (c.setAside)
        {
            ASSERT_EQ (refused.size(), 1);
            EXPECT_EQ (refused[0].getSize(), (juce::int64) c.text.size());
            refused[0].deleteFile();
        }
        else
        {
            EXPECT_TRUE (refused.isEmpty()) << "the application set its settings aside";
        }

        // Closed as a user closes it, the application saves the state it restored.
        if (! ended && shown && c.text == largest.toString().toStdString())
        {
            ASSERT_TRUE (hosttest::closeWindowNamed ("Orvelle"));
            for (int i = 0; i < 3000 && ! ended; ++i)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
                ended = waitpid (app, &status, WNOHANG) == app;
            }
            EXPECT_TRUE (ended) << "the application did not close within 60 s";
            // Read as text: JUCE's parser copies a value once per reference in it, which
            // for a million references takes minutes.
            // A loaded description is cut to the length the editor's field takes.
            const auto attribute = juce::String (" presetdesc=\"") + juce::String::repeatedString ("&#20013;", 10000) + "\"";
            EXPECT_TRUE (keptState (settings).contains (attribute)) << "the state did not come back";
        }
        if (! ended)
            testutil::stopProcess (app);
        settings.deleteFile();
    }
}
