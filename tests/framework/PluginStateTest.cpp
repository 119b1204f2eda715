// Saved state: what a save holds, round trips, refused data, undo history, bypass and
// the tree operations behind loading.

#include "support/ProbeProcessor.h"
#include "support/StateBytes.h"

#include "framework/processor/DataFolder.h"
#include "framework/processor/GlobalSettings.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginState.h"
#include "framework/processor/PredefinedRanges.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace id = tesk::id;

namespace
{
const juce::Identifier gainId ("gain");
const juce::Identifier modeId ("mode");
// The ranges are handed to bind by address, so they sit at namespace scope, where they outlive the
// probes that point at them. Gain runs from 0 to 1, where plain and normalised values coincide;
// mode runs from 0 to 2, so a plain value of 2 corresponds to a normalised 1.
tesk::ParameterRange gainRange { 0.0f, 1.0f };
tesk::ParameterRange modeRange { 0.0f, 2.0f };

/** A product in miniature: bypass, a continuous and a whole-number parameter, a GUI
    size, a run-time node, and the product's state hooks (run-time node removed,
    instance GUI size kept on preset loads, newer format versions refused). */
class StateProbe : public testutil::StateHookProbe
{
public:
    // The properties and the run-time node are put in place before initialiseState runs, so the
    // tree is complete at that point. The flag picks the save encoding of this instance: XML when
    // true, the binary ValueTree stream when false, which lets one test body cover both.
    explicit StateProbe (bool xml = true) : testutil::StateHookProbe (4)
    {
        saveStateAsXml = xml;
        bypassParameter = bind (id::bypass, &tesk::pr::onOff, "Bypass", "Bypass", 0, false);
        // The number after the two names is the parameter's position: tests read gain as
        // hostParams[1] and mode as hostParams[2], so a parameter inserted here must not shift
        // them. The defaults 0.5 and 1 are what tests expect when a loaded state lacks a value or
        // an edit is undone.
        bind (gainId, &gainRange, "Gain", "Gain", 1, 0.5);
        bind (modeId, &modeRange, "Mode", "Mode", 2, 1);
        params.setProperty (id::guiscaleinst, 125.0, nullptr);
        params.setProperty (id::progname, "Init", nullptr);
        params.setProperty (id::presetdesc, "Default", nullptr);
        pluginData.appendChild (juce::ValueTree (id::vd), nullptr);
        initialiseState();
    }

    // Looks the node up by type on each call and returns a handle to the shared node, so setting a
    // property on the result changes the live tree. Without such a child the handle would be
    // invalid.
    juce::ValueTree runTimeNode() { return pluginData.getChildWithName (id::vd); }
};

using testutil::saveState;

// Takes the path a host uses to restore a session. Tests contrast it with loadProgramFromFile, the
// preset path, which differs in undo history, bypass and GUI size.
void load (tesk::PluginProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}


/** A saved state of another instance, decoded, for tests that edit it. */
juce::ValueTree savedTree (bool xml = true)
{
    // Gain is moved to 0.9 because the default is 0.5: a test that finds 0.9 after a load knows it
    // came from this state. The other values stay at their defaults, so mode is 1. The tree is
    // decoded from bytes and therefore shares no nodes with the source probe.
    StateProbe source (xml);
    source.params.setProperty (gainId, 0.9, nullptr);
    const auto bytes = saveState (source);
    return tesk::decodeState (bytes.getData(), bytes.getSize());
}

// The part of the name before the extension matters, since a preset load takes the program name
// from it: "Bright.orvlpreset" becomes "Bright". An existing file of the same name is overwritten,
// which tests rely on when they write one name twice.
juce::File writeTempFile (const juce::String& name, const juce::MemoryBlock& data)
{
    // Outside the presets folder, in this process's own home folder.
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("scratch");
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

// Collecting into a set makes the comparison independent of attribute order while still demanding
// an exact match: an attribute too many fails just as one too few does.
std::set<juce::String> attributeNames (const juce::XmlElement& e)
{
    std::set<juce::String> names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.insert (e.getAttributeName (i));
    return names;
}

/** Records every value a parameter reports to its listeners. */
struct ValueRecorder : juce::AudioProcessorParameter::Listener
{
    // Registers itself for its whole lifetime and keeps a reference, so it must be destroyed
    // before the parameter. The tests put it in an inner block after the probe for that reason,
    // which also limits the recording to the steps inside the block.
    explicit ValueRecorder (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~ValueRecorder() override { param.removeListener (this); }
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& param;
    std::vector<float> values;
};
} // namespace

//==============================================================================
/** Every test starts like a first run for this user: no settings file, no presets. */
class PluginState : public testing::Test
{
protected:
    // Runs before each test body and thus before any probe is constructed, so settings and presets
    // left by an earlier test cannot influence the values a probe starts with.
    void SetUp() override { tesk::getDataFolder().deleteRecursively(); }
};

// Fills a probe with data that must not be saved, then compares the complete list of attributes
// and children with the expected one. A newly added property that leaks into the save therefore
// fails here without being named in the test.
TEST_F (PluginState, FreshSaveHoldsExactlyTheSavedParts)
{
    StateProbe p;
    // Run-time data and unsaved nodes as a running, prepared instance with an open
    // editor has them.
    p.params.setProperty (id::samplerate, 48000.0, nullptr);
    p.params.setProperty (id::numinch, 2, nullptr);
    p.params.setProperty (id::numoutch, 2, nullptr);
    p.params.setProperty (id::editorsopen, 1, nullptr);
    p.params.setProperty (id::timestamp, 12.5, nullptr);
    p.params.setProperty (id::vd, 3, nullptr);
    p.runTimeNode().setProperty ("f0trackfreq", 120.0, nullptr);
    // A nested node with binary data below the run-time node checks that the whole subtree is left
    // out of the save, not just the properties at its top.
    juce::ValueTree curves ("acurvesetdata");
    curves.setProperty (id::vd, juce::var (juce::MemoryBlock (64, true)), nullptr);
    p.runTimeNode().appendChild (curves, nullptr);
    p.pluginData.appendChild (juce::ValueTree (id::valranges), nullptr);
    p.pluginData.appendChild (juce::ValueTree (id::stringtables), nullptr);
    // Precondition for the checks below: if the live tree did not hold the timestamp, its absence
    // from the save would prove nothing.
    ASSERT_TRUE (p.params.hasProperty (id::presetundotimestamp));

    const auto bytes = saveState (p);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // With the CR LF pairs taken out, any CR or LF that remains was a lone one. Searching for both
    // characters thus finds a bare line feed as well as a bare carriage return.
    const auto withoutLineEnds = text.replace ("\r\n", "");
    EXPECT_FALSE (withoutLineEnds.containsAnyOf ("\r\n")) << "every line ends in CR LF";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "plugindata");
    EXPECT_EQ (attributeNames (*xml), (std::set<juce::String> { "magic", "version", "pluginversion" }));
    EXPECT_EQ (xml->getStringAttribute ("magic"), "Orvelle");
    EXPECT_EQ (xml->getStringAttribute ("version"), "0.9.0");
    EXPECT_EQ (xml->getStringAttribute ("pluginversion"), "1.1.2");

    ASSERT_EQ (xml->getNumChildElements(), 1);
    const auto* savedParams = xml->getChildElement (0);
    EXPECT_EQ (savedParams->getTagName(), "params");
    EXPECT_EQ (savedParams->getNumChildElements(), 0);
    // The list leaves out samplerate, the channel counts, editorsopen, timestamp, vd and
    // presetundotimestamp, which were present in the live params.
    EXPECT_EQ (attributeNames (*savedParams),
               (std::set<juce::String> { "presetdesc", "bypass", "gain", "mode", "guiscaleinst", "progname" }));

    // The tree stream encoding holds the same tree.
    StateProbe streamed (false);
    streamed.params.setProperty (id::samplerate, 44100.0, nullptr);
    const auto streamBytes = saveState (streamed);
    // An assertion rather than an expectation, because reading the bytes as a tree stream makes
    // sense only if the encoding flag really took effect.
    ASSERT_NE (std::memcmp (streamBytes.getData(), "<?xml", 5), 0);
    const auto tree = juce::ValueTree::readFromData (streamBytes.getData(), streamBytes.getSize());
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getProperty (id::version).toString(), "0.9.0");
    // The stream keeps the type of each value, whereas XML has only text. The version must stay
    // text here too, since numeric conversion would read "0.9.0" as a plain number and lose its
    // later parts.
    EXPECT_TRUE (tree.getProperty (id::version).isString());
    EXPECT_FALSE (tree.getChild (0).hasProperty (id::samplerate));
    EXPECT_FALSE (tree.getChild (0).hasProperty (id::presetundotimestamp));
}

