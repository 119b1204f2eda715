#include "framework/editor/PresetSection.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/IconButtonVT.h"
#include "framework/editor/LabelLeftEllipses.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PluginEditor.h"
#include "framework/editor/PresetFolderWalk.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/editor/QueuedWindowInput.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/Presets.h"

#include <utility>

namespace tesk
{
namespace
{
/** The step buttons' triangle, corners rounded by 1, pointing down (next) or up. */
std::unique_ptr<juce::Drawable> makeStepIcon (bool pointsDown, juce::Colour colour)
{
    const float h = 4.330127f;
    const float tip = pointsDown ? h : -h;

    juce::Path triangle;
    triangle.addTriangle (-5.0f, -tip, 5.0f, -tip, 0.0f, tip);

    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath (triangle.createPathWithRoundedCorners (1.0f));
    icon->setFill (colour);
    return icon;
}
} // namespace

//==============================================================================
PresetSection::PresetSection (PluginEditor* editor)
    : PluginComponent (editor)
{
    jassert (editor != nullptr);

    paramsTree = editor->pluginData.getChildWithName (id::params);
    paramsTree.addListener (this);

    const auto presetText = getColour (colourid::presettext);

    // Nothing in the bar draws a keyboard focus, so nothing takes it but the name's text
    // field while the name is edited: Tab passes the bar by, and no key presses a button.
    descriptionButton = std::make_unique<juce::TextButton> ("new button");
    descriptionButton->setWantsKeyboardFocus (false);
    descriptionButton->setMouseClickGrabsKeyboardFocus (false);
    descriptionButton->setButtonText ({});
    descriptionButton->setTooltip (paramsTree.getProperty (id::presetdesc).toString());
    descriptionButton->setColour (juce::TextButton::textColourOffId, presetText);
    descriptionButton->setColour (juce::TextButton::textColourOnId, presetText);
    descriptionButton->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    descriptionButton->onClick = [this] { showDescriptionEditor(); };

    infoLabel = std::make_unique<juce::Label> ("new label", "i");
    infoLabel->setTooltip ("Show a user-editable description of the current preset.");
    infoLabel->setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Bold", 17.0f));
    infoLabel->setJustificationType (juce::Justification::centred);
    infoLabel->setEditable (false, false, false);
    infoLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    infoLabel->setColour (juce::Label::textColourId, presetText);
    infoLabel->setInterceptsMouseClicks (false, false); // clicks fall through to the description button

    nameLabel = std::make_unique<LabelLeftEllipses> ("preset name", "Preset Name");
    nameLabel->setTooltip ("The name of the current preset.\nClick to switch presets. Double-click to edit the name.\n"
                           "This name is used when adding presets to the presets menu.");
    nameLabel->setFont (LookNFeel::getInterfaceFont());
    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setEditable (false, true, false);
    nameLabel->setWantsKeyboardFocus (false); // its text field takes the focus while editing
    nameLabel->setBorderSize (juce::BorderSize<int> (1, 2, 1, 2));
    nameLabel->setColour (juce::Label::textColourId, presetText);
    nameLabel->setColour (juce::Label::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0));
    nameLabel->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    nameLabel->setColour (juce::TextEditor::textColourId, presetText);
    nameLabel->setColour (juce::TextEditor::highlightColourId, getColour (colourid::selectionmain));
    nameLabel->setColour (juce::TextEditor::highlightedTextColourId, presetText);
    nameLabel->setColour (juce::TextEditor::focusedOutlineColourId, getColour (colourid::selectionmain));
    nameLabel->setColour (juce::CaretComponent::caretColourId, presetText);
    // Every change of "progname" (load, save, undo) shows; an edit is one undoable change.
    nameLabel->getTextValue().referTo (paramsTree.getPropertyAsValue (id::progname, editor->getUndoManager(), false));
    nameLabel->addMouseListener (this, false);
    pendingMenu.onTimeout = [this] { showPresetMenu(); };

    const auto makeStepButton = [&] (const char* name, const char* tooltip, bool next)
    {
        auto button = std::make_unique<IconButtonVT> (name);
        button->setTooltip (tooltip);
        button->imageInset = 1.5f;
        button->imageOffset = { 0.0f, next ? 0.25f : -0.25f };
        const auto icon = makeStepIcon (next, presetText);
        button->setImages (icon.get());
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->onClick = [this, next] { stepPreset (next); };
        return button;
    };

