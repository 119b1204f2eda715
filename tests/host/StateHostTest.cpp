// Saved state through a real host: the VST3 binary saves its state, a fresh instance
// restores it, a state taken right after the host changed parameters holds the new
// values (VST3 and LV2), and corrupt component state from a host changes nothing.

#include "host/PluginHosting.h"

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

TEST (StateHost, CorruptComponentStateChangesNothing)
{
    auto plugin = hosttest::load (Format::vst3, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    juce::MemoryBlock before;
    plugin->getStateInformation (before);
    const auto oursBefore = hosttest::vst3ComponentXml (before);
    ASSERT_TRUE (oursBefore.isNotEmpty());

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
    {
        const auto deep = "<?xml version=\"1.0\"?><plugindata magic=\"Orvelle\">" + juce::String::repeatedString ("<a>", 200000);
        cases.emplace_back ("xml nested 200000 deep", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()));
    }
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
        const auto hostState = hosttest::vst3StateWithComponent (bytes);
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

        juce::MemoryBlock after;
        plugin->getStateInformation (after);
        EXPECT_EQ (hosttest::vst3ComponentXml (after), oursBefore) << name;

        const auto out = hosttest::processSine (*plugin, 440.0, 48000.0, 512, 2, 0.25f);
        double energy = 0.0;
        for (const auto v : out)
            energy += (double) v * v;
        EXPECT_GT (energy, 0.0) << name;
    }
    plugin->releaseResources();
}

namespace
{
class StateHostFormats : public testing::TestWithParam<Format>
{
};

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
