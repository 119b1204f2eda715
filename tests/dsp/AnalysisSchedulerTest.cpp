// The scheduler that spreads six spectrum analysers' analyses over the blocks: what they
// publish is what analysers analysing at once publish, bit for bit, and each block carries
// about its share of the work.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dsp/AnalysisScheduler.h"
#include "dsp/SmoothingScan.h"
#include "dsp/SpectrumAnalyzer.h"
#include "support/AllocationCounter.h"
#include "support/AnalyserSetup.h"
#include "support/SignalMeasure.h"

namespace
{
using tesk::SpectrumAnalyzer;

constexpr int numAnalysers = 6;

/** As the processor prepares its analysers, with hops a sixth of a hop apart. */
void configure (SpectrumAnalyzer& analyser, int index, double rate)
{
    testutil::configureLikeProcessor (analyser, rate);
    analyser.hopPosition = index * analyser.hop / numAnalysers;
}

/** A different signal for each analyser: partials over noise, at its own level and pitch. */
std::vector<float> signalFor (int index, double rate, int length)
{
    auto x = testutil::noise (length, 40u + (unsigned) index, 0.01 * (index + 1));
    for (int h = 1; h <= 6; ++h)
    {
        const auto partial = testutil::sine ((110.0 + 37.0 * index) * h, rate, length, 0.4 / h, 0.3 * h);
        for (size_t n = 0; n < x.size(); ++n)
            x[n] += partial[n];
    }
    return x;
}

struct Publication
{
    double time;
    std::vector<float> spectrum;
};

/** Notes a new publication of the analyser, when there is one. */
void collect (SpectrumAnalyzer& analyser, std::vector<Publication>& into)
{
    const double last = into.empty() ? 0.0 : into.back().time;
    if (analyser.spectrumTime != last)
        into.push_back ({ analyser.spectrumTime, std::vector<float> (analyser.published.begin(), analyser.published.end()) });
}

/** Six analysers sharing one set of smoothing tables, spread by a scheduler. */
struct Spread
{
    SpectrumAnalyzer analysers[numAnalysers];
    tesk::SmoothingScan sharedSmoothing;
    tesk::AnalysisScheduler scheduler;

    explicit Spread (double rate)
    {
        SpectrumAnalyzer* list[numAnalysers];
        for (int a = 0; a < numAnalysers; ++a)
        {
            analysers[a].shareSmoothing (&sharedSmoothing);
            configure (analysers[a], a, rate);
            list[a] = &analysers[a];
        }
        scheduler.setAnalysers (list, numAnalysers);
        scheduler.prepare();
    }
};
} // namespace

