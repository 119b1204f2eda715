#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tesk
{
/** Tells the user something in a modal sheet inside the editor's window: a bold title,
    the message (word-wrapped, as many lines as it needs, with a scroll bar when the
    editor is too small for it) and one button, buttonText ("OK" unless given). The
    button, Return and Escape close the sheet.

    Returns at once; onClose (may be empty) runs once, later, from the message loop after
    the sheet has closed, also when it closed because editor was destroyed. With a null
    editor there is nothing to show it in, and onClose still runs.

    While the sheet is open nothing in the editor beneath takes clicks or keys: it covers
    editor (its parent) and is modal, so keys that reach the editor's window go to the
    sheet whichever component had the keyboard focus. Other windows of the process (the
    editors of other instances) are not held up. The sheet takes the keyboard focus as
    soon as it is shown. Callers whose onClose acts on objects that may be gone by then hold
    weak pointers to them. Message thread only. */
void showMessageSheet (const juce::String& title, const juce::String& message, juce::Component* editor,
                       std::function<void()> onClose = {}, const juce::String& buttonText = "OK");

/** The sheet that showMessageSheet shows: a component covering its parent that dims it,
    with a panel 400 wide (narrower in a narrower parent) hanging from the top centre.
    Panel layout, from the panel's top left: title (20, 20, w - 40, 28), message
    (20, 57, w - 40, its text height, at most what the parent's height leaves), the
    button 80 x 27 at 15 from the panel's right, 12 below the message, and 15 below the
    button the panel's bottom edge. Colours come from the editor's colour scheme
    ("popupbackground", "popuptext"); outside an editor from the look-and-feel's popup
    menu colours. It owns itself and goes away after it has closed. */
class MessageSheet : public juce::Component,
                     private juce::ComponentListener
{
public:
    ~MessageSheet() override;

    /** Closes the sheet, as its button does. */
    void dismiss();

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::TextEditor& getMessageText() noexcept { return messageText; }
    juce::TextButton& getButton() noexcept { return button; }

    /** The panel's area in this component. */
    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }

    /** True once the sheet has closed (it is then hidden and about to go). */
    bool hasClosed() const noexcept { return closed; }

    /** The open sheet shown last in editor, or null. */
    static MessageSheet* findOpenSheet (juce::Component& editor);

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    /** Return and Escape close the sheet; every other key stops here, so the editor
        beneath does not act on keys while the sheet is open. */
    bool keyPressed (const juce::KeyPress&) override;
    /** Events for other windows than the sheet's own pass. */
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    /** A click elsewhere in the editor's window while the sheet is open brings it to
        the front and gives it the keyboard focus again. */
    void inputAttemptWhenModal() override;

private:
    friend void showMessageSheet (const juce::String&, const juce::String&, juce::Component*, std::function<void()>,
                                  const juce::String&);

    MessageSheet (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                  juce::Component& editor, std::function<void()> onClose);

    void componentBeingDeleted (juce::Component&) override;
    void close();
    juce::Colour colourFor (const juce::Identifier& schemeId, int lookAndFeelId) const;
    void updateColours();

    juce::Component::SafePointer<juce::Component> host;
    std::function<void()> onClose;
    bool closed = false;
    juce::Rectangle<int> panel;

    juce::Label titleLabel;
    juce::TextEditor messageText;
    juce::TextButton button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageSheet)
};
} // namespace tesk
