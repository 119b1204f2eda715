// Zero-latency convolution of one channel with the phase-matching response (40 ms at
// 48 kHz, 1921 taps) in 512-sample blocks: tesk::FastConvFade against a direct
// time-domain convolution and against juce::dsp::Convolution (zero latency, uniform
// partitions).
//
// Counters: "ns_per_sample" and "rtf" (seconds of audio per second of one core) per
// method; ConvolutionRatio times all three on the same blocks and reports
// "juce_over_ours" and "direct_over_ours" (how many times slower the other method is)
// and "max_diff_juce" (largest output difference from ours, a check that both compute
// the same convolution).

#include <benchmark/benchmark.h>

#include "BenchSignals.h"
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "dsp/FastConvFade.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 64;

// The phase-matching response length at 48 kHz: 40 ms plus 1.5 samples, truncated.
int responseLength() { return (int) (sampleRate * 40.0 * (double) 0.001f + 1.5); }

using benchutil::randomSignal;

// A decaying random response, like a band's captured impulse response.
std::vector<float> makeResponse()
{
    const int length = responseLength();
    auto h = randomSignal (length, 1234u, 1.0f);
    for (int i = 0; i < length; ++i)
        h[(std::size_t) i] *= std::exp (-4.0f * (float) i / (float) length);
    return h;
}

/** Time-domain convolution: one multiply-add per tap and sample. */
class DirectConvolution
{
public:
    explicit DirectConvolution (const std::vector<float>& h)
        : taps (h), history (h.size() - 1 + blockSize, 0.0f) {}

    void process (const float* in, float* out, int n)
    {
        const std::size_t keep = taps.size() - 1;
        std::copy (history.begin() + n, history.begin() + n + (long) keep, history.begin());
        std::copy (in, in + n, history.begin() + (long) keep);

        std::fill (out, out + n, 0.0f);
        for (std::size_t k = 0; k < taps.size(); ++k)
        {
            const float tap = taps[k];
            const float* x = history.data() + keep - k;
            for (int i = 0; i < n; ++i)
                out[i] += tap * x[i];
        }
    }

private:
    std::vector<float> taps;
    std::vector<float> history;
};

/** juce::dsp::Convolution with the response installed (it loads on a background thread). */
struct JuceConvolution
{
    explicit JuceConvolution (const std::vector<float>& h)
    {
        juce::AudioBuffer<float> ir (1, (int) h.size());
        ir.copyFrom (0, 0, h.data(), (int) h.size());
        convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        convolution.loadImpulseResponse (std::move (ir), sampleRate,
                                         juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no,
                                         juce::dsp::Convolution::Normalise::no);

        // Process silence until the new engine is in and its 50 ms crossfade is over.
        std::vector<float> silence ((std::size_t) blockSize, 0.0f), out ((std::size_t) blockSize);
        for (int waited = 0; waited < 2000 && convolution.getCurrentIRSize() != (int) h.size(); ++waited)
        {
            process (silence.data(), out.data(), blockSize);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ready = convolution.getCurrentIRSize() == (int) h.size();
        for (int i = 0; i < 20; ++i)
            process (silence.data(), out.data(), blockSize);
        convolution.reset();
    }

    void process (const float* in, float* out, int n)
    {
        const float* inputs[] = { in };
        float* outputs[] = { out };
        juce::dsp::AudioBlock<const float> inBlock (inputs, 1, (size_t) n);
        juce::dsp::AudioBlock<float> outBlock (outputs, 1, (size_t) n);
        juce::dsp::ProcessContextNonReplacing<float> context (inBlock, outBlock);
        convolution.process (context);
    }

    juce::dsp::Convolution convolution; // zero latency, uniform partitions
    bool ready = false;
};

struct Ours
{
    explicit Ours (const std::vector<float>& h)
    {
        conv.prepare (blockSize, { h.data(), (int) h.size() }, 0);
        conv.reset (sampleRate);
    }

    void process (const float* in, float* out, int n) { conv.process ({ in, n }, out, n); }

    tesk::FastConvFade conv;
};

void setRateCounters (benchmark::State& state)
{
    const double samples = (double) state.iterations() * blockSize;
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rtf"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

template <typename Convolver>
void runBlocks (benchmark::State& state, Convolver& convolver)
{
    const auto input = randomSignal (blockSize * numBlocks, 99u, 0.5f);
    std::vector<float> out ((std::size_t) blockSize);
    int block = 0;

    for (auto _ : state)
    {
        convolver.process (input.data() + block * blockSize, out.data(), blockSize);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
        block = (block + 1) % numBlocks;
    }

    setRateCounters (state);
}

void ConvolutionFastConvFade (benchmark::State& state)
{
    const auto h = makeResponse();
    Ours ours (h);
    runBlocks (state, ours);
}

void ConvolutionDirect (benchmark::State& state)
{
    const auto h = makeResponse();
    DirectConvolution direct (h);
    runBlocks (state, direct);
}

void ConvolutionJuce (benchmark::State& state)
{
    const auto h = makeResponse();
    JuceConvolution juceConv (h);
    if (! juceConv.ready)
    {
        state.SkipWithError ("juce::dsp::Convolution did not load the response");
        return;
    }
    runBlocks (state, juceConv);
}

// All three on the same blocks, each timed separately, so the ratios come from one run.
void ConvolutionRatio (benchmark::State& state)
{
    const auto h = makeResponse();
    Ours ours (h);
    DirectConvolution direct (h);
    JuceConvolution juceConv (h);
    if (! juceConv.ready)
    {
        state.SkipWithError ("juce::dsp::Convolution did not load the response");
        return;
    }

    const auto input = randomSignal (blockSize * numBlocks, 7u, 0.5f);
    std::vector<float> outOurs ((std::size_t) blockSize), outDirect ((std::size_t) blockSize), outJuce ((std::size_t) blockSize);
    double secondsOurs = 0.0, secondsDirect = 0.0, secondsJuce = 0.0, maxDiff = 0.0;
    int block = 0;

    using Clock = std::chrono::steady_clock;
    auto seconds = [] (Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double> (b - a).count(); };

    for (auto _ : state)
    {
        const float* in = input.data() + block * blockSize;

        const auto t0 = Clock::now();
        ours.process (in, outOurs.data(), blockSize);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        juceConv.process (in, outJuce.data(), blockSize);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        direct.process (in, outDirect.data(), blockSize);
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();

        secondsOurs += seconds (t0, t1);
        secondsJuce += seconds (t1, t2);
        secondsDirect += seconds (t2, t3);

        for (int i = 0; i < blockSize; ++i)
            maxDiff = std::max (maxDiff, (double) std::abs (outOurs[(std::size_t) i] - outJuce[(std::size_t) i]));

        block = (block + 1) % numBlocks;
    }

    const double samples = (double) state.iterations() * blockSize;
    state.counters["ours_ns_per_sample"] = secondsOurs * 1.0e9 / samples;
    state.counters["juce_ns_per_sample"] = secondsJuce * 1.0e9 / samples;
    state.counters["direct_ns_per_sample"] = secondsDirect * 1.0e9 / samples;
    state.counters["juce_over_ours"] = secondsJuce / secondsOurs;
    state.counters["direct_over_ours"] = secondsDirect / secondsOurs;
    state.counters["max_diff_juce"] = maxDiff;
}
} // namespace

BENCHMARK (ConvolutionFastConvFade);
BENCHMARK (ConvolutionDirect);
BENCHMARK (ConvolutionJuce);
BENCHMARK (ConvolutionRatio);
