// Saved state through a real host: the VST3 binary saves its state, a fresh instance
// restores it, a state taken right after the host changed parameters holds the new
// values (VST3 and LV2), corrupt or hostile state from a host changes nothing (VST3 and
// LV2), and the longest texts a state can hold come back (VST3 and LV2). States that
// hold more than the plug-in writes itself are refused, and whatever the plug-in has
// loaded saves into a state that loads again equal (VST3 and LV2, each case in a child
// process with a bounded address space and a time limit).

#include "host/PluginHosting.h"
#include "support/BoundedChild.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>

using hosttest::findParameter;
using hosttest::Format;

namespace
{
juce::AudioProcessorParameter* findBypass (juce::AudioPluginInstance& plugin)
{
    if (auto* p = plugin.getBypassParameter())
        return p;
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == "Bypass")
            return p;
    return nullptr;
}

void processOneBlock (juce::AudioPluginInstance& plugin)
{
    hosttest::processSine (plugin, 440.0, 48000.0, 512, 1, 0.25f);
}
} // namespace

TEST (StateHost, Vst3StateRestoresIntoAFreshInstance)
{
    auto first = hosttest::load (Format::vst3, 48000.0, 512);
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);
    auto* bypass = findBypass (*first);
    ASSERT_NE (bypass, nullptr);
    ASSERT_EQ (bypass->getValue(), 0.0f);

    bypass->setValueNotifyingHost (1.0f);
    processOneBlock (*first);
    // The plug-in writes host changes into its state at its next timer tick.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const auto ours = hosttest::vst3ComponentXml (saved);
    ASSERT_TRUE (ours.startsWith ("<?xml")) << ours;
    const auto xml = juce::parseXML (ours);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("magic"), "Orvelle");
    EXPECT_EQ (xml->getStringAttribute ("version"), "0.9.0");
    ASSERT_NE (xml->getChildByName ("params"), nullptr);
    EXPECT_EQ (xml->getChildByName ("params")->getDoubleAttribute ("bypass"), 1.0);
    EXPECT_FALSE (xml->getChildByName ("params")->hasAttribute ("samplerate"));
    EXPECT_EQ (xml->getChildByName ("globalparams"), nullptr);
    first->releaseResources();

    auto second = hosttest::load (Format::vst3, 48000.0, 512);
    ASSERT_NE (second, nullptr);
    auto* restoredBypass = findBypass (*second);
    ASSERT_NE (restoredBypass, nullptr);
    EXPECT_EQ (restoredBypass->getValue(), 0.0f);

    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restoredBypass->getValue(), 1.0f);

    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (hosttest::vst3ComponentXml (again), ours);
}

namespace
{
class StateHostFormats : public testing::TestWithParam<Format>
{
};

/** The state the host keeps for plugin with the plug-in's own bytes replaced: the
    component's state for VST3, the state string in JUCE's LV2 Turtle for LV2. */
juce::MemoryBlock hostStateWith (Format format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& bytes)
{
    if (format == Format::vst3)
        return hosttest::vst3StateWithComponent (bytes);

    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto turtle = hostState.toString();
    const juce::String marker ("StateString> \"");
    const auto start = turtle.indexOf (marker) + marker.length();
    const auto end = turtle.indexOfChar (start, '"');
    const auto replaced = turtle.substring (0, start) + bytes.toBase64Encoding() + turtle.substring (end);
    return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
}

/** The plug-in's own bytes in the state the host saves for plugin. */
juce::MemoryBlock ownState (Format format, juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    if (format == Format::lv2)
        return hosttest::lv2PluginState (hostState);
    const auto xml = hosttest::vst3ComponentXml (hostState);
    return { xml.toRawUTF8(), xml.getNumBytesAsUTF8() };
}

/** An attribute as JUCE's writer writes it, the way it stands in a saved state. */
juce::String escapedAttribute (const juce::String& attributeName, const juce::String& value)
{
    juce::XmlElement e ("e");
    e.setAttribute (attributeName, value);
    return e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).fromFirstOccurrenceOf ("<e ", false, false)
        .upToLastOccurrenceOf ("/>", false, false);
}

