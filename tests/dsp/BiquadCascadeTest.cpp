// Ramped biquad cascade: identity pass-through, the recurrence on an impulse, the
// coefficient ramp cut into blocks (measured on the output of a gain-only section),
// channel independence, reset during a ramp, and input that must not latch.

#include "dsp/BiquadCascade.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using tesk::BiquadCascade;
using Coefficients = BiquadCascade::Coefficients;

Coefficients gainOnly (double b0)
{
    Coefficients c;
    c.b0 = b0;
    return c;
}

// A resonant section (poles at radius 0.95, 30 degrees) and a gentler one.
const Coefficients resonant { -2.0 * 0.95 * 0.8660254037844386, 0.95 * 0.95, 0.05, 0.02, -0.03 };
const Coefficients gentle { -0.4, 0.1, 0.7, 0.2, 0.1 };

void processMono (BiquadCascade& cascade, std::vector<float>& x, int blockSize)
{
    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
    {
        float* p = x.data() + start;
        cascade.process (&p, (int) std::min ((size_t) blockSize, x.size() - start), 1);
    }
}
} // namespace

TEST (BiquadCascade, NewCascadePassesSignalUnchanged)
{
    BiquadCascade cascade;
    EXPECT_EQ (cascade.numSections, 0);
    EXPECT_EQ (cascade.rampLength, 32);

    auto left = testutil::noise (300, 1);
    auto right = testutil::noise (300, 2);
    const auto l0 = left, r0 = right;
    float* channels[] = { left.data(), right.data() };
    cascade.process (channels, 300, 2);
    EXPECT_EQ (left, l0);
    EXPECT_EQ (right, r0);

    // One identity section in use changes nothing either.
    cascade.setTarget (0, Coefficients {});
    cascade.startRamp (1);
    cascade.process (channels, 300, 2);
    EXPECT_EQ (left, l0);
    EXPECT_EQ (right, r0);
}

TEST (BiquadCascade, SinglePoleImpulseResponseHalvesEachSample)
{
    BiquadCascade cascade;
    Coefficients c;
    c.a1 = -0.5;
    cascade.setTarget (0, c);
    cascade.startRamp (1);
    cascade.resetState (1);

    std::vector<float> x (24, 0.0f);
    x[0] = 1.0f;
    processMono (cascade, x, 24);
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ (x[(size_t) k], std::ldexp (1.0f, -k)) << "sample " << k;
}

TEST (BiquadCascade, RampOf32AdvancesOverBlocksOf10)
{
    BiquadCascade cascade; // ramp length 32 after construction
    cascade.setTarget (0, gainOnly (2.0));
    cascade.startRamp (1);

    std::vector<float> x (40, 1.0f);
    const int expectedRemaining[] = { 22, 12, 2, 0 };
    for (int block = 0; block < 4; ++block)
    {
        float* p = x.data() + 10 * block;
        cascade.process (&p, 10, 1);
        EXPECT_EQ (cascade.rampRemaining, expectedRemaining[block]) << "block " << block;
    }

    // Sample s used b0 = 1 + s/32 while the ramp ran, then the fixed end value.
    for (int s = 0; s < 40; ++s)
        EXPECT_NEAR (x[(size_t) s], 1.0 + std::min (s, 32) / 32.0, 1e-6) << "sample " << s;
    EXPECT_NEAR (cascade.sections[0].current.b0, 2.0, 1e-12);

    // Designing twice within one ramp restarts the full ramp from the value reached.
    cascade.setTarget (0, gainOnly (0.0));
    cascade.startRamp (1);
    std::vector<float> y (16, 1.0f);
    processMono (cascade, y, 16); // halfway: b0 = 1
    cascade.setTarget (0, gainOnly (3.0));
    cascade.startRamp (1);
    std::vector<float> z (40, 1.0f);
    processMono (cascade, z, 7);
    for (int s = 0; s < 40; ++s)
        EXPECT_NEAR (z[(size_t) s], 1.0 + 2.0 * std::min (s, 32) / 32.0, 1e-6) << "sample " << s;
}

TEST (BiquadCascade, TwoChannelsSeeTheSameCoefficientsAsOne)
{
    const auto a = testutil::noise (700, 11);
    const auto b = testutil::sine (300.0, 48000.0, 700, 0.7);

    const auto prepare = [] (BiquadCascade& c)
    {
        c.setRampLength (480);
        c.setTarget (0, gentle);
        c.setTarget (1, resonant);
        c.startRamp (2);
        c.resetState (2);
        // A redesign that glides over the whole test run.
        c.setTarget (0, resonant);
        c.setTarget (1, gentle);
        c.startRamp (2);
    };

    BiquadCascade stereo, monoA, monoB;
    prepare (stereo);
    prepare (monoA);
    prepare (monoB);

    auto left = a, right = b, onlyA = a, onlyB = b;
    for (int start = 0; start < 700; start += 100)
    {
        float* channels[] = { left.data() + start, right.data() + start };
        stereo.process (channels, 100, 2);
        float* pa = onlyA.data() + start;
        float* pb = onlyB.data() + start;
        monoA.process (&pa, 100, 1);
        monoB.process (&pb, 100, 1);
    }

    // Same coefficients and the same arithmetic per channel: identical samples.
    EXPECT_EQ (left, onlyA);
    EXPECT_EQ (right, onlyB);
    EXPECT_EQ (stereo.sections[0].current.a1, monoA.sections[0].current.a1);
    EXPECT_EQ (stereo.sections[1].current.b2, monoA.sections[1].current.b2);

    // And the filter really acted on both (a ramp between two non-trivial designs).
    EXPECT_GT (std::fabs (testutil::rms (left) - testutil::rms (a)), 0.01);
}

