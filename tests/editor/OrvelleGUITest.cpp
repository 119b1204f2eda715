// The product editor's construction and the wiring of its controls: host-parameter
// numbers, colours, the initial states the tree dictates, reset values, solo clicks,
// the enabled states of the level, Drive and Spread controls, and the solo buttons
// that hovering shows.

#include "support/ProductEditorTestSupport.h"

#include "editor/AboutScreen.h"
#include "editor/OrvelleColourIds.h"
#include "editor/OrvelleSlider.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/PathButton.h"
#include "editor/SpectrumDisplay.h"
#include "editor/BandViewer.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PresetGUIManager.h"

#include <gtest/gtest.h>

namespace oid = orvelle::id;
namespace tid = tesk::id;
using producttest::BareEditor;

namespace
{
juce::Colour schemeColour (const OrvelleGUI& editor, const juce::Identifier& id)
{
    return editor.colourScheme->getColour (id);
}

/** Presses the mouse on a slider's centre with the given modifier keys (left button). */
void pressSlider (tesk::OrvelleSlider& slider, int modifiers)
{
    // The keys go into both places a control can look: the event's own modifiers and, for as long
    // as held lives, the application's current modifier state. The left button is added here, so
    // callers pass only the keys.
    juce::ModifierKeys mods (modifiers | juce::ModifierKeys::leftButtonModifier);
    testutil::ScopedModifiers held (mods.getRawFlags());
    slider.mouseDown (testutil::mouseEventFor (slider, slider.getLocalBounds().getCentre().toFloat(), mods));
    slider.mouseUp (testutil::mouseEventFor (slider, slider.getLocalBounds().getCentre().toFloat(), mods));
}
} // namespace

//==============================================================================
TEST (OrvelleGUI, ControlsMapToTheirHostParameters)
{
    // The host numbers checked here run 0 for power, 1 to 5 for the levels, 6 to 10 for the solos,
    // 11 to 14 for the global sliders, 15 for phase and 17 for the first band's main handle. An
    // answer of -1 means the control has no host parameter. Renumbering the parameters breaks
    // these literals on purpose, because a host's stored automation depends on them.
    BareEditor e;
    auto& editor = *e.editor;

    EXPECT_EQ (editor.getControlParameterIndex (*editor.powerButton), 0);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ (editor.getControlParameterIndex (*editor.levelSliders[(size_t) k - 1]), k) << k;

    // A solo button counts only while it is shown; hidden, its parent (the editor) has none.
    for (int k = 1; k <= 5; ++k)
    {
        // Harmonic numbers start at 1 and the arrays at 0, hence k - 1. Solo 1 answers 5 + 1 = 6
        // and solo 5 answers 10, directly after the five levels.
        auto& solo = *editor.soloButtons[(size_t) k - 1];
        EXPECT_EQ (editor.getControlParameterIndex (solo), -1) << k;
        solo.setVisible (true);
        EXPECT_EQ (editor.getControlParameterIndex (solo), 5 + k) << k;
    }

    // A caption has to give the same number as the slider it lies over, so that pointing at the
    // text and pointing at the bar find the same parameter.
    const int globals[] = { 11, 12, 13, 14 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (editor.getControlParameterIndex (*editor.globalSliders[(size_t) i]), globals[i]) << i;
        EXPECT_EQ (editor.getControlParameterIndex (*editor.globalCaptions[(size_t) i]), globals[i]) << i;
    }

    EXPECT_EQ (editor.getControlParameterIndex (*editor.phaseButton), 15);

    // The handle is made visible before it is asked, so this check says nothing about the answer
    // of a hidden one.
    auto& mainHandle = *editor.spectrumDisplay->bandViewers[0]->mainHandle;
    mainHandle.setVisible (true);
    EXPECT_EQ (editor.getControlParameterIndex (mainHandle), 17);

    EXPECT_EQ (editor.getControlParameterIndex (*editor.sizeButton), -1);
    EXPECT_EQ (editor.getControlParameterIndex (*editor.titleButton), -1);
    EXPECT_EQ (editor.getControlParameterIndex (*editor.spectrumDisplay), -1);

    {
        // Alt alone suppresses the lookup, even for controls that answered 0 and 11 above. The
        // call receives no event, so the held key can reach it only through the current modifier
        // state, and the block ends that state before the next check.
        const testutil::ScopedModifiers alt (juce::ModifierKeys::altModifier);
        EXPECT_EQ (editor.getControlParameterIndex (*editor.powerButton), -1);
        EXPECT_EQ (editor.getControlParameterIndex (*editor.globalSliders[0]), -1);
    }
    {
        // Adding Shift to Alt brings the number back, so the lookup has to test for the exact
        // combination and not merely for Alt being down.
        const testutil::ScopedModifiers altShift (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier);
        EXPECT_EQ (editor.getControlParameterIndex (*editor.globalSliders[0]), 11);
    }
}

