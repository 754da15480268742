/*
 * Ties the parts of a terrain asset together and passes their changes on to the entities that use
 * it. A notification walks a copy of the sorted user ids, resolves each to an entity, calls the
 * terrain component's hook if there is one, then sends the terrain-changed message. A read is
 * validated and prepared in AfterRead; OnLoaded then refreshes the parts and announces the asset.
 * At teardown a registered callback destroys the assets still alive.
 */
#include "modules/terrain/data/terrain_data.h"

#include <algorithm>

#include "core/startup/global_callbacks.h"
#include "modules/terrain/data/terrain_component_hooks.h"
#include "objects/component.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/object_ref.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

void TerrainData::RegisterClass()
{
    RegisterNativeClass<TerrainData, NamedObject>("TerrainData",
                                                  {.initialise = &InitializeClass, .cleanup = &CleanupClass});
}

void TerrainData::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<TerrainData>::routines);
}

void TerrainData::InitializeClass()
{
    GlobalCallbacks::Get().Register<GlobalList::BetweenTeardownPasses>(&DestroyAllOnShutdown);
}

void TerrainData::CleanupClass()
{
    // Takes the same function pointer that InitializeClass registered; change both together.
    GlobalCallbacks::Get().Unregister<GlobalList::BetweenTeardownPasses>(&DestroyAllOnShutdown);
}

// Members are built in declaration order, so heightmap comes last and the parts before it receive
// the address of an object not yet constructed. TreeDatabase's constructor merely stores that
// pointer and must not read through it.
TerrainData::TerrainData(MemoryLabel label, CreateMode mode)
    : NamedObject(label, mode),
      splatMaps(this, &heightmap),
      treeDatabase(this, &heightmap),
      detailDatabase(this, &treeDatabase),
      heightmap(this)
{
}

TerrainData::~TerrainData()
{
    // With the set emptied first, a notification raised by the cleanup below would reach nobody.
    // The members' own destructors run after this body.
    users.ClearAndFree();
    heightmap.Cleanup();
    splatMaps.DestroyBaseMaps();
    detailDatabase.DestroyAtlas();
    splatMaps.FreeArrays();
    treeDatabase.DestroyPrototypeMaterials();
}

// ---- users

namespace {

int32_t IdOf(Entity* entity) { return entity != nullptr ? entity->GetInstanceId() : 0; }

}  // namespace

void TerrainData::AddUser(Entity* entity)
{
    int32_t id = IdOf(entity);
    const int32_t* position = std::lower_bound(users.begin(), users.end(), id);
    if (position != users.end() && *position == id)
        return;
    // Kept as an index, since growing may move the elements and leave position dangling. Adding 5
    // to {3, 7, 9} gives at = 1: 7 and 9 shift up one slot and 5 lands in slot 1.
    uint32_t at = uint32_t(position - users.begin());
    if (!users.Resize(users.Size() + 1))
        return;
    std::copy_backward(users.begin() + at, users.end() - 1, users.end());
    users[at] = id;
}

bool TerrainData::RemoveUser(Entity* entity)
{
    int32_t id = IdOf(entity);
    int32_t* position = std::lower_bound(users.begin(), users.end(), id);
    if (position == users.end() || *position != id)
        return false;
    std::copy(position + 1, users.end(), position);
    users.Resize(users.Size() - 1);
    return true;
}

bool TerrainData::HasUser(Entity* entity) const
{
    return std::binary_search(users.begin(), users.end(), IdOf(entity));
}

DynamicArray<int32_t> TerrainData::SnapshotUsers() const
{
    DynamicArray<int32_t> copy(LabelTempThread);
    if (copy.Resize(users.Size()))
        std::copy(users.begin(), users.end(), copy.begin());
    return copy;
}

namespace {

Entity* ResolveUser(int32_t id)
{
    NativeObject* object = ObjectRef::Dereference(id);
    // A stored id that no longer names an entity yields null, and both notifications skip it.
    if (object == nullptr || !object->IsDerivedFrom(Entity::typeRecord))
        return nullptr;
    return static_cast<Entity*>(object);
}

Component* TerrainComponentOf(Entity& entity)
{
    const TerrainComponentHooks& hooks = GetTerrainComponentHooks();
    return hooks.componentType != nullptr ? entity.QueryComponentByTypeRange(*hooks.componentType) : nullptr;
}

void SendTerrainChanged(Entity& entity, uint32_t mask)
{
    MessageData data = MessageData::Integer(GetNonObjectTypeRecord(NonObjectTypeId::Integer), int32_t(mask));
    entity.SendMessage(TerrainChangedMessage, &data);
}

}  // namespace

void TerrainData::NotifyUsers(uint32_t changeMask)
{
    for (int32_t id : SnapshotUsers()) {
        Entity* entity = ResolveUser(id);
        if (entity == nullptr)
            continue;
        const TerrainComponentHooks& hooks = GetTerrainComponentHooks();
        // The component's handler runs before the message, and the message goes out even when the
        // entity has no terrain component or the hook is empty.
        if (Component* terrain = TerrainComponentOf(*entity); terrain != nullptr && hooks.handleDataChange != nullptr)
            hooks.handleDataChange(*terrain, changeMask);
        SendTerrainChanged(*entity, changeMask);
    }
}

void TerrainData::NotifyTreeInstanceChanged(int32_t instanceIndex)
{
    for (int32_t id : SnapshotUsers()) {
        Entity* entity = ResolveUser(id);
        if (entity == nullptr)
            continue;
        const TerrainComponentHooks& hooks = GetTerrainComponentHooks();
        if (Component* terrain = TerrainComponentOf(*entity); terrain != nullptr && hooks.updateTreeInstance != nullptr)
            hooks.updateTreeInstance(*terrain, instanceIndex);
        SendTerrainChanged(*entity, TerrainChangeFlags::TreesChanged);
    }
}

// ---- lifecycle

void TerrainData::ValidateAfterLoad()
{
    heightmap.ValidateAfterLoad();
    treeDatabase.ValidateInstances();
    detailDatabase.ValidateAfterLoad();
    splatMaps.ExtendAlphamapIds();
}

void TerrainData::PrepareRenderData()
{
    splatMaps.PrepareBaseMaps();
    detailDatabase.PrepareAtlasAfterLoad();
}

void TerrainData::AfterRead()
{
    NamedObject::AfterRead();
    ValidateAfterLoad();
    PrepareRenderData();
}

void TerrainData::OnLoaded(LoadMode mode)
{
    NamedObject::OnLoaded(mode);
    splatMaps.OnLoaded();
    detailDatabase.Refresh();
    treeDatabase.RefreshPrototypes();
    // Comes after the refreshes above, so handlers of AllChanged meet the rebuilt detail and tree
    // data.
    NotifyUsers(TerrainChangeFlags::AllChanged);
    heightmap.RefreshPhysicsShape();
}

// Must run while the user set is still filled: the destructor empties it before anything else.
void TerrainData::ReleaseGeneratedObjects() { NotifyUsers(TerrainChangeFlags::AssetReleasing); }

void TerrainData::DestroyAllOnShutdown()
{
    DynamicArray<NativeObject*> alive(LabelTempThread);
    // The objects are gathered before the first is destroyed, so the lookup is not walked while
    // destruction changes it.
    InstanceIdMap::FindObjectsOfType(typeRecord, alive, false);
    for (NativeObject* object : alive)
        NativeObject::Destroy(object);
}
