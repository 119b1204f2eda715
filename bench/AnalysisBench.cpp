// Cost of the analysis stages per second of 48 kHz audio, in 512-sample blocks:
// one spectrum analyser with the processor's settings, and the pitch tracker with its
// tracking filter (mono and stereo).
//
// One iteration processes one second of audio, so the time per iteration is the cost of
// one second; "rtf" is seconds of audio per second of one core. For the spectrum
// analyser, "us_per_analysis" is the cost of one analysis (30 per second: window,
// transform, peak hold and, with smoothing on, the four smoothing passes); the
// SpectrumSmoothing cases time it for several transform sizes and smoothing widths,
// including one wide enough (8 octaves) to take the scatter path.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/PitchTracker.h"
#include "dsp/SpectrumAnalyzer.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int samplesPerSecond = 48000;

// A pitched tone with some noise, so that the tracker detects and filters for real.
std::vector<float> testSignal (unsigned seed)
{
    std::vector<float> x ((size_t) samplesPerSecond);
    unsigned state = seed;
    for (int i = 0; i < samplesPerSecond; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float noise = (float) (state >> 8) / 16777216.0f - 0.5f;
        x[(size_t) i] = 0.4f * (float) std::sin (2.0 * 3.14159265358979 * 200.0 * i / sampleRate) + 0.05f * noise;
    }
    return x;
}

void setCounters (benchmark::State& state)
{
    const double samples = (double) samplesPerSecond;
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["rtf"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

// Microseconds per analysis, for analysesPerIteration analyses in each iteration.
void setAnalysisCounter (benchmark::State& state, int analysesPerIteration)
{
    state.counters["us_per_analysis"] = benchmark::Counter ((double) analysesPerIteration * 1.0e-6,
                                                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/** Pushes one second of the signal in host-sized blocks, as the engine does. */
void pushOneSecond (tesk::SpectrumAnalyzer& analyser, const std::vector<float>& signal, double& time)
{
    for (int pos = 0; pos < samplesPerSecond; pos += blockSize)
    {
        const int n = std::min (blockSize, samplesPerSecond - pos);
        analyser.pushSamples (signal.data() + pos, n, time);
        time += n / sampleRate;
    }
    benchmark::DoNotOptimize (analyser.published.data);
    benchmark::ClobberMemory();
}

void BM_AnalysisSpectrumAnalyzerOneSecond (benchmark::State& state)
{
    tesk::SpectrumAnalyzer analyser;
    analyser.setFFTSize (8192);
    analyser.setRates (sampleRate, 30.0);
    analyser.decayDbPerSecond = 60.0f;
    analyser.smoothingWidth = state.range (0) != 0 ? 0.166666f : 0.0f;
    analyser.reset();

    const auto signal = testSignal (1);
    double time = 0.0;
    for (auto _ : state)
        pushOneSecond (analyser, signal, time);
    setCounters (state);
    setAnalysisCounter (state, samplesPerSecond / analyser.hop);
}
BENCHMARK (BM_AnalysisSpectrumAnalyzerOneSecond)->ArgName ("smoothing")->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

// Ranges: transform size; smoothing width in hundredths of an octave (0 = off). One
// second of 48 kHz audio per iteration, 30 analyses.
void BM_AnalysisSpectrumSmoothing (benchmark::State& state)
{
    tesk::SpectrumAnalyzer analyser;
    analyser.setFFTSize ((int) state.range (0));
    analyser.setRates (sampleRate, 30.0);
    analyser.decayDbPerSecond = 60.0f;
    analyser.smoothingWidth = (float) state.range (1) * 0.01f;
    analyser.reset();

    const auto signal = testSignal (4);
    double time = 0.0;
    for (auto _ : state)
        pushOneSecond (analyser, signal, time);
    setAnalysisCounter (state, samplesPerSecond / analyser.hop);
}
BENCHMARK (BM_AnalysisSpectrumSmoothing)
    ->ArgNames ({ "fft", "width_centioctaves" })
    ->ArgsProduct ({ { 2048, 8192, 32768 }, { 0, 17, 100, 800 } })
    ->Unit (benchmark::kMicrosecond);

void BM_AnalysisPitchTrackerOneSecond (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    tesk::PitchTracker tracker;
    tracker.prepare (blockSize, channels, (float) sampleRate);
    tracker.cutoffOctaves = 0.5f;
    tracker.cutoffRatio = 1.4142135f;
    tracker.clarityThreshold = 0.85f;

    const std::vector<std::vector<float>> source { testSignal (2), testSignal (3) };
    std::vector<std::vector<float>> band (2, std::vector<float> ((size_t) blockSize));

    for (auto _ : state)
    {
        for (int pos = 0; pos < samplesPerSecond; pos += blockSize)
        {
            const int n = std::min (blockSize, samplesPerSecond - pos);
            float* pointers[2] {};
            for (int c = 0; c < channels; ++c)
            {
                std::copy_n (source[(size_t) c].data() + pos, n, band[(size_t) c].data());
                pointers[c] = band[(size_t) c].data();
            }
            tracker.process (tesk::ChannelView (pointers, channels, n));
        }
        benchmark::DoNotOptimize (band[0].data());
        benchmark::ClobberMemory();
    }
    setCounters (state);
}
BENCHMARK (BM_AnalysisPitchTrackerOneSecond)->ArgName ("channels")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace
