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
// focus, hovering that takes no keys from another window, Return after a click on a
// button of the about page, Tab and Shift+Tab followed by Return or Space (which press
// nothing), every component that takes the keyboard focus showing it, a series of key
// steps on one control making one undo step whatever the editor timer's phase, a key
// held down (with the X server's auto-repeat) making one undo step, and a description
// typed into its call-out taken back whole by one Ctrl+Z.

#include "support/FocusedEditorWindow.h"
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

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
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

/** The editor as a host shows it, with the keyboard focus in its window. */
struct ShownEditor : producttest::FocusedEditorWindow
{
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
              // Narrower: at its start-up width the band fills the room it has.
              ed.input.wheel (false);
              ed.input.wheel (false);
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

//==============================================================================
// Where the keyboard focus can go and what keys do there: Tab and Shift+Tab reach only
// controls that show the focus, so Return and Space press nothing the user cannot see
// focused; a series of key steps on one control is one undo step, whatever the editor
// timer's phase, and so is a key held down; a typed description is one undo step.
namespace
{
class EditorFocusDesktop : public testing::TestWithParam<Desktop>
{
};

/** A point of the editor's own background, in its design coordinates: a click there
    gives the editor the keyboard focus. */
const juce::Point<float> editorBackground { 450.0f, 215.0f };

/** The class and name of component, for messages. */
std::string describe (const juce::Component* component)
{
    if (component == nullptr)
        return "nothing";

    int status = 0;
    const char* mangled = typeid (*component).name();
    char* readable = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
    std::string text = status == 0 && readable != nullptr ? readable : mangled;
    std::free (readable);
    return text + " \"" + component->getName().toStdString() + "\"";
}

/** component and every component inside it that would take the keyboard focus once
    visible: hidden ones are included, disabled ones (which JUCE never focuses) not. */
void collectFocusTakers (juce::Component& component, std::vector<juce::Component*>& found)
{
    if (component.getWantsKeyboardFocus())
        found.push_back (&component);
    for (auto* child : component.getChildren())
        collectFocusTakers (*child, found);
}

/** Counts the keys that came up in a window while its keyboard focus was on a
    component inside it (no component here uses a key's coming up): a key that has come
    up there has been handled, its press included. */
struct KeyReleases : juce::KeyListener
{
    explicit KeyReleases (juce::Component& w) : window (w) { window.addKeyListener (this); }
    ~KeyReleases() override { window.removeKeyListener (this); }

    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    bool keyStateChanged (bool isKeyDown, juce::Component*) override
    {
        if (! isKeyDown)
            ++count;
        return false;
    }

    juce::Component& window;
    int count = 0;
};

/** Pumps the message loop until everything posted to it so far has run. */
bool drainPostedMessages()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return pumpUntil ([done] { return *done; }, 2000);
}

/** The screen point of a product slider's thumb, where a press takes the keyboard
    focus and moves nothing. */
juce::Point<int> thumbOf (tesk::OrvelleSlider& slider)
{
    const float along = slider.pixelForProportion (slider.getValue());
    const juce::Point<float> local = slider.vertical ? juce::Point<float> (slider.crossCentre(), along)
                                                     : juce::Point<float> (along, slider.crossCentre());
    return ShownEditor::screen (slider, local);
}
} // namespace

