// Bypass through the built binaries, as hosts drive them. VST3: the plug-in's own
// parameter is the host's bypass, and switching it crossfades over 50 ms. LV2: the
// host's switch is the plug-in's "enabled" port beside the plug-in's own bypass
// parameter; the later change of the two decides, whether it comes from the host or
// from the power button in the plug-in's editor (clicked with real X events).

#include "host/PluginHosting.h"
#include "support/MessagePump.h"
#include "support/PrivateDisplay.h"
#include "support/SignalMeasure.h"
#include "support/TestOutput.h"
#include "support/XScreenImage.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

//==============================================================================
// LV2

namespace
{
/** What the last block of a run carried. */
enum class Heard
{
    dry,       // the input delayed by the reported latency, sample for sample
    processed, // silence: the processed path of an Lv2Run carries nothing
    neither
};

const char* describe (Heard h)
{
    return h == Heard::dry ? "dry" : h == Heard::processed ? "processed" : "neither";
}

/** An LV2 instance playing a sine block by block, as a host plays, whose processed
    output is silent (Level H1 at its lowest, every band off): so each block shows
    whether the plug-in was bypassed. JUCE's LV2 hosting lists the host's switch (the
    plug-in's "enabled" port) as a "Bypass" parameter of its own before the plug-in's. */
struct Lv2Run
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    std::unique_ptr<juce::AudioPluginInstance> plugin = hosttest::load (Format::lv2, rate, blockSize);
    juce::AudioProcessorParameter* hostSwitch = nullptr;   // 1 = the host bypasses
    juce::AudioProcessorParameter* pluginBypass = nullptr; // the plug-in's parameter, as the host sees it
    bool ready = false;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    long position = 0;

    Lv2Run()
    {
        if (plugin == nullptr)
            return;
        hostSwitch = plugin->getBypassParameter();
        pluginBypass = hosttest::findParameter (*plugin, "Bypass");
        auto* levelH1 = hosttest::findParameter (*plugin, "Level H1");
        auto* band1Mode = hosttest::findParameter (*plugin, "Band1 Mode");
        if (hostSwitch == nullptr || pluginBypass == nullptr || pluginBypass == hostSwitch || levelH1 == nullptr
            || band1Mode == nullptr)
            return;

        levelH1->setValueNotifyingHost (0.0f);
        band1Mode->setValueNotifyingHost (0.0f);
        plugin->prepareToPlay (rate, blockSize);
        buffer.setSize (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), blockSize);
        ready = true;
    }

    ~Lv2Run()
    {
        if (ready)
            plugin->releaseResources();
    }

    void run (int numBlocks)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            buffer.clear();
            const auto x = testutil::sine (441.0, rate, blockSize, 0.5, 0.0, position);
            for (int c = 0; c < plugin->getTotalNumInputChannels(); ++c)
                buffer.copyFrom (c, 0, x.data(), blockSize);
            plugin->processBlock (buffer, midi);
            position += blockSize;
        }
    }

    /** Plays for about ms milliseconds, near real time, while the message loop runs. */
    void playFor (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        do
        {
            run (1);
            testutil::pumpMessages (10);
        } while (juce::Time::getMillisecondCounter() < end);
    }

    Heard lastBlock() const
    {
        const auto x = testutil::sine (441.0, rate, blockSize, 0.5, 0.0, position - blockSize - plugin->getLatencySamples());
        float dryError = 0.0f, level = 0.0f;
        for (int c = 0; c < plugin->getTotalNumOutputChannels(); ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample (c, i);
                dryError = std::max (dryError, std::abs (y - x[(size_t) i]));
                level = std::max (level, std::abs (y));
            }
        if (dryError <= 1.0e-6f)
            return Heard::dry;
        return level <= 1.0e-4f ? Heard::processed : Heard::neither;
    }

    /** "bypass" of "params" in the state the host would save now; -1 when missing. */
    int savedBypass()
    {
        juce::MemoryBlock hostState;
        plugin->getStateInformation (hostState);
        const auto xml = juce::parseXML (hosttest::lv2PluginState (hostState).toString());
        const auto* params = xml != nullptr ? xml->getChildByName ("params") : nullptr;
        return params != nullptr ? params->getIntAttribute ("bypass", -1) : -1;
    }

    /** Checks sound, saved state and the host's view of the plug-in's parameter. */
    void expectBypassed (bool bypassed)
    {
        EXPECT_STREQ (describe (lastBlock()), describe (bypassed ? Heard::dry : Heard::processed));
        EXPECT_EQ (savedBypass(), bypassed ? 1 : 0);
        EXPECT_EQ (pluginBypass->getValue(), bypassed ? 1.0f : 0.0f);
    }
};

