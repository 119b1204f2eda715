// Spectrum analyser: levels, hold decay, timing and display points measured against the
// signals fed in; the fast smoothing against a plain double-precision rendering of the
// smoothing rule; a concurrent reader under the audio thread's pushes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "dsp/SpectrumAnalyzer.h"
#include "support/AllocationCounter.h"
#include "support/AnalyserSetup.h"
#include "support/SignalMeasure.h"
#include "support/VectorPaths.h"

namespace
{
using tesk::SpectrumAnalyzer;

constexpr int displayPoints = 640;
constexpr double displayLow = 15.0;
constexpr double displayHigh = 22000.0;

using testutil::configureLikeProcessor;

// Pushes the signal in blocks, with the time base counting from startTime.
void push (SpectrumAnalyzer& analyser, const std::vector<float>& signal, double rate, int block = 512, double startTime = 0.0)
{
    for (size_t pos = 0; pos < signal.size(); pos += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, signal.size() - pos);
        analyser.pushSamples (signal.data() + pos, n, startTime + (double) pos / rate);
    }
}

double publishedDb (const SpectrumAnalyzer& analyser, int bin)
{
    return testutil::gainToDb (analyser.published[bin]);
}

std::vector<float> display (SpectrumAnalyzer& analyser, double* time = nullptr)
{
    std::vector<float> out (displayPoints);
    double t = 0.0;
    analyser.readSpectrum (out.data(), displayPoints, &t, displayLow, displayHigh);
    if (time != nullptr)
        *time = t;
    return out;
}

