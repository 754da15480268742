/*
 * Answers queries about terrain data and keeps the list of registered terrains. Callers pass plain
 * objects, which AsTerrainData checks and casts, so a null or foreign object yields false, 0 or no
 * action in the queries. The list serves the lightmap shift and the buffer release, while the
 * lightmap offset and reset find their terrains through the instance id map instead.
 */
#include "modules/terrain/manager/terrain_manager.h"

#include <cmath>

#include "core/services/module_interface_slots.h"
#include "core/services/terrain_physics_interface.h"
#include "modules/terrain/data/terrain_component_hooks.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/drawing/terrain_component.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "modules/terrain/quadtree/terrain_quad_tree.h"

TerrainData* TerrainManager::AsTerrainData(NativeObject* object)
{
    if (object == nullptr || !object->IsDerivedFrom(TerrainData::typeRecord))
        return nullptr;
    return static_cast<TerrainData*>(object);
}

bool TerrainManager::SampleHeight(NativeObject* terrainData, const Vector3f& terrainPosition,
                                  const Vector3f& worldPoint, float& outHeight) const
{
    const TerrainData* data = AsTerrainData(terrainData);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->heightmap;
    // The point becomes a fraction of the terrain's extent: with the terrain at x = 100 and a
    // width of 500, world x = 225 gives u = 0.25. Both edges, 0 and 1, still count as inside.
    // Rotation and scale play no part, only the position offset.
    const Vector3f size = heightmap.GetSize();
    // The negated forms also refuse NaN: a non-finite point or size samples nothing.
    const float u = (worldPoint.x - terrainPosition.x) * (1.0f / size.x);
    const float v = (worldPoint.z - terrainPosition.z) * (1.0f / size.z);
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    const float height = heightmap.GetInterpolatedHeight(u, v) + terrainPosition.y;
    // outHeight is written only after this check, so a caller's value survives every false return.
    if (!std::isfinite(height))
        return false;
    outHeight = height;
    return true;
}

PhysicsShapeHandle TerrainManager::GetHeightField(NativeObject* terrainData)
{
    TerrainData* data = AsTerrainData(terrainData);
    return data != nullptr ? data->heightmap.GetPhysicsShape() : 0;
}

bool TerrainManager::GetHeightmapSize(NativeObject* terrainData, Vector3f& outSize) const
{
    const TerrainData* data = AsTerrainData(terrainData);
    if (data == nullptr)
        return false;
    outSize = data->heightmap.GetSize();
    return true;
}

bool TerrainManager::GetHeightmapScale(NativeObject* terrainData, Vector3f& outScale) const
{
    const TerrainData* data = AsTerrainData(terrainData);
    if (data == nullptr)
        return false;
    outScale = data->heightmap.GetScale();
    return true;
}

void TerrainManager::LinkHeightFieldUser(NativeObject* terrainData, HeightFieldUser& user)
{
    if (TerrainData* data = AsTerrainData(terrainData))
        data->heightmap.LinkUser(user);
}

bool TerrainManager::GetTreeView(NativeObject* terrainData, TerrainTreeView& out) const
{
    TerrainData* data = AsTerrainData(terrainData);
    if (data == nullptr)
        return false;
    // The view carries bare pointers and lengths, not copies. It must be used before the tree
    // database changes its arrays.
    const DynamicArray<int32_t>& ids = data->treeDatabase.PrototypeTemplateIds();
    out.prototypeTemplateIds = ids.Data();
    out.prototypeCount = ids.Size();
    out.instances = data->treeDatabase.Instances().Data();
    out.instanceCount = data->treeDatabase.Instances().Size();
    return true;
}

bool TerrainManager::CreatePatchMeshes(NativeObject* terrainData, const Vector3f& terrainPosition,
                                       DynamicArray<Mesh*>& out) const
{
    TerrainData* data = AsTerrainData(terrainData);
    if (data == nullptr)
        return false;
    // A temporary quadtree is built from the data and position alone, so the terrain need not be
    // registered. It is gone on return; the results stay in out.
    TerrainQuadTree tree(ObjectRef{data->GetInstanceId()}, terrainPosition);
    tree.CreatePatchMeshes(out);
    return true;
}

bool TerrainManager::CollectPatchMeshData(NativeObject* terrainData, const Vector3f& terrainPosition,
                                          DynamicArray<SharedMeshData*>& out, const AABB& box) const
{
    TerrainData* data = AsTerrainData(terrainData);
    if (data == nullptr)
        return false;
    TerrainQuadTree tree(ObjectRef{data->GetInstanceId()}, terrainPosition);
    tree.CollectPatchMeshData(out, box);
    return true;
}

Entity* TerrainManager::CreateTerrainObject(NativeObject* terrainData) const
{
    const TerrainComponentHooks& hooks = GetTerrainComponentHooks();
    if (hooks.componentType == nullptr || hooks.componentType->name == nullptr)
        return nullptr;
    const char* className = hooks.componentType->name;
    // The type's name is also the name by which the component is added, so it must be the
    // registered class name.
    Entity* entity = Entity::CreateWithComponents(className, {"Transform", className});
    if (entity == nullptr)
        return nullptr;
    // An object that is not terrain data does not stop the creation: data is then null, and is
    // passed on as null to the hook and to the physics interface.
    TerrainData* data = AsTerrainData(terrainData);
    Component* terrain = entity->QueryComponentByTypeRange(*hooks.componentType);
    if (terrain != nullptr && hooks.setTerrainData != nullptr)
        hooks.setTerrainData(*terrain, data);
    if (TerrainPhysicsInterface* physics = GetTerrainPhysicsInterface())
        physics->AddToTerrainEntity(*entity, data);
    return entity;
}

