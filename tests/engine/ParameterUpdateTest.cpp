// The per-block parameter update: host parameter values to filter types and designs,
// generator activity and ramp targets.

#include "EngineHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using enginetest::Harness;
namespace op = orvelle::param;
namespace oid = orvelle::id;

namespace
{
// Converts decibels to a linear factor, 10^(x/20): db (12.0) is about 3.98 and db (-20.0) is 0.1.
// The power is taken in double and rounded once, to be compared with the float ramp targets.
float db (double x) { return (float) std::pow (10.0, x / 20.0); }

/** A prepared instance with all bands off and every ramp at rest. */
struct Updated : Harness
{
    // The bands go off before prepare, so the ramps come to rest on that state. Whatever a test
    // sets afterwards reaches the filters and generators only through update().
    Updated()
    {
        allBandsOff();
        prepare (48000.0, 512);
    }

    // Runs the parameter update alone, without a block of audio. The ramps have not moved
    // afterwards, so the tests read their targets and not the values in force.
    void update() { p().updateDspParameters(); }
};
} // namespace

// The lowest band that is on loses its lower slope once its lower edge, frequency / 2^(bandwidth /
// 2), falls too low. It becomes a low-pass at its upper edge, or flat when that edge lies too high
// as well.
TEST (ParameterUpdate, EdgeBandBecomesLowPassOrFlat)
{
    struct Case
    {
        const char* what;
        double f1, bw1;
        int mode2;
        double f2, bw2;
        int type1, type2;
        float designFrequency1, designFrequency2;
    };
    using BF = tesk::BandFilter;
    // The upper edge of the default band 1: 67.082 * 2^2.161 is 300 Hz. Its lower edge is 67.082 /
    // 4.472 = 15 Hz, just under the 15.1 Hz limit, while 4 octaves give 67.082 / 4 = 16.8 Hz and
    // stay a band-pass.
    const float nominal = 67.08203887939453f * std::exp2 (4.321928024291992f / 2.0f);
    // The wide band of 630 Hz and 12 octaves reaches from 630 / 64 = 9.8 Hz to 630 * 64 = 40320
    // Hz, so both edges are outside. With band 2 on at 100 Hz it is no longer the lowest band and
    // keeps its band-pass.
    const Case cases[] = {
        { "default band 1: low-pass at its upper edge", 67.08203887939453, 4.321928024291992, 0, 1000, 0.5, BF::LowPass, BF::BandPass, nominal, 1000.0f },
        { "4 octaves keep the lower edge above 15.1 Hz", 67.08203887939453, 4.0, 0, 1000, 0.5, BF::BandPass, BF::BandPass, 67.08204f, 1000.0f },
        { "both edges outside: flat", 630, 12.0, 0, 1000, 0.5, BF::FlatGain, BF::BandPass, 630.0f * 64.0f, 1000.0f },
        { "flat settings on a band that is not the edge band", 630, 12.0, 1, 100, 0.5, BF::BandPass, BF::BandPass, 630.0f, 100.0f },
        { "the lowest band that is on is the edge band", 1000, 0.5, 1, 67.08203887939453, 4.321928024291992, BF::BandPass, BF::LowPass, 1000.0f, nominal },
        { "a band that is off is never the edge band", 1000, 0.5, 0, 67.08203887939453, 4.321928024291992, BF::BandPass, BF::BandPass, 1000.0f, 67.08204f },
        { "on equal frequencies the lower band wins", 40, 3.0, 1, 40, 3.0, BF::LowPass, BF::BandPass, 40.0f * std::exp2 (1.5f), 40.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Updated h;
        h.band (1, 1, c.f1, c.bw1);
        h.band (2, c.mode2, c.f2, c.bw2);
        h.update();
        EXPECT_EQ (h.p().bandFilters[0].type, c.type1);
        EXPECT_EQ (h.p().bandFilters[1].type, c.type2);
        // The design frequency is the centre for a band-pass but the upper edge for a low-pass or
        // flat band. The tolerance is relative: 1e-5 of 300 Hz is 0.003 Hz.
        EXPECT_NEAR (h.p().bandFilters[0].frequency, c.designFrequency1, c.designFrequency1 * 1e-5f);
        EXPECT_NEAR (h.p().bandFilters[1].frequency, c.designFrequency2, c.designFrequency2 * 1e-5f);
    }
}

// The input gain in dB is dynamics times drive: 0.5 and 12 dB give 6 dB, a factor of about 2. With
// dynamics at 0 the factor is 1 whatever the drive.
TEST (ParameterUpdate, DriveActsOnlyThroughDynamics)
{
    struct Case { double dynamics, drive; float factor; };
    const Case cases[] = {
        { 0.0, 0.0, 1.0f }, { 0.0, 30.0, 1.0f }, { 0.0, -30.0, 1.0f },
        { 1.0, 12.0, db (12.0) }, { 0.5, 12.0, db (6.0) }, { 1.0, -30.0, db (-30.0) },
    };
    for (const auto& c : cases)
    {
        Updated h;
        h.band (3, 1, 1000, 1);
        h.set (oid::dynamics, c.dynamics);
        h.set (tesk::id::drive, c.drive);
        h.update();
        // Bands count from 1 in the harness and from 0 in the arrays, so generators[2] belongs to
        // the band 3 set above.
        for (auto& g : h.p().generators[2])
        {
            EXPECT_NEAR (g.inputGainRamp.target, c.factor, c.factor * 2e-4f) << c.dynamics << " " << c.drive;
            EXPECT_FLOAT_EQ (g.dynamicsRamp.target, (float) c.dynamics);
            // The gain behind the generator undoes the input gain: 12 dB in is a factor of 3.98,
            // so each harmonic is scaled by 0.251 and the product stays 1. The tolerance is
            // divided by the factor to remain relative.
            for (auto& r : g.harmonicGainRamps)
                EXPECT_NEAR (r.target, 1.0f / c.factor, 2e-4f / c.factor);
        }
        // A band that is off gets no input.
        EXPECT_EQ (h.p().generators[0][0].inputGainRamp.target, 0.0f);
        EXPECT_FALSE (h.p().generators[0][0].active);
    }
}

// The dry path stands for harmonic 1, so the solo of H1 acts on dryLevelRamp and the solos of H2
// to H5 on the generators. As soon as one solo is set, everything without a solo goes to 0.
TEST (ParameterUpdate, LevelsSolosAndStrength)
{
    struct Case
    {
        const char* what;
        std::vector<int> solos;
        double strength;
        double levelH2;
        float dry, h2, h3, h4, h5; // linear targets
    };
    // The default levels fall with the square of the harmonic number: -12.041 dB is 1/4, -19.084
    // dB 1/9, -24.082 dB 1/16 and -27.959 dB 1/25.
    const float l2 = db (-12.041), l3 = db (-19.084), l4 = db (-24.082), l5 = db (-27.959);
    const float minus10 = db (-10.0), plus10 = db (10.0);
    const Case cases[] = {
        { "defaults", {}, 100, -12.041, 1.0f, l2, l3, l4, l5 },
        { "solo h3 alone", { 3 }, 100, -12.041, 0.0f, 0.0f, l3, 0.0f, 0.0f },
        { "solo h1 and h4", { 1, 4 }, 100, -12.041, 1.0f, 0.0f, 0.0f, l4, 0.0f },
        { "strength 50 % is -10 dB", {}, 50, -12.041, 1.0f, l2 * minus10, l3 * minus10, l4 * minus10, l5 * minus10 },
        { "strength 200 % is +10 dB", {}, 200, -12.041, 1.0f, l2 * plus10, l3 * plus10, l4 * plus10, l5 * plus10 },
        { "strength 0 % silences harmonics 2 to 5 only", {}, 0, -12.041, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { "-80 dB is exactly silent", {}, 100, -80.0, 1.0f, 0.0f, l3, l4, l5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Updated h;
        // Band 1 has to be on: a generator of a band that is off gets level 0, and the expected
        // harmonic levels would not show.
        h.band (1, 1, 200, 1);
        for (int k : c.solos)
            h.set (oid::soloOf (k), true);
        h.set (oid::strength, c.strength);
        h.set (oid::level_h2, c.levelH2);
        h.update();

        EXPECT_NEAR (h.p().dryLevelRamp.target, c.dry, 2e-4f);
        const float expected[4] = { c.h2, c.h3, c.h4, c.h5 };
        // Index 0 is harmonic 2, hence the k + 2 in the messages. Harmonic 1 has no ramp here, it
        // was checked above as the dry level.
        for (int k = 0; k < 4; ++k)
        {
            // Active generators get the level, inactive ones 0.
            for (auto& g : h.p().generators[0])
            {
                // Silence is compared exactly. A plain conversion of -80 dB would leave 0.0001,
                // which has to fail here.
                if (expected[k] == 0.0f)
                    EXPECT_EQ (g.harmonicLevelRamps[k].target, 0.0f) << "harmonic " << k + 2;
                else
                    EXPECT_NEAR (g.harmonicLevelRamps[k].target, expected[k], expected[k] * 2e-4f) << "harmonic " << k + 2;
            }
            EXPECT_EQ (h.p().generators[1][0].harmonicLevelRamps[k].target, 0.0f);
        }
    }
}

// One spread value drives both pairs of harmonics, the second with its sign reversed. At full
// spread the two matrices mirror each other: the row that is zero in one holds 1/√2 in both
// entries of the other.
TEST (ParameterUpdate, SpreadMovesThePairsToOppositeSides)
{
    Updated h;
    h.set (oid::stereospread, 1.0);
    h.update();
    const float s = 0.70710677f;
    const auto& a = h.p().spreadRamp25;
    const auto& b = h.p().spreadRamp34;
    EXPECT_FLOAT_EQ (a.target, 1.0f);
    EXPECT_NEAR (a.m00, 0.0f, 1e-7f);
    EXPECT_NEAR (a.m01, 0.0f, 1e-7f);
    EXPECT_NEAR (a.m10, s, 1e-6f);
    EXPECT_NEAR (a.m11, s, 1e-6f);
    EXPECT_FLOAT_EQ (b.target, -1.0f);
    EXPECT_NEAR (b.m00, s, 1e-6f);
    EXPECT_NEAR (b.m01, s, 1e-6f);
    EXPECT_NEAR (b.m10, 0.0f, 1e-7f);
    EXPECT_NEAR (b.m11, 0.0f, 1e-7f);
}

TEST (ParameterUpdate, UnchangedValuesRedesignNothingAndSetNoTarget)
{
    // The constructor has already prepared the instance with all bands off. The second prepare
    // below is needed so that the new settings are not themselves the change that starts ramps.
    Updated h;
    h.band (1, 1, 200, 1);
    h.band (2, 1, 2000, 0.5, 6);
    h.set (oid::phasemode, orvelle::phasemode::match);
    h.prepare (48000.0, 512); // everything at rest on the current settings

    // Folds every ramp, filter cascade and capture request into one answer. A request counts too,
    // since a filter can have no ramp running and still have asked for a new response.
    const auto atRest = [&h]
    {
        auto& p = h.p();
        bool rest = ! p.dryLevelRamp.isRunning() && ! p.spreadRamp25.isRunning() && ! p.spreadRamp34.isRunning()
                    && ! p.trackGainRamp.isRunning();
        for (auto& f : p.bandFilters)
            rest = rest && f.cascade.rampRemaining == 0 && ! f.captureRequested;
        for (auto& band : p.generators)
            for (auto& g : band)
            {
                rest = rest && ! g.inputGainRamp.isRunning() && ! g.dynamicsRamp.isRunning();
                for (int k = 0; k < 4; ++k)
                    rest = rest && ! g.harmonicGainRamps[k].isRunning() && ! g.harmonicLevelRamps[k].isRunning();
            }
        return rest;
    };

    ASSERT_TRUE (atRest());
    // Two calls, because they can fail differently: the first if the update computes other values
    // than prepare did, the second if an update leaves something behind that the next one takes
    // for a change.
    h.p().updateDspParameters();
    h.p().updateDspParameters();
    EXPECT_TRUE (atRest());

    // A changed value acts once.
    h.set (oid::band2gain, 3.0);
    h.p().updateDspParameters();
    // No audio has run since the update, so the whole ramp is still to come. Band 1 stays at rest
    // below: a change is tracked per band.
    EXPECT_GT (h.p().bandFilters[1].cascade.rampRemaining, 0);
    EXPECT_TRUE (h.p().bandFilters[1].captureRequested); // phase-matched: a new response is wanted
    EXPECT_EQ (h.p().bandFilters[0].cascade.rampRemaining, 0);
}

TEST (ParameterUpdate, SwitchingBetweenOnAndTrackInMatchModeRenewsTheResponse)
{
    // In "match" the band runs through the time-reversed response of its filter and of
    // the dry chain; a tracking band's filter is the tracker, so its response is the
    // dry chain's alone. Switching modes must capture the right one.
    Harness h;
    // The settings come before prepare, so the response captured first is that of the band-pass.
    h.allBandsOff();
    h.band (1, orvelle::bandmode::on, 1000, 1);
    h.set (oid::phasemode, orvelle::phasemode::match);
    h.prepare (48000.0, 512);

    auto& p = h.p();
    const int length = p.impulseSignal.size;
    const int fade = p.impulseFadeWindow.size;
    // Without this, the loop below could be empty and report a distance of 0, which would pass for
    // the dry chain's response.
    ASSERT_GT (length, fade);

    // How far band 1's captured response lies from the dry chain's own (time-reversed,
    // before the faded end).
    const auto distanceFromDryChain = [&]
    {
        double worst = 0.0;
        // Sample t of the dry chain lies at length - 1 - t in the reversed response, so t = 0
        // meets its last sample. The faded end of the dry chain falls on the first samples of the
        // reversed response, and both are left out.
        for (int t = 0; t < length - fade; ++t)
            worst = std::max (worst, (double) std::abs (p.bandImpulseResponses[0][length - 1 - t] - p.impulseSignal[t]));
        return worst;
    };

    // Shows first that the two responses can be told apart. Otherwise the small distance after the
    // switch to track would prove nothing.
    ASSERT_GT (distanceFromDryChain(), 0.01); // a band-pass response

    h.set (oid::band1mode, orvelle::bandmode::track);
    // The capture gets 8 blocks, 4096 samples or about 85 ms at 48 kHz, to finish before the
    // result is read.
    h.idle (8 * 512);
    EXPECT_LT (distanceFromDryChain(), 1e-6);
    EXPECT_EQ (p.bandFilters[0].captureState, 0); // loaded into the convolvers

    h.set (oid::band1mode, orvelle::bandmode::on);
    // A response left over from track mode would still give a distance near 0 here.
    h.idle (8 * 512);
    EXPECT_GT (distanceFromDryChain(), 0.01);
}

TEST (ParameterUpdate, ValuesOutsideTheirRangesAreSanitised)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case { int index; float value; };
    const Case cases[] = {
        { op::bandFreq (0), nan }, { op::bandFreq (0), inf }, { op::bandFreq (0), -5.0f }, { op::bandFreq (0), 1e9f },
        { op::bandBandwidth (0), nan }, { op::bandBandwidth (0), 0.0f }, { op::bandBandwidth (0), -1.0f }, { op::bandBandwidth (0), 1e6f },
        { op::bandGain (0), inf }, { op::bandGain (0), -inf }, { op::bandGain (0), nan },
        { op::dynamics, 7.0f }, { op::dynamics, nan }, { op::drive, 1e6f }, { op::drive, -inf },
        { op::strength, -10.0f }, { op::strength, 1e6f }, { op::strength, nan },
        { op::level (1), 1e6f }, { op::level (3), nan }, { op::level (4), -inf },
        { op::stereoSpread, 10.0f }, { op::stereoSpread, nan }, { op::stereoSpread, -inf },
        { op::bandMode (0), nan }, { op::bandMode (0), -3.0f }, { op::bandMode (0), 7.0f }, { op::bandMode (0), 2.5f },
        { op::bandMode (1), inf }, { op::phaseMode, nan }, { op::phaseMode, 5.0f }, { op::phaseMode, -1.0f },
        { op::solo (2), nan },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "parameter " << c.index << " = " << c.value);
        Harness h;
        // Two channels, since the run below feeds two signals and the DC blocker's state is read
        // for both.
        h.setLayout (2, 2);
        h.prepare (48000.0, 512);

        // Hostile values straight into the plain value, as a broken host or state could leave them.
        h.hostParam (c.index).value.store (c.value);
        h.p().updateDspParameters();

        auto& p = h.p();
        for (auto& f : p.bandFilters)
        {
            // An edge band's frequency is its upper edge, up to 2^(12 / 2) = 64 times the centre,
            // so the limit is far above the 20 kHz range. An unclamped 1e9 still exceeds 22000 *
            // 64 = 1408000.
            EXPECT_TRUE (std::isfinite (f.frequency) && f.frequency >= 20.0f && f.frequency <= 22000.0f * 64.0f) << f.frequency;
            // NaN fails every comparison, so a range check rejects it without a separate isfinite.
            EXPECT_TRUE (f.bandwidth >= 1.0f / 6.0f && f.bandwidth <= 12.0f) << f.bandwidth;
            EXPECT_TRUE (f.gainDb >= -20.0f && f.gainDb <= 20.0f) << f.gainDb;
        }
        for (auto& band : p.generators)
            for (auto& g : band)
            {
                EXPECT_TRUE (std::isfinite (g.inputGainRamp.target));
                EXPECT_TRUE (g.dynamicsRamp.target >= 0.0f && g.dynamicsRamp.target <= 1.0f);
                for (int k = 0; k < 4; ++k)
                {
                    EXPECT_TRUE (std::isfinite (g.harmonicGainRamps[k].target));
                    EXPECT_TRUE (std::isfinite (g.harmonicLevelRamps[k].target));
                }
            }
        EXPECT_TRUE (std::isfinite (p.dryLevelRamp.target));
        EXPECT_TRUE (std::abs (p.spreadRamp25.target) <= 1.0f);
        EXPECT_TRUE (p.getBandMode (0) >= 0 && p.getBandMode (0) <= 2);

        // And the engine keeps running on sane values: the dry signal comes through and
        // every filter stays finite.
        const auto out = h.run ({ testutil::sine (440.0, 48000.0, 8192, 0.5), testutil::sine (440.0, 48000.0, 8192, 0.5) });
        // Only the second half is measured, after the ramps have had 4096 samples to settle. A
        // sine of amplitude 0.5 has an rms of 0.354, so 0.1 leaves about 11 dB of room.
        EXPECT_GT (testutil::rms (out[0], 4096, 4096), 0.1);
        for (auto& f : p.bandFilters)
            for (int s = 0; s < f.cascade.numSections; ++s)
                EXPECT_TRUE (std::isfinite (f.cascade.sections[s].current.b0) && std::isfinite (f.cascade.sections[s].current.a1));
        // A NaN that once entered this recursive state would stay there, so a look after the run
        // also finds one that came in earlier.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (std::isfinite (p.dcBlocker.cascade.state[0].y1[ch]));
    }
}
