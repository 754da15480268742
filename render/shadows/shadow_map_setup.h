#pragma once
// The sizes, splits and job counts of a light's shadow map: how large the map is for the light
// kind, the camera's pixel size, the light's resolution and the device's limits; where the
// cascades of a directional light split the shadow distance; and how many render jobs draw the
// casters. Pure functions of their arguments (the caller reads the quality level and the
// capabilities), callable from any thread.

#include <cstdint>

#include "math/vector2.h"
#include "math/vector3.h"

struct ShadowCullingContext;

// What the device allows for shadow maps.
struct ShadowMapLimits {
    // The capability value that selects larger shadow maps once it reaches
    // ShadowMapConstants::LargerMapsThreshold.
    int32_t largerMapsValue = 0;
    int32_t maxTextureSize = 0;
    int32_t maxCubeMapSize = 0;
};

// What the device offers for a map's format: the shadow flag, the cube-format flag, native depth
// comparison, and the per-format support entries the cube formats are chosen from.
struct ShadowFormatCaps {
    uint8_t supportsShadows = 0;
    uint8_t cubeDepthFormat = 0;
    uint8_t nativeDepthComparison = 0;
    // Support table entries 62, 76, 74 and 77.
    uint8_t supportsEntry62 = 0;
    uint8_t supportsEntry76 = 0;
    uint8_t supportsEntry74 = 0;
    uint8_t supportsEntry77 = 0;
};

// A map's texture: its size, render-texture format and whether it is a cube map.
struct ShadowMapLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 3;
    uint8_t cube = 0;
};

namespace ShadowMapConstants {
inline constexpr int32_t LargerMapsThreshold = 2;
// A directional map holds this many texels per screen pixel along the larger screen side.
inline constexpr float DirectionalSizeFactor = 1.0f;
inline constexpr int32_t LocalLightMinimumSize = 16;
inline constexpr int32_t DirectionalMinimumSize = 32;
inline constexpr int32_t OtherKindSize = 128;
// The unused split slots past the last cascade grow by this factor.
inline constexpr float UnusedSplitGrowth = 1.1f;
inline constexpr int32_t MaximumCascades = 4;
// Render job counts of a point light: every job draws every caster into its faces.
inline constexpr int32_t PointSixJobCasters = 768;
inline constexpr int32_t PointThreeJobCasters = 384;
inline constexpr int32_t PointOneJobCasters = 256;
// Other lights: one more job per this many casters.
inline constexpr int32_t CastersPerJob = 128;
}  // namespace ShadowMapConstants

// The smallest power of two >= value; 0 for 0, and 2^31 for anything above 2^30.
uint32_t NextPowerOfTwo(uint32_t value);

// The light's resolution level, or the quality level's when the light's is -1; clamped to 0..3
// (stored values reach here unchecked).
int32_t GetLightShadowResolution(int32_t lightResolution, int32_t qualityResolution);

// The cascade counts a map is laid out for: 1, 2 or 4; any other stored value counts as 1.
int32_t SanitizeCascadeCount(int32_t cascades);

// The side of a light's map in pixels. A custom resolution (> 0) is its next power of two,
// clamped to the maximum texture size (cube size for a point light) when the device reports
// one; the clamp reports a warning naming the light. Otherwise by kind (0 spot, 1 directional,
// 2 point; others get OtherKindSize), shifted right by resolutionShift and limited by the device.
int32_t ComputeShadowMapSize(const ShadowCullingContext& context, int32_t lightKind, const Vector2f& screenFraction,
                             int32_t resolutionShift, int32_t customResolution, const ShadowMapLimits& limits,
                             const char* lightName = "", int32_t lightInstanceId = 0);

// d[0] = nearDistance, d[count] = farDistance, fractions[0] = 0, fractions[count] = 1, and in
// between d[i] = near + f[i] (far - near) with the quality level's splits (split2 for two
// cascades, split4 for four), each clamped into [previous, 1]. count outside 1, 2, 4 counts as 1.
void ComputeCascadeSplits(float fractions[5], int32_t count, float nearDistance, float farDistance,
                          float distances[5], float split2, const Vector3f& split4);

// The texture of a map of size pixels a side. Point lights need the shadow flag and a cube
// format: format 0 when the cube-format flag and entry 62 allow it, otherwise the first of entries
// 76, 74, 77 (formats 14, 12, 15); false when there is none (the light gets no map). Other
// lights: format 3 with native depth comparison, else 1; two cascades sit side by side in a map
// half as high.
bool ChooseShadowMapLayout(int32_t lightKind, int32_t size, int32_t cascadeCount, const ShadowFormatCaps& caps,
                           ShadowMapLayout& out);

// The render jobs that draw a map of casterCount casters on workers threads (1 when rendering
// is not threaded): 1 to 6 for a point light, else up to one per worker.
int32_t GetShadowRenderJobCount(bool pointLight, int32_t casterCount, int32_t workers);
