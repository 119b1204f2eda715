// Band filter design: responses measured with sines through the settled cascade and
// compared with the analog Butterworth prototypes the designs follow, stability and
// normalisation over the whole parameter range, bad settings, and the time-reversed
// impulse capture.

#include "dsp/BandFilter.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
using tesk::BandFilter;
using tesk::BiquadCascade;

BandFilter makeFilter (int type, double sampleRate, float frequency, float bandwidth = 1.0f,
                       float gainDb = 0.0f, bool phaseMatched = false)
{
    BandFilter f;
    f.type = type;
    f.sampleRate = (float) sampleRate;
    f.inverseSampleRate = 1.0f / (float) sampleRate;
    f.frequency = frequency;
    f.bandwidth = bandwidth;
    f.gainDb = gainDb;
    f.phaseMatched = phaseMatched;
    f.design();
    f.cascade.resetState (f.numChannels); // settled: standing on the design
    return f;
}

/** Gain of the settled filter for a steady tone: DC and Nyquist directly, anything
    else as the amplitude of a unit sine after the transient has died away. */
double measureGain (BandFilter& filter, double frequency, double sampleRate)
{
    filter.cascade.resetState (filter.numChannels);

    const int settle = (int) std::max (sampleRate, 40.0 * sampleRate / std::max (frequency, 1.0));
    const int count = settle;
    std::vector<float> x;

    if (frequency == 0.0)
        x.assign ((size_t) (settle + count), 1.0f);
    else if (frequency == 0.5 * sampleRate)
    {
        x.resize ((size_t) (settle + count));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (i % 2 == 0) ? 1.0f : -1.0f;
    }
    else
        x = testutil::sine (frequency, sampleRate, settle + count);

    for (size_t start = 0; start < x.size(); start += 512)
    {
        float* p = x.data() + start;
        filter.cascade.process (&p, (int) std::min ((size_t) 512, x.size() - start), 1);
    }

    if (frequency == 0.0)
    {
        double sum = 0.0;
        for (int i = settle; i < settle + count; ++i)
            sum += x[(size_t) i];
        return sum / count;
    }

    if (frequency == 0.5 * sampleRate)
        return testutil::rms (x, settle, count);

    return testutil::amplitudeAt (x, settle, count, frequency, sampleRate);
}

double measureDb (BandFilter& filter, double frequency, double sampleRate)
{
    return testutil::gainToDb (measureGain (filter, frequency, sampleRate));
}

// Analog second-order Butterworth low-pass: |H|^2 = 1 / (1 + (x / fc)^4).
double butterworthLowPassDb (double x, double corner)
{
    return -10.0 * std::log10 (1.0 + std::pow (x / corner, 4.0));
}

// The same prototype moved to a band between lowEdge and highEdge:
// |H|^2 = 1 / (1 + ((x^2 - w0^2) / (x (high - low)))^4).
double butterworthBandPassDb (double x, double lowEdge, double highEdge)
{
    const double w0Squared = lowEdge * highEdge;
    const double u = (x * x - w0Squared) / (x * (highEdge - lowEdge));
    return -10.0 * std::log10 (1.0 + std::pow (u, 4.0));
}

// First-order high-pass (bilinear with prewarping is exact in the prewarped variable):
// |H|^2 = t^2 / (t^2 + tc^2) with t = tan (pi f / fs).
double firstOrderHighPassDb (double f, double corner, double sampleRate)
{
    const double t = std::tan (testutil::pi * f / sampleRate);
    const double tc = std::tan (testutil::pi * corner / sampleRate);
    return 10.0 * std::log10 (t * t / (t * t + tc * tc));
}

/** |H (e^{j 2 pi x})| of the cascade's target sections, evaluated from the coefficients. */
double targetMagnitude (const BiquadCascade& cascade, double x)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * testutil::pi * x);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (int s = 0; s < cascade.numSections; ++s)
    {
        const auto& c = cascade.sections[s].target;
        h *= (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
    }
    return std::abs (h);
}

bool stable (const BiquadCascade::Coefficients& c)
{
    return std::isfinite (c.a1) && std::isfinite (c.a2) && std::isfinite (c.b0) && std::isfinite (c.b1)
        && std::isfinite (c.b2) && std::fabs (c.a2) < 1.0 && std::fabs (c.a1) < 1.0 + c.a2;
}
} // namespace

