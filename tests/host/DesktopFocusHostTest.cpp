// The built plug-in as users meet it, driven by real pointer and key events from the X
// server (XTest), each case on an X server of its own (Xvfb), without and with a window
// manager (openbox):
// - the preset name sheet takes the typed name and Return without a click into it, in a
//   host's window (VST3, LV2) and in the Standalone application;
// - the installation step leaves "Orvelle Manual.pdf" in the data folder of a fresh
//   HOME, and the about page's "view manual.." button of the installed plug-in hands
//   that file to the desktop's opener (a stand-in xdg-open that records its argument),
//   and Return afterwards does not press the button again;
// - keys for the control a press chose (arrows after a click on a slider, Delete on a
//   hovered band, typing into the rename field) arrive in a host's window and in the
//   Standalone application, each after another application's window had the focus;
//   hovering a band takes no keys from that window;
// - Ctrl+Z, Ctrl+Y and Shift+Ctrl+S work right after every item of the preset menu and
//   after the dialogs it opens are cancelled;
// - Ctrl+Z and Shift+Ctrl+S reach an editor the user had the host open again, one after
//   an Alt+click (which a window manager takes), and one whose window the user brings
//   back from another application with the pointer on the editor; in the host's window
//   that holds the editor alone they reach it at once when the host opens it anew or
//   shows it again and activates it, wherever the pointer rests; an editor that the
//   host opens or shows by itself takes no keys from a field of the host's main window
//   or from another application;
// - Alt pressed in the editor and released while another window or another client's
//   keyboard grab had the keys is not held when the editor gets the keys back: Ctrl+Z
//   undoes;
// - after an edit and a click on the editor's background, Tab or Shift+Tab pressed any
//   number of times and then Return or Space press nothing: no undo, no bypass, no
//   menu, no opener; in the Standalone application Tab stays inside the editor, away
//   from the Options button of the window's title bar.
//
// The plug-in's components live in its own copy of JUCE, so positions come from the
// editor's design layout (500 x 400, shown at 125 %).

#include "host/PluginHosting.h"
#include "support/MessagePump.h"
#include "support/OtherApplicationWindow.h"
#include "support/PrivateDisplay.h"
#include "support/StandInOpener.h"
#include "support/XTestInput.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace ks = testutil::keysym;

namespace
{
using testutil::Desktop;
using testutil::desktopName;
using testutil::pumpMessages;
using testutil::pumpUntil;

constexpr float editorScale = 1.25f;

/** Screen position of a point of the editor's 500 x 400 design, for an editor shown at
    125 % with its top left corner at origin. */
juce::Point<int> designPoint (juce::Point<int> origin, float x, float y)
{
    return origin + juce::Point<float> (x * editorScale, y * editorScale).roundToInt();
}

// Places in the design layout: the preset name (the centre of the name label of the
// preset bar), the title (opens the settings page) and the page's "view manual.." button.
constexpr float presetNameX = 250.0f, presetNameY = 14.0f;
constexpr float titleX = 60.0f, titleY = 14.0f;
constexpr float manualButtonX = 145.0f + 15.0f + 43.0f, manualButtonY = 73.0f + 208.0f + 9.0f;
// The level sliders of harmonics 2 and 5, band 1 of the start-up state (15 to 300 Hz,
// above its middle, where the hovered band shows its gain line), the phase-match
// button, and the empty spectrum at the right.
constexpr float level2X = 120.0f, level5X = 255.0f, levelY = 300.0f;
constexpr float band1X = 103.0f, band1Y = 78.0f;
constexpr float phaseX = 80.0f, phaseY = 224.0f;
constexpr float emptySpectrumX = 420.0f, emptySpectrumY = 110.0f;
// The editor's own background, right of the level sliders, below the spectrum.
constexpr float backgroundX = 450.0f, backgroundY = 215.0f;

namespace keysym
{
constexpr unsigned long del = 0xffff;
}

juce::File dataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Dunmere/com.dunmere.orvelle");
}

/** Marks a window that is about to be shown as one no user action showed
    (_NET_WM_USER_TIME 0), so that a window manager leaves the input focus where it is
    when the window appears, as when a host opens its windows by itself (a session being
    loaded). */
void markShownWithoutUserAction (unsigned long window)
{
    const testutil::XConnection x;
    auto internAtom = x.symbol<unsigned long (*) (void*, const char*, int)> ("XInternAtom");
    auto changeProperty = x.symbol<int (*) (void*, unsigned long, unsigned long, unsigned long, int, int,
                                            const unsigned char*, int)> ("XChangeProperty");
    auto sync = x.symbol<int (*) (void*, int)> ("XSync");
    ASSERT_TRUE (x.isOpen() && internAtom != nullptr && changeProperty != nullptr && sync != nullptr && window != 0);
    constexpr unsigned long cardinal = 6; // XA_CARDINAL
    const long noUserTime = 0;
    changeProperty (x.get(), window, internAtom (x.get(), "_NET_WM_USER_TIME", 0), cardinal, 32, 0 /* PropModeReplace */,
                    reinterpret_cast<const unsigned char*> (&noUserTime), 1);
    sync (x.get(), 0);
}

/** The host's window around the plug-in's editor, which the host brings to the front
    as the active window once it shows (unless activate is false; then, unless
    userOpened, the window manager leaves the focus where it is, see
    markShownWithoutUserAction). */
struct HostWindow : hosttest::HostWindow
{
    explicit HostWindow (juce::AudioPluginInstance& plugin, bool activate = true, bool userOpened = true)
        : hosttest::HostWindow (plugin, { 100, 80 }, 0,
                                [userOpened] (unsigned long window)
                                {
                                    if (! userOpened)
                                        markShownWithoutUserAction (window);
                                })
    {
        if (editor == nullptr)
            return;
        pumpUntil ([this] { return window.isShowing(); }, 2000);
        pumpMessages (200);
        if (activate)
            window.toFront (true);
    }
};

