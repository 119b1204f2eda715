// The product editor driven as a user drives it: real pointer and key events from the X
// server (XTest) on a shown window, on an X server of the test's own, once without and
// once with a window manager. Covers the keyboard shortcuts after band gestures, typing
// into the preset name sheet without clicking it first, renaming the preset in place by
// a double-click while a single click still opens the preset menu, saving a name with a
// dot beside the preset of the shorter name and stepping between them, exporting through
// the file chooser on a desktop without a Documents folder, the undo history around a
// screenshot, clicks around the popups (a click that closes a menu or call-out does
// nothing else; another press or a key cancels the preset menu that a single click on
// the name would open), the keys after every item of the preset menu (and the dialogs
// it opens), keys for the control a press chose while another window had the input
// focus, hovering that takes no keys from another window, and Return after a click on
// a button of the about page.

#include "support/OtherApplicationWindow.h"
#include "support/PresetTestSupport.h"
#include "support/PrivateDisplay.h"
#include "support/ProductEditorTestSupport.h"
#include "support/StandInOpener.h"
#include "support/XTestInput.h"
#include "support/XWindows.h"

#include "editor/AboutScreen.h"
#include "editor/BandViewer.h"
#include "editor/OrvelleSlider.h"
#include "editor/GraphHandleBandWidthGain.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/SpectrumDisplay.h"
#include "framework/editor/GraphDragHandle.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/InputBoxSheet.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/MessageSheet.h"
#include "framework/editor/PresetSection.h"
#include "framework/processor/DataFolder.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <typeinfo>
#include <tuple>
#include <vector>

namespace oid = orvelle::id;
namespace tid = tesk::id;
namespace ks = testutil::keysym;

namespace
{
using testutil::Desktop;
using testutil::pumpUntil;

/** The editor as a host shows it: the scaling editor from the processor's factory in a
    window of the host's own, on screen, with the keyboard focus in the window. */
struct ShownEditor
{
    ShownEditor()
    {
        scaler = producttest::openEditor (processor);
        editor = producttest::productEditorIn (*scaler);
        window.setBounds (80, 60, scaler->getWidth(), scaler->getHeight());
        window.addAndMakeVisible (*scaler);
        window.addToDesktop (0);
        window.setVisible (true);
        input.wait = [] (int ms) { testutil::pumpMessages (ms); };

        // Nothing else runs on this X server. The host brings its window to the front
        // as the active window, as hosts do when they open a plug-in's window; then
        // the window has the input focus and the editor the keyboard focus.
        const auto focused = [this]
        {
            auto* peer = window.getPeer();
            return peer != nullptr && peer->isFocused() && editor->hasKeyboardFocus (true);
        };
        pumpUntil ([this] { return window.isShowing(); }, 2000);
        testutil::pumpMessages (200);
        if (! focused())
            window.toFront (true);
        ready = input.isAvailable() && pumpUntil (focused, 5000);
        if (! ready)
        {
            auto* peer = window.getPeer();
            std::cerr << "window focused: " << (peer != nullptr && peer->isFocused())
                      << ", editor focused: " << editor->hasKeyboardFocus (true) << ", focus on: "
                      << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                              ? typeid (*juce::Component::getCurrentlyFocusedComponent()).name() : "nothing")
                      << "\n";
        }
        testutil::pumpMessages (100);
    }

    ~ShownEditor()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        window.removeChildComponent (scaler.get());
        scaler.reset();
        window.removeFromDesktop();
    }

    /** The screen position of a point in component's coordinates. */
    static juce::Point<int> screen (juce::Component& component, juce::Point<float> local)
    {
        return component.localPointToGlobal (local).roundToInt();
    }

    static juce::Point<int> centreOf (juce::Component& component)
    {
        return screen (component, component.getLocalBounds().toFloat().getCentre());
    }

    /** A point of component at the given fractions of its width and height. */
    static juce::Point<int> pointIn (juce::Component& component, float fx, float fy)
    {
        return screen (component, { (float) component.getWidth() * fx, (float) component.getHeight() * fy });
    }

    /** Clicks an item of the preset menu that a click on the name opened. A menu takes
        no click in its first quarter second (JUCE's guard against the opening click). */
    bool clickMenuItem (const juce::String& text)
    {
        std::optional<juce::Point<int>> item;
        if (! pumpUntil ([&] { return (item = menuItem (text)).has_value(); }, 3000))
            return false;
        testutil::pumpMessages (300);
        click (*item);
        return true;
    }

    void click (juce::Point<int> p) { input.click (p.x, p.y); }

    juce::ValueTree params() { return processor.params; }
    juce::UndoManager& undo() { return *processor.undoManager; }
    tesk::BandViewer& band1() { return *editor->spectrumDisplay->bandViewers[0]; }

    /** The screen centre of the item of the open popup menu whose text is text. */
    static std::optional<juce::Point<int>> menuItem (const juce::String& text)
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
                for (auto* item : window->getChildren())
                    if (auto* handler = item->getAccessibilityHandler();
                        handler != nullptr && handler->getTitle() == text && item->isShowing())
                        return item->getScreenBounds().getCentre();
        return std::nullopt;
    }

    OrvelleAudioProcessor processor;
    juce::Component window;
    std::unique_ptr<tesk::ScalablePluginEditor> scaler;
    OrvelleGUI* editor = nullptr;
    testutil::XTestInput input;
    bool ready = false;
};