TEST (SpectrumAnalyzer, BinCentreSineReadsItsAmplitude)
{
    struct Case
    {
        double rate;
        int bin;
        double amplitude;
    };
    const Case cases[] = { { 44100.0, 100, 1.0 }, { 44100.0, 1000, 0.1 }, { 48000.0, 371, 1.0 }, { 48000.0, 2500, 0.1 }, { 96000.0, 800, 1.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, bin " << c.bin << ", amplitude " << c.amplitude);
        SpectrumAnalyzer analyser;
        configureLikeProcessor (analyser, c.rate, 0.0f);
        const int n = testutil::analyserFrameSizeFor (c.rate);

        // Three seconds: the held leakage of the tone's onset has decayed by 180 dB.
        push (analyser, testutil::sine (c.bin * c.rate / n, c.rate, (int) (3 * c.rate), c.amplitude, 0.3), c.rate);

        const double expected = testutil::gainToDb (c.amplitude);
        EXPECT_NEAR (publishedDb (analyser, c.bin), expected, 0.1);

        // The window keeps the tone out of bins a dozen away (sidelobes below -90 dB).
        EXPECT_LT (publishedDb (analyser, c.bin - 12), expected - 90.0);
        EXPECT_LT (publishedDb (analyser, c.bin + 12), expected - 90.0);
    }
}

TEST (SpectrumAnalyzer, HopAndFrameFollowTheRate)
{
    struct Case
    {
        double rate;
        int hop;
        int frame;
    };
    // The hop is the rate divided by 30, to the sample.
    const Case cases[] = { { 44100.0, 1470, 8192 }, { 48000.0, 1600, 8192 }, { 96000.0, 3200, 16384 }, { 192000.0, 6400, 32768 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        SpectrumAnalyzer analyser;
        configureLikeProcessor (analyser, c.rate);
        EXPECT_EQ (analyser.hop, c.hop);
        EXPECT_EQ (analyser.transform->size, c.frame);
        EXPECT_EQ (analyser.frameSize, c.frame);

        // Measured: a publication comes exactly one hop after the reset.
        const auto tone = testutil::sine (1000.0, c.rate, c.hop, 0.5);
        analyser.pushSamples (tone.data(), c.hop - 1, 0.0);
        EXPECT_FALSE (analyser.newData.load());
        analyser.pushSamples (tone.data() + c.hop - 1, 1, (c.hop - 1) / c.rate);
        EXPECT_TRUE (analyser.newData.load());

        double time = -1.0;
        display (analyser, &time);
        EXPECT_DOUBLE_EQ (time, c.hop / c.rate);
    }
}

TEST (SpectrumAnalyzer, PublishesOnceAtTheEndOfAHopWithThatTime)
{
    constexpr double rate = 44100.0;
    SpectrumAnalyzer analyser;
    configureLikeProcessor (analyser, rate);
    const auto tone = testutil::sine (440.0, rate, 4000, 0.5);

    // 1000 + 470 samples: one publication, at the end of the second push.
    const double first = 12.0;
    const double second = first + 1000.0 / rate;
    analyser.pushSamples (tone.data(), 1000, first);
    analyser.pushSamples (tone.data(), 0, first); // nothing to take
    EXPECT_FALSE (analyser.newData.load());

    analyser.pushSamples (tone.data() + 1000, 470, second);
    EXPECT_TRUE (analyser.newData.exchange (false));
    double time = 0.0;
    display (analyser, &time);
    EXPECT_DOUBLE_EQ (time, second + 470.0 / rate);

    // The next hop: 1469 samples publish nothing, the 1470th does.
    const double third = second + 470.0 / rate;
    analyser.pushSamples (tone.data() + 1470, 1469, third);
    EXPECT_FALSE (analyser.newData.load());
    display (analyser, &time);
    EXPECT_DOUBLE_EQ (time, second + 470.0 / rate);

    analyser.pushSamples (tone.data() + 2939, 2, third + 1469.0 / rate);
    EXPECT_TRUE (analyser.newData.load());
    display (analyser, &time);
    EXPECT_DOUBLE_EQ (time, third + 1469.0 / rate + 1.0 / rate);
}

TEST (SpectrumAnalyzer, HeldPeakFallsTwoDecibelsPerUpdateUntilBelowTheDataThreshold)
{
    // 60 dB per second at 30 updates per second: 2 dB per update.
    constexpr double rate = 48000.0;
    SpectrumAnalyzer analyser;
    configureLikeProcessor (analyser, rate, 0.0f);
    const int bin = 200;
    push (analyser, testutil::sine (bin * rate / 8192, rate, (int) (0.5 * rate), 1.0), rate);
    ASSERT_NEAR (publishedDb (analyser, bin), 0.0, 0.1);

    // Silence, one hop at a time; after the frame has emptied the held peak only decays.
    const std::vector<float> silence ((size_t) analyser.hop, 0.0f);
    for (int i = 0; i < 8; ++i)
        analyser.pushSamples (silence.data(), analyser.hop, 0.0);

    double previous = publishedDb (analyser, bin);
    int updates = 0;
    double lastFlaggedLevel = 0.0;
    analyser.newData.store (false);
    for (; updates < 200; ++updates)
    {
        analyser.pushSamples (silence.data(), analyser.hop, 0.0);
        const double level = publishedDb (analyser, bin);
        EXPECT_NEAR (level - previous, -2.0, 0.01) << "update " << updates;
        previous = level;

        if (! analyser.newData.exchange (false))
            break;
        lastFlaggedLevel = level;
    }

    // New data stop being flagged once the hold falls below 1e-8 (-160 dB).
    EXPECT_LT (previous, -160.0);
    EXPECT_GE (lastFlaggedLevel, -160.0);
    EXPECT_LT (lastFlaggedLevel, -157.5);
}

TEST (SpectrumAnalyzer, ResetReadsTheFloorEverywhere)
{
    constexpr double rate = 48000.0;
    for (float smoothing : { 0.0f, 0.166666f })
    {
        SCOPED_TRACE (testing::Message() << "smoothing " << smoothing);
        SpectrumAnalyzer analyser;
        configureLikeProcessor (analyser, rate, smoothing);

        for (float level : display (analyser))
            EXPECT_EQ (level, -200.0f);

        push (analyser, testutil::noise ((int) rate / 2, 4, 0.5), rate);
        const auto loud = display (analyser);
        EXPECT_GT (*std::max_element (loud.begin(), loud.end()), -40.0f);

        analyser.reset();
        for (float level : display (analyser))
            EXPECT_EQ (level, -200.0f);
    }
}

TEST (SpectrumAnalyzer, DisplayPointsReadTheSpectrumAtTheirFrequencies)
{
    // Bin magnitudes proportional to frequency (0 dB at 1 kHz): each display point should
    // read the level at its own frequency, whether it interpolates or averages bins.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const int n = testutil::analyserFrameSizeFor (rate);
        const int bins = n / 2 + 1;
        std::vector<float> tilt ((size_t) bins);
        for (int k = 0; k < bins; ++k)
            tilt[(size_t) k] = (float) (k * rate / n / 1000.0);

        std::vector<float> out (displayPoints);
        SpectrumAnalyzer::binsToDisplay (tilt.data(), bins, out.data(), displayPoints, rate, displayLow, displayHigh);
        for (int i = 0; i < displayPoints; ++i)
        {
            const double f = displayLow * std::pow (displayHigh / displayLow, i / (displayPoints - 1.0));
            if (f >= 200.0 && f < rate * 0.45)
            {
                EXPECT_NEAR (out[(size_t) i], 20.0 * std::log10 (f / 1000.0), 0.1) << "point " << i << " at " << f << " Hz";
            }
        }

        // A flat spectrum reads flat at every point; silence reads the floor.
        const std::vector<float> flat ((size_t) bins, 0.1f);
        SpectrumAnalyzer::binsToDisplay (flat.data(), bins, out.data(), displayPoints, rate, displayLow, displayHigh);
        for (float level : out)
            EXPECT_NEAR (level, -20.0f, 1.0e-3f);

        const std::vector<float> quiet ((size_t) bins, 1.0e-11f);
        SpectrumAnalyzer::binsToDisplay (quiet.data(), bins, out.data(), displayPoints, rate, displayLow, displayHigh);
        for (float level : out)
            EXPECT_EQ (level, -200.0f);
    }
}

TEST (SpectrumAnalyzer, DisplayAveragesBinsOncePointsAreThreeBinsApart)
{
    // Bins alternate between 1 and nothing. Interpolated points (spacing below three
    // bins) follow the dB values and stay far down; averaged points read the mean, about
    // -6 dB. The first averaged point is where the spacing reaches three bins.
    struct Case
    {
        double rate;
        int firstAveraged;
    };
    const Case cases[] = { { 44100.0, 398 }, { 48000.0, 405 }, { 96000.0, 405 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        const int bins = testutil::analyserFrameSizeFor (c.rate) / 2 + 1;
        std::vector<float> comb ((size_t) bins, 0.0f);
        for (int k = 0; k < bins; k += 2)
            comb[(size_t) k] = 1.0f;

        std::vector<float> out (displayPoints);
        SpectrumAnalyzer::binsToDisplay (comb.data(), bins, out.data(), displayPoints, c.rate, displayLow, displayHigh);

        const auto first = std::find_if (out.begin(), out.end(), [] (float level) { return level > -20.0f; });
        EXPECT_EQ (first - out.begin(), c.firstAveraged);
        EXPECT_TRUE (std::all_of (first, out.end(), [] (float level) { return level > -10.0f && level < -2.0f; }));

        // Cross-check the geometry: the spacing at the first averaged point is about three bins.
        const double ratio = std::pow (displayHigh / displayLow, 1.0 / (displayPoints - 1));
        const double spacingBins = displayLow * std::pow (ratio, c.firstAveraged) * (ratio - 1.0) / (c.rate * 0.5 / bins);
        EXPECT_NEAR (spacingBins, 3.0, 0.05);
    }
}

TEST (SpectrumAnalyzer, SmoothingSpreadsOverAFractionOfAnOctaveAndKeepsLevels)
{
    constexpr double rate = 48000.0;
    const int bin = 1000;
    const auto tone = testutil::sine (bin * rate / 8192, rate, (int) (3 * rate), 1.0); // onset leakage decays

    SpectrumAnalyzer plain, smoothed, barely;
    configureLikeProcessor (plain, rate, 0.0f);
    configureLikeProcessor (smoothed, rate, 0.166666f);
    configureLikeProcessor (barely, rate, 0.01f);
    for (auto* a : { &plain, &smoothed, &barely })
        push (*a, tone, rate);

    // A width of 0.01 octave or less publishes the held spectrum as it is.
    for (int k = 0; k < plain.published.size; ++k)
        ASSERT_EQ (barely.published[k], plain.published[k]) << "bin " << k;

    // The smoothed peak stays at the tone and spreads it over about a twentieth of an
    // octave either side (four boxes of 0.09 octave), but not a quarter of an octave away.
    const auto peak = std::max_element (smoothed.published.begin(), smoothed.published.end()) - smoothed.published.begin();
    EXPECT_NEAR ((double) peak, bin, 2.0);
    const int near[] = { (int) (bin * std::pow (2.0, -0.05)), (int) (bin * std::pow (2.0, 0.05)) };
    const int far[] = { (int) (bin * std::pow (2.0, -0.25)), (int) (bin * std::pow (2.0, 0.25)) };
    for (int k : near)
    {
        EXPECT_LT (publishedDb (plain, k), -100.0);
        EXPECT_GT (publishedDb (smoothed, k), publishedDb (smoothed, bin) - 6.0);
    }
    for (int k : far)
        EXPECT_LT (publishedDb (smoothed, k), -100.0);

    // A flat spectrum stays flat at its level: a click gives the same magnitude in every bin.
    SpectrumAnalyzer plainClick, smoothedClick;
    configureLikeProcessor (plainClick, rate, 0.0f);
    configureLikeProcessor (smoothedClick, rate, 0.166666f);
    std::vector<float> click (20000, 0.0f);
    click[5000] = 1.0f;
    push (plainClick, click, rate);
    push (smoothedClick, click, rate);
    for (int k = 0; k < plainClick.published.size; ++k)
        ASSERT_NEAR (publishedDb (smoothedClick, k), publishedDb (plainClick, k), 0.01) << "bin " << k;
}

// The smoothing rule written out plainly: every bin's value spread uniformly over its band
// [i * 2^-U, i * 2^U] (in bins, on a scale where bin j covers [j, j + 1)) by scattering into
// a difference array and taking its running sum, four passes, each normalised by what a
// flat spectrum of ones gives. The band geometry is worked out in single precision, as in
// the analyser; everything else is done in double precision, so that the reference has no
// rounding error worth speaking of (a single-precision difference array loses up to a few
// tenths of a percent on quiet bins next to loud ones).
std::vector<double> smoothLikeTheRule (const float* held, int bins, float width)
{
    const float u = width * 0.31830987f * 0.8660254f;
    const float low = std::exp2 (-u);
    const float high = std::exp2 (u);

    auto spread = [&] (const std::vector<double>& values)
    {
        std::vector<double> diff ((size_t) bins + 1, 0.0);
        auto add = [&] (int from, int to, double amount)
        {
            if (from < to)
            {
                diff[(size_t) from] += amount;
                diff[(size_t) to] -= amount;
            }
        };

        for (int i = 0; i < bins; ++i)
        {
            const double v = values[(size_t) i];
            const float lo = (float) i * low + 0.5f;
            const float hi = (float) i * high + 0.5f;
            if (hi - lo <= 1.0f)
            {
                add (i, std::min (i + 1, bins), v);
                continue;
            }

            const int c = (int) std::ceil (lo);
            const int g = (int) std::floor (hi);
            const float front = (float) c - lo;
            const float back = hi - (float) g;
            const double density = v / ((double) (g - c) + front + back);
            if (std::min (c, bins) >= std::max (c, 1))
                add (std::max (c, 1) - 1, std::min (c, bins), front * density);
            add (std::max (c, 0), std::min (g, bins), density);
            add (std::max (g, 0), std::min (g + 1, bins), back * density);
        }

        std::vector<double> out ((size_t) bins);
        double sum = 0.0;
        for (int k = 0; k < bins; ++k)
            out[(size_t) k] = (sum += diff[(size_t) k]);
        return out;
    };

    const auto flat = spread (std::vector<double> ((size_t) bins, 1.0));
    std::vector<double> values (held, held + bins);
    for (int pass = 0; pass < 4; ++pass)
    {
        values = spread (values);
        for (int k = 0; k < bins; ++k)
            values[(size_t) k] /= flat[(size_t) k];
    }
    return values;
}

// Signals whose spectra stress the smoothing differently: flat, loud partials over a floor
// 80 dB down, and a slope falling by about 100 dB over the band.
std::vector<float> smoothingTestSignal (int kind, double rate, int length)
{
    if (kind == 0)
        return testutil::noise (length, 21, 0.5);

    if (kind == 1)
    {
        auto x = testutil::noise (length, 22, 1.0e-4);
        for (int h = 1; h <= 12; ++h)
        {
            const auto partial = testutil::sine (220.0 * h, rate, length, 0.5 / h, 0.7 * h);
            for (size_t n = 0; n < x.size(); ++n)
                x[n] += partial[n];
        }
        return x;
    }

    // Noise through two one-pole low-passes at 100 Hz: -12 dB per octave above it.
    auto x = testutil::noise (length, 23, 0.5);
    const double a = std::exp (-2.0 * testutil::pi * 100.0 / rate);
    for (int stage = 0; stage < 2; ++stage)
    {
        double y = 0.0;
        for (auto& v : x)
        {
            y = (1.0 - a) * v + a * y;
            v = (float) y;
        }
    }
    return x;
}

TEST (SpectrumAnalyzer, SmoothingMatchesThePlainRuleOnEveryBin)
{
    // Transform sizes from the smallest to the largest, widths from barely on to several
    // octaves (beyond about 3.6 octaves the band edges of neighbouring bins bunch up and
    // the analyser takes its scatter path), three kinds of spectrum; with the prefix tables
    // and, where the processor has AVX-512, with the scan form that the analyser uses there.
    constexpr double rate = 48000.0;
    const int sizes[] = { 16, 64, 512, 8192, 16384, 32768 };
    const float widths[] = { 0.02f, 0.166666f, 0.5f, 1.0f, 3.0f, 8.0f };

    std::vector<tesk::VectorPath> paths { tesk::VectorPath::separate };
    if (tesk::supportedVectorPath() >= tesk::VectorPath::avx512)
        paths.push_back (tesk::VectorPath::avx512);

    double largestError = 0.0, largestScatterError = 0.0;
    for (const auto path : paths)
    for (int size : sizes)
    {
        const testutil::ScopedVectorPath usePath (path);
        for (int kind = 0; kind < 3; ++kind)
        {
            // Four hops past the first full frame, so that the held spectrum has history.
            const auto signal = smoothingTestSignal (kind, rate, size + 4 * 1600);
            for (float width : widths)
            {
                SCOPED_TRACE (testing::Message() << testutil::nameOf (path) << ": size " << size << ", signal " << kind << ", width " << width);
                SpectrumAnalyzer analyser;
                analyser.setFFTSize (size);
                analyser.setRates (rate, 30.0);
                analyser.decayDbPerSecond = 60.0f;
                analyser.smoothingWidth = width;
                analyser.reset();
                push (analyser, signal, rate);

                // The published spectrum is the smoothing of the held one after the last hop.
                const int bins = size / 2 + 1;
                ASSERT_EQ (analyser.held.size, bins);
                ASSERT_EQ (analyser.published.size, bins);
                const auto expected = smoothLikeTheRule (analyser.held.data, bins, width);

                // Single-precision scatter path for the widest setting: its own rounding.
                const double tolerance = width > 3.6f ? 1.0e-3 : 1.0e-5;
                double caseError = 0.0;
                int worstBin = 0;
                for (int k = 0; k < bins; ++k)
                {
                    const double e = std::abs (analyser.published[k] - expected[(size_t) k]) / expected[(size_t) k];
                    if (! (e <= caseError))
                    {
                        caseError = e;
                        worstBin = k;
                    }
                }
                EXPECT_LT (caseError, tolerance) << "worst at bin " << worstBin << ": " << analyser.published[worstBin]
                                                 << " against " << expected[(size_t) worstBin];
                auto& largest = width > 3.6f ? largestScatterError : largestError;
                largest = std::max (largest, caseError);
            }
        }
    }
    std::printf ("largest relative error: %.3g (scatter path for the widest setting: %.3g)\n", largestError, largestScatterError);
}

// The scan form of the smoothing on AVX-512 against its plain form, which performs the same
// arithmetic in the same order: the same bits for every size and width it takes, and no
// allocation once reserved.
TEST (SpectrumAnalyzer, SmoothingScanOnAvx512GivesThePlainFormsBits)
{
    if (tesk::supportedVectorPath() < tesk::VectorPath::avx512)
        GTEST_SKIP() << "no AVX-512 here";

    constexpr double rate = 48000.0;
    tesk::SmoothingScan scan;
    scan.reserve (32768 / 2 + 1);
    for (const int size : { 16, 64, 512, 8192, 32768 })
    {
        // Held spectra with history, from loud partials over a quiet floor.
        SpectrumAnalyzer analyser;
        analyser.setFFTSize (size);
        analyser.setRates (rate, 30.0);
        analyser.reset();
        push (analyser, smoothingTestSignal (1, rate, size + 4 * 1600), rate);
        const int bins = analyser.held.size;

        for (const float width : { 0.02f, 0.166666f, 0.5f, 1.0f, 3.0f })
        {
            SCOPED_TRACE (testing::Message() << "size " << size << ", width " << width);
            const float u = width * 0.31830987f * 0.8660254f;
            std::vector<float> plain ((size_t) bins), wide ((size_t) bins);
            {
                testutil::ScopedAllocationCounter counter;
                ASSERT_TRUE (scan.build (bins, std::exp2 (-u), std::exp2 (u)));
                scan.smooth (analyser.held.data, plain.data(), false);
                scan.smooth (analyser.held.data, wide.data(), true);
                EXPECT_EQ (counter.count(), 0u);
            }
            EXPECT_EQ (std::memcmp (plain.data(), wide.data(), plain.size() * sizeof (float)), 0);
            const auto expected = smoothLikeTheRule (analyser.held.data, bins, width);
            for (int k = 0; k < bins; ++k)
                ASSERT_NEAR (wide[(size_t) k], expected[(size_t) k], 1.0e-5 * expected[(size_t) k]) << "bin " << k;
        }
    }
}

// Windowing, the transform's split and the peak hold run sixteen values at a time on
// AVX-512: the held spectrum, loud partials over a quiet floor through several hops of
// decay, is the same bit for bit on every vector path.
TEST (SpectrumAnalyzer, HeldSpectrumIsTheSameOnEveryVectorPath)
{
    constexpr double rate = 48000.0;
    for (const int size : { 16, 64, 8192 })
    {
        SCOPED_TRACE (testing::Message() << "size " << size);
        const auto signal = smoothingTestSignal (1, rate, size + 4 * 1600);
        std::vector<float> reference;
        for (auto path : { tesk::VectorPath::separate, tesk::VectorPath::sse2, tesk::VectorPath::avx512 })
        {
            if ((int) path > (int) tesk::supportedVectorPath())
                continue;
            SCOPED_TRACE (testutil::nameOf (path));
            testutil::ScopedVectorPath guard (path);
            SpectrumAnalyzer analyser;
            analyser.setFFTSize (size);
            analyser.setRates (rate, 30.0);
            analyser.decayDbPerSecond = 60.0f;
            analyser.smoothingWidth = 0.0f;
            analyser.reset();
            // Blocks that do not divide the hop, so that frames start across the ring's wrap.
            push (analyser, signal, rate, 500);
            std::vector<float> held (analyser.held.data, analyser.held.data + analyser.held.size);
            if (reference.empty())
                reference = held;
            else
                ASSERT_EQ (std::memcmp (held.data(), reference.data(), held.size() * sizeof (float)), 0);
        }
    }
}

TEST (SpectrumAnalyzer, ChangingTheSmoothingWidthOnTheAudioThreadAllocatesNothing)
{
    // The smoothing tables are rebuilt at the next analysis after a width change; that must
    // stay within what setFFTSize reserved, whichever path the new width takes.
    constexpr double rate = 96000.0;
    SpectrumAnalyzer analyser;
    configureLikeProcessor (analyser, rate);
    const auto signal = testutil::noise ((int) rate, 9, 0.5);
    push (analyser, signal, rate);

    testutil::ScopedAllocationCounter counter;
    for (float width : { 0.5f, 8.0f, 0.166666f, 0.0f, 2.0f })
    {
        analyser.smoothingWidth = width;
        analyser.pushSamples (signal.data(), 2 * analyser.hop, 0.0);
    }
    EXPECT_EQ (counter.count(), 0u);

    // The tables rebuilt after going through the scatter path and through "off" describe
    // the last width.
    const auto expected = smoothLikeTheRule (analyser.held.data, analyser.held.size, 2.0f);
    for (int k = 0; k < analyser.published.size; ++k)
        ASSERT_NEAR (analyser.published[k], expected[(size_t) k], 1.0e-5 * expected[(size_t) k]) << "bin " << k;
}

TEST (SpectrumAnalyzer, PushAndResetAllocateNothing)
{
    constexpr double rate = 48000.0;
    SpectrumAnalyzer analyser;
    configureLikeProcessor (analyser, rate);
    const auto signal = testutil::noise ((int) rate, 8, 0.5);

    testutil::ScopedAllocationCounter counter;
    for (int pos = 0; pos + 480 <= (int) signal.size(); pos += 480)
        analyser.pushSamples (signal.data() + pos, 480, pos / rate);
    analyser.reset();
    analyser.pushSamples (signal.data(), 4000, 0.0);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (analyser.newData.load());
}

// One publication: the audio time of its frame and the spectrum.
struct Publication
{
    double time;
    std::vector<float> spectrum;
};

/** Pushes the signal in blocks; after each push the analyser may run stepsPerPush steps of
    a deferred analysis (a negative count: all of them). Returns every publication, in order. */
std::vector<Publication> publications (SpectrumAnalyzer& analyser, const std::vector<float>& signal, double rate, int block,
                                       int stepsPerPush)
{
    std::vector<Publication> result;
    double lastTime = analyser.spectrumTime;
    const auto collect = [&]
    {
        if (analyser.spectrumTime != lastTime)
        {
            lastTime = analyser.spectrumTime;
            result.push_back ({ lastTime, std::vector<float> (analyser.published.begin(), analyser.published.end()) });
        }
    };

    for (size_t pos = 0; pos < signal.size(); pos += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, signal.size() - pos);
        analyser.pushSamples (signal.data() + pos, n, (double) pos / rate);
        collect();
        for (int i = 0; (stepsPerPush < 0 || i < stepsPerPush) && analyser.isAnalysisPending(); ++i)
        {
            analyser.runAnalysisStep();
            collect();
        }
    }
    analyser.finishAnalysis();
    collect();
    return result;
}

void expectSamePublications (const std::vector<Publication>& a, const std::vector<Publication>& b)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "publication " << i);
        ASSERT_EQ (a[i].time, b[i].time);
        ASSERT_EQ (a[i].spectrum.size(), b[i].spectrum.size());
        ASSERT_EQ (std::memcmp (a[i].spectrum.data(), b[i].spectrum.data(), a[i].spectrum.size() * sizeof (float)), 0);
    }
}

