// The side-by-side paths of the harmonic path's hot loops against each object run alone:
// bit for bit the same outputs and the same states, for every group size, transformer
// size and block split, on every vector path this processor has; and the convolver's tail
// kernel against the plain sum.

#include "dsp/FastConvFade.h"
#include "dsp/HarmonicGenerator.h"
#include "dsp/HilbertTransformer.h"
#include "dsp/Oversampler4x.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"
#include "support/VectorPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using tesk::HarmonicGenerator;
using tesk::HilbertTransformer;
using tesk::VectorPath;

/** Noise with a quiet stretch and a silent one, so that small envelopes occur too. */
std::vector<float> testInput (int n, unsigned seed)
{
    // Three regions follow from n: for 700 samples the noise is scaled to a ten-thousandth over
    // 233 to 349, is zero from 350 to 419, and is back at full level from 420. The return to full
    // level makes the states recover from silence before they are compared.
    auto x = testutil::noise (n, seed, 0.8);
    for (int i = n / 3; i < n / 2; ++i)
        x[(size_t) i] *= 1.0e-4f;
    for (int i = n / 2; i < n / 2 + n / 10; ++i)
        x[(size_t) i] = 0.0f;
    return x;
}

// Compares the raw bytes rather than the values: 0.0f and -0.0f count as different, and two NaNs
// with the same bits count as equal, both the reverse of what operator== would give.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // The sizes are compared first, so memcmp never reads past the end of the shorter vector.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Takes any type with an array called stages, whose elements hold a state array, and a double
// called finalState. Only these running states are compared, byte by byte; coefficients are left
// out.
template <typename Designer>
bool sameStates (const Designer& a, const Designer& b)
{
    for (size_t i = 0; i < std::size (a.stages); ++i)
        if (std::memcmp (a.stages[i].state, b.stages[i].state, sizeof (a.stages[i].state)) != 0)
            return false;
    return std::memcmp (&a.finalState, &b.finalState, sizeof (double)) == 0;
}

// All three designers are compared whatever band was set, so a state written into the wrong one
// counts as a difference too.
bool sameStates (const HilbertTransformer& a, const HilbertTransformer& b)
{
    return sameStates (a.designer12, b.designer12) && sameStates (a.designer14, b.designer14)
           && sameStates (a.designer16, b.designer16);
}

/** Four-times rates whose generator band needs 12, 14 and 16 sections. */
constexpr double rates[] = { 4 * 48000.0, 4 * 96000.0, 4 * 192000.0 };

// The band edges are fractions of the sample rate. At 4 * 48000 the lower edge is 20 / 192000,
// about 0.000104, and the upper edge 0.125 is 24 kHz. The lower fraction shrinks as the rate grows
// while the upper one stays, which is how the three rates come to different section counts. The
// band is set before the reset, so each transformer starts from cleared states with its final
// band.
HilbertTransformer::Owner makeTransformer (double rate)
{
    HilbertTransformer::Owner h (HilbertTransformer::create());
    h->setBand (20.0f / (float) rate, 0.125f);
    h->reset();
    return h;
}
} // namespace

