#pragma once

#include "framework/processor/DataTree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tesk
{
class PluginProcessor;

/** The editor the host receives: it owns the real editor as its only child and shows
    it scaled by a percentage kept in the state tree.

    The host sees (int) (baseWidth x scale + 0.5) by (int) (baseHeight x scale + 0.5)
    pixels; the real editor keeps its own size and is drawn through a uniform scale
    transform (juce::AudioProcessorEditor::setScaleFactor). The percentage is
    "params" "guiscaleinst" (perInstance, saved with the instance) or "globalparams"
    "guiscale" (shared through the settings file). 0, a missing value, a value outside
    25..800 or a non-finite one gives scale 1.

    innerEditor may be replaced by an editor of the same size: put the new one in,
    add it as a visible child and call resized() so that it gets the current scale.

    Tab and Shift+Tab go round the components inside it that take the keyboard focus,
    in JUCE's order, and never out into the window around it.

    Message thread only.
*/
class ScalablePluginEditor : public juce::AudioProcessorEditor,
                             public juce::Timer
{
public:
    /** inner must not be null; its size now becomes the base size. */
    ScalablePluginEditor (PluginProcessor* pluginProcessor, std::unique_ptr<juce::AudioProcessorEditor> inner,
                          bool perInstance);
    /** Deletes innerEditor first, then stops listening. */
    ~ScalablePluginEditor() override;

    /** Draws nothing. */
    void paint (juce::Graphics&) override;
    /** Moves the keyboard focus round the components inside this editor only. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    /** Scales innerEditor by the larger of width / baseWidth and height / baseHeight. */
    void resized() override;
    /** innerEditor's mapping of component to a host parameter index. */
    int getControlParameterIndex (juce::Component& component) override;
    /** Once, 100 ms after construction: sets the scaled size again. */
    void timerCallback() override;

    /** The state node holding the percentage; no undo manager. */
    DataTree scaleTree;
    /** The real editor. */
    std::unique_ptr<juce::AudioProcessorEditor> innerEditor;
    /** innerEditor's size at construction. */
    int baseWidth = 0;
    int baseHeight = 0;
    /** Current scale factor: 0 at construction, then always in 0.25..8. */
    float scale = 0.0f;

private:
    void applyScalePercent (const juce::var& value);
    void setScaledSize();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalablePluginEditor)
};
} // namespace tesk