class EditorKeysDesktop : public testing::TestWithParam<Desktop>
{
};
} // namespace

//==============================================================================
TEST_P (EditorKeysDesktop, CtrlZUndoesABandGestureAfterThePointerLeftTheBand)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    auto& viewer = e.band1();
    auto& display = *e.editor->spectrumDisplay;
    const juce::Identifier band1[] = { oid::freqOf (1), oid::bandwidthOf (1), oid::gainOf (1), oid::modeOf (1) };

    struct Gesture
    {
        const char* name;
        std::function<void (ShownEditor&, tesk::BandViewer&)> perform;
    };

    const Gesture gestures[] = {
        { "centre drag", [] (ShownEditor& ed, tesk::BandViewer& v)
          {
              // Above the middle, where the hovered band shows its gain line.
              const auto from = ShownEditor::pointIn (*v.centreHandle, 0.5f, 0.3f);
              ed.input.drag (from.x, from.y, from.x + 40, from.y);
          } },
        { "high cut drag", [] (ShownEditor& ed, tesk::BandViewer& v)
          {
              const auto from = ShownEditor::pointIn (*v.highCutHandle, 0.5f, 0.3f);
              ed.input.drag (from.x, from.y, from.x - 30, from.y);
          } },
        { "gain line drag", [] (ShownEditor& ed, tesk::BandViewer& v)
          {
              const auto over = ShownEditor::pointIn (*v.centreHandle, 0.5f, 0.3f);
              ed.input.moveTo (over.x, over.y, 80); // the hovered band shows its gain line
              const auto from = ShownEditor::centreOf (*v.gainHandle);
              ed.input.drag (from.x, from.y, from.x, from.y + 25);
          } },
        { "wheel", [] (ShownEditor& ed, tesk::BandViewer& v)
          {
              const auto over = ShownEditor::pointIn (*v.centreHandle, 0.5f, 0.3f);
              ed.input.moveTo (over.x, over.y, 80);
              ed.input.wheel (true);
              ed.input.wheel (true);
          } },
    };

    // Empty spectrum: band 1 of the start-up state spans 15 to 300 Hz at the left.
    const auto away = ShownEditor::screen (display, { (float) display.getWidth() * 0.85f, (float) display.getHeight() * 0.5f });

    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE (gesture.name);
        e.input.moveTo (away.x, away.y, 80);
        e.undo().clearUndoHistory();
        std::vector<juce::var> before;
        for (const auto& id : band1)
            before.push_back (e.params().getProperty (id));

        gesture.perform (e, viewer);
        bool changed = false;
        for (size_t i = 0; i < before.size(); ++i)
            changed = changed || e.params().getProperty (band1[i]) != before[i];
        ASSERT_TRUE (changed) << "the gesture changed nothing";

        // The pointer leaves the band, which gives up its keyboard focus.
        e.input.moveTo (away.x, away.y, 150);
        EXPECT_FALSE (viewer.active);
        EXPECT_TRUE (e.editor->hasKeyboardFocus (true));

        e.input.key ('z', { ks::control });
        testutil::pumpMessages (50);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ (e.params().getProperty (band1[i]), before[i]) << band1[i].toString();

        // And Ctrl+Y brings the gesture back.
        e.input.key ('y', { ks::control });
        testutil::pumpMessages (50);
        changed = false;
        for (size_t i = 0; i < before.size(); ++i)
            changed = changed || e.params().getProperty (band1[i]) != before[i];
        EXPECT_TRUE (changed);

        e.undo().undo();
    }
}

