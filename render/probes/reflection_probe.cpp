/*
 * Holds a probe's settings, picks the texture that stands for it and turns changes into render
 * requests. Nothing is drawn here: requests go to the manager's queues, and the manager's Update
 * later renders and writes the results back into the run-time fields. Setters store the new value
 * first and then call RequestIfContinuous, which queues only for a realtime, every-frame probe
 * that the manager lists. Texture changes are also pushed at once into the probe's snapshot slot.
 * On leaving the manager the probe gives up its list entry, queued requests and context before its
 * internal texture.
 */
#include "render/probes/reflection_probe.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/log/report.h"
#include "core/startup/global_run_flag.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/texture.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/effects/cube_map_filtering.h"
#include "render/probes/reflection_probe_manager.h"
#include "serialize/object_ref_transfer.h"

namespace {

// At least low; NaN becomes low too, since the values reach the capture camera and the shaders.
float AtLeast(float value, float low) { return value >= low ? value : low; }

// The format number indexes supportsFormat, so it is checked against both ends of the table first.
// No device, or a number outside the table, counts as unsupported.
bool DeviceSupportsProbeHdrFormat()
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return false;
    const int32_t format = device->GetDefaultHighPrecisionFormat();
    const RenderTextureCaps& textures = GetGraphicsCaps().renderTextures;
    return format >= 0 && format < RenderTextureCaps::FormatCount && textures.supportsFormat[format] != 0;
}

}  // namespace

void ReflectionProbe::RegisterClass() { RegisterNativeClass<ReflectionProbe, EnabledComponent>("ReflectionProbe"); }

ReflectionProbe::ReflectionProbe(MemoryLabel label, CreateMode mode) : EnabledComponent(label, mode) {}

// Puts the stored settings back to the values that the member initialisers in the class give, so
// the two lists must change together. Run-time state, such as the snapshot index and the internal
// texture, is left alone.
void ReflectionProbe::Reset()
{
    EnabledComponent::Reset();
    probeKind = int32_t(Kind::Box);
    mode = int32_t(Mode::Baked);
    refreshMode = int32_t(RefreshMode::OnLoad);
    timeSlicingMode = int32_t(TimeSlicing::AllFacesAtOnce);
    resolution = DefaultResolution;
    auxiliaryValue = 0;
    importance = 1;
    boxSize = DefaultBoxSize;
    boxOffset = Vector3f{};
    nearClip = DefaultNearClip;
    farClip = DefaultFarClip;
    shadowDistance = DefaultShadowDistance;
    cullingMask = LayerMask{CameraDefaults::EveryLayer};
    clearFlags = DefaultClearFlags;
    backgroundColor = DefaultBackgroundColor;
    bakedTexture = ObjectRef{};
    customTexture = ObjectRef{};
    intensity = Unit;
    blendDistance = Unit;
    hdr = 1;
    boxProjection = 0;
    auxiliaryFlag = 0;
    useOcclusionCulling = 1;
}

void ReflectionProbe::CheckConsistency()
{
    if (resolution < MinimumResolution)
        resolution = MinimumResolution;
    if (auxiliaryValue < 0)
        auxiliaryValue = 0;
    if (importance < 0)
        importance = 0;
    nearClip = AtLeast(nearClip, MinimumNearClip);
    // An infinite near clip leaves no room for a far clip beyond it.
    if (!std::isfinite(nearClip))
        nearClip = DefaultNearClip;
    // The near clip must be settled before this, since it sets the floor here: near 0.3 with far
    // 0.2 gives far 0.31. At near 1000000 adjacent floats are 0.0625 apart, so adding 0.01 rounds
    // back to 1000000 and the step below gives 1000000.0625.
    farClip = AtLeast(farClip, nearClip + FarClipEpsilon);
    // Where the epsilon is below the near clip's precision, the next float up.
    if (!(farClip > nearClip))
        farClip = std::nextafter(nearClip, std::numeric_limits<float>::infinity());
    shadowDistance = AtLeast(shadowDistance, 0.0f);
    intensity = AtLeast(intensity, 0.0f);
    blendDistance = AtLeast(blendDistance, 0.0f);
}

