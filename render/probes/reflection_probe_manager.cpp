/*
 * Schedules and runs the renders of reflection probes and keeps the snapshot that describes them
 * to the render jobs. Requests land in one of two queues: whole renders, which Update runs
 * together, and slices, of which it runs one per call. A render draws faces into a pooled
 * context's first texture, filters it with the help of the second, and copies the result to the
 * requested target or the probe's internal texture. The probe's fields carry the state between
 * these steps, above all renderContext, renderPending and snapshotIndex. Each Update rebuilds the
 * snapshot before it runs requests, so slot indices hold only until the next rebuild.
 */
#include "render/probes/reflection_probe_manager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdio>

#include "core/hash/spooky_hash.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/startup/global_callbacks.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_format.h"
#include "graphics/texture/texture.h"
#include "math/color_space.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "render/camera/camera.h"
#include "render/hidden_entity_handling.h"
#include "render/effects/cube_map_filtering.h"
#include "render/probes/reflection_probe.h"
#include "render/render_settings.h"
#include "runtime/quality_settings.h"
#include "runtime/time_manager.h"
#include "serialize/object_ref_transfer.h"

namespace {

ReflectionProbeManager* instance = nullptr;

// What a probe without a texture decodes with: plain colours at unit intensity.
constexpr TextureDecodeValues DefaultProbeDecodeValues{1.0f, 1.0f, 0.0f, 0.0f};

constexpr const char* CaptureEntityName = "Reflection Probe Capture";
static_assert(std::char_traits<char>::length(CaptureEntityName) == 24);

// A probe's texture, or the black built-in of its kind while it has none.
int32_t SlotTextureId(const Texture* texture, ReflectionProbe::Kind kind)
{
    if (texture != nullptr)
        return int32_t(texture->GetTextureId());
    return kind == ReflectionProbe::Kind::Planar ? int32_t(BuiltinTextures::GetBlack2DId())
                                                 : int32_t(BuiltinTextures::GetBlackCubeId());
}

template <class T>
T* ResolveId(int32_t instanceId)
{
    return ObjectRefTransfer::ReferencedAs<T>(ObjectRef::Dereference(instanceId));
}

int32_t ActiveReflectionBounces()
{
    const RenderSettings* settings = RenderSettings::Get();
    return settings != nullptr ? settings->reflectionBounces : RenderSettings::MinimumReflectionBounces;
}

void ReleaseFreeContextsOnSceneChange(Scene* previous, Scene* next)
{
    (void)previous;
    (void)next;
    // Only contexts that no probe holds go, so a sliced render in progress keeps its textures
    // across the scene change.
    if (instance != nullptr)
        instance->ReleaseFreeRenderContexts(true);
}

// The filtering steps of a probe: the cube convolution over every face.
void ConvolveProbeMips(RenderTexture& result, RenderTexture& second, const ProbeFilterStep& step)
{
    ConvolveCubeMapMips(&result, &second, false, CubeMapFiltering::AllFaces, step.firstLevel, step.lastLevel,
                        step.resolve);
}

// The filtered result into the probe's texture, every face and level, on the device.
void CopyProbeResult(RenderTexture& result, RenderTexture& destination)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr || RenderTexture::EnsureCreated(&result) == nullptr ||
        RenderTexture::EnsureCreated(&destination) == nullptr)
        return;
    device->CopyTexture(result.GetTextureId(), destination.GetTextureId());
}

}  // namespace

int32_t ProbeFrameCount()
{
    const TimeManager* time = TimeManager::Get();
    // Both requestFrame and lastRenderFrame come from this counter, which is what makes them
    // comparable.
    return time != nullptr ? time->GetFrameCount() : 0;
}

TextureDecodeValues ProbeTextureDecodeValues(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return DefaultProbeDecodeValues;
    return TextureUsage::DecodeValuesWithIntensity(texture->GetUsageMode(), texture->GetDeviceSRGB() == 0,
                                                   ColorSpace::GetActive(), intensity);
}

RenderTexture* ProbeRenderContext::TextureAt(int32_t index) const { return ResolveId<RenderTexture>(textureIds[index]); }

