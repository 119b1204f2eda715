// Closing the editor while the preset menu, the name sheet, the replace question or a
// file chooser is open, and then letting each complete, must touch nothing that went
// with the editor. These tests also run under AddressSanitizer (scripts/test.sh runs
// every test whose name contains "Lifetime").

#include "support/EditorTestSupport.h"
#include "support/PresetTestSupport.h"
#include "support/PrivateDisplay.h"

#include "engine/OrvelleAudioProcessor.h"
#include "framework/editor/InputBoxSheet.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/editor/PresetSection.h"
#include "framework/editor/ScalablePluginEditor.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

namespace id = tesk::id;
using tesk::InputBoxSheet;
using tesk::PresetGUIManager;
using testutil::pumpMessages;

namespace
{
/** The editor as a host has it: a scaling editor on the desktop around an editor with
    a preset manager, plus a name label to open the menu at. */
struct OpenEditor
{
    OpenEditor()
    {
        scaled = testutil::makeScaledProbeEditor (processor);
        inner = dynamic_cast<testutil::ProbeEditor*> (scaled->innerEditor.get());
        inner->presetManager = std::make_unique<PresetGUIManager> (processor.pluginData, juce::String(), "orvlpreset",
                                                                   testutil::presetsFolder(), id::loadprogram,
                                                                   id::exportprogram);
        inner->presetManager->editor = inner;

        nameLabel = std::make_unique<juce::Label> ("preset name", "Init");
        nameLabel->setBounds (20, 0, 200, 20);
        inner->addAndMakeVisible (*nameLabel);

        scaled->addToDesktop (0);
        scaled->setVisible (true);
    }

    PresetGUIManager& manager() { return *inner->presetManager; }

    /** What the host does when the user closes the editor window. */
    void close()
    {
        scaled.reset();
        inner = nullptr;
    }

    juce::String progname() const { return processor.params.getProperty (id::progname).toString(); }

    OrvelleAudioProcessor processor;
    testutil::GuiEventRecorder events { processor };
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<tesk::ScalablePluginEditor> scaled;
    testutil::ProbeEditor* inner = nullptr;
};

juce::Component* frontModalComponent()
{
    return juce::ModalComponentManager::getInstance()->getModalComponent (0);
}

template <typename ComponentType>
ComponentType* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = dynamic_cast<ComponentType*> (desktop.getComponent (i)))
            return c;
    return nullptr;
}
} // namespace

//==============================================================================
TEST (PresetLifetime, MenuCompletingAfterTheEditorClosedDoesNothing)
{
    OpenEditor e;
    const auto warm = testutil::presetsFolder().getChildFile ("Warm.orvlpreset");
    ASSERT_TRUE (testutil::writePresetFile (e.processor, warm, "warm"));

    // Picking an item of the open menu loads it ...
    e.manager().showPresetMenu (e.nameLabel.get(), "Init");
    juce::Component::SafePointer<juce::Component> menu (frontModalComponent());
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->isOnDesktop());
    menu->exitModalState (PresetGUIManager::firstPresetId + 1); // Init, Warm
    pumpMessages (40);
    ASSERT_EQ (e.events.posted.size(), 1u);
    EXPECT_EQ (e.events.posted[0].path, warm.getFullPathName());
    EXPECT_EQ (menu, nullptr);

    // ... but not once the editor, and its manager with it, has gone.
    e.manager().showPresetMenu (e.nameLabel.get(), "Warm");
    menu = frontModalComponent();
    ASSERT_NE (menu, nullptr);
    e.close();
    ASSERT_NE (menu, nullptr);
    menu->exitModalState (PresetGUIManager::firstPresetId);
    pumpMessages (40);
    EXPECT_EQ (e.events.posted.size(), 1u);
    EXPECT_EQ (e.progname(), "Warm");

    // A menu whose name label goes away with the editor dismisses itself.
    OpenEditor second;
    second.manager().showPresetMenu (second.nameLabel.get(), "Init");
    menu = frontModalComponent();
    second.close();
    second.nameLabel.reset();
    pumpMessages (100);
    EXPECT_EQ (menu, nullptr);
    EXPECT_TRUE (second.events.posted.empty());
}

TEST (PresetLifetime, NameSheetOpenWhenTheEditorCloses)
{
    OpenEditor e;
    e.manager().presetMenuAction (PresetGUIManager::saveId);
    juce::Component::SafePointer<InputBoxSheet> sheet (InputBoxSheet::findOpenSheet (*e.inner));
    ASSERT_NE (sheet, nullptr);
    sheet->getTextEditor().setText ("Bass/Warm");

    e.close(); // before the sheet's focus request has run
    pumpMessages (50);

    EXPECT_EQ (sheet, nullptr);
    EXPECT_TRUE (e.events.posted.empty());
    EXPECT_EQ (e.progname(), "Init");
    EXPECT_FALSE (testutil::presetsFolder().getChildFile ("Bass").exists());
}

TEST (PresetLifetime, NameSheetAnsweredAfterTheManagerHasGone)
{
    OpenEditor e;
    e.manager().presetMenuAction (PresetGUIManager::saveId);
    auto* sheet = InputBoxSheet::findOpenSheet (*e.inner);
    ASSERT_NE (sheet, nullptr);
    sheet->getTextEditor().setText ("Bass/Warm");

    // The product rebuilds its preset manager while the sheet is open.
    e.inner->presetManager.reset();
    sheet->getOkButton().triggerClick();
    pumpMessages (50);

    EXPECT_EQ (InputBoxSheet::findOpenSheet (*e.inner), nullptr);
    EXPECT_TRUE (e.events.posted.empty());
    EXPECT_EQ (e.progname(), "Init");
    EXPECT_FALSE (testutil::presetsFolder().getChildFile ("Bass").exists());
}