TEST_P (EditorFocusDesktop, TabOrShiftTabThenReturnOrSpacePressesNothing)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    ASSERT_EQ (e.editor->getComponentAt (editorBackground.roundToInt()), e.editor);

    // A button of the window around the editor, as the Standalone application has one
    // in its title bar (it takes the keyboard focus and draws none).
    juce::TextButton windowButton ("window's own");
    int windowButtonPresses = 0;
    windowButton.onClick = [&windowButtonPresses] { ++windowButtonPresses; };
    windowButton.setBounds (0, 0, 4, 4);
    e.window.addAndMakeVisible (windowButton);

    // Edits with the mouse, one undo step each, and one of them undone: undo and redo
    // both have something to do.
    auto& phase = *e.editor->phaseButton;
    e.click (ShownEditor::centreOf (phase));
    e.input.wait (600);
    e.click (ShownEditor::centreOf (phase));
    e.input.wait (600);
    e.input.key ('z', { ks::control });
    testutil::pumpMessages (50);
    ASSERT_EQ ((int) e.params().getProperty (oid::phasemode), 1);
    ASSERT_TRUE (e.editor->undoButton->isEnabled() && e.editor->redoButton->isEnabled());

    struct Case
    {
        const char* name;
        bool backwards;
        unsigned long key;
    };
    const Case cases[] = { { "Tab, Return", false, ks::returnKey },
                           { "Tab, Space", false, ' ' },
                           { "Shift+Tab, Return", true, ks::returnKey },
                           { "Shift+Tab, Space", true, ' ' } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        e.click (ShownEditor::screen (*e.editor, editorBackground));
        ASSERT_TRUE (pumpUntil ([&] { return e.editor->hasKeyboardFocus (false); }, 1000));
        const EditState before (e);

        const auto nothingHappened = [&]
        {
            return EditState (e) == before && windowButtonPresses == 0 && ! isPopupOpen()
                   && ! e.editor->isSettingsPageShown() && e.editor->presetSection->getDescriptionCallOut() == nullptr
                   && tesk::InputBoxSheet::findOpenSheet (*e.editor) == nullptr
                   && tesk::MessageSheet::findOpenSheet (*e.editor) == nullptr;
        };

        // Around the whole focus order and beyond: after every Tab the key. Each key is
        // looked at once it has come up in the window (or has opened something that
        // took it), and what it posted to the message loop has run.
        KeyReleases releases (e.window);
        for (int tabs = 1; tabs <= 16; ++tabs)
        {
            const int releasedBeforeTab = releases.count;
            if (c.backwards)
                e.input.key (ks::tab, { ks::shift });
            else
                e.input.key (ks::tab);
            ASSERT_TRUE (pumpUntil ([&] { return releases.count > releasedBeforeTab; }, 2000))
                << "Tab " << tabs << " did not arrive";
            auto* focusedComponent = juce::Component::getCurrentlyFocusedComponent();
            const auto focused = describe (focusedComponent);
            EXPECT_TRUE (e.scaler->isParentOf (focusedComponent)) << tabs << " x Tab left the editor for " << focused;

            const int releasedBeforeKey = releases.count;
            e.input.key (c.key);
            const bool arrived = pumpUntil ([&] { return releases.count > releasedBeforeKey || ! nothingHappened(); }, 2000);
            ASSERT_TRUE (drainPostedMessages());
            ASSERT_TRUE (arrived) << "the key after " << tabs << " x Tab did not arrive";
            EXPECT_TRUE (nothingHappened()) << "the key after " << tabs << " x Tab pressed " << focused;
            if (! nothingHappened())
                break;
        }
    }
}