ReflectionProbeManager* ReflectionProbeManager::Get() { return instance; }

void ReflectionProbeManager::Create()
{
    if (instance != nullptr)
        return;
    instance = NewLabelled<ReflectionProbeManager>(Label52);
    SetReflectionProbeManager(instance);
    GlobalCallbacks::Get().Register<GlobalList::ActiveSceneChanged>(&ReleaseFreeContextsOnSceneChange);
}

void ReflectionProbeManager::Destroy()
{
    if (instance == nullptr)
        return;
    // The callback and both global pointers go before the object does, so code reached from the
    // destructor finds no manager through Get instead of one that is half destroyed.
    GlobalCallbacks::Get().Unregister<GlobalList::ActiveSceneChanged>(&ReleaseFreeContextsOnSceneChange);
    if (GetReflectionProbeManager() == instance)
        SetReflectionProbeManager(nullptr);
    ReflectionProbeManager* gone = instance;
    instance = nullptr;
    DeleteLabelled(gone, Label52);
}

ReflectionProbeManager::ReflectionProbeManager()
    : probes(Label68), renderContexts(Label68), wholeRenderRequests(Label68), sliceQueue(Label68), snapshot(Label52)
{
    snapshot.labelWord = uint32_t(Label52);
    // The filter and copy steps have defaults here. The other render slots are tested for null
    // where they are used.
    renderSlots.filter = &ConvolveProbeMips;
    renderSlots.copy = &CopyProbeResult;
}

ReflectionProbeManager::~ReflectionProbeManager()
{
    // The probes outlive the manager only at shut-down: they keep no pointer into it.
    for (ReflectionProbe* probe : probes) {
        probe->snapshotIndex = -1;
        probe->renderContext = nullptr;
    }
    ReleaseFreeRenderContexts(false);
    // Contexts still held by a probe are freed without their textures, which their probe's
    // internal texture or the render texture list owns.
    for (ProbeRenderContext* context : renderContexts)
        DeleteLabelled(context, Label52);
    // The camera is kept by id because its entity may already have been destroyed by now.
    // Destroying the entity takes the camera with it.
    if (captureCameraId != 0)
        if (Camera* camera = ResolveId<Camera>(captureCameraId))
            if (Entity* entity = camera->GetEntity())
                NativeObject::Destroy(entity);
}

// ---- Probes ----------------------------------------------------------------------------------

void ReflectionProbeManager::AddProbe(ReflectionProbe& probe)
{
    if (!Contains(probe))
        probes.PushBack(&probe);
}

bool ReflectionProbeManager::Contains(const ReflectionProbe& probe) const
{
    return std::find(probes.begin(), probes.end(), &probe) != probes.end();
}

void ReflectionProbeManager::RemoveProbe(ReflectionProbe& probe)
{
    probe.snapshotIndex = -1;
    ReflectionProbe** found = std::find(probes.begin(), probes.end(), &probe);
    // The last probe moves into the gap, so list order is not kept. This does not disturb the
    // other probes, because their snapshotIndex counts snapshot slots and not list positions.
    if (found != probes.end()) {
        *found = probes[probes.Size() - 1];
        probes.Resize(probes.Size() - 1);
    }
    const auto isProbes = [&](const ProbeRenderRequest& request) { return request.probe == &probe; };
    ProbeRenderRequest* wholeEnd = std::remove_if(wholeRenderRequests.begin(), wholeRenderRequests.end(), isProbes);
    wholeRenderRequests.Resize(uint32_t(wholeEnd - wholeRenderRequests.begin()));
    // The finished entries before the head must go first. Otherwise remove_if could take some of
    // them out and leave sliceQueueHead pointing past live requests. With head 2 and five entries,
    // three remain and the head is 0.
    CompactSliceQueue();
    ProbeRenderRequest* sliceEnd = std::remove_if(sliceQueue.begin(), sliceQueue.end(), isProbes);
    sliceQueue.Resize(uint32_t(sliceEnd - sliceQueue.begin()));
    FreeContextOf(probe);
}