TEST (BandFilter, BandPassOneCopyIsThreeDbDownAtItsEdges)
{
    const double fs = 48000.0;
    auto filter = makeFilter (BandFilter::BandPass, fs, 1000.0f, 1.0f, 0.0f, true);
    EXPECT_EQ (filter.cascade.numSections, 4);

    EXPECT_NEAR (measureDb (filter, 707.1, fs), -3.01, 0.02);
    EXPECT_NEAR (measureDb (filter, 1414.2, fs), -3.01, 0.02);
    EXPECT_NEAR (measureDb (filter, 1000.0, fs), 0.0, 0.01);
}

TEST (BandFilter, BandPassFollowsTheButterworthPrototype)
{
    struct Case
    {
        double fs;
        float centre, octaves;
        bool phaseMatched;
        double frequency;
        double toleranceDb;
    };

    // Two copies (eight sections) unless phase-matched; the prototype's dB doubles.
    const Case cases[] = {
        { 48000.0, 1000.0f, 1.0f, false, 707.1068, 0.05 },
        { 48000.0, 1000.0f, 1.0f, false, 1414.214, 0.05 },
        { 48000.0, 1000.0f, 1.0f, false, 500.0, 0.1 },
        { 48000.0, 1000.0f, 1.0f, false, 2000.0, 0.1 },
        { 48000.0, 1000.0f, 1.0f, false, 4000.0, 0.5 },
        { 44100.0, 100.0f, 0.5f, false, 50.0, 0.3 },
        { 44100.0, 100.0f, 0.5f, false, 200.0, 0.3 },
        { 44100.0, 5000.0f, 2.0f, true, 2500.0, 0.1 },
        { 44100.0, 5000.0f, 2.0f, true, 10000.0, 0.1 },
        { 96000.0, 20000.0f, 0.5f, true, 17000.0, 0.1 },
    };

    for (const auto& c : cases)
    {
        auto filter = makeFilter (BandFilter::BandPass, c.fs, c.centre, c.octaves, 0.0f, c.phaseMatched);
        const double t = std::exp2 (-0.5 * c.octaves);
        const double copies = c.phaseMatched ? 1.0 : 2.0;
        const double expected = copies * butterworthBandPassDb (c.frequency, c.centre * t, c.centre / t);
        EXPECT_NEAR (measureDb (filter, c.frequency, c.fs), expected, c.toleranceDb)
            << c.centre << " Hz, " << c.octaves << " oct at " << c.fs << ", measured at " << c.frequency;
    }
}

TEST (BandFilter, BandGainAtTheCentre)
{
    // Full gain with two copies, half the dB when phase-matched; silence at -200 dB.
    const struct { float gainDb; bool phaseMatched; double expectedDb; } cases[] = {
        { 12.0f, false, 12.0 }, { 12.0f, true, 6.0 }, { -20.0f, false, -20.0 }, { 20.0f, true, 10.0 },
    };

    for (const auto& c : cases)
    {
        auto filter = makeFilter (BandFilter::BandPass, 44100.0, 2500.0f, 1.5f, c.gainDb, c.phaseMatched);
        EXPECT_NEAR (measureDb (filter, 2500.0, 44100.0), c.expectedDb, 0.02) << c.gainDb << " dB";
    }

    auto silent = makeFilter (BandFilter::BandPass, 44100.0, 2500.0f, 1.5f, -200.0f);
    EXPECT_EQ (measureGain (silent, 2500.0, 44100.0), 0.0);
}

