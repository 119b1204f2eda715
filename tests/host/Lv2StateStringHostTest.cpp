// What a host hands the LV2 format wrapper before the plug-in's own state reading sees
// anything: the state string of a session, which JUCE's LV2 client decodes from base 64
// trusting the byte count in front of it. Each case runs in a child process with a time
// and a memory bound: a crash or a stall fails its case instead of the run.

#include "host/PluginHosting.h"
#include "support/BoundedChild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using hosttest::Format;

namespace
{
const char* caseVariable = "ORVELLE_LV2STATESTRING_CASE";
constexpr std::size_t childMemoryMargin = 1024u * 1024u * 1024u;

/** The plug-in's own bytes in the state the host keeps. */
juce::MemoryBlock ownState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    return hosttest::lv2PluginState (hostState);
}

/** The host's state of plugin with its state string replaced by text. */
juce::MemoryBlock hostStateWithString (juce::AudioPluginInstance& plugin, const juce::String& text)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto turtle = hostState.toString();
    const juce::String marker ("StateString> \"");
    const auto start = turtle.indexOf (marker) + marker.length();
    const auto end = turtle.indexOfChar (start, '"');
    const auto replaced = turtle.substring (0, start) + text + turtle.substring (end);
    return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
}

/** The plug-in's own state, with its strength moved, as JUCE writes it in base 64. */
juce::MemoryBlock ownStateMoved (juce::AudioPluginInstance& plugin)
{
    auto text = ownState (plugin).toString();
    text = text.replace ("strength=\"", "strength=\"1", false);
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

struct Case
{
    const char* what;
    /** The state string of the session. */
    std::function<juce::String (juce::AudioPluginInstance&)> text;
    /** Whether the plug-in's state changes (the string holds a state of its own). */
    bool loads;
};

std::vector<Case> cases()
{
    return {
        // JUCE's client trusts the count before the dot and allocates that many bytes.
        { "\"-1.\"", [] (auto&) { return juce::String ("-1."); }, false },
        { "a count of 2 GB", [] (auto&) { return juce::String ("2147483647."); }, false },
        // More text than the 4 bytes the count claims.
        { "a text longer than its count", [] (auto&) { return "4." + juce::String::repeatedString ("A", 4000); }, false },
        { "the plug-in's own state with its count one short", [] (auto& p)
          {
              const auto bytes = ownStateMoved (p);
              return juce::String ((int) bytes.getSize() - 1) + bytes.toBase64Encoding().fromFirstOccurrenceOf (".", true, false);
          },
          false },
        { "no count", [] (auto&) { return juce::String ("AAAA"); }, false },
        { "a character outside JUCE's base 64", [] (auto& p)
          {
              return ownStateMoved (p).toBase64Encoding().replaceSection (8, 1, "/");
          },
          false },
        { "the plug-in's own state as JUCE writes it", [] (auto& p) { return ownStateMoved (p).toBase64Encoding(); }, true },
    };
}

void runCase (int index)
{
    const auto all = cases();
    ASSERT_LT (index, (int) all.size());
    const auto& c = all[(std::size_t) index];

    auto plugin = hosttest::load (Format::lv2, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    const auto hostState = hostStateWithString (*plugin, c.text (*plugin));
    const auto before = ownState (*plugin);
    ASSERT_TRUE (testutil::capAddressSpace (childMemoryMargin));

    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    hosttest::processSine (*plugin, 440.0, 48000.0, 512, 1, 0.25f); // LV2 hands the state over here
    EXPECT_EQ (! (ownState (*plugin) == before), c.loads);
    plugin->releaseResources();
}
} // namespace

TEST (Lv2StateStringHost, AStringNotInTheFormJuceWritesChangesNothing)
{
    testutil::runEachCaseInChild (caseVariable, cases(), 60000, runCase);
}