TEST_P (EditorKeysDesktop, NameSheetTakesTypingAndReturnWithoutAClick)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    auto& nameLabel = *e.editor->presetSection->nameLabel;

    // The preset menu from a click on the name, then its save item.
    e.click (ShownEditor::centreOf (nameLabel));
    ASSERT_TRUE (e.clickMenuItem ("save current preset.."));

    tesk::InputBoxSheet* sheet = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (sheet = tesk::InputBoxSheet::findOpenSheet (*e.editor)) != nullptr; }, 3000));
    testutil::pumpMessages (200); // the window's focus events after the menu have arrived

    // Only keys from here on: the current name is selected, typing replaces it.
    e.input.type ("typed 42");
    e.input.key (ks::returnKey);

    const auto file = tesk::getDataSubFolder ("Presets").getChildFile ("typed 42.orvlpreset");
    EXPECT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }, 3000)) << "no preset saved under the typed name";
    EXPECT_EQ (e.params().getProperty (tid::progname).toString(), "typed 42");
    EXPECT_EQ (tesk::InputBoxSheet::findOpenSheet (*e.editor), nullptr);

    // Escape in a fresh sheet cancels: nothing is saved, the name stays.
    e.click (ShownEditor::centreOf (nameLabel));
    ASSERT_TRUE (e.clickMenuItem ("save current preset.."));
    ASSERT_TRUE (pumpUntil ([&] { return tesk::InputBoxSheet::findOpenSheet (*e.editor) != nullptr; }, 3000));
    testutil::pumpMessages (200);
    e.input.type ("dropped");
    e.input.key (ks::escape);
    EXPECT_TRUE (pumpUntil ([&] { return tesk::InputBoxSheet::findOpenSheet (*e.editor) == nullptr; }, 3000));
    EXPECT_FALSE (tesk::getDataSubFolder ("Presets").getChildFile ("dropped.orvlpreset").exists());
    EXPECT_EQ (e.params().getProperty (tid::progname).toString(), "typed 42");
}

TEST_P (EditorKeysDesktop, SavingANameWithADotKeepsThePresetOfTheShorterName)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    e.processor.globalParams.setProperty (tid::cycleallpresets, false, nullptr);
    auto& section = *e.editor->presetSection;
    const auto presets = tesk::getDataSubFolder ("Presets");
    const auto pad = presets.getChildFile ("pad.orvlpreset");
    const auto padV2 = presets.getChildFile ("pad.v2.orvlpreset");

    // Saves the current state, marked, as the user does: a click on the name, the save
    // item, the name typed over the selected one, Return. A replace question is
    // answered " OK ", as by a user who takes its word. True when a question came.
    const auto saveAs = [&e, &section] (const std::string& typed, const juce::String& marker) -> std::optional<bool>
    {
        e.params().setProperty (tid::presetdesc, marker, nullptr);
        e.click (ShownEditor::centreOf (*section.nameLabel));
        if (! e.clickMenuItem ("save current preset..")
            || ! pumpUntil ([&] { return tesk::InputBoxSheet::findOpenSheet (*e.editor) != nullptr; }, 3000))
            return std::nullopt;
        testutil::pumpMessages (200);
        e.input.type (typed);
        e.input.key (ks::returnKey);
        if (! pumpUntil ([&] { return tesk::InputBoxSheet::findOpenSheet (*e.editor) == nullptr; }, 3000))
            return std::nullopt;
        testutil::pumpMessages (200);

        auto* question = testutil::findAlertWindow();
        if (question == nullptr)
            return false;
        if (auto* ok = testutil::findTextButton (*question, " OK "))
        {
            testutil::pumpMessages (300);
            e.click (ShownEditor::centreOf (*ok));
        }
        pumpUntil ([] { return testutil::findAlertWindow() == nullptr; }, 3000);
        return true;
    };
    const auto barShows = [&section] (const juce::String& name)
    {
        return pumpUntil ([&] { return section.nameLabel->getText() == name; }, 2000);
    };

    EXPECT_EQ (saveAs ("pad", "first"), std::optional<bool> (false));
    EXPECT_EQ (testutil::markerInPresetFile (pad), "first");

    // "pad.v2" is a preset of its own: no question, and "pad" keeps what it held.
    EXPECT_EQ (saveAs ("pad.v2", "second"), std::optional<bool> (false)) << "asked about a preset that does not exist";
    EXPECT_EQ (testutil::markerInPresetFile (pad), "first") << "the preset \"pad\" was overwritten";
    EXPECT_EQ (testutil::markerInPresetFile (padV2), "second");
    EXPECT_TRUE (barShows ("pad.v2"));

    // The menu lists both under their names.
    e.click (ShownEditor::centreOf (*section.nameLabel));
    EXPECT_TRUE (pumpUntil ([] { return ShownEditor::menuItem ("pad.v2").has_value(); }, 3000));
    EXPECT_TRUE (ShownEditor::menuItem ("pad").has_value());
    juce::PopupMenu::dismissAllActiveMenus();
    testutil::pumpMessages (300);

    // The step buttons start from "pad.v2": back to "pad", on to "pad.v2", then round
    // to "Init" (the folder holds Init, pad and pad.v2).
    const std::tuple<tesk::IconButtonVT*, const char*, const char*> steps[] {
        { section.prevButton.get(), "pad", "first" },
        { section.nextButton.get(), "pad.v2", "second" },
        { section.nextButton.get(), "Init", nullptr },
    };
    for (const auto& [button, expected, marker] : steps)
    {
        e.click (ShownEditor::centreOf (*button));
        EXPECT_TRUE (barShows (expected)) << "shows " << section.nameLabel->getText() << " instead of " << expected;
        if (marker != nullptr)
        {
            EXPECT_EQ (e.params().getProperty (tid::presetdesc).toString(), marker); // really loaded
        }
        testutil::pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 50);
    }
}

