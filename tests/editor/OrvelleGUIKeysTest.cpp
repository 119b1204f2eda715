// The editor factory, keyboard shortcuts and focus, the screenshot, the settings
// overlay and the GUI size menu of the product editor.

#include "support/ProductEditorTestSupport.h"

#include "editor/AboutScreen.h"
#include "editor/GUIBlocker.h"
#include "editor/OrvelleSlider.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/PathButton.h"
#include "editor/SpectrumDisplay.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/PresetSection.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <utility>

namespace oid = orvelle::id;
namespace tid = tesk::id;
using producttest::BareEditor;
using MK = juce::ModifierKeys;

//==============================================================================
TEST (OrvelleEditorFactory, HostGetsTheScaledProductEditor)
{
    OrvelleAudioProcessor p;
    EXPECT_TRUE (p.hasEditor());

    // JUCE declares both callbacks pure virtual, so the parameter one needs an empty body. The
    // counter takes in just the processor-level changes.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
        int changes = 0;
    } listener;
    p.addListener (&listener);

    // A new processor starts at 125 percent without any property being set. The outer size below
    // follows from it: 500 * 1.25 = 625 and 400 * 1.25 = 500.
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (tid::guiscaleinst), 125.0);
    {
        // The scaler lives in this inner scope so that the editor is destroyed before the
        // open-editor count is checked again and while the processor still exists.
        auto scaler = producttest::openEditor (p);
        ASSERT_NE (scaler, nullptr);
        auto* inner = producttest::productEditorIn (*scaler);
        ASSERT_NE (inner, nullptr);
        EXPECT_EQ (scaler->getWidth(), 625);
        EXPECT_EQ (scaler->getHeight(), 500);
        // The product editor itself keeps its design size of 500 x 400; the scale shows in the
        // outer editor's bounds alone.
        EXPECT_EQ (inner->getWidth(), 500);
        EXPECT_EQ (inner->getHeight(), 400);
        EXPECT_EQ ((int) p.params.getProperty (tid::editorsopen), 1);
        EXPECT_GE (listener.changes, 1);

        // The host asks the scaling editor for the parameter under the mouse.
        EXPECT_EQ (scaler->getControlParameterIndex (*inner->globalSliders[3]), 14);
    }
    EXPECT_EQ ((int) p.params.getProperty (tid::editorsopen), 0);
    // The listener is declared after the processor and so dies first. Without this call the
    // processor would be left holding a dangling pointer to it.
    p.removeListener (&listener);
}

TEST (OrvelleEditorFactory, NonFiniteOrOddSizesOpenAt100Percent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each pair is a stored percentage and the width expected from it. 90 gives 500 * 0.9 = 450
    // and 200 gives 1000, while the non-finite values, 0 and 900 fall back to the plain 500.
    const std::pair<juce::var, int> cases[] = { { nan, 500 }, { inf, 500 }, { -inf, 500 }, { 0.0, 500 },
                                               { 900.0, 500 }, { 90.0, 450 }, { 200.0, 1000 } };

    for (const auto& [percent, width] : cases)
    {
        OrvelleAudioProcessor p;
        // The value has to be in place before the editor opens, because the opening size is what
        // is tested. The null undo manager keeps the write out of the history.
        p.params.setProperty (tid::guiscaleinst, percent, nullptr);
        auto scaler = producttest::openEditor (p);
        EXPECT_EQ (scaler->getWidth(), width) << percent.toString();
        // The design ratio is 500:400, so the height is four fifths of the width: 450 gives 360
        // and 1000 gives 800.
        EXPECT_EQ (scaler->getHeight(), width * 4 / 5) << percent.toString();

        // The size menu ticks nothing for a size that matches no item.
        auto* inner = producttest::productEditorIn (*scaler);
        int ticked = 0;
        const auto menu = inner->buildSizeMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            ticked += it.getItem().isTicked ? 1 : 0;
        // Of the cases here, just 90 and 200 percent are sizes the menu offers, so the widths 450
        // and 1000 expect one tick and the fallback width expects none.
        EXPECT_EQ (ticked, (width == 450 || width == 1000) ? 1 : 0) << percent.toString();
    }
}

