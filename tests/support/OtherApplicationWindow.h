#pragma once

// Another application's window, for the keyboard-focus tests: a top-level window of its
// own on the X server with a text field that a click gives the input focus. Seen from
// the editor's window it is any other window on the desktop; in the host tests the
// plug-in runs a JUCE of its own on an X connection of its own, so this window belongs
// to another X client there, as another application's would. Header-only, so the host
// tests (which do not link the test support library) can use it too.

#include "support/MessagePump.h"
#include "support/XTestInput.h"
#include "support/XWindows.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace testutil
{
class OtherApplicationWindow
{
public:
    /** Shows the window at bounds (screen coordinates), without giving it the focus. */
    explicit OtherApplicationWindow (juce::Rectangle<int> bounds)
    {
        window.setName ("other application");
        window.setBounds (bounds);
        field.setBounds (window.getLocalBounds().reduced (10));
        window.addAndMakeVisible (field);
        window.setOpaque (true);
        window.addToDesktop (0);
        window.setVisible (true);
        pumpUntil ([this] { return window.isShowing(); }, 2000);
        pumpMessages (100);
    }

    ~OtherApplicationWindow() { window.removeFromDesktop(); }

    OtherApplicationWindow (const OtherApplicationWindow&) = delete;
    OtherApplicationWindow& operator= (const OtherApplicationWindow&) = delete;

    /** The window's X window; 0 while it is not on the desktop. */
    unsigned long nativeWindow()
    {
        auto* peer = window.getPeer();
        return peer != nullptr ? (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
    }

    /** Whether the X input focus is in this window. */
    bool holdsInputFocus (XWindows& windows)
    {
        return nativeWindow() != 0 && windows.isWithin (windows.inputFocus(), nativeWindow());
    }

    /** Clicks into the text field, as a user who turns to the other application does;
        true once the window holds the input focus. input's wait must run the message
        loop of this process. */
    bool takeFocus (XTestInput& input, XWindows& windows)
    {
        const auto centre = field.getScreenBounds().getCentre();
        input.click (centre.x, centre.y);
        for (int i = 0; i < 100 && ! holdsInputFocus (windows); ++i)
            input.wait (20);
        input.wait (100);
        return holdsInputFocus (windows);
    }

    juce::Component window;
    juce::TextEditor field;
};
} // namespace testutil
