#include "framework/editor/InputBoxSheet.h"
#include "framework/editor/SheetPanel.h"

#include <memory>

namespace tesk
{
namespace
{
constexpr int panelHeight = 200;

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

/** Runs callback from the message loop with (result, text); a sheet handed over goes
    with the message, so it is deleted after the event that closed it has been handled
    (or when the message is dropped because the message loop ends). */
void postResult (InputBoxCallback callback, int result, std::string text, std::shared_ptr<InputBoxSheet> sheet)
{
    if (callback == nullptr && sheet == nullptr)
        return;

    juce::MessageManager::callAsync ([callback = std::move (callback), result, text = std::move (text),
                                      sheet = std::move (sheet)]() mutable
    {
        sheet.reset();
        if (callback != nullptr)
            callback (result, std::move (text));
    });
}
} // namespace

//==============================================================================
void showInputBoxSheet (const std::string& title, const std::string& prompt, const std::string& defaultText,
                        juce::Component* editor, InputBoxCallback callback)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (callback != nullptr);

    if (editor == nullptr)
    {
        postResult (std::move (callback), InputBoxSheet::cancelResult, {}, nullptr);
        return;
    }

    // The sheet owns itself from here on: it goes away after it has closed.
    auto* sheet = new InputBoxSheet (fromUtf8 (title), fromUtf8 (prompt), fromUtf8 (defaultText), *editor,
                                     std::move (callback));

    // Typing goes to the text field, once the sheet is on screen.
    juce::MessageManager::callAsync ([safeSheet = juce::Component::SafePointer<InputBoxSheet> (sheet)]
    {
        if (auto* s = safeSheet.getComponent(); s != nullptr && ! s->hasClosed() && s->isShowing())
        {
            s->getTextEditor().grabKeyboardFocus();
            s->getTextEditor().selectAll();
        }
    });
}

//==============================================================================
InputBoxSheet::InputBoxSheet (const juce::String& title, const juce::String& prompt, const juce::String& defaultText,
                              juce::Component& editor, InputBoxCallback callbackToUse)
    : host (&editor), callback (std::move (callbackToUse))
{
    setComponentID ("inputboxsheet");
    setWantsKeyboardFocus (true);

    sheetpanel::setUpTitle (titleLabel, title);
    addAndMakeVisible (titleLabel);

    promptLabel.setText (prompt, juce::dontSendNotification);
    promptLabel.setFont (juce::Font (13.0f));
    promptLabel.setJustificationType (juce::Justification::topLeft);
    promptLabel.setMinimumHorizontalScale (1.0f);
    promptLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (promptLabel);

    textEditor.setComponentID ("entry");
    textEditor.setMultiLine (false);
    textEditor.setReturnKeyStartsNewLine (false);
    textEditor.setFont (juce::Font (14.0f));
    textEditor.setIndents (4, 4);
    textEditor.setText (defaultText, false);
    textEditor.onReturnKey = [this] { okPressed(); };
    textEditor.onEscapeKey = [this] { cancelPressed(); };
    addAndMakeVisible (textEditor);

    // The text field keeps the focus, for typing, Return and Escape: the buttons draw
    // no keyboard focus and take none.
    cancelButton.setComponentID ("cancel");
    cancelButton.setWantsKeyboardFocus (false);
    cancelButton.setMouseClickGrabsKeyboardFocus (false);
    cancelButton.onClick = [this] { cancelPressed(); };
    addAndMakeVisible (cancelButton);

    okButton.setComponentID ("ok");
    okButton.setWantsKeyboardFocus (false);
    okButton.setMouseClickGrabsKeyboardFocus (false);
    okButton.onClick = [this] { okPressed(); };
    addAndMakeVisible (okButton);

    const auto textColour = getLookAndFeel().findColour (juce::PopupMenu::textColourId);
    titleLabel.setColour (juce::Label::textColourId, textColour);
    promptLabel.setColour (juce::Label::textColourId, textColour);
    textEditor.setColour (juce::TextEditor::outlineColourId, textColour.withMultipliedAlpha (0.4f));

    setBounds (editor.getLocalBounds());
    editor.addAndMakeVisible (this);
    editor.addComponentListener (this);
    toFront (false);

    // Keys that reach the editor beneath the sheet, or the window itself, are the text
    // field's: its listeners hear them before the editor's own shortcuts do.
    editor.addKeyListener (this);
    if (auto* top = editor.getTopLevelComponent(); top != &editor)
    {
        topLevel = top;
        top->addKeyListener (this);
    }

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

InputBoxSheet::~InputBoxSheet()
{
    stopListening();

    // Deleted before it closed: the caller still hears of it, as a Cancel.
    if (! closed)
    {
        closed = true;
        postResult (std::move (callback), cancelResult, {}, nullptr);
    }
}

//==============================================================================
void InputBoxSheet::okPressed()
{
    close (okResult, textEditor.getText());
}

void InputBoxSheet::cancelPressed()
{
    close (cancelResult, {});
}

void InputBoxSheet::close (int result, const juce::String& text)
{
    if (closed)
        return;

    closed = true;
    const bool hostStillThere = host != nullptr;
    stopListening();

    if (hostStillThere)
        setVisible (false);

    postResult (std::move (callback), result, text.toStdString(), std::shared_ptr<InputBoxSheet> (this));
}

void InputBoxSheet::componentBeingDeleted (juce::Component& component)
{
    if (&component != host.getComponent())
        return;

    // The editor is going: it removes the sheet from itself next; the sheet closes as
    // a Cancel and is deleted from the message loop. Nothing here touches the editor
    // but the removal of this sheet's listeners.
    component.removeComponentListener (this);
    component.removeKeyListener (this);
    host = nullptr;
    close (cancelResult, {});
}

void InputBoxSheet::stopListening()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (auto* h = host.getComponent())
    {
        h->removeComponentListener (this);
        h->removeKeyListener (this);
    }

    if (auto* top = topLevel.getComponent())
        top->removeKeyListener (this);
    topLevel = nullptr;
}