void ReflectionProbe::OnLoaded(LoadMode loadMode)
{
    EnabledComponent::OnLoaded(loadMode);
    snapshotDirty = 1;
    ReflectionProbeManager* manager = ReflectionProbeManager::Get();
    const ProbeRenderRequest whole{this, CubeMapFiltering::AllFaces, ProbeRequestType::WholeRender};
    // With the flag set, only a realtime probe that refreshes on load is queued. Without it the
    // probe drops its internal texture and is queued whatever its mode. QueueRequest ignores a
    // probe that the manager does not list.
    if (GetGlobalFlag()) {
        if (manager != nullptr && IsRealtime() && refreshMode == int32_t(RefreshMode::OnLoad))
            manager->QueueRequest(whole);
    } else {
        ReleaseRenderTexture();
        if (manager != nullptr)
            manager->QueueRequest(whole);
    }
    // This may follow the queueing above because a request holds only the probe, the faces and the
    // type; hdr is read when the render runs.
    if (IsRealtime() && hdr != 0 && !DeviceSupportsProbeHdrFormat()) {
        ReportAt("HDR is not supported for reflection probes on this device: the probe renders without it",
                 ReportMode::Warning, GetInstanceId());
        hdr = 0;
    }
}

// ---- Settings ------------------------------------------------------------------------------

void ReflectionProbe::SetMode(int32_t value)
{
    // An unchanged value must not queue another render.
    if (mode == value)
        return;
    mode = value;
    RequestIfContinuous();
}

void ReflectionProbe::SetRefreshMode(int32_t value)
{
    if (refreshMode == value)
        return;
    refreshMode = value;
    RequestIfContinuous();
}

void ReflectionProbe::SetTimeSlicingMode(int32_t value) { timeSlicingMode = value; }

void ReflectionProbe::SetResolution(int32_t value) { resolution = value; }

void ReflectionProbe::SetImportance(int16_t value)
{
    if (value < 0) {
        ReportAt("A reflection probe's importance cannot be negative: it is set to 0", ReportMode::Log,
                 GetInstanceId());
        value = 0;
    }
    importance = value;
}

void ReflectionProbe::SetBakedTexture(int32_t instanceId)
{
    if (bakedTexture.instanceId == instanceId)
        return;
    bakedTexture.instanceId = instanceId;
    RequestIfContinuous();
    // The id is stored before this call because GetTextureObject reads it back through GetTexture.
    // In another mode the lookup still yields that mode's texture, so the slot stays right.
    if (ReflectionProbeManager* manager = ReflectionProbeManager::Get())
        manager->UpdateSnapshotTexture(*this, GetTextureObject());
}

void ReflectionProbe::SetCustomTexture(int32_t instanceId)
{
    if (customTexture.instanceId == instanceId)
        return;
    customTexture.instanceId = instanceId;
    RequestIfContinuous();
    if (ReflectionProbeManager* manager = ReflectionProbeManager::Get())
        manager->UpdateSnapshotTexture(*this, GetTextureObject());
}

// ---- What the manager and the render jobs read ---------------------------------------------

int32_t ReflectionProbe::GetTexture() const
{
    switch (Mode(mode)) {
    case Mode::Baked:
        return bakedTexture.instanceId;
    case Mode::Realtime:
        // The target is resolved by id on each call, so one that has been destroyed falls through
        // to the next choice. The internal texture counts only once hasRendered is set, which
        // keeps a texture with no finished render from being shown.
        if (ObjectRefTransfer::ReferencedAs<Texture>(requestTarget.Dereference()) != nullptr)
            return requestTarget.instanceId;
        if (GetInternalTexture() != nullptr && hasRendered != 0)
            return internalTexture.instanceId;
        return bakedTexture.instanceId;
    case Mode::Custom:
        return customTexture.instanceId;
    }
    char message[96];
    std::snprintf(message, sizeof message, "A reflection probe has the unknown mode %d", mode);
    ReportAt(message, ReportMode::Error, GetInstanceId());
    return 0;
}

Texture* ReflectionProbe::GetTextureObject() const
{
    return ObjectRefTransfer::ReferencedAs<Texture>(ObjectRef::Dereference(GetTexture()));
}

TextureDecodeValues ReflectionProbe::GetTextureDecodeValues() const
{
    return ProbeTextureDecodeValues(GetTextureObject(), intensity);
}

Vector3f ReflectionProbe::GetWorldPosition() const
{
    Entity* entity = GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f{};
}

Vector3f ReflectionProbe::GetExtents() const
{
    // A negative size still gives a valid box: -10 on an axis becomes an extent of 5.
    return Vector3f{std::fabs(boxSize.x * ExtentsFactor), std::fabs(boxSize.y * ExtentsFactor),
                    std::fabs(boxSize.z * ExtentsFactor)};
}

AABB ReflectionProbe::GetWorldBounds() const
{
    return AABB{GetWorldPosition() + boxOffset, GetExtents()};
}

