#pragma once

// Real pointer and keyboard input for tests that drive shown windows: the X server's
// test extension (libXtst, opened at run time as JUCE opens libX11) makes the server
// send the events, so they reach a window the way a user's do, through the toolkit's
// own event handling and keyboard focus. Header-only, so the host tests (which do not
// link the test support library) can use it too.

#include "support/XConnection.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

namespace testutil
{
/** Keysyms used by the tests (X11/keysymdef.h). Printable ASCII characters are their
    own keysyms. */
namespace keysym
{
constexpr unsigned long returnKey = 0xff0d;
constexpr unsigned long escape = 0xff1b;
constexpr unsigned long backspace = 0xff08;
constexpr unsigned long tab = 0xff09;
constexpr unsigned long up = 0xff52;
constexpr unsigned long right = 0xff53;
constexpr unsigned long shift = 0xffe1;
constexpr unsigned long control = 0xffe3;
constexpr unsigned long alt = 0xffe9;
} // namespace keysym

/** A connection of its own to an X server (DISPLAY, or the named display) with the
    test extension. Between events it calls wait (default: sleep), which a test that
    runs JUCE in its own process sets to pump the message loop, so that each event is
    handled before the next one is sent. */
class XTestInput
{
public:
    explicit XTestInput (const std::string& displayName = {}) : connection ({ "libXtst.so.6" }, displayName)
    {
        sync = connection.symbol<Sync> ("XSync");
        keysymToKeycode = connection.symbol<KeysymToKeycode> ("XKeysymToKeycode");
        fakeMotion = connection.symbol<FakeMotion> ("XTestFakeMotionEvent");
        fakeButton = connection.symbol<FakeButton> ("XTestFakeButtonEvent");
        fakeKey = connection.symbol<FakeKey> ("XTestFakeKeyEvent");
        display = connection.get();

        available = display != nullptr && sync != nullptr && keysymToKeycode != nullptr && fakeMotion != nullptr
                    && fakeButton != nullptr && fakeKey != nullptr;
    }

    XTestInput (const XTestInput&) = delete;
    XTestInput& operator= (const XTestInput&) = delete;

    bool isAvailable() const { return available; }

    /** Called between events with a number of milliseconds. */
    std::function<void (int)> wait = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };

    void moveTo (int x, int y, int settleMs = 20)
    {
        fakeMotion (display, -1, x, y, 0);
        flushAndWait (settleMs);
    }

    void button (int number, bool down, int settleMs = 20)
    {
        fakeButton (display, (unsigned int) number, down ? 1 : 0, 0);
        flushAndWait (settleMs);
    }

    /** Moves to (x, y) and clicks the left button. */
    void click (int x, int y)
    {
        moveTo (x, y, 40);
        button (1, true);
        button (1, false, 40);
    }

    /** Moves to (x, y) and clicks the left button while the modifier keys in modifiers
        (keysyms) are held. */
    void clickWith (int x, int y, std::initializer_list<unsigned long> modifiers)
    {
        moveTo (x, y, 40);
        for (auto m : modifiers)
            keyEvent (m, true, 5);
        button (1, true);
        button (1, false, 40);
        for (auto m : modifiers)
            keyEvent (m, false, 5);
        wait (30);
    }

    /** Two clicks in quick succession at (x, y), well within a double-click time. */
    void doubleClick (int x, int y)
    {
        moveTo (x, y, 40);
        button (1, true, 5);
        button (1, false, 5);
        button (1, true, 5);
        button (1, false, 40);
    }

    /** Presses the left button at (x0, y0), moves to (x1, y1) in steps and releases. */
    void drag (int x0, int y0, int x1, int y1, int steps = 8)
    {
        moveTo (x0, y0, 40);
        button (1, true, 40);
        for (int i = 1; i <= steps; ++i)
            moveTo (x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, 20);
        button (1, false, 40);
    }

    /** One notch of the wheel: up (away from the user) or down. */
    void wheel (bool up)
    {
        button (up ? 4 : 5, true, 5);
        button (up ? 4 : 5, false, 30);
    }

    /** Presses and releases the key of sym while the modifier keys in modifiers (keysyms)
        are held. */
    void key (unsigned long sym, std::initializer_list<unsigned long> modifiers = {})
    {
        for (auto m : modifiers)
            keyEvent (m, true, 5);
        keyEvent (sym, true, 5);
        keyEvent (sym, false, 5);
        for (auto m : modifiers)
            keyEvent (m, false, 5);
        wait (30);
    }

    /** Presses or releases the key of sym alone (a modifier held across other events).
        A key left down repeats as the X server's auto-repeat makes it, until it is
        released. */
    void keyDown (unsigned long sym) { keyEvent (sym, true, 20); }
    void keyUp (unsigned long sym) { keyEvent (sym, false, 20); }

    /** Types text: lower-case letters, digits, spaces and the characters that need no
        Shift on a US keyboard. */
    void type (const std::string& text)
    {
        for (char c : text)
            key ((unsigned long) (unsigned char) c);
    }

    /** Presses (down) or releases the key of sym alone, then waits settleMs. */
    void keyEvent (unsigned long sym, bool down, int settleMs)
    {
        const auto code = keysymToKeycode (display, sym);
        if (code == 0)
            return;
        fakeKey (display, code, down ? 1 : 0, 0);
        flushAndWait (settleMs);
    }

private:
    void flushAndWait (int ms)
    {
        sync (display, 0);
        wait (ms);
    }

    using Sync = int (*) (void*, int);
    using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned int, int, unsigned long);
    using FakeKey = int (*) (void*, unsigned int, int, unsigned long);

    XConnection connection;
    void* display = nullptr;
    bool available = false;
    Sync sync = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
    FakeKey fakeKey = nullptr;
};
} // namespace testutil
