#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace tesk
{
/** Keeps an instance's "globalparams" node and the per-user settings file in step.

    All instances of the process share one juce::PropertiesFile, created by the first
    instance and deleted (which saves pending changes) by the last. File values arrive
    in the tree as strings; tree changes reach the file when their text differs, and
    from there every other instance at the next message-thread turn.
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

private:
    juce::ValueTree globalParams;

    JUCE_DECLARE_NON_COPYABLE (GlobalSettings)
};
} // namespace tesk