TEST_P (EditorKeysDesktop, ExportWithoutADocumentsFolderWritesWhereTheChooserStands)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    // A minimal install: the home folder has no Documents folder.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_FALSE (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).exists());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    e.params().setProperty (tid::progname, "Bass/Warm", nullptr);
    auto& nameLabel = *e.editor->presetSection->nameLabel;

    // "export current preset.." from the preset menu; then, in JUCE's own chooser (no
    // zenity or kdialog here), a click into the file name field, which shows the
    // proposed name, and the typed name with Return.
    const auto exportAs = [&e, &nameLabel] (const std::vector<std::string>& typed) -> bool
    {
        e.click (ShownEditor::centreOf (nameLabel));
        if (! e.clickMenuItem ("export current preset.."))
            return false;

        juce::TextEditor* field = nullptr;
        const auto findField = [&field]
        {
            auto* dialog = testutil::findOnDesktop<juce::FileChooserDialogBox>();
            field = dialog == nullptr || ! dialog->isShowing()
                        ? nullptr
                        : testutil::findChild<juce::TextEditor> (*dialog, [] (juce::TextEditor& t) { return t.getText() == "Warm"; });
            return field != nullptr;
        };
        if (! pumpUntil (findField, 3000))
            return false;
        testutil::pumpMessages (200);

        e.click (ShownEditor::centreOf (*field));
        e.input.key ('a', { ks::control });
        for (const auto& text : typed)
        {
            e.input.type (text);
            e.input.key (ks::returnKey);
            testutil::pumpMessages (100);
        }
        return pumpUntil ([] { return testutil::findOnDesktop<juce::FileChooserDialogBox>() == nullptr; }, 3000);
    };

    // The chooser stands in the home folder: the file is written there, and the folder
    // is remembered.
    ASSERT_TRUE (exportAs ({ "exported 1" }));
    const auto written = home.getChildFile ("exported 1.orvlpreset");
    EXPECT_TRUE (pumpUntil ([&] { return written.existsAsFile(); }, 3000)) << "nothing written in the home folder";
    EXPECT_EQ (e.processor.globalParams.getProperty (tid::lastexportfolder).toString(), home.getFullPathName());
    EXPECT_EQ (tesk::MessageSheet::findOpenSheet (*e.editor), nullptr);

    // A name typed with a folder that does not exist: the chooser moves there, and the
    // second Return saves into it. Nothing can be written, and the editor says so.
    ASSERT_TRUE (exportAs ({ "missing/exported 2", "" }));
    tesk::MessageSheet* sheet = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (sheet = tesk::MessageSheet::findOpenSheet (*e.editor)) != nullptr; }, 3000));
    EXPECT_EQ (sheet->getTitleLabel().getText(), "Preset not exported.");
    EXPECT_EQ (sheet->getMessageText().getText(),
               "The preset could not be written to \"" + home.getChildFile ("missing/exported 2.orvlpreset").getFullPathName()
                   + "\". The folder \"" + home.getChildFile ("missing").getFullPathName() + "\" does not exist.");
    EXPECT_EQ (e.processor.globalParams.getProperty (tid::lastexportfolder).toString(), home.getFullPathName());
    EXPECT_FALSE (home.getChildFile ("missing").exists());
}