//==============================================================================
TEST (OrvelleGUIKeys, ShortcutTable)
{
    BareEditor e;
    auto& ed = *e.editor;
    auto params = e.params();
    auto& um = e.undo();

    // Ending the transaction after each write makes every call a separate undo step. Without it,
    // two calls in a row would be undone together.
    const auto setLevel = [&] (double db)
    {
        params.setProperty (oid::level_h2, db, &um);
        um.beginNewTransaction();
    };
    // Clearing the history and then writing the start value without the undo manager gives a known
    // level of 0 dB with nothing to undo, which the first key press relies on.
    um.clearUndoHistory();
    params.setProperty (oid::level_h2, 0.0, nullptr);

    // Empty history: handled, nothing changes.
    EXPECT_TRUE (ed.keyPressed (juce::KeyPress ('z', MK (MK::commandModifier), 0)));
    EXPECT_DOUBLE_EQ ((double) params.getProperty (oid::level_h2), 0.0);

    setLevel (-3.0);
    setLevel (-6.0);

    struct Case { int key; int mods; bool handled; double level; };
    // The rows share one history and must stay in this order; level is the value expected after
    // the key. Starting at -6, two undos give -3 and 0, two redos give -3 and -6, and one more
    // undo gives -3. The remaining rows are not shortcuts and must leave -3 alone. A row inserted
    // or moved shifts the expected levels after it.
    const Case cases[] = {
        { 'Z', MK::commandModifier, true, -3.0 },                         // Ctrl+Z undo
        { 'z', MK::commandModifier, true, 0.0 },                          // either case
        { 'Z', MK::shiftModifier | MK::commandModifier, true, -3.0 },     // Shift+Ctrl+Z redo
        { 'Y', MK::commandModifier, true, -6.0 },                         // Ctrl+Y redo
        { 'Z', MK::ctrlModifier, true, -3.0 },                            // on Linux Cmd is Ctrl
        { 'Z', 0, false, -3.0 },
        { 'Z', MK::altModifier | MK::commandModifier, false, -3.0 },
        { 'Y', MK::shiftModifier | MK::commandModifier, false, -3.0 },
        { 'Y', MK::altModifier, false, -3.0 },
        { 'S', MK::commandModifier, false, -3.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (ed.keyPressed (juce::KeyPress (c.key, MK (c.mods), 0)), c.handled) << (char) c.key << " " << c.mods;
        EXPECT_DOUBLE_EQ ((double) params.getProperty (oid::level_h2), c.level) << (char) c.key << " " << c.mods;
    }
}

TEST (OrvelleGUIDesktop, EditorTakesFocusWhenShownAndOnBackgroundClicks)
{
    OrvelleAudioProcessor p;

    // The window is only shown, never brought to the front with focus by the test: the
    // editor takes the focus itself. Another process can take the X server's focus at
    // any moment, so a window that lost it is opened again, up to three times.
    std::unique_ptr<tesk::ScalablePluginEditor> scaler;
    // This is a plain pointer into the scaler's editor, so it has to be fetched again whenever the
    // scaler is replaced.
    OrvelleGUI* ed = nullptr;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (scaler != nullptr)
            scaler->removeFromDesktop();
        // The new editor is created before the assignment destroys the old one, so on a retry two
        // editors briefly exist on the same processor.
        scaler = producttest::openEditor (p);
        ed = producttest::productEditorIn (*scaler);
        scaler->setTopLeftPosition (40, 40);
        scaler->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        scaler->setVisible (true);
        testutil::pumpMessages (200);
        // Passing true also accepts focus held by a child of the editor.
        if (ed->hasKeyboardFocus (true))
            break;
    }
    EXPECT_TRUE (ed->hasKeyboardFocus (true));

    // A key arriving at the window reaches the editor's shortcuts without a click first.
    p.params.setProperty (oid::level_h3, -9.0, p.undoManager.get());
    // This closes the step, so that the undo below takes back the level change by itself.
    p.undoManager->beginNewTransaction();
    auto* peer = scaler->getPeer();
    ASSERT_NE (peer, nullptr);
    // The key goes in through the window's peer and is dispatched by keyboard focus, unlike a
    // direct call of keyPressed, which would work without any focus. The check asks just for a
    // value other than -9, so it does not depend on the parameter's default.
    peer->handleKeyPress (juce::KeyPress ('z', MK (MK::commandModifier), 0));
    EXPECT_NE ((double) p.params.getProperty (oid::level_h3), -9.0);

    // A control takes the focus; a click on the background takes it back.
    if (ed->hasKeyboardFocus (true))
    {
        // This part runs only if the window still has the focus, since losing it to another
        // process would fail the checks for no fault of the editor.
        ed->levelSliders[0]->grabKeyboardFocus();
        EXPECT_TRUE (ed->levelSliders[0]->hasKeyboardFocus (false));
        // At the design size this point is free background: it lies below the display, which ends
        // at y = 200, and above the first caption, which starts at y = 220.
        ed->mouseDown (testutil::mouseEventFor (*ed, { 450.0f, 215.0f }));
        EXPECT_TRUE (ed->hasKeyboardFocus (false));
    }

    scaler->removeFromDesktop();
}

