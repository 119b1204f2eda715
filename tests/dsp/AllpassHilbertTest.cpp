// All-pass pair designer and Hilbert transformer: the design rules, the choice of the
// number of sections, and the 90-degree split measured on the filtered signals.

#include "dsp/HilbertTransformer.h"
#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace
{
using tesk::HilbertTransformer;
constexpr double radToDeg = 180.0 / testutil::pi;

// The three outputs of one run, index for index with the input: element n of each vector belongs
// to input sample n.
struct Branches
{
    std::vector<float> envelope, inPhase, quadrature;
};

// Feeds input in blocks and collects the outputs. It never resets h, so a second call continues
// from the states the first one left. The last block may be shorter: 5000 samples with blockSize
// 4099 go in as 4099 and 901. The default makes one call of any input up to 2^30 samples;
// blockSize must be positive, or start never advances.
Branches run (HilbertTransformer& h, const std::vector<float>& input, int blockSize = 1 << 30)
{
    const int n = (int) input.size();
    Branches b { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int start = 0; start < n; start += blockSize)
    {
        const int count = std::min (blockSize, n - start);
        h.process (input.data() + start, count, b.envelope.data() + start, b.inPhase.data() + start, b.quadrature.data() + start);
    }
    return b;
}

// Turns the activeSize index into a number of sections: 2 is 16, 1 is 14, and anything else counts
// as 12.
int sizeInUse (const HilbertTransformer& h)
{
    return h.activeSize == 2 ? 16 : (h.activeSize == 1 ? 14 : 12);
}

// Flattens a design into one list that can be compared with ==: two coefficients per stage, one
// per single-branch section, then the final one (12 stages and 12 single sections give 37 values).
// The filter states are left out, so only a different design makes two lists differ.
template <typename Designer>
std::vector<double> coefficientsOf (const Designer& d)
{
    std::vector<double> c;
    for (const auto& s : d.stages)
    {
        c.push_back (s.coefficient[0]);
        c.push_back (s.coefficient[1]);
    }
    for (const auto& s : d.singleBranch)
        c.push_back (s.coefficient);
    c.push_back (d.finalCoefficient);
    return c;
}
} // namespace

//==============================================================================
TEST (AllpassPairDesigner, CentreOneGivesPlusMinusPairsAndAZeroFinalStage)
{
    HilbertTransformer::Owner h (HilbertTransformer::create());
    ASSERT_NE (h, nullptr);

    auto& d = h->designer14;
    d.design14 (1.0, 0.05);

    // With D = 0 every half-band coefficient c_i gives the pair +sqrt c_i, -sqrt c_i:
    // sorted by magnitude, neighbours in each branch are opposite numbers.
    for (int i = 0; i < 14; i += 2)
    {
        // Compared exactly, without a tolerance: both numbers of a pair must come from the same
        // root, differing in sign alone.
        EXPECT_EQ (d.stages[i].coefficient[0], -d.stages[i + 1].coefficient[0]) << i;
        EXPECT_EQ (d.stages[i].coefficient[1], -d.stages[i + 1].coefficient[1]) << i;
        // Without this check, coefficients that are all zero would pass as opposite numbers.
        EXPECT_GT (std::abs (d.stages[i].coefficient[0]), 0.0);
    }
    EXPECT_EQ (d.finalCoefficient, 0.0);

    for (int i = 0; i < 14; ++i)
    {
        // The single branch runs on the coefficient[0] series, which is what lets
        // processSingleBranch give the same samples as the in-phase output of the pair.
        EXPECT_EQ (d.singleBranch[i].coefficient, d.stages[i].coefficient[0]);
        EXPECT_LT (std::abs (d.stages[i].coefficient[0]), 1.0); // stable sections
        EXPECT_LT (std::abs (d.stages[i].coefficient[1]), 1.0);
        if (i > 0)
        {
            // The order is by falling magnitude, with equality allowed because the two members of
            // a +/- pair have the same magnitude.
            EXPECT_GE (std::abs (d.stages[i - 1].coefficient[0]), std::abs (d.stages[i].coefficient[0]));
            EXPECT_GE (std::abs (d.stages[i - 1].coefficient[1]), std::abs (d.stages[i].coefficient[1]));
        }
    }
}