// Saves one probe, loads the bytes into a second one with different values, and checks value and
// type separately. The types need their own checks because XML attributes arrive as text and a
// text "0.7" would still compare equal when cast to double.
TEST_F (PluginState, RoundTripIntoAnotherInstanceKeepsValuesAndTypes)
{
    for (const bool xml : { true, false })
    {
        SCOPED_TRACE (xml ? "xml" : "tree stream");
        StateProbe a (xml);
        a.params.setProperty (gainId, 0.7, nullptr);
        a.params.setProperty (modeId, 2, nullptr);
        a.params.setProperty (id::bypass, true, nullptr);
        a.params.setProperty (id::guiscaleinst, 150.0, nullptr);
        a.params.setProperty (id::progname, "Bass/Deep", nullptr);
        a.params.setProperty (id::presetdesc, "1,5", nullptr);
        const auto bytes = saveState (a);

        StateProbe b (xml);
        // Made through the undo manager so that there is history to clear. Without this edit the
        // canUndo check after the load would pass even if the load left the history alone.
        b.params.setProperty (gainId, 0.1, b.undoManager.get());
        load (b, bytes);

        EXPECT_DOUBLE_EQ ((double) b.params.getProperty (gainId), 0.7);
        EXPECT_TRUE (b.params.getProperty (gainId).isDouble());
        EXPECT_EQ ((int) b.params.getProperty (modeId), 2);
        EXPECT_TRUE (b.params.getProperty (modeId).isInt());
        EXPECT_TRUE ((bool) b.params.getProperty (id::bypass));
        // Asserted only not to be text, because the numeric conversion may turn a true into the
        // integer 1, which serves equally well as a switch.
        EXPECT_FALSE (b.params.getProperty (id::bypass).isString());
        EXPECT_DOUBLE_EQ ((double) b.params.getProperty (id::guiscaleinst), 150.0);
        EXPECT_TRUE (b.params.getProperty (id::progname).isString());
        EXPECT_EQ (b.params.getProperty (id::progname).toString(), "Bass/Deep");
        // The text "1,5" looks numeric and would become 1.0 under the general conversion. It
        // survives because program name and preset description are exempt from that conversion.
        EXPECT_TRUE (b.params.getProperty (id::presetdesc).isString());
        EXPECT_EQ (b.params.getProperty (id::presetdesc).toString(), "1,5");

        // The host parameters follow, and a host load leaves no undo history.
        EXPECT_FLOAT_EQ (b.hostParams[1]->getPlainValue(), 0.7f);
        EXPECT_FLOAT_EQ (b.hostParams[2]->getPlainValue(), 2.0f);
        EXPECT_EQ (b.bypassParameter->getValue(), 1.0f);
        EXPECT_FALSE (b.undoManager->canUndo());

        // Equal bytes also cover what the property checks do not: the order of the attributes and
        // how numbers are written.
        EXPECT_EQ (saveState (b), bytes) << "saving the restored instance gives the same bytes";
    }
}