bool InputBoxSheet::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (closed || ! isShowing())
        return false;

    // The key went to a component beneath the sheet (the focus had not come back to the
    // text field yet): it is typed into the field all the same, and the field takes the
    // focus for the keys after it.
    if (! textEditor.hasKeyboardFocus (false))
        textEditor.grabKeyboardFocus();

    if (! textEditor.keyPressed (key))
        keyPressed (key);

    return true;
}

void InputBoxSheet::globalFocusChanged (juce::Component*)
{
    if (closed || ! isShowing())
        return;

    // The focus is read now rather than taken from the notification, which may be stale
    // by the time it arrives. When the window regains the X input focus, JUCE hands the
    // keyboard focus back to whatever held it before the window lost it (the preset
    // name, whose click opened the menu that opened this sheet); that component lies
    // beneath the sheet and must not keep it. A focus that left the window is left alone.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == this || isParentOf (focused))
        return;

    auto* editor = getParentComponent();
    auto* peer = getPeer();
    const bool beneathSheet = focused != nullptr && editor != nullptr
                              && (editor->isParentOf (focused) || focused->isParentOf (this));
    const bool nowhereInFocusedWindow = focused == nullptr && peer != nullptr && peer->isFocused();

    if (beneathSheet || nowhereInFocusedWindow)
        textEditor.grabKeyboardFocus();
}

//==============================================================================
InputBoxSheet* InputBoxSheet::findOpenSheet (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* sheet = dynamic_cast<InputBoxSheet*> (child); sheet != nullptr && ! sheet->hasClosed())
            return sheet;

    return nullptr;
}

juce::Rectangle<int> InputBoxSheet::getPanelBounds() const
{
    return sheetpanel::bounds (getLocalBounds(), panelHeight);
}

void InputBoxSheet::paint (juce::Graphics& g)
{
    // The editor beneath is dimmed; the panel hangs from the window's top edge.
    sheetpanel::paint (g, getPanelBounds(), getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId),
                       juce::Colour (0x99000000));
}

void InputBoxSheet::resized()
{
    const auto panel = getPanelBounds();
    titleLabel.setBounds (sheetpanel::titleBounds (panel));
    promptLabel.setBounds (sheetpanel::row (panel, sheetpanel::contentTop, 48));
    textEditor.setBounds (sheetpanel::row (panel, 117, 23));
    okButton.setBounds (panel.getRight() - 95, 158, 80, 27);
    cancelButton.setBounds (panel.getRight() - 185, 158, 80, 27);
}

void InputBoxSheet::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

bool InputBoxSheet::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
        okPressed();
    else if (key == juce::KeyPress::escapeKey)
        cancelPressed();

    return true;
}
} // namespace tesk
