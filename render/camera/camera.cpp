/*
 * Carries a camera through its life and guards its parameters, while the matrices themselves are
 * computed lazily. Setters store a value and raise the dirty bytes of the matrices that depend on
 * it; code that writes fields directly, such as a reset, raises them itself. Joining the manager
 * puts the camera in the registry, and a change of depth takes it out and in again so that its
 * place is current. Transform changes arrive as messages through a handler registered once for the
 * class, and a change of the eye mask is passed on to the VR manager when there is one.
 */
#include "render/camera/camera.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/log/report.h"
#include "core/services/module_interface_slots.h"
#include "core/services/vr_manager.h"
#include "graphics/texture/screen_manager.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/transform/transform.h"
#include "render/camera/camera_registry.h"
#include "render/lighting/shadow_map_cache.h"
#include "render/renderers/lod_group_manager.h"
#include "scripting/behaviour.h"
#include "serialize/transfer_rename.h"

namespace {

std::atomic<int32_t> nextCameraId{1};

void HandleTransformChanged(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    (void)messageId;
    (void)data;
    // The cast is unchecked. It relies on InitializeClass registering this handler under the
    // camera's own type record.
    static_cast<Camera*>(receiver)->OnTransformChanged();
}

}  // namespace

void Camera::RegisterClass()
{
    RegisterNativeClass<Camera, EnabledComponent>("Camera", {.initialise = &InitializeClass});
}

void Camera::InitializeClass()
{
    MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged,
                                        GetNonObjectTypeRecord(NonObjectTypeId::Integer));
    TransferRename::RegisterRenamedFieldForClassTree(typeRecord.name, FormerOrthographicFieldName,
                                                     OrthographicFieldName);
}

Camera::Camera(MemoryLabel label, CreateMode mode)
    : EnabledComponent(label, mode), cameraId(nextCameraId.fetch_add(1)), postRenderCallbacks(label)
{
    commandBufferEvents.Construct(CommandBufferEventCount);
    // The camera owns the cache for its whole life and the destructor gives it up.
    // GetShadowMapCache dereferences the pointer without a test, so it has to be set here.
    shadowMapCache = ShadowMapCache::Create();
}

Camera::~Camera() { ShadowMapCache::Destroy(shadowMapCache); }

bool Camera::AddPostRenderCallback(PostRenderCallback callback, void* userData)
{
    // A null function is refused here because RunPostRenderCallbacks calls each entry without a
    // check. The same pair added twice is stored twice and runs twice.
    return callback != nullptr && postRenderCallbacks.PushBack(PostRenderEntry{callback, userData});
}

// Compacts the array in place and keeps the order of what remains. Removing A from A, B, A, C
// moves B to slot 0 and C to slot 1, then cuts the size to 2. A pair that is not present leaves
// the array as it was.
void Camera::RemovePostRenderCallback(PostRenderCallback callback, void* userData)
{
    uint32_t kept = 0;
    for (uint32_t index = 0; index < postRenderCallbacks.Size(); ++index) {
        const PostRenderEntry entry = postRenderCallbacks[index];
        if (entry.callback != callback || entry.userData != userData)
            postRenderCallbacks[kept++] = entry;
    }
    postRenderCallbacks.Resize(kept);
}

void Camera::RunPostRenderCallbacks()
{
    // A callback may add or remove others: the walk reads the array afresh each step.
    for (uint32_t index = 0; index < postRenderCallbacks.Size(); ++index)
        postRenderCallbacks[index].callback(*this, postRenderCallbacks[index].userData);
}

// ======== Life cycle ========

void Camera::Reset()
{
    EnabledComponent::Reset();
    normalizedViewportRect = Rectf(0.0f, 0.0f, CameraDefaults::Unit, CameraDefaults::Unit);
    backgroundColor = CameraDefaults::BackgroundColor;
    depth = 0.0f;
    nearClip = CameraDefaults::NearClip;
    farClip = CameraDefaults::FarClip;
    orthographicSize = CameraDefaults::OrthographicSize;
    fieldOfView = CameraDefaults::FieldOfView;
    renderingPath = CameraDefaults::ProjectRenderingPath;
    aspect = CameraDefaults::Unit;
    orthographic = 0;
    hdr = 0;
    opaqueSortMode = 0;
    transparencySortMode = 0;
    clearFlags = CameraDefaults::ClearWithSky;
    // The fields above were written without their setters, so the matrices that depend on them are
    // marked here.
    viewDirty = projectionDirty = worldToClipDirty = nonObliqueDirty = 1;
    targetDisplay = 0;
    targetEye = CameraDefaults::BothEyes;
}

