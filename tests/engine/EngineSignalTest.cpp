// The engine's audio job, measured on the signal: latency, the dry path, harmonic
// levels, solos, Spread, phase matching and pitch tracking.

#include "EngineHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using enginetest::Harness;
namespace oid = orvelle::id;

namespace
{
// The first two rates lie below the 50 kHz step in trackerLatency and the last one above it, so a
// test that loops over them covers both tracker latencies.
constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

// The cast truncates, so the added 0.5 rounds to the nearest sample and a product that lands just
// under a whole number, such as 1763.9999, still gives 1764.
int matchLatency (double rate) { return (int) (rate * 0.04 + 0.5); }         // 40 ms: 1764, 1920, 3840
// Doubling the samples above 50 kHz keeps the time about the same: 2048 at 48000 and 4096 at 96000
// are both 42.7 ms.
int trackerLatency (double rate) { return rate > 50000.0 ? 4096 : 2048; }

// The reference is a linear amplitude, not dB, and must not be zero. With a reference of 0.5, a
// partial of amplitude 0.125 has a ratio of 0.25 and comes out at -12.04 dB.
double relativeDb (const std::vector<float>& x, int start, int count, double f, double reference, double rate)
{
    return testutil::gainToDb (testutil::amplitudeAt (x, start, count, f, rate) / reference);
}

/** Counts the latency changes the processor reports to the host. */
struct LatencyListener : juce::AudioProcessorListener
{
    // The count is never reset, so a test compares it with a running total.
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The same callback also reports other kinds of change, such as parameter info or the
        // program. Without this filter they would be counted as latency changes.
        if (details.latencyChanged)
            ++changes;
    }
};
} // namespace

TEST (EngineSignal, AllBandsOffIsTheInputDelayedByFiveSamplesBitExact)
{
    for (const double rate : rates)
    {
        SCOPED_TRACE (rate);
        Harness h;
        h.setLayout (2, 2);
        h.allBandsOff();
        h.prepare (rate, 512);
        EXPECT_EQ (h.p().getLatencySamples(), 5);

        // Each channel gets its own noise, so swapped or mixed channels fail the comparison below
        // as surely as a wrong delay does.
        const std::vector<std::vector<float>> in = { testutil::noise (20000, 1, 0.8), testutil::noise (20000, 2, 0.8) };
        const auto out = h.run (in);
        for (int c = 0; c < 2; ++c)
        {
            // The delay line has to start out silent: the first five outputs come before any input
            // sample can arrive.
            for (int i = 0; i < 5; ++i)
                ASSERT_EQ (out[(size_t) c][(size_t) i], 0.0f);
            // ASSERT stops at the first wrong sample, where EXPECT could print thousands of
            // failures for a single shifted sample.
            for (int i = 5; i < 20000; ++i)
                ASSERT_EQ (out[(size_t) c][(size_t) i], in[(size_t) c][(size_t) i - 5]) << "channel " << c << " sample " << i;
        }
    }
}

TEST (EngineSignal, LatencyIsReportedAndFoundOnTheSignal)
{
    for (const double rate : rates)
        for (const bool matched : { false, true })
            for (const bool tracking : { false, true })
            {
                SCOPED_TRACE (testing::Message() << rate << (matched ? " match" : " minimal") << (tracking ? " tracking" : ""));
                Harness h;
                h.setLayout (2, 2);
                h.allBandsOff();
                if (tracking)
                    h.band (1, orvelle::bandmode::track, 200, 1);
                h.set (oid::phasemode, matched ? orvelle::phasemode::match : orvelle::phasemode::minimal);
                h.prepare (rate, 512);

                // The two latencies add up. At 48000 Hz, minimal with tracking gives 5 + 2048 =
                // 2053 samples, and match with tracking gives 1920 + 2048 = 3968.
                const int expected = (matched ? matchLatency (rate) : 5) + (tracking ? trackerLatency (rate) : 0);
                EXPECT_EQ (h.p().getLatencySamples(), expected);

                // The extra 12000 samples leave the noise and its delayed copy that much overlap
                // to be compared, even at the longest latency.
                const int length = expected + 12000;
                const auto noise = testutil::noise (length, 7, 0.5);
                const auto out = h.run ({ noise, noise })[0];
                // The search runs 300 samples past the expected lag, so a signal that arrives too
                // late is found at its real lag and not cut off at the limit. This checks the
                // audio itself against the number reported to the host.
                EXPECT_EQ (testutil::bestLag (noise, out, expected + 300), expected);
            }
}

