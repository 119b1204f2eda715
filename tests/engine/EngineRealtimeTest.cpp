// Preparation and real-time behaviour: sizes that follow the rate, re-preparation at
// the end of a bypass fade, a mono-to-stereo re-prepare, and no allocation while
// processing.

#include "EngineHarness.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

using enginetest::Harness;
namespace oid = orvelle::id;

TEST (EngineRealtime, PreparedSizesFollowTheRate)
{
    struct Case { double rate; int matchLength, fadeLength, analyserSize, convolverFade; };
    const Case cases[] = {
        { 44100.0, 1765, 1129, 8192, 882 },
        { 48000.0, 1921, 1229, 8192, 960 },
        { 88200.0, 3529, 2258, 16384, 1764 },
        { 96000.0, 3841, 2458, 16384, 1920 },
        { 192000.0, 7681, 4915, 32768, 3840 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Harness h;
        h.setLayout (2, 2);
        h.prepare (c.rate, 512);
        auto& p = h.p();
        EXPECT_EQ (p.impulseSignal.size, c.matchLength);
        EXPECT_EQ (p.impulseFadeWindow.size, c.fadeLength);
        for (auto& a : p.analysers)
        {
            ASSERT_NE (a.transform, nullptr);
            EXPECT_EQ (a.transform->size, c.analyserSize);
            EXPECT_EQ (a.hop, (int) (c.rate * (1.0 / 30.0)));
        }
        for (auto& band : p.convolvers)
            for (auto& convolver : band)
            {
                EXPECT_EQ (convolver.getLatency(), c.matchLength);
                EXPECT_NEAR (convolver.getFadeLength(), c.convolverFade, 1); // 20 ms; both channels fade together
            }

        // The wrapper reserves its dry delay for the largest latency: "match" plus tracking.
        const int tracker = c.rate > 100000.0 ? 8192 : (c.rate > 50000.0 ? 4096 : 2048);
        EXPECT_GE (p.getMaximumLatencySamples (c.rate), c.matchLength - 1 + tracker);
    }
}

TEST (EngineRealtime, ABypassFadeEndingBypassedPreparesTheEngineAgain)
{
    Harness h;
    h.setLayout (2, 2);
    h.set (oid::phasemode, orvelle::phasemode::match);
    h.prepare (44100.0, 512);
    h.idle (44100 / 2);

    auto& p = h.p();
    auto& dryDelay = p.dryDelayLines[0];
    ASSERT_EQ (dryDelay.fillCount, 0);
    const float* impulse = p.impulseSignal.data;
    const std::vector<float> impulseBefore (p.impulseSignal.begin(), p.impulseSignal.end());

    // Fade in to bypass: the engine is prepared again once the fade has ended at 0, which
    // restarts its delay lines, but the impulse is not rebuilt.
    h.hostParam (orvelle::param::bypass).setValueNotifyingHost (1.0f);
    h.idle (512 * 4);
    ASSERT_GT (p.bypassRemaining.load(), 0.0);
    EXPECT_EQ (dryDelay.fillCount, 0);
    h.idle (512 * 2);
    ASSERT_EQ (p.bypassGain.load(), 0.0);
    EXPECT_EQ (dryDelay.fillCount, dryDelay.length);
    EXPECT_EQ (p.impulseSignal.data, impulse);
    EXPECT_EQ (std::vector<float> (p.impulseSignal.begin(), p.impulseSignal.end()), impulseBefore);

    // The fade back ends at gain 1: nothing is prepared.
    h.hostParam (orvelle::param::bypass).setValueNotifyingHost (0.0f);
    h.idle (44100);
    ASSERT_EQ (p.bypassGain.load(), 1.0);
    EXPECT_EQ (dryDelay.fillCount, 0);
}

TEST (EngineRealtime, MonoThenStereoPrepareAtTheSameRateWorksOnBothChannels)
{
    Harness h;
    h.setLayout (1, 1);
    h.allBandsOff();
    h.band (1, orvelle::bandmode::on, 1000, 1);
    h.set (oid::phasemode, orvelle::phasemode::match);
    h.prepare (48000.0, 512);
    h.runMono (testutil::sine (1000.0, 48000.0, 4800, 0.5));

    ASSERT_TRUE (h.setLayout (2, 2));
    h.prepare (48000.0, 512);
    const auto s = testutil::sine (1000.0, 48000.0, 96000, 0.5);
    const auto out = h.run ({ s, s });
    ASSERT_EQ (out.size(), 2u);
    for (int c = 0; c < 2; ++c)
    {
        const double fundamental = testutil::amplitudeAt (out[(size_t) c], 48000, 48000, 1000.0, 48000.0);
        const double second = testutil::amplitudeAt (out[(size_t) c], 48000, 48000, 2000.0, 48000.0);
        EXPECT_NEAR (fundamental, 0.5, 0.01) << "channel " << c;
        EXPECT_NEAR (testutil::gainToDb (second / fundamental), -12.041, 0.3) << "channel " << c;
    }
}

namespace
{
/** Processes numSamples of noise in host blocks of blockSize and returns the number of
    heap allocations the processing made on this thread. */
std::size_t allocationsWhileProcessing (Harness& h, int blockSize, int numSamples)
{
    const int channels = h.numChannels();
    const auto noise = testutil::noise (blockSize, 3, 0.5);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (64);

    testutil::ScopedAllocationCounter counter;
    for (int done = 0; done < numSamples; done += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, noise.data(), blockSize);
        h.p().processBlock (buffer, midi);
    }
    return counter.count();
}
} // namespace

TEST (EngineRealtime, ProcessingAllocatesNothingAfterPrepare)
{
    for (const int blockSize : { 1, 32, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        Harness h;
        h.setLayout (2, 2);
        h.prepare (48000.0, blockSize);
        const int chunk = std::max (blockSize, 4800);

        EXPECT_EQ (allocationsWhileProcessing (h, blockSize, chunk), 0u) << "default state";

        h.set (oid::band1mode, orvelle::bandmode::track); // first switch to tracking
        EXPECT_EQ (allocationsWhileProcessing (h, blockSize, chunk), 0u) << "tracking";

        h.set (oid::phasemode, orvelle::phasemode::match);
        for (int b = 2; b <= 4; ++b)
            h.band (b, orvelle::bandmode::on, 500.0 * b, 1, 3);
        EXPECT_EQ (allocationsWhileProcessing (h, blockSize, 3 * chunk), 0u) << "match, four bands";

        h.set (oid::band1mode, orvelle::bandmode::on);
        h.set (oid::band3freq, 3000.0);
        EXPECT_EQ (allocationsWhileProcessing (h, blockSize, chunk), 0u) << "new captures";

        h.hostParam (orvelle::param::bypass).setValueNotifyingHost (1.0f);
        EXPECT_EQ (allocationsWhileProcessing (h, blockSize, chunk), 0u) << "bypass fade and re-prepare";
        ASSERT_EQ (h.p().bypassGain.load(), 0.0);

        h.hostParam (orvelle::param::bypass).setValueNotifyingHost (0.0f);
        EXPECT_EQ (allocationsWhileProcessing (h, blockSize, 2 * chunk), 0u) << "back from bypass";
    }
}