// The analyses run a step at a time, at the scheduler's pace (or with far too little
// budget, or none, as far as the next hops force them), their smoothing through one
// shared set of tables: every spectrum an analyser publishes is, bit for bit, the one an
// analyser of its own publishes for the same frame when it analyses at the end of each
// hop, also when pushes span several hops; and in the end every frame has been published.
TEST (AnalysisScheduler, SpreadAnalysesPublishTheBitsOfAnalysesAtOnce)
{
    struct Case { double rate; int block; double budget; };
    const Case cases[] = { { 48000.0, 64, 1.0 }, { 192000.0, 64, 1.0 }, { 48000.0, 512, 1.0 },
                           { 44100.0, 4096, 1.0 }, { 96000.0, 64, 0.0 }, { 48000.0, 64, 0.05 }, { 44100.0, 4096, 0.02 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.block << ", budget " << c.budget);
        Spread spread (c.rate);
        SpectrumAnalyzer atOnce[numAnalysers];
        for (int a = 0; a < numAnalysers; ++a)
            configure (atOnce[a], a, c.rate);

        const int length = (int) (0.6 * c.rate);
        std::vector<std::vector<float>> signals;
        for (int a = 0; a < numAnalysers; ++a)
            signals.push_back (signalFor (a, c.rate, length));

        // The analysers of their own take the blocks in pieces short enough to show every
        // publication; the spread ones are looked at after each block.
        std::vector<Publication> spreadPublications[numAnalysers], expected[numAnalysers];
        const int piece = std::min (c.block, 64);
        for (int pos = 0; pos + c.block <= length; pos += c.block)
        {
            for (int a = 0; a < numAnalysers; ++a)
            {
                spread.scheduler.push (a, signals[(size_t) a].data() + pos, c.block, pos / c.rate);
                for (int p = 0; p < c.block; p += piece)
                {
                    atOnce[a].pushSamples (signals[(size_t) a].data() + pos + p, piece, (pos + p) / c.rate);
                    collect (atOnce[a], expected[a]);
                }
            }
            spread.scheduler.runFor ((int) (c.budget * c.block));
            for (int a = 0; a < numAnalysers; ++a)
                collect (spread.analysers[a], spreadPublications[a]);
        }
        spread.scheduler.finishAll();
        EXPECT_EQ (spread.scheduler.getNumQueued(), 0);

        for (int a = 0; a < numAnalysers; ++a)
        {
            SCOPED_TRACE (testing::Message() << "analyser " << a);
            collect (spread.analysers[a], spreadPublications[a]);
            ASSERT_GE (expected[a].size(), 15u);
            ASSERT_GE (spreadPublications[a].size(), c.block > 1470 ? 5u : expected[a].size());
            EXPECT_NEAR (spreadPublications[a].back().time, expected[a].back().time, 1.0e-9);

            size_t j = 0;
            for (const auto& published : spreadPublications[a])
            {
                while (j < expected[a].size() && expected[a][j].time < published.time - 1.0e-9)
                    ++j;
                ASSERT_LT (j, expected[a].size()) << "a frame at " << published.time << " s that was never due";
                ASSERT_NEAR (expected[a][j].time, published.time, 1.0e-9);
                ASSERT_EQ (std::memcmp (published.spectrum.data(), expected[a][j].spectrum.data(),
                                        expected[a][j].spectrum.size() * sizeof (float)), 0) << "frame at " << published.time << " s";
            }
        }
    }
}

// At 192 kHz with 64-sample blocks one analysis costs many blocks' worth: spread, no block
// carries more than its share (the work of its length, with the scheduler's headroom)
// plus the one step that may overrun it (there a small part of an analysis), the queue
// never holds more than the analysis under way and the next, and every analyser still
// updates 30 times a second. Nothing allocates.
TEST (AnalysisScheduler, EachBlockCarriesItsShareOfTheWork)
{
    for (const auto c : { std::pair<double, int> { 192000.0, 64 }, std::pair<double, int> { 48000.0, 32 } })
    {
        const double rate = c.first;
        const int block = c.second;
        SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << block);
        Spread spread (rate);

        int largestStep = 0;
        for (auto& a : spread.analysers)
            largestStep = std::max (largestStep, a.getLargestStepCost());
        if (rate > 100000.0) // the transform too runs in parts there
            EXPECT_LT (largestStep, spread.analysers[0].getAnalysisCost() / 8);
        const double share = spread.scheduler.getUnitsPerSample() * block;

        const auto signal = signalFor (0, rate, (int) rate);
        int updates[numAnalysers] {};
        int worst = 0, mostQueued = 0;
        testutil::ScopedAllocationCounter allocations;
        for (int second = 0; second < 2; ++second)
            for (int pos = 0; pos + block <= (int) rate; pos += block)
            {
                for (int a = 0; a < numAnalysers; ++a)
                    spread.scheduler.push (a, signal.data() + pos, block, second + pos / rate);
                spread.scheduler.runFor (block);
                mostQueued = std::max (mostQueued, spread.scheduler.getNumQueued());
                if (second == 1)
                {
                    worst = std::max (worst, spread.scheduler.getWorkOfLastBlock());
                    for (int a = 0; a < numAnalysers; ++a)
                        updates[a] += spread.analysers[a].newData.exchange (false) ? 1 : 0;
                }
                else
                {
                    for (auto& a : spread.analysers)
                        a.newData.store (false);
                }
            }
        EXPECT_EQ (allocations.count(), 0u);

        EXPECT_GT (worst, 0);
        EXPECT_LE (worst, share + largestStep);
        EXPECT_LE (mostQueued, 2);
        for (int a = 0; a < numAnalysers; ++a)
            EXPECT_NEAR (updates[a], 30, 1) << "analyser " << a;
    }
}