// An analysis spread over steps (windowing and peak hold in parts, the transform of more
// than 8192 points in parts, the smoothing passes in parts) publishes the very bits, with
// the same time, as the analysis at the end of the hop, however slowly its steps follow:
// the ring keeps the frame until it is windowed (with a hop longer than the frame, until
// the samples after the frame reach it, which forces the windowing), and a hop that comes
// due first finishes the previous analysis.
TEST (SpectrumAnalyzer, AnalysisInStepsGivesTheBitsOfTheAnalysisAtOnce)
{
    struct Case { double rate; float smoothing; double updatesPerSecond; int block; int stepsPerPush; };
    const Case cases[] = {
        { 48000.0, 0.166666f, 30.0, 64, 1 },
        { 192000.0, 0.166666f, 30.0, 64, 3 },
        { 192000.0, 0.0f, 30.0, 512, -1 },
        { 96000.0, 0.166666f, 30.0, 37, 0 },    // only the next hop finishes each analysis
        { 44100.0, 8.0f, 30.0, 100, 1 },        // wide enough for the scatter form
        { 48000.0, 0.166666f, 2.0, 500, 0 },    // hops of 24000 samples, three frames' worth
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, smoothing " << c.smoothing << ", " << c.updatesPerSecond
                                         << " per second, blocks of " << c.block << ", steps " << c.stepsPerPush);
        SpectrumAnalyzer atOnce, inSteps;
        for (auto* a : { &atOnce, &inSteps })
        {
            configureLikeProcessor (*a, c.rate, c.smoothing);
            a->setRates (c.rate, c.updatesPerSecond);
        }
        inSteps.setDeferredAnalysis (true);

        const auto signal = smoothingTestSignal (1, c.rate, (int) (c.rate * std::max (0.8, 2.5 / c.updatesPerSecond)));
        const auto expected = publications (atOnce, signal, c.rate, c.block, -1);
        const auto got = publications (inSteps, signal, c.rate, c.block, c.stepsPerPush);
        ASSERT_GE (expected.size(), 2u);
        expectSamePublications (got, expected);
    }
}

