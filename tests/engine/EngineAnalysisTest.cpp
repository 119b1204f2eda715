// The spectrum analysers run only while an editor is open: the audio does not depend on
// it, an editor that opens finds curves equal to those of analysers that ran all along,
// and the analyses are spread over the blocks.

#include "EngineHarness.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using enginetest::Harness;
namespace oid = orvelle::id;

namespace
{
/** A steady signal: partials of 130 Hz (a little different per channel) over noise. */
std::vector<std::vector<float>> steadySignal (double rate, int numSamples, int numChannels)
{
    std::vector<std::vector<float>> channels;
    for (int c = 0; c < numChannels; ++c)
    {
        auto x = testutil::noise (numSamples, 60u + (unsigned) c, 0.01);
        for (int h = 1; h <= 8; ++h)
        {
            const auto partial = testutil::sine (130.0 * h, rate, numSamples, 0.3 / h, 0.4 * h + c);
            for (size_t n = 0; n < x.size(); ++n)
                x[n] += partial[n];
        }
        channels.push_back (std::move (x));
    }
    return channels;
}

std::vector<std::vector<float>> slice (const std::vector<std::vector<float>>& signal, int from, int count)
{
    std::vector<std::vector<float>> part;
    for (const auto& channel : signal)
        part.emplace_back (channel.begin() + from, channel.begin() + from + count);
    return part;
}

/** Four bands in "match", band 1 tracking: every path of the engine that can run. */
void fourBandsMatchTracking (Harness& h)
{
    const double centres[] = { 150.0, 700.0, 2500.0, 6000.0 };
    for (int b = 1; b <= 4; ++b)
        h.band (b, orvelle::bandmode::on, centres[b - 1], 1.0);
    h.set (oid::band1mode, orvelle::bandmode::track);
    h.set (oid::phasemode, orvelle::phasemode::match);
    h.set (oid::dynamics, 0.5);
}

std::vector<float> curveOf (tesk::SpectrumAnalyzer& analyser, double* time)
{
    std::vector<float> curve (tesk::SpectrumCurveBlock::pointsPerCurve);
    analyser.readSpectrum (curve.data(), (int) curve.size(), time, tesk::SpectrumCurveBlock::lowestFrequency,
                           tesk::SpectrumCurveBlock::highestFrequency);
    return curve;
}
} // namespace