void ReflectionProbeManager::CompactSliceQueue()
{
    if (sliceQueueHead == 0)
        return;
    std::copy(sliceQueue.begin() + sliceQueueHead, sliceQueue.end(), sliceQueue.begin());
    sliceQueue.Resize(sliceQueue.Size() - sliceQueueHead);
    sliceQueueHead = 0;
}

void ReflectionProbeManager::FreeContextOf(ReflectionProbe& probe)
{
    // The context stays in the pool with its textures for a later probe with the same key.
    // Clearing the probe's pointer in the same step keeps the rule that no probe points to a
    // context marked free.
    if (probe.renderContext != nullptr)
        probe.renderContext->free = 1;
    probe.renderContext = nullptr;
}

// ---- Requests --------------------------------------------------------------------------------

void ReflectionProbeManager::QueueRequest(const ProbeRenderRequest& request)
{
    if (request.probe == nullptr || !Contains(*request.probe))
        return;
    // Update closes the queues while it runs requests, since it compacts the whole-render array in
    // place. An entry appended in the middle of that would be cut off by its final Resize.
    if (acceptingRequests == 0) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "A render of reflection probe %d was asked while probes render: the request is dropped",
                      request.probe->GetInstanceId());
        ReportAt(message, ReportMode::Warning, request.probe->GetInstanceId());
        return;
    }
    if (request.type == ProbeRequestType::WholeRender) {
        // A probe has at most one whole render waiting, so repeated setting changes in one frame
        // cost one render.
        for (const ProbeRenderRequest& queued : wholeRenderRequests)
            if (queued.probe == request.probe && queued.type == ProbeRequestType::WholeRender)
                return;
        // This makes later unforced RequestRender calls return early until FinishRender clears it.
        request.probe->renderPending = 1;
        wholeRenderRequests.PushBack(request);
        return;
    }
    // The queue's done part goes once it is half of the array, so it never grows unbounded.
    if (sliceQueueHead != 0 && sliceQueueHead * 2 >= sliceQueue.Size())
        CompactSliceQueue();
    sliceQueue.PushBack(request);
}

void ReflectionProbeManager::Update()
{
    // Requests made below may swap probes within the list: walk a copy.
    DynamicArray<ReflectionProbe*> continuous(LabelTempThread);
    for (ReflectionProbe* probe : probes)
        if (probe->IsContinuous())
            continuous.PushBack(probe);
    // Passing 0 as the target sends the result to the internal texture. As the call is not forced,
    // a probe whose sliced render spans several updates is left to finish instead of being
    // restarted each time.
    for (ReflectionProbe* probe : continuous)
        probe->RequestRender(probe->GetTimeSlicingMode(), 0, false);

    // Rebuilt before the requests run, so the captures see the probes' present positions and each
    // listed probe has a current slot index.
    RebuildSnapshot();

    const QualitySettings* quality = QualitySettings::Get();
    const QualityLevel* level = quality != nullptr ? quality->CurrentLevel() : nullptr;
    // With the quality flag off, the snapshot is still fresh but nothing renders, and the requests
    // stay queued until a later Update finds the flag on.
    cachedQualityFlag = level != nullptr ? level->renderOptionC : 0;
    if (cachedQualityFlag == 0)
        return;

    acceptingRequests = 0;
    uint32_t kept = 0;
    // A probe that refreshes on load waits until realtimeLightingComplete reports true; an unset
    // callback counts as complete. Waiting requests slide to the front in order. If A waits and B
    // runs, A stays at index 0, kept is 1 and the array shrinks to one entry.
    for (uint32_t i = 0; i < wholeRenderRequests.Size(); ++i) {
        const ProbeRenderRequest request = wholeRenderRequests[i];
        if (request.probe->GetRefreshMode() != int32_t(ReflectionProbe::RefreshMode::OnLoad) ||
            (renderSlots.realtimeLightingComplete == nullptr || renderSlots.realtimeLightingComplete())) {
            ExecuteRequest(request);
            continue;
        }
        wholeRenderRequests[kept++] = request;
    }
    wholeRenderRequests.Resize(kept);
    if (SliceQueueSize() != 0) {
        // The request is copied out because the queue may be emptied before it runs. The head
        // moves on first, so a step that cannot draw is not tried again and the next Update goes
        // to the next entry.
        const ProbeRenderRequest request = sliceQueue[sliceQueueHead];
        ++sliceQueueHead;
        if (sliceQueueHead == sliceQueue.Size()) {
            sliceQueue.Resize(0);
            sliceQueueHead = 0;
        }
        ExecuteRequest(request);
    }
    acceptingRequests = 1;
}

