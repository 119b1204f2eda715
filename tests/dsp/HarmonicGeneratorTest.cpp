// Harmonic generator: preparation and activation, the peak envelope's configuration,
// fastPow, and the harmonics it synthesises, measured on the signals (levels under
// Dynamics and Drive, purity, the phase law, ramps, block independence).

#include "dsp/FastMath.h"
#include "dsp/HarmonicGenerator.h"
#include "dsp/Oversampler4x.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
using tesk::HarmonicGenerator;

constexpr double hostRate = 48000.0;
constexpr double rate = 4.0 * hostRate; // the generator runs at four times the host rate
constexpr int blockSize = 4 * 512;

using Levels = std::array<float, 4>;

// Sets the ramp targets the way the parameter update does: the drive factor
// F = drive^d goes in front of the transformer, 1/F into the amplitude limit.
void setTargets (HarmonicGenerator& g, float dynamics, float driveGain, Levels levels = { 1, 1, 1, 1 }, bool on = true)
{
    const float f = std::pow (driveGain, dynamics);
    g.dynamicsRamp.setTarget (dynamics);
    g.inputGainRamp.setTarget (on ? f : 0.0f);
    for (int h = 0; h < 4; ++h)
    {
        g.harmonicGainRamps[h].setTarget (1.0f / f);
        g.harmonicLevelRamps[h].setTarget (on ? levels[(size_t) h] : 0.0f);
    }
}

struct Output
{
    std::array<std::vector<float>, 4> harmonics; // accumulators of harmonics 2..5
    std::vector<float> inPhase;                  // x = I / envelope, block after block
    std::vector<float> envelope;
};

// Runs the generator over the whole input in blocks of `block` samples, into
// accumulators that start at zero.
Output run (HarmonicGenerator& g, const std::vector<float>& input, int block = blockSize)
{
    const int n = (int) input.size();
    Output out;
    for (auto& h : out.harmonics)
        h.assign ((size_t) n, 0.0f);
    out.inPhase.resize ((size_t) n);
    out.envelope.resize ((size_t) n);

    for (int start = 0; start < n; start += block)
    {
        const int count = std::min (block, n - start);
        float* acc[4] = { out.harmonics[0].data() + start, out.harmonics[1].data() + start,
                          out.harmonics[2].data() + start, out.harmonics[3].data() + start };
        g.process (input.data() + start, count, acc, count);
        std::copy (g.inPhase.data, g.inPhase.data + count, out.inPhase.begin() + start);
        std::copy (g.envelope.data, g.envelope.data + count, out.envelope.begin() + start);
    }
    return out;
}

// Everything in x[start .. start + count) but the tones at the given frequencies
// (each fitted in amplitude and phase over whole periods), as an RMS level in dB.
double residualDb (const std::vector<float>& x, int start, int count, std::initializer_list<double> tones, double sampleRate)
{
    std::vector<double> r ((size_t) count);
    for (int n = 0; n < count; ++n)
        r[(size_t) n] = x[(size_t) (start + n)];

    for (double f : tones)
    {
        const auto c = testutil::toneAt (x, start, count, f, sampleRate);
        for (int n = 0; n < count; ++n)
            r[(size_t) n] -= std::real (c * std::polar (1.0, 2 * testutil::pi * f * n / sampleRate));
    }

    double sum = 0.0;
    for (double v : r)
        sum += v * v;
    return testutil::gainToDb (std::sqrt (sum / count) * std::sqrt (2.0)); // as the amplitude of a sine of that RMS
}

std::unique_ptr<HarmonicGenerator> makeGenerator (float dynamics, float driveGain, Levels levels = { 1, 1, 1, 1 })
{
    auto g = std::make_unique<HarmonicGenerator>();
    setTargets (*g, dynamics, driveGain, levels);
    g->active = true;
    g->prepare (blockSize, rate); // jumps every ramp to its target
    return g;
}
} // namespace