// Keeps two copies of every transformer, fed with the same input: one is run by itself on the
// separate path, the other in a group on the path under test. Both live through all blocks of a
// case, so a wrong state left by one block also spoils the outputs of the next ones.
TEST (VectorPath, TransformersSideBySideMatchEachAloneBitForBit)
{
    constexpr int total = 700;
    // Group sizes past the eight of one pass; transformers of mixed sizes in one call.
    struct Case { int num; bool mixedSizes; };
    // Ten transformers make one full pass of eight and a rest of two. The mixed groups cycle
    // through the three rates: six give two of each, sixteen give 6, 5 and 5, so no size fills a
    // pass of its own.
    const Case cases[] = { { 1, false }, { 2, false }, { 3, false }, { 4, false }, { 5, false },
                           { 7, false }, { 8, false }, { 10, false }, { 6, true }, { 16, true } };

    for (auto path : testutil::widePathsHere())
    {
        for (const double rate : rates)
        {
            for (const auto& c : cases)
            {
                // 700 is not a multiple of 63, 64 or 65, so these runs end in a shorter block: 7,
                // 60 and 50 samples. A block of 1 carries everything from sample to sample through
                // the stored states.
                for (const int block : { 1, 63, 64, 65, 700 })
                {
                    SCOPED_TRACE (testing::Message() << testutil::nameOf (path) << ", rate " << rate << ", "
                                                     << c.num << " transformers" << (c.mixedSizes ? " of mixed sizes" : "")
                                                     << ", blocks of " << block);
                    std::vector<HilbertTransformer::Owner> alone, together;
                    std::vector<std::vector<float>> inputs;
                    for (int j = 0; j < c.num; ++j)
                    {
                        const double r = c.mixedSizes ? rates[(size_t) j % 3] : rate;
                        alone.push_back (makeTransformer (r));
                        together.push_back (makeTransformer (r));
                        // Each transformer has its own seed, so results delivered to the wrong
                        // member of a group cannot match by chance.
                        inputs.push_back (testInput (total, 100u + (unsigned) j));
                    }

                    const auto blank = std::vector<float> (total);
                    // Three output vectors per transformer, starting at index 3 * j: envelope,
                    // in-phase, quadrature. Transformer 2, for example, owns 6, 7 and 8.
                    std::vector<std::vector<float>> expected (3 * (size_t) c.num, blank), actual (3 * (size_t) c.num, blank);

                    for (int start = 0; start < total; start += block)
                    {
                        const int n = std::min (block, total - start);
                        std::vector<HilbertTransformer::Block> blocks;
                        for (int j = 0; j < c.num; ++j)
                        {
                            const auto o = (size_t) (3 * j);
                            // This guard ends with each pass of the loop, so none of them is alive
                            // when the path under test is chosen further down.
                            const testutil::ScopedVectorPath reference (VectorPath::separate);
                            alone[(size_t) j]->process (inputs[(size_t) j].data() + start, n, expected[o].data() + start,
                                                        expected[o + 1].data() + start, expected[o + 2].data() + start);
                            // Only pointers are gathered here; the grouped copies run after the
                            // loop. The vectors behind them are not resized in between, so the
                            // pointers stay valid until processTogether has used them.
                            blocks.push_back ({ together[(size_t) j].get(), inputs[(size_t) j].data() + start,
                                                actual[o].data() + start, actual[o + 1].data() + start, actual[o + 2].data() + start });
                        }

                        // Chosen after all reference runs of this block, so that the grouped call
                        // is the only processing done on the path under test. One n applies to the
                        // whole group.
                        const testutil::ScopedVectorPath usePath (path);
                        HilbertTransformer::processTogether (blocks.data(), c.num, n);
                    }

                    for (int j = 0; j < c.num; ++j)
                    {
                        const auto o = (size_t) (3 * j);
                        EXPECT_TRUE (sameBits (expected[o], actual[o])) << "envelope of transformer " << j;
                        EXPECT_TRUE (sameBits (expected[o + 1], actual[o + 1])) << "in-phase of transformer " << j;
                        EXPECT_TRUE (sameBits (expected[o + 2], actual[o + 2])) << "quadrature of transformer " << j;
                        // The outputs alone could agree while a state already differs and would
                        // only show in a later block, so the states at the end of the run are
                        // compared as well.
                        EXPECT_TRUE (sameStates (*alone[(size_t) j], *together[(size_t) j])) << "states of transformer " << j;
                    }
                }
            }
        }
    }
}