juce::MemoryBlock bytesOf (const std::string& text)
{
    return { text.data(), text.size() };
}
} // namespace

TEST_P (StateHostFormats, CorruptOrHostileStateChangesNothing)
{
    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const auto before = ownState (GetParam(), *plugin);
    const auto oursBefore = before.toString();
    ASSERT_TRUE (oursBefore.startsWith ("<?xml"));

    std::vector<std::pair<const char*, juce::MemoryBlock>> cases;
    {
        juce::MemoryBlock noise;
        juce::Random random (7);
        for (int i = 0; i < 4096; ++i)
        {
            const auto b = (char) random.nextInt (256);
            noise.append (&b, 1);
        }
        cases.emplace_back ("random bytes", noise);
    }
    {
        juce::MemoryBlock hugeCount;
        juce::MemoryOutputStream out (hugeCount, false);
        out.writeString ("plugindata");
        out.writeCompressedInt (1);
        out.writeString ("magic");
        juce::var ("Orvelle").writeToStream (out);
        out.writeCompressedInt (0x7fffffff);
        out.flush();
        cases.emplace_back ("tree stream claiming 2^31 children", hugeCount);
    }
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string root = "<plugindata magic=\"Orvelle\" version=\"0.9.0\"";
    cases.emplace_back ("xml nested 200000 deep", bytesOf (declaration + root + ">" + juce::String::repeatedString ("<a>", 200000).toStdString()));
    // JUCE decodes C0 BC as "<": a document type whose entity names itself (188 bytes),
    // which crashed the host's restore of a shared session or preset.
    cases.emplace_back ("an overlong \"<\" before a document type",
                        bytesOf (declaration + "\xc0\xbc!DOCTYPE plugindata [\xc0\xbc!ENTITY e \"&xe;\">]>" + root
                                 + "><params progname=\"&e;\"/></plugindata>"));
    // JUCE skips from an unknown entity to the next ";" anywhere: 6 MB of nested
    // elements hidden in another value, which crashed the restore.
    cases.emplace_back ("an unknown entity skipping to a \";\" in another value (6 MB)",
                        bytesOf (declaration + root + " b=\"&x\" c=';\">" + juce::String::repeatedString ("<x>", 2000000).toStdString()
                                 + "'></plugindata>"));
    {
        const auto truncated = oursBefore.substring (0, oursBefore.length() / 2);
        cases.emplace_back ("truncated state", juce::MemoryBlock (truncated.toRawUTF8(), truncated.getNumBytesAsUTF8()));
    }
    {
        const auto wrongMagic = oursBefore.replace ("Orvelle", "orvelle");
        cases.emplace_back ("wrong magic", juce::MemoryBlock (wrongMagic.toRawUTF8(), wrongMagic.getNumBytesAsUTF8()));
    }

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        const auto hostState = hostStateWith (GetParam(), *plugin, bytes);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
        // LV2 hands the state over with the next run call at the latest.
        hosttest::processSine (*plugin, 440.0, 48000.0, 512, 1, 0.25f);

        EXPECT_TRUE (ownState (GetParam(), *plugin) == before);

        const auto out = hosttest::processSine (*plugin, 440.0, 48000.0, 512, 2, 0.25f);
        double energy = 0.0;
        for (const auto v : out)
            energy += (double) v * v;
        EXPECT_GT (energy, 0.0);
    }
    plugin->releaseResources();
}