//==============================================================================
TEST (HarmonicGenerator, ConstructionAndPreparationFigures)
{
    HarmonicGenerator g;
    ASSERT_NE (g.hilbert, nullptr);
    EXPECT_FALSE (g.active);
    EXPECT_EQ (g.peakEnvelope.getWindowLength(), 7681);
    EXPECT_EQ (g.envelopeDelay.length, 3840);
    EXPECT_EQ (g.hilbert->activeSize, 0);
    EXPECT_EQ (g.dynamicsRamp.current, 0.0f);
    EXPECT_EQ (g.inputGainRamp.current, 1.0f);
    for (int h = 0; h < 4; ++h)
    {
        EXPECT_EQ (g.harmonicGainRamps[h].current, 0.0f);
        EXPECT_EQ (g.harmonicLevelRamps[h].target, 1.0f);
        EXPECT_EQ (g.harmonicLevelRamps[h].length, 256.0f);
    }

    // At 4 x 44.1 kHz every ramp, the exponent's included, is 8820 samples long.
    g.prepare (4 * 512, 4 * 44100.0);
    EXPECT_EQ (g.peakEnvelope.getWindowLength(), 7057);
    EXPECT_EQ (g.envelopeDelay.length, 3528);
    EXPECT_EQ (g.hilbert->bandLow, 20.0f / 176400.0f);
    EXPECT_EQ (g.hilbert->bandHigh, 0.125f);
    EXPECT_EQ (g.dynamicsRamp.length, 8820.0f);
    EXPECT_EQ (g.inputGainRamp.length, 8820.0f);
    for (int h = 0; h < 4; ++h)
    {
        EXPECT_EQ (g.harmonicGainRamps[h].length, 8820.0f);
        EXPECT_EQ (g.harmonicLevelRamps[h].length, 8820.0f);
    }
    for (auto* b : { &g.inPhase, &g.quadrature, &g.envelope, &g.dynamicsFactor, &g.work })
    {
        EXPECT_EQ (b->size, 2048);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (b->data) % 128, 0u);
    }

    // Where 0.05 x rate has a fraction of one half, the exponent's ramp is one shorter.
    g.prepare (4 * 512, 176450.0); // 8822.5
    EXPECT_EQ (g.dynamicsRamp.length, 8822.0f);
    EXPECT_EQ (g.inputGainRamp.length, 8823.0f);
    EXPECT_EQ (g.harmonicLevelRamps[3].length, 8823.0f);

    // 4 x 48 kHz: 7681 samples; a rate so low that the window is below 8 gives 7.
    g.prepare (4 * 512, rate);
    EXPECT_EQ (g.peakEnvelope.getWindowLength(), 7681);
    g.prepare (64, 100.0);
    EXPECT_EQ (g.peakEnvelope.getWindowLength(), 7);
    EXPECT_EQ (g.envelopeDelay.length, 3);
}

TEST (PeakEnvelope, WindowSplitsIntoMaximumAndThreeAverages)
{
    struct Case
    {
        int length, maxWindow, a1, a2, a3, delay, ringSize;
    };
    const Case cases[] = {
        { 7, 4, 2, 2, 2, 3, 8 },
        { 7057, 3529, 1177, 1177, 1177, 3528, 4096 },
        { 7681, 3841, 1281, 1281, 1281, 3840, 4096 },
        { 8, 5, 2, 2, 2, 3, 8 },
    };

    for (const auto& c : cases)
    {
        tesk::PeakEnvelope p;
        p.setWindowLength (c.length);
        EXPECT_EQ (p.getMaxWindow(), c.maxWindow) << c.length;
        EXPECT_EQ ((int) p.getStage (0).entries.size(), c.a1) << c.length;
        EXPECT_EQ ((int) p.getStage (1).entries.size(), c.a2) << c.length;
        EXPECT_EQ ((int) p.getStage (2).entries.size(), c.a3) << c.length;
        EXPECT_EQ (p.getDelay(), c.delay) << c.length;
        EXPECT_EQ (p.getRingSize(), c.ringSize) << c.length;
        EXPECT_EQ (p.getStage (0).scale, std::ldexp (1.0, 47) / c.a1) << c.length;

        // The window starts full of zeros: maxWindow equal candidates, maximum 0.
        EXPECT_EQ (p.getQueueCount(), c.maxWindow) << c.length;
        EXPECT_EQ (p.getMaximum(), 0.0f) << c.length;
    }

    // A fresh follower has 64-entry stages of scale 2^41; the same length twice keeps
    // the arrays.
    tesk::PeakEnvelope fresh;
    EXPECT_EQ (fresh.getStage (2).entries.size(), 64u);
    EXPECT_EQ (fresh.getStage (2).scale, std::ldexp (1.0, 41));
    fresh.setWindowLength (7681);
    const auto* before = fresh.getStage (0).entries.data();
    fresh.setWindowLength (7681);
    EXPECT_EQ (fresh.getStage (0).entries.data(), before);
}

