#pragma once
// Real roots of a x^3 + b x^2 + c x + d = 0, degrading to the quadratic and linear forms
// when the leading coefficients vanish.

#include <cstdint>

// Writes the real roots found into roots and answers their number (0 to 3). A true cubic
// always has at least one: the largest real root comes first, then those of the deflated
// quadratic.
int32_t SolveCubicRealRoots(float roots[3], float a, float b, float c, float d);
