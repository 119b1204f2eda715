#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace tesk
{
/** Called once when a name sheet closes: result 0 with the entered text (UTF-8) after
    OK or Return, result 1 with an empty text after Cancel or Escape. */
using InputBoxCallback = std::function<void (int result, std::string text)>;

/** Asks the user for a line of text in a modal sheet inside the editor's window: a
    bold title, a prompt of up to three lines, a one-line text field holding
    defaultText, and the buttons Cancel and OK (Return also means OK, Escape Cancel).
    The three texts are UTF-8.

    Returns at once; callback runs once, later, from the message loop. The sheet covers
    editor (its parent) so nothing beneath it takes clicks or keys while it is open;
    its text field has the keyboard focus from the moment the sheet is on screen, takes
    it back whenever the window hands it to a component beneath the sheet (as JUCE's
    X11 windows do when the window regains the X input focus after a menu), and gets
    every key that reaches a component beneath the sheet meanwhile;
    the text field has the usual Ctrl shortcuts (cut, copy, paste, select all, undo with
    Ctrl+Z, redo with Ctrl+Shift+Z). When editor is destroyed while the sheet is open,
    the sheet closes as if Cancel had been pressed. With a null editor there is nothing
    to show it in and the callback gets (1, "").

    Callers whose callback acts on objects that may be gone by then hold weak pointers
    to them. Message thread only. */
void showInputBoxSheet (const std::string& title, const std::string& prompt, const std::string& defaultText,
                        juce::Component* editor, InputBoxCallback callback);

/** The sheet that showInputBoxSheet shows: a component covering its parent, with a
    400 x 200 panel at the top centre (narrower or lower when the parent is smaller).
    Panel layout, from the panel's top left: title (20, 20, 360, 28), prompt
    (20, 57, 360, 48), text field (20, 117, 360, 23), Cancel (215, 158, 80, 27) and
    OK (305, 158, 80, 27). It owns itself and goes away after it has closed. */
class InputBoxSheet : public juce::Component,
                      private juce::ComponentListener,
                      private juce::FocusChangeListener,
                      private juce::KeyListener
{
public:
    /** Result codes of the callback. */
    enum Result
    {
        okResult = 0,
        cancelResult = 1
    };

    ~InputBoxSheet() override;

    /** Closes the sheet with the text field's current text (result 0). */
    void okPressed();
    /** Closes the sheet with result 1 and an empty text. */
    void cancelPressed();

    juce::TextEditor& getTextEditor() noexcept { return textEditor; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getPromptLabel() noexcept { return promptLabel; }

    /** The panel's area in this component. */
    juce::Rectangle<int> getPanelBounds() const;

    /** True once OK or Cancel has closed the sheet (it is then hidden and about to go). */
    bool hasClosed() const noexcept { return closed; }

    /** The open sheet shown in editor, or null. */
    static InputBoxSheet* findOpenSheet (juce::Component& editor);

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    /** Return is OK, Escape is Cancel; every other key stops here, so the editor beneath
        does not act on keys while the sheet is open. */
    bool keyPressed (const juce::KeyPress&) override;

private:
    friend void showInputBoxSheet (const std::string&, const std::string&, const std::string&,
                                   juce::Component*, InputBoxCallback);

    InputBoxSheet (const juce::String& title, const juce::String& prompt, const juce::String& defaultText,
                   juce::Component& editor, InputBoxCallback callback);

    void componentBeingDeleted (juce::Component&) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    void stopListening();
    void close (int result, const juce::String& text);

    juce::Component::SafePointer<juce::Component> host;
    /** The window's top-level component, when it is not host itself. */
    juce::Component::SafePointer<juce::Component> topLevel;
    InputBoxCallback callback;
    bool closed = false;

    juce::Label titleLabel;
    juce::Label promptLabel;
    juce::TextEditor textEditor;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton okButton { "OK" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputBoxSheet)
};
} // namespace tesk