TEST_F (PluginState, VersionTextsConvertWithoutWrapping)
{
    struct Case { const char* text; int value; };
    // The parts combine as first * 65536 + second * 256 + third, so "1.1.2" gives 65536 + 256 + 2
    // = 65794. Parts are not limited to 255: "1.300" gives 65536 + 76800 = 142336. An empty part
    // is skipped, so "1..3" equals "1.3", while "x" counts as 0 and keeps its place. Commas
    // separate too, and a fourth part is ignored.
    const Case cases[] = {
        { "1.1.2", 65794 }, { "0.9.0", 2304 }, { "1..3", 66304 }, { "1.300", 142336 }, { "2", 131072 },
        { "", 0 }, { " 1 , 1 , 2 ", 65794 }, { "1a.2b.3c", 66051 }, { "x.1", 256 }, { "1.2.3.4", 66051 },
        { "-1", -65536 }, { "+2", 131072 },
        // Large parts saturate: none of these may come out as a small, accepted version.
        { "32768.0.0", INT_MAX }, { "65536.0.0", INT_MAX }, { "40000.0.0", INT_MAX },
        { "99999999999999999999", INT_MAX }, { "0.0.4294967298", INT_MAX }, { "0.16777216.0", INT_MAX },
        { "-99999999999", INT_MIN },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tesk::versionStringToInt (c.text), c.value) << "\"" << c.text << "\"";
}

// Feeds a series of unusable states to one and the same probe and compares with a snapshot after
// each. Tree, undo history and bypass parameter are checked separately, because a load could clear
// the history or move a parameter before it gives up.
TEST_F (PluginState, RefusedDataChangeNothing)
{
    StateProbe p;
    // Creates the history that a refused load must preserve. Starting a new transaction afterwards
    // closes this edit off as a step of its own.
    p.params.setProperty (gainId, 0.3, p.undoManager.get());
    p.params.setProperty (id::bypass, true, nullptr);
    p.undoManager->beginNewTransaction();
    ASSERT_EQ (p.bypassParameter->getValue(), 1.0f);
    ASSERT_TRUE (p.undoManager->canUndo());
    // A deep copy is needed: a plain ValueTree copy is another handle to the same node and would
    // follow every change, so the comparison below could never fail.
    const auto before = p.pluginData.createCopy();

    const auto good = testutil::encodeState (savedTree(), true);
    const auto goodText = good.toString();
    const auto goodStream = testutil::encodeState (savedTree (false), false);
    // The search text includes the old value, so neither the version in the XML declaration nor
    // pluginversion is touched. For instance "1.1.3" converts to 65795, one above the 65794 of
    // "1.1.2", and must be refused.
    const auto withVersion = [&] (const char* v)
    { return testutil::bytesOf (goodText.replace ("version=\"0.9.0\"", "version=\"" + juce::String (v) + "\"")); };

    juce::MemoryBlock bom ("\xef\xbb\xbf", 3);
    bom.append (good.getData(), good.getSize());

    juce::MemoryBlock noise;
    // The fixed seed makes the noise the same in each run, so a failure can be reproduced.
    juce::Random random (42);
    for (int i = 0; i < 2000; ++i)
    {
        const auto byte = (char) random.nextInt (256);
        noise.append (&byte, 1);
    }

    // The elements are opened and never closed, so this text is malformed as well as 100000 levels
    // deep. The load has to refuse it without using up the call stack.
    const auto deep = "<?xml version=\"1.0\"?><plugindata magic=\"Orvelle\">" + juce::String::repeatedString ("<a>", 100000);

    juce::MemoryBlock hugeCount;
    {
        // Writes a tree stream by hand in the order the reader expects: type name, property count,
        // name and value of each property, then the child count. The inner block matters because
        // the output stream trims the memory block to the written length when it is destroyed.
        juce::MemoryOutputStream out (hugeCount, false);
        out.writeString ("plugindata");
        out.writeCompressedInt (1);
        out.writeString ("magic");
        juce::var ("Orvelle").writeToStream (out);
        // The largest positive int is claimed as the count, yet no child data follow, so a reader
        // must not reserve memory or loop on the strength of this number.
        out.writeCompressedInt (0x7fffffff); // children claimed
    }

    struct Case { const char* name; juce::MemoryBlock data; };
    const std::vector<Case> cases = {
        { "empty", {} },
        { "four bytes", testutil::bytesOf ("<?xm") },
        { "byte-order mark before the declaration", bom },
        { "magic in other letter case", testutil::bytesOf (goodText.replace ("magic=\"Orvelle\"", "magic=\"orvelle\"")) },
        { "no magic", testutil::bytesOf (goodText.replace ("magic=\"Orvelle\"", "")) },
        { "newer version", withVersion ("1.1.3") },
        { "much newer version", withVersion ("2.0") },
        { "version that would wrap to 0", withVersion ("65536.0.0") },
        { "version that would wrap negative", withVersion ("32768.0.0") },
        { "truncated xml", testutil::bytesOf (goodText.substring (0, goodText.length() / 2)) },
        { "truncated tree stream", juce::MemoryBlock (goodStream.getData(), goodStream.getSize() / 2) },
        { "random bytes", noise },
        { "deeply nested xml", testutil::bytesOf (deep) },
        { "huge child count", hugeCount },
        { "document type with entities",
          testutil::bytesOf (goodText.replace ("?>", "?><!DOCTYPE plugindata [<!ENTITY a \"aaaaaaaaaa\">]>")) },
    };

    for (const auto& c : cases)
    {
        // An empty memory block may have no data pointer, so the empty case passes a valid pointer
        // together with size 0.
        p.setStateInformation (c.data.getSize() > 0 ? c.data.getData() : "", (int) c.data.getSize());

        EXPECT_TRUE (p.pluginData.isEquivalentTo (before)) << c.name;
        EXPECT_TRUE (p.undoManager->canUndo()) << c.name;
        EXPECT_EQ (p.bypassParameter->getValue(), 1.0f) << c.name;
    }

    // The same harness sees an accepted state change things.
    load (p, good);
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.9);
    EXPECT_FALSE (p.undoManager->canUndo());
}

