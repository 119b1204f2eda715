#include "framework/processor/GlobalSettings.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/ProductInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>

namespace tesk
{
namespace
{
// Guarded by the message manager lock that constructors and destructors take.
juce::PropertiesFile* sharedFile = nullptr;
std::atomic<int> instanceCount { 0 };

/** The keys the plug-in writes into the file itself (the defaults of the processor
    base, the mark of the Init preset, the export folder), and the room the file keeps
    for them: a VALUE element and two attributes each, and 2 kB, the bytes of their
    lines with an export folder of 1,500 characters. */
const juce::Identifier* const ownKeys[] { &id::tooltips, &id::cycleallpresets, &id::guiscale, &id::tuning,
                                          &id::guicolorscheme, &id::guirate, &id::initpresetcreated,
                                          &id::lastexportfolder };
constexpr int numOwnKeys = (int) std::size (ownKeys);
constexpr std::size_t bytesForOwnKeys = 2 * 1024;

bool isOwnKey (const juce::String& key)
{
    return std::any_of (std::begin (ownKeys), std::end (ownKeys), [&] (const auto* k) { return key == k->toString(); });
}

bool keepsToLimits (const juce::XmlElement& document, const XmlLimits& limits)
{
    const auto text = document.toString(); // as PropertiesFile writes it
    return isWithinXmlLimits (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits);
}

/** True when JUCE may read the file, and may write it back and read that again: a
    properties document within the bounds whose values, saved, stay within them too.

    JUCE's reader takes a value from the "val" attribute of its VALUE element, or from
    the element's first child element written out as text. When it saves, JUCE parses
    every value with the same recursive parser and stores a value that is XML as a child
    element. So each value that the parser reads as XML keeps to the bounds of a
    document (and has no document type, whose entities the parser expands without end),
    and the file JUCE would write from these values keeps to the bounds as a whole, with
    room for the plug-in's own keys besides the others: what the plug-in writes from an
    accepted file is accepted again. */
bool isReadableSettingsFile (const juce::File& file)
{
    const auto& limits = GlobalSettings::fileLimits;
    const auto document = readBoundedXmlFile (file, limits);
    if (document == nullptr || ! document->hasTagName ("PROPERTIES"))
        return false;

    // The values as juce::PropertiesFile reads them: a later VALUE of the same name
    // (case counts, see getFileOptions) replaces the value of the first. Names are
    // found through a hash, where JUCE searches all names before.
    std::vector<std::pair<juce::String, juce::String>> values;
    std::unordered_map<juce::String, std::size_t> positions;
    for (const auto* e : document->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");
        if (name.isEmpty())
            continue;

        auto text = e->getFirstChildElement() != nullptr
                        ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                        : e->getStringAttribute ("val");
        const auto [position, isNew] = positions.try_emplace (name, values.size());
        if (isNew)
            values.emplace_back (name, std::move (text));
        else
            values[position->second].second = std::move (text);
    }

    // ... the file it writes from them, and the same without the plug-in's own keys
    // where they hold no XML.
    juce::XmlElement saved ("PROPERTIES"), others ("PROPERTIES");
    for (const auto& [key, text] : values)
    {
        if (! mayParseXmlText (text, limits))
            return false;

        auto child = juce::parseXML (text);
        for (auto* written : { &saved, &others })
        {
            if (written == &others && child == nullptr && isOwnKey (key))
                continue;

            auto* e = written->createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            if (child != nullptr)
                e->addChildElement (new juce::XmlElement (*child));
            else
                e->setAttribute ("val", text);
        }
    }

    const XmlLimits roomForOwnKeys { limits.maxBytes - bytesForOwnKeys, limits.maxDepth, limits.maxElements - numOwnKeys,
                                     limits.maxAttributesPerElement, limits.maxAttributes - 2 * numOwnKeys };
    return keepsToLimits (saved, limits) && keepsToLimits (others, roomForOwnKeys);
}

/** The value that changeListenerCallback is copying into a tree on this thread: its
    echo in valueTreePropertyChanged is known to match the file. Per thread, because
    another thread may change a tree (a constructor setting defaults) meanwhile. */
struct CopyInProgress
{
    const GlobalSettings* settings = nullptr;
    const juce::Identifier* key = nullptr;
    const juce::String* text = nullptr;
};
thread_local CopyInProgress copyInProgress;

enum class MoveResult { moved, nameTaken, failed };

/** Renames from to to unless something already has that name. */
MoveResult renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto sourcePath = from.getFullPathName();
    const auto targetPath = to.getFullPathName();
    const auto* source = sourcePath.toRawUTF8();
    const auto* target = targetPath.toRawUTF8();
   #if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return MoveResult::moved;
    if (errno == EEXIST)
        return MoveResult::nameTaken;
    if (errno != EINVAL && errno != ENOSYS) // else the file system cannot do it: check first
        return MoveResult::failed;
   #endif
    struct stat info;
    if (::lstat (target, &info) == 0)
        return MoveResult::nameTaken;
    return std::rename (source, target) == 0 ? MoveResult::moved : MoveResult::failed;
}

/** Renames a refused settings file (or whatever else has its name) to
    "<name>.refused-<yyyymmdd>-<hhmmss>" next to it, with "-2", "-3" ... when that name is
    taken. False when it could not be moved. */
bool setAside (const juce::File& file)
{
    const auto base = file.getFileName() + ".refused-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    for (int n = 1; n <= 100; ++n)
    {
        const auto result = renameWithoutReplacing (file, file.getSiblingFile (n == 1 ? base : base + "-" + juce::String (n)));
        if (result != MoveResult::nameTaken)
            return result == MoveResult::moved;
    }
    return false;
}

/** The file the shared object is created with: the settings file, after a refused one
    was set aside. When a refused file cannot be moved (a read-only folder), no file:
    JUCE then neither reads it nor writes over it, and the settings live in memory. */
juce::File admittedSettingsFile()
{
    const auto file = GlobalSettings::getSettingsFile();
    if (file == juce::File() || ! file.exists() || isReadableSettingsFile (file))
        return file;
    return setAside (file) ? file : juce::File();
}
} // namespace

