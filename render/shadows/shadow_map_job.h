#pragma once
// ShadowMapJob: everything one light's shadow map needs for one camera render. A pass that
// reaches a visible light casting shadows asks ShadowMapJob::Create for it: the job copies the
// camera's shadow culling context, builds the light's caster nodes into its own node queue,
// sizes and formats the map from the light, the quality level and the capabilities, and starts
// its setup job on a worker, which collects the casters' draw items and computes the light's
// matrices (six cube faces, one spot projection, or up to four cascades tiled in one map). The
// map itself is drawn later by ShadowMapJob::Render (shadow_map_render.h), which waits for the
// setup job first.
//
// Counted (std::atomic<int32_t>, acquire-release on the last release, label LabelTempShared,
// 16-byte aligned); the job holds one reference on the light's shared data. Until the setup
// fence is synced, only the setup job touches the job's fields; afterwards they are read-only.
//
// A drawn map is kept in the camera's shadow map cache for the later passes of the render
// (forward_shadows.h), which then make no job for the light.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/threads/job_fence.h"
#include "math/matrix4x4.h"
#include "math/minmax_aabb.h"
#include "math/vector3.h"
#include "render/render_node.h"
#include "render/shadows/shadow_cascades.h"
#include "render/shadows/shadow_caster_entry.h"
#include "render/shadows/shadow_culling_context.h"
#include "render/shadows/shadow_settings.h"

class CameraCullingResults;
class GlobalShaderProperties;
class RenderTexture;
class LightSharedData;
class MaterialSharedData;
class Shader;
class ShaderPassRuntime;
struct ActiveLight;

// One drawable shadow-caster pass of one caster's material.
struct ShadowDrawItem {
    int32_t subMeshIndex = 0;
    int32_t subShaderIndex = 0;
    Shader* shader = nullptr;
    MaterialSharedData* materialData = nullptr;
    // What the draws read of the node, made once per map for all its cascades and faces: the
    // sort key but for its depth (a batched item's is whole: it sorts by its batch), the node's
    // index, and whether it is drawn without normal bias and mirrored.
    uint64_t sortKeyBase = 0;
    int32_t nodeIndex = 0;
    uint8_t sortsByDepth = 1;
    uint8_t unbiased = 0;
    int8_t transformSign = 1;
};

// What a job reads of the settings, read once on the main thread by Create.
struct ShadowMapJobSettings {
    QualityShadowSettings quality;
    ShadowSwitches switches;
    ShadowMapLimits limits;
    ShadowFormatCaps formats;
    uint8_t reversedDepth = 0;
    // The current graphics tier's switch of the built-in shader settings: cascades allowed.
    uint8_t cascadesAllowed = 1;

    static ShadowMapJobSettings Current();
};

// The light's command buffer events around its shadow map and its screen-space mask.
namespace ShadowMapLightEvent {
inline constexpr int32_t BeforeShadowMap = 0;
inline constexpr int32_t AfterShadowMap = 1;
inline constexpr int32_t BeforeScreenSpaceMask = 2;
inline constexpr int32_t AfterScreenSpaceMask = 3;
}  // namespace ShadowMapLightEvent

namespace ShadowMapJobLimits {
inline constexpr int32_t MaxCascades = 4;
inline constexpr int32_t CubeFaces = 6;
}  // namespace ShadowMapJobLimits

class alignas(16) ShadowMapJob {
public:
    // The job of a visible light that casts shadows, or null: empty receiver bounds, a light
    // without a shadowed record, no caster node built, or no map the device can hold.
    // receiverBounds must outlive the job.
    static ShadowMapJob* Create(CameraCullingResults& results, const ActiveLight& light,
                                const MinMaxAABB& receiverBounds, const ShadowMapJobSettings& settings);
    static ShadowMapJob* Create(CameraCullingResults& results, const ActiveLight& light,
                                const MinMaxAABB& receiverBounds)
    {
        return Create(results, light, receiverBounds, ShadowMapJobSettings::Current());
    }

