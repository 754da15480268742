#pragma once
// Float to integer for values that content and scripts write (sizes, tab stops, widths): a
// value beyond the integer's range takes the range's end, NaN 0, where a plain conversion
// would be undefined.

#include <limits>

template <class Integer>
Integer SaturatedInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= float(std::numeric_limits<Integer>::max()))
        return std::numeric_limits<Integer>::max();
    if (value <= float(std::numeric_limits<Integer>::min()))
        return std::numeric_limits<Integer>::min();
    return Integer(value);
}