// Checks what the constructor alone leaves behind: no tick has run and no control has been used,
// so each state here is the starting point that the later behaviour builds on.
TEST (OrvelleGUI, DesignSizeChildrenAndOverlayStateAfterConstruction)
{
    BareEditor e;
    auto& editor = *e.editor;

    EXPECT_EQ (editor.getWidth(), 500);
    EXPECT_EQ (editor.getHeight(), 400);
    EXPECT_TRUE (editor.isOpaque());
    EXPECT_EQ (editor.guiBlocker, nullptr);
    // The settings page is a child from the start and merely hidden, while the blocker does not
    // exist until the page is shown. Code that asks whether the page is open must therefore not go
    // by its parent alone.
    EXPECT_EQ (editor.aboutScreen->getParentComponent(), &editor);
    EXPECT_FALSE (editor.aboutScreen->isVisible());
    ASSERT_NE (editor.presetManager, nullptr);
    EXPECT_EQ (editor.presetManager->getParentComponent(), nullptr);

    // z-order: title first, size button last (but for the tooltip window and the
    // click catcher, which the editor base keeps on top); solos in front of the level
    // sliders, captions in front of their sliders.
    EXPECT_EQ (editor.getChildComponent (0), editor.titleButton.get());
    // Children are listed from back to front, so the last one that passes the filter is the
    // frontmost apart from the two helpers that are skipped.
    juce::Component* last = nullptr;
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::TooltipWindow*> (child) == nullptr
            && dynamic_cast<tesk::PluginEditor::DismissClickCatcher*> (child) == nullptr)
            last = child;
    EXPECT_EQ (last, editor.sizeButton.get());
    // The first solo is compared with the last level slider. That one pair covers all the others
    // as long as both groups are added in ascending order.
    EXPECT_GT (editor.getIndexOfChildComponent (editor.soloButtons[0].get()),
               editor.getIndexOfChildComponent (editor.levelSliders[4].get()));
    for (int i = 0; i < 4; ++i)
        EXPECT_GT (editor.getIndexOfChildComponent (editor.globalCaptions[(size_t) i].get()),
                   editor.getIndexOfChildComponent (editor.globalSliders[(size_t) i].get()));

    for (auto& solo : editor.soloButtons)
        EXPECT_FALSE (solo->isVisible());
    // Both flags start as true, so the false results below must have been written by the call. A
    // caption that took clicks would keep them from the slider beneath it.
    bool captionTakesClicks = true, captionChildrenTake = true;
    editor.globalCaptions[0]->getInterceptsMouseClicks (captionTakesClicks, captionChildrenTake);
    EXPECT_FALSE (captionTakesClicks);
    EXPECT_FALSE (captionChildrenTake);
}