TEST_F (PluginState, HostLoadClearsHistoryAndPresetLoadIsOneUndoStep)
{
    StateProbe source;
    source.params.setProperty (gainId, 0.9, nullptr);
    source.params.setProperty (modeId, 0, nullptr);
    const auto bytes = saveState (source);
    const auto file = writeTempFile ("Bright.orvlpreset", bytes);

    StateProbe p;
    // Two edits in two transactions: gain goes to 0.2 in the first, mode to 2 in the second, which
    // is still open when the preset arrives. The load has to begin its own transaction, or undoing
    // it would also return mode to its default of 1.
    p.params.setProperty (gainId, 0.2, p.undoManager.get());
    p.undoManager->beginNewTransaction();
    p.params.setProperty (modeId, 2, p.undoManager.get()); // still the open transaction

    p.loadProgramFromFile (file);
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.9);
    EXPECT_EQ ((int) p.params.getProperty (modeId), 0);
    EXPECT_EQ (p.params.getProperty (id::progname).toString(), "Bright");
    // The stored stamp must match the time of the transaction that undo would take back next,
    // which ties the preset load to its undo step.
    const auto stamp = (juce::int64) p.params.getProperty (id::presetundotimestamp);
    EXPECT_EQ (stamp, p.undoManager->getTimeOfUndoTransaction().toMilliseconds());
    EXPECT_GT (stamp, 0);

    // One undo takes back the whole preset and its name, and nothing of the edits.
    ASSERT_TRUE (p.undoManager->undo());
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.2);
    EXPECT_EQ ((int) p.params.getProperty (modeId), 2);
    EXPECT_EQ (p.params.getProperty (id::progname).toString(), "Init");
    ASSERT_TRUE (p.undoManager->redo());
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.9);
    EXPECT_EQ (p.params.getProperty (id::progname).toString(), "Bright");

    // The same bytes through the host path give the opposite result for the history: neither the
    // preset step nor the edits before it can be undone or redone.
    load (p, bytes);
    EXPECT_FALSE (p.undoManager->canUndo());
    EXPECT_FALSE (p.undoManager->canRedo());
}

TEST_F (PluginState, PresetLoadKeepsBypassAndGuiSizeWithoutATransient)
{
    StateProbe source;
    source.params.setProperty (gainId, 0.9, nullptr);
    source.params.setProperty (id::bypass, false, nullptr);
    source.params.setProperty (id::guiscaleinst, 200.0, nullptr);
    const auto bytes = saveState (source);
    const auto file = writeTempFile ("Loud.orvlpreset", bytes);

    // The probe differs from the preset in bypass and GUI size as well as gain, so keeping the
    // first two while taking over the third is visible.
    StateProbe p;
    p.params.setProperty (id::bypass, true, nullptr);
    p.params.setProperty (id::guiscaleinst, 150.0, nullptr);
    {
        ValueRecorder recorder (*p.bypassParameter);
        p.loadProgramFromFile (file);
        EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.9);
        EXPECT_DOUBLE_EQ ((double) p.params.getProperty (id::guiscaleinst), 150.0);

        ASSERT_TRUE (p.undoManager->undo());
        EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.5);
        ASSERT_TRUE (p.undoManager->redo());
        EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.9);

        // Checking the final value alone would miss a switch to off and straight back, which is
        // audible, so the recorder must have seen no report at all across load, undo and redo. The
        // message is evaluated only on failure, when the list has an entry, so front is valid
        // there.
        EXPECT_TRUE (recorder.values.empty()) << "bypass moved to " << recorder.values.front();
        EXPECT_EQ (p.bypassParameter->getValue(), 1.0f);
        EXPECT_TRUE ((bool) p.params.getProperty (id::bypass));
    }

    // A host switched bypass off a moment ago; the tree still waits for the hand-over.
    static_cast<tesk::HostParam*> (p.bypassParameter)->setValue (0.0f);
    juce::MemoryBlock bypassedPreset;
    {
        StateProbe on;
        on.params.setProperty (id::bypass, true, nullptr);
        bypassedPreset = saveState (on);
    }
    const auto onFile = writeTempFile ("On.orvlpreset", bypassedPreset);
    {
        ValueRecorder recorder (*p.bypassParameter);
        p.loadProgramFromFile (onFile);
        // Reports are allowed here, since the load may bring the tree into line with the
        // parameter, but each of them must be 0. A single 1 would mean that the stale tree value
        // or the preset's own bypass got through.
        for (const auto v : recorder.values)
            EXPECT_EQ (v, 0.0f);
        EXPECT_EQ (p.bypassParameter->getValue(), 0.0f);
        EXPECT_FALSE ((bool) p.params.getProperty (id::bypass));
        // The undo must not revive the true that the tree held before the load, as bypass is not
        // part of the preset step.
        ASSERT_TRUE (p.undoManager->undo());
        EXPECT_EQ (p.bypassParameter->getValue(), 0.0f);
    }

    // A host restoring the same bytes applies what they hold.
    load (p, bypassedPreset);
    EXPECT_EQ (p.bypassParameter->getValue(), 1.0f);
    load (p, bytes);
    EXPECT_EQ (p.bypassParameter->getValue(), 0.0f);
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (id::guiscaleinst), 200.0);
}