    nextButton = makeStepButton ("next preset",
                                 "Replace the currently loaded preset file with the next one inside the same folder "
                                 "(alphabetically).",
                                 true);
    prevButton = makeStepButton ("prev preset",
                                 "Replace the currently loaded preset file with the previous one inside the same folder "
                                 "(alphabetically).",
                                 false);

    addAndMakeVisible (*descriptionButton);
    addAndMakeVisible (*infoLabel);
    addAndMakeVisible (*nameLabel);
    addAndMakeVisible (*nextButton);
    addAndMakeVisible (*prevButton);

    setInterceptsMouseClicks (false, true);
    setSize (280, 20);
}

PresetSection::~PresetSection()
{
    // The description call-out lives in the editor and closes from the message loop;
    // its text field writes nothing more once this bar has gone.
    if (auto* box = descriptionCallOut.getComponent())
        box->dismiss();

    pendingMenu.cancel();
    nameLabel->removeMouseListener (this);
    paramsTree.removeListener (this);

    prevButton.reset();
    nameLabel.reset();
    infoLabel.reset();
    descriptionButton.reset();
    nextButton.reset();
}

//==============================================================================
void PresetSection::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != nameLabel.get())
        return;

    // A menu opened at once would take the second press of a double-click, and the
    // name could never be edited: the menu waits until no second press can come.
    auto* editor = getOwner();
    if (e.getNumberOfClicks() > 1 || nameLabel->isBeingEdited() || editor == nullptr)
    {
        pendingMenu.cancel();
        return;
    }

    pendingMenu.start (*this, *nameLabel, *editor, juce::jmax (1, juce::MouseEvent::getDoubleClickTimeout()));
}

void PresetSection::showPresetMenu()
{
    pendingMenu.cancel();

    auto* editor = getOwner();
    if (editor == nullptr || editor->presetManager == nullptr || nameLabel->isBeingEdited())
        return;

    editor->presetManager->showPresetMenu (nameLabel.get(), paramsTree.getProperty (id::progname).toString());
}

//==============================================================================
PresetSection::PendingMenu::~PendingMenu()
{
    cancel();
}

void PresetSection::PendingMenu::start (juce::Component& owner, juce::Component& name, juce::Component& editorToWatch,
                                        int ms)
{
    cancel();

    section = &owner;
    nameLabel = &name;
    keysAtStart = juce::ModifierKeys::currentModifiers;
    editor = &editorToWatch;
    editorToWatch.addMouseListener (this, true);

    // Keys go to the focused component first and then up through its parents; one that
    // the focused control uses itself never reaches the editor or the window.
    window = editorToWatch.getTopLevelComponent();
    window->addKeyListener (this);
    if (auto* f = juce::Component::getCurrentlyFocusedComponent(); f != nullptr && f != window && window->isParentOf (f))
    {
        focused = f;
        f->addKeyListener (this);
    }

    startTimer (ms);
}

void PresetSection::PendingMenu::cancel()
{
    stopTimer();
    ++round;

    if (auto* e = editor.getComponent())
        e->removeMouseListener (this);
    if (auto* w = window.getComponent())
        w->removeKeyListener (this);
    if (auto* f = focused.getComponent())
        f->removeKeyListener (this);

    section = nullptr;
    nameLabel = nullptr;
    editor = nullptr;
    window = nullptr;
    focused = nullptr;
}

void PresetSection::PendingMenu::timerCallback()
{
    stopTimer();

    // What the user did before the time was up comes first, even when the editor's
    // thread has not read it yet. Its handlers may end this wait, start a new one, or
    // delete the bar and with it this object.
    const auto owner = section;
    const auto thisRound = round;
    handleQueuedWindowInput();
    if (owner == nullptr || round != thisRound)
        return;

    // A modifier key pressed since the press on the name starts a shortcut (Ctrl+Z):
    // the menu would take the key that completes it.
    const auto keyboardModifiers = juce::ModifierKeys::ctrlAltCommandModifiers | juce::ModifierKeys::shiftModifier;
    const bool modifierPressed = (juce::ModifierKeys::currentModifiers.getRawFlags() & ~keysAtStart.getRawFlags()
                                  & keyboardModifiers) != 0;

    cancel();
    if (! modifierPressed && onTimeout != nullptr)
        onTimeout();
}