// Runs two identical sets of eight generators, one generator after another on the separate path
// and all in one call on the path under test. Since generators add into shared accumulators and
// float addition rounds differently in another order, equal bits require the grouped call to give
// the same sums as adding generators 0 to 7 in turn.
TEST (VectorPath, GeneratorsTogetherMatchEachInTurnBitForBit)
{
    // Eight generators (four bands, two channels) with different settings: ramps running
    // and settled, Dynamics off, below 1 and 1, a silent harmonic; pairs of them add into
    // shared accumulators, as the two channels of the engine's bands do.
    constexpr int numGenerators = 8;
    // 2400 samples at the fourfold rate. Blocks of 128 leave a last one of 96 and blocks of 2048 a
    // last one of 352; every length is a multiple of four.
    constexpr int total = 4 * 600;
    const float dynamics[] = { 0.0f, 0.5f, 1.0f, 0.3f };

    // Index 2 * b and 2 * b + 1 get the same settings, those of band b, and differ only in input
    // and accumulator. Called for both sets with the same index, so that each pair starts out
    // identical.
    const auto setUp = [&] (HarmonicGenerator& g, int index)
    {
        const int b = index / 2;
        const float d = dynamics[b];
        // The input gain f = 2^d and the harmonic gain 1 / f cancel: d = 0.5 gives about 1.414 and
        // 0.707.
        const float f = std::pow (2.0f, d);
        g.dynamicsRamp.setTarget (d);
        g.inputGainRamp.setTarget (f);
        for (int h = 0; h < HarmonicGenerator::numHarmonics; ++h)
        {
            g.harmonicGainRamps[h].setTarget (1.0f / f);
            // Levels fall as 1/4, 1/9, 1/16 and 1/25 for h = 0 to 3, and the harmonic whose index
            // equals the band is silent.
            g.harmonicLevelRamps[h].setTarget (h == b ? 0.0f : 1.0f / (float) ((h + 2) * (h + 2)));
        }
        g.active = true;
        g.prepare (4 * 512, 4 * 48000.0);
        // New targets after preparation, so that ramps run into the first blocks.
        g.inputGainRamp.setTarget (f * 1.5f);
        // Band 0 moves h = 1 from 1/9 to 1/4, band 1 moves h = 2 from 1/16 and band 2 moves h = 3
        // from 1/25. For band 3 the index wraps to h = 0, whose target was 1/4 already.
        g.harmonicLevelRamps[(b + 1) % 4].setTarget (0.25f);
        // Only band 3 changes its Dynamics target while running, from 0.3 to 0.8; the other bands
        // keep theirs.
        if (b == 3)
            g.dynamicsRamp.setTarget (0.8f);
    };

    for (auto path : testutil::widePathsHere())
    {
        // The largest block equals the size given to prepare, 4 * 512; none may be longer.
        for (const int block : { 4, 128, 4 * 512 })
        {
            SCOPED_TRACE (testing::Message() << testutil::nameOf (path) << ", blocks of " << block);
            std::vector<std::unique_ptr<HarmonicGenerator>> inTurn, together;
            std::vector<std::vector<float>> inputs;
            for (int j = 0; j < numGenerators; ++j)
            {
                inTurn.push_back (std::make_unique<HarmonicGenerator>());
                together.push_back (std::make_unique<HarmonicGenerator>());
                setUp (*inTurn.back(), j);
                setUp (*together.back(), j);
                inputs.push_back (testInput (total, 200u + (unsigned) j));
            }

            // Accumulators per channel: [channel][harmonic].
            std::vector<std::vector<float>> expected (8, std::vector<float> (total)), actual = expected;

            for (int start = 0; start < total; start += block)
            {
                const int n = std::min (block, total - start);
                std::vector<HarmonicGenerator::Job> jobs;
                std::vector<std::vector<float*>> accumulators;
                for (int j = 0; j < numGenerators; ++j)
                {
                    // Even indices are channel 0 and odd ones channel 1, so the four bands of a
                    // channel add into the same four accumulators. Accumulator 4 * c + h belongs
                    // to harmonic h + 2: index 6 is channel 1, fourth harmonic.
                    const int c = j % 2;
                    float* e[4], * a[4];
                    for (int h = 0; h < 4; ++h)
                    {
                        e[h] = expected[(size_t) (4 * c + h)].data() + start;
                        a[h] = actual[(size_t) (4 * c + h)].data() + start;
                    }
                    const testutil::ScopedVectorPath reference (VectorPath::separate);
                    inTurn[(size_t) j]->process (inputs[(size_t) j].data() + start, n, e, n);
                    // The array a ends with this pass of the loop, but the jobs are read later, so
                    // its four pointers are copied into a vector that lives until processTogether
                    // returns.
                    accumulators.emplace_back (a, a + 4);
                }
                for (int j = 0; j < numGenerators; ++j)
                    jobs.push_back ({ together[(size_t) j].get(), inputs[(size_t) j].data() + start, accumulators[(size_t) j].data() });

                const testutil::ScopedVectorPath usePath (path);
                HarmonicGenerator::processTogether (jobs.data(), numGenerators, n, n);
            }

            for (size_t k = 0; k < expected.size(); ++k)
                EXPECT_TRUE (sameBits (expected[k], actual[k])) << "channel " << k / 4 << ", harmonic " << k % 4 + 2;
            for (int j = 0; j < numGenerators; ++j)
            {
                // Beyond the audio, the transformer inside each generator and samples of its ramps
                // must end alike: the value reached by one ramp and the steps left in another. A
                // path that advanced a ramp by a wrong count would show here even where the sound
                // is equal.
                EXPECT_TRUE (sameStates (*inTurn[(size_t) j]->hilbert, *together[(size_t) j]->hilbert)) << "generator " << j;
                EXPECT_EQ (inTurn[(size_t) j]->dynamicsRamp.current, together[(size_t) j]->dynamicsRamp.current);
                EXPECT_EQ (inTurn[(size_t) j]->harmonicGainRamps[1].remaining, together[(size_t) j]->harmonicGainRamps[1].remaining);
            }
        }
    }
}