TEST_F (PluginState, PresetLoadKeepsBypassWhereTheHostIsGivenNoBypassParameter)
{
    // As the product in LV2: the bypass parameter is the plug-in's own, not the host's.
    struct OwnBypassProbe : StateProbe
    {
        juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }
        juce::AudioProcessorParameter* getOwnBypassParameter() const override { return bypassParameter; }
    };

    StateProbe source;
    source.params.setProperty (id::bypass, false, nullptr);
    const auto file = writeTempFile ("Off.orvlpreset", saveState (source));

    OwnBypassProbe p;
    p.params.setProperty (id::bypass, true, nullptr);
    ASSERT_TRUE (p.loadProgramFromFile (file));
    EXPECT_TRUE ((bool) p.params.getProperty (id::bypass));
    EXPECT_EQ (p.bypassParameter->getValue(), 1.0f);
}

TEST_F (PluginState, LoadedDataCannotRewriteSettingsRunTimeDataOrPostEvents)
{
    // A preset that would be loaded if its GUI event ran.
    StateProbe other;
    // Gain 0.05 marks this preset: if its load event ran, gain would be 0.05 and the program name
    // "Hijack", rather than the 0.9 and "Hostile" expected below.
    other.params.setProperty (gainId, 0.05, nullptr);
    const auto hijack = writeTempFile ("Hijack.orvlpreset", saveState (other));

    for (const bool xml : { true, false })
    {
        SCOPED_TRACE (xml ? "xml" : "tree stream");
        auto hostile = savedTree (xml);
        // Two settings nodes, because a removal that stops at the first match would leave the
        // second one in the loaded tree.
        for (int copy = 0; copy < 2; ++copy)
        {
            juce::ValueTree settings (id::globalparams);
            settings.setProperty (id::guicolorscheme, "../../../../tmp/evil", nullptr);
            settings.setProperty (id::tuning, 480.0, nullptr);
            settings.setProperty (id::lastexportfolder, "/tmp", nullptr);
            hostile.appendChild (settings, nullptr);
        }
        juce::ValueTree runTime (id::vd);
        runTime.setProperty ("f0trackfreq", 999.0, nullptr);
        hostile.appendChild (runTime, nullptr);
        hostile.appendChild (juce::ValueTree (id::valranges), nullptr);
        hostile.appendChild (juce::ValueTree (id::stringtables), nullptr);
        // The same name is used as a property here and as a node type above, since the two are
        // removed by different operations.
        hostile.getChildWithName (id::params).setProperty (id::vd, 1, nullptr);
        hostile.getChildWithName (id::params).setProperty (id::presetundotimestamp, 12345, nullptr);
        juce::ValueTree events (id::guievents);
        juce::ValueTree event (id::loadprogram);
        event.setProperty (id::filepath, hijack.getFullPathName(), nullptr);
        events.appendChild (event, nullptr);
        // Places the event list both below params and below the root. The copy is required because
        // a ValueTree node can have only one parent.
        hostile.getChildWithName (id::params).appendChild (events.createCopy(), nullptr);
        hostile.appendChild (events, nullptr);
        const auto bytes = testutil::encodeState (hostile, xml);
        const auto file = writeTempFile ("Hostile.orvlpreset", bytes);

        StateProbe p (xml);
        p.runTimeNode().setProperty ("f0trackfreq", 110.0, nullptr);
        const auto settingsBefore = p.globalParams.createCopy();
        const auto schemeInFile = tesk::GlobalSettings::getSharedFile()->getValue ("guicolorscheme");

        // Both paths are exercised in turn on the same probe, so neither the host load nor the
        // preset load may let any of the added data in.
        load (p, bytes);
        p.loadProgramFromFile (file);

        EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.9) << "the state itself was applied";
        EXPECT_TRUE (p.globalParams.isEquivalentTo (settingsBefore));
        EXPECT_EQ (tesk::GlobalSettings::getSharedFile()->getValue ("guicolorscheme"), schemeInFile);
        EXPECT_EQ (schemeInFile, "bright");
        EXPECT_DOUBLE_EQ ((double) p.runTimeNode().getProperty ("f0trackfreq"), 110.0);
        EXPECT_FALSE (p.params.hasProperty (id::vd));
        EXPECT_NE ((juce::int64) p.params.getProperty (id::presetundotimestamp), 12345);
        EXPECT_EQ (p.params.getProperty (id::progname).toString(), "Hostile");
        EXPECT_EQ (p.params.getNumChildren(), 0);

        // Counting by type finds duplicates that getChildWithName would hide, as it returns the
        // first match. Exactly one settings node and one run-time node must remain, namely the
        // live ones.
        int settingsNodes = 0, runTimeNodes = 0;
        for (const auto& child : p.pluginData)
        {
            settingsNodes += child.getType() == id::globalparams ? 1 : 0;
            runTimeNodes += child.getType() == id::vd ? 1 : 0;
            EXPECT_NE (child.getType(), id::valranges);
            EXPECT_NE (child.getType(), id::stringtables);
        }
        EXPECT_EQ (settingsNodes, 1);
        EXPECT_EQ (runTimeNodes, 1);
        EXPECT_EQ (p.guiEvents.getNumChildren(), 0);
    }
}

