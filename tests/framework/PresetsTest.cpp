// Preset files: the Init preset at start-up, preset names, loading and exporting
// through GUI events, the preset order and writes that never leave half a file.

#include "support/ProbeProcessor.h"

#include "framework/processor/DataFolder.h"
#include "framework/processor/GlobalSettings.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginState.h"
#include "framework/processor/PredefinedRanges.h"
#include "framework/processor/Presets.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace id = tesk::id;

namespace
{
const juce::Identifier gainId ("gain");
tesk::ParameterRange gainRange { 0.0f, 1.0f };

/** A product in miniature with the product's state hooks: instance GUI size kept on
    preset loads, format versions above 1.1.2 refused. */
class PresetProbe : public testutil::StateHookProbe
{
public:
    // The name and the GUI size are set before initialiseState(), because start-up writes the Init
    // file from this state when there is none yet.
    PresetProbe() : testutil::StateHookProbe (2)
    {
        bypassParameter = bind (id::bypass, &tesk::pr::onOff, "Bypass", "Bypass", 0, false);
        bind (gainId, &gainRange, "Gain", "Gain", 1, 0.5);
        params.setProperty (id::guiscaleinst, 125.0, nullptr);
        params.setProperty (id::progname, "Init", nullptr);
        initialiseState();
    }

    // Reads the parameter tree and not the host parameter, so a value just set by the host doesn't
    // show here until it has been carried over.
    double gain() const { return params.getProperty (gainId); }
    juce::String name() const { return params.getProperty (id::progname).toString(); }
};

using testutil::saveState;

juce::File presetsFolder() { return tesk::getDataSubFolder ("Presets"); }
juce::File initFile() { return presetsFolder().getChildFile ("Init.orvlpreset"); }

/** Saved bytes of an instance whose gain is set to the given value. */
juce::MemoryBlock presetWithGain (double gain)
{
    // Creating the source runs a full start-up, which can itself write Init.orvlpreset and set the
    // stored flag. Tests that need a folder without an Init file must take that into account.
    PresetProbe source;
    source.params.setProperty (gainId, gain, nullptr);
    return saveState (source);
}

// Uses EXPECT because an ASSERT can't be used in a function that returns a value. After a failed
// write the test goes on with the path all the same.
juce::File writeFile (const juce::File& file, const juce::MemoryBlock& data)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    return file;
}

juce::File scratchFolder()
{
    // Outside the presets folder, in this process's own home folder.
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("scratch");
    // Emptied first, so that a later listing shows only what the test itself put there.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// A void path leaves the property off, which lets a test post an event without a path. Handling
// takes place inside appendChild(), so callers can check the result straight after this call.
void postEvent (tesk::PluginProcessor& p, const juce::Identifier& type, const juce::var& path)
{
    juce::ValueTree event (type);
    if (! path.isVoid())
        event.setProperty (id::filepath, path, nullptr);
    p.guiEvents.appendChild (event, nullptr);
}

/** Every file in a folder, hidden ones included. */
juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    // Sorted because the order in which a folder is listed depends on the file system.
    names.sort (false);
    return names;
}

void writeSettings (const juce::String& key, const juce::String& value)
{
    // A separate PropertiesFile on the same path stands in for an earlier session. It is saved
    // before a processor is created, so that start-up finds the value on disk.
    juce::PropertiesFile file (tesk::GlobalSettings::getSettingsFile(), tesk::GlobalSettings::getFileOptions());
    file.setValue (key, value);
    ASSERT_TRUE (file.saveIfNeeded());
}

juce::String settingInFile (const juce::String& key)
{
    // Opens the file anew, so the answer is what was stored on disk and not what a running
    // processor holds in memory. A key that is absent gives an empty string.
    juce::PropertiesFile file (tesk::GlobalSettings::getSettingsFile(), tesk::GlobalSettings::getFileOptions());
    return file.getValue (key);
}

/** Counts GUI events added to and removed from "guievents". */
struct EventSpy : juce::ValueTree::Listener
{
    // JUCE registers a listener with one ValueTree object, not with the data behind it. The spy
    // therefore keeps its own copy as a member and uses that same object to unregister.
    explicit EventSpy (juce::ValueTree t) : tree (t) { tree.addListener (this); }
    ~EventSpy() override { tree.removeListener (this); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++added; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++removed; }