TEST (EngineSignal, LatencyChangesAreReportedOnlyOnChange)
{
    Harness h;
    h.allBandsOff();
    // Preparing before the listener is attached keeps the initial latency report out of the count,
    // which is why the first step expects 0 changes.
    h.prepare (44100.0, 512);
    LatencyListener listener;
    h.p().addListener (&listener);

    // Each row holds the two settings to apply, the latency that must result and the total number
    // of reports so far. The rows depend on their order, because each one starts from the state
    // the previous one left.
    struct Step { int phase; int band1; int latency; int changes; };
    const Step steps[] = {
        { 0, 0, 5, 0 },
        { 1, 0, 1764, 1 },
        { 1, 0, 1764, 1 },              // unchanged: not reported again
        { 1, 2, 1764 + 2048, 2 },
        { 0, 2, 5 + 2048, 3 },
        { 0, 0, 5, 4 },                 // back to minimal
    };
    for (const auto& s : steps)
    {
        h.set (oid::phasemode, s.phase);
        h.set (oid::band1mode, s.band1);
        // The new settings are applied to an engine that is already prepared, so a block of audio
        // time has to pass before the latency and the count are read.
        h.idle (512);
        EXPECT_EQ (h.p().getLatencySamples(), s.latency);
        EXPECT_EQ (listener.changes, s.changes);
    }
    // The processor holds only a pointer, and the listener is destroyed before the harness because
    // it was declared later. The checks above use EXPECT, so a failed one still reaches this line.
    h.p().removeListener (&listener);
}

TEST (EngineSignal, HarmonicsOfASineHaveTheirLevels)
{
    // 1/k^2 levels: harmonic k at -20 log10 (k^2) dB relative to the fundamental.
    const double expectedDb[] = { -12.041, -19.084, -24.082, -27.959 };

    for (const double rate : rates)
    {
        SCOPED_TRACE (rate);
        Harness h;
        h.setLayout (1, 1);
        h.allBandsOff();
        h.band (1, orvelle::bandmode::on, 100, 0.5);
        h.prepare (rate, 512);

        const int total = (int) (2.5 * rate);
        const auto out = h.runMono (testutil::sine (100.0, rate, total, 0.5));
        // Only the last second is measured, which leaves 1.5 s for filters and ramps to settle.
        // One full second holds a whole number of cycles of any whole-number frequency, so
        // neighbouring partials do not leak into each other.
        const int start = total - (int) rate, count = (int) rate;

        const double fundamental = testutil::amplitudeAt (out, start, count, 100.0, rate);
        // The dry path must pass the sine at unity gain, and this also makes the fundamental a
        // sound reference for the harmonic levels below.
        EXPECT_NEAR (testutil::gainToDb (fundamental / 0.5), 0.0, 0.05);
        for (int k = 2; k <= 5; ++k)
            EXPECT_NEAR (relativeDb (out, start, count, 100.0 * k, fundamental, rate), expectedDb[k - 2], 0.1) << "harmonic " << k;

        // Nothing but the five harmonics.
        for (const double f : { 150.0, 600.0, 700.0 })
            EXPECT_LT (relativeDb (out, start, count, f, fundamental, rate), -70.0) << f;
    }
}

