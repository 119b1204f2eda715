// The harmonic path of one band of one channel, the hottest code of the engine: per
// host sample, four samples up, the Hilbert transformer and the synthesis of harmonics
// 2 to 5 at four times the rate, and the four harmonics down again. 512-sample blocks
// of noise at 48 kHz (the transformer then uses 12 sections; 96 and 192 kHz use 14
// and 16).
//
// Counters: "ns_per_sample" per host-rate input sample and "rtf" (seconds of audio per
// second of one core) for the whole path; the stage benchmarks report "ns_per_sample"
// per sample they consume (host rate for the oversampler, four times that for the
// transformer and the synthesis).

#include <benchmark/benchmark.h>

#include "BenchSignals.h"

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/HarmonicGenerator.h"
#include "dsp/Oversampler4x.h"
#include "dsp/VectorPath.h"

namespace
{
constexpr int blockSize = 512;

using benchutil::randomSignal;

void setCounters (benchmark::State& state, int samplesPerIteration, double sampleRate)
{
    state.counters["ns_per_sample"] = benchmark::Counter (samplesPerIteration * 1e-9,
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rtf"] = benchmark::Counter (samplesPerIteration / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void prepareGenerator (tesk::HarmonicGenerator& g, double hostRate, float dynamics, float drive)
{
    const float f = std::pow (drive, dynamics);
    g.dynamicsRamp.setTarget (dynamics);
    g.inputGainRamp.setTarget (f);
    for (int h = 0; h < tesk::HarmonicGenerator::numHarmonics; ++h)
    {
        g.harmonicGainRamps[h].setTarget (1.0f / f);
        g.harmonicLevelRamps[h].setTarget (1.0f / (float) ((h + 2) * (h + 2))); // the default levels, 1/k^2
    }
    g.active = true;
    g.prepare (4 * blockSize, 4 * hostRate);
}

// Whole path. Arguments: host rate in Hz, Dynamics in percent.
void HarmonicPath (benchmark::State& state)
{
    const double hostRate = (double) state.range (0);
    const float dynamics = (float) state.range (1) / 100.0f;

    tesk::Oversampler4x::Owner upper (tesk::Oversampler4x::create());
    std::array<tesk::Oversampler4x::Owner, 4> downers;
    for (auto& d : downers)
        d.reset (tesk::Oversampler4x::create());

    auto generator = std::make_unique<tesk::HarmonicGenerator>();
    prepareGenerator (*generator, hostRate, dynamics, 4.0f);

    const auto input = randomSignal (blockSize, 1, 0.5f);
    std::vector<float> up (4 * blockSize);
    std::array<std::vector<float>, 4> acc;
    for (auto& a : acc)
        a.resize (4 * blockSize);
    float* accumulators[4] = { acc[0].data(), acc[1].data(), acc[2].data(), acc[3].data() };

    for (auto _ : state)
    {
        for (auto& a : acc)
            std::fill (a.begin(), a.end(), 0.0f);

        upper->upsample (input.data(), up.data(), blockSize);
        generator->process (up.data(), 4 * blockSize, accumulators, 4 * blockSize);
        for (int h = 0; h < 4; ++h)
            downers[(size_t) h]->downsample (accumulators[h], accumulators[h], blockSize);

        benchmark::DoNotOptimize (acc[0].data());
        benchmark::ClobberMemory();
    }

    setCounters (state, blockSize, hostRate);
}
BENCHMARK (HarmonicPath)->ArgNames ({ "rate", "dyn" })
    ->Args ({ 48000, 0 })->Args ({ 48000, 50 })->Args ({ 48000, 100 })
    ->Args ({ 96000, 50 })->Args ({ 192000, 50 });

// The transformer alone at four times the host rate. Argument: host rate in Hz.
void HarmonicPathHilbert (benchmark::State& state)
{
    const double rate = 4.0 * (double) state.range (0);
    tesk::HilbertTransformer::Owner h (tesk::HilbertTransformer::create());
    h->setBand (20.0f / (float) rate, 0.125f);
    h->reset();

    const int n = 4 * blockSize;
    const auto input = randomSignal (n, 2, 0.5f);
    std::vector<float> e ((size_t) n), i ((size_t) n), q ((size_t) n);

    for (auto _ : state)
    {
        h->process (input.data(), n, e.data(), i.data(), q.data());
        benchmark::DoNotOptimize (e.data());
        benchmark::ClobberMemory();
    }

    setCounters (state, n, rate);
    state.counters["sections"] = (double) (12 + 2 * h->activeSize);
}
BENCHMARK (HarmonicPathHilbert)->ArgName ("rate")->Arg (48000)->Arg (96000)->Arg (192000);

// The synthesis alone (HarmonicGenerator::process less the transformer's share is the
// difference to HarmonicPathHilbert). Argument: Dynamics in percent.
void HarmonicPathGenerator (benchmark::State& state)
{
    const double hostRate = 48000.0;
    auto generator = std::make_unique<tesk::HarmonicGenerator>();
    prepareGenerator (*generator, hostRate, (float) state.range (0) / 100.0f, 4.0f);

    const int n = 4 * blockSize;
    const auto input = randomSignal (n, 3, 0.5f);
    std::array<std::vector<float>, 4> acc;
    for (auto& a : acc)
        a.assign ((size_t) n, 0.0f);
    float* accumulators[4] = { acc[0].data(), acc[1].data(), acc[2].data(), acc[3].data() };

    for (auto _ : state)
    {
        generator->process (input.data(), n, accumulators, n);
        benchmark::DoNotOptimize (acc[0].data());
        benchmark::ClobberMemory();
    }

    setCounters (state, n, 4 * hostRate);
}
BENCHMARK (HarmonicPathGenerator)->ArgName ("dyn")->Arg (0)->Arg (50)->Arg (100);

// One oversampler up and down over a block.
void HarmonicPathOversampler (benchmark::State& state)
{
    tesk::Oversampler4x::Owner o (tesk::Oversampler4x::create());
    const auto input = randomSignal (blockSize, 4, 0.5f);
    auto up = randomSignal (4 * blockSize, 5, 0.5f);
    std::vector<float> down (blockSize);
    const bool upwards = state.range (0) != 0;

    for (auto _ : state)
    {
        if (upwards)
            o->upsample (input.data(), up.data(), blockSize);
        else
            o->downsample (up.data(), down.data(), blockSize);
        benchmark::DoNotOptimize (up.data());
        benchmark::DoNotOptimize (down.data());
        benchmark::ClobberMemory();
    }

    setCounters (state, blockSize, 48000.0);
}
BENCHMARK (HarmonicPathOversampler)->ArgName ("up")->Arg (1)->Arg (0);
} // namespace

namespace
{
// Several transformers side by side, as the engine runs the band-channels' generators:
// 48 kHz, 12 sections. Arguments: number of transformers, vector path (0 separate,
// 1 SSE2, 2 AVX2, 3 AVX-512; reduced to what the processor supports).
void HarmonicPathHilbertTogether (benchmark::State& state)
{
    const int num = (int) state.range (0);
    const auto path = (tesk::VectorPath) state.range (1);
    const double rate = 4.0 * 48000.0;
    const int n = 4 * blockSize;

    std::vector<tesk::HilbertTransformer::Owner> transformers;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<tesk::HilbertTransformer::Block> blocks;
    for (int j = 0; j < num; ++j)
    {
        transformers.emplace_back (tesk::HilbertTransformer::create());
        transformers.back()->setBand (20.0f / (float) rate, 0.125f);
        transformers.back()->reset();
        inputs.push_back (randomSignal (n, 10u + (unsigned) j, 0.5f));
        for (int k = 0; k < 3; ++k)
            outputs.emplace_back ((size_t) n);
    }
    for (int j = 0; j < num; ++j)
        blocks.push_back ({ transformers[(size_t) j].get(), inputs[(size_t) j].data(), outputs[(size_t) (3 * j)].data(),
                            outputs[(size_t) (3 * j + 1)].data(), outputs[(size_t) (3 * j + 2)].data() });

    tesk::setVectorPath (path);
    for (auto _ : state)
    {
        tesk::HilbertTransformer::processTogether (blocks.data(), num, n);
        benchmark::ClobberMemory();
    }
    tesk::resetVectorPath();

    // Per sample of one transformer.
    setCounters (state, n * num, rate);
    state.counters["path"] = (double) (int) path;
}
BENCHMARK (HarmonicPathHilbertTogether)->ArgNames ({ "num", "path" })
    ->ArgsProduct ({ { 2, 8 }, { 0, 1, 2, 3 } });
} // namespace
