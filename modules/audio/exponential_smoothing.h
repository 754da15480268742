#pragma once
// The per-update smoothing factor of the mixer's parameters.

// 1 when b <= 0; otherwise 1 - (1 - a)^(1 / b). Computed exactly: the glibc exp2 and log2 are
// fast enough for one call per parameter and update.
float ExponentialSmoothingCoefficient(float a, float b);
