// The built plug-in's editor closed by the host in the middle of a drag, in a host's
// window, driven by real pointer events from the X server (XTest), each case on an X
// server of its own, without and with a window manager (openbox): the press went to the
// plug-in's window, whose copy of JUCE never sees the release. After the editor opens
// again, the first drag moves its slider, and the host saw the interrupted drag's change
// gesture end.
//
// The plug-in's components live in its own copy of JUCE, so positions come from the
// editor's design layout (500 x 400, shown at 125 %).

#include "host/PluginHosting.h"
#include "support/MessagePump.h"
#include "support/PrivateDisplay.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using testutil::Desktop;
using testutil::pumpMessages;
using testutil::pumpUntil;

constexpr float editorScale = 1.25f;

/** The centres of the level sliders of harmonics 2 and 3 in the design layout: 40 wide,
    from y = 220 to 380, at x = 100 and 145. */
constexpr float levelH2X = 120.0f, levelH3X = 165.0f, levelSliderY = 300.0f;

juce::Point<int> designPoint (juce::Point<int> origin, float x, float y)
{
    return origin + juce::Point<float> (x * editorScale, y * editorScale).roundToInt();
}

/** The host's window, opened once the editor has its scaled size. */
struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& plugin) : host (plugin, { 100, 80 }, 0)
    {
        if (host.editor == nullptr)
            return;
        pumpUntil ([this] { return host.window.isShowing(); }, 2000);
        ready = pumpUntil ([this] { return host.editor->getWidth() == 625; }, 3000);
        pumpMessages (300);
        host.window.toFront (true);
        pumpMessages (100);
    }

    juce::Point<int> origin() { return host.editor->getScreenPosition(); }

    hosttest::HostWindow host;
    bool ready = false;
};

/** Counts the change gestures the plug-in opens and closes, per parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override { (starting ? begun : ended)[index]++; }

    std::map<int, int> begun, ended;
};

class EditorReopenHostDesktop : public testing::TestWithParam<std::tuple<hosttest::Format, Desktop>>
{
};
} // namespace

TEST_P (EditorReopenHostDesktop, FirstDragAfterTheEditorClosedMidDragMovesTheSlider)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    testutil::XTestInput input;
    ASSERT_TRUE (input.isAvailable());

    auto plugin = hosttest::load (format, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    auto* levelH2 = hosttest::findParameter (*plugin, "Level H2");
    auto* levelH3 = hosttest::findParameter (*plugin, "Level H3");
    ASSERT_NE (levelH2, nullptr);
    ASSERT_NE (levelH3, nullptr);

    GestureCounter gestures;
    levelH3->addListener (&gestures);

    // LV2 hosts hand the plug-in's edits over with audio blocks: audio runs meanwhile.
    hosttest::Playback playback (*plugin);
    input.wait = [&playback] (int ms) { playback.playFor (ms); };

    {
        auto first = std::make_unique<OpenEditor> (*plugin);
        ASSERT_NE (first->host.editor, nullptr);
        ASSERT_TRUE (first->ready);

        // A press on the H3 slider and a drag down, then the host closes the editor
        // while the button is still held; the button comes up over nothing of the
        // plug-in's.
        const auto from = designPoint (first->origin(), levelH3X, levelSliderY);
        const float before = levelH3->getValue();
        input.moveTo (from.x, from.y, 60);
        input.button (1, true, 60);
        for (int i = 1; i <= 6; ++i)
            input.moveTo (from.x, from.y + 8 * i, 30);
        input.wait (100);
        ASSERT_NE (levelH3->getValue(), before) << "the drag before the close moved nothing";

        first.reset();
        input.wait (100);
        input.button (1, false, 300);
    }

    // The drag's gesture ended with the editor, though no release ever reached it.
    EXPECT_EQ (gestures.begun[levelH3->getParameterIndex()], gestures.ended[levelH3->getParameterIndex()])
        << "the interrupted drag's change gesture stayed open";

    {
        OpenEditor second (*plugin);
        ASSERT_NE (second.host.editor, nullptr);
        ASSERT_TRUE (second.ready);

        struct Drag
        {
            const char* name;
            juce::AudioProcessorParameter* parameter;
            float x;
        };
        for (const auto& drag : { Drag { "first drag, H2", levelH2, levelH2X }, Drag { "second drag, H3", levelH3, levelH3X } })
        {
            SCOPED_TRACE (drag.name);
            const auto from = designPoint (second.origin(), drag.x, levelSliderY);
            const float before = drag.parameter->getValue();
            input.drag (from.x, from.y, from.x, from.y - 50, 6);
            input.wait (100);
            EXPECT_NE (drag.parameter->getValue(), before) << "the drag changed nothing";
        }
    }

    levelH3->removeListener (&gestures);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorReopenHostDesktop,
                          testing::Combine (testing::Values (hosttest::Format::vst3, hosttest::Format::lv2),
                                            testing::Values (Desktop::bare, Desktop::openbox)),
                          [] (const testing::TestParamInfo<std::tuple<hosttest::Format, Desktop>>& info)
                          {
                              return std::string (hosttest::name (std::get<0> (info.param))) + "_"
                                     + testutil::desktopName (std::get<1> (info.param));
                          });
