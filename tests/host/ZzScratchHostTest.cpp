/*
 * Drives a hosted plugin's editor with synthetic mouse and key input and prints the keyboard
 * focus, parameter values and saved program name along the way. It asserts nothing itself, so the
 * printed output is the result. The steps run in one session and build on each other: a click sets
 * up the focus for the keys that follow, and the name typed late on is read back from the plugin's
 * state. Between steps, input.wait keeps audio and messages running.
 */
#include "host/PluginHosting.h"
#include "support/MessagePump.h"
#include "support/PrivateDisplay.h"
#include "support/XTestInput.h"
#include "support/XWindows.h"
#include <gtest/gtest.h>
#include <iostream>
namespace ks = testutil::keysym;
using testutil::Desktop;
using testutil::pumpMessages;
using testutil::pumpUntil;
namespace {
class ZzScratch : public testing::TestWithParam<std::tuple<hosttest::Format, Desktop>> {};
// Turns editor coordinates into screen pixels at a scale of 1.25: (255, 300) becomes (318.75,
// 375), is rounded to (319, 375) and is then added to the origin o.
juce::Point<int> dp (juce::Point<int> o, float x, float y) { return o + juce::Point<float> (x * 1.25f, y * 1.25f).roundToInt(); }
}
TEST_P (ZzScratch, Explore)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);
    testutil::XTestInput input;
    testutil::XWindows xw;
    auto plugin = hosttest::load (format, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    hosttest::HostWindow window (*plugin, { 100, 80 }, 0);
    pumpUntil ([&] { return window.window.isShowing(); }, 2000);
    pumpMessages (200);
    window.window.toFront (true);
    pumpUntil ([&] { return window.editor->getWidth() == 625; }, 3000);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Replaces the plain wait, so the plugin goes on processing silence while time passes. One
    // block is 512 / 48000 s, about 10.7 ms, close to the 10 ms of messages pumped per pass. Even
    // a wait of 0 runs one pass.
    input.wait = [&] (int ms) {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        do { buffer.clear(); plugin->processBlock (buffer, midi); pumpMessages (10); } while (juce::Time::getMillisecondCounter() < end);
    };
    input.wait (500);
    const auto top = window.nativeWindow();
    auto describe = [&] (const char* step) {
        auto f = xw.inputFocus();
        std::cout << step << ": focus " << std::hex << f << " top " << top << " chain:";
        // X uses focus values 0 (none) and 1 (pointer root) for no particular window, so the walk
        // up the parents stops at either.
        for (auto w = f; w > 1; w = xw.parent (w)) std::cout << " " << w;
        std::cout << std::dec << " within top " << xw.isWithin (f, top) << "\n";
    };
    describe ("opened");
    // Read once, and every editor click below is computed from it, so the window must stay where
    // it is.
    const auto o = window.editor->getScreenPosition();
    auto* h5 = hosttest::findParameter (*plugin, "Level H5");
    auto* mode1 = hosttest::findParameter (*plugin, "Band1 Mode");
    auto p = dp (o, 255, 300);
    input.click (p.x, p.y);
    input.wait (200);
    describe ("after click H5");
    const auto before = h5->getValue();
    input.key (0xff52); input.wait (200);
    std::cout << "H5 " << before << " -> " << h5->getValue() << "\n";
    input.key (0xff52); input.wait (1000);
    // The value before is still the one from ahead of the first key, so this line shows the change
    // of both presses together.
    std::cout << "H5 again " << before << " -> " << h5->getValue() << "\n";
    auto* phase = hosttest::findParameter (*plugin, "Phase Mode");
    auto ph = dp (o, 80, 224);
    input.click (ph.x, ph.y); input.wait (800);
    std::cout << "phase " << phase->getValue();
    input.key ('z', { ks::control }); input.wait (300);
    std::cout << " after ctrl z " << phase->getValue() << "\n";
    hosttest::findParameter (*plugin, "Band2 Mode")->setValueNotifyingHost (1.0f); input.wait (300);
    auto b = dp (o, 100, 60);
    input.moveTo (b.x, b.y); input.moveTo (b.x + 5, b.y); input.wait (300);
    describe ("hover band1");
    input.key (0xffff); input.wait (200);
    std::cout << "mode1 " << mode1->getValue() << "\n";
    auto n = dp (o, 250, 14);
    input.doubleClick (n.x, n.y); input.wait (800);
    describe ("after double-click name");
    input.type ("abc"); input.key (ks::returnKey); input.wait (300);
    juce::MemoryBlock st; plugin->getStateInformation (st);
    juce::String txt;
    // Each format wraps the state differently: LV2 gives Turtle text with the base64 in a quoted
    // string, VST3 gives XML with it in the IComponent element.
    if (format == hosttest::Format::lv2) { const auto turtle = st.toString(); const auto enc = turtle.fromFirstOccurrenceOf ("StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false); juce::MemoryBlock b; b.fromBase64Encoding (enc); txt = b.toString(); }
    else { auto head = juce::AudioProcessor::getXmlFromBinary (st.getData(), (int) st.getSize()); juce::MemoryBlock c; c.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()); txt = c.toString(); }
    std::cout << "progname: " << txt.fromFirstOccurrenceOf ("progname=\"", false, false).upToFirstOccurrenceOf ("\"", false, false) << "\n";
    input.click (n.x, n.y); input.wait (800);
    describe ("menu open");
    const auto menu = xw.findViewable ("menu");
    std::cout << "menu " << menu.x << "," << menu.y << " " << menu.width << "x" << menu.height << "\n";
    // These offsets are plain screen pixels from the menu's corner and do not go through dp.
    input.click (menu.x + 60, menu.y + 12); input.wait (800);
    describe ("after menu item 1");
    plugin->releaseResources();
}
// Two formats by two desktops make four runs.
INSTANTIATE_TEST_SUITE_P (F, ZzScratch, testing::Combine (testing::Values (hosttest::Format::vst3, hosttest::Format::lv2), testing::Values (Desktop::bare, Desktop::openbox)));
