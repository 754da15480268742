// ShadowMapJob: creation, cascade set-up and release.

#include "render/shadows/shadow_map_job.h"

#include <algorithm>
#include <limits>

#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/shader.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_registry.h"
#include "render/effects/builtin_shader_settings.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/renderers/renderer_kind_callbacks.h"
#include "render/pipeline/renderer_scene.h"
#include "render/renderers/renderer_node.h"

namespace {

// Turns one visible light and its culled casters into a job that can draw the light's shadow map.
// Create waits for the caster culling, tells the listeners, copies the camera's context into a new
// job, fixes the cascades, builds the nodes and picks the map's size and layout. Only then does it
// hand the job to a worker for setup, or run the setup in place when there is no job queue. Jobs
// are counted, and the destructor waits on the setup fence, so a job is not freed under its
// running setup.
constexpr float Large = std::numeric_limits<float>::max();

// Min starts at the largest float and max at the lowest, so the first point the box grows by
// replaces both.
MinMaxAABB EmptyBox() { return MinMaxAABB(Vector3f(Large, Large, Large), Vector3f(-Large, -Large, -Large)); }

// Empty as the callers hand it in: still at the sentinels on every axis of one side.
bool IsEmptyReceiverBox(const MinMaxAABB& box)
{
    return (box.min.x == Large && box.min.y == Large && box.min.z == Large) ||
           (box.max.x == -Large && box.max.y == -Large && box.max.z == -Large);
}

NodePreparationInput CasterInput(const CameraCullingResults& results, const ShadowedLightCullRecord& record)
{
    // The input borrows the list pointers and copies no elements, so results and record must stay
    // unchanged while the nodes are prepared.
    NodePreparationInput input;
    for (int32_t index = 0; index < CullingList::Count; ++index) {
        const RenderableList& list = results.parameters.lists[index];
        input.sceneLists[index] = NodeSceneList{list.bounds, list.entries, list.count};
        const VisibleIndexList& casters = record.casterLists[index];
        input.visibleLists[index] = NodeVisibleList{casters.data, casters.size, casters.capacity};
    }
    input.lodResults = results.parameters.lodResults;
    input.lodResultCount = results.parameters.lodResultCount;
    return input;
}

// The record's two screen-size factors: the light's screen rectangle, the larger over both
// eyes when the camera culls two.
Vector2f ScreenFraction(const ActiveLight& light, const ShadowCullingContext& context)
{
    Vector2f fraction(light.screenRect[0].width, light.screenRect[0].height);
    if (context.twoEyes != 0) {
        // Each axis takes its own maximum: eyes of 0.3 x 0.5 and 0.4 x 0.2 give 0.4 x 0.5, which
        // need not be either eye's rectangle.
        fraction.x = std::max(fraction.x, light.screenRect[1].width);
        fraction.y = std::max(fraction.y, light.screenRect[1].height);
    }
    return fraction;
}

// Ignores the reference count. Create calls it directly on its failing paths, where nobody else
// holds the job yet; the label must match the one Create allocates with.
void DestroyJob(ShadowMapJob* job) { DeleteLabelled(job, LabelTempShared); }

void Zero(Matrix4x4f& matrix) { std::fill(std::begin(matrix.data), std::end(matrix.data), 0.0f); }

}  // namespace

ShadowMapJobSettings ShadowMapJobSettings::Current()
{
    ShadowMapJobSettings settings;
    // A tier outside the table is not used as an index and leaves cascadesAllowed at its default
    // of 1.
    const GraphicsCaps& caps = GetGraphicsCaps();
    settings.quality = CurrentQualityShadowSettings();
    settings.switches = CurrentShadowSwitches();
    settings.limits = ShadowMapLimitsOf(caps);
    settings.formats = ShadowFormatCapsOf(caps);
    settings.reversedDepth = caps.reversedDepthFlag;
    // Without built-in shader settings nothing forbids cascades.
    if (const BuiltinShaderSettings* builtin = GetManager6())
        if (caps.tier >= 0 && caps.tier < BuiltinShaderSettings::TierCount)
            settings.cascadesAllowed = const_cast<BuiltinShaderSettings*>(builtin)->Tier(caps.tier).switchFlag;
    return settings;
}