TEST (EngineSignal, MinimumFirstHarmonicLevelRemovesTheDrySignalExactly)
{
    Harness h;
    h.setLayout (1, 1);
    h.allBandsOff();
    // The lowest setting has to mean silence, not a gain of -80 dB: that gain would leave 0.5 *
    // 0.0001 = 0.00005 of the sine and fail the exact zero test below.
    h.set (oid::level_h1, -80.0);
    h.prepare (48000.0, 512);

    // All bands off: nothing at all is left once the 50 ms ramp has ended.
    auto out = h.runMono (testutil::sine (100.0, 48000.0, 24000, 0.5));
    // The check starts at 100 ms, twice the length of the ramp.
    for (int i = 4800; i < 24000; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << i;

    // A band on: the harmonics remain, the fundamental is gone.
    h.band (1, orvelle::bandmode::on, 100, 0.5);
    // The same harness runs on without a new prepare, so this also covers a band switched on while
    // the engine is in use. The first second is left for settling.
    out = h.runMono (testutil::sine (100.0, 48000.0, 96000, 0.5));
    EXPECT_LT (testutil::amplitudeAt (out, 48000, 48000, 100.0, 48000.0), 1e-6);
    // With the fundamental gone there is nothing in the output to compare with, so the input
    // amplitude is the reference: 0.125 / 0.5 is -12.04 dB.
    EXPECT_NEAR (testutil::gainToDb (testutil::amplitudeAt (out, 48000, 48000, 200.0, 48000.0) / 0.5), -12.041, 0.1);
}

TEST (EngineSignal, ASoloLeavesOnlyItsHarmonic)
{
    for (int solo = 1; solo <= 5; ++solo)
    {
        SCOPED_TRACE (solo);
        Harness h;
        h.setLayout (1, 1);
        h.allBandsOff();
        h.band (1, orvelle::bandmode::on, 100, 0.5);
        h.set (oid::soloOf (solo), true);
        h.prepare (48000.0, 512);

        const auto out = h.runMono (testutil::sine (100.0, 48000.0, 96000, 0.5));
        // A solo must not change the level of the harmonic it leaves: solo 1 keeps 0.5, solo 2
        // gives 0.125 and solo 5 gives 0.02.
        const double level = 0.5 / (solo * solo); // 1/k^2 of the input amplitude
        for (int k = 1; k <= 5; ++k)
        {
            const double a = testutil::amplitudeAt (out, 48000, 48000, 100.0 * k, 48000.0);
            // The soloed harmonic is checked in dB against its own level, the others against an
            // absolute limit, since a ratio says little about a signal that should be absent. For
            // solos 2 to 5 the fundamental must vanish too.
            if (k == solo)
                EXPECT_NEAR (testutil::gainToDb (a / level), 0.0, 0.1) << "harmonic " << k;
            else
                EXPECT_LT (a, 1e-6) << "harmonic " << k;
        }
    }
}

TEST (EngineSignal, SpreadPutsTheHarmonicPairsOnOppositeSides)
{
    // Every call builds a new harness, so no filter or ramp state carries over from one spread
    // value to the next.
    const auto measure = [] (double spread)
    {
        Harness h;
        h.setLayout (1, 2);
        h.allBandsOff();
        h.band (1, orvelle::bandmode::on, 100, 0.5);
        h.set (oid::stereospread, spread);
        h.prepare (48000.0, 512);
        return h.run ({ testutil::sine (100.0, 48000.0, 96000, 0.5) });
    };

    const auto centre = measure (0.0);
    // The channel count is asserted first because the lines below index both outputs.
    ASSERT_EQ (centre.size(), 2u);
    EXPECT_EQ (centre[0], centre[1]); // mono in, two identical outputs

    const auto amplitude = [] (const std::vector<float>& x, int k) { return testutil::amplitudeAt (x, 48000, 48000, 100.0 * k, 48000.0); };

    // +1: harmonics 2 and 5 go right, 3 and 4 left, each 3 dB louder (both channels summed
    // at equal power); -1 mirrors. The dry signal stays on both sides.
    for (const double spread : { 1.0, -1.0 })
    {
        SCOPED_TRACE (spread);
        const auto out = measure (spread);
        // Output 1 is the right channel. At +1 harmonics 2 and 5 are looked for there and 3 and 4
        // in output 0; at -1 the two references swap.
        const auto& side25 = out[spread > 0 ? 1 : 0];
        const auto& side34 = out[spread > 0 ? 0 : 1];
        for (int k : { 2, 5 })
        {
            // 3.0103 dB is a factor of the square root of 2: harmonic 2 goes from 0.125 on each
            // side to about 0.177 on one side, which keeps the summed power.
            EXPECT_NEAR (testutil::gainToDb (amplitude (side25, k) / amplitude (centre[0], k)), 3.0103, 0.05) << k;
            EXPECT_LT (amplitude (side34, k), 1e-5) << k;
        }
        for (int k : { 3, 4 })
        {
            EXPECT_NEAR (testutil::gainToDb (amplitude (side34, k) / amplitude (centre[0], k)), 3.0103, 0.05) << k;
            EXPECT_LT (amplitude (side25, k), 1e-5) << k;
        }
        for (const auto& side : out)
            EXPECT_NEAR (amplitude (side, 1), 0.5, 0.001);
    }
}

TEST (EngineSignal, MatchModeAlignsTheHarmonicsWithTheFundamental)
{
    Harness h;
    h.setLayout (1, 1);
    h.allBandsOff();
    h.band (1, orvelle::bandmode::on, 1000, 1);
    h.set (oid::phasemode, orvelle::phasemode::match);
    h.prepare (48000.0, 512);

    const auto out = h.runMono (testutil::sine (1000.0, 48000.0, 96000, 0.5));
    const double fundamental = testutil::sinePhaseAt (out, 48000, 48000, 1000.0, 48000.0);
    for (int k = 2; k <= 5; ++k)
    {
        const double phase = testutil::sinePhaseAt (out, 48000, 48000, 1000.0 * k, 48000.0);
        // A time shift turns harmonic k by k times the angle of the fundamental, so subtracting k
        // * fundamental removes the latency from the result. If the fundamental reads 30 degrees,
        // an aligned third harmonic reads 90 and the error is 0. Wrapping drops whole turns.
        const double error = testutil::wrapPhase (phase - k * fundamental) * 180.0 / testutil::pi;
        EXPECT_LT (std::abs (error), 10.0) << "harmonic " << k << " is " << error << " degrees off";
    }
}

TEST (EngineSignal, ATrackingBandFollowsThePitch)
{
    Harness h;
    h.setLayout (1, 1);
    h.allBandsOff();
    h.band (1, orvelle::bandmode::track, 1000, 1); // the tracker finds the pitch; the frequency does not matter
    h.prepare (48000.0, 512);
    h.setEditorsOpen (1);
    EXPECT_EQ (h.p().getLatencySamples(), 2048 + 5);

    const auto out = h.runMono (testutil::sine (200.0, 48000.0, 2 * 48000, 0.5));
    // The timer is ticked by hand after the audio has run, and the tracked pitch is read from the
    // runtime tree only after that.
    h.p().timerTick();

    const auto runtime = h.p().pluginData.getChildWithName (tesk::id::vd);
    // A missing property would read as 0 and look like a wrong pitch, so its presence is asserted
    // first. This also covers a missing child tree, which has no properties.
    ASSERT_TRUE (runtime.hasProperty (oid::f0trackfreq));
    EXPECT_NEAR ((double) runtime.getProperty (oid::f0trackfreq), 200.0, 1.0);

    const double expectedDb[] = { -12.041, -19.084, -24.082, -27.959 };
    const double fundamental = testutil::amplitudeAt (out, 48000, 48000, 200.0, 48000.0);
    // The dry sine must come through at its own level while the tracker runs, or the relative
    // levels below would have a shifted reference.
    EXPECT_NEAR (fundamental, 0.5, 0.01);
    for (int k = 2; k <= 5; ++k)
        EXPECT_NEAR (relativeDb (out, 48000, 48000, 200.0 * k, fundamental, 48000.0), expectedDb[k - 2], 0.3) << "harmonic " << k;
}

TEST (EngineSignal, TwoTrackingBandsShareOneTrackerWhateverTheBlockSize)
{
    // A state or preset may put two bands in track mode. The tracker and its gain ramp
    // have one state, so they must advance once per block, and both bands take the
    // tracked signal: the output is the same for any host block size, and the second
    // band adds the same harmonics again (+6.02 dB).
    const int rate = 48000;
    std::vector<float> input = testutil::sine (200.0, rate, 2 * rate, 0.4);
    const auto hiss = testutil::noise (2 * rate, 11, 0.02);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] += hiss[i];

    // Each render starts from a fresh harness with the same input on both channels, so two results
    // can differ only through the arguments. hostBlock must not exceed the prepared 512.
    const auto render = [&] (int trackingBands, bool matched, int hostBlock)
    {
        Harness h;
        h.setLayout (2, 2);
        h.allBandsOff();
        for (int b = 1; b <= trackingBands; ++b)
            h.band (b, orvelle::bandmode::track, 1000, 1);
        h.set (oid::phasemode, matched ? orvelle::phasemode::match : orvelle::phasemode::minimal);
        h.prepare (rate, 512);
        h.blockSize = hostBlock; // blocks of this size within the prepared 512
        return h.run ({ input, input });
    };

    for (const bool matched : { false, true })
    {
        SCOPED_TRACE (matched ? "match" : "minimal");
        const auto large = render (2, matched, 512);
        const auto small = render (2, matched, 64);
        for (int c = 0; c < 2; ++c)
        {
            int differing = 0;
            double largestDifference = 0.0;
            for (std::size_t i = 0; i < large[(std::size_t) c].size(); ++i)
            {
                const double d = std::abs ((double) large[(std::size_t) c][i] - (double) small[(std::size_t) c][i]);
                // Floats convert to double exactly, so a difference of 0.0 means equal samples,
                // and even a last-bit deviation is counted.
                differing += d != 0.0 ? 1 : 0;
                largestDifference = std::max (largestDifference, d);
            }
            // The convolvers of "match" sum their partitions in another order for other
            // block sizes (float rounding, also with one tracking band); everything else
            // is bit-exact.
            if (matched)
                EXPECT_LT (largestDifference, 1e-5) << "channel " << c;
            else
                EXPECT_EQ (differing, 0) << "channel " << c;
        }

        const auto single = render (1, matched, 512);
        const int start = rate; // after the tracker's latency and the ramps
        for (int k = 2; k <= 5; ++k)
        {
            const double one = testutil::amplitudeAt (single[0], start, rate, 200.0 * k, rate);
            const double two = testutil::amplitudeAt (large[0], start, rate, 200.0 * k, rate);
            // Two bands fed by the same tracked signal add in phase, so the amplitude doubles, and
            // 20 log10 (2) is 6.02 dB. A second band that got a different or delayed signal would
            // miss this.
            EXPECT_NEAR (testutil::gainToDb (two / one), 6.02, 0.1) << "harmonic " << k;
        }
    }
}

TEST (EngineSignal, AudioClockCountsTheProcessedSeconds)
{
    Harness h;
    h.prepare (44100.0, 300);
    // 147 blocks of 300 samples are 44100 samples, so the clock must read 1 second. The tight
    // tolerance catches even one block lost or counted twice, which would be off by about 0.0068
    // s.
    h.idle (300 * 147);
    EXPECT_NEAR (h.p().audioClock.load(), 300.0 * 147 / 44100.0, 1e-9);
}
