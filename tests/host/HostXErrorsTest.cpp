// The built plug-in's editor in a bare host that behaves as a GTK host such as Ardour
// does: its X error handler ends the process on any X error, the editor is embedded in a
// socket window of the host's, and the host closes the editor the way GTK closes a
// window, destroying the window first, with XEmbed messages to the editor still on
// their way and the plug-in's X events handled on the host's thread through the run
// loop the host provides. Audio plays meanwhile. Each case runs in a process of its own
// on an X server of its own, without and with a window manager (openbox): the case
// passes when that process survives.

#include "host/BareX11Host.h"
#include "support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <iostream>

namespace
{
using barehost::Plugin;
using barehost::X11Host;
using testutil::Desktop;

enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

std::unique_ptr<Plugin> load (X11Host& host, Format format)
{
    return format == Format::vst3 ? barehost::loadVST3 (host, ORVELLE_VST3_BINARY_DIR)
                                  : barehost::loadLV2 (host, ORVELLE_LV2_BUNDLE_DIR, ORVELLE_LV2_URI);
}

/** The orders in which the host lets an editor go; the cycles take them in turn. */
enum class Close
{
    /** The socket greets the editor and gives it the focus, and the window is destroyed
        before the plug-in has read any of it: it reads the messages of a window that
        has gone. Then removed(). */
    messagesQueuedWhenTheWindowGoes,
    /** The editor had its greeting; focus-out and deactivation are sent, the window
        is destroyed and removed() comes at once, before the plug-in has read anything. */
    removedBeforeThePluginReads,
    /** The window is destroyed, then the socket sends focus-out to the editor's window
        that has gone with it (an error on the host's connection that GTK traps); the
        plug-in runs, then removed(). */
    focusOutAfterTheWindowWent,
    /** The gentle order: removed() while the window still exists, then the window goes. */
    removedWhileTheWindowExists
};

const char* closeName (Close close)
{
    switch (close)
    {
        case Close::messagesQueuedWhenTheWindowGoes: return "XEmbed messages queued when the window goes";
        case Close::removedBeforeThePluginReads: return "removed before the plug-in reads its events";
        case Close::focusOutAfterTheWindowWent: return "focus-out after the window went";
        case Close::removedWhileTheWindowExists: return "removed while the window exists";
    }
    return "";
}

Close closeOfCycle (int cycle)
{
    constexpr Close all[] { Close::messagesQueuedWhenTheWindowGoes, Close::removedBeforeThePluginReads,
                            Close::focusOutAfterTheWindowWent, Close::removedWhileTheWindowExists };
    return all[cycle % 4];
}

struct OpenEditor
{
    X11Host::Window window;
    unsigned long plugWindow = 0;
    std::string name;
};

/** How the host creates an editor. */
enum class Creation
{
    plain,
    /** Inside a GTK 3 error trap, pushed before and popped right after the plug-in made
        its editor: the pop puts back the handler the push found, and so takes out any
        handler the plug-in installed meanwhile. */
    inErrorTrap
};

/** A host window with the plug-in's editor embedded in it; plugWindow is 0 (with a
    failure recorded) when no editor window appeared. */
OpenEditor openEditor (X11Host& host, Plugin& plugin, const std::string& name, Creation creation = Creation::plain)
{
    host.setStage ("opening " + name);
    OpenEditor editor { host.openWindow (400, 300, name), 0, name };
    if (creation == Creation::inErrorTrap)
        host.pushErrorTrap();
    const bool opened = plugin.openEditor (editor.window);
    if (creation == Creation::inErrorTrap)
        host.popErrorTrap();
    if (! opened)
    {
        ADD_FAILURE() << name << ": the editor did not open";
        return editor;
    }

    // The editor's window is there once the plug-in's requests have reached the server.
    for (int i = 0; i < 1000 && editor.plugWindow == 0; ++i)
        if ((editor.plugWindow = host.embeddedChild (editor.window)) == 0)
            host.run (5);
    EXPECT_NE (editor.plugWindow, 0u) << name << ": no editor window in the host's socket";
    host.nameWindow (editor.plugWindow, "the editor window of " + name);
    return editor;
}

/** What GtkSocket sends to a window embedded in it that has the focus. */
void greet (X11Host& host, const OpenEditor& editor)
{
    host.sendXEmbed (editor.plugWindow, X11Host::embeddedNotify, editor.window.socket);
    host.sendXEmbed (editor.plugWindow, X11Host::windowActivate);
    host.sendXEmbed (editor.plugWindow, X11Host::focusIn);
}

void closeEditor (X11Host& host, Plugin& plugin, const OpenEditor& editor, Close how)
{
    host.setStage ("closing " + editor.name + ": " + closeName (how));
    switch (how)
    {
        case Close::messagesQueuedWhenTheWindowGoes:
            greet (host, editor);
            host.destroy (editor.window, true);
            host.run (30);
            plugin.closeEditor();
            break;

        case Close::removedBeforeThePluginReads:
            greet (host, editor);
            host.run (30);
            host.sendXEmbed (editor.plugWindow, X11Host::focusOut);
            host.sendXEmbed (editor.plugWindow, X11Host::windowDeactivate);
            host.destroy (editor.window, false);
            plugin.closeEditor();
            break;

        case Close::focusOutAfterTheWindowWent:
            greet (host, editor);
            host.run (30);
            host.destroy (editor.window, false);
            host.sendXEmbed (editor.plugWindow, X11Host::focusOut);
            host.run (30);
            plugin.closeEditor();
            break;

        case Close::removedWhileTheWindowExists:
            greet (host, editor);
            host.run (30);
            plugin.closeEditor();
            host.run (10);
            host.destroy (editor.window, false);
            break;
    }

    // Errors about the last requests of the editor's window come when the plug-in
    // next reads its connection.
    host.setStage ("after closing " + editor.name + ": " + closeName (how));
    host.run (20);
}

/** The shared object that holds the code at address, or empty when none does. */
std::string objectHolding (void* address)
{
    Dl_info info {};
    return dladdr (address, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

constexpr int cyclesPerFormat = 100;

/** Editors made and closed in turn while audio plays, each closed in its cycle's order;
    then the plug-in is released. The host survives it all, and its own handler is in
    force and gets its own errors at the end. */
void runEditorCycles (Format format, Creation creation, int cycles)
{
    X11Host host;
    ASSERT_TRUE (host.isOpen());
    auto plugin = load (host, format);
    ASSERT_TRUE (plugin->isReady()) << plugin->getProblem();

    const auto what = std::string (formatName (format)) + (creation == Creation::inErrorTrap ? " editor made in an error trap" : " editor");
    {
        barehost::AudioThread audio ({ plugin.get() });
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            const auto name = what + ", cycle " + std::to_string (cycle);
            if (creation == Creation::inErrorTrap)
            {
                // The plug-in's last window went in the cycle before: whatever it had put
                // in place for its errors, the host's handler is in force again.
                host.setStage ("waiting for the host's handler before " + name);
                for (int i = 0; i < 600 && ! X11Host::isHostHandler (host.currentErrorHandler()); ++i)
                    host.run (5);
                ASSERT_TRUE (X11Host::isHostHandler (host.currentErrorHandler()))
                    << "before " << name << " the X error handler in force is in " << objectHolding (host.currentErrorHandler());
            }

            const auto editor = openEditor (host, *plugin, name, creation);
            ASSERT_NE (editor.plugWindow, 0u);
            closeEditor (host, *plugin, editor, closeOfCycle (cycle));
        }

        // Without an editor the plug-in's own thread reads its connection again.
        host.setStage ("after the last cycle");
        host.run (200);
        EXPECT_GT (audio.blocksPlayed(), 0);
    }

    EXPECT_TRUE (host.errorOnOwnConnectionReachesHost());
    host.setStage ("releasing the plug-in");
    plugin.reset();
    EXPECT_TRUE (X11Host::isHostHandler (host.currentErrorHandler()))
        << "the X error handler in force is not the host's after the plug-in went: "
        << objectHolding (host.currentErrorHandler());
    EXPECT_TRUE (host.errorOnOwnConnectionReachesHost());
    std::cout << "the host survived " << cycles << " cycles of a " << what << std::endl;
}

class HostXErrors : public testing::TestWithParam<std::tuple<Format, Desktop>>
{
};

class HostXErrorsTwoLibraries : public testing::TestWithParam<Desktop>
{
};
} // namespace

TEST_P (HostXErrors, HostSurvivesTheEditorClosedAsAGtkHostClosesItsWindow)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    runEditorCycles (format, Creation::plain, cyclesPerFormat);
}

