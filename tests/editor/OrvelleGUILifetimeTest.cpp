// Lifetimes around the product editor: the colour-scheme rebuild that replaces the
// editor inside its scaling editor, the settings page closed from the blocker that the
// closing destroys, and editors closed while something they started is still pending.
// CI runs this suite under AddressSanitizer as well (names containing "Lifetime").

#include "support/ProductEditorTestSupport.h"

#include "editor/AboutScreen.h"
#include "editor/GUIBlocker.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/PathButton.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"

#include <gtest/gtest.h>

namespace tid = tesk::id;

namespace
{
juce::Colour displayColour (int i)
{
    return juce::Colour (0xff000000 | (juce::uint32) (0x010203 * (i + 1)));
}

void writeSchemes (int count)
{
    for (int i = 0; i < count; ++i)
        producttest::writeColourScheme ("scheme" + juce::String (i), { { "dispbackground", displayColour (i) } });
}
} // namespace

TEST (OrvelleGUILifetime, ColourSchemeChangesRebuildOncePerChange)
{
    writeSchemes (10);

    for (const bool pageShown : { true, false })
    {
        OrvelleAudioProcessor p;
        p.globalParams.setProperty (tid::guicolorscheme, "", nullptr);
        auto scaler = producttest::openEditor (p);
        auto* editor = producttest::productEditorIn (*scaler);
        if (pageShown)
            editor->showGlobalSettings();

        for (int i = 0; i < 10; ++i)
        {
            const juce::Component::SafePointer<OrvelleGUI> old (editor);
            p.globalParams.setProperty (tid::guicolorscheme, "scheme" + juce::String (i), nullptr);

            // Nothing happens inside the tree callback.
            EXPECT_EQ (producttest::productEditorIn (*scaler), old.getComponent());
            testutil::pumpMessages (20);

            editor = producttest::productEditorIn (*scaler);
            ASSERT_NE (editor, nullptr);
            EXPECT_EQ (old.getComponent(), nullptr) << i; // the old editor is gone
            EXPECT_EQ (editor->getParentComponent(), scaler.get());
            EXPECT_TRUE (editor->isVisible());
            EXPECT_EQ (editor->colourScheme->getColour (tesk::colourid::dispbackground), displayColour (i));
            EXPECT_EQ (editor->isSettingsPageShown(), pageShown) << i;
            EXPECT_EQ (editor->guiBlocker != nullptr, pageShown) << i;
            EXPECT_FLOAT_EQ (editor->getTransform().mat00, 1.25f);
            EXPECT_EQ ((int) p.params.getProperty (tid::editorsopen), 1);

            // One rebuild per change: once settled, nothing more is pending.
            const juce::Component::SafePointer<OrvelleGUI> current (editor);
            testutil::pumpMessages (20);
            EXPECT_EQ (producttest::productEditorIn (*scaler), current.getComponent());
        }

        // The rebuilt page still closes from its blocker.
        if (pageShown)
        {
            auto& blocker = *editor->guiBlocker;
            blocker.mouseUp (testutil::mouseEventFor (blocker, { 5.0f, 5.0f }));
            EXPECT_FALSE (editor->isSettingsPageShown());
        }

        scaler.reset();
        EXPECT_EQ ((int) p.params.getProperty (tid::editorsopen), 0);
    }
}

TEST (OrvelleGUILifetime, EditorClosedWhileARebuildIsPending)
{
    writeSchemes (2);
    OrvelleAudioProcessor p;
    auto scaler = producttest::openEditor (p);
    producttest::productEditorIn (*scaler)->showGlobalSettings();

    p.globalParams.setProperty (tid::guicolorscheme, "scheme0", nullptr);
    p.globalParams.setProperty (tid::guicolorscheme, "scheme1", nullptr);
    scaler.reset();
    testutil::pumpMessages (50);
    EXPECT_EQ ((int) p.params.getProperty (tid::editorsopen), 0);
}

TEST (OrvelleGUILifetime, RebuildSkippedWhenTheScalingEditorHoldsAnotherEditor)
{
    writeSchemes (1);
    OrvelleAudioProcessor p;
    auto scaler = producttest::openEditor (p);
    auto* original = producttest::productEditorIn (*scaler);

    p.globalParams.setProperty (tid::guicolorscheme, "scheme0", nullptr);
    // Replaced by its owner before the rebuild runs: the pending rebuild leaves it alone.
    scaler->innerEditor = std::make_unique<OrvelleGUI> (&p);
    auto* replacement = scaler->innerEditor.get();
    scaler->addAndMakeVisible (*replacement);
    juce::ignoreUnused (original);

    testutil::pumpMessages (50);
    EXPECT_EQ (scaler->innerEditor.get(), replacement);
}

