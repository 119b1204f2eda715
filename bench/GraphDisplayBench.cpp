// Cost of one frame of a 600 x 200 frequency display with four band handles, drawn
// at 1.25x (the default GUI size) as the editor repaints it at its refresh rate.
//
// "Warm": the background with its grid is cached and only drawn back; this is every
// frame of a running editor. "Cold": the cache is dropped first, so the frame renders
// the grid and labels again; this happens after a resize, a scale change or a colour
// scheme change. Frames go into an ARGB image (second argument 0) or an RGB one (1),
// like a window's backing image. "NoCache" paints the grid straight into every frame, for comparison.
// "us_per_frame" is the cost of one frame; "core_pct_at_30hz" the share
// of one core that 30 such frames per second take.

#include <benchmark/benchmark.h>

#include "framework/editor/FreqDisplay.h"
#include "framework/editor/GraphDragHandle.h"
#include "framework/editor/LookNFeel.h"

#include <memory>
#include <vector>

namespace
{
/** The display and its handles as the product's spectrum display arranges them:
    per band a centre dot and two edge lines. */
struct FrameScene
{
    FrameScene()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
        display.setSize (600, 200);

        const double centres[] = { 80.0, 400.0, 2000.0, 9000.0 };
        for (const double hz : centres)
        {
            addHandle (1, hz, 6.0, {});
            addHandle (3, hz * 0.7, 0.0, { 0, 0, 0, 200 });
            addHandle (3, hz * 1.4, 0.0, { 0, 0, 0, 200 });
        }
    }

    ~FrameScene()
    {
        display.removeAllChildren();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    void addHandle (int style, double hz, double db, juce::Rectangle<int> bounds)
    {
        auto h = std::make_unique<tesk::GraphDragHandle> (&display.freqAxis, &display.yAxis1, style);
        h->setBounds (bounds);
        h->values = { hz, db };
        display.addAndMakeVisible (*h);
        h->updatePosition();
        handles.push_back (std::move (h));
    }

    void paintFrame (juce::Image& target, float scale)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        display.paintEntireComponent (g, false);
    }

    tesk::LookNFeel lookAndFeel;
    tesk::FreqDisplay display;
    std::vector<std::unique_ptr<tesk::GraphDragHandle>> handles;
};

void setFrameCounters (benchmark::State& state)
{
    state.counters["us_per_frame"] = benchmark::Counter (1.0e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_pct_at_30hz"] = benchmark::Counter (1.0 / (30.0 * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

enum class Background
{
    warm,
    cold,
    uncached
};

void frame (benchmark::State& state, Background background)
{
    const float scale = (float) state.range (0) / 100.0f;
    FrameScene scene;
    scene.display.useBackgroundCache = background != Background::uncached;
    // Linux windows render into an ARGB image when the X server offers 32-bit shared
    // images (the usual case), else into an RGB one; the second argument picks it.
    const auto format = state.range (1) != 0 ? juce::Image::RGB : juce::Image::ARGB;
    juce::Image target (format, juce::roundToInt (600 * scale), juce::roundToInt (200 * scale), true);
    scene.paintFrame (target, scale); // warms the cache and the glyph caches

    for (auto _ : state)
    {
        if (background == Background::cold)
            scene.display.invalidateBackground();
        scene.paintFrame (target, scale);
        benchmark::ClobberMemory();
    }
    setFrameCounters (state);
}

void FreqDisplayFrameWarm (benchmark::State& state) { frame (state, Background::warm); }
void FreqDisplayFrameCold (benchmark::State& state) { frame (state, Background::cold); }
void FreqDisplayFrameNoCache (benchmark::State& state) { frame (state, Background::uncached); }
} // namespace

BENCHMARK (FreqDisplayFrameWarm)->Args ({ 125, 0 })->Args ({ 100, 0 })->Args ({ 200, 0 })->Args ({ 125, 1 })->Unit (benchmark::kMicrosecond);
BENCHMARK (FreqDisplayFrameCold)->Args ({ 125, 0 })->Args ({ 100, 0 })->Args ({ 200, 0 })->Args ({ 125, 1 })->Unit (benchmark::kMicrosecond);
BENCHMARK (FreqDisplayFrameNoCache)->Args ({ 125, 0 })->Args ({ 125, 1 })->Unit (benchmark::kMicrosecond);