// Settled cascades of one to five sections (stereo runs sections in pairs where no ramp is
// running), in blocks of 1, 37 and 100 samples, with a ramp that ends inside a block: each
// channel of a stereo run gives exactly the samples of its own mono run, and the filter acts.
TEST (BiquadCascade, StereoMatchesMonoForEverySectionCount)
{
    const auto a = testutil::noise (1000, 21);
    const auto b = testutil::sine (440.0, 48000.0, 1000, 0.6);
    for (int numSections = 1; numSections <= 5; ++numSections)
        for (int blockSize : { 1, 37, 100 })
        {
            SCOPED_TRACE (std::to_string (numSections) + " sections, blocks of " + std::to_string (blockSize));
            const auto prepare = [numSections] (BiquadCascade& c)
            {
                c.setRampLength (50);
                for (int s = 0; s < numSections; ++s)
                    c.setTarget (s, s % 2 == 0 ? resonant : gentle);
                c.startRamp (numSections);
                c.resetState (2);
                for (int s = 0; s < numSections; ++s)
                    c.setTarget (s, s % 2 == 0 ? gentle : resonant);
                c.startRamp (numSections);
            };
            BiquadCascade stereo, monoA, monoB;
            prepare (stereo);
            prepare (monoA);
            prepare (monoB);

            auto left = a, right = b, onlyA = a, onlyB = b;
            for (int start = 0; start < 1000; start += blockSize)
            {
                const int n = std::min (blockSize, 1000 - start);
                float* channels[] = { left.data() + start, right.data() + start };
                stereo.process (channels, n, 2);
                float* pa = onlyA.data() + start;
                float* pb = onlyB.data() + start;
                monoA.process (&pa, n, 1);
                monoB.process (&pb, n, 1);
            }
            ASSERT_EQ (left, onlyA);
            ASSERT_EQ (right, onlyB);
            EXPECT_NE (left, a);
        }
}

TEST (BiquadCascade, ResetDuringRampLandsOnTargetsAndClearsMemory)
{
    BiquadCascade cascade;
    cascade.setRampLength (1000);
    cascade.setTarget (0, gentle);
    cascade.startRamp (1);

    auto x = testutil::noise (300, 5);
    processMono (cascade, x, 300);
    ASSERT_GT (cascade.rampRemaining, 0);

    cascade.resetState (1);
    EXPECT_EQ (cascade.rampRemaining, 0);
    EXPECT_EQ (cascade.sections[0].current.a1, gentle.a1);
    EXPECT_EQ (cascade.sections[0].current.a2, gentle.a2);
    EXPECT_EQ (cascade.sections[0].current.b0, gentle.b0);
    EXPECT_EQ (cascade.sections[0].current.b1, gentle.b1);
    EXPECT_EQ (cascade.sections[0].current.b2, gentle.b2);

    // The memory is clear: silence in gives silence out, and an impulse gives the
    // target section's own response, worked out here from its difference equation.
    std::vector<float> y (32, 0.0f);
    processMono (cascade, y, 32);
    EXPECT_EQ (testutil::peak (y), 0.0);

    y[0] = 1.0f;
    processMono (cascade, y, 32);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int k = 0; k < 32; ++k)
    {
        const double in = k == 0 ? 1.0 : 0.0;
        const double out = gentle.b0 * in + gentle.b1 * x1 + gentle.b2 * x2 - gentle.a1 * y1 - gentle.a2 * y2;
        x2 = x1; x1 = in; y2 = y1; y1 = out;
        EXPECT_NEAR (y[(size_t) k], out, 1e-7) << "sample " << k;
    }
}

TEST (BiquadCascade, NonFiniteInputDoesNotLatchIntoTheMemory)
{
    BiquadCascade cascade;
    cascade.setTarget (0, resonant);
    cascade.setTarget (1, gentle);
    cascade.startRamp (2);
    cascade.resetState (2);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto left = testutil::noise (64, 3);
        auto right = testutil::noise (64, 4);
        left[10] = bad;
        float* channels[] = { left.data(), right.data() };
        cascade.process (channels, 64, 2);

        // The untouched channel is unharmed, and the next block is clean on both.
        for (float v : right)
            ASSERT_TRUE (std::isfinite (v));

        left = testutil::noise (64, 5);
        right = testutil::noise (64, 6);
        channels[0] = left.data(); // the new vectors hold new blocks
        channels[1] = right.data();
        cascade.process (channels, 64, 2);
        for (size_t i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i])) << "sample " << i;
    }
}

TEST (BiquadCascade, ProcessDoesNotAllocate)
{
    BiquadCascade cascade;
    cascade.setRampLength (2400);
    for (int s = 0; s < BiquadCascade::maxSections; ++s)
        cascade.setTarget (s, s % 2 == 0 ? resonant : gentle);
    cascade.startRamp (BiquadCascade::maxSections);

    auto left = testutil::noise (512, 8);
    auto right = testutil::noise (512, 9);
    float* channels[] = { left.data(), right.data() };

    testutil::ScopedAllocationCounter counter;
    for (int block = 0; block < 8; ++block)
        cascade.process (channels, 512, 2);
    cascade.resetState (2);
    EXPECT_EQ (counter.count(), 0u);
}
