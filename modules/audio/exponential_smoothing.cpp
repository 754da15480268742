#include "modules/audio/exponential_smoothing.h"

#include <cmath>

float ExponentialSmoothingCoefficient(float a, float b)
{
    if (!(b > 0.0f))
        return 1.0f;
    const float base = 1.0f - a;
    if (!(base > 0.0f))
        return 1.0f;  // a of 1 or more: the new value at once
    return 1.0f - std::exp2(std::log2(base) / b);
}
