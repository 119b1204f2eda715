// Cost of painting the product's nine sliders (five vertical level sliders and four
// horizontal global sliders, laid out as in the 500 x 400 editor) at 1.25x, the default
// GUI size, through the scaling editor as the host window paints them.
//
// "Warm": the groove and thumb images are cached and only drawn back, as in every frame
// of a running editor; per slider only the value bar is filled. "Cold": the caches are
// dropped before every frame, so every groove (with its blurred inner shadow and the
// opaque background) and every thumb (drop shadow, engraved digit) is rendered again;
// this is what painting cost without the caches, and what the first frame after a
// resize or a scale change costs. Frames go into an ARGB image like a window's backing.
// "us_per_frame" is the cost of all nine sliders, "us_per_slider" of one, and
// "core_pct_at_30hz" the share of one core that 30 such frames a second would take.
//
// Run under a display (xvfb-run): the editor base opens the desktop's tooltip window.

#include <benchmark/benchmark.h>

#include "editor/OrvelleColourIds.h"
#include "editor/OrvelleSlider.h"
#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "framework/editor/ColourScheme.h"
#include "framework/editor/PluginEditor.h"
#include "framework/editor/ScalablePluginEditor.h"
#include "framework/processor/PredefinedRanges.h"

#include <array>
#include <memory>

namespace
{
namespace cid = orvelle::colourid;

/** An editor holding only the nine sliders, in the product's places and colours. */
class SliderEditor : public tesk::PluginEditor
{
public:
    explicit SliderEditor (OrvelleAudioProcessor* product) : tesk::PluginEditor (product)
    {
        auto& scheme = *colourScheme;
        scheme.setColourOkhsl (cid::bgcontrols, 221, 68, 40, 255);
        scheme.setColourOkhsl (cid::horisliders, 221, 68, 63, 255);
        scheme.setColourOkhsl (cid::textlabels, 107, 8, 83, 255);
        const int hues[] = { 107, 23, 101, 163, 253 };
        const int saturations[] = { 8, 84, 86, 91, 82 };
        const int lightnesses[] = { 87, 62, 81, 84, 69 };

        auto& params = product->params;
        auto* undo = product->undoManager.get();
        const auto background = scheme.getColour (cid::bgcontrols);

        for (int k = 1; k <= 5; ++k)
        {
            auto& s = sliders[(size_t) k - 1];
            s = std::make_unique<tesk::OrvelleSlider> ("h" + juce::String (k));
            s->vertical = true;
            s->thumbText = juce::String (k);
            s->thumbColour = tesk::colourFromOkhsl (hues[k - 1], saturations[k - 1], lightnesses[k - 1], 255);
            s->setBackgroundColour (background);
            s->attachWithParamRange (params, orvelle::id::levelOf (k), &orvelle::range::level, undo);
            s->zeroProportion = orvelle::range::level.convertTo0to1 (-80.0f);
            addAndMakeVisible (*s);
            s->setBounds (k == 1 ? 20 : 100 + 45 * (k - 2), 220, 40, 160);
        }

        const struct { const char* name; juce::Identifier property; const tesk::ParameterRange* range; } globals[] = {
            { "Dynamics", orvelle::id::dynamics, &tesk::pr::zeroToOne },
            { "Drive", "drive", &orvelle::range::drive },
            { "Spread", orvelle::id::stereospread, &tesk::pr::minusOneToOne },
            { "Strength", orvelle::id::strength, &tesk::pr::percent200 },
        };
        for (int i = 0; i < 4; ++i)
        {
            auto& s = sliders[(size_t) i + 5];
            s = std::make_unique<tesk::OrvelleSlider> (globals[i].name);
            s->vertical = false;
            s->thumbColour = scheme.getColour (cid::horisliders);
            s->setBackgroundColour (background);
            s->attachWithParamRange (params, globals[i].property, globals[i].range, undo);
            addAndMakeVisible (*s);
            s->setBounds (299, 228 + 38 * i, 173, 40);
        }

        setSize (500, 400);
    }

    ~SliderEditor() override
    {
        for (auto& s : sliders)
            removeChildComponent (s.get());
    }

    void dropCaches()
    {
        for (auto& s : sliders)
            s->resized();
    }

    std::array<std::unique_ptr<tesk::OrvelleSlider>, 9> sliders;
};

void sliderFrames (benchmark::State& state, bool warm)
{
    OrvelleAudioProcessor processor;
    processor.params.setProperty ("guiscaleinst", 125.0, nullptr);
    auto owned = std::make_unique<SliderEditor> (&processor);
    auto* editor = owned.get();
    tesk::ScalablePluginEditor scaler (&processor, std::move (owned), true);

    juce::Image target (juce::Image::ARGB, scaler.getWidth(), scaler.getHeight(), true);
    const auto paintFrame = [&]
    {
        juce::Graphics g (target);
        scaler.paintEntireComponent (g, false);
    };
    paintFrame(); // warms the caches and the glyph caches

    for (auto _ : state)
    {
        if (! warm)
            editor->dropCaches();
        paintFrame();
        benchmark::ClobberMemory();
    }

    state.counters["us_per_frame"] = benchmark::Counter (1.0e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["us_per_slider"] = benchmark::Counter (9.0e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_pct_at_30hz"] = benchmark::Counter (1.0 / (30.0 * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SliderFrameWarm (benchmark::State& state) { sliderFrames (state, true); }
void SliderFrameCold (benchmark::State& state) { sliderFrames (state, false); }
} // namespace

BENCHMARK (SliderFrameWarm)->Unit (benchmark::kMicrosecond);
BENCHMARK (SliderFrameCold)->Unit (benchmark::kMicrosecond);
