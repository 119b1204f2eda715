// Loads the built plug-in binaries through JUCE's own hosting, as a host does.

#include "host/PluginHosting.h"

#include <gtest/gtest.h>

using hosttest::Format;

namespace
{
class HostLoad : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (HostLoad, FindsAndInstantiatesThePlugin)
{
    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Orvelle");
    // Slot 0 is the plug-in's own bypass (LV2 hosts see the "enabled" port as well).
    ASSERT_GE (plugin->getParameters().size(), 32);
    EXPECT_FALSE (plugin->acceptsMidi());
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
