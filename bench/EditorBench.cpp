// Cost of the product editor as a host shows it at the default 125 % (625 x 500).
//
// "EditorFrame": one full frame of the whole editor after a new spectrum record
// arrived, painted into an RGB image like a window's backing image ("us_per_frame";
// "core_pct_at_30hz" is the share of one core that 30 such frames a second take).
// "DisplayRepaint": the region the display repaints when a record arrives (the
// display's bounds), the frame a running editor actually draws at its refresh rate.
//
// "MessageThreadShare": the editor open in a real window (needs an X server, such as
// Xvfb), the processor prepared and fed with audio on a second thread at real-time
// pace, and the message loop running for three seconds. "core_pct" is the message
// thread's CPU time over the wall-clock time: everything the editor costs at its 30 Hz
// (the processor's record publishing, the display, the window's rendering).

#include <benchmark/benchmark.h>

#include "editor/OrvelleGUI.h"
#include "editor/SpectrumDisplay.h"
#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "engine/SpectrumCurveBlock.h"
#include "framework/editor/ScalablePluginEditor.h"
#include "framework/processor/Identifiers.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>

namespace
{
/** A record of all six analysers; lift moves every curve, so each one is new. */
juce::MemoryBlock makeRecord (float lift)
{
    tesk::SpectrumCurveBlock block;
    block.count = 6;
    for (int a = 0; a < 6; ++a)
        block.slot[a] = a;

    for (int j = 0; j < tesk::SpectrumCurveBlock::pointsPerCurve; ++j)
    {
        const float x = (float) j / 639.0f;
        const float f = 15.0f * std::pow (22000.0f / 15.0f, x);
        const float dry = -36.0f - 4.0f * std::log2 (f / 200.0f) + lift + 6.0f * std::sin (x * 40.0f + lift);
        block.curves[0][j] = dry - 1.0f;
        block.curves[5][j] = dry;
        for (int k = 1; k <= 4; ++k)
            block.curves[k][j] = dry + 1.5f * (float) k + 3.0f * std::sin (x * 90.0f * (float) k);
    }

    return juce::MemoryBlock (&block, tesk::SpectrumCurveBlock::bytesFor (6));
}

struct EditorScene
{
    EditorScene()
    {
        auto params = processor.params;
        const struct { int mode; double hz, oct; } bands[] = { { 2, 27.39, 1.74 }, { 1, 320.0, 1.2 },
                                                              { 1, 1400.0, 1.5 }, { 1, 7000.0, 2.0 } };
        for (int b = 1; b <= 4; ++b)
        {
            params.setProperty (orvelle::id::freqOf (b), bands[b - 1].hz, nullptr);
            params.setProperty (orvelle::id::bandwidthOf (b), bands[b - 1].oct, nullptr);
            params.setProperty (orvelle::id::modeOf (b), bands[b - 1].mode, nullptr);
        }

        editor.reset (dynamic_cast<tesk::ScalablePluginEditor*> (processor.createEditor()));
        records[0] = makeRecord (0.0f);
        records[1] = makeRecord (3.0f);
        curves = processor.pluginData.getChildWithName (tesk::id::vd).getChildWithName (orvelle::id::acurvesetdata);
    }

    ~EditorScene() { editor.reset(); }

    OrvelleGUI& gui() { return *static_cast<OrvelleGUI*> (editor->innerEditor.get()); }

    void publish (int i) { curves.setProperty (tesk::id::vd, juce::var (records[i & 1]), nullptr); }

    OrvelleAudioProcessor processor;
    std::unique_ptr<tesk::ScalablePluginEditor> editor;
    juce::MemoryBlock records[2];
    juce::ValueTree curves;
};

void setFrameCounters (benchmark::State& state)
{
    state.counters["us_per_frame"] = benchmark::Counter (1.0e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["core_pct_at_30hz"] = benchmark::Counter (1.0 / (30.0 * 100.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void EditorFrame (benchmark::State& state)
{
    EditorScene scene;
    juce::Image frame (juce::Image::RGB, scene.editor->getWidth(), scene.editor->getHeight(), true);
    int i = 0;

    for (auto _ : state)
    {
        scene.publish (i++);
        juce::Graphics g (frame);
        scene.editor->paintEntireComponent (g, false);
    }
    setFrameCounters (state);
}

void DisplayRepaint (benchmark::State& state)
{
    EditorScene scene;
    juce::Image frame (juce::Image::RGB, scene.editor->getWidth(), scene.editor->getHeight(), true);
    auto& display = *scene.gui().spectrumDisplay;
    const auto region = scene.editor->getLocalArea (&display, display.getLocalBounds());
    int i = 0;

    for (auto _ : state)
    {
        scene.publish (i++);
        juce::Graphics g (frame);
        g.reduceClipRegion (region);
        scene.editor->paintEntireComponent (g, false);
    }
    setFrameCounters (state);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void MessageThreadShare (benchmark::State& state)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("needs an X server (run under xvfb-run)");
        return;
    }

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    double share = 0.0;

    for (auto _ : state)
    {
        EditorScene scene;
        scene.processor.setRateAndBufferSizeDetails (rate, block);
        scene.processor.prepareToPlay (rate, block);
        scene.editor->setTopLeftPosition (20, 20);
        scene.editor->addToDesktop (0);
        scene.editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        std::atomic<bool> running { true };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            double phase = 0.0;
            auto next = std::chrono::steady_clock::now();
            while (running.load())
            {
                for (int i = 0; i < block; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 110.0 / rate)
                {
                    const auto v = (float) (0.3 * std::sin (phase) + 0.1 * std::sin (7.3 * phase));
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                scene.processor.processBlock (buffer, midi);
                next += std::chrono::microseconds ((long long) (1.0e6 * block / rate));
                std::this_thread::sleep_until (next);
            }
        });

        const double cpu0 = threadCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        const double cpu = threadCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();

        running = false;
        audio.join();
        scene.editor->removeFromDesktop();
        scene.processor.releaseResources();
        share = 100.0 * cpu / wall;
        state.SetIterationTime (wall);
    }

    state.counters["core_pct"] = share;
}
} // namespace

BENCHMARK (EditorFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (DisplayRepaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (MessageThreadShare)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