ShadowMapJob::ShadowMapJob(const ShadowCullingContext& cameraContext, LightSharedData& lightData,
                           const MinMaxAABB& bounds)
    : light(&lightData), receiverBounds(&bounds), casterBounds(EmptyBox())
{
    // Balanced by the Release in the destructor, so the light's shared data outlives the job. The
    // receiver bounds are held as a bare pointer.
    lightData.Retain();
    context.CopyFrom(cameraContext);
    // CopyFrom leaves this pointer alone. It stays null in a job, so code working from the job's
    // context must not read culling parameters through it.
    context.cullingParameters = nullptr;
    for (Matrix4x4f& matrix : cascadeWorldToShadow)
        Zero(matrix);
    for (Matrix4x4f& matrix : faceViews)
        Zero(matrix);
    for (Matrix4x4f& matrix : faceProjections)
        Zero(matrix);
    Zero(view);
    Zero(projection);
    Zero(stableProjection);
    Zero(stableCameraToWorld);
}

ShadowMapJob::~ShadowMapJob()
{
    // Must come first: the setup job works on the node queue and the light that the next lines
    // give up.
    setupFence.Sync();
    nodeQueue.Clear();
    light->Release();
}

void ShadowMapJob::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release makes the writes of threads that released earlier visible to the one that
    // destroys the job.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DestroyJob(this);
}

void ShadowMapJob::SetupCascades(const ShadowMapJobSettings& settings)
{
    const QualityShadowSettings& quality = settings.quality;
    customResolution = light->shadows.customResolution;
    // A higher resolution level gives a smaller shift: level 3 gives 0 and level 0 gives 3.
    resolutionShift = 3 - GetLightShadowResolution(light->shadows.resolution, quality.resolution);

    // Only a directional light seen by a perspective camera is split. Any other case gets one
    // slice from the near clip to the shadow distance, with fractions 0 and 1.
    if (lightKind == LightKindDirectional && context.orthographic == 0) {
        cascadeCount = settings.cascadesAllowed != 0 ? SanitizeCascadeCount(quality.cascades) : 1;
        ComputeCascadeSplits(splitFractions, cascadeCount, context.nearClip, context.shadowDistance, splitDistances,
                             quality.cascadeSplit2, quality.cascadeSplits4);
    } else {
        cascadeCount = 1;
        splitDistances[0] = context.nearClip;
        splitDistances[1] = context.shadowDistance;
        splitFractions[0] = 0.0f;
        splitFractions[1] = 1.0f;
    }
    projectionMode = quality.projection;
    // In any other mode both stable matrices keep the zeros from the constructor.
    if (projectionMode == 1) {
        stableProjection = context.shadowProjection;
        stableCameraToWorld = context.cameraToWorld;
    }
    // The unused slots past the last cascade keep growing, so that no slice test ever meets an
    // empty or reversed range.
    for (int32_t c = cascadeCount + 1; c <= ShadowMapJobLimits::MaxCascades; ++c) {
        splitDistances[c] = splitDistances[c - 1] * ShadowMapConstants::UnusedSplitGrowth;
        splitFractions[c] = splitFractions[c - 1] * ShadowMapConstants::UnusedSplitGrowth;
    }
    for (int32_t c = 0; c < ShadowMapJobLimits::MaxCascades; ++c) {
        cascadeSpheres[c][0] = cascadeSpheres[c][1] = cascadeSpheres[c][2] = 0.0f;
        // The fourth value is a squared radius. No squared distance is below a negative number, so
        // a point-in-sphere test fails on this slot until a real sphere replaces it.
        cascadeSpheres[c][3] = -ShadowCascadeConstants::SentinelRadius * ShadowCascadeConstants::SentinelRadius;
        if (c >= cascadeCount)
            Zero(cascadeWorldToShadow[c]);
    }
    cascadesAllowed = settings.cascadesAllowed;
    screenSpaceShadows = settings.switches.screenSpaceShadows;
    screenSpaceShadowFiltering = settings.switches.screenSpaceShadowFiltering;
    threadedRendering = settings.switches.threadedRendering;
    qualityShadows = quality.shadows;
    qualityShadowDistance = quality.distance;
    nearPlaneOffset = quality.nearPlaneOffset;
}

