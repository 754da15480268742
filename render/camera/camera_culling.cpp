// The camera's side of culling: the request's guards and pre-cull message, the culling
// parameters (planes, view, layer distances), the five renderable lists, the per-manager LOD
// selections, the replacement shader and the shadow culling context; then the culling step.

#include <algorithm>
#include <new>
#include <vector>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/services/terrain_interface.h"
#include "core/services/visibility_interface.h"
#include "core/text/format_string.h"
#include "graphics/shader.h"
#include "graphics/shaders/shader_name_to_index.h"
#include "objects/camera_script_slots.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/object_ref.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_culling_step.h"
#include "render/camera/culling_request.h"
#include "render/camera/frustum_planes.h"
#include "render/pipeline/bounding_sphere_group.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/pipeline/renderer_scene.h"
#include "render/pipeline/scene_cull_jobs.h"
#include "render/pipeline/standalone_node_list.h"
#include "render/renderers/lod_group_manager.h"
#include "render/renderers/renderer.h"
#include "render/shadows/shadow_culling_context.h"
#include "runtime/time_manager.h"

namespace {

// Until the render setup decides the camera's effective path, the cull takes the stored one,
// and the project's choice (-1) as the forward path.
constexpr int32_t ForwardRenderingPath = 1;

int32_t CullingRenderingPath(const Camera& camera)
{
    const int32_t path = camera.GetRenderingPath();
    return path == CameraDefaults::ProjectRenderingPath ? ForwardRenderingPath : path;
}

// Id 0 means no shader and skips the lookup. The type test is there because an instance id can
// name other kinds of object; one that is not a shader gives null, which the caller treats as no
// replacement shader.
Shader* ResolveShader(int32_t instanceId)
{
    NativeObject* object = instanceId != 0 ? ObjectRef::FindOrLoad(instanceId) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Shader::typeRecord) ? static_cast<Shader*>(object) : nullptr;
}

// Null and empty names both give -1, the value also stored when there is no replacement shader.
int32_t TagIndexOf(const char* tagName)
{
    return tagName != nullptr && tagName[0] != '\0' ? ShaderNameToIndex(tagName) : -1;
}


// The script-facing sphere groups follow this camera's cull: their spheres are tested after the
// visibility query, through the runtime's result when the camera queried it.
void UpdateSphereGroups(Camera& camera, CameraCullingResults& results)
{
    VisibilityInterface* runtime = GetVisibilityInterface();
    // SetUpVisibilityList sets both usesVisibilityRuntime and visibilityQuery, so this has to run
    // after FillCullingInputs. The query's fence is passed along with the result because the query
    // jobs may still be running.
    const void* queryResult = results.usesVisibilityRuntime != 0 && runtime != nullptr && results.visibilityQuery != nullptr
                                  ? runtime->GetOcclusionBuffer(results.visibilityQuery)
                                  : nullptr;
    UpdateBoundingSphereGroups(results.parameters, &camera, queryResult, results.visibilityQueryFence);
}

}  // namespace

// Refuses a disabled camera unless the caller puts IgnoreDisabled into extraFlags.
bool Camera::Cull(CameraCullingResults& results, uint32_t extraFlags)
{
    CullingRequest request;
    request.camera = this;
    request.flags = extraFlags | CullingFlag::CullLights | (GetOcclusionCulling() ? CullingFlag::UseBakedVisibility : 0u);
    return CullWithRequest(request, results);
}

// The tag name counts only together with a replacement shader; with none, CullWithRequest falls
// back to the camera's own shader and tag. A disabled camera is culled too.
bool Camera::CullForRender(CameraCullingResults& results, Shader* replacement, const char* tagName)
{
    CullingRequest request;
    request.camera = this;
    request.replacementShader = replacement;
    request.replacementTag = replacement != nullptr ? TagIndexOf(tagName) : -1;
    request.flags = CullingFlag::IgnoreDisabled | CullingFlag::CullLights |
                    (GetOcclusionCulling() ? CullingFlag::UseBakedVisibility : 0u);
    return CullWithRequest(request, results);
}

