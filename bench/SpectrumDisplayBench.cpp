// Cost of one frame of the product's spectrum display as the editor repaints it at its
// refresh rate: six analyser curves of 640 points (the filled dry signal, the four
// harmonic layers and the line of the dry signal before its level), four bands (a
// tracking band and three ordinary ones, one of them hovered so that its buttons and
// gain line show), the frequency labels and the edge shading. The display is
// 500 x 174 (its size in the editor's design) and drawn into an ARGB image, like a
// window's backing image, at the scales it meets on screens: 1 and 1.25 (the default
// GUI size), 2 (the default size on a 2x HiDPI desktop, or "large" on a plain one),
// 2.4 (the screenshot's scale) and 4 ("large" on a 2x HiDPI desktop).
//
// "SpectrumFrame" paints a frame; "SpectrumFrameWithRecord" first reads a new record
// of six curves from the tree, as every frame of a running editor does.
// "SpectrumFrameStage" times the parts of a frame: stage 0 the display's own painting
// (background, curves, labels), 1 the band viewers with their handles, 2 the edge
// shading drawn over them, 3 the filled dry signal alone (its drop shadow and its fill).
// "us_per_frame" is the cost of one frame; "core_pct_at_30hz" the share of one core
// that 30 such frames per second take.

#include <benchmark/benchmark.h>

#include "editor/BandViewer.h"
#include "editor/OrvelleColourIds.h"
#include "editor/SpectrumDisplay.h"
#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/PluginEditor.h"
#include "framework/processor/Identifiers.h"

#include <cmath>
#include <memory>

namespace
{
class BenchEditor : public tesk::PluginEditor
{
public:
    explicit BenchEditor (tesk::PluginProcessor* p) : tesk::PluginEditor (p) { setSize (500, 400); }
};

/** Six curves shaped like music: falling with frequency, rippled, each harmonic layer
    a little above the one below. */
tesk::SpectrumCurveBlock makeRecord (int frame)
{
    tesk::SpectrumCurveBlock r {};
    r.count = 6;
    for (int k = 0; k < 6; ++k)
        r.slot[k] = k;
    for (int i = 0; i < tesk::SpectrumCurveBlock::pointsPerCurve; ++i)
    {
        const double t = i / 639.0;
        const double dry = -20.0 - 30.0 * t + 6.0 * std::sin (t * 60.0 + frame * 0.1) + 3.0 * std::sin (t * 311.0);
        r.curves[0][i] = (float) dry;
        double sum = dry;
        for (int k = 1; k <= 4; ++k)
        {
            sum += 1.5 + 1.0 * std::sin (t * 17.0 * k + frame * 0.05);
            r.curves[k][i] = (float) sum;
        }
        r.curves[5][i] = (float) (dry + 4.0);
    }
    return r;
}

struct SpectrumScene
{
    SpectrumScene()
    {
        auto params = processor.params;
        const auto setBand = [&params] (int band, int mode, double freq, double bw, double gain)
        {
            params.setProperty (orvelle::id::freqOf (band), freq, nullptr);
            params.setProperty (orvelle::id::bandwidthOf (band), bw, nullptr);
            params.setProperty (orvelle::id::gainOf (band), gain, nullptr);
            params.setProperty (orvelle::id::modeOf (band), mode, nullptr);
        };
        setBand (1, tesk::bands::modeTrack, tesk::bands::trackingFrequency, tesk::bands::trackingBandwidth, 3.0);
        setBand (2, tesk::bands::modeOn, 150.0, 1.0, -4.0);
        setBand (3, tesk::bands::modeOn, 1000.0, 2.0, 6.0);
        setBand (4, tesk::bands::modeOn, 8000.0, 0.4, 0.0);

        editor = std::make_unique<BenchEditor> (&processor);
        for (int k = 1; k <= 5; ++k)
            editor->colourScheme->setColour (orvelle::colourid::harmonicGraph (k),
                                             juce::Colour::fromHSV ((float) k * 0.17f, 0.6f, 0.9f, 1.0f));
        display = std::make_unique<tesk::SpectrumDisplay> (editor.get());
        editor->addAndMakeVisible (*display);
        display->setBounds (0, 26, 500, 174);

        processor.pluginData.getChildWithName (tesk::id::vd).setProperty (orvelle::id::f0trackfreq, 82.0, nullptr);
        display->bandViewers[2]->setActive (true);
        for (int i = 0; i < numRecords; ++i)
        {
            const auto r = makeRecord (i);
            records[i] = juce::var (juce::MemoryBlock (&r, sizeof (r)));
        }
        publish (0);
    }

