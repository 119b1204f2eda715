#pragma once

// Shared pieces for tests of the product editor (OrvelleGUI) on the real processor:
// opening it as a host would (the processor's editor factory) or bare, writing colour
// scheme files, and synthetic spectrum records for the display.

#include "support/EditorTestSupport.h"

#include "editor/AboutScreen.h"
#include "editor/BandViewer.h"
#include "editor/GUIBlocker.h"
#include "editor/OrvelleGUI.h"
#include "editor/OrvelleSlider.h"
#include "editor/OrvelleSoloButton.h"
#include "editor/PathButton.h"
#include "editor/SpectrumDisplay.h"
#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "engine/SpectrumCurveBlock.h"
#include "framework/editor/ScalablePluginEditor.h"
#include "framework/processor/DataFolder.h"
#include "framework/processor/Identifiers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>
#include <memory>

namespace producttest
{
/** The editor a host receives from the processor's editor factory. */
inline std::unique_ptr<tesk::ScalablePluginEditor> openEditor (OrvelleAudioProcessor& processor)
{
    auto* editor = processor.createEditor();
    auto* scaler = dynamic_cast<tesk::ScalablePluginEditor*> (editor);
    if (scaler == nullptr)
        delete editor;
    return std::unique_ptr<tesk::ScalablePluginEditor> (scaler);
}

/** The product editor inside a scaling editor (null when it holds another). */
inline OrvelleGUI* productEditorIn (tesk::ScalablePluginEditor& scaler)
{
    return dynamic_cast<OrvelleGUI*> (scaler.innerEditor.get());
}

/** A processor with its product editor, built bare (no scaling editor around it). */
struct BareEditor
{
    BareEditor() { editor = std::make_unique<OrvelleGUI> (processor.get()); }

    juce::ValueTree& params() { return processor->params; }
    juce::UndoManager& undo() { return *processor->undoManager; }

    std::unique_ptr<OrvelleAudioProcessor> processor = std::make_unique<OrvelleAudioProcessor>();
    std::unique_ptr<OrvelleGUI> editor;
};

/** Writes ColorSchemes/<name>.xml in the data folder with the given sRGB colours
    (alpha 255 unless the colour has another). */
inline juce::File writeColourScheme (const juce::String& name, const std::map<juce::String, juce::Colour>& colours)
{
    juce::XmlElement root ("colorscheme");
    for (const auto& [id, colour] : colours)
    {
        auto* entry = root.createNewChildElement ("colour");
        entry->setAttribute ("id", id);
        entry->setAttribute ("a", (int) colour.getAlpha());
        entry->setAttribute ("r", (int) colour.getRed());
        entry->setAttribute ("g", (int) colour.getGreen());
        entry->setAttribute ("b", (int) colour.getBlue());
    }

    auto file = tesk::getDataSubFolder ("ColorSchemes").getChildFile (name + ".xml");
    root.writeTo (file);
    return file;
}

/** A spectrum record with all six analysers: a sloping dry spectrum with a fundamental
    at f0 and its partials, and running sums that add each generated harmonic on top. */
inline juce::MemoryBlock makeSpectrumRecord (float f0 = 110.0f, float lift = 0.0f)
{
    tesk::SpectrumCurveBlock block;
    block.count = 6;
    const auto n = tesk::SpectrumCurveBlock::pointsPerCurve;

    const auto peak = [] (float f, float centre, float height)
    {
        const float octaves = std::log2 (f / centre);
        return height * std::exp (-octaves * octaves * 60.0f);
    };

    for (int a = 0; a < 6; ++a)
        block.slot[a] = a;

    for (int j = 0; j < n; ++j)
    {
        const float x = (float) j / (float) (n - 1);
        const float f = 15.0f * std::pow (22000.0f / 15.0f, x);
        float dry = -38.0f - 4.0f * std::log2 (f / 200.0f) + lift;
        if (f < 40.0f)
            dry -= (40.0f - f) * 1.2f;
        dry += peak (f, f0, 30.0f) + peak (f, 2.0f * f0, 12.0f) + peak (f, 3.0f * f0, 8.0f);
        dry = std::max (dry, -200.0f);

        block.curves[0][j] = dry - 1.0f;
        block.curves[5][j] = dry;

        float sum = dry - 1.0f;
        for (int k = 1; k <= 4; ++k)
        {
            // Harmonic k + 1 of every partial adds a little broadband energy and a peak.
            sum += 1.2f + peak (f, (float) (k + 1) * f0 * 2.0f, 9.0f) + peak (f, (float) (k + 1) * 900.0f, 6.0f);
            block.curves[k][j] = sum;
        }
    }

    return juce::MemoryBlock (&block, tesk::SpectrumCurveBlock::bytesFor (6));
}

/** Publishes a record as the processor's timer would. */
inline void publishSpectrum (OrvelleAudioProcessor& processor, const juce::MemoryBlock& record)
{
    auto curves = processor.pluginData.getChildWithName (tesk::id::vd).getChildWithName (orvelle::id::acurvesetdata);
    curves.setProperty (tesk::id::vd, juce::var (record), nullptr);
}

/** Four bands on, band 1 tracking a fundamental of f0, as the review images show. */
inline void setFourBands (OrvelleAudioProcessor& processor, double f0 = 110.0)
{
    auto params = processor.params;
    const struct { int mode; double hz, octaves, gain; } bands[] = {
        { orvelle::bandmode::track, 27.386127471923828, 1.736965537071228, 0.0 },
        { orvelle::bandmode::on, 320.0, 1.2, 4.0 },
        { orvelle::bandmode::on, 1400.0, 1.5, -3.0 },
        { orvelle::bandmode::on, 7000.0, 2.0, 6.0 },
    };

    for (int b = 1; b <= 4; ++b)
    {
        const auto& band = bands[b - 1];
        params.setProperty (orvelle::id::freqOf (b), band.hz, nullptr);
        params.setProperty (orvelle::id::bandwidthOf (b), band.octaves, nullptr);
        params.setProperty (orvelle::id::gainOf (b), band.gain, nullptr);
        params.setProperty (orvelle::id::modeOf (b), band.mode, nullptr);
    }

    processor.pluginData.getChildWithName (tesk::id::vd).setProperty (orvelle::id::f0trackfreq, f0, nullptr);
}
} // namespace producttest
