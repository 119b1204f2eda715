#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace tesk
{
/** Fast approximation of 2^t in single precision.

    n = trunc (t), minus 1 when the sign bit of t is set (also for -0 and for negative
    whole numbers); f = t - n lies in [0, 1] and 2^f comes from a rational
    approximation; 2^n is built by writing n + 127 into the exponent bits (wrapping
    modulo 256). A level of x dB becomes the gain fastExp2 (x * 0.1660964f).
*/
inline float fastExp2 (float t) noexcept
{
    if (! (t == t))
        return t; // NaN stays NaN instead of reaching an int conversion

    // Keeps the int conversion defined; results this far out are meaningless anyway.
    t = t < -1.0e9f ? -1.0e9f : (t > 1.0e9f ? 1.0e9f : t);

    std::uint32_t bits;
    std::memcpy (&bits, &t, sizeof bits);

    auto n = (std::int32_t) t; // truncates towards zero
    if ((bits & 0x80000000u) != 0)
        n -= 1;

    const float f = t - (float) n;
    const float p = (1.0f + 0.36685514f * f + 0.047886018f * f * f)
                  / (1.0f - 0.3262717f * f + 0.033642303f * f * f);

    const std::uint32_t exponentBits = ((std::uint32_t) (n + 127) & 0xffu) << 23;
    float scale;
    std::memcpy (&scale, &exponentBits, sizeof scale);
    return p * scale;
}

/** Fast approximation of v^d = exp (d ln v) in single precision, for v >= 0 (the sign
    bit of v is ignored).

    log2 v comes from a rational approximation over the mantissa taken into [2, 4)
    (within about 5.4e-6), plus the exponent. With t = ln v * d the result is positive
    infinity above t = 87.3 and 0 below -87.3; otherwise t is split into q ln 2 + r
    (q the nearest whole number, ties to even; ln 2 in a high and a low part), exp (r)
    comes from a polynomial and 2^q from the exponent bits. fastPow (0, d) is 0 for
    d >= 1 and fastPow (v, 0) is 1. Written without branches so that loops over it
    vectorise.
*/
inline float fastPow (float v, float d) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);

    // v = m * 2^E with m in [2, 4): v's mantissa bits under the exponent field of 2.0.
    const std::uint32_t mantissaBits = (bits & 0x007fffffu) | 0x40000000u;
    float m;
    std::memcpy (&m, &mantissaBits, sizeof m);
    const auto e = (float) ((std::int32_t) ((bits >> 23) & 0xffu) - 128);

    const float log2v = (0.7114995f * m * m + 2.1369512f * m - 2.8286488f)
                      / (0.12113383f * m * m + 1.4033582f * m + 1.0f)
                      + e;

    const float t = log2v * 0.6931472f * d;

    // The polynomial path only sees arguments inside the range (a NaN becomes the lower
    // bound there, so the int conversion below stays defined); the selects at the end
    // pick the out-of-range results.
    const float tc = t >= -87.3f ? (t <= 87.3f ? t : 87.3f) : -87.3f;

    // Nearest whole number, ties to even: adding and removing 1.5 * 2^23 rounds in the
    // default rounding mode, exactly since |tc * log2 e| < 126.
    constexpr float roundingConstant = 12582912.0f;
    const float qf = (tc * 1.442695f + roundingConstant) - roundingConstant;
    const auto q = (std::int32_t) qf;

    const float r = (tc - qf * 0.69314575f) - qf * 1.4286068e-06f;
    const float r2 = r * r;
    const float p = 1.0f + r + r2 * ((0.5f + 0.16666667f * r)
                                     + r2 * (0.041666485f + 0.008333361f * r)
                                     + r2 * r2 * (0.0013930436f + 0.00019852762f * r));

    const std::uint32_t exponentBits = (std::uint32_t) (q + 127) << 23;
    float scale;
    std::memcpy (&scale, &exponentBits, sizeof scale);
    const float result = p * scale;

    constexpr float infinity = std::numeric_limits<float>::infinity();
    return t > 87.3f ? infinity : (t >= -87.3f ? result : (t < -87.3f ? 0.0f : t));
}
} // namespace tesk
