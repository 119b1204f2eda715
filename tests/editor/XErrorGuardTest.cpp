// The X errors of the plug-in's windows and the host's error handler. Xlib has one
// handler per process, and GTK hosts end the process from it on any error: while the
// plug-in has an editor or any window, errors of requests on JUCE's connection must not
// reach any handler of the host's, whatever the host installs or restores meanwhile, and
// errors on every other connection must reach the host's handler in force, unchanged and
// once. Each case runs in a process of its own on an X server of its own, with handlers
// of the test's standing in for the host's (they count instead of ending the process).

#include "support/JuceX11.h"
#include "support/ProductEditorTestSupport.h"
#include "support/PrivateDisplay.h"
#include "support/XConnection.h"

#include "framework/editor/XErrorGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using testutil::pumpMessages;
using testutil::pumpUntil;

using Handler = testutil::XErrorHandlerFunction;
using testutil::currentXErrorHandler;
using testutil::setXErrorHandler;

//==============================================================================
/** What reached a handler standing in for one of the host's. */
struct Received
{
    int errors = 0;
    void* lastDisplay = nullptr;
};

/** The host's handlers: each a function of its own, as Xlib tells handlers apart by
    address. Handler 0 is the host's first; a handler the host installs later may hand
    every error on to the one it replaced, as careful toolkits do. */
constexpr int numHostHandlers = 12;
std::array<Received, numHostHandlers> received;
std::array<Handler, numHostHandlers> replacedByHost {};
std::array<bool, numHostHandlers> handsOn {};

template <int index>
int hostHandlerAt (void* display, void* event)
{
    ++received[index].errors;
    received[index].lastDisplay = display;
    const auto next = replacedByHost[index];
    return handsOn[index] && next != nullptr ? next (display, event) : 0;
}

template <int... indices>
constexpr std::array<Handler, sizeof...(indices)> makeHostHandlers (std::integer_sequence<int, indices...>)
{
    return { &hostHandlerAt<indices>... };
}

constexpr auto hostHandlers = makeHostHandlers (std::make_integer_sequence<int, numHostHandlers> {});

/** The host installs its handler index in place of the one in force. */
void hostInstalls (int index, bool handsErrorsOn)
{
    handsOn[(size_t) index] = handsErrorsOn;
    replacedByHost[(size_t) index] = setXErrorHandler (hostHandlers[(size_t) index]);
}

/** The index of the host's handler in force, or -1 when the handler in force is none of
    the host's. */
int hostHandlerInForce()
{
    const auto current = currentXErrorHandler();
    for (int index = 0; index < numHostHandlers; ++index)
        if (hostHandlers[(size_t) index] == current)
            return index;
    return -1;
}

/** The host's handlers an error reaches, in order: the one in force and those it hands
    the error on to. */
std::vector<int> hostChainInForce()
{
    std::vector<int> chain;
    for (int index = hostHandlerInForce(); index >= 0 && chain.size() < (size_t) numHostHandlers;)
    {
        chain.push_back (index);
        if (! handsOn[(size_t) index])
            break;
        const auto next = replacedByHost[(size_t) index];
        index = -1;
        for (int other = 0; other < numHostHandlers; ++other)
            if (hostHandlers[(size_t) other] == next)
                index = other;
    }
    return chain;
}

int totalReceived()
{
    int total = 0;
    for (const auto& r : received)
        total += r.errors;
    return total;
}

void resetCounts() { received = {}; }

/** The host's first handler is in force, and nothing has reached any handler yet. */
void startAsHost()
{
    handsOn = {};
    replacedByHost = {};
    hostInstalls (0, false);
    resetCounts();
}

//==============================================================================
void* juceDisplay() { return testutil::juceXDisplay(); }

void failingRequest (void* display) { testutil::makeFailingXRequest (display); }

/** The test's own connection, which stands for the host's. */
struct HostConnection
{
    HostConnection() : connection ({}, std::getenv ("DISPLAY")) {}
    void* get() const { return connection.get(); }
    testutil::XConnection connection;
};

