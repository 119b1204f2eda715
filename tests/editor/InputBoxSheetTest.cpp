#include "support/EditorTestSupport.h"

#include "framework/editor/InputBoxSheet.h"
#include "framework/editor/LookNFeel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using tesk::InputBoxSheet;
using testutil::ProbeEditor;
using testutil::ProbeProcessor;
using testutil::pumpMessages;

namespace
{
struct Outcome
{
    int result;
    std::string text;
};

/** An editor with a sheet opened in it and a record of every callback. */
struct SheetFixture
{
    SheetFixture (const std::string& defaultText = "Bass/Warm", const std::string& prompt = "Edit the preset name here.")
    {
        editor = std::make_unique<ProbeEditor> (&processor);
        tesk::showInputBoxSheet ("Add preset to menu.", prompt, defaultText, editor.get(),
                                 [this] (int result, std::string text) { outcomes.push_back ({ result, text }); });
        sheet = InputBoxSheet::findOpenSheet (*editor);
    }

    /** A sheet still open when the test ends closes with the editor and answers from
        the message loop: that answer must reach this fixture, not whatever lives in
        its place during the next test of the process. */
    ~SheetFixture()
    {
        editor.reset();
        pumpMessages (30);
    }

    ProbeProcessor processor;
    std::unique_ptr<ProbeEditor> editor;
    InputBoxSheet* sheet = nullptr;
    std::vector<Outcome> outcomes;
};

std::string utf8 (const char* text) { return text; }
} // namespace

//==============================================================================
TEST (InputBoxSheet, ShowsTheTextsInAPanelHangingFromTheTopOfTheEditor)
{
    SheetFixture f ("Bass/Warm");
    ASSERT_NE (f.sheet, nullptr);

    EXPECT_EQ (f.sheet->getParentComponent(), f.editor.get());
    EXPECT_EQ (f.sheet->getBounds(), f.editor->getLocalBounds());
    EXPECT_EQ (f.sheet->getTitleLabel().getText(), "Add preset to menu.");
    EXPECT_EQ (f.sheet->getPromptLabel().getText(), "Edit the preset name here.");
    EXPECT_EQ (f.sheet->getTextEditor().getText(), "Bass/Warm");
    EXPECT_EQ (f.sheet->getOkButton().getButtonText(), "OK");
    EXPECT_EQ (f.sheet->getCancelButton().getButtonText(), "Cancel");

    // A 600 x 400 editor: the 400 x 200 panel is centred at the top.
    EXPECT_EQ (f.sheet->getPanelBounds(), juce::Rectangle<int> (100, 0, 400, 200));
    EXPECT_EQ (f.sheet->getTitleLabel().getBounds(), juce::Rectangle<int> (120, 20, 360, 28));
    EXPECT_EQ (f.sheet->getPromptLabel().getBounds(), juce::Rectangle<int> (120, 57, 360, 48));
    EXPECT_EQ (f.sheet->getTextEditor().getBounds(), juce::Rectangle<int> (120, 117, 360, 23));
    EXPECT_EQ (f.sheet->getCancelButton().getBounds(), juce::Rectangle<int> (315, 158, 80, 27));
    EXPECT_EQ (f.sheet->getOkButton().getBounds(), juce::Rectangle<int> (405, 158, 80, 27));

    // Nothing beneath takes clicks or keys while the sheet is open.
    f.editor->setVisible (true);
    EXPECT_EQ (f.editor->getComponentAt (5, 395), f.sheet);
    EXPECT_TRUE (f.sheet->keyPressed (juce::KeyPress ('a')));

    // A resized editor stays covered.
    f.editor->setSize (300, 150);
    EXPECT_EQ (f.sheet->getBounds(), juce::Rectangle<int> (0, 0, 300, 150));
    EXPECT_EQ (f.sheet->getPanelBounds(), juce::Rectangle<int> (0, 0, 300, 150));
    EXPECT_TRUE (f.outcomes.empty());
}

