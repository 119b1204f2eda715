// Preset files on disk, the Init preset that starts every instance, the program name
// the host sees, and the GUI events through which the editor loads and exports presets.

#include "framework/processor/Presets.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"
#include "framework/processor/PluginState.h"

#include <filesystem>

namespace tesk
{
namespace
{
juce::File getPresetsFolder()
{
    return getDataSubFolder (presets::folderName);
}

/** Reads a whole preset file; false when it is not a regular file (a FIFO would block
    the message thread), cannot be read or is larger than any saved state. */
bool readPresetFile (const juce::File& file, juce::MemoryBlock& data)
{
    std::error_code error;
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return false;
    if (file.getSize() > (juce::int64) statelimits::maxBytes)
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    // Bounded even when the file grows while it is read.
    in.readIntoMemoryBlock (data, (ssize_t) statelimits::maxBytes + 1);
    return data.getSize() > 0 && data.getSize() <= statelimits::maxBytes;
}

/** The preset name of a file: inside the presets folder its path relative to that
    folder without the extension ("Bass/Deep"), elsewhere the file name without it. */
juce::String presetNameFor (const juce::File& file)
{
    const auto stem = file.getFileNameWithoutExtension();
    const auto folder = getPresetsFolder();
    if (folder == juce::File() || ! file.isAChildOf (folder))
        return stem;

    const auto parent = file.getParentDirectory();
    if (parent == folder)
        return stem;
    return parent.getRelativePathFrom (folder).replaceCharacter ('\\', '/') + "/" + stem;
}

/** Clears a flag when it goes out of scope. */
struct ScopedFlagReset
{
    std::atomic<bool>& flag;
    ~ScopedFlagReset() { flag.store (false); }
};
} // namespace

//==============================================================================
int comparePresetFiles (const juce::File& a, const juce::File& b)
{
    const auto nameA = a.getFileNameWithoutExtension();
    const auto nameB = b.getFileNameWithoutExtension();
    if (nameA == nameB)
        return 0;
    if (nameA == presets::initName)
        return -1;
    if (nameB == presets::initName)
        return 1;

    if (const int byName = nameA.compareNatural (nameB, false); byName != 0)
        return byName;
    return a.getFileExtension().compareNatural (b.getFileExtension(), false);
}

bool replaceFileAtomically (const juce::File& target, const void* data, std::size_t numBytes)
{
    if (target == juce::File() || (data == nullptr && numBytes > 0) || target.isDirectory())
        return false;

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    // Hidden and without the preset extension, so a preset list never shows it, even
    // when the process dies before the move.
    juce::TemporaryFile temp (target, folder.getNonexistentChildFile ("." + target.getFileNameWithoutExtension() + "_writing",
                                                                      ".tmp", false));
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return false;
        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // A short write (disk full, file size limit) is not always reported as an error.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
void PluginProcessor::initialiseState()
{
    // The state as the product has set it up is the default state.
    juce::MemoryBlock defaults;
    getStateInformation (defaults);
    defaultState = decodeState (defaults.getData(), defaults.getSize());
    removeRuntimeProperties (defaultState);

    const auto folder = getPresetsFolder();
    const auto initFile = folder == juce::File()
                              ? juce::File()
                              : folder.getChildFile (juce::String (presets::initName) + "." + presets::fileExtension);

    if ((initFile == juce::File() || ! initFile.existsAsFile())
        && ! static_cast<bool> (globalParams.getProperty (id::initpresetcreated)))
    {
        // The flag records a written file, so a start whose write failed tries again next
        // time; once written, a user who deletes the file does not get it back.
        if (initFile != juce::File() && replaceFileAtomically (initFile, defaults.getData(), defaults.getSize()))
            globalParams.setProperty (id::initpresetcreated, true, nullptr);
    }

    if (initFile != juce::File() && initFile.existsAsFile())
        loadProgramFromFile (initFile);
    else
        setStateInformation (defaults.getData(), (int) defaults.getSize());

    startupSnapshot = pluginData.createCopy();
    startupFinished.store (true, std::memory_order_release);

    undoManager->clearUndoHistory();
    params.setProperty (id::presetundotimestamp, undoManager->getTimeOfUndoTransaction().toMilliseconds(), nullptr);

    // The host's default of each parameter is the value the instance started with.
    for (auto* p : hostParams)
        p->defaultValue.store (p->value.load());
}

bool PluginProcessor::loadProgramFromFile (const juce::File& file)
{
    // A load requested while one runs (from a listener reacting to it) is dropped.
    if (presetLoading.exchange (true))
        return false;
    const ScopedFlagReset resetFlag { presetLoading };

    juce::MemoryBlock data;
    if (! readPresetFile (file, data))
        return false;

    const bool wasBypassed = isBypassParameterOn();
    auto loaded = decodeState (data.getData(), data.getSize());
    if (! hasValidMagic (loaded))
        return false;

    // One undo step holds the merged state, its time stamp and the new name.
    undoManager->beginNewTransaction();
    const bool applied = applyLoadedState (loaded, wasBypassed);
    if (applied)
        params.setProperty (id::progname, presetNameFor (file), undoManager.get());
    undoManager->beginNewTransaction();
    return applied;
}

void PluginProcessor::handleGuiEvent (juce::ValueTree& event)
{
    const auto type = event.getType();
    if (type != id::loadprogram && type != id::exportprogram)
        return;

    const auto path = event.getProperty (id::filepath).toString();
    const bool isPath = path.isNotEmpty() && juce::File::isAbsolutePath (path);

    if (type == id::loadprogram)
    {
        event.setProperty (id::loaded, isPath && loadProgramFromFile (juce::File (path)), nullptr);
        return;
    }

    if (! isPath)
        return;
    const juce::File file (path);

    // The editor creates the folder before it posts the event; a failed write leaves
    // any earlier file in place and is not reported.
    juce::MemoryBlock state;
    getStateInformation (state);
    replaceFileAtomically (file, state.getData(), state.getSize());
}

const juce::String PluginProcessor::getProgramName (int)
{
    return params.getProperty (id::progname).toString().replaceCharacter ('/', '|');
}

void PluginProcessor::changeProgramName (int, const juce::String& newName)
{
    params.setProperty (id::progname, newName.replaceCharacter ('|', '/'), nullptr);
}
} // namespace tesk
