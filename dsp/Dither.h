#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Noise-shaped dither and input conditioning shared by the clip, tape and
// tube processors.
namespace dither
{
inline void xorshift (std::uint32_t& g) noexcept
{
    g ^= g << 13;
    g ^= g >> 17;
    g ^= g << 5;
}

// Base-2 exponent of y as a float, as frexp reports it.
inline int float_exponent (double y) noexcept
{
    const float f = static_cast<float> (y);
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    const int e = static_cast<int> ((bits >> 23) & 0xffu);
    if (e == 0)
    {
        int n = 0;
        std::frexp (f, &n);
        return n;
    }
    return e - 126;
}

inline double power_of_two (int k) noexcept
{
    const std::uint64_t bits = static_cast<std::uint64_t> (k + 1023) << 52;
    double d;
    std::memcpy (&d, &bits, sizeof d);
    return d;
}

// Dither scaled to the sample's own exponent, about one float step.
inline double add_dither (double y, std::uint32_t& g) noexcept
{
    const int n = float_exponent (y);
    xorshift (g);
    return y + (static_cast<double> (g) - 2147483647.0) * 5.5e-36 * power_of_two (n + 62);
}

// Silence (and NaN, which fails the comparison) becomes a tiny seed-derived
// value; infinities are bounded so filter, delay and averaging states stay
// finite.
inline double condition_input (double x, std::uint32_t g) noexcept
{
    const double a = std::fabs (x);
    if (! (a >= 1.18e-23))
        return static_cast<double> (g) * 1.18e-17;
    if (a > 1.0e30)
        return std::copysign (1.0e30, x);
    return x;
}
} // namespace dither