/** Loads the VST3 bundle at path, as a host finds an installed plug-in. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3From (const juce::File& bundlePath)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath.getFullPathName());
    if (found.isEmpty())
        return {};
    juce::String error;
    return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}

/** The screen area of the viewable window named name on the X server of DISPLAY (a
    program in another process, or a menu of the plug-in), or an empty rectangle. */
juce::Rectangle<int> findWindow (testutil::XWindows& windows, const char* name)
{
    const auto b = windows.findViewable (name);
    return { b.x, b.y, b.width, b.height };
}

/** The built plug-in in a host's window, with audio running whenever the test waits
    (LV2 hosts hand the plug-in's edits over with audio blocks), and on request another
    application's window beside it, whose events are handled meanwhile. */
struct PluginInHostWindow
{
    explicit PluginInHostWindow (hosttest::Format f) : format (f), plugin (hosttest::load (f, 48000.0, 512))
    {
        if (plugin == nullptr || ! input.isAvailable())
            return;
        plugin->prepareToPlay (48000.0, 512);
        window = std::make_unique<HostWindow> (*plugin);
        if (window->editor == nullptr)
            return;

        playback = std::make_unique<hosttest::Playback> (*plugin);
        playback->eachRound = [this]
        {
            if (other != nullptr)
                other->pump();
        };
        input.wait = [this] (int ms) { playback->playFor (ms); };
        ready = pumpUntil ([this] { return window->editor->getWidth() == 625; }, 3000);
        input.wait (300);
    }

