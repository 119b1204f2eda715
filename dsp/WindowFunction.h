#pragma once

#include <memory>

#include "dsp/AlignedBuffer.h"

namespace tesk
{
/** A table of one periodic analysis window.

    Kinds: 0 sine, 1 Hann, 2 Hamming, 3 Blackman, 4 Blackman-Harris (4 terms),
    5 Blackman-Nuttall, 6 Nuttall, 7 skewed Hann, 8 skewed Gaussian (sigma 1/7),
    9 skewed Gaussian (sigma 1/8), 10 Planck taper (epsilon 0.25), 11 Planck taper
    (epsilon 0.1). Every kind is periodic: entry i is the window at x = i / n, so a
    table of n entries is one period of a window of length n (not symmetric).

    The skewed kinds move the window's peak from x = 0.5 to x = skew; a skew of 0.5
    leaves them unskewed. The table is 64-byte aligned. Creation and re-sizing
    allocate: do them while preparing.
*/
struct WindowFunction
{
    enum Kind
    {
        sine = 0,
        hann,
        hamming,
        blackman,
        blackmanHarris,
        blackmanNuttall,
        nuttall,
        skewedHann,
        skewedGaussian7,
        skewedGaussian8,
        planck25,
        planck10,
        numKinds
    };

    AlignedBuffer table { 64 };
    int kind = hann;
    int size = 0;
    float skew = 0.5f;

    WindowFunction() = default;
    /** Creates and fills a table of n entries. */
    WindowFunction (int windowKind, int n, float skewPosition = 0.5f);

    WindowFunction (const WindowFunction&) = delete;
    WindowFunction& operator= (const WindowFunction&) = delete;

    /** Re-sizes the table to n entries (a larger size reallocates it) and refills it with
        the record's kind and skew. */
    void setSize (int n);

    /** Writes the window of the record's kind and skew into the table. */
    void refill() noexcept;

    /** Writes n values of window `windowKind` into values, computed in double precision and
        stored as float. skewPosition is used by the skewed kinds (0.5: no skew). A kind
        outside 0..11 writes nothing. */
    static void fill (int windowKind, float* values, int n, float skewPosition) noexcept;

    /** Frees the window and its table and clears the owner. */
    static void destroy (std::unique_ptr<WindowFunction>& owner) noexcept;
};
} // namespace tesk
