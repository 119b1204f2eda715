// The X errors of the plug-in's windows and the host's error handler. Xlib has one
// handler per process, and GTK hosts end the process from it on any error: while the
// plug-in has an editor or any window, errors of requests on JUCE's connection must not
// reach the host's handler, and errors on every other connection must, unchanged. Each
// case runs in a process of its own on an X server of its own, with a handler of the
// test's standing in for the host's (it counts instead of ending the process).

#include "support/JuceX11.h"
#include "support/ProductEditorTestSupport.h"
#include "support/PrivateDisplay.h"
#include "support/XConnection.h"

#include "framework/editor/XErrorGuard.h"

#include <gtest/gtest.h>

namespace
{
using testutil::pumpMessages;
using testutil::pumpUntil;

using Handler = testutil::XErrorHandlerFunction;
using testutil::currentXErrorHandler;
using testutil::setXErrorHandler;

/** What reached a handler standing in for a host's. */
struct Received
{
    int errors = 0;
    void* lastDisplay = nullptr;
};

Received hostReceived, newerReceived;
Handler handlerBeforeNewer = nullptr;

int hostHandler (void* display, void*)
{
    ++hostReceived.errors;
    hostReceived.lastDisplay = display;
    return 0;
}

/** A handler a host installs later, which hands every error on to the one it replaced,
    as careful toolkits do. */
int newerHostHandler (void* display, void* event)
{
    ++newerReceived.errors;
    newerReceived.lastDisplay = display;
    return handlerBeforeNewer != nullptr ? handlerBeforeNewer (display, event) : 0;
}

void* juceDisplay() { return testutil::juceXDisplay(); }

void failingRequest (void* display) { testutil::makeFailingXRequest (display); }

/** The test's own connection, which stands for the host's. */
struct HostConnection
{
    HostConnection() : connection ({}, std::getenv ("DISPLAY")) {}
    void* get() const { return connection.get(); }
    testutil::XConnection connection;
};

/** Once the guard is gone and no window is left, the guard lets go. */
bool guardLetsGo() { return pumpUntil ([] { return ! tesk::XErrorGuard::isIgnoringOwnErrors(); }, 2000); }

void resetCounts()
{
    hostReceived = {};
    newerReceived = {};
}
} // namespace

TEST (XErrorGuard, OwnErrorsNeverReachTheHostOthersDoAndTheHandlerIsRestored)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    HostConnection host;
    ASSERT_NE (host.get(), nullptr);
    setXErrorHandler (hostHandler);
    resetCounts();

    {
        const tesk::XErrorGuard guard;
        ASSERT_TRUE (tesk::XErrorGuard::isIgnoringOwnErrors());

        failingRequest (juceDisplay());
        EXPECT_EQ (hostReceived.errors, 0) << "an error on the plug-in's connection reached the host";

        failingRequest (host.get());
        EXPECT_EQ (hostReceived.errors, 1) << "an error on the host's connection did not reach the host";
        EXPECT_EQ (hostReceived.lastDisplay, host.get());

        // Two users of the guard make one link, and it stays while one is left.
        {
            const tesk::XErrorGuard second;
            EXPECT_EQ (tesk::XErrorGuard::getNumInstalledLinks(), 1);
        }
        pumpMessages (150);
        failingRequest (juceDisplay());
        EXPECT_EQ (hostReceived.errors, 1);
    }

    ASSERT_TRUE (guardLetsGo());
    EXPECT_EQ (currentXErrorHandler(), hostHandler) << "the host's handler was not restored";
    EXPECT_EQ (tesk::XErrorGuard::getNumInstalledLinks(), 0);
    EXPECT_FALSE (tesk::XErrorGuard::isLibraryKeptLoaded());

    // The failing request does fail: with no window of the plug-in's left, its error
    // reaches the host again.
    failingRequest (juceDisplay());
    EXPECT_EQ (hostReceived.errors, 2);
}

