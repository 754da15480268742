/*
 * Keeps the cameras in two depth-ordered lists, one for those with a target texture and one for
 * those drawing to displays, and walks them to render. Cameras are held as instance ids and
 * resolved at each use, so an id that no longer resolves is skipped. While a render loop runs,
 * additions and removals are queued, and ApplyPendingChanges carries them out at its end. The
 * drawing itself is done by the callbacks given to SetRenderSteps. Projectors, ordered by queue,
 * and render-object listeners are kept here too.
 */
#include "render/camera/camera_registry.h"

#include <algorithm>

#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "core/startup/global_run_flag.h"
#include "graphics/shaders/grab_textures.h"
#include "graphics/shaders/shader_reevaluation.h"
#include "graphics/shaders/shader_time_values.h"
#include "objects/instance_id_map.h"
#include "render/camera/camera.h"
#include "render/pipeline/renderer_scene.h"
#include "runtime/frame_service_slots.h"

namespace {

constexpr int32_t GeometryQueue = 2000;
constexpr int32_t ProjectorQueue = 2501;

// Only cameras in memory: a camera removes itself before it goes, and nothing is loaded
// while a render loop runs.
Camera* ResolveCamera(int32_t instanceId)
{
    if (instanceId == 0)
        return nullptr;
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* object = map != nullptr ? map->Find(instanceId) : nullptr;
    // The id may belong to another kind of object, so the type is checked before the cast.
    return object != nullptr && object->IsDerivedFrom(Camera::typeRecord) ? static_cast<Camera*>(object) : nullptr;
}

bool IsActiveAndEnabled(const Camera& camera) { return camera.IsOwnerActive() && camera.IsEnabled(); }

bool IsDisplayActive(int32_t display)
{
    const FrameServiceSlots& services = GetFrameServiceSlots();
    if (services.GetDisplayCount != nullptr && display >= services.GetDisplayCount())
        return false;
    // Without a display service only display 0 counts as active.
    return services.IsDisplayActive != nullptr ? services.IsDisplayActive(display) : display == 0;
}

}  // namespace

// The listener list is linked through its own nodes, so its head must be set up before anything is
// appended.
CameraRegistry::CameraRegistry() { renderObjectListeners.InitEmptyHead(); }

// Listeners may outlive the registry; unlinking them leaves none pointing at a destroyed head.
CameraRegistry::~CameraRegistry() { UnlinkRenderObjectListeners(); }

Camera* CameraRegistry::GetCurrentCamera() const { return ResolveCamera(currentCameraId); }

void CameraRegistry::SetCurrentCamera(Camera* camera) { currentCameraId = NativeObject::InstanceIdOrZero(camera); }

void CameraRegistry::Erase(std::vector<int32_t>& list, int32_t id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

// Goes in front of the first camera with a greater depth, so equal depths keep the order in which
// they were added: a new depth 0 put into 0, 0, 5 becomes third.
void CameraRegistry::Insert(std::vector<int32_t>& list, Camera& camera)
{
    const float depth = camera.GetDepth();
    auto position = list.begin();
    for (; position != list.end(); ++position) {
        const Camera* other = ResolveCamera(*position);
        if (other != nullptr && other->GetDepth() > depth)
            break;
    }
    list.insert(position, camera.GetInstanceId());
}

// Also serves to move a camera already registered: it is taken out of both lists first, then
// inserted by its present target and depth.
void CameraRegistry::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceId();
    if (rendering != 0) {
        // The latest request wins: an addition cancels a queued removal of the same camera, and
        // RemoveCamera does the reverse, so an id is never queued in both.
        Erase(pendingRemovals, id);
        pendingAdditions.push_back(id);
        return;
    }
    Erase(pendingAdditions, id);
    Erase(pendingRemovals, id);
    Erase(onscreen, id);
    Erase(offscreen, id);
    // The list is chosen here, so a camera whose target texture changes must be added again to
    // move across.
    Insert(camera.GetTargetTexture() != nullptr ? offscreen : onscreen, camera);
}

void CameraRegistry::RemoveCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceId();
    Erase(pendingAdditions, id);
    Erase(pendingRemovals, id);
    if (rendering != 0) {
        pendingRemovals.push_back(id);
    } else {
        Erase(onscreen, id);
        Erase(offscreen, id);
    }
    // A removed current camera is replaced by the front of the onscreen list, which has the lowest
    // depth, or by none when that list is empty.
    if (currentCameraId == id)
        currentCameraId = onscreen.empty() ? 0 : onscreen.front();
}

