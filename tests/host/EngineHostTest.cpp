// The engine through the real VST3 and LV2 binaries: the latency a host is told for
// each phase mode, and the harmonics of a sine.

#include "host/PluginHosting.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

using hosttest::findParameter;
using hosttest::Format;

namespace
{
class EngineHost : public testing::TestWithParam<Format>
{
};

/** The latency the host sees once the plug-in has told it. The plug-in tells the host
    from its message thread, at its next timer tick, never from the audio thread; VST3
    then passes the notice on asynchronously, and LV2 hosts read the latency port with
    the next run call. So keep playing and dispatching messages for up to a second. */
int latencySeenByTheHost (juce::AudioProcessor& plugin, double rate, int expected)
{
    for (int i = 0; i < 50 && plugin.getLatencySamples() != expected; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        hosttest::processSine (plugin, 440.0, rate, 512, 1, 0.25f);
    }
    return plugin.getLatencySamples();
}
} // namespace

TEST_P (EngineHost, ReportsTheLatencyOfEachPhaseMode)
{
    struct Case { double rate; int match; };
    for (const auto& c : { Case { 44100.0, 1764 }, Case { 48000.0, 1920 } })
    {
        SCOPED_TRACE (c.rate);
        auto plugin = hosttest::load (GetParam(), c.rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (c.rate, 512);

        hosttest::processSine (*plugin, 440.0, c.rate, 512, 2, 0.25f);
        EXPECT_EQ (latencySeenByTheHost (*plugin, c.rate, 5), 5) << "minimal";

        auto* phaseMode = findParameter (*plugin, "Phase Mode");
        ASSERT_NE (phaseMode, nullptr);
        phaseMode->setValueNotifyingHost (1.0f);
        hosttest::processSine (*plugin, 440.0, c.rate, 512, 2, 0.25f);
        EXPECT_EQ (latencySeenByTheHost (*plugin, c.rate, c.match), c.match) << "match";

        phaseMode->setValueNotifyingHost (0.0f);
        hosttest::processSine (*plugin, 440.0, c.rate, 512, 2, 0.25f);
        EXPECT_EQ (latencySeenByTheHost (*plugin, c.rate, 5), 5) << "minimal again";
        plugin->releaseResources();
    }
}

TEST_P (EngineHost, AddsTheHarmonicsOfASine)
{
    // The default state: band 1 is a low-pass at 300 Hz that takes in the 100 Hz tone;
    // harmonic k comes out at 1/k^2 of the fundamental.
    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    const auto out = hosttest::processSine (*plugin, 100.0, 48000.0, 512, 190, 0.5f); // about 2 s
    const int start = (int) out.size() - 48000;
    const double fundamental = testutil::amplitudeAt (out, start, 48000, 100.0, 48000.0);
    EXPECT_NEAR (fundamental, 0.5, 0.005);

    const double expectedDb[] = { -12.041, -19.084, -24.082, -27.959 };
    for (int k = 2; k <= 5; ++k)
    {
        const double level = testutil::gainToDb (testutil::amplitudeAt (out, start, 48000, 100.0 * k, 48000.0) / fundamental);
        // The low-pass takes about 0.1 dB off the tone that drives the harmonics.
        EXPECT_NEAR (level, expectedDb[k - 2], 0.3) << "harmonic " << k;
    }
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, EngineHost, testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (hosttest::name (info.param)); });
