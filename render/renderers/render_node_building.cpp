// What a frame's node takes from the renderer's node data: the block copy, the probe
// mode, and the material entries on the main thread or in a job.

#include <cstdint>

#include "core/memory/block_bump_buffer.h"
#include "core/memory/memory_manager.h"
#include "graphics/materials/material.h"
#include "objects/instance_id_map.h"
#include "render/render_node.h"
#include "render/renderers/default_material_data.h"
#include "render/renderers/render_node_materials.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_node.h"

namespace {

// Room for count entries, aligned for them, from the frame allocator.
RenderNodeMaterialEntry* BumpEntries(BlockBumpBuffer& allocator, uint32_t count)
{
    constexpr uintptr_t Alignment = alignof(RenderNodeMaterialEntry);
    const uint64_t bytes = uint64_t(count) * sizeof(RenderNodeMaterialEntry) + Alignment - 1;
    if (bytes > UINT32_MAX)
        return nullptr;
    void* room = allocator.Bump(uint32_t(bytes));
    if (room == nullptr)
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(room) + Alignment - 1) & ~(Alignment - 1);
    return reinterpret_cast<RenderNodeMaterialEntry*>(aligned);
}

// A job off the main thread takes only a block that is ready to draw: preparing one writes
// the material.
RenderNodeMaterialEntry EntryOf(Material* material, bool fromJob)
{
    if (material == nullptr)
        return {AcquireDefaultMaterialData(), -1};
    MaterialSharedData* data = fromJob ? material->TryAcquireSharedData() : material->AcquireSharedData();
    return {data, material->GetCustomRenderQueue()};
}

// The material of an id as found in memory, without loading: null for 0, for an id not in
// memory and for an object that is no material.
Material* FindMaterialInMemory(int32_t instanceId, bool& missing)
{
    missing = false;
    if (instanceId == 0)
        return nullptr;
    const InstanceIdMap* map = InstanceIdMap::Get();
    NativeObject* object = map != nullptr ? map->Find(instanceId) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(Material::typeRecord)) {
        missing = true;
        return nullptr;
    }
    return static_cast<Material*>(object);
}

}  // namespace

void ReleaseMaterialEntries(RenderNodeMaterialEntry* entries, uint32_t count)
{
    for (uint32_t index = 0; index < count; ++index) {
        if (entries[index].sharedData != nullptr)
            entries[index].sharedData->Release();
        entries[index].sharedData = nullptr;
    }
}

SharedNodeGeometry* SharedNodeGeometry::Create(MemoryLabel label, uint32_t first, uint32_t second)
{
    void* storage = MemAlloc(sizeof(SharedNodeGeometry), alignof(SharedNodeGeometry), label, 0);
    if (storage == nullptr)
        return nullptr;
    auto* geometry = new (storage) SharedNodeGeometry();
    geometry->label = label;
    geometry->words[0] = first;
    geometry->words[1] = second;
    return geometry;
}

void SharedNodeGeometry::Release()
{
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemoryLabel ownLabel = label;
    this->~SharedNodeGeometry();
    MemFree(this, ownLabel);
}

void RendererNode::CopyToRenderNode(float value, RenderNode& node) const
{
    static_cast<RendererNodeData&>(node) = Data();
    node.probeVolumeIndex = -1;
    node.forcedReflectionProbeSlot = -1;
    node.forcedProbeImportance = 0;
    node.probeLookupBounds = worldAABB;
    if (sharedGeometry != nullptr) {
        sharedGeometry->AddReference();
        node.sharedGeometryWords[0] = sharedGeometry->words[0];
        node.sharedGeometryWords[1] = sharedGeometry->words[1];
    } else {
        node.sharedGeometryWords[0] = 0;
        node.sharedGeometryWords[1] = 0;
    }
    node.builderValue = value;
    // Node preparation hands every builder the node's LOD fade, which the draws read here.
    node.fadeValue = value;
    node.rendererNode = this;
    node.rendererKind = int32_t(GetKind());
    node.ownerId = GetKind() < RendererFlags::FirstStandaloneKind ? owner->GetInstanceId() : 0;
}

void RendererNode::PrepareLighting(RenderNode& node) const
{
    // Probe volumes are not found for any renderer yet, so a node never draws with one.
    constexpr uint32_t ProbeVolumeMode = 2;
    constexpr uint32_t InterpolatedMode = 1;
    if (RendererFlags::Field(node.flags, RendererFlags::LightProbeShift) == ProbeVolumeMode && node.probeVolumeIndex < 0)
        node.flags = RendererFlags::WithField(node.flags, RendererFlags::LightProbeShift, InterpolatedMode);
}

bool RendererNode::PrepareMaterials(BlockBumpBuffer& allocator, RenderNode& node) const
{
    const uint32_t count = GetMaterialCount();
    node.materialCount = count;
    node.materialEntries = nullptr;
    if (count == 0)
        return true;
    RenderNodeMaterialEntry* entries = BumpEntries(allocator, count);
    if (entries == nullptr) {
        node.materialCount = 0;
        return false;
    }
    for (uint32_t index = 0; index < count; ++index)
        entries[index] = EntryOf(Material::FromInstanceId(GetMaterialRefAt(index)), false);
    node.materialEntries = entries;
    return true;
}

bool RendererNode::PrepareMaterialsFromJob(BlockBumpBuffer& allocator, RenderNode& node) const
{
    const uint32_t count = GetMaterialCount();
    node.materialCount = 0;
    node.materialEntries = nullptr;
    if (count == 0)
        return true;
    RenderNodeMaterialEntry* entries = BumpEntries(allocator, count);
    if (entries == nullptr)
        return false;
    for (uint32_t index = 0; index < count; ++index) {
        bool missing = false;
        Material* material = FindMaterialInMemory(GetMaterialRefAt(index), missing);
        RenderNodeMaterialEntry entry = missing ? RenderNodeMaterialEntry{} : EntryOf(material, true);
        if (missing || entry.sharedData == nullptr) {
            ReleaseMaterialEntries(entries, index);
            return false;
        }
        entries[index] = entry;
    }
    node.materialEntries = entries;
    node.materialCount = count;
    return true;
}

bool ReplaceNodeMaterials(BlockBumpBuffer& allocator, RenderNode& node, Material* material)
{
    ReleaseMaterialEntries(node.materialEntries, node.materialCount);
    node.materialEntries = nullptr;
    node.materialCount = 0;
    RenderNodeMaterialEntry* entries = BumpEntries(allocator, 1);
    if (entries == nullptr)
        return false;
    entries[0] = EntryOf(material, false);
    node.materialEntries = entries;
    node.materialCount = 1;
    return true;
}