// Each sample gives four, so input position start corresponds to output position 4 * start. The
// reference reads a separate input, and the grouped copies must match it also when their input
// lies inside their own output.
TEST (VectorPath, UpsamplersSideBySideMatchEachAloneBitForBit)
{
    constexpr int total = 300; // input samples
    for (auto path : testutil::widePathsHere())
    {
        // The counts cover single objects, small groups and larger ones that do not divide evenly,
        // such as 5 and 11.
        for (const int num : { 1, 2, 3, 4, 5, 8, 11 })
        {
            for (const int block : { 1, 63, 64, 65, 300 })
            {
                // The engine keeps each block's input in the last quarter of its output.
                for (const bool inputInOutput : { true, false })
                {
                    SCOPED_TRACE (testing::Message() << testutil::nameOf (path) << ", " << num << " oversamplers, blocks of "
                                                     << block << (inputInOutput ? ", input within the output" : ""));
                    std::vector<tesk::Oversampler4x::Owner> alone, together;
                    std::vector<std::vector<float>> inputs, expected, actual;
                    for (int j = 0; j < num; ++j)
                    {
                        alone.emplace_back (tesk::Oversampler4x::create());
                        together.emplace_back (tesk::Oversampler4x::create());
                        inputs.push_back (testInput (total, 400u + (unsigned) j));
                        expected.emplace_back (4 * total);
                        actual.emplace_back (4 * total);
                    }

                    for (int start = 0; start < total; start += block)
                    {
                        const int n = std::min (block, total - start);
                        std::vector<tesk::Oversampler4x::Upsampling> jobs;
                        for (int j = 0; j < num; ++j)
                        {
                            const auto jj = (size_t) j;
                            const float* in = inputs[jj].data() + start;
                            float* out = actual[jj].data() + 4 * start;
                            {
                                const testutil::ScopedVectorPath reference (VectorPath::separate);
                                alone[jj]->upsample (in, expected[jj].data() + 4 * start, n);
                            }
                            // With n = 64 the input sits at 192 to 255 of the block's 256 outputs.
                            // Sample i is at 3n + i and its outputs end at 4i + 3, which is never
                            // beyond it for i < n: the last sample, 63, is at 255 and writes 252
                            // to 255. A path that writes further ahead than it has read would
                            // destroy input, and this case reveals it.
                            if (inputInOutput)
                            {
                                std::copy (in, in + n, out + 3 * n);
                                in = out + 3 * n;
                            }
                            jobs.push_back ({ together[jj].get(), in, out });
                        }
                        const testutil::ScopedVectorPath usePath (path);
                        tesk::Oversampler4x::upsampleTogether (jobs.data(), num, n);
                    }

                    for (int j = 0; j < num; ++j)
                    {
                        const auto jj = (size_t) j;
                        EXPECT_TRUE (sameBits (expected[jj], actual[jj])) << "oversampler " << j;
                        EXPECT_EQ (std::memcmp (alone[jj]->upStates2x, together[jj]->upStates2x, sizeof (alone[jj]->upStates2x)), 0);
                        EXPECT_EQ (std::memcmp (alone[jj]->upStates4x, together[jj]->upStates4x, sizeof (alone[jj]->upStates4x)), 0);
                    }
                }
            }
        }
    }
}