void Camera::AddToManager()
{
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->AddCamera(*this);
    RefreshAspect();
    // The motion history starts at the present position. Otherwise the first velocity after a
    // pause would span the whole distance moved while the camera was out of the registry.
    lastPosition = GetPosition();
    velocity = Vector3f(0.0f, 0.0f, 0.0f);
    StorePreviousViewProjection();
}

void Camera::RemoveFromManager()
{
    // A camera that stops rendering draws none of what was submitted to it.
    ClearRendererList(0);
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->RemoveCamera(*this);
}

// The LOD managers are told before the base class's own step. The collected list may hold null
// entries, so each one is tested.
void Camera::WillDestroy()
{
    std::vector<LodGroupManager*> managers;
    CollectLodManagers(this, managers, false);
    for (LodGroupManager* manager : managers)
        if (manager != nullptr)
            manager->RemoveCamera(this);
    EnabledComponent::WillDestroy();
}

void Camera::OnLoaded(LoadMode mode)
{
    EnabledComponent::OnLoaded(mode);
    // The depth or the target may have changed: the registry places the camera anew.
    if (!HasAnyLoadBit(mode, LoadMode::Bit1) && IsAddedToManager())
        ReenterRegistry();
    // A camera made by code joins an entity whose behaviours registered their effects with no
    // camera to take them.
    if (HasAnyLoadBit(mode, LoadMode::MadeByCode))
        if (Entity* entity = GetEntity())
            Behaviour::RegisterEffectsOfEntity(*entity);
    if (VrManager* vr = GetVrManager(); vr != nullptr && IsStereoEnabled())
        vr->RegisterCamera(*this);
    // Loading fills the stored fields without going through the setters, so no matrix has been
    // marked as out of date until now.
    viewDirty = projectionDirty = worldToClipDirty = nonObliqueDirty = 1;
    RefreshAspect();
}

// Callers check that the camera is registered before calling. With a registry present this ends in
// AddCamera, so it would also bring in a camera that was not listed.
void Camera::ReenterRegistry()
{
    CameraRegistry* registry = GetCameraRegistry();
    if (registry == nullptr)
        return;
    registry->RemoveCamera(*this);
    registry->AddCamera(*this);
}

// The near plane is settled before the far plane, because the far limit is derived from it. A
// perspective camera with near 0 and far 0 ends with near 0.01 and then far 0.02. An orthographic
// camera keeps a zero or negative near plane.
void Camera::CheckConsistency()
{
    if (renderingPath < CameraDefaults::ProjectRenderingPath)
        renderingPath = CameraDefaults::ProjectRenderingPath;
    if (renderingPath > CameraDefaults::LastRenderingPath)
        renderingPath = CameraDefaults::LastRenderingPath;
    if (orthographic == 0 && nearClip < CameraDefaults::MinimumNearClip)
        nearClip = CameraDefaults::MinimumNearClip;
    if (farClip < nearClip + CameraDefaults::MinimumDepthRange)
        farClip = nearClip + CameraDefaults::MinimumDepthRange;
}

// The tests are written as negated comparisons so that a NaN fails them, where the plain opposite
// comparison would let it through.
bool Camera::HasValidParameters() const
{
    const Rectf& v = normalizedViewportRect;
    if (!(v.width > CameraDefaults::ViewportEpsilon && v.height > CameraDefaults::ViewportEpsilon))
        return false;
    // The viewport only has to overlap the target, not lie inside it. With x at -0.5, a width of
    // 0.6 reaches 0.1 and passes, while a width of 0.4 ends at -0.1 and is refused.
    if (!(v.x < CameraDefaults::Unit && v.x + v.width > 0.0f))
        return false;
    if (!(v.y < CameraDefaults::Unit && v.y + v.height > 0.0f))
        return false;
    if (!(nearClip < farClip))
        return false;
    // Size and field of view are judged by magnitude, so negative values pass. Only a perspective
    // camera needs its near plane in front of the eye.
    if (orthographic != 0)
        return std::fabs(orthographicSize) >= CameraDefaults::MinimumSize;
    return nearClip > 0.0f && std::fabs(fieldOfView) >= CameraDefaults::MinimumSize;
}

bool Camera::IsOwnerActive() const
{
    Entity* entity = GetEntity();
    return entity != nullptr && entity->IsActive();
}

