// Programs through a real host. JUCE's LV2 client would write each program into the
// bundle as a host preset holding only the program number (Ardour lists it as "Init"),
// and a host that sets program 0 sends that very preset: the LV2 bundle lists none.
// In both formats a host that sets program 0 at start or after restoring a session
// keeps the restored state.

#include "host/PluginHosting.h"

#include <gtest/gtest.h>

using hosttest::findParameter;
using hosttest::Format;

namespace
{
void processOneBlock (juce::AudioPluginInstance& plugin)
{
    hosttest::processSine (plugin, 440.0, 48000.0, 512, 1, 0.25f);
}

/** The parameter a host moves for name: in LV2 the host's "enabled" port for
    "Bypass" (the first one JUCE lists), which the plug-in follows with its own. */
juce::AudioProcessorParameter* hostControl (Format format, juce::AudioPluginInstance& plugin, const juce::String& name)
{
    if (format == Format::lv2 && name == "Bypass")
        for (auto* p : plugin.getParameters())
            if (p->getName (100) == name)
                return p;
    return findParameter (plugin, name);
}

/** Every "a pset:Preset" in the .ttl files of the built LV2 bundle. */
int presetsInLv2Bundle()
{
    int count = 0;
    for (const auto& ttl : hosttest::bundle (Format::lv2).findChildFiles (juce::File::findFiles, false, "*.ttl"))
    {
        const auto text = ttl.loadFileAsString();
        for (int at = text.indexOf ("a pset:Preset"); at >= 0; at = text.indexOf (at + 1, "a pset:Preset"))
            ++count;
    }
    return count;
}
} // namespace

TEST (ProgramHost, HostsListOnlyProgramsThatKeepARestoredSession)
{
    ASSERT_TRUE (hosttest::bundle (Format::lv2).getChildFile ("manifest.ttl").existsAsFile());
    EXPECT_EQ (presetsInLv2Bundle(), 0) << "the LV2 bundle lists a preset that brings no sound";

    for (const auto format : { Format::vst3, Format::lv2 })
    {
        SCOPED_TRACE (hosttest::name (format));

        // A session's state with every parameter away from its start value.
        juce::MemoryBlock session;
        std::vector<std::pair<juce::String, float>> expected;
        {
            auto first = hosttest::load (format, 48000.0, 512);
            ASSERT_NE (first, nullptr);
            first->prepareToPlay (48000.0, 512);
            processOneBlock (*first);
            const auto names = hosttest::productParameterNames (*first);
            ASSERT_EQ (names.size(), 32);
            for (const auto& name : names)
            {
                const auto value = hosttest::valueAwayFrom (*findParameter (*first, name));
                expected.emplace_back (name, value);
                hostControl (format, *first, name)->setValueNotifyingHost (value);
            }
            processOneBlock (*first); // LV2 hands parameter changes over with a run call
            first->getStateInformation (session);
            first->releaseResources();
        }

        auto plugin = hosttest::load (format, 48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (48000.0, 512);
        // JUCE's VST3 hosting lists programs only with a program-change parameter, which
        // a plug-in of one program does not get; the LV2 bundle holds no preset.
        EXPECT_EQ (plugin->getNumPrograms(), 0);

        const auto expectSessionState = [&] (const char* when)
        {
            SCOPED_TRACE (when);
            processOneBlock (*plugin); // LV2 reports restored values with the next run call
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            for (const auto& [name, value] : expected)
                EXPECT_NEAR (findParameter (*plugin, name)->getValue(), value, 1e-3f) << name;
        };

        // Set at start, then the session restored: the session's state.
        plugin->setCurrentProgram (0);
        processOneBlock (*plugin);
        plugin->setStateInformation (session.getData(), (int) session.getSize());
        expectSessionState ("program 0 at start");
        const auto restored = hosttest::savedParams (format, *plugin);
        ASSERT_NE (restored, nullptr);

        // Set again after the restore, as hosts that keep a program number do: nothing
        // changes, not even a preset name.
        plugin->setCurrentProgram (0);
        expectSessionState ("program 0 after the restore");
        const auto after = hosttest::savedParams (format, *plugin);
        ASSERT_NE (after, nullptr);
        EXPECT_TRUE (after->isEquivalentTo (restored.get(), false))
            << after->toString().toStdString() << "\n" << restored->toString().toStdString();
        plugin->releaseResources();
    }
}