// Four samples give one, so a block reads from 4 * start and writes at start. In place that leaves
// the later blocks' input alone: with start and n both 64 it reads 256 to 511 and writes 64 to
// 127. The reference always works in place, also when the grouped copies write to separate
// buffers.
TEST (VectorPath, DownsamplersSideBySideMatchEachAloneBitForBit)
{
    constexpr int total = 300; // output samples
    for (auto path : testutil::widePathsHere())
    {
        for (const int num : { 1, 2, 3, 4, 5, 8, 11 })
        {
            for (const int block : { 1, 63, 64, 65, 300 })
            {
                for (const bool inPlace : { true, false })
                {
                    SCOPED_TRACE (testing::Message() << testutil::nameOf (path) << ", " << num << " oversamplers, blocks of "
                                                     << block << (inPlace ? ", in place" : ""));
                    std::vector<tesk::Oversampler4x::Owner> alone, together;
                    std::vector<std::vector<float>> inputs, expected, actual;
                    for (int j = 0; j < num; ++j)
                    {
                        alone.emplace_back (tesk::Oversampler4x::create());
                        together.emplace_back (tesk::Oversampler4x::create());
                        inputs.push_back (testInput (4 * total, 300u + (unsigned) j));
                        expected.push_back (inputs.back());
                        actual.push_back (inPlace ? inputs.back() : std::vector<float> (total));
                    }

                    for (int start = 0; start < total; start += block)
                    {
                        const int n = std::min (block, total - start);
                        std::vector<tesk::Oversampler4x::Downsampling> jobs;
                        for (int j = 0; j < num; ++j)
                        {
                            const auto jj = (size_t) j;
                            // In place, each block's output lands where its input started.
                            float* e = expected[jj].data();
                            const testutil::ScopedVectorPath reference (VectorPath::separate);
                            alone[jj]->downsample (e + 4 * start, e + start, n);
                            const float* in = inPlace ? actual[jj].data() + 4 * start : inputs[jj].data() + 4 * start;
                            jobs.push_back ({ together[jj].get(), in, actual[jj].data() + start });
                        }
                        const testutil::ScopedVectorPath usePath (path);
                        tesk::Oversampler4x::downsampleTogether (jobs.data(), num, n);
                    }

                    for (int j = 0; j < num; ++j)
                    {
                        const auto jj = (size_t) j;
                        // Only the first 300 samples are output. The expected vector is 1200 long
                        // and still holds input after them, and the actual one has a different
                        // size when not in place, so sameBits does not fit here.
                        EXPECT_EQ (std::memcmp (expected[jj].data(), actual[jj].data(), total * sizeof (float)), 0) << "oversampler " << j;
                        EXPECT_EQ (std::memcmp (alone[jj]->downStates2x, together[jj]->downStates2x, sizeof (alone[jj]->downStates2x)), 0);
                        EXPECT_EQ (std::memcmp (alone[jj]->downStates4x, together[jj]->downStates4x, sizeof (alone[jj]->downStates4x)), 0);
                    }
                }
            }
        }
    }
}

