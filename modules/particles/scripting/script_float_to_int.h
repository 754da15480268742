#pragma once
// Whole numbers that scripts hand over or read back as floats (the trails' texture mode, the
// texture sheet's cycle count). Truncating a float outside the int32 range is undefined, so the
// value is clamped to the range first and NaN counts as 0; inside the range the result is the
// plain truncation toward zero.

#include <cmath>
#include <cstdint>
#include <limits>

namespace ScriptNumbers {
inline int32_t TruncateToInt32(float value)
{
    // 2^31 is the first float above the range; -2^31 is exact and inside it.
    constexpr float UpperBound = 2147483648.0f;
    if (std::isnan(value))
        return 0;
    if (value >= UpperBound)
        return std::numeric_limits<int32_t>::max();
    if (value <= -UpperBound)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
}  // namespace ScriptNumbers
