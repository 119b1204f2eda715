// Preparation and real-time behaviour: sizes that follow the rate, re-preparation at
// the end of a bypass fade, a mono-to-stereo re-prepare, no allocation and no lock while
// processing, latency notices only from the message thread, offline renders that leave
// the state tree to the message thread, and preparation at changing rates while the
// timer runs.

#include "EngineHarness.h"
#include "LockCounter.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

namespace
{
/** Four bands in "match" with harmonics that depend on Dynamics, Drive and Spread, the
    bypass as given, prepared stereo. */
void setUpFourBandsMatch (Harness& h, double rate, int blockSize, bool bypassed, double band2Hz = 700.0)
{
    h.setLayout (2, 2);
    const double centres[] = { 150.0, band2Hz, 2500.0, 6000.0 };
    for (int b = 1; b <= 4; ++b)
        h.band (b, orvelle::bandmode::on, centres[b - 1], 1.0, b == 2 ? 4.0 : 0.0);
    h.set (oid::phasemode, orvelle::phasemode::match);
    h.set (oid::dynamics, 0.6);
    h.set (tesk::id::drive, 6.0);
    h.set (oid::stereospread, 0.5);
    h.hostParam (orvelle::param::bypass).setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
    h.prepare (rate, blockSize);
}

std::vector<std::vector<float>> stereoNoise (int numSamples, unsigned seed)
{
    return { testutil::noise (numSamples, seed, 0.4), testutil::noise (numSamples, seed + 1, 0.4) };
}

/** Runs a stereo signal through the process hook directly, in blocks, under the
    wrapper's floating-point mode, and returns the output. */
std::vector<std::vector<float>> runHook (Harness& h, const std::vector<std::vector<float>>& input)
{
    const juce::ScopedNoDenormals noDenormals;
    const int total = (int) input[0].size();
    std::vector<std::vector<float>> output (2, std::vector<float> ((std::size_t) total));
    juce::AudioBuffer<float> buffer (2, h.blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < total; start += h.blockSize)
    {
        const int n = std::min (h.blockSize, total - start);
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[(std::size_t) c].data() + start, n);
        h.p().process (buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, output[(std::size_t) c].begin() + start);
    }
    return output;
}

double largestDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, std::size_t from)
{
    double worst = 0.0;
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = from; i < a[c].size(); ++i)
            worst = std::max (worst, (double) std::abs (a[c][i] - b[c][i]));
    return worst;
}
} // namespace

