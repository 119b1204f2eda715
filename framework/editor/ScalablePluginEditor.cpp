#include "framework/editor/ScalablePluginEditor.h"
#include "framework/processor/Identifiers.h"
#include "framework/processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace tesk
{
ScalablePluginEditor::ScalablePluginEditor (PluginProcessor* pluginProcessor,
                                            std::unique_ptr<juce::AudioProcessorEditor> inner, bool perInstance)
    : juce::AudioProcessorEditor (pluginProcessor),
      scaleTree (nullptr),
      innerEditor (std::move (inner))
{
    jassert (innerEditor != nullptr);

    if (innerEditor != nullptr)
    {
        baseWidth = innerEditor->getWidth();
        baseHeight = innerEditor->getHeight();
    }

    const auto& nodeType = perInstance ? id::params : id::globalparams;
    const auto& property = perInstance ? id::guiscaleinst : id::guiscale;

    scaleTree.setTree (pluginProcessor->pluginData.getChildWithName (nodeType), nullptr);
    scaleTree.addPropertyCallback (property, [this] (const juce::var& value) { applyScalePercent (value); });

    if (innerEditor != nullptr)
        addAndMakeVisible (innerEditor.get());

    startTimer (100);
}

ScalablePluginEditor::~ScalablePluginEditor()
{
    stopTimer();
    innerEditor.reset();
}

void ScalablePluginEditor::paint (juce::Graphics&) {}

std::unique_ptr<juce::ComponentTraverser> ScalablePluginEditor::createKeyboardFocusTraverser()
{
    // Tab and Shift+Tab go round the plug-in's own components only: the window around
    // it may have buttons that show no keyboard focus (the Standalone application's
    // Options button), which Return would then press unseen. Which component takes the
    // focus by default (when the window gets it, or a click lands on a component that
    // takes none) is JUCE's choice as before.
    struct WithinEditor : juce::KeyboardFocusTraverser
    {
        explicit WithinEditor (juce::Component& editorToStayIn) : scope (editorToStayIn) {}

        juce::Component* getNextComponent (juce::Component* current) override { return step (current, true); }
        juce::Component* getPreviousComponent (juce::Component* current) override { return step (current, false); }

        juce::Component* step (juce::Component* current, bool forwards)
        {
            const auto all = getAllComponents (&scope);
            if (all.empty())
                return nullptr;

            const auto it = std::find (all.begin(), all.end(), current);
            if (it == all.end())
                return forwards ? all.front() : all.back();
            if (forwards)
                return std::next (it) == all.end() ? all.front() : *std::next (it);
            return it == all.begin() ? all.back() : *std::prev (it);
        }

        juce::Component& scope;
    };

    return std::make_unique<WithinEditor> (*this);
}

void ScalablePluginEditor::applyScalePercent (const juce::var& value)
{
    const auto percent = (float) static_cast<double> (value);
    const float candidate = percent == 0.0f ? 1.0f : 0.01f * percent;

    if (candidate == scale)
        return;

    // A NaN from a damaged state fails every comparison: it counts as out of range.
    scale = (std::isfinite (candidate) && candidate >= 0.25f && candidate <= 8.0f) ? candidate : 1.0f;
    setScaledSize();
}

void ScalablePluginEditor::setScaledSize()
{
    setSize ((int) ((float) baseWidth * scale + 0.5f), (int) ((float) baseHeight * scale + 0.5f));
}

void ScalablePluginEditor::timerCallback()
{
    stopTimer();
    setScaledSize();
}

void ScalablePluginEditor::resized()
{
    if (innerEditor == nullptr)
        return;

    const float s = std::max ((float) getWidth() / (float) baseWidth, (float) getHeight() / (float) baseHeight);

    // A window of no size (or a real editor of no size) gives no usable factor; a
    // factor of 0 would make the transform singular.
    if (! std::isfinite (s) || s <= 0.0f)
        return;

    innerEditor->setScaleFactor (s);
}

int ScalablePluginEditor::getControlParameterIndex (juce::Component& component)
{
    return innerEditor != nullptr ? innerEditor->getControlParameterIndex (component) : -1;
}
} // namespace tesk