void ReflectionProbeManager::ExecuteRequest(const ProbeRenderRequest& request)
{
    ReflectionProbe& probe = *request.probe;
    switch (request.type) {
    case ProbeRequestType::RenderFaces:
        RenderFaces(probe, request.faceMask);
        break;
    case ProbeRequestType::FirstFilterStep:
        Filter(probe, FirstFilterStep);
        break;
    case ProbeRequestType::SecondFilterStepAndFinish:
        Filter(probe, SecondFilterStep);
        FinishRender(probe);
        break;
    case ProbeRequestType::WholeRender:
        // With more than one bounce, each pass captures a scene in which the probe's slot already
        // shows the previous pass, because FinishRender updates it. FinishRender also frees the
        // context, so the next pass takes one from the pool again.
        for (int32_t bounce = 0; bounce < ActiveReflectionBounces(); ++bounce) {
            RenderFaces(probe, CubeMapFiltering::AllFaces);
            Filter(probe, FirstFilterStep);
            Filter(probe, SecondFilterStep);
            FinishRender(probe);
        }
        break;
    }
}

void ReflectionProbeManager::RenderFaces(ReflectionProbe& probe, uint32_t faceMask)
{
    const bool oneBounce = ActiveReflectionBounces() == 1;
    // With one bounce the probes show black while capturing, so none reflects another's
    // earlier render.
    if (oneBounce)
        for (ReflectionProbe* other : probes)
            UpdateSnapshotTexture(*other, nullptr);
    // A sliced render acquires its context at the first step and keeps it until FinishRender, so
    // faces drawn in different frames and both filter steps share the same textures.
    if (probe.renderContext == nullptr)
        probe.renderContext = AcquireRenderContext(probe);
    ProbeRenderContext* context = probe.renderContext;
    // A planar probe's capture belongs to the planar reflections, which draw nothing here yet.
    RenderTexture* target = context != nullptr ? context->TextureAt(0) : nullptr;
    if (target != nullptr && probe.GetKind() == ReflectionProbe::Kind::Box) {
        if (Camera* camera = GetCaptureCamera())
            PlaceCaptureCamera(*camera, probe);
        // The quality level's shadow distance is the probe's while it renders.
        QualitySettings* quality = QualitySettings::Get();
        QualityLevel* level = quality != nullptr ? quality->CurrentLevel() : nullptr;
        // The quality level is shared with the other cameras, so its distance is saved here and
        // put back right after the capture.
        const float savedShadowDistance = level != nullptr ? level->shadowDistance : 0.0f;
        if (level != nullptr)
            level->shadowDistance = probe.shadowDistance;
        if (renderSlots.renderFaces != nullptr)
            renderSlots.renderFaces(probe, *target, faceMask);
        if (level != nullptr)
            level->shadowDistance = savedShadowDistance;
    }
    // This gives the blacked-out slots their textures back and so must run even when nothing was
    // drawn.
    if (oneBounce)
        RebuildSnapshot();
}

void ReflectionProbeManager::Filter(ReflectionProbe& probe, const ProbeFilterStep& step)
{
    // Usually the face step has already set the context. Acquiring one here covers a filter step
    // that runs without it.
    if (probe.renderContext == nullptr)
        probe.renderContext = AcquireRenderContext(probe);
    ProbeRenderContext* context = probe.renderContext;
    RenderTexture* result = context != nullptr ? context->TextureAt(0) : nullptr;
    RenderTexture* second = context != nullptr ? context->TextureAt(1) : nullptr;
    if (result == nullptr || second == nullptr || renderSlots.filter == nullptr)
        return;
    renderSlots.filter(*result, *second, step);
}

