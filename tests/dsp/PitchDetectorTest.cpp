// Pitch detector: period estimates measured on synthetic frames.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/PitchDetector.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

namespace
{
using tesk::PitchDetector;

constexpr int method = PitchDetector::normalisedDifference;

// A frame of a sine with the given period in samples (sample rate 1).
std::vector<float> sineWithPeriod (double period, int n, double phase = 0.0, double amplitude = 0.5)
{
    return testutil::sine (1.0 / period, 1.0, n, amplitude, phase);
}

TEST (PitchDetector, FindsThePeriodOfSinesWithinATenthOfAPercent)
{
    struct Case
    {
        double period;
        double phase;
        double amplitude;
    };
    // Integer and fractional periods, from short ones to a third of the frame.
    const Case cases[] = { { 100.0, 0.0, 0.5 },  { 100.0, 1.3, 0.01 }, { 37.25, 0.4, 1.0 },
                           { 240.0, 2.0, 0.25 }, { 313.7, 0.0, 0.5 },  { 680.0, 0.9, 0.5 } };

    PitchDetector detector;
    detector.setSize (2048);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "period " << c.period << " phase " << c.phase);
        const auto frame = sineWithPeriod (c.period, 2048, c.phase, c.amplitude);
        const auto result = detector.detect (frame.data(), method);

        EXPECT_NEAR (result.frequency, 1.0 / c.period, 0.001 / c.period);
        EXPECT_GT (result.clarity, 0.95f);
    }
}

TEST (PitchDetector, FindsTheFundamentalOfAHarmonicRichTone)
{
    // Sawtooth-like tone with a weak fundamental: harmonic 2 is twice as strong. The
    // fundamental's period, not half of it, is the answer.
    PitchDetector detector;
    detector.setSize (2048);

    const double period = 200.0;
    std::vector<float> frame (2048);
    for (int i = 0; i < 2048; ++i)
    {
        const double phase = 2.0 * testutil::pi * i / period;
        frame[(size_t) i] = (float) (0.2 * std::sin (phase) + 0.4 * std::sin (2.0 * phase + 0.3)
                                     + 0.2 * std::sin (3.0 * phase + 1.1) + 0.1 * std::sin (5.0 * phase));
    }

    const auto result = detector.detect (frame.data(), method);
    EXPECT_NEAR (result.frequency, 1.0 / period, 0.001 / period);
    EXPECT_GT (result.clarity, 0.9f);
}

TEST (PitchDetector, PeriodNeedsTwoPeriodsInTheFrame)
{
    // A period of 1500 samples lies beyond the lag range of a 2048-sample frame (lags up
    // to 1022): no minimum is found and the clarity is 0. A 4096-sample frame holds it.
    const auto frame = sineWithPeriod (1500.0, 4096);

    PitchDetector detector;
    detector.setSize (2048);
    const auto shortFrame = detector.detect (frame.data(), method);
    EXPECT_EQ (shortFrame.clarity, 0.0f);

    detector.setSize (4096);
    ASSERT_EQ (detector.getSize(), 4096);
    ASSERT_EQ (detector.transform->size, 8192);
    const auto longFrame = detector.detect (frame.data(), method);
    EXPECT_NEAR (longFrame.frequency, 1.0 / 1500.0, 0.001 / 1500.0);
    EXPECT_GT (longFrame.clarity, 0.95f);
}

TEST (PitchDetector, NoiseAndSilenceAreNotPitched)
{
    PitchDetector detector;
    detector.setSize (2048);

    for (unsigned seed : { 1u, 7u, 12345u })
    {
        const auto frame = testutil::noise (2048, seed, 0.5);
        const auto result = detector.detect (frame.data(), method);
        EXPECT_LT (result.clarity, 0.6f) << "seed " << seed;
    }

    // Silence: the difference function is 0 everywhere, no minimum exists, so the lag
    // stays 1 (frequency 1) with clarity 0.
    const std::vector<float> silence (2048, 0.0f);
    const auto quiet = detector.detect (silence.data(), method);
    EXPECT_EQ (quiet.frequency, 1.0f);
    EXPECT_EQ (quiet.clarity, 0.0f);

    // Only one method exists; asking for another gives the same "no pitch" answer.
    const auto frame = sineWithPeriod (100.0, 2048);
    const auto other = detector.detect (frame.data(), 0);
    EXPECT_EQ (other.frequency, 1.0f);
    EXPECT_EQ (other.clarity, 0.0f);
}

TEST (PitchDetector, DetectAllocatesNothing)
{
    PitchDetector detector;
    detector.setSize (2048);
    const auto frame = sineWithPeriod (100.0, 2048);

    testutil::ScopedAllocationCounter counter;
    for (int i = 0; i < 4; ++i)
        detector.detect (frame.data(), method);
    EXPECT_EQ (counter.count(), 0u);
}
} // namespace