    ~PluginInHostWindow()
    {
        window.reset();
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    /** Shows another application's window beside the host's; true when it shows. */
    bool showOtherWindow()
    {
        other = std::make_unique<testutil::OtherApplicationWindow> (800, 120, 300, 80);
        input.wait (200);
        return other->isAvailable();
    }

    /** Clicks the preset name and waits until the preset menu takes clicks; its screen
        area, or an empty rectangle when no menu appeared. */
    juce::Rectangle<int> openPresetMenu()
    {
        click (presetNameX, presetNameY);
        juce::Rectangle<int> menu;
        for (int i = 0; i < 150 && menu.isEmpty(); ++i)
        {
            input.wait (20);
            menu = findWindow (windows, "menu");
        }
        if (! menu.isEmpty())
            input.wait (300); // a menu takes no click in its first quarter second
        return menu;
    }

    /** Waits up to ms milliseconds, with audio playing, until done(); whether it was. */
    template <typename Done>
    bool waitUntil (Done&& done, int ms)
    {
        for (int waited = 0; ! done(); waited += 20)
        {
            if (waited >= ms)
                return false;
            input.wait (20);
        }
        return true;
    }

    /** The host closes the editor's window and opens a new one, made the active window
        when activate is true; see HostWindow for userOpened. */
    void reopen (bool activate, bool userOpened = true)
    {
        window.reset();
        input.wait (150);
        window = std::make_unique<HostWindow> (*plugin, activate, userOpened);
        ASSERT_NE (window->editor, nullptr);
        ASSERT_TRUE (waitUntil ([this] { return window->editor->getWidth() == 625; }, 3000)) << "the editor did not open";
        input.wait (300);
    }

    juce::Point<int> at (float x, float y) const { return designPoint (window->editor->getScreenPosition(), x, y); }
    void click (float x, float y) { const auto p = at (x, y); input.click (p.x, p.y); }
    void moveTo (float x, float y) { const auto p = at (x, y); input.moveTo (p.x, p.y, 40); }

    float value (const char* parameterName)
    {
        auto* parameter = hosttest::findParameter (*plugin, parameterName);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    hosttest::Format format;
    testutil::XTestInput input;
    testutil::XWindows windows;
    std::unique_ptr<testutil::OtherApplicationWindow> other;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<hosttest::Playback> playback;
    bool ready = false;
};

/** The screenshots in the user's pictures folder. */
int countScreenshots()
{
    return juce::File::getSpecialLocation (juce::File::userPicturesDirectory)
        .getNumberOfChildFiles (juce::File::findFiles, "Orvelle*.png");
}

/** Shift+Ctrl+S, and whether a screenshot appeared in the pictures folder. */
bool shiftCtrlSSavesAScreenshot (testutil::XTestInput& input)
{
    const int screenshots = countScreenshots();
    input.key ('s', { ks::shift, ks::control });
    for (int i = 0; i < 100; ++i)
    {
        input.wait (20);
        if (countScreenshots() == screenshots + 1)
            return true;
    }
    return false;
}

std::string formatAndDesktopName (const testing::TestParamInfo<std::tuple<hosttest::Format, Desktop>>& info)
{
    return std::string (hosttest::name (std::get<0> (info.param))) + "_" + desktopName (std::get<1> (info.param));
}

/** The Standalone application in a process of its own (with this test's HOME), ended
    when this goes, and where its editor shows once its window has appeared. */
struct StandaloneApp
{
    explicit StandaloneApp (testutil::XTestInput& input) : pid (testutil::spawnProcess ({ ORVELLE_STANDALONE_BINARY }))
    {
        if (pid <= 0)
            return;

        testutil::XWindows windows;
        for (int i = 0; i < 500 && bounds.getWidth() < 625; ++i)
        {
            input.wait (20);
            bounds = findWindow (windows, "Orvelle");
        }
        if (bounds.getWidth() < 625)
            return;
        input.wait (500); // painted and focused

        // The editor fills the window's width but a frame of equal size on each side, and
        // sits at its bottom above that frame (the title and notice bars are above).
        const int frame = (bounds.getWidth() - 625) / 2;
        origin = { bounds.getX() + frame, bounds.getBottom() - frame - 500 };
        shown = true;
    }

    ~StandaloneApp() { stop(); }

    void stop()
    {
        testutil::stopProcess (pid);
        pid = -1;
    }

    StandaloneApp (const StandaloneApp&) = delete;
    StandaloneApp& operator= (const StandaloneApp&) = delete;

    pid_t pid;
    juce::Rectangle<int> bounds;
    /** The top left corner of the editor on the screen. */
    juce::Point<int> origin;
    bool shown = false;
};

/** Opens the preset menu with a click on the name and clicks its item "save current
    preset..", then types name and Return into the sheet that opens: no click goes into
    the sheet. The menu is the plug-in's window named "menu"; its rows are the presets
    (20 units high each; the Init preset alone at first), a separator (about 10) and the
    save item. */
bool saveThroughTheNameSheet (testutil::XTestInput& input, juce::Point<int> editorOrigin, const std::string& name,
                              int presetsInMenu = 1)
{
    testutil::XWindows windows;
    const auto nameLabel = designPoint (editorOrigin, presetNameX, presetNameY);
    input.click (nameLabel.x, nameLabel.y);

    juce::Rectangle<int> menu;
    for (int i = 0; i < 150 && menu.isEmpty(); ++i)
    {
        input.wait (20);
        menu = findWindow (windows, "menu");
    }
    if (menu.isEmpty())
        return false;

    input.wait (300); // a menu takes no click in its first quarter second
    const auto saveRow = 20.0f * (float) presetsInMenu + 20.0f;
    const auto saveItem = menu.getTopLeft() + juce::Point<float> (60.0f, saveRow * editorScale).roundToInt();
    input.click (saveItem.x, saveItem.y);
    input.wait (1000); // the sheet is open
    input.type (name);
    input.key (ks::returnKey);
    return true;
}

/** A host's window with a text field of its own above the plug-in's editor, as hosts
    show a preset or name field in their plug-in windows. A press on the field moves the
    input focus to the host's window, as a host's toolkit does (this copy of JUCE would
    leave it in the plug-in's window, which lies inside the host's). */
struct HostWindowWithField : juce::Component
{
    struct Field : juce::TextEditor
    {
        void mouseDown (const juce::MouseEvent& e) override
        {
            juce::TextEditor::mouseDown (e);
            const testutil::XConnection x;
            using SetInputFocus = int (*) (void*, unsigned long, int, unsigned long);
            using Sync = int (*) (void*, int);
            auto setInputFocus = x.symbol<SetInputFocus> ("XSetInputFocus");
            auto sync = x.symbol<Sync> ("XSync");
            auto* peer = getPeer();
            if (x.isOpen() && setInputFocus != nullptr && sync != nullptr && peer != nullptr)
            {
                setInputFocus (x.get(), (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                               2 /* RevertToParent */, 0 /* CurrentTime */);
                sync (x.get(), 0);
            }
        }
    };

    explicit HostWindowWithField (juce::AudioPluginInstance& plugin)
    {
        editor.reset (plugin.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        addAndMakeVisible (field);
        addAndMakeVisible (*editor);
        setBounds (100, 80, 640, 540);
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindowWithField() override
    {
        editor.reset();
        removeFromDesktop();
    }

    void resized() override
    {
        field.setBounds (10, 5, 300, 30);
        if (editor != nullptr)
            editor->setTopLeftPosition (0, 40);
    }

    Field field;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** The host's main window, from which the editor is opened, with a field of its own,
    below the editor's window. */
struct HostMainWindow : juce::Component
{
    HostMainWindow()
    {
        addAndMakeVisible (field);
        setBounds (700, 620, 320, 60);
        addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        setVisible (true);
    }
    ~HostMainWindow() override { removeFromDesktop(); }
    void resized() override { field.setBounds (10, 15, 300, 30); }

    HostWindowWithField::Field field;
};

class NameSheetHostDesktop : public testing::TestWithParam<std::tuple<hosttest::Format, Desktop>>
{
};

class StandaloneDesktop : public testing::TestWithParam<Desktop>
{
};

class PluginKeysHostDesktop : public testing::TestWithParam<std::tuple<hosttest::Format, Desktop>>
{
};
} // namespace

//==============================================================================
TEST_P (NameSheetHostDesktop, TypedNameAndReturnSaveThePresetWithoutAClick)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    testutil::XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    input.wait = [] (int ms) { pumpMessages (ms); };

    auto plugin = hosttest::load (format, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    {
        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return window.editor->getWidth() == 625; }, 3000));
        pumpMessages (300);

        // LV2 hosts hand the plug-in's edits over with audio blocks: audio runs meanwhile.
        hosttest::Playback playback (*plugin);
        input.wait = [&playback] (int ms) { playback.playFor (ms); };

        ASSERT_TRUE (saveThroughTheNameSheet (input, window.editor->getScreenPosition(), "host typed"))
            << "no preset menu appeared";

        const auto file = dataFolder().getChildFile ("Presets/host typed.orvlpreset");
        EXPECT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }, 3000)) << "no preset saved under the typed name";
    }
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, NameSheetHostDesktop,
                          testing::Combine (testing::Values (hosttest::Format::vst3, hosttest::Format::lv2),
                                            testing::Values (Desktop::bare, Desktop::openbox)),
                          formatAndDesktopName);