void ReflectionProbeManager::FinishRender(ReflectionProbe& probe)
{
    ProbeRenderContext* context = probe.renderContext;
    RenderTexture* result = context != nullptr ? context->TextureAt(0) : nullptr;
    RenderTexture* target = ResolveId<RenderTexture>(probe.requestTarget.instanceId);
    RenderTexture* internal = probe.GetInternalTexture();
    // A live requested target replaces the internal texture, which is then destroyed. Without a
    // target the internal texture is reused, or created at the width of the filtered result. Only
    // a texture created here is recorded in internalTexture, so a requested target stays the
    // requester's to destroy.
    if (target != nullptr) {
        if (internal != nullptr)
            NativeObject::Destroy(internal);
        probe.internalTexture = ObjectRef{};
    } else if (internal == nullptr) {
        const int32_t size = result != nullptr ? result->GetDataWidth() : probe.GetResolution();
        target = CreateProbeRenderTexture(probe, size, true);
        probe.internalTexture.instanceId = target != nullptr ? target->GetInstanceId() : 0;
    } else {
        target = internal;
    }
    if (result != nullptr && target != nullptr && renderSlots.copy != nullptr)
        renderSlots.copy(*result, *target);
    probe.hasRendered = 1;
    probe.renderPending = 0;
    probe.lastRenderFrame = ProbeFrameCount();
    // hasRendered must be set by now, or GetTexture would skip the internal texture and the slot
    // would get the baked one.
    UpdateSnapshotTexture(probe, probe.GetTextureObject());
    probe.snapshotDirty = 0;
    // The context goes back last, since the copy above reads from its first texture.
    FreeContextOf(probe);
}

// ---- Snapshot --------------------------------------------------------------------------------

void ReflectionProbeManager::SetDefaultReflection(Texture* cubemap, float intensity)
{
    // Only the id is kept, so a cubemap destroyed later resolves to nothing and the built-in black
    // cube takes its place.
    defaultReflectionId = cubemap != nullptr ? cubemap->GetInstanceId() : 0;
    defaultIntensity = intensity;
    RebuildSnapshot();
}

Texture* ReflectionProbeManager::GetDefaultReflection() const { return ResolveId<Texture>(defaultReflectionId); }

TextureDecodeValues ReflectionProbeManager::GetDefaultDecodeValues() const
{
    return ProbeTextureDecodeValues(GetDefaultReflection(), defaultIntensity);
}

void ReflectionProbeManager::RebuildSnapshot()
{
    const uint32_t count = probes.Size();
    // Either kind may make up the whole list, so each array gets room for the full count.
    snapshot.boxBounds.Reserve(count);
    snapshot.boxSlots.Reserve(count);
    snapshot.planarPlanes.Reserve(count);
    snapshot.planarSlots.Reserve(count);
    snapshot.boxBounds.Resize(0);
    snapshot.boxSlots.Resize(0);
    snapshot.planarPlanes.Resize(0);
    snapshot.planarSlots.Resize(0);

    ReflectionProbeEntry sky;
    sky.bounds = AABB{Vector3f{}, Vector3f{DefaultBoundsExtent, DefaultBoundsExtent, DefaultBoundsExtent}};
    const Texture* defaultTexture = GetDefaultReflection();
    sky.textureId = SlotTextureId(defaultTexture, ReflectionProbe::Kind::Box);
    sky.decodeValues = GetDefaultDecodeValues();
    // Both entries are the same and the blend factor is 0, so the default reflection stands alone
    // with nothing to blend towards.
    snapshot.defaultData.entries[0] = sky;
    snapshot.defaultData.entries[1] = sky;
    snapshot.defaultData.blendFactor = 0.0f;

    for (ReflectionProbe* probe : probes) {
        if (probe->GetKind() == ReflectionProbe::Kind::Planar) {
            // Planar and box slots are numbered separately: a box, a plane and a box get the
            // indices 0, 0 and 1. The index comes from the slot array, which is resized second, so
            // it stays correct even if an earlier attempt grew only the planes.
            const uint32_t index = snapshot.planarSlots.Size();
            if (!snapshot.planarPlanes.Resize(index + 1) || !snapshot.planarSlots.Resize(index + 1)) {
                probe->snapshotIndex = -1;
                continue;
            }
            probe->snapshotIndex = int32_t(index);
            FillPlanarSlot(*probe, index);
            continue;
        }
        const uint32_t index = snapshot.boxSlots.Size();
        if (!snapshot.boxBounds.Resize(index + 1) || !snapshot.boxSlots.Resize(index + 1)) {
            probe->snapshotIndex = -1;
            continue;
        }
        // The index must be set before FillBoxSlot, because UpdateSnapshotTexture finds the slot
        // through it.
        probe->snapshotIndex = int32_t(index);
        FillBoxSlot(*probe, index);
    }
}