// A reset leaves nothing of the past behind, though it clears nothing at once: the display
// reads the floor, the next frames hold zeros for what was not pushed since, and the peak
// hold starts again from the floor, so a used analyser, reset (also in the middle of an
// analysis), publishes the bits of a new one.
TEST (SpectrumAnalyzer, AResetAnalyserAnalysesAsANewOne)
{
    constexpr double rate = 96000.0;
    for (const bool deferred : { false, true })
    {
        SCOPED_TRACE (deferred ? "in steps" : "at once");
        SpectrumAnalyzer used, fresh;
        for (auto* a : { &used, &fresh })
        {
            configureLikeProcessor (*a, rate);
            a->setDeferredAnalysis (deferred);
        }

        const auto loud = testutil::noise ((int) rate, 31, 0.9);
        push (used, loud, rate, 512);
        if (deferred)
        {
            // Stop in the middle of an analysis.
            used.pushSamples (loud.data(), used.samplesUntilAnalysis(), 1.0);
            ASSERT_TRUE (used.isAnalysisPending());
            for (int i = 0; i < 5; ++i)
                used.runAnalysisStep();
        }

        used.reset();
        EXPECT_FALSE (used.isAnalysisPending());
        for (float level : display (used))
            ASSERT_EQ (level, -200.0f);

        const auto quiet = smoothingTestSignal (1, rate, (int) (0.5 * rate));
        expectSamePublications (publications (used, quiet, rate, 256, 2), publications (fresh, quiet, rate, 256, 2));
    }
}