TEST_P (EditorFocusDesktop, EveryComponentThatTakesTheKeyboardFocusShowsIt)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    e.params().setProperty (oid::modeOf (2), 1, nullptr);
    auto& section = *e.editor->presetSection;

    // Two edits, one of them undone: undo and redo are enabled.
    for (const double level : { -20.0, -10.0 })
    {
        e.params().setProperty (oid::level_h2, level, &e.undo());
        e.undo().beginNewTransaction();
    }
    e.undo().undo();
    ASSERT_TRUE (pumpUntil ([&e] { return e.editor->undoButton->isEnabled() && e.editor->redoButton->isEnabled(); }, 1000));

    // Whether a component holding the keyboard focus shows it: empty when it does, else
    // what is wrong. Each slider is looked at once, while nothing covers it.
    std::set<juce::Component*> slidersSeen;
    const auto withoutSign = [&e, &slidersSeen] (juce::Component& c) -> std::string
    {
        // Text fields draw a caret and their focus outline.
        if (dynamic_cast<juce::TextEditor*> (&c) != nullptr)
            return {};

        // Panels that hold the keys for the editor's shortcuts, or for the Return and
        // Escape of a sheet that is plainly in front: no control of theirs is pressed.
        if (&c == e.editor || dynamic_cast<tesk::AboutScreen*> (&c) != nullptr
            || dynamic_cast<tesk::MessageSheet*> (&c) != nullptr || dynamic_cast<tesk::InputBoxSheet*> (&c) != nullptr)
            return {};

        // A band takes the keys (Delete) while it shows itself active, and only then.
        if (auto* band = dynamic_cast<tesk::BandViewer*> (&c))
            return band->active ? std::string() : "an inactive band, which looks like every other, takes it";

        // A slider draws a sign of the focus: it looks different with it.
        if (auto* slider = dynamic_cast<tesk::OrvelleSlider*> (&c))
        {
            if (! slider->isShowing() || ! slider->isEnabled() || ! slidersSeen.insert (slider).second)
                return {}; // cannot take it now (its enabled twins are checked), or seen
            slider->grabKeyboardFocus();
            if (! pumpUntil ([slider] { return slider->hasKeyboardFocus (false); }, 1000))
                return "could not be focused";
            const auto focused = testutil::paintToImage (*slider, 2.0f);
            if (slider == e.editor->levelSliders[2].get() || slider == e.editor->globalSliders[0].get())
                testutil::saveImageForReview (testutil::paintToImage (*e.editor, 2.0f),
                                              "editor-keyboard-focus-on-" + slider->getName().toLowerCase());
            e.editor->grabKeyboardFocus();
            testutil::pumpMessages (20);
            const auto unfocused = testutil::paintToImage (*slider, 2.0f);
            for (int y = 0; y < focused.getHeight(); ++y)
                for (int x = 0; x < focused.getWidth(); ++x)
                    if (! testutil::coloursNear (focused.getPixelAt (x, y), unfocused.getPixelAt (x, y), 8))
                        return {};
            return "draws no sign of it";
        }

        return "draws no sign of it";
    };

    struct State
    {
        const char* name;
        std::function<void()> enter, leave;
    };
    const State states[] = {
        { "every control, shown or hidden", [] {}, [] {} },
        { "band 1 under the pointer",
          [&e]
          {
              const auto over = ShownEditor::pointIn (*e.band1().centreHandle, 0.5f, 0.3f);
              e.input.moveTo (over.x, over.y, 50);
              e.input.moveTo (over.x + 6, over.y + 3, 150);
              EXPECT_TRUE (e.band1().active);
          },
          [&e]
          {
              const auto away = ShownEditor::screen (*e.editor, editorBackground);
              e.input.moveTo (away.x, away.y, 150);
          } },
        { "description call-out open",
          [&section] { section.showDescriptionEditor(); testutil::pumpMessages (200); },
          [&section]
          {
              if (auto* box = section.getDescriptionCallOut())
                  box->dismiss();
              pumpUntil ([&section] { return section.getDescriptionCallOut() == nullptr; }, 2000);
          } },
        { "preset name being edited",
          [&section] { section.nameLabel->showEditor(); testutil::pumpMessages (50); },
          [&section] { section.nameLabel->hideEditor (true); } },
        { "name sheet open",
          [&e] { tesk::showInputBoxSheet ("Title", "Prompt", "text", e.editor, [] (int, std::string) {}); testutil::pumpMessages (100); },
          [&e]
          {
              if (auto* sheet = tesk::InputBoxSheet::findOpenSheet (*e.editor))
                  sheet->cancelPressed();
              pumpUntil ([&e] { return tesk::InputBoxSheet::findOpenSheet (*e.editor) == nullptr; }, 2000);
          } },
        { "message sheet open",
          [&e] { tesk::showMessageSheet ("Title", "Message", e.editor); testutil::pumpMessages (100); },
          [&e]
          {
              if (auto* sheet = tesk::MessageSheet::findOpenSheet (*e.editor))
                  sheet->dismiss();
              pumpUntil ([&e] { return tesk::MessageSheet::findOpenSheet (*e.editor) == nullptr; }, 2000);
          } },
    };

    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        state.enter();

        std::vector<juce::Component*> takers;
        collectFocusTakers (e.window, takers);
        EXPECT_FALSE (takers.empty());
        for (auto* c : takers)
            if (const auto problem = withoutSign (*c); ! problem.empty())
                ADD_FAILURE() << describe (c) << " takes the keyboard focus and " << problem;

        state.leave();
        testutil::pumpMessages (50);
    }
}

namespace
{
/** The product editor's timer ticks, counted where each tick asks for the pointer, and
    the keys going down and coming up in the editor, each with the tick count at which
    the editor saw it. Waits are measured in ticks of 33 nominal milliseconds (the
    editor's own measure of time, which a loaded machine stretches), and the 500 ms
    countdown of the undo grouping can be set to a phase right after a tick. */
struct EditorClock : juce::KeyListener
{
    explicit EditorClock (OrvelleGUI& e) : editor (e), pointer (e.mousePosition)
    {
        editor.mousePosition = [this]
        {
            ++ticks;
            if (phaseToSet >= 0)
            {
                editor.undoGroupCountdownMs = 500 - 33 * phaseToSet;
                phaseToSet = -1;
            }
            return pointer();
        };
        editor.addKeyListener (this);
    }

