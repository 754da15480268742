#pragma once
// Drawing the halo list for a camera: every halo in front of the camera by more than its size
// and on one of the camera's culling layers becomes a fan of 8 triangles around a centre pulled
// towards the camera, textured so the texture's centre sits on the halo, faded out as the camera
// comes within HaloFadeSizes sizes of it. Kept halos go in batches of 64 whose vertices the
// vertex jobs write into one dynamic chunk (a triangle strip, consecutive halos joined by
// degenerate triangles), drawn with one call of the built-in halo material (shader slot 6).
// Main thread; the jobs read only their batch copies.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/color.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "render/halo_list.h"

class Camera;
class GlobalShaderProperties;

inline constexpr uint32_t HalosPerBatch = 64;
inline constexpr uint32_t VerticesPerHalo = 21;
// A halo has its full colour from this many sizes away and fades to nothing at one size.
inline constexpr float HaloFadeSizes = 3.0f;
// The fan's centre is pulled towards the camera by this many sizes.
inline constexpr float HaloCentrePull = 1.0f;
inline constexpr uint32_t HaloShaderSlot = 6;

struct HaloBatch {
    Halo halos[HalosPerBatch];
    Vector3f cameraPosition;
    uint32_t count = 0;
    uint8_t twoEyes = 0;
};

struct HaloVertex {
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(HaloVertex) == 24, "the halo vertex is 24 bytes");

// The kept halos in batches, each halo's view position written back into the list.
void PlanHaloBatches(HaloList& list, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                     const Vector3f& cameraPosition, bool twoEyes, DynamicArray<HaloBatch>& batches);
// The halo's colour at view distance d for size s: full from HaloFadeSizes sizes on, each channel
// scaled by (a + 1) / 256 below, a = 255 (d / s - 1) clamped to 0..255.
ColorRGBA32 HaloFadedColor(ColorRGBA32 color, float distance, float size);
// VerticesPerHalo vertices per halo of the batch.
void WriteHaloVertices(const HaloBatch& batch, HaloVertex* out);
// Draws the list for the camera; nothing with a replacement shader, an empty list, no halo kept
// or no halo material.
void DrawHalos(HaloList* list, bool replacementShader, GlobalShaderProperties& globals, Camera& camera);
