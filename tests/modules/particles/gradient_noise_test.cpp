// The lattice gradient noise: the cell and fraction of negative and integral coordinates,
// the corner gradients at lattice points, the derivatives' continuity across cell borders
// and their consistency (the mixed partials of a true gradient agree), the octave sums, and
// coordinates far outside the lattice.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "modules/particles/modules/gradient_noise.h"

namespace {

// Checks four-lane SSE noise derivatives from the bottom up: first the cell lookup, then
// single-octave derivatives in one, two and three dimensions, then octave sums, and last extreme
// input. The single-octave tests broadcast one point to all four lanes and read lane 0, while the
// tests of the zero derivative and of the sums use different points per lane. Expected values come
// from the noise's own permutation and gradient tables or from identities such as equal mixed
// partials, so no reference numbers are stored here. The tests share no state and can run in any
// order.
float Lane0(__m128 v)
{
    // _mm_store_ps requires a 16-byte aligned address and can fault on an unaligned one.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[0];
}

// D1, D2 of one point in the given dimension (1, 2 or 3), lane 0.
void Derivatives(int dimension, float a, float b, float c, float f, float& d1, float& d2)
{
    // The coordinates a dimension does not use are ignored, so callers may pass anything for them.
    // Any dimension other than 1 or 2 takes the 3D branch.
    const __m128 F = _mm_set1_ps(f);
    NoiseDerivatives4 d;
    if (dimension == 1)
        d = GradientNoise1D::Derivative4(_mm_set1_ps(a), F);
    else if (dimension == 2)
        d = GradientNoise2D::Derivatives4(_mm_set1_ps(a), _mm_set1_ps(b), F);
    else
        d = GradientNoise3D::Derivatives4(_mm_set1_ps(a), _mm_set1_ps(b), _mm_set1_ps(c), F);
    d1 = Lane0(d.d1);
    d2 = Lane0(d.d2);
}

TEST(GradientNoiseTest, LatticeCellsFloorAndWrapThroughTheMask)
{
    struct Case {
        float p;
        float fraction;
        uint32_t index;
    };
    // The index is the floor modulo 256. For -0.25 the floor is -1, giving fraction 0.75 and index
    // 255; truncation towards zero would give cell 0 instead. For 256.75 the floor 256 wraps to 0.
    const Case cases[] = {{-0.25f, 0.75f, 255u}, {2.0f, 0.0f, 2u}, {1.5f, 0.5f, 1u}, {2.5f, 0.5f, 2u},
                          {-3.0f, 0.0f, 253u}, {256.75f, 0.75f, 0u}, {0.0f, 0.0f, 0u}};
    for (const Case& c : cases) {
        __m128 fraction;
        uint32_t index[4];
        NoiseLatticeCell4(_mm_set1_ps(c.p), fraction, index);
        // Exact comparison works because every fraction in the table is a multiple of 0.25, which
        // a float holds without rounding.
        EXPECT_EQ(Lane0(fraction), c.fraction) << c.p;
        EXPECT_EQ(index[0], c.index) << c.p;
    }
}

TEST(GradientNoiseTest, AtALatticePointTheDerivativesAreTheCornerGradient)
{
    const float f = 0.5f;
    // Lattice point (3, 7, 11) at frequency 0.5.
    const uint32_t i = 3;
    const uint32_t j = 7;
    const uint32_t k = 11;
    float d1;
    float d2;
    // The noise is sampled at coordinate times frequency, so 6 * 0.5 lands on lattice point 3 with
    // fraction 0. The other corners then contribute nothing, and the chain rule leaves the factor
    // f on the gradient.
    Derivatives(1, 6.0f, 0.0f, 0.0f, f, d1, d2);
    EXPECT_FLOAT_EQ(d1, 2.0f * f * NoiseGradients1D[NoisePermutation[i] & 1u]);

    Derivatives(2, 6.0f, 14.0f, 0.0f, f, d1, d2);
    const float* g2 = NoiseGradients2D[NoisePermutation[NoisePermutation[i] + j] & 7u];
    EXPECT_FLOAT_EQ(d1, Noise2DScale * f * g2[0]);
    EXPECT_FLOAT_EQ(d2, Noise2DScale * f * g2[1]);

    Derivatives(3, 6.0f, 14.0f, 22.0f, f, d1, d2);
    // The hash nests one table lookup per axis, in the order i, j, k; swapping two axes would
    // select a different gradient.
    const uint32_t aa = NoisePermutation[NoisePermutation[i] + j];
    const float* g3 = NoiseGradients3D[NoisePermutation[aa + k] & 15u];
    EXPECT_FLOAT_EQ(d1, f * g3[0]);
    EXPECT_FLOAT_EQ(d2, f * g3[1]);
}

TEST(GradientNoiseTest, DerivativesAreContinuousAcrossCellBordersAndConsistent)
{
    // The fixed seed repeats the same points on every run, so a failing sample number can be
    // reproduced with the same standard library.
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    const float f = 1.0f;
    for (int dimension = 1; dimension <= 3; ++dimension) {
        for (int sample = 0; sample < 50; ++sample) {
            float point[3] = {coordinate(generator), coordinate(generator), coordinate(generator)};
            // Across the border of the first coordinate's cell.
            const float border = std::floor(point[0]) + 1.0f;
            // Slot 0 holds D1 and slot 1 holds D2, here and in the arrays further down.
            float below[2];
            float above[2];
            Derivatives(dimension, border - 1e-3f, point[1], point[2], f, below[0], below[1]);
            Derivatives(dimension, border + 1e-3f, point[1], point[2], f, above[0], above[1]);
            // The two samples lie 0.002 apart, so a smooth derivative may still change a little
            // between them; the tolerance allows for that slope but not for a jump.
            EXPECT_NEAR(below[0], above[0], 0.05f) << dimension;
            EXPECT_NEAR(below[1], above[1], 0.05f) << dimension;
            if (dimension == 1)
                continue;
            // The derivative of D1 along b equals that of D2 along a for the gradient of a
            // scalar field: a wrong term in either formula breaks the symmetry.
            const float h = 1e-2f;
            float d1Up[2], d1Down[2], d2Up[2], d2Down[2];
            Derivatives(dimension, point[0], point[1] + h, point[2], f, d1Up[0], d1Up[1]);
            Derivatives(dimension, point[0], point[1] - h, point[2], f, d1Down[0], d1Down[1]);
            Derivatives(dimension, point[0] + h, point[1], point[2], f, d2Up[0], d2Up[1]);
            Derivatives(dimension, point[0] - h, point[1], point[2], f, d2Down[0], d2Down[1]);
            // Central differences over a span of 0.02: D1 is read from the samples shifted along
            // b, D2 from those shifted along a. In 3D the third coordinate stays fixed, so only
            // the a-b pair is compared.
            const float mixedAB = (d1Up[0] - d1Down[0]) / (2.0f * h);
            const float mixedBA = (d2Up[1] - d2Down[1]) / (2.0f * h);
            EXPECT_NEAR(mixedAB, mixedBA, 0.02f) << dimension << " sample " << sample;
        }
    }
}

TEST(GradientNoiseTest, TheOneDimensionalSecondDerivativeIsExactlyZero)
{
    const NoiseDerivatives4 d = GradientNoise1D::Derivative4(_mm_setr_ps(-3.7f, 0.2f, 9.9f, 100.5f), _mm_set1_ps(2.0f));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, d.d2);
    for (float lane : lanes) {
        uint32_t bits;
        std::memcpy(&bits, &lane, sizeof bits);
        // Comparing bits is stricter than comparing floats: -0.0f equals 0.0f but has its sign bit
        // set, and would fail here.
        EXPECT_EQ(bits, 0u);
    }
}

