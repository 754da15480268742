#pragma once
// What one deferred shading pass shares with its jobs: the pass's DeferredShadingData (the copy
// of the opaque items, their flags and order, the receiver bounds, the leftovers list, the layer
// stencil slots and the lighting captured once) and the geometry-buffer chunk records.
//
// Both are counted with std::atomic<int32_t> (acquire and release on the last decrement): the
// pass holds the first reference, the classification job and every chunk one more, and the last
// release frees the block.

#include <atomic>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "graphics/device_bookkeeping.h"
#include "graphics/graphics_device_types.h"
#include "graphics/shaders/global_shader_properties.h"
#include "math/vector3.h"
#include "render/deferred/layer_stencil_slots.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/lightmap_set.h"
#include "render/pipeline/scene_lighting_context.h"

struct LightingSettingsSharedData;

namespace DeferredItemFlag {
constexpr uint8_t WithinDistance = 1u << 0;
constexpr uint8_t Leftover = 1u << 1;
}  // namespace DeferredItemFlag

namespace DeferredDataFlag {
constexpr uint8_t Reflections = 1u << 0;
constexpr uint8_t DynamicBatching = 1u << 1;
}  // namespace DeferredDataFlag

class alignas(16) DeferredShadingData {
public:
    // One reference; the arrays empty, the receiver bounds empty, no leftovers list, flags bit 1.
    static DeferredShadingData* Create();
    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    bool ReceiverBoundsEmpty() const;
    // The receiver box grown by the box centre +- extents.
    void GrowReceiverBounds(const Vector3f& centre, const Vector3f& extents);

    CameraRenderLoop* renderLoop = nullptr;
    DynamicArray<RenderPassItem> items{LabelTempShared};
    DynamicArray<uint8_t> itemFlags{LabelTempShared};
    Vector3f receiverMin;
    Vector3f receiverMax;
    uint8_t receiversNearForward = 0;
    DynamicArray<RenderPassItem>* leftovers = nullptr;
    DynamicArray<uint32_t> order{LabelTempShared};
    LayerStencilSlots layerSlots;
    SceneLightingContext lighting;
    // Items whose view depth is past this distance (less their extent) lie beyond the
    // classification: they get no shadows here and stencil bit 5.
    float classificationDistance = 0.0f;
    uint8_t flags = DeferredDataFlag::DynamicBatching;
    // The lightmaps the chunks bind each node's from: a set pointing into the lighting settings'
    // shared block, which the data holds one reference on (copied on write, so the set stays as
    // taken while the jobs draw).
    LightmapSet lightmaps;
    LightingSettingsSharedData* lightmapBlock = nullptr;

    // Takes the current lighting settings' block and points the set at its lightmaps: the baked
    // pairs, the realtime triples and the lightmaps mode as the directional mode. Without
    // lighting settings the set is empty and every index binds the default (no) textures.
    void CaptureLightmaps();

    // Through Create; freed by the last Release.
    DeferredShadingData();

private:
    std::atomic<int32_t> references{1};
};

// One range of geometry-buffer items and what its job needs.
class alignas(16) DeferredJobChunk final : public DeviceCallbackValue {
public:
    static DeferredJobChunk* Create();
    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release() override;

    GlobalShaderProperties globals;
    CameraRenderLoop* renderLoop = nullptr;  // one reference
    DeviceStateHandle stencilState = 0;
    // The device's base stencil reference, which the node bits are added to.
    uint32_t baseStencilReference = 0;
    uint8_t mainLightForward = 0;
    uint32_t first = 0;
    uint32_t end = 0;

private:
    std::atomic<int32_t> references{1};
};

// The pass type of the geometry-buffer passes ("GBuffer") and the rendering slot of the
// sub-shader that holds them.
inline constexpr int32_t GeometryBufferPassType = 6;
inline constexpr int32_t GeometryBufferRenderingSlot = 2;

// The sub-shader an item draws its geometry-buffer passes with: its own (a replacement's), or
// its shader's sub-shader of the geometry-buffer slot; -1 when there is none.
int32_t DeferredItemSubShader(const RenderPassItem& item);
