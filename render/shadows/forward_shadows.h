#pragma once
// The shadows the forward pass's items receive. Before the draw jobs, on the main thread:
// CollectForwardShadowReceivers gathers, from the items' light sets, the lights whose shadows
// they receive and each light's receiver bounds (the main directional light in an entry of its
// own); SetupForwardShadowJobs makes a ShadowMapJob for each, and PrepareForwardShadows renders
// the maps and sets the camera up again. The draw jobs then bind a light's map while they draw
// that light (BindForwardShadow), for receivers only; FinishForwardShadows hands the maps back
// to the temporary pool and releases the jobs after the pass.
//
// Each map is made per render: the camera's shadow map cache does not keep them yet.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "render/shadows/forward_shadowed_lights.h"

class CameraCullingResults;
class GlobalShaderProperties;
class GraphicsDevice;
struct BuiltinValueBlock;
class RenderTexture;
class ShadowMapJob;
struct ActiveLight;
struct RenderNode;

// A shadowed light of the pass once its map is made.
struct ForwardShadowMap {
    ForwardShadowEntry entry;
    ShadowMapJob* job = nullptr;  // one reference
    RenderTexture* texture = nullptr;
    // A directional light's screen-space mask, which its receivers read in place of the map
    // (returned to the pool after the pass). Outside stereo the map went back to the pool when
    // the mask was collected, and texture is null.
    RenderTexture* mask = nullptr;
    // The strength and fade values receivers read (ComputeShadowFadeParameters).
    float fade[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

struct ForwardShadows {
    ForwardShadows() = default;
    ~ForwardShadows();
    ForwardShadows(const ForwardShadows&) = delete;
    ForwardShadows& operator=(const ForwardShadows&) = delete;

    // The main light's, with a null light when it casts no shadow.
    ForwardShadowMap main;
    DynamicArray<ForwardShadowMap> others{LabelTempShared};
    // The screen-space mask's soft filtering (loop flag bit 3) and whether any map was made.
    uint8_t soft = 0;
    uint8_t present = 0;

    // The map of a light; null when it has none.
    const ForwardShadowMap* Find(const ActiveLight* light) const;
};

namespace ForwardShadowConstants {
// The main light's receiver box grows by this on every side, so that receivers on its faces
// stay inside the map.
inline constexpr float ReceiverBoundsEpsilon = 0.01f;
// The receiver's texel offsets reach this many texels from the sample point: four taps half a
// texel away each cover the 2 x 2 block bilinear comparison would.
inline constexpr float TexelOffsetFactor = 0.5f;
}  // namespace ForwardShadowConstants

// Whether the node takes shadows (its receive-shadows flag).
bool ReceivesShadows(const RenderNode& node);

// The receiver of a light set: its main light and its pixel lights that cast shadows.
void AddForwardShadowReceiver(ForwardShadows& shadows, const ActiveLight* mainLight, const ActiveLight* const* pixelLights,
                              int32_t pixelLightCount, const Matrix4x4f& worldToView, float shadowDistance,
                              const AABB& receiver);

class Camera;

// The main directional light's map gathered into a screen-space mask, when the camera uses
// masks (the slot-10 switch, the device, quality shadows), the graphics tier allows cascades and
// the camera drew its depth texture; answers whether a mask was collected. Without the mask material the light loses its shadow
// (outside stereo, where its map went back to the pool).
bool CollectForwardScreenSpaceShadows(ForwardShadows& shadows, Camera& camera, GlobalShaderProperties& globals);

// A job for every collected light, with its fade values for the camera; lights without a job
// are dropped.
void SetupForwardShadowJobs(ForwardShadows& shadows, CameraCullingResults& results, const Camera& camera);

// Renders every map; answers whether any was made (the caller then sets its camera up again).
bool RenderForwardShadowMaps(ForwardShadows& shadows, GlobalShaderProperties& globals);

// Binds the light's map for a receiver: the keyword bits, the world-to-shadow matrices, the
// map (its mask when one was collected, with the collected keyword bit), the fade and the texel
// offsets; without a map (or for a node that takes no shadows)
// clears the keyword bits.
void BindForwardShadow(const ForwardShadowMap* map, bool receives, uint32_t& keywordWord, GraphicsDevice& device);

// The four texel offsets of a width x height map: (-x, -y), (x, -y), (-x, y), (x, y) with
// x = TexelOffsetFactor / width and y = TexelOffsetFactor / height (0 for a side of 0).
void SetShadowTexelOffsets(BuiltinValueBlock& block, int32_t width, int32_t height);

// Hands the maps back to the pool and releases the jobs.
void FinishForwardShadows(ForwardShadows& shadows);
