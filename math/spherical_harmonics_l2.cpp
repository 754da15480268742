/*
 * Accumulates lighting into one set of coefficients by plain addition, so contributions may come
 * in any order, up to rounding. A directional light becomes a basis, is weighted per band in place
 * and then goes through AddScaledBasis, which spreads it over the channels. Whole sets are summed
 * by AddWeighted.
 */
#include "math/spherical_harmonics_l2.h"

#include <emmintrin.h>

#include <cstring>

#include "math/math_constants.h"

namespace {

// Blocks of four coefficients: 24 of the 27 floats go through SSE, the last three by hand.
constexpr int32_t VectorFloatCount = 24;

// Per-coefficient weights of a directional light: the clamped-cosine convolution of each
// band (pi, 2 pi / 3, pi / 4), in the three four-lane blocks of the basis.
alignas(16) constexpr float DirectionalWeights[12] = {
    Maths::Pi,         2.0f * Maths::Pi / 3.0f, 2.0f * Maths::Pi / 3.0f, 2.0f * Maths::Pi / 3.0f,
    Maths::Pi / 4.0f,  Maths::Pi / 4.0f,        Maths::Pi / 4.0f,        Maths::Pi / 4.0f,
    Maths::Pi / 4.0f,  Maths::Pi / 4.0f,        Maths::Pi / 4.0f,        Maths::Pi / 4.0f,
};
// Per-channel factor of a directional light's colour: 1 / pi turns irradiance into the light
// a white diffuse surface reflects.
constexpr float DirectionalColourFactor = 1.0f / Maths::Pi;

}  // namespace

// The coefficients have no default initialiser, so a fresh object needs this, or a full load,
// before anything is added.
void SphericalHarmonicsL2::Clear() { std::memset(sh, 0, sizeof sh); }

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other) { AddWeighted(other, 1.0f); }

// Each block is read before it is written, so other may be this object itself.
void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    for (int32_t i = 0; i < VectorFloatCount; i += 4) {
        const __m128 sum = _mm_add_ps(_mm_loadu_ps(sh + i), _mm_mul_ps(_mm_loadu_ps(other.sh + i), w));
        _mm_storeu_ps(sh + i, sum);
    }
    for (int32_t i = VectorFloatCount; i < CoefficientCount * ChannelCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const Vector3f& colour)
{
    // Basis value 0 is the constant 0.282095, so evaluating the sum with this basis returns
    // 0.282095 times the colour added here.
    Coefficient(0, 0) += colour.x;
    Coefficient(1, 0) += colour.y;
    Coefficient(2, 0) += colour.z;
}

void SphericalHarmonicsL2::AddScaledBasis(const SphericalHarmonicsBasis& basis, const Vector3f& colour)
{
    const __m128 basis0 = _mm_load_ps(basis.values);
    const __m128 basis1 = _mm_load_ps(basis.values + 4);
    const float channelColours[ChannelCount] = {colour.x, colour.y, colour.z};
    for (int32_t c = 0; c < ChannelCount; ++c) {
        // Channels start at floats 0, 9 and 18, which are not all multiples of four, hence the
        // unaligned loads and stores.
        float* channel = sh + c * CoefficientCount;
        const __m128 scale = _mm_set1_ps(channelColours[c]);
        _mm_storeu_ps(channel, _mm_add_ps(_mm_loadu_ps(channel), _mm_mul_ps(basis0, scale)));
        _mm_storeu_ps(channel + 4, _mm_add_ps(_mm_loadu_ps(channel + 4), _mm_mul_ps(basis1, scale)));
        // The ninth value is added alone: a third four-float store would spill into the next
        // channel, and for blue past the end of the array.
        channel[8] += basis.values[8] * channelColours[c];
    }
}

// With the 1 / pi factor the bands are weighted 1, 2/3 and 1/4. White light along +z gives, at the
// normal +z, 0.0796 + 0.1592 + 0.0995 = 0.338, close to the exact 1 / pi = 0.318. The direction is
// not normalised here.
void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const Vector3f& colour)
{
    SphericalHarmonicsDirection lanes = {{direction.x, direction.y, direction.z, 0.0f}};
    SphericalHarmonicsBasis basis;
    EvaluateBasis(lanes, basis);
    for (int32_t block = 0; block < 12; block += 4) {
        const __m128 weighted = _mm_mul_ps(_mm_load_ps(basis.values + block), _mm_load_ps(DirectionalWeights + block));
        _mm_store_ps(basis.values + block, weighted);
    }
    AddScaledBasis(basis, colour * DirectionalColourFactor);
}

void SphericalHarmonicsL2::EvaluateBasis(const SphericalHarmonicsDirection& direction, SphericalHarmonicsBasis& basis)
{
    const float x = direction.values[0];
    const float y = direction.values[1];
    const float z = direction.values[2];
    float* v = basis.values;
    v[0] = 0.282095f;
    v[1] = -0.488603f * y;
    v[2] = 0.488603f * z;
    v[3] = -0.488603f * x;
    v[4] = 1.092548f * x * y;
    v[5] = -1.092548f * y * z;
    v[6] = 0.315392f * (3.0f * z * z - 1.0f);
    v[7] = -1.092548f * x * z;
    v[8] = 0.546274f * (x * x - y * y);
    // Fills the last lanes so that AddDirectionalLight's third block multiplies defined values.
    v[9] = v[10] = v[11] = v[8];
}
