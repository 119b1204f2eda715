// A single click on the preset name opens the preset menu once the double-click time has
// passed; a press or key in that time cancels it. Here the editor's thread is busy when
// the time is up: the test holds the message thread (as a heavy session holds a host's)
// while the X server already has the user's next press or key, so JUCE's timer comes
// before JUCE has read that input. The input must still cancel the menu and then act as
// it would have without it. Real pointer and key events (XTest) on an X server of the
// test's own, without and with a window manager.

#include "support/FocusedEditorWindow.h"
#include "support/PresetTestSupport.h"
#include "support/PrivateDisplay.h"
#include "support/ProductEditorTestSupport.h"
#include "support/XTestInput.h"

#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/PresetSection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace oid = orvelle::id;
namespace tid = tesk::id;
namespace ks = testutil::keysym;

namespace
{
using testutil::Desktop;
using testutil::pumpMessages;
using testutil::pumpUntil;

/** The editor as a host shows it, with the keyboard focus in its window. Input is sent
    without running the message loop, as to a busy editor thread. */
struct BusyEditor : producttest::FocusedEditorWindow
{
    BusyEditor() : FocusedEditorWindow (InputWait::sleep) {}

    static juce::Point<int> centreOf (juce::Component& c) { return c.getScreenBounds().getCentre(); }

    /** Holds the message thread until ms milliseconds after since. */
    static void busyUntil (std::chrono::steady_clock::time_point since, int ms)
    {
        std::this_thread::sleep_until (since + std::chrono::milliseconds (ms));
    }

    juce::ValueTree params() { return processor.params; }
};

bool isPopupOpen()
{
    return juce::Component::getNumCurrentlyModalComponents() > 0;
}

class PresetMenuBusyDesktop : public testing::TestWithParam<Desktop>
{
};
} // namespace

TEST_P (PresetMenuBusyDesktop, InputTheEditorReadsLateStillCancelsTheMenuAndActs)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    BusyEditor e;
    ASSERT_TRUE (e.ready) << "the editor's window never got the keyboard focus";

    // Strength starts at 100; an edit to 150 is the step that Ctrl+Z takes back.
    const auto strength = [&e] { return (double) e.params().getProperty (oid::strength); };
    const auto bypassed = [&e] { return (bool) e.params().getProperty (tid::bypass); };

    struct Case
    {
        const char* what;
        /** Sent while the message thread is held, right after the press on the name. */
        std::function<void (BusyEditor&)> input;
        /** Sent once the thread has run again (the rest of a shortcut). */
        std::function<void (BusyEditor&)> afterwards;
        /** Whether the input had its effect. */
        std::function<bool()> acted;
    };
    bool bypassedBefore = false;
    const Case cases[] {
        { "a click on the power button",
          [] (BusyEditor& b)
          {
              const auto p = BusyEditor::centreOf (*b.editor->powerButton);
              b.input.click (p.x, p.y);
          },
          {}, [&] { return bypassed() != bypassedBefore; } },
        { "a drag on Strength",
          [] (BusyEditor& b)
          {
              const auto p = BusyEditor::centreOf (*b.editor->globalSliders[3]);
              b.input.drag (p.x, p.y, p.x + 60, p.y, 4);
          },
          {}, [&] { return std::abs (strength() - 150.0) > 1.0; } },
        { "Ctrl+Z", [] (BusyEditor& b) { b.input.key ('z', { ks::control }); }, {},
          [&] { return std::abs (strength() - 100.0) < 1.0e-6; } },
        // Ctrl is down when the time is up, Z comes after: a shortcut under way.
        { "Ctrl held, then Z", [] (BusyEditor& b) { b.input.keyEvent (ks::control, true, 10); },
          [] (BusyEditor& b)
          {
              b.input.keyEvent ('z', true, 10);
              b.input.keyEvent ('z', false, 10);
              b.input.keyEvent (ks::control, false, 10);
          },
          [&] { return std::abs (strength() - 100.0) < 1.0e-6; } },
        // Without other input the menu opens: the busy thread alone changes nothing.
        { "nothing else", [] (BusyEditor&) {}, {}, {} },
    };

    auto& section = *e.editor->presetSection;
    const int timeout = juce::MouseEvent::getDoubleClickTimeout();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        e.params().setProperty (oid::strength, 100.0, nullptr);
        e.processor.undoManager->clearUndoHistory();
        e.processor.undoManager->beginNewTransaction();
        e.params().setProperty (oid::strength, 150.0, e.processor.undoManager.get());
        e.processor.undoManager->beginNewTransaction();
        bypassedBefore = bypassed();
        pumpMessages (100);

        // The press on the name is read, and the wait for a second click has begun.
        const auto name = BusyEditor::centreOf (*section.nameLabel);
        e.input.moveTo (name.x, name.y, 40);
        pumpMessages (40);
        e.input.button (1, true, 0);
        e.input.button (1, false, 0);
        ASSERT_TRUE (pumpUntil ([&] { return section.isPresetMenuPending(); }, 3000))
            << "the press on the name was not taken";
        const auto waitBegan = std::chrono::steady_clock::now();

        // The next input reaches the X server while the editor's thread is held past the
        // end of the wait, so the timer is due before the input has been read.
        c.input (e);
        BusyEditor::busyUntil (waitBegan, timeout + 400);
        pumpMessages (300);
        if (c.afterwards != nullptr)
        {
            c.afterwards (e);
            pumpMessages (300);
        }
        pumpMessages (700); // the editor closes its undo step every 500 ms

        if (c.acted == nullptr)
        {
            EXPECT_TRUE (pumpUntil (isPopupOpen, 3000)) << "the menu did not open after a single click";
        }
        else
        {
            EXPECT_FALSE (isPopupOpen()) << "the preset menu opened after other input";
            EXPECT_TRUE (c.acted()) << "the input did not act; strength " << strength() << ", bypass " << bypassed();
        }

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpUntil ([] { return ! isPopupOpen(); }, 3000));
        pumpMessages (100);
    }
}

INSTANTIATE_TEST_SUITE_P (Desktops, PresetMenuBusyDesktop, testing::Values (Desktop::bare, Desktop::openbox),
                          testutil::desktopTestName);