    juce::ValueTree tree;
    int added = 0;
    int removed = 0;
};
} // namespace

//==============================================================================
/** Every test starts like a first run for this user: no settings file, no presets. */
class Presets : public testing::Test
{
protected:
    // Runs before each test, so files and settings left by an earlier test can't turn a first
    // start into a later one.
    void SetUp() override { tesk::getDataFolder().deleteRecursively(); }
};

TEST_F (Presets, FirstStartWritesInitEqualToTheDefaultStateAndLoadsIt)
{
    ASSERT_FALSE (initFile().exists());
    {
        // The inner block ends the processor's life before the settings file is read, as the flag
        // has to be on disk by then.
        PresetProbe p;
        ASSERT_TRUE (initFile().existsAsFile());
        juce::MemoryBlock written;
        ASSERT_TRUE (initFile().loadFileAsData (written));
        // Compares bytes, so the state after loading Init must serialise exactly as it did when
        // the file was written.
        EXPECT_EQ (written, saveState (p)) << written.toString();

        EXPECT_TRUE ((bool) p.globalParams.getProperty (id::initpresetcreated));
        EXPECT_EQ (p.name(), "Init");
        // Loading Init at start-up is no edit by the user: it leaves nothing to undo and no undo
        // timestamp.
        EXPECT_FALSE (p.undoManager->canUndo());
        EXPECT_EQ ((juce::int64) p.params.getProperty (id::presetundotimestamp), 0);
        EXPECT_TRUE (p.isStartupFinished());
        EXPECT_TRUE (p.startupSnapshot.isValid());
        EXPECT_EQ (p.guiEvents.getNumChildren(), 0);
    }
    EXPECT_EQ (settingInFile ("initpresetcreated"), "1");
    const auto folderContent = fileNamesIn (presetsFolder());
    EXPECT_EQ (folderContent, juce::StringArray ("Init.orvlpreset")) << folderContent.joinIntoString (", ");
}

TEST_F (Presets, FlaggedUserWithoutInitGetsTheDefaultStateAndNoFile)
{
    // The flag without the file is what a user has who deleted Init. Start-up respects that: the
    // file isn't written again and the built-in default of 0.5 applies.
    writeSettings ("initpresetcreated", "1");
    PresetProbe p;
    EXPECT_FALSE (initFile().exists());
    EXPECT_DOUBLE_EQ (p.gain(), 0.5);
    EXPECT_EQ (p.name(), "Init");
    EXPECT_EQ (p.pluginData.getProperty (id::magic).toString(), "Orvelle") << "the default state was loaded";
    EXPECT_FALSE (p.undoManager->canUndo());
}

TEST_F (Presets, EditedInitDrivesNewInstancesAndHostDefaults)
{
    // The probe inside presetWithGain() has already written a default Init and set the flag. This
    // write replaces that file with the edited one before the probe under test starts.
    writeFile (initFile(), presetWithGain (0.8));
    // The file exists, so nothing is written over it.
    PresetProbe p;
    EXPECT_DOUBLE_EQ (p.gain(), 0.8);
    // The preset's value becomes both the current value and the default that the host sees, so a
    // reset in the host goes to 0.8 and not to the bound 0.5.
    EXPECT_FLOAT_EQ (p.hostParams[1]->getPlainValue(), 0.8f);
    EXPECT_FLOAT_EQ (p.hostParams[1]->getDefaultValue(), 0.8f);
    EXPECT_EQ (p.name(), "Init");
    EXPECT_FALSE (p.undoManager->canUndo()) << "start-up leaves no undo step";
    EXPECT_EQ ((juce::int64) p.params.getProperty (id::presetundotimestamp), 0);
}

TEST_F (Presets, FailedInitWriteIsNotRecordedAsDone)
{
    // A folder in the Init file's place makes the write fail.
    ASSERT_TRUE (initFile().createDirectory().wasOk());
    {
        PresetProbe p;
        // The flag is set after a successful write only. Were it set here too, the next start
        // would take the missing file for one that the user had deleted.
        EXPECT_FALSE ((bool) p.globalParams.getProperty (id::initpresetcreated));
        EXPECT_DOUBLE_EQ (p.gain(), 0.5);
        EXPECT_EQ (p.name(), "Init");
    }
    EXPECT_EQ (settingInFile ("initpresetcreated"), "");

    // The next start, with the obstacle gone, writes it.
    ASSERT_TRUE (initFile().deleteRecursively());
    PresetProbe p;
    EXPECT_TRUE (initFile().existsAsFile());
    EXPECT_TRUE ((bool) p.globalParams.getProperty (id::initpresetcreated));
}

