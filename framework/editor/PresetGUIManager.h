#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tesk
{
/** The editor's preset menu and the actions behind it. The editor base owns it
    (tesk::PluginEditor::presetManager) and keeps currentProgramName in step with
    "params" "progname". Never shown; message thread only. */
class PresetGUIManager : public juce::Component
{
public:
    /** Text of "params" "progname"; the default name when saving a preset. */
    juce::String currentProgramName;
};
} // namespace tesk
