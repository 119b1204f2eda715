#pragma once

// The product editor as a host shows it, for tests that drive it with real pointer and
// key events: the scaling editor from the processor's factory in a window of the host's
// own, on the screen, with the keyboard focus in it.

#include "support/MessagePump.h"
#include "support/ProductEditorTestSupport.h"
#include "support/XTestInput.h"

#include <iostream>
#include <memory>
#include <typeinfo>

namespace producttest
{
struct FocusedEditorWindow
{
    /** How the test's input waits between the events it sends. */
    enum class InputWait
    {
        runMessageLoop, // the editor handles the events as they come
        sleep           // the message loop does not run, as on a busy editor thread
    };

    explicit FocusedEditorWindow (InputWait inputWait = InputWait::runMessageLoop)
    {
        scaler = openEditor (processor);
        editor = scaler != nullptr ? productEditorIn (*scaler) : nullptr;
        if (editor == nullptr)
            return;

        window.setBounds (80, 60, scaler->getWidth(), scaler->getHeight());
        window.addAndMakeVisible (*scaler);
        window.addToDesktop (0);
        window.setVisible (true);
        if (inputWait == InputWait::runMessageLoop)
            input.wait = [] (int ms) { testutil::pumpMessages (ms); };

        // Nothing else runs on this X server. The host brings its window to the front
        // as the active window, as hosts do when they open a plug-in's window; then
        // the window has the input focus and the editor the keyboard focus.
        const auto focused = [this]
        {
            auto* peer = window.getPeer();
            return peer != nullptr && peer->isFocused() && editor->hasKeyboardFocus (true);
        };
        testutil::pumpUntil ([this] { return window.isShowing(); }, 2000);
        testutil::pumpMessages (200);
        if (! focused())
            window.toFront (true);
        ready = input.isAvailable() && testutil::pumpUntil (focused, 5000);
        if (! ready)
        {
            auto* peer = window.getPeer();
            auto* focus = juce::Component::getCurrentlyFocusedComponent();
            std::cerr << "window focused: " << (peer != nullptr && peer->isFocused())
                      << ", editor focused: " << editor->hasKeyboardFocus (true)
                      << ", focus on: " << (focus != nullptr ? typeid (*focus).name() : "nothing") << "\n";
        }
        testutil::pumpMessages (100);
    }

    ~FocusedEditorWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (scaler != nullptr)
            window.removeChildComponent (scaler.get());
        scaler.reset();
        window.removeFromDesktop();
    }

    FocusedEditorWindow (const FocusedEditorWindow&) = delete;
    FocusedEditorWindow& operator= (const FocusedEditorWindow&) = delete;

    OrvelleAudioProcessor processor;
    juce::Component window;
    std::unique_ptr<tesk::ScalablePluginEditor> scaler;
    OrvelleGUI* editor = nullptr;
    testutil::XTestInput input;
    /** The window holds the input focus and the editor the keyboard focus. */
    bool ready = false;
};
} // namespace producttest