//==============================================================================
TEST_P (PluginKeysHostDesktop, KeysGoToTheControlAPressChoseAndHoveringTakesNone)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    PluginInHostWindow host (format);
    ASSERT_TRUE (host.ready);
    ASSERT_TRUE (host.showOtherWindow());
    auto* band2 = hosttest::findParameter (*host.plugin, "Band2 Mode");
    ASSERT_NE (band2, nullptr);
    band2->setValueNotifyingHost (1.0f); // Delete needs a second band
    host.input.wait (100);

    struct Case
    {
        const char* name;
        std::function<void (PluginInHostWindow&)> gesture;
        std::function<bool (PluginInHostWindow&)> arrived;
    };
    float level5 = 0.0f; // after the click, before the keys
    const Case cases[] = {
        { "arrow keys after a click on a level slider",
          [&level5] (PluginInHostWindow& h)
          {
              h.click (level5X, levelY);
              h.input.wait (100);
              level5 = h.value ("Level H5");
              h.input.key (ks::up);
              h.input.key (ks::up);
          },
          [&level5] (PluginInHostWindow& h) { return h.value ("Level H5") > level5 + 0.01f; } },
        { "Delete on a hovered band after a click",
          [] (PluginInHostWindow& h)
          {
              h.click (level2X, levelY);
              h.moveTo (band1X, band1Y);
              h.moveTo (band1X + 5.0f, band1Y + 2.0f);
              h.input.wait (100);
              h.input.key (keysym::del);
          },
          [] (PluginInHostWindow& h) { return h.value ("Band1 Mode") < 0.5f; } },
        { "typing into the rename field",
          [] (PluginInHostWindow& h)
          {
              const auto name = h.at (presetNameX, presetNameY);
              h.input.doubleClick (name.x, name.y);
              h.input.wait (450); // past the double-click time
              h.input.key ('a', { ks::control });
              h.input.type ("renamed");
              h.input.key (ks::returnKey);
          },
          [] (PluginInHostWindow& h)
          {
              const auto params = hosttest::savedParams (h.format, *h.plugin);
              return params != nullptr && params->getStringAttribute ("progname") == "renamed";
          } },
    };

    // Hovering first: another application has the focus, the pointer passes over band 1.
    ASSERT_TRUE (host.other->takeFocus (host.input, host.windows));
    host.moveTo (band1X, band1Y);
    host.moveTo (band1X + 5.0f, band1Y + 2.0f);
    host.input.wait (150);
    EXPECT_TRUE (host.other->holdsInputFocus (host.windows)) << "hovering took the input focus";
    host.input.type ("abc");
    host.input.key (keysym::del);
    EXPECT_TRUE (host.waitUntil ([&] { return host.other->typed == "abc\x7f"; }, 3000))
        << "the typing went elsewhere: \"" << host.other->typed << "\"";
    EXPECT_GT (host.value ("Band1 Mode"), 0.5f) << "Delete reached the band";
    host.other->typed.clear();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (host.other->takeFocus (host.input, host.windows));
        c.gesture (host);
        bool arrived = false;
        for (int i = 0; i < 50 && ! arrived; ++i)
        {
            host.input.wait (20);
            arrived = c.arrived (host);
        }
        EXPECT_TRUE (arrived) << "the keys did not arrive";
    }
    EXPECT_EQ (host.other->typed, "") << "keys meant for the plug-in reached the other window";
}

TEST_P (PluginKeysHostDesktop, ShortcutsWorkRightAfterEveryPresetMenuChoice)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    const testutil::StandInOpener opener (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    ASSERT_TRUE (opener.isReady());
    PluginInHostWindow host (format);
    ASSERT_TRUE (host.ready);

    // Rows of the menu with only the Init preset, in design units from its top: the
    // preset, a separator, then the save, import, export and file manager items.
    struct Choice
    {
        const char* item;
        float row;
        const char* dialog; // the title of the file chooser it opens, or null
    };
    const Choice choices[] = { { "Init", 10.0f, nullptr },
                               { "manage presets in file manager..", 100.0f, nullptr },
                               { "import preset..", 60.0f, "Import a preset file (*.orvlpreset)" },
                               { "export current preset..", 80.0f, "Export current preset to disk." } };

    for (const auto& choice : choices)
    {
        SCOPED_TRACE (choice.item);

        // An edit to undo: the phase-match button (one undo step once the editor's
        // timer has closed it).
        host.click (phaseX, phaseY);
        host.input.wait (700);

        const auto menu = host.openPresetMenu();
        ASSERT_FALSE (menu.isEmpty()) << "no preset menu appeared";
        const auto item = menu.getTopLeft() + juce::Point<float> (60.0f, choice.row * editorScale).roundToInt();
        host.input.click (item.x, item.y);

        if (choice.dialog != nullptr)
        {
            bool shown = false;
            for (int i = 0; i < 150 && ! shown; ++i)
            {
                host.input.wait (20);
                shown = ! findWindow (host.windows, choice.dialog).isEmpty();
            }
            ASSERT_TRUE (shown) << "no file chooser appeared";
            host.input.wait (300);
            host.input.key (ks::escape); // the chooser's Cancel button
            for (int i = 0; i < 150 && shown; ++i)
            {
                host.input.wait (20);
                shown = ! findWindow (host.windows, choice.dialog).isEmpty();
            }
            ASSERT_FALSE (shown) << "the file chooser did not close";
        }
        ASSERT_TRUE (findWindow (host.windows, "menu").isEmpty());
        host.input.wait (150);

        const auto phase = host.value ("Phase Mode");
        host.input.key ('z', { ks::control });
        EXPECT_TRUE (host.waitUntil ([&] { return host.value ("Phase Mode") != phase; }, 3000)) << "Ctrl+Z did not arrive";

        host.input.key ('y', { ks::control });
        EXPECT_TRUE (host.waitUntil ([&] { return host.value ("Phase Mode") == phase; }, 3000)) << "Ctrl+Y did not arrive";

        EXPECT_TRUE (shiftCtrlSSavesAScreenshot (host.input)) << "Shift+Ctrl+S did not arrive";
    }
    EXPECT_EQ (opener.calls().size(), 1);
}

