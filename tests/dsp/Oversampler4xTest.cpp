// Four-times oversampler: unity gain at DC and in the pass band, image and alias
// rejection, the round trip's delay, and independence from how the calls are split.

#include "dsp/Oversampler4x.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using tesk::Oversampler4x;

constexpr double baseRate = 48000.0;
constexpr double highRate = 4.0 * baseRate;

std::vector<float> up (Oversampler4x& o, const std::vector<float>& x, int blockSize = 1 << 30)
{
    std::vector<float> y (4 * x.size());
    for (size_t start = 0; start < x.size(); start += (size_t) blockSize)
    {
        const int count = (int) std::min ((size_t) blockSize, x.size() - start);
        o.upsample (x.data() + start, y.data() + 4 * start, count);
    }
    return y;
}

std::vector<float> down (Oversampler4x& o, const std::vector<float>& x, int blockSize = 1 << 30)
{
    std::vector<float> y (x.size() / 4);
    for (size_t start = 0; start < y.size(); start += (size_t) blockSize)
    {
        const int count = (int) std::min ((size_t) blockSize, y.size() - start);
        o.downsample (x.data() + 4 * start, y.data() + start, count);
    }
    return y;
}

// Level in dB of the component at f relative to amplitude 1, measured over exactly one
// second after `skip` samples: every whole-hertz frequency then lies on a bin, so
// components do not leak into each other and levels far below -100 dB are measurable.
double levelDb (const std::vector<float>& x, int skip, double f, double rate)
{
    return testutil::gainToDb (std::abs (testutil::toneAt (x, skip, (int) rate, f, rate)));
}
} // namespace

TEST (Oversampler4x, ConstantSettlesToTheSameConstantBothWays)
{
    Oversampler4x::Owner o (Oversampler4x::create());
    ASSERT_NE (o, nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (o.get()) % 64, 0u);

    const std::vector<float> dc (2000, 0.75f);
    const auto u = up (*o, dc);
    for (size_t n = 4 * 1500; n < u.size(); ++n)
        ASSERT_NEAR (u[n], 0.75f, 1e-6f) << n;

    const std::vector<float> dcHigh (8000, -0.3f);
    const auto d = down (*o, dcHigh);
    for (size_t n = 1500; n < d.size(); ++n)
        ASSERT_NEAR (d[n], -0.3f, 1e-6f) << n;
}

TEST (Oversampler4x, RoundTripReturnsInBandSinesAtTheirLevelAndDelaysByAboutFiveSamples)
{
    // Up to 0.24 of the doubled rate (0.48 of the base rate) the 2x stage is flat within
    // 0.0001 dB per pass and the 4x stage adds nothing measurable, so the round trip
    // (two passes of each) stays within 0.0002 dB there.
    const int skip = 4096;
    for (double f : { 20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 19200.0, 22000.0, 23040.0 })
    {
        Oversampler4x::Owner o (Oversampler4x::create());
        const auto x = testutil::sine (f, baseRate, skip + (int) baseRate, 0.5);
        const auto y = down (*o, up (*o, x, 512), 512);

        const auto in = testutil::toneAt (x, skip, (int) baseRate, f, baseRate);
        const auto out = testutil::toneAt (y, skip, (int) baseRate, f, baseRate);
        EXPECT_NEAR (testutil::gainToDb (std::abs (out) / std::abs (in)), 0.0, 0.0002) << f;

        if (f == 1000.0)
        {
            // Phase delay at 1 kHz in base-rate samples, against the low-frequency
            // delay of the lanes: a first-order all-pass (c + z^-1) / (1 + c z^-1) delays
            // by (1 - c) / (1 + c) of its own samples. Up and down each pass the 2x lane
            // (base-rate samples) and the 4x lane (2x-rate samples, half a base sample
            // each); going down, each output is aligned with the later sample of a pair,
            // which takes off half a sample of the 2x rate and half of the 4x rate.
            const auto laneDelay = [] (std::initializer_list<double> c)
            {
                double sum = 0.0;
                for (double v : c)
                    sum += (1.0 - v) / (1.0 + v);
                return sum;
            };
            const double lane2x = laneDelay ({ 0.0313271132216883, 0.241306072068623, 0.51460710485232,
                                               0.739009969369948, 0.899512803596861 });
            const double lane4x = laneDelay ({ 0.0408381815427529, 0.385314483340241 }) / 2.0;
            const double expected = 2.0 * lane2x + 2.0 * lane4x - 0.5 - 0.25;

            const double lag = testutil::wrapPhase (std::arg (in) - std::arg (out)) / (2 * testutil::pi * f / baseRate);
            EXPECT_NEAR (lag, expected, 0.02);
            EXPECT_EQ (std::lround (lag), 5); // the latency reported in minimal phase
            std::printf ("round trip at 1 kHz: %.6f dB, delay %.3f samples (expected %.3f)\n",
                         testutil::gainToDb (std::abs (out) / std::abs (in)), lag, expected);
        }
    }
}