//==============================================================================
TEST (OrvelleGUI, ColoursWithoutSchemeFile)
{
    BareEditor e;
    const auto& editor = *e.editor;

    // These literals pin the defaults of both sets of identifiers, the framework's and the
    // product's. Each one has to resolve through the same scheme object even though no file
    // supplies it.
    EXPECT_EQ (schemeColour (editor, tesk::colourid::bandwidthfill), juce::Colour (0x80ffffff));
    EXPECT_EQ (schemeColour (editor, tesk::colourid::selectiondisabled), tesk::colourFromOkhsl (221, 68, 54, 160));
    EXPECT_EQ (schemeColour (editor, tesk::colourid::dispbackground), tesk::colourFromOkhsl (298, 28, 14, 255));
    EXPECT_EQ (schemeColour (editor, orvelle::colourid::harmonic2slider), tesk::colourFromOkhsl (23, 84, 62, 255));
    EXPECT_EQ (schemeColour (editor, orvelle::colourid::horivertlockrails), juce::Colour (0x13000000));
    EXPECT_EQ (schemeColour (editor, orvelle::colourid::bgcontrols), tesk::colourFromOkhsl (221, 68, 40, 255));

    // The shared look-and-feel's menu colours come from the editor opened last.
    auto& lnf = editor.getLookAndFeel();
    // withAlpha replaces the alpha of the scheme colour and does not multiply it, so the menu
    // background ends up at 0xfc whatever alpha the scheme holds.
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::backgroundColourId),
               schemeColour (editor, tesk::colourid::presetbackground).withAlpha ((juce::uint8) 0xfc));
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::textColourId), schemeColour (editor, tesk::colourid::dispbackground));
    EXPECT_EQ (lnf.findColour (juce::PopupMenu::highlightedBackgroundColourId),
               schemeColour (editor, tesk::colourid::selectionmain));
    EXPECT_EQ (lnf.findColour (tesk::LookNFeel::calloutOutlineColourId), juce::Colour (0x66000000));

    // The controls took their colours from the scheme.
    EXPECT_EQ (editor.levelSliders[1]->thumbColour, schemeColour (editor, orvelle::colourid::harmonic2slider));
    EXPECT_EQ (editor.globalSliders[0]->thumbColour, schemeColour (editor, orvelle::colourid::horisliders));
    EXPECT_EQ (editor.globalCaptions[0]->findColour (juce::Label::textColourId),
               schemeColour (editor, orvelle::colourid::bottomtext));
}

TEST (OrvelleGUI, SchemeFileOverridesFrameworkAndProductDefaults)
{
    // All the colours are different, so a value taken from the wrong identifier or the wrong file
    // cannot pass by chance. In particular, presetbackground differs between the two files, which
    // the last check of this test relies on.
    const juce::Colour display (0xff102030), harmonic (0xff405060), lastEditor (0xff708090);
    producttest::writeColourScheme ("testscheme", { { "dispbackground", display }, { "harmonic2slider", harmonic },
                                                    { "presetbackground", juce::Colour (0xffa0b0c0) } });
    producttest::writeColourScheme ("otherscheme", { { "presetbackground", lastEditor } });

    OrvelleAudioProcessor first, second;
    // The scheme name is set before the editor is made, so the colours have to be right straight
    // from construction, without a rebuild through the message loop.
    first.globalParams.setProperty (tid::guicolorscheme, "testscheme", nullptr);
    OrvelleGUI firstEditor (&first);

    EXPECT_EQ (schemeColour (firstEditor, tesk::colourid::dispbackground), display);
    EXPECT_EQ (schemeColour (firstEditor, orvelle::colourid::harmonic2slider), harmonic);
    EXPECT_EQ (firstEditor.levelSliders[1]->thumbColour, harmonic);
    // Identifiers the file does not name keep the product defaults.
    EXPECT_EQ (schemeColour (firstEditor, orvelle::colourid::harmonic3slider), tesk::colourFromOkhsl (101, 86, 81, 255));

    // "globalparams" is shared through the settings file: the second instance reads the
    // new name, the editor opened last decides the shared menu colours.
    second.globalParams.setProperty (tid::guicolorscheme, "otherscheme", nullptr);
    OrvelleGUI secondEditor (&second);
    // The question goes to the first editor, yet the answer is the second one's colour: 0xff708090
    // with its alpha replaced gives 0xfc708090. With a look-and-feel of its own, the first editor
    // would still report 0xfca0b0c0.
    EXPECT_EQ (firstEditor.getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId),
               lastEditor.withAlpha ((juce::uint8) 0xfc));
}

//==============================================================================
TEST (OrvelleGUI, ControlsStartInTheStateTheTreeDictates)
{
    // Everything is written before the editor exists, so no change callback can set the controls.
    // The constructor has to read each value itself.
    OrvelleAudioProcessor p;
    p.params.setProperty (tid::bypass, true, nullptr);
    p.params.setProperty (oid::phasemode, 1, nullptr);
    p.params.setProperty (oid::dynamics, 0.0, nullptr);
    p.params.setProperty (tid::numoutch, 1, nullptr);
    p.params.setProperty (oid::stereospread, 0.7, nullptr);
    p.params.setProperty (oid::solo_h2, true, nullptr);
    // The undo and redo buttons are expected to start disabled, which holds only if the history is
    // empty when the editor is built.
    p.undoManager->clearUndoHistory();

    OrvelleGUI editor (&p);

    // The power button shows the inverse of the stored value: bypass true means the button is off.
    EXPECT_FALSE (editor.powerButton->getToggleState());
    EXPECT_TRUE (editor.phaseButton->getToggleState());
    EXPECT_FALSE (editor.globalSliders[1]->isEnabled());
    EXPECT_FALSE (editor.globalCaptions[1]->isEnabled());

    // With one output channel the slider shows 0.5 and not the stored spread, which would be (0.7
    // + 1) / 2 = 0.85. The stored 0.7 must survive, so that it is back when a second channel
    // returns.
    auto& spread = *editor.globalSliders[2];
    EXPECT_FALSE (spread.isEnabled());
    EXPECT_FALSE (editor.globalCaptions[2]->isEnabled());
    EXPECT_NEAR (spread.getValue(), 0.5, 1e-6); // the centre of -1..1
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (oid::stereospread), 0.7);

    EXPECT_TRUE (editor.soloButtons[1]->getToggleState());
    EXPECT_FALSE (editor.soloButtons[1]->isVisible()); // shown from the first tick on

    EXPECT_FALSE (editor.undoButton->isEnabled());
    EXPECT_FALSE (editor.redoButton->isEnabled());
}

// Each button is checked in both directions: a write to the tree moves the button, and a click on
// the button writes the tree as an undoable step.
TEST (OrvelleGUI, PowerAndPhaseFollowAndWriteTheTree)
{
    BareEditor e;
    auto& editor = *e.editor;
    auto params = e.params();
    params.setProperty (tid::bypass, false, nullptr);
    EXPECT_TRUE (editor.powerButton->getToggleState());

    // triggerClick only posts a message, so the click has no effect until the message loop has
    // run.
    editor.powerButton->triggerClick();
    testutil::pumpMessages (30);
    EXPECT_TRUE ((bool) params.getProperty (tid::bypass));
    EXPECT_FALSE (editor.powerButton->getToggleState());

    e.undo().undo();
    EXPECT_FALSE ((bool) params.getProperty (tid::bypass));
    EXPECT_TRUE (editor.powerButton->getToggleState());

    params.setProperty (oid::phasemode, 1, nullptr);
    EXPECT_TRUE (editor.phaseButton->getToggleState());
    params.setProperty (oid::phasemode, 0, nullptr);
    EXPECT_FALSE (editor.phaseButton->getToggleState());

    // Opens a new undo step so that the undo below takes back the phase click alone. The two phase
    // writes above passed no undo manager and left nothing in the history.
    e.undo().beginNewTransaction();
    editor.phaseButton->triggerClick();
    testutil::pumpMessages (30);
    EXPECT_EQ ((int) params.getProperty (oid::phasemode), 1);
    e.undo().undo();
    EXPECT_EQ ((int) params.getProperty (oid::phasemode), 0);
}

TEST (OrvelleGUI, UndoAndRedoButtonsFollowTheHistory)
{
    OrvelleAudioProcessor p;
    // This write does go through the undo manager, so one step is already waiting when the editor
    // is built and the undo button has to start enabled.
    p.params.setProperty (oid::level_h2, -6.0, p.undoManager.get());
    OrvelleGUI editor (&p);
    EXPECT_TRUE (editor.undoButton->isEnabled());
    EXPECT_FALSE (editor.redoButton->isEnabled());

    // The undo manager reports changes from the message loop.
    editor.undoButton->onClick();
    testutil::pumpMessages (20);
    EXPECT_FALSE (editor.undoButton->isEnabled());
    EXPECT_TRUE (editor.redoButton->isEnabled());

    editor.redoButton->onClick();
    testutil::pumpMessages (20);
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (oid::level_h2), -6.0);
    EXPECT_TRUE (editor.undoButton->isEnabled());
    EXPECT_FALSE (editor.redoButton->isEnabled());
}

//==============================================================================
TEST (OrvelleGUI, ResetGesturesWriteTheEditorsResetValues)
{
    BareEditor e;
    auto& editor = *e.editor;
    auto params = e.params();

    const float resets[] = { 0.0f, -12.041f, -19.084f, -24.082f, -27.959f };
    for (int k = 1; k <= 5; ++k)
    {
        // 5.0 differs from all five reset values, including the 0.0 of the first level, so a press
        // that does nothing cannot pass.
        params.setProperty (oid::levelOf (k), 5.0, nullptr);
        pressSlider (*editor.levelSliders[(size_t) k - 1], juce::ModifierKeys::altModifier);
        // The single-precision value, widened: not the range's default, not -19.084 exactly.
        EXPECT_EQ ((double) params.getProperty (oid::levelOf (k)), (double) resets[k - 1]) << k;
    }

    params.setProperty (oid::strength, 30.0, nullptr);
    pressSlider (*editor.globalSliders[3], juce::ModifierKeys::altModifier);
    EXPECT_EQ ((double) params.getProperty (oid::strength), 100.0);

    // The base slider's double-click return value matches.
    double returnValue = 0.0;
    // The base slider works in proportions from 0 to 1, so its return value is the reset level
    // converted through the range and not the level itself.
    EXPECT_TRUE (editor.levelSliders[2]->isDoubleClickReturnEnabled());
    returnValue = editor.levelSliders[2]->getDoubleClickReturnValue();
    EXPECT_FLOAT_EQ ((float) returnValue, orvelle::range::level.convertTo0to1 (-19.084f));
    EXPECT_TRUE (editor.levelSliders[0]->showZeroMark);
    EXPECT_TRUE (editor.globalSliders[3]->showZeroMark);
}

// zeroProportion is the place along the slider, from 0 to 1, at which the value bar begins. For
// the levels that is the position of -80 in their range, not that of 0.
TEST (OrvelleGUI, ValueBarsStartWhereTheRangeSays)
{
    BareEditor e;
    auto& editor = *e.editor;

    for (auto& slider : editor.levelSliders)
        EXPECT_FLOAT_EQ (slider->zeroProportion, orvelle::range::level.convertTo0to1 (-80.0f));

    EXPECT_FLOAT_EQ (editor.globalSliders[0]->zeroProportion, 0.0f);                               // Dynamics: left
    EXPECT_FLOAT_EQ (editor.globalSliders[1]->zeroProportion, orvelle::range::drive.convertTo0to1 (0.0f)); // Drive: centre
    EXPECT_FLOAT_EQ (editor.globalSliders[2]->zeroProportion, 0.5f);                               // Spread: centre
    EXPECT_FLOAT_EQ (editor.globalSliders[3]->zeroProportion, 0.0f);                               // Strength: 0 %
}

//==============================================================================
TEST (OrvelleGUI, SoloClicksAreExclusiveUnlessShiftIsHeld)
{
    // The numbers in on, clicked and expected are harmonics counted from 1. Each case gets a fresh
    // editor and processor, so no solo or undo step carries over from the one before.
    struct Case { std::vector<int> on; int clicked; bool shift; std::vector<int> expected; };
    const Case cases[] = {
        { { 1, 5 }, 3, false, { 3 } },
        { { 1, 5 }, 3, true, { 1, 3, 5 } },
        { { 1, 5 }, 5, false, { 1 } },  // a soloed harmonic only switches off
        { { 1, 5 }, 5, true, { 1 } },
        { {}, 2, false, { 2 } },
    };

    for (const auto& c : cases)
    {
        BareEditor e;
        auto params = e.params();
        for (int k = 1; k <= 5; ++k)
            params.setProperty (oid::soloOf (k), false, nullptr);
        for (int k : c.on)
            params.setProperty (oid::soloOf (k), true, nullptr);
        // Emptying the history leaves the click as the only step, so a single undo must lead back
        // to exactly the solos in on.
        e.undo().clearUndoHistory();

        {
            // onClick takes no event, so the handler can learn about Shift only from the current
            // modifier state, which has to be held around the call.
            const testutil::ScopedModifiers mods (c.shift ? juce::ModifierKeys::shiftModifier : 0);
            e.editor->soloButtons[(size_t) c.clicked - 1]->onClick();
        }

        for (int k = 1; k <= 5; ++k)
        {
            // In the first case solos 1 and 5 are on and 3 is clicked without Shift: 3 goes on and
            // the other two go off. Those three writes have to share one undo step, or the undo
            // below would restore only part of them.
            const bool expected = std::find (c.expected.begin(), c.expected.end(), k) != c.expected.end();
            EXPECT_EQ ((bool) params.getProperty (oid::soloOf (k)), expected) << "clicked " << c.clicked << " solo " << k;
            EXPECT_EQ (e.editor->soloButtons[(size_t) k - 1]->getToggleState(), expected);
        }

        // All writes of one click are one undo step.
        e.undo().undo();
        for (int k = 1; k <= 5; ++k)
        {
            const bool before = std::find (c.on.begin(), c.on.end(), k) != c.on.end();
            EXPECT_EQ ((bool) params.getProperty (oid::soloOf (k)), before) << "undo, solo " << k;
        }
    }
}

