// Loads the built plug-in binaries through JUCE's own hosting, as a host does.

#include "host/PluginHosting.h"

#include <gtest/gtest.h>

using hosttest::findParameter;
using hosttest::lv2PluginState;
using hosttest::Format;

namespace
{
class HostLoad : public testing::TestWithParam<Format>
{
};

/** The product's 32 host parameters in index order, with what a host shows at the two
    ends of each range. */
struct ParameterRow
{
    const char* name;
    const char* atMinimum;
    const char* atMaximum;
    bool isSwitch; // two steps, shown by name
};

// clang-format off
const ParameterRow parameterRows[32] = {
    { "Bypass", "off", "on", true },
    { "Level H1", "-\xe2\x88\x9e", "12", false }, { "Level H2", "-\xe2\x88\x9e", "12", false },
    { "Level H3", "-\xe2\x88\x9e", "12", false }, { "Level H4", "-\xe2\x88\x9e", "12", false },
    { "Level H5", "-\xe2\x88\x9e", "12", false },
    { "Solo H1", "off", "on", true }, { "Solo H2", "off", "on", true }, { "Solo H3", "off", "on", true },
    { "Solo H4", "off", "on", true }, { "Solo H5", "off", "on", true },
    { "Dynamics", "0", "1", false }, { "Drive", "-30", "30", false }, { "Spread", "-1", "1", false },
    { "Strength", "off", "200", false }, { "Phase Mode", "minimal", "match", true },
    { "Band1 Mode", "off", "on", true }, { "Band1 Freq", "20", "20k", false }, { "Band1 BW", "0.17", "12", false }, { "Band1 Gain", "-20", "20", false },
    { "Band2 Mode", "off", "on", true }, { "Band2 Freq", "20", "20k", false }, { "Band2 BW", "0.17", "12", false }, { "Band2 Gain", "-20", "20", false },
    { "Band3 Mode", "off", "on", true }, { "Band3 Freq", "20", "20k", false }, { "Band3 BW", "0.17", "12", false }, { "Band3 Gain", "-20", "20", false },
    { "Band4 Mode", "off", "on", true }, { "Band4 Freq", "20", "20k", false }, { "Band4 BW", "0.17", "12", false }, { "Band4 Gain", "-20", "20", false },
};
// clang-format on
} // namespace

TEST_P (HostLoad, FindsAndInstantiatesThePlugin)
{
    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Orvelle");
    EXPECT_FALSE (plugin->acceptsMidi());
}

TEST_P (HostLoad, ShowsTheProductsParametersWithTheirNamesAndRanges)
{
    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();

    // VST3 keeps the product's order, and its bypass is parameter 0: the wrapper adds
    // none. JUCE's LV2 hosting lists parameters by identifier and adds one for the
    // plug-in's "enabled" port, so there they are found by name.
    const bool byIndex = GetParam() == Format::vst3;
    if (byIndex)
    {
        ASSERT_EQ (parameters.size(), 32);
        EXPECT_EQ (plugin->getBypassParameter(), parameters[0]);
    }
    else
    {
        ASSERT_EQ (parameters.size(), 33);
    }

    for (int i = 0; i < 32; ++i)
    {
        const auto& row = parameterRows[i];
        SCOPED_TRACE (row.name);
        auto* param = byIndex ? parameters[i] : findParameter (*plugin, row.name);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getName (100), juce::String (row.name));

        if (row.isSwitch)
        {
            EXPECT_TRUE (param->isDiscrete());
            EXPECT_EQ (param->getNumSteps(), 2);
        }

        // LV2 hosts see continuous parameters only as normalised numbers; switches and
        // lists carry their names in both formats.
        if (row.isSwitch || byIndex)
        {
            EXPECT_EQ (param->getText (0.0f, 100), juce::String (juce::CharPointer_UTF8 (row.atMinimum)));
            EXPECT_EQ (param->getText (1.0f, 100), juce::String (juce::CharPointer_UTF8 (row.atMaximum)));
        }
    }
}

