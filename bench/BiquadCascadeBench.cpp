// Ramped biquad cascade: the band split's hot loop, with fixed and with ramping
// coefficients, plus the cost of one band-pass design (which runs on the audio thread
// whenever a band parameter moves).
//
// "ns_per_sample_section" is the time for one sample of one channel through one
// section (shown with an SI prefix: 1.5n = 1.5 ns); "rtf" is seconds of audio per
// second of one core for the whole block.

#include "dsp/BandFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::vector<float> benchNoise (int n, unsigned seed)
{
    std::vector<float> x ((size_t) n);
    unsigned s = seed;
    for (auto& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = (float) ((double) (s >> 8) / (double) (1u << 24) - 0.5);
    }
    return x;
}

tesk::BandFilter bandPass (float centre, bool phaseMatched)
{
    tesk::BandFilter f;
    f.sampleRate = (float) sampleRate;
    f.frequency = centre;
    f.bandwidth = 1.0f;
    f.phaseMatched = phaseMatched;
    f.cascade.setRampLength ((int) (sampleRate * 0.05 + 0.5));
    f.design();
    f.cascade.resetState (2);
    return f;
}

void setCounters (benchmark::State& state, int channels, int sections, int bands)
{
    const double items = (double) blockSize * channels * sections * bands;
    state.counters["ns_per_sample_section"] = benchmark::Counter (
        items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rtf"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

/** One cascade of 8 (or 4) sections over a block of 1 or 2 channels, coefficients fixed. */
void BM_BiquadCascade_Fixed (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    auto filter = bandPass (1000.0f, state.range (1) == 4);
    auto left = benchNoise (blockSize, 1), right = benchNoise (blockSize, 2);
    float* io[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        filter.cascade.process (io, blockSize, channels);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, channels, filter.cascade.numSections, 1);
}
BENCHMARK (BM_BiquadCascade_Fixed)->ArgNames ({ "ch", "sections" })->Args ({ 1, 8 })->Args ({ 2, 8 })->Args ({ 2, 4 });

/** The same with a coefficient ramp running through every block. */
void BM_BiquadCascade_Ramping (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    auto filter = bandPass (1000.0f, false);
    filter.cascade.setRampLength (1 << 30);
    filter.frequency = 1200.0f;
    filter.design(); // glides far longer than the benchmark runs
    auto left = benchNoise (blockSize, 1), right = benchNoise (blockSize, 2);
    float* io[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        filter.cascade.process (io, blockSize, channels);
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }
    setCounters (state, channels, filter.cascade.numSections, 1);
}
BENCHMARK (BM_BiquadCascade_Ramping)->ArgNames ({ "ch" })->Arg (1)->Arg (2);

/** The engine's band split at the base rate: 4 bands x 8 sections x 2 channels. */
void BM_BiquadCascade_FourBandsStereo (benchmark::State& state)
{
    tesk::BandFilter bands[] = { bandPass (100.0f, false), bandPass (500.0f, false),
                                 bandPass (2000.0f, false), bandPass (8000.0f, false) };
    const auto l = benchNoise (blockSize, 1), r = benchNoise (blockSize, 2);
    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);

    for (auto _ : state)
    {
        for (auto& band : bands)
        {
            left = l;
            right = r;
            float* io[] = { left.data(), right.data() };
            band.cascade.process (io, blockSize, 2);
            benchmark::DoNotOptimize (left.data());
        }
        benchmark::ClobberMemory();
    }
    setCounters (state, 2, 8, 4);
}
BENCHMARK (BM_BiquadCascade_FourBandsStereo);

/** One band-pass design (eight sections with their corrections), as a parameter move
    causes on the audio thread. */
void BM_BandFilter_Design (benchmark::State& state)
{
    auto filter = bandPass (1000.0f, false);
    float f = 1000.0f;

    for (auto _ : state)
    {
        f = f < 10000.0f ? f * 1.01f : 1000.0f;
        filter.frequency = f;
        filter.design();
        benchmark::DoNotOptimize (filter.cascade.sections[0].target.a1);
    }
}
BENCHMARK (BM_BandFilter_Design);
} // namespace