// Two conditions must both hold for a level to be enabled: no solo is on or its own is, and
// strength is not 0 or it is the first harmonic. With solo 2 at strength 0, slider 2 fails the
// second condition and the others fail the first, so all five are disabled. A strength that is not
// a number counts as non-zero.
TEST (OrvelleGUI, LevelSlidersFollowSolosAndStrength)
{
    struct Case { std::vector<int> solos; double strength; std::array<bool, 5> enabled; };
    const Case cases[] = {
        { {}, 100.0, { true, true, true, true, true } },
        { {}, 0.0, { true, false, false, false, false } },
        { { 2 }, 0.0, { false, false, false, false, false } },
        { { 2 }, 100.0, { false, true, false, false, false } },
        { { 1 }, 100.0, { true, false, false, false, false } },
        { { 1, 4 }, 50.0, { true, false, false, true, false } },
        { {}, std::nan (""), { true, true, true, true, true } },
    };

    // One editor serves all the cases, so sliders disabled by one case have to be enabled again by
    // a later one.
    BareEditor e;
    auto params = e.params();
    for (const auto& c : cases)
    {
        for (int k = 1; k <= 5; ++k)
            params.setProperty (oid::soloOf (k), std::find (c.solos.begin(), c.solos.end(), k) != c.solos.end(), nullptr);
        params.setProperty (oid::strength, c.strength, nullptr);

        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (e.editor->levelSliders[(size_t) k]->isEnabled(), c.enabled[(size_t) k])
                << "strength " << c.strength << " slider " << k + 1;
    }
}

TEST (OrvelleGUI, DriveIsEnabledOnlyAboveDynamicsZero)
{
    BareEditor e;
    // 0.001 shows that there is no threshold above zero, the second 0.0 that Drive is disabled
    // again after being enabled, and -0.5 that the test is for greater than zero and not for
    // unequal to zero.
    const std::pair<double, bool> cases[] = { { 0.0, false }, { 0.001, true }, { 1.0, true }, { 0.0, false }, { -0.5, false } };
    for (const auto& [dynamics, enabled] : cases)
    {
        e.params().setProperty (oid::dynamics, dynamics, nullptr);
        EXPECT_EQ (e.editor->globalSliders[1]->isEnabled(), enabled) << dynamics;
        EXPECT_EQ (e.editor->globalCaptions[1]->isEnabled(), enabled) << dynamics;
    }
}

// The slider is tied to the tree's spread while there are two output channels and to a private
// value while there is one. The channel count can change with the editor open, so the binding has
// to switch both ways without losing the stored spread.
TEST (OrvelleGUI, SpreadRebindsBetweenMonoAndStereo)
{
    BareEditor e;
    auto params = e.params();
    auto& spread = *e.editor->globalSliders[2];
    params.setProperty (tid::numoutch, 2, nullptr);
    params.setProperty (oid::stereospread, -0.5, nullptr);
    EXPECT_TRUE (spread.isEnabled());
    // A spread from -1 to 1 is shown as a proportion: (-0.5 + 1) / 2 = 0.25.
    EXPECT_NEAR (spread.getValue(), 0.25, 1e-6);

    params.setProperty (tid::numoutch, 1, nullptr);
    EXPECT_FALSE (spread.isEnabled());
    EXPECT_FALSE (e.editor->globalCaptions[2]->isEnabled());
    EXPECT_NEAR (spread.getValue(), 0.5, 1e-6);

    // Moving the mono slider writes the private tree, never the state.
    e.undo().clearUndoHistory();
    // Had this reached the state, the spread would have become 0.9 * 2 - 1 = 0.8. The empty
    // history also shows that no undo step was recorded for it.
    spread.setValue (0.9, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) params.getProperty (oid::stereospread), -0.5);
    EXPECT_FALSE (e.undo().canUndo());

    params.setProperty (tid::numoutch, 2, nullptr);
    EXPECT_TRUE (spread.isEnabled());
    // Back in stereo the slider shows the stored -0.5 again, not the 0.9 it was moved to while in
    // mono.
    EXPECT_NEAR (spread.getValue(), 0.25, 1e-6);
    spread.setValue (1.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) params.getProperty (oid::stereospread), 1.0);
}

