// Opens the plug-in's own editor through the built VST3 and LV2 binaries, as a host
// does, in a real window on the X server (the tests run under Xvfb): its size, a
// click on a control reaching the host as a parameter change, repeated opening and
// closing, and closing while audio runs.
//
// Clicks are made with the X server's test extension (support/XTestInput.h), so
// they travel the same way a user's do: from the server to the plug-in's window,
// through the plug-in's own event handling, back to the host as a parameter edit.

#include "host/PluginHosting.h"
#include "support/MessagePump.h"
#include "support/XTestInput.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <malloc.h>
#include <thread>
#include <vector>

using hosttest::findParameter;
using hosttest::Format;

namespace
{
using testutil::pumpMessages;
using testutil::pumpUntil;

/** Where the host's window opens: in the bottom right corner of a large screen, away
    from where other tests' windows open. */
juce::Point<int> awayFromOtherWindows()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        if (display->totalArea.getWidth() >= 1200 && display->totalArea.getHeight() >= 900)
            return display->totalArea.getBottomRight() - juce::Point<int> (650, 525);
    return { 60, 60 };
}

/** The host's window around the plug-in's editor, away from other tests' windows. */
struct HostWindow : hosttest::HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& plugin)
        : hosttest::HostWindow (plugin, awayFromOtherWindows(), juce::ComponentPeer::windowIsTemporary)
    {
    }
};

/** Records which parameters reported a change. */
struct ChangeRecorder : juce::AudioProcessorParameter::Listener
{
    explicit ChangeRecorder (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }

    ~ChangeRecorder() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { changed.push_back (index); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioPluginInstance& plugin;
    std::vector<int> changed;
};

class EditorHostDesktop : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (EditorHostDesktop, OpensAt125PercentAndAClickReachesTheHost)
{
    testutil::XTestInput input;
    if (! input.isAvailable())
        GTEST_SKIP() << "no X server with the test extension";
    input.wait = [] (int ms) { pumpMessages (ms); };

    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, 512);

    // The phase-match button: a plain toggle of "Phase Mode". (The power button has
    // tests of its own, beside an LV2 host's "enabled" port: BypassHostTest.cpp.)
    auto* phase = findParameter (*plugin, "Phase Mode");
    ASSERT_NE (phase, nullptr);
    ASSERT_LT (phase->getValue(), 0.5f);

    HostWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return window.editor->getWidth() == 625 && window.editor->getHeight() == 500; }, 3000))
        << window.editor->getWidth() << " x " << window.editor->getHeight();
    pumpMessages (300); // the plug-in's window is mapped and painted

    ChangeRecorder recorder (*plugin);

    // The phase-match button: (70, 214, 20, 20) in the 500 x 400 design, scaled by 1.25.
    // LV2 hosts hand an edit from the plug-in's window to the plug-in with the next
    // audio block, so audio runs meanwhile (here on the message thread). A window of
    // another test process may cover this one for a moment: then it is raised and
    // clicked again.
    juce::AudioBuffer<float> buffer (std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    bool switched = false;
    for (int attempt = 0; attempt < 3 && ! switched; ++attempt)
    {
        window.window.toFront (false);
        pumpMessages (50);
        const auto button = window.editor->getScreenPosition() + juce::Point<int> (100, 280);
        input.click (button.x, button.y);
        switched = pumpUntil ([&]
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            return phase->getValue() > 0.5f;
        }, 2000);
    }
    EXPECT_TRUE (switched) << "the click did not switch the phase mode";
    EXPECT_FALSE (recorder.changed.empty());
    EXPECT_NE (std::find (recorder.changed.begin(), recorder.changed.end(), phase->getParameterIndex()),
               recorder.changed.end());
    plugin->releaseResources();
}

TEST_P (EditorHostDesktop, TwentyOpenCloseCyclesLeaveNothingBehind)
{
    testutil::XWindows windows;
    if (! windows.isAvailable())
        GTEST_SKIP() << "no X server";

    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    // Each window stays open until it has settled (the editor sets its size once more
    // 100 ms after opening). Closing a JUCE 7 host's LV2 window while the X server still
    // reports a resize of the plug-in's window can make the host's own embedding
    // component run a posted callback after it was deleted; that is the hosting side's
    // fault, not the plug-in's, so the windows are not closed within that time.
    unsigned long pluginClient = 0;
    const auto cycle = [&plugin, &windows, &pluginClient]
    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        pumpMessages (200);
        ASSERT_EQ (window.editor->getWidth(), 625);
        if (pluginClient == 0)
            pluginClient = windows.findForeignClientBelow (window.nativeWindow());
    };

    // The first cycles fill the caches that live as long as the process (fonts, the
    // plug-in's own hidden X window, the X connection's resources); what the later ones
    // leave behind would be a leak.
    cycle();
    cycle();
    pumpMessages (100);
    ASSERT_NE (pluginClient, 0u) << "no window of the plug-in below the host's window";
    const int windowsBefore = windows.countTopLevelWindowsOf (pluginClient);
    malloc_trim (0);
    const auto heapBefore = mallinfo2().uordblks;

    for (int i = 0; i < 20; ++i)
        cycle();

    pumpMessages (200);
    malloc_trim (0);
    const auto heapAfter = mallinfo2().uordblks;
    EXPECT_EQ (windows.countTopLevelWindowsOf (pluginClient), windowsBefore);
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);

    const auto growth = (long long) heapAfter - (long long) heapBefore;
    RecordProperty ("heap_growth_bytes", std::to_string (growth));
    EXPECT_LT (growth, 256 * 1024) << "heap grew by " << growth << " bytes over 20 cycles";
    plugin->releaseResources();
}

TEST_P (EditorHostDesktop, ClosingWhileAudioRunsIsSafe)
{
    testutil::XWindows windows;
    if (! windows.isAvailable())
        GTEST_SKIP() << "no X server";

    auto plugin = hosttest::load (GetParam(), 48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        const int channels = std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running.load())
        {
            for (int i = 0; i < 256; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0)
                for (int c = 0; c < channels; ++c)
                    buffer.setSample (c, i, 0.5f * (float) std::sin (phase));
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int i = 0; i < 6; ++i)
    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        pumpMessages (200 + 20 * i); // the display receives spectrum records meanwhile
    }

    const int blocksAfterClosing = blocks.load();
    pumpMessages (100);
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), blocksAfterClosing); // audio kept running after the editors closed
    EXPECT_TRUE (finite.load());
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorHostDesktop, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& info) { return std::string (hosttest::name (info.param)); });
