// The preset menu of the built VST3 and LV2 plug-ins while the host's thread is busy: a
// single click on the preset name opens the menu once the double-click time is up, and
// a click elsewhere in that time cancels it. Here the host holds its thread (as under a
// heavy session) while the X server already has the next click, so the plug-in's timer
// is due before the plug-in has read that click: the click must still cancel the menu
// and act. Real clicks (XTest) on an X server of the test's own.
//
// The strict form of this case, which checks that the wait had begun before the thread
// was held, is the editor test's (PresetMenuBusyDesktopTest.cpp); a host sees the
// plug-in only from outside, so here the press on the name gets 150 ms to be read.

#include "host/PluginHosting.h"
#include "support/MessagePump.h"
#include "support/PrivateDisplay.h"
#include "support/XTestInput.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using hosttest::Format;

namespace
{
using testutil::pumpMessages;
using testutil::pumpUntil;

/** The editor's 500 x 400 design shows at 125 %; where its controls are, in pixels. */
const juce::Point<int> presetNameCentre { 312, 17 };
const juce::Point<int> phaseButtonCentre { 100, 280 };

class PresetMenuBusyHostDesktop : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (PresetMenuBusyHostDesktop, AClickThePluginReadsLateCancelsTheMenuAndActs)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    testutil::XTestInput input;
    testutil::XWindows windows;
    ASSERT_TRUE (input.isAvailable() && windows.isAvailable());

    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* phase = hosttest::findParameter (*plugin, "Phase Mode");
    ASSERT_NE (phase, nullptr);

    // LV2 hosts hand an edit from the plug-in's window over with audio blocks: audio
    // plays whenever the host's thread runs.
    hosttest::Playback playback (*plugin);
    const auto hostRuns = [&playback] (int ms) { playback.playFor (ms); };
    const auto hostIsBusy = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
    {
        hosttest::HostWindow window (*plugin, { 100, 80 }, 0);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return window.window.isShowing() && window.editor->getWidth() == 625; }, 3000));
        input.wait = hostRuns;
        input.wait (500);

        const auto pluginClient = windows.findForeignClientBelow (window.nativeWindow());
        ASSERT_NE (pluginClient, 0u) << "no window of the plug-in below the host's window";
        const auto pluginWindowsOnTop = [&] { return windows.countTopLevelWindowsOf (pluginClient); };

        struct Case
        {
            const char* what;
            bool clickPhase; // else nothing follows the click on the name
        };
        for (const Case c : { Case { "a click on the phase button", true }, Case { "nothing else", false } })
        {
            SCOPED_TRACE (c.what);
            const auto origin = window.editor->getScreenPosition();
            const auto name = origin + presetNameCentre;
            const auto button = origin + phaseButtonCentre;
            const int windowsBefore = pluginWindowsOnTop();
            const bool phaseBefore = phase->getValue() > 0.5f;

            // The click on the name is read while the host runs; then the host holds its
            // thread past the double-click time while the next click reaches the server.
            input.moveTo (name.x, name.y, 40);
            input.button (1, true, 0);
            input.button (1, false, 0);
            const auto nameClicked = std::chrono::steady_clock::now();
            playback.playFor (150);

            input.wait = hostIsBusy;
            if (c.clickPhase)
                input.click (button.x, button.y);
            std::this_thread::sleep_until (nameClicked + std::chrono::milliseconds (900));
            input.wait = hostRuns;

            if (c.clickPhase)
            {
                EXPECT_TRUE (pumpUntil ([&] { playback.playFor (20); return (phase->getValue() > 0.5f) != phaseBefore; },
                                        3000))
                    << "the click did not switch the phase mode";
                playback.playFor (300);
                EXPECT_EQ (pluginWindowsOnTop(), windowsBefore) << "the preset menu opened after the click";
            }
            else
            {
                EXPECT_TRUE (pumpUntil ([&] { playback.playFor (20); return pluginWindowsOnTop() > windowsBefore; }, 3000))
                    << "the menu did not open after a single click";
                input.key (testutil::keysym::escape);
                EXPECT_TRUE (pumpUntil ([&] { playback.playFor (20); return pluginWindowsOnTop() == windowsBefore; }, 3000))
                    << "the menu did not close";
            }
        }
    }
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, PresetMenuBusyHostDesktop, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& info) { return std::string (hosttest::name (info.param)); });