TEST_F (PluginState, NumericTextsBecomeNumbersButUserTextStays)
{
    struct Case { juce::var in; juce::var out; };
    // A text made up of number characters is converted, to double if it has a point, comma or
    // exponent and to int otherwise. Reading stops at the first character that does not fit, so
    // "1,5" gives 1.0 and "1 2 3" gives 1. Booleans become 0 or 1. Empty text and text with other
    // letters stay. The last two rows mark the length limit: 63 digits convert, 64 do not.
    const Case cases[] = {
        { "007", 7 }, { "1e3", 1000.0 }, { "1,5", 1.0 }, { "0.5", 0.5 }, { "-2", -2 }, { "1 2 3", 1 },
        { " ", 0 }, { "e", 0.0 }, { true, 1 }, { false, 0 }, { 0.25, 0.25 }, { 3, 3 },
        { "true", "true" }, { "bright", "bright" }, { "", "" }, { "12ab", "12ab" },
        { juce::String::repeatedString ("1", 63), juce::String::repeatedString ("1", 63).getIntValue() },
        { juce::String::repeatedString ("1", 64), juce::String::repeatedString ("1", 64) },
    };

    juce::ValueTree root (id::plugindata);
    juce::ValueTree child (id::params);
    juce::ValueTree grandChild ("band");
    child.appendChild (grandChild, nullptr);
    root.appendChild (child, nullptr);
    // The loop variable is a copy of the handle, not of the node, so the properties land in the
    // tree itself. Each level gets the full set of cases to show that the conversion recurses.
    for (auto node : { root, child, grandChild })
    {
        for (int i = 0; i < (int) std::size (cases); ++i)
            node.setProperty ("p" + juce::String (i), cases[i].in, nullptr);
        node.setProperty (id::progname, "1,5", nullptr);
        node.setProperty (id::presetdesc, "007", nullptr);
    }

    tesk::convertNumericStrings (root, nullptr);

    for (auto node : { root, child, grandChild })
    {
        for (int i = 0; i < (int) std::size (cases); ++i)
        {
            const auto& v = node.getProperty ("p" + juce::String (i));
            const auto& expected = cases[i].out;
            // Text and type are compared separately, because the int 7 and the text "7" give the
            // same string and only the type tells them apart.
            EXPECT_EQ (v.toString(), expected.toString()) << node.getType().toString() << " case " << i;
            EXPECT_EQ (v.isString(), expected.isString()) << "case " << i;
            EXPECT_EQ (v.isDouble(), expected.isDouble()) << "case " << i;
            EXPECT_EQ (v.isInt(), expected.isInt()) << "case " << i;
        }
        // Converted values must be replaced in place. Removing and adding a property again would
        // move it to the end and change the attribute order of later saves.
        for (int i = 0; i < (int) std::size (cases); ++i)
            EXPECT_EQ (node.getPropertyName (i).toString(), "p" + juce::String (i)) << "properties keep their order";
        EXPECT_TRUE (node.getProperty (id::progname).isString());
        EXPECT_EQ (node.getProperty (id::progname).toString(), "1,5");
        EXPECT_EQ (node.getProperty (id::presetdesc).toString(), "007");
    }

    // Through an undo manager as well, which sees a text and the number it spells as
    // equal values; undo brings the texts back.
    juce::ValueTree undoable (id::params);
    undoable.setProperty ("gain", "0.5", nullptr);
    undoable.setProperty ("on", true, nullptr);
    juce::UndoManager undo;
    tesk::convertNumericStrings (undoable, &undo);
    EXPECT_TRUE (undoable.getProperty ("gain").isDouble());
    EXPECT_TRUE (undoable.getProperty ("on").isInt());
    // A text and its number count as equal, so a plain set through the undo manager could be
    // dropped as no change. The undo restoring the original types proves that the conversion was
    // recorded.
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (undoable.getProperty ("gain").isString());
    EXPECT_TRUE (undoable.getProperty ("on").isBool());
}

TEST_F (PluginState, LoadStartsFromTheDefaultState)
{
    StateProbe p;
    p.params.setProperty (gainId, 0.2, nullptr);
    p.params.setProperty (modeId, 2, nullptr);

    // Gain is 0.2 in the live probe, 0.9 in the saved tree before its removal and 0.5 by default.
    // The three values differ, so the result shows that a missing property falls back to the
    // default and does not keep the live value.
    auto loaded = savedTree();
    auto loadedParams = loaded.getChildWithName (id::params);
    loadedParams.removeProperty (gainId, nullptr);
    loadedParams.setProperty ("newsetting", "abc", nullptr);
    loadedParams.setProperty (modeId, 0, nullptr);
    // "params" as the second child of its root still maps to the live "params".
    loaded.addChild (juce::ValueTree ("productnode"), 0, nullptr);
    load (p, testutil::encodeState (loaded, true));

    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.5) << "missing property takes its default";
    EXPECT_FLOAT_EQ (p.hostParams[1]->getPlainValue(), 0.5f);
    EXPECT_EQ ((int) p.params.getProperty (modeId), 0);
    EXPECT_EQ (p.params.getProperty ("newsetting").toString(), "abc");
    // The saved state has no such property, so finding it afterwards shows that the reset to
    // defaults spares what belongs to the running instance.
    EXPECT_TRUE (p.params.hasProperty (id::wrappertype)) << "live run-time properties remain";
    EXPECT_EQ (p.pluginData.getChildWithName ("productnode").isValid(), true);
}

