// The message sheet: where it lies in editors of any size, how it is drawn, how it
// closes (button, Return, Escape, real keys from the X server), that nothing beneath it
// takes keys while it is open, and editors closed while one is open. CI runs the
// "Lifetime" suite under AddressSanitizer as well.

#include "support/EditorTestSupport.h"
#include "support/XTestInput.h"

#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/MessageSheet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using tesk::MessageSheet;
using testutil::ProbeEditor;
using testutil::ProbeProcessor;
using testutil::pumpMessages;
using testutil::pumpUntil;
using R = juce::Rectangle<int>;

namespace
{
const juce::String shortMessage = "Please run the Orvelle installer again to re-install the manual to the correct location.";

/** A sheet opened in an editor of the given size, with a count of its callbacks. */
struct SheetFixture
{
    explicit SheetFixture (const juce::String& message = shortMessage, int width = 500, int height = 400)
    {
        editor = std::make_unique<ProbeEditor> (&processor, width, height);
        tesk::showMessageSheet ("Manual pdf file not found.", message, editor.get(), [this] { ++closes; });
        sheet = MessageSheet::findOpenSheet (*editor);
    }

    ProbeProcessor processor;
    std::unique_ptr<ProbeEditor> editor;
    MessageSheet* sheet = nullptr;
    int closes = 0;
};

/** An editor shown as a window of its own, with a text field in it that has the keyboard
    focus (as a control the user had clicked would). */
struct WindowFixture
{
    WindowFixture()
    {
        editor = std::make_unique<ProbeEditor> (&processor, 500, 400);
        field.setBounds (20, 300, 200, 24);
        editor->addAndMakeVisible (field);
        editor->setTopLeftPosition (60, 60);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pumpMessages (100);
        field.grabKeyboardFocus();
        pumpMessages (20);
    }

    ~WindowFixture()
    {
        editor->removeFromDesktop();
        pumpMessages (20);
    }

    ProbeProcessor processor;
    std::unique_ptr<ProbeEditor> editor;
    juce::TextEditor field;
    int closes = 0;
};
} // namespace

//==============================================================================
TEST (MessageSheet, FitsInsideEditorsOfAnySize)
{
    const juce::String longPath = "/home/someone/Downloads/" + juce::String::repeatedString ("VeryLongFolderName", 12)
                                  + "/Warm.orvlpreset";
    const juce::String manyLines = juce::String::repeatedString ("One line of the message.\n", 40);

    struct Case
    {
        int width, height;
        juce::String message;
        bool scrolls; // the message is taller than the editor leaves room for
    };
    const Case cases[] {
        { 500, 400, shortMessage, false },
        { 625, 500, shortMessage, false },
        { 500, 400, "\"" + longPath + "\" could not be loaded.", false },
        { 300, 200, shortMessage, false },
        { 500, 400, manyLines, true },
        { 250, 120, shortMessage, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ": " + c.message.substring (0, 30));
        SheetFixture f (c.message, c.width, c.height);
        ASSERT_NE (f.sheet, nullptr);
        const auto editorArea = f.editor->getLocalBounds();

        // The sheet covers the editor; the panel hangs from its top edge, centred.
        EXPECT_EQ (f.sheet->getParentComponent(), f.editor.get());
        EXPECT_EQ (f.sheet->getBounds(), editorArea);
        const auto panel = f.sheet->getPanelBounds();
        EXPECT_TRUE (editorArea.contains (panel)) << panel.toString();
        EXPECT_EQ (panel.getY(), 0);
        EXPECT_EQ (panel.getWidth(), juce::jmin (400, c.width));
        EXPECT_LE (std::abs (panel.getCentreX() - editorArea.getCentreX()), 1);

        // Title, message and button lie inside the panel, the button below the message.
        auto& title = f.sheet->getTitleLabel();
        auto& message = f.sheet->getMessageText();
        auto& button = f.sheet->getButton();
        EXPECT_TRUE (panel.contains (title.getBounds())) << title.getBounds().toString();
        EXPECT_TRUE (panel.contains (message.getBounds())) << message.getBounds().toString();
        EXPECT_TRUE (panel.contains (button.getBounds())) << button.getBounds().toString();
        EXPECT_GE (button.getY(), message.getBottom());
        EXPECT_EQ (button.getBounds().withPosition (0, 0), R (0, 0, 80, 27));

        // The whole message shows, or it scrolls when the editor is too small for it.
        EXPECT_EQ (message.getTextHeight() > message.getHeight(), c.scrolls)
            << message.getTextHeight() << " in " << message.getHeight();
        EXPECT_EQ (message.getText(), c.message);
    }
}

