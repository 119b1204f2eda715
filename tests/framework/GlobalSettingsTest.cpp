#include "support/BoundedChild.h"
#include "support/ProbeProcessor.h"
#include "support/StateBytes.h"

#include "framework/processor/GlobalSettings.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace id = tesk::id;
using testutil::ProbeProcessor;

namespace
{
/** The settings file's entries as stored on disk, in file order. */
std::vector<std::pair<juce::String, juce::String>> readSettingsFromDisk()
{
    std::vector<std::pair<juce::String, juce::String>> entries;
    if (auto xml = juce::parseXML (tesk::GlobalSettings::getSettingsFile()))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            entries.emplace_back (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    return entries;
}

void writeSettingsFile (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    juce::PropertiesFile file (tesk::GlobalSettings::getSettingsFile(), tesk::GlobalSettings::getFileOptions());
    for (const auto& [key, text] : values)
        file.setValue (key, text);
    ASSERT_TRUE (file.saveIfNeeded());
}

void dispatchMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST (GlobalSettings, FileLivesInTheDataFolder)
{
    const auto file = tesk::GlobalSettings::getSettingsFile();
    const auto expected = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile (".config/Dunmere")
                              .getChildFile (JUCE_STRINGIFY (JucePlugin_CFBundleIdentifier))
                              .getChildFile ("Orvelle.settings");
    EXPECT_EQ (file.getFullPathName(), expected.getFullPathName());
}

TEST (GlobalSettings, FirstRunStoresTheDefaultsInOrderWhenTheLastInstanceCloses)
{
    {
        ProbeProcessor p;
        EXPECT_EQ (tesk::GlobalSettings::getInstanceCount(), 1);
        EXPECT_FALSE (tesk::GlobalSettings::getSettingsFile().existsAsFile()); // saving waits 3 s
    }
    EXPECT_EQ (tesk::GlobalSettings::getInstanceCount(), 0);
    EXPECT_EQ (tesk::GlobalSettings::getSharedFile(), nullptr);

    const std::vector<std::pair<juce::String, juce::String>> expected {
        { "tooltips", "1" }, { "cycleallpresets", "0" }, { "guiscale", "125.0" },
        { "tuning", "440.0" }, { "guicolorscheme", "bright" }, { "guirate", "30.0" },
    };
    EXPECT_EQ (readSettingsFromDisk(), expected);
}

TEST (GlobalSettings, FileValuesArriveAsTextAndWinOverDefaults)
{
    writeSettingsFile ({ { "guiscale", "150.0" }, { "futurekey", "abc" } });
    {
        ProbeProcessor p;
        const auto scale = p.globalParams.getProperty (id::guiscale);
        EXPECT_TRUE (scale.isString());
        EXPECT_EQ (scale.toString(), "150.0");
        EXPECT_EQ (p.globalParams.getProperty ("futurekey").toString(), "abc");
    }
    const auto onDisk = readSettingsFromDisk();
    ASSERT_GE (onDisk.size(), 2u);
    EXPECT_EQ (onDisk[0], (std::pair<juce::String, juce::String> { "guiscale", "150.0" }));
    EXPECT_EQ (onDisk[1], (std::pair<juce::String, juce::String> { "futurekey", "abc" }));
}

TEST (GlobalSettings, InstancesShareOneFileAndFollowEachOther)
{
    ProbeProcessor a, b;
    EXPECT_EQ (tesk::GlobalSettings::getInstanceCount(), 2);
    auto* file = tesk::GlobalSettings::getSharedFile();
    ASSERT_NE (file, nullptr);
    dispatchMessages();

    ChangeCounter writes;
    file->addChangeListener (&writes);

    a.globalParams.setProperty (id::guiscale, 150.0, nullptr);
    EXPECT_EQ (file->getValue ("guiscale"), "150.0");
    dispatchMessages();
    EXPECT_EQ (b.globalParams.getProperty (id::guiscale).toString(), "150.0");
    EXPECT_EQ (writes.count, 1); // the echoes in both trees wrote nothing more

    b.globalParams.setProperty (id::guicolorscheme, "dark", nullptr);
    dispatchMessages();
    EXPECT_EQ (a.globalParams.getProperty (id::guicolorscheme).toString(), "dark");

    file->removeChangeListener (&writes);
}

TEST (GlobalSettings, EqualTextDoesNotMarkTheFile)
{
    ProbeProcessor p;
    auto* file = tesk::GlobalSettings::getSharedFile();
    ASSERT_NE (file, nullptr);
    ASSERT_TRUE (file->saveIfNeeded());
    ASSERT_FALSE (file->needsToBeSaved());

    p.globalParams.setProperty (id::guiscale, "125.0", nullptr); // same text as the stored 125.0
    EXPECT_FALSE (file->needsToBeSaved());
    p.globalParams.setProperty (id::guiscale, 130.0, nullptr);
    EXPECT_TRUE (file->needsToBeSaved());
}

TEST (GlobalSettings, ClosingSoonAfterAChangeStillSaves)
{
    {
        ProbeProcessor p;
        p.globalParams.setProperty (id::lastexportfolder, "/tmp/exports", nullptr);
    }
    bool found = false;
    for (const auto& [key, text] : readSettingsFromDisk())
        if (key == "lastexportfolder")
            found = (text == "/tmp/exports");
    EXPECT_TRUE (found);
}

//==============================================================================
// The settings file is read by the first instance of every process, including a host's
// plug-in scan. A file that would crash or stall JUCE's reader is set aside next to it,
// unread and unchanged, and the settings start from the defaults.

namespace
{
/** The six defaults the processor base sets when the file provides nothing. */
const std::vector<std::pair<juce::String, juce::String>> firstRunDefaults {
    { "tooltips", "1" }, { "cycleallpresets", "0" }, { "guiscale", "125.0" },
    { "tuning", "440.0" }, { "guicolorscheme", "bright" }, { "guirate", "30.0" },
};

const char* xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

/** A settings file as JUCE writes it, with numKeys keys "<prefix>0", "<prefix>1", ... */
std::string settingsWithKeys (int numKeys, const std::string& prefix, const std::string& value)
{
    std::string text = std::string (xmlHeader) + "<PROPERTIES>\n";
    for (int i = 0; i < numKeys; ++i)
        text += "  <VALUE name=\"" + prefix + std::to_string (i) + "\" val=\"" + value + "\"/>\n";
    return text + "</PROPERTIES>\n";
}

/** As small as a settings file with numKeys keys gets: short names, empty values, no
    white space. */
std::string compactSettingsWithKeys (int numKeys)
{
    std::string text = "<PROPERTIES>";
    for (int i = 0; i < numKeys; ++i)
        text += "<VALUE name=\"k" + std::to_string (i) + "\" val=\"\"/>";
    return text + "</PROPERTIES>";
}

std::string repeated (const juce::String& piece, int count)
{
    return juce::String::repeatedString (piece, count).toStdString();
}

/** A settings document with count nested copies of element inside its root. */
std::string nestedSettings (int count, const std::string& element)
{
    return std::string (xmlHeader) + "<PROPERTIES>" + repeated (element, count);
}

/** JUCE's compressed binary form of a properties file ("CPRP", then a gzip stream of
    the key count and the keys and values as zero-terminated texts). */
std::string compressedBinarySettings (int numKeys)
{
    juce::MemoryOutputStream bytes;
    bytes.writeInt ((int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'));
    {
        juce::GZIPCompressorOutputStream gzip (bytes, 9);
        gzip.writeInt (numKeys);
        for (int i = 0; i < numKeys; ++i)
        {
            gzip.writeString ("key" + juce::String (i));
            gzip.writeString ("value");
        }
    }
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getDataSize());
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

std::string readBytes (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::path (file.getFullPathName().toStdString());
}

/** Everything next to the settings file whose name starts with the settings file's
    name and ".refused", sorted by name. */
std::vector<std::filesystem::path> refusedFiles()
{
    const auto settings = pathOf (tesk::GlobalSettings::getSettingsFile());
    const auto prefix = settings.filename().string() + ".refused";
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator (settings.parent_path(), error))
        if (entry.path().filename().string().rfind (prefix, 0) == 0)
            found.push_back (entry.path());
    std::sort (found.begin(), found.end());
    return found;
}

void removeRefusedFiles()
{
    std::error_code error;
    for (const auto& path : refusedFiles())
        std::filesystem::remove (path, error);
}

/** A settings file that must be refused: what it is and its bytes, or make, which puts
    something other than a regular file in its place. */
struct RefusedFile
{
    const char* what;
    std::string bytes;
    std::function<void (const juce::File&)> make = nullptr;
};

/** Puts the file in place, creates an instance and checks that the instance started
    from the defaults, that the file lies unchanged next to the settings file under a
    name that says it was refused, and that the settings file holds the defaults once
    the instance is gone. (bench/SettingsFileBench.cpp measures how long it takes.) */
void expectRefusedAndSetAside (const RefusedFile& c)
{
    SCOPED_TRACE (c.what);
    const auto settings = tesk::GlobalSettings::getSettingsFile();
    if (c.make != nullptr)
        c.make (settings);
    else
        writeBytes (settings, c.bytes);

    {
        ProbeProcessor p;
        EXPECT_EQ (p.globalParams.getNumProperties(), (int) firstRunDefaults.size());
        EXPECT_EQ (p.globalParams.getProperty (id::guiscale), juce::var (125.0));
        EXPECT_FALSE (p.globalParams.hasProperty ("key0"));
        EXPECT_FALSE (p.globalParams.hasProperty ("zz"));
    }

    const auto refused = refusedFiles();
    ASSERT_EQ (refused.size(), 1u);
    if (c.make != nullptr)
        EXPECT_FALSE (std::filesystem::is_regular_file (refused[0]));
    else
        EXPECT_TRUE (readBytes (refused[0]) == c.bytes) << "the refused file changed";

    EXPECT_EQ (readSettingsFromDisk(), firstRunDefaults);

    removeRefusedFiles();
    settings.deleteFile();
}
} // namespace

TEST (GlobalSettingsFileGuard, DeeplyNestedFilesAreSetAsideAndTheDefaultsUsed)
{
    // JUCE's parser recurses once per level: 200,000 levels overflow the stack.
    expectRefusedAndSetAside ({ "200,000 nested VALUE elements (1.4 MB)", nestedSettings (200000, "<VALUE>") });
    expectRefusedAndSetAside ({ "20,000 nested elements (60 kB)", nestedSettings (20000, "<a>") });
    // JUCE parses each value as XML when it saves (a value that is XML is stored as an
    // element), with the same parser: 20,000 levels need 7 MB of stack, and a save on a
    // thread with 512 kB crashed from 2,000 levels on.
    expectRefusedAndSetAside ({ "a value of 20,000 nested elements (60 kB)",
                                std::string (xmlHeader) + "<PROPERTIES>\n  <VALUE name=\"guicolorscheme\" val=\""
                                    + repeated ("<a>", 20000) + "\"/>\n</PROPERTIES>\n" });
}

TEST (GlobalSettingsFileGuard, FilesWithFarTooManyKeysAreSetAside)
{
    // Every key read, copied into the tree and echoed cost a search through all the
    // keys before it: 40,000 keys took 25 s, 300,000 keys minutes.
    expectRefusedAndSetAside ({ "40,000 keys (1.6 MB)", settingsWithKeys (40000, "key", "value") });
    expectRefusedAndSetAside ({ "300,000 keys (12 MB)", settingsWithKeys (300000, "key", "value") });
    expectRefusedAndSetAside ({ "2,000 keys in 50 kB", compactSettingsWithKeys (2000) });
}

TEST (GlobalSettingsFileGuard, MalformedAndForeignFilesAreSetAsideNotOverwritten)
{
    // JUCE ignored these and the next save replaced them: the user's file was lost.
    expectRefusedAndSetAside ({ "malformed XML", std::string (xmlHeader) + "<PROPERTIES>\n  <VALUE name=\"guiscale\" val=\"150.0\"/>\n  <VALUE name=" });
    expectRefusedAndSetAside ({ "another XML document", std::string (xmlHeader) + "<colorscheme><color id=\"a\" r=\"1\" g=\"2\" b=\"3\"/></colorscheme>\n" });
    // JUCE's binary form is not this product's format; its reader unpacked the 200 kB
    // of gzip below into 300,000 keys.
    expectRefusedAndSetAside ({ "JUCE's compressed binary form with 300,000 keys", compressedBinarySettings (300000) });
    // Opening a named pipe for reading waits for a writer: forever.
    expectRefusedAndSetAside ({ "a named pipe", {}, [] (const juce::File& f)
                                {
                                    ASSERT_TRUE (f.getParentDirectory().createDirectory());
                                    ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
                                } });
}

TEST (GlobalSettingsFileGuard, ASecondRefusedFileDoesNotReplaceTheFirst)
{
    const auto settings = tesk::GlobalSettings::getSettingsFile();
    const auto first = nestedSettings (100000, "<VALUE>");
    const auto second = std::string (xmlHeader) + "<PROPERTIES><VALUE name=\"guiscale\"";

    writeBytes (settings, first);
    {
        ProbeProcessor p;
    }
    writeBytes (settings, second);
    {
        ProbeProcessor p;
        EXPECT_EQ (p.globalParams.getProperty (id::guiscale), juce::var (125.0));
    }

    // Both refusals fall into the same second as a rule: the names differ all the same.
    const auto refused = refusedFiles();
    ASSERT_EQ (refused.size(), 2u);
    std::vector<std::string> contents { readBytes (refused[0]), readBytes (refused[1]) };
    EXPECT_TRUE (std::find (contents.begin(), contents.end(), first) != contents.end());
    EXPECT_TRUE (std::find (contents.begin(), contents.end(), second) != contents.end());
    for (const auto& path : refused)
        EXPECT_EQ (path.parent_path(), pathOf (settings).parent_path());

    EXPECT_EQ (readSettingsFromDisk(), firstRunDefaults);
}

TEST (GlobalSettingsFileGuard, FilesWithinTheBoundsLoadWhole)
{
    using Entries = std::vector<std::pair<juce::String, juce::String>>;
    struct Case
    {
        const char* what;
        Entries entries;
    };

    // Many more keys than the product has (about ten), values with every character that
    // needs an entity (none read as XML), the longest export folder a path can name.
    Entries manyKeys (firstRunDefaults);
    manyKeys[2].second = "150.0";
    for (int i = 0; i < 400; ++i)
        manyKeys.emplace_back ("futurekey" + juce::String (i), "\"value\" <& 'text'> " + juce::String (i));
    manyKeys.emplace_back ("lastexportfolder", "/home/user/" + juce::String::repeatedString ("folder/", 580));

    // The worst for JUCE's reader, which compares each key with all keys before it:
    // as many long keys as fit, alike up to their last characters.
    Entries alikeKeys (firstRunDefaults);
    for (int i = 0; i < 500; ++i)
        alikeKeys.emplace_back (juce::String::repeatedString ("k", 80) + juce::String (i), juce::String());

    const Case cases[] { { "400 unknown keys", manyKeys }, { "500 keys alike up to their ends", alikeKeys } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeSettingsFile (c.entries);
        const auto bytes = tesk::GlobalSettings::getSettingsFile().getSize();
        ASSERT_LE (bytes, (juce::int64) tesk::GlobalSettings::fileLimits.maxBytes);

        {
            ProbeProcessor p;

            // All of it arrives as text, in file order.
            ASSERT_EQ (p.globalParams.getNumProperties(), (int) c.entries.size());
            for (int i = 0; i < (int) c.entries.size(); ++i)
            {
                EXPECT_EQ (p.globalParams.getPropertyName (i).toString(), c.entries[(size_t) i].first);
                const auto value = p.globalParams.getProperty (p.globalParams.getPropertyName (i));
                EXPECT_TRUE (value.isString());
                EXPECT_EQ (value.toString(), c.entries[(size_t) i].second);
            }

            // The copy into the tree wrote nothing back.
            auto* file = tesk::GlobalSettings::getSharedFile();
            ASSERT_NE (file, nullptr);
            EXPECT_FALSE (file->needsToBeSaved());
        }
        EXPECT_TRUE (refusedFiles().empty());
        EXPECT_EQ (readSettingsFromDisk(), c.entries);
        tesk::GlobalSettings::getSettingsFile().deleteFile();
    }
}

//==============================================================================
// When it saves, JUCE's PropertiesFile parses every value in case it is XML, with the
// same recursive parser as the file, and stores a value that is XML as an element of
// its VALUE. A value that reached that parse unchecked crashed every instance at its
// end; one that made too large a file got the plug-in's own file refused next time.
// The files below are as the plug-in writes them, but without "guirate", which the
// instance adds: so it saves when it closes.

namespace
{
/** A settings file with guiscale 150 and the key "zz" holding value, escaped as JUCE
    escapes it; without the plug-in's other keys when alone. */
std::string settingsWithValue (const juce::String& value, bool alone = false)
{
    juce::XmlElement document ("PROPERTIES");
    if (! alone)
    {
        for (const auto& [key, text] : firstRunDefaults)
        {
            if (key == "guirate")
                continue;
            auto* e = document.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", key == "guiscale" ? juce::String ("150.0") : text);
        }
    }
    auto* e = document.createNewChildElement ("VALUE");
    e->setAttribute ("name", "zz");
    e->setAttribute ("val", value);
    return document.toString().toStdString();
}

/** An element nested levels deep. */
juce::String nestedValue (int levels)
{
    return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
}

/** One element holding count - 1 empty ones: count elements, count + 1 "<". */
juce::String elementsValue (int count)
{
    return "<a>" + juce::String::repeatedString ("<b/>", count - 1) + "</a>";
}

/** An element with count attributes. */
juce::String attributesValue (int count)
{
    juce::String text ("<a");
    for (int i = 0; i < count; ++i)
        text << " x" << i << "=\"" << i << "\"";
    return text + "/>";
}

/** The VALUE of key in the file on disk, or null. */
std::unique_ptr<juce::XmlElement> valueOnDisk (const juce::String& key)
{
    if (auto xml = juce::parseXML (tesk::GlobalSettings::getSettingsFile()))
        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            if (e->getStringAttribute ("name") == key)
                return std::make_unique<juce::XmlElement> (*e);
    return {};
}

enum class Outcome
{
    refused,         ///< set aside, the defaults apply
    dropped,         ///< the file set aside, the value dropped, the other values kept
    keptAsText,      ///< saved as the "val" attribute
    savedAsElement   ///< saved as XML inside its VALUE
};

/** Puts bytes (a settings file with guiscale 150 and "zz") in place, creates an
    instance and checks that "zz" was dropped and the other values kept, that the file
    lies unchanged next to the settings file under a name that says it was refused,
    and that the file in its place is JUCE's writing of the values kept, which the next
    instance admits as it is. */
void expectValueDropped (const char* what, const std::string& bytes)
{
    SCOPED_TRACE (what);
    const auto settings = tesk::GlobalSettings::getSettingsFile();
    writeBytes (settings, bytes);
    {
        ProbeProcessor p;
        EXPECT_FALSE (p.globalParams.hasProperty ("zz"));
        EXPECT_EQ (p.globalParams.getProperty (id::guiscale).toString(), "150.0");
    }

    const auto refused = refusedFiles();
    ASSERT_EQ (refused.size(), 1u);
    EXPECT_TRUE (readBytes (refused[0]) == bytes) << "the refused file changed";
    EXPECT_EQ (valueOnDisk ("zz"), nullptr);
    ASSERT_NE (valueOnDisk ("guiscale"), nullptr);
    EXPECT_EQ (valueOnDisk ("guiscale")->getStringAttribute ("val"), "150.0");

    const auto written = readBytes (pathOf (settings));
    EXPECT_EQ (tesk::admitPropertiesFile (settings, tesk::GlobalSettings::getFileBounds()).admission,
               tesk::PropertiesFileAdmission::untouched);
    EXPECT_TRUE (readBytes (pathOf (settings)) == written);
    EXPECT_EQ (refusedFiles().size(), 1u);

    removeRefusedFiles();
    settings.deleteFile();
}

/** Opens the file in place with value in "zz", closes the instance (JUCE saves and
    parses every value), and opens what JUCE wrote with a fresh instance: each accepts
    its file, the value arrives in both, and JUCE stored it as expected. A value that
    JUCE stores as an element arrives as JUCE reads it back, written out on one line
    (before the first instance, the file is rewritten so). setOwnKeys may set keys on
    the first instance as the plug-in does. */
void expectAcceptedAndAcceptedAgain (const juce::String& value, Outcome expected,
                                     const std::function<void (ProbeProcessor&)>& setOwnKeys = nullptr)
{
    const auto settings = tesk::GlobalSettings::getSettingsFile();
    // What JUCE holds once it has saved the value as an element and read it back.
    const auto original = juce::parseXML (value);
    auto asJuceReadsItBack = value;
    if (expected == Outcome::savedAsElement && original != nullptr)
    {
        juce::XmlElement document ("PROPERTIES");
        document.createNewChildElement ("VALUE")->addChildElement (new juce::XmlElement (*original));
        const auto back = juce::parseXML (document.toString());
        if (back != nullptr && back->getFirstChildElement() != nullptr && back->getFirstChildElement()->getFirstChildElement() != nullptr)
            asJuceReadsItBack = back->getFirstChildElement()->getFirstChildElement()->toString (
                juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
    {
        ProbeProcessor p;
        EXPECT_TRUE (refusedFiles().empty());
        EXPECT_EQ (p.globalParams.getProperty ("zz").toString(), asJuceReadsItBack);
        if (setOwnKeys != nullptr)
            setOwnKeys (p);
    }
    EXPECT_TRUE (refusedFiles().empty());

    const auto stored = valueOnDisk ("zz");
    ASSERT_NE (stored, nullptr);
    ASSERT_NE (valueOnDisk ("guirate"), nullptr) << "the instance did not save";
    const auto* element = stored->getFirstChildElement();
    EXPECT_EQ (element != nullptr, expected == Outcome::savedAsElement);

    {
        ProbeProcessor p;
        EXPECT_TRUE (refusedFiles().empty()) << "the plug-in refused the file it wrote";
        const auto reopened = p.globalParams.getProperty ("zz").toString();
        if (element == nullptr)
        {
            EXPECT_EQ (reopened, value);
        }
        else
        {
            // JUCE's reader gives an element as its text on one line.
            ASSERT_NE (original, nullptr);
            EXPECT_EQ (reopened, asJuceReadsItBack);
        }
    }
    EXPECT_TRUE (refusedFiles().empty());
    removeRefusedFiles();
    settings.deleteFile();
}
} // namespace

TEST (GlobalSettingsFileGuard, AValueWithADocumentTypeIsSetAsideBeforeJuceParsesIt)
{
    // JUCE expands the entity "e" by looking up "xe" and so on without end: the stack
    // overflowed when the instance closed, in every host and every scan. The value is
    // dropped and the file it came in set aside.
    expectValueDropped ("a value with an entity defined by itself",
                        settingsWithValue ("<!DOCTYPE a [<!ENTITY e \"&xe;\">]><a>&e;</a>"));
    expectValueDropped ("a value with a document type", settingsWithValue ("<!DOCTYPE a><a/>"));
    expectValueDropped ("a value with a document type after blanks, a header and a comment",
                        settingsWithValue (" \n<?xml version=\"1.0\"?><!-- x --><!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"));
}

TEST (GlobalSettingsFileGuard, ValuesAreRefusedOrKeptAsJuceWritesThemBack)
{
    struct Case
    {
        const char* what;
        juce::String value;
        Outcome outcome;
    };
    const Case cases[] {
        // Beyond the bounds once JUCE has saved them as elements: PROPERTIES, VALUE and
        // the value's own elements.
        { "an element 15 deep: 17 levels in the saved file", nestedValue (15), Outcome::refused },
        { "511 elements (512 \"<\"): 518 in the saved file", elementsValue (511), Outcome::refused },
        { "an element with 65 attributes", attributesValue (65), Outcome::dropped },
        // JUCE's parser would read these as XML when it saves: the reader must accept
        // them first, and does not (JUCE's parser went on after a stray "<" in a tag).
        { "a stray \"<\" inside a tag", "<a <b/></a>", Outcome::dropped },
        { "\"<\" with text that ends inside the tag", "<3 love", Outcome::dropped },
        { "a comment only", "<!-- nothing here -->", Outcome::dropped },
        { "an element that is never closed", "<a><b>", Outcome::dropped },
        { "an attribute whose quote is never closed", "<a x=\"1&amp;2", Outcome::dropped },

        // JUCE's parser reads an element only where the first character but blanks is
        // "<": the others it never parses.
        { "text with \"<\"", "a < b", Outcome::keptAsText },
        { "text with tags after a word", "x<y>z</y>", Outcome::keptAsText },
        { "a colour scheme's name", "bright", Outcome::keptAsText },
        { "an export folder with characters that need entities", "/home/user/<presets> & \"mixes\" 'old'", Outcome::keptAsText },
        { "a tag after a character outside ASCII", juce::CharPointer_UTF8 ("\xe4\xb8\xad<a/>"), Outcome::keptAsText },
        // A locale may count an ideographic space as a blank: then JUCE's parser reads on.
        { "an unclosed tag after an ideographic space", juce::CharPointer_UTF8 ("\xe3\x80\x80<a>"), Outcome::dropped },

        { "a list of colours", "<colours><colour id=\"bg\" r=\"10\" g=\"20\" b=\"30\"/></colours>", Outcome::savedAsElement },
        { "an element after a header and a comment", "<?xml version=\"1.0\"?><!-- x --><a x=\"1\"/>", Outcome::savedAsElement },
        { "text and entities in an element", "<a>1 &lt; 2 &amp; <![CDATA[<b>]]></a>", Outcome::savedAsElement },
        { "an element written over lines, with a line break as a reference in its text",
          "<a\n  x=\"1\"\n  y=\"2\">\n  <b>line&#13;&#10;end&#13;</b>\n</a>", Outcome::savedAsElement },
        { "an element with text", "<a>x</a>", Outcome::savedAsElement },
        { "an element 14 deep: 16 levels in the saved file", nestedValue (14), Outcome::savedAsElement },
        { "400 elements", elementsValue (400), Outcome::savedAsElement },
        { "an element with 64 attributes", attributesValue (64), Outcome::savedAsElement },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = settingsWithValue (c.value);
        if (c.outcome == Outcome::refused)
        {
            expectRefusedAndSetAside ({ c.what, bytes });
            continue;
        }
        if (c.outcome == Outcome::dropped)
        {
            expectValueDropped (c.what, bytes);
            continue;
        }
        writeBytes (tesk::GlobalSettings::getSettingsFile(), bytes);
        expectAcceptedAndAcceptedAgain (c.value, c.outcome);
    }
}

TEST (GlobalSettingsFileGuard, AFileKeepsRoomForThePluginsOwnKeys)
{
    // The plug-in's own keys come on top of what a file holds: its defaults, the mark of
    // the Init preset and the export folder. A file of other keys alone is accepted
    // only when there is room for them all.
    const auto settings = tesk::GlobalSettings::getSettingsFile();
    const auto limit = tesk::GlobalSettings::fileLimits.maxElements - 8 - 2; // own keys, PROPERTIES, "zz"

    writeBytes (settings, settingsWithValue (elementsValue (limit), true));
    expectAcceptedAndAcceptedAgain (elementsValue (limit), Outcome::savedAsElement, [] (ProbeProcessor& p)
                                    {
                                        p.globalParams.setProperty (id::initpresetcreated, true, nullptr);
                                        p.globalParams.setProperty (id::lastexportfolder, "/home/user/" + juce::String::repeatedString ("folder/", 580), nullptr);
                                    });

    // One more, and the plug-in's keys would take the saved file beyond the bounds.
    expectRefusedAndSetAside ({ "other keys that leave no room", settingsWithValue (elementsValue (limit + 1), true) });
}

TEST (GlobalSettingsFileGuard, ThePluginsOwnKeysAtTheirLongestAreAcceptedAgain)
{
    // A file holds as many other keys as it may, and the plug-in writes the export folder
    // and the scheme name as long as a path can be, in characters that JUCE writes as
    // references of 4, 8 and 9 bytes and in quotation marks ("&quot;"): the file it writes
    // is accepted at the next start. (With room for 2 kB of its own keys, a CJK export
    // folder got the plug-in's own file refused and every setting reset.)
    const auto settings = tesk::GlobalSettings::getSettingsFile();
    const auto otherKeys = [] (int count)
    {
        std::vector<std::pair<juce::String, juce::String>> entries;
        for (int i = 0; i < count; ++i)
            entries.emplace_back ("other" + juce::String (i), juce::String::repeatedString ("x", 1000));
        return entries;
    };

    // The most keys of 1 kB that a file may hold, found by refusal.
    int most = 160;
    for (;; --most)
    {
        ASSERT_GT (most, 0) << "no file of other keys was accepted";
        writeSettingsFile (otherKeys (most));
        {
            ProbeProcessor p;
        }
        if (refusedFiles().empty())
            break;
        removeRefusedFiles();
    }
    ASSERT_GT (most, 20);

    // Control characters as well, which JUCE writes as references of 4 bytes ("&#1;"):
    // the reader counted each as the 3 bytes of the stand-in it hands expat, and an
    // export folder with 3,200 of them got the plug-in's own file refused.
    std::vector<testutil::Alphabet> alphabets (std::begin (testutil::longestTextAlphabets), std::end (testutil::longestTextAlphabets));
    alphabets.push_back ({ "control characters", 0x01 });
    for (const auto& alphabet : alphabets)
    {
        SCOPED_TRACE (alphabet.name);
        writeSettingsFile (otherKeys (most));
        const auto path = testutil::longestPath (alphabet.character);
        const auto scheme = path.substring (1);
        {
            ProbeProcessor p;
            ASSERT_TRUE (refusedFiles().empty());
            p.globalParams.setProperty (id::lastexportfolder, path, nullptr);
            p.globalParams.setProperty (id::guicolorscheme, scheme, nullptr);
        }
        ASSERT_NE (valueOnDisk ("lastexportfolder"), nullptr);
        {
            ProbeProcessor p;
            EXPECT_TRUE (refusedFiles().empty()) << "the plug-in refused the file it wrote ("
                                                 << settings.getSize() << " bytes)";
            EXPECT_EQ (p.globalParams.getProperty (id::lastexportfolder).toString(), path);
            EXPECT_EQ (p.globalParams.getProperty (id::guicolorscheme).toString(), scheme);
            EXPECT_TRUE (p.globalParams.hasProperty ("other" + juce::String (most - 1)));
        }
        removeRefusedFiles();
        settings.deleteFile();
    }
}

TEST (GlobalSettingsFileGuard, ValuesFromTheTreeReachTheFileAsJuceWritesTheReadersTree)
{
    // A value that JUCE's parser reads as XML goes to the file only when the reader
    // accepts it, and then as JUCE writes the reader's tree: JUCE's parser, which
    // parses it when it saves, never gets text from outside. (A state that brings
    // "globalparams" sets such values.) Run in a child process: JUCE's save never
    // ended on the processing instruction.
    if (std::getenv ("ORVELLE_TREE_VALUES") == nullptr)
    {
        const auto run = testutil::runCurrentTestInBoundedChild ({ { "ORVELLE_TREE_VALUES", "1" } }, 60000);
        EXPECT_TRUE (run.finished) << "the instance did not close within 60 s:\n" << run.output;
        EXPECT_TRUE (run.passed()) << run.output;
        return;
    }
    ASSERT_TRUE (testutil::childAddressSpaceBounded);

    struct Case
    {
        const char* key;
        juce::String value;
        const char* stored; // null: not stored
    };
    const Case cases[] {
        { "pi", "<a>x<?p?>y</a>", nullptr },
        { "longreference", "<a>&#x0000000001;</a>", nullptr },
        { "doctype", "<!DOCTYPE a [<!ENTITY e \"&xe;\">]><a>&e;</a>", nullptr },
        { "unclosed", "<a><b>", nullptr },
        { "mixed", "<a>x<b><c/></b></a>", nullptr }, // JUCE's one-line writer ends on a null pointer
        { "declared", "<?xml version=\"1.0\"?><!-- c --><a x=\"1\">1<![CDATA[<2>]]></a>", "<a x=\"1\">1&lt;2&gt;</a>" },
        { "spread", "  <a\n  x=\"1\">\n  <b/>\n</a>", "<a x=\"1\"><b/></a>" },
        { "text", "a < b", "a < b" },
    };

    {
        ProbeProcessor p;
        auto* file = tesk::GlobalSettings::getSharedFile();
        ASSERT_NE (file, nullptr);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.key);
            p.globalParams.setProperty (c.key, c.value, nullptr);
            EXPECT_EQ (file->containsKey (c.key), c.stored != nullptr);
            if (c.stored != nullptr)
            {
                EXPECT_EQ (file->getValue (c.key), c.stored);
            }
        }
        // The file's text comes back into the tree as the file holds it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (p.globalParams.getProperty ("declared").toString(), "<a x=\"1\">1&lt;2&gt;</a>");
    }

    // JUCE saved as the instance closed; the next instance reads what it wrote as it is.
    EXPECT_EQ (tesk::admitPropertiesFile (tesk::GlobalSettings::getSettingsFile(), tesk::GlobalSettings::getFileBounds()).admission,
               tesk::PropertiesFileAdmission::untouched);
    ASSERT_NE (valueOnDisk ("declared"), nullptr);
    ASSERT_NE (valueOnDisk ("declared")->getFirstChildElement(), nullptr);
    EXPECT_EQ (valueOnDisk ("declared")->getFirstChildElement()->getAllSubText(), "1<2>");
    EXPECT_EQ (valueOnDisk ("pi"), nullptr);
}
