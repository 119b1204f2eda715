// The engine on every vector path this processor has against the separate path (each
// band-channel's generator and each oversampler run alone, one after the other): the
// outputs must be the same bit for bit, for one to four bands, mono and stereo, both
// phase modes, with and without a tracking band, and host blocks of 1, 32, 512 and 4096.

#include "EngineHarness.h"
#include "support/SignalMeasure.h"
#include "support/VectorPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

using enginetest::Harness;
namespace oid = orvelle::id;

namespace
{
struct Configuration
{
    int numBands;
    bool matched;
    bool tracking;
};

/** A tone with noise per channel, different on each. */
std::vector<std::vector<float>> testSignal (int channels, int length)
{
    std::vector<std::vector<float>> x;
    for (int c = 0; c < channels; ++c)
    {
        auto tone = testutil::sine (180.0 + 40.0 * c, 48000.0, length, 0.4);
        const auto hiss = testutil::noise (length, 30u + (unsigned) c, 0.1);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] += hiss[i];
        x.push_back (std::move (tone));
    }
    return x;
}

std::vector<std::vector<float>> render (tesk::VectorPath path, int channels, int blockSize, const Configuration& s,
                                        const std::vector<std::vector<float>>& input)
{
    const testutil::ScopedVectorPath usePath (path);
    Harness h;
    h.setLayout (channels, channels);
    h.allBandsOff();
    const double centres[] = { 200.0, 700.0, 2000.0, 6000.0 };
    for (int b = 1; b <= s.numBands; ++b)
        h.band (b, orvelle::bandmode::on, centres[b - 1], 1.0);
    if (s.tracking)
        h.set (oid::band1mode, orvelle::bandmode::track);
    h.set (oid::phasemode, s.matched ? orvelle::phasemode::match : orvelle::phasemode::minimal);
    h.set (oid::dynamics, 0.5);
    h.prepare (48000.0, blockSize);
    return h.run (input);
}
} // namespace

class EngineVectorPath : public testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (EngineVectorPath, EveryPathGivesTheSeparatePathsOutputBitForBit)
{
    const auto [channels, blockSize] = GetParam();

    // Every combination of band count, phase mode and tracking; in single-sample blocks,
    // which are slow, half of them, each band count with both phase modes and both
    // tracking states.
    std::vector<Configuration> configurations;
    for (int numBands = 1; numBands <= 4; ++numBands)
        for (const bool matched : { false, true })
            for (const bool tracking : { false, true })
                if (blockSize > 1 || matched == (tracking == (numBands % 2 == 1)))
                    configurations.push_back ({ numBands, matched, tracking });

    // Long enough for the harmonics of a tracking band in "match" to reach the output.
    const int length = 4800;
    const auto input = testSignal (channels, length);

    for (const auto& setup : configurations)
    {
        const auto expected = render (tesk::VectorPath::separate, channels, blockSize, setup, input);
        for (size_t c = 0; c < expected.size(); ++c)
            ASSERT_GT (testutil::rms (expected[c], length - 500, 500), 0.01) << "the engine produced output";

        for (auto path : testutil::widePathsHere())
        {
            SCOPED_TRACE (testing::Message() << testutil::nameOf (path) << ": " << setup.numBands << " band(s), "
                                             << (setup.matched ? "match" : "minimal") << (setup.tracking ? ", band 1 tracking" : ""));
            const auto actual = render (path, channels, blockSize, setup, input);
            ASSERT_EQ (actual.size(), expected.size());
            for (size_t c = 0; c < expected.size(); ++c)
                EXPECT_TRUE (std::memcmp (actual[c].data(), expected[c].data(), expected[c].size() * sizeof (float)) == 0)
                    << "channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (MonoAndStereo, EngineVectorPath,
                          testing::Combine (testing::Values (1, 2), testing::Values (1, 32, 512, 4096)),
                          [] (const auto& testInfo)
                          {
                              return (std::get<0> (testInfo.param) == 1 ? std::string ("Mono") : std::string ("Stereo"))
                                     + "Blocks" + std::to_string (std::get<1> (testInfo.param));
                          });