//==============================================================================
TEST (OrvelleGUIScreenshot, WritesNumberedFilesAtTwoPointFourTimesTheSize)
{
    BareEditor e;
    auto& ed = *e.editor;
    const auto folder = OrvelleGUI::getScreenshotFolder();
    // This must stay ahead of the recursive delete. ASSERT_TRUE leaves the test when the folder is
    // not strictly inside the home directory, so a wrong path is not wiped.
    ASSERT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    // Starting without the folder makes the file names predictable and shows that saving creates
    // the folder.
    folder.deleteRecursively();

    EXPECT_TRUE (ed.keyPressed (juce::KeyPress ('S', MK (MK::shiftModifier | MK::ctrlModifier), 0)));
    const auto first = folder.getChildFile ("Orvelle.png");
    ASSERT_TRUE (first.existsAsFile()); // the folder was created
    const auto image = juce::ImageFileFormat::loadFrom (first);
    // 500 * 2.4 = 1200 and 400 * 2.4 = 960.
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 960);

    // The plain name is taken by now, so the numbering has to start at (2).
    const auto second = ed.saveScreenshot();
    EXPECT_EQ (second, folder.getChildFile ("Orvelle(2).png"));
    EXPECT_TRUE (second.existsAsFile());
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (first).getWidth(), 1200); // not overwritten
    EXPECT_FALSE (ed.spectrumDisplay->screenshotMode);
}