TEST_P (PluginKeysHostDesktop, ShortcutsReachAReopenedEditorAndOneAfterAnAltClickWithoutAPlainClick)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    PluginInHostWindow host (format);
    ASSERT_TRUE (host.ready);

    /** An edit to undo (the phase-match button, one undo step once the editor's timer
        closed it), then what happens between it and the keys, then Ctrl+Z and
        Shift+Ctrl+S with no click into the editor. */
    const auto keysArriveAfter = [&host] (const std::function<void()>& inBetween)
    {
        host.click (phaseX, phaseY);
        host.input.wait (700);
        const auto phase = host.value ("Phase Mode");

        inBetween();

        host.input.key ('z', { ks::control });
        EXPECT_TRUE (host.waitUntil ([&] { return host.value ("Phase Mode") != phase; }, 3000)) << "Ctrl+Z did not arrive";
        EXPECT_TRUE (shiftCtrlSSavesAScreenshot (host.input)) << "Shift+Ctrl+S did not arrive";
    };

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        {
            // The user has the host open the editor again where it was, under the pointer.
            SCOPED_TRACE ("the host closed and reopened the editor");
            keysArriveAfter ([&host] { host.reopen (true); });
        }
        {
            // A window manager takes Alt+click for moving the window and moves the input
            // focus to the host's window around the editor.
            SCOPED_TRACE ("an Alt+click on the editor");
            keysArriveAfter ([&host]
            {
                const auto p = host.at (backgroundX, backgroundY);
                host.input.clickWith (p.x, p.y, { ks::alt });
                host.input.wait (300);
            });
        }
    }

    // The user comes back from another application to the host's window (a click on its
    // title bar, Alt+Tab) with the pointer resting on the editor.
    ASSERT_TRUE (host.showOtherWindow());
    {
        SCOPED_TRACE ("the host's window activated again after another application had the focus");
        keysArriveAfter ([&host]
        {
            ASSERT_TRUE (host.other->takeFocus (host.input, host.windows));
            host.moveTo (backgroundX, backgroundY);
            host.window->window.toFront (true);

            // A window manager activates the window when it gets to it, later on a loaded
            // machine: the keys come once the window holds the input focus.
            const auto hostWindow = host.window->nativeWindow();
            ASSERT_TRUE (host.waitUntil ([&] { return host.windows.isWithin (host.windows.inputFocus(), hostWindow); }, 3000))
                << "the host's window was not activated";
        });
    }
}

TEST_P (PluginKeysHostDesktop, ShortcutsReachAnEditorTheHostShowsAgainWhereverThePointerRests)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    PluginInHostWindow host (format);
    ASSERT_TRUE (host.ready);
    ASSERT_TRUE (host.showOtherWindow());

    // The host's window (JUCE's own hosting) holds the editor alone and notes no user
    // time. The user was in another application; the host opens the editor anew, or
    // shows its window again, and brings it to the front.
    struct Case
    {
        const char* name;
        bool showAgain;      // else a new editor in a new window
        bool restOnEditor;   // else on the other application's window
    };
    const Case cases[] = { { "opened anew, the pointer resting on another application", false, false },
                           { "shown again, the pointer resting on another application", true, false },
                           { "shown again, the pointer resting on the editor", true, true },
                           { "opened anew, the pointer resting on the editor", false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // An edit to undo (the phase-match button, one undo step once the editor's timer
        // closed it).
        host.click (phaseX, phaseY);
        host.input.wait (700);
        const auto phase = host.value ("Phase Mode");

        ASSERT_TRUE (host.other->takeFocus (host.input, host.windows));
        if (c.showAgain)
        {
            host.window->window.setVisible (false);
            host.input.wait (200);
            host.window->window.setVisible (true);
            ASSERT_TRUE (host.waitUntil ([&] { return host.window->window.isShowing(); }, 3000));
            host.window->window.toFront (true);
        }
        else
        {
            host.reopen (true);
        }
        if (c.restOnEditor)
            host.moveTo (backgroundX, backgroundY);

        // The window manager activates the window when it gets to it, and the host's toolkit
        // and the editor each answer that, later on a loaded machine: the keys come once
        // the editor's window (the plug-in's own X client's) has held the input focus for
        // a moment.
        const auto hostWindow = host.window->nativeWindow();
        const auto pluginClient = host.windows.findForeignClientBelow (hostWindow);
        ASSERT_NE (pluginClient, 0u);
        int heldMs = 0;
        EXPECT_TRUE (host.waitUntil ([&]
        {
            heldMs = testutil::XWindows::clientOf (host.windows.inputFocus()) == pluginClient ? heldMs + 20 : 0;
            return heldMs >= 300;
        }, 5000)) << "the editor did not keep the keys (the input focus is on 0x" << std::hex << host.windows.inputFocus() << ")";

        host.input.key ('z', { ks::control });
        EXPECT_TRUE (host.waitUntil ([&] { return host.value ("Phase Mode") != phase; }, 3000)) << "Ctrl+Z did not arrive";
        EXPECT_TRUE (shiftCtrlSSavesAScreenshot (host.input)) << "Shift+Ctrl+S did not arrive";
    }
}

