// The whole-sample delay used for the latency-aligned dry path.

#include "support/AllocationCounter.h"
#include "support/SignalMeasure.h"

#include "framework/processor/DelayLine.h"

#include <gtest/gtest.h>

using tesk::DelayLine;

namespace
{
/** Runs x through the line in pieces of the given lengths (cycled). */
template <typename T>
std::vector<T> runInPieces (DelayLine<T>& line, std::vector<T> x, std::initializer_list<int> pieces)
{
    size_t start = 0;
    for (auto it = pieces.begin(); start < x.size(); ++it)
    {
        // The lengths start over when used up, so the list must not be empty and needs a positive
        // length, or the loop would never advance.
        if (it == pieces.end())
            it = pieces.begin();
        // The last piece is cut to what is left: 5000 samples in cycles of 853 leave 735 after
        // five cycles, taken as 7, 512, 1 and 215.
        const auto n = std::min ((size_t) *it, x.size() - start);
        line.process (x.data() + start, (int) n);
        start += n;
    }
    return x;
}

template <typename T>
class DelayLineTyped : public testing::Test
{
};
using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE (DelayLineTyped, SampleTypes);
} // namespace

TYPED_TEST (DelayLineTyped, DelaysByItsLengthAfterThatManyZeros)
{
    using T = TypeParam;
    struct Case { int length; int ringSize; };
    // The ring is the smallest power of two that holds the length (5 gives 8, 8 stays 8, 9 gives
    // 16), so that the mask, ring size - 1, can wrap an index.
    const Case cases[] = { { 1, 1 }, { 2, 2 }, { 3, 4 }, { 5, 8 }, { 8, 8 }, { 9, 16 }, { 33, 64 }, { 64, 64 },
                           { 65, 128 }, { 1000, 1024 }, { 1764, 2048 } };

    // A ramp from 1 to 5000 gives each sample its own value, none equal to the initial zeros, and
    // float holds them all exactly, so the comparison needs no tolerance.
    std::vector<T> x (5000);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (T) (n + 1);

    for (const auto& c : cases)
    {
        DelayLine<T> line;
        line.setLength (c.length);
        EXPECT_EQ (line.mask, c.ringSize - 1) << c.length;
        EXPECT_EQ ((int) line.storage.size(), c.ringSize) << c.length;

        // Odd piece sizes make the ring wrap in the middle of calls.
        const auto y = runInPieces (line, x, { 7, 512, 1, 333 });
        for (size_t n = 0; n < y.size(); ++n)
            ASSERT_EQ (y[n], n < (size_t) c.length ? T (0) : x[n - (size_t) c.length]) << "length " << c.length << " sample " << n;
    }
}

TEST (DelayLine, ZeroLengthPassesSamplesUnchanged)
{
    DelayLine<float> fresh;
    auto x = testutil::noise (300, 7);
    const auto original = x;
    fresh.process (x.data(), (int) x.size());
    EXPECT_EQ (x, original);

    // Going back to 0 after a real length must give up the ring's contents as well, not just the
    // delay.
    DelayLine<float> shortened;
    shortened.setLength (5);
    shortened.setLength (0);
    EXPECT_EQ (shortened.mask, 0);
    EXPECT_TRUE (shortened.storage.empty());
    shortened.process (x.data(), (int) x.size());
    EXPECT_EQ (x, original);
}

TEST (DelayLine, SettingTheSameLengthKeepsTheLineRunning)
{
    const auto x = testutil::noise (2000, 3);

    DelayLine<float> line;
    line.setLength (100);
    auto first = x;
    line.process (first.data(), 1000);
    line.setLength (100); // no restart: the output goes on without a gap
    line.process (first.data() + 1000, 1000);
    // The first 100 outputs are the initial zeros. Sample 1000, the first of the second call, must
    // be x[900], which went in during the first call.
    for (size_t n = 100; n < x.size(); ++n)
        ASSERT_EQ (first[n], x[n - 100]) << n;

    // A different length, or restart(), fills again with zeros.
    for (const bool useRestart : { false, true })
    {
        DelayLine<float> other;
        other.setLength (100);
        auto y = x;
        other.process (y.data(), 1000);
        if (useRestart)
            other.restart();
        else
            other.setLength (50);
        other.process (y.data() + 1000, 1000);
        const int length = useRestart ? 100 : 50;
        // Nothing from the first 1000 samples may come out: with length 50, samples 1000 to 1049
        // are zero and 1050 is x[1000]; after restart() the zeros last until 1099.
        for (int n = 1000; n < 2000; ++n)
            ASSERT_EQ (y[(size_t) n], n < 1000 + length ? 0.0f : x[(size_t) (n - length)]) << n;
    }
}

TEST (DelayLine, ReservedLengthsDoNotAllocate)
{
    DelayLine<float> line;
    line.reserve (2048);
    line.setLength (5);

    std::vector<float> block (512, 0.25f);
    size_t allocations = 0;
    {
        const testutil::ScopedAllocationCounter counter;
        // The lengths go up and down, reach the reserved maximum and pass through 0, so the
        // reserved memory has to survive an emptied line.
        for (const int length : { 1000, 2048, 1, 0, 1765, 5 })
        {
            line.setLength (length);
            line.process (block.data(), (int) block.size());
        }
        // Read while the counter is still in scope; the check waits until after it, so that
        // nothing the test framework allocates is counted.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}