    ~EditorClock() override
    {
        editor.removeKeyListener (this);
        editor.mousePosition = pointer;
    }

    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    bool keyStateChanged (bool isKeyDown, juce::Component*) override
    {
        keys.push_back ({ isKeyDown, ticks });
        return false;
    }

    bool waitTicks (int n)
    {
        const int end = ticks + n;
        return pumpUntil ([&] { return ticks >= end; }, 5000);
    }

    /** Sets the undo grouping's countdown to 500 ms less phase ticks at the next tick. */
    bool setPhase (int phase)
    {
        phaseToSet = phase;
        return pumpUntil ([&] { return phaseToSet < 0; }, 2000);
    }

    struct Key
    {
        bool down;
        int tick;
    };

    OrvelleGUI& editor;
    /** The editor's own way to the pointer. */
    std::function<juce::Point<int>()> pointer;
    int ticks = 0;
    int phaseToSet = -1;
    std::vector<Key> keys;
};
} // namespace

TEST_P (EditorFocusDesktop, KeyStepsOnOneControlAreOneUndoStepWhateverTheTimerPhase)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    auto& h3 = *e.editor->levelSliders[2];
    auto& dynamics = *e.editor->globalSliders[0];
    EditorClock clock (*e.editor);

    struct Press
    {
        tesk::OrvelleSlider* slider;
        unsigned long key;
        int ticksBefore; // after the press before it took effect
    };
    struct Case
    {
        const char* name;
        std::vector<Press> presses;
        int undoSteps;
    };
    // Presses 6 ticks (198 ms) apart, plus the time the key takes to arrive: well within
    // the 500 ms after a key comes up in which the next one continues the series. A
    // pause of 24 ticks (792 ms) ends a series.
    const Case cases[] = {
        { "three Up presses on a level slider", { { &h3, ks::up, 0 }, { &h3, ks::up, 6 }, { &h3, ks::up, 6 } }, 1 },
        { "three Right presses on a global slider",
          { { &dynamics, ks::right, 0 }, { &dynamics, ks::right, 6 }, { &dynamics, ks::right, 6 } }, 1 },
        { "two series of Up presses with a pause between",
          { { &h3, ks::up, 0 }, { &h3, ks::up, 6 }, { &h3, ks::up, 6 }, { &h3, ks::up, 24 }, { &h3, ks::up, 6 }, { &h3, ks::up, 6 } },
          2 },
        { "Up presses on a level slider, then Right presses on a global slider",
          { { &h3, ks::up, 0 }, { &h3, ks::up, 6 }, { &dynamics, ks::right, 0 }, { &dynamics, ks::right, 6 } }, 2 },
    };
    const int phases[] = { 0, 3, 6, 9, 12, 15 }; // ticks of the 500 ms countdown gone at the first key

    // A key meant to continue a series that came more than 12 ticks (396 ms) after the
    // one before it came up (the X server or this process held up on a loaded machine),
    // or one meant to start a series that came within 18 ticks (594 ms), is not the
    // case: the run is tried again, a few times at most.
    constexpr int longestGapInSeries = 12, shortestPauseBetweenSeries = 18, attempts = 4;

    const auto valueOf = [&e] (tesk::OrvelleSlider& s) { return (double) e.params().getProperty (s.propertyId); };

    for (const auto& c : cases)
    {
        for (const int phase : phases)
        {
            SCOPED_TRACE (std::string (c.name) + ", " + std::to_string (phase) + " ticks of the countdown gone");
            std::string gapsSeen;
            bool ran = false;

            for (int attempt = 0; attempt < attempts && ! ran; ++attempt)
            {
                e.params().setProperty (h3.propertyId, -30.0, nullptr);
                e.params().setProperty (dynamics.propertyId, 0.5, nullptr);
                e.undo().clearUndoHistory();
                ASSERT_TRUE (clock.waitTicks (2));

                tesk::OrvelleSlider* focused = nullptr;
                std::vector<std::pair<int, int>> pressAndRelease; // ticks, per press
                for (size_t i = 0; i < c.presses.size(); ++i)
                {
                    const auto& press = c.presses[i];
                    ASSERT_TRUE (clock.waitTicks (press.ticksBefore));

                    if (press.slider != focused)
                    {
                        // A press on the thumb gives the slider the keys and changes nothing.
                        const double untouched = valueOf (*press.slider);
                        e.click (thumbOf (*press.slider));
                        ASSERT_TRUE (pumpUntil ([&] { return press.slider->hasKeyboardFocus (false); }, 1000));
                        focused = press.slider;
                        ASSERT_EQ (valueOf (*press.slider), untouched) << "the click on the thumb was an edit";
                    }

                    if (i == 0)
                    {
                        ASSERT_TRUE (clock.setPhase (phase));
                    }

                    const double before = valueOf (*press.slider);
                    clock.keys.clear();
                    e.input.key (press.key);
                    ASSERT_TRUE (pumpUntil ([&] { return valueOf (*press.slider) != before && clock.keys.size() >= 2; }, 2000))
                        << "key " << i << " did nothing";
                    ASSERT_TRUE (clock.keys.front().down && ! clock.keys.back().down);
                    pressAndRelease.emplace_back (clock.keys.front().tick, clock.keys.back().tick);
                }

                // Did the keys come as the case means them to?
                ran = true;
                gapsSeen += "\n  attempt " + std::to_string (attempt + 1) + ": gaps";
                for (size_t i = 1; i < c.presses.size(); ++i)
                {
                    const int gap = pressAndRelease[i].first - pressAndRelease[i - 1].second;
                    gapsSeen += " " + std::to_string (gap);
                    const bool continues = c.presses[i].slider == c.presses[i - 1].slider && c.presses[i].ticksBefore < 12;
                    if (continues ? gap > longestGapInSeries
                                  : (c.presses[i].slider == c.presses[i - 1].slider && gap < shortestPauseBetweenSeries))
                        ran = false;
                }
                if (! ran)
                    continue;

                // Until every step is closed; then count them.
                ASSERT_TRUE (pumpUntil ([&] { return e.undo().getNumActionsInCurrentTransaction() == 0; }, 3000));
                EXPECT_EQ (e.undo().getUndoDescriptions().size(), c.undoSteps) << gapsSeen;
            }

            EXPECT_TRUE (ran) << "the keys never came as the case needs them (ticks from a key's release to the next "
                                 "key's press):" << gapsSeen;
        }
    }
}