/** Counts the parameter changes a hosted instance reports to its host. */
struct ParameterChangeCounter : juce::AudioProcessorListener
{
    explicit ParameterChangeCounter (juce::AudioProcessor& p) : processor (p), counts ((size_t) p.getParameters().size())
    {
        processor.addListener (this);
    }
    ~ParameterChangeCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if ((size_t) index < counts.size())
            ++counts[(size_t) index];
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int total() const
    {
        int sum = 0;
        for (int c : counts)
            sum += c;
        return sum;
    }
    void reset() { std::fill (counts.begin(), counts.end(), 0); }

    juce::AudioProcessor& processor;
    std::vector<int> counts;
};
} // namespace

TEST (BypassHost, Lv2HostSwitchAndThePluginsBypassTheLaterChangeWins)
{
    Lv2Run r;
    ASSERT_TRUE (r.ready);
    r.playFor (300);
    {
        SCOPED_TRACE ("start");
        r.expectBypassed (false);
    }

    struct Step
    {
        const char* what;
        bool hostsSwitch; // else the plug-in's parameter
        bool on;
        bool bypassed;
    };
    const Step steps[] = {
        { "the host switches off", true, true, true },
        { "the plug-in resumes while the host's switch stays off", false, false, false },
        { "the plug-in bypasses", false, true, true },
        { "the host switches on", true, false, false },
        { "the plug-in bypasses again", false, true, true },
        { "the host switches off", true, true, true },
        { "the host switches on again", true, false, false },
    };

    float hostSwitch = 0.0f;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        (step.hostsSwitch ? r.hostSwitch : r.pluginBypass)->setValueNotifyingHost (step.on ? 1.0f : 0.0f);
        if (step.hostsSwitch)
            hostSwitch = step.on ? 1.0f : 0.0f;

        // The 50 ms crossfade, then the plug-in's timer hands the change to its state and
        // reports it to the host with the next block.
        r.playFor (400);
        r.expectBypassed (step.bypassed);
        EXPECT_EQ (r.hostSwitch->getValue(), hostSwitch); // the plug-in never moves the host's switch
    }
}

TEST (BypassHost, Lv2SwitchesCrossfadeOverFiftyMillisecondsAgainstTheAlignedInput)
{
    Lv2Run r;
    ASSERT_TRUE (r.ready);
    r.playFor (300);
    const int latency = r.plugin->getLatencySamples();
    EXPECT_EQ (latency, 5);

    // The processed path is silent, so the output is the input delayed by the latency
    // times the dry path's gain; measured where the input is not near a zero crossing.
    const auto expectDryGain = [&] (int numBlocks, const std::function<double (long)>& expected)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            r.run (1);
            const long start = (long) b * Lv2Run::blockSize;
            const auto x = testutil::sine (441.0, Lv2Run::rate, Lv2Run::blockSize, 0.5, 0.0,
                                           r.position - Lv2Run::blockSize - latency);
            for (int c = 0; c < r.plugin->getTotalNumOutputChannels(); ++c)
                for (int i = 0; i < Lv2Run::blockSize; ++i)
                    if (std::abs (x[(size_t) i]) > 0.05f)
                        ASSERT_NEAR (r.buffer.getSample (c, i) / x[(size_t) i], expected (start + i), 1.0e-4)
                            << "channel " << c << ", sample " << start + i;
        }
    };

    {
        SCOPED_TRACE ("the host switches off: the fade starts with the next block");
        r.hostSwitch->setValueNotifyingHost (1.0f);
        expectDryGain (8, [] (long n) { return std::min (1.0, (double) n / 2400.0); });
    }
    {
        SCOPED_TRACE ("the plug-in resumes: dry while the engine fills its latency, then the fade");
        r.pluginBypass->setValueNotifyingHost (0.0f);
        expectDryGain (8, [] (long n) { return n < 512 ? 1.0 : std::max (0.0, 1.0 - (double) (n - 512) / 2400.0); });
    }
    EXPECT_EQ (r.hostSwitch->getValue(), 1.0f);
}

TEST (BypassHost, Lv2BlocksReportNoParameterChangeThatDidNotHappen)
{
    Lv2Run r;
    ASSERT_TRUE (r.ready);
    r.playFor (300);

    ParameterChangeCounter counter (*r.plugin);
    const auto start = r.position;
    r.playFor (1000);
    ASSERT_GE (r.position - start, 40L * Lv2Run::blockSize);
    EXPECT_EQ (counter.total(), 0) << "parameter changes reported while nothing changed";

    // The host's switch is reported once, as a change of the plug-in's bypass.
    r.hostSwitch->setValueNotifyingHost (1.0f);
    counter.reset();
    r.playFor (1000);
    EXPECT_EQ (counter.counts[(size_t) r.pluginBypass->getParameterIndex()], 1);
    EXPECT_EQ (counter.total(), 1);
    r.expectBypassed (true);
}

