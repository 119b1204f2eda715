#include "dsp/FastConvFade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

namespace
{
using Signal = tesk::FastConvFade::Signal;

Signal signalOf (const std::vector<float>& v) { return { v.data(), (int) v.size() }; }

// Linear convolution y[n] = sum h[k] x[n - k] in double precision, as long as x.
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y (x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        double sum = 0.0;
        const std::size_t kMax = std::min (n + 1, h.size());
        for (std::size_t k = 0; k < kMax; ++k)
            sum += (double) h[k] * x[n - k];
        y[n] = sum;
    }
    return y;
}

/** Runs x[start, end) through the convolver in calls that cycle through callSizes, and
    writes the output into y[start, end). */
void run (tesk::FastConvFade& conv, const std::vector<float>& x, std::vector<float>& y,
          std::size_t start, std::size_t end, const std::vector<int>& callSizes)
{
    std::size_t pos = start, index = 0;
    while (pos < end)
    {
        const int chunk = (int) std::min<std::size_t> ((std::size_t) callSizes[index++ % callSizes.size()], end - pos);
        conv.process ({ x.data() + pos, chunk }, y.data() + pos, chunk);
        pos += (std::size_t) chunk;
    }
}

std::vector<float> runAll (tesk::FastConvFade& conv, const std::vector<float>& x, const std::vector<int>& callSizes)
{
    std::vector<float> y (x.size(), 0.0f);
    run (conv, x, y, 0, x.size(), callSizes);
    return y;
}

/** Largest |y - expected| over [start, end). */
double maxError (const std::vector<float>& y, const std::vector<double>& expected, std::size_t start = 0, std::size_t end = 0)
{
    if (end == 0)
        end = y.size();
    double worst = 0.0;
    for (std::size_t n = start; n < end; ++n)
        worst = std::max (worst, std::abs ((double) y[n] - expected[n]));
    return worst;
}

/** A random response whose convolution with full-scale noise stays near unit level. */
std::vector<float> randomResponse (int length, unsigned seed)
{
    return testutil::noise (length, seed, 1.0 / std::sqrt ((double) length));
}

/** Expected output of a crossfade from ya to yb: w = 0 before fadeStart, then rising by
    1/fadeLength per sample to 1. */
std::vector<double> fadeBetween (const std::vector<double>& ya, const std::vector<double>& yb, std::size_t fadeStart, int fadeLength)
{
    std::vector<double> y (ya.size());
    for (std::size_t n = 0; n < y.size(); ++n)
    {
        const double w = n < fadeStart ? 0.0 : std::min (1.0, (double) (n - fadeStart) / fadeLength);
        y[n] = ya[n] + (yb[n] - ya[n]) * w;
    }
    return y;
}

constexpr double tolerance = 1.0e-5;
constexpr int matchLength = 1765; // 40 ms + 1 at 44.1 kHz
} // namespace

TEST (FastConvFade, GeometryFollowsBlockSizeAndResponseLength)
{
    struct Case
    {
        int blockSize, length, partitionSize, fftSize, partitions;
    };
    const Case cases[] = {
        { 512, 1765, 512, 1024, 4 },
        { 300, 1765, 512, 1024, 4 },
        { 64, 1921, 64, 128, 31 },
        // Below 64 samples the partition stays at 64: one-sample partitions would sum the
        // whole tail at every sample.
        { 1, 10, 64, 128, 1 },
        { 16, 1921, 64, 128, 31 },
        { 513, 1024, 1024, 2048, 1 },
        { 512, 1, 512, 1024, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (c.blockSize) + ", length " + std::to_string (c.length));
        tesk::FastConvFade conv;
        std::vector<float> zeros ((std::size_t) c.length, 0.0f);
        ASSERT_TRUE (conv.prepare (c.blockSize, signalOf (zeros), 0));
        EXPECT_EQ (conv.getPartitionSize(), c.partitionSize);
        EXPECT_EQ (conv.getFFTSize(), c.fftSize);
        EXPECT_EQ (conv.getNumPartitions(), c.partitions);
        EXPECT_EQ (conv.getLatency(), c.length);
        EXPECT_FALSE (conv.isFading());
    }
}

