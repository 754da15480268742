#pragma once
// The four-lane random functions of the shape module: each call draws once per lane from the
// given RandomState4 in the order its comment gives (r is one NextFloat draw in [0, 1)) and
// fills four lanes. Vectors come out as x, y and z rows of four lanes.
//
// Sine and cosine are four-wide polynomials after range reduction (absolute error below
// 1e-6 over a full turn); the cube root is a four-wide guess refined by two Halley steps
// (within a few units in the last place of the C library's). Pure functions of the state:
// safe in any job that owns the state.

#include <cstdint>
#include <emmintrin.h>

#include "core/base/random_state.h"

namespace ShapeRandom {

constexpr float FullTurn = 6.28318530717959f;

__m128 Sin4(__m128 x);
__m128 Cos4(__m128 x);
// The real cube root of each lane (odd: the sign stays); zero and infinity are their own.
__m128 Cbrt4(__m128 x);

// r; (1 - r) hi + r lo.
__m128 RandomLerp4(RandomState4& random, __m128 lo, __m128 hi);
// z, then y, then x; each coordinate h (1 - 2 r).
void RandomInBox4(RandomState4& random, const float (&halfExtents)[3], float (&out)[3][4]);
// One raw value u: lo + u mod (hi - lo) when hi > lo, lo - u mod (lo - hi) when hi < lo, lo when
// they are equal. Lane 0 decides the case and gives the (unsigned) modulus of every lane.
void RandomIntRange4(RandomState4& random, const int32_t (&lo)[4], const int32_t (&hi)[4], int32_t (&out)[4]);
// z = 1 - 2 r first, then the angle over the full turn; (s cos phi, s sin phi, z) with
// s = sqrt(1 - z z).
void RandomOnSphere4(RandomState4& random, float (&out)[3][4]);
// The angle over the full turn; (cos phi, sin phi).
void RandomOnCircle4(RandomState4& random, float (&out)[2][4]);
// RandomOnSphere4, then r; the unit vector times cbrt((1 - r) outer + r inner).
void RandomInBall4(RandomState4& random, float inner, float outer, float (&out)[3][4]);
// RandomOnCircle4, then r; the unit vector times sqrt((1 - r) outer + r inner).
void RandomInDisc4(RandomState4& random, float inner, float outer, float (&out)[2][4]);
// a, then b; when a + b > 1 they become 1 - a and 1 - b; weights (a, b, 1 - a - b).
void RandomBarycentric4(RandomState4& random, float (&out)[3][4]);
// r; t = 3 (1 - r): w0 = c(1 - t) + c(t - 2), w1 = c(t) - c(t - 1), w2 = c(t - 1) - c(t - 2)
// with c the clamp to [0, 1], so each edge of the triangle has a third of the chance.
void RandomPerimeterWeights4(RandomState4& random, float (&out)[3][4]);

}  // namespace ShapeRandom