ShadowMapJob* ShadowMapJob::Create(CameraCullingResults& results, const ActiveLight& light,
                                   const MinMaxAABB& receiverBounds, const ShadowMapJobSettings& settings)
{
    // These refusals come before anything is allocated or any listener is called, so they can
    // simply return.
    if (IsEmptyReceiverBox(receiverBounds) || light.sharedData == nullptr || results.shadowCullingContext == nullptr)
        return nullptr;
    // The sign is tested first, because a negative slot cast to unsigned would become a huge
    // index.
    if (light.slot < 0 || uint32_t(light.slot) >= results.shadowedLights.Size())
        return nullptr;
    ShadowedLightCullRecord& record = results.shadowedLights[uint32_t(light.slot)];
    // The caster lists belong to the culling job until this fence is synced; everything below
    // reads them.
    record.casterCullFence.Sync();

    // The casters are seen by this camera's shadows as its own visible renderers are.
    GlobalCallbacks::Get().Invoke<GlobalList::CameraVisibleLists>(
        static_cast<const VisibleIndexList*>(record.casterLists),
        static_cast<const RenderableList*>(results.parameters.lists));
    NotifyShadowCasterListeners(results, light.slot, *light.sharedData);

    // The job starts with one reference, which passes to the caller on success. From here on, each
    // failing exit has to destroy it.
    ShadowMapJob* job = NewLabelled<ShadowMapJob>(LabelTempShared, *results.shadowCullingContext, *light.sharedData,
                                                  receiverBounds);
    // Must be set before SetupCascades, which chooses between split and single slice by the light
    // kind.
    job->lightKind = light.sharedData->type;
    job->reversedDepth = settings.reversedDepth;
    job->SetupCascades(settings);

    PrepareRenderNodes(CasterInput(results, record), NodePreparationFlag::ShadowPass, job->nodeQueue);
    // Without a caster there is nothing to draw, so the light gets no job and no map.
    if (job->nodeQueue.NodeCount() == 0) {
        DestroyJob(job);
        return nullptr;
    }

    // Reads the shift and custom resolution that SetupCascades stored, so it cannot move above
    // that call.
    const int32_t size =
        ComputeShadowMapSize(job->context, job->lightKind, ScreenFraction(light, job->context), job->resolutionShift,
                             job->customResolution, settings.limits, "", light.sharedData->ownerInstanceId);
    ShadowMapLayout layout;
    if (!ChooseShadowMapLayout(job->lightKind, size, job->cascadeCount, settings.formats, layout)) {
        DestroyJob(job);
        return nullptr;
    }
    job->width = layout.width;
    job->height = layout.height;
    job->format = layout.format;
    job->cube = layout.cube;

    // Has to stay the last step: once scheduled, the worker owns the fields, so everything the
    // setup reads is written above and nothing below touches the job.
    if (JobQueue* queue = JobQueue::Get())
        queue->ScheduleJobWithoutDependency(job->setupFence, &ShadowMapJob::SetupJob, job, 0);
    else
        SetupJob(job);
    return job;
}

void NotifyShadowCasterListeners(const CameraCullingResults& results, int32_t recordIndex,
                                 const LightSharedData& light)
{
    constexpr int32_t KindCount = CameraCullingResults::RendererKindCount;
    bool any = false;
    bool listened[KindCount] = {};
    // The inner assignment runs first, so one pass records each kind's answer and also whether any
    // kind has listeners.
    for (int32_t kind = 0; kind < KindCount; ++kind)
        any |= listened[kind] = RendererKindHasListeners(uint32_t(kind));
    // Leaves before the caster lists are walked, so a scene without listeners pays only for the
    // check above.
    if (!any)
        return;
    const ShadowedLightCullRecord& record = results.shadowedLights[uint32_t(recordIndex)];
    CameraRegistry* registry = GetCameraRegistry();
    // Stays null when there is no registry, and is passed to the listeners as it is.
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    DynamicArray<RendererNode*> nodes(Label68);
    for (int32_t kind = 0; kind < KindCount; ++kind) {
        if (!listened[kind])
            continue;
        // One array serves all kinds, so it is emptied here; otherwise the previous kind's nodes
        // would be reported again.
        nodes.Resize(0);
        for (int32_t list = 0; list < CullingList::Count; ++list) {
            const VisibleIndexList& casters = record.casterLists[list];
            const RenderableList& renderables = results.parameters.lists[list];
            for (int32_t position = 0; position < casters.size; ++position) {
                const int32_t index = casters.data[position];
                // An index outside the renderable list is skipped, not treated as an error.
                if (index < 0 || index >= renderables.count)
                    continue;
                RendererNode* node = renderables.entries[index].node;
                // The masked flags hold a single kind number, so a node matches one kind at most
                // and is not reported under two.
                if (node != nullptr && (node->flags & RendererFlags::KindMask) == uint32_t(kind))
                    nodes.PushBack(node);
            }
        }
        if (!nodes.Empty())
            InvokeRendererKindList(uint32_t(kind), nodes.Data(), int32_t(nodes.Size()), camera, &light.worldToLight);
    }
}

const ShaderPassRuntime* FindShadowCasterPass(const Shader& shader, int32_t subShader, int32_t* outPassIndex)
{
    return shader.GetTypedPass(subShader, outPassIndex);
}