TEST (FastConvFade, UnpreparedZeroBlockAndEmptyResponseStaySilent)
{
    const auto x = testutil::noise (600, 5u);
    const std::vector<float> delta { 1.0f };

    tesk::FastConvFade unprepared;
    std::vector<float> y (600, 7.0f);
    unprepared.process (signalOf (x), y.data(), 600);
    EXPECT_EQ (testutil::peak (y), 0.0);
    unprepared.loadImpulseResponse (signalOf (delta)); // ignored before prepare
    EXPECT_FALSE (unprepared.isFading());

    tesk::FastConvFade zeroBlock;
    EXPECT_FALSE (zeroBlock.prepare (0, signalOf (delta), 0));
    std::fill (y.begin(), y.end(), 7.0f);
    zeroBlock.process (signalOf (x), y.data(), 600);
    EXPECT_EQ (testutil::peak (y), 0.0);

    tesk::FastConvFade noResponse;
    EXPECT_TRUE (noResponse.prepare (512, { delta.data(), 0 }, 0));
    EXPECT_EQ (noResponse.getLatency(), 0);
    std::fill (y.begin(), y.end(), 7.0f);
    noResponse.process (signalOf (x), y.data(), 600);
    EXPECT_EQ (testutil::peak (y), 0.0);

    // A prepared convolver that was then prepared with block size 0 is silent again.
    tesk::FastConvFade reprepared;
    ASSERT_TRUE (reprepared.prepare (64, signalOf (delta), 0));
    EXPECT_FALSE (reprepared.prepare (0, signalOf (delta), 0));
    std::fill (y.begin(), y.end(), 7.0f);
    reprepared.process (signalOf (x), y.data(), 600);
    EXPECT_EQ (testutil::peak (y), 0.0);
}

