#pragma once
// Drawing a light's shadow map: ShadowMapJob::Render takes a temporary depth texture, runs the
// light's command buffers around it and draws the casters through GraphicsDevice::RunRenderJobs
// in ShadowRenderJob records: for a point light each job draws a run of the six cube faces,
// for other lights each job draws its share of the casters into every cascade tile. Inside a
// job the casters are drawn in sort-key order (shadow_sort_keys.h) through one RenderPassContext.
// The file also owns the device values and keyword bits that tell receivers how to read a map.
//
// Threads: Render runs on the pass's thread; the render jobs run on the device's workers (or
// inline on the OpenGL device), each on its own properties copy and caster entries. The shadow
// map job and its node queue are read-only while they run.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/device_bookkeeping.h"
#include "graphics/shaders/global_shader_properties.h"
#include "render/lighting/shadow_map_cache.h"
#include "render/shadows/shadow_caster_entry.h"
#include "render/shadows/shadow_sort_keys.h"

class GraphicsDevice;
class MaterialSharedData;
class Shader;
struct RenderNode;
struct ShadowDrawItem;
class RenderTexture;
class ShadowMapJob;

// Bits of the keyword word (GlobalShaderProperties::keywords.words[0]) that receivers read.
namespace ShadowKeywordBits {
inline constexpr uint32_t LocalLight = 0x20u;
inline constexpr uint32_t Collected = 0x40u;  // screen-space mask or cascades
inline constexpr uint32_t PointLight = 0x80u;
inline constexpr uint32_t KindMask = 0xE0u;
inline constexpr uint32_t Soft = 1u << 8;
inline constexpr uint32_t CascadedDirectional = 1u << 9;
inline constexpr uint32_t SingleCascade = 1u << 10;
inline constexpr uint32_t All = KindMask | Soft | CascadedDirectional | SingleCascade;
// A caster job's copy keeps the caller's bits except this one (the forward pass's own use).
inline constexpr uint32_t CallerOnly = 1u << 27;
}  // namespace ShadowKeywordBits

// The built-in values (indices into the device's value block) the shadow code writes.
namespace ShadowBuiltin {
inline constexpr int32_t SplitSphere0 = 72;
inline constexpr int32_t SplitSquaredRadii = 76;
inline constexpr int32_t LightShadowBias = 77;
inline constexpr int32_t SplitsNear = 78;
inline constexpr int32_t SplitsFar = 79;
inline constexpr int32_t ShadowFadeCentre = 80;
inline constexpr int32_t ShadowStrength = 81;
inline constexpr int32_t LightPosition = 24;
inline constexpr int32_t WorldToShadow0 = 12;
// A point light's position and 1 / range, which its cube map's distances are scaled by.
inline constexpr int32_t LightPositionRange = 110;
// Four texel offsets into the bound map, for programs that filter several taps.
inline constexpr int32_t ShadowOffsets0 = 111;
inline constexpr int32_t ShadowOffsetCount = 4;
}  // namespace ShadowBuiltin

namespace ShadowRenderConstants {
// The map is cleared to the far depth; cube faces of colour-encoded maps to white.
inline constexpr float ClearDepth = 1.0f;
// Soft, screen-space collected cascades filter over more texels: their normal bias grows.
inline constexpr float SoftNormalBiasFactor = 1.5f;
// Clip depth from -1 to 1 spans twice the range: local lights' depth bias doubles with it.
inline constexpr float FullRangeDepthBiasFactor = 2.0f;
inline constexpr const char* ShadowMapName = "ShadowMap";
}  // namespace ShadowRenderConstants

// bit 8 = soft (type 2 and soft allowed); bit 9 = directional, shadowed, and both kinds equal;
// bits 5-7 = collected when screen-space, else point or local.
void SetShadowKeywordBits(uint32_t& word, int32_t lightKind, int32_t shadowType, int32_t lightKindAgain,
                          bool screenSpace, bool softAllowed);
void ClearShadowKeywordBits(uint32_t& word);

// One worker job of a map's render. Counted like the forward chunks: the scheduler's reference
// and the device's, dropped after the job ran.
class alignas(16) ShadowRenderJob final : public DeviceCallbackValue {
public:
    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release() override;

    RenderTexture* shadowMap = nullptr;
    GlobalShaderProperties globals;
    DynamicArray<ShadowCasterEntry> entries{LabelTempShared};
    uint8_t threadedRendering = 0;
    int32_t firstFace = 0;
    int32_t lastFace = 0;

private:
    std::atomic<int32_t> references{1};
};

// The jobs of a render (count of them, out has room): every job a copy of the properties; a
// point light's jobs every caster and their faces, other lights' jobs their run of the
// casters. Answers the faces per job of a point light, else 0.
int32_t CreateShadowRenderJobs(ShadowRenderJob** out, int32_t count, const ShadowMapJob& job,
                               const GlobalShaderProperties& globals, RenderTexture* shadowMap);

// The body of a render job on its device; userData is the ShadowMapJob.
void RunShadowRenderJob(DeviceCallbackValue* value, void* userData);

// A caster's draw item of the node's sub-mesh with the parts of its sort key and draw state the
// node fixes.
ShadowDrawItem MakeShadowDrawItem(const RenderNode& node, int32_t nodeIndex, int32_t subMeshIndex,
                                  int32_t subShaderIndex, Shader* shader, MaterialSharedData* materialData);

// The sort items of the entries whose mask has bit maskBit, sorted; answers their count.
int32_t BuildShadowSortKeys(const ShadowMapJob& job, uint32_t maskBit, const ShadowCasterEntry* entries,
                            int32_t entryCount, DynamicArray<ShadowSortItem>& out);

// Draws the entries whose mask has maskBit in sort-key order with the bias block set: renderer
// kinds 4 to 7 without normal bias, two-sided casters with culling off.
void DrawShadowCasters(GraphicsDevice& device, const ShadowMapJob& job, uint32_t maskBit,
                       GlobalShaderProperties& globals, const ShadowCasterEntry* entries, int32_t entryCount,
                       const float biasBlock[4]);

// What receivers read of the job's map once it is drawn (the caller names the texture): the
// matrices, cascades and light values, kept beside the map or in the camera's shadow map cache.
CachedShadowMap MakeShadowData(const ShadowMapJob& job);

// The light's position (w 1) or direction (w 0) and, for a point light, the bias block.
void SetShadowLightValues(GraphicsDevice& device, const CachedShadowMap& data);
void SetShadowLightValues(GraphicsDevice& device, const ShadowMapJob& job);
// Cascades 1 to 3's world-to-shadow, the split planes, spheres and radii; bit 10 of the keyword
// word when there is a single cascade.
void SetCascadeShadowValues(GraphicsDevice& device, const CachedShadowMap& data, uint32_t& keywordWord);