TEST (InputBoxSheet, EachWayOfClosingCallsBackOnceFromTheMessageLoop)
{
    struct Case
    {
        const char* name;
        const char* typed; // null: keep the default text
        std::function<void (InputBoxSheet&)> close;
        int expectedResult;
        std::string expectedText;
    };

    const std::vector<Case> cases {
        { "OK button", "Bass/Warm", [] (InputBoxSheet& s) { s.getOkButton().triggerClick(); }, 0, "Bass/Warm" },
        { "OK on an empty field", "", [] (InputBoxSheet& s) { s.getOkButton().triggerClick(); }, 0, "" },
        { "Cancel after typing", "Lead", [] (InputBoxSheet& s) { s.getCancelButton().triggerClick(); }, 1, "" },
        { "Return in the field", "Pads/Soft", [] (InputBoxSheet& s) { s.getTextEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, 0, "Pads/Soft" },
        { "Escape in the field", "Pads/Soft", [] (InputBoxSheet& s) { s.getTextEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, 1, "" },
        { "Return on the sheet", nullptr, [] (InputBoxSheet& s) { s.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, 0, "Init" },
        { "Escape on the sheet", nullptr, [] (InputBoxSheet& s) { s.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, 1, "" },
        { "a UTF-8 name", "W\xc3\xa4rme/\xe2\x82\xac\xf0\x9f\x8e\xb9", [] (InputBoxSheet& s) { s.getOkButton().triggerClick(); }, 0, utf8 ("W\xc3\xa4rme/\xe2\x82\xac\xf0\x9f\x8e\xb9") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SheetFixture f ("Init");
        ASSERT_NE (f.sheet, nullptr);
        const int childrenWithSheet = f.editor->getNumChildComponents();

        if (c.typed != nullptr)
        {
            f.sheet->getTextEditor().clear();
            f.sheet->getTextEditor().insertTextAtCaret (juce::String::fromUTF8 (c.typed));
        }

        c.close (*f.sheet);
        EXPECT_TRUE (f.outcomes.empty()); // never during the click or key itself

        // A second OK or Cancel before the sheet has gone changes nothing.
        juce::Component::SafePointer<InputBoxSheet> sheet (f.sheet);
        pumpMessages (30);
        if (sheet != nullptr)
        {
            sheet->okPressed();
            sheet->cancelPressed();
        }
        pumpMessages (30);

        ASSERT_EQ (f.outcomes.size(), 1u);
        EXPECT_EQ (f.outcomes[0].result, c.expectedResult);
        EXPECT_EQ (f.outcomes[0].text, c.expectedText);

        // The sheet has gone from the editor.
        EXPECT_EQ (sheet, nullptr);
        EXPECT_EQ (f.editor->getNumChildComponents(), childrenWithSheet - 1);
    }
}

TEST (InputBoxSheet, TheFieldUndoesAndRedoesTypingWithCtrlZ)
{
    SheetFixture f ("Warm");
    auto& field = f.sheet->getTextEditor();
    field.moveCaretToEnd();
    field.insertTextAtCaret ("er");
    ASSERT_EQ (field.getText(), "Warmer");

    EXPECT_TRUE (field.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (field.getText(), "Warm");
    EXPECT_TRUE (field.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (field.getText(), "Warmer");

    field.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (field.getHighlightedRegion().getLength(), 6);
}

TEST (InputBoxSheet, KeysThatReachTheWindowBeneathItAreTypedIntoTheField)
{
    // When the window gets the input focus back after a menu, JUCE hands the keyboard
    // focus to whatever had it before, beneath the sheet, and keys already on their way
    // go there. The sheet takes every key that reaches the editor or its window. Keys
    // are handed to the window directly, wherever the X server's focus may be.
    ProbeProcessor processor;
    juce::Component window;
    auto editor = std::make_unique<ProbeEditor> (&processor);
    window.setBounds (40, 40, editor->getWidth(), editor->getHeight());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    std::vector<Outcome> outcomes;
    tesk::showInputBoxSheet ("Add preset to menu.", "Edit the preset name here.", "", editor.get(),
                             [&outcomes] (int result, std::string text) { outcomes.push_back ({ result, text }); });
    pumpMessages (30);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // A component beneath the sheet holds the focus (the focus change is what the sheet
    // answers from the message loop; the keys below come before that turn).
    juce::Component::unfocusAllComponents();
    for (auto c : { 'a', 'b' })
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (c, {}, (juce::juce_wchar) c)));
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpMessages (30);

    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].result, 0);
    EXPECT_EQ (outcomes[0].text, "ab");

    // Closed, the sheet no longer takes the window's keys.
    EXPECT_EQ (InputBoxSheet::findOpenSheet (*editor), nullptr);
    EXPECT_FALSE (peer->handleKeyPress (juce::KeyPress ('c', {}, 'c')));

    window.removeChildComponent (editor.get());
    editor.reset();
    window.removeFromDesktop();
}

TEST (InputBoxSheet, WithoutAnEditorItCancels)
{
    std::vector<Outcome> outcomes;
    tesk::showInputBoxSheet ("t", "p", "d", nullptr, [&] (int r, std::string s) { outcomes.push_back ({ r, s }); });
    EXPECT_TRUE (outcomes.empty());
    pumpMessages (30);
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].result, 1);
    EXPECT_EQ (outcomes[0].text, "");
}

TEST (InputBoxSheet, ReviewImageOfTheOpenSheet)
{
    SheetFixture f ("Bass/Warm", "Edit the preset name here. Create preset subfolders by adding path separators "
                                 "(\"Category/Presetname\").");
    f.editor->setSize (500, 300);
    const auto image = testutil::paintToImage (*f.editor);
    testutil::saveImageForReview (image, "preset-name-sheet");

    // The panel is drawn opaque in the menu background; around it the editor is dimmed.
    const auto panelColour = f.editor->getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId).withAlpha (1.0f);
    EXPECT_EQ (image.getPixelAt (55, 100).getARGB(), panelColour.getARGB());
    EXPECT_EQ (image.getPixelAt (20, 250).getAlpha(), 0x40);
    EXPECT_EQ (image.getPixelAt (20, 250).getBrightness(), 0.0f);
}