TEST (Oversampler4x, UpsamplingRejectsImagesOfInBandTones)
{
    // A tone f at the base rate comes out at f (within 0.0001 dB); its images at fs - f, fs + f and
    // 2 fs - f (the four-times rate reaches up to 2 fs) lie in the stop bands: the 2x
    // stage's from 0.28 of its rate on (more than 110 dB) and the 4x stage's from 0.4.
    const int skip = 4 * 4096;
    for (double f : { 1000.0, 10000.0, 19000.0 })
    {
        Oversampler4x::Owner o (Oversampler4x::create());
        const auto x = testutil::sine (f, baseRate, 4096 + (int) baseRate, 1.0);
        const auto y = up (*o, x, 333);

        EXPECT_NEAR (levelDb (y, skip, f, highRate), 0.0, 0.0001) << f;

        const double fs = baseRate;
        for (double image : { fs - f, fs + f, 2 * fs - f })
        {
            const double db = levelDb (y, skip, image, highRate);
            EXPECT_LT (db, -110.0) << "image of " << f << " Hz at " << image << " Hz";
            std::printf ("tone %.0f Hz: image at %.0f Hz %.1f dB\n", f, image, db);
        }
    }
}

TEST (Oversampler4x, DownsamplingRejectsWhatWouldAliasIntoTheBand)
{
    // Tones at the four-times rate that fold onto base-rate frequencies f <= 0.4 fs.
    const int skip = 4096;
    const double fs = baseRate;
    for (double f : { 1000.0, 10000.0, 19000.0 })
    {
        for (double source : { fs - f, fs + f, 2 * fs - f })
        {
            Oversampler4x::Owner o (Oversampler4x::create());
            const auto x = testutil::sine (source, highRate, 4 * (4096 + (int) baseRate), 1.0);
            const auto y = down (*o, x, 100);
            const double db = levelDb (y, skip, f, baseRate);
            EXPECT_LT (db, -110.0) << source << " Hz folding onto " << f << " Hz";
        }

    }

    // Pass band, up to 0.24 of the doubled rate: within 0.0001 dB.
    for (double f : { 20.0, 1000.0, 10000.0, 19000.0, 23040.0 })
    {
        Oversampler4x::Owner o (Oversampler4x::create());
        const auto x = testutil::sine (f, highRate, 4 * (4096 + (int) baseRate), 1.0);
        EXPECT_NEAR (levelDb (down (*o, x), skip, f, baseRate), 0.0, 0.0001) << f;
    }
}

TEST (Oversampler4x, OutputDoesNotDependOnHowCallsAreSplit)
{
    const auto x = testutil::noise (3000, 21, 1.0);

    Oversampler4x::Owner reference (Oversampler4x::create());
    const auto upWhole = up (*reference, x);
    const auto downWhole = down (*reference, upWhole);

    for (int blockSize : { 1, 2, 7, 64, 513 })
    {
        Oversampler4x::Owner o (Oversampler4x::create());
        const auto u = up (*o, x, blockSize);
        ASSERT_EQ (u, upWhole) << blockSize;
        ASSERT_EQ (down (*o, u, blockSize), downWhole) << blockSize;
    }

    // Irregular sizes.
    Oversampler4x::Owner o (Oversampler4x::create());
    std::vector<float> u (4 * x.size());
    std::vector<float> d (x.size());
    size_t pos = 0;
    for (int size : { 5, 1, 300, 0, 17, 1000 })
    {
        o->upsample (x.data() + pos, u.data() + 4 * pos, size);
        o->downsample (u.data() + 4 * pos, d.data() + pos, size);
        pos += (size_t) size;
    }
    o->upsample (x.data() + pos, u.data() + 4 * pos, (int) (x.size() - pos));
    o->downsample (u.data() + 4 * pos, d.data() + pos, (int) (x.size() - pos));
    EXPECT_EQ (u, upWhole);
    EXPECT_EQ (d, downWhole);
}

TEST (Oversampler4x, DownsamplesInPlaceAndIgnoresEmptyCalls)
{
    const auto x = testutil::noise (4 * 1024, 4, 1.0);

    Oversampler4x::Owner a (Oversampler4x::create());
    Oversampler4x::Owner b (Oversampler4x::create());
    const auto separate = down (*a, x);

    auto buffer = x;
    b->downsample (buffer.data(), buffer.data(), 1024);
    EXPECT_EQ (std::vector<float> (buffer.begin(), buffer.begin() + 1024), separate);

    std::vector<float> untouched (8, 9.0f);
    b->upsample (x.data(), untouched.data(), 0);
    b->downsample (x.data(), untouched.data(), -1);
    EXPECT_EQ (untouched, std::vector<float> (8, 9.0f));
}

TEST (Oversampler4x, ResetClearsBothDirectionsAndProcessingAllocatesNothing)
{
    const auto x = testutil::noise (512, 8, 1.0);
    Oversampler4x::Owner fresh (Oversampler4x::create());
    const auto u0 = up (*fresh, x);
    const auto d0 = down (*fresh, u0);

    Oversampler4x::Owner o (Oversampler4x::create());
    std::vector<float> u (4 * x.size());
    std::vector<float> d (x.size());
    {
        testutil::ScopedAllocationCounter counter;
        o->upsample (x.data(), u.data(), (int) x.size());
        o->downsample (u.data(), d.data(), (int) x.size());
        o->reset();
        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_EQ (up (*o, x), u0);
    EXPECT_EQ (down (*o, u0), d0);
}
