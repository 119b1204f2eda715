#include "framework/editor/PluginEditor.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/LookNFeel.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/editor/WindowFocus.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"

#include <algorithm>
#include <vector>

namespace tesk
{
std::atomic<int> PluginEditor::openEditorCount { 0 };
LookNFeel* PluginEditor::sharedLookAndFeel = nullptr;

namespace
{
const char* formatWord (int wrapperType)
{
    switch (wrapperType)
    {
        case juce::AudioProcessor::wrapperType_VST:        return "vst ";
        case juce::AudioProcessor::wrapperType_VST3:       return "vst3 ";
        case juce::AudioProcessor::wrapperType_AudioUnit:  return "au ";
        case juce::AudioProcessor::wrapperType_AAX:        return "aax ";
        case juce::AudioProcessor::wrapperType_Standalone: return "standalone ";
        case juce::AudioProcessor::wrapperType_LV2:        return "lv2 ";
        default:                                           return " ";
    }
}

constexpr const char* architectureWord()
{
   #if defined (__x86_64__) || defined (_M_X64)
    return "x64 ";
   #elif defined (__aarch64__) || defined (_M_ARM64)
    return "arm64 ";
   #elif defined (__i386__) || defined (_M_IX86)
    return "x86 ";
   #elif defined (__arm__) || defined (_M_ARM)
    return "arm ";
   #elif defined (__riscv) && __riscv_xlen == 64
    return "riscv64 ";
   #elif defined (__powerpc64__)
    return "ppc64 ";
   #else
    return "unknown ";
   #endif
}

/** Ends the mouse drags that were going on inside editor (the component the button was
    pressed on is editor, one of its children, or already deleted) when it closes. A
    host closes its editor window while the button may still be held; the release then
    goes to another window, and this copy of JUCE would keep believing the button held:
    its mouse source would take the next press for a continued drag and deliver it to no
    component, and the processor's change gestures and the undo grouping, which wait for
    the button to come up, would stay open. Returns true when a drag was ended. */
bool endDragsInside (juce::Component& editor)
{
    std::vector<juce::MouseInputSource> ended;
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (! source.isDragging())
            continue;

        auto* pressed = source.getComponentUnderMouse();
        if (pressed == nullptr || pressed == &editor || editor.isParentOf (pressed))
            ended.push_back (source);
    }

    if (ended.empty())
        return false;

    // The mouse source lets go of a drag only when an event without buttons comes in
    // through a window; the editor's own window is still there while it closes. The
    // event comes from off the screen, where no component takes it; a component the
    // drag began on that still exists gets its mouse-up. An editor without a window of
    // its own leaves the sources and the held-button state, which belong to every
    // window of the process, alone: any other window (another instance's editor, the
    // host's) may be in a drag of its own, and the next real event sets both right.
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return true;

    const auto noButtons = juce::ModifierKeys::currentModifiers.withoutMouseButtons();
    juce::ModifierKeys::currentModifiers = noButtons;

    for (const auto& source : ended)
        peer->handleMouseEvent (source.getType(), peer->globalToLocal (juce::MouseInputSource::offscreenMousePos),
                                noButtons, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis(), {},
                                source.getIndex());
    return true;
}
} // namespace

//==============================================================================
PluginEditor::PluginEditor (PluginProcessor* pluginProcessor)
    : juce::AudioProcessorEditor (pluginProcessor)
{
    jassert (pluginProcessor != nullptr);

    // The first editor of the process makes the shared look-and-feel. JUCE caches
    // typefaces by name and style and keeps the cache across look-and-feel changes, so
    // it is cleared for the embedded faces to take effect.
    if (openEditorCount.fetch_add (1) == 0)
    {
        auto* created = new LookNFeel();
        juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);
        sharedLookAndFeel = created;
        juce::Desktop::getInstance().setDefaultLookAndFeel (created);
        juce::Typeface::clearTypefaceCache();
        juce::MouseEvent::setDoubleClickTimeout (300);
    }

    pluginData = pluginProcessor->pluginData;
    pluginData.addListener (this);

    globalParamsTree = pluginData.getChildWithName (id::globalparams);
    globalParamsTree.addListener (this);

    colourScheme = std::make_unique<ColourScheme> (getDataSubFolder ("ColorSchemes"));
    colourScheme->loadFromFile (globalParamsTree.getProperty (id::guicolorscheme).toString());

    // JUCE's own dialogs are windows of their own: they draw with the scheme of the
    // editor opened last. The look-and-feel asks the scheme itself, so the colours the
    // product registers after this base and its second reading of the file count too.
    if (sharedLookAndFeel != nullptr)
        sharedLookAndFeel->addEditor (*this);

    if (auto params = pluginData.getChildWithName (id::params); params.isValid())
        params.setProperty (id::editorsopen, (int) params.getProperty (id::editorsopen, 0) + 1, nullptr);

    PluginEditor::valueTreePropertyChanged (globalParamsTree, id::guirate);
    PluginEditor::valueTreePropertyChanged (globalParamsTree, id::tooltips);

    auto& editorLookAndFeel = getLookAndFeel();
    const auto scheme = [this] (const juce::Identifier& colourId) { return colourScheme->getColour (colourId); };
    editorLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, scheme (colourid::selectionlist));
    editorLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, scheme (colourid::popupbackground).withAlpha ((juce::uint8) 0xfc));
    editorLookAndFeel.setColour (juce::PopupMenu::textColourId, scheme (colourid::popuptext));
    editorLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, scheme (colourid::popuptext));
    editorLookAndFeel.setColour (juce::PopupMenu::headerTextColourId, scheme (colourid::popuptext));
    editorLookAndFeel.setColour (LookNFeel::tooltipTextColourId, scheme (colourid::tooltiptext));
    editorLookAndFeel.setColour (LookNFeel::tooltipBackgroundColourId, scheme (colourid::tooltipbackground));

    addMouseListener (&wheelCountdown, true);
    addKeyListener (&keyStepCountdown);
    focusKeeper = std::make_unique<EditorFocusKeeper> (*this);

    // Above every control the product adds later: they go beneath it.
    addAndMakeVisible (dismissClickCatcher);
}