// Transitions 0.3 and 0.25 must give identical coefficients while 0.2 must not, which places the
// limit above 0.2 and no higher than 0.25.
TEST (AllpassPairDesigner, TransitionIsLimitedSoWideValuesDesignTheSame)
{
    HilbertTransformer::Owner a (HilbertTransformer::create());
    HilbertTransformer::Owner b (HilbertTransformer::create());

    a->designer16.design16 (1.3, 0.3);
    b->designer16.design16 (1.3, 0.25);
    EXPECT_EQ (coefficientsOf (a->designer16), coefficientsOf (b->designer16));

    b->designer16.design16 (1.3, 0.2);
    EXPECT_NE (coefficientsOf (a->designer16), coefficientsOf (b->designer16));
}

TEST (AllpassPairDesigner, RepeatedDesignLeavesRecordUntouchedAndNewDesignKeepsStates)
{
    HilbertTransformer::Owner h (HilbertTransformer::create());
    auto& d = h->designer12;
    d.design12 (0.8, 0.01);

    for (int i = 0; i < 12; ++i)
    {
        // Each section gets its own recognisable states, for example 0.75, -1.5 and 4.0 at i = 3,
        // so a cleared or swapped state would show. All are exact in binary, which allows the
        // exact comparisons below.
        d.stages[i].state[0] = 0.25 * i;
        d.stages[i].state[1] = -0.5 * i;
        d.singleBranch[i].state = 1.0 + i;
    }
    d.finalState = 3.5;

    unsigned char before[sizeof (d)];
    // Comparing raw bytes covers the whole record, including states and stored design values, not
    // just the coefficients.
    std::memcpy (before, &d, sizeof (d));
    d.design12 (0.8, 0.01);
    EXPECT_EQ (std::memcmp (before, &d, sizeof (d)), 0);

    const auto oldCoefficients = coefficientsOf (d);
    // A different design replaces the coefficients but must leave the history of the filter alone,
    // so clearing it stays a separate step.
    d.design12 (1.25, 0.02);
    EXPECT_NE (coefficientsOf (d), oldCoefficients);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (d.stages[i].state[0], 0.25 * i);
        EXPECT_EQ (d.stages[i].state[1], -0.5 * i);
        EXPECT_EQ (d.singleBranch[i].state, 1.0 + i);
    }
    EXPECT_EQ (d.finalState, 3.5);
}

TEST (AllpassPairDesigner, BrokenArgumentsStillReturn)
{
    // Not-a-number or out-of-range arguments must not hang the theta series; the
    // resulting coefficients are of no use, but the call comes back.
    HilbertTransformer::Owner h (HilbertTransformer::create());
    // The check here is that the call returns at all: an endless series would hang the test run
    // rather than fail an expectation.
    h->designer12.design12 (std::nan (""), std::nan (""));
    h->designer14.design14 (1.0, -0.2);
    // Valid arguments among the broken ones, so this result must be finite. The two calls after it
    // discard theirs, since only their return matters.
    EXPECT_TRUE (std::isfinite (tesk::AllpassPairDesigner<16>::computeCoefficient (3, 33, 0.5, 0.01)));
    (void) tesk::AllpassPairDesigner<16>::computeCoefficient (3, 33, 0.5, 1.5);
    (void) tesk::AllpassPairDesigner<16>::computeCoefficient (3, 33, 0.5, std::nan (""));
    SUCCEED();
}

//==============================================================================
TEST (HilbertTransformer, ConstructionSelectsTwelveSectionsForTenthToFourTenths)
{
    HilbertTransformer::Owner h (HilbertTransformer::create());
    ASSERT_NE (h, nullptr);
    // The object must start on a 64-byte boundary, so Owner and create() have to be used together
    // rather than plain new.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (h.get()) % 64, 0u);
    EXPECT_EQ (h->bandLow, 0.1f);
    EXPECT_EQ (h->bandHigh, 0.4f);
    EXPECT_EQ (sizeInUse (*h), 12);
    EXPECT_NEAR (h->designer12.centre, 1.0, 1e-6); // 0.1 and 0.4 as floats
    EXPECT_NEAR (h->designer12.transition, 0.1, 1e-7);
    // 0.1f widened to double is about 0.1000000015, so an exact 0.1 here shows that the 14-section
    // designer holds values that did not come through the float band, unlike the 12-section one
    // above.
    EXPECT_EQ (h->designer14.centre, 1.0);
    EXPECT_EQ (h->designer14.transition, 0.1);
}