TEST (OrvelleGUIScreenshot, PresetFolderPrefixIsLeftOutOfTheImage)
{
    // The preset bar of the screenshot must look like that of an editor whose preset
    // name never had the prefix.
    BareEditor plain;
    plain.params().setProperty (tid::progname, "Bass/Warm", nullptr);
    testutil::pumpMessages (20);
    // Painting at the screenshot's own scale lets the pixels be compared one to one with the saved
    // file.
    const auto expected = testutil::paintToImage (*plain.editor, OrvelleGUI::screenshotScale);

    BareEditor e;
    auto params = e.params();
    params.setProperty (tid::progname, "Screenshots/Bass/Warm", nullptr);
    testutil::pumpMessages (20);
    // This is the counterpart for the comparison below: the same editor with the prefix still
    // visible.
    const auto withPrefix = testutil::paintToImage (*e.editor, OrvelleGUI::screenshotScale);
    e.undo().clearUndoHistory();

    std::vector<juce::String> seen;
    // Keeps the value of the name at each change, in order, so that a temporary change during
    // saving shows up even though the final value is the same as before. It holds a reference, so
    // the vector must outlive it.
    struct Recorder : juce::ValueTree::Listener
    {
        explicit Recorder (std::vector<juce::String>& s) : names (s) {}
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override
        {
            if (id == tid::progname)
                names.push_back (t.getProperty (id).toString());
        }
        std::vector<juce::String>& names;
    } recorder (seen);
    // JUCE registers listeners on the ValueTree object they are added to, not on the shared data.
    // The same params object must therefore stay alive during the save and be used for the
    // removal.
    params.addListener (&recorder);

    const auto file = e.editor->saveScreenshot();
    params.removeListener (&recorder);
    ASSERT_TRUE (file.existsAsFile());
    const auto shot = juce::ImageFileFormat::loadFrom (file);

    EXPECT_EQ (params.getProperty (tid::progname).toString(), "Screenshots/Bass/Warm");
    // Exactly two writes are expected: the name without its prefix for the painting, then the
    // original name again.
    EXPECT_EQ (seen, (std::vector<juce::String> { "Bass/Warm", "Screenshots/Bass/Warm" }));

    // The bar's bounds are scaled to image pixels and rounded outwards, so partly covered edge
    // pixels are compared too. The bar at x 161, 196 wide, spans 386.4 to 856.8 and is checked
    // from 386 up to 857.
    const auto section = (e.editor->presetSection->getBounds().toFloat() * OrvelleGUI::screenshotScale).getSmallestIntegerContainer();
    int differsFromPlain = 0, differsFromPrefixed = 0;
    for (int y = section.getY(); y < section.getBottom(); ++y)
        for (int x = section.getX(); x < section.getRight(); ++x)
        {
            differsFromPlain += shot.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            differsFromPrefixed += shot.getPixelAt (x, y) != withPrefix.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_EQ (differsFromPlain, 0);
    // Guards the check before it: if the prefix made no visible difference, the comparison with
    // the plain editor would prove nothing.
    EXPECT_GT (differsFromPrefixed, 0);

    // A name without the prefix is never written.
    params.setProperty (tid::progname, "Lead", nullptr);
    // With an empty history, canUndo() at the end shows whether saving left an undo step behind.
    e.undo().clearUndoHistory();
    seen.clear();
    params.addListener (&recorder);
    e.editor->saveScreenshot();
    params.removeListener (&recorder);
    EXPECT_TRUE (seen.empty());
    EXPECT_FALSE (e.undo().canUndo());
}

TEST (OrvelleGUIScreenshot, UnwritableFolderWritesNothingAndRestoresTheName)
{
    BareEditor e;
    const auto folder = OrvelleGUI::getScreenshotFolder();
    folder.deleteRecursively();
    // An ordinary file at the folder's path keeps the folder from being created, which forces the
    // failure without touching permissions.
    ASSERT_TRUE (folder.replaceWithText ("a file where the folder should be"));

    e.params().setProperty (tid::progname, "Screenshots/Pad", nullptr);
    // A default-constructed File is the sign that nothing was saved.
    EXPECT_EQ (e.editor->saveScreenshot(), juce::File());
    EXPECT_EQ (e.params().getProperty (tid::progname).toString(), "Screenshots/Pad");
    EXPECT_FALSE (e.editor->spectrumDisplay->screenshotMode);
    // The blocking file has to go, or later screenshots could not create their folder at this
    // path.
    folder.deleteFile();
}

//==============================================================================
TEST (OrvelleGUIOverlay, PageOverBlockerAndClosing)
{
    BareEditor e;
    auto& ed = *e.editor;
    EXPECT_FALSE (ed.isSettingsPageShown());

    // Calling the callback directly stands for a click on the title, with no mouse events
    // involved.
    ed.titleButton->onClick();
    ASSERT_NE (ed.guiBlocker, nullptr);
    EXPECT_EQ (ed.guiBlocker->getBounds(), juce::Rectangle<int> (0, 0, 500, 400));
    // The page is centred on the editor: 145 + 210 / 2 = 250 and 73 + 254 / 2 = 200.
    EXPECT_EQ (ed.aboutScreen->getBounds(), juce::Rectangle<int> (145, 73, 210, 254));
    EXPECT_TRUE (ed.isSettingsPageShown());
    // JUCE paints children in index order, so a higher index means further in front. The page has
    // to be above the blocker to stay visible and clickable.
    EXPECT_GT (ed.getIndexOfChildComponent (ed.aboutScreen.get()), ed.getIndexOfChildComponent (ed.guiBlocker.get()));
    for (auto* child : ed.getChildren()) // in front of everything but the editor base's tooltip window and click catcher
    {
        if (child != ed.aboutScreen.get() && dynamic_cast<juce::TooltipWindow*> (child) == nullptr
            && dynamic_cast<tesk::PluginEditor::DismissClickCatcher*> (child) == nullptr)
        {
            EXPECT_LT (ed.getIndexOfChildComponent (child), ed.getIndexOfChildComponent (ed.aboutScreen.get()));
        }
    }

    // A click on the blocker closes both.
    auto& blocker = *ed.guiBlocker;
    // This call empties ed.guiBlocker, so the reference must not be used after it.
    blocker.mouseUp (testutil::mouseEventFor (blocker, { 10.0f, 10.0f }));
    EXPECT_EQ (ed.guiBlocker, nullptr);
    // Closing detaches the page but keeps the object, which is why it can be shown again later.
    EXPECT_EQ (ed.aboutScreen->getParentComponent(), nullptr);
    EXPECT_FALSE (ed.isSettingsPageShown());

    // Closing with nothing open must do nothing, however often it is called.
    ed.closeOverlay();
    ed.closeOverlay();
    EXPECT_EQ (ed.guiBlocker, nullptr);

    // Shown again: a fresh blocker, the same page.
    auto* page = ed.aboutScreen.get();
    ed.showGlobalSettings();
    EXPECT_EQ (ed.aboutScreen.get(), page);
    EXPECT_TRUE (ed.isSettingsPageShown());
    ed.showGlobalSettings(); // twice: still one blocker, the page in front
    // Blockers are counted among the children because the guiBlocker member by itself would not
    // reveal a second one left in the editor.
    int blockers = 0;
    for (auto* child : ed.getChildren())
        blockers += dynamic_cast<tesk::GUIBlocker*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (blockers, 1);

    // The page's own click closes it as well.
    page->mouseUp (testutil::mouseEventFor (*page, { 20.0f, 20.0f }));
    EXPECT_EQ (ed.guiBlocker, nullptr);
    EXPECT_FALSE (ed.isSettingsPageShown());
}

//==============================================================================
namespace
{
// Reads a freshly built size menu into parallel lists. The section header is kept apart, so index
// 0 is large, 1 is normal and 2 is small in each list. Ticks show the state at construction, so a
// new object is needed after a size change.
struct SizeItems
{
    explicit SizeItems (OrvelleGUI& editor) : menu (editor.buildSizeMenu())
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
            {
                header = item.text;
                continue;
            }
            texts.add (item.text);
            ticked.push_back (item.isTicked);
            enabled.push_back (item.isEnabled);
            actions.push_back (item.action);
        }
    }

    juce::PopupMenu menu;
    juce::String header;
    juce::StringArray texts;
    std::vector<bool> ticked, enabled;
    std::vector<std::function<void()>> actions;
};
} // namespace