TEST (OrvelleGUILifetime, BlockerClickThatDestroysTheBlocker)
{
    OrvelleAudioProcessor p;
    auto scaler = producttest::openEditor (p);
    auto* editor = producttest::productEditorIn (*scaler);

    for (int round = 0; round < 3; ++round)
    {
        editor->showGlobalSettings();
        const juce::Component::SafePointer<tesk::GUIBlocker> blocker (editor->guiBlocker.get());
        ASSERT_NE (blocker.getComponent(), nullptr);

        // Delivered as the toolkit delivers it, from inside the blocker's own handler.
        blocker->mouseUp (testutil::mouseEventFor (*blocker, { 3.0f, 3.0f }, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (blocker.getComponent(), nullptr);
        EXPECT_EQ (editor->guiBlocker, nullptr);
        EXPECT_EQ (editor->aboutScreen->getParentComponent(), nullptr);
    }
}

TEST (OrvelleGUILifetime, ClosedWhileMenuOrMessageBoxIsOpen)
{
    OrvelleAudioProcessor p;
    {
        auto scaler = producttest::openEditor (p);
        scaler->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        scaler->setVisible (true);
        auto* editor = producttest::productEditorIn (*scaler);

        editor->_resizeMenu();
        editor->showGlobalSettings();
        editor->aboutScreen->buttonClicked (editor->aboutScreen->manualButton.get()); // no manual here: warning box
        testutil::pumpMessages (100);
        scaler->removeFromDesktop();
    }
    testutil::pumpMessages (100);
    EXPECT_EQ ((int) p.params.getProperty (tid::editorsopen), 0);

    if (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);
    testutil::pumpMessages (50);
}

TEST (OrvelleGUILifetime, TwentyOpenCloseCyclesThroughTheFactory)
{
    OrvelleAudioProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    for (int i = 0; i < 20; ++i)
    {
        auto scaler = producttest::openEditor (p);
        EXPECT_EQ ((int) p.params.getProperty (tid::editorsopen), 1);
        producttest::publishSpectrum (p, producttest::makeSpectrumRecord (110.0f, (float) i));
        if (i % 3 == 0)
            producttest::productEditorIn (*scaler)->showGlobalSettings();
        testutil::pumpMessages (5);
    }

    EXPECT_EQ ((int) p.params.getProperty (tid::editorsopen), 0);
    EXPECT_EQ (tesk::PluginEditor::openEditorCount.load(), 0);
    EXPECT_EQ (tesk::PluginEditor::sharedLookAndFeel, nullptr);
}

TEST (OrvelleGUILifetime, SizeMenuItemChosenAfterItsEditorWasRebuiltOrClosed)
{
    writeSchemes (1);
    OrvelleAudioProcessor p;
    p.globalParams.setProperty (tid::guicolorscheme, "", nullptr);
    p.params.setProperty (tid::guiscaleinst, 125.0, nullptr);

    const auto largeItemOf = [] (OrvelleGUI& editor)
    {
        const auto menu = editor.buildSizeMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "large")
                return it.getItem().action;
        return std::function<void()> {};
    };

    // The menu of an editor that a colour-scheme change replaced meanwhile.
    auto scaler = producttest::openEditor (p);
    auto fromRebuilt = largeItemOf (*producttest::productEditorIn (*scaler));
    ASSERT_TRUE (fromRebuilt != nullptr);
    const juce::Component::SafePointer<OrvelleGUI> old (producttest::productEditorIn (*scaler));
    p.globalParams.setProperty (tid::guicolorscheme, "scheme0", nullptr);
    testutil::pumpMessages (20);
    ASSERT_EQ (old.getComponent(), nullptr);
    fromRebuilt();
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (tid::guiscaleinst), 125.0);

    // The menu of an editor the host closed meanwhile.
    auto fromClosed = largeItemOf (*producttest::productEditorIn (*scaler));
    scaler.reset();
    fromClosed();
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (tid::guiscaleinst), 125.0);

    // The current editor's menu still works.
    scaler = producttest::openEditor (p);
    largeItemOf (*producttest::productEditorIn (*scaler))();
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (tid::guiscaleinst), 200.0);
    EXPECT_EQ (scaler->getWidth(), 1000);
}

//==============================================================================
namespace
{
/** The product editor in a host's window, with mouse events handed to the window the
    way the windowing system's are: the held-button state first, then the event. */
struct WindowedEditor
{
    explicit WindowedEditor (OrvelleAudioProcessor& p)
    {
        scaler = producttest::openEditor (p);
        editor = producttest::productEditorIn (*scaler);
        window.setBounds (60, 60, scaler->getWidth(), scaler->getHeight());
        window.addAndMakeVisible (*scaler);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        testutil::pumpMessages (50);
    }

