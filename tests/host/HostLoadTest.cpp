// Loads the built plug-in binaries through JUCE's own hosting, as a host does.

#include "host/PluginHosting.h"

#include <gtest/gtest.h>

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
    { "Band1 Mode", "off", "on", true }, { "Band1 Freq", "20", "20", false }, { "Band1 BW", "0.17", "12", false }, { "Band1 Gain", "-20", "20", false },
    { "Band2 Mode", "off", "on", true }, { "Band2 Freq", "20", "20", false }, { "Band2 BW", "0.17", "12", false }, { "Band2 Gain", "-20", "20", false },
    { "Band3 Mode", "off", "on", true }, { "Band3 Freq", "20", "20", false }, { "Band3 BW", "0.17", "12", false }, { "Band3 Gain", "-20", "20", false },
    { "Band4 Mode", "off", "on", true }, { "Band4 Freq", "20", "20", false }, { "Band4 BW", "0.17", "12", false }, { "Band4 Gain", "-20", "20", false },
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

    const auto findByName = [&] (const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (int i = parameters.size(); --i >= 0;) // the product's own "Bypass" comes after the port's
            if (parameters[i]->getName (100) == name)
                return parameters[i];
        return nullptr;
    };

    for (int i = 0; i < 32; ++i)
    {
        const auto& row = parameterRows[i];
        SCOPED_TRACE (row.name);
        auto* param = byIndex ? parameters[i] : findByName (row.name);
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
