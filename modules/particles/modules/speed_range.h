#pragma once
// The mapping of a speed range (min, max) onto [0, 1] for the modules that read a setting by
// the particle's speed: u = speed x scale + offset.

#include <cmath>

namespace SpeedRange {

// The least width of a range: a read keeps min at most max - Epsilon, and a range written
// without that order (max <= min, or NaN) is mapped as (min, min + Epsilon).
inline constexpr double Epsilon = 1.0e-4;

struct ScaleOffset {
    float scale;
    float offset;
};

inline ScaleOffset ToScaleOffset(float min, float max)
{
    double low = double(min);
    double high = double(max);
    if (!std::isfinite(low))
        low = 0.0;
    if (!(high > low))
        high = low + Epsilon;
    const double scale = 1.0 / (high - low);
    return {float(scale), float(-low * scale)};
}

// The read's order: min := max - Epsilon when it lies above that; max never changes.
inline void KeepOrdered(float& min, float max)
{
    const float bound = float(double(max) - Epsilon);
    if (double(min) > double(bound) || std::isnan(min))
        min = bound;
}

}  // namespace SpeedRange