    /** A mouse event at a point of component (a fraction of its size), with the left
        button down or up. */
    void mouse (juce::Component& component, float fx, float fy, bool down)
    {
        auto mods = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
        if (down)
            mods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        juce::ModifierKeys::currentModifiers = mods;

        const juce::Point<float> local ((float) component.getWidth() * fx, (float) component.getHeight() * fy);
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                            window.getLocalPoint (&component, local), mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        testutil::pumpMessages (20); // the slider writes its value asynchronously
    }

    /** What a host does when it closes the window: the editor goes, then its window. */
    void close()
    {
        scaler.reset();
        window.removeFromDesktop();
    }

    juce::Component window;
    std::unique_ptr<tesk::ScalablePluginEditor> scaler;
    OrvelleGUI* editor = nullptr;
};
} // namespace

TEST (OrvelleGUILifetime, ClosedMidDragEndsTheDragItsGestureAndItsUndoStep)
{
    // The host closes the editor while the button pressed on a slider is still held;
    // the release then goes to another window and never reaches this process.
    OrvelleAudioProcessor p;
    auto& undo = *p.undoManager;
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* levelH3 = p.getParameters()[3];

    struct Gestures : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
        int begun = 0, ended = 0;
    } gestures;
    levelH3->addListener (&gestures);

    const auto h3 = [&p] { return (double) p.params.getProperty (orvelle::id::level_h3); };
    const auto h2 = [&p] { return (double) p.params.getProperty (orvelle::id::level_h2); };
    const double h3Before = h3(), h2Before = h2();
    undo.clearUndoHistory();

    {
        WindowedEditor first (p);
        auto& slider = *first.editor->levelSliders[2];
        first.mouse (slider, 0.5f, 0.5f, true);
        first.mouse (slider, 0.5f, 0.7f, true);
        first.mouse (slider, 0.5f, 0.8f, true);
        ASSERT_NE (h3(), h3Before);
        ASSERT_TRUE (source.isDragging());
        first.close();
    }

    // The drag ended with the editor: nothing is held any more, its edits are one
    // closed undo step, and the change gesture closes at the processor's next tick.
    EXPECT_FALSE (source.isDragging());
    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0);
    EXPECT_TRUE (undo.canUndo());
    testutil::pumpMessages (300);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, gestures.begun);
    const double h3Dragged = h3();

    {
        // Reopened: the first drag moves its slider and is an undo step of its own.
        WindowedEditor second (p);
        auto& slider = *second.editor->levelSliders[1];
        second.mouse (slider, 0.5f, 0.5f, true);
        second.mouse (slider, 0.5f, 0.7f, true);
        second.mouse (slider, 0.5f, 0.7f, false);
        EXPECT_NE (h2(), h2Before) << "the first drag after the reopen changed nothing";

        undo.undo();
        EXPECT_EQ (h2(), h2Before);
        EXPECT_EQ (h3(), h3Dragged);
        second.close();
    }

    levelH3->removeListener (&gestures);
    testutil::pumpMessages (20);
}

TEST (OrvelleGUILifetime, ClosedMidDragWithoutAWindowOfItsOwnLeavesOtherWindowsAndTheButtonStateAlone)
{
    // Another window of the process (another instance's editor, say), made first, so it
    // is the first of the process's windows. It covers the point off the screen's top
    // left corner, where an event meant only to end a drag would arrive.
    struct Recorder : juce::Component
    {
        void mouseEnter (const juce::MouseEvent&) override { ++events; }
        void mouseMove (const juce::MouseEvent&) override { ++events; }
        void mouseExit (const juce::MouseEvent&) override { ++events; }
        void mouseUp (const juce::MouseEvent&) override { ++events; }
        int events = 0;
    } other;
    other.setBounds (-60, -60, 120, 120);
    other.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    other.setVisible (true);
    testutil::pumpMessages (50);

    OrvelleAudioProcessor p;
    {
        WindowedEditor editor (p);
        auto& slider = *editor.editor->levelSliders[2];
        editor.mouse (slider, 0.5f, 0.5f, true);
        editor.mouse (slider, 0.5f, 0.7f, true);
        ASSERT_TRUE (juce::Desktop::getInstance().getMainMouseSource().isDragging());

        // The host takes the editor's window away first, then deletes the editor.
        editor.window.removeFromDesktop();
        other.events = 0;
        editor.scaler.reset();
    }

    EXPECT_EQ (other.events, 0) << "ending the drag sent an event through another window";
    EXPECT_TRUE (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        << "the process's held-button state was changed without a window of the editor's own";

    // What the next real release does.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    if (auto* peer = other.getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 100.0f, 100.0f },
                                juce::ModifierKeys::currentModifiers, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    EXPECT_FALSE (juce::Desktop::getInstance().getMainMouseSource().isDragging());
    testutil::pumpMessages (20);
}