TEST (HostLoad, LevelH1ReadsZeroAtItsDefaultThroughVst3AndLv2)
{
    // 0 dB does not survive the level curve exactly: the value that comes back from the
    // default position lies a hair below zero, and must still read as "0".
    auto vst3 = hosttest::load (Format::vst3, 48000.0, 512);
    auto lv2 = hosttest::load (Format::lv2, 48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (lv2, nullptr);
    auto* vst3Level = findParameter (*vst3, "Level H1");
    auto* lv2Level = findParameter (*lv2, "Level H1");
    ASSERT_NE (vst3Level, nullptr);
    ASSERT_NE (lv2Level, nullptr);

    // VST3 hosts ask the plug-in for the text of a position.
    EXPECT_EQ (vst3Level->getText (vst3Level->getDefaultValue(), 100), "0");
    EXPECT_EQ (vst3Level->getCurrentValueAsText(), "0");

    vst3->prepareToPlay (48000.0, 512);
    vst3Level->setValueNotifyingHost (0.3f);
    vst3Level->setValueNotifyingHost (vst3Level->getDefaultValue());
    hosttest::processSine (*vst3, 440.0, 48000.0, 512, 1, 0.25f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (vst3Level->getCurrentValueAsText(), "0");
    vst3->releaseResources();

    // LV2 carries no text for a continuous parameter: an LV2 host writes the bare
    // position and formats the number itself. The value the LV2 binary makes of its
    // default position (from its own manifest) is what the plug-in's own texts show, so
    // it is taken from the LV2 binary's saved state and read back as text in a VST3
    // instance.
    EXPECT_NEAR (lv2Level->getDefaultValue(), vst3Level->getDefaultValue(), 1e-6f);
    lv2->prepareToPlay (48000.0, 512);
    lv2Level->setValueNotifyingHost (0.3f);
    hosttest::processSine (*lv2, 440.0, 48000.0, 512, 1, 0.25f);
    lv2Level->setValueNotifyingHost (lv2Level->getDefaultValue());
    hosttest::processSine (*lv2, 440.0, 48000.0, 512, 1, 0.25f);
    // The plug-in writes host changes into its state at its next timer tick.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    juce::MemoryBlock lv2State;
    lv2->getStateInformation (lv2State);
    lv2->releaseResources();
    const auto ours = hosttest::lv2PluginState (lv2State);
    ASSERT_TRUE (ours.toString().startsWith ("<?xml")) << lv2State.toString();
    const auto xml = juce::parseXML (ours.toString());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("params"), nullptr);
    const auto stored = xml->getChildByName ("params")->getDoubleAttribute ("level_h1", 99.0);
    EXPECT_NEAR (stored, 0.0, 1e-5);

    auto reader = hosttest::load (Format::vst3, 48000.0, 512);
    ASSERT_NE (reader, nullptr);
    auto* readerLevel = findParameter (*reader, "Level H1");
    ASSERT_NE (readerLevel, nullptr);
    readerLevel->setValueNotifyingHost (0.3f); // away from the default: the state must set it
    const auto hostState = hosttest::vst3StateWithComponent (ours);
    reader->setStateInformation (hostState.getData(), (int) hostState.getSize());
    EXPECT_NEAR (readerLevel->getValue(), lv2Level->getDefaultValue(), 1e-6f);
    EXPECT_EQ (readerLevel->getCurrentValueAsText(), "0") << "stored level " << stored;
}

TEST (HostLoad, Vst3AcceptsTheProductsChannelLayouts)
{
    // LV2 fixes its ports in the bundle's manifest; VST3 hosts negotiate layouts.
    auto plugin = hosttest::load (Format::vst3, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_P (HostLoad, ProcessesAudioAtCommonRates)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        auto plugin = hosttest::load (GetParam(), rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 512);

        const auto out = hosttest::processSine (*plugin, 440.0, rate, 512, 8, 0.5f);
        double energy = 0.0;
        for (float v : out)
            energy += (double) v * v;
        EXPECT_GT (energy, 0.0) << "silent output at " << rate;
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
        plugin->releaseResources();
    }
}

TEST_P (HostLoad, StateRoundTripsIntoAFreshInstance)
{
    auto first = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto second = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again, state);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostLoad, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosttest::name (info.param)); });
