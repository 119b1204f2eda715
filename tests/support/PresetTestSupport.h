#pragma once

// Shared pieces for the preset tests of the editor (tests/editor): a preset tree in the
// test's own HOME (every test process has a fresh one, see TestMain.cpp), preset files
// written from a processor's real state, a record of the GUI events the editor posts,
// and ways to find and answer JUCE's asynchronous dialogs without a modal loop.

#include "support/EditorTestSupport.h"

#include "framework/editor/InputBoxSheet.h"
#include "framework/editor/PresetGUIManager.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

namespace testutil
{
/** The preset folder the product uses: the "Presets" data sub-folder. */
inline juce::File presetsFolder()
{
    return tesk::getDataSubFolder ("Presets");
}

/** Writes processor's current state, with "params" "presetdesc" set to marker first
    (without undo), to file, creating its folders. A load of the file then shows marker
    as the description. */
inline bool writePresetFile (tesk::PluginProcessor& processor, const juce::File& file, const juce::String& marker)
{
    processor.params.setProperty (tesk::id::presetdesc, marker, nullptr);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (state.getData(), state.getSize());
}

/** The marker that writePresetFile put into a preset file, read back by decoding the
    file's XML; empty when there is none. */
inline juce::String markerInPresetFile (const juce::File& file)
{
    if (auto xml = juce::parseXML (file))
        if (auto* params = xml->getChildByName (tesk::id::params.toString()))
            return params->getStringAttribute (tesk::id::presetdesc.toString());
    return {};
}

/** Chooses "save current preset.." of manager, types name into the name sheet that
    opens in editor and presses OK (or Cancel), then lets the answer run. False when no
    sheet opened. */
inline bool saveThroughNameSheet (tesk::PresetGUIManager& manager, juce::Component& editor, const juce::String& name,
                                  bool pressOk = true)
{
    manager.presetMenuAction (tesk::PresetGUIManager::saveId);
    auto* sheet = tesk::InputBoxSheet::findOpenSheet (editor);
    if (sheet == nullptr)
        return false;

    sheet->getTextEditor().setText (name);
    (pressOk ? sheet->getOkButton() : sheet->getCancelButton()).triggerClick();
    pumpMessages (40);
    return true;
}

/** Records the GUI events ("loadprogram", "exportprogram") appended to "guievents";
    the processor handles and removes each while it is appended. */
class GuiEventRecorder : private juce::ValueTree::Listener
{
public:
    explicit GuiEventRecorder (tesk::PluginProcessor& processor) : events (processor.guiEvents)
    {
        events.addListener (this);
    }

    ~GuiEventRecorder() override { events.removeListener (this); }

    struct Event
    {
        juce::String type;
        juce::String path;
    };

    std::vector<Event> posted;

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (parent == events)
            posted.push_back ({ child.getType().toString(), child.getProperty (tesk::id::filepath).toString() });
    }

    juce::ValueTree events;
};

/** The open JUCE alert window on the desktop, or null. */
inline juce::AlertWindow* findAlertWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->isVisible())
            return alert;
    return nullptr;
}

/** The visible component of that type among the desktop's windows (the front-most
    one), or null: JUCE's own file chooser and alert windows are windows of their own. */
template <typename ComponentType>
ComponentType* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = dynamic_cast<ComponentType*> (desktop.getComponent (i)); c != nullptr && c->isVisible())
            return c;
    return nullptr;
}

/** The first component of that type below parent (depth first) for which matches, when
    given, is true; or null. */
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent, const std::function<bool (ComponentType&)>& matches = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<ComponentType*> (child); c != nullptr && (! matches || matches (*c)))
            return c;
        if (auto* inner = findChild<ComponentType> (*child, matches))
            return inner;
    }
    return nullptr;
}

/** The first text button below parent with that text, or null. */
inline juce::TextButton* findTextButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* inner = findTextButton (*child, text))
            return inner;
    }
    return nullptr;
}

/** Answers the open alert window with the button of that text, as a click would, and
    lets the asynchronous completion run. False when there is no such window or button. */
inline bool answerAlertWindow (const juce::String& buttonText)
{
    auto* alert = findAlertWindow();
    auto* button = alert != nullptr ? findTextButton (*alert, buttonText) : nullptr;
    if (button == nullptr)
        return false;

    button->triggerClick();
    pumpMessages (50);
    return true;
}

/** The files below folder, as paths relative to it, sorted: for checking that nothing
    else was written. */
inline juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*"))
        paths.add (f.getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}
} // namespace testutil