TEST_F (PluginState, MergeMapsNodesByTypeAndOccurrence)
{
    const auto node = [] (const char* type, std::initializer_list<std::pair<const char*, juce::var>> props)
    {
        juce::ValueTree t (type);
        for (const auto& [name, value] : props)
            t.setProperty (name, value, nullptr);
        return t;
    };

    // The target holds params with one band and one other node. The source puts an extra node
    // before params and has two bands, so matching by index would fail on both levels.
    auto target = node ("root", { { "a", 1 } });
    auto targetParams = node ("params", { { "keep", 1 }, { "x", 1 } });
    targetParams.appendChild (node ("band", { { "f", 100 } }), nullptr);
    targetParams.appendChild (node ("other", {}), nullptr);
    target.appendChild (targetParams, nullptr);

    auto source = node ("root", { { "b", 2 } });
    source.appendChild (node ("extra", { { "e", 5 } }), nullptr);
    auto sourceParams = node ("params", { { "x", 2 } });
    sourceParams.appendChild (node ("band", { { "f", 200 } }), nullptr);
    // The first band pairs with the live band and overwrites f with 200. This one is the second
    // occurrence and has no counterpart, so it is added together with its point child.
    auto secondBand = node ("band", { { "f", 300 } });
    secondBand.appendChild (node ("point", { { "y", 7 } }), nullptr);
    sourceParams.appendChild (secondBand, nullptr);
    source.appendChild (sourceParams, nullptr);

    juce::UndoManager undo;
    tesk::mergeTreeInto (target, source, &undo);

    EXPECT_EQ ((int) target.getProperty ("a"), 1);
    EXPECT_EQ ((int) target.getProperty ("b"), 2);
    ASSERT_EQ (target.getNumChildren(), 2);
    // Comparing ValueTree objects tests whether they refer to the same node, not whether the
    // contents match. Code that holds a handle to params thus keeps working after a merge.
    EXPECT_EQ (target.getChild (0), targetParams) << "existing nodes are never replaced or moved";
    EXPECT_EQ (target.getChild (1).getType().toString(), "extra");
    EXPECT_EQ ((int) targetParams.getProperty ("keep"), 1);
    EXPECT_EQ ((int) targetParams.getProperty ("x"), 2);
    ASSERT_EQ (targetParams.getNumChildren(), 3);
    EXPECT_EQ ((int) targetParams.getChild (0).getProperty ("f"), 200);
    EXPECT_EQ (targetParams.getChild (1).getType().toString(), "other");
    EXPECT_EQ ((int) targetParams.getChild (2).getProperty ("f"), 300) << "second band appended after the live children";
    ASSERT_EQ (targetParams.getChild (2).getNumChildren(), 1);
    EXPECT_EQ ((int) targetParams.getChild (2).getChild (0).getProperty ("y"), 7);

    // The whole merge is one undo transaction of the given manager.
    undo.undo();
    EXPECT_FALSE (target.hasProperty ("b"));
    EXPECT_EQ (targetParams.getNumChildren(), 2);

    // Different roots: nothing happens.
    auto stranger = node ("notroot", { { "a", 9 } });
    stranger.appendChild (node ("params", { { "x", 9 } }), nullptr);
    const auto before = target.createCopy();
    tesk::mergeTreeInto (target, stranger, nullptr);
    EXPECT_TRUE (target.isEquivalentTo (before));

    using Path = std::vector<tesk::TreePathStep>;
    // A path starts at the root itself, and each step gives a type and the occurrence among
    // siblings of that type, counted from 0. An empty path, a first step that does not match the
    // root, and an occurrence that does not exist each yield an invalid tree.
    EXPECT_EQ (tesk::findNodeByPath (target, Path { { "root", 0 }, { "params", 0 }, { "band", 0 } }),
               targetParams.getChild (0));
    EXPECT_FALSE (tesk::findNodeByPath (target, Path {}).isValid());
    EXPECT_FALSE (tesk::findNodeByPath (target, Path { { "other", 0 } }).isValid());
    EXPECT_FALSE (tesk::findNodeByPath (target, Path { { "root", 0 }, { "params", 1 } }).isValid());
    EXPECT_EQ (tesk::findNodeByPath (target, Path { { "root", 0 } }), target);
}

// The name is used for nodes and properties on two levels. Removing the nodes must leave the
// properties alone, which is why both removals are called one after the other and checked
// separately.
TEST_F (PluginState, RecursiveRemovalsReachEveryLevel)
{
    juce::ValueTree root ("root");
    juce::ValueTree a ("a");
    juce::ValueTree nested ("vd");
    nested.appendChild (juce::ValueTree ("keepsnothing"), nullptr);
    a.appendChild (nested, nullptr);
    a.appendChild (juce::ValueTree ("vd"), nullptr);
    a.setProperty ("vd", 1, nullptr);
    root.appendChild (a, nullptr);
    root.appendChild (juce::ValueTree ("vd"), nullptr);
    root.setProperty ("vd", 2, nullptr);

    // The node below root.a has a child and a sibling of the same type, so the removal has to cope
    // with a subtree and with indices that shift as children disappear.
    tesk::removeChildrenOfTypeRecursive (root, "vd");
    ASSERT_EQ (root.getNumChildren(), 1);
    EXPECT_EQ (root.getChild (0).getNumChildren(), 0);

    tesk::removePropertyRecursive (root, "vd");
    EXPECT_FALSE (root.hasProperty ("vd"));
    EXPECT_FALSE (a.hasProperty ("vd"));

    // A root of the type is not removed from anything, and nothing below it either.
    juce::ValueTree vdRoot ("vd");
    vdRoot.appendChild (juce::ValueTree ("vd"), nullptr);
    tesk::removeChildrenOfTypeRecursive (vdRoot, "vd");
    EXPECT_EQ (vdRoot.getNumChildren(), 1);
}