TEST_F (Presets, NamesFollowTheFoldersAndReachTheHostWithBars)
{
    const auto bytes = presetWithGain (0.25);
    const auto outside = scratchFolder();
    // The name is the path below the presets folder without its extension, with "/" between
    // folders, and the host gets "|" in place of "/". Outside the presets folder just the file
    // name counts, even when the parent folder happens to be called Presets.
    struct Case { juce::File file; const char* name; const char* hostName; };
    const Case cases[] = {
        { presetsFolder().getChildFile ("Bass/Deep.orvlpreset"), "Bass/Deep", "Bass|Deep" },
        { presetsFolder().getChildFile ("Keys/Soft/Pad 2.orvlpreset"), "Keys/Soft/Pad 2", "Keys|Soft|Pad 2" },
        { presetsFolder().getChildFile ("Lead.orvlpreset"), "Lead", "Lead" },
        { outside.getChildFile ("x.orvlpreset"), "x", "x" },
        { outside.getChildFile ("Presets/y.orvlpreset"), "y", "y" },
    };

    PresetProbe p;
    for (const auto& c : cases)
    {
        // Moves the gain away from 0.25 before each load. Otherwise the value left by the previous
        // round would hide a load that did nothing.
        p.params.setProperty (gainId, 0.9, nullptr);
        p.loadProgramFromFile (writeFile (c.file, bytes));
        EXPECT_DOUBLE_EQ (p.gain(), 0.25) << c.name;
        EXPECT_EQ (p.name(), c.name);
        EXPECT_EQ (p.getProgramName (0), c.hostName);
        EXPECT_EQ (p.getProgramName (3), c.hostName) << "the program index does not matter";
    }

    // The loads above have left undo steps, which must go before the rename can be shown to add
    // none.
    p.undoManager->clearUndoHistory();
    // The translation also works in the other direction: a bar from the host becomes a slash in
    // the stored name.
    p.changeProgramName (0, "Lead|Soft");
    EXPECT_EQ (p.name(), "Lead/Soft");
    EXPECT_FALSE (p.undoManager->canUndo()) << "a rename by the host is no undo step";
}

TEST_F (Presets, PresetsThatAreNotAppliedChangeNothingNotEvenTheName)
{
    PresetProbe p;
    // Passing nullptr as the undo manager keeps these two edits out of the history, so an undo
    // step found later can only come from a load.
    p.params.setProperty (gainId, 0.6, nullptr);
    p.params.setProperty (id::progname, "Mine", nullptr);
    // A deep copy. A plain ValueTree copy would share the data and compare equal whatever a load
    // did.
    const auto before = p.pluginData.createCopy();

    const auto good = presetWithGain (0.1).toString();
    const auto folder = presetsFolder();
    // MemoryBlock copies the bytes, so the temporary strings need to live only to the end of this
    // statement. The byte count leaves out the terminating zero.
    const auto newer = writeFile (folder.getChildFile ("Newer.orvlpreset"),
                                  juce::MemoryBlock (good.replace ("\"0.9.0\"", "\"2.0\"").toRawUTF8(),
                                                     good.replace ("\"0.9.0\"", "\"2.0\"").getNumBytesAsUTF8()));
    const auto otherProduct = writeFile (folder.getChildFile ("Other.orvlpreset"),
                                         juce::MemoryBlock (good.replace ("Orvelle", "Other").toRawUTF8(),
                                                            good.replace ("Orvelle", "Other").getNumBytesAsUTF8()));
    const auto empty = folder.getChildFile ("Empty.orvlpreset");
    ASSERT_TRUE (empty.create().wasOk());
    // Starts like an XML preset and then holds 24 blocks of 1 MiB, 25,165,829 bytes in total. The
    // inner scope closes the stream, so the file is complete before the load looks at it.
    const auto huge = folder.getChildFile ("Huge.orvlpreset");
    {
        juce::FileOutputStream out (huge);
        const juce::MemoryBlock chunk (1 << 20, true);
        out.write ("<?xml", 5);
        for (int i = 0; i < 24; ++i)
            out.write (chunk.getData(), chunk.getSize());
    }
    ASSERT_TRUE (folder.getChildFile ("Bass").createDirectory().wasOk());
    const auto fifo = folder.getChildFile ("Pipe.orvlpreset");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& file : { newer, otherProduct, empty, huge, fifo, folder.getChildFile ("Missing.orvlpreset"),
                              folder.getChildFile ("Bass") })
    {
        // A pipe is never opened (reading it would wait for a writer), the large file
        // never read: a load that hangs ends at the test's time limit.
        p.loadProgramFromFile (file);
        EXPECT_TRUE (p.pluginData.isEquivalentTo (before)) << file.getFileName();
        EXPECT_EQ (p.name(), "Mine") << file.getFileName();
        EXPECT_FALSE (p.undoManager->canUndo()) << file.getFileName();
        // The flag must be down after a refused load as well, since a load is dropped while it is
        // up.
        EXPECT_FALSE (p.presetLoading.load());
    }
}

