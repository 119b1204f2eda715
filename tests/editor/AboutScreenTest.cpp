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

#include <gtest/gtest.h>

namespace tid = tesk::id;
using producttest::BareEditor;
using R = juce::Rectangle<int>;

namespace
{
/** Records what the page would open instead of starting the desktop's opener. */
struct OpenRecorder
{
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
    EXPECT_EQ (page.designerWebButton->getBounds(), R (55, 95, 100, 18));
    EXPECT_EQ (page.developmentCreditLabel->getBounds(), R (0, 121, 210, 35));
    EXPECT_EQ (page.makerWebButton->getBounds(), R (55, 155, 100, 18));
    // Centred, 60 wide unless the interface font needs more for the whole word.
    const auto toggle = page.tooltipsToggle->getBounds();
    EXPECT_EQ (toggle.getY(), 181);
    EXPECT_EQ (toggle.getHeight(), 18);
    EXPECT_GE (toggle.getWidth(), 60);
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
    OrvelleGUI reopened (vst3.processor.get());
    const auto build = reopened.aboutScreen->buildLabel->getText();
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
    EXPECT_EQ (image.getPixelAt (10, 120).getARGB(),
               e.editor->colourScheme->getColour (orvelle::colourid::dialogbg).getARGB());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (AboutScreen, TooltipsToggleFollowsAndWritesTheSetting)
{
    BareEditor e;
    auto& page = *e.editor->aboutScreen;
    auto settings = e.processor->globalParams;

    settings.setProperty (tid::tooltips, true, nullptr);
    testutil::pumpMessages (20);
    EXPECT_TRUE (page.tooltipsToggle->getToggleState());
    EXPECT_NE (e.editor->tooltipWindow, nullptr);

    settings.setProperty (tid::tooltips, false, nullptr); // changed elsewhere
    testutil::pumpMessages (20);
    EXPECT_FALSE (page.tooltipsToggle->getToggleState());

    e.undo().beginNewTransaction();
    page.tooltipsToggle->triggerClick();
    testutil::pumpMessages (20);
    EXPECT_TRUE ((bool) settings.getProperty (tid::tooltips));
    EXPECT_NE (e.editor->tooltipWindow, nullptr);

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

    page.buttonClicked (page.updateButton.get());
    page.buttonClicked (page.makerWebButton.get());
    page.buttonClicked (page.designerWebButton.get());
    ASSERT_EQ (recorder.opened.size(), 3);
    EXPECT_EQ (recorder.opened[0], tesk::AboutScreen::getUpdateCheckUrl());
    EXPECT_TRUE (recorder.opened[1].startsWith ("http"));
    EXPECT_TRUE (recorder.opened[2].startsWith (recorder.opened[1]));

    // A manual in the data folder opens in the document viewer.
    const auto manual = tesk::AboutScreen::getManualFile();
    EXPECT_EQ (manual.getFileName(), "Orvelle Manual.pdf");
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4"));
    page.buttonClicked (page.manualButton.get());
    ASSERT_EQ (recorder.opened.size(), 4);
    EXPECT_EQ (recorder.opened[3], manual.getFullPathName());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    manual.deleteFile();
}

TEST (AboutScreen, MissingManualShowsTheWarning)
{
    BareEditor e;
    auto& page = *e.editor->aboutScreen;
    OpenRecorder recorder (page);
    tesk::AboutScreen::getManualFile().deleteFile();

    juce::StringArray warning;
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

TEST (AboutScreen, WarningIsAMessageBoxWithOneButton)
{
    BareEditor e;
    auto& page = *e.editor->aboutScreen;
    tesk::AboutScreen::getManualFile().deleteFile();

    page.buttonClicked (page.manualButton.get());
    testutil::pumpMessages (50);

    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Manual pdf file not found.");
    ASSERT_EQ (alert->getNumButtons(), 1);
    juce::StringArray buttonTexts;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttonTexts.add (button->getButtonText());
    EXPECT_EQ (buttonTexts, juce::StringArray (" OK "));
    alert->exitModalState (0);
    testutil::pumpMessages (20);
}

TEST (AboutScreen, ClicksOnTheTextCloseThePageClicksOnButtonsDoNot)
{
    BareEditor e;
    auto& ed = *e.editor;
    auto& page = *ed.aboutScreen;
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
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);

    BareEditor e;
    auto& page = *e.editor->aboutScreen;
    EXPECT_FALSE (tesk::openWithDesktop (""));
    page.buttonClicked (page.updateButton.get());
    page.buttonClicked (page.makerWebButton.get());
    page.buttonClicked (page.designerWebButton.get());
    testutil::pumpMessages (50);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);

    setenv ("PATH", path.toRawUTF8(), 1);
    emptyFolder.deleteRecursively();
}
