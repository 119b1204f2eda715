// The whole engine through the real processor and its wrapper, stereo:
//
//   EngineBlock/<config>/<editor>   48 kHz; editor 0: no editor open, 1: one open (the
//                                   spectrum analysers run only while one is)
//     config 0  the default state (band 1 on as a low-pass, "minimal")
//     config 1  four bands on, "match"
//     config 2  as 1, with band 1 tracking
//     config 3  as 2, in 32-sample host blocks
//
// Counters: "rtf" (seconds of audio per second of one core), "ns_per_sample" per host
// sample (both channels), "max_block_us" the most expensive single host block seen
// (thread CPU time, so that the figure does not count time the thread was preempted).
//
// EngineWorstBlock/<rate>/<blockSize>/<config>/<editor>   config (0 or 1) and editor as
//                                   above. Each of 5 iterations plays the same 4 s of
//                                   audio into a new processor, the first second left
//                                   out. A block's cost is the median over the iterations
//                                   of its thread CPU time; counters: "worst_us" the most
//                                   expensive ordinary block, "p999_us" the 99.9th
//                                   percentile, "median_us"; "raw_worst_us" and
//                                   "raw_p999_us" the same over every single measurement
//                                   (interruptions of the machine included); "period_us"
//                                   the block's duration in real time.
//
// The editor counts as open when "params" "editorsopen" is 1, which is what the editor
// writes; code that analyses whether or not an editor is open runs the same cases.
//
// EngineStage/<stage> times the stages of one 512-sample block of configuration 2 on the
// processor's own DSP objects, so the whole-block figure can be broken down:
//   0 convolvers (4 bands x 2 channels), 1 band cascades (3 bands), 2 pitch tracker and
//   track gain, 3 upsampling (4 x 2, together), 4 harmonic generators (4 x 2, together), 5
//   downsampling of the harmonics (4 x 2, together), 6 analysers (6 pushes, and each
//   hop's analysis in full).
// The vector path (bench main's --vector_path) applies to all of them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "framework/processor/Identifiers.h"

namespace
{
enum class Setup { defaultState, fourBandsMatch, fourBandsMatchTracking };

/** One second of a 220 Hz tone with a little noise, per channel. */
std::vector<std::vector<float>> testSignal (double sampleRate)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-0.05f, 0.05f);
    std::vector<std::vector<float>> channels (2, std::vector<float> ((std::size_t) sampleRate));
    for (int c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < channels[(std::size_t) c].size(); ++i)
            channels[(std::size_t) c][i] = 0.3f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * (double) i / sampleRate + c) + dist (rng);
    return channels;
}

std::unique_ptr<OrvelleAudioProcessor> makeProcessor (Setup setup, int blockSize, bool editorOpen, double sampleRate = 48000.0)
{
    auto p = std::make_unique<OrvelleAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (layout);

    if (setup != Setup::defaultState)
    {
        const double centres[] = { 220.0, 800.0, 2000.0, 5000.0 };
        for (int b = 1; b <= 4; ++b)
        {
            p->params.setProperty (orvelle::id::modeOf (b), orvelle::bandmode::on, nullptr);
            p->params.setProperty (orvelle::id::freqOf (b), centres[b - 1], nullptr);
            p->params.setProperty (orvelle::id::bandwidthOf (b), 1.0, nullptr);
        }
        p->params.setProperty (orvelle::id::phasemode, orvelle::phasemode::match, nullptr);
        p->params.setProperty (orvelle::id::dynamics, 0.5, nullptr);
    }
    if (setup == Setup::fourBandsMatchTracking)
        p->params.setProperty (orvelle::id::band1mode, orvelle::bandmode::track, nullptr);

    // As the editor counts itself.
    p->params.setProperty (tesk::id::editorsopen, editorOpen ? 1 : 0, nullptr);

    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

/** Feeds host blocks from a looping test signal. */
struct BlockFeeder
{
    std::vector<std::vector<float>> signal;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
    int blockSize;

    explicit BlockFeeder (int size, double sampleRate = 48000.0) : signal (testSignal (sampleRate)), buffer (2, size), blockSize (size) {}

    void next (juce::AudioProcessor& p)
    {
        if (position + blockSize > (int) signal[0].size())
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal[(std::size_t) c].data() + position, blockSize);
        position += blockSize;
        p.processBlock (buffer, midi);
    }
};