TEST_F (Presets, ALoadRequestedDuringALoadIsDropped)
{
    const auto first = writeFile (presetsFolder().getChildFile ("First.orvlpreset"), presetWithGain (0.2));
    const auto second = writeFile (presetsFolder().getChildFile ("Second.orvlpreset"), presetWithGain (0.7));

    PresetProbe p;
    // Asks for the second preset in the middle of the first load, at the moment the gain changes
    // in the tree.
    struct Reloader : juce::ValueTree::Listener
    {
        Reloader (PresetProbe& proc, juce::File f) : processor (proc), file (f) { processor.params.addListener (this); }
        ~Reloader() override { processor.params.removeListener (this); }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            // The load sets other properties too; reacting to the gain alone puts the nested
            // request at a known point.
            if (property == gainId)
            {
                // Counted so that the test can show the nested request really took place. Without
                // one, the final gain of 0.2 would prove nothing.
                ++attempts;
                processor.loadProgramFromFile (file);
            }
        }
        PresetProbe& processor;
        juce::File file;
        int attempts = 0;
    };

    {
        // The scope removes the listener before the last load below, which then runs without
        // interference.
        Reloader reloader (p, second);
        p.loadProgramFromFile (first);
        EXPECT_GT (reloader.attempts, 0);
    }
    // The request was dropped and not put off: neither the gain nor the name of the second preset
    // appears after the first load.
    EXPECT_DOUBLE_EQ (p.gain(), 0.2);
    EXPECT_EQ (p.name(), "First");

    p.loadProgramFromFile (second);
    EXPECT_DOUBLE_EQ (p.gain(), 0.7) << "the flag is cleared after a load";
}

TEST_F (Presets, ExportEventWritesExactlyTheSavedStateAndIsRemoved)
{
    PresetProbe p;
    p.params.setProperty (gainId, 0.42, nullptr);
    p.params.setProperty (id::progname, "Bass/Deep", nullptr);
    const auto folder = scratchFolder();
    const auto target = folder.getChildFile ("Deep.orvlpreset");
    // The target exists already, so the export has to replace content and not merely create a
    // file. The count of 11 leaves out the terminating zero.
    writeFile (target, juce::MemoryBlock ("old content", 11));

    EventSpy spy (p.guiEvents);
    postEvent (p, id::exportprogram, target.getFullPathName());
    EXPECT_EQ (p.guiEvents.getNumChildren(), 0);
    EXPECT_EQ (spy.added, 1);
    EXPECT_EQ (spy.removed, 1);

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    // The state is saved again after the event is gone and still matches, so the event itself
    // leaves no trace in the exported file.
    EXPECT_EQ (written, saveState (p));
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ("Deep.orvlpreset")) << "no temporary file is left";

    // The editor creates folders; an export into a missing one writes nothing.
    const auto missing = folder.getChildFile ("Missing/Deep.orvlpreset");
    postEvent (p, id::exportprogram, missing.getFullPathName());
    EXPECT_FALSE (missing.getParentDirectory().exists());
    EXPECT_EQ (p.guiEvents.getNumChildren(), 0);
}

