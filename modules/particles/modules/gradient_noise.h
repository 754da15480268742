#pragma once
// Lattice gradient noise that answers its analytic derivatives instead of its value, in one,
// two and three dimensions, four lanes at a time, and the octave sums built on it. The
// curl-noise module needs only derivatives: the curl of a potential made of three such
// samples is a divergence-free flow.
//
// A point is given as up to three coordinate vectors (a, b, c). Every function answers D1
// and D2, the derivatives along a and along b, times the frequency (the derivative with
// respect to the unscaled coordinate). None answers the derivative along c: the caller
// arranges its samples so that the two it needs are along the first two coordinates.
//
// Pure functions over constant tables: safe on any number of threads at once.

#include <cstdint>
#include <xmmintrin.h>

// The lattice hash and the gradient directions. Every cell index is masked by
// NoiseLatticeMask before hashing; the largest index the hashing forms is an entry value
// plus a masked index plus 1, which the table holds below its size.
inline constexpr uint32_t NoisePermutationSize = 512;
inline constexpr uint32_t NoiseLatticeMask = 255;
extern const uint32_t NoisePermutation[NoisePermutationSize];
extern const float NoiseGradients1D[2];
extern const float NoiseGradients2D[8][2];
extern const float NoiseGradients3D[16][3];
// The 2D derivatives' scale, bringing their range near the 3D one.
inline constexpr float Noise2DScale = 1.0f;

struct NoiseDerivatives4 {
    __m128 d1;
    __m128 d2;
};

struct GradientNoise1D {
    // D1 = 2 f N'(a f); D2 = 0.
    static NoiseDerivatives4 Derivative4(__m128 a, __m128 f);
};

struct GradientNoise2D {
    static NoiseDerivatives4 Derivatives4(__m128 a, __m128 b, __m128 f);
    // The gradients of four hash values (x lanes, y lanes).
    static void LookupGradients4(const uint32_t (&hashes)[4], __m128& x, __m128& y);
};

struct GradientNoise3D {
    static NoiseDerivatives4 Derivatives4(__m128 a, __m128 b, __m128 c, __m128 f);
    static void LookupGradients4(const uint32_t (&hashes)[4], __m128& x, __m128& y, __m128& z);
};

// Octave sums: octave k has frequency f L^k and weight G^k, the sum divided by the total
// weight. The point stays the same in every octave. Octave counts of 1 or less make one call.
struct FractalNoise {
    static NoiseDerivatives4 Sample1D4(__m128 f, int32_t octaves, __m128 a, __m128 lacunarity, __m128 gain);
    static NoiseDerivatives4 Sample2D4(__m128 f, int32_t octaves, __m128 a, __m128 b, __m128 lacunarity, __m128 gain);
    static NoiseDerivatives4 Sample3D4(__m128 f, int32_t octaves, __m128 a, __m128 b, __m128 c, __m128 lacunarity,
                                       __m128 gain);
};

// The lattice cell and fraction of p: floor through the nearest integer (one less where it
// lies above p), the fraction p - cell in [0, 1), and the cell's index masked into the table.
void NoiseLatticeCell4(__m128 p, __m128& fraction, uint32_t (&index)[4]);