TEST (SpectrumAnalyzerConcurrent, MessageThreadReaderHammersWhileTheAudioThreadPushes)
{
    constexpr double rate = 48000.0;
    SpectrumAnalyzer analyser;
    configureLikeProcessor (analyser, rate);

    const auto signal = testutil::noise ((int) rate, 11, 0.5);
    constexpr int block = 64; // short blocks: many publications while the reader runs
    const int blocksToPush = 20000;

    std::atomic<bool> audioDone { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> badReads { 0 };
    std::size_t audioAllocations = 0;
    double lastPushEnd = 0.0;

    std::thread audio ([&]
    {
        testutil::ScopedAllocationCounter counter;
        double time = 0.0;
        for (int b = 0; b < blocksToPush; ++b)
        {
            const int pos = (b * block) % ((int) signal.size() - block);
            analyser.pushSamples (signal.data() + pos, block, time);
            time += block / rate;
            if (b % 3000 == 2999)
                analyser.reset(); // as a re-prepare between blocks would
        }
        lastPushEnd = time;
        audioAllocations = counter.count();
        audioDone.store (true);
    });

    // The message thread: read as fast as possible, as the timer tick does per analyser.
    std::vector<float> out (displayPoints);
    double previousTime = -1.0;
    while (! audioDone.load())
    {
        analyser.newData.store (false);
        double time = 0.0;
        analyser.readSpectrum (out.data(), displayPoints, &time, displayLow, displayHigh);
        reads.fetch_add (1);

        const bool valuesOk = std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v) && v >= -200.0f && v < 20.0f; });
        if (! valuesOk || time < previousTime)
            badReads.fetch_add (1);
        previousTime = time;
    }
    audio.join();

    EXPECT_EQ (badReads.load(), 0);
    EXPECT_GT (reads.load(), 10);
    EXPECT_EQ (audioAllocations, 0u);

    // With the reader gone, the next hop publishes again: the time catches up.
    const std::vector<float> more ((size_t) analyser.hop, 0.1f);
    analyser.pushSamples (more.data(), analyser.hop, lastPushEnd);
    double time = 0.0;
    analyser.readSpectrum (out.data(), displayPoints, &time, displayLow, displayHigh);
    EXPECT_GT (time, lastPushEnd);
}
} // namespace
