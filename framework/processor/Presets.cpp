// Preset files on disk, the Init preset that starts every instance, the program name
// the host sees, and the GUI events through which the editor loads and exports presets.

#include "framework/processor/Presets.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"
#include "framework/processor/PluginState.h"
#include "framework/processor/XmlReader.h"


#include <unistd.h>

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
    return readBoundedFile (file, statelimits::maxBytes, data);
}

/** The preset name of a file: inside the presets folder its path relative to that
    folder without the extension ("Bass/Deep"), elsewhere the file name without it. */
juce::String presetNameFor (const juce::File& file)
{
    return getItemNameOfFile (getPresetsFolder(), file);
}

/** The longest start of text that takes at most maxBytes bytes of UTF-8, cut between
    characters; empty when maxBytes is not positive. */
juce::String leadingUtf8Bytes (const juce::String& text, int maxBytes)
{
    int characters = 0;
    std::size_t bytes = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance());
        if (maxBytes <= 0 || bytes > (std::size_t) maxBytes)
            break;
        ++characters;
    }
    return text.substring (0, characters);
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

int getMaxFileNameBytes (const juce::File& folder)
{
    constexpr int usual = 255;

    auto existing = folder;
    while (existing != juce::File() && ! existing.isDirectory() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    if (existing == juce::File() || ! existing.isDirectory())
        return usual;

    const long limit = pathconf (existing.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    return limit > 0 ? (int) juce::jmin (limit, (long) maxPathBytes) : usual;
}

juce::Result replaceFileAtomically (const juce::File& target, const void* data, std::size_t numBytes)
{
    if (target == juce::File() || (data == nullptr && numBytes > 0))
        return juce::Result::fail ("No file was given to write.");
    if (target.isDirectory())
        return juce::Result::fail ("\"" + target.getFullPathName() + "\" is a folder.");

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return juce::Result::fail ("The folder \"" + folder.getFullPathName() + "\" does not exist.");

    const int maxNameBytes = getMaxFileNameBytes (folder);
    if (const auto nameBytes = (int) target.getFileName().getNumBytesAsUTF8(); nameBytes > maxNameBytes)
        return juce::Result::fail ("The file name is too long: it takes " + juce::String (nameBytes)
                                   + " bytes, and the file system takes at most " + juce::String (maxNameBytes) + ".");
    if (const auto pathBytes = (int) target.getFullPathName().getNumBytesAsUTF8(); pathBytes > maxPathBytes)
        return juce::Result::fail ("The file's full path is too long: it takes " + juce::String (pathBytes)
                                   + " bytes, and the system takes at most " + juce::String (maxPathBytes) + ".");

    // Hidden and without the preset extension, so a preset list never shows it, even
    // when the process dies before the move. Its name holds as much of the target's as
    // fits, with room for the suffix and a number that makes it unique.
    constexpr int suffixBytes = (int) sizeof ("._writing.tmp") - 1 + 6;
    const auto stem = leadingUtf8Bytes (target.getFileNameWithoutExtension(), maxNameBytes - suffixBytes);
    juce::TemporaryFile temp (target, folder.getNonexistentChildFile ("." + stem + "_writing", ".tmp", false));
    {
        const auto failure = [&folder] (const juce::String& what, const juce::Result& status)
        {
            return juce::Result::fail (what + " \"" + folder.getFullPathName() + "\""
                                       + (status.failed() ? ": " + status.getErrorMessage() + "." : juce::String (".")));
        };

        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk())
            return failure ("No file could be created in the folder", out.getStatus());
        if (numBytes > 0 && ! out.write (data, numBytes))
            return failure ("Writing failed in the folder", out.getStatus());
        out.flush();
        if (out.getStatus().failed())
            return failure ("Writing failed in the folder", out.getStatus());
    }

    // A short write (disk full, file size limit) is not always reported as an error.
    if (temp.getFile().getSize() != (juce::int64) numBytes)
        return juce::Result::fail ("Not all of the data could be written in the folder \"" + folder.getFullPathName()
                                   + "\": the disk may be full.");

    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The written data could not be moved to \"" + target.getFullPathName() + "\".");

    return juce::Result::ok();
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
    const auto name = presetNameFor (file);
    const bool applied = applyLoadedState (loaded, wasBypassed, &name);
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

    // The editor creates the folder before it posts the event. A failed write leaves any
    // earlier file in place; the event says whether the file was written, and why not,
    // so that the editor that posted it can tell the user.
    auto result = juce::Result::fail ("No file was given to write.");
    if (isPath)
    {
        juce::MemoryBlock state;
        getStateInformation (state);
        result = replaceFileAtomically (juce::File (path), state.getData(), state.getSize());
    }

    event.setProperty (id::written, result.wasOk(), nullptr);
    if (result.failed())
        event.setProperty (id::writeerror, result.getErrorMessage(), nullptr);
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
