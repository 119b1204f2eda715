// Bypass through the built VST3 binary, as a host drives it: the plug-in's own
// parameter is the host's bypass, and switching it crossfades over 50 ms.

#include "host/PluginHosting.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using hosttest::Format;

namespace
{
/** Runs blocks through a hosted instance; by default channel 0 carries a sine and
    channel 1, when the plug-in has two inputs, a sine of another frequency. */
struct HostedRun
{
    juce::AudioPluginInstance& plugin;
    double sampleRate;
    int blockSize = 512;
    std::vector<float> input[2];
    std::vector<float> output[2];
    long position = 0;

    HostedRun (juce::AudioPluginInstance& p, double rate) : plugin (p), sampleRate (rate)
    {
        input[0] = testutil::sine (441.0, rate, 60000, 0.5);
        input[1] = testutil::sine (1234.0, rate, 60000, 0.5);
    }

    void run (int numBlocks, bool hostBypass = false)
    {
        const int inputs = plugin.getTotalNumInputChannels();
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            buffer.clear();
            for (int c = 0; c < inputs; ++c)
                buffer.copyFrom (c, 0, input[c].data() + position, blockSize);

            if (hostBypass)
                plugin.processBlockBypassed (buffer, midi);
            else
                plugin.processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                output[c].insert (output[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + blockSize);
            position += blockSize;
        }
    }
};

/** The product's latency in the "minimal" phase mode. */
constexpr long latency = 5;

/** Index of the "Band1 Mode" parameter. */
constexpr int band1Mode = 16;

/** The input as the plug-in outputs it with every band off: delayed by its latency. */
float delayedInput (const std::vector<float>& x, long n)
{
    return n >= latency ? x[(size_t) (n - latency)] : 0.0f;
}

/** A stereo-out instance with every band off, so that its processed output is its
    input delayed by the latency: the same as the dry path a bypass fades to. */
std::unique_ptr<juce::AudioPluginInstance> loadWithLayout (double rate, const juce::AudioChannelSet& in)
{
    auto plugin = hosttest::load (Format::vst3, rate, 512);
    if (plugin == nullptr)
        return {};

    plugin->getParameters()[band1Mode]->setValueNotifyingHost (0.0f);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->setBusesLayout (layout)) << in.getDescription();
    plugin->prepareToPlay (rate, 512);
    return plugin;
}
} // namespace

TEST (BypassHost, ThePluginsOwnParameterIsTheHostBypass)
{
    auto plugin = hosttest::load (Format::vst3, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    // The wrapper adds no bypass of its own: the 32 slots are all there is.
    EXPECT_EQ (plugin->getParameters().size(), 32);
    EXPECT_EQ (plugin->getParameters()[0], bypass);
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST (BypassHost, HostBypassCrossfadesOverFiftyMilliseconds)
{
    // The processed path is clamped to +-1000 on its way in, the bypassed dry path is
    // not. With a constant input of +-2000 the product (every band off) outputs +-1000
    // and the dry path +-2000, both after the latency, so the output
    // y = 1000 g + 2000 (1 - g) shows the gain g of the processed signal at every sample.
    struct Case { double rate; int rampLength; };
    for (const auto& c : { Case { 48000.0, 2400 }, Case { 44100.0, 2205 } })
    {
        SCOPED_TRACE (c.rate);
        auto plugin = loadWithLayout (c.rate, juce::AudioChannelSet::stereo());
        ASSERT_NE (plugin, nullptr);
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);

        HostedRun r (*plugin, c.rate);
        r.input[0].assign (r.input[0].size(), 2000.0f);
        r.input[1].assign (r.input[1].size(), -2000.0f);
        const auto processedGain = [&] (int channel, long n)
        {
            const double x = r.input[channel][(size_t) n];
            return (x - r.output[channel][(size_t) n]) / (x / 2.0);
        };

        r.run (3);
        // The host's own bypass switch: JUCE sets the plug-in's bypass parameter.
        const long fadeOut = r.position;
        r.run (7, true);
        EXPECT_EQ (bypass->getValue(), 1.0f);

        // Released through the parameter, as automation does.
        bypass->setValueNotifyingHost (0.0f);
        // On release the dry signal is held for one block, until the engine has given
        // at least its latency of output; then the fade-in starts.
        const long fadeIn = r.position + r.blockSize;
        r.run (7);

        for (int ch = 0; ch < 2; ++ch)
            for (long n = latency; n < r.position; ++n)
            {
                double expected = 1.0;
                if (n >= fadeIn)
                    expected = std::min (1.0, (double) (n - fadeIn) / c.rampLength);
                else if (n >= fadeOut)
                    expected = std::max (0.0, 1.0 - (double) (n - fadeOut) / c.rampLength);
                ASSERT_NEAR (processedGain (ch, n), expected, 1.0e-4) << "channel " << ch << " sample " << n;
            }

        // Exactly rampLength samples each way.
        EXPECT_GT (processedGain (0, fadeOut + c.rampLength - 1), 1.0e-4);
        EXPECT_EQ (processedGain (0, fadeOut + c.rampLength), 0.0);
        EXPECT_LT (processedGain (0, fadeIn + c.rampLength - 1), 1.0 - 1.0e-4);
        EXPECT_EQ (processedGain (0, fadeIn + c.rampLength), 1.0);
        plugin->releaseResources();
    }
}

TEST (BypassHost, MonoToStereoBypassCarriesTheInputOnBothChannels)
{
    // For one input on two outputs the plug-in client hands over a second channel
    // that is not the input (JUCE 7 leaves it uncleared); the bypassed plug-in must
    // still output the mono input on both channels.
    auto plugin = loadWithLayout (48000.0, juce::AudioChannelSet::mono());
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    HostedRun r (*plugin, 48000.0);
    r.run (4);
    bypass->setValueNotifyingHost (1.0f);
    const long bypassedFrom = r.position + 2400;
    r.run (8);

    const auto& x = r.input[0];
    for (long n = 0; n < r.position; ++n)
        ASSERT_NEAR (r.output[0][(size_t) n], delayedInput (x, n), 1.0e-4) << "left, sample " << n;
    for (long n = 0; n < r.position; ++n)
        ASSERT_NEAR (r.output[1][(size_t) n], delayedInput (x, n), 1.0e-4) << "right, sample " << n;
    for (long n = bypassedFrom; n < r.position; ++n)
        ASSERT_EQ (r.output[1][(size_t) n], delayedInput (x, n)) << "right, sample " << n;
    plugin->releaseResources();
}

TEST (BypassHost, StereoBypassIsSeamless)
{
    // Processed and dry signals are the same here (every band off, both delayed by the
    // latency), so a crossfade between them must leave the signal as it is: no gap, no
    // doubling.
    auto plugin = loadWithLayout (48000.0, juce::AudioChannelSet::stereo());
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    HostedRun r (*plugin, 48000.0);
    r.run (3);
    bypass->setValueNotifyingHost (1.0f);
    r.run (3);
    bypass->setValueNotifyingHost (0.0f); // reversed halfway
    r.run (8);
    bypass->setValueNotifyingHost (1.0f);
    r.run (8);

    // The tolerance covers the single-precision gain ramps (-80 dB).
    for (int c = 0; c < 2; ++c)
        for (long n = 0; n < r.position; ++n)
            ASSERT_NEAR (r.output[c][(size_t) n], delayedInput (r.input[c], n), 1.0e-4) << "channel " << c << " sample " << n;
    plugin->releaseResources();
}