// The width is log2 (high / low). At 96 kHz that is 0.125 * 384000 / 20 = 2400, or 11.2 octaves,
// hence 14 sections. The last two cases divide by powers of two, so their ratios are exact and
// test the limits themselves: 11 octaves still get 12 sections, and 12 octaves still get 14.
TEST (HilbertTransformer, SizeFollowsBandWidthInOctaves)
{
    struct Case
    {
        float low, high;
        int expected;
        const char* what;
    };

    const Case cases[] = {
        { 0.1f, 0.4f, 12, "two octaves" },
        { 20.0f / (4 * 44100.0f), 0.125f, 12, "20 Hz to Nyquist at 44.1 kHz (10.1 octaves)" },
        { 20.0f / (4 * 48000.0f), 0.125f, 12, "20 Hz to Nyquist at 48 kHz" },
        { 20.0f / (4 * 96000.0f), 0.125f, 14, "20 Hz to Nyquist at 96 kHz (11.2 octaves)" },
        { 20.0f / (4 * 192000.0f), 0.125f, 16, "20 Hz to Nyquist at 192 kHz (12.2 octaves)" },
        { 0.125f / 4096.0f, 0.125f, 14, "exactly 12 octaves" },
        { 0.125f / 2048.0f, 0.125f, 12, "exactly 11 octaves" },
    };

    HilbertTransformer::Owner h (HilbertTransformer::create());
    for (const auto& c : cases)
    {
        // One object goes through all the cases, so the size has to go down again (16, 14, 12) as
        // well as up.
        h->setBand (c.low, c.high);
        EXPECT_EQ (sizeInUse (*h), c.expected) << c.what;
    }
}

TEST (HilbertTransformer, SameBandTwiceChangesNothing)
{
    HilbertTransformer::Owner h (HilbertTransformer::create());
    h->setBand (20.0f / 384000.0f, 0.125f);
    h->reset();
    const auto noise = testutil::noise (1000, 7, 0.5);
    // The noise leaves non-zero states behind; on a fresh object, a setBand that wrongly cleared
    // them would go unnoticed.
    run (*h, noise);

    std::vector<unsigned char> before (sizeof (HilbertTransformer));
    std::memcpy (before.data(), h.get(), before.size());
    h->setBand (20.0f / 384000.0f, 0.125f);
    EXPECT_EQ (std::memcmp (before.data(), h.get(), before.size()), 0);
}

//==============================================================================
// The phase of the quadrature branch relative to the in-phase branch, measured on
// the impulse responses of both (their spectra at any frequency), at the rates the
// generator runs the transformer: four times the host rate, band 20 Hz to the host
// rate's Nyquist frequency.
class HilbertPhaseSplit : public ::testing::TestWithParam<std::pair<double, int>> {};

TEST_P (HilbertPhaseSplit, NinetyDegreesWithQuadratureLaggingFromTwentyHertzToNyquist)
{
    const double hostRate = GetParam().first;
    const int expectedSections = GetParam().second;
    const double rate = 4.0 * hostRate;

    HilbertTransformer::Owner h (HilbertTransformer::create());
    // Band edges are fractions of the transformer's own rate, so 0.125 of four times the host rate
    // is half the host rate.
    h->setBand (20.0f / (float) rate, 0.125f);
    h->reset();
    ASSERT_EQ (sizeInUse (*h), expectedSections);

    // The slowest sections (poles near z = 1, at the 20 Hz edge) decay within a few
    // hundred thousand samples; the response is taken long enough for its tail to be
    // far below the measurement's resolution.
    const int length = 1 << 21;
    std::vector<float> impulse ((size_t) length, 0.0f);
    impulse[0] = 1.0f;
    const auto b = run (*h, impulse);

    const double tail = std::max (testutil::peak (b.inPhase, length - 1000, 1000), testutil::peak (b.quadrature, length - 1000, 1000));
    // Guards the measurement itself: a response cut off while still ringing would falsify the
    // spectra below.
    ASSERT_LT (tail, 1e-12);

    std::vector<double> frequencies { 20.0, 21.0, 25.0, 31.5, 40.0, 63.0, 100.0, 250.0, 1000.0, 4000.0, 10000.0, 16000.0 };
    // The loop stops short of Nyquist, which is added by itself below. At 44.1 kHz it adds 20000
    // and 22000 Hz, then come 21950 and 22050 Hz.
    for (double f = 20000.0; f < hostRate / 2; f += 2000.0)
        frequencies.push_back (f);
    frequencies.push_back (hostRate / 2 - 100.0);
    frequencies.push_back (hostRate / 2);

    double worst = 0.0;
    for (double f : frequencies)
    {
        const auto i = testutil::toneAt (b.inPhase, 0, length, f, rate);
        const auto q = testutil::toneAt (b.quadrature, 0, length, f, rate);
        // Dividing the two spectrum values subtracts their phases, so a negative angle means that
        // the quadrature branch lags. The expected -90 is far from the jump at 180 degrees, so no
        // unwrapping is needed.
        const double degrees = std::arg (q / i) * radToDeg;

        // Both branches are all-pass: unit magnitude (toneAt scales a sum by 2 / count).
        const double scale = (double) length / 2.0;
        EXPECT_NEAR (std::abs (i) * scale, 1.0, 1e-5) << f;
        EXPECT_NEAR (std::abs (q) * scale, 1.0, 1e-5) << f;

        EXPECT_NEAR (degrees, -90.0, 0.01) << f << " Hz at " << hostRate;
        // Kept for the report only; the expectation above decides whether the test passes.
        worst = std::max (worst, std::abs (degrees + 90.0));
    }
    RecordProperty ("worstPhaseErrorDegrees", std::to_string (worst));
    std::printf ("host rate %.0f: %d sections, worst phase error %.6f degrees\n", hostRate, expectedSections, worst);
}