// JUCE writes every character outside printable ASCII as a numeric reference: a CJK
// description of 5,800 characters (17 kB) made the saved state fail to load, and a host
// session came back with the defaults. The longest texts a state can hold come back (a
// description as long as the editor's field takes it).
TEST_P (StateHostFormats, TheLongestTextsAStateCanHoldComeBack)
{
    for (const auto& alphabet : testutil::longestTextAlphabets)
    {
        SCOPED_TRACE (alphabet.name);
        auto first = hosttest::load (GetParam(), 48000.0, 512);
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (48000.0, 512);

        // The host's state with the plug-in's own texts at their longest: a preset name
        // as long as a path, a description as long as the state's size bound allows.
        auto text = ownState (GetParam(), *first).toString();
        const auto tree = juce::ValueTree::fromXml (text);
        ASSERT_TRUE (tree.isValid());
        auto edited = tree.createCopy();
        auto params = edited.getChildWithName ("params");
        ASSERT_TRUE (params.isValid());
        const auto name = testutil::longestPath (alphabet.character).substring (1);
        params.setProperty ("progname", name, nullptr);

        struct Editor
        {
            juce::ValueTree tree;
            juce::ValueTree params;
            void getStateInformation (juce::MemoryBlock& block) const
            {
                juce::MemoryOutputStream out (block, false);
                juce::XmlElement::TextFormat format;
                format.lineWrapLength = 60;
                format.newLineChars = "\r\n";
                tree.createXml()->writeTo (out, format);
            }
        } writer { edited, params };
        const auto bytes = testutil::saveWithLongestDescription (writer, alphabet.character, 8u * 1024u * 1024u);
        ASSERT_LE (bytes.getSize(), 8u * 1024u * 1024u);
        const auto description = params.getProperty ("presetdesc").toString();

        const auto hostState = hostStateWith (GetParam(), *first, bytes);
        first->setStateInformation (hostState.getData(), (int) hostState.getSize());
        hosttest::processSine (*first, 440.0, 48000.0, 512, 1, 0.25f);

        // Saved by the plug-in and restored into a fresh instance through the host.
        juce::MemoryBlock saved;
        first->getStateInformation (saved);
        first->releaseResources();
        auto second = hosttest::load (GetParam(), 48000.0, 512);
        ASSERT_NE (second, nullptr);
        second->prepareToPlay (48000.0, 512);
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        hosttest::processSine (*second, 440.0, 48000.0, 512, 1, 0.25f);

        // Read as text: JUCE's parser copies a value once per reference in it, which
        // for a million references takes minutes.
        // The description comes back cut to the 10,000 characters the editor's field takes.
        const auto restored = ownState (GetParam(), *second).toString();
        EXPECT_TRUE (restored.contains (escapedAttribute ("presetdesc", description.substring (0, 10000))))
            << "the description did not come back";
        EXPECT_TRUE (restored.contains (escapedAttribute ("progname", name))) << "the preset name did not come back";
        second->releaseResources();
    }
}