// The end of a fade into bypass restarts the engine without preparing it again: the
// engine then holds exactly the state of a freshly prepared one. Checked on the process
// hook from the first sample after the fade (where a stale convolver or filter history
// would show), and through the wrapper when the bypass is released again.
TEST (EngineRealtime, AfterAFadeIntoBypassTheEngineRunsAsAFreshlyPreparedOne)
{
    struct Case { double rate; int blockSize; };
    for (const Case c : { Case { 48000.0, 512 }, Case { 48000.0, 64 }, Case { 96000.0, 64 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize);
        const int second = (int) c.rate;

        // A used engine: every state moved, a band was redesigned and its response
        // captured and crossfaded in, and everything has settled again.
        Harness used;
        setUpFourBandsMatch (used, c.rate, c.blockSize, false);
        used.run (stereoNoise (second / 2, 10));
        used.set (oid::band2freq, 900.0);
        used.run (stereoNoise (second / 2, 20));
        ASSERT_EQ (used.p().bandFilters[1].captureState, 0);
        ASSERT_FALSE (used.p().convolvers[1][0].isFading());

        used.hostParam (orvelle::param::bypass).setValueNotifyingHost (1.0f);
        used.run (stereoNoise (second / 10, 30)); // 100 ms: the 50 ms fade ends inside
        ASSERT_EQ (used.p().bypassGain.load(), 0.0);
        ASSERT_EQ (used.p().bypassRemaining.load(), 0.0);

        Harness fresh;
        setUpFourBandsMatch (fresh, c.rate, c.blockSize, false, 900.0);
        ASSERT_EQ (fresh.p().getLatencySamples(), used.p().getLatencySamples());

        const auto signal = stereoNoise (second / 4, 40);
        const auto fromUsed = runHook (used, signal);
        const auto fromFresh = runHook (fresh, signal);
        EXPECT_GT (testutil::rms (fromFresh[0]), 0.1);
        EXPECT_LT (largestDifference (fromUsed, fromFresh, 0), 1.0e-5);
    }
}

// With a tracking band: the tracker keeps the pitch it found (as a prepare at the same
// rate does), so the reference is a twin with the same history that is prepared again
// where the fade ends.
TEST (EngineRealtime, AfterAFadeIntoBypassATrackingEngineRunsAsIfPreparedAgain)
{
    constexpr double rate = 48000.0;
    Harness restarted, reprepared;
    for (auto* h : { &restarted, &reprepared })
    {
        setUpFourBandsMatch (*h, rate, 128, false);
        h->set (oid::band1mode, orvelle::bandmode::track);
        const auto tone = testutil::sine (180.0, rate, 24000, 0.3);
        h->run ({ tone, tone });
        h->hostParam (orvelle::param::bypass).setValueNotifyingHost (1.0f);
        h->run (stereoNoise (4800, 90));
        ASSERT_EQ (h->p().bypassGain.load(), 0.0);
    }
    reprepared.p().prepare (128, rate);

    const auto tone = testutil::sine (180.0, rate, 24000, 0.3);
    const auto fromRestarted = runHook (restarted, { tone, tone });
    const auto fromReprepared = runHook (reprepared, { tone, tone });
    EXPECT_GT (testutil::rms (fromReprepared[0]), 0.1);
    EXPECT_LT (largestDifference (fromRestarted, fromReprepared, 0), 1.0e-5);
}

// Bypassed and back: the output after the release equals that of an instance prepared
// while bypassed and released at the same point, from the first sample at which the dry
// delays of both hold the same input.
TEST (EngineRealtime, ReleasingTheBypassAfterAFadeSoundsLikeAFreshlyPreparedInstance)
{
    for (const int blockSize : { 512, 64 })
    {
        SCOPED_TRACE (blockSize);
        constexpr double rate = 48000.0;

        Harness used;
        setUpFourBandsMatch (used, rate, blockSize, false);
        used.run (stereoNoise (24000, 50));
        used.hostParam (orvelle::param::bypass).setValueNotifyingHost (1.0f);
        used.run (stereoNoise (4800, 60));
        ASSERT_EQ (used.p().bypassGain.load(), 0.0);

        Harness fresh;
        setUpFourBandsMatch (fresh, rate, blockSize, true);

        // Bypassed for a while, then released: held for the latency, then faded in.
        const auto bypassedPart = stereoNoise (4096, 70);
        const auto releasedPart = stereoNoise (19200, 80);
        const auto usedBypassed = used.run (bypassedPart);
        const auto freshBypassed = fresh.run (bypassedPart);
        for (auto* h : { &used, &fresh })
            h->hostParam (orvelle::param::bypass).setValueNotifyingHost (0.0f);
        const auto usedReleased = used.run (releasedPart);
        const auto freshReleased = fresh.run (releasedPart);

        const int latency = fresh.p().getLatencySamples();
        ASSERT_EQ (used.p().getLatencySamples(), latency);
        ASSERT_EQ (used.p().bypassGain.load(), 1.0);
        EXPECT_LT (largestDifference (usedBypassed, freshBypassed, (std::size_t) latency), 1.0e-6);
        EXPECT_LT (largestDifference (usedReleased, freshReleased, 0), 1.0e-5);
        EXPECT_GT (testutil::rms (freshReleased[0]), 0.1);
    }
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

namespace
{
/** Listens like a host to latency notices and notes the thread each came on. */
struct LatencyNoticeSpy : juce::AudioProcessorListener
{
    std::atomic<int> onMessageThread { 0 };
    std::atomic<int> elsewhere { 0 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++(juce::MessageManager::existsAndIsCurrentThread() ? onMessageThread : elsewhere);
    }
};

/** Counts the property writes a tree node receives off the message thread. */
struct OffMessageThreadWriteSpy : juce::ValueTree::Listener
{
    explicit OffMessageThreadWriteSpy (juce::ValueTree t) : tree (t) { tree.addListener (this); }
    ~OffMessageThreadWriteSpy() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        ++(juce::MessageManager::existsAndIsCurrentThread() ? onMessageThread : elsewhere);
    }

    juce::ValueTree tree;
    std::atomic<int> onMessageThread { 0 };
    std::atomic<int> elsewhere { 0 };
};

/** Processes numBlocks blocks of noise on a thread of its own, as a host's audio thread
    does, calling beforeBlock (block index) ahead of each. */
template <typename BeforeBlock>
void processOnAudioThread (Harness& h, int blockSize, int numBlocks, BeforeBlock&& beforeBlock)
{
    std::thread audio ([&]
    {
        const auto noise = testutil::noise (blockSize, 5, 0.5);
        juce::AudioBuffer<float> buffer (h.numChannels(), blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < numBlocks; ++b)
        {
            beforeBlock (b);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.copyFrom (c, 0, noise.data(), blockSize);
            h.p().processBlock (buffer, midi);
        }
    });
    audio.join();
}
} // namespace

TEST (EngineRealtime, LatencyChangesReachTheHostFromTheMessageThreadOnly)
{
    Harness h;
    h.setLayout (2, 2);
    h.prepare (48000.0, 512);
    ASSERT_EQ (h.p().getLatencySamples(), 5);

    LatencyNoticeSpy host;
    h.p().addListener (&host);

    // The phase mode switches with every block: the latency the audio path uses follows at
    // once, but telling the host (JUCE's listener lock, a posted message in most formats)
    // is left to the message thread.
    processOnAudioThread (h, 64, 201, [&] (int b)
    {
        h.hostParam (orvelle::param::phaseMode).setValue (b % 2 == 0 ? 1.0f : 0.0f);
    });
    EXPECT_EQ (host.elsewhere.load(), 0);
    EXPECT_EQ (h.p().getProcessingLatency(), 1920); // the last block was in "match"
    EXPECT_EQ (h.p().getLatencySamples(), 5);       // the host has not heard of it yet

    h.p().timerCallback();
    EXPECT_EQ (h.p().getLatencySamples(), 1920);
    EXPECT_EQ (host.onMessageThread.load(), 1);
    EXPECT_EQ (host.elsewhere.load(), 0);

    // prepareToPlay tells the host before it returns, from the preparing thread.
    h.hostParam (orvelle::param::phaseMode).setValue (0.0f);
    std::atomic<bool> prepared { false };
    std::thread preparing ([&]
    {
        h.p().prepareToPlay (48000.0, 512);
        prepared = true;
    });
    while (! prepared.load()) // the preparing thread takes the message manager lock
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    preparing.join();
    EXPECT_EQ (h.p().getLatencySamples(), 5);
    EXPECT_EQ (h.p().getProcessingLatency(), 5);
    h.p().removeListener (&host);
}

// Every block changes the latency on the audio thread: the phase mode switches with each
// block (through its host parameter, as automation does) and band 1 starts or stops
// tracking every other block (as the editor does, on the message thread between blocks).
// The audio thread neither allocates nor takes a lock (the check for the message thread
// that JUCE offers locks a mutex), and without an editor it tries no lock either; with
// one, only the analysers' publications try theirs, which never wait.
TEST (EngineRealtime, LatencyChangesOnTheAudioThreadTakeNoLockAndAllocateNothing)
{
    if (! enginetest::ScopedLockCounter::isCounting() || ! testutil::mallocIsCounted())
        GTEST_SKIP() << "locks and allocations are not counted in sanitizer builds";

    for (const int editors : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << editors << " editors open");
        Harness h;
        h.setLayout (2, 2);
        h.band (2, orvelle::bandmode::on, 800.0, 1.0);
        h.setEditorsOpen (editors);
        h.prepare (48000.0, 256);

        const auto noise = testutil::noise (256, 12, 0.5);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        std::size_t locks = 0, tryLocks = 0, allocations = 0;
        int latencyChanges = 0;
        int latency = h.p().getProcessingLatency();
        for (int b = 0; b < 240; ++b)
        {
            h.hostParam (orvelle::param::phaseMode).setValue (b % 2 == 0 ? 1.0f : 0.0f);
            if (b % 2 == 0)
                h.set (oid::band1mode, b % 4 == 0 ? orvelle::bandmode::track : orvelle::bandmode::on);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise.data(), 256);

            std::thread audio ([&]
            {
                enginetest::ScopedLockCounter lockCounter;
                testutil::ScopedAllocationCounter allocationCounter;
                h.p().processBlock (buffer, midi);
                locks += lockCounter.locks();
                tryLocks += lockCounter.tryLocks();
                allocations += allocationCounter.count();
            });
            audio.join();

            latencyChanges += h.p().getProcessingLatency() != latency ? 1 : 0;
            latency = h.p().getProcessingLatency();
        }

        EXPECT_EQ (latencyChanges, 240);
        EXPECT_EQ (locks, 0u);
        EXPECT_EQ (allocations, 0u);
        if (editors == 0)
            EXPECT_EQ (tryLocks, 0u);
        else
            EXPECT_GT (tryLocks, 0u); // the counter sees the analysers' publications
    }
}