TEST(GradientNoiseTest, OctaveSumsWeighTheirOctavesAndOneOctaveIsTheNoiseItself)
{
    const __m128 a = _mm_setr_ps(0.3f, -4.1f, 7.7f, 12.25f);
    const __m128 b = _mm_setr_ps(1.9f, 2.6f, -0.4f, 5.5f);
    const __m128 c = _mm_setr_ps(-2.2f, 3.3f, 8.8f, -9.1f);
    const __m128 f = _mm_set1_ps(0.5f);
    const __m128 lacunarity = _mm_set1_ps(2.0f);
    // True only when all four lanes match exactly; a NaN in any lane makes it false.
    auto equal = [](__m128 x, __m128 y) { return _mm_movemask_ps(_mm_cmpeq_ps(x, y)) == 0xF; };
    const NoiseDerivatives4 single = GradientNoise3D::Derivatives4(a, b, c, f);
    const NoiseDerivatives4 one = FractalNoise::Sample3D4(f, 1, a, b, c, lacunarity, _mm_set1_ps(0.5f));
    EXPECT_TRUE(equal(one.d1, single.d1) && equal(one.d2, single.d2));
    // With gain 0 the later octaves weigh nothing and the weights still sum to 1, so four octaves
    // must reproduce the single one exactly.
    const NoiseDerivatives4 silent = FractalNoise::Sample3D4(f, 4, a, b, c, lacunarity, _mm_setzero_ps());
    EXPECT_TRUE(equal(silent.d1, single.d1) && equal(silent.d2, single.d2));
    const NoiseDerivatives4 silent2D = FractalNoise::Sample2D4(f, 3, a, b, lacunarity, _mm_setzero_ps());
    const NoiseDerivatives4 single2D = GradientNoise2D::Derivatives4(a, b, f);
    EXPECT_TRUE(equal(silent2D.d1, single2D.d1) && equal(silent2D.d2, single2D.d2));

    // Two octaves of gain 0.5: (N(f) + 0.5 N(2f)) / 1.5.
    const NoiseDerivatives4 second = GradientNoise3D::Derivatives4(a, b, c, _mm_set1_ps(1.0f));
    // The second octave runs at 0.5 * 2 = 1, the frequency sampled above. A lane with 0.6 from the
    // first octave and 0.3 from the second gives (0.6 + 0.15) / 1.5 = 0.5.
    const NoiseDerivatives4 two = FractalNoise::Sample3D4(f, 2, a, b, c, lacunarity, _mm_set1_ps(0.5f));
    alignas(16) float got[4], first[4], next[4];
    _mm_store_ps(got, two.d1);
    _mm_store_ps(first, single.d1);
    _mm_store_ps(next, second.d1);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR(got[lane], (first[lane] + 0.5f * next[lane]) / 1.5f, 1e-6f) << lane;
}

TEST(GradientNoiseTest, CoordinatesFarOutsideTheLatticeStayInsideTheTables)
{
    // At frequency 0.5, 3e9 scales to 1.5e9, which still fits a signed 32-bit integer, but the
    // next octave's 3e9 does not, so one call covers both sides of that limit.
    const float far[] = {1e30f, -1e30f, 3e9f, -3e9f, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float p : far) {
        const __m128 v = _mm_set1_ps(p);
        // The sanitizers report any read past the tables.
        (void)FractalNoise::Sample1D4(_mm_set1_ps(0.5f), 4, v, _mm_set1_ps(2.0f), _mm_set1_ps(0.5f));
        (void)FractalNoise::Sample2D4(_mm_set1_ps(0.5f), 4, v, v, _mm_set1_ps(2.0f), _mm_set1_ps(0.5f));
        (void)FractalNoise::Sample3D4(_mm_set1_ps(0.5f), 4, v, v, v, _mm_set1_ps(2.0f), _mm_set1_ps(0.5f));
    }
    // The results are discarded because no particular value is expected for such input; reaching
    // this line is the pass condition.
    SUCCEED();
}

}  // namespace
