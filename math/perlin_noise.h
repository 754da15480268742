#pragma once
// Two-dimensional improved gradient noise: a 256-entry permutation table hashes each lattice
// corner to one of the gradient directions (the axes and diagonals of the plane), and the
// quintic fade curve 6t^5 - 15t^4 + 10t^3 blends the four corners' contributions. The noise
// is 0 on every lattice point, depends only on |x| and |y| (the plane is mirrored about both
// axes), repeats every 256 units along each axis for non-negative coordinates and lies within
// [-1, 1].
//
// Pure function over a constant table: safe on any number of threads at once.

#include <cstdint>

namespace PerlinNoise {

float Noise2(float x, float y);
// out[i] = Noise2(x[i], y[i]), the very same bits, eight points at a time where the processor
// has AVX2. Groups holding a coordinate whose integer part passes 32 bits, or one not finite,
// go point by point.
void Noise2Lanes(const float* x, const float* y, float* out, uint32_t count);

}  // namespace PerlinNoise