// An offline render (a host's bounce) with automation on two parameters, the real timer
// ticking on the message thread the whole time, then the instance is destroyed. The render
// thread must never write the state tree (JUCE's trees are not thread-safe: two writers
// corrupt the listener lists and the instance hangs or crashes when it goes). Run under
// ThreadSanitizer in CI.
TEST (EngineOfflineRenderConcurrent, AutomatedRenderWithTheRealTimerThenDestructionIsClean)
{
    for (const int editorsOpen : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << editorsOpen << " editors open");
        auto h = std::make_unique<Harness>();
        h->setLayout (2, 2);
        h->set (orvelle::id::band2mode, orvelle::bandmode::on);
        h->prepare (48000.0, 64);
        h->setEditorsOpen (editorsOpen);
        h->p().setNonRealtime (true);

        OffMessageThreadWriteSpy params (h->p().params);
        std::atomic<bool> stop { false };
        std::atomic<bool> finished { false };
        std::atomic<long> blocks { 0 };

        std::thread render ([&]
        {
            const auto noise = testutil::noise (64, 9, 0.5);
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            for (long b = 0; ! stop.load(); ++b)
            {
                // Automation as hosts deliver it: parameter writes on the render thread.
                h->hostParam (orvelle::param::stereoSpread).setValue ((float) (b % 200) / 199.0f);
                h->hostParam (orvelle::param::bandFreq (1)).setValue ((float) (b % 300) / 299.0f);
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, noise.data(), 64);
                h->p().processBlock (buffer, midi);
                ++blocks;
            }
            finished = true;
        });

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
        stop = true;
        while (! finished.load())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        render.join();

        EXPECT_GT (blocks.load(), 100);
        EXPECT_EQ (params.elsewhere.load(), 0);
        EXPECT_GT (params.onMessageThread.load(), 10); // the timer's time stamps, the hand-overs

        h->p().timerCallback();
        auto& spread = h->hostParam (orvelle::param::stereoSpread);
        EXPECT_NEAR ((double) h->p().params.getProperty (orvelle::id::stereospread), spread.getPlainValue(), 1e-6);
        h.reset(); // must neither hang nor crash
    }
}