// Must run with rendering at 0; otherwise the calls below would only queue the changes again.
void CameraRegistry::ApplyPendingChanges()
{
    // Moved out first because RemoveCamera and AddCamera edit the pending vectors, which would
    // upset a loop over them.
    const std::vector<int32_t> removals = std::move(pendingRemovals);
    pendingRemovals.clear();
    for (int32_t id : removals)
        if (Camera* camera = ResolveCamera(id))
            RemoveCamera(*camera);
    const std::vector<int32_t> additions = std::move(pendingAdditions);
    pendingAdditions.clear();
    for (int32_t id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
}

namespace {

// Shaders whose programs failed while the camera drew are rebuilt before the next camera draws
// with them; the camera's grab textures go back to the pool.
void AfterCameraRendered()
{
    ShaderReevaluationHook();
    ReleaseGrabTextures();
}

}  // namespace

template <class Visit>
void CameraRegistry::ForEachCamera(const std::vector<int32_t>& list, Visit&& visit) const
{
    // A copy: the visit may retarget a camera outside a loop, which moves it between lists.
    const std::vector<int32_t> ids = list;
    for (int32_t id : ids)
        if (Camera* camera = ResolveCamera(id))
            visit(*camera);
}

void CameraRegistry::RenderOffscreenCameras()
{
    // From here until the flag drops, AddCamera and RemoveCamera leave both lists alone.
    rendering = 1;
    RendererScene* scene = RendererScene::Get();
    ForEachCamera(offscreen, [&](Camera& camera) {
        if (scene != nullptr)
            scene->BeginCameraRender();
        SetCurrentCamera(&camera);
        // A disabled camera draws nothing but still gets the begin and end calls and has its
        // renderer list cleared.
        if (IsActiveAndEnabled(camera) && renderStep != nullptr) {
            SetShaderTimeValues(ShaderTimeFromEngine);
            renderStep(camera, renderStepData);
        }
        camera.ClearRendererList(0);
        if (scene != nullptr)
            scene->EndCameraRender();
        AfterCameraRendered();
    });
    rendering = 0;
    ApplyPendingChanges();
}

void CameraRegistry::RenderDisplayCameras(int32_t displayIndex, CameraCallback callback, void* userData)
{
    rendering = 1;
    RendererScene* scene = RendererScene::Get();
    ForEachCamera(onscreen, [&](Camera& camera) {
        // Cameras for other displays are left before any scene call, so their renderer lists are
        // not cleared here either.
        if (camera.GetTargetDisplay() != displayIndex || !IsDisplayActive(displayIndex))
            return;
        if (scene != nullptr)
            scene->BeginCameraRender();
        SetCurrentCamera(&camera);
        const bool active = IsActiveAndEnabled(camera);
        // A stereo camera falls through to the plain step when the global flag is off. With the
        // flag on, it draws in stereo or not at all.
        if (active && camera.IsStereoEnabled() && GetGlobalFlag()) {
            // The stereo render comes with the VR render path; without a manager that lets
            // stereo go ahead this frame the camera renders nothing.
            VrManager* vr = GetVrManager();
            if (vr != nullptr && vr->ShouldRenderStereo() && stereoStep != nullptr) {
                SetShaderTimeValues(ShaderTimeFromEngine);
                stereoStep(camera, renderStepData);
            }
        } else if (active && renderStep != nullptr) {
            SetShaderTimeValues(ShaderTimeFromEngine);
            renderStep(camera, renderStepData);
        }
        camera.ClearRendererList(0);
        if (scene != nullptr)
            scene->EndCameraRender();
        AfterCameraRendered();
        // Called for each camera that belongs to this display, even one that was inactive and drew
        // nothing.
        if (callback != nullptr)
            callback(camera, userData);
    });
    rendering = 0;
    ApplyPendingChanges();
}

// Clears list 0 of every camera, including those the render loops passed over, for example because
// their display was inactive.
void CameraRegistry::ClearOneFrameRenderers()
{
    if (RendererScene* scene = RendererScene::Get())
        scene->ClearOneFrameRenderers();
    ForEachCamera(offscreen, [](Camera& camera) { camera.ClearRendererList(0); });
    ForEachCamera(onscreen, [](Camera& camera) { camera.ClearRendererList(0); });
}

bool CameraRegistry::AnyCameraWantsMotionVectors() const
{
    // Nothing is called back during this walk, so it goes over the lists directly without copying
    // them.
    for (const std::vector<int32_t>* list : {&onscreen, &offscreen})
        for (int32_t id : *list)
            if (const Camera* camera = ResolveCamera(id))
                if (IsActiveAndEnabled(*camera) && (camera->GetDepthTextureMode() & DepthTextureMode::MotionVectors) != 0)
                    return true;
    return false;
}

void CameraRegistry::StorePreviousViewProjections()
{
    ForEachCamera(onscreen, [](Camera& camera) { camera.StorePreviousViewProjection(); });
    ForEachCamera(offscreen, [](Camera& camera) { camera.StorePreviousViewProjection(); });
}

// Only onscreen cameras are visited; those with a target texture are left out.
void CameraRegistry::RefreshAspects()
{
    ForEachCamera(onscreen, [](Camera& camera) { camera.RefreshAspect(); });
}

void CameraRegistry::OnSurfaceReleased(const RenderSurface* surface, const RenderTexture* texture)
{
    const auto visit = [&](Camera& camera) { camera.OnSurfaceReleased(surface, texture); };
    ForEachCamera(offscreen, visit);
    ForEachCamera(onscreen, visit);
}

// Only offscreen cameras can have a target texture, so the onscreen list needs no visit.
void CameraRegistry::OnRenderTextureDestroyed(const RenderTexture* texture)
{
    // The walk runs over a copy: the camera that drew into the texture moves to the screen's list.
    ForEachCamera(offscreen, [&](Camera& camera) { camera.OnRenderTextureDestroyed(texture); });
}

void CameraRegistry::AddProjector(Projector& projector, int32_t queue)
{
    // Finds the first entry with a greater queue, so projectors of equal queue stay in the order
    // they were added: 2501 put into 2000, 2501, 3000 lands between 2501 and 3000.
    const auto position = std::upper_bound(projectors.begin(), projectors.end(), queue,
                                           [](int32_t value, const ProjectorEntry& entry) { return value < entry.queue; });
    projectors.insert(position, ProjectorEntry{queue, &projector});
}

void CameraRegistry::RemoveProjector(Projector& projector)
{
    // Removes the projector's entries from all queues, so the caller need not know which one it
    // was added with.
    projectors.erase(std::remove_if(projectors.begin(), projectors.end(),
                                    [&](const ProjectorEntry& entry) { return entry.projector == &projector; }),
                     projectors.end());
}

void CameraRegistry::AddRenderObjectListener(RenderObjectListener& listener)
{
    ListNode::Append(renderObjectListeners, listener);
}

void CameraRegistry::RunRenderObjectCallbacks()
{
    if (renderObjectListeners.IsEmptyHead())
        return;
    // The walk runs over a list of its own, each listener going back to the registry's list
    // just before its call: a listener linked during a call lands behind the walk, and one
    // unlinked during it simply leaves whichever list holds it.
    ListNode walk;
    walk.InitEmptyHead();
    // Append takes the node out of the list that holds it, and that is what empties the registry's
    // list and ends the loop.
    while (!renderObjectListeners.IsEmptyHead())
        ListNode::Append(walk, *renderObjectListeners.Next());
    while (!walk.IsEmptyHead()) {
        RenderObjectListener& listener = static_cast<RenderObjectListener&>(*walk.Next());
        ListNode::Append(renderObjectListeners, listener);
        // The listener is not touched after its call, so it may unlink itself during it.
        if (listener.run != nullptr)
            listener.run(listener.owner);
    }
}

void CameraRegistry::UnlinkRenderObjectListeners()
{
    while (!renderObjectListeners.IsEmptyHead())
        ListNode::Unlink(*renderObjectListeners.Next());
}

void CameraRegistry::SetRenderSteps(CameraCallback render, CameraCallback stereo, void* userData)
{
    renderStep = render;
    stereoStep = stereo;
    renderStepData = userData;
}

// Also drops the render steps, so the loops draw nothing until SetRenderSteps is called again.
void CameraRegistry::Clear()
{
    currentCameraId = 0;
    onscreen.clear();
    offscreen.clear();
    pendingAdditions.clear();
    pendingRemovals.clear();
    projectors.clear();
    UnlinkRenderObjectListeners();
    rendering = 0;
    renderStep = nullptr;
    stereoStep = nullptr;
    renderStepData = nullptr;
}

CameraRegistry* GetCameraRegistry()
{
    // Built on the first call and shared from then on, so the result is never null.
    static CameraRegistry registry;
    return &registry;
}

// Negative queues and the plain geometry queue move to 2501, and all others are kept: -1 and 2000
// give 2501, while 2001 and 3000 stay.
int32_t ProjectorRenderQueue(int32_t materialQueue)
{
    return materialQueue < 0 || materialQueue == GeometryQueue ? ProjectorQueue : materialQueue;
}