// A host that pushes an error trap before it creates the editor and pops it right
// after, as GTK 3 code does around requests that may fail: the pop installs the handler
// the push found, the host's own. Each editor is made while the plug-in has let go of
// the errors of its connection (no window of its own left), then closed in one of the
// orders that leave errors of the plug-in's connection to be read.
TEST_P (HostXErrors, HostSurvivesAnErrorTrapAroundCreatingTheEditor)
{
    const auto [format, desktop] = GetParam();
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (desktop);

    runEditorCycles (format, Creation::inErrorTrap, 12);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostXErrors,
                          testing::Combine (testing::Values (Format::vst3, Format::lv2),
                                            testing::Values (Desktop::bare, Desktop::openbox)),
                          [] (const testing::TestParamInfo<std::tuple<Format, Desktop>>& info)
                          {
                              return std::string (formatName (std::get<0> (info.param))) + "_"
                                     + testutil::desktopName (std::get<1> (info.param));
                          });

// Both formats in one host: two copies of the plug-in's code, each with its own X
// connection, their editors opened and closed interleaved, the host installing its
// handler anew between two rounds. Then the VST3 is released and its library closed while the
// LV2 editor stays open: errors on the host's own connection still reach the host's
// handler, through whatever the plug-ins left in place, and no handler in force
// points into the closed library.
TEST_P (HostXErrorsTwoLibraries, HostHandlerStaysReachableWhenOneLibraryIsUnloaded)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    X11Host host;
    ASSERT_TRUE (host.isOpen());
    auto vst3 = load (host, Format::vst3);
    auto lv2 = load (host, Format::lv2);
    ASSERT_TRUE (vst3->isReady()) << vst3->getProblem();
    ASSERT_TRUE (lv2->isReady()) << lv2->getProblem();
    const auto vst3Library = vst3->libraryPath();
    EXPECT_TRUE (barehost::isMapped (vst3Library));

    {
        barehost::AudioThread audio ({ vst3.get(), lv2.get() });
        for (int round = 0; round < 20; ++round)
        {
            const auto name = [round] (const char* what) { return std::string (what) + ", round " + std::to_string (round); };
            if (round == 10)
            {
                // Between the plug-ins' editors (their handlers may still be in the
                // chain, or gone), the host installs its handler anew, without handing
                // errors on. The plug-ins' handlers go on top of it with the next editor.
                host.run (200);
                host.replaceErrorHandler();
            }
            const auto first = openEditor (host, *vst3, name ("VST3 editor"));
            const auto other = openEditor (host, *lv2, name ("LV2 editor"));
            ASSERT_NE (first.plugWindow, 0u);
            ASSERT_NE (other.plugWindow, 0u);
            EXPECT_TRUE (host.errorOnOwnConnectionReachesHost()) << "with both editors open";

            closeEditor (host, *vst3, first, closeOfCycle (round));
            const auto second = openEditor (host, *vst3, name ("second VST3 editor"));
            ASSERT_NE (second.plugWindow, 0u);
            closeEditor (host, *lv2, other, closeOfCycle (round + 1));
            closeEditor (host, *vst3, second, closeOfCycle (round + 2));
        }
        host.setStage ("after the last round");
        host.run (200);
    }

    // The handler the host installed last is in force once the editors have gone.
    EXPECT_TRUE (X11Host::isHostHandler (host.currentErrorHandler()))
        << "after the editors went the handler in force is in " << objectHolding (host.currentErrorHandler());

    const auto kept = openEditor (host, *lv2, "LV2 editor kept open");
    ASSERT_NE (kept.plugWindow, 0u);
    host.run (50);

    host.setStage ("releasing the VST3 and closing its library");
    vst3.reset();
    std::cout << "After dlclose the VST3 library is " << (barehost::isMapped (vst3Library) ? "still mapped" : "unmapped")
              << ": " << vst3Library << std::endl;

    host.setStage ("the LV2 editor open, the VST3 library closed");
    EXPECT_TRUE (host.errorOnOwnConnectionReachesHost()) << "with the LV2 editor open, after the VST3 library was closed";
    const auto inForce = objectHolding (host.currentErrorHandler());
    EXPECT_FALSE (inForce.empty()) << "the X error handler in force is in no loaded object";
    EXPECT_NE (inForce, vst3Library) << "the X error handler in force is in the closed VST3 library";

    // Errors on the LV2 copy's connection: its window destroyed under it.
    closeEditor (host, *lv2, kept, Close::messagesQueuedWhenTheWindowGoes);
    host.run (100);
    EXPECT_TRUE (host.errorOnOwnConnectionReachesHost()) << "after the LV2 editor went";

    host.setStage ("releasing the LV2");
    lv2.reset();
    EXPECT_TRUE (X11Host::isHostHandler (host.currentErrorHandler()))
        << "with no plug-in loaded the handler in force is in " << objectHolding (host.currentErrorHandler());
    EXPECT_TRUE (host.errorOnOwnConnectionReachesHost()) << "with no plug-in loaded";
}

INSTANTIATE_TEST_SUITE_P (Desktops, HostXErrorsTwoLibraries, testing::Values (Desktop::bare, Desktop::openbox),
                          testutil::desktopTestName);
