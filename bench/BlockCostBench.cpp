// What a block costs when the host's blocks are short, and what the block that ends a
// bypass fade costs, through the real processor and its wrapper, stereo, with an editor
// open (the spectrum analysers running).
//
//   HostBlockCost/<phase>/<n>/<prepared>
//                              four bands on at 48 kHz, prepared for <prepared> samples
//                              (512, or 1 as a host with one-sample buffers would),
//                              host blocks of n samples; phase 1 "match", 0 "minimal"
//                              (the part of the cost that is not phase matching). Counter
//                              "cpu_s_per_s": CPU seconds per second of audio (thread
//                              CPU time), so 1.0 is a whole core and a value near 1 can
//                              no longer keep up.
//
//   BypassEndCost/<rate>       four bands in "match", prepared for 64 samples and fed
//                              64-sample blocks. Each of 40 rounds engages the bypass,
//                              runs to the end of the fade, releases it and runs on until
//                              the fade back has ended. Counters (medians over the rounds,
//                              thread CPU time): "end_block_us" for the block in which
//                              the fade into bypass ends (the engine restarts there),
//                              "normal_block_us" for ordinary blocks, "end_over_normal"
//                              their ratio, "end_block_max_us" and "normal_block_max_us"
//                              the worst of each (an analyser's transform may fall into
//                              any block), and "budget_us" the block's duration in real
//                              time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "BenchSignals.h"
#include "engine/OrvelleAudioProcessor.h"
#include "engine/OrvelleParameters.h"
#include "framework/processor/HostParam.h"
#include "framework/processor/Identifiers.h"

namespace
{
std::unique_ptr<OrvelleAudioProcessor> makeFourBandProcessor (double sampleRate, int preparedSize, bool match)
{
    auto p = std::make_unique<OrvelleAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (layout);

    const double centres[] = { 220.0, 800.0, 2000.0, 5000.0 };
    for (int b = 1; b <= 4; ++b)
    {
        p->params.setProperty (orvelle::id::modeOf (b), orvelle::bandmode::on, nullptr);
        p->params.setProperty (orvelle::id::freqOf (b), centres[b - 1], nullptr);
        p->params.setProperty (orvelle::id::bandwidthOf (b), 1.0, nullptr);
    }
    p->params.setProperty (orvelle::id::phasemode, match ? orvelle::phasemode::match : orvelle::phasemode::minimal, nullptr);
    p->params.setProperty (orvelle::id::dynamics, 0.5, nullptr);

    // An editor open: the spectrum analysers run (they run only then), so that their work
    // counts in every block as before.
    p->params.setProperty (tesk::id::editorsopen, 1, nullptr);

    p->setRateAndBufferSizeDetails (sampleRate, preparedSize);
    p->prepareToPlay (sampleRate, preparedSize);
    return p;
}

/** CPU time of the calling thread in seconds. */
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

/** Host blocks of a fixed size from one second of looping stereo noise. */
struct Feeder
{
    std::vector<float> signal[2] = { benchutil::randomSignal (48000, 11u, 0.3f), benchutil::randomSignal (48000, 12u, 0.3f) };
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
    int blockSize;

    explicit Feeder (int size) : buffer (2, size), blockSize (size) {}

    void next (juce::AudioProcessor& p)
    {
        if (position + blockSize > (int) signal[0].size())
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal[c].data() + position, blockSize);
        position += blockSize;
        p.processBlock (buffer, midi);
    }
};

void HostBlockCost (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const bool match = state.range (0) != 0;
    const int blockSize = (int) state.range (1);
    const int preparedSize = (int) state.range (2);

    auto p = makeFourBandProcessor (sampleRate, preparedSize, match);
    Feeder feeder (blockSize);

    // Settle ramps, captures and crossfades.
    for (int done = 0; done < (int) sampleRate; done += blockSize)
        feeder.next (*p);

    // 50 ms of audio per iteration.
    const int blocksPerIteration = std::max (1, (int) (0.05 * sampleRate) / blockSize);
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        for (int i = 0; i < blocksPerIteration; ++i)
            feeder.next (*p);
        cpu += threadSeconds() - start;
    }

    const double audioSeconds = (double) state.iterations() * blocksPerIteration * blockSize / sampleRate;
    state.counters["cpu_s_per_s"] = cpu / audioSeconds;
}

void BypassEndCost (benchmark::State& state)
{
    const double sampleRate = (double) state.range (0);
    constexpr int blockSize = 64;

    auto p = makeFourBandProcessor (sampleRate, blockSize, true);
    auto& bypass = *p->hostParams[(std::size_t) orvelle::param::bypass];
    Feeder feeder (blockSize);

    for (int done = 0; done < (int) sampleRate; done += blockSize)
        feeder.next (*p);

    std::vector<double> endBlocks, normalBlocks;
    for (auto _ : state)
    {
        bypass.setValueNotifyingHost (1.0f);
        for (int guard = 0; guard < 100000; ++guard)
        {
            const bool ends = p->bypassRemaining.load() > 0.0 && p->bypassRemaining.load() <= blockSize;
            const double start = threadSeconds();
            feeder.next (*p);
            const double cost = threadSeconds() - start;
            if (ends)
            {
                endBlocks.push_back (cost);
                break;
            }
        }

        // A few bypassed blocks, then back: held for the latency, then the fade in. The
        // count varies, so that the end blocks fall at different points of the analysers'
        // schedule (an analysis costs several ordinary blocks at high rates).
        const int bypassedBlocks = 8 + (7 * (int) endBlocks.size()) % 23;
        for (int i = 0; i < bypassedBlocks; ++i)
            feeder.next (*p);
        bypass.setValueNotifyingHost (0.0f);
        for (int guard = 0; guard < 100000 && ! (p->bypassRemaining.load() <= 0.0 && p->bypassGain.load() == 1.0); ++guard)
            feeder.next (*p);

        // Ordinary blocks.
        for (int i = 0; i < 64; ++i)
        {
            const double start = threadSeconds();
            feeder.next (*p);
            normalBlocks.push_back (threadSeconds() - start);
        }
    }

    const double endBlock = median (endBlocks) * 1.0e6;
    const double normalBlock = median (normalBlocks) * 1.0e6;
    state.counters["end_block_us"] = endBlock;
    state.counters["end_block_max_us"] = endBlocks.empty() ? 0.0 : *std::max_element (endBlocks.begin(), endBlocks.end()) * 1.0e6;
    state.counters["normal_block_us"] = normalBlock;
    state.counters["normal_block_max_us"] = normalBlocks.empty() ? 0.0 : *std::max_element (normalBlocks.begin(), normalBlocks.end()) * 1.0e6;
    state.counters["end_over_normal"] = normalBlock > 0.0 ? endBlock / normalBlock : 0.0;
    state.counters["budget_us"] = blockSize / sampleRate * 1.0e6;
}
} // namespace

BENCHMARK (HostBlockCost)
    ->ArgsProduct ({ { 1, 0 }, { 1, 4, 32, 512 }, { 512 } })
    ->Args ({ 1, 1, 1 })
    ->Args ({ 0, 1, 1 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BypassEndCost)->Arg (48000)->Arg (96000)->Arg (192000)->Iterations (40)->Unit (benchmark::kMillisecond);
