#pragma once
// RendererNode: the render-node part of every renderer. Its data block (RendererNodeData) is
// what each frame's render node copies whole: the world matrix of its render transform and
// the one before it, the local and world boxes, the world scale flags, the static batch's
// range, the sort key, the lightmap data, the cached probe index and the flags word
// (RendererFlags). Beside the block the part keeps two dirty bytes and the two optional
// references the probe lookups use. The part reaches its renderer through `owner`; the bounds
// update is the renderer class's own (Renderer::UpdateBounds).

#include <atomic>
#include <cstdint>

#include "core/memory/memory_label.h"
#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/vector4.h"
#include "objects/object_ref.h"

class BlockBumpBuffer;
class Renderer;
struct RenderNode;

// The flags word of a renderer: its kind and the options the render passes read.
namespace RendererFlags {
inline constexpr uint32_t KindMask = 0x3F;  // bits 0-5; kinds from 9 on are standalone nodes
inline constexpr uint32_t ShadowCastingShift = 6;  // 2 bits: none, on, two-sided, shadows only
inline constexpr uint32_t ReceiveShadowsShift = 8;
inline constexpr uint32_t DeformingBit = 1u << 9;  // the geometry moves by itself
inline constexpr uint32_t MotionVectorShift = 10;  // 2 bits: never, when moved, always
inline constexpr uint32_t VisibleBit = 1u << 12;   // some camera saw it in its last culling
inline constexpr uint32_t ExternalProbeDataBit = 1u << 13;
inline constexpr uint32_t ReflectionProbeShift = 14;  // 2 bits
inline constexpr uint32_t LightProbeShift = 16;       // 2 bits: none, interpolated, proxy volume
// Both probe modes, reflection and light.
inline constexpr uint32_t ProbeModeMask = 0xFu << ReflectionProbeShift;
// What every node starts with beside its kind: shadows cast and received, motion vectors
// when moved.
inline constexpr uint32_t NodeDefaults = 0x540;
// Bits a new part keeps of whatever the word held: the three defaults and the unused 18-31.
inline constexpr uint32_t KeptOnConstruction = 0xFFFC0540u;
// The first kind of standalone render nodes, which have no owning renderer component.
inline constexpr uint32_t FirstStandaloneKind = 9;

// The field of width bits at shift.
constexpr uint32_t Field(uint32_t flags, uint32_t shift, uint32_t width = 2)
{
    return (flags >> shift) & ((1u << width) - 1u);
}
// flags with the field replaced by the low bits of value.
constexpr uint32_t WithField(uint32_t flags, uint32_t shift, uint32_t value, uint32_t width = 2)
{
    const uint32_t mask = ((1u << width) - 1u) << shift;
    return (flags & ~mask) | ((value << shift) & mask);
}
}  // namespace RendererFlags

// The static batch's range of submeshes (count 0: not statically batched).
struct StaticBatchInfo {
    static constexpr const char* TypeName = "StaticBatchInfo";
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr const char* FirstFieldName = "firstSubMesh";
    static constexpr const char* CountFieldName = "subMeshCount";

    uint16_t firstSubmesh = 0;
    uint16_t submeshCount = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt16(FirstFieldName, firstSubmesh);
        visitor.UInt16(CountFieldName, submeshCount);
    }
};

// Geometry a renderer shares with the frame's render nodes, two of whose words travel in
// each node; every node holds a reference, and the last release frees it under its label.
struct SharedNodeGeometry {
    // One reference, held by the caller; null when memory runs out.
    static SharedNodeGeometry* Create(MemoryLabel label, uint32_t first, uint32_t second);
    void AddReference() { referenceCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    std::atomic<int32_t> referenceCount{1};
    MemoryLabel label = LabelCoreRecords;
    uint32_t words[2] = {0, 0};
};

// The block a render node copies from its part, in the order the node holds it.
struct RendererNodeData {
    static constexpr uint16_t NoLightmap = 0xFFFF;
    // The scale-offset of a lightmap that maps the unit square onto itself.
    static constexpr Vector4f UnitScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};

    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t worldScaleFlags = 0;
    StaticBatchInfo staticBatch;
    // ((sorting layer value + 0x8000) << 16) | (sorting order + 0x8000).
    uint32_t sortKey = 0x80008000u;
    SharedNodeGeometry* sharedGeometry = nullptr;
    // 0: the baked lightmap, 1: the realtime lightmap.
    Vector4f lightmapScaleOffsets[2] = {UnitScaleOffset, UnitScaleOffset};
    uint16_t lightmapIndices[2] = {NoLightmap, NoLightmap};
    int32_t probeIndex = -1;
    uint32_t flags = RendererFlags::NodeDefaults;
};