TEST (MessageSheet, DrawsInTheSchemeColours)
{
    SheetFixture f;
    const auto background = juce::Colour (0xff203040);
    const auto text = juce::Colour (0xffe0d0c0);
    f.editor->colourScheme->setColour (tesk::colourid::popupbackground, background);
    f.editor->colourScheme->setColour (tesk::colourid::popuptext, text);

    // Shown again, so that the labels take the colours too.
    f.sheet->dismiss();
    pumpMessages (30);
    tesk::showMessageSheet ("Preset not loaded.", shortMessage, f.editor.get());
    auto* sheet = MessageSheet::findOpenSheet (*f.editor);
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getTitleLabel().findColour (juce::Label::textColourId), text);
    EXPECT_EQ (sheet->getMessageText().findColour (juce::TextEditor::textColourId), text);

    const auto image = testutil::paintToImage (*f.editor);
    testutil::saveImageForReview (image, "message-sheet");
    const auto panel = sheet->getPanelBounds();

    // The panel opaque in "popupbackground", between the title and the message and below
    // the button; the outline leans to "popuptext"; around the panel the editor is dimmed.
    EXPECT_EQ (image.getPixelAt (panel.getX() + 10, 52).getARGB(), background.getARGB());
    EXPECT_EQ (image.getPixelAt (panel.getX() + 10, panel.getBottom() - 5).getARGB(), background.getARGB());
    const auto outline = image.getPixelAt (panel.getX(), panel.getCentreY());
    EXPECT_GT (outline.getBrightness(), background.getBrightness() + 0.3f);
    const auto dimmed = image.getPixelAt (panel.getX() / 2, panel.getBottom() + 20);
    EXPECT_EQ (dimmed.getAlpha(), 0x40);
    EXPECT_EQ (dimmed.getBrightness(), 0.0f);

    // Some text is drawn inside the message area in the text colour.
    int textPixels = 0;
    const auto area = sheet->getMessageText().getBounds();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            textPixels += testutil::coloursNear (image.getPixelAt (x, y), text, 40) ? 1 : 0;
    EXPECT_GT (textPixels, 20);
}

TEST (MessageSheet, EachWayOfClosingCallsBackOnceFromTheMessageLoop)
{
    const std::function<void (MessageSheet&)> ways[] {
        [] (MessageSheet& s) { s.getButton().triggerClick(); },
        [] (MessageSheet& s) { s.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
        [] (MessageSheet& s) { s.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [] (MessageSheet& s) { s.dismiss(); },
    };

    for (size_t i = 0; i < std::size (ways); ++i)
    {
        SCOPED_TRACE (i);
        SheetFixture f;
        ASSERT_NE (f.sheet, nullptr);
        juce::Component::SafePointer<MessageSheet> sheet (f.sheet);
        EXPECT_TRUE (f.sheet->isCurrentlyModal());
        EXPECT_EQ (f.sheet->getButton().getButtonText(), "OK");

        // Other keys stop at the sheet and leave it open.
        EXPECT_TRUE (f.sheet->keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
        EXPECT_FALSE (f.sheet->hasClosed());

        ways[i] (*f.sheet);
        if (i > 0)
        {
            EXPECT_EQ (f.closes, 0); // not from inside the key or the call
        }
        pumpMessages (1); // the button's click is delivered from the message loop
        EXPECT_TRUE (sheet == nullptr || sheet->hasClosed());
        EXPECT_EQ (MessageSheet::findOpenSheet (*f.editor), nullptr);
        pumpMessages (30);
        EXPECT_EQ (f.closes, 1);
        EXPECT_EQ (sheet, nullptr);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    // Without an editor nothing shows, and the caller hears of it later all the same.
    int closes = 0;
    tesk::showMessageSheet ("Title.", "Message.", nullptr, [&closes] { ++closes; });
    EXPECT_EQ (closes, 0);
    pumpMessages (20);
    EXPECT_EQ (closes, 1);
}

TEST (MessageSheet, AGivenButtonTextAndSheetsShownOneAfterAnother)
{
    ProbeProcessor processor;
    ProbeEditor editor (&processor, 500, 400);
    juce::StringArray closed;
    tesk::showMessageSheet ("First.", "One.", &editor, [&closed] { closed.add ("first"); }, " OK ");
    tesk::showMessageSheet ("Second.", "Two.", &editor, [&closed] { closed.add ("second"); });

    // The latest lies above the earlier one and is the modal one.
    auto* top = MessageSheet::findOpenSheet (editor);
    ASSERT_NE (top, nullptr);
    EXPECT_EQ (top->getTitleLabel().getText(), "Second.");
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), top);
    top->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (20);

    auto* first = MessageSheet::findOpenSheet (editor);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getTitleLabel().getText(), "First.");
    EXPECT_EQ (first->getButton().getButtonText(), " OK ");
    first->getButton().triggerClick();
    pumpMessages (30);
    EXPECT_EQ (closed, juce::StringArray ({ "second", "first" }));
}

//==============================================================================
TEST (MessageSheetDesktop, KeysReachingTheWindowGoToTheSheetWhateverHasTheFocus)
{
    WindowFixture w;
    auto* peer = w.editor->getPeer();
    ASSERT_NE (peer, nullptr);

    tesk::showMessageSheet ("Preset not loaded.", shortMessage, w.editor.get(), [&w] { ++w.closes; });
    auto* sheet = MessageSheet::findOpenSheet (*w.editor);
    ASSERT_NE (sheet, nullptr);
    pumpMessages (30);

    // The field beneath keeps whatever focus it had, yet gets no key; the editor's own
    // shortcuts see none either.
    w.field.grabKeyboardFocus();
    peer->handleKeyPress (juce::KeyPress ('a', {}, 'a'));
    peer->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (w.field.getText(), "");
    EXPECT_FALSE (sheet->hasClosed());
    EXPECT_TRUE (w.field.isCurrentlyBlockedByAnotherModalComponent());

    // Another window of the process goes on working while the sheet is open.
    ProbeEditor other (&w.processor, 200, 100);
    juce::TextEditor otherField;
    other.addAndMakeVisible (otherField);
    other.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    EXPECT_FALSE (otherField.isCurrentlyBlockedByAnotherModalComponent());
    other.removeFromDesktop();

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&w] { return w.closes == 1; }, 500));
    EXPECT_EQ (MessageSheet::findOpenSheet (*w.editor), nullptr);
    EXPECT_FALSE (w.field.isCurrentlyBlockedByAnotherModalComponent());
}

