#pragma once
// Small scalar helpers that several subsystems share (the lighting code, the GUI's
// window code, the font atlas, the particle shapes). Comparisons widen to double; a
// comparison with a NaN is false.

#include <cstdint>


// The minimum when minimum > value, else the maximum when value > maximum, else the value.
// The minimum is tested first, so with minimum > maximum every value at or above the minimum
// gives the maximum; NaN passes through.
inline float ClampFloat(const float* value, const float* minimum, const float* maximum)
{
    if (static_cast<double>(*minimum) > static_cast<double>(*value))
        return *minimum;
    if (static_cast<double>(*value) > static_cast<double>(*maximum))
        return *maximum;
    return *value;
}

// The smallest power of two at or above n, modulo 2^32: 0 gives 0 and anything above 2^31
// gives 0.
constexpr uint32_t NextPowerOfTwo(uint32_t n)
{
    uint32_t v = n - 1u;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1u;
}

// x / 360 x 2 pi in extended precision, narrowed once.
inline float DegreesToRadians(float degrees)
{
    constexpr double FullTurn = 360.0;
    constexpr double TwoPi = 6.283185307179586476925286766559;
    return static_cast<float>(static_cast<long double>(degrees) / FullTurn * TwoPi);
}