class RendererNode : public RendererNodeData {
public:
    RendererNode(Renderer& renderer, uint32_t kind);
    RendererNode(const RendererNode&) = delete;
    RendererNode& operator=(const RendererNode&) = delete;

    Renderer& GetRenderer() const { return *owner; }
    uint32_t GetKind() const { return flags & RendererFlags::KindMask; }
    RendererNodeData& Data() { return *this; }
    const RendererNodeData& Data() const { return *this; }

    // The world box; when either dirty byte is set the renderer's bounds update runs first
    // and both bytes are cleared.
    void GetWorldAABB(AABB& out);
    // The number of entries of the renderer's material array, and the entry at an index
    // below that number (not checked).
    uint32_t GetMaterialCount() const;
    int32_t GetMaterialRefAt(uint32_t index) const;
    // The submesh a material slot draws: first + slot, except that in a static batch
    // (count non-zero) slots from count on draw the batch's last submesh.
    uint32_t GetSubmeshIndex(uint32_t slot) const;

    // The previous world matrix becomes the current one (the end-of-frame update).
    void StorePreviousMatrix() { previousWorldMatrix = worldMatrix; }
    // The lightmap index (0 or 1) or -1 for none.
    int32_t GetLightmapIndex(int32_t which) const
    {
        const uint16_t value = lightmapIndices[which & 1];
        return value == NoLightmap ? -1 : value;
    }
    void SetVisibleBit() { flags |= RendererFlags::VisibleBit; }
    void ClearVisibleBit() { flags &= ~RendererFlags::VisibleBit; }
    // Calls the listeners of the kind's callback list (renderer_kind_callbacks.h) with this
    // node alone, the registry's current camera and its view matrix (identity without one).
    void InvokeKindCallbacks();

    // ---- Building a frame's node -------------------------------------------------------------
    // The block as it stands copied into node (the caller refreshes it first), the probe
    // fields none, a reference on the shared geometry and two of its words, the builder value
    // (also the node's fade value: preparation passes the LOD fade) and the owner: the
    // renderer's instance id for kinds below 9, else 0.
    void CopyToRenderNode(float value, RenderNode& node) const;
    // The light-probe mode the node draws with: a probe volume asked for that the renderer
    // does not have falls back to interpolated probes.
    void PrepareLighting(RenderNode& node) const;
    // One entry per material slot from the frame allocator: the material's shared data (a
    // reference held) and custom render queue, or the default material's data and -1 for a
    // slot without a material. The main thread's form may load a material; false only when
    // the allocator has no memory.
    bool PrepareMaterials(BlockBumpBuffer& allocator, RenderNode& node) const;
    // The same for worker threads: materials are looked up in memory only. A material that
    // is not in memory or has no shared data yet releases the entries made so far and answers
    // false: the node is not drawn this frame.
    bool PrepareMaterialsFromJob(BlockBumpBuffer& allocator, RenderNode& node) const;

    Renderer* owner;
    uint8_t transformDirty = 1;  // the render transform changed since the last bounds update
    uint8_t boundsDirty = 1;     // the renderer's geometry changed since then
    // A transform whose position the probe lookups use instead of the bounds' centre, and a
    // game object whose probe volume replaces the renderer's own; 0 for none.
    ObjectRef probeAnchor;
    ObjectRef lightProbeVolumeOverride;
};
