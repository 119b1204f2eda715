// Saved state through a real host: the VST3 binary saves its state, a fresh instance
// restores it, a state taken right after the host changed parameters holds the new
// values (VST3 and LV2), corrupt or hostile state from a host changes nothing (VST3 and
// LV2), and the longest texts a state can hold come back (VST3 and LV2).

#include "host/PluginHosting.h"
#include "support/StateBytes.h"

#include <gtest/gtest.h>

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
// session came back with the defaults. The longest texts a state can hold come back.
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
        const auto restored = ownState (GetParam(), *second).toString();
        EXPECT_TRUE (restored.contains (escapedAttribute ("presetdesc", description))) << "the description did not come back";
        EXPECT_TRUE (restored.contains (escapedAttribute ("progname", name))) << "the preset name did not come back";
        second->releaseResources();
    }
}

namespace
{
/** The names of the product's parameters (each once). */
juce::StringArray productParameterNames (juce::AudioPluginInstance& plugin)
{
    juce::StringArray names;
    for (auto* p : plugin.getParameters())
        names.addIfNotAlreadyThere (p->getName (100));
    return names;
}

/** A normalised value away from the current one that the parameter holds exactly:
    the other end for a switch, a point well inside the range otherwise. */
float valueAwayFrom (const juce::AudioProcessorParameter& p)
{
    const float current = p.getValue();
    if (p.isBoolean() || p.isDiscrete() || p.getNumSteps() <= 16)
        return current < 0.5f ? 1.0f : 0.0f;
    return current < 0.5f ? 0.8125f : 0.1875f;
}
} // namespace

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
            const auto names = productParameterNames (*first);
            ASSERT_EQ (names.size(), 32);
            for (const auto& name : names)
                expected.emplace_back (name, valueAwayFrom (*findParameter (*first, name)));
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