TEST (OrvelleGUISizeMenu, ItemsAndTicks)
{
    BareEditor e;
    // 110 matches no item. 90.00001 rounds to the float one step above 90, a step being about
    // 0.0000076, and still counts as small, whereas 90.1 does not.
    const std::pair<double, std::vector<bool>> cases[] = {
        { 125.0, { false, true, false } }, { 110.0, { false, false, false } },
        { 200.0, { true, false, false } }, { 90.0, { false, false, true } },
        { 90.00001, { false, false, true } }, { 90.1, { false, false, false } },
    };

    for (const auto& [percent, ticks] : cases)
    {
        e.params().setProperty (tid::guiscaleinst, percent, nullptr);
        const SizeItems items (*e.editor);
        EXPECT_EQ (items.header, "GUI Size");
        EXPECT_EQ (items.texts, juce::StringArray ({ "large", "normal", "small" }));
        EXPECT_EQ (items.ticked, ticks) << percent;
        EXPECT_EQ (items.enabled, (std::vector<bool> { true, true, true }));
    }
}

TEST (OrvelleGUISizeMenu, ChoosingASizeWritesBothSizesAsOneUndoStep)
{
    OrvelleAudioProcessor p;
    // Gives the global size a known start value, so that the undo below has a definite 125 to
    // return to.
    p.globalParams.setProperty (tid::guiscale, 125.0, nullptr);
    auto scaler = producttest::openEditor (p);
    auto* ed = producttest::productEditorIn (*scaler);
    // Drops whatever opening the editor recorded, so that one undo() takes back the menu choice
    // and nothing else.
    p.undoManager->clearUndoHistory();

    // The temporary SizeItems lives until the end of the statement, so its action can be called in
    // place.
    SizeItems (*ed).actions[0](); // large
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (tid::guiscaleinst), 200.0);
    EXPECT_DOUBLE_EQ ((double) p.globalParams.getProperty (tid::guiscale), 200.0);
    EXPECT_EQ (scaler->getWidth(), 1000);
    EXPECT_EQ (scaler->getHeight(), 800);

    // A single undo has to restore both properties, which holds only if the action writes them in
    // the same transaction. The open window must follow as well.
    p.undoManager->undo();
    EXPECT_DOUBLE_EQ ((double) p.params.getProperty (tid::guiscaleinst), 125.0);
    EXPECT_DOUBLE_EQ ((double) p.globalParams.getProperty (tid::guiscale), 125.0);
    EXPECT_EQ (scaler->getWidth(), 625);
    EXPECT_EQ (scaler->getHeight(), 500);

    // Starts a new step, so that the next choice does not join an earlier transaction.
    p.undoManager->beginNewTransaction();
    SizeItems (*ed).actions[2](); // small
    EXPECT_EQ (scaler->getWidth(), 450);
    EXPECT_EQ (scaler->getHeight(), 360);

    // The ticked item again: the same values, no new undo action; also when the sizes
    // are held as text, as the settings file gives them.
    const std::pair<const char*, std::function<void()>> holdings[] = {
        { "as written", [] {} },
        { "as text", [&p]
          {
              // Both strings are written without the undo manager, so this setup adds no action of
              // its own. The menu action must then treat the text "90" as equal to its number 90
              // instead of writing it again.
              p.globalParams.setProperty (tid::guiscale, "90", nullptr);
              p.params.setProperty (tid::guiscaleinst, "90", nullptr);
          } },
    };
    for (const auto& [name, hold] : holdings)
    {
        SCOPED_TRACE (name);
        hold();
        // Right after this call JUCE reports 0 actions in the current transaction, so a single
        // recorded write would raise the count.
        p.undoManager->beginNewTransaction();
        const int before = p.undoManager->getNumActionsInCurrentTransaction();
        SizeItems (*ed).actions[2]();
        EXPECT_EQ (p.undoManager->getNumActionsInCurrentTransaction(), before);
        EXPECT_EQ (scaler->getWidth(), 450);
    }
}