TEST (PresetLifetime, ReplaceQuestionOpenWhenTheEditorCloses)
{
    OpenEditor e;
    const auto warm = testutil::presetsFolder().getChildFile ("Warm.orvlpreset");
    ASSERT_TRUE (testutil::writePresetFile (e.processor, warm, "before"));
    e.processor.params.setProperty (id::presetdesc, "after", nullptr);

    ASSERT_TRUE (testutil::saveThroughNameSheet (e.manager(), *e.inner, "Warm")) << "no name sheet opened";

    juce::Component::SafePointer<juce::AlertWindow> question (testutil::findAlertWindow());
    ASSERT_NE (question, nullptr);
    auto* ok = testutil::findTextButton (*question, " OK ");
    ASSERT_NE (ok, nullptr);
    ok->triggerClick(); // answered, but the editor closes before the answer is handled
    e.close();
    pumpMessages (50);

    EXPECT_EQ (question, nullptr);
    EXPECT_TRUE (e.events.posted.empty());
    EXPECT_EQ (testutil::markerInPresetFile (warm), "before");
}

TEST (PresetLifetime, FileChoosersOpenWhenTheEditorCloses)
{
    for (const int action : { (int) PresetGUIManager::importId, (int) PresetGUIManager::exportId })
    {
        SCOPED_TRACE (action);
        OpenEditor e;
        e.manager().presetMenuAction (action);
        ASSERT_NE (e.manager().fileChooser, nullptr);

        // JUCE's own dialog opens unless the desktop offers a native one.
        juce::Component::SafePointer<juce::FileChooserDialogBox> dialog (findOnDesktop<juce::FileChooserDialogBox>());
        pumpMessages (30);

        e.close();
        pumpMessages (50);
        EXPECT_EQ (dialog, nullptr);
        EXPECT_EQ (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);
        EXPECT_TRUE (e.events.posted.empty());
    }
}

TEST (PresetLifetime, ANewChooserReplacesTheOpenOne)
{
    OpenEditor e;
    e.manager().presetMenuAction (PresetGUIManager::importId);
    juce::Component::SafePointer<juce::FileChooserDialogBox> firstDialog (findOnDesktop<juce::FileChooserDialogBox>());

    e.manager().presetMenuAction (PresetGUIManager::exportId);
    EXPECT_NE (e.manager().fileChooser, nullptr);
    pumpMessages (30);
    EXPECT_EQ (firstDialog, nullptr);
    e.close();
    pumpMessages (30);
}

TEST (PresetLifetime, DescriptionCallOutOpenWhenTheEditorCloses)
{
    OpenEditor e;
    e.processor.params.setProperty (id::presetdesc, "Soft pad", nullptr);
    auto section = std::make_unique<tesk::PresetSection> (e.inner);
    e.inner->addAndMakeVisible (*section);

    section->descriptionButton->onClick();
    juce::Component::SafePointer<juce::CallOutBox> box (section->getDescriptionCallOut());
    ASSERT_NE (box, nullptr);
    auto* info = dynamic_cast<tesk::PresetInfoEditor*> (box->getChildComponent (0));
    ASSERT_NE (info, nullptr);
    info->textEditor->insertTextAtCaret ("typed "); // its change message is still pending

    // The product editor's members go before the editor itself. The call-out closes
    // from the message loop, after the pending change, which then writes nothing.
    section.reset();
    e.close();
    pumpMessages (50);
    EXPECT_EQ (box, nullptr);
    EXPECT_EQ (e.processor.params.getProperty (id::presetdesc).toString(), "Soft pad");
}

TEST (PresetLifetimeDesktop, PendingPresetMenuWhenTheFocusedControlOrTheEditorGoes)
{
    // A single press on the name waits for a possible second one, listening meanwhile to
    // the editor's presses and to the keys of the window and of its focused control.
    // The keyboard focus and the menu (which closes when another program has the focus)
    // need an X server of their own.
    if (! testutil::isOnPrivateDisplay())
        return testutil::runOnPrivateDisplay (false);

    OpenEditor e;
    auto section = std::make_unique<tesk::PresetSection> (e.inner);
    section->setBounds (0, 30, 280, 20);
    e.inner->addAndMakeVisible (*section);
    auto control = std::make_unique<juce::Component>();
    control->setWantsKeyboardFocus (true);
    control->setBounds (0, 60, 40, 40);
    e.inner->addAndMakeVisible (*control);
    e.scaled->toFront (true);
    control->grabKeyboardFocus();
    pumpMessages (50);

    const auto pressOnName = [&section]
    {
        section->mouseDown (testutil::mouseEventFor (*section->nameLabel, { 5.0f, 5.0f }));
    };

    // The focused control goes while the menu waits: the menu still opens.
    ASSERT_TRUE (control->hasKeyboardFocus (false));
    pressOnName();
    ASSERT_TRUE (section->isPresetMenuPending());
    control.reset();
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 100);
    EXPECT_NE (frontModalComponent(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (30);

    // The editor closes while the menu waits: nothing opens later.
    pressOnName();
    ASSERT_TRUE (section->isPresetMenuPending());
    section.reset();
    e.close();
    pumpMessages (juce::MouseEvent::getDoubleClickTimeout() + 100);
    EXPECT_EQ (frontModalComponent(), nullptr);
}