namespace
{
/** The X server's key auto-repeat, which the private server starts without, on while
    this exists: a key held down repeats from 660 ms after its press, 25 times a second. */
struct ScopedKeyRepeat
{
    ScopedKeyRepeat()
    {
        using Call = int (*) (void*);
        using Sync = int (*) (void*, int);
        on = connection.symbol<Call> ("XAutoRepeatOn");
        off = connection.symbol<Call> ("XAutoRepeatOff");
        sync = connection.symbol<Sync> ("XSync");
        active = connection.isOpen() && on != nullptr && off != nullptr && sync != nullptr;
        if (active)
        {
            on (connection.get());
            sync (connection.get(), 0);
        }
    }

    ~ScopedKeyRepeat()
    {
        if (active)
        {
            off (connection.get());
            sync (connection.get(), 0);
        }
    }

    testutil::XConnection connection;
    int (*on) (void*) = nullptr;
    int (*off) (void*) = nullptr;
    int (*sync) (void*, int) = nullptr;
    bool active = false;
};
} // namespace

TEST_P (EditorFocusDesktop, AKeyHeldDownIsOneUndoStepFromItsPressToItsRelease)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    EditorClock clock (*e.editor);
    const ScopedKeyRepeat repeat;
    ASSERT_TRUE (repeat.active) << "the X server's key repeat could not be switched on";

    struct Case
    {
        const char* name;
        tesk::OrvelleSlider* slider;
        unsigned long key;
        double step; // of one key press
    };
    const Case cases[] = {
        { "Up held on a level slider", e.editor->levelSliders[2].get(), ks::up, 1.0 },
        { "Right held on a global slider", e.editor->globalSliders[3].get(), ks::right, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& slider = *c.slider;
        const auto valueOf = [&] { return (double) e.params().getProperty (slider.propertyId); };
        e.params().setProperty (slider.propertyId, slider.range->convertFrom0to1 (0.25f), nullptr);
        e.click (thumbOf (slider));
        ASSERT_TRUE (pumpUntil ([&] { return slider.hasKeyboardFocus (false); }, 1000));
        const double start = valueOf();
        e.undo().clearUndoHistory();

        // Down until the X server's auto-repeat (after 660 ms, 25 a second) has made
        // several more steps; then up.
        e.input.keyDown (c.key);
        const bool repeated = pumpUntil ([&] { return valueOf() >= start + 6.0 * c.step - 1.0e-6; }, 5000);
        e.input.keyUp (c.key);
        ASSERT_TRUE (repeated) << "the held key did not repeat (the value went from " << start << " to " << valueOf() << ")";
        ASSERT_TRUE (pumpUntil ([&] { return ! clock.keys.empty() && ! clock.keys.back().down; }, 2000))
            << "the release did not arrive";

        ASSERT_TRUE (pumpUntil ([&] { return e.undo().getNumActionsInCurrentTransaction() == 0; }, 3000));
        EXPECT_EQ (e.undo().getUndoDescriptions().size(), 1) << "the held key made more than one undo step";
        e.undo().undo();
        EXPECT_NEAR (valueOf(), start, 1.0e-6) << "one undo did not take the whole hold back";
        clock.keys.clear();
    }
}