TEST (OrvelleGUISizeMenu, SizesMatchTolerance)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (OrvelleGUI::sizesMatch (125.0f, 125.0f));
    // The next float above 125 is about 0.0000076 away, so a rounding difference of one step still
    // counts as the same size.
    EXPECT_TRUE (OrvelleGUI::sizesMatch (125.0f, std::nextafter (125.0f, 200.0f)));
    // 0.001 is about 131 float steps at this magnitude, well outside the tolerance.
    EXPECT_FALSE (OrvelleGUI::sizesMatch (125.0f, 125.001f));
    // A tolerance proportional to the values shrinks to nothing at zero, so equal values have to
    // pass even then.
    EXPECT_TRUE (OrvelleGUI::sizesMatch (0.0f, 0.0f));
    // Infinity minus infinity is NaN, and comparisons with NaN are false, so a check on the
    // difference alone would reject this pair.
    EXPECT_TRUE (OrvelleGUI::sizesMatch (inf, inf));
    // A tolerance scaled by the larger value would itself be infinite here and let 125 through.
    EXPECT_FALSE (OrvelleGUI::sizesMatch (inf, 125.0f));
    // NaN matches nothing, not even itself, so a stored NaN cannot pass for one of the menu's
    // sizes.
    EXPECT_FALSE (OrvelleGUI::sizesMatch (nan, nan));
    EXPECT_FALSE (OrvelleGUI::sizesMatch (nan, 125.0f));
}