TEST_F (Presets, ExportAndInitHoldHostChangesMadeJustBefore)
{
    // Host writes reach the tree at the next timer tick; files written from the current
    // state in between must hold them all the same.
    struct EarlyHostWrite : testutil::StateHookProbe
    {
        EarlyHostWrite() : testutil::StateHookProbe (2)
        {
            bind (gainId, &gainRange, "Gain", "Gain", 1, 0.5);
            // setValue() takes a value from 0 to 1. With a range of 0 to 1 that equals the plain
            // gain, so 0.25 can be compared directly.
            hostParams[1]->setValue (0.25f); // before start-up writes the Init preset
            initialiseState();
        }
    };
    {
        EarlyHostWrite first;
        juce::MemoryBlock init;
        ASSERT_TRUE (initFile().loadFileAsData (init));
        // Decodes the file itself and doesn't load it into a processor, so the check depends on
        // the written content alone.
        const auto initState = tesk::decodeState (init.getData(), init.getSize());
        EXPECT_DOUBLE_EQ ((double) initState.getChildWithName (id::params).getProperty (gainId), 0.25);
    }

    PresetProbe p;
    // This probe started from the Init file written above, with a gain of 0.25. So 0.75 in the
    // export can come neither from Init nor from the default of 0.5.
    p.hostParams[1]->setValue (0.75f);
    const auto target = scratchFolder().getChildFile ("Bright.orvlpreset");
    postEvent (p, id::exportprogram, target.getFullPathName()); // no tick in between

    juce::MemoryBlock written;
    ASSERT_TRUE (target.loadFileAsData (written));
    const auto exported = tesk::decodeState (written.getData(), written.getSize());
    EXPECT_DOUBLE_EQ ((double) exported.getChildWithName (id::params).getProperty (gainId), 0.75);
    // Carrying the host's value into the tree for the export isn't an edit that the user could
    // undo.
    EXPECT_FALSE (p.undoManager->canUndo());
}

TEST_F (Presets, LoadEventLoadsAndEveryEventIsRemoved)
{
    const auto folder = scratchFolder();
    const auto preset = writeFile (folder.getChildFile ("Warm.orvlpreset"), presetWithGain (0.33));

    PresetProbe p;
    EventSpy spy (p.guiEvents);
    postEvent (p, id::loadprogram, preset.getFullPathName());
    EXPECT_DOUBLE_EQ (p.gain(), 0.33);
    EXPECT_EQ (p.name(), "Warm");
    EXPECT_TRUE (p.undoManager->canUndo());

    // Drops the step made by the successful load, so the final check speaks only for the events
    // that follow.
    p.undoManager->clearUndoHistory();
    const auto before = p.pluginData.createCopy();
    postEvent (p, id::loadprogram, {});                         // no path
    postEvent (p, id::loadprogram, "");                         // empty path
    postEvent (p, id::loadprogram, "Warm.orvlpreset");          // not a full path
    postEvent (p, id::loadprogram, 42);                         // not a text
    postEvent (p, "deleteprogram", preset.getFullPathName());   // nobody handles this type
    postEvent (p, id::exportprogram, {});
    EXPECT_TRUE (p.pluginData.isEquivalentTo (before));
    EXPECT_TRUE (preset.existsAsFile());
    // One load that worked and six events that did nothing make seven. Each is removed whatever
    // became of it, so the list can't fill up with unhandled events.
    EXPECT_EQ (spy.added, 7);
    EXPECT_EQ (spy.removed, 7);
    EXPECT_FALSE (p.undoManager->canUndo());
}

TEST_F (Presets, SortOrderPutsInitFirstThenNaturalOrder)
{
    // The files are never created; the test only composes paths to compare.
    const auto file = [] (const char* name) { return juce::File ("/presets").getChildFile (name); };

    std::vector<juce::File> files { file ("Init.orvlpreset"), file ("b.orvlpreset"), file ("A.orvlpreset"),
                                    file ("a10.orvlpreset"), file ("a9.orvlpreset") };
    // comparePresetFiles() gives a three-way result, and std::sort needs a strict "less than",
    // hence the comparison with 0.
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return tesk::comparePresetFiles (a, b) < 0; });
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileNameWithoutExtension());
    // Case is ignored, and runs of digits compare as numbers, so a9 comes before a10.
    EXPECT_EQ (names.joinIntoString (" "), "Init A a9 a10 b");

    // Only the exact spelling "Init" goes first; "init" sorts under i. Names that differ in case
    // alone are equal, and then the extension decides, except between two files named Init.
    struct Case { const char* a; const char* b; int sign; };
    const Case cases[] = {
        { "Init.orvlpreset", "A.orvlpreset", -1 }, { "A.orvlpreset", "Init.orvlpreset", 1 },
        { "Init.orvlpreset", "Init.orvlpreset", 0 }, { "Init.x", "Init.y", 0 },
        { "init.orvlpreset", "A.orvlpreset", 1 }, { "Preset 2.orvlpreset", "preset 10.orvlpreset", -1 },
        { "a.orvlpreset", "A.orvlpreset", 0 }, { "a.x", "A.y", -1 }, { "a.y", "A.x", 1 },
    };
    // Only the sign of the result is compared, not its size: -7 becomes 0 - 1 = -1.
    const auto sign = [] (int v) { return (v > 0) - (v < 0); };
    for (const auto& c : cases)
        EXPECT_EQ (sign (tesk::comparePresetFiles (file (c.a), file (c.b))), c.sign) << c.a << " vs " << c.b;
}