//==============================================================================
TEST (OrvelleGUI, HoverShowsASoloButtonAfter250ms)
{
    BareEditor e;
    auto& editor = *e.editor;
    double now = 1000.0;
    juce::Point<int> mouse (-10, -10);
    // Clock and mouse position are replaced by functions that read the two locals by reference.
    // Assigning to now or mouse changes what the next editorTick sees, so no real time passes and
    // the real pointer has no influence.
    editor.hoverClock = [&now] { return now; };
    editor.mousePosition = [&mouse] { return mouse; };
    e.params().setProperty (oid::solo_h1, true, nullptr);

    const auto visible = [&editor]
    {
        std::array<bool, 5> v {};
        for (int k = 0; k < 5; ++k)
            v[(size_t) k] = editor.soloButtons[(size_t) k]->isVisible();
        return v;
    };

    // Outside the editor: every button follows its toggle state.
    editor.editorTick();
    EXPECT_EQ (visible(), (std::array<bool, 5> { true, false, false, false, false }));

    // Over harmonic 4 (the slider at x 190..230): shown only after more than 250 ms.
    mouse = { 210, 300 };
    // The first tick over the slider starts the wait at 1000. At 1250 exactly 250 ms have passed
    // and the button stays hidden; at 1251 it shows, so the comparison is strictly greater than.
    editor.editorTick();
    EXPECT_FALSE (visible()[3]);
    now += 250.0;
    editor.editorTick();
    EXPECT_FALSE (visible()[3]);
    now += 1.0;
    editor.editorTick();
    EXPECT_TRUE (visible()[3]);
    EXPECT_TRUE (visible()[0]); // soloed: always shown

    // Straight on to harmonic 5: shown at once while the sticky time runs.
    now += 100.0;
    // Only 100 ms after the last tick on harmonic 4, its neighbour shows without a wait of its
    // own, and the button of harmonic 4 goes in the same tick.
    mouse = { 255, 300 };
    editor.editorTick();
    EXPECT_TRUE (visible()[4]);
    EXPECT_FALSE (visible()[3]);

    // The solo button itself (below the slider) belongs to its harmonic.
    mouse = editor.soloButtons[4]->getBounds().getCentre();
    now += 10.0;
    editor.editorTick();
    EXPECT_TRUE (visible()[4]);

    // Away from the harmonics for longer than the sticky time, then onto harmonic 2.
    mouse = { 400, 100 };
    now += 10.0;
    editor.editorTick();
    EXPECT_FALSE (visible()[4]);
    // The tick after 600 ms away finds the sticky time over. The move to harmonic 2 then happens
    // at the same clock reading, so its full wait starts there, and the button shows 251 ms later.
    now += 600.0;
    editor.editorTick();
    mouse = { 120, 300 };
    editor.editorTick();
    EXPECT_FALSE (visible()[1]);
    now += 251.0;
    editor.editorTick();
    EXPECT_TRUE (visible()[1]);

    // Leaving the editor: toggle states only.
    mouse = { 600, 300 };
    editor.editorTick();
    EXPECT_EQ (visible(), (std::array<bool, 5> { true, false, false, false, false }));

    // While the settings page is shown no harmonic counts as hovered.
    editor.showGlobalSettings();
    // The same point over harmonic 2 that showed its button before. Two ticks 1000 ms apart would
    // be far more than the 250 ms wait, so only the open page can keep the button hidden.
    mouse = { 120, 300 };
    now += 1000.0;
    editor.editorTick();
    now += 1000.0;
    editor.editorTick();
    EXPECT_FALSE (visible()[1]);
}
