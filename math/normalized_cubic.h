#pragma once
// Real roots of the monic cubic x^3 + p x^2 + q x + r = 0.

#include <cstdint>

// Answers 1 with the one real root in root0, or 3 with the three real roots (repeated roots
// repeated) in root0 >= root1 >= root2. Computed in double precision.
int32_t SolveNormalizedCubic(float p, float q, float r, float& root0, float& root1, float& root2);
