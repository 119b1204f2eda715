// Opens the plug-in's own editor through the built VST3 and LV2 binaries, as a host
// does, in a real window on the X server (the tests run under Xvfb): its size, a
// click on a control reaching the host as a parameter change, repeated opening and
// closing, and closing while audio runs.
//
// Clicks are made with the X server's test extension (libXtst, opened at run time),
// so they travel the same way a user's do: from the server to the plug-in's window,
// through the plug-in's own event handling, back to the host as a parameter edit.

#include "host/PluginHosting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <dlfcn.h>
#include <malloc.h>
#include <thread>
#include <vector>

using hosttest::findParameter;
using hosttest::Format;

namespace
{
void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Pumps the message loop until done() holds or timeoutMs passed; returns done(). */
template <typename Done>
bool pumpUntil (Done done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (10);
    }
    return true;
}

/** The X server's test extension (fake pointer moves and clicks) and a look at the
    server's windows, on a connection of its own. Windows of other test processes come
    and go meanwhile: queries about them trap the errors a vanished window gives. */
class XServer
{
public:
    XServer()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;

        openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
        sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
        defaultRoot = reinterpret_cast<DefaultRoot> (dlsym (x11, "XDefaultRootWindow"));
        queryTree = reinterpret_cast<QueryTree> (dlsym (x11, "XQueryTree"));
        xfree = reinterpret_cast<Free> (dlsym (x11, "XFree"));
        setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler"));
        fakeMotion = reinterpret_cast<FakeMotion> (dlsym (xtst, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<FakeButton> (dlsym (xtst, "XTestFakeButtonEvent"));

        if (openDisplay != nullptr && closeDisplay != nullptr && sync != nullptr && defaultRoot != nullptr
            && queryTree != nullptr && xfree != nullptr && setErrorHandler != nullptr && fakeMotion != nullptr
            && fakeButton != nullptr)
            display = openDisplay (nullptr);
    }

    ~XServer()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (xtst != nullptr)
            dlclose (xtst);
        if (x11 != nullptr)
            dlclose (x11);
    }

    bool isAvailable() const { return display != nullptr; }

    void click (juce::Point<int> screen)
    {
        fakeMotion (display, -1, screen.x, screen.y, 0);
        sync (display, 0);
        pump (30);
        fakeButton (display, 1, 1, 0);
        sync (display, 0);
        pump (30);
        fakeButton (display, 1, 0, 0);
        sync (display, 0);
    }

    /** The X client that made a window: the resource base of its id. */
    static unsigned long clientOf (unsigned long window) { return window & ~(unsigned long) 0x1fffff; }

    /** A client other than the owner of window that has windows below it (the plug-in,
        below the host's window); 0 when there is none. */
    unsigned long findForeignClientBelow (unsigned long window)
    {
        for (auto child : children (window))
        {
            if (clientOf (child) != clientOf (window))
                return clientOf (child);
            if (auto found = findForeignClientBelow (child))
                return found;
        }
        return 0;
    }

    /** Top-level windows (children of the root) that client made. */
    int countTopLevelWindowsOf (unsigned long client)
    {
        int n = 0;
        for (auto child : children (defaultRoot (display)))
            n += clientOf (child) == client ? 1 : 0;
        return n;
    }

private:
    std::vector<unsigned long> children (unsigned long window)
    {
        // Xlib's error handler is the process's; it is swapped only around this
        // synchronous query on the message thread, where JUCE makes its own X calls.
        const auto previous = setErrorHandler ([] (void*, void*) { return 0; });
        unsigned long root = 0, parent = 0;
        unsigned long* list = nullptr;
        unsigned int n = 0;
        std::vector<unsigned long> result;
        if (queryTree (display, window, &root, &parent, &list, &n) != 0)
            result.assign (list, list + n);
        if (list != nullptr)
            xfree (list);
        sync (display, 0);
        setErrorHandler (previous);
        return result;
    }

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using Sync = int (*) (void*, int);
    using DefaultRoot = unsigned long (*) (void*);
    using QueryTree = int (*) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
    using Free = int (*) (void*);
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned int, int, unsigned long);

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    Sync sync = nullptr;
    DefaultRoot defaultRoot = nullptr;
    QueryTree queryTree = nullptr;
    Free xfree = nullptr;
    SetErrorHandler setErrorHandler = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
};