juce::PropertiesFile::Options GlobalSettings::getFileOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = product::name;
    options.filenameSuffix = "settings";
    options.folderName = juce::String (product::makerFolder) + "/" + product::bundleIdentifier;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File GlobalSettings::getSettingsFile()
{
    const auto folder = getDataFolder();
    const auto fileName = juce::String (product::name) + ".settings";
    // Without a usable data folder the file cannot be saved; JUCE then reports the
    // save as failed, which is not shown to anybody.
    return folder == juce::File() ? juce::File() : folder.getChildFile (fileName);
}

juce::PropertiesFile* GlobalSettings::getSharedFile() noexcept { return sharedFile; }
int GlobalSettings::getInstanceCount() noexcept { return instanceCount.load(); }

GlobalSettings::GlobalSettings (const juce::ValueTree& pluginData)
{
    const juce::MessageManagerLock lock;

    ++instanceCount;
    globalParams = pluginData.getChildWithName (id::globalparams);

    if (sharedFile == nullptr)
        sharedFile = new juce::PropertiesFile (admittedSettingsFile(), getFileOptions());

    globalParams.addListener (this);
    sharedFile->addChangeListener (this);

    changeListenerCallback (sharedFile);
}

void GlobalSettings::detach()
{
    if (sharedFile != nullptr)
        sharedFile->removeChangeListener (this);
    globalParams.removeListener (this);
}

GlobalSettings::~GlobalSettings()
{
    const juce::MessageManagerLock lock;

    detach();

    if (--instanceCount == 0)
    {
        delete sharedFile; // writes pending changes
        sharedFile = nullptr;
    }
}

void GlobalSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (sharedFile == nullptr || ! globalParams.isValid())
        return;

    juce::StringPairArray values;
    {
        const juce::ScopedLock sl (sharedFile->getLock());
        values = sharedFile->getAllProperties();
    }

    const auto& keys = values.getAllKeys();
    const auto& texts = values.getAllValues();
    const auto outer = copyInProgress;
    for (int i = 0; i < keys.size(); ++i)
    {
        if (keys[i].isEmpty())
            continue;

        const juce::Identifier key (keys[i]);
        copyInProgress = { this, &key, &texts[i] };
        globalParams.setProperty (key, texts[i], nullptr);
    }
    copyInProgress = outer;
}

void GlobalSettings::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (sharedFile == nullptr || tree != globalParams)
        return;

    const auto newText = tree.getProperty (property).toString();

    // The echo of a value just copied from the file: the file holds this text, and
    // looking it up costs a search through all keys.
    const auto& copy = copyInProgress;
    if (copy.settings == this && property == *copy.key && newText == *copy.text)
        return;

    const auto key = property.toString();
    if (newText != sharedFile->getValue (key))
        sharedFile->setValue (key, newText);
}
} // namespace tesk
