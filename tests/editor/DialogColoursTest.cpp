// Without zenity or kdialog, importing and exporting a preset use JUCE's own file
// chooser, and the question before a preset is replaced is JUCE's alert window: both
// are windows of their own on the desktop, outside every editor. They must still draw
// in the colours of the scheme: the scroll-bar thumb, the selection and focus outline
// of the name field, and the fill of a pressed button. Each window is painted as it
// paints itself on the screen and sampled.
//
// The name field's focus outline needs the X server's keyboard focus: "Desktop" in
// the suite name holds the pointer and focus lock under CTest.

#include "support/ImageChecks.h"
#include "support/PresetTestSupport.h"
#include "support/ProductEditorTestSupport.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/PresetGUIManager.h"

#include <gtest/gtest.h>

namespace id = tesk::id;
using testutil::colourNear;
using testutil::findChild;
using testutil::findOnDesktop;
using testutil::pumpMessages;

namespace
{
// Scheme colours no default has: the dialogs can only have them from the scheme file.
constexpr juce::uint32 thumbColour = 0xff2a7ab0;
constexpr juce::uint32 selectionColour = 0xffc0306a;

/** The product editor on the desktop, as a host shows it, with the scheme "dialogs". */
struct DesktopEditor
{
    DesktopEditor()
    {
        producttest::writeColourScheme ("dialogs", { { "scrollbarinternal", juce::Colour (thumbColour) },
                                                     { "selectionmain", juce::Colour (selectionColour) } });
        processor.globalParams.setProperty (id::guicolorscheme, "dialogs", nullptr);
        scaler = producttest::openEditor (processor);
        editor = producttest::productEditorIn (*scaler);
        scaler->setTopLeftPosition (20, 20);
        scaler->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        scaler->setVisible (true);
        pumpMessages (50);
    }

    ~DesktopEditor()
    {
        scaler.reset();
        pumpMessages (50);
    }

    tesk::PresetGUIManager& manager() { return *editor->presetManager; }

    OrvelleAudioProcessor processor;
    std::unique_ptr<tesk::ScalablePluginEditor> scaler;
    OrvelleGUI* editor = nullptr;
};

/** The whole window painted as it paints itself on the screen. */
juce::Image paintWindow (juce::Component& window)
{
    return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
}

/** The fill of button as the window paints it while the button is held down: a point
    inside its rounded shape, above its text. */
juce::Colour pressedFill (juce::Component& window, juce::Button& button)
{
    button.setState (juce::Button::buttonDown);
    const auto image = paintWindow (window);
    button.setState (juce::Button::buttonNormal);
    const auto area = window.getLocalArea (&button, button.getLocalBounds());
    return image.getPixelAt (area.getCentreX(), area.getY() + 3);
}
} // namespace

TEST (DialogColoursDesktop, JucesFileChooserDrawsInTheSchemeColours)
{
    DesktopEditor e;
    ASSERT_NE (e.editor, nullptr);

    // The export chooser opens in the last export folder, which holds more presets than
    // its list shows at once.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Exports");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (folder.getChildFile ("Preset " + juce::String (i) + ".orvlpreset").replaceWithText ("x"));
    e.processor.globalParams.setProperty (id::lastexportfolder, folder.getFullPathName(), nullptr);
    e.processor.params.setProperty (id::progname, "Bass/Warm", nullptr);

    e.manager().presetMenuAction (tesk::PresetGUIManager::exportId);
    auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();
    ASSERT_NE (dialog, nullptr) << "JUCE's own chooser (no zenity or kdialog on this machine)";
    EXPECT_EQ (dialog->findParentComponentOfClass<tesk::PluginEditor>(), nullptr);

    auto* list = findChild<juce::FileListComponent> (*dialog);
    ASSERT_NE (list, nullptr);
    for (int i = 0; i < 200 && list->getModel()->getNumRows() < 40; ++i)
        pumpMessages (10);
    ASSERT_EQ (list->getModel()->getNumRows(), 40);
    auto* name = findChild<juce::TextEditor> (*dialog, [] (juce::TextEditor& t) { return t.getText() == "Warm"; });
    ASSERT_NE (name, nullptr);
    auto* save = findChild<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == "Save"; });
    ASSERT_NE (save, nullptr);

    // The name field with its text selected and the keyboard focus. Another process can
    // take the X server's focus at any moment (the tests share one display): asked
    // again, for up to about three seconds.
    for (int attempt = 0; attempt < 20 && ! name->hasKeyboardFocus (false); ++attempt)
    {
        dialog->toFront (true);
        pumpMessages (100);
        name->grabKeyboardFocus();
        pumpMessages (50);
    }
    ASSERT_TRUE (name->hasKeyboardFocus (false)) << "the chooser's name field never got the keyboard focus";
    name->selectAll();
    paintWindow (*dialog); // the look-and-feel sets the field's colours while it paints
    const auto image = paintWindow (*dialog);
    testutil::saveImageForReview (image, "file-chooser-dialog");

    // The scroll-bar thumb, at the top of the list's bar.
    auto& bar = list->getVerticalScrollBar();
    ASSERT_TRUE (bar.isVisible());
    const auto barArea = dialog->getLocalArea (&bar, bar.getLocalBounds());
    EXPECT_TRUE (colourNear (image.getPixelAt (barArea.getCentreX(), barArea.getY() + 10), thumbColour));

    // The selection behind "Warm" and the focus outline around the field.
    const auto field = dialog->getLocalArea (name, name->getLocalBounds());
    int selected = 0;
    for (int y = field.getY(); y < field.getBottom(); ++y)
        for (int x = field.getX(); x < field.getRight(); ++x)
            selected += colourNear (image.getPixelAt (x, y), selectionColour) ? 1 : 0;
    EXPECT_GT (selected, 100);
    EXPECT_TRUE (colourNear (image.getPixelAt (field.getX(), field.getCentreY()), selectionColour));
    EXPECT_TRUE (colourNear (image.getPixelAt (field.getRight() - 1, field.getCentreY()), selectionColour));

    // A pressed button.
    EXPECT_TRUE (colourNear (pressedFill (*dialog, *save), selectionColour));

    e.manager().fileChooser.reset();
}

TEST (DialogColoursDesktop, TheReplaceQuestionDrawsInTheSchemeColours)
{
    DesktopEditor e;
    ASSERT_NE (e.editor, nullptr);
    ASSERT_TRUE (testutil::writePresetFile (e.processor, testutil::presetsFolder().getChildFile ("Warm.orvlpreset"), "warm"));

    // Saving under a name that exists asks first (the menu, opened at the editor's
    // preset name, would tell the manager its editor).
    e.manager().editor = e.editor;
    ASSERT_TRUE (testutil::saveThroughNameSheet (e.manager(), *e.editor, "Warm")) << "no name sheet opened";

    juce::Component::SafePointer<juce::AlertWindow> question (testutil::findAlertWindow());
    ASSERT_NE (question, nullptr);
    EXPECT_TRUE (question->isOnDesktop());
    EXPECT_EQ (question->findParentComponentOfClass<tesk::PluginEditor>(), nullptr);
    testutil::saveImageForReview (paintWindow (*question), "replace-question");

    for (const auto* text : { " OK ", "Cancel" })
    {
        auto* button = testutil::findTextButton (*question, text);
        ASSERT_NE (button, nullptr) << text;
        EXPECT_TRUE (colourNear (pressedFill (*question, *button), selectionColour)) << text;
    }

    ASSERT_TRUE (testutil::answerAlertWindow ("Cancel"));
    EXPECT_EQ (question, nullptr);
}
