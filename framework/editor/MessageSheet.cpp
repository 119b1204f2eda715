#include "framework/editor/MessageSheet.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/PluginComponent.h"
#include "framework/editor/PluginEditor.h"
#include "framework/editor/SheetPanel.h"

#include <memory>

namespace tesk
{
namespace
{
constexpr int messageTop = sheetpanel::contentTop;
constexpr int buttonGap = 12;
constexpr int buttonWidth = 80;
constexpr int buttonHeight = 27;
constexpr int buttonRightInset = 15;
constexpr int bottomInset = 15;

/** Runs onClose from the message loop; a sheet handed over goes with the message, so it
    is deleted after the event that closed it has been handled (or when the message is
    dropped because the message loop ends). */
void postClose (std::function<void()> onClose, std::shared_ptr<MessageSheet> sheet)
{
    if (onClose == nullptr && sheet == nullptr)
        return;

    juce::MessageManager::callAsync ([onClose = std::move (onClose), sheet = std::move (sheet)]() mutable
    {
        sheet.reset();
        if (onClose != nullptr)
            onClose();
    });
}
} // namespace

//==============================================================================
void showMessageSheet (const juce::String& title, const juce::String& message, juce::Component* editor,
                       std::function<void()> onClose, const juce::String& buttonText)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (editor == nullptr)
    {
        postClose (std::move (onClose), nullptr);
        return;
    }

    // The sheet owns itself from here on: it goes away after it has closed.
    auto* sheet = new MessageSheet (title, message, buttonText, *editor, std::move (onClose));
    sheet->enterModalState (true, nullptr, false);

    // The window may take the keyboard focus only once the message loop has run (a
    // window just shown, a menu that has just closed): ask again then.
    juce::MessageManager::callAsync ([safeSheet = juce::Component::SafePointer<MessageSheet> (sheet)]
    {
        if (auto* s = safeSheet.getComponent(); s != nullptr && ! s->hasClosed() && s->isShowing()
                                                && ! s->hasKeyboardFocus (true))
            s->grabKeyboardFocus();
    });
}

//==============================================================================
MessageSheet::MessageSheet (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                            juce::Component& editor, std::function<void()> onCloseToUse)
    : host (&editor), onClose (std::move (onCloseToUse)), button (buttonText)
{
    setComponentID ("messagesheet");
    setWantsKeyboardFocus (true);

    sheetpanel::setUpTitle (titleLabel, title);
    addAndMakeVisible (titleLabel);

    // A read-only text field wraps long words (file paths) and scrolls what does not fit.
    messageText.setComponentID ("message");
    messageText.setMultiLine (true, true);
    messageText.setReadOnly (true);
    messageText.setCaretVisible (false);
    messageText.setScrollbarsShown (true);
    messageText.setPopupMenuEnabled (false);
    messageText.setWantsKeyboardFocus (false);
    messageText.setMouseClickGrabsKeyboardFocus (false);
    messageText.setBorder ({});
    messageText.setIndents (0, 0);
    messageText.setFont (juce::Font (13.0f));
    messageText.setText (message, false);
    addAndMakeVisible (messageText);

    button.setComponentID ("ok");
    button.setWantsKeyboardFocus (false); // the sheet keeps the focus, for Return and Escape
    button.onClick = [this] { dismiss(); };
    addAndMakeVisible (button);

    setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (this);
    editor.addComponentListener (this);
    toFront (false);
    updateColours();
}

MessageSheet::~MessageSheet()
{
    if (auto* h = host.getComponent())
        h->removeComponentListener (this);

    // Deleted before it closed: the caller still hears of it.
    if (! closed)
    {
        closed = true;
        postClose (std::move (onClose), nullptr);
    }
}

//==============================================================================
void MessageSheet::dismiss()
{
    close();
}