TEST_P (PluginKeysHostDesktop, AnEditorThatAppearsWithoutTheUserTakesNoKeys)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    PluginInHostWindow host (format);
    ASSERT_TRUE (host.ready);
    ASSERT_TRUE (host.showOtherWindow());
    HostMainWindow mainWindow;
    host.input.wait (300);

    // Whoever holds the keys (a field of the host's main window the user clicked into,
    // or another application) keeps them while the host opens or shows the editor's
    // window by itself (as while it loads a session), and the user types on: the pointer
    // stays on the window the user works in.
    struct Case
    {
        const char* name;
        bool otherApplication; // else the host's main window
        bool hideAndShow;      // else a new editor in a new window (the window hidden and
                               // shown is the one the case before opened)
    };
    const Case cases[] = { { "reopened while a field of the host's main window had the keys", false, false },
                           { "its window hidden and shown again while a field of the host's main window had the keys",
                             false, true },
                           { "reopened while another application had the keys", true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.otherApplication)
        {
            ASSERT_TRUE (host.other->takeFocus (host.input, host.windows));
            host.other->typed.clear();
        }
        else
        {
            const auto field = mainWindow.field.getScreenBounds().getCentre();
            host.input.click (field.x, field.y);
            mainWindow.field.clear();
        }

        if (c.hideAndShow)
        {
            host.window->window.setVisible (false);
            host.input.wait (200);
            host.window->window.setVisible (true);
        }
        else
        {
            host.reopen (false, false);
        }
        ASSERT_TRUE (host.waitUntil ([&] { return host.window->editor->isShowing(); }, 3000)) << "the editor did not show";

        host.input.wait (300);
        host.input.type ("abc");
        const auto typed = [&] { return c.otherApplication ? host.other->typed : mainWindow.field.getText().toStdString(); };
        EXPECT_TRUE (host.waitUntil ([&] { return typed() == "abc"; }, 3000))
            << "the editor took the keys (typed: \"" << typed() << "\")";
    }
}

TEST_P (PluginKeysHostDesktop, AModifierReleasedWhileTheEditorHadNoKeysIsNotHeldAfterwards)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    PluginInHostWindow host (format);
    ASSERT_TRUE (host.ready);
    HostMainWindow mainWindow;
    host.input.wait (300);

    const testutil::XConnection x;
    using GrabKeyboard = int (*) (void*, unsigned long, int, int, int, unsigned long);
    using UngrabKeyboard = int (*) (void*, unsigned long);
    using SetInputFocus = int (*) (void*, unsigned long, int, unsigned long);
    using Sync = int (*) (void*, int);
    auto grabKeyboard = x.symbol<GrabKeyboard> ("XGrabKeyboard");
    auto ungrabKeyboard = x.symbol<UngrabKeyboard> ("XUngrabKeyboard");
    auto setInputFocus = x.symbol<SetInputFocus> ("XSetInputFocus");
    auto sync = x.symbol<Sync> ("XSync");
    ASSERT_TRUE (x.isOpen() && grabKeyboard != nullptr && ungrabKeyboard != nullptr && setInputFocus != nullptr
                 && sync != nullptr);

    // Alt goes down while the editor has the keys and comes up while another window
    // has them, so the editor's window never sees the release; then the editor gets the
    // keys back without a click and Ctrl+Z must undo, not arrive as Ctrl+Alt+Z.
    struct Case
    {
        const char* name;
        std::function<void()> releaseAltElsewhere;
    };
    const Case cases[] = {
        { "a keyboard grab of another client's (a window manager moving a window)",
          [&]
          {
              ASSERT_EQ (grabKeyboard (x.get(), host.windows.root(), 0, 1 /* GrabModeAsync */, 1, 0 /* CurrentTime */), 0);
              sync (x.get(), 0);
              host.input.wait (100);
              host.input.keyUp (ks::alt);
              ungrabKeyboard (x.get(), 0);
              sync (x.get(), 0);
          } },
        { "the host's main window, then the host's window activated again with the pointer on the editor",
          [&]
          {
              auto* peer = mainWindow.getPeer();
              ASSERT_NE (peer, nullptr);
              setInputFocus (x.get(), (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), 2 /* RevertToParent */,
                             0 /* CurrentTime */);
              sync (x.get(), 0);
              host.input.wait (100);
              host.input.keyUp (ks::alt);
              host.input.wait (100);
              host.window->window.toFront (true);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.click (phaseX, phaseY);
        host.input.wait (700);
        const auto phase = host.value ("Phase Mode");

        host.input.keyDown (ks::alt);
        host.input.wait (100);
        c.releaseAltElsewhere();
        const auto hostWindow = host.window->nativeWindow();
        ASSERT_TRUE (host.waitUntil ([&] { return host.windows.isWithin (host.windows.inputFocus(), hostWindow); }, 3000))
            << "the keys did not come back to the host's window";
        host.input.wait (300);

        host.input.key ('z', { ks::control });
        EXPECT_TRUE (host.waitUntil ([&] { return host.value ("Phase Mode") != phase; }, 3000))
            << "Ctrl+Z did not undo the edit";
    }
}

TEST_P (PluginKeysHostDesktop, AClickIntoTheHostsOwnFieldRightAfterAClickInTheEditorKeepsTheKeys)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    testutil::XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    auto plugin = hosttest::load (format, 48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    {
        HostWindowWithField window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.editor->getWidth() == 625; }, 3000));
        pumpMessages (200);
        window.toFront (true);

        hosttest::Playback playback (*plugin);
        input.wait = [&playback] (int ms) { playback.playFor (ms); };
        input.wait (300);

        // A click on the editor's background, then at once one into the host's field:
        // the editor, which looks after its keys for a moment after a release, must not
        // take them back from the field the user chose.
        const auto background = designPoint (window.editor->getScreenPosition(), backgroundX, backgroundY);
        const auto field = window.field.getScreenBounds().getCentre();
        for (int round = 0; round < 3; ++round)
        {
            input.click (background.x, background.y);
            input.wait (40);
            input.click (field.x, field.y);
            input.type ("ab");
            input.wait (400); // past the editor's moment
            input.type ("c");
        }
        for (int waited = 0; waited < 3000 && window.field.getText() != "abcabcabc"; waited += 20)
            input.wait (20);
        EXPECT_EQ (window.field.getText(), "abcabcabc") << "the editor took the keys from the host's field";
    }
    plugin->releaseResources();
}