// Registering twice is harmless, which matters because RemoveTerrain takes out a single entry. The
// list stores bare pointers, so a terrain must be removed before it is destroyed.
void TerrainManager::AddTerrain(Terrain& terrain)
{
    for (Terrain* listed : terrains) {
        if (listed == &terrain)
            return;
    }
    terrains.PushBack(&terrain);
}

void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    for (uint32_t i = 0; i < terrains.Size(); ++i) {
        if (terrains[i] == &terrain) {
            // Later entries move down one place to keep the order: removing B from A, B, C leaves
            // A, C. An unlisted terrain changes nothing.
            for (uint32_t next = i + 1; next < terrains.Size(); ++next)
                terrains[next - 1] = terrains[next];
            terrains.Resize(terrains.Size() - 1);
            return;
        }
    }
}

namespace {

// 0xFFFE and 0xFFFF name no lightmap of the scene and never move.
constexpr uint32_t FirstReservedLightmapIndex = 0xFFFE;

// The sum is taken in unsigned arithmetic and cut to 16 bits, which handles negative deltas: index
// 5 with delta -2 gives 3.
uint16_t MovedLightmapIndex(uint16_t index, int32_t delta)
{
    return index < FirstReservedLightmapIndex ? uint16_t(uint32_t(index) + uint32_t(delta)) : index;
}

}  // namespace

// Renumbers the lightmap indices of registered terrains from a given index upwards. One word packs
// both: baked in the low 16 bits, realtime in the high 16. For example, 0x00020005 with bakedFrom
// 3, bakedDelta -1 and realtimeFrom 4 becomes 0x00020004, since realtime index 2 lies below its
// threshold.
void TerrainManager::ShiftLightmapIndices(int32_t bakedFrom, int32_t bakedDelta, int32_t realtimeFrom,
                                          int32_t realtimeDelta)
{
    for (Terrain* terrain : terrains) {
        const uint32_t slots = terrain->GetLightmapSlots();
        uint16_t baked = uint16_t(slots);
        uint16_t realtime = uint16_t(slots >> 16);
        // Reserved indices pass this comparison too, being large; MovedLightmapIndex is what keeps
        // them in place.
        if (int32_t(baked) >= bakedFrom)
            baked = MovedLightmapIndex(baked, bakedDelta);
        if (int32_t(realtime) >= realtimeFrom)
            realtime = MovedLightmapIndex(realtime, realtimeDelta);
        terrain->SetLightmapSlots(uint32_t(baked) | (uint32_t(realtime) << 16));
    }
}

// Moves both indices of the listed objects with no lower threshold. A terrain need not be
// registered, but one that appears in two entries is moved twice.
void TerrainManager::OffsetLightmapIndices(const int32_t (*objectEntries)[3], uint32_t entryCount,
                                           int32_t bakedOffset, int32_t realtimeOffset)
{
    const InstanceIdMap* map = InstanceIdMap::Get();
    if (map == nullptr)
        return;
    for (uint32_t i = 0; i < entryCount; ++i) {
        // Only the middle value of an entry is read, as an instance id. Ids that find nothing, or
        // an object that is not a terrain, are skipped.
        NativeObject* object = map->Find(objectEntries[i][1]);
        if (object == nullptr || !object->IsDerivedFrom(Terrain::typeRecord))
            continue;
        auto* terrain = static_cast<Terrain*>(object);
        const uint32_t slots = terrain->GetLightmapSlots();
        const uint16_t baked = MovedLightmapIndex(uint16_t(slots), bakedOffset);
        const uint16_t realtime = MovedLightmapIndex(uint16_t(slots >> 16), realtimeOffset);
        terrain->SetLightmapSlots(uint32_t(baked) | (uint32_t(realtime) << 16));
    }
}

void TerrainManager::ResetRuntimeLightmaps()
{
    DynamicArray<NativeObject*> found(LabelTempThread);
    InstanceIdMap::FindObjectsOfType(Terrain::typeRecord, found, false);
    // Scale 1 and offset 0 on both axes, which leaves lightmap coordinates unchanged.
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    for (NativeObject* object : found) {
        // Persistent objects keep their lightmap state; the rest lose the index and transform of
        // both slots, registered or not.
        if (object->IsPersistent())
            continue;
        auto* terrain = static_cast<Terrain*>(object);
        terrain->SetLightmapSlot(-1, 0);
        terrain->SetLightmapSlot(-1, 1);
        terrain->SetLightmapTransform(identity, 0);
        terrain->SetLightmapTransform(identity, 1);
    }
}

// Reaches every renderer set of each registered terrain, as each set has a quadtree with its own
// buffers. A set must have its quadtree by the time it is listed here.
void TerrainManager::ReleaseAllBuffers()
{
    for (Terrain* terrain : terrains) {
        for (const TerrainRendererSet& set : terrain->RendererSets())
            set.quadTree->ReleaseAllBuffers();
    }
}