TEST (XErrorGuard, StaysInChargeUntilThePluginsLastWindowHasGone)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    setXErrorHandler (hostHandler);
    resetCounts();

    // An editor's window outlives the editor for a moment: the host removes the window
    // after it deleted the editor, and the window's requests fail when the host's own
    // window around it has gone already.
    auto window = std::make_unique<juce::Component>();
    window->setBounds (10, 10, 100, 100);
    window->addToDesktop (0);
    window->setVisible (true);
    {
        const tesk::XErrorGuard guard;
        pumpMessages (50);
    }

    pumpMessages (300);
    EXPECT_TRUE (tesk::XErrorGuard::isIgnoringOwnErrors());
    failingRequest (juceDisplay());
    EXPECT_EQ (hostReceived.errors, 0) << "an error reached the host while the plug-in still had a window";

    window.reset();
    ASSERT_TRUE (guardLetsGo());
    EXPECT_EQ (currentXErrorHandler(), hostHandler);
}

TEST (XErrorGuard, AHandlerTheHostInstalledMeanwhileStaysAndTheChainHoldsNoLoop)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    HostConnection host;
    ASSERT_NE (host.get(), nullptr);
    setXErrorHandler (hostHandler);
    resetCounts();

    {
        const tesk::XErrorGuard guard;
        // The host replaces the handler while the plug-in's is in charge.
        handlerBeforeNewer = setXErrorHandler (newerHostHandler);
        ASSERT_NE (handlerBeforeNewer, hostHandler) << "the guard installed no handler";
    }
    ASSERT_TRUE (guardLetsGo());

    // The host's newer handler is not taken away; the plug-in's beneath it passes every
    // error on to the host's first handler, and the library stays loaded for it.
    EXPECT_EQ (currentXErrorHandler(), newerHostHandler);
    EXPECT_EQ (tesk::XErrorGuard::getNumInstalledLinks(), 1);
    EXPECT_TRUE (tesk::XErrorGuard::isLibraryKeptLoaded());
    failingRequest (host.get());
    EXPECT_EQ (newerReceived.errors, 1);
    EXPECT_EQ (hostReceived.errors, 1);
    EXPECT_EQ (hostReceived.lastDisplay, host.get());

    // The editor opens again: the guard goes on top of the newer handler. An error on
    // the host's connection passes each handler once, down to the first.
    resetCounts();
    {
        const tesk::XErrorGuard guard;
        EXPECT_EQ (tesk::XErrorGuard::getNumInstalledLinks(), 2);

        failingRequest (host.get());
        EXPECT_EQ (newerReceived.errors, 1);
        EXPECT_EQ (hostReceived.errors, 1);

        failingRequest (juceDisplay());
        EXPECT_EQ (newerReceived.errors, 1) << "an error on the plug-in's connection reached the host";
        EXPECT_EQ (hostReceived.errors, 1) << "an error on the plug-in's connection reached the host";
    }
    ASSERT_TRUE (guardLetsGo());
    EXPECT_EQ (currentXErrorHandler(), newerHostHandler);
    EXPECT_EQ (tesk::XErrorGuard::getNumInstalledLinks(), 1);
}

TEST (XErrorGuard, AnOpenEditorKeepsItsErrorsFromTheHost)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    setXErrorHandler (hostHandler);
    resetCounts();

    {
        OrvelleAudioProcessor processor;
        juce::Component window;
        {
            auto editor = producttest::openEditor (processor);
            window.setBounds (20, 20, editor->getWidth(), editor->getHeight());
            window.addAndMakeVisible (*editor);
            window.addToDesktop (0);
            pumpMessages (100);

            EXPECT_TRUE (tesk::XErrorGuard::isIgnoringOwnErrors());
            failingRequest (juceDisplay());
            EXPECT_EQ (hostReceived.errors, 0);

            // As a host closes: the editor first, then its window.
        }
        pumpMessages (200);
        failingRequest (juceDisplay());
        EXPECT_EQ (hostReceived.errors, 0) << "an error reached the host while the editor's window was still there";
        window.removeFromDesktop();
    }

    ASSERT_TRUE (guardLetsGo());
    EXPECT_EQ (currentXErrorHandler(), hostHandler);
}