// The output with no editor, with one open all along, and with editors opening and closing
// every few hundred milliseconds: the same bits.
TEST (EngineAnalysis, AudioIsBitIdenticalWithTheEditorOpenClosedOrToggled)
{
    struct Case { const char* name; int inputs, outputs; bool fourBands; double rate; int blockSize; };
    const Case cases[] = {
        { "default state", 2, 2, false, 48000.0, 512 },
        { "four bands, match, tracking", 2, 2, true, 48000.0, 64 },
        { "one input on two outputs", 1, 2, false, 96000.0, 128 },
        { "mono, four bands", 1, 1, true, 44100.0, 256 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int length = (int) (1.2 * c.rate);
        const auto signal = steadySignal (c.rate, length, c.inputs);

        std::vector<std::vector<std::vector<float>>> outputs;
        for (int editors : { 0, 1, -1 }) // -1: toggled
        {
            Harness h;
            h.setLayout (c.inputs, c.outputs);
            if (c.fourBands)
                fourBandsMatchTracking (h);
            h.setEditorsOpen (editors == 1 ? 1 : 0);
            h.prepare (c.rate, c.blockSize);

            std::vector<std::vector<float>> out ((size_t) c.outputs);
            const int chunk = c.blockSize * (int) (0.15 * c.rate / c.blockSize);
            for (int from = 0, part = 0; from < length; from += chunk, ++part)
            {
                if (editors < 0)
                    h.setEditorsOpen (part % 2 == 1 ? 1 + part % 3 : 0);
                const auto piece = h.run (slice (signal, from, std::min (chunk, length - from)));
                for (size_t ch = 0; ch < piece.size(); ++ch)
                    out[ch].insert (out[ch].end(), piece[ch].begin(), piece[ch].end());
            }
            outputs.push_back (std::move (out));
        }

        EXPECT_GT (testutil::rms (outputs[0][0]), 0.05);
        for (size_t variant = 1; variant < outputs.size(); ++variant)
            for (size_t ch = 0; ch < outputs[0].size(); ++ch)
            {
                ASSERT_EQ (outputs[variant][ch].size(), outputs[0][ch].size());
                EXPECT_EQ (std::memcmp (outputs[variant][ch].data(), outputs[0][ch].data(), outputs[0][ch].size() * sizeof (float)), 0)
                    << (variant == 1 ? "editor open" : "editor toggled") << ", channel " << ch;
            }
    }
}

// Without an editor the analysers take nothing: no curve flagged, the display at the
// floor; once an editor is open they run, and after it closes they stop again.
TEST (EngineAnalysis, NothingIsAnalysedWithoutAnEditor)
{
    Harness h;
    h.setLayout (2, 2);
    h.prepare (48000.0, 512);
    const auto signal = steadySignal (48000.0, 48000, 2);

    h.run (signal);
    for (auto& a : h.p().analysers)
    {
        EXPECT_FALSE (a.newData.load());
        double time = -1.0;
        for (float level : curveOf (a, &time))
            ASSERT_EQ (level, -200.0f);
    }

    h.setEditorsOpen (1);
    h.run (slice (signal, 0, 4800));
    for (auto& a : h.p().analysers)
        EXPECT_TRUE (a.newData.exchange (false));

    h.setEditorsOpen (0);
    h.run (slice (signal, 0, 512)); // the block that sees the editor gone
    for (auto& a : h.p().analysers)
        a.newData.store (false);
    h.run (signal);
    for (auto& a : h.p().analysers)
        EXPECT_FALSE (a.newData.load());
}

// An editor that opens a while into playback: its analysers start clean but keep the hop
// positions they would have had, so once it has been open a second (the frames are full,
// and what the hold kept from before has decayed by 60 dB) every curve reads what the
// curves of an instance whose editor was open all along read, for the same frames.
TEST (EngineAnalysis, CurvesOnceTheEditorHasBeenOpenASecondEqualThoseOfAnalysersThatRanAllAlong)
{
    struct Case { double rate; int blockSize; };
    for (const auto c : { Case { 48000.0, 512 }, Case { 96000.0, 64 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.blockSize);
        const int opensAt = c.blockSize * (int) (0.47 * c.rate / c.blockSize);
        const int length = opensAt + (int) (1.1 * c.rate);
        const auto signal = steadySignal (c.rate, length, 2);

        Harness allAlong, late;
        for (auto* h : { &allAlong, &late })
        {
            h->setLayout (2, 2);
            h->band (2, orvelle::bandmode::on, 1000.0, 2.0); // curves 1 to 4 differ from curve 0
            h->setEditorsOpen (h == &allAlong ? 1 : 0);
            h->prepare (c.rate, c.blockSize);
        }
        allAlong.run (slice (signal, 0, opensAt));
        late.run (slice (signal, 0, opensAt));
        late.setEditorsOpen (1);
        allAlong.run (slice (signal, opensAt, length - opensAt));
        late.run (slice (signal, opensAt, length - opensAt));

        for (int a = 0; a < OrvelleAudioProcessor::numAnalysers; ++a)
        {
            SCOPED_TRACE (testing::Message() << "analyser " << a);
            double timeAllAlong = 0.0, timeLate = 0.0;
            const auto expected = curveOf (allAlong.p().analysers[a], &timeAllAlong);
            const auto got = curveOf (late.p().analysers[a], &timeLate);
            ASSERT_GT (timeLate, opensAt / c.rate + 1.0);
            EXPECT_EQ (timeLate, timeAllAlong);

            double largestDifference = 0.0;
            for (size_t i = 0; i < got.size(); ++i)
            {
                ASSERT_GT (expected[i], -150.0f) << "point " << i; // every point shows signal
                largestDifference = std::max (largestDifference, (double) std::abs (got[i] - expected[i]));
            }
            EXPECT_LT (largestDifference, 1.0e-3) << "dB";
        }
    }
}

// The case that made blocks overrun: 192 kHz, 64-sample blocks (a third of a millisecond),
// an editor open. An analysis there costs more than many such blocks carry; spread, each
// block does its share of the analyses (plus at most one step), and every analyser still
// updates 30 times a second.
TEST (EngineAnalysis, AtHighRatesEachBlockCarriesItsShareOfTheAnalyses)
{
    constexpr double rate = 192000.0;
    constexpr int blockSize = 64;
    Harness h;
    h.setLayout (2, 2);
    h.setEditorsOpen (1);
    h.prepare (rate, blockSize);
    auto& scheduler = h.p().analysisScheduler;

    int largestStep = 0;
    for (auto& a : h.p().analysers)
        largestStep = std::max (largestStep, a.getLargestStepCost());
    const double share = scheduler.getUnitsPerSample() * blockSize;
    ASSERT_LT (share + largestStep, h.p().analysers[0].getAnalysisCost() / 3);

    const auto signal = steadySignal (rate, (int) rate / 2, 2);
    h.run (signal); // the first analyses
    for (auto& a : h.p().analysers)
        a.newData.store (false);

    int updates[OrvelleAudioProcessor::numAnalysers] {};
    int worst = 0;
    for (int from = 0; from < (int) rate; from += blockSize)
    {
        h.run (slice (signal, from % ((int) rate / 2), blockSize));
        worst = std::max (worst, scheduler.getWorkOfLastBlock());
        for (int a = 0; a < OrvelleAudioProcessor::numAnalysers; ++a)
            updates[a] += h.p().analysers[a].newData.exchange (false) ? 1 : 0;
    }
    EXPECT_LE (worst, share + largestStep);
    for (int a = 0; a < OrvelleAudioProcessor::numAnalysers; ++a)
        EXPECT_NEAR (updates[a], 30, 1) << "analyser " << a;
}