TEST_P (EditorKeysDesktop, DoubleClickRenamesInPlaceSingleClickOpensTheMenu)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    auto& nameLabel = *e.editor->presetSection->nameLabel;
    const auto name = ShownEditor::centreOf (nameLabel);
    const auto startName = e.params().getProperty (tid::progname).toString();
    e.undo().clearUndoHistory();

    struct Case
    {
        const char* typed;
        unsigned long finalKey;
        const char* expected; // null: the name stays
    };
    const Case cases[] = { { "renamed", ks::returnKey, "renamed" }, { "dropped", ks::escape, nullptr } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto before = e.params().getProperty (tid::progname).toString();
        e.input.doubleClick (name.x, name.y);

        // Well past the double-click time: no menu came up, the name is being edited.
        testutil::pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 200);
        EXPECT_FALSE (ShownEditor::menuItem ("save current preset..").has_value());
        ASSERT_TRUE (nameLabel.isBeingEdited());

        e.input.key ('a', { ks::control });
        e.input.type (c.typed);
        e.input.key (c.finalKey);
        testutil::pumpMessages (50);
        EXPECT_FALSE (nameLabel.isBeingEdited());
        EXPECT_EQ (e.params().getProperty (tid::progname).toString(), c.expected != nullptr ? c.expected : before);
    }

    // The rename is one undo step, reached with the editor's own shortcut.
    e.input.key ('z', { ks::control });
    testutil::pumpMessages (50);
    EXPECT_EQ (e.params().getProperty (tid::progname).toString(), startName);

    // A single click opens the preset menu once the double-click time has passed.
    e.click (name);
    EXPECT_TRUE (pumpUntil ([] { return ShownEditor::menuItem ("save current preset..").has_value(); }, 3000));
    EXPECT_FALSE (nameLabel.isBeingEdited());
}

TEST_P (EditorKeysDesktop, OneCtrlZAfterAScreenshotUndoesTheLastRealEdit)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    e.params().setProperty (tid::progname, "Screenshots/Demo", nullptr);
    e.undo().clearUndoHistory();

    // The last real edit: the phase-match button, clicked.
    auto& phase = *e.editor->phaseButton;
    e.click (ShownEditor::centreOf (phase));
    ASSERT_EQ ((int) e.params().getProperty (oid::phasemode), 1);
    e.input.moveTo (0, 0, 600); // the editor's timer closes the click's undo step

    const auto history = [&e]
    {
        return std::make_tuple (e.undo().getUndoDescriptions(), e.undo().getRedoDescriptions(),
                                e.undo().getNumActionsInCurrentTransaction(), e.undo().canUndo(), e.undo().canRedo());
    };
    const auto before = history();

    const auto folder = OrvelleGUI::getScreenshotFolder();
    e.input.key ('s', { ks::shift, ks::control });
    EXPECT_TRUE (pumpUntil ([&] { return folder.getChildFile ("Orvelle.png").existsAsFile(); }, 3000));
    EXPECT_EQ (e.params().getProperty (tid::progname).toString(), "Screenshots/Demo");
    EXPECT_TRUE (history() == before) << "the screenshot changed the undo history";

    e.input.key ('z', { ks::control });
    testutil::pumpMessages (50);
    EXPECT_EQ ((int) e.params().getProperty (oid::phasemode), 0);
    EXPECT_EQ (e.params().getProperty (tid::progname).toString(), "Screenshots/Demo");
}

namespace
{
/** Another application's window beside the editor; the editor's input pumps its
    events along with the message loop. */
struct OtherWindowBeside : testutil::OtherApplicationWindow
{
    explicit OtherWindowBeside (testutil::XTestInput& input) : testutil::OtherApplicationWindow (820, 120, 300, 80)
    {
        input.wait = [this] (int ms)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
            do
            {
                testutil::pumpMessages (5);
                pump();
            } while (juce::Time::getMillisecondCounter() < end);
        };
    }
};

/** The screenshots in the screenshot folder. */
int countScreenshots()
{
    return OrvelleGUI::getScreenshotFolder().getNumberOfChildFiles (juce::File::findFiles, "Orvelle*.png");
}

/** The first descendant of component that is a T and satisfies match, or null. */
template <typename T, typename Match>
T* findDescendant (juce::Component& component, Match&& match)
{
    for (auto* child : component.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && match (*found))
            return found;
        if (auto* found = findDescendant<T> (*child, match))
            return found;
    }
    return nullptr;
}

/** The Cancel button of JUCE's file chooser window while one is on screen, or null. */
juce::Button* fileChooserCancelButton()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isShowing())
            return findDescendant<juce::TextButton> (*box, [] (juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
    return nullptr;
}

bool fileChooserIsOpen()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isShowing())
            return true;
    return false;
}
} // namespace