PluginEditor::~PluginEditor()
{
    // A drag cut off by the close is over: its edits form one undo step of their own.
    if (endDragsInside (*this))
        if (auto* undoManager = getUndoManager(); undoManager != nullptr
                                                    && undoManager->getNumActionsInCurrentTransaction() > 0)
            undoManager->beginNewTransaction();

    if (sharedLookAndFeel != nullptr)
        sharedLookAndFeel->removeEditor (*this);

    stopTimer();
    removeMouseListener (&wheelCountdown);
    removeKeyListener (&keyStepCountdown);
    focusKeeper.reset();

    if (auto params = pluginData.getChildWithName (id::params); params.isValid())
        params.setProperty (id::editorsopen, std::max ((int) params.getProperty (id::editorsopen, 0), 1) - 1, nullptr);

    // The tooltip window draws with the shared look-and-feel: it goes first.
    tooltipWindow.reset();

    if (openEditorCount.fetch_sub (1) == 1)
    {
        // Menus opened from the editors go with the last of them. JUCE closes a menu
        // whose target component is deleted only when the process has lost the input
        // focus; once one of its windows had the focus, such a menu would stay on the
        // screen with nothing behind it.
        juce::PopupMenu::dismissAllActiveMenus();

        auto& desktop = juce::Desktop::getInstance();
        if (sharedLookAndFeel != nullptr && &desktop.getDefaultLookAndFeel() == sharedLookAndFeel)
            desktop.setDefaultLookAndFeel (nullptr);

        delete sharedLookAndFeel;
        sharedLookAndFeel = nullptr;

        // No cached face of the deleted look-and-feel may serve later fonts.
        juce::Typeface::clearTypefaceCache();
    }

    globalParamsTree.removeListener (this);
    pluginData.removeListener (this);
}

//==============================================================================
void PluginEditor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == globalParamsTree)
    {
        if (property == id::tooltips)
            applyTooltipSetting (tree.getProperty (property));
        else if (property == id::guirate)
            applyRefreshRate (tree.getProperty (property));
        return;
    }

    if (property == id::progname && presetManager != nullptr && tree.getType() == id::params
        && tree.getParent() == pluginData)
        presetManager->currentProgramName = tree.getProperty (property).toString();
}

void PluginEditor::applyTooltipSetting (const juce::var& value)
{
    const bool on = (bool) value;

    if (on && tooltipWindow == nullptr)
    {
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, 1000);
        tooltipWindow->setOpaque (false);
    }
    else if (! on && tooltipWindow != nullptr)
    {
        tooltipWindow.reset();
    }
}

void PluginEditor::applyRefreshRate (const juce::var& value)
{
    // A change of "globalparams" arrives twice; restarting the timer for the second
    // delivery (or for a rate that gives the same interval) would only delay the next
    // tick, so an unchanged interval leaves the running timer alone.
    const int interval = PluginProcessor::timerIntervalForRate (static_cast<double> (value));

    if (! isTimerRunning() || getTimerInterval() != interval)
        startTimer (interval);
}

void PluginEditor::closeOverlay() {}
void PluginEditor::editorTick() {}
bool PluginEditor::isUndoGroupingSuspended() { return false; }
void PluginEditor::resized() {}

void PluginEditor::timerCallback()
{
    const int interval = getTimerInterval();

    undoGroupCountdownMs -= interval;

    if (wheelCountdown.countdownMs >= 0.0)
        wheelCountdown.countdownMs -= interval;

    keyStepCountdown.tick (interval);

    if (undoGroupCountdownMs < 0
        && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        && wheelCountdown.countdownMs < 0.0
        && ! keyStepCountdown.isRunning()
        && typedTextsOpen == 0
        && ! isUndoGroupingSuspended())
    {
        if (auto* undoManager = getUndoManager(); undoManager != nullptr
                                                    && undoManager->getNumActionsInCurrentTransaction() > 0)
            undoManager->beginNewTransaction();

        undoGroupCountdownMs = 500;
    }

    editorTick();
}