void ReflectionProbeManager::FillBoxSlot(ReflectionProbe& probe, uint32_t index)
{
    snapshot.boxBounds[index] = probe.GetWorldBounds();
    ProbeSlot& slot = snapshot.boxSlots[index];
    UpdateSnapshotTexture(probe, probe.GetTextureObject());
    slot.position = probe.GetWorldPosition();
    slot.boxProjection = probe.boxProjection != 0 ? Unit : 0.0f;
    slot.importance = probe.GetImportance();
}

void ReflectionProbeManager::FillPlanarSlot(ReflectionProbe& probe, uint32_t index)
{
    Entity* entity = probe.GetEntity();
    Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
    PlanarProbePlane& plane = snapshot.planarPlanes[index];
    PlanarProbeSlot& slot = snapshot.planarSlots[index];
    // Cleared first, so a probe without a transform leaves default values and not those of
    // whichever probe had the slot before.
    plane = PlanarProbePlane{};
    slot = PlanarProbeSlot{};
    if (transform != nullptr) {
        const Matrix4x4f world = transform->GetLocalToWorldMatrix();
        const Vector3f scale = transform->GetWorldScaleDiagonal();
        const Vector3f xAxis{world.Get(0, 0), world.Get(1, 0), world.Get(2, 0)};
        const Vector3f yAxis{world.Get(0, 1), world.Get(1, 1), world.Get(2, 1)};
        // The floor prevents a division by zero for a flattened object. Using the absolute scale
        // keeps a mirrored axis mirrored: a column of (-2, 0, 0) with scale -2 is divided by 2 and
        // becomes (-1, 0, 0).
        const float sx = std::max(std::fabs(scale.x), MinimumPlanarScale);
        const float sy = std::max(std::fabs(scale.y), MinimumPlanarScale);
        plane.position = transform->GetPosition();
        plane.normal = Vector3f{world.Get(0, 2), world.Get(1, 2), world.Get(2, 2)};
        slot.xAxis = xAxis / sx;
        slot.yAxis = yAxis / sy;
    }
    UpdateSnapshotTexture(probe, probe.GetTextureObject());
}

// Points the probe's slot at the given texture, or at the built-in black one for null, and returns
// the matching decode values. A probe without a slot, or with an index beyond the present array,
// gets the values back while the snapshot stays unchanged.
TextureDecodeValues ReflectionProbeManager::UpdateSnapshotTexture(ReflectionProbe& probe, Texture* texture)
{
    const int32_t index = probe.snapshotIndex;
    const TextureDecodeValues decode = ProbeTextureDecodeValues(texture, probe.intensity);
    if (index < 0)
        return decode;
    if (probe.GetKind() == ReflectionProbe::Kind::Planar) {
        if (uint32_t(index) >= snapshot.planarSlots.Size())
            return decode;
        PlanarProbeSlot& slot = snapshot.planarSlots[uint32_t(index)];
        slot.textureId = SlotTextureId(texture, ReflectionProbe::Kind::Planar);
        slot.decodeValues = decode;
        return slot.decodeValues;
    }
    if (uint32_t(index) >= snapshot.boxSlots.Size())
        return decode;
    ProbeSlot& slot = snapshot.boxSlots[uint32_t(index)];
    slot.textureId = SlotTextureId(texture, ReflectionProbe::Kind::Box);
    slot.decodeValues = decode;
    return slot.decodeValues;
}

