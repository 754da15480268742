#include "modules/terrain/manager/terrain_manager.h"

#include <cmath>

#include "core/services/module_interface_slots.h"
#include "core/services/terrain_physics_interface.h"
#include "modules/terrain/data/terrain_component_hooks.h"
#include "modules/terrain/data/terrain_data.h"
#include "objects/component.h"
#include "objects/entity.h"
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
    const Vector3f size = heightmap.GetSize();
    // The negated forms also refuse NaN: a non-finite point or size samples nothing.
    const float u = (worldPoint.x - terrainPosition.x) * (1.0f / size.x);
    const float v = (worldPoint.z - terrainPosition.z) * (1.0f / size.z);
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    const float height = heightmap.GetInterpolatedHeight(u, v) + terrainPosition.y;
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
    Entity* entity = Entity::CreateWithComponents(className, {"Transform", className});
    if (entity == nullptr)
        return nullptr;
    TerrainData* data = AsTerrainData(terrainData);
    Component* terrain = entity->QueryComponentByTypeRange(*hooks.componentType);
    if (terrain != nullptr && hooks.setTerrainData != nullptr)
        hooks.setTerrainData(*terrain, data);
    if (TerrainPhysicsInterface* physics = GetTerrainPhysicsInterface())
        physics->AddToTerrainEntity(*entity, data);
    return entity;
}