TEST (BandFilter, LowPassFollowsTheButterworthPrototype)
{
    const double fs = 44100.0;
    auto filter = makeFilter (BandFilter::LowPass, fs, 300.0f);
    EXPECT_EQ (filter.cascade.numSections, 4);

    // Two copies of the second-order prototype: 0 / -0.53 / -6.02 / -24.6 / -80 dB.
    EXPECT_NEAR (measureDb (filter, 0.0, fs), 0.0, 0.001);
    for (double f : { 150.0, 300.0, 600.0, 3000.0 })
        EXPECT_NEAR (measureDb (filter, f, fs), 2.0 * butterworthLowPassDb (f, 300.0), f < 1000.0 ? 0.02 : 0.3)
            << f << " Hz";

    // Phase-matched: one copy.
    auto single = makeFilter (BandFilter::LowPass, fs, 300.0f, 1.0f, 0.0f, true);
    EXPECT_EQ (single.cascade.numSections, 2);
    EXPECT_NEAR (measureDb (single, 300.0, fs), -3.01, 0.02);

    // The gain of the low-pass is applied per copy: G squared at DC with two copies,
    // the halved dB with one.
    auto loud = makeFilter (BandFilter::LowPass, fs, 300.0f, 1.0f, 6.0f);
    EXPECT_NEAR (measureDb (loud, 0.0, fs), 12.0, 0.001);
    auto loudMatched = makeFilter (BandFilter::LowPass, fs, 300.0f, 1.0f, 6.0f, true);
    EXPECT_NEAR (measureDb (loudMatched, 0.0, fs), 3.0, 0.001);
}

TEST (BandFilter, CorrectionRestoresTheAnalogMagnitudeNearNyquist)
{
    // A low-pass corner high enough for plain matched-Z to miss the analog response
    // near Nyquist; the correction section puts it back at 0.25, 1/3, 0.42 and 0.5.
    const double fs = 44100.0;
    const float corner = 8000.0f;
    auto filter = makeFilter (BandFilter::LowPass, fs, corner, 1.0f, 0.0f, true);

    for (double x : { 0.25, 1.0 / 3.0, 0.42, 0.5 })
        EXPECT_NEAR (measureDb (filter, x * fs, fs), butterworthLowPassDb (x * fs, corner), 0.01) << "x = " << x;
    EXPECT_NEAR (measureDb (filter, 0.0, fs), 0.0, 0.001);

    // Matched-Z alone is far off there: the correction is really at work.
    tesk::PoleZeroSection analog, digital, correction;
    const double e = corner / fs;
    analog.poles = { -0.707106781186548 * e, 0.707106781186547 * e, true };
    analog.zeros = { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), false };
    analog.gain = e * e;
    tesk::PoleZeroSection::toDigital (analog, digital, correction);
    EXPECT_GT (std::fabs (10.0 * std::log10 (digital.gainAt (0.5)) - butterworthLowPassDb (0.5 * fs, corner)), 1.0);

    // When the mapping already agrees at Nyquist the correction is the identity: here
    // poles and zeros cancel, so both responses are the flat gain.
    analog.poles = { -0.05, -0.2, false };
    analog.zeros = { -0.05, -0.2, false };
    analog.gain = 2.0;
    tesk::PoleZeroSection::toDigital (analog, digital, correction);
    EXPECT_EQ (correction.gain, 1.0);
    EXPECT_EQ (correction.poles.first, 0.0);
    EXPECT_EQ (correction.poles.second, 0.0);
    EXPECT_EQ (correction.zeros.first, 0.0);
    EXPECT_EQ (correction.zeros.second, 0.0);
    EXPECT_NEAR (digital.gainAt (0.3), 4.0, 1e-12);
}

TEST (BandFilter, DcBlockerResponse)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        auto blocker = makeFilter (BandFilter::HighPass, fs, 5.0f);
        EXPECT_EQ (blocker.cascade.numSections, 2);

        EXPECT_NEAR (measureDb (blocker, 5.0, fs), -6.02, 0.02) << fs;
        EXPECT_NEAR (measureDb (blocker, 20.0, fs), 2.0 * firstOrderHighPassDb (20.0, 5.0, fs), 0.01) << fs;
        EXPECT_NEAR (measureDb (blocker, 20.0, fs), -0.53, 0.01) << fs;
        EXPECT_NEAR (measureDb (blocker, 0.5 * fs, fs), 0.0, 0.001) << fs;
        EXPECT_LT (std::fabs (measureGain (blocker, 0.0, fs)), 1e-5) << fs;
    }
}

