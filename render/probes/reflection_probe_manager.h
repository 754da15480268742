#pragma once
// ReflectionProbeManager: the program-wide registry of enabled reflection probes. It keeps the
// snapshot the render jobs copy per camera (a slot per probe and the default record of the
// sky), queues the renders of realtime probes and executes them, and caches the render targets
// they use under a key of their format. Requests come in two queues: whole renders, executed
// in the frame they run, and a slice queue of single steps (a face set, a filtering step),
// executed one per frame. While the requests execute no new request is taken.
//
// Rendering a request's faces, filtering its mips and copying the result go through
// ProbeRenderSlots: the filter starts as the cube convolution (cube_map_filtering.h) and the copy
// as a device texture copy; the face render belongs to the capture through the hidden camera
// entity (handling flags 61, made on first use) and starts empty. With a slot empty that step
// draws nothing and the request still completes. The check that the realtime lighting data is complete is a slot
// too: empty, the data counts as complete.
//
// Made by the render settings' class Initialise and freed by its Cleanup; main thread only.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "render/probes/reflection_probe_manager_interface.h"
#include "render/probes/reflection_probe_snapshot.h"

class Camera;
class RenderTexture;
class ReflectionProbe;
class Texture;

enum class ProbeRequestType : int32_t {
    RenderFaces = 0,
    FirstFilterStep = 1,
    SecondFilterStepAndFinish = 2,
    WholeRender = 3,
};

struct ProbeRenderRequest {
    ReflectionProbe* probe = nullptr;
    // Bit n: cube face n; CubeMapFiltering::AllFaces all six.
    uint32_t faceMask = 0;
    ProbeRequestType type = ProbeRequestType::RenderFaces;
};

// A cached pair of probe render textures, reused by any probe whose key matches.
struct ProbeRenderContext {
    uint64_t key[2] = {0, 0};
    // Set while no probe holds the context.
    uint8_t free = 0;
    uint8_t createdTextures = 0;
    // By id: the object teardown may destroy them before the manager goes.
    int32_t textureIds[2] = {0, 0};
    RenderTexture* TextureAt(int32_t index) const;
};

// One filtering step of a probe's textures: the first and last mip level (-1: through the
// last level) and whether the chain is resolved into the result.
struct ProbeFilterStep {
    int32_t firstLevel;
    int32_t lastLevel;
    bool resolve;
};

// The drawing the requests need; each may be null (that step draws nothing).
struct ProbeRenderSlots {
    // Renders the faces of the mask into target from the probe's place with its settings.
    void (*renderFaces)(ReflectionProbe& probe, RenderTexture& target, uint32_t faceMask) = nullptr;
    // Filters the mip chain of result with second as the ping-pong chain.
    void (*filter)(RenderTexture& result, RenderTexture& second, const ProbeFilterStep& step) = nullptr;
    // Copies the filtered result into the probe's texture.
    void (*copy)(RenderTexture& result, RenderTexture& destination) = nullptr;
    // Whether the realtime lighting data is complete (null: it is).
    bool (*realtimeLightingComplete)() = nullptr;
};

class ReflectionProbeManager final : public ReflectionProbeManagerInterface {
public:
    static constexpr float Unit = 1.0f;
    // The largest and smallest size a probe renders at.
    static constexpr int32_t MinimumRenderSize = 16;
    static constexpr int32_t MaximumRenderSize = 2048;
    // Extents of the default record's bounds: large enough for any scene.
    static constexpr float DefaultBoundsExtent = 1.0e6f;
    // The planar probes' axes are divided by at least this scale.
    static constexpr float MinimumPlanarScale = 1.0e-4f;
    // The device format value the render-context key starts with.
    static constexpr int32_t ContextKeyFormatValue = 1;
    // The filtering steps of a probe render. The second's last level -1 means "through the
    // last level": taken as it stands the step would filter nothing and never resolve.
    static constexpr ProbeFilterStep FirstFilterStep{1, 1, false};
    static constexpr ProbeFilterStep SecondFilterStep{2, -1, true};

    static ReflectionProbeManager* Get();
    static void Create();
    static void Destroy();

    ReflectionProbeManager();
    ~ReflectionProbeManager() override;

    void SetRenderSlots(const ProbeRenderSlots& slots) { renderSlots = slots; }
    const ProbeRenderSlots& GetRenderSlots() const { return renderSlots; }

