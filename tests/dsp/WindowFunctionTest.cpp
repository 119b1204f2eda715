/*
 * Checks the window tables against values worked out by hand, then their general properties:
 * symmetry, the place and height of the peak, and finite values at extreme skews. These tests get
 * their tables from one helper, which marks every entry before the fill so that untouched ones can
 * be recognised. The last test instead follows one window object through growing, shrinking and
 * destruction, and expects its table to be refilled for each size.
 */
#include "dsp/WindowFunction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/SignalMeasure.h"

namespace
{
using W = tesk::WindowFunction;

std::vector<float> table (int kind, int n, float skew = 0.5f)
{
    // -9 lies far outside the range of the windows, so an entry that fill leaves alone stands out.
    std::vector<float> values ((std::size_t) n, -9.0f);
    W::fill (kind, values.data(), n, skew);
    return values;
}

// One expected table entry: build the window from kind, n and skew, then look at index. The text
// is printed when the check fails.
struct Point
{
    int kind;
    int n;
    float skew;
    int index;
    double expected;
    const char* what;
};
} // namespace

// Values at points where each window's definition gives a closed form (x = i / n, periodic).
TEST (WindowFunction, EveryKindHasItsValuesAtKnownPoints)
{
    // One sigma is 1/7 or 1/8 of the window, so n = 14 puts it two entries from the peak at 7, on
    // 9 and 5, and n = 8 one entry from the peak at 4. The edge at n = 8 is four sigma out, exp
    // (-8).
    const double e = std::exp (-0.5); // a Gaussian one sigma from its peak

    // In the cosine sums all cosines are 1 at x = 0, which leaves the alternating sum of the
    // coefficients; at x = 1/4 the odd ones vanish and the second is -1, which leaves the first
    // coefficient minus the third. A skew of .25 spreads 0 to .25 over the rising half and .25 to
    // 1 over the falling half: x = 1/2 is a third of the way down, so it lands on 1/2 + 1/6 = 2/3,
    // where a Hann window is .5 - .5 cos 240° = .75.
    const Point points[] = {
        { W::sine, 4, 0.5f, 0, 0.0, "sine starts at 0" },
        { W::sine, 4, 0.5f, 2, 1.0, "sine peaks at n/2" },
        { W::sine, 6, 0.5f, 1, 0.5, "sine at x = 1/6" },
        { W::hann, 4, 0.5f, 0, 0.0, "Hann 0, .5, 1, .5" },
        { W::hann, 4, 0.5f, 1, 0.5, "Hann 0, .5, 1, .5" },
        { W::hann, 4, 0.5f, 2, 1.0, "Hann 0, .5, 1, .5" },
        { W::hann, 4, 0.5f, 3, 0.5, "Hann 0, .5, 1, .5 (periodic, not symmetric)" },
        { W::hamming, 4, 0.5f, 0, 0.53836 - 0.46164, "Hamming edge" },
        { W::hamming, 4, 0.5f, 1, 0.53836, "Hamming at a quarter" },
        { W::hamming, 4, 0.5f, 2, 1.0, "Hamming peak" },
        { W::blackman, 4, 0.5f, 0, 0.0, "Blackman edge" },
        { W::blackman, 4, 0.5f, 1, 0.42 - 0.08, "Blackman at a quarter" },
        { W::blackman, 4, 0.5f, 2, 1.0, "Blackman peak" },
        { W::blackmanHarris, 4, 0.5f, 0, 0.35875 - 0.48829 + 0.14128 - 0.01168, "Blackman-Harris edge" },
        { W::blackmanHarris, 4, 0.5f, 1, 0.35875 - 0.14128, "Blackman-Harris at a quarter" },
        { W::blackmanHarris, 4, 0.5f, 2, 1.0, "Blackman-Harris peak" },
        { W::blackmanNuttall, 4, 0.5f, 0, 0.3635819 - 0.4891775 + 0.1365995 - 0.0106411, "Blackman-Nuttall edge" },
        { W::blackmanNuttall, 4, 0.5f, 2, 1.0, "Blackman-Nuttall peak" },
        { W::nuttall, 8, 0.5f, 0, 0.0, "Nuttall starts at 0" },
        { W::nuttall, 8, 0.5f, 4, 1.0, "Nuttall peak" },
        { W::nuttall, 6, 0.5f, 1, 0.355768 - 0.487396 * 0.5 - 0.144232 * 0.5 + 0.012604, "Nuttall at x = 1/6" },
        { W::skewedHann, 8, 0.5f, 4, 1.0, "unskewed Hann peaks at n/2" },
        { W::skewedHann, 8, 0.25f, 2, 1.0, "skew .25 peaks at i = 2" },
        { W::skewedHann, 8, 0.25f, 1, 0.5, "skew .25: x = 1/8 warps to 1/4" },
        { W::skewedHann, 8, 0.25f, 4, 0.75, "skew .25: x = 1/2 warps to 2/3" },
        { W::skewedHann, 8, 0.25f, 0, 0.0, "skewed Hann starts at 0" },
        { W::skewedGaussian7, 14, 0.5f, 7, 1.0, "Gaussian 1/7 peak" },
        { W::skewedGaussian7, 14, 0.5f, 9, e, "Gaussian 1/7 one sigma out" },
        { W::skewedGaussian7, 14, 0.5f, 5, e, "Gaussian 1/7 one sigma in" },
        { W::skewedGaussian8, 8, 0.5f, 4, 1.0, "Gaussian 1/8 peak" },
        { W::skewedGaussian8, 8, 0.5f, 5, e, "Gaussian 1/8 one sigma out" },
        { W::skewedGaussian8, 8, 0.5f, 0, std::exp (-32.0 * 0.25), "Gaussian 1/8 edge" },
        { W::skewedGaussian8, 8, 0.25f, 2, 1.0, "Gaussian 1/8 skew .25 peaks at i = 2" },
        { W::planck25, 8, 0.5f, 0, 0.0, "Planck .25 edge" },
        { W::planck25, 8, 0.5f, 1, 0.5, "Planck .25: exponent 0 at x = 1/8" },
        { W::planck25, 8, 0.5f, 2, 1.0, "Planck .25 flat top" },
        { W::planck25, 8, 0.5f, 6, 1.0, "Planck .25 flat top" },
        { W::planck25, 8, 0.5f, 7, 0.5, "Planck .25 falling side" },
        { W::planck10, 20, 0.5f, 0, 0.0, "Planck .1 edge" },
        { W::planck10, 20, 0.5f, 1, 0.5, "Planck .1: exponent 0 at x = 1/20" },
        { W::planck10, 20, 0.5f, 2, 1.0, "Planck .1 flat top from x = .1" },
        { W::planck10, 20, 0.5f, 18, 1.0, "Planck .1 flat top to x = .9" },
        { W::planck10, 20, 0.5f, 19, 0.5, "Planck .1 falling side" },
    };

    for (const auto& p : points)
    {
        const auto values = table (p.kind, p.n, p.skew);
        EXPECT_NEAR (values[(std::size_t) p.index], p.expected, 2.0e-6)
            << p.what << " (kind " << p.kind << ", n " << p.n << ", skew " << p.skew << ", i " << p.index << ")";
    }
}