// One host rate for each of the three sizes. The rate as a whole number names the test, since
// GoogleTest allows only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P (HostRates, HilbertPhaseSplit,
                          ::testing::Values (std::make_pair (44100.0, 12), std::make_pair (96000.0, 14),
                                             std::make_pair (192000.0, 16)),
                          [] (const auto& p) { return std::to_string ((int) p.param.first); });

TEST (HilbertTransformer, EnvelopeOfInBandSineIsItsAmplitudeAndQuadratureLags)
{
    const double rate = 4 * 48000.0;
    HilbertTransformer::Owner h (HilbertTransformer::create());
    h->setBand (20.0f / (float) rate, 0.125f);
    h->reset();

    struct Case
    {
        double frequency, amplitude;
    };
    for (const auto& c : { Case { 100.0, 0.5 }, Case { 1000.0, 0.8 }, Case { 15000.0, 0.25 } })
    {
        // Clears what the previous tone left, so each tone settles from silence.
        h->reset();
        const int settle = (int) rate; // one second
        const int window = (int) rate; // a whole number of periods of every test tone
        const auto x = testutil::sine (c.frequency, rate, settle + window, c.amplitude);
        const auto b = run (*h, x, 4096);

        float lo = 1e9f, hi = -1e9f;
        // Checking both the smallest and the largest value demands an envelope without ripple,
        // where an average could hide one.
        for (int n = settle; n < settle + window; ++n)
        {
            lo = std::min (lo, b.envelope[(size_t) n]);
            hi = std::max (hi, b.envelope[(size_t) n]);
        }
        EXPECT_NEAR (lo, c.amplitude, 1e-5 * c.amplitude) << c.frequency;
        EXPECT_NEAR (hi, c.amplitude, 1e-5 * c.amplitude) << c.frequency;

        // Despite its name, pi is the measured phase of the in-phase output, and pq that of the
        // quadrature output.
        const double pi = testutil::sinePhaseAt (b.inPhase, settle, window, c.frequency, rate);
        const double pq = testutil::sinePhaseAt (b.quadrature, settle, window, c.frequency, rate);
        // Two phases measured separately can differ by a full turn: -170 and 100 degrees give 270,
        // which wraps to -90.
        EXPECT_NEAR (testutil::wrapPhase (pq - pi) * radToDeg, -90.0, 0.01) << c.frequency;
    }
}