void MessageSheet::close()
{
    if (closed)
        return;

    closed = true;

    // With the editor going, the modal state ends by itself as the sheet leaves it.
    if (auto* h = host.getComponent())
    {
        exitModalState (0);
        h->removeComponentListener (this);
        setVisible (false);
    }

    postClose (std::move (onClose), std::shared_ptr<MessageSheet> (this));
}

void MessageSheet::componentBeingDeleted (juce::Component& component)
{
    if (&component != host.getComponent())
        return;

    // The editor is going: it removes the sheet from itself next; the sheet closes and is
    // deleted from the message loop. Nothing here touches the editor.
    host = nullptr;
    component.removeComponentListener (this);
    close();
}

MessageSheet* MessageSheet::findOpenSheet (juce::Component& editor)
{
    for (int i = editor.getNumChildComponents(); --i >= 0;)
        if (auto* sheet = dynamic_cast<MessageSheet*> (editor.getChildComponent (i)); sheet != nullptr && ! sheet->hasClosed())
            return sheet;

    return nullptr;
}

//==============================================================================
juce::Colour MessageSheet::colourFor (const juce::Identifier& schemeId, int lookAndFeelId) const
{
    // The scheme of the editor the sheet is shown in; a plain component has none.
    if (findParentComponentOfClass<PluginEditor>() != nullptr)
        return PluginComponent::findColour (this, schemeId);

    return getLookAndFeel().findColour (lookAndFeelId);
}

void MessageSheet::updateColours()
{
    const auto text = colourFor (colourid::popuptext, juce::PopupMenu::textColourId);
    titleLabel.setColour (juce::Label::textColourId, text);
    messageText.setColour (juce::TextEditor::textColourId, text);
    messageText.applyColourToAllText (text, true);
    messageText.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    messageText.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    messageText.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    messageText.setColour (juce::TextEditor::highlightColourId,
                           colourFor (colourid::selectionmain, juce::TextEditor::highlightColourId));
    messageText.setColour (juce::TextEditor::highlightedTextColourId, text);
}

void MessageSheet::paint (juce::Graphics& g)
{
    // The editor beneath is dimmed; the panel hangs from the window's top edge.
    sheetpanel::paint (g, panel, colourFor (colourid::popupbackground, juce::PopupMenu::backgroundColourId),
                       colourFor (colourid::popuptext, juce::PopupMenu::textColourId).withMultipliedAlpha (0.6f));
}

void MessageSheet::resized()
{
    // The panel's width and place first; its height follows the message's.
    const auto column = sheetpanel::bounds (getLocalBounds(), getHeight());
    titleLabel.setBounds (sheetpanel::titleBounds (column));

    // The message takes the height its wrapped text needs, as far as the editor's height
    // allows; beyond that it scrolls.
    messageText.setBounds (sheetpanel::row (column, messageTop, 1 << 20));
    const int needed = messageText.getTextHeight();
    const int room = juce::jmax (0, getHeight() - messageTop - buttonGap - buttonHeight - bottomInset);
    const int messageHeight = juce::jlimit (0, room, needed);
    messageText.setBounds (sheetpanel::row (column, messageTop, messageHeight));

    const int buttonTop = messageTop + messageHeight + buttonGap;
    button.setBounds (column.getRight() - buttonRightInset - buttonWidth, buttonTop, buttonWidth, buttonHeight);

    panel = sheetpanel::bounds (getLocalBounds(), buttonTop + buttonHeight + bottomInset);
}

void MessageSheet::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

bool MessageSheet::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::escapeKey)
        dismiss();

    return true;
}

bool MessageSheet::canModalEventBeSentToComponent (const juce::Component* target)
{
    // Only the window the sheet is shown in waits for it; other windows of the process
    // (the editors of other instances) go on working.
    return target != nullptr && target->getTopLevelComponent() != getTopLevelComponent();
}

void MessageSheet::inputAttemptWhenModal()
{
    if (! closed && isShowing())
    {
        toFront (false);
        grabKeyboardFocus();
    }
}
} // namespace tesk