TEST_F (PluginState, ALoadReplacesWhatEarlierLoadsLeftInOneUndoStep)
{
    // What another version wrote: a property and a node the instance does not know,
    // and the known properties in another order.
    auto other = savedTree();
    auto otherParams = other.getChildWithName (id::params);
    juce::ValueTree reordered (id::params);
    // Copies the properties from last to first, which yields the same values in reverse order. The
    // comparison of saves further down then fails if a preset load keeps the order left by an
    // earlier state.
    for (int i = otherParams.getNumProperties(); --i >= 0;)
        reordered.setProperty (otherParams.getPropertyName (i), otherParams.getProperty (otherParams.getPropertyName (i)), nullptr);
    reordered.setProperty ("unknown", 7, nullptr);
    reordered.appendChild (juce::ValueTree ("band"), nullptr);
    other.removeChild (otherParams, nullptr);
    other.appendChild (reordered, nullptr);
    other.appendChild (juce::ValueTree ("extra"), nullptr);

    StateProbe p;
    p.runTimeNode().setProperty ("f0trackfreq", 110.0, nullptr);
    load (p, testutil::encodeState (other, true));
    ASSERT_TRUE (p.params.hasProperty ("unknown"));
    ASSERT_TRUE (p.pluginData.getChildWithName ("extra").isValid());
    // Differs from the 125 in both the earlier state and the preset, so the 150 found later can
    // come only from the instance.
    p.params.setProperty (id::guiscaleinst, 150.0, nullptr);

    StateProbe source;
    source.params.setProperty (gainId, 0.25, nullptr);
    const auto presetBytes = saveState (source);
    ASSERT_TRUE (p.loadProgramFromFile (writeTempFile ("Plain.orvlpreset", presetBytes)));

    EXPECT_FALSE (p.params.hasProperty ("unknown"));
    EXPECT_EQ (p.params.getNumChildren(), 0);
    EXPECT_FALSE (p.pluginData.getChildWithName ("extra").isValid());
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (gainId), 0.25);
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (id::guiscaleinst), 150.0) << "the instance's GUI size stays";
    EXPECT_TRUE (p.params.hasProperty (id::wrappertype)) << "run-time properties stay";
    EXPECT_DOUBLE_EQ ((double) p.runTimeNode().getProperty ("f0trackfreq"), 110.0);
    EXPECT_TRUE (p.globalParams.isValid() && p.pluginData.indexOf (p.globalParams) >= 0);
    // The event list has to stay the first child of the root, even after loads that add and remove
    // other children.
    EXPECT_EQ (p.pluginData.indexOf (p.guiEvents), 0);

    // The instance saves what the preset holds, in its order, and nothing of before.
    const auto saved = saveState (p);
    // Reference for the comparison: an instance that has seen nothing but this preset. Its GUI
    // size is set to 150 by hand because a preset load keeps the instance's own, which is 125 here
    // and 150 in p.
    StateProbe fresh;
    ASSERT_TRUE (fresh.loadProgramFromFile (writeTempFile ("Plain.orvlpreset", presetBytes)));
    fresh.params.setProperty (id::guiscaleinst, 150.0, nullptr);
    EXPECT_EQ (saved.toString(), saveState (fresh).toString());

    // One undo brings back what the load took away, one redo takes it again.
    ASSERT_TRUE (p.undoManager->undo());
    // Undo must restore what the load deleted, with the unknown property, the child of params and
    // the extra node all in one step. The name returns to "Init", which the earlier host load had
    // brought in.
    EXPECT_EQ ((int) p.params.getProperty ("unknown"), 7);
    EXPECT_EQ (p.params.getNumChildren(), 1);
    EXPECT_TRUE (p.pluginData.getChildWithName ("extra").isValid());
    EXPECT_EQ (p.params.getProperty (id::progname).toString(), "Init");
    ASSERT_TRUE (p.undoManager->redo());
    EXPECT_FALSE (p.params.hasProperty ("unknown"));
    EXPECT_EQ (saveState (p).toString(), saved.toString());
}

TEST_F (PluginState, ALoadWhoseNextSaveWouldNotLoadChangesNothing)
{
    // Within the bounds as written, beyond them as the instance writes it again: texts
    // that the numeric conversion writes longer ("1." as 1.0) and a long text.
    auto tree = savedTree();
    auto params = tree.getChildWithName (id::params);
    // Each "1." is saved as "1.0" after conversion, one byte longer, so these 300 properties make
    // the next save grow by 300 bytes.
    for (int i = 0; i < 300; ++i)
        params.setProperty ("n" + juce::String (i), "1.", nullptr);
    // Measures the encoded size with an empty pad and then fills the pad so that the result ends
    // roomLeft bytes below the limit. This works out because each x takes one byte and the pad
    // attribute itself is already in the measured size. Each call resets the pad, so calls do not
    // affect one another.
    const auto padFor = [&] (std::size_t roomLeft)
    {
        params.setProperty ("pad", juce::String(), nullptr);
        const auto size = testutil::encodeState (tree, true).getSize();
        params.setProperty ("pad", juce::String::repeatedString ("x", (int) (tesk::statelimits::maxBytes - size - roomLeft)), nullptr);
        return testutil::encodeState (tree, true);
    };
    const auto growing = padFor (100);
    // Shows that the bytes pass decoding as they stand. With 100 bytes of room and 300 of growth,
    // it is the save after the load that would exceed the limit, so the refusals below must come
    // from that check.
    ASSERT_TRUE (tesk::decodeState (growing.getData(), growing.getSize()).isValid());

    StateProbe p;
    p.params.setProperty (gainId, 0.2, p.undoManager.get());
    p.undoManager->beginNewTransaction();
    const auto before = p.pluginData.createCopy();
    load (p, growing);
    EXPECT_TRUE (p.pluginData.isEquivalentTo (before));
    EXPECT_TRUE (p.undoManager->canUndo()) << "a refused host state keeps the history";
    EXPECT_FALSE (p.loadProgramFromFile (writeTempFile ("Growing.orvlpreset", growing)));
    EXPECT_TRUE (p.pluginData.isEquivalentTo (before)) << "a refused preset changes nothing, not even the name";

    // With room for what the numbers grow by, the same state loads and saves into one
    // that loads again.
    const auto fitting = padFor (100 + 2 * 300);
    load (p, fitting);
    EXPECT_EQ (p.params.getProperty ("n0").toString(), "1.0");
    const auto saved = saveState (p);
    EXPECT_LE (saved.getSize(), tesk::statelimits::maxBytes);
    EXPECT_TRUE (tesk::decodeState (saved.getData(), saved.getSize()).isValid());
}
