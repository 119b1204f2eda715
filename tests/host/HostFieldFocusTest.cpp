// Where the keys go around the built plug-in's editor in a bare host (raw Xlib, as a
// GTK host: top-level windows with a socket the editor is embedded in, each noting the
// time of the user's latest press in it) whose windows have a text field of the host's
// own, driven by real pointer and key events from the X server (XTest), on an X server
// of its own, without and with a window manager (openbox). The editor moves the input
// focus into its window only in answer to the user's action, on the editor or, for a
// window that appears, in the host, and never away from a field or window the user
// chose after it:
// - a click into the host's field, after another application had the keys or right
//   after a click in the editor, leaves the keys in the field;
// - the editor opened anew beside the field, or in a new window after the host's main
//   window took the focus back by itself (a session loading), takes nothing;
// - the host's window activated again (Alt+Tab) gives the keys back to the editor when
//   the editor had them as the window lost them, and leaves them in the field when it
//   rests there;
// - a press in the editor gives the editor the keys, and an Alt+click on it afterwards
//   (which a window manager takes as the start of a move) leaves them there;
// - the editor's window shown again, or opened anew, in answer to a click in the host's
//   main window takes the keys (the window manager does not activate it); shown while
//   the user types into the main window, or long after the click, it takes nothing;
// - in a window whose toolkit keeps its keys in a window beside the editor (GTK 3's
//   focus window), the keys go back where they were when the window comes back from
//   another application (Alt+Tab with openbox, the host's own activation without a
//   window manager): to the field, wherever the pointer rests, or to the editor;
// - with the host's top-level itself holding the input focus, a key typed with the
//   pointer over the editor acts there, and the next key, with the pointer back on the
//   field, goes to the field;
// - a window that holds the editor alone and notes no user time (as a host built on
//   JUCE shows an editor) gives the editor the keys once it is activated, shown again
//   or new, wherever the pointer rests;
// - the editor opened in answer to a click in the host's main window takes the keys on
//   an X server whose clock has passed 2^32 ms (49.7 days of uptime).