/** CPU time of the calling thread in microseconds. */
double threadMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}

void setRateCounters (benchmark::State& state, int samplesPerIteration, double sampleRate = 48000.0)
{
    state.counters["rtf"] = benchmark::Counter (samplesPerIteration / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns_per_sample"] = benchmark::Counter (samplesPerIteration * 1e-9,
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

Setup setupFor (int config)
{
    return config == 0 ? Setup::defaultState : (config == 1 ? Setup::fourBandsMatch : Setup::fourBandsMatchTracking);
}

void EngineBlock (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const int config = (int) state.range (0);
    const bool editorOpen = state.range (1) != 0;
    const int blockSize = config == 3 ? 32 : 512;

    auto p = makeProcessor (setupFor (config), blockSize, editorOpen);
    BlockFeeder feeder (blockSize);

    // Settle ramps, captures and crossfades, and fill the tracker's frames.
    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        feeder.next (*p);

    double worst = 0.0;
    for (auto _ : state)
    {
        const double start = threadMicroseconds();
        feeder.next (*p);
        worst = std::max (worst, threadMicroseconds() - start);
    }

    setRateCounters (state, blockSize);
    state.counters["max_block_us"] = worst;
}

void EngineWorstBlock (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    const int blockSize = (int) state.range (1);
    const int config = (int) state.range (2);
    const bool editorOpen = state.range (3) != 0;

    std::unique_ptr<OrvelleAudioProcessor> p;
    BlockFeeder feeder (blockSize, sampleRate);

    // Every iteration plays the same audio into a new processor, so block i does the same
    // work in each: the median over the iterations of block i's cost is its cost without
    // the odd interruption that a shared (virtual) machine adds to any single block.
    const int blocksPerSecond = (int) (sampleRate / blockSize);
    const int measured = 3 * blocksPerSecond;
    std::vector<std::vector<double>> runs;
    for (auto _ : state)
    {
        // The first second (ramps, captures, crossfades, the first analyses) is not an
        // ordinary one.
        state.PauseTiming();
        p.reset();
        p = makeProcessor (setupFor (config), blockSize, editorOpen, sampleRate);
        feeder.position = 0;
        for (int i = 0; i < blocksPerSecond; ++i)
            feeder.next (*p);
        std::vector<double> costs ((std::size_t) measured);
        state.ResumeTiming();

        for (auto& cost : costs)
        {
            const double start = threadMicroseconds();
            feeder.next (*p);
            cost = threadMicroseconds() - start;
        }
        runs.push_back (std::move (costs));
    }

    std::vector<double> blocks ((std::size_t) measured), all;
    for (std::size_t i = 0; i < blocks.size(); ++i)
    {
        std::vector<double> costs;
        for (const auto& run : runs)
        {
            costs.push_back (run[i]);
            all.push_back (run[i]);
        }
        std::sort (costs.begin(), costs.end());
        blocks[i] = costs[costs.size() / 2];
    }
    std::sort (blocks.begin(), blocks.end());
    std::sort (all.begin(), all.end());
    const auto at = [] (const std::vector<double>& v, double fraction)
    {
        return v.empty() ? 0.0 : v[std::min (v.size() - 1, (std::size_t) (fraction * (double) v.size()))];
    };
    state.counters["worst_us"] = blocks.back();
    state.counters["p999_us"] = at (blocks, 0.999);
    state.counters["median_us"] = at (blocks, 0.5);
    state.counters["raw_worst_us"] = all.back();
    state.counters["raw_p999_us"] = at (all, 0.999);
    state.counters["period_us"] = blockSize / sampleRate * 1.0e6;
}

void EngineStage (benchmark::State& state)
{
    const int stage = (int) state.range (0);
    constexpr int n = 512;

    constexpr double sampleRate = 48000.0;
    auto p = makeProcessor (Setup::fourBandsMatchTracking, n, true);
    BlockFeeder feeder (n);
    for (int i = 0; i < (int) sampleRate / n; ++i)
        feeder.next (*p);

    auto& e = *p;
    std::vector<std::vector<float>> band (2, std::vector<float> (n));
    std::vector<std::vector<float>> up (2, std::vector<float> (4 * n));
    std::vector<std::vector<float>> acc (8, std::vector<float> (4 * n));
    for (int c = 0; c < 2; ++c)
        std::copy (feeder.signal[(std::size_t) c].begin(), feeder.signal[(std::size_t) c].begin() + n, band[(std::size_t) c].begin());
    for (int c = 0; c < 2; ++c)
        e.oversamplers[1][c]->upsample (band[(std::size_t) c].data(), up[(std::size_t) c].data(), n);

    // As in the wrapper: flush-to-zero and denormals-are-zero.
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        switch (stage)
        {
            case 0:
                for (auto& bandConvolvers : e.convolvers)
                    for (int c = 0; c < 2; ++c)
                        bandConvolvers[c].process ({ band[(std::size_t) c].data(), n }, up[(std::size_t) c].data(), n);
                break;
            case 1:
                for (int b = 1; b < 4; ++b)
                {
                    float* channels[2] = { band[0].data(), band[1].data() };
                    e.bandFilters[b].cascade.process (channels, n, 2);
                }
                break;
            case 2:
            {
                float* channels[2] = { band[0].data(), band[1].data() };
                tesk::ChannelView view (channels, 2, n);
                e.pitchTracker.process (view);
                e.trackGainRamp.apply (view);
                break;
            }
            case 3:
            {
                // As the engine runs them: all eight together.
                std::vector<float>* outputs[2] = { &acc[4], &acc[5] };
                tesk::Oversampler4x::Upsampling jobs[8];
                for (int b = 0; b < 4; ++b)
                    for (int c = 0; c < 2; ++c)
                        jobs[2 * b + c] = { e.oversamplers[b + 1][c].get(), band[(std::size_t) c].data(),
                                            b == 0 ? up[(std::size_t) c].data() : outputs[c]->data() };
                tesk::Oversampler4x::upsampleTogether (jobs, 8, n);
                break;
            }
            case 4:
            {
                // As the engine runs them: all eight together, in band order.
                float* const a[4] = { acc[0].data(), acc[1].data(), acc[2].data(), acc[3].data() };
                tesk::HarmonicGenerator::Job jobs[8];
                for (int b = 0; b < 4; ++b)
                    for (int c = 0; c < 2; ++c)
                        jobs[2 * b + c] = { &e.generators[b][c], up[(std::size_t) c].data(), a };
                tesk::HarmonicGenerator::processTogether (jobs, 8, 4 * n, 4 * n);
                break;
            }
            case 5:
            {
                tesk::Oversampler4x::Downsampling jobs[8];
                for (int k = 0; k < 4; ++k)
                    for (int c = 0; c < 2; ++c)
                        jobs[2 * k + c] = { e.oversamplers[k + 1][c].get(), acc[(std::size_t) (4 + k)].data(), acc[(std::size_t) (4 + k)].data() };
                tesk::Oversampler4x::downsampleTogether (jobs, 8, n);
                break;
            }
            default:
                // An analysis that is still waiting for its steps is finished in full when
                // the analyser's next hop comes due, so this is the whole cost either way.
                for (auto& analyser : e.analysers)
                    analyser.pushSamples (band[0].data(), n, 0.0);
                break;
        }
        benchmark::ClobberMemory();
    }

    setRateCounters (state, n);
}
} // namespace

BENCHMARK (EngineBlock)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->ArgNames ({ "config", "editor" })->Unit (benchmark::kMicrosecond);
BENCHMARK (EngineWorstBlock)
    ->Args ({ 192000, 64, 0, 1 })
    ->Args ({ 192000, 64, 1, 1 })
    ->Args ({ 192000, 64, 0, 0 })
    ->Args ({ 192000, 64, 1, 0 })
    ->ArgNames ({ "rate", "block", "config", "editor" })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (EngineStage)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);