// The projection does not depend on the transform, so only the view and the product built from it
// are marked.
void Camera::OnTransformChanged()
{
    viewDirty = 1;
    worldToClipDirty = 1;
}

// The identifier is not copied, so code that compares cameras by it still tells the two apart.
// Placement is copied only when both have a transform, and the layer only when both have an
// entity.
void Camera::CopyFrom(Camera& other)
{
    Transform* mine = GetTransformOfObject(this);
    Transform* theirs = GetTransformOfObject(&other);
    if (mine != nullptr && theirs != nullptr) {
        mine->SetLocalScale(theirs->GetLocalScale());
        mine->SetLocalPosition(theirs->GetLocalPosition());
        mine->SetLocalRotation(Normalize(theirs->GetLocalRotation()));
    }
    if (GetEntity() != nullptr && other.GetEntity() != nullptr)
        GetEntity()->SetLayer(other.GetEntity()->GetLayer());

    worldToCamera = other.worldToCamera;
    projection = other.projection;
    worldToClip = other.worldToClip;
    nonObliqueProjection = other.nonObliqueProjection;
    fieldOfView = other.fieldOfView;
    for (int eye = 0; eye < 2; ++eye) {
        eyeViews[eye] = other.eyeViews[eye];
        eyeProjections[eye] = other.eyeProjections[eye];
    }
    cullingMatrix = other.cullingMatrix;
    targetTexture = other.targetTexture;
    targetDisplay = other.targetDisplay;
    targetEye = other.targetEye;
    replacementShader = other.replacementShader;
    replacementTag = other.replacementTag;
    clearFlags = other.clearFlags;
    backgroundColor = other.backgroundColor;
    normalizedViewportRect = other.normalizedViewportRect;
    cullingMask = other.cullingMask;
    eventMask = other.eventMask;
    depth = other.depth;
    velocity = other.velocity;
    lastPosition = other.lastPosition;
    orthographicSize = other.orthographicSize;
    nearClip = other.nearClip;
    farClip = other.farClip;
    renderingPath = other.renderingPath;
    std::memcpy(layerCullDistances, other.layerCullDistances, sizeof(layerCullDistances));
    aspect = other.aspect;
    opaqueSortMode = other.opaqueSortMode;
    transparencySortMode = other.transparencySortMode;
    depthTextureMode = other.depthTextureMode;
    // These bytes travel with the matrices they describe: a clean byte vouches for the matrix
    // copied above, and a dirty one has it recomputed when next asked for. They are written after
    // the transform, so the other camera's state is what remains.
    viewDirty = other.viewDirty;
    projectionDirty = other.projectionDirty;
    worldToClipDirty = other.worldToClipDirty;
    nonObliqueDirty = other.nonObliqueDirty;
    viewImplicit = other.viewImplicit;
    projectionImplicit = other.projectionImplicit;
    nonObliqueImplicit = other.nonObliqueImplicit;
    eyeViewsFromDevice = other.eyeViewsFromDevice;
    eyeProjectionsFromDevice = other.eyeProjectionsFromDevice;
    cullingMatrixImplicit = other.cullingMatrixImplicit;
    aspectFollowsViewport = other.aspectFollowsViewport;
    fieldOfViewFromDevice = other.fieldOfViewFromDevice;
    orthographic = other.orthographic;
    occlusionCulling = other.occlusionCulling;
    sphericalLayerCulling = other.sphericalLayerCulling;
    hdr = other.hdr;
    hdrInEffect = other.hdrInEffect;
    stereoSeparation = other.stereoSeparation;
    stereoConvergence = other.stereoConvergence;
    reservedWord = other.reservedWord;
    cameraKind = other.cameraKind;
    singleRenderStereo = other.singleRenderStereo;
    clearStencilAfterLighting = other.clearStencilAfterLighting;
}

// ======== Setters ========

void Camera::MarkProjectionDirty()
{
    // The view matrix is left out because no projection parameter enters into it.
    projectionDirty = 1;
    worldToClipDirty = 1;
    nonObliqueDirty = 1;
}

void Camera::SetFieldOfView(float value)
{
    fieldOfView = value;
    // An explicit value takes the field of view away from the VR device until the byte is set
    // again, as ResetFieldOfView does.
    fieldOfViewFromDevice = 0;
    MarkProjectionDirty();
}

void Camera::ResetFieldOfView()
{
    fieldOfView = CameraDefaults::FieldOfView;
    fieldOfViewFromDevice = 1;
}