//==============================================================================
TEST (FastPow, FollowsThePowerFunctionAndItsEdges)
{
    EXPECT_EQ (tesk::fastPow (0.0f, 1.0f), 0.0f);
    for (float v : { 0.0f, 1e-20f, 0.001f, 0.5f, 1.0f, 3.0f, 1e20f })
        EXPECT_EQ (tesk::fastPow (v, 0.0f), 1.0f) << v;

    EXPECT_EQ (tesk::fastPow (1e30f, 4.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ (tesk::fastPow (1e-30f, 4.0f), 0.0f);

    double worst = 0.0;
    for (float v = 1e-4f; v < 20.0f; v *= 1.013f)
        for (float d : { 0.1f, 0.25f, 0.5f, 0.77f, 1.0f, 2.0f, 3.0f })
        {
            const double exact = std::pow ((double) v, (double) d);
            const double rel = std::abs (tesk::fastPow (v, d) - exact) / exact;
            worst = std::max (worst, rel);
            ASSERT_LT (rel, 1e-4) << v << "^" << d;
        }
    std::printf ("fastPow worst relative error %.3g\n", worst);
}

//==============================================================================
// The acceptance figures at 4 x 48 kHz with unity harmonic levels: a 100 Hz sine of
// amplitude 0.5 gives each harmonic k at k x 100 Hz with amplitude 0.5 (Dynamics 0)
// or 0.5^k (Dynamics 1, drive 0 dB), and nothing else above -80 dB.
class HarmonicLevels : public ::testing::TestWithParam<float> {};

TEST_P (HarmonicLevels, HundredHertzAtHalfAmplitude)
{
    const float dynamics = GetParam();
    auto g = makeGenerator (dynamics, 1.0f);

    const double a = 0.5;
    const int settle = (int) rate;
    const int window = (int) rate; // one second: whole periods of every harmonic
    const auto out = run (*g, testutil::sine (100.0, rate, settle + window, a));

    for (int k = 2; k <= 5; ++k)
    {
        const auto& h = out.harmonics[(size_t) (k - 2)];
        const double expected = std::pow (a, 1.0 + dynamics * (k - 1)); // A * (A^d)^(k-1)
        const double measured = std::abs (testutil::toneAt (h, settle, window, 100.0 * k, rate));
        EXPECT_NEAR (testutil::gainToDb (measured / expected), 0.0, 0.05) << "harmonic " << k;

        const double rest = residualDb (h, settle, window, { 100.0 * k }, rate);
        EXPECT_LT (rest, -80.0) << "harmonic " << k;
        std::printf ("dynamics %.2f harmonic %d: %.4f dB re %.5f, rest %.1f dB\n", dynamics, k,
                     testutil::gainToDb (measured / expected), expected, rest);
    }
}

INSTANTIATE_TEST_SUITE_P (Dynamics, HarmonicLevels, ::testing::Values (0.0f, 0.5f, 1.0f),
                          [] (const auto& p) { return "d" + std::to_string ((int) (p.param * 100)); });

TEST (HarmonicGenerator, HarmonicKFollowsKTimesThePhaseOfTheInPhaseSignal)
{
    auto g = makeGenerator (0.0f, 1.0f);
    const int settle = (int) rate;
    const int window = (int) rate;

    for (double f : { 100.0, 1234.0 })
    {
        g->activationReset();
        const auto out = run (*g, testutil::sine (f, rate, settle + window, 0.7, 0.3));
        const double psi = testutil::sinePhaseAt (out.inPhase, settle, window, f, rate);

        for (int k = 2; k <= 5; ++k)
        {
            const double phase = testutil::sinePhaseAt (out.harmonics[(size_t) (k - 2)], settle, window, k * f, rate);
            EXPECT_NEAR (testutil::wrapPhase (phase - k * psi), 0.0, 1e-3) << f << " Hz, harmonic " << k;
        }
    }
}

TEST (HarmonicGenerator, DriveMattersOnlyThroughDynamics)
{
    const auto x = testutil::sine (220.0, rate, 6 * blockSize, 0.3);

    // Dynamics 0: bit-identical output for any drive, also while the drive moves.
    auto reference = makeGenerator (0.0f, 1.0f);
    const auto base = run (*reference, x);
    for (float drive : { 0.25f, 2.0f, 15.85f })
    {
        auto g = makeGenerator (0.0f, drive);
        Output out;
        out = run (*g, std::vector<float> (x.begin(), x.begin() + 2 * blockSize));
        setTargets (*g, 0.0f, drive * 3.0f);
        const auto rest = run (*g, std::vector<float> (x.begin() + 2 * blockSize, x.end()));
        for (int h = 0; h < 4; ++h)
        {
            auto whole = out.harmonics[(size_t) h];
            whole.insert (whole.end(), rest.harmonics[(size_t) h].begin(), rest.harmonics[(size_t) h].end());
            ASSERT_EQ (whole, base.harmonics[(size_t) h]) << "drive " << drive << ", harmonic " << h + 2;
        }
    }

    // Dynamics 1: harmonic k follows F^(k-1) A^k, so +6.02 dB of drive raises it by
    // (k-1) x 6.02 dB, until the limit of 1.
    const int settle = (int) rate;
    const int window = (int) rate;
    const auto y = testutil::sine (100.0, rate, settle + window, 0.25);
    auto plain = makeGenerator (1.0f, 1.0f);
    auto driven = makeGenerator (1.0f, 2.0f);
    auto hard = makeGenerator (1.0f, 16.0f);
    const auto p = run (*plain, y);
    const auto d = run (*driven, y);
    const auto c = run (*hard, y);
    for (int k = 2; k <= 5; ++k)
    {
        const auto level = [&] (const Output& o)
        { return testutil::gainToDb (std::abs (testutil::toneAt (o.harmonics[(size_t) (k - 2)], settle, window, 100.0 * k, rate))); };
        EXPECT_NEAR (level (d) - level (p), (k - 1) * testutil::gainToDb (2.0), 0.05) << "harmonic " << k;

        // Drive 16: F^(k-1) A^k = 16^(k-1) / 4^k is at least 1 for every k: limited to 1.
        EXPECT_NEAR (level (c), 0.0, 0.05) << "harmonic " << k;
    }
}

TEST (HarmonicGenerator, AmplitudeIsLimitedToOne)
{
    auto g = makeGenerator (0.0f, 1.0f);
    const int settle = (int) rate;
    const int window = (int) rate;
    const auto out = run (*g, testutil::sine (300.0, rate, settle + window, 2.5));
    for (int k = 2; k <= 5; ++k)
    {
        const auto& h = out.harmonics[(size_t) (k - 2)];
        EXPECT_NEAR (testutil::gainToDb (std::abs (testutil::toneAt (h, settle, window, 300.0 * k, rate))), 0.0, 0.05) << k;
        EXPECT_LE (testutil::peak (h, settle, window), 1.0f + 1e-5f) << k;
    }
}

TEST (HarmonicGenerator, HarmonicsSumIntoTheAccumulatorsOverTheGivenLength)
{
    auto g = makeGenerator (0.0f, 1.0f);
    const auto x = testutil::sine (500.0, rate, blockSize, 0.5);

    std::array<std::vector<float>, 4> acc;
    for (auto& a : acc)
        a.assign (blockSize + 16, 0.25f);
    float* p[4] = { acc[0].data(), acc[1].data(), acc[2].data(), acc[3].data() };

    auto twin = makeGenerator (0.0f, 1.0f);
    const auto alone = run (*twin, x);

    // Only the first 100 samples are the caller's; the rest must stay as they were.
    g->process (x.data(), blockSize, p, 100);
    for (int h = 0; h < 4; ++h)
    {
        for (int n = 0; n < 100; ++n)
            ASSERT_EQ (acc[(size_t) h][(size_t) n], 0.25f + alone.harmonics[(size_t) h][(size_t) n]) << h << " " << n;
        for (int n = 100; n < blockSize + 16; ++n)
            ASSERT_EQ (acc[(size_t) h][(size_t) n], 0.25f) << h << " " << n;
    }
}

TEST (HarmonicGenerator, SilentHarmonicCostsNothingAndItsGainRampWaits)
{
    auto g = makeGenerator (0.0f, 1.0f);
    const auto x = testutil::sine (1000.0, rate, blockSize, 0.5);
    const float length = g->harmonicLevelRamps[1].length; // 9600 samples

    // Harmonic 3 fades out; once its ramp has ended its accumulator gets nothing.
    g->harmonicLevelRamps[1].setTarget (0.0f);
    int blocks = 0;
    while (g->harmonicLevelRamps[1].isRunning())
    {
        run (*g, x);
        ++blocks;
    }
    EXPECT_EQ (blocks, (int) std::ceil (length / blockSize));

    // Meanwhile its gain ramp is asked to move: it must not advance while silent.
    g->harmonicGainRamps[1].setTarget (0.5f);
    const auto silent = run (*g, x);
    EXPECT_EQ (testutil::peak (silent.harmonics[1]), 0.0);
    EXPECT_GT (testutil::peak (silent.harmonics[0]), 0.4);
    EXPECT_EQ (g->harmonicGainRamps[1].remaining, length);
    EXPECT_EQ (g->harmonicGainRamps[1].current, 1.0f);

    // With the level back the gain ramp starts where it stood.
    g->harmonicLevelRamps[1].setTarget (1.0f);
    run (*g, x);
    EXPECT_EQ (g->harmonicGainRamps[1].remaining, length - blockSize);
}

TEST (HarmonicGenerator, SmallEnvelopeIsNotNormalised)
{
    // Below an envelope of 0.001 the phase terms are I and Q times 1000 rather than
    // normalised, and the amplitude G * envelope stays small.
    auto g = makeGenerator (0.0f, 1.0f);
    const int settle = (int) rate;
    const auto out = run (*g, testutil::sine (1000.0, rate, settle + blockSize, 1e-4));

    // x = I * 1000: a sine of amplitude 1e-4 * 1000.
    EXPECT_LT (testutil::peak (out.inPhase, settle, blockSize), 0.11);
    EXPECT_GT (testutil::peak (out.inPhase, settle, blockSize), 0.09);
    for (int h = 0; h < 4; ++h)
        EXPECT_LT (testutil::peak (out.harmonics[(size_t) h], settle, blockSize), 1e-4 * 1.5);
}

TEST (HarmonicGenerator, DynamicsFactorIsFastPowOfTheEnvelope)
{
    const auto x = testutil::noise (blockSize + 3, 17, 0.8);

    // Held exponent below 1.
    auto g = makeGenerator (0.37f, 1.0f);
    run (*g, x, blockSize + 3);
    for (int n = 0; n < blockSize + 3; ++n)
        ASSERT_EQ (g->dynamicsFactor[n], tesk::fastPow (g->envelope[n], 0.37f)) << n;

    // Moving exponent: the ramp's value at each sample.
    g->dynamicsRamp.setTarget (0.9f);
    const auto ramp = g->dynamicsRamp;
    run (*g, x, blockSize + 3);
    for (int n = 0; n < blockSize + 3; ++n)
        ASSERT_EQ (g->dynamicsFactor[n], tesk::fastPow (g->envelope[n], ramp.valueAt (n))) << n;
    EXPECT_EQ (g->dynamicsRamp.remaining, ramp.remaining - (float) (blockSize + 3));

    // Exponent 1 or more: the envelope itself.
    g->dynamicsRamp.setTarget (1.0f);
    g->dynamicsRamp.reset();
    run (*g, x, blockSize + 3);
    for (int n = 0; n < blockSize + 3; ++n)
        ASSERT_EQ (g->dynamicsFactor[n], g->envelope[n]) << n;
}

TEST (HarmonicGenerator, OutputDoesNotDependOnBlockSizesWhileRampsMove)
{
    const auto x = testutil::noise (5 * blockSize, 99, 0.6);

    const auto start = [] (HarmonicGenerator& g)
    {
        setTargets (g, 0.8f, 3.0f, { 0.5f, 0.0f, 1.0f, 0.25f });
    };

    auto a = makeGenerator (0.2f, 1.0f, { 1, 1, 1, 1 });
    start (*a);
    const auto whole = run (*a, x, blockSize);

    for (int block : { 1, 5, 64, 1000 })
    {
        auto b = makeGenerator (0.2f, 1.0f, { 1, 1, 1, 1 });
        start (*b);
        const auto split = run (*b, x, block);
        for (int h = 0; h < 4; ++h)
            ASSERT_EQ (split.harmonics[(size_t) h], whole.harmonics[(size_t) h]) << block << " " << h;
    }
}

TEST (HarmonicGenerator, ActivationResetClearsStateButKeepsTheDynamicsRamp)
{
    const auto noise = testutil::noise (3 * blockSize, 5, 0.9);
    const auto x = testutil::sine (700.0, rate, 2 * blockSize, 0.4);

    auto used = makeGenerator (0.0f, 1.0f);
    run (*used, noise);
    setTargets (*used, 0.6f, 2.0f, { 0.3f, 0.4f, 0.5f, 0.6f });
    used->activationReset();

    EXPECT_FALSE (used->inputGainRamp.isRunning());
    EXPECT_FALSE (used->harmonicLevelRamps[2].isRunning());
    EXPECT_EQ (used->harmonicLevelRamps[2].current, 0.5f);
    EXPECT_TRUE (used->dynamicsRamp.isRunning());
    EXPECT_EQ (used->envelopeDelay.fillCount, used->envelopeDelay.length);

    // A fresh generator with the same ramps gives the same output: no filter state left.
    auto fresh = makeGenerator (0.0f, 1.0f);
    setTargets (*fresh, 0.6f, 2.0f, { 0.3f, 0.4f, 0.5f, 0.6f });
    fresh->activationReset();
    const auto a = run (*used, x);
    const auto b = run (*fresh, x);
    for (int h = 0; h < 4; ++h)
        ASSERT_EQ (a.harmonics[(size_t) h], b.harmonics[(size_t) h]) << h;
}

TEST (HarmonicGenerator, ProcessingAllocatesNothingWithinThePreparedSize)
{
    auto g = makeGenerator (0.5f, 2.0f);
    const auto x = testutil::noise (blockSize, 3, 0.5);
    std::vector<float> acc (4 * (size_t) blockSize, 0.0f);
    float* p[4] = { acc.data(), acc.data() + blockSize, acc.data() + 2 * blockSize, acc.data() + 3 * blockSize };

    g->dynamicsRamp.setTarget (0.9f);
    g->harmonicLevelRamps[0].setTarget (0.2f);
    testutil::ScopedAllocationCounter counter;
    g->process (x.data(), blockSize, p, blockSize);
    g->process (x.data(), 100, p, 100);
    g->activationReset();
    g->prepare (blockSize, rate);
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
// The whole path of one band and channel at 48 kHz: up four times, harmonics, down.
TEST (HarmonicPath, UpGenerateDownGivesTheHarmonicsAtTheBaseRate)
{
    const int n = 512;
    tesk::Oversampler4x::Owner upper (tesk::Oversampler4x::create());
    std::array<tesk::Oversampler4x::Owner, 4> downers;
    for (auto& d : downers)
        d.reset (tesk::Oversampler4x::create());

    auto g = makeGenerator (0.0f, 1.0f);
    const int settle = (int) hostRate;
    const int window = (int) hostRate;
    const int length = (settle + window + n - 1) / n * n; // whole blocks
    const auto x = testutil::sine (100.0, hostRate, length, 0.5);

    std::array<std::vector<float>, 4> out;
    for (auto& o : out)
        o.resize (x.size());
    std::vector<float> up (4 * n);
    std::array<std::vector<float>, 4> acc;

    for (size_t start = 0; start < x.size(); start += n)
    {
        for (auto& a : acc)
            a.assign (4 * n, 0.0f);
        float* p[4] = { acc[0].data(), acc[1].data(), acc[2].data(), acc[3].data() };
        upper->upsample (x.data() + start, up.data(), n);
        g->process (up.data(), 4 * n, p, 4 * n);
        for (int h = 0; h < 4; ++h)
        {
            downers[(size_t) h]->downsample (acc[(size_t) h].data(), acc[(size_t) h].data(), n);
            std::copy (acc[(size_t) h].begin(), acc[(size_t) h].begin() + n, out[(size_t) h].begin() + (long) start);
        }
    }

    for (int k = 2; k <= 5; ++k)
    {
        const auto& h = out[(size_t) (k - 2)];
        const double amplitude = std::abs (testutil::toneAt (h, settle, window, 100.0 * k, hostRate));
        EXPECT_NEAR (testutil::gainToDb (amplitude / 0.5), 0.0, 0.05) << k;
        EXPECT_LT (residualDb (h, settle, window, { 100.0 * k }, hostRate), -80.0) << k;
    }
}
