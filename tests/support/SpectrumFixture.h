#pragma once

// A spectrum display on the product processor, as the product editor places it
// (500 x 174), for the display and band-viewer tests (tests/editor). The editor is a
// framework test editor with the product's display colours registered; the bands
// start off, and every helper writes the state tree without undo unless it says so.

#include "support/EditorTestSupport.h"

#include "editor/BandViewer.h"
#include "editor/OrvelleColourIds.h"
#include "editor/SpectrumDisplay.h"
#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "framework/editor/ColourIds.h"
#include "framework/editor/ColourScheme.h"
#include "framework/processor/Identifiers.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace testutil
{
/** Counts the repaints a component asks for (it must be visible): installed as the
    component's cached image, which the toolkit tells about every repaint. Painting
    through it draws the component directly. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paint (g); }
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    juce::Component& component;
    int count = 0;
};

class SpectrumFixture : public ::testing::Test
{
protected:
    static constexpr int width = 500;
    static constexpr int height = 174;

    SpectrumFixture()
    {
        for (int band = 1; band <= 4; ++band)
            setBand (band, 0, 500.0 * band, 1.0, 0.0);

        // The product's display colours, except the ruler: the product draws the labels
        // in the background colour, which would hide them from the tests.
        editor = std::make_unique<ProbeEditor> (&processor, 500, 400);
        auto& scheme = *editor->colourScheme;
        scheme.setColourOkhsl (tesk::colourid::dispbackground, 298, 28, 14, 255);
        scheme.setColourOkhsl (tesk::colourid::handle, 107, 8, 83, 255);
        scheme.setColour (tesk::colourid::dispruler, juce::Colour (0xff5a5370));
        scheme.setColour (tesk::colourid::bandwidthfill, juce::Colour (0x80ffffff));
        scheme.setColourOkhsl (orvelle::colourid::harmonicGraph (1), 107, 8, 83, 255);
        scheme.setColourOkhsl (orvelle::colourid::harmonicGraph (2), 23, 84, 62, 255);
        scheme.setColourOkhsl (orvelle::colourid::harmonicGraph (3), 101, 86, 81, 255);
        scheme.setColourOkhsl (orvelle::colourid::harmonicGraph (4), 163, 91, 84, 255);
        scheme.setColourOkhsl (orvelle::colourid::harmonicGraph (5), 253, 82, 69, 255);
        background = scheme.getColour (tesk::colourid::dispbackground);
        ruler = scheme.getColour (tesk::colourid::dispruler);
        for (int k = 1; k <= 5; ++k)
            graphColours[k - 1] = scheme.getColour (orvelle::colourid::harmonicGraph (k));

        display = std::make_unique<tesk::SpectrumDisplay> (editor.get());
        editor->addAndMakeVisible (*display);
        display->setBounds (0, 26, width, height);
        processor.undoManager->clearUndoHistory();
    }

    ~SpectrumFixture() override
    {
        display.reset();
        editor.reset();
    }

    juce::ValueTree params() { return processor.params; }
    juce::UndoManager& undo() { return *processor.undoManager; }

    /** Writes band (1..4) without undo. */
    void setBand (int band, int mode, double freq, double bandwidth, double gain)
    {
        auto p = processor.params;
        p.setProperty (orvelle::id::freqOf (band), freq, nullptr);
        p.setProperty (orvelle::id::bandwidthOf (band), bandwidth, nullptr);
        p.setProperty (orvelle::id::gainOf (band), gain, nullptr);
        p.setProperty (orvelle::id::modeOf (band), mode, nullptr);
    }

    int modeOf (int band) { return (int) params().getProperty (orvelle::id::modeOf (band)); }
    double freqOf (int band) { return (double) params().getProperty (orvelle::id::freqOf (band)); }
    double bandwidthOf (int band) { return (double) params().getProperty (orvelle::id::bandwidthOf (band)); }
    double gainOf (int band) { return (double) params().getProperty (orvelle::id::gainOf (band)); }

    tesk::BandViewer& viewer (int band) { return *display->bandViewers[band - 1]; }

    /** The processor's "vd"/"acurvesetdata" node. */
    juce::ValueTree curveNode()
    {
        return processor.pluginData.getChildWithName (tesk::id::vd).getChildWithName (orvelle::id::acurvesetdata);
    }

    /** Publishes a record block as the engine does (a fresh value every time). */
    void publish (const juce::MemoryBlock& block)
    {
        auto node = curveNode();
        node.removeProperty (tesk::id::vd, nullptr);
        node.setProperty (tesk::id::vd, juce::var (block), nullptr);
    }

    /** A record of the given curves: curve i belongs to analyser slots[i] and holds
        levels[i] at every point (count = number of slots). */
    static juce::MemoryBlock record (std::initializer_list<int> slots, std::initializer_list<float> levels)
    {
        tesk::SpectrumCurveBlock r {};
        int i = 0;
        for (const int s : slots)
            r.slot[i++] = s;
        r.count = i;
        int j = 0;
        for (const float level : levels)
        {
            for (auto& v : r.curves[j])
                v = level;
            ++j;
        }
        return juce::MemoryBlock (&r, tesk::SpectrumCurveBlock::bytesFor (r.count));
    }

    /** x of a frequency on the display. */
    float xOf (double hz) const { return display->freqAxis.valueToPosition (hz); }

    juce::Colour background, ruler;
    /** "harmonic1graph" .. "harmonic5graph". */
    juce::Colour graphColours[5];

    OrvelleAudioProcessor processor;
    std::unique_ptr<ProbeEditor> editor;
    std::unique_ptr<tesk::SpectrumDisplay> display;
};
} // namespace testutil