// Zero latency: a unit impulse passes the input through unchanged, in any call size.
TEST (FastConvFade, DeltaResponseIsTheIdentityWithoutDelay)
{
    const auto x = testutil::noise (3000, 9u);

    for (const std::vector<int>& calls : std::vector<std::vector<int>> { { 512 }, { 1 }, { 7 }, { 100, 412, 3 } })
    {
        SCOPED_TRACE ("first chunk " + std::to_string (calls[0]));
        tesk::FastConvFade conv;
        const std::vector<float> delta { 1.0f };
        ASSERT_TRUE (conv.prepare (512, signalOf (delta), 0));
        const auto y = runAll (conv, x, calls);
        for (std::size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR (y[n], x[n], 1.0e-6) << "sample " << n;
        EXPECT_EQ (testutil::bestLag (x, y, 20), 0);
    }

    // 0, 0, 1 delays by exactly two samples.
    tesk::FastConvFade conv;
    const std::vector<float> twoLate { 0.0f, 0.0f, 1.0f };
    ASSERT_TRUE (conv.prepare (512, signalOf (twoLate), 0));
    const auto y = runAll (conv, x, { 7 });
    EXPECT_NEAR (y[0], 0.0f, 1.0e-6);
    EXPECT_NEAR (y[1], 0.0f, 1.0e-6);
    for (std::size_t n = 2; n < x.size(); ++n)
        ASSERT_NEAR (y[n], x[n - 2], 1.0e-6) << "sample " << n;
    EXPECT_EQ (testutil::bestLag (x, y, 20), 2);
}

// A 40 ms response across partitions, against a direct convolution, for host calls of
// several sizes and for several prepared block sizes.
TEST (FastConvFade, RandomResponseMatchesDirectConvolution)
{
    const auto h = randomResponse (matchLength, 21u);
    const auto x = testutil::noise (6000, 22u);
    const auto expected = directConvolution (x, h);

    struct Case
    {
        int blockSize;
        std::vector<int> calls;
    };
    const Case cases[] = {
        { 512, { 1 } },
        { 512, { 7 } },
        { 512, { 512 } },
        { 512, { 300, 1, 211, 512, 64 } },
        { 300, { 300 } },
        { 64, { 7 } },
        { 1, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("block " + std::to_string (c.blockSize) + ", first chunk " + std::to_string (c.calls[0]));
        tesk::FastConvFade conv;
        ASSERT_TRUE (conv.prepare (c.blockSize, signalOf (h), 0));
        const auto y = runAll (conv, x, c.calls);
        EXPECT_LT (maxError (y, expected), tolerance);
        EXPECT_GT (testutil::rms (y), 0.2); // the comparison is not against silence
    }

    // In place: the output overwrites the input buffer.
    tesk::FastConvFade conv;
    ASSERT_TRUE (conv.prepare (512, signalOf (h), 0));
    auto io = x;
    for (std::size_t pos = 0; pos < io.size(); pos += 7)
    {
        const int chunk = (int) std::min<std::size_t> (7, io.size() - pos);
        conv.process ({ io.data() + pos, chunk }, io.data() + pos, chunk);
    }
    EXPECT_LT (maxError (io, expected), tolerance);
}

// Without the precomputed tail the convolver sums all partitions once per partition and
// works one partition behind.
TEST (FastConvFade, DeferredModeIsOnePartitionLate)
{
    const auto h = randomResponse (matchLength, 31u);
    const auto x = testutil::noise (5000, 32u);
    const auto direct = directConvolution (x, h);

    for (int chunk : { 512, 7 })
    {
        tesk::FastConvFade conv (nullptr, false);
        ASSERT_TRUE (conv.prepare (512, signalOf (h), 0));
        const auto y = runAll (conv, x, { chunk });

        std::vector<double> expected (x.size(), 0.0);
        for (std::size_t n = 512; n < x.size(); ++n)
            expected[n] = direct[n - 512];
        EXPECT_LT (maxError (y, expected), tolerance) << "chunk " << chunk;
    }
}

TEST (FastConvFade, ResponsesBelowTheSilenceThresholdAreSilent)
{
    const auto x = testutil::noise (2000, 41u);

    for (float peakValue : { 0.9e-5f, 1.1e-5f })
    {
        std::vector<float> h (100, 0.0f);
        h[0] = peakValue * 0.5f;
        h[37] = -peakValue;
        h[99] = peakValue * 0.25f;

        tesk::FastConvFade conv;
        ASSERT_TRUE (conv.prepare (64, signalOf (h), 0));
        const auto y = runAll (conv, x, { 64 });

        if (peakValue < 1.0e-5f)
        {
            EXPECT_EQ (testutil::peak (y), 0.0);
        }
        else
        {
            const auto expected = directConvolution (x, h);
            EXPECT_LT (maxError (y, expected), 1.0e-3 * peakValue);
            EXPECT_GT (testutil::peak (y), 0.5 * peakValue);
        }
    }
}

TEST (FastConvFade, FadeLengthFollowsTheSampleRate)
{
    tesk::FastConvFade conv;
    EXPECT_EQ (conv.getFadeLength(), 1024);
    EXPECT_FLOAT_EQ (conv.getFadeTime(), 20.0f);

    const std::vector<float> delta { 1.0f };
    ASSERT_TRUE (conv.prepare (512, signalOf (delta), 0));
    EXPECT_EQ (conv.getFadeLength(), 960); // prepare resets at the stored 48 kHz

    const std::pair<double, int> rates[] = { { 44100.0, 882 }, { 48000.0, 960 }, { 96000.0, 1920 }, { 8000.0, 160 } };
    for (const auto& [rate, length] : rates)
    {
        conv.reset (rate);
        EXPECT_EQ (conv.getFadeLength(), length) << rate;
    }

    conv.reset (44100.0);
    conv.setFadeTime (10.0f);
    EXPECT_EQ (conv.getFadeLength(), 441);
    conv.setFadeTime (20.0f);
    EXPECT_EQ (conv.getFadeLength(), 882);
}

// A response loaded mid-stream: the old response stays until the partition ends, then the
// output moves linearly to the new one over 882 samples at 44.1 kHz.
TEST (FastConvFade, LoadMidStreamKeepsOldResponseToPartitionEndThenFadesLinearly)
{
    const auto ha = randomResponse (matchLength, 51u);
    const auto hb = randomResponse (matchLength, 52u);
    const auto x = testutil::noise (8000, 53u);
    const auto ya = directConvolution (x, ha);
    const auto yb = directConvolution (x, hb);

    for (int chunk : { 7, 512, 1 })
    {
        SCOPED_TRACE ("chunk " + std::to_string (chunk));
        tesk::FastConvFade conv;
        ASSERT_TRUE (conv.prepare (512, signalOf (ha), 0));
        conv.reset (44100.0);
        ASSERT_EQ (conv.getFadeLength(), 882);

        // Load after 1400 input samples (inside the third partition, which ends at 1536).
        const std::size_t loadAt = chunk == 512 ? 1536 + 512 : 1400;
        const std::size_t partitionEnd = chunk == 512 ? loadAt + 512 : 1536;

        std::vector<float> y (x.size(), 0.0f);
        run (conv, x, y, 0, loadAt, { chunk });
        conv.loadImpulseResponse (signalOf (hb));
        EXPECT_TRUE (conv.isFading());
        run (conv, x, y, loadAt, partitionEnd, { chunk });
        EXPECT_TRUE (conv.isFading());

        // The fade ends at the first partition end after its 882 samples.
        const std::size_t swapAt = (partitionEnd + 882 + 511) / 512 * 512;
        run (conv, x, y, partitionEnd, swapAt - 1, { chunk });
        EXPECT_TRUE (conv.isFading());
        run (conv, x, y, swapAt - 1, swapAt, { chunk });
        EXPECT_FALSE (conv.isFading());
        run (conv, x, y, swapAt, x.size(), { chunk });

        const auto expected = fadeBetween (ya, yb, partitionEnd, 882);
        EXPECT_LT (maxError (y, ya, 0, partitionEnd), tolerance);
        EXPECT_LT (maxError (y, expected), tolerance);

        // Half-way through the fade the output is the even mixture.
        const std::size_t middle = partitionEnd + 441;
        EXPECT_NEAR (y[middle], 0.5 * (ya[middle] + yb[middle]), tolerance);
    }
}

// Fixture for reloads: responses made only of taps at multiples of the partition size, so
// that no partition's output spills into the next (the overlap stays zero) and the
// expected output can be written down exactly.
class FastConvFadeReload : public ::testing::Test
{
protected:
    static constexpr int partition = 512;
    static constexpr int fade = 960; // 20 ms at 48 kHz

    static std::vector<float> taps (float t0, float t1, float t2, float t3)
    {
        std::vector<float> h (1921, 0.0f);
        h[0] = t0;
        h[512] = t1;
        h[1024] = t2;
        h[1536] = t3;
        return h;
    }

    void SetUp() override
    {
        ASSERT_TRUE (conv.prepare (partition, signalOf (ha), 0));
        conv.reset (48000.0);
        ASSERT_EQ (conv.getFadeLength(), fade);
        ya = directConvolution (x, ha);
        yb = directConvolution (x, hb);
        yc = directConvolution (x, hc);
        y.assign (x.size(), 0.0f);
    }

    const std::vector<float> ha = taps (0.5f, -0.3f, 0.2f, 0.1f);
    const std::vector<float> hb = taps (-0.4f, 0.6f, 0.0f, -0.2f);
    const std::vector<float> hc = taps (0.3f, 0.3f, -0.5f, 0.25f);
    const std::vector<float> x = testutil::noise (9000, 61u);
    std::vector<double> ya, yb, yc;
    std::vector<float> y;
    tesk::FastConvFade conv;
};

// A second load while the fade is audible at weight 0.25 continues from the 75/25 mixture
// and fades from there to the newest response over a full fade length.
TEST_F (FastConvFadeReload, ReloadDuringAudibleFadeContinuesFromTheMixture)
{
    run (conv, x, y, 0, 1300, { 7 });
    conv.loadImpulseResponse (signalOf (hb));
    const std::size_t fadeStart = 1536;
    const std::size_t reloadAt = fadeStart + fade / 4; // weight 0.25
    run (conv, x, y, 1300, reloadAt, { 7 });

    conv.loadImpulseResponse (signalOf (hc));
    EXPECT_TRUE (conv.isFading());
    run (conv, x, y, reloadAt, x.size(), { 7 });
    EXPECT_FALSE (conv.isFading());

    const auto firstFade = fadeBetween (ya, yb, fadeStart, fade);
    std::vector<double> mixture (x.size());
    for (std::size_t n = 0; n < x.size(); ++n)
        mixture[n] = 0.75 * ya[n] + 0.25 * yb[n];
    const auto secondFade = fadeBetween (mixture, yc, reloadAt, fade);

    EXPECT_LT (maxError (y, firstFade, 0, reloadAt), tolerance);
    EXPECT_LT (maxError (y, secondFade, reloadAt, x.size()), tolerance);
    EXPECT_NEAR (y[reloadAt], mixture[reloadAt], tolerance);
    EXPECT_NEAR (y[reloadAt + fade / 2], 0.5 * (mixture[reloadAt + fade / 2] + yc[reloadAt + fade / 2]), tolerance);
}

// A second load before the first fade became audible replaces the pending response.
TEST_F (FastConvFadeReload, ReloadBeforeFadeIsAudibleReplacesThePendingResponse)
{
    run (conv, x, y, 0, 1100, { 7 });
    conv.loadImpulseResponse (signalOf (hb));
    run (conv, x, y, 1100, 1300, { 7 });
    conv.loadImpulseResponse (signalOf (hc));
    run (conv, x, y, 1300, x.size(), { 7 });

    EXPECT_LT (maxError (y, fadeBetween (ya, yc, 1536, fade)), tolerance);
}

// reset during a fade: the history is gone and the loaded response is heard alone at once.
TEST_F (FastConvFadeReload, ResetDuringFadeMakesTheLoadedResponseCurrent)
{
    run (conv, x, y, 0, 1300, { 7 });
    conv.loadImpulseResponse (signalOf (hb));
    run (conv, x, y, 1300, 1800, { 7 }); // audible from 1536
    ASSERT_TRUE (conv.isFading());

    conv.reset (48000.0);
    EXPECT_FALSE (conv.isFading());

    const std::vector<float> after (x.begin() + 1800, x.end());
    const auto expected = directConvolution (after, hb);
    const auto out = runAll (conv, after, { 7 });
    EXPECT_LT (maxError (out, expected), tolerance);
}

// Short calls are convolved in the time domain and long ones through the transforms; the
// two meet at every partition end. Whatever the host's call sizes, the same loads,
// copies and resets at the same input positions give the same output: in an audible
// fade, in a reload during it, across a reset and for a copied second channel.
TEST (FastConvFade, CallSizesDoNotChangeTheOutputThroughFadesReloadsAndResets)
{
    const auto ha = randomResponse (matchLength, 101u);
    const auto hb = randomResponse (matchLength, 102u);
    const auto hc = randomResponse (matchLength, 103u);
    const auto x0 = testutil::noise (9000, 104u);
    const auto x1 = testutil::noise (9000, 105u);

    struct Output { std::vector<float> left, right; };
    const auto render = [&] (const std::vector<int>& calls)
    {
        tesk::FastConvFade left, right;
        EXPECT_TRUE (left.prepare (512, signalOf (ha), 0));
        EXPECT_TRUE (right.prepare (512, signalOf (ha), 0));
        left.reset (44100.0);
        right.reset (44100.0);

        Output out { std::vector<float> (x0.size()), std::vector<float> (x1.size()) };
        std::size_t done = 0;
        const auto runTo = [&] (std::size_t end)
        {
            run (left, x0, out.left, done, end, calls);
            run (right, x1, out.right, done, end, calls);
            done = end;
        };

        runTo (1300);
        left.loadImpulseResponse (signalOf (hb));   // audible from the partition end at 1536
        right.copyImpulseFrom (left);
        runTo (1900);
        left.loadImpulseResponse (signalOf (hc));   // during the audible fade
        right.copyImpulseFrom (left);
        runTo (4100);
        left.reset (44100.0);                       // mid-partition
        right.reset (44100.0);
        runTo (5000);
        left.loadImpulseResponse (signalOf (ha));
        right.copyImpulseFrom (left);
        runTo (x0.size());
        return out;
    };

    const auto reference = render ({ 512 });
    EXPECT_GT (testutil::rms (reference.left), 0.2);
    for (const std::vector<int>& calls : std::vector<std::vector<int>> { { 1 }, { 4 }, { 7 }, { 32 }, { 3, 200, 1, 64, 511, 17 } })
    {
        SCOPED_TRACE ("first call " + std::to_string (calls[0]));
        const auto out = render (calls);
        double worst = 0.0;
        for (std::size_t n = 0; n < x0.size(); ++n)
            worst = std::max ({ worst, (double) std::abs (out.left[n] - reference.left[n]),
                                (double) std::abs (out.right[n] - reference.right[n]) });
        EXPECT_LT (worst, tolerance);
    }
}

// The second channel of a band takes over the first channel's new response and fades with
// it, on its own input.
TEST (FastConvFade, CopyImpulseFromFollowsTheOtherChannel)
{
    const auto ha = randomResponse (matchLength, 71u);
    const auto hb = randomResponse (matchLength, 72u);
    const auto x0 = testutil::noise (6000, 73u);
    const auto x1 = testutil::noise (6000, 74u);

    tesk::FastConvFade left, right;
    ASSERT_TRUE (left.prepare (512, signalOf (ha), 0));
    ASSERT_TRUE (right.prepare (512, signalOf (ha), 0));
    left.reset (44100.0);
    right.reset (44100.0);

    std::vector<float> y0 (x0.size()), y1 (x1.size());
    run (left, x0, y0, 0, 1000, { 512 });
    run (right, x1, y1, 0, 1000, { 512 });

    left.loadImpulseResponse (signalOf (hb));
    right.copyImpulseFrom (left);
    EXPECT_TRUE (right.isFading());

    run (left, x0, y0, 1000, x0.size(), { 512 });
    run (right, x1, y1, 1000, x1.size(), { 512 });

    EXPECT_LT (maxError (y0, fadeBetween (directConvolution (x0, ha), directConvolution (x0, hb), 1024, 882)), tolerance);
    EXPECT_LT (maxError (y1, fadeBetween (directConvolution (x1, ha), directConvolution (x1, hb), 1024, 882)), tolerance);
}

// Copying between convolvers of different geometry would read past the partitions; it is
// ignored instead.
TEST (FastConvFade, CopyImpulseFromIgnoresAnotherGeometry)
{
    const auto ha = randomResponse (matchLength, 81u);
    const auto hb = randomResponse (3000, 82u);
    const auto x = testutil::noise (3000, 83u);

    tesk::FastConvFade conv, longer, unprepared;
    ASSERT_TRUE (conv.prepare (512, signalOf (ha), 0));
    ASSERT_TRUE (longer.prepare (512, signalOf (hb), 0));
    longer.loadImpulseResponse (signalOf (hb));

    conv.copyImpulseFrom (longer);
    conv.copyImpulseFrom (unprepared);
    unprepared.copyImpulseFrom (conv);
    EXPECT_FALSE (conv.isFading());

    EXPECT_LT (maxError (runAll (conv, x, { 512 }), directConvolution (x, ha)), tolerance);

    std::vector<float> y (x.size(), 1.0f);
    unprepared.process (signalOf (x), y.data(), (int) y.size());
    EXPECT_EQ (testutil::peak (y), 0.0);
}

// Processing, loading, copying, reset and a re-prepare of the same geometry (which the
// engine runs on the audio thread when a bypass ends) allocate nothing.
TEST (FastConvFade, NothingAllocatesAfterPrepare)
{
    const auto ha = randomResponse (matchLength, 91u);
    const auto hb = randomResponse (matchLength, 92u);
    const auto x = testutil::noise (4096, 93u);
    std::vector<float> y (x.size());
    const std::vector<float> zeros ((std::size_t) matchLength, 0.0f);

    tesk::FastConvFade conv, other;
    ASSERT_TRUE (conv.prepare (512, signalOf (zeros), 0));
    ASSERT_TRUE (other.prepare (512, signalOf (zeros), 0));

    const std::vector<int> ones { 1 }, sevens { 7 }, blocks { 512 };

    testutil::ScopedAllocationCounter counter;
    conv.loadImpulseResponse (signalOf (ha));
    conv.reset (44100.0);
    run (conv, x, y, 0, 1000, ones);
    conv.loadImpulseResponse (signalOf (hb));
    run (conv, x, y, 1000, 2000, sevens);
    conv.loadImpulseResponse (signalOf (ha)); // during an audible fade
    other.copyImpulseFrom (conv);
    run (conv, x, y, 2000, x.size(), blocks);
    conv.setFadeTime (20.0f);
    conv.reset (48000.0);
    EXPECT_TRUE (conv.prepare (512, signalOf (zeros), 0));
    EXPECT_EQ (counter.count(), 0u);
}