// ---- Requests --------------------------------------------------------------------------------

int32_t ReflectionProbe::RequestRender(int32_t timeSlicing, int32_t targetInstanceId, bool force)
{
    ReflectionProbeManager* manager = ReflectionProbeManager::Get();
    if (manager == nullptr || !manager->Contains(*this))
        ReportAt("A reflection probe that is not enabled was asked to render", ReportMode::Warning, GetInstanceId());
    // An unforced request during a pending render starts nothing and returns the earlier frame, so
    // the caller waits for the render already under way.
    if (renderPending != 0 && !force)
        return requestFrame;
    requestTarget.instanceId = targetInstanceId;
    renderPending = 0;
    renderContext = nullptr;
    snapshotDirty = 1;
    if (manager != nullptr) {
        const TimeSlicing slicing = TimeSlicing(timeSlicing);
        if (slicing == TimeSlicing::NoTimeSlicing) {
            manager->QueueRequest({this, CubeMapFiltering::AllFaces, ProbeRequestType::WholeRender});
        } else if (slicing == TimeSlicing::IndividualFaces || slicing == TimeSlicing::AllFacesAtOnce) {
            // Face 2, for example, has the mask 1 << 2 = 4. Each entry takes its own Update, so a
            // cube's six single faces and the two filter steps need eight, against three when the
            // faces go together. The filter steps must follow the faces, as they work on what
            // those drew.
            if (slicing == TimeSlicing::IndividualFaces)
                for (int32_t face = 0; face < CubeMapFiltering::FaceCount; ++face)
                    manager->QueueRequest({this, 1u << face, ProbeRequestType::RenderFaces});
            else
                manager->QueueRequest({this, CubeMapFiltering::AllFaces, ProbeRequestType::RenderFaces});
            manager->QueueRequest({this, CubeMapFiltering::AllFaces, ProbeRequestType::FirstFilterStep});
            manager->QueueRequest({this, CubeMapFiltering::AllFaces, ProbeRequestType::SecondFilterStepAndFinish});
            renderPending = 1;
        }
    }
    // The caller passes this frame to IsFinishedRendering: a request made in frame 100 is done
    // once lastRenderFrame is 100 or more.
    requestFrame = ProbeFrameCount();
    return requestFrame;
}

void ReflectionProbe::RequestIfContinuous()
{
    snapshotDirty = 1;
    ReflectionProbeManager* manager = ReflectionProbeManager::Get();
    if (IsContinuous() && manager != nullptr && manager->Contains(*this))
        manager->QueueRequest({this, CubeMapFiltering::AllFaces, ProbeRequestType::WholeRender});
}

void ReflectionProbe::DestroyInternalTexture()
{
    if (RenderTexture* texture = GetInternalTexture())
        NativeObject::Destroy(texture);
    internalTexture = ObjectRef{};
    renderContext = nullptr;
    // With this cleared, GetTexture falls back to the baked texture until another render finishes.
    hasRendered = 0;
}

RenderTexture* ReflectionProbe::GetInternalTexture() const
{
    return ObjectRefTransfer::ReferencedAs<RenderTexture>(internalTexture.Dereference());
}

void ReflectionProbe::ReleaseRenderTexture()
{
    DestroyInternalTexture();
    // The slot still names the destroyed texture, so it is given the replacement now instead of at
    // the next rebuild.
    if (snapshotIndex >= 0)
        if (ReflectionProbeManager* manager = ReflectionProbeManager::Get())
            manager->UpdateSnapshotTexture(*this, GetTextureObject());
}

// ---- Joining and leaving the manager --------------------------------------------------------

void ReflectionProbe::AddToManager()
{
    // The probe must be listed first, because RequestIfContinuous queues nothing for a probe that
    // the manager does not contain.
    if (ReflectionProbeManager* manager = ReflectionProbeManager::Get())
        manager->AddProbe(*this);
    RequestIfContinuous();
}

void ReflectionProbe::RemoveFromManager()
{
    // RemoveProbe goes first: it marks the context free through renderContext, which
    // DestroyInternalTexture then clears.
    if (ReflectionProbeManager* manager = ReflectionProbeManager::Get())
        manager->RemoveProbe(*this);
    DestroyInternalTexture();
}

// A probe destroyed while listed must not stay in the manager's list or queues.
void ReflectionProbe::WillDestroy()
{
    if (ReflectionProbeManager* manager = ReflectionProbeManager::Get())
        if (manager->Contains(*this))
            manager->RemoveProbe(*this);
    DestroyInternalTexture();
    EnabledComponent::WillDestroy();
}