void Camera::SetNearClipPlane(float value)
{
    nearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFarClipPlane(float value)
{
    farClip = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    orthographicSize = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool value)
{
    orthographic = value ? 1 : 0;
    MarkProjectionDirty();
}

void Camera::SetAspect(float value)
{
    aspect = value;
    // Without this the chosen aspect would still count as following the viewport. ResetAspect
    // hands it back.
    aspectFollowsViewport = 0;
    MarkProjectionDirty();
}

void Camera::SetDepth(float value)
{
    depth = value;
    // Outside the registry, storing the value is enough, as the camera is placed when it is added.
    if (IsOwnerActive() && IsAddedToManager())
        ReenterRegistry();
}

void Camera::SetTargetDisplay(int32_t display)
{
    targetDisplay = display;
    // The display can decide the size of the target, and with it an aspect that follows the
    // viewport.
    RefreshAspect();
}

// The mask is stored even without a VR manager. Going from 3 to 1 registers the camera again, from
// 3 to 0 unregisters it, and setting the same mask does nothing.
void Camera::SetTargetEye(int32_t mask)
{
    if (mask == targetEye)
        return;
    targetEye = mask;
    VrManager* vr = GetVrManager();
    if (vr == nullptr)
        return;
    if (mask != 0)
        vr->RegisterCamera(*this);
    else
        vr->UnregisterCamera(*this);
}

void Camera::SetDepthTextureMode(uint32_t bits)
{
    // Asking for motion vectors alone, 4, reports a warning and stores 5; a request of 5 or 7 is
    // stored as it is.
    if ((bits & DepthTextureMode::MotionVectors) != 0 && (bits & DepthTextureMode::Depth) == 0) {
        ReportAt("A camera's motion vectors need its depth texture: depth texture mode adds the depth bit",
                 ReportMode::Warning, GetInstanceId());
        bits |= DepthTextureMode::Depth;
    }
    depthTextureMode = bits;
}

void Camera::SetLayerCullDistances(const float distances[32])
{
    // The size is taken from the member array, 32 floats. The parameter is really a pointer, so
    // its own sizeof would be that of a pointer, and the caller must supply all 32 values.
    std::memcpy(layerCullDistances, distances, sizeof(layerCullDistances));
}

void Camera::SetReplacementShader(int32_t shaderInstanceId, const char* tag)
{
    replacementShader.instanceId = shaderInstanceId;
    // A null tag becomes the empty string, since a std::string cannot be assigned from a null
    // pointer. The shader is held by instance id, not by pointer.
    replacementTag = tag != nullptr ? tag : "";
}

void Camera::ResetReplacementShader()
{
    replacementShader.instanceId = 0;
    replacementTag.clear();
}

bool Camera::IsStereoEnabled() const
{
    constexpr int32_t StereoKindWithTarget = 8;
    if (!(cameraKind == StereoKindWithTarget || GetTargetTexture() == nullptr || stereoRendering != 0))
        return false;
    // A stereo screen settles the answer before the eye mask is looked at, so a mask of 0 rules
    // out only the VR case below.
    if (const ScreenManager* screen = ScreenManager::Get(); screen != nullptr && screen->IsStereo())
        return true;
    const VrManager* vr = GetVrManager();
    return vr != nullptr && vr->IsDeviceActive() && targetEye != 0;
}

CameraProjectionParams Camera::GetProjectionParams() const
{
    // The values are matched to the struct by position. The last two are both bytes, so swapping
    // them would compile without complaint.
    return CameraProjectionParams{renderingPath, fieldOfView, aspect, aspectFollowsViewport, fieldOfViewFromDevice};
}

// Writes the fields directly because SetAspect and SetFieldOfView would clear the two bytes that
// are being restored. One marking at the end covers all of them.
void Camera::SetProjectionParams(const CameraProjectionParams& params)
{
    renderingPath = params.renderingPath;
    fieldOfView = params.fieldOfView;
    aspect = params.aspect;
    aspectFollowsViewport = params.aspectFollowsViewport;
    fieldOfViewFromDevice = params.fieldOfViewFromDevice;
    MarkProjectionDirty();
}

int32_t Camera::GetPixelWidth() const
{
    // The size is worked out on request, so a new viewport or target shows at the next call.
    return GetRoundedPixelRect().width;
}

int32_t Camera::GetPixelHeight() const
{
    return GetRoundedPixelRect().height;
}
