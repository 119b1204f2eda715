// Pitch tracker and tracking band filter: fundamental, latency, gain and rejection
// measured on the filtered signal.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/PitchTracker.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

namespace
{
using tesk::PitchTracker;

// Runs the tracker in place over the channels, in calls of the given sizes (repeated
// cyclically until the signal is used up).
void runTracker (PitchTracker& tracker, std::vector<std::vector<float>>& channels, const std::vector<int>& callSizes)
{
    const int total = (int) channels[0].size();
    size_t call = 0;
    for (int pos = 0; pos < total;)
    {
        const int n = std::min (callSizes[call++ % callSizes.size()], total - pos);
        float* pointers[2] {};
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + pos;
        tracker.process (tesk::ChannelView (pointers, (int) channels.size(), n));
        pos += n;
    }
}

std::vector<float> runMono (PitchTracker& tracker, const std::vector<float>& input, int blockSize)
{
    std::vector<std::vector<float>> channels { input };
    runTracker (tracker, channels, { blockSize });
    return channels[0];
}

std::vector<float> sum (const std::vector<float>& a, const std::vector<float>& b)
{
    std::vector<float> out (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = a[i] + b[i];
    return out;
}

// Prepares with the tracking settings the processor uses: cut-off half an octave above
// the fundamental, clarity threshold 0.85.
void prepareLikeProcessor (PitchTracker& tracker, int blockSize, int numChannels, double rate)
{
    tracker.prepare (blockSize, numChannels, (float) rate);
    tracker.cutoffOctaves = 0.5f;
    tracker.cutoffRatio = 1.4142135f;
    tracker.clarityThreshold = 0.85f;
}

float trackedHz (const PitchTracker& tracker, double rate)
{
    return (float) (tracker.f0.load() * rate);
}

TEST (PitchTracker, PassesThe200HzFundamentalAtUnitGainExactlyOneFrameLate)
{
    constexpr double rate = 48000.0;
    PitchTracker tracker;
    prepareLikeProcessor (tracker, 512, 1, rate);
    ASSERT_EQ (tracker.getLatencySamples(), 2048);

    // A 200 Hz tone with a strong 4th harmonic.
    const int length = (int) (3 * rate);
    const auto fundamental = testutil::sine (200.0, rate, length, 0.5);
    const auto harmonic = testutil::sine (800.0, rate, length, 0.25, 0.7);
    const auto input = sum (fundamental, harmonic);
    const auto output = runMono (tracker, input, 512);

    EXPECT_NEAR (trackedHz (tracker, rate), 200.0f, 1.0f);

    const int latency = 2048;
    const int start = (int) (2 * rate);
    const int count = 32768;

    const double gainDb = testutil::gainToDb (testutil::amplitudeAt (output, start, count, 200.0, rate)
                                              / testutil::amplitudeAt (input, start - latency, count, 200.0, rate));
    EXPECT_NEAR (gainDb, 0.0, 0.05);

    // The filter has zero phase, so the only shift is the frame delay: the phase of the
    // output equals that of the input one latency earlier (1 sample would be 1.5 degrees).
    const double phaseError = testutil::wrapPhase (testutil::sinePhaseAt (output, start, count, 200.0, rate)
                                                   - testutil::sinePhaseAt (input, start - latency, count, 200.0, rate));
    EXPECT_NEAR (phaseError * 180.0 / testutil::pi, 0.0, 0.05);

    const double harmonicDb = testutil::gainToDb (testutil::amplitudeAt (output, start, count, 800.0, rate)
                                                  / testutil::amplitudeAt (input, start - latency, count, 800.0, rate));
    EXPECT_LT (harmonicDb, -70.0);

    // Sample by sample, the output is the fundamental one frame late.
    std::vector<float> residual ((size_t) count);
    for (int i = 0; i < count; ++i)
        residual[(size_t) i] = output[(size_t) (start + i)] - fundamental[(size_t) (start + i - latency)];
    EXPECT_LT (testutil::gainToDb (testutil::rms (residual) / testutil::rms (fundamental, start, count)), -45.0);
}

TEST (PitchTracker, LatencyIsTheFrameLengthChosenFromTheRate)
{
    struct Case
    {
        double rate;
        int frame;
        int ringCapacity; // smallest power of two holding a 512-sample block plus two frames
    };
    const Case cases[] = { { 44100.0, 2048, 8192 }, { 48000.0, 2048, 8192 }, { 96000.0, 4096, 16384 }, { 192000.0, 8192, 32768 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        PitchTracker tracker;
        tracker.prepare (512, 1, (float) c.rate);

        EXPECT_EQ (tracker.analysisSize, c.frame);
        EXPECT_EQ (tracker.getLatencySamples(), c.frame);
        EXPECT_EQ (tracker.hop, c.frame / 4);
        EXPECT_EQ (tracker.detector.getSize(), c.frame);
        EXPECT_EQ (tracker.detector.transform->size, 2 * c.frame);
        EXPECT_EQ (tracker.transform->size, c.frame);
        EXPECT_EQ (tracker.inputRings[0].capacity, c.ringCapacity);
        EXPECT_EQ (tracker.outputRings[0].capacity, c.ringCapacity);

        // A tracked fundamental of 0.2 cycles per sample puts the cut-off above Nyquist,
        // so broadband noise passes; being aperiodic, the noise never replaces it.
        tracker.f0.store (0.2f);
        const auto input = testutil::noise (6 * c.frame, 3, 0.5);
        const auto output = runMono (tracker, input, 512);

        EXPECT_EQ (testutil::bestLag (input, output, 2 * c.frame), c.frame);
        EXPECT_EQ (tracker.f0.load(), 0.2f);
    }
}

TEST (PitchTracker, OutputDoesNotDependOnHowCallsAreSplit)
{
    constexpr double rate = 48000.0;
    const int length = (int) (1.5 * rate);
    const int change = (int) (0.6 * rate);

    // Stereo, with the pitch changing half-way so that the cut-off moves between hops.
    std::vector<float> left = testutil::sine (150.0, rate, length, 0.4);
    const auto upper = testutil::sine (260.0, rate, length, 0.4);
    std::copy (upper.begin() + change, upper.end(), left.begin() + change);
    const auto hiss = testutil::noise (length, 9, 0.02);
    const auto right = sum (left, hiss);

    auto run = [&] (const std::vector<int>& callSizes)
    {
        PitchTracker tracker;
        prepareLikeProcessor (tracker, 512, 2, rate);
        std::vector<std::vector<float>> channels { left, right };
        runTracker (tracker, channels, callSizes);
        return std::make_pair (channels, tracker.f0.load());
    };

    const auto reference = run ({ 512 });
    ASSERT_GT (testutil::rms (reference.first[0], length / 2), 0.1);
    EXPECT_NEAR (reference.second * rate, 260.0, 1.0);

    std::mt19937 random (42);
    std::uniform_int_distribution<int> size (1, 512);
    std::vector<int> randomSizes (4000);
    for (auto& s : randomSizes)
        s = size (random);

    const std::vector<std::vector<int>> splits { randomSizes, { 1, 2, 3, 700 }, { 64 }, { length } };
    for (const auto& split : splits)
    {
        SCOPED_TRACE (testing::Message() << "first call " << split.front() << " of " << split.size());
        const auto result = run (split);
        EXPECT_TRUE (result.first[0] == reference.first[0]);
        EXPECT_TRUE (result.first[1] == reference.first[1]);
        EXPECT_EQ (result.second, reference.second);
    }
}

TEST (PitchTracker, FundamentalIsFlooredAcceptedOnlyWhenClearAndBelowAQuarter)
{
    constexpr double rate = 48000.0;
    PitchTracker tracker;
    prepareLikeProcessor (tracker, 512, 1, rate);
    ASSERT_EQ (tracker.f0.load(), 0.0f);

    // Silence: nothing happens before the first hop, then the 50 Hz floor applies.
    runMono (tracker, std::vector<float> (511, 0.0f), 511);
    EXPECT_EQ (tracker.f0.load(), 0.0f);
    runMono (tracker, std::vector<float> (1, 0.0f), 1);
    EXPECT_FLOAT_EQ (trackedHz (tracker, rate), 50.0f);

    runMono (tracker, testutil::sine (200.0, rate, (int) (0.5 * rate), 0.5), 512);
    const float locked = tracker.f0.load();
    EXPECT_NEAR (locked * rate, 200.0, 1.0);

    // Noise is not periodic enough: once the frames hold only noise, the fundamental
    // stays exactly where it was (the frames that still hold some tone may refine it).
    const auto hiss = testutil::noise ((int) rate, 5, 0.5);
    const std::vector<float> firstHiss (hiss.begin(), hiss.begin() + 4096);
    const std::vector<float> laterHiss (hiss.begin() + 4096, hiss.end());
    runMono (tracker, firstHiss, 512);
    const float held = tracker.f0.load();
    EXPECT_NEAR (held * rate, locked * rate, 1.0);
    runMono (tracker, laterHiss, 512);
    EXPECT_EQ (tracker.f0.load(), held);

    // A clear 16 kHz tone (a third of the rate) lies above a quarter of the rate: a fresh
    // tracker ignores it and stays at the 50 Hz floor.
    const auto high = testutil::sine (16000.0, rate, (int) (0.5 * rate), 0.5);
    tesk::PitchDetector detector;
    detector.setSize (2048);
    const auto detected = detector.detect (high.data() + 10000, tesk::PitchDetector::normalisedDifference);
    ASSERT_GT (detected.clarity, 0.85f);
    ASSERT_GT (detected.frequency, 0.25f);

    PitchTracker fresh;
    prepareLikeProcessor (fresh, 512, 1, rate);
    runMono (fresh, high, 512);
    EXPECT_FLOAT_EQ (trackedHz (fresh, rate), 50.0f);
}

TEST (PitchTracker, RepeatedPrepareKeepsTheFundamentalAndCanAddAChannel)
{
    constexpr double rate = 48000.0;
    PitchTracker tracker;
    prepareLikeProcessor (tracker, 512, 1, rate);
    runMono (tracker, testutil::sine (200.0, rate, (int) (0.5 * rate), 0.5), 512);
    const float locked = tracker.f0.load();
    ASSERT_NEAR (locked * rate, 200.0, 1.0);

    // Same rate and block size, now stereo: the fundamental survives.
    tracker.prepare (512, 2, (float) rate);
    EXPECT_EQ (tracker.f0.load(), locked);
    EXPECT_EQ (tracker.monoFrame.size, 2048);
    EXPECT_EQ (tracker.frames.getNumChannels(), 2);

    // Both channels come out one frame late at unit gain.
    const int length = (int) rate;
    const auto left = testutil::sine (200.0, rate, length, 0.5);
    const auto right = testutil::sine (200.0, rate, length, 0.3, 1.0);
    std::vector<std::vector<float>> channels { left, right };
    runTracker (tracker, channels, { 512 });

    const int start = length / 2;
    const int count = 16384;
    for (int c = 0; c < 2; ++c)
    {
        const auto& in = c == 0 ? left : right;
        const double gainDb = testutil::gainToDb (testutil::amplitudeAt (channels[(size_t) c], start, count, 200.0, rate)
                                                  / testutil::amplitudeAt (in, start - 2048, count, 200.0, rate));
        EXPECT_NEAR (gainDb, 0.0, 0.05) << "channel " << c;
        const double phaseError = testutil::wrapPhase (testutil::sinePhaseAt (channels[(size_t) c], start, count, 200.0, rate)
                                                       - testutil::sinePhaseAt (in, start - 2048, count, 200.0, rate));
        EXPECT_NEAR (phaseError, 0.0, 0.002) << "channel " << c;
    }

    // A new block size forgets the fundamental; a new rate also chooses a new frame.
    tracker.prepare (256, 2, (float) rate);
    EXPECT_EQ (tracker.f0.load(), 0.0f);
    tracker.prepare (256, 2, 96000.0f);
    EXPECT_EQ (tracker.getLatencySamples(), 4096);
}

TEST (PitchTracker, ProcessAndUnchangedPrepareAllocateNothing)
{
    constexpr double rate = 48000.0;
    PitchTracker tracker;
    prepareLikeProcessor (tracker, 512, 2, rate);

    std::vector<std::vector<float>> channels { testutil::sine (200.0, rate, 48000, 0.5), testutil::noise (48000, 1, 0.1) };
    const std::vector<int> blocks { 512 };
    const std::vector<int> smallBlocks { 100 };

    testutil::ScopedAllocationCounter counter;
    runTracker (tracker, channels, blocks);
    tracker.prepare (512, 2, (float) rate); // as the processor does between blocks after a bypass
    runTracker (tracker, channels, smallBlocks);
    EXPECT_EQ (counter.count(), 0u);
}
} // namespace