bool CopyReflectionProbeSnapshot(ReflectionProbeSnapshot& destination, const ReflectionProbeSnapshot& source)
{
    const auto copy = [](auto& to, const auto& from) {
        if (!to.Resize(from.Size())) {
            to.Resize(0);
            return false;
        }
        std::copy(from.begin(), from.end(), to.begin());
        return true;
    };
    destination.defaultData = source.defaultData;
    const bool copied = copy(destination.boxBounds, source.boxBounds) && copy(destination.boxSlots, source.boxSlots) &&
                        copy(destination.planarPlanes, source.planarPlanes) &&
                        copy(destination.planarSlots, source.planarSlots);
    // The bounds and slots are parallel arrays, so a partial copy would pair entries wrongly. On
    // failure all four are emptied, while the default reflection copied above remains usable.
    if (!copied) {
        destination.boxBounds.Resize(0);
        destination.boxSlots.Resize(0);
        destination.planarPlanes.Resize(0);
        destination.planarSlots.Resize(0);
    }
    return copied;
}

// ---- Render contexts -------------------------------------------------------------------------

int32_t ReflectionProbeManager::RenderSizeOf(const ReflectionProbe& probe)
{
    // A live requested target sets the size, so the result can be copied to it level for level;
    // otherwise the probe's own resolution counts.
    const RenderTexture* target = ResolveId<RenderTexture>(probe.requestTarget.instanceId);
    return target != nullptr ? target->GetDataWidth() : probe.GetResolution();
}

ProbeRenderContext* ReflectionProbeManager::AcquireRenderContext(ReflectionProbe& probe)
{
    const int32_t colorSpace = ColorSpace::GetActive();
    const bool linearHdr = colorSpace == ColorSpace::Linear && probe.hdr != 0;
    const int32_t size = RenderSizeOf(probe);
    // The key covers what decides whether textures can be shared: kind, size, HDR and colour
    // space. Two box probes at 128 with equal HDR settings can use one context in turn, while one
    // at 256 gets its own.
    const int32_t keyValues[6] = {ContextKeyFormatValue, probe.probeKind, size, probe.hdr != 0 ? 1 : 0,
                                  colorSpace, linearHdr ? colorSpace : 0};
    uint64_t key[2] = {0, 0};
    SpookyHash128(keyValues, sizeof keyValues, &key[0], &key[1]);
    // Only a free context may be taken, so two probes with the same key whose sliced renders
    // overlap each get their own.
    for (ProbeRenderContext* context : renderContexts) {
        if (context->free != 0 && context->key[0] == key[0] && context->key[1] == key[1]) {
            context->free = 0;
            return context;
        }
    }
    auto* context = NewLabelled<ProbeRenderContext>(Label52);
    context->key[0] = key[0];
    context->key[1] = key[1];
    context->free = 0;
    context->createdTextures = 1;
    for (int32_t& id : context->textureIds) {
        RenderTexture* texture = CreateProbeRenderTexture(probe, size, true);
        id = texture != nullptr ? texture->GetInstanceId() : 0;
    }
    // A context outside the list would not be found again by the release pass, so it is destroyed
    // with its textures. The callers treat null as having nothing to draw into.
    if (!renderContexts.PushBack(context)) {
        DestroyContext(context, true);
        return nullptr;
    }
    return context;
}

void ReflectionProbeManager::DestroyContext(ProbeRenderContext* context, bool destroyTextures)
{
    // The textures are looked up by id, as they may already have been destroyed. The caller must
    // drop the context from renderContexts itself, since this only deletes the object.
    if (destroyTextures && context->createdTextures != 0)
        for (int32_t index = 0; index < 2; ++index)
            if (RenderTexture* texture = context->TextureAt(index))
                NativeObject::Destroy(texture);
    DeleteLabelled(context, Label52);
}

void ReflectionProbeManager::ReleaseFreeRenderContexts(bool destroyTextures)
{
    // Contexts still in use move to the front in order and the rest are destroyed, so the pass
    // needs no second array. No probe pointer is left dangling, because FreeContextOf clears it
    // when it marks a context free.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < renderContexts.Size(); ++i) {
        ProbeRenderContext* context = renderContexts[i];
        if (context->free != 0)
            DestroyContext(context, destroyTextures);
        else
            renderContexts[kept++] = context;
    }
    renderContexts.Resize(kept);
}