// The early returns of false leave results untouched. After them the order follows what each step
// reads: the inputs, the visibility query they enable, the renderable lists, the replacement
// shader, the shadow context that copies it, and last the culling step.
bool Camera::CullWithRequest(const CullingRequest& request, CameraCullingResults& results)
{
    if (culling != 0) {
        ReportAt(FormatString("Camera %s is asked to cull while it is culling; culls do not nest, nothing is culled",
                              GetEntity() != nullptr ? GetEntity()->GetName() : "")
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return false;
    }
    if (!HasValidParameters())
        return false;
    // Sent before the enabled test and before the camera's settings are read into the record, so a
    // script that moves the camera, alters its settings or disables it in this callback affects
    // this very cull.
    MessageData empty;
    SendMessage(CameraPreCullMessage, &empty);
    NotifyCameraScripts(CameraScriptCallback::PreCull, this);
    if (!(IsOwnerActive() && IsEnabled()) && (request.flags & CullingFlag::IgnoreDisabled) == 0)
        return false;

    // No return lies between this and the reset below. One added in between would leave the flag
    // set, and each later cull of this camera would be refused with the error above.
    culling = 1;
    FillCullingInputs(request, CullingRenderingPath(*this), results);
    TerrainInterface* terrain = GetTerrainManagerSlot();
    if (terrain != nullptr && results.parameters.layerMask != 0)
        terrain->CullForCamera(this, results.parameters);
    if (results.usesVisibilityRuntime != 0)
        ScheduleVisibilityQueryJobs(results);
    UpdateSphereGroups(*this, results);
    // The lists gathered next hold plain pointers into the scene's bounds and entries, so pending
    // renderer updates and dirty bounds are settled first. Done later, the cull could test
    // outdated boxes.
    Renderer::ProcessPendingUpdates(false);
    if (RendererScene* scene = RendererScene::Get())
        scene->UpdateDirtyBounds();
    CollectRenderableLists(results);

    // The request's shader wins over the camera's own and brings its own tag, even when that is
    // -1. A camera shader id that does not resolve ends in the last branch, as if none were set.
    if (request.replacementShader != nullptr) {
        results.replacementShader = request.replacementShader;
        results.replacementTag = request.replacementTag;
    } else if (Shader* shader = ResolveShader(GetReplacementShaderId())) {
        results.replacementShader = shader;
        results.replacementTag = TagIndexOf(GetReplacementTag().c_str());
    } else {
        results.replacementShader = nullptr;
        results.replacementTag = -1;
    }

    // A context already in the record is kept. It points at results.parameters, so it must not
    // outlive the record, and it copies the replacement shader and tag, which is why those are
    // settled first.
    if ((request.flags & CullingFlag::CullLights) != 0 && results.shadowCullingContext == nullptr) {
        void* storage = MemAlloc(sizeof(ShadowCullingContext), alignof(ShadowCullingContext), LabelTempShared, 0);
        ShadowCullingContext* context = new (storage) ShadowCullingContext();
        context->replacementShader = results.replacementShader;
        context->replacementTag = results.replacementTag;
        context->cullingParameters = &results.parameters;
        results.shadowCullingContext = context;
    }

    const bool culled = RunCameraCulling(*this, results);
    // Set whatever RunCameraCulling answered: it marks that the cull ran to its end, while the
    // return value carries that step's own answer.
    results.culled = 1;
    culling = 0;
    return culled;
}

void Camera::FillCullingInputs(const CullingRequest& request, int32_t renderingPath, CameraCullingResults& results)
{
    RendererScene* scene = RendererScene::Get();
    const uint8_t* block = (request.flags & CullingFlag::UseBakedVisibility) != 0 && scene != nullptr
                               ? scene->GetBlockHandle()
                               : nullptr;
    // The answer can be ignored: when no query context comes about, usesVisibilityRuntime stays 0,
    // and the block and gate states below become null.
    results.SetUpVisibilityList(block, scene != nullptr ? scene->GetStaticEntryCount() : 0);
    CullingParameters& parameters = results.parameters;
    SetupCullingParameters(parameters);
    parameters.visibilityBlock = results.usesVisibilityRuntime != 0 ? block : nullptr;
    // The scene needs no null test here: usesVisibilityRuntime is 1 only with a non-null block,
    // and the block is non-null only when there is a scene.
    parameters.gateStates = results.usesVisibilityRuntime != 0 ? scene->GetPortalStates() : nullptr;
    parameters.cullLights = (request.flags & CullingFlag::CullLights) != 0 ? 1 : 0;
    parameters.cullForTwoEyes = (request.flags & CullingFlag::CombinedStereo) != 0 ? 1 : 0;
    parameters.renderingPath = renderingPath;
    parameters.optionWords[0] = request.optionWords[0];
    parameters.optionWords[1] = request.optionWords[1];
    parameters.valid = 1;
    results.cameraKind = cameraKind;
}

void Camera::SetupCullingParameters(CullingParameters& parameters)
{
    parameters.cullingMatrix = GetCullingMatrix();
    parameters.cameraPosition = GetPosition();
    Plane planes[6];
    float farBase = 0.0f;
    CalculateFrustumPlanes(planes, parameters.cullingMatrix, farClip, farBase, false);

    CullingViewDescription view;
    view.orthographic = orthographic;
    view.position = parameters.cameraPosition;
    view.fieldOfView = GetFieldOfView();
    view.orthographicSize = orthographicSize;
    Rectf target;
    GetTargetRect(target, stereoRendering != 0);
    const Rectf& viewport = normalizedViewportRect;
    // The viewport is clipped to the target before its height is taken. For a target 1080 high at
    // y 0, a viewport with y 0.5 and height 0.75 runs from 540 to 1350, is cut at 1080 and gives
    // 540. One wholly outside makes y1 - y0 negative, which becomes 0.
    const float y0 = std::max(target.y + viewport.y * target.height, target.y);
    const float y1 = std::min(target.y + viewport.y * target.height + viewport.height * target.height,
                              target.y + target.height);
    view.viewportHeight = int32_t(std::max(0.0f, y1 - y0));

    parameters.SetPlanes(view, cullingMask.bits, planes, 6);
    parameters.farPlaneNormal = planes[FrustumPlane::Far].normal;
    if (sphericalLayerCulling != 0) {
        // Spherical distances are copied as stored, zeros included; only the planar branch
        // replaces a zero by the far clip distance and adds farBase.
        std::copy(layerCullDistances, layerCullDistances + CullingParameters::LayerCount, parameters.layerDistances);
        parameters.layerDistanceMode = LayerDistanceMode::Spherical;
    } else {
        ComputeLayerDistances(parameters.layerDistances, farBase);
        parameters.layerDistanceMode = LayerDistanceMode::Planar;
    }
}

void Camera::ComputeLayerDistances(float out[32], float farBase) const
{
    // A stored 0 means the layer has no distance of its own. With farClip 1000 and farBase 2, a
    // layer set to 50 gets 52 and one left at 0 gets 1002.
    for (int32_t layer = 0; layer < CullingParameters::LayerCount; ++layer)
        out[layer] = (layerCullDistances[layer] != 0.0f ? layerCullDistances[layer] : farClip) + farBase;
}

void Camera::CollectRenderableLists(CameraCullingResults& results)
{
    CullingParameters& parameters = results.parameters;
    // Emptied first, since without a scene or a terrain manager their lists are not written below
    // and would keep pointers from an earlier cull.
    for (RenderableList& list : parameters.lists)
        list = RenderableList();
    if (RendererScene* scene = RendererScene::Get()) {
        const int32_t staticCount = scene->GetStaticEntryCount();
        parameters.lists[CullingList::Static] = {scene->GetBounds(), scene->GetEntries(), staticCount};
        parameters.lists[CullingList::Dynamic] = {scene->GetDynamicBounds(), scene->GetDynamicEntries(),
                                                  scene->GetDynamicEntryCount()};
        parameters.lists[CullingList::SceneOneFrame] = scene->GetOneFrameRenderers().AsRenderableList();
    }
    parameters.lists[CullingList::CameraOneFrame] = oneFrameRenderers.AsRenderableList();
    if (TerrainInterface* terrain = GetTerrainManagerSlot()) {
        terrain->FillRenderableList(this, results.terrainEntries, results.terrainBounds);
        // Entries and bounds are parallel arrays, so the smaller size counts: 12 entries with 10
        // boxes give a list of 10.
        parameters.lists[CullingList::Terrain] = {
            results.terrainBounds.Data(), results.terrainEntries.Data(),
            int32_t(std::min(results.terrainEntries.Size(), results.terrainBounds.Size()))};
    }
    // The nodes every camera draws come first, as the scene's one-frame renderers do.
    results.visibleStandaloneNodes.Resize(0);
    if (RendererScene* scene = RendererScene::Get())
        AppendVisibleStandaloneNodes(parameters, scene->GetStandaloneNodes(), results.visibleStandaloneNodes);
    AppendVisibleStandaloneNodes(parameters, standaloneNodes, results.visibleStandaloneNodes);
    // Takes its sizes from the counts of the renderable lists, so it has to follow the last list
    // filled above.
    results.AllocateVisibleLists();
    ComputeLodResults(results);
}

void Camera::ComputeLodResults(CameraCullingResults& results)
{
    std::vector<LodGroupManager*> managers;
    CollectLodManagers(this, managers, false);
    CullingParameters& parameters = results.parameters;
    results.lodData.Resize(0);
    if (!results.lodData.ResizeZeroFilled(uint32_t(managers.size()), LabelTempShared)) {
        parameters.lodResults = nullptr;
        parameters.lodResultCount = 0;
        return;
    }
    CameraLodParameters lod;
    lod.orthographic = parameters.view.orthographic;
    lod.position = parameters.view.position;
    lod.fieldOfView = parameters.view.fieldOfView;
    lod.orthographicSize = parameters.view.orthographicSize;
    const TimeManager* time = TimeManager::Get();
    const float deltaTime = time != nullptr ? time->GetActiveDelta() : 0.0f;
    // Slot i belongs to manager i. A null manager is passed over but keeps its zero-filled slot,
    // so the indices after it do not shift.
    for (size_t index = 0; index < managers.size(); ++index)
        if (managers[index] != nullptr)
            results.lodData[uint32_t(index)] = managers[index]->ComputeForCamera(lod, this, deltaTime);
    // Taken once the array has its final size; resizing lodData later could leave the parameters
    // with a dangling pointer.
    parameters.lodResults = results.lodData.Data();
    parameters.lodResultCount = results.lodData.Size();
}