void PluginEditor::closeUndoStepUnlessHeld()
{
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || typedTextsOpen > 0 || isUndoGroupingSuspended())
        return;

    if (auto* undoManager = getUndoManager(); undoManager != nullptr
                                                && undoManager->getNumActionsInCurrentTransaction() > 0)
        undoManager->beginNewTransaction();
}

void PluginEditor::beginTypedText()
{
    closeUndoStepUnlessHeld();
    ++typedTextsOpen;
}

void PluginEditor::endTypedText()
{
    jassert (typedTextsOpen > 0);
    typedTextsOpen = std::max (0, typedTextsOpen - 1);
    closeUndoStepUnlessHeld();
}

void PluginEditor::MouseWheelCountdown::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    countdownMs = 250.0;
}

PluginEditor::KeyStepCountdown::KeyStepCountdown (PluginEditor& owner) : editor (owner)
{
}

bool PluginEditor::KeyStepCountdown::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}

bool PluginEditor::KeyStepCountdown::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (! isKeyDown)
    {
        // Only a key that went down here ends its hold here (a key typed into a text
        // field goes down there and comes up here).
        if (held)
        {
            held = false;
            countdownMs = afterReleaseMs;
        }
        return false;
    }

    // The key goes down before the focused control acts on it: an edit made before this
    // series (another control's keys, a click, a drag) is closed first, so that it does
    // not share the series' undo step, whatever the editor timer's phase. A repeat of a
    // held key goes down again without having come up: it continues the series.
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || ! (focused == &editor || editor.isParentOf (focused)))
        focused = &editor;

    if (! isRunning() || control.getComponent() != focused)
        editor.closeUndoStepUnlessHeld();

    held = true;
    heldMs = 0.0;
    countdownMs = afterReleaseMs;
    control = focused;
    return false;
}

void PluginEditor::KeyStepCountdown::tick (int interval)
{
    // A key held while the focus went elsewhere (another window, another control) or
    // while a menu took the keys comes up where this listener does not hear it. (A key
    // that went down with nothing focused, the editor standing for the control, is held
    // while nothing is focused.)
    if (held)
    {
        heldMs += interval;
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (heldMs <= longestRepeatDelayMs && control != nullptr
            && (focused == control.getComponent() || (focused == nullptr && control == &editor)))
            return;

        held = false;
        countdownMs = afterReleaseMs;
    }

    if (countdownMs >= 0.0)
        countdownMs -= interval;
}

//==============================================================================
PluginEditor::DismissClickCatcher::DismissClickCatcher()
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setAccessible (false);
}

bool PluginEditor::DismissClickCatcher::hitTest (int x, int y)
{
    auto* editor = getParentComponent();
    if (editor == nullptr || ! isCurrentlyBlockedByAnotherModalComponent())
        return false;

    // A call-out, a menu or a sheet inside the editor takes its own presses, wherever it
    // lies in the editor's stacking order; one beneath another modal component (a
    // call-out under its text field's menu) is blocked like the rest.
    auto* modal = getCurrentlyModalComponent();
    return ! (modal != nullptr && editor->isParentOf (modal) && modal->isShowing()
              && modal->getComponentAt (modal->getLocalPoint (this, juce::Point<int> (x, y))) != nullptr);
}

void PluginEditor::DismissClickCatcher::parentSizeChanged()
{
    if (auto* editor = getParentComponent())
        setBounds (editor->getLocalBounds());
}

//==============================================================================
int PluginEditor::getControlParameterIndex (juce::Component& component)
{
    if (juce::ModifierKeys::currentModifiers.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier))
        return -1;

    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->isVisible() && c->getProperties().contains (id::parameterid))
            return (int) c->getProperties()[id::parameterid];

    return -1;
}

void PluginEditor::returnFocusAfterOwnWindow()
{
    if (focusKeeper != nullptr)
        focusKeeper->returnFocusAfterOwnWindow();
}

int PluginEditor::getWrapperType() const
{
    return (int) pluginData.getChildWithName (id::params).getProperty (id::wrappertype, 0);
}

juce::String PluginEditor::getFormatDescription() const
{
    return juce::String (formatWord (getWrapperType())) + architectureWord() + "linux "
           + juce::Time::getCompilationDate().formatted ("%y%m%d ");
}

juce::ValueTree PluginEditor::getDataSubTree (const juce::Identifier& a, const juce::Identifier& b) const
{
    return pluginData.getChildWithName (a).getChildWithName (b);
}

PluginProcessor& PluginEditor::getPluginProcessor() const noexcept
{
    return static_cast<PluginProcessor&> (processor);
}

juce::UndoManager* PluginEditor::getUndoManager() const noexcept
{
    return getPluginProcessor().undoManager.get();
}
} // namespace tesk