#include "host/BareX11Host.h"
#include "support/OtherApplicationWindow.h"
#include "support/PrivateDisplay.h"
#include "support/ServerClock.h"
#include "support/XTestInput.h"
#include "support/XWindows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace
{
using barehost::Plugin;
using barehost::X11Host;
using testutil::Desktop;
namespace ks = testutil::keysym;

enum class Format
{
    vst3,
    lv2
};

std::unique_ptr<Plugin> load (X11Host& host, Format format)
{
    return format == Format::vst3 ? barehost::loadVST3 (host, ORVELLE_VST3_BINARY_DIR)
                                  : barehost::loadLV2 (host, ORVELLE_LV2_BUNDLE_DIR, ORVELLE_LV2_URI);
}

/** The editor's own background in its 500 x 400 design, shown at 125 %: right of the
    level sliders, below the spectrum. */
constexpr int backgroundX = 450 * 5 / 4, backgroundY = 215 * 5 / 4;

/** The bare host with the plug-in, another application's window and the user's hands. */
struct Desk
{
    explicit Desk (Format format, Desktop desktopIn = Desktop::bare)
        : desktop (desktopIn), plugin (load (host, format)), other (800, 700, 300, 80)
    {
        input.wait = [this] (int ms)
        {
            host.run (ms);
            other.pump();
        };
    }

    /** Waits up to ms milliseconds, with the host's loop running, until done(). */
    bool waitUntil (const std::function<bool()>& done, int ms)
    {
        for (int waited = 0; ! done(); waited += 20)
        {
            if (waited >= ms)
                return false;
            input.wait (20);
        }
        return true;
    }

    /** Opens the editor in window and waits until it shows at its full size; the
        editor's X window, or 0 with a failure recorded. */
    unsigned long openEditor (const X11Host::Window& window)
    {
        if (! plugin->openEditor (window))
        {
            ADD_FAILURE() << "the editor did not open";
            return 0;
        }
        unsigned long editor = 0;
        const bool shown = waitUntil ([&]
        {
            editor = host.embeddedChild (window);
            return editor != 0 && host.screenArea (editor).width == 625;
        }, 5000);
        EXPECT_TRUE (shown) << "the editor did not show";
        input.wait (300);
        return shown ? editor : 0;
    }

    bool keysInEditor() { return editorWindow != 0 && windows.isWithin (windows.inputFocus(), editorWindow); }

    void click (unsigned long window, int x, int y)
    {
        const auto area = host.screenArea (window);
        input.click (area.x + x, area.y + y);
    }
    void clickField (const X11Host::Window& window) { click (window.field, 20, 10); }
    void clickEditor() { click (editorWindow, backgroundX, backgroundY); }
    void pointAtEditor()
    {
        const auto area = host.screenArea (editorWindow);
        input.moveTo (area.x + backgroundX, area.y + backgroundY, 40);
    }

    /** The host closes the editor and its window and opens both anew, the window as one
        no user action opened (the window manager does not activate it). */
    void reopenInNewWindow()
    {
        plugin->closeEditor();
        host.destroy (editorHostWindow, true);
        editorHostWindow = host.openWindowWithField (400, 300, "editor window", false);
        editorWindow = openEditor (editorHostWindow);
    }

    /** Shows the editor's window again, waits until the editor shows and lets it
        answer. */
    void showEditorWindow()
    {
        host.show (editorHostWindow);
        EXPECT_TRUE (waitUntil ([this] { return host.screenArea (editorWindow).width == 625; }, 5000))
            << "the editor did not show again";
        input.wait (300);
    }

    /** Types "abc" and waits until window's field has it. */
    bool typedIntoField (const X11Host::Window& window)
    {
        host.clearField (window);
        input.type ("abc");
        return waitUntil ([&] { return host.fieldText (window) == "abc"; }, 3000);
    }

    void pointAtField (const X11Host::Window& window)
    {
        const auto field = host.screenArea (window.field);
        input.moveTo (field.x + 20, field.y + 10, 40);
    }

    /** Whether the input focus is in window (its top-level, a field or the editor). */
    bool focusIn (const X11Host::Window& window) { return windows.isWithin (windows.inputFocus(), window.toplevel); }

    /** The user turns to another application and back to window, the pointer resting
        where restAt puts it: with openbox Alt+Tab and Alt+Tab again (window and the
        other application must be the two windows focused last); without a window
        manager a click into the other application, a key typed there, and the host
        activating window again. True once window holds the input focus again. */
    bool awayAndBack (const X11Host::Window& window, const std::function<void()>& restAt)
    {
        const auto altTab = [this]
        {
            input.keyDown (ks::alt);
            input.key (ks::tab);
            input.keyUp (ks::alt);
        };
        if (desktop == Desktop::openbox)
        {
            restAt();
            altTab();
            if (! waitUntil ([this] { return other.holdsInputFocus (windows); }, 3000))
                return false;
            input.wait (200);
            altTab();
        }
        else
        {
            if (! other.takeFocus (input, windows))
                return false;
            restAt();
            input.type ("x");
            input.wait (100);
            host.activate (window);
        }
        return waitUntil ([&] { return focusIn (window); }, 3000);
    }

    /** The screenshots in the user's pictures folder. */
    static int countScreenshots()
    {
        const auto* home = std::getenv ("HOME");
        std::error_code error;
        int n = 0;
        if (home != nullptr)
            for (const auto& entry : std::filesystem::directory_iterator (std::filesystem::path (home) / "Pictures", error))
                n += entry.path().filename().string().rfind ("Orvelle", 0) == 0 ? 1 : 0;
        return n;
    }

    /** Shift+Ctrl+S, and whether a screenshot appeared: the key reached the editor. */
    bool screenshotKeyActs()
    {
        const int before = countScreenshots();
        input.key ('s', { ks::shift, ks::control });
        return waitUntil ([&] { return countScreenshots() == before + 1; }, 3000);
    }

    Desktop desktop;
    X11Host host;
    std::unique_ptr<Plugin> plugin;
    testutil::OtherApplicationWindow other;
    testutil::XTestInput input;
    testutil::XWindows windows;
    X11Host::Window editorHostWindow, mainWindow;
    unsigned long editorWindow = 0;
};

class HostFieldFocusDesktop : public testing::TestWithParam<std::tuple<Format, Desktop>>
{
};

class ServerClockPastWrapDesktop : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (HostFieldFocusDesktop, KeysGoWhereTheUserPutThem)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    Desk desk (format);
    ASSERT_TRUE (desk.host.isOpen());
    ASSERT_TRUE (desk.plugin->isReady()) << desk.plugin->getProblem();
    ASSERT_TRUE (desk.other.isAvailable() && desk.input.isAvailable() && desk.windows.isAvailable());

    // The host's main window, from which the editor is opened, and the editor's window,
    // each with a field of the host's own.
    desk.mainWindow = desk.host.openWindowWithField (300, 60, "main window", true, 800, 560);
    desk.editorHostWindow = desk.host.openWindowWithField (400, 300, "editor window", false);
    desk.editorWindow = desk.openEditor (desk.editorHostWindow);
    ASSERT_NE (desk.editorWindow, 0u);
    desk.input.wait (300);

    struct Case
    {
        const char* name;
        std::function<void (Desk&)> act;
        std::function<bool (Desk&)> keysWentWhereTheUserPutThem;
    };
    const auto fieldGotTheKeys = [] (Desk& d) { return d.typedIntoField (d.editorHostWindow); };
    const auto editorGotTheKeys = [] (Desk& d) { return d.waitUntil ([&d] { return d.keysInEditor(); }, 3000); };

    const Case cases[] = {
        { "a click into the host's field while another application had the keys",
          [] (Desk& d)
          {
              ASSERT_TRUE (d.other.takeFocus (d.input, d.windows));
              d.clickField (d.editorHostWindow);
              d.input.wait (300);
          },
          fieldGotTheKeys },
        { "a click into the host's field right after a click in the editor",
          [] (Desk& d)
          {
              d.clickEditor();
              d.input.wait (40);
              d.clickField (d.editorHostWindow);
              d.input.wait (300);
          },
          fieldGotTheKeys },
        { "the editor opened anew beside the host's field that has the keys",
          [] (Desk& d)
          {
              d.clickField (d.editorHostWindow);
              d.plugin->closeEditor();
              d.input.wait (100);
              d.editorWindow = d.openEditor (d.editorHostWindow);
          },
          fieldGotTheKeys },
        { "the editor opened in a new window by the host after its main window took the focus back by itself",
          [] (Desk& d)
          {
              // As a window manager activates a host's main window while a session loads:
              // a focus change after the user's last press.
              d.clickField (d.mainWindow);
              d.input.wait (300);
              d.host.focusField (d.mainWindow);
              d.reopenInNewWindow();
          },
          [] (Desk& d) { return d.typedIntoField (d.mainWindow); } },
        { "the host's window activated again with the pointer on its field",
          [] (Desk& d)
          {
              d.clickField (d.mainWindow);
              const auto field = d.host.screenArea (d.editorHostWindow.field);
              d.input.moveTo (field.x + 20, field.y + 10, 40);
              d.host.activate (d.editorHostWindow);
              d.input.wait (300);
          },
          fieldGotTheKeys },
        { "the host's window activated again with the pointer on the editor, which had the keys",
          [] (Desk& d)
          {
              d.clickEditor();
              ASSERT_TRUE (d.waitUntil ([&d] { return d.keysInEditor(); }, 3000));
              d.clickField (d.mainWindow);
              d.pointAtEditor();
              d.host.activate (d.editorHostWindow);
          },
          editorGotTheKeys },
        { "a press in the editor after another application had the keys",
          [] (Desk& d)
          {
              ASSERT_TRUE (d.other.takeFocus (d.input, d.windows));
              d.clickEditor();
          },
          editorGotTheKeys },
        { "an Alt+click on the editor (a window manager's start of a move) after a press in it",
          [] (Desk& d)
          {
              d.clickEditor();
              d.input.wait (300);
              const auto area = d.host.screenArea (d.editorWindow);
              d.input.clickWith (area.x + backgroundX, area.y + backgroundY, { ks::alt });
          },
          editorGotTheKeys },
        { "the editor's window shown again in answer to a click in the host's main window (the editor kept)",
          [] (Desk& d)
          {
              d.host.hide (d.editorHostWindow);
              d.input.wait (300);
              d.clickField (d.mainWindow);
              d.showEditorWindow();
          },
          editorGotTheKeys },
        { "the editor opened in a new window in answer to a click in the host's main window",
          [] (Desk& d)
          {
              d.clickField (d.mainWindow);
              d.reopenInNewWindow();
          },
          editorGotTheKeys },
        { "the editor's window shown while the user types into the host's main window",
          [] (Desk& d)
          {
              d.host.hide (d.editorHostWindow);
              d.clickField (d.mainWindow);
              d.host.clearField (d.mainWindow);
              d.input.type ("ab");
              ASSERT_TRUE (d.waitUntil ([&d] { return d.host.fieldText (d.mainWindow) == "ab"; }, 3000))
                  << "the host's main window did not get the keys";
              d.showEditorWindow();
              d.input.type ("c");
          },
          [] (Desk& d) { return d.waitUntil ([&d] { return d.host.fieldText (d.mainWindow) == "abc"; }, 3000); } },
        { "the editor's window shown again long after the user's click in the host's main window",
          [] (Desk& d)
          {
              d.host.hide (d.editorHostWindow);
              d.clickField (d.mainWindow);
              d.input.wait (1500); // longer than a host takes to answer a click
              d.showEditorWindow();
          },
          [] (Desk& d) { return d.typedIntoField (d.mainWindow); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.act (desk);
        ASSERT_NE (desk.editorWindow, 0u);
        EXPECT_TRUE (c.keysWentWhereTheUserPutThem (desk))
            << "the keys went elsewhere (the editor's window " << (desk.keysInEditor() ? "has" : "has not")
            << " the input focus; the fields have \"" << desk.host.fieldText (desk.editorHostWindow) << "\" and \""
            << desk.host.fieldText (desk.mainWindow) << "\")";
    }

    desk.plugin->closeEditor();
}

TEST_P (HostFieldFocusDesktop, KeysGoBackWhereTheyWereWhenTheWindowComesBack)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    Desk desk (format, desktop);
    ASSERT_TRUE (desk.host.isOpen());
    ASSERT_TRUE (desk.plugin->isReady()) << desk.plugin->getProblem();
    ASSERT_TRUE (desk.other.isAvailable() && desk.input.isAvailable() && desk.windows.isAvailable());

    // The editor docked under a field of the host's whose toolkit keeps its keys in a
    // window beside the editor (GTK 3's focus window), as a GTK 3 host built on lilv
    // and suil embeds an LV2 editor.
    desk.editorHostWindow = desk.host.openWindowWithField (400, 300, "editor window", true, 100, 80,
                                                           X11Host::KeyWindow::beside);
    desk.editorWindow = desk.openEditor (desk.editorHostWindow);
    ASSERT_NE (desk.editorWindow, 0u);
    auto& window = desk.editorHostWindow;

    struct Case
    {
        const char* name;
        bool editorHadTheKeys; // else the field had them
        bool restOnEditor;     // else on the field
    };
    const Case cases[] = {
        { "the field had the keys, the pointer rests on the editor", false, true },
        { "the field had the keys, the pointer rests on the field", false, false },
        { "the editor had the keys, the pointer rests on the field", true, false },
        { "the editor had the keys, the pointer rests on the editor", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // From another application into the window (so that the two are the windows
        // focused last), into its field or editor.
        ASSERT_TRUE (desk.other.takeFocus (desk.input, desk.windows));
        if (c.editorHadTheKeys)
        {
            desk.clickEditor();
            ASSERT_TRUE (desk.waitUntil ([&desk] { return desk.keysInEditor(); }, 3000)) << "the click gave the editor no keys";
        }
        else
        {
            desk.clickField (window);
            desk.host.clearField (window);
            desk.input.type ("ab");
            ASSERT_TRUE (desk.waitUntil ([&] { return desk.host.fieldText (window) == "ab"; }, 3000))
                << "the field did not get the keys: \"" << desk.host.fieldText (window) << "\"";
        }

        ASSERT_TRUE (desk.awayAndBack (window, [&]
        {
            if (c.restOnEditor)
                desk.pointAtEditor();
            else
                desk.pointAtField (window);
        })) << "the window did not come back";
        desk.input.wait (300);

        if (c.editorHadTheKeys)
        {
            EXPECT_TRUE (desk.waitUntil ([&desk] { return desk.keysInEditor(); }, 3000)) << "the editor did not get the keys back";
        }
        else
        {
            desk.input.type ("cd");
            EXPECT_TRUE (desk.waitUntil ([&] { return desk.host.fieldText (window) == "abcd"; }, 3000))
                << "the keys went elsewhere (the editor " << (desk.keysInEditor() ? "has" : "has not")
                << " the input focus; the field has \"" << desk.host.fieldText (window) << "\")";
        }
    }

    desk.plugin->closeEditor();
}

TEST_P (HostFieldFocusDesktop, AKeyTheEditorGetsForThePointerAloneActsAndMovesNothing)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    Desk desk (format, desktop);
    ASSERT_TRUE (desk.host.isOpen());
    ASSERT_TRUE (desk.plugin->isReady()) << desk.plugin->getProblem();
    ASSERT_TRUE (desk.other.isAvailable() && desk.input.isAvailable() && desk.windows.isAvailable());

    desk.editorHostWindow = desk.host.openWindowWithField (400, 300, "editor window", false);
    desk.editorWindow = desk.openEditor (desk.editorHostWindow);
    ASSERT_NE (desk.editorWindow, 0u);
    auto& window = desk.editorHostWindow;

    // The user left the window from its field. The host's top-level itself gets the
    // input focus back (the host or the window manager activated it): the server sends
    // each key to the window under the pointer, the field or the editor.
    desk.clickField (window);
    ASSERT_TRUE (desk.typedIntoField (window));
    ASSERT_TRUE (desk.other.takeFocus (desk.input, desk.windows));
    desk.pointAtField (window);
    desk.host.activate (window);
    ASSERT_TRUE (desk.waitUntil ([&] { return desk.windows.inputFocus() == window.toplevel; }, 3000))
        << "the host's top-level did not get the input focus";
    desk.input.wait (300);
    ASSERT_EQ (desk.windows.inputFocus(), window.toplevel) << "the input focus moved on from the host's top-level";
    desk.host.clearField (window);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto before = desk.host.fieldText (window);
        desk.input.type ("a");
        ASSERT_TRUE (desk.waitUntil ([&] { return desk.host.fieldText (window) == before + "a"; }, 3000))
            << "the field did not get the key typed over it";

        desk.pointAtEditor();
        EXPECT_TRUE (desk.screenshotKeyActs()) << "the key did not act in the editor";

        desk.pointAtField (window);
        desk.input.type ("b");
        EXPECT_TRUE (desk.waitUntil ([&] { return desk.host.fieldText (window) == before + "ab"; }, 3000))
            << "the key after it went elsewhere (the editor " << (desk.keysInEditor() ? "has" : "has not")
            << " the input focus; the field has \"" << desk.host.fieldText (window) << "\")";
    }

    desk.plugin->closeEditor();
}