//==============================================================================
TEST_P (EditorKeysDesktop, ShortcutsWorkRightAfterEveryPresetMenuChoice)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    // The file manager item hands the preset folder to the desktop's opener.
    const testutil::StandInOpener opener (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    ASSERT_TRUE (opener.isReady());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    auto& nameLabel = *e.editor->presetSection->nameLabel;

    struct Choice
    {
        const char* item;
        bool opensFileChooser;
    };
    const Choice choices[] = { { "Init", false },
                               { "manage presets in file manager..", false },
                               { "import preset..", true },
                               { "export current preset..", true } };

    for (const auto& choice : choices)
    {
        SCOPED_TRACE (choice.item);
        e.click (ShownEditor::centreOf (nameLabel));
        ASSERT_TRUE (e.clickMenuItem (choice.item));

        if (choice.opensFileChooser)
        {
            juce::Button* cancel = nullptr;
            ASSERT_TRUE (pumpUntil ([&] { return (cancel = fileChooserCancelButton()) != nullptr; }, 3000));
            testutil::pumpMessages (300);
            e.click (ShownEditor::centreOf (*cancel));
            ASSERT_TRUE (pumpUntil ([] { return ! fileChooserIsOpen(); }, 3000));
        }
        EXPECT_TRUE (pumpUntil ([&] { return ! ShownEditor::menuItem (choice.item).has_value(); }, 3000));
        testutil::pumpMessages (150);

        // An edit made meanwhile (as the host's automation or a timer could), then the
        // keys alone: no click into the editor.
        const auto before = (double) e.params().getProperty (oid::level_h2);
        const double edited = before - 2.5;
        e.undo().beginNewTransaction();
        e.params().setProperty (oid::level_h2, edited, &e.undo());
        e.undo().beginNewTransaction();

        e.input.key ('z', { ks::control });
        testutil::pumpMessages (50);
        EXPECT_EQ ((double) e.params().getProperty (oid::level_h2), before) << "Ctrl+Z did not arrive";

        e.input.key ('y', { ks::control });
        testutil::pumpMessages (50);
        EXPECT_EQ ((double) e.params().getProperty (oid::level_h2), edited) << "Ctrl+Y did not arrive";

        const int screenshots = countScreenshots();
        e.input.key ('s', { ks::shift, ks::control });
        EXPECT_TRUE (pumpUntil ([&] { return countScreenshots() == screenshots + 1; }, 2000)) << "Shift+Ctrl+S did not arrive";
    }
    EXPECT_EQ (opener.calls().size(), 1);
}

TEST_P (EditorKeysDesktop, HoveringABandTakesNoKeysFromAnotherWindow)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    e.params().setProperty (oid::modeOf (2), 1, nullptr); // Delete needs a second band

    testutil::XWindows windows;
    OtherWindowBeside other (e.input);
    ASSERT_TRUE (other.takeFocus (e.input, windows));

    // The pointer only passes over band 1 (the band shows that it is under the pointer),
    // while the user types into the other window.
    const auto over = ShownEditor::pointIn (*e.band1().centreHandle, 0.5f, 0.3f);
    e.input.moveTo (over.x, over.y, 50);
    e.input.moveTo (over.x + 6, over.y + 3, 150);
    EXPECT_TRUE (e.band1().active);
    EXPECT_TRUE (other.holdsInputFocus (windows)) << "hovering took the input focus";

    e.input.type ("typed");
    e.input.key (0xffff); // Delete
    e.input.wait (100);
    EXPECT_TRUE (other.holdsInputFocus (windows));
    EXPECT_EQ (other.typed, "typed\x7f") << "the typing went elsewhere"; // Delete types DEL
    EXPECT_EQ ((int) e.params().getProperty (oid::modeOf (1)), 1) << "Delete reached the band";
}

TEST_P (EditorKeysDesktop, APressTakesTheKeysBackFromAnotherWindow)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    e.params().setProperty (oid::modeOf (2), 1, nullptr); // Delete needs a second band
    auto& nameLabel = *e.editor->presetSection->nameLabel;

    testutil::XWindows windows;
    OtherWindowBeside other (e.input);

    struct Case
    {
        const char* name;
        std::function<void (ShownEditor&)> gesture; // press(es) in the editor, then keys
        std::function<bool (ShownEditor&)> arrived;
    };

    double level5 = 0.0; // after the click, before the keys
    const Case cases[] = {
        { "arrow keys after a click on a level slider",
          [&level5] (ShownEditor& ed)
          {
              ed.click (ShownEditor::centreOf (*ed.editor->levelSliders[4]));
              ed.input.wait (100);
              level5 = (double) ed.params().getProperty (oid::level_h5);
              ed.input.key (0xff52); // Up, twice: two steps of 1 dB
              ed.input.key (0xff52);
          },
          [&level5] (ShownEditor& ed) { return (double) ed.params().getProperty (oid::level_h5) > level5 + 1.5; } },
        { "Delete on a hovered band after a click",
          [] (ShownEditor& ed)
          {
              ed.click (ShownEditor::centreOf (*ed.editor->levelSliders[1]));
              const auto over = ShownEditor::pointIn (*ed.band1().centreHandle, 0.5f, 0.3f);
              ed.input.moveTo (over.x, over.y, 50);
              ed.input.moveTo (over.x + 6, over.y + 3, 150);
              ed.input.key (0xffff); // Delete
          },
          [] (ShownEditor& ed) { return (int) ed.params().getProperty (oid::modeOf (1)) == 0; } },
        { "typing into the rename field",
          [&nameLabel] (ShownEditor& ed)
          {
              const auto name = ShownEditor::centreOf (nameLabel);
              ed.input.doubleClick (name.x, name.y);
              testutil::pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 100);
              ed.input.key ('a', { ks::control });
              ed.input.type ("renamed");
              ed.input.key (ks::returnKey);
          },
          [] (ShownEditor& ed) { return ed.params().getProperty (tid::progname).toString() == "renamed"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (other.takeFocus (e.input, windows));
        c.gesture (e);
        EXPECT_TRUE (pumpUntil ([&] { return c.arrived (e); }, 1000)) << "the keys did not arrive";
        EXPECT_FALSE (other.holdsInputFocus (windows));
    }
    EXPECT_EQ (other.typed, "") << "keys meant for the editor reached the other window";
}