void PresetSection::PendingMenu::mouseDown (const juce::MouseEvent& e)
{
    // The name's own presses are the section's (a second one makes a double-click).
    auto* name = nameLabel.getComponent();
    if (name == nullptr || (e.eventComponent != name && ! name->isParentOf (e.eventComponent)))
        cancel();
}

bool PresetSection::PendingMenu::keyPressed (const juce::KeyPress&, juce::Component*)
{
    cancel();
    return false;
}

//==============================================================================
void PresetSection::paint (juce::Graphics& g)
{
    g.setColour (getColour (colourid::presetbackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void PresetSection::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    descriptionButton->setBounds (1, 0, 15, h);
    infoLabel->setBounds (1, 0, 16, h);
    nameLabel->setBounds (16, 1, w - 50, h - 2);
    nextButton->setBounds (w - 18, 0, 16, h);
    prevButton->setBounds (w - 34, 0, 16, h);
}

void PresetSection::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == paramsTree && property == id::presetdesc)
        descriptionButton->setTooltip (tree.getProperty (property).toString());
}

//==============================================================================
namespace
{
/** Most files that one step tries and passes over because they did not load. */
constexpr int maxFailedLoadsPerStep = 16;

void collectInWalk (PresetFolderWalk& walk, juce::Array<juce::File>& list, const juce::File& folder, int depth)
{
    if (depth > PresetFolderWalk::maxDepth || list.size() >= PresetFolderWalk::maxFiles)
        return;

    juce::Array<juce::File> subFolders, files;
    if (! walk.listFolder (folder, subFolders, files))
        return;

    for (const auto& subFolder : subFolders)
        collectInWalk (walk, list, subFolder, depth + 1);

    for (const auto& file : files)
    {
        if (list.size() >= PresetFolderWalk::maxFiles)
            break;
        list.add (file);
    }
}

/** The file's full path without its extension: the preset it loads as. */
juce::String pathWithoutExtension (const juce::File& file)
{
    return file.getSiblingFile (file.getFileNameWithoutExtension()).getFullPathName();
}
} // namespace

void PresetSection::stepPreset (bool next)
{
    auto* editor = getOwner();
    if (editor == nullptr)
        return;

    const bool cycle = static_cast<bool> (getDataTree (id::globalparams).getProperty (id::cycleallpresets, false));
    const auto name = paramsTree.getProperty (id::progname).toString();
    const juce::String extension (presets::fileExtension);
    const auto presetFolder = getDataSubFolder (presets::folderName);

    // The current preset is found from its name, the whole of which is the preset's.
    // "progname" comes from saved states and preset files: a name that leads out of the
    // preset folder steps nothing.
    const auto current = PresetGUIManager::getPresetFile (presetFolder, name, extension);
    if (current == juce::File())
        return;

    const auto folder = cycle ? presetFolder : current.getParentDirectory();
    if (! folder.isDirectory())
        return;

    juce::Array<juce::File> list;
    collectPresetFiles (list, folder, "*." + extension, cycle ? 0 : PresetFolderWalk::maxDepth);
    if (list.size() < 2)
        return;

    // Exact name first: on a case-sensitive file system two files may differ only in
    // case, and a case-blind match would find the same one of them every time.
    const auto currentPath = current.getFullPathName();
    int index = -1;
    for (int i = 0; i < list.size() && index < 0; ++i)
        if (list.getReference (i).getFullPathName() == currentPath)
            index = i;
    for (int i = 0; i < list.size() && index < 0; ++i)
        if (list.getReference (i).getFullPathName().equalsIgnoreCase (currentPath))
            index = i;

    if (index < 0)
        return;

    // The neighbours in turn, wrapping at both ends, until one loads. A file that does
    // not load is passed over (stepping would otherwise compute it again next time);
    // so is one that would load under the current name again ("Warm.ORVLPRESET" beside
    // "Warm.orvlpreset"), from which the next step could not move on.
    const auto currentPreset = pathWithoutExtension (current);
    const auto step = next ? 1 : -1;
    juce::Array<juce::File> failed;
    bool landed = false;

    for (int n = 1; n < list.size() && ! landed && failed.size() < maxFailedLoadsPerStep; ++n)
    {
        const auto& target = list.getReference (((index + n * step) % list.size() + list.size()) % list.size());
        if (pathWithoutExtension (target) == currentPreset)
            continue;

        const auto result = PresetGUIManager::postLoadEvent (editor->pluginData, id::loadprogram,
                                                             target.getFullPathName());
        if (result == PresetGUIManager::LoadResult::notPosted)
            return;

        landed = result != PresetGUIManager::LoadResult::failed;
        if (! landed)
            failed.add (target);
    }

    PresetGUIManager::showLoadFailure (editor, failed, presetFolder, landed);
}