// Two analysers share their smoothing tables (and the scratch of a smoothing under way).
// One is stopped in the middle of its smoothing; the other, with a shorter hop, comes due
// while its own previous analysis still waits behind it. Its push must work off the queue
// in order, so the first one's smoothing is not overwritten: both publish the bits of
// analysers of their own.
TEST (AnalysisScheduler, AnAnalysisComingDueFinishesTheOnesBeforeItFirst)
{
    constexpr double rate = 48000.0;
    SpectrumAnalyzer slow, fast, slowAlone, fastAlone;
    tesk::SmoothingScan sharedSmoothing;
    for (auto* a : { &slow, &fast })
        a->shareSmoothing (&sharedSmoothing);
    for (auto* a : { &slow, &fast, &slowAlone, &fastAlone })
        configure (*a, 0, rate);
    for (auto* a : { &fast, &fastAlone })
        a->setRates (rate, 120.0); // a hop of 400 samples against 1600

    tesk::AnalysisScheduler scheduler;
    SpectrumAnalyzer* list[] = { &slow, &fast };
    scheduler.setAnalysers (list, 2);
    scheduler.prepare();

    const auto slowSignal = signalFor (1, rate, 4800);
    const auto fastSignal = signalFor (4, rate, 4800);
    const auto pushSlow = [&] (int from, int n)
    {
        scheduler.push (0, slowSignal.data() + from, n, from / rate);
        slowAlone.pushSamples (slowSignal.data() + from, n, from / rate);
    };
    const auto pushFast = [&] (int from, int n)
    {
        scheduler.push (1, fastSignal.data() + from, n, from / rate);
        fastAlone.pushSamples (fastSignal.data() + from, n, from / rate);
    };

    // Blocks of 400 samples, each analysis finished in its block, until both hops end in
    // the same block: the queue then holds slow, fast.
    for (int from = 0; from < 1200; from += 400)
    {
        pushSlow (from, 400);
        pushFast (from, 400);
        scheduler.runFor (400);
        ASSERT_EQ (scheduler.getNumQueued(), 0);
    }
    pushSlow (1200, 400);
    pushFast (1200, 400);
    ASSERT_EQ (scheduler.getNumQueued(), 2);

    // Stop the slow analysis in the middle of its smoothing: a few steps short of its
    // end (the publication and the last smoothing steps).
    int steps = 0;
    {
        SpectrumAnalyzer probe;
        configure (probe, 0, rate);
        probe.setDeferredAnalysis (true);
        probe.pushSamples (slowSignal.data(), 1600, 0.0);
        while (probe.isAnalysisPending())
        {
            probe.runAnalysisStep();
            ++steps;
        }
    }
    for (int i = 0; i < steps - 3; ++i)
        slow.runAnalysisStep();
    ASSERT_TRUE (slow.isAnalysisPending());

    // The fast analyser comes due again.
    pushFast (1600, 400);
    scheduler.finishAll();

    for (auto [spread, alone] : { std::pair<SpectrumAnalyzer*, SpectrumAnalyzer*> { &slow, &slowAlone }, { &fast, &fastAlone } })
    {
        EXPECT_EQ (spread->spectrumTime, alone->spectrumTime);
        EXPECT_EQ (std::memcmp (spread->published.data, alone->published.data, (size_t) alone->published.size * sizeof (float)), 0);
    }
}
