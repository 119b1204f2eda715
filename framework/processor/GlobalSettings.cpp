#include "framework/processor/GlobalSettings.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/ProductInfo.h"

namespace tesk
{
namespace
{
// Guarded by the message manager lock that constructors and destructors take.
juce::PropertiesFile* sharedFile = nullptr;
std::atomic<int> instanceCount { 0 };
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
        sharedFile = new juce::PropertiesFile (getSettingsFile(), getFileOptions());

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
    for (int i = 0; i < keys.size(); ++i)
        if (keys[i].isNotEmpty())
            globalParams.setProperty (juce::Identifier (keys[i]), texts[i], nullptr);
}

void GlobalSettings::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (sharedFile == nullptr || tree != globalParams)
        return;

    const auto newText = tree.getProperty (property).toString();
    const auto key = property.toString();
    if (newText != sharedFile->getValue (key))
        sharedFile->setValue (key, newText);
}
} // namespace tesk