// A host that sets parameters and saves at once (a project save right after an edit in
// its generic view, a render script, its own preset store) must get the new values, not
// the ones from before the plug-in's next timer tick.
TEST_P (StateHostFormats, StateTakenRightAfterHostChangesHoldsThem)
{
    struct Case
    {
        const char* what;
        bool allParameters;
    };

    for (const auto& c : { Case { "Spread alone", false }, Case { "every parameter", true } })
    {
        SCOPED_TRACE (c.what);
        auto first = hosttest::load (GetParam(), 48000.0, 512);
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (48000.0, 512);
        processOneBlock (*first);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // settle start-up messages

        std::vector<std::pair<juce::String, float>> expected;
        if (c.allParameters)
        {
            const auto names = hosttest::productParameterNames (*first);
            ASSERT_EQ (names.size(), 32);
            for (const auto& name : names)
                expected.emplace_back (name, hosttest::valueAwayFrom (*findParameter (*first, name)));
        }
        else
        {
            auto* spread = findParameter (*first, "Spread");
            ASSERT_NE (spread, nullptr);
            ASSERT_NEAR (spread->getValue(), 0.5f, 1e-6f);
            expected.emplace_back ("Spread", 0.95f); // Spread 0.9
        }

        for (const auto& [name, value] : expected)
        {
            // An LV2 host bypasses through the plug-in's "enabled" port (the first
            // "Bypass" JUCE lists), which the plug-in takes into its own bypass when it
            // turns.
            auto* target = findParameter (*first, name);
            if (GetParam() == Format::lv2 && name == "Bypass")
                for (auto* p : first->getParameters())
                    if (p->getName (100) == name)
                    {
                        target = p;
                        break;
                    }
            target->setValueNotifyingHost (value);
        }

        // LV2 hands parameter changes to the plug-in with the next run call, as hosts
        // do while playing; VST3 takes them at once when not playing.
        if (GetParam() == Format::lv2)
            processOneBlock (*first);

        juce::MemoryBlock saved;
        first->getStateInformation (saved); // straight away: no message loop, no timer tick
        first->releaseResources();

        auto second = hosttest::load (GetParam(), 48000.0, 512);
        ASSERT_NE (second, nullptr);
        second->prepareToPlay (48000.0, 512);
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        // LV2 reports the restored values to the host with the next run call.
        if (GetParam() == Format::lv2)
            processOneBlock (*second);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // host-side value caches follow

        for (const auto& [name, value] : expected)
        {
            auto* restored = findParameter (*second, name);
            ASSERT_NE (restored, nullptr) << name;
            EXPECT_NEAR (restored->getValue(), value, 1e-3f) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, StateHostFormats, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosttest::name (info.param)); });

//==============================================================================
namespace
{
const char* hostCaseVariable = "ORVELLE_STATEHOST_CASE";
constexpr std::size_t hostChildMemoryMargin = 1024u * 1024u * 1024u;
constexpr std::size_t stateSizeBound = 8u * 1024u * 1024u;

/** Loads the plug-in's own bytes into plugin as its host restores a session, and hands
    them over (LV2 does with the next run call). */
void restore (Format format, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& bytes)
{
    const auto hostState = hostStateWith (format, plugin, bytes);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
    hosttest::processSine (plugin, 440.0, 48000.0, 512, 1, 0.25f);
}

/** The plug-in's own state as a tree (its own XML, read by JUCE's reader: the test
    trusts what the plug-in wrote). */
juce::ValueTree ownTreeOf (Format format, juce::AudioPluginInstance& plugin)
{
    return juce::ValueTree::fromXml (ownState (format, plugin).toString());
}

/** The rule for whatever plugin has loaded: its save, restored into other through the
    host, gives back the same state. */
void expectSaveLoadsAgainEqual (Format format, juce::AudioPluginInstance& plugin, juce::AudioPluginInstance& other)
{
    const auto saved = ownState (format, plugin);
    restore (format, other, saved);
    EXPECT_TRUE (ownState (format, other) == saved) << "the save did not load again as it was:\n" << saved.toString();
}

struct HostCase
{
    const char* what;
    /** The plug-in's own bytes of the states, loaded one after another, made from its
        own state as a tree. */
    std::function<std::vector<juce::MemoryBlock> (const juce::ValueTree&)> states;
    bool loads;
};

std::vector<HostCase> hostCases()
{
    const auto onRoot = [] (const char* attributes)
    {
        return [attributes] (const juce::ValueTree& own)
        {
            const auto text = testutil::encodeState (own).toString().replace ("<plugindata ", "<plugindata " + juce::String (attributes) + " ");
            return std::vector { juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) };
        };
    };
    const auto renamed = [] (const char* newName, bool node)
    {
        return [newName, node] (const juce::ValueTree& own)
        {
            auto tree = own.createCopy();
            auto params = tree.getChildWithName ("params");
            juce::ValueTree copy (node ? juce::Identifier (newName) : juce::Identifier ("params"));
            for (int i = 0; i < params.getNumProperties(); ++i)
            {
                const auto name = params.getPropertyName (i);
                copy.setProperty (i == 0 && ! node ? juce::Identifier (newName) : name, params.getProperty (name), nullptr);
            }
            tree.removeChild (params, nullptr);
            tree.appendChild (copy, nullptr);
            return std::vector { testutil::encodeState (tree, false) };
        };
    };