RenderTexture* ReflectionProbeManager::CreateProbeRenderTexture(const ReflectionProbe& probe, int32_t size,
                                                                bool mipMaps)
{
    // An out-of-range size is corrected with a warning and the render goes ahead. The context key
    // is built from the size asked for, not the corrected one.
    int32_t clamped = std::clamp(size, MinimumRenderSize, MaximumRenderSize);
    if (clamped != size) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "Reflection probe %d renders at %d: its size %d is outside %d to %d", probe.GetInstanceId(),
                      clamped, size, MinimumRenderSize, MaximumRenderSize);
        ReportAt(message, ReportMode::Warning, probe.GetInstanceId());
    }
    auto* texture =
        static_cast<RenderTexture*>(ProduceObject(&RenderTexture::typeRecord, 0, Label52, CreateMode::Normal));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(NativeObject::EngineMadeHideFlags);
    const bool planar = probe.GetKind() == ReflectionProbe::Kind::Planar;
    texture->SetDimension(int32_t(planar ? TextureDimension::Tex2D : TextureDimension::Cube));
    texture->SetWidth(clamped);
    texture->SetHeight(clamped);
    texture->SetColorFormat(int32_t(probe.hdr != 0 ? RenderTextureFormat::DefaultHDR : RenderTextureFormat::Default));
    texture->SetMipMap(mipMaps);
    // The filter steps write the mip levels themselves, and automatic generation would replace
    // them with plain downsampled ones.
    texture->SetAutoGenerateMips(false);
    texture->SetName("ReflectionProbeTexture");
    return texture;
}

void ReflectionProbeManager::PlaceCaptureCamera(Camera& camera, const ReflectionProbe& probe)
{
    // Only the position is set here; the probe's rotation is not applied to the camera.
    if (Entity* entity = camera.GetEntity())
        if (Transform* transform = entity->GetTransform())
            transform->SetPosition(probe.GetWorldPosition());
    camera.SetNearClipPlane(probe.nearClip);
    camera.SetFarClipPlane(probe.farClip);
    camera.SetClearFlags(probe.clearFlags);
    // The background goes through 8 bits a channel, as a stored colour of the capture would.
    const auto quantise = [](float value) {
        // The comparison sends NaN to 0 as well as negative values. A channel of 0.5 becomes
        // 127.5, rounds to 128 and comes out as 128 / 255, about 0.502.
        const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
        return std::round(clamped * 255.0f) / 255.0f;
    };
    const ColorRGBAf& background = probe.backgroundColor;
    camera.SetBackgroundColor(ColorRGBAf{quantise(background.r), quantise(background.g), quantise(background.b),
                                         quantise(background.a)});
    camera.SetCullingMask(probe.cullingMask.bits);
    camera.SetOcclusionCulling(probe.useOcclusionCulling != 0);
    camera.SetHDR(probe.hdr != 0);
}

Camera* ReflectionProbeManager::GetCaptureCamera()
{
    // The camera is made on first use and found by id afterwards. If its entity has been destroyed
    // in the meantime, the lookup fails and a new one is made.
    if (Camera* camera = ResolveId<Camera>(captureCameraId))
        return camera;
    Entity* entity =
        Entity::CreateWithComponentsAndFlags(CaptureEntityName, true, HiddenEntityHandling, {"Transform", "Camera"});
    if (entity == nullptr)
        return nullptr;
    auto* camera = static_cast<Camera*>(entity->QueryComponentByTypeRange(Camera::typeRecord));
    if (camera == nullptr) {
        // Without its camera the entity is of no use, and since no id was stored, nothing could
        // find it later to destroy it.
        NativeObject::Destroy(entity);
        return nullptr;
    }
    // A capture-only camera: it renders when the manager asks, never with the others.
    camera->SetEnabled(false);
    captureCameraId = camera->GetInstanceId();
    return camera;
}
