// Gain and stereo-position ramps: linear glides measured on the samples they scale,
// exact arrival however the blocks are cut, the balance law at rest and while moving,
// and bad targets that must not latch.

#include "dsp/GainRamp.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using tesk::ChannelView;
using tesk::GainRamp;
using tesk::PanRamp;

GainRamp idleRamp (float value, float length)
{
    GainRamp r;
    r.length = length;
    r.target = value;
    r.reset();
    return r;
}

/** Applies the ramp to a run of ones cut into blocks of blockSize; returns the gains. */
std::vector<float> gainsOverBlocks (GainRamp& ramp, int numSamples, int blockSize)
{
    std::vector<float> x ((size_t) numSamples, 1.0f);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        float* p = x.data() + start;
        ramp.apply (ChannelView (&p, 1, std::min (blockSize, numSamples - start)));
    }
    return x;
}

// Balance law written out from its definition: with a = min (|p|, 1),
// p >= 0: L' = sqrt (1 - a) L, R' = sqrt (a/2) L + sqrt (1 - a/2) R; p < 0 mirrors.
void balanced (float p, float l, float r, float& outL, float& outR)
{
    const double a = std::min (std::fabs ((double) p), 1.0);
    if (p >= 0.0f)
    {
        outL = (float) (std::sqrt (1.0 - a) * l);
        outR = (float) (std::sqrt (a / 2.0) * l + std::sqrt (1.0 - a / 2.0) * r);
    }
    else
    {
        outL = (float) (std::sqrt (1.0 - a / 2.0) * l + std::sqrt (a / 2.0) * r);
        outR = (float) (std::sqrt (1.0 - a) * r);
    }
}
} // namespace

TEST (GainRamp, GlidesLinearlyOverItsLengthInBlocksOfFour)
{
    GainRamp ramp = idleRamp (0.0f, 10.0f);
    ramp.setTarget (1.0f);

    std::vector<float> left (4, 1.0f), right (4, -2.0f);
    float* channels[] = { left.data(), right.data() };
    ramp.apply (ChannelView (channels, 2, 4));

    EXPECT_NEAR (ramp.current, 0.4f, 1e-6f);
    EXPECT_EQ (ramp.remaining, 6.0f);
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_NEAR (left[(size_t) s], 0.1f * (float) s, 1e-6f) << "sample " << s;
        EXPECT_NEAR (right[(size_t) s], -0.2f * (float) s, 1e-6f) << "sample " << s;
    }

    // The same ramp from the start, over 16 samples in blocks of 4: 0.1 s up to 10, then 1.
    GainRamp fresh = idleRamp (0.0f, 10.0f);
    fresh.setTarget (1.0f);
    const auto gains = gainsOverBlocks (fresh, 16, 4);
    for (int s = 0; s < 16; ++s)
        EXPECT_NEAR (gains[(size_t) s], std::min (0.1f * (float) s, 1.0f), 1e-6f) << "sample " << s;
    EXPECT_FALSE (fresh.isRunning());
}

TEST (GainRamp, LandsExactlyOnTargetHoweverTheBlocksAreCut)
{
    for (int blockSize : { 1, 3, 7, 10, 64, 2205, 5000 })
    {
        GainRamp ramp = idleRamp (0.3f, 2205.0f); // 50 ms at 44.1 kHz
        ramp.setTarget (0.7071f);
        const auto gains = gainsOverBlocks (ramp, 4410, blockSize);

        EXPECT_EQ (ramp.current, 0.7071f) << "block " << blockSize;
        EXPECT_EQ (ramp.remaining, 0.0f) << "block " << blockSize;
        EXPECT_EQ (gains[2205], 0.7071f) << "block " << blockSize;
        EXPECT_EQ (gains.back(), 0.7071f) << "block " << blockSize;
        // Halfway the value is the midpoint, with no drift from accumulation.
        EXPECT_NEAR (gains[1102], 0.3f + (0.7071f - 0.3f) * 1102.0f / 2205.0f, 2e-6f) << "block " << blockSize;
    }
}

