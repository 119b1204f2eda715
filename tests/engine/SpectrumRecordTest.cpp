// The timer tick's publication for the editor: the spectrum record, the tracked pitch
// and the audio clock.

#include "EngineHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using enginetest::Harness;
namespace oid = orvelle::id;

namespace
{
juce::ValueTree curveNode (OrvelleAudioProcessor& p)
{
    return p.pluginData.getChildWithName (tesk::id::vd).getChildWithName (oid::acurvesetdata);
}

/** A prepared instance that has played a sine long enough for every analyser to have
    new data. */
struct Playing : Harness
{
    explicit Playing (int editors = 1)
    {
        setLayout (2, 2);
        allBandsOff();
        band (1, orvelle::bandmode::on, 100, 1);
        prepare (48000.0, 512);
        setEditorsOpen (editors);
        play (0.25);
    }

    void play (double seconds)
    {
        const auto s = testutil::sine (100.0, 48000.0, (int) (seconds * 48000.0), 0.5);
        run ({ s, s });
    }

    /** Marks the record so that a tick that writes none is visible. */
    void markRecord() { curveNode (p()).setProperty (tesk::id::vd, "untouched", nullptr); }
    bool recordUntouched() { return curveNode (p()).getProperty (tesk::id::vd) == juce::var ("untouched"); }
};
} // namespace

TEST (SpectrumRecord, AllSixAnalysersGiveTheFullRecord)
{
    Playing h;
    h.p().timerTick();

    const auto node = curveNode (h.p());
    const auto* block = node.getProperty (tesk::id::vd).getBinaryData();
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->getSize(), 15388u); // 28 + 6 x 2560

    tesk::SpectrumCurveBlock record;
    std::memcpy (&record, block->getData(), block->getSize());
    EXPECT_EQ (record.count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (record.slot[i], i);

    // Curve 5 is the dry input before the harmonic-1 level: a 100 Hz sine of amplitude
    // 0.5 peaks near -6 dB at 100 Hz; far above the harmonics there is only the floor.
    const auto pointOf = [] (double hz) { return (int) std::lround (639.0 * std::log (hz / 15.0) / std::log (22000.0 / 15.0)); };
    for (int i = 0; i < 6; ++i)
        for (float v : record.curves[i])
            ASSERT_TRUE (std::isfinite (v) && v >= -200.0f && v < 10.0f) << v;
    EXPECT_NEAR (record.curves[5][pointOf (100.0)], -6.0f, 3.0f);
    EXPECT_LT (record.curves[5][pointOf (10000.0)], -100.0f);
    // Curve 4 holds the dry signal plus all harmonics: 500 Hz shows, which curve 0 lacks.
    EXPECT_GT (record.curves[4][pointOf (500.0)], record.curves[0][pointOf (500.0)] + 20.0f);

    const double time = (double) node.getProperty (tesk::id::timestamp);
    EXPECT_GT (time, 0.0);
    EXPECT_LE (time, h.p().audioClock.load() + 1e-9);
    EXPECT_DOUBLE_EQ ((double) h.p().params.getProperty (tesk::id::timestamp), h.p().audioClock.load());

    // Read flags are cleared: with no new analysis, the next tick writes nothing.
    h.markRecord();
    h.p().timerTick();
    EXPECT_TRUE (h.recordUntouched());
}

TEST (SpectrumRecord, HoldsOnlyTheAnalysersWithNewData)
{
    Playing h;
    h.p().timerTick();

    h.p().analysers[2].newData.store (true);
    h.p().analysers[5].newData.store (true);
    h.p().timerTick();

    const auto* block = curveNode (h.p()).getProperty (tesk::id::vd).getBinaryData();
    ASSERT_NE (block, nullptr);
    ASSERT_EQ (block->getSize(), 5148u); // 28 + 2 x 2560
    std::int32_t header[3];
    std::memcpy (header, block->getData(), sizeof (header));
    EXPECT_EQ (header[0], 2);
    EXPECT_EQ (header[1], 2);
    EXPECT_EQ (header[2], 5);
}