TEST_P (PluginKeysHostDesktop, AClickIntoTheHostsMainWindowThatClosesThePresetMenuKeepsTheKeysThere)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    PluginInHostWindow host (format);
    ASSERT_TRUE (host.ready);

    HostMainWindow mainWindow;
    host.input.wait (300);

    // The preset menu is open when the user clicks into the host's main window: the click
    // closes the menu, and the keys stay where the user put them, although the editor
    // looks after its keys for a second after its menu closes.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        host.click (backgroundX, backgroundY);
        host.input.wait (300);

        ASSERT_FALSE (host.openPresetMenu().isEmpty()) << "no preset menu appeared";

        const auto field = mainWindow.field.getScreenBounds().getCentre();
        host.input.click (field.x, field.y);
        host.input.wait (1200);
        EXPECT_TRUE (findWindow (host.windows, "menu").isEmpty()) << "the click did not close the menu";

        host.input.type ("abc");
        const auto typed = juce::String::repeatedString ("abc", round + 1);
        EXPECT_TRUE (host.waitUntil ([&] { return mainWindow.field.getText() == typed; }, 3000));
    }
    EXPECT_EQ (mainWindow.field.getText(), "abcabcabc") << "the editor took the keys back from the host's main window";
}

TEST_P (PluginKeysHostDesktop, TabThenReturnOrSpaceAfterAnEditPressesNothing)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    const testutil::StandInOpener opener (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    ASSERT_TRUE (opener.isReady());
    PluginInHostWindow host (format);
    ASSERT_TRUE (host.ready);

    // The edit: the phase-match button, one undo step once the editor's timer has
    // closed it.
    host.click (phaseX, phaseY);
    host.input.wait (700);
    ASSERT_GT (host.value ("Phase Mode"), 0.5f);

    const auto parameterValues = [&host]
    {
        std::vector<float> values;
        for (auto* parameter : host.plugin->getParameters())
            values.push_back (parameter->getValue());
        return values;
    };

    struct Case
    {
        const char* name;
        bool backwards;
        unsigned long key;
    };
    const Case cases[] = { { "Tab, then Return", false, ks::returnKey },
                           { "Tab, then Space", false, ' ' },
                           { "Shift+Tab, then Return", true, ks::returnKey } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (int tabs = 1; tabs <= 10; ++tabs) // the editor's whole focus order and back
        {
            host.click (backgroundX, backgroundY);
            host.input.wait (100);
            const auto before = parameterValues();
            for (int i = 0; i < tabs; ++i)
            {
                if (c.backwards)
                    host.input.key (ks::tab, { ks::shift });
                else
                    host.input.key (ks::tab);
            }
            host.input.key (c.key);
            host.input.wait (150);

            const bool nothingHappened = parameterValues() == before && findWindow (host.windows, "menu").isEmpty()
                                         && opener.calls().isEmpty();
            EXPECT_TRUE (nothingHappened) << tabs << " x Tab and the key pressed something (Phase Mode "
                                          << host.value ("Phase Mode") << ", Bypass " << host.value ("Bypass") << ")";
            if (! nothingHappened)
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginKeysHostDesktop,
                          testing::Combine (testing::Values (hosttest::Format::vst3, hosttest::Format::lv2),
                                            testing::Values (Desktop::bare, Desktop::openbox)),
                          formatAndDesktopName);

//==============================================================================
TEST_P (StandaloneDesktop, NameSheetTakesTypedNameAndReturnWithoutAClick)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    testutil::XTestInput input;
    ASSERT_TRUE (input.isAvailable());

    StandaloneApp app (input);
    ASSERT_GT (app.pid, 0);
    if (app.shown)
        EXPECT_TRUE (saveThroughTheNameSheet (input, app.origin, "standalone typed")) << "no preset menu appeared";

    const auto file = dataFolder().getChildFile ("Presets/standalone typed.orvlpreset");
    bool saved = false;
    for (int i = 0; i < 150 && ! saved; ++i)
    {
        saved = file.existsAsFile();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    app.stop();

    ASSERT_TRUE (app.shown) << "no window of the Standalone application appeared";
    EXPECT_TRUE (saved) << "no preset saved under the typed name";
}

TEST_P (StandaloneDesktop, KeysGoToTheControlAPressChose)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    testutil::XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    testutil::OtherApplicationWindow other (20, 900, 300, 80); // below the application's window
    ASSERT_TRUE (other.isAvailable());
    input.wait = [&other] (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        do
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            other.pump();
        } while (juce::Time::getMillisecondCounter() < end);
    };

    const StandaloneApp app (input);
    ASSERT_GT (app.pid, 0);
    ASSERT_TRUE (app.shown) << "no window of the Standalone application appeared";
    const auto origin = app.origin;
    testutil::XWindows windows;
    const auto click = [&] (float x, float y) { const auto p = designPoint (origin, x, y); input.click (p.x, p.y); };
    const auto moveTo = [&] (float x, float y) { const auto p = designPoint (origin, x, y); input.moveTo (p.x, p.y, 40); };

    // What the application holds is read from presets it saves. A click away from the
    // thumb moves a slider to the click, so the level slider is clicked once before, and
    // a click on the empty spectrum adds band 2 (Delete needs a second band).
    click (level5X, levelY);
    click (emptySpectrumX, emptySpectrumY);
    input.wait (300);
    ASSERT_TRUE (saveThroughTheNameSheet (input, origin, "baseline"));
    const auto readParams = [] (const juce::String& name)
    {
        const auto file = dataFolder().getChildFile ("Presets/" + name + ".orvlpreset");
        for (int i = 0; i < 150 && ! file.existsAsFile(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        auto xml = juce::parseXML (file.loadFileAsString().upToLastOccurrenceOf ("</plugindata>", true, false));
        auto* params = xml != nullptr ? xml->getChildByName ("params") : nullptr;
        return params != nullptr ? std::make_unique<juce::XmlElement> (*params) : nullptr;
    };
    const auto before = readParams ("baseline");
    ASSERT_NE (before, nullptr);
    ASSERT_EQ (before->getIntAttribute ("band1mode"), 1);
    ASSERT_EQ (before->getIntAttribute ("band2mode"), 1);

    // Each gesture after another application had the focus.
    ASSERT_TRUE (other.takeFocus (input, windows));
    click (level5X, levelY);
    input.key (ks::up);
    input.key (ks::up);

    ASSERT_TRUE (other.takeFocus (input, windows));
    click (level2X, levelY);
    moveTo (band1X, band1Y);
    moveTo (band1X + 5.0f, band1Y + 2.0f);
    input.wait (100);
    input.key (keysym::del);

    ASSERT_TRUE (other.takeFocus (input, windows));
    const auto name = designPoint (origin, presetNameX, presetNameY);
    input.doubleClick (name.x, name.y);
    input.wait (450);
    input.key ('a', { ks::control });
    input.type ("renamed");
    input.key (ks::returnKey);
    input.wait (200);

    // The sheet offers the current name: Return alone saves under it.
    ASSERT_TRUE (saveThroughTheNameSheet (input, origin, "", 2)); // Init and baseline
    const auto after = readParams ("renamed");
    ASSERT_NE (after, nullptr) << "the rename field did not take the typed name";
    EXPECT_NEAR (after->getDoubleAttribute ("level_h5"), before->getDoubleAttribute ("level_h5") + 2.0, 0.01)
        << "the arrow keys did not reach the slider";
    EXPECT_EQ (after->getIntAttribute ("band1mode"), 0) << "Delete did not reach the hovered band";
    EXPECT_EQ (other.typed, "") << "keys meant for the application reached the other window";
}

TEST_P (StandaloneDesktop, TabThenReturnOpensNoMenu)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    testutil::XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    const StandaloneApp app (input);
    ASSERT_GT (app.pid, 0);
    ASSERT_TRUE (app.shown) << "no window of the Standalone application appeared";
    testutil::XWindows windows;
    const auto background = designPoint (app.origin, backgroundX, backgroundY);

    // Around the editor's whole focus order and beyond: the window's Options button
    // (whose menu is a window named "menu") is never reached.
    for (int tabs = 1; tabs <= 12; ++tabs)
    {
        input.click (background.x, background.y);
        input.wait (150);
        for (int i = 0; i < tabs; ++i)
            input.key (ks::tab);
        input.key (ks::returnKey);
        input.wait (300);

        const bool menuOpened = ! findWindow (windows, "menu").isEmpty();
        EXPECT_FALSE (menuOpened) << tabs << " x Tab and Return opened a menu";
        if (menuOpened)
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (Desktops, StandaloneDesktop, testing::Values (Desktop::bare, Desktop::openbox),
                          testutil::desktopTestName);

//==============================================================================
TEST (ManualInstallDesktop, InstallLeavesTheManualAndTheInstalledPluginOpensIt)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    const juce::File manualSource (ORVELLE_MANUAL_PDF);
    if (manualSource == juce::File() || ! manualSource.existsAsFile())
        GTEST_SKIP() << "the manual was not built (groff with its PDF output is missing)";

    // A fresh HOME (this process's own) has no data folder yet.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto installed = dataFolder().getChildFile ("Orvelle Manual.pdf");
    ASSERT_FALSE (installed.exists());

    // The installation step of scripts/install.sh, on this build's files.
    const auto script = juce::File (ORVELLE_SOURCE_DIR).getChildFile ("scripts/install-files.sh");
    const auto installer = testutil::spawnProcess ({ "/bin/bash", script.getFullPathName().toStdString(),
                                                     ORVELLE_ARTEFACTS_DIR, manualSource.getFullPathName().toStdString() });
    ASSERT_EQ (testutil::waitForProcess (installer), 0);
    ASSERT_TRUE (installed.existsAsFile());
    EXPECT_EQ (installed.getSize(), manualSource.getSize());
    juce::MemoryBlock head;
    installed.loadFileAsData (head);
    EXPECT_TRUE (head.toString().startsWith ("%PDF-"));

    // The desktop's opener is a stand-in that records what it is asked to open.
    std::optional<testutil::StandInOpener> opener (std::in_place, home);
    ASSERT_TRUE (opener->isReady());

    // The installed VST3, in a host's window: title, then "view manual..".
    auto plugin = loadVst3From (home.getChildFile (".vst3/Orvelle.vst3"));
    ASSERT_NE (plugin, nullptr) << "the installed VST3 does not load";
    {
        testutil::XTestInput input;
        ASSERT_TRUE (input.isAvailable());
        input.wait = [] (int ms) { pumpMessages (ms); };

        HostWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return window.editor->getWidth() == 625; }, 3000));
        pumpMessages (300);

        const auto origin = window.editor->getScreenPosition();
        const auto title = designPoint (origin, titleX, titleY);
        input.click (title.x, title.y);
        input.wait (300);
        const auto manual = designPoint (origin, manualButtonX, manualButtonY);
        input.click (manual.x, manual.y);

        EXPECT_TRUE (pumpUntil ([&] { return ! opener->calls().isEmpty(); }, 5000)) << "the opener was not started";

        // Return does not press the clicked button again.
        input.key (ks::returnKey);
        pumpMessages (500);
    }
    plugin = nullptr;
    const auto calls = opener->calls();
    opener.reset();

    EXPECT_EQ (calls, juce::StringArray (installed.getFullPathName()));
}