    return {
        { "base64 attribute of size -1 on the root", onRoot ("base64:x=\"-1.\""), false },
        { "base64 attribute of size 2^31 - 1 on the root", onRoot ("base64:x=\"2147483647.\""), false },
        { "eight base64 attributes of size 2^30 - 1",
          onRoot ("base64:a=\"1073741823.\" base64:b=\"1073741823.\" base64:c=\"1073741823.\" base64:d=\"1073741823.\" "
                  "base64:e=\"1073741823.\" base64:f=\"1073741823.\" base64:g=\"1073741823.\" base64:h=\"1073741823.\""),
          false },
        { "tree stream with a property named \"ban 1mode\"", renamed ("ban 1mode", false), false },
        { "tree stream with a node \"par ms\"", renamed ("par ms", true), false },
        { "tree stream with a binary value", [] (const juce::ValueTree& own)
          {
              auto tree = own.createCopy();
              tree.getChildWithName ("params").setProperty ("blob", juce::MemoryBlock ("abc", 3), nullptr);
              return std::vector { testutil::encodeState (tree, false) };
          },
          false },
        { "ten states with 60 unknown properties each", [] (const juce::ValueTree& own)
          {
              std::vector<juce::MemoryBlock> states;
              for (int k = 0; k < 10; ++k)
              {
                  auto tree = own.createCopy();
                  auto params = tree.getChildWithName ("params");
                  for (int i = 0; i < 60; ++i)
                      params.setProperty ("x" + juce::String (k) + "_" + juce::String (i), "value of another version", nullptr);
                  states.push_back (testutil::encodeState (tree));
              }
              return states;
          },
          true },
        { "a description of a million CJK characters just below the size bound", [] (const juce::ValueTree& own)
          {
              // Numbers written short ("0.5" as ".5"), so that the save comes out longer.
              auto tree = own.createCopy();
              auto params = tree.getChildWithName ("params");
              for (int i = 0; i < params.getNumProperties(); ++i)
              {
                  const auto name = params.getPropertyName (i);
                  auto text = params.getProperty (name).toString();
                  if (text.containsChar ('.') && text.containsOnly ("0123456789.-"))
                      params.setProperty (name, text.trimCharactersAtEnd ("0").replace ("0.", "."), nullptr);
              }
              params.setProperty ("presetdesc", juce::String(), nullptr);
              const auto base = testutil::encodeState (tree).getSize();
              auto count = (int) ((stateSizeBound - base) / 8); // "&#20013;"
              for (;; --count)
              {
                  params.setProperty ("presetdesc", juce::String::repeatedString (juce::String::charToString (0x4e2d), count), nullptr);
                  auto bytes = testutil::encodeState (tree);
                  if (bytes.getSize() <= stateSizeBound)
                      return std::vector { bytes };
              }
          },
          true },
    };
}

