#pragma once

#include "framework/processor/PropertiesFileGuard.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace tesk
{
/** Keeps an instance's "globalparams" node and the per-user settings file in step.

    All instances of the process share one juce::PropertiesFile, created by the first
    instance and deleted (which saves pending changes) by the last. File values arrive
    in the tree as strings; tree changes reach the file when their text differs, and
    from there every other instance at the next message-thread turn.

    JUCE's reader trusts the file: it recurses once per nesting level, copies an
    attribute value once per reference in it and searches all earlier keys for each key
    it adds; when it saves, it parses every value the same way in case it is XML. So
    JUCE reads only its own writing of what the reader of outside XML read
    (admitPropertiesFile, getFileBounds): a file that breaks fileLimits, that JUCE would
    write back beyond the bounds, or that is no settings document at all is renamed to
    "Orvelle.settings.refused-<yyyymmdd>-<hhmmss>" in its folder, with "-2", "-3" ...
    when that name is taken, and the settings start from the defaults. The time in the
    name tells the user when the settings were reset, and no refused file ever replaces
    another. A value that JUCE's parser would read as XML and the reader refuses is
    dropped: the file is set aside the same way, and the other values are written back
    in its place. What the plug-in writes from an admitted file, its own keys added or
    changed (an export folder or scheme name as long as a path can be), is admitted
    again unchanged; a value that JUCE's parser would read as XML reaches the file only
    when the reader accepts it, and then as JUCE writes the reader's tree
    (propertiesFileValue).
*/
class GlobalSettings : public juce::ChangeListener,
                       public juce::ValueTree::Listener
{
public:
    /** pluginData: the instance's "plugindata" tree; its "globalparams" child is mirrored. */
    explicit GlobalSettings (const juce::ValueTree& pluginData);
    ~GlobalSettings() override;

    /** Stops mirroring in both directions (the instance is going away). Message thread
        or under the message manager lock. */
    void detach();

    /** File to tree: copies every key of the file, in file order, as a string. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Tree to file: stores a changed property whose text differs from the file's. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    /** The shared settings file while any instance exists, else null. Message thread. */
    static juce::PropertiesFile* getSharedFile() noexcept;
    /** Number of live settings mirrors in the process. */
    static int getInstanceCount() noexcept;
    /** The file that holds the settings: "<data folder>/Orvelle.settings". */
    static juce::File getSettingsFile();
    /** The options the shared file is created with. */
    static juce::PropertiesFile::Options getFileOptions();
    /** The bounds the settings file is admitted by: fileLimits, with room for the
        plug-in's own keys. */
    static PropertiesFileBounds getFileBounds();

    /** Bounds of the settings file. The real one holds about ten keys two levels deep,
        one element and two attributes per key: below 1 kB, about 25 kB with the
        longest export folder a path can name written the costliest way. The bounds
        keep room for the plug-in's own keys at their largest (an export folder and a
        scheme name of PATH_MAX bytes each, every byte a quotation mark: 50 kB) and
        64 kB more, room for fifty times as many keys (from other versions) and for
        values that JUCE stores as XML elements. JUCE's reader compares every key it
        adds with all keys before it, and copies an attribute value once per reference
        in it: at these bounds either stays within tens of milliseconds. */
    static constexpr XmlLimits fileLimits { 128 * 1024, 16, 512, 64, 2048, (std::uint64_t) 1 << 26 };

private:
    juce::ValueTree globalParams;

    JUCE_DECLARE_NON_COPYABLE (GlobalSettings)
};
} // namespace tesk
