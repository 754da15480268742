#pragma once
// The fixed numbers of the lighting code, in one place so that the light, its culling, its
// shader values and its assignment to objects agree on them.

#include <cstdint>

namespace LightConstants {

// ---- Settings and their bounds ----
constexpr float MaximumIntensity = 8.0f;
// The default range and cookie size; also the largest shadow bias and near plane.
constexpr float DefaultRange = 10.0f;
constexpr float DefaultSpotAngle = 30.0f;  // degrees, full cone
constexpr float MaximumSpotAngle = 179.0f;
constexpr float MinimumSpotAngle = 1.0f;
constexpr float DefaultShadowBias = 0.05f;
constexpr float DefaultShadowNormalBias = 0.4f;
constexpr float MaximumShadowNormalBias = 3.0f;
constexpr float DefaultShadowNearPlane = 0.2f;
// The near plane is at least min(range x factor, cap).
constexpr float ShadowNearPlaneRangeFactor = 0.001f;
constexpr float ShadowNearPlaneCap = 0.1f;
// Bake modes: exactly one of these bits; only BakeModeRealtimeAndBaked changes run-time behaviour.
constexpr int32_t BakeModeRealtimeAndBaked = 1;
constexpr int32_t BakeModeBakedA = 2;
constexpr int32_t BakeModeDefault = 4;

// ---- Usability and choice of the brightest light ----
constexpr float MinimumRange = 0.001f;  // spot range and spot angle
constexpr float MinimumPointRange = 0.001f;
constexpr float MinimumIntensity = 0.001f;
constexpr double LuminanceRed = 0.3;
constexpr double LuminanceGreen = 0.59;
constexpr double LuminanceBlue = 0.11;
constexpr double ShadowBoost = 16.0;
// The starting score of the brightest-light choice, and the spot-angle marker of the shader
// record of lights that are not spots: below every real score and every cosine.
constexpr float Marker = -1.0f;

// ---- Shader values ----
// The attenuation constant: 1 / (1 + K x) at x = squared distance over squared range.
constexpr float AttenuationK = 25.0f;
// Offset of a directional light's cookie coordinates.
constexpr float DirectionalCookieOffset = 0.5f;
// The inner cone of the vertex-lit spot falloff, as a factor of the full angle.
constexpr float InnerSpotFactor = 0.25f;
// The attenuation fades to 0 from FadeStart to 1: a x (1 - (x - FadeStart) / FadeWidth).
constexpr float AttenuationFadeStart = 0.8f;
constexpr float AttenuationFadeWidth = 0.2f;

// ---- Culling and records ----
constexpr float NearDistanceFactor = 1.0f;
constexpr float FarDistanceFactor = 1.0f;
constexpr float PointRadiusFactor = 1.0f;
// The screen-rectangle clipping plane is pushed back by (range + |plane distance|) x this.
constexpr float ClipPlanePushBack = 0.001f;
constexpr int32_t MinimumLightsPerSlice = 16;
constexpr int32_t MaximumSlices = 16;

// ---- Assignment to objects ----
constexpr float FadeGap = 0.25f;
constexpr float FadeEpsilon = 1e-5f;
constexpr float DirectionEpsilon = 1e-10f;
constexpr int32_t MaximumVertexLights = 4;
constexpr int32_t MaximumVertexLitLights = 8;

}  // namespace LightConstants