    // ---- Probes ---------------------------------------------------------------------------
    void AddProbe(ReflectionProbe& probe);
    // Its slot index goes to -1, it leaves the list (swapped with the last), its requests leave
    // the queues (the others keep their order) and its context is freed.
    void RemoveProbe(ReflectionProbe& probe);
    bool Contains(const ReflectionProbe& probe) const;
    const DynamicArray<ReflectionProbe*>& GetProbes() const { return probes; }

    // ---- Requests -------------------------------------------------------------------------
    void QueueRequest(const ProbeRenderRequest& request);
    const DynamicArray<ProbeRenderRequest>& GetWholeRenderRequests() const { return wholeRenderRequests; }
    // The slice queue from its front.
    uint32_t SliceQueueSize() const { return sliceQueue.Size() - sliceQueueHead; }
    const ProbeRenderRequest& SliceRequest(uint32_t index) const { return sliceQueue[sliceQueueHead + index]; }
    bool IsAcceptingRequests() const { return acceptingRequests != 0; }
    // Once per frame, after the off-screen cameras: continuous probes request, the snapshot is
    // rebuilt, then (with the quality level's realtime probes on) the whole renders run and one
    // slice request.
    void Update();

    // ---- Snapshot -------------------------------------------------------------------------
    void SetDefaultReflection(Texture* cubemap, float intensity) override;
    Texture* GetDefaultReflection() const;
    float GetDefaultIntensity() const { return defaultIntensity; }
    void RebuildSnapshot();
    // Replaces the texture (the default black one of the slot's kind for null) and the decode
    // values of the probe's slot; the slot's decode values.
    TextureDecodeValues UpdateSnapshotTexture(ReflectionProbe& probe, Texture* texture);
    const ReflectionProbeSnapshot& GetSnapshot() const { return snapshot; }
    TextureDecodeValues GetDefaultDecodeValues() const;

    // ---- Render contexts ------------------------------------------------------------------
    // The probe's context: the first free one of its key, else a new one.
    ProbeRenderContext* AcquireRenderContext(ReflectionProbe& probe);
    void ReleaseFreeRenderContexts(bool destroyTextures);
    uint32_t RenderContextCount() const { return renderContexts.Size(); }
    // The capture camera, made on first use (null when it cannot be made).
    Camera* GetCaptureCamera();
    // At the probe's position with its clip planes, clear, background (through 8 bits a
    // channel), culling mask, occlusion culling and HDR.
    static void PlaceCaptureCamera(Camera& camera, const ReflectionProbe& probe);

    int32_t GetCachedQualityFlag() const { return cachedQualityFlag; }

    // A probe render texture of the probe's kind and format, its size clamped to
    // [MinimumRenderSize, MaximumRenderSize] with a warning naming both; null when none can be
    // made.
    static RenderTexture* CreateProbeRenderTexture(const ReflectionProbe& probe, int32_t size, bool mipMaps);
    // The request target's width when it resolves, else the probe's resolution.
    static int32_t RenderSizeOf(const ReflectionProbe& probe);

private:
    void ExecuteRequest(const ProbeRenderRequest& request);
    void RenderFaces(ReflectionProbe& probe, uint32_t faceMask);
    void Filter(ReflectionProbe& probe, const ProbeFilterStep& step);
    void FinishRender(ReflectionProbe& probe);
    void FreeContextOf(ReflectionProbe& probe);
    void CompactSliceQueue();
    void FillBoxSlot(ReflectionProbe& probe, uint32_t index);
    void FillPlanarSlot(ReflectionProbe& probe, uint32_t index);
    static void DestroyContext(ProbeRenderContext* context, bool destroyTextures);

    int32_t defaultReflectionId = 0;
    float defaultIntensity = Unit;
    int32_t captureCameraId = 0;
    DynamicArray<ReflectionProbe*> probes;
    int32_t cachedQualityFlag = -1;
    uint8_t acceptingRequests = 1;
    DynamicArray<ProbeRenderContext*> renderContexts;
    DynamicArray<ProbeRenderRequest> wholeRenderRequests;
    // A queue in an array: requests before sliceQueueHead are done.
    DynamicArray<ProbeRenderRequest> sliceQueue;
    uint32_t sliceQueueHead = 0;
    ReflectionProbeSnapshot snapshot;
    ProbeRenderSlots renderSlots;
};

// The time manager's frame counter (0 without one): what requests and renders are stamped with.
int32_t ProbeFrameCount();
// Decode values of a texture with an intensity; the fixed defaults for null.
TextureDecodeValues ProbeTextureDecodeValues(const Texture* texture, float intensity);