    ~SpectrumScene()
    {
        display.reset();
        editor.reset();
    }

    /** Sets one of the prepared records (a different one than before). */
    void publish (int frame)
    {
        display->curveTree.setProperty (tesk::id::vd, records[frame % numRecords], nullptr);
    }

    void paintFrame (juce::Image& target, float scale)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        display->paintEntireComponent (g, false);
    }

    static constexpr int numRecords = 8;
    juce::var records[numRecords];
    OrvelleAudioProcessor processor;
    std::unique_ptr<BenchEditor> editor;
    std::unique_ptr<tesk::SpectrumDisplay> display;
};

void setFrameCounters (benchmark::State& state)
{
    state.counters["us_per_frame"] = benchmark::Counter (1.0e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_pct_at_30hz"] = benchmark::Counter (1.0 / (30.0 * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void frame (benchmark::State& state, bool withRecord)
{
    const float scale = (float) state.range (0) / 100.0f;
    SpectrumScene scene;
    juce::Image target (juce::Image::ARGB, juce::roundToInt (500 * scale), juce::roundToInt (174 * scale), true);
    scene.paintFrame (target, scale); // warms the glyph and icon caches

    int n = 0;
    for (auto _ : state)
    {
        if (withRecord)
            scene.publish (++n);
        scene.paintFrame (target, scale);
        benchmark::ClobberMemory();
    }
    setFrameCounters (state);
}

void SpectrumFrame (benchmark::State& state) { frame (state, false); }
void SpectrumFrameWithRecord (benchmark::State& state) { frame (state, true); }

/** One stage of a frame: 0 the display's own painting (background, curves, labels),
    1 the band viewers with their handles, 2 the edge shading over them, 3 the filled
    dry signal alone. */
void SpectrumFrameStage (benchmark::State& state)
{
    const int stage = (int) state.range (0);
    const float scale = (float) state.range (1) / 100.0f;
    SpectrumScene scene;
    auto& display = *scene.display;
    juce::Image target (juce::Image::ARGB, juce::roundToInt (500 * scale), juce::roundToInt (174 * scale), true);
    scene.paintFrame (target, scale); // also leaves the curves' positions for stage 3
    const auto dryColour = display.getColour (orvelle::colourid::harmonicGraph (1));

    for (auto _ : state)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (stage == 0)
            display.paint (g);
        else if (stage == 1)
        {
            for (auto* child : display.getChildren())
                if (child->isVisible())
                    child->paintEntireComponent (g, false);
        }
        else if (stage == 2)
            display.paintOverChildren (g);
        else
            display.drawCurveLine (g, display.curvePositions[0], tesk::SpectrumDisplay::numPoints, dryColour, true);
        benchmark::ClobberMemory();
    }
    setFrameCounters (state);
}

/** The scales of the display's pixels, in percent. */
constexpr int scalesPercent[] = { 100, 125, 200, 240, 400 };

void frameArgs (benchmark::internal::Benchmark* b)
{
    b->ArgName ("scale");
    for (const int scale : scalesPercent)
        b->Arg (scale);
}

void stageArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "stage", "scale" });
    for (int stage = 0; stage < 4; ++stage)
        for (const int scale : scalesPercent)
            b->Args ({ stage, scale });
}
} // namespace

BENCHMARK (SpectrumFrame)->Apply (frameArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (SpectrumFrameWithRecord)->Apply (frameArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (SpectrumFrameStage)->Apply (stageArgs)->Unit (benchmark::kMicrosecond);