TEST (BandFilter, FlatGainPassesScalesAndSilences)
{
    const auto input = testutil::noise (2000, 21);

    for (const auto& [gainDb, factor] : std::vector<std::pair<float, float>> { { 0.0f, 1.0f }, { 20.0f, 10.0f },
                                                                                { -200.0f, 0.0f }, { -250.0f, 0.0f } })
    {
        auto filter = makeFilter (BandFilter::FlatGain, 48000.0, 1000.0f, 1.0f, gainDb);
        EXPECT_EQ (filter.cascade.numSections, 1);
        auto x = input;
        float* p = x.data();
        filter.cascade.process (&p, 2000, 1);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (x[i], input[i] * factor, 1e-6f * std::fabs (input[i] * factor)) << gainDb << " dB, sample " << i;
    }
}

TEST (BandFilter, HighBandNearNyquistKeepsItsGain)
{
    // The high edge is clamped to 0.498 of the rate; the band still has its gain at f.
    auto filter = makeFilter (BandFilter::BandPass, 48000.0, 20000.0f, 1.0f, 6.0f);
    EXPECT_NEAR (measureDb (filter, 20000.0, 48000.0), 6.0, 0.02);
}

TEST (BandFilter, CentreAboveNyquistIsDesignedBelowIt)
{
    // Below 40 kHz the 20 kHz top of the range lies above Nyquist. The band is centred
    // at 0.49 of the rate instead, with the band gain there. Like every band that
    // reaches the clamped edge it is normalised off its geometric centre, but inside
    // its edges, so its peak is at most 3 dB per copy above the gain (the edges are
    // the -3 dB points), instead of 100 dB and more.
    struct Case { double fs; float centre, octaves, gainDb; };
    const Case cases[] = {
        { 32000.0, 20000.0f, 0.5f, 0.0f },
        { 22050.0, 15000.0f, 1.0f, 6.0f },
        { 20000.0, 20000.0f, 1.0f, 0.0f },  // centre at the rate itself
        { 8000.0, 16000.0f, 12.0f, -10.0f }, // centre at twice the rate
        { 11025.0, 5512.5f, 0.1666667f, 0.0f },
    };

    for (const auto& c : cases)
    {
        for (bool phaseMatched : { false, true })
        {
            auto filter = makeFilter (BandFilter::BandPass, c.fs, c.centre, c.octaves, c.gainDb, phaseMatched);
            ASSERT_EQ (filter.cascade.numSections, phaseMatched ? 4 : 8) << c.fs << " " << c.centre;

            const double bandDb = phaseMatched ? 0.5 * c.gainDb : c.gainDb;
            EXPECT_NEAR (measureDb (filter, 0.49 * c.fs, c.fs), bandDb, 0.02) << c.fs << " " << c.centre;

            double loudest = -1000.0;
            for (double x = 0.01; x < 0.5; x += 0.0025)
                loudest = std::max (loudest, testutil::gainToDb (targetMagnitude (filter.cascade, x)));
            EXPECT_LT (loudest, bandDb + (phaseMatched ? 3.1 : 6.2)) << c.fs << " " << c.centre;
        }
    }
}