    void Retain() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release waits for the setup job and frees the job.
    void Release();

    // Draws the map (shadow_map_render.cpp): a temporary render texture the caller hands back to
    // the pool, or null when none could be made.
    RenderTexture* Render(GlobalShaderProperties& globals);

    // The cascade count, split distances and fractions, and the copied switches.
    void SetupCascades(const ShadowMapJobSettings& settings);
    // The setup job's body (scheduled by Create): light values, casters, matrices.
    static void SetupJob(void* job);
    // The draw items and caster entries of the node queue; grows the caster bounds.
    void CollectCasters();

    bool IsPointLight() const { return lightKind == LightKindPoint; }
    bool IsDirectional() const { return lightKind == LightKindDirectional; }
    // The index of a render node's shadow-casting mode 2: drawn two-sided.
    static constexpr uint32_t TwoSidedCasting = 2;
    static constexpr int32_t LightKindSpot = 0;
    static constexpr int32_t LightKindDirectional = 1;
    static constexpr int32_t LightKindPoint = 2;

    std::atomic<int32_t> referenceCount{1};
    LightSharedData* light = nullptr;
    const MinMaxAABB* receiverBounds = nullptr;
    int32_t projectionMode = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t cube = 0;
    int32_t resolutionShift = 0;
    int32_t customResolution = 0;
    float nearPlaneOffset = 0.0f;
    int32_t format = 3;
    Matrix4x4f stableProjection;
    Matrix4x4f stableCameraToWorld;
    MinMaxAABB casterBounds;
    ShadowCullingContext context;
    DynamicArray<ShadowCasterEntry> casterEntries{LabelTempShared};
    DynamicArray<ShadowDrawItem> drawItems{LabelTempShared};
    // The light's type: 0 spot, 1 directional, 2 point; any other is drawn as a spot light.
    int32_t lightKind = LightKindSpot;
    float range = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    Vector3f lightPosition{0.0f, 0.0f, 0.0f};
    Vector3f lightDirection{0.0f, 0.0f, 1.0f};
    RenderNodeQueue nodeQueue{LabelTempShared};
    Matrix4x4f cascadeWorldToShadow[ShadowMapJobLimits::MaxCascades];
    JobFence setupFence;
    ShadowCascade cascades[ShadowMapJobLimits::MaxCascades];
    // Centre x, y, z and radius squared of each cascade's sphere.
    float cascadeSpheres[ShadowMapJobLimits::MaxCascades][4] = {};
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    int32_t atlasColumns = 1;
    int32_t atlasRows = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t cascadeCounter = 0;
    int32_t cascadeCount = 1;
    Matrix4x4f faceViews[ShadowMapJobLimits::CubeFaces];
    Matrix4x4f faceProjections[ShadowMapJobLimits::CubeFaces];
    Vector3f faceDirections[ShadowMapJobLimits::CubeFaces];
    Matrix4x4f view;
    Matrix4x4f projection;
    uint8_t cascadesAllowed = 0;
    uint8_t screenSpaceShadows = 0;
    uint8_t screenSpaceShadowFiltering = 0;
    uint8_t threadedRendering = 0;
    uint8_t reversedDepth = 0;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;

    ShadowMapJob(const ShadowCullingContext& cameraContext, LightSharedData& lightData, const MinMaxAABB& bounds);
    ~ShadowMapJob();
    ShadowMapJob(const ShadowMapJob&) = delete;
    ShadowMapJob& operator=(const ShadowMapJob&) = delete;
};

// Raises the renderer-kind lists (36 + kind) with the casters of each kind among the caster
// lists, for the registry's current camera and the light's world-to-local matrix.
void NotifyShadowCasterListeners(const CameraCullingResults& results, int32_t recordIndex,
                                 const LightSharedData& light);

// A shader's shadow-caster pass in a sub-shader (its typed pass, of the ShadowDepth type); null
// without one.
const ShaderPassRuntime* FindShadowCasterPass(const Shader& shader, int32_t subShader, int32_t* outPassIndex);
