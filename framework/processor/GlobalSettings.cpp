#include "framework/processor/GlobalSettings.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/ProductInfo.h"
#include "framework/processor/Presets.h"
#include "framework/processor/PropertiesFileGuard.h"

namespace tesk
{
namespace
{
// Guarded by the message manager lock that constructors and destructors take.
juce::PropertiesFile* sharedFile = nullptr;
std::atomic<int> instanceCount { 0 };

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

} // namespace

PropertiesFileBounds GlobalSettings::getFileBounds()
{
    // The plug-in's own keys are the defaults of the processor base, the mark of the Init
    // preset, the export folder and the scheme name: the file keeps room for a VALUE
    // element with two attributes each, and for their lines at their largest, a path of
    // PATH_MAX bytes for the folder and the scheme name (a name may reach into
    // sub-folders) and a number for the others.
    const juce::StringArray pathKeys { id::lastexportfolder.toString(), id::guicolorscheme.toString() };
    const juce::StringArray numberKeys { id::tooltips.toString(), id::cycleallpresets.toString(), id::guiscale.toString(),
                                         id::tuning.toString(), id::guirate.toString(), id::initpresetcreated.toString() };
    constexpr std::size_t maxNumberBytes = 32; // a double in JUCE's shortest text form

    auto ownKeys = pathKeys;
    ownKeys.addArray (numberKeys);
    std::size_t ownBytes = 0;
    std::uint64_t ownReferenceWork = 0;
    for (const auto& key : pathKeys)
    {
        ownBytes += valueLineBytes (key.getNumBytesAsUTF8(), (std::size_t) maxPathBytes);
        ownReferenceWork += valueReferenceWork ((std::size_t) maxPathBytes);
    }
    for (const auto& key : numberKeys)
        ownBytes += valueLineBytes (key.getNumBytesAsUTF8(), maxNumberBytes);

    return { fileLimits, fileLimits.maxBytes, ownKeys, ownKeys.size(), 2 * ownKeys.size(), ownBytes, ownReferenceWork };
}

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
        sharedFile = new juce::PropertiesFile (admitPropertiesFile (getSettingsFile(), getFileBounds()).file, getFileOptions());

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

    // JUCE parses every value when it saves: one that its parser would read as XML is
    // handed over only when the reader accepts it, and then as JUCE itself writes the
    // reader's tree (no value the plug-in makes is such).
    const auto stored = propertiesFileValue (newText, fileLimits);
    if (! stored.has_value())
        return;

    const auto key = property.toString();
    if (*stored != sharedFile->getValue (key))
        sharedFile->setValue (key, *stored);
}
} // namespace tesk