// The convolver's tail (the older partitions' contribution, summed once per partition)
// with a run of bins kept in registers against the plain sum over the whole tail, through
// crossfades, a reload during one, a reset and a copied second channel; partition sizes
// whose bin counts are not multiples of the register runs.
TEST (VectorPath, ConvolverTailsMatchThePlainSumBitForBit)
{
    // Decaying noise: the factor falls from 1 at the start to about 0.05, e to the power of -3, at
    // the end. The product starts with a double, so i / length is not an integer division.
    const auto response = [] (int length, unsigned seed)
    {
        auto h = testutil::noise (length, seed, 0.5);
        for (int i = 0; i < length; ++i)
            h[(size_t) i] *= (float) std::exp (-3.0 * i / length);
        return h;
    };
    // The length is no multiple of any block size used below: 1921 is 60 * 32 + 1, 19 * 100 + 21
    // and 3 * 512 + 385. Both responses are equally long, which lets the reload use the size of ha
    // for either.
    const auto ha = response (1921, 501u), hb = response (1921, 502u);
    const auto x0 = testInput (6000, 503u), x1 = testInput (6000, 504u);

    for (auto path : testutil::widePathsHere())
    {
        for (const int block : { 32, 100, 512 })
        {
            SCOPED_TRACE (testing::Message() << testutil::nameOf (path) << ", blocks of " << block);
            tesk::FastConvFade left[2], right[2]; // [0]: the plain sum, [1]: the path under test
            std::vector<float> out[2][2];
            for (int v = 0; v < 2; ++v)
            {
                ASSERT_TRUE (left[v].prepare (block, { ha.data(), (int) ha.size() }, 0));
                ASSERT_TRUE (right[v].prepare (block, { ha.data(), (int) ha.size() }, 0));
                left[v].reset (48000.0);
                right[v].reset (48000.0);
                out[v][0].assign (x0.size(), 0.0f);
                out[v][1].assign (x1.size(), 0.0f);
            }

            for (int start = 0; start < (int) x0.size(); start += block)
            {
                const int n = std::min (block, (int) x0.size() - start);
                for (int v = 0; v < 2; ++v)
                {
                    // Covers loading, copying and resetting as well as processing, so each version
                    // does all its work in this loop on its own path.
                    const testutil::ScopedVectorPath usePath (v == 0 ? VectorPath::separate : path);
                    // Block 1 changes to hb and block 40 back to ha. Blocks of 512 give only 12
                    // blocks in 6000 samples, so the steps at 25, 40 and 41 occur with the two
                    // smaller sizes alone.
                    if (start == 1 * block || start == 40 * block)
                        left[v].loadImpulseResponse ({ (start == block ? hb : ha).data(), (int) ha.size() });
                    // The right channel copies one block after the left one loaded, when the left
                    // has already processed a block since the load.
                    if (start == 2 * block || start == 41 * block)
                        right[v].copyImpulseFrom (left[v]);
                    if (start == 25 * block)
                    {
                        left[v].reset (48000.0);
                        right[v].reset (48000.0);
                    }
                    left[v].process ({ x0.data() + start, n }, out[v][0].data() + start, n);
                    right[v].process ({ x1.data() + start, n }, out[v][1].data() + start, n);
                }
            }

            // Two silent outputs would be equal bit for bit, so the comparison only counts if the
            // convolver really produced sound.
            EXPECT_GT (testutil::rms (out[0][0]), 0.05);
            EXPECT_TRUE (sameBits (out[0][0], out[1][0])) << "first channel";
            EXPECT_TRUE (sameBits (out[0][1], out[1][1])) << "second channel";
        }
    }
}

// All vectors and transformers are made before counting starts, and the eight transformers share
// one input, which is only read. Buffers 3 * j to 3 * j + 2 belong to transformer j.
TEST (VectorPath, WorkingTogetherAllocatesNothing)
{
    std::vector<HilbertTransformer::Owner> transformers;
    std::vector<std::vector<float>> buffers;
    std::vector<HilbertTransformer::Block> blocks;
    const auto x = testInput (2048, 7);
    for (int j = 0; j < 8; ++j)
    {
        transformers.push_back (makeTransformer (rates[0]));
        for (int k = 0; k < 3; ++k)
            buffers.emplace_back (2048);
    }
    for (int j = 0; j < 8; ++j)
        blocks.push_back ({ transformers[(size_t) j].get(), x.data(), buffers[(size_t) (3 * j)].data(),
                            buffers[(size_t) (3 * j + 1)].data(), buffers[(size_t) (3 * j + 2)].data() });

    for (auto path : testutil::widePathsHere())
    {
        const testutil::ScopedVectorPath usePath (path);
        // Made after the path is chosen, so whatever that step may allocate is not counted, only
        // the grouped call.
        testutil::ScopedAllocationCounter counter;
        HilbertTransformer::processTogether (blocks.data(), 8, 2048);
        EXPECT_EQ (counter.count(), 0u) << testutil::nameOf (path);
    }
}

// The comparisons as integers rely on the enumerators being ordered from narrow to wide. The path
// is shared by the whole program, so the test ends with it reset; the checks are EXPECT and not
// ASSERT, so a failed one does not skip that reset.
TEST (VectorPath, NoPathIsWiderThanTheProcessorSupports)
{
    tesk::setVectorPath (VectorPath::avx512);
    EXPECT_LE ((int) tesk::vectorPath(), (int) tesk::supportedVectorPath());
    tesk::setVectorPath (VectorPath::separate);
    EXPECT_EQ (tesk::vectorPath(), VectorPath::separate);
    tesk::resetVectorPath();
    EXPECT_EQ (tesk::vectorPath(), tesk::supportedVectorPath());
    EXPECT_GE ((int) tesk::supportedVectorPath(), (int) VectorPath::sse2);
}