TEST (BandFilter, EveryDesignInRangeIsFiniteStableAndNormalised)
{
    const double rates[] = { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0,
                             88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
    const float octaves[] = { 1.0f / 6.0f, 0.5f, 1.0f, 2.0f, 4.3219f, 8.0f, 12.0f };
    const float gains[] = { -20.0f, 0.0f, 20.0f };
    int designs = 0;

    for (double fs : rates)
    {
        for (int step = 0; step <= 30; ++step)
        {
            const float frequency = (float) (20.0 * std::pow (1000.0, step / 30.0)); // 20 Hz .. 20 kHz
            for (float gainDb : gains)
            {
                for (bool phaseMatched : { false, true })
                {
                    const double bandDb = phaseMatched ? 0.5 * gainDb : gainDb;
                    const double centre = std::min ((double) (frequency / (float) fs), 0.49);

                    for (float bw : octaves)
                    {
                        auto bp = makeFilter (BandFilter::BandPass, fs, frequency, bw, gainDb, phaseMatched);
                        ASSERT_EQ (bp.cascade.numSections, phaseMatched ? 4 : 8) << fs << " " << frequency << " " << bw;
                        for (int s = 0; s < bp.cascade.numSections; ++s)
                            ASSERT_TRUE (stable (bp.cascade.sections[s].target)) << fs << " " << frequency << " " << bw;
                        ASSERT_NEAR (testutil::gainToDb (targetMagnitude (bp.cascade, centre)), bandDb, 0.01)
                            << fs << " " << frequency << " " << bw;
                        ++designs;
                    }

                    // The low-pass corner goes up to 22 kHz (the upper edge of a wide band).
                    for (float corner : { frequency, std::min (frequency * 1.1f, 21999.9f) })
                    {
                        auto lp = makeFilter (BandFilter::LowPass, fs, corner, 1.0f, gainDb, phaseMatched);
                        ASSERT_EQ (lp.cascade.numSections, phaseMatched ? 2 : 4) << fs << " " << corner;
                        for (int s = 0; s < lp.cascade.numSections; ++s)
                            ASSERT_TRUE (stable (lp.cascade.sections[s].target)) << fs << " " << corner;
                        const double dcDb = phaseMatched ? bandDb : 2.0 * bandDb;
                        ASSERT_NEAR (testutil::gainToDb (targetMagnitude (lp.cascade, 0.0)), dcDb, 0.01) << fs << " " << corner;
                        ++designs;
                    }

                    auto hp = makeFilter (BandFilter::HighPass, fs, frequency, 1.0f, gainDb, phaseMatched);
                    ASSERT_EQ (hp.cascade.numSections, phaseMatched ? 1 : 2) << fs << " " << frequency;
                    for (int s = 0; s < hp.cascade.numSections; ++s)
                        ASSERT_TRUE (stable (hp.cascade.sections[s].target)) << fs << " " << frequency;
                    ASSERT_NEAR (testutil::gainToDb (targetMagnitude (hp.cascade, 0.5)), bandDb, 0.01) << fs << " " << frequency;
                    ++designs;
                }
            }
        }
    }
    EXPECT_GT (designs, 0);
}

TEST (BandFilter, BadSettingsLeaveTheCascadeAsItWas)
{
    const float inf = std::numeric_limits<float>::infinity();

    struct Change { const char* what; void (*apply) (BandFilter&); };
    const Change changes[] = {
        { "NaN frequency", [] (BandFilter& f) { f.frequency = std::numeric_limits<float>::quiet_NaN(); } },
        { "infinite frequency", [] (BandFilter& f) { f.frequency = std::numeric_limits<float>::infinity(); } },
        { "zero frequency", [] (BandFilter& f) { f.frequency = 0.0f; } },
        { "NaN bandwidth", [] (BandFilter& f) { f.bandwidth = std::numeric_limits<float>::quiet_NaN(); } },
        { "zero bandwidth", [] (BandFilter& f) { f.bandwidth = 0.0f; } },
        { "negative bandwidth", [] (BandFilter& f) { f.bandwidth = -1.0f; } },
        { "NaN gain", [] (BandFilter& f) { f.gainDb = std::numeric_limits<float>::quiet_NaN(); } },
        { "infinite gain", [] (BandFilter& f) { f.gainDb = std::numeric_limits<float>::infinity(); } },
        { "NaN rate", [] (BandFilter& f) { f.sampleRate = std::numeric_limits<float>::quiet_NaN(); } },
        { "zero rate", [] (BandFilter& f) { f.sampleRate = 0.0f; } },
        { "unknown type", [] (BandFilter& f) { f.type = 7; } },
    };

    for (const auto& change : changes)
    {
        auto filter = makeFilter (BandFilter::BandPass, 48000.0, 1000.0f, 1.0f, 3.0f);
        const double before = targetMagnitude (filter.cascade, 1000.0 / 48000.0);

        change.apply (filter);
        filter.design();

        EXPECT_EQ (filter.cascade.numSections, 8) << change.what;
        EXPECT_EQ (filter.cascade.rampRemaining, 0) << change.what;
        EXPECT_EQ (targetMagnitude (filter.cascade, 1000.0 / 48000.0), before) << change.what;
        for (int s = 0; s < filter.cascade.numSections; ++s)
            EXPECT_TRUE (stable (filter.cascade.sections[s].target)) << change.what;
    }

    // Minus infinity dB is silence, like any gain at or below -200 dB.
    auto quiet = makeFilter (BandFilter::BandPass, 48000.0, 1000.0f, 1.0f, -inf);
    EXPECT_EQ (quiet.cascade.numSections, 8);
    EXPECT_EQ (measureGain (quiet, 1000.0, 48000.0), 0.0);
}

TEST (BandFilter, RedesignGlidesOverTheRamp)
{
    auto filter = makeFilter (BandFilter::BandPass, 48000.0, 1000.0f, 1.0f);
    filter.cascade.setRampLength (2400);

    filter.frequency = 4000.0f;
    filter.design();
    EXPECT_EQ (filter.cascade.rampRemaining, 2400);

    // After the ramp the running coefficients have arrived at the new design.
    std::vector<float> x = testutil::noise (2400, 3);
    for (size_t start = 0; start < x.size(); start += 256)
    {
        float* p = x.data() + start;
        filter.cascade.process (&p, (int) std::min ((size_t) 256, x.size() - start), 1);
    }
    EXPECT_EQ (filter.cascade.rampRemaining, 0);
    for (int s = 0; s < filter.cascade.numSections; ++s)
    {
        const auto& sec = filter.cascade.sections[s];
        EXPECT_NEAR (sec.current.a1, sec.target.a1, 1e-9);
        EXPECT_NEAR (sec.current.a2, sec.target.a2, 1e-9);
        EXPECT_NEAR (sec.current.b0, sec.target.b0, 1e-9);
    }
    EXPECT_NEAR (measureDb (filter, 4000.0, 48000.0), 0.0, 0.01);
}

TEST (BandFilter, DesignDoesNotAllocate)
{
    BandFilter filter;
    testutil::ScopedAllocationCounter counter;
    for (int type = 0; type < 4; ++type)
    {
        filter.type = type;
        filter.frequency = 300.0f + 100.0f * (float) type;
        filter.design();
    }
    EXPECT_EQ (counter.count(), 0u);
}

//==============================================================================
namespace
{
struct CaptureFixture
{
    static constexpr int length = 1000;
    static constexpr int fadeLength = 100;

    std::vector<float> impulse = std::vector<float> (length, 0.0f);
    std::vector<float> fade = std::vector<float> (fadeLength);
    std::vector<float> work = std::vector<float> (2 * length);
    std::vector<float> output = std::vector<float> (length, -99.0f);

    CaptureFixture()
    {
        impulse[0] = 1.0f;
        for (int i = 0; i < fadeLength; ++i)
            fade[(size_t) i] = 1.0f - (float) (i + 1) / (float) fadeLength; // falls to 0 at the end
    }

    int capture (BandFilter& f, bool identity, bool restart, int chunk)
    {
        return f.captureImpulseResponse (impulse.data(), fade.data(), fadeLength, identity, work.data(),
                                         output.data(), length, restart, chunk);
    }

    /** The expected output from a response: reversed, its last fadeLength samples faded. */
    std::vector<float> expected (const std::vector<float>& response) const
    {
        std::vector<float> e ((size_t) length);
        for (int t = 0; t < length; ++t)
        {
            float v = response[(size_t) t];
            if (t >= length - fadeLength)
                v *= fade[(size_t) (t - (length - fadeLength))];
            e[(size_t) (length - 1 - t)] = v;
        }
        return e;
    }
};

/** The impulse response of a filter designed like `f`, run through a cascade of its own. */
std::vector<float> runImpulse (const BandFilter& f, int length)
{
    auto copy = makeFilter (f.type, f.sampleRate, f.frequency, f.bandwidth, f.gainDb, f.phaseMatched);
    std::vector<float> x ((size_t) length, 0.0f);
    x[0] = 1.0f;
    float* p = x.data();
    copy.cascade.process (&p, length, 1);
    return x;
}
} // namespace

TEST (BandFilter, CaptureRendersTheReversedFadedResponseInChunks)
{
    CaptureFixture fx;
    auto filter = makeFilter (BandFilter::BandPass, 48000.0, 1000.0f, 1.0f, 0.0f, true);
    ASSERT_TRUE (filter.captureRequested);

    // 2 x 256 samples per call: 512, then the remaining 488.
    EXPECT_EQ (fx.capture (filter, false, false, 256), 1);
    EXPECT_EQ (filter.capturePosition, 512);
    EXPECT_EQ (fx.capture (filter, false, false, 256), 2);
    EXPECT_EQ (filter.captureState, 2);

    const auto expected = fx.expected (runImpulse (filter, CaptureFixture::length));
    for (int i = 0; i < CaptureFixture::length; ++i)
        ASSERT_NEAR (fx.output[(size_t) i], expected[(size_t) i], 1e-7f) << "output " << i;

    // The response is a real band-pass response: its energy is spread, not an impulse.
    EXPECT_GT (testutil::rms (fx.output), 0.0);
    EXPECT_LT (std::fabs (fx.output[CaptureFixture::length - 1]), 0.5f);

    // Done stays done until the caller takes it.
    EXPECT_EQ (fx.capture (filter, false, false, 256), 2);
    filter.captureState = 0;
    EXPECT_EQ (fx.capture (filter, false, false, 256), 0);
}

TEST (BandFilter, CaptureWithIdentityGivesTheImpulseItself)
{
    CaptureFixture fx;
    auto filter = makeFilter (BandFilter::BandPass, 48000.0, 1000.0f, 1.0f, 0.0f, true);

    // A whole capture in one call, as prepare does it.
    EXPECT_EQ (fx.capture (filter, true, true, CaptureFixture::length), 2);

    // The impulse sits at the start of the response, before the faded tail.
    std::vector<float> unit ((size_t) CaptureFixture::length, 0.0f);
    unit[0] = 1.0f;
    const auto expected = fx.expected (unit);
    EXPECT_EQ (fx.output, expected);
    EXPECT_EQ (fx.output[CaptureFixture::length - 1], 1.0f);

    fx.impulse.assign ((size_t) CaptureFixture::length, 1.0f); // a step: every sample shows the fade
    filter.captureState = 0;
    EXPECT_EQ (fx.capture (filter, true, true, 100), 1);
    while (fx.capture (filter, true, false, 100) == 1) {}
    std::vector<float> ones ((size_t) CaptureFixture::length, 1.0f);
    EXPECT_EQ (fx.output, fx.expected (ones));
}

TEST (BandFilter, CaptureKeepsItsCoefficientsAndQueuesNewRequests)
{
    CaptureFixture fx;
    auto filter = makeFilter (BandFilter::BandPass, 48000.0, 1000.0f, 1.0f, 0.0f, true);
    const auto firstResponse = runImpulse (filter, CaptureFixture::length);

    EXPECT_EQ (fx.capture (filter, false, false, 100), 1);

    // A redesign during the capture requests a new one but does not change this one.
    filter.frequency = 3000.0f;
    filter.design();
    EXPECT_TRUE (filter.captureRequested);
    while (fx.capture (filter, false, false, 100) == 1) {}
    EXPECT_EQ (filter.captureState, 2);

    const auto expected = fx.expected (firstResponse);
    for (int i = 0; i < CaptureFixture::length; ++i)
        ASSERT_NEAR (fx.output[(size_t) i], expected[(size_t) i], 1e-7f) << "output " << i;

    // Once taken, the queued request starts the next capture, with the new design.
    EXPECT_EQ (fx.capture (filter, false, false, 100), 2);
    filter.captureState = 0;
    EXPECT_EQ (fx.capture (filter, false, false, CaptureFixture::length), 2);
    const auto second = fx.expected (runImpulse (filter, CaptureFixture::length));
    for (int i = 0; i < CaptureFixture::length; ++i)
        ASSERT_NEAR (fx.output[(size_t) i], second[(size_t) i], 1e-7f) << "output " << i;
}

TEST (BandFilter, CaptureDoesNotAllocate)
{
    CaptureFixture fx;
    auto filter = makeFilter (BandFilter::LowPass, 48000.0, 500.0f, 1.0f, 0.0f, true);

    testutil::ScopedAllocationCounter counter;
    while (fx.capture (filter, false, false, 64) == 1) {}
    EXPECT_EQ (counter.count(), 0u);
}