/** The host's view of the plug-in's editor inside a window of the host's own. As hosts
    do, the editor goes first and then the window it lived in. The window opens in the
    bottom right corner of a large screen, away from where other tests' windows open. */
struct HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& plugin)
    {
        editor.reset (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            return;

        juce::Point<int> position (60, 60);
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            if (display->totalArea.getWidth() >= 1200 && display->totalArea.getHeight() >= 900)
                position = display->totalArea.getBottomRight() - juce::Point<int> (650, 525);

        window.setBounds (position.x, position.y, editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
    }

    ~HostWindow()
    {
        editor.reset();
        window.removeFromDesktop();
    }

    unsigned long nativeWindow()
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    /** Follows the editor's size, as a host window does. */
    struct Window : juce::Component
    {
        void childBoundsChanged (juce::Component* child) override
        {
            if (child != nullptr)
                setSize (child->getWidth(), child->getHeight());
        }
    };

    Window window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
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
    XServer x;
    if (! x.isAvailable())
        GTEST_SKIP() << "no X server with the test extension";

    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());
    plugin->prepareToPlay (48000.0, 512);

    // The phase-match button: a plain toggle of "Phase Mode". (Bypass would not do: an
    // LV2 host owns it through its "enabled" port, which JUCE's LV2 wrapper writes into
    // the bypass parameter with every block.)
    auto* phase = findParameter (*plugin, "Phase Mode");
    ASSERT_NE (phase, nullptr);
    ASSERT_LT (phase->getValue(), 0.5f);

    HostWindow window (*plugin);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return window.editor->getWidth() == 625 && window.editor->getHeight() == 500; }, 3000))
        << window.editor->getWidth() << " x " << window.editor->getHeight();
    pump (300); // the plug-in's window is mapped and painted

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
        pump (50);
        x.click (window.editor->getScreenPosition() + juce::Point<int> (100, 280));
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
    XServer x;
    if (! x.isAvailable())
        GTEST_SKIP() << "no X server with the test extension";

    auto plugin = hosttest::load (GetParam(), 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    // Each window stays open until it has settled (the editor sets its size once more
    // 100 ms after opening). Closing a JUCE 7 host's LV2 window while the X server still
    // reports a resize of the plug-in's window can make the host's own embedding
    // component run a posted callback after it was deleted; that is the hosting side's
    // fault, not the plug-in's, so the windows are not closed within that time.
    unsigned long pluginClient = 0;
    const auto cycle = [&plugin, &x, &pluginClient]
    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        pump (200);
        ASSERT_EQ (window.editor->getWidth(), 625);
        if (pluginClient == 0)
            pluginClient = x.findForeignClientBelow (window.nativeWindow());
    };

    // The first cycles fill the caches that live as long as the process (fonts, the
    // plug-in's own hidden X window, the X connection's resources); what the later ones
    // leave behind would be a leak.
    cycle();
    cycle();
    pump (100);
    ASSERT_NE (pluginClient, 0u) << "no window of the plug-in below the host's window";
    const int windowsBefore = x.countTopLevelWindowsOf (pluginClient);
    malloc_trim (0);
    const auto heapBefore = mallinfo2().uordblks;

    for (int i = 0; i < 20; ++i)
        cycle();

    pump (200);
    malloc_trim (0);
    const auto heapAfter = mallinfo2().uordblks;
    EXPECT_EQ (x.countTopLevelWindowsOf (pluginClient), windowsBefore);
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);

    const auto growth = (long long) heapAfter - (long long) heapBefore;
    RecordProperty ("heap_growth_bytes", std::to_string (growth));
    EXPECT_LT (growth, 256 * 1024) << "heap grew by " << growth << " bytes over 20 cycles";
    plugin->releaseResources();
}

TEST_P (EditorHostDesktop, ClosingWhileAudioRunsIsSafe)
{
    XServer x;
    if (! x.isAvailable())
        GTEST_SKIP() << "no X server with the test extension";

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
        pump (200 + 20 * i); // the display receives spectrum records meanwhile
    }

    const int blocksAfterClosing = blocks.load();
    pump (100);
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), blocksAfterClosing); // audio kept running after the editors closed
    EXPECT_TRUE (finite.load());
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorHostDesktop, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& info) { return std::string (hosttest::name (info.param)); });