TEST (GainRamp, RepeatedTargetChangesNothingEvenWhileRunning)
{
    GainRamp ramp = idleRamp (0.0f, 10.0f);
    ramp.setTarget (1.0f);
    gainsOverBlocks (ramp, 3, 3);

    const GainRamp before = ramp;
    ramp.setTarget (1.0f);
    EXPECT_EQ (ramp.current, before.current);
    EXPECT_EQ (ramp.step, before.step);
    EXPECT_EQ (ramp.remaining, before.remaining);
}

TEST (GainRamp, NewTargetMidRampStartsFromTheValueReached)
{
    GainRamp ramp = idleRamp (0.0f, 10.0f);
    ramp.setTarget (1.0f);
    gainsOverBlocks (ramp, 4, 4); // reaches 0.4

    ramp.setTarget (0.0f); // a fresh 10-sample ramp from 0.4 down to 0
    const auto gains = gainsOverBlocks (ramp, 12, 5);
    for (int s = 0; s < 12; ++s)
        EXPECT_NEAR (gains[(size_t) s], std::max (0.4f - 0.04f * (float) s, 0.0f), 1e-6f) << "sample " << s;
    EXPECT_EQ (ramp.current, 0.0f);
}

TEST (GainRamp, RampNotAppliedDoesNotAdvance)
{
    GainRamp ramp = idleRamp (0.0f, 10.0f);
    ramp.setTarget (1.0f);
    gainsOverBlocks (ramp, 4, 4);

    // Some blocks pass in which the ramp is not applied; it then resumes at 0.4.
    const auto gains = gainsOverBlocks (ramp, 8, 8);
    for (int s = 0; s < 8; ++s)
        EXPECT_NEAR (gains[(size_t) s], std::min (0.4f + 0.1f * (float) s, 1.0f), 1e-6f) << "sample " << s;
}

TEST (GainRamp, IdleScalesByCurrentAndLeavesUnityUntouched)
{
    auto x = testutil::noise (256, 7);
    const auto original = x;
    float* p = x.data();

    GainRamp unity = idleRamp (1.0f, 32.0f);
    unity.apply (ChannelView (&p, 1, 256));
    EXPECT_EQ (x, original);

    GainRamp half = idleRamp (0.5f, 32.0f);
    half.apply (ChannelView (&p, 1, 256));
    EXPECT_NEAR (testutil::rms (x), 0.5 * testutil::rms (original), 1e-9);
}

TEST (GainRamp, NonFiniteTargetsNeverLatch)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (float value : bad)
    {
        // Idle: the bad value is ignored.
        GainRamp idle = idleRamp (0.5f, 16.0f);
        idle.setTarget (value);
        EXPECT_EQ (idle.target, 0.5f);
        EXPECT_FALSE (idle.isRunning());

        // Running: the ramp goes on to its previous target.
        GainRamp running = idleRamp (0.0f, 16.0f);
        running.setTarget (1.0f);
        gainsOverBlocks (running, 4, 4);
        running.setTarget (value);
        const auto gains = gainsOverBlocks (running, 32, 8);
        for (float g : gains)
            ASSERT_TRUE (std::isfinite (g));
        EXPECT_EQ (running.current, 1.0f);

        // A good target afterwards still ramps normally.
        running.setTarget (0.0f);
        gainsOverBlocks (running, 16, 16);
        EXPECT_EQ (running.current, 0.0f);
    }

    // A target whose step overflows jumps instead of ramping to infinity.
    GainRamp huge = idleRamp (-3.0e38f, 1.0f);
    huge.setTarget (3.0e38f);
    const auto gains = gainsOverBlocks (huge, 4, 4);
    for (float g : gains)
        EXPECT_TRUE (std::isfinite (g));
    EXPECT_EQ (huge.current, 3.0e38f);
}