TEST_P (HostFieldFocusDesktop, AWindowHoldingTheEditorAloneGivesItTheKeysOnceActivated)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    Desk desk (format, desktop);
    ASSERT_TRUE (desk.host.isOpen());
    ASSERT_TRUE (desk.plugin->isReady()) << desk.plugin->getProblem();
    ASSERT_TRUE (desk.other.isAvailable() && desk.input.isAvailable() && desk.windows.isAvailable());

    // As a host built on JUCE shows an editor: a window of its own around the editor
    // alone, with the host's key window beside it, noting no user time.
    desk.editorHostWindow = desk.host.openWindowAlone (400, 300, "plug-in window");
    desk.editorWindow = desk.openEditor (desk.editorHostWindow);
    ASSERT_NE (desk.editorWindow, 0u);

    struct Case
    {
        const char* name;
        std::function<void (Desk&)> act;
    };
    const Case cases[] = {
        { "activated again after another application had the keys",
          [] (Desk& d)
          {
              ASSERT_TRUE (d.other.takeFocus (d.input, d.windows));
              d.host.activate (d.editorHostWindow);
          } },
        { "shown again and activated, the pointer resting elsewhere",
          [] (Desk& d)
          {
              ASSERT_TRUE (d.other.takeFocus (d.input, d.windows));
              d.host.hide (d.editorHostWindow);
              d.input.wait (300);
              d.showEditorWindow();
              d.host.activate (d.editorHostWindow);
          } },
        { "shown again and activated, the pointer resting on the editor",
          [] (Desk& d)
          {
              ASSERT_TRUE (d.other.takeFocus (d.input, d.windows));
              d.host.hide (d.editorHostWindow);
              d.input.wait (300);
              d.showEditorWindow();
              d.pointAtEditor();
              d.host.activate (d.editorHostWindow);
          } },
        { "closed and opened anew in a new window, activated",
          [] (Desk& d)
          {
              ASSERT_TRUE (d.other.takeFocus (d.input, d.windows));
              d.plugin->closeEditor();
              d.host.destroy (d.editorHostWindow, true);
              d.editorHostWindow = d.host.openWindowAlone (400, 300, "plug-in window");
              d.editorWindow = d.openEditor (d.editorHostWindow);
              d.host.activate (d.editorHostWindow);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.act (desk);
        ASSERT_NE (desk.editorWindow, 0u);
        // The window manager, the host's toolkit and the editor each answer the activation,
        // later on a loaded machine: the keys come once the editor has held them for a
        // moment.
        int heldMs = 0;
        EXPECT_TRUE (desk.waitUntil ([&]
        {
            heldMs = desk.keysInEditor() ? heldMs + 20 : 0;
            return heldMs >= 300;
        }, 5000)) << "the editor did not keep the keys (the input focus is on 0x" << std::hex << desk.windows.inputFocus() << ")";
        EXPECT_TRUE (desk.screenshotKeyActs()) << "Shift+Ctrl+S did not act";
    }

    desk.plugin->closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostFieldFocusDesktop,
                          testing::Combine (testing::Values (Format::vst3, Format::lv2),
                                            testing::Values (Desktop::bare, Desktop::openbox)),
                          [] (const testing::TestParamInfo<std::tuple<Format, Desktop>>& info)
                          {
                              return std::string (std::get<0> (info.param) == Format::vst3 ? "VST3" : "LV2") + "_"
                                     + testutil::desktopName (std::get<1> (info.param));
                          });

TEST_P (ServerClockPastWrapDesktop, AnEditorOpenedInAnswerToAClickTakesTheKeys)
{
    // The server's clock passes 2^32 ms a few seconds after it starts.
    constexpr int clockWrapsInSeconds = 5;
    const auto format = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (Desktop::bare, clockWrapsInSeconds);

    Desk desk (format);
    ASSERT_TRUE (desk.host.isOpen());
    ASSERT_TRUE (desk.plugin->isReady()) << desk.plugin->getProblem();
    ASSERT_TRUE (desk.other.isAvailable() && desk.input.isAvailable() && desk.windows.isAvailable());

    desk.mainWindow = desk.host.openWindowWithField (300, 60, "main window", true, 800, 560);
    desk.editorHostWindow = desk.host.openWindowWithField (400, 300, "editor window", false);
    desk.editorWindow = desk.openEditor (desk.editorHostWindow);
    ASSERT_NE (desk.editorWindow, 0u);

    testutil::ServerClock clock;
    ASSERT_TRUE (clock.isAvailable());
    ASSERT_TRUE (desk.waitUntil ([&clock] { return clock.now().value_or (0) >> 32 >= 1; }, (clockWrapsInSeconds + 10) * 1000))
        << "the server's clock did not pass 2^32 ms";

    // As in KeysGoWhereTheUserPutThem: the press's time is the low 32 bits of the
    // server's clock, as every event time is.
    desk.clickField (desk.mainWindow);
    desk.reopenInNewWindow();
    ASSERT_NE (desk.editorWindow, 0u);
    EXPECT_TRUE (desk.waitUntil ([&desk] { return desk.keysInEditor(); }, 3000)) << "the editor did not get the keys";

    desk.plugin->closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Formats, ServerClockPastWrapDesktop, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& info)
                          { return std::string (info.param == Format::vst3 ? "VST3" : "LV2"); });
