#pragma once
// The environment that realtime GI receives from outside the scene: six faces (+X, -X, +Y, -Y,
// +Z, -Z) of N x N texels, row by row, four linear floats each (16 bytes), filled from the
// scene's ambient setting: a flat colour, a three-colour gradient, or the skybox.

#include <cstdint>

#include "math/color.h"

class Material;

constexpr int32_t EnvironmentFaceCount = 6;
constexpr int32_t EnvironmentFaceSize = 8;
constexpr int32_t EnvironmentTexelBytes = 16;
constexpr int32_t EnvironmentBufferBytes =
    EnvironmentFaceCount * EnvironmentFaceSize * EnvironmentFaceSize * EnvironmentTexelBytes;
static_assert(EnvironmentBufferBytes == 6144);

// The ambient settings the fill reads (the render settings' fields; colours in gamma space).
struct EnvironmentAmbient {
    int32_t mode = 0;  // 0 skybox, 1 gradient, other values flat
    ColorRGBAf sky;
    ColorRGBAf equator;
    ColorRGBAf ground;
    float intensity = 1.0f;
    Material* skyboxMaterial = nullptr;  // null when the reference does not resolve
};

// Renders the skybox material into the six faces; false when the device cannot render.
using SkyboxFaceRenderer = bool (*)(Material& material, int32_t faceSize, float* buffer, float intensity);

// The sky colour, linear, unclamped (a colour above 1.0 stays above), alpha as it is.
void FillFlat(const EnvironmentAmbient& ambient, int32_t faceSize, float* buffer);
// Equator on the side faces, sky on +Y, ground on -Y, each clamped to [0, 1], quantised to a
// byte and decoded back to linear.
void FillGradient(const EnvironmentAmbient& ambient, int32_t faceSize, float* buffer);
// Byte texels of one face (N x N RGBA8) into the buffer: colour x scale x intensity through
// the gamma curve, alpha 1.
void DecodeByteFace(const uint8_t* texels, int32_t face, int32_t faceSize, float* buffer, float scale,
                    float intensity);
// The sky drawn into the six faces on the calling thread's device (the sky ambient probe's
// capture), each texel decoded to linear with the intensity: a gamma-encoded face as
// GammaToLinear(value x intensity), a linear float face as GammaToLinear(LinearToGamma(value) x
// intensity) so that the intensity acts in gamma space as it does for the encoded faces, a
// linear byte face as value x intensity; alpha 1. False, with the buffer unwritten, when the
// device cannot render.
bool RenderSkyboxFaces(Material& material, int32_t faceSize, float* buffer, float intensity);
// Flat or gradient per the mode; the skybox when its material resolves (through the renderer,
// whose failure leaves the call failed so that it is tried again later). False when nothing
// was written.
bool FillEnvironment(const EnvironmentAmbient& ambient, int32_t faceSize, float* buffer, SkyboxFaceRenderer renderer);