TEST (MessageSheetDesktop, ReturnTypedRightAfterTheSheetOpensClosesIt)
{
    // Keys from the X server, on a connection of their own: they reach whichever window
    // has the X keyboard focus, as typed keys do.
    testutil::XTestInput keyboard;
    ASSERT_TRUE (keyboard.isAvailable());
    keyboard.wait = [] (int ms) { pumpMessages (ms); };

    // Another process can take the X server's focus at any moment: a window that lost
    // it is opened again, up to three times.
    bool closedByReturn = false;
    for (int attempt = 0; attempt < 3 && ! closedByReturn; ++attempt)
    {
        WindowFixture w;
        if (! w.field.hasKeyboardFocus (false))
            continue;

        tesk::showMessageSheet ("Preset not loaded.", shortMessage, w.editor.get(), [&w] { ++w.closes; });
        auto* sheet = MessageSheet::findOpenSheet (*w.editor);
        ASSERT_NE (sheet, nullptr);
        pumpMessages (50);

        // Typed, not clicked first: a letter goes nowhere, Return closes the sheet.
        keyboard.key ('a');
        EXPECT_EQ (w.field.getText(), "");
        keyboard.key (testutil::keysym::returnKey);
        closedByReturn = pumpUntil ([&w] { return w.closes == 1; }, 500);

        if (! closedByReturn)
            if (auto* open = MessageSheet::findOpenSheet (*w.editor))
                open->dismiss();
        pumpMessages (30);
    }
    EXPECT_TRUE (closedByReturn);
}

//==============================================================================
TEST (MessageSheetLifetime, EditorClosedWhileTheSheetIsOpen)
{
    SheetFixture f;
    juce::Component::SafePointer<MessageSheet> sheet (f.sheet);

    // Closed before the sheet's own focus request has run.
    f.editor.reset();
    EXPECT_EQ (f.closes, 0);
    pumpMessages (30);
    EXPECT_EQ (f.closes, 1);
    EXPECT_EQ (sheet, nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (MessageSheetLifetime, SheetClosedAndEditorGoneBeforeTheCallbackRuns)
{
    SheetFixture f;
    juce::Component::SafePointer<MessageSheet> sheet (f.sheet);
    f.sheet->dismiss();
    f.editor.reset();
    pumpMessages (30);
    EXPECT_EQ (f.closes, 1);
    EXPECT_EQ (sheet, nullptr);
}
