#pragma once
// Two-dimensional improved gradient noise: a 256-entry permutation table hashes each lattice
// corner to one of the gradient directions (the axes and diagonals of the plane), and the
// quintic fade curve 6t^5 - 15t^4 + 10t^3 blends the four corners' contributions. The noise
// is 0 on every lattice point, depends only on |x| and |y| (the plane is mirrored about both
// axes), repeats every 256 units along each axis for non-negative coordinates and lies within
// [-1, 1].
//
// Pure function over a constant table: safe on any number of threads at once.

namespace PerlinNoise {

float Noise2(float x, float y);

}  // namespace PerlinNoise