TEST_P (EditorKeysDesktop, ReturnDoesNotPressAClickedAboutPageButtonAgain)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    const testutil::StandInOpener opener (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    ASSERT_TRUE (opener.isReady());
    const auto manual = tesk::getDataFolder().getChildFile ("Orvelle Manual.pdf");
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4\n"));

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    e.click (ShownEditor::centreOf (*e.editor->titleButton));
    auto& page = *e.editor->aboutScreen;
    ASSERT_TRUE (pumpUntil ([&] { return page.isShowing(); }, 2000));

    // Return on the page itself presses nothing.
    e.input.key (ks::returnKey);
    testutil::pumpMessages (300);
    EXPECT_EQ (opener.calls().size(), 0);

    juce::Button* const buttons[] = { page.manualButton.get(), page.updateButton.get(), page.makerWebButton.get(),
                                      page.designerWebButton.get() };
    int expected = 0;
    for (auto* button : buttons)
    {
        SCOPED_TRACE (button->getButtonText());
        e.click (ShownEditor::centreOf (*button));
        ++expected;
        EXPECT_TRUE (pumpUntil ([&] { return opener.calls().size() == expected; }, 3000)) << "the click opened nothing";

        e.input.key (ks::returnKey);
        testutil::pumpMessages (400);
        EXPECT_EQ (opener.calls().size(), expected) << "Return pressed the button again";
        ASSERT_TRUE (page.isShowing());
    }
    EXPECT_EQ (opener.calls()[0], manual.getFullPathName());
}

INSTANTIATE_TEST_SUITE_P (Desktops, EditorKeysDesktop, testing::Values (Desktop::bare, Desktop::openbox),
                          testutil::desktopTestName);

//==============================================================================
// Clicks around the popups: a click that closes a popup menu or call-out does nothing
// else, and a single click on the preset name opens the menu only when nothing else
// happened while it waited for a possible second click.
namespace
{
class EditorClicksDesktop : public testing::TestWithParam<Desktop>
{
};

/** What a click may change: the whole "params" node and the undo history. */
struct EditState
{
    explicit EditState (ShownEditor& e)
        : params (e.params().createCopy()), undo (e.undo().getUndoDescriptions()), redo (e.undo().getRedoDescriptions()),
          pending (e.undo().getNumActionsInCurrentTransaction())
    {
    }

    bool operator== (const EditState& other) const
    {
        return params.isEquivalentTo (other.params) && undo == other.undo && redo == other.redo && pending == other.pending;
    }

    juce::ValueTree params;
    juce::StringArray undo, redo;
    int pending = 0;
};

bool isPopupOpen()
{
    return juce::Component::getNumCurrentlyModalComponents() > 0;
}
} // namespace