void PresetSection::collectPresetFiles (juce::Array<juce::File>& list, const juce::File& folder,
                                        const juce::String& wildcard, int depth)
{
    PresetFolderWalk walk (wildcard);
    collectInWalk (walk, list, folder, depth);
}

//==============================================================================
void PresetSection::showDescriptionEditor()
{
    auto* editor = getOwner();
    if (editor == nullptr)
        return;

    if (auto* open = descriptionCallOut.getComponent())
        open->dismiss();

    auto info = std::make_unique<PresetInfoEditor> (paramsTree, editor->getUndoManager());
    info->section = this;
    info->editor = editor;
    auto& text = *info->textEditor;
    text.setMultiLine (true, true);
    text.setReturnKeyStartsNewLine (true);
    text.setReadOnly (false);
    text.setCaretVisible (true);
    text.setScrollbarsShown (true);
    text.setPopupMenuEnabled (true);
    text.setInputRestrictions (PresetInfoEditor::maxDescriptionLength);
    text.setText (paramsTree.getProperty (id::presetdesc).toString(), false);
    text.addListener (info.get());
    info->setSize (300, 180);

    const auto popupText = getColour (colourid::popuptext);
    text.setColour (juce::TextEditor::backgroundColourId, getColour (colourid::popupbackground));
    text.setColour (juce::TextEditor::textColourId, popupText);
    text.applyColourToAllText (popupText, true);
    text.setColour (juce::TextEditor::highlightedTextColourId, popupText);
    text.setColour (juce::TextEditor::highlightColourId, getColour (colourid::selectionmain));
    text.setColour (juce::CaretComponent::caretColourId, popupText);

    const auto area = editor->getLocalArea (this, descriptionButton->getBounds());
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (info), area, editor);
    box.setColour (LookNFeel::calloutBackgroundColourId, getColour (colourid::popupbackground));
    box.setColour (LookNFeel::calloutOutlineColourId, popupText);
    descriptionCallOut = &box;

    juce::Component::unfocusAllComponents();
}

//==============================================================================
PresetInfoEditor::PresetInfoEditor (const juce::ValueTree& params, juce::UndoManager* undo)
    : paramsTree (params), undoManager (undo)
{
    textEditor = std::make_unique<juce::TextEditor> ("preset info editor");
    addAndMakeVisible (*textEditor);
}

PresetInfoEditor::~PresetInfoEditor()
{
    textEditor->removeListener (this);
    endTyping();
}

void PresetInfoEditor::paint (juce::Graphics& g)
{
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId,
                           PluginComponent::findColour (this, colourid::selectionmain));
    g.fillAll (PluginComponent::findColour (this, colourid::popupbackground));
}

void PresetInfoEditor::resized()
{
    textEditor->setBounds (getLocalBounds());
}

void PresetInfoEditor::textEditorTextChanged (juce::TextEditor& field)
{
    if (section == nullptr)
        return;

    // The whole typing is one undo step, as the name typed into the name sheet is: the
    // editor's timer would otherwise close a step every half second while the user
    // types, and one undo would take back only the last few characters.
    if (! typing)
    {
        if (auto* owner = editor.getComponent())
        {
            owner->beginTypedText();
            typing = true;
            textBefore = paramsTree.getProperty (id::presetdesc);
        }
    }

    paramsTree.setProperty (id::presetdesc, field.getText(), undoManager);
}

void PresetInfoEditor::endTyping()
{
    if (! std::exchange (typing, false))
        return;

    auto* owner = editor.getComponent();
    if (owner == nullptr)
        return;

    // Back to the text it began with (typed and deleted again): the step would change
    // nothing, so it goes. The typing's writes are the only actions of the step, the
    // call-out being modal; they merge into one.
    if (section != nullptr && undoManager != nullptr && paramsTree.getProperty (id::presetdesc) == textBefore
        && undoManager->getNumActionsInCurrentTransaction() == 1)
        undoManager->undoCurrentTransactionOnly();

    owner->endTypedText();
}
} // namespace tesk