//==============================================================================
TEST (InputBoxSheetLifetime, EditorClosedWhileOpenEndsItAsCancel)
{
    SheetFixture f ("Bass/Warm");
    juce::Component::SafePointer<InputBoxSheet> sheet (f.sheet);
    f.sheet->getTextEditor().insertTextAtCaret ("x");

    // Closed before the sheet's own focus request has run.
    f.editor.reset();
    EXPECT_TRUE (f.outcomes.empty());
    pumpMessages (30);

    ASSERT_EQ (f.outcomes.size(), 1u);
    EXPECT_EQ (f.outcomes[0].result, 1);
    EXPECT_EQ (f.outcomes[0].text, "");
    EXPECT_EQ (sheet, nullptr);
}

TEST (InputBoxSheetLifetime, SheetClosedAndEditorGoneBeforeTheCallbackRuns)
{
    SheetFixture f ("Bass/Warm");
    f.sheet->okPressed();
    f.editor.reset();
    pumpMessages (30);

    ASSERT_EQ (f.outcomes.size(), 1u);
    EXPECT_EQ (f.outcomes[0].result, 0);
    EXPECT_EQ (f.outcomes[0].text, "Bass/Warm");
}

TEST (InputBoxSheetLifetime, WindowGoneBeforeTheEditorWhileTheSheetIsOpen)
{
    // The sheet listens to the keys of the editor's window too; a host may destroy its
    // window before it destroys the editor.
    ProbeProcessor processor;
    auto window = std::make_unique<juce::Component>();
    auto editor = std::make_unique<ProbeEditor> (&processor);
    window->setSize (editor->getWidth(), editor->getHeight());
    window->addAndMakeVisible (*editor);

    std::vector<Outcome> outcomes;
    tesk::showInputBoxSheet ("Add preset to menu.", "Edit the preset name here.", "Warm", editor.get(),
                             [&outcomes] (int result, std::string text) { outcomes.push_back ({ result, text }); });
    window.reset();
    pumpMessages (20);
    EXPECT_TRUE (outcomes.empty());

    editor.reset();
    pumpMessages (30);
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_EQ (outcomes[0].result, 1);
}