TEST (SpectrumRecord, NothingIsPublishedWithoutAnEditorOrWhileBypassed)
{
    {
        SCOPED_TRACE ("no editor");
        Playing h (0);
        h.markRecord();
        h.p().timerTick();
        EXPECT_TRUE (h.recordUntouched());
        EXPECT_DOUBLE_EQ ((double) h.p().params.getProperty (tesk::id::timestamp), h.p().audioClock.load());

        // Without an editor nothing is analysed; once one is open, the analysers start
        // afresh and the first tick after a hop of audio publishes them all.
        for (auto& a : h.p().analysers)
            EXPECT_FALSE (a.newData.load());
        h.setEditorsOpen (1);
        h.p().timerTick();
        EXPECT_TRUE (h.recordUntouched());
        h.play (1.0 / 30.0 + 0.02);
        h.p().timerTick();
        const auto* block = curveNode (h.p()).getProperty (tesk::id::vd).getBinaryData();
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (block->getSize(), 15388u);
    }

    {
        SCOPED_TRACE ("bypass");
        Playing h;
        h.band (1, orvelle::bandmode::track, 100, 1);
        h.play (0.1);
        h.p().timerTick();
        h.p().pluginData.getChildWithName (tesk::id::vd).removeProperty (oid::f0trackfreq, nullptr);

        h.hostParam (orvelle::param::bypass).setValueNotifyingHost (1.0f);
        h.play (0.02); // within the 50 ms fade
        ASSERT_GT (h.p().bypassRemaining.load(), 0.0);
        h.markRecord();
        h.p().timerTick();
        EXPECT_TRUE (h.recordUntouched());

        h.play (0.2); // fully bypassed
        ASSERT_EQ (h.p().bypassGain.load(), 0.0);
        h.p().timerTick();
        EXPECT_TRUE (h.recordUntouched());
        EXPECT_FALSE (h.p().pluginData.getChildWithName (tesk::id::vd).hasProperty (oid::f0trackfreq));
    }
}

TEST (SpectrumRecord, AnalysersTakeTurnsAndEachUpdatesThirtyTimesASecond)
{
    // The six analyses of a hop are spread over it, so that no block carries them all.
    Playing h;
    for (auto& a : h.p().analysers)
        a.newData.store (false);

    int updates[6] {};
    int mostInOneBlock = 0;
    const auto s = testutil::sine (100.0, 48000.0, 512, 0.5);
    for (int block = 0; block < 93; ++block) // 0.992 s
    {
        h.run ({ s, s });
        int inThisBlock = 0;
        for (int a = 0; a < 6; ++a)
            if (h.p().analysers[a].newData.exchange (false))
            {
                ++updates[a];
                ++inThisBlock;
            }
        mostInOneBlock = std::max (mostInOneBlock, inThisBlock);
    }
    EXPECT_LE (mostInOneBlock, 2);
    for (int a = 0; a < 6; ++a)
        EXPECT_NEAR (updates[a], 30, 1) << "analyser " << a;
}

TEST (SpectrumRecord, TrackedPitchIsPublishedWhileABandTracks)
{
    Playing h;
    h.band (3, orvelle::bandmode::track, 1000, 1);
    h.p().pitchTracker.f0.store (0.0025f); // cycles per sample
    h.p().pitchTracker.sampleRate = 48000.0f;
    h.p().timerTick();
    EXPECT_DOUBLE_EQ ((double) h.p().pluginData.getChildWithName (tesk::id::vd).getProperty (oid::f0trackfreq), 120.0);

    // It keeps its last value once no band tracks.
    h.band (3, orvelle::bandmode::on, 1000, 1);
    h.p().pitchTracker.f0.store (0.005f);
    h.p().timerTick();
    EXPECT_DOUBLE_EQ ((double) h.p().pluginData.getChildWithName (tesk::id::vd).getProperty (oid::f0trackfreq), 120.0);
}