//==============================================================================
TEST (HilbertTransformer, SingleBranchMatchesInPhaseAndKeepsPairStates)
{
    const double rate = 4 * 44100.0;
    HilbertTransformer::Owner a (HilbertTransformer::create());
    HilbertTransformer::Owner b (HilbertTransformer::create());
    for (auto* h : { a.get(), b.get() })
    {
        h->setBand (20.0f / (float) rate, 0.125f);
        h->reset();
    }

    const auto x = testutil::noise (6000, 3, 0.7);
    const std::vector<float> first (x.begin(), x.begin() + 3000);
    const std::vector<float> second (x.begin() + 3000, x.end());

    // a: pair in two halves, with single-branch runs in between; b: pair straight through.
    const auto a1 = run (*a, first);
    std::vector<float> single (x.size());
    // Runs over all of x between the two halves of the pair. If it shared states with the pair,
    // the second half would no longer match the uninterrupted run of b.
    a->processSingleBranch (x.data(), (int) x.size(), single.data());
    const auto a2 = run (*a, second);
    const auto whole = run (*b, x);

    for (size_t n = 0; n < 3000; ++n)
    {
        ASSERT_EQ (a1.inPhase[n], whole.inPhase[n]);
        ASSERT_EQ (a2.inPhase[n], whole.inPhase[n + 3000]);
        ASSERT_EQ (a2.quadrature[n], whole.quadrature[n + 3000]);
        ASSERT_EQ (a2.envelope[n], whole.envelope[n + 3000]);
    }
    // The single branch starts from its own cleared states, so it matches from sample 0 although
    // the pair had already processed 3000 samples.
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ (single[n], whole.inPhase[n]) << n;

    // In place.
    std::vector<float> inPlace = x;
    b->reset();
    // Input and output are the same buffer here, so each sample must be read before its place is
    // overwritten.
    b->processSingleBranch (inPlace.data(), (int) inPlace.size(), inPlace.data());
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ (inPlace[n], single[n]) << n;
}

TEST (HilbertTransformer, OutputDoesNotDependOnBlockSizesAndResetRestarts)
{
    const double rate = 4 * 96000.0;
    HilbertTransformer::Owner h (HilbertTransformer::create());
    h->setBand (20.0f / (float) rate, 0.125f);
    h->reset();

    const auto x = testutil::noise (5000, 11, 1.0);
    const auto reference = run (*h, x);

    // Sizes around 16, and ones that leave a remainder: 5000 samples in blocks of 17 end with a
    // block of 2.
    for (int blockSize : { 1, 3, 16, 17, 512, 4099 })
    {
        // The reference began from a reset too, so equality also proves that reset restores the
        // same starting point.
        h->reset();
        const auto split = run (*h, x, blockSize);
        ASSERT_EQ (split.inPhase, reference.inPhase) << blockSize;
        ASSERT_EQ (split.quadrature, reference.quadrature) << blockSize;
        ASSERT_EQ (split.envelope, reference.envelope) << blockSize;
    }

    // Nothing happens for an empty call.
    std::vector<float> untouched (4, 42.0f);
    // A count of zero or less must write nothing; any write would replace a 42 in the shared
    // output buffer.
    h->process (x.data(), 0, untouched.data(), untouched.data(), untouched.data());
    h->process (x.data(), -5, untouched.data(), untouched.data(), untouched.data());
    h->processSingleBranch (x.data(), 0, untouched.data());
    EXPECT_EQ (untouched, std::vector<float> (4, 42.0f));
}

// Since reset reaches only the size in use, call it after setBand: called before a change of size,
// it clears the old size and not the new one.
TEST (HilbertTransformer, ResetClearsOnlyTheSizeInUse)
{
    HilbertTransformer::Owner h (HilbertTransformer::create());
    const auto x = testutil::noise (256, 5, 1.0);

    h->setBand (20.0f / 176400.0f, 0.125f); // 12 sections
    run (*h, x);
    h->setBand (20.0f / 768000.0f, 0.125f); // 16 sections
    run (*h, x);
    h->reset();

    for (const auto& s : h->designer16.stages)
        EXPECT_TRUE (s.state[0] == 0.0 && s.state[1] == 0.0);
    EXPECT_EQ (h->designer16.finalState, 0.0);

    bool anyLeft = false;
    // One non-zero state is enough, as a single state may happen to be zero.
    for (const auto& s : h->designer12.stages)
        anyLeft = anyLeft || s.state[0] != 0.0 || s.state[1] != 0.0;
    EXPECT_TRUE (anyLeft) << "the 12-section states are kept until that size is used and reset again";
}

TEST (HilbertTransformer, ProcessingAllocatesNothing)
{
    HilbertTransformer::Owner h (HilbertTransformer::create());
    h->setBand (20.0f / 192000.0f, 0.125f);
    h->reset();
    const auto x = testutil::noise (2048, 1, 1.0);
    std::vector<float> e (x.size()), i (x.size()), q (x.size());

    // Created after the buffers, so that their own allocations are not counted.
    testutil::ScopedAllocationCounter counter;
    h->process (x.data(), (int) x.size(), e.data(), i.data(), q.data());
    h->processSingleBranch (x.data(), (int) x.size(), i.data());
    h->reset();
    // Repeats the band already set, so this covers the call that changes nothing, not a new
    // design.
    h->setBand (20.0f / 192000.0f, 0.125f);
    EXPECT_EQ (counter.count(), 0u);
}