TEST_P (EditorFocusDesktop, OneCtrlZTakesBackTheWholeDescriptionTyped)
{
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (GetParam());

    ShownEditor e;
    ASSERT_TRUE (e.ready);
    auto& section = *e.editor->presetSection;
    e.params().setProperty (tid::presetdesc, "Soft pad", nullptr);
    e.undo().clearUndoHistory();
    const auto description = [&e] { return e.params().getProperty (tid::presetdesc).toString(); };

    // The call-out from the description button, a click into its text field.
    e.click (ShownEditor::centreOf (*section.descriptionButton));
    juce::TextEditor* field = nullptr;
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto* box = section.getDescriptionCallOut();
        auto* info = box != nullptr ? dynamic_cast<tesk::PresetInfoEditor*> (box->getChildComponent (0)) : nullptr;
        field = info != nullptr && info->isShowing() ? info->textEditor.get() : nullptr;
        return field != nullptr;
    }, 3000)) << "the call-out did not open";
    testutil::pumpMessages (300);
    e.click (ShownEditor::centreOf (*field));
    ASSERT_TRUE (pumpUntil ([&] { return field->hasKeyboardFocus (false); }, 2000)) << "the field did not take the keys";

    // The text replaced, at a leisurely pace: the typing spans several closings of the
    // editor's undo grouping.
    e.input.key ('a', { ks::control });
    for (const char c : std::string ("desc test"))
    {
        e.input.key ((unsigned long) (unsigned char) c);
        e.input.wait (120);
    }
    ASSERT_TRUE (pumpUntil ([&] { return description() == "desc test"; }, 2000)) << "typed: " << description();

    // A click beside the call-out closes it (and does nothing else); a click on the
    // editor's background gives the editor the keys.
    const auto away = ShownEditor::pointIn (*e.editor->spectrumDisplay, 0.85f, 0.5f);
    e.click (away);
    ASSERT_TRUE (pumpUntil ([&] { return section.getDescriptionCallOut() == nullptr; }, 3000)) << "the call-out stayed open";
    e.click (ShownEditor::screen (*e.editor, editorBackground));
    ASSERT_TRUE (pumpUntil ([&] { return e.editor->hasKeyboardFocus (false); }, 2000));

    e.input.key ('z', { ks::control });
    EXPECT_TRUE (pumpUntil ([&] { return description() == "Soft pad"; }, 2000))
        << "one Ctrl+Z left \"" << description() << "\"";
    EXPECT_FALSE (e.undo().canUndo()) << "the typing was more than one undo step";

    e.input.key ('y', { ks::control });
    EXPECT_TRUE (pumpUntil ([&] { return description() == "desc test"; }, 2000)) << "Ctrl+Y gave \"" << description() << "\"";
}

INSTANTIATE_TEST_SUITE_P (Desktops, EditorFocusDesktop, testing::Values (Desktop::bare, Desktop::openbox),
                          testutil::desktopTestName);
