#pragma once

#include <cstdint>
#include <cstring>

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
} // namespace tesk