TEST_P (EditorClicksDesktop, AClickThatClosesAMenuOrCallOutDoesNothingElse)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);

    struct Action
    {
        const char* name;
        std::function<void (ShownEditor&)> perform;
    };
    const Action popups[] = {
        { "preset menu", [] (ShownEditor& s) { s.click (ShownEditor::centreOf (*s.editor->presetSection->nameLabel)); } },
        { "GUI size menu", [] (ShownEditor& s) { s.click (ShownEditor::centreOf (*s.editor->sizeButton)); } },
        { "description call-out",
          [] (ShownEditor& s) { s.click (ShownEditor::centreOf (*s.editor->presetSection->descriptionButton)); } },
    };
    const Action clicks[] = {
        { "click on the H3 level slider",
          [] (ShownEditor& s) { s.click (ShownEditor::pointIn (*s.editor->levelSliders[2], 0.5f, 0.85f)); } },
        { "click on the power button", [] (ShownEditor& s) { s.click (ShownEditor::centreOf (*s.editor->powerButton)); } },
        { "drag on band 4", [] (ShownEditor& s)
          {
              const auto from = ShownEditor::pointIn (*s.editor->spectrumDisplay->bandViewers[3]->centreHandle, 0.5f, 0.3f);
              s.input.drag (from.x, from.y, from.x + 30, from.y);
          } },
    };

    // Band 4 on, at the right, clear of the call-out that hangs from the preset bar.
    e.params().setProperty (oid::modeOf (4), 1, nullptr);
    e.params().setProperty (oid::freqOf (4), 5000.0, nullptr);
    e.params().setProperty (oid::bandwidthOf (4), 1.0, nullptr);
    testutil::pumpMessages (50);
    const auto away = ShownEditor::pointIn (*e.editor->spectrumDisplay, 0.5f, 0.9f);
    const auto start = e.params().createCopy();

    for (const auto& click : clicks)
    {
        SCOPED_TRACE (click.name);

        // Without a popup the click does change something (it hits its control).
        e.undo().clearUndoHistory();
        const EditState untouched (e);
        click.perform (e);
        testutil::pumpMessages (100);
        ASSERT_FALSE (EditState (e) == untouched) << "the click changed nothing even without a popup";
        e.params().copyPropertiesFrom (start, nullptr);

        for (const auto& popup : popups)
        {
            SCOPED_TRACE (popup.name);
            e.input.moveTo (away.x, away.y, 50);
            e.undo().clearUndoHistory();
            const EditState before (e);

            popup.perform (e);
            ASSERT_TRUE (pumpUntil (isPopupOpen, 3000)) << "the popup did not open";
            testutil::pumpMessages (100);

            click.perform (e);
            EXPECT_TRUE (pumpUntil ([] { return ! isPopupOpen(); }, 1000)) << "the popup stayed open";
            testutil::pumpMessages (100);
            EXPECT_TRUE (EditState (e) == before) << "the click that closed the popup changed the state or the undo history";
            e.params().copyPropertiesFrom (start, nullptr);
        }
    }
}

TEST_P (EditorClicksDesktop, APressOrAKeyWhileTheNameWaitsForASecondClickCancelsTheMenu)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    auto& section = *e.editor->presetSection;

    // Two presets to step between.
    const auto folder = tesk::getDataSubFolder ("Presets");
    ASSERT_TRUE (testutil::writePresetFile (e.processor, folder.getChildFile ("A.orvlpreset"), "a"));
    ASSERT_TRUE (testutil::writePresetFile (e.processor, folder.getChildFile ("B.orvlpreset"), "b"));

    struct Case
    {
        const char* name;
        std::function<void (ShownEditor&)> perform; // right after the press on the name
        const char* progname;                      // the name afterwards
    };
    const Case cases[] = {
        { "press on the next-preset arrow", [] (ShownEditor& s)
          {
              const auto next = ShownEditor::centreOf (*s.editor->presetSection->nextButton);
              s.input.moveTo (next.x, next.y, 10);
              s.input.button (1, true, 10);
              s.input.button (1, false, 10);
          },
          "B" },
        { "key", [] (ShownEditor& s) { s.input.key ('x'); }, "A" },
    };

    const auto name = ShownEditor::centreOf (*section.nameLabel);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        e.params().setProperty (tid::progname, "A", nullptr);

        // A single click on the name starts the wait; the other action follows at once.
        e.input.moveTo (name.x, name.y, 40);
        e.input.button (1, true, 10);
        e.input.button (1, false, 10);
        ASSERT_TRUE (section.isPresetMenuPending());
        c.perform (e);
        EXPECT_FALSE (section.isPresetMenuPending());

        testutil::pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 300);
        EXPECT_FALSE (isPopupOpen()) << "the preset menu opened after another action";
        EXPECT_EQ (e.params().getProperty (tid::progname).toString(), c.progname);
        juce::PopupMenu::dismissAllActiveMenus();
        testutil::pumpMessages (50);
    }

    // Alone, the click still opens the menu once the wait is over.
    e.click (name);
    EXPECT_TRUE (pumpUntil (isPopupOpen, 3000));
}

INSTANTIATE_TEST_SUITE_P (Desktops, EditorClicksDesktop, testing::Values (Desktop::bare, Desktop::openbox),
                          testutil::desktopTestName);