void runHostCase (Format format, int index)
{
    const auto cases = hostCases();
    ASSERT_LT (index, (int) cases.size());
    const auto& c = cases[(std::size_t) index];

    auto plugin = hosttest::load (format, 48000.0, 512);
    auto other = hosttest::load (format, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (other, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    other->prepareToPlay (48000.0, 512);
    const auto states = c.states (ownTreeOf (format, *plugin));
    ASSERT_TRUE (testutil::capAddressSpace (hostChildMemoryMargin));

    for (std::size_t k = 0; k < states.size(); ++k)
    {
        SCOPED_TRACE ("state " + std::to_string (k + 1));
        const auto before = ownState (format, *plugin);
        restore (format, *plugin, states[k]);
        EXPECT_EQ (! (ownState (format, *plugin) == before), c.loads);
        expectSaveLoadsAgainEqual (format, *plugin, *other);
    }
    plugin->releaseResources();
    other->releaseResources();
}
} // namespace

TEST_P (StateHostFormats, StatesBeyondWhatThePluginWritesAreRefusedAndItsSavesLoadAgain)
{
    testutil::runEachCaseInChild (hostCaseVariable, hostCases(), 90000, [this] (int i) { runHostCase (GetParam(), i); });
}

namespace
{
const char* hostMutationVariable = "ORVELLE_STATEHOST_MUTATION";
constexpr int hostMutationRuns = 200;

/** One edit of a tree or of its bytes, of the kinds other versions, hosts and corrupt
    files make. */
juce::MemoryBlock mutated (const juce::ValueTree& own, bool xml, juce::Random& random)
{
    static const char* names[] = { "gain", "x", "a.b", "base64:q", "presetdesc", "progname", "bypass", "a b", "1x", "a&b" };
    auto tree = own.createCopy();
    auto params = tree.getChildWithName ("params");
    for (int e = random.nextInt (3); --e >= 0;)
    {
        const juce::Identifier name (names[random.nextInt ((int) std::size (names))]);
        switch (random.nextInt (5))
        {
            case 0: params.setProperty (name, random.nextInt (1000) - 500, nullptr); break;
            case 1: params.setProperty (name, "1e3", nullptr); break;
            case 2: params.setProperty (name, juce::String::charToString ((juce::juce_wchar) (1 + random.nextInt (0x2ffff))), nullptr); break;
            case 3: tree.appendChild (juce::ValueTree (name), nullptr); break;
            default: params.setProperty (name, juce::MemoryBlock ("ab", 2), nullptr); break;
        }
    }
    auto bytes = xml ? testutil::encodeState (tree) : testutil::encodeState (tree, false);
    if (random.nextBool() && bytes.getSize() > 0)
    {
        auto* data = static_cast<char*> (bytes.getData());
        const auto pos = (std::size_t) random.nextInt ((int) bytes.getSize());
        data[pos] = (char) (random.nextBool() ? data[pos] ^ (1 << random.nextInt (8)) : 0x20 + random.nextInt (0x5f));
    }
    return bytes;
}

void runHostMutations (Format format)
{
    auto plugin = hosttest::load (format, 48000.0, 512);
    auto other = hosttest::load (format, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (other, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    other->prepareToPlay (48000.0, 512);
    const auto own = ownTreeOf (format, *plugin);
    ASSERT_TRUE (testutil::capAddressSpace (hostChildMemoryMargin));

    for (const bool xml : { true, false })
    {
        SCOPED_TRACE (xml ? "xml" : "tree stream");
        juce::Random random (xml ? 11 : 12);
        int applied = 0;
        for (int run = 0; run < hostMutationRuns; ++run)
        {
            const auto before = ownState (format, *plugin);
            restore (format, *plugin, mutated (own, xml, random));
            applied += ownState (format, *plugin) == before ? 0 : 1;
            expectSaveLoadsAgainEqual (format, *plugin, *other);
            if (testing::Test::HasFailure())
                FAIL() << "run " << run;
        }
        std::cout << hosttest::name (format) << (xml ? " xml" : " tree stream") << ": " << applied << " of "
                  << hostMutationRuns << " changed the state\n";
    }
    plugin->releaseResources();
    other->releaseResources();
}
} // namespace

TEST_P (StateHostFormats, MutatedStatesNeverCrashAndWhatLoadsSavesEqual)
{
    if (std::getenv (hostMutationVariable) != nullptr)
        return runHostMutations (GetParam());

    const auto run = testutil::runCurrentTestInChild ({ { hostMutationVariable, "1" } }, 180000);
    EXPECT_TRUE (run.finished) << "the child did not end within 180 s:\n" << run.output;
    EXPECT_TRUE (run.passed()) << run.output;
    std::cout << run.output.fromFirstOccurrenceOf (juce::String (hosttest::name (GetParam())) + " xml:", true, false)
                     .upToFirstOccurrenceOf ("[", false, false);
}