TEST_F (Presets, AFailedWriteLeavesTheEarlierFileAndNoPartOfTheNewOne)
{
    PresetProbe p;
    // 17 characters repeated 200 times give 3400, which makes the state far larger than the 1000
    // bytes allowed further down. The size check below confirms it, since a state that fitted
    // would be written without error.
    p.params.setProperty (id::presetdesc, juce::String::repeatedString ("long description ", 200), nullptr);
    const auto state = saveState (p);
    ASSERT_GT (state.getSize(), 2000u);

    const auto folder = scratchFolder();
    const auto target = folder.getChildFile ("Kept.orvlpreset");
    const juce::MemoryBlock earlier ("earlier preset", 14);
    writeFile (target, earlier);

    // Files may not grow beyond 1000 bytes: the write fails part-way, as on a full disk.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    // By default a write beyond the limit raises SIGXFSZ, which ends the process. With the signal
    // ignored, the write returns an error that the code can handle.
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowers the soft limit and keeps the hard one, so that the process may raise it again
    // afterwards.
    small.rlim_cur = 1000;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    // Both ways of writing run under the limit, and their results are checked once it is lifted.
    // The limit holds for the whole process, and an ASSERT failing in between would leave it in
    // force for later tests.
    const bool direct = tesk::replaceFileAtomically (target, state.getData(), state.getSize());
    postEvent (p, id::exportprogram, target.getFullPathName());

    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (direct);
    juce::MemoryBlock content;
    ASSERT_TRUE (target.loadFileAsData (content));
    EXPECT_EQ (content, earlier);
    // The part already written must be gone too, hidden or not.
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ("Kept.orvlpreset"));

    // Without the limit the same write goes through.
    EXPECT_TRUE (tesk::replaceFileAtomically (target, state.getData(), state.getSize()));
    // loadFileAsData() appends to a block that isn't empty, so the earlier content has to be
    // cleared first.
    content.reset();
    ASSERT_TRUE (target.loadFileAsData (content));
    EXPECT_EQ (content, state);
    // The parent folder is missing and isn't created, so the write reports failure.
    EXPECT_FALSE (tesk::replaceFileAtomically (folder.getChildFile ("Nowhere/x.orvlpreset"), state.getData(), 10));
    EXPECT_FALSE (tesk::replaceFileAtomically (folder, state.getData(), 10)) << "a folder is never replaced";
}

