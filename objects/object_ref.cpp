/*
 * Turns instance ids into objects and into file references and back, using the InstanceIdMap and
 * the object store's slots. Each slot is tested before its call, so an empty one gives null or
 * zeros.
 */
#include "objects/object_ref.h"

#include "objects/native_object.h"

NativeObject* ObjectRef::LoadFromObjectStore(int32_t instanceId)
{
    if (instanceId <= 0)
        return nullptr;
    const ObjectStoreSlots& store = GetObjectStoreSlots();
    return store.LoadByInstanceId != nullptr ? store.LoadByInstanceId(instanceId, StoreLoadMode::Default) : nullptr;
}

NativeObject* ObjectRef::ResolveForRead(int32_t instanceId, int32_t deferred)
{
    // Not deferred means the full path: the map first, then a load from the store, which may
    // block.
    if (deferred == 0)
        return Dereference(instanceId);
    if (instanceId == 0)
        return nullptr;
    const ObjectStoreSlots& store = GetObjectStoreSlots();
    return store.GetUnreadObject != nullptr ? store.GetUnreadObject(instanceId) : nullptr;
}

NativeObject* ObjectRef::ResolveForReadLocked(int32_t instanceId, int32_t deferred)
{
    if (deferred == 0)
        return Dereference(instanceId);
    if (instanceId == 0)
        return nullptr;
    {
        // The inner block ends the lock before the store is called, so the global object lock
        // taken here is not held during that call.
        ObjectLockScope lock;
        if (const InstanceIdMap* map = InstanceIdMap::Get()) {
            if (NativeObject* object = map->Find(instanceId))
                return object;
        }
    }
    const ObjectStoreSlots& store = GetObjectStoreSlots();
    return store.GetObjectInPreparation != nullptr ? store.GetObjectInPreparation(instanceId) : nullptr;
}

void ObjectRef::ToFileReference(const NativeObject* object, FileReference& out)
{
    // Zeroed first, so a null object or an empty slot leaves a valid null reference.
    out = FileReference{0, 0};
    const ObjectStoreSlots& store = GetObjectStoreSlots();
    if (object != nullptr && store.ToFileReference != nullptr)
        store.ToFileReference(object, out);
}

void ObjectRef::ResolveFileReference(const FileReference& reference, int32_t& outInstanceId)
{
    outInstanceId = 0;
    const ObjectStoreSlots& store = GetObjectStoreSlots();
    if (store.ResolveFileReference != nullptr)
        store.ResolveFileReference(reference, outInstanceId);
}