//==============================================================================
namespace
{
class Lv2PowerButtonDesktop : public testing::TestWithParam<testutil::Desktop>
{
};

/** The editor shows its 500 x 400 design at 125 %; the power button's place in it. */
constexpr float editorScale = 1.25f;
const juce::Rectangle<float> powerButtonDesign { 477.0f, 4.0f, 20.0f, 20.0f };

/** How much of the power button shows the lit (on) colour: the share of its pixels
    that are strongly coloured. Unlit, the icon is a pale grey over the background. */
double litShare (const juce::Image& icon)
{
    int lit = 0;
    for (int y = 0; y < icon.getHeight(); ++y)
        for (int x = 0; x < icon.getWidth(); ++x)
            if (icon.getPixelAt (x, y).getSaturation() > 0.5f && icon.getPixelAt (x, y).getBrightness() > 0.4f)
                ++lit;
    return icon.isValid() ? (double) lit / (icon.getWidth() * icon.getHeight()) : 0.0;
}
} // namespace

TEST_P (Lv2PowerButtonDesktop, EachClickSwitchesBypassAsOneUndoStepBesideTheHostsSwitch)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    testutil::XTestInput input;
    ASSERT_TRUE (input.isAvailable());

    Lv2Run r;
    ASSERT_TRUE (r.ready);
    {
        hosttest::HostWindow window (*r.plugin, { 100, 80 }, 0);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (testutil::pumpUntil ([&] { return window.window.isShowing(); }, 2000));
        window.window.toFront (true);
        ASSERT_TRUE (testutil::pumpUntil ([&] { return window.editor->getWidth() == 625; }, 3000));

        // LV2 hosts hand the plug-in's edits over with audio blocks: audio plays meanwhile.
        input.wait = [&] (int ms) { r.playFor (ms); };
        input.wait (300);

        const auto origin = window.editor->getScreenPosition().toFloat();
        const auto area = (powerButtonDesign * editorScale + origin).getSmallestIntegerContainer();
        const auto button = area.getCentre();

        int stepNumber = 0;
        float hostSwitch = 0.0f;
        const auto check = [&] (const char* what, bool bypassed)
        {
            SCOPED_TRACE (what);
            // The crossfade, the plug-in's hand-over to the host with the next block, a
            // repaint, and the editor closing the undo step (every 500 ms).
            input.wait (700);
            r.expectBypassed (bypassed);
            EXPECT_EQ (r.hostSwitch->getValue(), hostSwitch);

            const auto icon = testutil::grabScreenArea (area);
            testutil::saveImageForReview (icon.rescaled (icon.getWidth() * 8, icon.getHeight() * 8,
                                                         juce::Graphics::lowResamplingQuality),
                                          juce::String ("Lv2PowerButton_") + testutil::desktopName (GetParam()) + "_"
                                              + juce::String (++stepNumber));
            const auto share = litShare (icon);
            if (bypassed)
                EXPECT_LT (share, 0.02) << "the power button is lit while bypassed";
            else
                EXPECT_GT (share, 0.1) << "the power button is not lit while processing";
        };
        const auto setHostSwitch = [&] (bool off)
        {
            hostSwitch = off ? 1.0f : 0.0f;
            r.hostSwitch->setValueNotifyingHost (hostSwitch);
        };

        // A new window shows nothing until the editor has painted it, which takes longer
        // on a loaded machine: look at the button only once the screen shows it.
        const auto shown = [&]
        {
            const auto icon = testutil::grabScreenArea (area);
            for (int y = 0; y < icon.getHeight(); ++y)
                for (int x = 0; x < icon.getWidth(); ++x)
                    if (icon.getPixelAt (x, y).getBrightness() > 0.1f)
                        return true;
            return false;
        };
        for (int i = 0; i < 50 && ! shown(); ++i)
            r.playFor (100);
        ASSERT_TRUE (shown()) << "the editor never appeared on the screen";

        check ("start", false);
        input.click (button.x, button.y);
        check ("the first click bypasses", true);
        input.click (button.x, button.y);
        check ("the second click resumes", false);
        input.click (button.x, button.y);
        check ("the third click bypasses", true);
        input.key ('z', { testutil::keysym::control });
        check ("Ctrl+Z undoes the third click", false);
        input.key ('z', { testutil::keysym::control });
        check ("Ctrl+Z undoes the second click", true);

        setHostSwitch (true);
        check ("the host switches off while bypassed", true);
        setHostSwitch (false);
        check ("the host switches on: later than the plug-in's bypass", false);
        setHostSwitch (true);
        check ("the host switches off: the button shows it", true);
        input.click (button.x, button.y);
        check ("a click resumes while the host's switch stays off", false);
    }
}

INSTANTIATE_TEST_SUITE_P (Desktops, Lv2PowerButtonDesktop,
                          testing::Values (testutil::Desktop::bare, testutil::Desktop::openbox),
                          testutil::desktopTestName);