// Periodic windows: entry i equals entry n - i; the skewed kinds with skew .5 too.
TEST (WindowFunction, UnskewedKindsArePeriodicAndPeakInTheMiddle)
{
    const int n = 64;
    for (int kind = 0; kind < W::numKinds; ++kind)
    {
        SCOPED_TRACE ("kind " + std::to_string (kind));
        const auto v = table (kind, n);
        // Starts at 1 because the partner of entry 0 would be entry n, outside the table. Entry 32
        // is its own partner.
        for (int i = 1; i < n; ++i)
            EXPECT_NEAR (v[(std::size_t) i], v[(std::size_t) (n - i)], 1.0e-6) << "i " << i;
        if (kind < W::planck25) // the Planck tapers are flat on top
        {
            // max_element returns the first of equal maxima, so no earlier entry may reach the
            // peak. On a flat top it would return the start of the plateau instead of the middle.
            EXPECT_EQ (std::max_element (v.begin(), v.end()) - v.begin(), n / 2);
        }
        EXPECT_NEAR (v[(std::size_t) (n / 2)], 1.0, 1.0e-6);
        for (float x : v)
            EXPECT_TRUE (x >= -1.0e-7f && x <= 1.0f); // cosine sums that end at 0 may round below it
    }
}

TEST (WindowFunction, SkewMovesThePeakOfTheSkewedKinds)
{
    for (int kind : { (int) W::skewedHann, (int) W::skewedGaussian7, (int) W::skewedGaussian8 })
    {
        for (float skew : { 0.125f, 0.25f, 0.75f })
        {
            const int n = 64;
            const auto v = table (kind, n, skew);
            // These skews are exact binary fractions, so skew * n is a whole number, 8, 16 or 48,
            // and the cast loses nothing.
            EXPECT_EQ (std::max_element (v.begin(), v.end()) - v.begin(), (long) (skew * n)) << "kind " << kind << " skew " << skew;
            for (float x : v)
                EXPECT_TRUE (std::isfinite (x));
        }

        // The warp would divide by zero at the extreme skews; the table stays finite.
        for (float skew : { 0.0f, 1.0f })
            for (float x : table (kind, 16, skew))
                EXPECT_TRUE (std::isfinite (x)) << "kind " << kind << " skew " << skew;
    }
}

TEST (WindowFunction, UnknownKindWritesNothing)
{
    // Kinds below and above the valid range must leave the table as it was, so the comparison with
    // the marker is exact.
    for (int kind : { -1, 12, 100 })
        for (float x : table (kind, 8))
            EXPECT_EQ (x, -9.0f) << "kind " << kind;
}

TEST (WindowFunction, RecordKeepsKindAndSkewAcrossResizes)
{
    auto window = std::make_unique<W> (W::nuttall, 512, 0.5f);
    EXPECT_EQ (window->size, 512);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (window->table.data) % 64, 0u);
    EXPECT_NEAR (window->table[0], 0.0f, 1.0e-7f);
    EXPECT_NEAR (window->table[256], 1.0f, 1.0e-6f);

    // Only the size is passed, so the refilled table shows that kind and skew were kept: the peak
    // moves from entry 256 to 4096, and entry 2048 is now the quarter point.
    window->setSize (8192);
    EXPECT_EQ (window->size, 8192);
    EXPECT_EQ (window->kind, (int) W::nuttall);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (window->table.data) % 64, 0u);
    EXPECT_NEAR (window->table[4096], 1.0f, 1.0e-6f);
    EXPECT_NEAR (window->table[2048], 0.355768 - 0.144232, 1.0e-6);

    // Shrinking refills too. With four entries the quarter point is entry 1, with the same value
    // as entry 2048 of 8192, about 0.2115.
    window->setSize (4);
    EXPECT_EQ (window->size, 4);
    EXPECT_NEAR (window->table[1], 0.355768 - 0.144232, 1.0e-6);

    // Takes the owning pointer itself and leaves it null, so the caller keeps no dangling window.
    W::destroy (window);
    EXPECT_EQ (window, nullptr);
}
