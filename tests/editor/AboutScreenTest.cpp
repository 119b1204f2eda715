// The about and settings page: layout, texts, the tooltips switch bound to the
// per-user setting, what the buttons open, the missing-manual warning, and closing by
// a click on the page.

#include "support/ProductEditorTestSupport.h"

#include "editor/AboutScreen.h"
#include "editor/GUIBlocker.h"
#include "editor/OrvelleColourIds.h"
#include "framework/editor/DesktopOpen.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/MessageSheet.h"

#include <gtest/gtest.h>

namespace tid = tesk::id;
using producttest::BareEditor;
using R = juce::Rectangle<int>;

namespace
{
/** Records what the page would open instead of starting the desktop's opener. */
struct OpenRecorder
{
    // The callback keeps the address of this recorder, so the recorder must not be copied or moved
    // and has to live as long as the page may open something. It answers true, as if the opener
    // had started.
    explicit OpenRecorder (tesk::AboutScreen& page)
    {
        page.openWithDesktop = [this] (const juce::String& target)
        {
            opened.add (target);
            return true;
        };
    }
    juce::StringArray opened;
};
} // namespace

TEST (AboutScreen, LayoutTextsAndColours)
{
    BareEditor e;
    auto& page = *e.editor->aboutScreen;

    EXPECT_EQ (page.getWidth(), 210);
    EXPECT_EQ (page.getHeight(), 254);
    EXPECT_FALSE (page.isOpaque());
    EXPECT_EQ (page.noticeLabel->getBounds(), R (0, 37, 210, 20));
    EXPECT_EQ (page.designCreditLabel->getBounds(), R (0, 61, 210, 35));
    // The rows are centred on x = 105, half the page width: this button runs from 55 to 155. The
    // two buttons at the bottom leave margins of 15 on both sides and a gap of 8.
    EXPECT_EQ (page.designerWebButton->getBounds(), R (55, 95, 100, 18));
    EXPECT_EQ (page.developmentCreditLabel->getBounds(), R (0, 121, 210, 35));
    EXPECT_EQ (page.makerWebButton->getBounds(), R (55, 155, 100, 18));
    // Centred, 60 wide unless the interface font needs more for the whole word.
    const auto toggle = page.tooltipsToggle->getBounds();
    EXPECT_EQ (toggle.getY(), 181);
    EXPECT_EQ (toggle.getHeight(), 18);
    EXPECT_GE (toggle.getWidth(), 60);
    // One pixel of tolerance, because the toggle's width depends on the font and an odd width
    // cannot be centred exactly in 210.
    EXPECT_LE (std::abs (toggle.getCentreX() - 105), 1);
    EXPECT_EQ (page.manualButton->getBounds(), R (15, 208, 86, 18));
    EXPECT_EQ (page.updateButton->getBounds(), R (109, 208, 86, 18));
    EXPECT_EQ (page.buildLabel->getBounds(), R (0, 230, 210, 20));

    const auto year = juce::String (juce::Time::getCurrentTime().getYear());
    EXPECT_TRUE (page.noticeLabel->getText().contains (year));
    EXPECT_TRUE (page.noticeLabel->getText().endsWith ("\n"));
    EXPECT_TRUE (page.designCreditLabel->getText().startsWith ("concept & design\n"));
    EXPECT_TRUE (page.developmentCreditLabel->getText().startsWith ("development\n"));
    EXPECT_EQ (page.updateButton->getButtonText(), "update check..");
    EXPECT_EQ (page.makerWebButton->getButtonText(), "Dunmere website..");
    EXPECT_EQ (page.manualButton->getButtonText(), "view manual..");
    EXPECT_EQ (page.tooltipsToggle->getButtonText(), "tooltips");

    // The build text names the format that loaded the processor.
    e.params().setProperty (tid::wrappertype, (int) juce::AudioProcessor::wrapperType_VST3, nullptr);
    BareEditor vst3;
    vst3.params().setProperty (tid::wrappertype, (int) juce::AudioProcessor::wrapperType_VST3, nullptr);
    // A second editor is built for the same processor after the property was set, and the text is
    // read from that one; the editor inside vst3 existed before the change.
    OrvelleGUI reopened (vst3.processor.get());
    const auto build = reopened.aboutScreen->buildLabel->getText();
    // The character between the colon and the format is U+2009, a thin space, so an ordinary space
    // would not match. The check for "linux" ties this test to builds for that platform.
    EXPECT_TRUE (build.startsWith ("buildinfo:" + juce::String::charToString ((juce::juce_wchar) 0x2009) + "vst3 ")) << build;
    EXPECT_TRUE (build.contains ("linux"));

    const auto text = e.editor->colourScheme->getColour (orvelle::colourid::dialogtext);
    EXPECT_EQ (page.noticeLabel->findColour (juce::Label::textColourId), text);
    EXPECT_EQ (page.updateButton->findColour (juce::TextButton::buttonColourId),
               e.editor->colourScheme->getColour (orvelle::colourid::dialogbuttonbg));
    EXPECT_EQ (page.updateButton->findColour (juce::TextButton::textColourOffId), text);
    EXPECT_EQ (page.tooltipsToggle->findColour (juce::ToggleButton::tickColourId),
               e.editor->colourScheme->getColour (orvelle::colourid::dialogbg));

    // Painted: the rounded panel in the dialog colour, transparent corners.
    const auto image = testutil::paintToImage (page);
    // The point (10, 120) lies below the designer button, which ends at 113, and above the
    // development text, which starts at 121, so only the panel's own fill is there.
    EXPECT_EQ (image.getPixelAt (10, 120).getARGB(),
               e.editor->colourScheme->getColour (orvelle::colourid::dialogbg).getARGB());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

// Follows the setting in both directions: a change made elsewhere must reach the toggle and the
// tooltip window, and a click must reach the setting and be undoable. Messages are pumped after
// each step, because the updates and the triggered click arrive through the message loop.
TEST (AboutScreen, TooltipsToggleFollowsAndWritesTheSetting)
{
    BareEditor e;
    auto& page = *e.editor->aboutScreen;
    // Copying a ValueTree copies a reference to the same data, so writing through this variable
    // changes the processor's own setting.
    auto settings = e.processor->globalParams;

    // Without an undo manager these writes leave no undo step, so they cannot be what the undo key
    // reverts later.
    settings.setProperty (tid::tooltips, true, nullptr);
    testutil::pumpMessages (20);
    EXPECT_TRUE (page.tooltipsToggle->getToggleState());
    EXPECT_NE (e.editor->tooltipWindow, nullptr);

    settings.setProperty (tid::tooltips, false, nullptr); // changed elsewhere
    testutil::pumpMessages (20);
    EXPECT_FALSE (page.tooltipsToggle->getToggleState());

    // Opens a new transaction, so that the undo takes back the click and nothing done before it.
    e.undo().beginNewTransaction();
    page.tooltipsToggle->triggerClick();
    testutil::pumpMessages (20);
    EXPECT_TRUE ((bool) settings.getProperty (tid::tooltips));
    EXPECT_NE (e.editor->tooltipWindow, nullptr);

    // Undo brings back false, the value before the click, and with it the toggle is cleared and
    // the tooltip window is gone.
    e.editor->keyPressed (juce::KeyPress ('z', juce::ModifierKeys (juce::ModifierKeys::commandModifier), 0));
    testutil::pumpMessages (20);
    EXPECT_FALSE ((bool) settings.getProperty (tid::tooltips));
    EXPECT_FALSE (page.tooltipsToggle->getToggleState());
    EXPECT_EQ (e.editor->tooltipWindow, nullptr);
}

TEST (AboutScreen, ButtonsOpenTheirTargets)
{
    BareEditor e;
    auto& page = *e.editor->aboutScreen;
    OpenRecorder recorder (page);

    EXPECT_TRUE (tesk::AboutScreen::getUpdateCheckUrl().endsWith ("/orvelle/updatecheck.php?v=1.1.2"));
    EXPECT_TRUE (tesk::AboutScreen::getUpdateCheckUrl().startsWith ("http"));

    // The handler is called directly instead of through triggerClick, so the targets are recorded
    // at once, in this order, without pumping messages.
    page.buttonClicked (page.updateButton.get());
    page.buttonClicked (page.makerWebButton.get());
    page.buttonClicked (page.designerWebButton.get());
    ASSERT_EQ (recorder.opened.size(), 3);
    EXPECT_EQ (recorder.opened[0], tesk::AboutScreen::getUpdateCheckUrl());
    EXPECT_TRUE (recorder.opened[1].startsWith ("http"));
    // The designer's address must begin with the maker's, so it is the same site or a page below
    // it.
    EXPECT_TRUE (recorder.opened[2].startsWith (recorder.opened[1]));

    // A manual in the data folder opens in the document viewer.
    const auto manual = tesk::AboutScreen::getManualFile();
    EXPECT_EQ (manual.getFileName(), "Orvelle Manual.pdf");
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4"));
    page.buttonClicked (page.manualButton.get());
    ASSERT_EQ (recorder.opened.size(), 4);
    EXPECT_EQ (recorder.opened[3], manual.getFullPathName());
    // With the manual in place no warning may appear, so nothing is modal.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    // Removed again, because the other manual tests depend on the file being absent.
    manual.deleteFile();
}

TEST (AboutScreen, MissingManualShowsTheWarning)
{
    BareEditor e;
    auto& page = *e.editor->aboutScreen;
    OpenRecorder recorder (page);
    // Deleted first, so the result does not depend on what an earlier test or run left in the data
    // folder.
    tesk::AboutScreen::getManualFile().deleteFile();

    juce::StringArray warning;
    // Replaces the real warning with one that only notes its three texts, so no sheet opens and
    // the wording can be compared exactly, down to the spaces around OK.
    page.showWarning = [&warning] (const juce::String& title, const juce::String& message, const juce::String& button)
    {
        warning.addArray ({ title, message, button });
    };
    page.buttonClicked (page.manualButton.get());
    EXPECT_TRUE (recorder.opened.isEmpty());
    EXPECT_EQ (warning, juce::StringArray ({ "Manual pdf file not found.",
                                             "Please run the Orvelle installer again to re-install the manual to "
                                             "the correct location.",
                                             " OK " }));
}

// Uses the page's real warning instead of a replacement, in an editor window opened as a host
// would see it, and checks where the sheet and its parts end up at two scales.
TEST (AboutScreen, MissingManualWarningFitsInsideTheEditorWindow)
{
    // The design size and 125 %: windows of 500 x 400 and 625 x 500.
    for (const int percent : { 100, 125 })
    {
        SCOPED_TRACE (percent);
        OrvelleAudioProcessor p;
        // The scale is written to the instance and to the global settings before the editor opens,
        // because the window's size on opening is what the next check looks at: 125 gives 625 x
        // 500.
        p.params.setProperty (tid::guiscaleinst, percent, nullptr);
        p.globalParams.setProperty (tid::guiscale, percent, nullptr);
        auto window = producttest::openEditor (p);
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getLocalBounds(), R (0, 0, 5 * percent, 4 * percent));
        auto& editor = *producttest::productEditorIn (*window);
        tesk::AboutScreen::getManualFile().deleteFile();

        editor.showGlobalSettings();
        auto& page = *editor.aboutScreen;
        page.buttonClicked (page.manualButton.get());
        testutil::pumpMessages (30);

        // No window of its own: a sheet inside the editor, above the page.
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
        auto* sheet = tesk::MessageSheet::findOpenSheet (editor);
        ASSERT_NE (sheet, nullptr);
        // Among sibling components a higher child index is drawn in front, so this proves that the
        // sheet covers the page.
        EXPECT_GT (editor.getIndexOfChildComponent (sheet), editor.getIndexOfChildComponent (&page));
        EXPECT_EQ (sheet->getTitleLabel().getText(), "Manual pdf file not found.");
        EXPECT_EQ (sheet->getMessageText().getText(),
                   "Please run the Orvelle installer again to re-install the manual to the correct location.");
        EXPECT_EQ (sheet->getButton().getButtonText(), " OK ");

        // The panel, its text and its button lie inside the window, the text unscrolled.
        const auto inWindow = [&] (juce::Component& c) { return window->getLocalArea (&c, c.getLocalBounds()); };
        const auto panel = window->getLocalArea (sheet, sheet->getPanelBounds());
        EXPECT_TRUE (window->getLocalBounds().contains (panel)) << panel.toString();
        EXPECT_TRUE (panel.contains (inWindow (sheet->getMessageText()))) << inWindow (sheet->getMessageText()).toString();
        EXPECT_TRUE (panel.contains (inWindow (sheet->getButton())));
        // Text no taller than its box needs no scrolling, so the whole message is visible at once.
        EXPECT_LE (sheet->getMessageText().getTextHeight(), sheet->getMessageText().getHeight());
        testutil::saveImageForReview (testutil::paintToImage (*window), "manual-missing-" + juce::String (percent));

        // OK closes it and leaves the page open.
        sheet->getButton().triggerClick();
        testutil::pumpMessages (30);
        // Searched for anew, since the earlier pointer may no longer be valid once the sheet has
        // closed.
        EXPECT_EQ (tesk::MessageSheet::findOpenSheet (editor), nullptr);
        EXPECT_TRUE (editor.isSettingsPageShown());
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}

TEST (AboutScreen, ClicksOnTheTextCloseThePageClicksOnButtonsDoNot)
{
    BareEditor e;
    auto& ed = *e.editor;
    auto& page = *ed.aboutScreen;
    // The update button is really clicked below; the recorder keeps that click from starting the
    // desktop's opener.
    OpenRecorder recorder (page);
    ed.showGlobalSettings();

    // Labels let clicks through to the page; buttons take them.
    const auto centreOf = [&page] (juce::Component& c) { return c.getBounds().getCentre(); };
    EXPECT_EQ (page.getComponentAt (centreOf (*page.noticeLabel)), &page);
    EXPECT_EQ (page.getComponentAt (centreOf (*page.buildLabel)), &page);
    EXPECT_EQ (page.getComponentAt (centreOf (*page.updateButton)), page.updateButton.get());
    EXPECT_EQ (page.getComponentAt (centreOf (*page.tooltipsToggle)), page.tooltipsToggle.get());

    page.updateButton->triggerClick();
    testutil::pumpMessages (20);
    EXPECT_TRUE (ed.isSettingsPageShown());

    // Sent to the page directly, at the middle of a label, since the checks above showed that a
    // click there belongs to the page. Closing must also remove the blocker behind it.
    page.mouseUp (testutil::mouseEventFor (page, centreOf (*page.noticeLabel).toFloat()));
    EXPECT_FALSE (ed.isSettingsPageShown());
    EXPECT_EQ (ed.guiBlocker, nullptr);

    // Without an editor above it the page does nothing.
    tesk::AboutScreen loose (&ed);
    loose.mouseUp (testutil::mouseEventFor (loose, { 10.0f, 10.0f }));
    EXPECT_EQ (loose.getParentComponent(), nullptr);
}

TEST (AboutScreen, WithoutADesktopOpenerNothingIsShown)
{
    // A desktop without xdg-open: the opener cannot start, and the page stays silent.
    const auto emptyFolder = juce::File::createTempFile ("no-opener");
    ASSERT_TRUE (emptyFolder.createDirectory().wasOk());
    // PATH belongs to the whole process, so its value is kept and put back at the end. The only
    // ASSERT comes before the change; the later checks are EXPECT, so a failed one cannot leave
    // the wrong PATH to the following tests.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);

    BareEditor e;
    // No recorder is installed here: the clicks below go through the page's real opener, which
    // searches a PATH without any programs.
    auto& page = *e.editor->aboutScreen;
    EXPECT_FALSE (tesk::openWithDesktop (""));
    page.buttonClicked (page.updateButton.get());
    page.buttonClicked (page.makerWebButton.get());
    page.buttonClicked (page.designerWebButton.get());
    // Gives a message box that was posted rather than shown at once the time to appear before the
    // two checks for its absence.
    testutil::pumpMessages (50);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);

    setenv ("PATH", path.toRawUTF8(), 1);
    emptyFolder.deleteRecursively();
}
