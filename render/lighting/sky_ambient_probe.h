#pragma once
// The sky ambient probe: the sky material rendered into the six faces of a small cube around
// the origin, each face read back and projected onto the nine spherical-harmonics basis
// functions of bands 0 to 2, so that objects without light probes are lit by the sky.
//
// The faces go +x, -x, +y, -y, +z, -z; a six-pass sky draws its cube face with the pass that
// Skybox draws it with, so capture face k uses pass SkyAmbientProbe::PassForFace[k]. Each face
// looks along -back with right and up as the image's column and row directions (row 0 at the
// bottom, as the read-back image is stored). Everything runs on the main thread with the
// calling thread's graphics device; nothing persists between calls.

#include <cstdint>
#include <functional>

#include "graphics/image/texture_format.h"
#include "math/spherical_harmonics_l2.h"
#include "math/vector3.h"

class Material;
struct ImageReference;

namespace SkyAmbientProbe {
// The face size the render settings ask for.
constexpr int32_t DefaultFaceSize = 64;
// Faces are read back as four floats a texel (alpha, red, green, blue) or four bytes a texel in
// the same order.
constexpr TextureFormatCode FloatFaceFormat = 6;
constexpr TextureFormatCode ByteFaceFormat = 5;
// The 8-bit faces' byte-to-unit factor.
constexpr float ByteToUnit = 1.0f / 255.0f;
// The cube's faces lie at distance 1 from the origin (corners at sqrt(3)).
constexpr float NearPlane = 0.1f;
constexpr float FarPlane = 10.0f;
// Each face covers 90 degrees, the directions its texels are projected with.
constexpr float FieldOfView = 90.0f;
// The render texture colour formats: half floats, else 8-bit ARGB.
constexpr int32_t FloatTextureFormat = 2;
constexpr int32_t ByteTextureFormat = 0;
constexpr int32_t TextureDepthFormat = 1;

struct Face {
    Vector3f right;
    Vector3f up;
    Vector3f back;
};
extern const Face Faces[6];
constexpr int32_t PassForFace[6] = {2, 3, 4, 5, 0, 1};

// Normalisation of the real basis: k0, k1, k2, k3 (with the subtracted 1/3) and k4.
constexpr float K0 = 0.282095f;
constexpr float K1 = 0.488603f;
constexpr float K2 = 1.092548f;
constexpr float K3 = 0.946176f;
constexpr float K4 = 0.546274f;
// Per coefficient after the projection: the clamped-cosine convolution of each band over pi,
// so that evaluating the probe at a normal gives the light a white diffuse surface reflects
// (the convention of SphericalHarmonicsL2::AddDirectionalLight).
constexpr float BandFactors[SphericalHarmonicsL2::CoefficientCount] = {
    1.0f, 2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f};
}  // namespace SkyAmbientProbe

// Clears the output; false without a material, else RenderSkyToSH with faces of 64 texels.
bool ComputeSkyAmbientProbe(Material* sky, SphericalHarmonicsL2& output);

// One captured face: its index in the order above, its image (row 0 at the bottom, four floats
// or four bytes a texel, alpha first), the factor that takes its values to [0, 1] and whether
// they are gamma-encoded.
using SkyFaceVisitor = std::function<void(int32_t face, const ImageReference& image, float channelScale, bool decode)>;

// Renders the sky into six faces of faceSize texels (at least 2), each read back and handed to
// the visitor. usedFloatFaces, when given, tells whether the faces were read as floats. False,
// with no face visited, when the device cannot render, no temporary render texture of either
// format can be had or the global shader properties do not exist.
bool CaptureSkyFaces(Material& sky, int32_t faceSize, const SkyFaceVisitor& visit, bool* usedFloatFaces);

// Renders the sky into six faces of faceSize texels (at least 2) and adds each face's
// projection to the output (not cleared here). usedFloatFaces, when given, tells whether the
// faces were read as floats. False, with the output unchanged, when the device cannot render,
// no temporary render texture of either format can be had or the global shader properties
// do not exist.
bool RenderSkyToSH(Material& sky, int32_t faceSize, SphericalHarmonicsL2& output, bool* usedFloatFaces);

// Adds one square face (its width used for both sides) seen along centre, with right and up
// the column and row directions, to the output, weighted to one sixth of the sphere. Only
// images of the two face formats contribute; channel scale multiplies every read value, and
// decode takes each channel from gamma to linear first.
void ProjectFaceToSH(const ImageReference& face, const Vector3f& right, const Vector3f& up, const Vector3f& centre,
                     float channelScale, bool decode, SphericalHarmonicsL2& output);

// The nine basis values of a unit direction, in coefficient order.
void EvaluateSHBasis(const Vector3f& direction, float (&basis)[SphericalHarmonicsL2::CoefficientCount]);