TEST_F (Presets, TheExportEventSaysWhetherTheFileWasWrittenAndWhyNot)
{
    PresetProbe p;
    const auto folder = scratchFolder();
    ASSERT_TRUE (folder.getChildFile ("Taken.orvlpreset").createDirectory().wasOk());
    // The extension takes 11 bytes: 244 + 11 is exactly 255, and 245 + 11 is one too many. In the
    // two-byte case 122 characters make 244 bytes, so the limit applies to bytes and not to
    // characters.
    const auto a = [] (int n) { return juce::String::repeatedString ("a", n); };

    // The path is a var so that a row can leave it void, which posts an event without the
    // property.
    struct Case
    {
        const char* what;
        juce::var path;
        juce::String error; // empty: written
    };
    const Case cases[] {
        { "a file", folder.getChildFile ("Deep.orvlpreset").getFullPathName(), {} },
        // The temporary file's name is longer than the target's: it must fit as well.
        { "a name of 255 bytes", folder.getChildFile (a (244) + ".orvlpreset").getFullPathName(), {} },
        { "a name of 255 bytes in two-byte characters",
          folder.getChildFile (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa4"), 122) + ".orvlpreset")
              .getFullPathName(),
          {} },
        { "a name of 256 bytes", folder.getChildFile (a (245) + ".orvlpreset").getFullPathName(),
          "The file name is too long: it takes 256 bytes, and the file system takes at most 255." },
        { "a missing folder", folder.getChildFile ("Missing/Deep.orvlpreset").getFullPathName(),
          "The folder \"" + folder.getChildFile ("Missing").getFullPathName() + "\" does not exist." },
        { "a folder", folder.getChildFile ("Taken.orvlpreset").getFullPathName(),
          "\"" + folder.getChildFile ("Taken.orvlpreset").getFullPathName() + "\" is a folder." },
        { "a relative path", "Deep.orvlpreset", "No file was given to write." },
        { "no path", {}, "No file was given to write." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree event (id::exportprogram);
        if (! c.path.isVoid())
            event.setProperty (id::filepath, c.path, nullptr);
        p.guiEvents.appendChild (event, nullptr);

        // The mark is set even when there was no path to write to. Its absence must fail here,
        // because a missing property would read as false.
        ASSERT_TRUE (event.hasProperty (id::written));
        EXPECT_EQ ((bool) event.getProperty (id::written), c.error.isEmpty());
        // A property that isn't there reads as an empty string, so this also holds for a
        // successful export that sets no error. The texts are compared in full, so rewording a
        // message means changing its row.
        EXPECT_EQ (event.getProperty (id::writeerror).toString(), c.error);
        EXPECT_FALSE (event.hasProperty (id::loaded));
        if (c.error.isEmpty())
        {
            juce::MemoryBlock written;
            ASSERT_TRUE (juce::File (c.path.toString()).loadFileAsData (written));
            // Reads the file back by the path from the row, which shows that a name at the limit
            // was kept in full and not shortened.
            EXPECT_EQ (written, saveState (p));
        }
    }

    // Nothing but the written files (no temporary file of any write) is left.
    EXPECT_EQ (fileNamesIn (folder).size(), 4);
    // The four entries are the three written files and the folder Taken.orvlpreset; the missing
    // folder hasn't been created. A name with a leading dot would be a leftover temporary file.
    for (const auto& name : fileNamesIn (folder))
        EXPECT_FALSE (name.startsWithChar ('.')) << name;
}

// Hosts see one program, the current preset, and choosing it changes nothing. JUCE's
// LV2 client writes each program into the bundle as a host preset that holds only its
// number, and a host that sets program 0 at start or after restoring a session sends
// that very preset: in LV2 (as in the Audio Unit wrapper) there is no program.
TEST_F (Presets, HostsSeeOneProgramThatChangesNothingAndNoneInLv2)
{
    using Wrapper = juce::AudioProcessor::WrapperType;
    struct Case
    {
        Wrapper wrapper;
        int programs;
    };
    const Case cases[] {
        { Wrapper::wrapperType_Undefined, 1 }, { Wrapper::wrapperType_VST3, 1 },
        { Wrapper::wrapperType_Standalone, 1 }, { Wrapper::wrapperType_LV2, 0 },
        { Wrapper::wrapperType_AudioUnit, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.wrapper);
        // JUCE's plug-in client names the wrapper before it creates the processor.
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
        PresetProbe p;
        // The type is read while the processor is constructed. Setting it back at once keeps it
        // from reaching processors that later tests create.
        juce::AudioProcessor::setTypeOfNextNewPlugin (Wrapper::wrapperType_Undefined);
        // Ensures that the wrapper type has arrived; otherwise the counts below would be checked
        // for the wrong format.
        ASSERT_EQ (p.wrapperType, c.wrapper);

        EXPECT_EQ (p.getNumPrograms(), c.programs);
        // The index stays 0 even where the number of programs is 0.
        EXPECT_EQ (p.getCurrentProgram(), 0);

        // Sets a gain that differs from Init's 0.5, so that a program change which loaded Init
        // again would show up in the comparison.
        p.params.setProperty (gainId, 0.9, nullptr);
        const auto before = p.pluginData.createCopy();
        p.setCurrentProgram (0);
        EXPECT_TRUE (p.pluginData.isEquivalentTo (before));
        // The name is answered for index 0 in the formats without programs as well.
        EXPECT_EQ (p.getProgramName (0), "Init");
    }
}