TEST (GainRamp, LengthBelowOneSampleStillArrives)
{
    for (float length : { 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        GainRamp ramp = idleRamp (0.0f, length);
        ramp.setTarget (2.0f);
        const auto gains = gainsOverBlocks (ramp, 4, 4);
        EXPECT_EQ (gains[0], 0.0f);
        EXPECT_EQ (gains[1], 2.0f);
        EXPECT_EQ (ramp.current, 2.0f);
    }
}

TEST (GainRamp, ApplyDoesNotAllocate)
{
    std::vector<float> a (512, 1.0f), b (512, 1.0f);
    float* channels[] = { a.data(), b.data() };
    GainRamp gain = idleRamp (0.0f, 2400.0f);
    PanRamp pan;
    pan.reset();

    testutil::ScopedAllocationCounter counter;
    gain.setTarget (1.0f);
    pan.setTarget (0.5f);
    for (int block = 0; block < 8; ++block)
    {
        gain.apply (ChannelView (channels, 2, 512));
        pan.apply (ChannelView (channels, 2, 512));
    }
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
TEST (PanRamp, RestPositionsFollowTheBalanceLaw)
{
    const auto l = testutil::sine (440.0, 48000.0, 256, 0.8);
    const auto r = testutil::sine (1000.0, 48000.0, 256, 0.5);

    for (float position : { 0.0f, 1.0f, -1.0f, 0.25f, -0.6f, 3.0f })
    {
        PanRamp pan;
        pan.target = position;
        pan.reset();

        auto left = l, right = r;
        float* channels[] = { left.data(), right.data() };
        pan.apply (ChannelView (channels, 2, 256));

        for (size_t i = 0; i < l.size(); ++i)
        {
            float expectedL, expectedR;
            balanced (position, l[i], r[i], expectedL, expectedR);
            ASSERT_NEAR (left[i], expectedL, 1e-6f) << "position " << position << " sample " << i;
            ASSERT_NEAR (right[i], expectedR, 1e-6f) << "position " << position << " sample " << i;
        }
    }

    // Position 0 is exactly the identity; +1 silences the left and puts sqrt(1/2) of
    // the sum on the right.
    PanRamp centre;
    centre.reset();
    auto left = l, right = r;
    float* channels[] = { left.data(), right.data() };
    centre.apply (ChannelView (channels, 2, 256));
    EXPECT_EQ (left, l);
    EXPECT_EQ (right, r);

    PanRamp hard;
    hard.target = 1.0f;
    hard.reset();
    hard.apply (ChannelView (channels, 2, 256));
    EXPECT_EQ (testutil::peak (left), 0.0);
    std::vector<float> sum (256);
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = (float) (std::sqrt (0.5) * (l[i] + r[i]));
    for (size_t i = 0; i < sum.size(); ++i)
        ASSERT_NEAR (right[i], sum[i], 1e-6f);
}

TEST (PanRamp, PositionGlidesSampleBySample)
{
    PanRamp pan;
    pan.length = 100.0f;
    pan.target = -0.5f;
    pan.reset();
    pan.setTarget (0.5f);

    // The matrix is the target's at once.
    EXPECT_NEAR (pan.m00, std::sqrt (0.5f), 1e-6f);
    EXPECT_EQ (pan.m01, 0.0f);

    std::vector<float> left (160, 1.0f), right (160, 0.25f);
    for (int start = 0; start < 160; start += 32)
    {
        float* channels[] = { left.data() + start, right.data() + start };
        pan.apply (ChannelView (channels, 2, 32));
    }

    for (int i = 0; i < 160; ++i)
    {
        // Near p = 0 the law has a square-root corner, where float rounding of the
        // position shows; one sample of offset would still be 20 times the tolerance.
        const float p = (float) std::min (-0.5 + 0.01 * i, 0.5);
        float expectedL, expectedR;
        balanced (p, 1.0f, 0.25f, expectedL, expectedR);
        ASSERT_NEAR (left[(size_t) i], expectedL, 3e-4f) << "sample " << i;
        ASSERT_NEAR (right[(size_t) i], expectedR, 3e-4f) << "sample " << i;
    }
    EXPECT_EQ (pan.current, 0.5f);
}

TEST (PanRamp, BadInputIsIgnored)
{
    PanRamp pan;
    pan.target = 0.5f;
    pan.reset();

    pan.setTarget (std::numeric_limits<float>::quiet_NaN());
    pan.setTarget (std::numeric_limits<float>::infinity());
    EXPECT_EQ (pan.target, 0.5f);
    EXPECT_FALSE (pan.isRunning());
    EXPECT_TRUE (std::isfinite (pan.m00) && std::isfinite (pan.m10) && std::isfinite (pan.m11));

    // A mono view is left alone.
    std::vector<float> mono (64, 1.0f);
    float* p = mono.data();
    pan.apply (ChannelView (&p, 1, 64));
    EXPECT_EQ (mono, std::vector<float> (64, 1.0f));
}
