#pragma once
// SphericalHarmonicsL2: low-frequency lighting as the real spherical harmonics of bands 0 to
// 2 (nine coefficients) per colour channel.
//
// Layout: 27 floats, channel-major: the nine red coefficients, then green, then blue; within
// a channel the basis order Y0,0; Y1,-1; Y1,0; Y1,1; Y2,-2; Y2,-1; Y2,0; Y2,1; Y2,2
// (Condon-Shortley sign). The accumulation works four coefficients at a time with SSE2; the
// basis blocks it takes are 16-byte aligned.

#include <cstdint>

#include "core/transfer/field_list.h"
#include "math/vector3.h"

// The nine basis values of a direction in four-float lanes: values 0-8, then value 8
// repeated three times.
struct alignas(16) SphericalHarmonicsBasis {
    float values[12];
};

// A direction (x, y, z) read as four floats; the fourth is not used.
struct alignas(16) SphericalHarmonicsDirection {
    float values[4];
};

struct SphericalHarmonicsL2 {
    static constexpr int32_t CoefficientCount = 9;
    static constexpr int32_t ChannelCount = 3;

    float sh[CoefficientCount * ChannelCount];

    // Stored as a record of the 27 floats in memory order.
    static constexpr const char* TypeName = "SphericalHarmonicsL2";
    static constexpr uint32_t MinimumStreamSize = 27 * 4;
    static constexpr const char* const CoefficientNames[CoefficientCount * ChannelCount] = {
        "sh[0]",  "sh[1]",  "sh[2]",  "sh[3]",  "sh[4]",  "sh[5]",  "sh[6]",  "sh[7]",  "sh[8]",
        "sh[9]",  "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        for (int32_t index = 0; index < CoefficientCount * ChannelCount; ++index)
            visitor.Float(CoefficientNames[index], sh[index]);
    }

    float& Coefficient(int32_t channel, int32_t index) { return sh[channel * CoefficientCount + index]; }
    float Coefficient(int32_t channel, int32_t index) const { return sh[channel * CoefficientCount + index]; }

    void Clear();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds the colour to coefficient 0 of each channel, unscaled.
    void AddAmbient(const Vector3f& colour);
    // For each channel c and k = 0-8: coefficient[c][k] += basis[k] * colour[c].
    void AddScaledBasis(const SphericalHarmonicsBasis& basis, const Vector3f& colour);
    // Adds a directional light of colour arriving from the unit direction: the clamped
    // cosine lobe around direction, convolved per band and divided by pi, so that the
    // sum of coefficient times basis at a normal is the light reflected by a white diffuse surface with that normal.
    void AddDirectionalLight(const Vector3f& direction, const Vector3f& colour);

    // The nine basis values of the unit direction.
    static void EvaluateBasis(const SphericalHarmonicsDirection& direction, SphericalHarmonicsBasis& basis);
};

static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "27 packed floats");
