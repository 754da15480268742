#pragma once
// The shadows the forward pass's items receive. Before the draw jobs, on the main thread:
// CollectForwardShadowReceivers gathers, from the items' light sets, the lights whose shadows
// they receive and each light's receiver bounds (the main directional light in an entry of its
// own); SetupForwardShadowJobs takes each light's map from the camera's shadow map cache or makes
// a ShadowMapJob for it, and PrepareForwardShadows renders the new maps, collects the sun's
// screen-space mask and stores what it made in the cache. The draw jobs then bind a light's map
// while they draw that light (BindForwardShadow), for receivers only; FinishForwardShadows hands
// the pass's own textures back to the temporary pool and releases the jobs after the pass.
//
// Ownership: a map or mask stored in (or taken from) the camera's cache is the cache's, which
// returns it when the camera's render ends, so later passes of the render reuse it. Outside
// stereo the cache keeps the sun's mask in place of its map; in stereo it keeps the map, and each
// pass collects its own mask and returns it after the pass.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "render/lighting/shadow_map_cache.h"
#include "render/shadows/forward_shadowed_lights.h"

class CameraCullingResults;
class GlobalShaderProperties;
class GraphicsDevice;
struct BuiltinValueBlock;
class RenderTexture;
class ShadowMapJob;
struct ActiveLight;
struct RenderNode;

// A shadowed light of the pass once its map is made or found in the cache.
struct ForwardShadowMap {
    ForwardShadowEntry entry;
    ShadowMapJob* job = nullptr;  // one reference; null for a map taken from the cache
    RenderTexture* texture = nullptr;
    // A directional light's screen-space mask, which its receivers read in place of the map.
    // Outside stereo the map went back to the pool when the mask was collected, and texture is
    // null.
    RenderTexture* mask = nullptr;
    // What receivers read beside the textures (data.texture is not used here).
    CachedShadowMap data;
    // The camera's cache holds the texture or the mask and returns it at the end of the render.
    uint8_t textureCached = 0;
    uint8_t maskCached = 0;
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
// Whether the light casts shadows in this frame: a shadow type, and on screen.
bool CastsShadows(const ActiveLight& light);

// The receiver of a light set: its main light and its pixel lights that cast shadows.
void AddForwardShadowReceiver(ForwardShadows& shadows, const ActiveLight* mainLight, const ActiveLight* const* pixelLights,
                              int32_t pixelLightCount, const Matrix4x4f& worldToView, float shadowDistance,
                              const AABB& receiver);

class Camera;

// The main directional light's map gathered into a screen-space mask, when the camera uses
// masks (the slot-10 switch, the device, quality shadows), the graphics tier allows cascades and
// the camera drew its depth texture; answers whether a mask was collected. Without the mask
// material the light loses its shadow (outside stereo, where its map went back to the pool).
// Outside stereo a map taken from the cache is used as it is: its pass already chose.
bool CollectForwardScreenSpaceShadows(ForwardShadows& shadows, Camera& camera, GlobalShaderProperties& globals);

// Every collected light's map from the camera's cache (by the light's instance id), or a job
// for it; each gets its fade values for the camera. Lights with neither are dropped.
void SetupForwardShadowJobs(ForwardShadows& shadows, CameraCullingResults& results, Camera& camera);

// Renders every map that has a job; answers whether any light has a map to bind.
bool RenderForwardShadowMaps(ForwardShadows& shadows, GlobalShaderProperties& globals);

// The map a job drew into texture, with the job's values, as the pass's own.
void AdoptRenderedShadowMap(ForwardShadowMap& map, RenderTexture* texture);

// Stores every map the pass made (not taken from the cache) in the cache under its light's
// instance id: outside stereo a collected mask in place of the map. A light without an instance
// id, or whose id the cache already holds, keeps its map for the pass to return.
void StoreForwardShadowMaps(ForwardShadows& shadows, ShadowMapCache& cache, bool stereo);

// The maps of the pass: rendered, the sun's mask collected, the new ones stored in the camera's
// cache; answers whether any light has a map to bind (the caller then sets its camera up again).
bool PrepareForwardShadows(ForwardShadows& shadows, Camera& camera, GlobalShaderProperties& globals);

// Binds the light's map for a receiver: the keyword bits, the world-to-shadow matrices, the
// map (its mask when one was collected, with the collected keyword bit), the fade and the texel
// offsets; without a map (or for a node that takes no shadows)
// clears the keyword bits.
void BindForwardShadow(const ForwardShadowMap* map, bool receives, uint32_t& keywordWord, GraphicsDevice& device);

// The four texel offsets of a width x height map: (-x, -y), (x, -y), (-x, y), (x, y) with
// x = TexelOffsetFactor / width and y = TexelOffsetFactor / height (0 for a side of 0).
void SetShadowTexelOffsets(BuiltinValueBlock& block, int32_t width, int32_t height);

// Hands the pass's own maps and masks back to the pool (not the cache's) and releases the jobs.
void FinishForwardShadows(ForwardShadows& shadows);