// A host prepares at changing rates, and plays a little at each, on a thread of its own
// while the message thread's timer publishes the curves and the tracked pitch for an open
// editor: the tick reads the tracker's rate and pitch and the analysers' spectra, which
// the preparation changes. Run under ThreadSanitizer in CI.
TEST (EngineRatesConcurrent, PrepareAtChangingRatesWhileTheTimerRuns)
{
    Harness h;
    h.setLayout (2, 2);
    h.allBandsOff();
    h.band (1, orvelle::bandmode::track, 200.0, 1.0);
    h.setEditorsOpen (1);
    h.prepare (48000.0, 256);

    const double rates[] = { 44100.0, 96000.0, 48000.0, 192000.0, 88200.0 };
    std::atomic<bool> finished { false };
    std::thread host ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int round = 0; round < 10; ++round)
        {
            const double rate = rates[round % 5];
            h.p().setRateAndBufferSizeDetails (rate, 256);
            h.p().prepareToPlay (rate, 256);

            // 0.1 s of a 200 Hz tone: the tracker finds it before the next preparation.
            const auto tone = testutil::sine (200.0, rate, (int) (0.1 * rate), 0.4);
            for (int from = 0; from + 256 <= (int) tone.size(); from += 256)
            {
                for (int c = 0; c < 2; ++c)
                    buffer.copyFrom (c, 0, tone.data() + from, 256);
                h.p().processBlock (buffer, midi);
            }
        }
        finished = true;
    });

    while (! finished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    host.join();

    // The published pitch belongs to the rate the tracker last ran at.
    h.p().timerCallback();
    const double hz = h.p().pluginData.getChildWithName (tesk::id::vd).getProperty (oid::f0trackfreq);
    EXPECT_NEAR (hz, 200.0, 2.0);
    EXPECT_EQ (h.p().pitchTracker.sampleRate.load(), (float) rates[9 % 5]);
}
