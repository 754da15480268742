#pragma once
// Fading and drawing the flare list for a camera with a flare layer. The camera's brightness of
// every flare is updated in jobs of at most FlaresPerFadeBatch items: a flare fades in while its
// point is on screen and no collider lies between the camera and it (a ray through the 3D physics
// query slot; with the slot empty nothing blocks), and out otherwise. Then each flare with a
// brightness above 0 whose asset and texture resolve becomes one quad per element along the line
// from its view position through the view centre, all in one chunk, drawn with the built-in flare
// material (shader slot 7) in runs of flares that share a texture. Main thread; the fade jobs
// write only their own items' values, and the physics slot must take rays from several threads.

#include <cstdint>

#include "math/color.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "render/effects/flare_asset.h"
#include "render/flare_list.h"

class Camera;
class GlobalShaderProperties;

inline constexpr uint32_t FlaresPerFadeBatch = 10;
inline constexpr uint32_t FlareShaderSlot = 7;
// Fading out runs this many times faster than fading in.
inline constexpr float FlareFadeOutFactor = 2.0f;
// The ray towards a directional flare, in world units.
inline constexpr float DirectionalFlareRayLength = 10000.0f;
// The view-space size of an element of size 1 at depth 1.
inline constexpr float FlareSizeScale = 0.1f;
inline constexpr float FlareRotationScale = 1.0f;

struct FlareFadeBatch {
    FlareItem* items[FlaresPerFadeBatch];
    float* brightness[FlaresPerFadeBatch];
    Vector3f viewportPoints[FlaresPerFadeBatch];
    uint32_t count = 0;
    float farPlane = 0.0f;
    Vector3f cameraPosition;
};

// What one flare's vertices are built from.
struct FlareDrawRecord {
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float brightness = 0.0f;
    ColorRGBAf color;
    int32_t layout = 0;
    float fogDensity = 0.0f;
    float nearDistance = 0.0f;
    uint8_t directional = 0;
    uint8_t useFog = 0;
    Vector3f position;
    Vector2f halfTexel;
    uint8_t twoEyes = 0;
};

struct FlareVertex {
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(FlareVertex) == 24, "the flare vertex is 24 bytes");

// One fade job: each item's target from the in-view test and the ray, then one step towards it.
void RunFlareFadeBatch(FlareFadeBatch& batch);
// The camera's brightness of every item in use, in batches of at most FlaresPerFadeBatch items
// run as one group of jobs; answers how many batches ran (0 without the camera's values).
uint32_t UpdateFlareFades(FlareList& list, Camera& camera);
// Four vertices per element into out.
void WriteFlareVertices(const FlareDrawRecord& record, const FlareElement* elements, uint32_t elementCount,
                        FlareVertex* out);
// The fades, then the draws: nothing without the flare material.
void DrawFlares(FlareList* list, const Matrix4x4f& worldToCamera, Camera& camera, GlobalShaderProperties& globals);