/** An error on the plug-in's connection reaches none of the host's handlers. */
void expectOwnErrorKeptFromHost (const std::string& when)
{
    resetCounts();
    failingRequest (juceDisplay());
    EXPECT_EQ (totalReceived(), 0) << when << ": an error on the plug-in's connection reached the host";
}

/** An error on the host's connection reaches every handler of the host's chain in
    force once, and nothing else. */
void expectHostErrorReachesHost (void* hostDisplay, const std::string& when)
{
    const auto chain = hostChainInForce();
    ASSERT_FALSE (chain.empty()) << when << ": the handler in force is none of the host's";

    resetCounts();
    failingRequest (hostDisplay);
    for (int index = 0; index < numHostHandlers; ++index)
    {
        const bool inChain = std::find (chain.begin(), chain.end(), index) != chain.end();
        EXPECT_EQ (received[(size_t) index].errors, inChain ? 1 : 0) << when << ": host handler " << index;
        if (inChain)
        {
            EXPECT_EQ (received[(size_t) index].lastDisplay, hostDisplay) << when << ": host handler " << index;
        }
    }
}

/** Once the guard is gone and no window is left, the guard lets go. */
bool guardLetsGo() { return pumpUntil ([] { return ! tesk::XErrorGuard::isIgnoringOwnErrors(); }, 2000); }
} // namespace

//==============================================================================
TEST (XErrorGuard, OwnErrorsNeverReachTheHostOthersDoAndTheHostsHandlerStaysInForce)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    HostConnection host;
    ASSERT_NE (host.get(), nullptr);
    startAsHost();

    {
        const tesk::XErrorGuard guard;
        ASSERT_TRUE (tesk::XErrorGuard::isIgnoringOwnErrors());
        EXPECT_EQ (hostHandlerInForce(), 0) << "the guard replaced the host's handler";

        expectOwnErrorKeptFromHost ("with the guard on");
        expectHostErrorReachesHost (host.get(), "with the guard on");

        // Two users of the guard: it stays on while one is left.
        {
            const tesk::XErrorGuard second;
        }
        pumpMessages (150);
        EXPECT_TRUE (tesk::XErrorGuard::isIgnoringOwnErrors());
        expectOwnErrorKeptFromHost ("after the second guard went");
    }

    ASSERT_TRUE (guardLetsGo());
    EXPECT_EQ (hostHandlerInForce(), 0);

    // The failing request does fail: with no window of the plug-in's left, its error
    // reaches the host again.
    resetCounts();
    failingRequest (juceDisplay());
    EXPECT_EQ (received[0].errors, 1);
    EXPECT_EQ (received[0].lastDisplay, juceDisplay());
}

// No change of the process's handler, so no moment in which an error of the host's
// connection, read on another thread, could meet a handler of the plug-in's that does
// not yet know where to hand it on. Should the guard ever change the handler, an error
// on the host's connection is made right after each change and must reach the host.
TEST (XErrorGuard, NoErrorOfTheHostIsLostWhileTheGuardGoesOnAndOff)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    HostConnection host;
    ASSERT_NE (host.get(), nullptr);
    startAsHost();

    int errorsMadeInChanges = 0;
    {
        const testutil::XErrorHandlerChangeWatch watch ([&]
                                                        {
                                                            ++errorsMadeInChanges;
                                                            failingRequest (host.get());
                                                        });
        for (int round = 0; round < 3; ++round)
        {
            {
                const tesk::XErrorGuard guard;
                EXPECT_TRUE (tesk::XErrorGuard::isIgnoringOwnErrors());
            }
            ASSERT_TRUE (guardLetsGo());
        }
        EXPECT_EQ (watch.getNumChanges(), 0) << "the guard changed the process's X error handler";
    }

    EXPECT_EQ (received[0].errors, errorsMadeInChanges)
        << "an error on the host's connection made while the guard changed the handler did not reach the host";
    EXPECT_EQ (hostHandlerInForce(), 0);
}

