/*
 * Computes analysis windows in double precision and stores them as floats, either into a caller's
 * array through fill() or into the object's own table. The constructor and setSize() both end in
 * refill(), which passes the stored kind, size and skew to fill(). Code that changes kind or skew
 * directly must call refill() itself, because nothing else rewrites the table.
 */
#include "dsp/WindowFunction.h"

#include <cmath>

namespace tesk
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;
    constexpr double pi = 3.1415926535897932384626433832795;

    // A zero coefficient drops its term, so one formula serves the two-, three- and four-term
    // windows. Blackman at x = 0 gives 0.42 - 0.5 + 0.08 = 0.
    double cosineSum (double x, double a0, double a1, double a2, double a3) noexcept
    {
        const double a = twoPi * x;
        return a0 - a1 * std::cos (a) + a2 * std::cos (2.0 * a) - a3 * std::cos (3.0 * a);
    }

    // Maps x so that the window's centre 0.5 moves to x = s while 0 and 1 stay put.
    double skewWarp (double x, double s) noexcept
    {
        // With s = 0.25, x = 0.25 maps to 0.5 and x = 0.625 maps to 1.125 / 1.5 = 0.75.
        return x <= s ? x / (2.0 * s) : (x - 2.0 * s + 1.0) / (2.0 - 2.0 * s);
    }

    double gaussian (double u, double sigma) noexcept
    {
        const double factor = -0.5 / (sigma * sigma);
        const double d = u - 0.5;
        return std::exp (factor * d * d);
    }

    double planck (double x, double e) noexcept
    {
        if (x >= e && x <= 1.0 - e)
            return 1.0;

        const double y = x > 1.0 - e ? 1.0 - x : x;
        if (y <= 0.0)
            return 0.0; // the exponent e / y is +infinity at the ends

        // Halfway up the taper the two exponents cancel: e = 0.25 and y = 0.125 give 1 / (1 + 1) =
        // 0.5.
        return 1.0 / (std::exp (e / y - e / (e - y)) + 1.0);
    }
} // namespace

WindowFunction::WindowFunction (int windowKind, int n, float skewPosition)
    : kind (windowKind), skew (skewPosition)
{
    setSize (n);
}

void WindowFunction::setSize (int n)
{
    if (n < 0)
        n = 0;
    table.resize (n);
    // Without a buffer the size becomes 0, so size never promises entries that do not exist.
    size = table.data != nullptr ? n : 0;
    refill();
}

void WindowFunction::refill() noexcept
{
    if (table.data != nullptr)
        fill (kind, table.data, size, skew);
}

void WindowFunction::fill (int windowKind, float* values, int n, float skewPosition) noexcept
{
    if (values == nullptr || n <= 0 || windowKind < 0 || windowKind >= numKinds)
        return;

    // A skew at 0 or 1 would divide by zero in the warp; keep the peak inside the table.
    double s = (double) skewPosition;
    // The negated comparison is also true for NaN, which therefore takes the lower limit.
    if (! (s >= 1.0e-6))
        s = 1.0e-6;
    if (s > 1.0 - 1.0e-6)
        s = 1.0 - 1.0e-6;

    // Dividing by n rather than n - 1 makes the window periodic: Hann with n = 4 gives 0, 0.5, 1,
    // 0.5.
    const double step = 1.0 / n;

    for (int i = 0; i < n; ++i)
    {
        const double x = step * i;
        double v = 0.0;

        switch (windowKind)
        {
            case sine:            v = std::sin (pi * x); break;
            case hann:            v = cosineSum (x, 0.5, 0.5, 0.0, 0.0); break;
            case hamming:         v = cosineSum (x, 0.53836, 0.46164, 0.0, 0.0); break;
            case blackman:        v = cosineSum (x, 0.42, 0.5, 0.08, 0.0); break;
            case blackmanHarris:  v = cosineSum (x, 0.35875, 0.48829, 0.14128, 0.01168); break;
            case blackmanNuttall: v = cosineSum (x, 0.3635819, 0.4891775, 0.1365995, 0.0106411); break;
            case nuttall:         v = cosineSum (x, 0.355768, 0.487396, 0.144232, 0.012604); break;
            case skewedHann:      v = 0.5 - 0.5 * std::cos (twoPi * skewWarp (x, s)); break;
            case skewedGaussian7: v = gaussian (skewWarp (x, s), 1.0 / 7.0); break;
            case skewedGaussian8: v = gaussian (skewWarp (x, s), 1.0 / 8.0); break;
            case planck25:        v = planck (x, 0.25); break;
            case planck10:        v = planck (x, 0.1); break;
            case numKinds:
            default:              return;
        }

        values[i] = (float) v;
    }
}

void WindowFunction::destroy (std::unique_ptr<WindowFunction>& owner) noexcept
{
    owner.reset();
}
} // namespace tesk