TEST (XErrorGuard, StaysInChargeUntilThePluginsLastWindowHasGone)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    startAsHost();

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
    expectOwnErrorKeptFromHost ("while the plug-in still had a window");

    window.reset();
    ASSERT_TRUE (guardLetsGo());
    EXPECT_EQ (hostHandlerInForce(), 0);
}

// What hosts do to the process's handler while an editor is open, each round with a
// handler of the host's not seen before (a chain of handlers that hand errors on grows
// round by round): errors on the plug-in's connection reach none of them, those on the
// host's connection reach the host's chain in force once, and after the last window went
// the plug-in's errors reach that chain again.
TEST (XErrorGuard, WhateverTheHostInstallsWhileAnEditorIsOpenOwnErrorsStayAway)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    HostConnection host;
    ASSERT_NE (host.get(), nullptr);

    enum class Change
    {
        errorTrapAroundOpening,
        newerHandlerHandingOn,
        newerHandlerAlone
    };

    const struct
    {
        Change change;
        const char* name;
    } cases[] {
        // GTK 3 pushes an error trap before a request that may fail and pops it after:
        // the pop puts back the handler the push found.
        { Change::errorTrapAroundOpening, "an error trap pushed before the editor opens and popped while it is open" },
        { Change::newerHandlerHandingOn, "a handler that hands errors on, installed while the editor is open" },
        { Change::newerHandlerAlone, "a handler that hands nothing on, installed while the editor is open" },
    };

    constexpr int rounds = numHostHandlers - 1;
    for (const auto& c : cases)
    {
        startAsHost();
        for (int round = 0; round < rounds; ++round)
        {
            const auto when = std::string (c.name) + ", round " + std::to_string (round);
            const int newer = round + 1;
            {
                std::optional<Handler> beforeTrap;
                if (c.change == Change::errorTrapAroundOpening)
                    beforeTrap = setXErrorHandler (hostHandlers[(size_t) newer]);

                const tesk::XErrorGuard guard;

                if (beforeTrap.has_value())
                    setXErrorHandler (*beforeTrap);
                else
                    hostInstalls (newer, c.change == Change::newerHandlerHandingOn);

                EXPECT_TRUE (tesk::XErrorGuard::isIgnoringOwnErrors()) << when;
                expectOwnErrorKeptFromHost (when);
                expectHostErrorReachesHost (host.get(), when);
                pumpMessages (20);
                expectOwnErrorKeptFromHost (when + ", after the editor's messages ran");
            }

            ASSERT_TRUE (guardLetsGo()) << when;
            const auto chain = hostChainInForce();
            ASSERT_FALSE (chain.empty()) << when << ": after the editor went the handler in force is none of the host's";
            resetCounts();
            failingRequest (juceDisplay());
            EXPECT_EQ (received[(size_t) chain.front()].errors, 1)
                << when << ": after the editor went, an error on the plug-in's connection did not reach the host";
        }
    }
}

// A GTK 3 host makes the editor inside an error trap: the pop puts the host's handler
// back while the editor is open. The editor closes as a host closes it: the editor
// first, then its window.
TEST (XErrorGuard, AnOpenEditorKeepsItsErrorsFromTheHost)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    startAsHost();

    {
        OrvelleAudioProcessor processor;
        juce::Component window;
        {
            const auto beforeTrap = setXErrorHandler (hostHandlers[1]);
            auto editor = producttest::openEditor (processor);
            setXErrorHandler (beforeTrap);

            window.setBounds (20, 20, editor->getWidth(), editor->getHeight());
            window.addAndMakeVisible (*editor);
            window.addToDesktop (0);
            pumpMessages (100);

            EXPECT_TRUE (tesk::XErrorGuard::isIgnoringOwnErrors());
            expectOwnErrorKeptFromHost ("with the editor open");
        }
        pumpMessages (200);
        expectOwnErrorKeptFromHost ("while the editor's window was still there");
        window.removeFromDesktop();
    }

    ASSERT_TRUE (guardLetsGo());
    EXPECT_EQ (hostHandlerInForce(), 0);
}
